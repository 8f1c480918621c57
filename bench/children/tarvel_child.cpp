// The Tarvel child of the start benchmark (bench/kelvarin_startup.cpp): Tarvel's start as its main routine
// does it (the report services, the tracing library's units, the Qt host, the GUI services, the windows),
// up to the first paint of the main window, whose monotonic time goes to stdout. It is linked and given
// its data block as build/bin/tarvel is, so the library's start-up reads a block of Tarvel's size.
#include <QWidget>

#include "bench/first_paint.h"
#include "platform/qt/program_start.h"
#include "platform/qt/qt_host.h"
#include "platform/ui/controls/forms.h"
#include "reporting/application/program_reports.h"
#include "span/main_form.h"
#include "span/startup.h"
#include "tracing/startup/library.h"
#include "tracing/startup/unit_registry.h"

int main(int argc, char** argv) {
    using kvbench::Phase;
    Phase("process start");
    // What Tarvel must do before its first paint and a bare window does not: the tracing library's start
    // and building every window.
    std::int64_t ownWorkNs = 0;
    std::int64_t at = kvbench::NowNs();
    reporting::InstallReportServices(span::TarvelReportValues());
    tracing::RegisterLibraryUnit();
    tracing::TUnitRegistry& units = tracing::ProgramUnits();
    if (!units.Initialize()) return 1;
    ownWorkNs += kvbench::NowNs() - at;
    Phase("tracing library started");
    int childArgc = 1;  // the child's own arguments are not Qt's
    kvqt::ProgramStart start(childArgc, argv);
    if (!start.Problem().empty()) return 1;
    Phase("QApplication and fonts");
    start.InitializeApplication();
    reporting::InstallGuiServices();
    Phase("application and services");
    at = kvbench::NowNs();
    const span::TTarvelWindows windows = span::CreateTarvelWindows();
    reporting::GuardActions(*windows.main->ActionList);
    ownWorkNs += kvbench::NowNs() - at;
    Phase("every window created");
    // What Application.Run does first; then the loop until the main window has been painted.
    windows.main->Show();
    Phase("main window shown");
    QWidget* widget = qthost::WidgetOf(windows.main->Handle());
    if (widget == nullptr) return 1;
    kvbench::FirstPaint watch;
    widget->installEventFilter(&watch);
    while (!watch.painted) ui::Application().HandleMessage();
    Phase("first paint");
    (void)argc;
    kvbench::Report(*widget, double(ownWorkNs) / 1e6);  // ends the process: the units' finalisation is not measured
}
