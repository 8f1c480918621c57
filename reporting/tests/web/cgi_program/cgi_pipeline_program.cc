// A CGI program that carries the tracing library: it answers with a page of
// its own, then fails, and the exception processing answers the web server
// with the library's error page. Its report services are the library's own
// dialog services, which keep the program's last page for the report; when
// the report is logged the program tells, on standard error (which the web
// server does not read), the page the report's files carry.
// KV_PROBE_DIALOG=none runs it with no exception dialog in the options.
// (".cc": the test executable takes every .cpp below tests/; this is a program of its own.)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/base/exceptions.h"
#include "reporting/dialogs/dialog_services.h"
#include "reporting/web/web_program.h"
#include "tracing/exceptions/raise_hooks.h"
#include "tracing/pipeline/events.h"
#include "tracing/pipeline/services.h"
#include "tracing/startup/library.h"

TELVAN_CONSOLE_PROGRAM();

namespace {

// Line breaks written as \r and \n, so that one page is one line of the standard error.
std::string OneLine(const std::string& text) {
    std::string shown;
    for (char c : text) shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return shown;
}

class LoggingServices : public reporting::dialogs::TDialogReportServices {
public:
    bool SaveToLog(const tracing::TReportContext& context, const std::string&) override {
        reporting::TReportFiles& files = Files(context);
        const std::string attachment = files.GetLastHtmlPageAttachment();
        std::ifstream in(attachment, std::ios::binary);
        std::stringstream saved;
        saved << in.rdbuf();
        std::fprintf(stderr, "kept page: %s\nsaved page: %s\n", OneLine(files.LastHtmlPage).c_str(),
                     OneLine(saved.str()).c_str());
        return true;
    }
};

__attribute__((noinline)) void Calculate(int n) {
    if (n > 0) throw plat::EConvertError("'abc' is not a valid <integer> value");
}

}  // namespace

int main() {
    if (!tracing::LibraryInit()) {
        std::fputs("library inactive\n", stderr);
        return 2;
    }
    tracing::TTelvanModuleOptions& options = tracing::CurrentTelvanLogOptions();
    options.SetKeepLogFile(true);
    options.SetSendFlags(tracing::send_flags::kLastHtmlPage);
    const char* dialog = std::getenv("KV_PROBE_DIALOG");
    if (dialog != nullptr && std::string(dialog) == "none") options.SetDialogKind(tracing::dkNone);
    tracing::SetReportServices(std::make_unique<LoggingServices>());

    // Two writes: the last one is the page.
    std::fputs("Content-Type: text/html\r\n\r\n", stdout);
    std::fflush(stdout);
    std::fputs("<html>the program's page</html>", stdout);
    std::fflush(stdout);
    try {
        Calculate(1);
    } catch (const std::exception& e) {
        tracing::ExceptionManager(&e, &typeid(e), nullptr, 0, nullptr);
    }
    tracing::SetReportServices(nullptr);
    tracing::LibraryDone();
    return 0;
}
