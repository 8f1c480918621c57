// The delivery driver.
#include "reporting/delivery/report_delivery.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/base/services.h"
#include "reporting/web/web_program.h"
#include "reporting/web/web_upload.h"
#include "reporting/zip/zip_writer.h"
#include "tracing/modules/file_info.h"
#include "tracing/options/custom_texts.h"
#include "tracing/util/variables.h"
#include "tracing/util/files.h"
#include "tracing/util/text_helpers.h"

namespace reporting {

namespace {

namespace sf = tracing::send_flags;
namespace bf = tracing::behaviour_flags;

// True only for a regular file; `stat` follows links, so a link to a file counts too. An empty
// path, a folder or a path that cannot be read gives false, which lets callers pass unchecked
// names.
bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Keeps the trailing slash so that a file name can be appended directly: "/var/log/app.txt" gives
// "/var/log/". A path without a slash gives an empty text, which GetUnsentArchiveFileName takes as
// "no folder".
std::string FolderOf(const std::string& path) {
    const std::size_t at = path.find_last_of('/');
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

std::string LowerText(std::string text) {
    // The cast to unsigned char is needed: `tolower` is undefined for negative values, which bytes
    // above 127 become where char is signed.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Moves a file to a name that must not exist yet: a link and an unlink on one
// file system, else a copy into a newly created file. False (the source left
// as it was) when the target exists or cannot be written.
bool MoveWithoutReplacing(const std::string& from, const std::string& to) {
    // `link` fails when the target exists, in one step with the check, whereas `rename` would
    // replace it silently.
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return true;
    }
    // EXDEV means another file system and EPERM one without hard links; only these two are worth a
    // copy. Any other error, an existing target (EEXIST) included, ends the move with the source
    // in place.
    if (errno != EXDEV && errno != EPERM) return false;
    std::ifstream in(from, std::ios::binary);
    // O_EXCL keeps the no-replace rule for the copy as well, and mode 0600 leaves the report
    // readable by its owner alone.
    const int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (!in || fd < 0) {
        if (fd >= 0) close(fd);
        return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t done = 0;
    while (done < bytes.size()) {
        // `write` may take fewer bytes than asked, so the loop goes on from `done` until the whole
        // content is out or a call fails.
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // `close` comes first in the condition because it must run in either case and can itself
    // report a failed write. Only a complete copy lets the source go; a partial one is deleted
    // instead.
    const bool ok = close(fd) == 0 && done == bytes.size();
    if (!ok) unlink(to.c_str());
    else unlink(from.c_str());
    return ok;
}

// Deletes a file of the private folder; a file that is not there is no error.
void RemoveFile(const std::string& path) {
    if (!path.empty() && FileExists(path)) tracing::ForceDeleteFile(path);
}

}  // namespace

// `progress_` gets a pointer to the options held by `files`, so `files` must outlive this object.
TReportDelivery::TReportDelivery(TReportFiles& files, TDeliveryHooks hooks, TDeliveryTransport transport)
    : files_(files), hooks_(std::move(hooks)), transport_(std::move(transport)), progress_(&files.Options()) {}

// The send threads work on this object through `this`, and destroying a `std::thread` that is
// still joinable ends the program, so the destructor waits for them.
TReportDelivery::~TReportDelivery() { WaitForSendThread(); }

// Blocks until each started delivery has ended. Do not call it while holding the dispatch lock or
// from a send thread: the first would wait for threads that wait for that lock, the second for
// itself.
void TReportDelivery::WaitForSendThread() {
    for (auto& thread : sendThreads_)
        if (thread.joinable()) thread.join();
    sendThreads_.clear();
}

std::string TReportDelivery::Text(tracing::TCustomText index) const { return Options().GetCustomText(index); }

void TReportDelivery::Warning(TTelvanLogErrorCode code, const std::string& message) const { Warn(hooks_.Warning, code, message); }

// The result tells who does the work, not whether the delivery succeeded. True means that a thread
// has taken over the delivery and the steps after it (crash loop check, freeing the call stack
// list, termination). False means that the report was delivered before the return and those later
// steps have not been run here.
bool TReportDelivery::SendBugReport(const TDeliveryReport& report) {
    if (!report.InlineProcessing && (Options().SendFlags() & sf::kBackgroundThread)) {
        // The thread works on its own copy of the report's facts.
        sendThreads_.emplace_back([this, copy = report] {
            // Members such as AttachmentList, ContinueFlag and `progress_` belong to one delivery
            // at a time. The lock is therefore held over all four steps, so that threads sharing
            // the mutex of the hook run one after another.
            std::unique_lock<std::recursive_mutex> lock;
            if (hooks_.DispatchLock) lock = std::unique_lock<std::recursive_mutex>(*hooks_.DispatchLock);
            try {
                // The order matters: CheckCrashLoop may request the termination that
                // TerminateIfRequested then carries out, so termination stays last, after the
                // report has gone out.
                DeliverReport(copy);
                CheckCrashLoop(copy);
                FreeCallStackList();
                TerminateIfRequested();
            } catch (...) {
                // Nothing of a failed step leaves the thread; the lock is released with it.
            }
        });
        return true;
    }
    DeliverReport(report);
    return false;
}

bool TReportDelivery::IsSmtpMailMode() const {
    return Options().MailMode() == tracing::mmSmtpClient || Options().MailMode() == tracing::mmSmtpServer;
}

// Gives an empty text when the option is off, so callers can append it without a check. The same
// option makes CollectAttachments leave the log file out of the mail's archive.
std::string TReportDelivery::ReportForMailBody() const {
    return Options().ReportInMailBody() ? "\r\n\r\n\r\n" + files_.LogText : std::string();
}

// Runs one delivery: resets the state, writes the files to attach, tries mail and then web, and
// tells the user the joint result. On failure the archive may be kept for later. The public flags
// and lists are reset here because they still hold the values of the previous delivery.
void TReportDelivery::DeliverReport(const TDeliveryReport& report) {
    ContinueFlag = true;
    inline_ = report.InlineProcessing;
    AttachmentList.clear();
    WebFieldList.clear();
    TrackerClosed = false;
    archiveWritten_ = false;
    if (hooks_.ClearLibraryWarning) hooks_.ClearLibraryWarning();
    const std::string archive = files_.GetZipFileName();
    // A local object does the clean-up so that the private files also go when a hook or a send
    // step throws. It is created before the first file is written and runs after the unsent
    // archive has been moved away; RemoveFile then finds nothing under the old name.
    struct CleanUp {
        TReportDelivery& d;
        std::string archive;
        ~CleanUp() {
            RemoveFile(archive);
            RemoveFile(d.files_.GetXmlCopyFileName());
            // A web program's last page outlives the delivery.
            if (!IsCgiApplication()) RemoveFile(d.files_.GetLastHtmlPageAttachment());
            RemoveFile(d.files_.GetLogCopyFileName());
            // The screen picture went with the report or stays unsent: either
            // way no copy of the user's screen outlives the delivery.
            RemoveFile(d.files_.GetScreenshotFileName());
        }
    } cleanUp{*this, archive};

    // These copies must exist before an archive is built: CollectAttachments only lists their
    // names, and BuildAttachmentArchive drops names without a file.
    files_.WriteLogCopy();
    files_.SaveLastHtmlPage(files_.LastHtmlPage);
    files_.WriteXmlReportCopy();

    bool ok = true;
    if (Options().MailMode() != tracing::mmNone) {
        BuildAttachmentArchive(true);
        // The mode is read a second time because the attachment hook has run in between and may
        // have switched mail off. The web branch does the same.
        if (Options().MailMode() != tracing::mmNone) ok = SendReportByMail(report) && ok;
    }
    if (Options().WebMode() != tracing::wmNone) {
        // The archive made for the mail is used again for the web unless there was no mail or the
        // log went into the mail body. In the latter case the mail's archive lacks the log file,
        // so a full one is built.
        if (Options().MailMode() == tracing::mmNone || Options().ReportInMailBody()) BuildAttachmentArchive(false);
        // The send call stands left of `&&` on purpose: with the operands swapped, a failed mail
        // would keep the web channel from being tried. `ok` ends up true only if no channel that
        // was tried failed.
        if (Options().WebMode() != tracing::wmNone) ok = SendReportByWeb(report) && ok;
    }
    if (!ok && (Options().BehaviourFlags() & bf::kClipboardOnSendFailure) && hooks_.CopyTextToClipboard)
        hooks_.CopyTextToClipboard(report.ReportText);
    // TrackerClosed means that SendReportToTracker has already shown its own box, so a second one
    // is left out.
    if ((Options().SendFlags() & sf::kResultMessage) && !TrackerClosed)
        ShowBox(Text(ok ? tracing::ctSendSuccess : tracing::ctSendFailure), Text(tracing::ctInformationCaption),
                ok ? plat::MsgIcon::Information : plat::MsgIcon::Error);
    if ((Options().BehaviourFlags() & bf::kKeepUnsentZip) && !ok && archiveWritten_ && FileExists(archive)) {
        const std::string kept = GetUnsentArchiveFileName();
        // Never over an archive kept before: the name is a free one, and the move does not replace.
        if (!kept.empty() && MoveWithoutReplacing(archive, kept)) KeepLastUnsentArchives(FolderOf(kept));
    }
}

void TReportDelivery::ShowBox(const std::string& text, const std::string& caption, plat::MsgIcon icon) const {
    if (hooks_.ShowMessage)
        hooks_.ShowMessage(text, caption, icon);
    else
        plat::ShowMessage(text, caption, icon);
}

// Fills `list` with candidates, not with files known to exist; a log name that is empty or has no
// file is dropped later by BuildAttachmentArchive. The order here is the order in the archive,
// unless the attachment hook changes it.
void TReportDelivery::CollectAttachments(bool forMail, std::vector<std::string>& list) const {
    list.clear();
    tracing::SplitByChars(Options().ExtraAttachments(), list, tracing::MakeCharSet(";"), false, false);
    if (!(forMail && Options().ReportInMailBody())) list.push_back(files_.GetLogCopyFileName());
    if (const std::string shot = files_.GetScreenshotAttachment(); !shot.empty()) list.push_back(shot);
    if (const std::string page = files_.GetLastHtmlPageAttachment(); !page.empty()) list.push_back(page);
    if (const std::string xml = files_.GetXmlCopyFileName(); !xml.empty()) list.push_back(xml);
    // Expansion comes last so that it covers the user's extra attachments and the library's own
    // files alike.
    for (auto& entry : list) entry = tracing::ExpandPercentNames(entry);
}

// A file that cannot be added does not stop the loop, but it makes the result false, and
// BuildAttachmentArchive then deletes the incomplete archive.
bool TReportDelivery::CreateZipArchive(const std::string& zipPath, const std::string& password,
                                       const std::vector<std::string>& files) const {
    RemoveFile(zipPath);
    TZipWriter zip(zipPath, password);
    if (!zip.IsOpen()) return false;
    bool ok = true;
    for (const auto& file : files) {
        const std::size_t slash = file.find_last_of('/');
        // Entries are stored without their folder: "/tmp/x/log.txt" becomes "log.txt". Files of
        // the same name from different folders therefore get the same entry name.
        ok = zip.AddFile(file, slash == std::string::npos ? file : file.substr(slash + 1)) && ok;
    }
    // `Close` is called first so that the archive is finished even when a file failed before.
    return zip.Close() && ok;
}

// Turns the list of files into one archive. Afterwards AttachmentList holds either just the
// archive's path or nothing, and the senders rely on this: the uploads read an empty list as
// nothing to send, and the tracker takes the first entry only.
void TReportDelivery::BuildAttachmentArchive(bool forMail) {
    CollectAttachments(forMail, AttachmentList);
    // The hook runs before the check for existing files, so a path it adds without a file behind
    // it is dropped like the others.
    if (hooks_.AttachedFilesRequest) hooks_.AttachedFilesRequest(AttachmentList);
    AttachmentList.erase(std::remove_if(AttachmentList.begin(), AttachmentList.end(),
                                        [](const std::string& f) { return !FileExists(f); }),
                         AttachmentList.end());
    const std::string archive = files_.GetZipFileName();
    // No file left: no archive, and no name of one that does not exist.
    archiveWritten_ = !AttachmentList.empty() && CreateZipArchive(archive, Options().ArchivePassword(), AttachmentList);
    AttachmentList.clear();
    if (archiveWritten_) AttachmentList.push_back(archive);
    else RemoveFile(archive);
}

// Called at the start of each SMTP or web attempt, retries included. The old window is detached
// first, so an attempt without a dialog cannot report to the window of the one before.
void TReportDelivery::StartSendProgress() {
    progressShown_ = false;
    progress_.Attach(nullptr, false);
    if (!(Options().SendFlags() & sf::kSendDialog) || !hooks_.StartProgressWindow) return;
    const bool centred = !(Options().SendFlags() & sf::kBackgroundThread);
    TSendProgressWindow* window = hooks_.StartProgressWindow(centred);
    progress_.Attach(window, inline_);
    // The hook may return no window. SendReportToTracker uses this flag to decide whether to show
    // the "bug closed" box.
    progressShown_ = window != nullptr;
}

// Starts from the transport given to the constructor and adds what belongs to this delivery. The
// result points to `progress_` and captures `this`, so it must not outlive this object.
TMailEnvironment TReportDelivery::MailEnvironment() {
    TMailEnvironment env = transport_.Mail;
    env.Options = &Options();
    env.Warning = hooks_.Warning;
    env.AttachmentName = [this](const std::string& path) { return files_.GetAttachmentFileName(path); };
    env.Progress = progress_.HasWindow() ? &progress_ : nullptr;
    return env;
}

// Counterpart of MailEnvironment for the mail client path; it has no progress but carries the
// report text.
TMailClientEnvironment TReportDelivery::MailClientEnvironment(const TDeliveryReport& report) {
    TMailClientEnvironment env = transport_.MailClient;
    env.Options = &Options();
    env.Warning = hooks_.Warning;
    env.AttachmentName = [this](const std::string& path) { return files_.GetAttachmentFileName(path); };
    env.ReportText = report.ReportText;
    return env;
}

// ContinueFlag has two roles here: in the hook before the mail it is the permission to send, and
// inside the loop it is the success of the attempt. A refusal by the hook counts as a failed
// delivery.
bool TReportDelivery::SendReportByMail(const TDeliveryReport& report) {
    ContinueFlag = true;
    if (hooks_.ExceptionActionNotify) hooks_.ExceptionActionNotify(tracing::naBeforeMail, ContinueFlag);
    if (!ContinueFlag) return false;
    do {
        ContinueFlag = false;
        // The options are read inside the loop, so changes made by the error hook take effect on
        // the retry.
        const std::string recipients = Options().MailRecipients();
        const std::string subject = Options().MailSubjectText();
        const std::string body = Options().MailBodyText();
        if (IsSmtpMailMode()) {
            StartSendProgress();
            TSmtpMailRequest request;
            request.Direct = Options().MailMode() == tracing::mmSmtpServer;
            request.Sender = Options().MailSenderAddress();
            request.ServerHost = Options().MailServerHost();
            request.Attachments = AttachmentList;
            request.Body = body + ReportForMailBody();
            request.Subject = subject;
            request.Recipients = recipients;
            request.User = Options().MailServerUser();
            request.Password = Options().MailServerUserPassword();
            request.Port = Options().MailServerPort();
            ContinueFlag = SendSmtpMail(request, MailEnvironment());
        } else {
            const TMailClientEnvironment env = MailClientEnvironment(report);
            ContinueFlag = SendMapiMail(recipients, subject, body + ReportForMailBody(), &AttachmentList, {}, env);
            // The second way is tried only when the mail client interface fails. It gets the plain
            // body, without the appended report and without the attachment list.
            if (!ContinueFlag) ContinueFlag = SendMailtoCommand(recipients, subject, body, env);
        }
        // Reset before each question, so without a hook, or with one that leaves the flag alone,
        // the loop ends after one pass.
        RetryFlag = false;
        if (!ContinueFlag && hooks_.ExceptionErrorNotify) hooks_.ExceptionErrorNotify(tracing::naAfterMail, RetryFlag);
    } while (RetryFlag);
    // Saved before the last hook, which gets ContinueFlag by reference and could otherwise change
    // the result.
    const bool result = ContinueFlag;
    if (hooks_.ExceptionActionNotify) hooks_.ExceptionActionNotify(tracing::naAfterMail, ContinueFlag);
    return result;
}

// Same course as SendReportByMail, but the success is kept twice: `result` is returned, while
// ContinueFlag, set by ReportWebFailure or ReportTrackerResult, decides whether the error hook is
// asked for a retry.
bool TReportDelivery::SendReportByWeb(const TDeliveryReport& report) {
    ContinueFlag = true;
    if (hooks_.ExceptionActionNotify) hooks_.ExceptionActionNotify(tracing::naBeforeWeb, ContinueFlag);
    if (!ContinueFlag) return false;
    bool result = true;
    do {
        ContinueFlag = false;
        StartSendProgress();
        TParsedUrl address = ParseUrl(Options().WebAddress());
        // Port and login come from the options and replace whatever ParseUrl found in the address.
        address.Port = static_cast<std::uint16_t>(Options().WebPortNumber());
        address.User = Options().WebUser();
        address.Password = Options().WebUserPassword();
        switch (Options().WebMode()) {
        case tracing::wmHttp:
        case tracing::wmHttps:
            result = UploadReportByHttp(address);
            break;
        case tracing::wmFtp:
            result = UploadReportByFtp(address);
            break;
        case tracing::wmBugzilla:
        case tracing::wmFogBugz:
        case tracing::wmMantis:
            result = SendReportToTracker(report);
            break;
        default:
            break;
        }
        RetryFlag = false;
        if (!ContinueFlag && hooks_.ExceptionErrorNotify) hooks_.ExceptionErrorNotify(tracing::naAfterWeb, RetryFlag);
    } while (RetryFlag);
    if (hooks_.ExceptionActionNotify) hooks_.ExceptionActionNotify(tracing::naAfterWeb, ContinueFlag);
    return result;
}

bool TReportDelivery::UploadReportByHttp(const TParsedUrl& address) {
    if (hooks_.CustomWebFieldsRequest) hooks_.CustomWebFieldsRequest(WebFieldList);
    SetUploadProxy(Options().ProxyHost(), Options().ProxyPortNumber());
    SetUploadProxyLogin(Options().ProxyUser(), Options().ProxyUserPassword());
    const bool https = Options().WebMode() == tracing::wmHttps;
    const TTelvanLogErrorCode code = https ? eeWebHTTPSError : eeWebHTTPError;
    const std::string word = https ? "HTTPS" : "HTTP";
    std::vector<std::string> names;
    // `names` runs parallel to AttachmentList: entry i is the name to show for file i, so both
    // must keep the same order and length.
    for (const auto& file : AttachmentList) names.push_back(files_.GetAttachmentFileName(file));
    std::string answer;
    // Stays as it is when the list is empty, so an archive that could not be built is reported as
    // a failure without any connection being made.
    int result = kNothingToSend;
    if (!AttachmentList.empty()) {
        result = UploadByHttp(address.Host, address.Path, address.User, address.Password, address.Port, https,
                              AttachmentList, names, WebFieldList,
                              [this](std::uint8_t stage, std::uint64_t total, std::uint64_t done) {
                                  progress_.UploadProgress(stage, total, done);
                              },
                              answer, transport_.Web);
    }
    // A failure is told while the send window is still up: on a hang its box is shown by that window.
    ReportWebFailure(code, word, result, answer);
    progress_.CloseSendProgress();
    return result == 0;
}

bool TReportDelivery::UploadReportByFtp(const TParsedUrl& address) {
    SetUploadProxy(Options().ProxyHost(), Options().ProxyPortNumber());
    SetUploadProxyLogin(Options().ProxyUser(), Options().ProxyUserPassword());
    std::vector<std::string> names;
    for (const auto& file : AttachmentList) names.push_back(files_.GetAttachmentFileName(file));
    std::string answer;
    int result = kNothingToSend;
    if (!AttachmentList.empty()) {
        // UploadByFtp takes the names before the files, the reverse of UploadByHttp. Both are
        // lists of strings, so the compiler does not notice a swap.
        result = UploadByFtp(address.Host, address.Path, address.User, address.Password, address.Port, names,
                             AttachmentList,
                             [this](std::uint8_t stage, std::uint64_t total, std::uint64_t done) {
                                 progress_.UploadProgress(stage, total, done);
                             },
                             answer, transport_.Web);
    }
    ReportWebFailure(eeWebFTPError, "FTP", result, answer);
    progress_.CloseSendProgress();
    return result == 0;
}

// Turns an upload result into the channel's state. Zero sets ContinueFlag and gives no warning;
// anything else leaves the flag false, which lets the error hook ask for a retry. Word "FTP",
// result 530 and answer "denied" give "FTP error code: 530 (denied)".
void TReportDelivery::ReportWebFailure(TTelvanLogErrorCode code, const std::string& word, int result, const std::string& answer) {
    if (result == 0) {
        ContinueFlag = true;
        return;
    }
    std::string detail;
    if (result == -1) detail = " - Cannot find the \"wininet.dll\" library.";
    else if (result == kNothingToSend) detail = " - No file of the report could be written, so nothing was sent.";
    else if (!answer.empty()) detail = " (" + answer + ")";
    char text[64];
    std::snprintf(text, sizeof text, "%s error code: %d", word.c_str(), result);
    Warning(code, text + detail);
}

std::string TReportDelivery::BuildLoginUrl(const std::string& address, const std::string& user,
                                           const std::string& password, const std::string& portText) {
    long port = 0;
    if (!portText.empty()) {
        char* end = nullptr;
        port = std::strtol(portText.c_str(), &end, 10);
        // The text must be a number to its end: "8080" gives 8080, while "80a" stops at the "a"
        // and gives 0, as an empty text does.
        if (*end != '\0') port = 0;
    }
    std::string url = address;
    AddUrlLoginAndPort(url, user, password, static_cast<std::uint16_t>(port));
    return url;
}

void TReportDelivery::AddTrackerFields(std::vector<std::string>& fields, const TDeliveryReport& report) const {
    fields.push_back("FogBugzTrialID=" + Options().TrackerTrialCode());
    fields.push_back("Vn_OSType=" + report.OsType);
    fields.push_back("Vn_OSBuild=" + report.OsBuild);
    fields.push_back("Vn_ReproduceText=" + Options().ReproduceText());
}

// Gathers the report, the login data and two factories, and leaves the dialogue with the tracker
// to SendTrackerReport. An exception from it becomes a failure of this channel.
bool TReportDelivery::SendReportToTracker(const TDeliveryReport& report) {
    TTrackerReport r;
    r.Attachment = AttachmentList.empty() ? std::string() : AttachmentList.front();
    THTTPResponse response;
    r.BugId = files_.BugId;
    r.ExceptionClass = report.ExceptionClass;
    r.Message = report.ExceptionMessage;
    r.Version = report.ProgramVersion;
    r.Address = BuildLoginUrl(Options().WebAddress(), Options().WebUser(), Options().WebUserPassword(),
                              std::to_string(Options().WebPortNumber()));
    r.ProxyAddress = BuildLoginUrl(Options().ProxyHost(), Options().ProxyUser(), Options().ProxyUserPassword(),
                                   std::to_string(Options().ProxyPortNumber()));
    // Only a factory is chosen here; the sender object is made when SendTrackerReport calls it.
    // The default branch stands for wmMantis, since SendReportByWeb calls this method for the
    // three tracker modes only.
    TSenderClass sender;
    switch (Options().WebMode()) {
    case tracing::wmBugzilla: sender = [] { return std::make_unique<THTTPBugzillaSendReport>(); }; break;
    case tracing::wmFogBugz: sender = [] { return std::make_unique<THTTPFogBugzSendReport>(); }; break;
    default: sender = [] { return std::make_unique<THTTPMantisSendReport>(); }; break;
    }
    if (hooks_.CustomWebFieldsRequest) hooks_.CustomWebFieldsRequest(WebFieldList);
    r.ExtraFields = WebFieldList;
    // The fixed fields go into the copy in `r`, not into WebFieldList, so a retry does not add
    // them to the list a second time.
    AddTrackerFields(r.ExtraFields, report);
    r.User = Options().TrackerUser();
    r.Password = Options().TrackerUserPassword();
    r.Project = tracing::ExpandPercentNames(Options().TrackerProjectName());
    r.Category = tracing::ExpandPercentNames(Options().TrackerCategoryName());
    r.Assignee = tracing::ExpandPercentNames(Options().TrackerAssignee());
    // The factory captures its own copy of the transport, so it does not depend on this local
    // variable.
    const TWebTransport transport = transport_.Web;
    TConnectionClass connection = [this, transport](const std::string& address, const std::string& proxy) {
        return std::unique_ptr<THTTPConnectionBase>(CreateConnection<THTTPConnection>(
            address, proxy, [this](int stage, int value) { progress_.TrackerProgress(stage, value); }, transport));
    };
    // A failure is assumed from the start, so an exception, which leaves `result` unassigned, is
    // reported as an unknown error with the exception's text.
    int result = trUnknownError;
    try {
        result = SendTrackerReport(connection, sender, r, response);
    } catch (const std::exception& e) {
        // An unreachable tracker is a failed delivery of this channel, not an error out of the delivery.
        response.ErrorText = e.what();
    }
    if (result == trClosed && progressShown_) {
        ShowBox(Text(tracing::ctBugClosed), Text(tracing::ctInformationCaption), plat::MsgIcon::Information);
        TrackerClosed = true;
    }
    // The failure is told before the send window closes, as for the uploads.
    ReportTrackerResult(result, response);
    progress_.CloseSendProgress();
    return result < 2;
}

// Counterpart of ReportWebFailure for trackers. A bug that is closed there counts as success:
// ContinueFlag is set and no warning is given.
void TReportDelivery::ReportTrackerResult(int result, const THTTPResponse& response) {
    if (result == trDelivered || result == trClosed) {
        ContinueFlag = true;
        return;
    }
    // The message of each failure code (trUnknownError to trModifyFailed).
    static const tracing::TCustomText kText[] = {
        tracing::ctUnknownError,     tracing::ctUnknownError,  tracing::ctUnknownError,  tracing::ctInvalidLogin,
        tracing::ctInvalidSelection, tracing::ctInvalidSearch, tracing::ctInvalidInsert, tracing::ctInvalidModify};
    // The result code is itself the index, so the table must keep the order of the codes and have
    // an entry up to trModifyFailed. The range check keeps other values from reading outside it
    // and gives them an empty text.
    const std::string text = result >= trUnknownError && result <= trModifyFailed ? Text(kText[result]) : std::string();
    // A tracker that answered with an error status (a refused login as 403, a broken form as 500) is
    // reported with that status: the connection itself went well and has no error code to show.
    const bool statusError = response.ErrorCode == 0 && response.StatusCode >= 400;
    // With no connection error, status 403 and an empty ErrorText, the warning shows code 403 and
    // the StatusText. An ErrorText that is present wins over the StatusText.
    const std::int32_t code = statusError ? response.StatusCode : response.ErrorCode;
    const std::string message = statusError && response.ErrorText.empty() ? response.StatusText : response.ErrorText;
    Warning(eeWebTrakerError, text + "\r\n\r\nError Code: " + std::to_string(code) + "\r\nError Message: \"" +
                                  message + "\"");
}

// Finds a free name beside the log file. The result is empty when the log name has no folder or
// ForceFolder fails, and the archive is then not kept.
std::string TReportDelivery::GetUnsentArchiveFileName() const {
    const std::string log = Options().LogFileNameFor(tracing::GetProgramFileName());
    const std::string folder = FolderOf(log);
    if (folder.empty() || !tracing::ForceFolder(folder)) return {};
    const std::string name = files_.GetAttachmentFileName(files_.GetZipFileName());
    // Cuts the last four characters unseen, so the attachment name of the archive must end in
    // ".zip".
    const std::string stem = name.substr(0, name.size() - 4);   // without ".zip"
    std::string path = folder + name;
    // A numbered name sorts after the first one and by its number, so keeping the
    // last archives in name order still keeps the newest.
    for (int n = 2; FileExists(path) && n < 100000; ++n) {
        char number[16];
        // If "BugReport.zip" is taken, "BugReport_00002.zip" is next. "." sorts before "_", and
        // the leading zeros put 00010 after 00002. If every number is taken, the last path tried
        // is returned, and MoveWithoutReplacing refuses it.
        std::snprintf(number, sizeof number, "_%05d", n);
        path = folder + stem + number + ".zip";
    }
    return path;
}

// Deletes the first names in sorted order until kKeptArchives are left. A folder that cannot be
// opened gives no names, so nothing is deleted.
void TReportDelivery::KeepLastUnsentArchives(const std::string& folder) const {
    // Only the library's own archives count: other zip files of the folder are the user's.
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (fnmatch("BugReport*.zip", entry->d_name, FNM_CASEFOLD) == 0) names.push_back(entry->d_name);
        closedir(dir);
    }
    if (static_cast<int>(names.size()) <= kKeptArchives) return;
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return LowerText(a) < LowerText(b); });
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    // Written as a sum because the sizes are unsigned and a difference could wrap. With 7 names
    // and a limit of 5, i takes the values 0 and 1, so the two lowest names go.
    for (std::size_t i = 0; i + kKeptArchives < names.size(); ++i) tracing::ForceDeleteFile(base + names[i]);
}

// Requests termination when the recorded crashes lie close together. It acts only when the number
// of recorded times equals the configured count, so fewer crashes never count as a loop.
void TReportDelivery::CheckCrashLoop(const TDeliveryReport& report) {
    RemoveFile(files_.GetScreenshotFileName());
    if (hooks_.IsInsideIde && hooks_.IsInsideIde()) return;
    const std::uint8_t action = Options().CrashLoopAction();
    if (action == 0 || report.CrashTimes.empty() ||
        static_cast<std::int32_t>(report.CrashTimes.size()) != Options().CrashLoopCount())
        return;
    try {
        // The times are numbers in days, hence the 1440 minutes below. With a limit of 1 minute
        // (about 0.00069 days), crashes 30 seconds apart (about 0.00035) count as a loop, and
        // crashes 2 minutes apart do not.
        const double span =
            tracing::DotTextToFloat(report.CrashTimes.back()) - tracing::DotTextToFloat(report.CrashTimes.front());
        if (Options().CrashLoopMinutes() / 1440.0 >= span && hooks_.RequestTermination) hooks_.RequestTermination(action);
    } catch (const std::exception&) {
        // A damaged time text counts as no crash loop.
    }
}

void TReportDelivery::FreeCallStackList() {
    if (hooks_.FreeCallStackList) hooks_.FreeCallStackList();
}

// Does nothing unless both hooks are set and a termination has been requested, be it by
// CheckCrashLoop or elsewhere.
void TReportDelivery::TerminateIfRequested() {
    if (hooks_.TerminationRequested && hooks_.TerminationRequested() && hooks_.TerminateOrRestart)
        hooks_.TerminateOrRestart(Options().TerminateButtonMode() == 2);
}

}  // namespace reporting
