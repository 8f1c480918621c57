// Program kinds and web error pages.
#include "reporting/web/web_program.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string_view>

#include "reporting/artefacts/report_files.h"
#include "reporting/system/system_info.h"
#include "tracing/modules/module_info.h"
#include "tracing/options/custom_texts.h"
#include "tracing/options/module_options.h"
#include "tracing/pipeline/output_hook.h"
#include "tracing/util/files.h"
#include "tracing/util/process_helpers.h"

// A program that does not say it is a console program is a GUI program.
extern "C" {
// Weak, so a program that defines its own symbol of this name replaces this default at link time
// without a clash.
__attribute__((weak)) bool telvan_console_program = false;
}

namespace reporting {

namespace {

// The place in the template where the message goes. BuildWebPage accepts the first one in any
// letter case.
constexpr const char* kHtmlTag = "<%HTML_TAG%>";

std::string Lower(std::string_view text) {
    std::string out(text);
    // The cast matters: tolower is undefined for negative values, which bytes above 127 would be
    // where char is signed. The length is unchanged, so an offset found in the lowered copy is
    // valid in the original text.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string Trim(std::string_view text) {
    // Cuts control characters as well as blanks. The unsigned comparison keeps bytes above 127, so
    // UTF-8 text is not eaten. A text of blanks alone gives an empty string.
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return std::string(text.substr(b, e - b));
}

std::vector<std::string> ProcessArguments() {
    // Arguments set in the shared state take the place of the real command line.
    if (!WebPageState().Arguments.empty()) return WebPageState().Arguments;
    std::vector<std::string> args;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    // The kernel ends each argument with a zero byte, so empty arguments are kept as empty
    // entries. Entry 0 is the program itself.
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    return args;
}

std::string Argument(std::size_t index) {
    const auto args = ProcessArguments();
    return index < args.size() ? args[index] : std::string();
}

// Gives 0 for a missing file as well as for an empty one, so the caller has to check that the file
// exists.
std::uint64_t FileSize(const std::string& name) {
    struct stat st {};
    return stat(name.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

bool WriteAllTo(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped. On
        // failure the bytes already written stay in the output.
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string NewWebPageId() {
    // Seeded once per process; later pages take the next numbers of the same sequence. The number
    // is padded to eight hex digits, so 1A2B appears as 00001A2B.
    static std::mt19937 generator{std::random_device{}()};
    char text[64];
    std::snprintf(text, sizeof text, "<!-- TelvanLog ID: %08X -->", static_cast<unsigned>(generator()));
    return text;
}

std::string Text(const tracing::TTelvanModuleOptions& options, tracing::TCustomText index) {
    return options.GetCustomText(index);
}

// The device of the file system a path lies on (its nearest existing folder); 0 when none.
dev_t DeviceOf(std::filesystem::path path) {
    struct stat st {};
    while (!path.empty()) {
        if (stat(path.c_str(), &st) == 0) return st.st_dev;
        // The root is its own parent; without this test the walk would not end there.
        if (path == path.parent_path()) break;
        path = path.parent_path();
    }
    return 0;
}

// The mount point of the file system a folder lies on: its "drive".
std::filesystem::path DriveRoot(std::filesystem::path folder) {
    const dev_t device = DeviceOf(folder);
    folder = std::filesystem::absolute(folder).lexically_normal();
    // Climbs while the parent lies on the same device. If /srv is a mount of its own,
    // /srv/www/templates gives /srv, because / has another device number.
    while (folder.has_parent_path() && folder != folder.parent_path() && DeviceOf(folder.parent_path()) == device)
        folder = folder.parent_path();
    return folder;
}

}  // namespace

TWebPageState& WebPageState() {
    // Created on first use, so it can be used while other static objects are still being set up.
    // All functions here share this one state.
    static TWebPageState state;
    return state;
}

namespace {

// The page is written by whatever thread writes the output and read by the report's thread.
std::mutex gPageLock;
// Read and written only under gPageLock.
std::string gLastHtmlPage;
// Set while this thread writes the library's own error page: that page is the library's answer, not the
// program's, and the report keeps the program's last page.
thread_local bool tSendingErrorPage = false;

}  // namespace

std::string LastHtmlPage() {
    std::lock_guard<std::mutex> lock(gPageLock);
    // The copy is made while the lock is held, so the caller gets a whole page even if another one
    // is stored right after.
    return gLastHtmlPage;
}

void SetLastHtmlPage(const std::string& page) {
    std::lock_guard<std::mutex> lock(gPageLock);
    gLastHtmlPage = page;
}

void KeepLastHtmlPages() {
    tracing::SetStandardOutputObserver([](std::string_view bytes) {
        // The test runs on the writing thread, which is why the flag is thread_local: another
        // thread's program output is still recorded while this one sends an error page.
        if (tSendingErrorPage || !IsCgiApplication()) return;
        const std::string page(bytes);
        // The bytes of one observed write replace the page before. Memory comes first, so the page
        // is available even when no options exist and no file is written.
        SetLastHtmlPage(page);
        if (const tracing::TTelvanModuleOptions* options = tracing::TTelvanModuleOptionsEx::CurrentOptions()) {
            TReportFiles files(*options);
            files.LastHtmlPage = page;
            files.SaveLastHtmlPage(page);
        }
    });
}

bool IsConsoleApplication() { return telvan_console_program; }

// Both conditions are needed: the variable alone could be inherited by a GUI program started from
// a web server's environment.
bool IsCgiApplication() { return IsConsoleApplication() && std::getenv("REQUEST_METHOD") != nullptr; }

bool IsWinCgiApplication() {
    if (IsConsoleApplication()) return false;
    const std::string settings = Argument(1);
    // The size is checked before the file is parsed, so a large file that merely happens to be the
    // first argument is not read as settings.
    if (!IsOpenableFile(settings) || FileSize(settings) > kWinCgiSettingsLimit) return false;
    if (tracing::ReadIniText(settings, "CGI", "Request Method", "").empty()) return false;
    // The third argument takes precedence over the file name in the settings.
    std::string output = Argument(3);
    if (output.empty()) output = tracing::ReadIniText(settings, "System", "Output File", "");
    // A side effect SendWebPage depends on: it writes to the name stored here, so this function
    // has to run before the page is sent.
    WebPageState().WinCgiOutputFile = output;
    struct stat st {};
    // The output file must already exist; its absence means the program was not started by such a
    // server.
    return !output.empty() && stat(output.c_str(), &st) == 0;
}

bool IsIsapiApplication() {
    // A server extension is a shared library exporting the extension's entry point.
    Dl_info info{};
    // Looks up the module that contains this very function, which is the extension if the code is
    // linked into one.
    if (dladdr(reinterpret_cast<void*>(&IsIsapiApplication), &info) == 0 || !info.dli_fname) return false;
    if (!tracing::IsModuleLibrary(info.dli_fbase)) return false;
    // RTLD_NOLOAD gives a handle only to a module already loaded and loads nothing. It still
    // counts as a reference, which dlclose gives back below.
    void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return false;
    const bool exported = dlsym(handle, "HttpExtensionProc") != nullptr;
    dlclose(handle);
    return exported;
}

bool IsIntraWebApplication() { return WebPageState().IntraWeb != nullptr; }

bool IsWebApplication() {
    return IsIsapiApplication() || IsCgiApplication() || IsWinCgiApplication() || IsIntraWebApplication();
}

bool IsGuiApplication() { return !IsWebApplication() && !IsConsoleApplication(); }

std::string BuildWebPage(const std::string& messageHtml, const tracing::TTelvanModuleOptions& options) {
    std::string page = options.WebPageTemplate();
    // A template of nothing but blanks and control characters counts as not set and gives way to
    // the default one.
    std::string blanked = page;
    for (auto& c : blanked)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    if (Trim(blanked).empty()) page = tracing::DefaultWebPageTemplate();
    const std::string tag = kHtmlTag;
    std::string lower = Lower(page);
    // Brings the first tag to the exact spelling, because the insertion below searches with exact
    // case.
    if (const std::size_t at = lower.find(Lower(tag)); at != std::string::npos) page.replace(at, tag.size(), tag);
    lower = Lower(page);
    // The lowered copy was made anew after the replacement. A title without its end tag counts as
    // missing, and one with the dialog caption is put in front.
    const std::size_t open = lower.find("<title>");
    if (open == std::string::npos || lower.find("</title>", open) == std::string::npos)
        page = "<title>" + Text(options, tracing::ctDialogCaption) + "</title>" + page;
    // A new number for each page built; it is stored in the shared state and closes the page.
    WebPageState().LastWebPageId = NewWebPageId();
    std::string out;
    // The result is built in a separate string and the search goes on in the template, so a tag
    // that occurs inside the message is not expanded again. A template without the tag gives a
    // page without the message.
    for (std::size_t from = 0;;) {
        const std::size_t at = page.find(tag, from);
        if (at == std::string::npos) {
            out.append(page, from, std::string::npos);
            break;
        }
        out.append(page, from, at - from);
        out += messageHtml;
        from = at + tag.size();
    }
    return out + WebPageState().LastWebPageId;
}

std::string BuildErrorPage(const std::string& text, bool withOkButton, const tracing::TTelvanModuleOptions& options) {
    // Escaped before the button is added; the other way round the button would show as text.
    std::string html = HtmlEscape(text);
    if (withOkButton) html += kWebOkButton;
    return BuildWebPage(html, options);
}

bool SendWebPage(const std::string& page, const TWarningSink& warning) {
    const bool cgi = IsCgiApplication();
    // Asked only when the program is no CGI program. The call also fills in the output file name
    // used below.
    const bool winCgi = !cgi && IsWinCgiApplication();
    char length[64];
    // Counts the bytes of the page alone, so the page must not change after this.
    std::snprintf(length, sizeof length, "Content-Length: %zu\r\n", page.size());
    const std::string header = std::string("Content-Type: text/html\r\n") + length + "Content:\r\n\r\n";
    const std::string status = "Status: 200 Error\r\n";
    TWebPageState& state = WebPageState();
    if (IsIsapiApplication()) {
        // Without the server's control block there is no channel to the client, so the page is
        // given up with a warning.
        if (!state.IsapiControlBlock) {
            Warn(warning, eeShowError, "ISAPI: ServerECB = nil");
            return false;
        }
        state.IsapiSendingPage = true;
        state.IsapiControlBlock->SetHttpStatusCode(200);
        state.IsapiControlBlock->SendResponseHeader("200 Error", header);
        state.IsapiControlBlock->WriteClient(page);
        state.IsapiSendingPage = false;
        return true;
    }
    if (cgi) {
        // Keeps the output observer from recording this page as the program's last one.
        tSendingErrorPage = true;
        // Resets the flag on each way out of this block, including the early return.
        struct Done {
            ~Done() { tSendingErrorPage = false; }
        } done;
        if (!WriteAllTo(STDOUT_FILENO, status + header)) {
            Warn(warning, eeShowError, "CGI: Cannot write in the ouput file.");
            return false;
        }
        return WriteAllTo(STDOUT_FILENO, page);
    }
    if (winCgi) {
        // The server made the file empty; truncating keeps no stale bytes of an earlier answer behind the page.
        const int fd = open(state.WinCgiOutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool ok = fd >= 0 && WriteAllTo(fd, status + header + page);
        if (fd >= 0) close(fd);
        if (!ok) Warn(warning, eeShowError, "[WinCGI] Cannot write the output file " + state.WinCgiOutputFile + ".");
        return ok;
    }
    // No output channel applies here: nothing is written and the call still answers true.
    return true;
}

bool SaveTextFile(const std::string& text, const std::string& fileName) {
    const std::filesystem::path path(fileName);
    std::error_code error;
    // An error here is not examined, because the open below fails if the folder is missing.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    const int fd = open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok = WriteAllTo(fd, text);
    // close comes first in the condition so that it also runs after a failed write. Its own result
    // counts, since some file systems report a write error only then.
    return close(fd) == 0 && ok;
}

bool IsOpenableFile(const std::string& name) {
    if (name.empty() || name.find_first_of("*?") != std::string::npos) return false;
    struct stat st {};
    // The type is checked before opening, because opening a named pipe could block and a folder is
    // no readable file.
    if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool ShowIntraWebErrorPage(const tracing::TTelvanModuleOptions& options, const TWarningSink& warning) {
    TWebPageState& state = WebPageState();
    if (!state.IntraWeb || !state.IntraWeb->HasApplication() || !state.IntraWeb->HasServerController()) {
        Warn(warning, eeShowError, "IntraWeb: IntraWebApplication e/o IntraWebServerController are set to nil.");
        return false;
    }
    try {
        // Escapes the text in place, so it must be set anew before each call; a second pass would
        // turn &lt; into &amp;lt;. SendWebErrorPage does so.
        state.IntraWebMessageText = HtmlEscape(state.IntraWebMessageText);
        std::string page = BuildWebPage(state.IntraWebMessageText, options) + "<br>{%butnOk%}";
        if (Lower(page).find("{%butnok%}") == std::string::npos) page += "{%butnOk%}";
        const std::filesystem::path templates = Trim(state.IntraWeb->TemplateDir());
        const std::filesystem::path temp = tracing::TempFolder();
        std::vector<std::filesystem::path> places;
        // The temporary folder comes first but counts only on the templates' file system, since
        // the page is addressed relative to the template folder. Next come a Temp folder at the
        // mount point and the template folder itself.
        if (DeviceOf(temp) == DeviceOf(templates)) places.push_back(temp);
        places.push_back(DriveRoot(templates) / "Temp");
        places.push_back(templates);
        std::filesystem::path saved, tried;
        for (const auto& folder : places) {
            tried = folder / kIntraWebPageFile;
            // The first folder that takes the file ends the search; tried keeps the last attempt
            // for the warning further down.
            if (SaveTextFile(page, tried.string())) {
                saved = tried;
                break;
            }
        }
        std::string relative;
        if (!saved.empty()) {
            // Relative to the template folder; the full path when it lies on another file system.
            relative = DeviceOf(saved) == DeviceOf(templates)
                           ? std::filesystem::path(saved).lexically_relative(std::filesystem::absolute(templates)).string()
                           : saved.string();
        }
        // A failing ShowMessage becomes a warning here, so the check for a missing template file
        // below still runs.
        try {
            state.IntraWeb->ShowMessage(state.IntraWebMessageText, 2, relative);
        } catch (...) {
            Warn(warning, eeShowError, "IntraWeb: Cannot show the error page.");
        }
        if (saved.empty())
            Warn(warning, eeShowError, "IntraWeb: Cannot create the \"" + tried.string() + "\" template.");
        return true;
    } catch (const std::exception& e) {
        Warn(warning, eeShowError, std::string("[IntraWeb] ") + e.what());
        return false;
    }
}

bool SendWebErrorPage(const std::string& text, const tracing::TTelvanModuleOptions& options,
                      const TWarningSink& warning) {
    const std::string shown = Text(options, tracing::ctErrorMessage) + "\r\n\r\n" + text;
    // Comes before the general test, because an IntraWeb program is a web program too but shows
    // its message through its own framework.
    if (IsIntraWebApplication()) {
        WebPageState().IntraWebMessageText = shown;
        return ShowIntraWebErrorPage(options, warning);
    }
    if (!IsWebApplication()) return false;
    std::string page = BuildErrorPage(shown, true, options);
    // A template without the message tag drops the button along with the message; it is then added
    // at the end so the page can still be left.
    if (Lower(page).find(Lower(kWebOkButton)) == std::string::npos) page += kWebOkButton;
    return SendWebPage(page, warning);
}

}  // namespace reporting
