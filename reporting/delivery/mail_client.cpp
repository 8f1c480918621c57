// Simple MAPI and the mailto URL.
#include "reporting/delivery/mail_client.h"

#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/base/services.h"
#include "tracing/options/module_options.h"
#include "tracing/util/variables.h"
#include "tracing/util/files.h"
#include "tracing/util/text_helpers.h"

// Sends a mail either by calling a Simple MAPI library loaded at run time or by passing a mailto
// URL to a command or to the desktop shell. The MAPI path runs in a fixed order: load, logon,
// tables of files and recipients, send; destructors then log off, unload the library and restore
// the folder. The mailto path builds an encoded URL, splits the registered command into arguments,
// spawns it and waits for it. Failures to load, log on, send or start go to the warning sink and
// return false.
extern char** environ;

namespace reporting {

namespace {

// Options given in the environment win over the current ones; with neither, the result is 0 and
// SendMapiMail asks for no dialog.
std::uint16_t SendFlagsOf(const TMailClientEnvironment& env) {
    const tracing::TTelvanModuleOptions* options =
        env.Options ? env.Options : tracing::TTelvanModuleOptionsEx::CurrentOptions();
    return options ? options->SendFlags() : 0;
}

void MapiFailure(const TMailClientEnvironment& env, const std::string& message) {
    Warn(env.Warning, eeEmailMAPIError, message);
}

std::vector<std::string> SplitRecipients(const std::string& text) {
    std::vector<std::string> list;
    tracing::SplitByChars(text, list, tracing::MakeCharSet(",;"), false, false);
    return list;
}

bool IsRegularFile(const std::string& path) { return !path.empty() && access(path.c_str(), F_OK) == 0; }

// A relative path is joined to the working folder as it is at the moment of the call; it comes
// back unchanged when getcwd fails.
std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer)) return path;
    return std::string(buffer) + "/" + path;
}

std::string FileNameOf(const std::string& path) {
    const std::size_t at = path.find_last_of('/');
    return at == std::string::npos ? path : path.substr(at + 1);
}

// The library of the registered mail client, or empty.
std::string RegisteredMailLibrary() {
    using tracing::RegistryRoot;
    // The user's registration is read first and so wins over the machine-wide one. Under each root
    // the client's name is read first, then the DLLPath below the key of that name; a root without
    // a path falls through to the next.
    for (RegistryRoot root : {RegistryRoot::CurrentUser, RegistryRoot::LocalMachine}) {
        const std::string name = tracing::ReadRegistryText(root, kMailClientsKey, "");
        const std::string path =
            tracing::ReadRegistryText(root, std::string(kMailClientsKey) + "\\" + name, "DLLPath");
        if (!path.empty()) return tracing::ExpandPercentNames(path);
    }
    return {};
}

// Puts the current folder back however the call ends: mail programs change it.
class CurrentFolderKeeper {
public:
    CurrentFolderKeeper() {
        char buffer[PATH_MAX];
        // When getcwd fails, folder_ stays empty and the destructor changes nothing.
        if (getcwd(buffer, sizeof buffer)) folder_ = buffer;
    }
    ~CurrentFolderKeeper() {
        if (!folder_.empty() && chdir(folder_.c_str()) != 0) {
        }
    }
    CurrentFolderKeeper(const CurrentFolderKeeper&) = delete;
    CurrentFolderKeeper& operator=(const CurrentFolderKeeper&) = delete;

private:
    std::string folder_;
};

// Lets unique_ptr own a dlopen handle. unique_ptr does not call its deleter for null, so a failed
// load needs no extra care.
struct LibraryCloser {
    void operator()(void* handle) const { dlclose(handle); }
};

// The MAPI structures take char*, not const char*. The pointer holds only while the string lives
// and is neither changed nor moved.
char* Text(std::string& s) { return s.data(); }

}  // namespace

