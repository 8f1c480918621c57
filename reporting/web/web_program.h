// What kind of program the library runs in, and the HTML error page a web
// program answers with instead of a dialog: CGI (standard output and the
// environment), WinCGI (settings and output files named on the command line),
// and the ISAPI and IntraWeb hosts, which the hooks on those frameworks
// capture as the interfaces below (none exists on this platform, so in the
// programs they stay empty and those kinds never apply).
//
// Whether the program is a console program is fixed when it is built: a
// console program says so once with TELVAN_CONSOLE_PROGRAM(); every other
// program counts as a GUI program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reporting/log/log_error_codes.h"

namespace tracing {
class TTelvanModuleOptions;
}

extern "C" bool telvan_console_program;
#define TELVAN_CONSOLE_PROGRAM()                       \
    extern "C" {                                       \
    bool telvan_console_program = true;                \
    }                                                  \
    static_assert(true, "")

namespace reporting {

// The server's extension control block of the current request.
class TIsapiControlBlock {
public:
    virtual ~TIsapiControlBlock() = default;
    virtual void SetHttpStatusCode(int status) = 0;
    // The server-support request that sends a response header (status text and header lines).
    virtual bool SendResponseHeader(const std::string& statusText, const std::string& header) = 0;
    virtual bool WriteClient(const std::string& bytes) = 0;
};

// The IntraWeb application and server controller, and the framework's show-message routine.
class TIntraWebHost {
public:
    virtual ~TIntraWebHost() = default;
    virtual bool HasApplication() const = 0;
    virtual bool HasServerController() const = 0;
    virtual std::string TemplateDir() const = 0;   // the controller's published "TemplateDir"
    virtual void ShowMessage(const std::string& text, int style, const std::string& templateFile) = 0;
};

// Process-wide state of the web error pages.
struct TWebPageState {
    std::string WinCgiOutputFile;
    std::string LastWebPageId;
    std::string IntraWebMessageText;
    bool IsapiSendingPage = false;
    // Captured by the framework hooks; none on this platform.
    TIsapiControlBlock* IsapiControlBlock = nullptr;
    TIntraWebHost* IntraWeb = nullptr;
    // The command line (argv[0] first); empty: read from the process.
    std::vector<std::string> Arguments;
};
TWebPageState& WebPageState();

inline constexpr const char* kWebOkButton =
    "<br><input type=button value=\"Ok\" OnClick=\"history.go(-1)\" "
    "style=\"width:75;height:25;z-index:100;font-style:normal;font-size:10pt;text-decoration:none;\">";
inline constexpr const char* kIntraWebPageFile = "TelvanLog_IWShowMessage.html";
inline constexpr std::uint64_t kWinCgiSettingsLimit = 102400;

bool IsConsoleApplication();
bool IsCgiApplication();
bool IsWinCgiApplication();
bool IsIsapiApplication();
bool IsIntraWebApplication();
bool IsWebApplication();
bool IsGuiApplication();

// The options' page template (or its default) with the message in place of
// "<%HTML_TAG%>", a title when it has none, and a new identifying comment.
std::string BuildWebPage(const std::string& messageHtml, const tracing::TTelvanModuleOptions& options);
std::string BuildErrorPage(const std::string& text, bool withOkButton, const tracing::TTelvanModuleOptions& options);
// The page to the web client by the program's kind; true also for a program that is none.
bool SendWebPage(const std::string& page, const TWarningSink& warning = {});
bool ShowIntraWebErrorPage(const tracing::TTelvanModuleOptions& options, const TWarningSink& warning = {});
// The lead text, a blank line and the text as an error page; false when it could not be shown.
bool SendWebErrorPage(const std::string& text, const tracing::TTelvanModuleOptions& options,
                      const TWarningSink& warning = {});
bool SaveTextFile(const std::string& text, const std::string& fileName);
bool IsOpenableFile(const std::string& name);

}  // namespace reporting
