// The dialogs in a process of their own (see dialog_process.h).
#include "reporting/dialogs/dialog_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/base/folders.h"
#include "platform/base/services.h"
#include "platform/win/gui_thread.h"
#include "platform/win/win.h"
#include "reporting/dialogs/reproduce_dialog.h"
#include "reporting/dialogs/send_progress_dialog.h"
#include "tracing/options/byte_stream.h"
#include "tracing/util/variables.h"

// Runs the library's dialogs in a separate helper program and carries data between the two over a
// socket pair. On the program's side a TDialogChild starts the helper, a request goes out as one
// frame, and ServeDialogProgram handles warnings and events until the answer frame updates the
// context. RunDialogProcess is the helper's side: it decodes the request, loads the options and
// shows the dialog asked for. A send-progress window instead stays up while the program sends
// status, bar and box frames, which RunSendProgress follows. The encoded fields carry no tags, so
// writer and reader must keep the same order.
extern char** environ;

namespace reporting::dialogs {

namespace {

using tracing::ByteReader;
using tracing::ByteWriter;
using tracing::EOptionsStreamError;

// Message types of the exchange.
enum : std::uint8_t {
    kMsgRequest = 'Q',
    kMsgAnswer = 'A',
    // The body is the bare text without a length of its own, as the frame already gives its size.
    // The helper does not wait for a reply to a warning or to its clearing.
    kMsgWarning = 'W',
    kMsgClearWarning = 'C',
    // The body is two bytes, the event call and the flag as the dialog has it; the reply is one
    // byte with the flag after the handler ran.
    kMsgEvent = 'E',
    kMsgEventReply = 'R',
    // The send-progress window: whether it came up, then the program's status, bar and box messages, the
    // answer to a box, and the end.
    kMsgShown = 'S',
    // Status is bare text, the bar one 32-bit position, a box two counted strings and an icon
    // byte. Of these only the box is answered.
    kMsgStatus = 'T',
    kMsgBar = 'B',
    kMsgBox = 'X',
    kMsgBoxClosed = 'Y',
    kMsgClose = 'Z',
};
// Event calls of the dialog program.
enum : std::uint8_t { kEventCustomButton = 1, kEventBeforeTermination = 2 };

// A request carries the report's texts and lists; nothing sane comes near this.
constexpr std::uint32_t kMaxMessage = 256u << 20;

// A 32-bit byte count, then the bytes without a terminator, so text with embedded zeros survives
// and an empty string takes four bytes.
void Bytes(ByteWriter& w, const std::string& text) {
    w.U32(static_cast<std::uint32_t>(text.size()));
    w.Write(text.data(), text.size());
}

std::string Bytes(ByteReader& r, const char* what) {
    const std::uint32_t size = r.U32(what);
    // Checked before the string is allocated: a damaged length must not make this process reserve
    // memory for bytes the message does not hold.
    if (size > r.Remaining()) throw EOptionsStreamError(std::string("Bad length of ") + what);
    std::string text(size, '\0');
    r.Read(text.data(), size, what);
    return text;
}

// Accepts 0 and 1 only. Any other byte means that reader and writer are out of step, and failing
// here keeps a shifted message from being taken as valid settings.
bool Flag(ByteReader& r, const char* what) {
    const std::uint8_t v = r.U8(what);
    if (v > 1) throw EOptionsStreamError(std::string("Bad value of ") + what);
    return v == 1;
}

// The outcome and, among its flags, whether a library dialog is up.
void WriteOutcome(ByteWriter& w, const TDialogOutcome& o, bool dialogVisible) {
    // Nine bytes in all: the dialog kind, then eight flags. The order of the list must stay that
    // of ReadOutcome, where dialogVisible also stands sixth although it is no member of the
    // outcome.
    w.U8(o.RequestedKind);
    for (bool b : {o.SendReport, o.AttachScreenshot, o.CopyToClipboard, o.TerminateRequested, o.Cancelled,
                   dialogVisible, o.DialogFailed, o.DialogShownOnce})
        w.U8(b ? 1 : 0);
}

TDialogOutcome ReadOutcome(ByteReader& r, bool& dialogVisible) {
    TDialogOutcome o;
    const std::uint8_t kind = r.U8("dialog kind");
    // Range-checked before the cast, so that later code does not meet a kind beyond the last
    // enumerator.
    if (kind > tracing::dkDetailed) throw EOptionsStreamError("Bad value of dialog kind");
    o.RequestedKind = tracing::TVnDialogKind(kind);
    for (bool* b : {&o.SendReport, &o.AttachScreenshot, &o.CopyToClipboard, &o.TerminateRequested, &o.Cancelled,
                    &dialogVisible, &o.DialogFailed, &o.DialogShownOnce})
        *b = Flag(r, "outcome");
    return o;
}

void WriteRows(ByteWriter& w, const std::vector<TDetailedListRow>& rows) {
    w.U32(static_cast<std::uint32_t>(rows.size()));
    for (const TDetailedListRow& row : rows) {
        w.U32(static_cast<std::uint32_t>(row.cells.size()));
        for (const std::string& cell : row.cells) Bytes(w, cell);
        Bytes(w, row.caption);
        w.U8(row.isGroup ? 1 : 0);
        w.I32(row.colourCode);
        w.I32(row.imageIndex);
    }
}

std::vector<TDetailedListRow> ReadRows(ByteReader& r) {
    const std::uint32_t count = r.U32("row count");
    // Every row takes at least 17 bytes: a count larger than that allows is damage, not a list.
    if (count > r.Remaining() / 17) throw EOptionsStreamError("Bad row count");
    // The 17 bytes of the check above are those of an empty row: 4 for the cell count, 4 for the
    // caption's length, 1 for the group flag and 4 each for colour and image. With 170 bytes left,
    // a count of 10 passes and 11 is refused before the vector is allocated.
    std::vector<TDetailedListRow> rows(count);
    for (TDetailedListRow& row : rows) {
        const std::uint32_t cells = r.U32("cell count");
        // A cell takes at least the four bytes of its length, which bounds the reserve below by
        // the size of the message.
        if (cells > r.Remaining() / 4) throw EOptionsStreamError("Bad cell count");
        row.cells.reserve(cells);
        for (std::uint32_t i = 0; i < cells; ++i) row.cells.push_back(Bytes(r, "cell"));
        row.caption = Bytes(r, "caption");
        row.isGroup = Flag(r, "group");
        row.colourCode = r.I32("colour");
        row.imageIndex = r.I32("image");
    }
    return rows;
}

plat::MsgIcon ReadIcon(ByteReader& r) {
    const std::uint8_t icon = r.U8("icon");
    if (icon > std::uint8_t(plat::MsgIcon::Question)) throw EOptionsStreamError("Bad value of icon");
    return plat::MsgIcon(icon);
}

// Called after the last field. Left-over bytes show that the two sides disagree on the layout,
// even if the fields read so far looked valid.
void EnsureEnd(const ByteReader& r) {
    if (r.Remaining() != 0) throw EOptionsStreamError("Bytes after the end of the message");
}

// ---- framed messages on a socket (MSG_NOSIGNAL: a peer that went away is an error, never a signal that
// would end the program being reported)

bool SendAll(int fd, const void* data, std::size_t size) {
    // send may take fewer bytes than offered, so the rest is offered again until nothing is left;
    // a call interrupted by a signal is repeated. A size of zero succeeds without touching the
    // socket, which frames with an empty body rely on.
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReceiveAll(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero from recv is the end of the stream: the peer closed its socket or ended. That
        // counts as failure even after part of the data came, so a cut-off frame is not handed on.
        // There is no time limit, as the peer may be waiting for the user.
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool SendFrame(int fd, std::uint8_t type, const std::vector<std::uint8_t>& body) {
    // One type byte and the body's size, lowest byte first. A body of 300 bytes (0x012C) gives the
    // size bytes 0x2C, 0x01, 0, 0. ReceiveFrame puts them together in the same order.
    std::uint8_t head[5] = {type, std::uint8_t(body.size()), std::uint8_t(body.size() >> 8),
                            std::uint8_t(body.size() >> 16), std::uint8_t(body.size() >> 24)};
    return SendAll(fd, head, sizeof head) && SendAll(fd, body.data(), body.size());
}

// Reads one whole frame and blocks until it is there. False means the end of the stream, a socket
// error or a size above kMaxMessage; type and body may then hold partial data and must not be
// used.
bool ReceiveFrame(int fd, std::uint8_t& type, std::vector<std::uint8_t>& body) {
    std::uint8_t head[5];
    if (!ReceiveAll(fd, head, sizeof head)) return false;
    type = head[0];
    const std::uint32_t size = std::uint32_t(head[1]) | std::uint32_t(head[2]) << 8 | std::uint32_t(head[3]) << 16 |
                               std::uint32_t(head[4]) << 24;
    if (size > kMaxMessage) return false;
    // The body grows with the bytes that arrive: a length alone, from a peer that then sends nothing or
    // ends, never makes this process reserve the largest message.
    constexpr std::size_t kChunk = 64 * 1024;
    body.clear();
    while (body.size() < size) {
        const std::size_t have = body.size();
        // A body of 150000 bytes is read in steps of 65536, 65536 and 18928. A size of zero skips
        // the loop and leaves the body empty.
        body.resize(have + std::min<std::size_t>(kChunk, size - have));
        if (!ReceiveAll(fd, body.data() + have, body.size() - have)) return false;
    }
    return true;
}

// The environment of the dialog program: the program's own, with the variables the processing published
// for this exception (the dialog's texts may name them).
std::vector<std::string> ChildEnvironment() {
    std::vector<std::string> environment;
    const auto published = tracing::PublishedVariables();
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string entry = *e;
        // An inherited entry is dropped when a published variable has the same name, so that the
        // helper does not find two values for it. An entry without an equals sign is compared as a
        // whole, since substr then takes the full string.
        if (published.count(entry.substr(0, entry.find('='))) == 0) environment.push_back(entry);
    }
    for (const auto& [name, value] : published) environment.push_back(name + "=" + value);
    return environment;
}

// The socket the dialog program finds as descriptor 3.
constexpr int kChildSocket = 3;

}  // namespace

// Owns one helper process and the program's end of its socket. Its lifetime spans the exchange:
// destroying it closes the socket and then waits for the process, so a function that holds one as
// a local returns only after the helper has ended.
class TDialogChild {
public:
    ~TDialogChild() {
        // The socket is closed before the wait. A helper blocked in a read then gets the end of
        // the stream and can finish by itself; waiting first would use up the whole grace period.
        if (fd_ >= 0) close(fd_);
        if (pid_ > 0) {
            // An answer came or the exchange broke: the program ends by itself then; one that does not
            // within the exchange's end is stopped, never left behind.
            int status = 0;
            // 50 polls with 20 ms between them give the helper about one second. An error other
            // than an interrupted call, such as no such child, also ends the wait, because there
            // is nothing left to collect.
            for (int i = 0; i < 50; ++i) {
                const pid_t r = waitpid(pid_, &status, WNOHANG);
                if (r == pid_ || (r < 0 && errno != EINTR)) return;
                usleep(20000);
            }
            kill(pid_, SIGKILL);
            // Even a killed process has to be collected, or it would remain as a zombie for as
            // long as the program runs.
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    bool Start(const std::string& program) {
        int pair[2];
        // Close-on-exec on both ends keeps them out of the started program, apart from the copy
        // made as descriptor 3. If the helper inherited the program's end too, it would not see
        // the end of the stream when the program goes away.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
        fd_ = pair[0];
        std::vector<std::string> environment = ChildEnvironment();
        std::vector<char*> envp;
        // The pointers refer into the strings of environment, so that vector must not change
        // between here and the spawn. The null pointer added after the loop ends the list.
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string name = program;
        char* argv[] = {name.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // dup2 onto another number clears close-on-exec of the copy.
        posix_spawn_file_actions_adddup2(&actions, pair[1], kChildSocket);
        const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // The program's copy of the helper's end has to go. While it is open, a read on fd_ would
        // not report the end of the stream after the helper has died, and the program would wait
        // forever.
        close(pair[1]);
        // After a failed spawn the value of pid_ is not specified; zero tells the destructor that
        // there is no process to wait for. The socket stays in fd_ and is closed there.
        if (rc != 0) pid_ = 0;
        return rc == 0;
    }
    int Socket() const { return fd_; }

private:
    pid_t pid_ = 0;
    int fd_ = -1;
};

// The layout is just this sequence of writes. A new field has to be added here and at the same
// place in DecodeDialogRequest, or the fields behind it are read shifted.
std::vector<std::uint8_t> EncodeDialogRequest(const TDialogRequest& q) {
    ByteWriter w;
    w.U8(std::uint8_t(q.dialog));
    w.U8(q.beep ? 1 : 0);
    w.U8(q.guiProgram ? 1 : 0);
    w.U16(q.dataVersion);
    w.U32(static_cast<std::uint32_t>(q.options.size()));
    w.Write(q.options.data(), q.options.size());
    Bytes(w, q.errorMessage);
    w.U8(q.duplicate ? 1 : 0);
    w.I32(q.exceptionsProcessed);
    Bytes(w, q.reportText);
    Bytes(w, q.userMailAddress);
    Bytes(w, q.pages.generalText);
    Bytes(w, q.pages.assemblerText);
    Bytes(w, q.pages.cpuText);
    WriteRows(w, q.pages.callStack);
    WriteRows(w, q.pages.modules);
    WriteRows(w, q.pages.processes);
    WriteOutcome(w, q.outcome, q.dialogVisible);
    w.U8(q.centred ? 1 : 0);
    Bytes(w, q.boxCaption);
    Bytes(w, q.boxText);
    w.U8(std::uint8_t(q.boxIcon));
    return w.Take();
}

// Throws EOptionsStreamError on a value out of range, a length beyond the message or bytes left
// over. The options stay raw bytes here, because they can be loaded only after dataVersion has
// been put in force.
TDialogRequest DecodeDialogRequest(const std::vector<std::uint8_t>& bytes) {
    ByteReader r(bytes);
    TDialogRequest q;
    const std::uint8_t dialog = r.U8("dialog");
    if (dialog > std::uint8_t(TProcessDialog::MessageBox)) throw EOptionsStreamError("Bad value of dialog");
    q.dialog = TProcessDialog(dialog);
    q.beep = Flag(r, "beep");
    q.guiProgram = Flag(r, "program kind");
    q.dataVersion = r.U16("data version");
    const std::uint32_t size = r.U32("options size");
    if (size > r.Remaining()) throw EOptionsStreamError("Bad length of options");
    q.options.resize(size);
    r.Read(q.options.data(), size, "options");
    q.errorMessage = Bytes(r, "error message");
    q.duplicate = Flag(r, "duplicate");
    q.exceptionsProcessed = r.I32("exception count");
    q.reportText = Bytes(r, "report text");
    q.userMailAddress = Bytes(r, "user address");
    q.pages.generalText = Bytes(r, "general page");
    q.pages.assemblerText = Bytes(r, "assembler page");
    q.pages.cpuText = Bytes(r, "CPU page");
    q.pages.callStack = ReadRows(r);
    q.pages.modules = ReadRows(r);
    q.pages.processes = ReadRows(r);
    q.outcome = ReadOutcome(r, q.dialogVisible);
    q.centred = Flag(r, "centred");
    q.boxCaption = Bytes(r, "box caption");
    q.boxText = Bytes(r, "box text");
    q.boxIcon = ReadIcon(r);
    EnsureEnd(r);
    return q;
}

// Carries the values in effect after the dialog, whether or not the user changed them;
// ServeDialogProgram finds the changes by comparing with the options.
std::vector<std::uint8_t> EncodeDialogAnswer(const TDialogAnswer& a) {
    ByteWriter w;
    WriteOutcome(w, a.outcome, a.dialogVisible);
    Bytes(w, a.userMailAddress);
    Bytes(w, a.mailSenderAddress);
    Bytes(w, a.reproduceText);
    w.U16(a.dialogFlags);
    return w.Take();
}

TDialogAnswer DecodeDialogAnswer(const std::vector<std::uint8_t>& bytes) {
    ByteReader r(bytes);
    TDialogAnswer a;
    a.outcome = ReadOutcome(r, a.dialogVisible);
    a.userMailAddress = Bytes(r, "user address");
    a.mailSenderAddress = Bytes(r, "sender address");
    a.reproduceText = Bytes(r, "steps text");
    a.dialogFlags = r.U16("dialog flags");
    EnsureEnd(r);
    return a;
}

std::string DialogProgramPath() { return plat::ProgramFolder() + "/telvan-dialog"; }

// Blocks until the dialog has been answered. False means that no answer was taken: no options, no
// executable helper, a failed start or a broken exchange. The outcome in ctx is then as before,
// though events and warnings may already have reached the program's handlers.
bool ShowDialogInOwnProcess(TExceptionDialogContext& ctx, const TDetailedPages& pages, TProcessDialog dialog,
                            bool beep, bool guiProgram, const std::string& program) {
    if (!ctx.options || access(program.c_str(), X_OK) != 0) return false;
    TDialogRequest q;
    q.dialog = dialog;
    q.beep = beep;
    q.guiProgram = guiProgram;
    // The options are saved under the data version in force, so the helper needs the same version
    // to read them back.
    q.dataVersion = tracing::DataVersionInForce();
    {
        ByteWriter w;
        ctx.options->SaveToStream(w);
        q.options = w.Take();
    }
    q.errorMessage = ctx.errorMessage;
    q.duplicate = ctx.duplicate;
    q.exceptionsProcessed = ctx.exceptionsProcessed;
    q.reportText = ctx.reportText;
    q.userMailAddress = UserMailAddress();
    q.pages = pages;
    // The outcome goes along with what it already holds, since the one that comes back replaces it
    // as a whole.
    q.outcome = ctx.outcome;
    q.dialogVisible = LibraryDialogVisible();

    TDialogChild child;
    if (!child.Start(program)) return false;
    const int fd = child.Socket();
    if (!SendFrame(fd, kMsgRequest, EncodeDialogRequest(q))) return false;
    return ServeDialogProgram(ctx, fd);
}

// Handles frames in the order they arrive until an answer, a broken connection or a frame it does
// not accept. Only the answer gives true. It is decoded completely before the first assignment, so
// a damaged answer leaves the context's outcome and the shared mail address untouched.
bool ServeDialogProgram(TExceptionDialogContext& ctx, int fd) {
    if (!ctx.options) return false;
    std::uint8_t type = 0;
    std::vector<std::uint8_t> body;
    while (ReceiveFrame(fd, type, body)) {
        try {
            switch (type) {
                case kMsgWarning:
                    if (ctx.reportWarning) ctx.reportWarning(std::string(body.begin(), body.end()));
                    break;
                case kMsgClearWarning:
                    if (ctx.clearWarning) ctx.clearWarning();
                    break;
                case kMsgEvent: {
                    // The events run here, in the program, as they would for a dialog of its own.
                    if (body.size() != 2) return false;
                    // Without a handler the flag goes back as it came: the bytes 2 and 1, before
                    // termination with the flag set, are answered with 1. The helper is blocked
                    // until the reply, so one is sent in this case too.
                    bool flag = body[1] != 0;
                    std::function<void()> fire;
                    if (body[0] == kEventCustomButton && ctx.customButtonClick)
                        fire = [&] { flag = ctx.customButtonClick(); };
                    else if (body[0] == kEventBeforeTermination && ctx.beforeTermination)
                        fire = [&] { ctx.beforeTermination(flag); };
                    if (fire) {
                        // fire writes to the local flag, which is read right after.
                        // callInRaisingThread therefore has to return only when the call has run.
                        if (ctx.callInRaisingThread) ctx.callInRaisingThread(fire);
                        else fire();
                    }
                    if (!SendFrame(fd, kMsgEventReply, {std::uint8_t(flag ? 1 : 0)})) return false;
                    break;
                }
                case kMsgAnswer: {
                    const TDialogAnswer a = DecodeDialogAnswer(body);
                    ctx.outcome = a.outcome;
                    SetLibraryDialogVisible(a.dialogVisible);
                    UserMailAddress() = a.userMailAddress;
                    // What the dialog program's dialog changed, as a dialog here leaves it (DialogResultOf).
                    if (ctx.options->MailSenderAddress() != a.mailSenderAddress) ctx.mailSenderAddress = a.mailSenderAddress;
                    if (ctx.options->ReproduceText() != a.reproduceText) ctx.reproduceText = a.reproduceText;
                    if (ctx.options->DialogFlags() != a.dialogFlags) ctx.dialogFlags = a.dialogFlags;
                    if (IsPlausibleAddress(a.userMailAddress)) ctx.userAddress = a.userMailAddress;
                    return true;
                }
                // A type that does not belong to this exchange ends it, as the two sides can no
                // longer be in step.
                default: return false;
            }
        } catch (const EOptionsStreamError&) {
            return false;
        }
    }
    return false;
}

std::unique_ptr<TSendProgressInOwnProcess> TSendProgressInOwnProcess::Start(
    const tracing::TTelvanModuleOptions& options, const TDialogOutcome& outcome, bool centred,
    const std::string& program) {
    // What StartSendProgress would show no window for starts no program either.
    if (!SendProgressWanted(options, outcome) || access(program.c_str(), X_OK) != 0) return nullptr;
    TDialogRequest q;
    q.dialog = TProcessDialog::SendProgress;
    q.dataVersion = tracing::DataVersionInForce();
    {
        ByteWriter w;
        options.SaveToStream(w);
        q.options = w.Take();
    }
    q.outcome = outcome;
    q.dialogVisible = LibraryDialogVisible();
    q.centred = centred;
    auto child = std::make_unique<TDialogChild>();
    if (!child->Start(program)) return nullptr;
    std::uint8_t type = 0;
    std::vector<std::uint8_t> body;
    // Waits for the helper's word that the window is up, a single byte other than zero. On any
    // other result the child goes out of scope, which closes the socket and collects the process.
    if (!SendFrame(child->Socket(), kMsgRequest, EncodeDialogRequest(q)) || !ReceiveFrame(child->Socket(), type, body) ||
        type != kMsgShown || body.size() != 1 || body[0] == 0)
        return nullptr;
    return std::unique_ptr<TSendProgressInOwnProcess>(new TSendProgressInOwnProcess(std::move(child)));
}

TSendProgressInOwnProcess::TSendProgressInOwnProcess(std::unique_ptr<TDialogChild> child) : child_(std::move(child)) {}

// The dialog program ends with the window; the child's end waits for it.
TSendProgressInOwnProcess::~TSendProgressInOwnProcess() { Close(); }

bool TSendProgressInOwnProcess::Send(std::uint8_t type, const std::vector<std::uint8_t>& body) {
    // The first failed send clears connected_, and later calls then do nothing. A helper that has
    // gone thus costs the delivery its window but does not stop the delivery.
    if (connected_) connected_ = SendFrame(child_->Socket(), type, body);
    return connected_;
}

void TSendProgressInOwnProcess::SetStatusText(const std::string& text) {
    Send(kMsgStatus, std::vector<std::uint8_t>(text.begin(), text.end()));
}

void TSendProgressInOwnProcess::SetBarPosition(int position) {
    ByteWriter w;
    w.I32(position);
    Send(kMsgBar, w.Take());
}

void TSendProgressInOwnProcess::Close() {
    // Clearing connected_ afterwards makes a second call harmless: the destructor calls Close
    // again, and the message is not sent twice.
    Send(kMsgClose, {});
    connected_ = false;
}

void TSendProgressInOwnProcess::ShowMessageBox(const std::string& caption, const std::string& text,
                                               plat::MsgIcon icon) {
    ByteWriter w;
    Bytes(w, caption);
    Bytes(w, text);
    w.U8(std::uint8_t(icon));
    // Holds the caller until the user has closed the box. The helper sends nothing for status and
    // bar messages, so the next frame must be the reply to this box; anything else ends the
    // connection.
    if (!Send(kMsgBox, w.Take())) return;
    std::uint8_t type = 0;
    std::vector<std::uint8_t> body;
    if (!ReceiveFrame(child_->Socket(), type, body) || type != kMsgBoxClosed) connected_ = false;
}

// True only when the helper reported the box closed. False does not prove that the box was not
// seen, as the helper may have ended while it was up.
bool ShowMessageBoxInOwnProcess(const std::string& caption, const std::string& text, plat::MsgIcon icon,
                                const std::string& program) {
    if (access(program.c_str(), X_OK) != 0) return false;
    TDialogRequest q;
    q.dialog = TProcessDialog::MessageBox;
    q.dataVersion = tracing::DataVersionInForce();
    {
        // The options stream the request carries (the box needs none of them).
        ByteWriter w;
        tracing::TTelvanModuleOptions options;
        // Default options are enough, but they cannot be left out: RunDialogProcess loads the
        // stream before it looks at which dialog is asked for.
        options.SaveToStream(w);
        q.options = w.Take();
    }
    q.dialogVisible = LibraryDialogVisible();
    q.boxCaption = caption;
    q.boxText = text;
    q.boxIcon = icon;
    TDialogChild child;
    if (!child.Start(program)) return false;
    std::uint8_t type = 0;
    std::vector<std::uint8_t> body;
    return SendFrame(child.Socket(), kMsgRequest, EncodeDialogRequest(q)) &&
           ReceiveFrame(child.Socket(), type, body) && type == kMsgBoxClosed;
}

namespace {

// The dialog program's side of a delivery's window: shows it and tells the program whether it came up, then
// follows the program's messages until the program closes it or goes. The messages are read on a thread of
// their own and handled on the GUI thread, between the window's own messages; a failure box holds the
// reading until the user closes it, as the program's delivery waits for it.
int RunSendProgress(int socket, const TDialogRequest& q, const tracing::TTelvanModuleOptions& options) {
    SetLibraryDialogVisible(q.dialogVisible);
    std::unique_ptr<TSendProgressDialog> window = StartSendProgress(options, q.outcome, q.centred, true, -1);
    // Sent in both cases, because the program waits for this frame before its delivery goes on.
    if (!SendFrame(socket, kMsgShown, {std::uint8_t(window ? 1 : 0)})) return 2;
    if (!window) return 0;
    bool done = false;
    std::thread reader([&] {
        for (;;) {
            std::uint8_t type = 0;
            std::vector<std::uint8_t> body;
            const bool received = ReceiveFrame(socket, type, body);
            // A lost connection counts as a close message, so the window does not outlive the
            // program it reports on.
            const bool last = !received || type == kMsgClose;
            // The call works on the reader's own type, body and received by reference, so it must
            // have finished before this round of the loop ends.
            ui::GuiThread::Invoke(
                [&] {
                    try {
                        if (received && type == kMsgStatus) {
                            window->SetStatusText(std::string(body.begin(), body.end()));
                        } else if (received && type == kMsgBar) {
                            ByteReader r(body);
                            window->SetBarPosition(r.I32("bar position"));
                        } else if (received && type == kMsgBox) {
                            ByteReader r(body);
                            const std::string caption = Bytes(r, "caption");
                            const std::string text = Bytes(r, "text");
                            const plat::MsgIcon icon = ReadIcon(r);
                            // The platform's box, as a box of a delivery from the program's own GUI
                            // thread gets: it grows with the text, so the destination and the server's
                            // answer are read in full.
                            plat::ShowMessage(text, caption, icon);
                            SendFrame(socket, kMsgBoxClosed, {});
                        }
                    } catch (const EOptionsStreamError&) {
                        // A damaged message changes nothing on the screen.
                    }
                    // Outside the try block, so the end of the exchange is acted on whatever the
                    // frame held. Setting done alone would not wake a loop waiting in GetMessage;
                    // the quit message does.
                    if (last) {
                        done = true;
                        ui::win::PostQuitMessage(0);
                    }
                },
                -1);
            if (last) return;
        }
    });
    ui::win::MSG m;
    while (!done && ui::win::GetMessage(m, 0, 0, 0)) {
        ui::win::TranslateMessage(m);
        ui::win::DispatchMessage(m);
    }
    // The reader uses window and done by reference, so it must have ended before the window is
    // closed and these locals go. Destroying a thread that has not been joined would also
    // terminate the process.
    reader.join();
    window->Close();
    window->PumpMessages();
    return 0;
}

}  // namespace

// Returns the helper's result: 0 when the exchange was completed, 2 when the request was unusable
// or a frame could not be sent.
int RunDialogProcess(int socket) {
    std::uint8_t type = 0;
    std::vector<std::uint8_t> body;
    if (!ReceiveFrame(socket, type, body) || type != kMsgRequest) return 2;
    TDialogRequest q;
    tracing::TTelvanModuleOptions options;
    try {
        q = DecodeDialogRequest(body);
        // Must come before LoadFromStream, which reads a stream written under the program's
        // version.
        tracing::SetDataVersionInForce(q.dataVersion);
        ByteReader r(q.options);
        // A copy for this dialog: it publishes nothing of its own.
        options.BeginOptionsUpdate();
        options.LoadFromStream(r);
    } catch (const std::exception&) {
        return 2;
    }
    if (q.dialog == TProcessDialog::SendProgress) return RunSendProgress(socket, q, options);
    if (q.dialog == TProcessDialog::MessageBox) {
        SetLibraryDialogVisible(q.dialogVisible);
        plat::ShowMessage(q.boxText, q.boxCaption, q.boxIcon);
        return SendFrame(socket, kMsgBoxClosed, {}) ? 0 : 2;
    }
    bool connected = true;
    // Asks the program to run an event and blocks for the one reply. After a failure connected
    // stays false and the flag is returned as given: the custom button then yields false, and
    // before termination the dialog's own choice stands.
    auto event = [&](std::uint8_t which, bool flag) {
        std::uint8_t t = 0;
        std::vector<std::uint8_t> reply;
        if (!connected) return flag;
        if (!SendFrame(socket, kMsgEvent, {which, std::uint8_t(flag ? 1 : 0)}) ||
            !ReceiveFrame(socket, t, reply) || t != kMsgEventReply || reply.size() != 1) {
            connected = false;
            return flag;
        }
        return reply[0] != 0;
    };
    TExceptionDialogContext ctx;
    ctx.options = &options;
    ctx.errorMessage = q.errorMessage;
    ctx.duplicate = q.duplicate;
    ctx.exceptionsProcessed = q.exceptionsProcessed;
    ctx.reportText = q.reportText;
    ctx.customButtonClick = [&] { return event(kEventCustomButton, false); };
    ctx.beforeTermination = [&](bool& terminate) { terminate = event(kEventBeforeTermination, terminate); };
    ctx.reportWarning = [&](const std::string& text) {
        if (connected) connected = SendFrame(socket, kMsgWarning, std::vector<std::uint8_t>(text.begin(), text.end()));
    };
    ctx.clearWarning = [&] {
        if (connected) connected = SendFrame(socket, kMsgClearWarning, {});
    };
    // The pages belong to q, which lives until this function returns and so outlasts the dialog.
    InstallDetailedDialog(ctx, q.pages);
    UserMailAddress() = q.userMailAddress;
    ctx.outcome = q.outcome;
    SetLibraryDialogVisible(q.dialogVisible);
    if (q.dialog == TProcessDialog::ReproduceSteps)
        AskReproduceSteps(ctx, q.guiProgram);
    else
        ShowExceptionDialog(ctx, q.beep);

    TDialogAnswer a;
    a.outcome = ctx.outcome;
    a.dialogVisible = LibraryDialogVisible();
    a.userMailAddress = UserMailAddress();
    // A sender address the dialog did not set is filled in from the options. The program compares
    // it with its own options, finds no difference and leaves its context alone.
    a.mailSenderAddress = ctx.mailSenderAddress.value_or(options.MailSenderAddress());
    a.reproduceText = ctx.ReproduceText();
    a.dialogFlags = ctx.DialogFlags();
    return SendFrame(socket, kMsgAnswer, EncodeDialogAnswer(a)) ? 0 : 2;
}

}  // namespace reporting::dialogs