std::string EncodeMailtoText(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        // Where char is signed, a byte from 0x80 up would be negative without this cast, and the
        // test for 0x80 would miss it.
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           c >= 0x80;
        if (plain) {
            out += ch;
        } else {
            out += '%';
            // High half byte first: a space (0x20) becomes %20, a line feed (0x0A) %0A and "%"
            // itself (0x25) %25.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string BuildMailtoUrl(const std::string& recipients, const std::string& subject, const std::string& body,
                           const std::string& reportText) {
    return "mailto:" + recipients + "?Subject=" + EncodeMailtoText(subject) + "&Body=" +
           EncodeMailtoText(body + "\r\n\r\n\r\n" + reportText);
}

// Blanks separate arguments only outside quotes, and the quotes themselves are dropped: a "b c"
// gives a and b c. A lone pair of quotes gives an empty argument, an unclosed quote runs to the
// end of the line, and a blank line gives an empty list.
std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> args;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (true) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            if (line[i] == '\\') {
                std::size_t slashes = 0;
                while (i < n && line[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && line[i] == '"') {
                    // 2n backslashes and a quote: n backslashes, the quote toggles; 2n+1: n and a literal quote.
                    arg.append(slashes / 2, '\\');
                    // Two backslashes and a quote: one backslash is added and i stays on the
                    // quote, so the next pass lets it open or close quoting. Three and a quote:
                    // one backslash and a literal quote are added, and i moves past the quote.
                    if (slashes % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(slashes, '\\');
                }
            } else if (line[i] == '"') {
                if (quoted && i + 1 < n && line[i + 1] == '"') {  // "" inside quotes: one literal quote
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += line[i++];
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

bool SendMapiMail(const std::string& recipients, const std::string& subject, const std::string& body,
                  const std::vector<std::string>* attachments, const std::vector<std::string>& extraFiles,
                  const TMailClientEnvironment& env) {
    // Declared first, so destroyed last: the folder is restored after the logoff and the unloading
    // of the library.
    CurrentFolderKeeper folder;
    const bool showDialog = (SendFlagsOf(env) & 1) != 0;
    std::string subjectText = tracing::SingleLineText(tracing::ExpandPercentNames(subject));
    std::string bodyText = tracing::ExpandPercentNames(body);
    std::vector<std::string> to = SplitRecipients(recipients);

    std::unique_ptr<void, LibraryCloser> library;
    const std::string path = RegisteredMailLibrary();
    // RTLD_NOW makes unresolved functions fail here, while the fallback library can still be
    // tried, and not later in the middle of a call.
    if (!path.empty()) library.reset(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!library) library.reset(dlopen(env.FallbackLibrary.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!library) {
        MapiFailure(env, "Cannot open the MAPI dll.");
        return false;
    }
    const auto logon = reinterpret_cast<LPMAPILOGON>(dlsym(library.get(), "MAPILogon"));
    const auto logoff = reinterpret_cast<LPMAPILOGOFF>(dlsym(library.get(), "MAPILogoff"));
    const auto sendMail = reinterpret_cast<LPMAPISENDMAIL>(dlsym(library.get(), "MAPISendMail"));
    // Checked before the logon, so that no session is opened that could not be used or closed.
    if (!logon || !logoff || !sendMail) {
        MapiFailure(env, "Cannot found the MAPI functions.");
        return false;
    }
    // No window of this program is handed to the mail program: its windows are not native ones.
    const std::uintptr_t parent = 0;
    std::uintptr_t session = 0;
    if (logon(parent, nullptr, nullptr, kMapiLogonUi, 0, &session) != 0) {
        MapiFailure(env, "Cannot LogOn into the MAPI service.");
        return false;
    }
    // Declared after library, so its destructor runs first: Fn points into the library and must be
    // called before dlclose. It exists only once the logon has succeeded, and covers both returns
    // below.
    struct Logoff {
        LPMAPILOGOFF Fn;
        std::uintptr_t Session, Parent;
        ~Logoff() { Fn(Session, Parent, 0, 0); }
    } logoffAtEnd{logoff, session, parent};

    // Every file, and every recipient text, goes over whole: the tables grow as needed.
    std::vector<std::string> paths, names;
    // Empty entries and paths that do not exist are skipped without a warning. paths and names
    // grow together, so one index means the same file in both.
    auto addFile = [&](const std::string& entry) {
        if (entry.empty() || !IsRegularFile(entry)) return;
        paths.push_back(AbsolutePath(entry));
        names.push_back(env.AttachmentName ? env.AttachmentName(entry) : FileNameOf(entry));
    };
    for (const auto& f : extraFiles) addFile(f);
    if (attachments)
        for (const auto& f : *attachments) addFile(f);
    // Filled only when all paths are in: growing a vector moves its strings, and pointers taken
    // earlier could dangle.
    std::vector<MapiFileDesc> files(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        files[i] = {};
        files[i].nPosition = 0xFFFFFFFFu;
        files[i].lpszPathName = Text(paths[i]);
        files[i].lpszFileName = Text(names[i]);
    }
    std::vector<std::string> addresses;
    addresses.reserve(to.size());
    for (const auto& r : to) addresses.push_back("SMTP:" + r);
    std::vector<MapiRecipDesc> recips(to.size());
    for (std::size_t i = 0; i < to.size(); ++i) {
        recips[i] = {};
        recips[i].ulRecipClass = kMapiTo;
        recips[i].lpszName = Text(to[i]);
        recips[i].lpszAddress = Text(addresses[i]);
    }
    // Fields not set below stay null or 0. The message only borrows the local strings and tables,
    // which must stay unchanged until sendMail returns.
    MapiMessage message{};
    message.lpszSubject = Text(subjectText);
    message.lpszNoteText = Text(bodyText);
    message.nRecipCount = static_cast<std::uint32_t>(recips.size());
    message.lpRecips = recips.empty() ? nullptr : recips.data();
    message.nFileCount = static_cast<std::uint32_t>(files.size());
    message.lpFiles = files.empty() ? nullptr : files.data();
    // The logon flag is always passed. With SendFlags 5, bit 0 is set and the flags are 1 | 8 = 9;
    // with SendFlags 4 they are just 1.
    const std::uint32_t result = sendMail(session, parent, &message, kMapiLogonUi | (showDialog ? kMapiDialog : 0), 0);
    // A cancel by the user counts as done, so it gives no warning.
    if (result == 0 || result == kMapiUserAbort) return true;
    MapiFailure(env, "Cannot send the MAPI message.");
    return false;
}

bool SendMapiMessage(const std::string& recipients, const std::string& subject, const std::string& body,
                     const std::string& attachments, const TMailClientEnvironment& env) {
    const std::vector<std::string> files = SplitRecipients(attachments);
    // The single extra entry is empty and addFile skips it, so only the listed attachments go out.
    return SendMapiMail(recipients, subject, body, &files, {""}, env);
}

bool SendMailtoCommand(const std::string& recipients, const std::string& subject, const std::string& body,
                       const TMailClientEnvironment& env) {
    // Names are expanded before the encoding, which turns each "%" into "%25" and would leave no
    // name to find.
    const std::string url = BuildMailtoUrl(recipients, tracing::ExpandPercentNames(subject),
                                           tracing::ExpandPercentNames(body), env.ReportText);
    const std::string command = tracing::ExpandPercentNames(
        tracing::ReadRegistryText(tracing::RegistryRoot::CurrentUser, kMailtoCommandKey, ""));
    if (command.empty()) {
        // No command of our own: the desktop opens the URL with its mail program.
        if (plat::Shell().Open(url)) return true;
        Warn(env.Warning, eeEmailShellError, "No program is registered for \"mailto:\" links.");
        return false;
    }
    // The URL goes in after the command was expanded, so its %XX escapes are never read as names
    // to expand.
    std::vector<std::string> args = SplitCommandLine(tracing::ReplaceAllText(command, "%1", url));
    if (args.empty()) {
        Warn(env.Warning, eeEmailShellError, std::strerror(ENOENT));
        return false;
    }
    std::vector<char*> argv;
    // argv points into the strings of args, which must stay unchanged until the spawn; the null
    // pointer ends the list.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    // posix_spawnp returns the error number itself, so the text comes from rc and not from errno.
    if (rc != 0) {
        Warn(env.Warning, eeEmailShellError, std::strerror(rc));
        return false;
    }
    // The delivering thread waits until the user closes the mail program (or the wait bound passes).
    int status = 0;
    // Without a bound this blocks until the program ends. Its exit status is not looked at, so a
    // program that ends with an error still gives true.
    if (env.MailtoWaitMs == 0) return waitpid(pid, &status, 0) == pid;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (true) {
        // With WNOHANG the result is 0 while the program still runs, and the loop goes on to the
        // time check.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return true;
        if (done < 0) return false;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative: from 5.900 s to 6.100 s it is 1000 - 800 = 200 ms.
        const long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed >= static_cast<long>(env.MailtoWaitMs)) return true;  // started; left running
        usleep(10000);
    }
}

}  // namespace reporting
