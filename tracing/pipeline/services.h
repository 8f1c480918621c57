// What the exception processing asks of the layers above it, behind narrow
// replaceable interfaces, so that this library depends on neither:
// - TReportServices: the report text, the duplicate check, the report log,
//   the exception dialog, the steps-to-reproduce question, the screenshot and
//   the delivery. The reporting library registers its own implementation; until
//   it does, stand-ins write a minimal report text (console, a plain log file).
// - TGuiServices: the GUI thread's services (one pass of its event loop while
//   the raising GUI thread waits, the focused control, the heartbeat of the
//   hang watchdog, the clipboard, message boxes). The GUI layer registers them;
//   without them the program counts as a console program.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tracing {

class TTelvanModuleOptions;
class TTelvanStackList;
struct TTelvanExceptionRecord;

// What the exception dialogs and the processing tell each other.
struct TDialogOutcome {
    std::uint8_t RequestedKind = 0;  // TVnDialogKind shown next; 0 ends the dialog stage
    bool SendReport = false;
    bool AttachScreenshot = false;
    bool CopyToClipboard = false;
    bool TerminateRequested = false;
    bool Cancelled = false;
    bool DialogVisible = false;
    bool DialogFailed = false;
    bool DialogShownOnce = false;
};
TDialogOutcome& DialogOutcome();

// The exception being processed, as the report services see it.
struct TReportContext {
    TTelvanExceptionRecord* Record = nullptr;
    const TTelvanModuleOptions* Options = nullptr;  // the working options in force
    std::string ExceptionClass;
    std::string ExceptionMessage;
    std::string BugIdentifier;  // 4 upper-case hex digits
    bool Handled = false;
    double ExceptionTime = 0;  // local, days since 30 December 1899
    int ExceptionCount = 0;    // processed since start-up, this one included
};

class TReportServices {
public:
    virtual ~TReportServices() = default;
    // The report text.
    virtual std::string BuildBugReport(const TReportContext& context);
    // Whether the report is already in the log; with count, its count there grows.
    virtual bool CheckDuplicate(const TReportContext& context, bool count);
    // Saves the report text to the log; false on failure (the caller warns).
    virtual bool SaveToLog(const TReportContext& context, const std::string& reportText);
    // Shows the dialog of DialogOutcome().RequestedKind; false when it cannot be shown.
    virtual bool ShowExceptionDialog(const TReportContext& context, bool beep);
    virtual void AskReproduceSteps(const TReportContext& context);
    virtual void CaptureScreenshot(const TReportContext& context);
    virtual void SaveScreenshot(const TReportContext& context);
    virtual void ReleaseScreenshot();
    // Delivers the report; false when it was not delivered.
    virtual bool SendBugReport(const TReportContext& context);
    // The program version the log's newest report names ("" when none), and
    // deleting the log.
    virtual std::string NewestLoggedVersion(const TReportContext& context);
    virtual void DeleteLog(const TReportContext& context);
};
// The services in force (the stand-ins until others are registered).
TReportServices& ReportServices();
// Registers the services (nullptr brings the stand-ins back).
void SetReportServices(std::unique_ptr<TReportServices> services);

// The stand-in log: path of the log file of the working options.
std::string StandInLogFileName(const TTelvanModuleOptions& options);

// The focused control of the GUI thread.
struct TFocusedControl {
    std::string ClassName;
    std::string Text;
    bool MultiLine = false;
    bool Password = false;
};

enum class TProgramKind { Console, Gui };

struct TGuiServices {
    // The thread that runs the GUI's event loop (0 = the program's main thread).
    pid_t GuiThreadId = 0;
    // One pass of the event loop while a library dialog is up; the GUI layer
    // discards mouse and key input with a beep meanwhile. False ends the
    // pumping for the rest of this dispatch (a quit request, or a failure).
    std::function<bool()> PumpOnce;
    std::function<TFocusedControl()> FocusedControl;
    // Posts a no-op to the GUI thread and waits up to the time-out for it to
    // run: true when it ran. Called by the hang watchdog's thread.
    std::function<bool(std::chrono::milliseconds timeout)> Heartbeat;
    // Whether the program has a visible main window (the watchdog waits for one).
    std::function<bool()> MainWindowExists;
    // Puts the text on the clipboard (the GUI layer runs it on its thread).
    std::function<bool(const std::string& text)> SetClipboardText;
    // Restores a minimized main window and brings it to the front.
    std::function<void()> RestoreMainWindow;
    // A message box (title, text, flags); returns the button pressed.
    std::function<int(const std::string& title, const std::string& text, unsigned flags)> MessageBox;
};
// Registers the GUI services (an empty set makes the program a console one).
void SetGuiServices(TGuiServices services);
const TGuiServices& GuiServices();
TProgramKind ProgramKind();

}  // namespace tracing
