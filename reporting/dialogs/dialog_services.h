// The report services through which the exception processing shows the library's dialogs: the exception
// dialog of the options (the detailed dialog's pages filled from the live call stack, thread registry,
// module and process lists of the exception being processed) and the steps-to-reproduce question. The
// dialogs run on the GUI thread: at once there, from the pipeline's waiting loop when the GUI thread is the
// raising one, else handed to the GUI thread and waited for; when the GUI thread does not take it in time,
// the dialog counts as not shown.
#pragma once

#include <functional>

#include "reporting/dialogs/detailed_dialog.h"
#include "tracing/pipeline/services.h"

namespace reporting::dialogs {

// The pages of the detailed dialog for the exception of the context: the lists from the live data, the
// general page the report text the processing built (the assembler and CPU pages stay empty until a
// report builder supplies their sections).
TDetailedPages LiveDetailedPages(const tracing::TReportContext& context);

class TDialogReportServices : public tracing::TReportServices {
public:
    // How long a GUI thread that is not the raising thread may take to start a dialog (ms).
    explicit TDialogReportServices(int guiTimeoutMs = 5000) : guiTimeoutMs_(guiTimeoutMs) {}
    bool ShowExceptionDialog(const tracing::TReportContext& context, bool beep) override;
    void AskReproduceSteps(const tracing::TReportContext& context) override;

protected:
    // The pages the detailed dialog shows (LiveDetailedPages unless overridden).
    virtual TDetailedPages Pages(const tracing::TReportContext& context);

private:
    // Runs fn on the GUI thread; false when it could not be run there.
    bool RunOnGuiThread(const std::function<void()>& fn);
    int guiTimeoutMs_;
};

}  // namespace reporting::dialogs
