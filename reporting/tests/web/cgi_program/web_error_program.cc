// A program that fails while it answers a web server and answers with the
// library's error page: built twice, as a console program (a CGI program when
// the server sets REQUEST_METHOD) and as a GUI program (a WinCGI program when
// its first argument names the request's settings file). Exit code 0 when the
// page was sent, 1 when the program is no web program or sending failed.
// (".cc": the test executable takes every .cpp below tests/; this is a program of its own.)
#include <stdexcept>

#include "reporting/web/web_program.h"
#include "tracing/options/module_options.h"

#ifndef KV_GUI_PROGRAM
TELVAN_CONSOLE_PROGRAM();
#endif

int main() {
    tracing::TTelvanModuleOptions options;
    try {
        throw std::runtime_error("Division by zero in <Calc> & \"Spans\"");
    } catch (const std::exception& e) {
        return reporting::SendWebErrorPage(e.what(), options) ? 0 : 1;
    }
}
