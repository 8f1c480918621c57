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

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tracing/modules/processes.h"
#include "tracing/pipeline/dialog_outcome.h"
#include "tracing/pipeline/gui_services.h"

namespace tracing {

class TTelvanModuleOptions;
class TTelvanStackList;
struct TTelvanExceptionRecord;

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
    bool Duplicate = false;    // the log already holds this report
    // The processing's own, to read: the report text as it stands, and the
    // dialogs' outcome so far (the preset before the first dialog).
    const std::string* ReportText = nullptr;
    const TDialogOutcome* Outcome = nullptr;
    // The processes as the processing read them for this report, once for the
    // report and the dialog's page alike (reading every process's files is
    // much of a report's time); nullptr: each reads them itself.
    TTelvanProcessesList* Processes = nullptr;
};

class TReportServices {
public:
    virtual ~TReportServices() = default;
    // The report text.
    virtual std::string BuildBugReport(const TReportContext& context);
    // The report text with a section of its own after the report's general part and the sections added
    // there before: one of "name=value" lines (the program's custom information), or one holding a text
    // (the steps to reproduce). The builder of the report owns the sections' place, numbers and layout;
    // nothing is added for no lines or an empty text.
    virtual std::string AddFieldsSection(const TReportContext& context, const std::string& reportText,
                                         const std::string& title, const std::vector<std::string>& lines);
    virtual std::string AddTextSection(const TReportContext& context, const std::string& reportText,
                                       const std::string& title, const std::string& text);
    // Whether the report is already in the log; with count, its count there grows.
    virtual bool CheckDuplicate(const TReportContext& context, bool count);
    // Saves the report text to the log; false on failure (the caller warns).
    virtual bool SaveToLog(const TReportContext& context, const std::string& reportText);
    // Shows the dialog of the context's Outcome->RequestedKind and returns what
    // the user chose and changed (the processing applies it; the dialog writes
    // nothing of the processing's); nothing when it cannot be shown.
    virtual std::optional<TDialogResult> ShowExceptionDialog(const TReportContext& context, bool beep);
    // Whether a window of the report services is up (a raising GUI thread that
    // waits for the processing keeps it served meanwhile).
    virtual bool DialogVisible();
    // Asks for the steps to reproduce; returns what the question changed (its ReproduceText), for the
    // processing to apply to its working options.
    virtual TDialogResult AskReproduceSteps(const TReportContext& context);
    virtual void CaptureScreenshot(const TReportContext& context);
    virtual void SaveScreenshot(const TReportContext& context);
    virtual void ReleaseScreenshot();
    // Delivers the report; false when it was not delivered.
    virtual bool SendBugReport(const TReportContext& context);
    // Whether the program answers a web server (a CGI program): its output is
    // an HTML error page instead of a dialog.
    virtual bool IsWebProgram();
    // Sends the error page with the text; false when it could not be sent.
    virtual bool SendWebErrorPage(const TReportContext& context, const std::string& text);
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

}  // namespace tracing
