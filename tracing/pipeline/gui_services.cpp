// The registration of the GUI services (see gui_services.h).
#include "tracing/pipeline/gui_services.h"

#include "tracing/pipeline/library_state.h"

namespace tracing {

namespace {
TGuiServices gGui;
}  // namespace

void SetGuiServices(TGuiServices services) { gGui = std::move(services); }
const TGuiServices& GuiServices() { return gGui; }

TProgramKind ProgramKind() {
    return gGui.PumpOnce || gGui.Heartbeat ? TProgramKind::Gui : TProgramKind::Console;
}

pid_t GuiThread() { return gGui.GuiThreadId != 0 ? gGui.GuiThreadId : MainThreadId(); }

}  // namespace tracing
