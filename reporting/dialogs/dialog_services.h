// The report services through which the exception processing of a GUI program shows the library's dialogs
// and takes the report's screen picture: the exception dialog of the options (the detailed dialog's pages
// filled from the live call stack, thread registry, module and process lists of the exception being
// processed, so the short dialog's details link leads to it), the steps-to-reproduce question, and the
// picture taken before any dialog covers the windows, written as PNG when the report is sent and released
// afterwards. Dialogs and picture run on the GUI thread: at once there, from the pipeline's waiting loop
// when the GUI thread is the raising one, else handed to the GUI thread and waited for; when the GUI thread
// does not take the call in time, the dialog counts as not shown and there is no picture. A GUI thread that
// is itself reported as hung gets no call at all: the dialog program shows the dialogs (dialog_process.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "reporting/artefacts/report_files.h"
#include "reporting/dialogs/detailed_dialog.h"
#include "reporting/dialogs/dialog_process.h"
#include "tracing/pipeline/services.h"

namespace reporting::dialogs {

// The pages of the detailed dialog for the exception of the context: the lists from the live data, the
// general page the report text the processing built (the assembler and CPU pages stay empty until a
// report builder supplies their sections).
TDetailedPages LiveDetailedPages(const tracing::TReportContext& context);

// The GUI thread is the exception's thread but another thread reports it (the hang watchdog): it is stopped
// or does not answer, and nothing can run on it; the dialog program shows the report's windows.
bool GuiThreadIsReportSubject(const tracing::TReportContext& context);

// Runs fn on the GUI thread for the exception processing: at once there; when the GUI thread raised and
// waits in the processing, through the processing's waiting loop (which serves no other calls while no
// library window is up); else handed to the GUI thread, waiting at most timeoutMs for it to start. False
// when it did not run; an exception of fn reaches the caller.
bool RunOnReportGuiThread(const std::function<void()>& fn, int timeoutMs);

class TDialogReportServices : public tracing::TReportServices {
public:
    // How long a GUI thread that is not the raising thread may take to start a dialog, and to start the
    // screen capture (ms). A GUI thread that is the subject of the report while another thread reports it
    // (the hang watchdog's report) is not asked for a picture at all.
    // Keeps the last page a CGI program writes (KeepLastHtmlPages of web_program.h).
    explicit TDialogReportServices(int guiTimeoutMs = 5000, int captureTimeoutMs = 1000);
    // The dialog program that shows the dialogs of a hung GUI thread (DialogProgramPath() by default).
    void SetDialogProgram(std::string path) { dialogProgram_ = std::move(path); }
    const std::string& DialogProgram() const { return dialogProgram_; }
    std::optional<tracing::TDialogResult> ShowExceptionDialog(const tracing::TReportContext& context,
                                                              bool beep) override;
    bool DialogVisible() override;
    tracing::TDialogResult AskReproduceSteps(const tracing::TReportContext& context) override;
    // The picture of the program's windows (all of them widened to their monitors, or the foreground window
    // alone with the send flag for it), with the focused control framed; only when the options attach
    // screenshots.
    void CaptureScreenshot(const tracing::TReportContext& context) override;
    // Writes the picture to the report files' screenshot name (an older file there is removed first, so a
    // report without a picture never carries a stale one).
    void SaveScreenshot(const tracing::TReportContext& context) override;
    void ReleaseScreenshot() override;
    // A CGI program (and the other web programs of web_program.h) answers with the error page.
    bool IsWebProgram() override;
    bool SendWebErrorPage(const tracing::TReportContext& context, const std::string& text) override;

protected:
    // The pages the detailed dialog shows (LiveDetailedPages unless overridden).
    virtual TDetailedPages Pages(const tracing::TReportContext& context);
    // The report's files for the options of the context (made again when the options object changes), with
    // the last page a CGI program wrote.
    TReportFiles& Files(const tracing::TReportContext& context);

private:
    int guiTimeoutMs_;
    int captureTimeoutMs_;
    std::string dialogProgram_ = DialogProgramPath();
    std::unique_ptr<TReportFiles> files_;
    const tracing::TTelvanModuleOptions* filesOptions_ = nullptr;
};

}  // namespace reporting::dialogs
