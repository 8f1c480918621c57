// How a program on the class library carries the exception-tracing and bug-report libraries (Tarvel
// does; it passes its own values): the report services the exception processing calls (the full report text, the report log, delivery, and from the report library's dialog
// services the exception dialogs, the steps question and the screenshot) registered on the report
// library, the GUI services of the class library's application (pumping while a raising GUI thread waits,
// the heartbeat of the hang watchdog, the focused control, the clipboard, message boxes), and the
// application's exception handler routed through the tracing library.
#pragma once

#include <cstdint>

namespace ui {
class TActionList;
}

namespace reporting {

// What the program chooses.
struct TProgramReportValues {
    // How long a GUI thread that is not the raising thread may take to start a dialog (ms): one that does
    // not take it in time counts as not answering, no dialog comes up and the report goes on to the log
    // and the mail.
    int dialogTimeoutMs = 5000;
    // The silence after which the mail client takes a relay's reply as complete (0: the mail client's own
    // wait).
    std::uint32_t mailReplySilenceMs = 0;
    // How long the mail client waits for a relay that does not answer (ms; 0: the mail client's own wait).
    std::uint32_t mailSessionTimeoutMs = 0;
};

// Registers the report services and the mailer of the library's internal errors (before the first
// exception can be reported).
void InstallReportServices(const TProgramReportValues& values);
// Registers the GUI services and the application's exception handler; needs the application initialised
// on its host, on the GUI thread.
void InstallGuiServices();
// The main window is up: the hang watchdog starts watching it.
void SetMainWindowShown(bool shown);
// Runs every action of the list inside a guard that hands an exception escaping its handler to the tracing
// library while the handler's catch is still live, so that the report carries the stack of the raise (the
// application's own handler sees the exception only after the class library has rethrown it).
void GuardActions(ui::TActionList& list);
// Removes the GUI services and the handler (before the application goes away).
void RemoveGuiServices();

}  // namespace reporting
