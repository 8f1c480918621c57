// Tarvel's main: the units (the tracing library installs itself as they initialise), the Qt host, the
// report and GUI services of the bug-report library, the windows, the message loop; the units finalise
// at the end. Without a display it says so in one line; an exception that escapes the start-up or the
// loop ends the program without a message.
// Built twice: build/bin/tarvel, the program as shipped, and build/bin/tarvel-test with
// TARVEL_TEST_SWITCHES, which alone reads the test switches of forced_faults.h from the environment.
#include <cstdio>
#include <memory>

#include "platform/qt/program_start.h"
#include "platform/ui/controls/forms.h"
#include "reporting/application/program_reports.h"
#include "span/main_form.h"
#include "span/startup.h"
#include "tracing/startup/library.h"
#include "tracing/startup/unit_registry.h"

#ifdef TARVEL_TEST_SWITCHES
#include "span/forced_faults.h"
#endif

int main(int argc, char** argv) {
#ifdef TARVEL_TEST_SWITCHES
    reporting::InstallReportServices(span::TestReportValues());
#else
    reporting::InstallReportServices(span::TarvelReportValues());
#endif
    tracing::RegisterLibraryUnit();
    tracing::TUnitRegistry& units = tracing::ProgramUnits();
    if (!units.Initialize()) return 1;
    int result = 0;
    try {
#ifdef TARVEL_TEST_SWITCHES
        span::ApplyTestOptions();
#endif
        kvqt::ProgramStart start(argc, argv);
        if (!start.Problem().empty()) {
            std::fprintf(stderr, "tarvel: %s\n", start.Problem().c_str());
            units.Finalize();
            return 1;
        }
        start.InitializeApplication();
        reporting::InstallGuiServices();
        const span::TTarvelWindows windows = span::CreateTarvelWindows();
        span::ShowStartupProblem(windows);
#ifdef TARVEL_TEST_SWITCHES
        const std::unique_ptr<ui::TObject> forcedFaults = span::ForceFaultsBefore(*windows.main->ActCalc);
#endif
        reporting::GuardActions(*windows.main->ActionList);
        // The hang watchdog watches the main window from the first idle moment of the loop on.
        ui::Application().AddIdleHook([] { reporting::SetMainWindowShown(true); });
        ui::Application().Run();
        reporting::RemoveGuiServices();
    } catch (...) {
        result = 1;
    }
    units.Finalize();
    return result;
}
