// What the exception dialogs hand back to the processing (see services.h).
#pragma once

#include <string>

#include "tracing/options/module_options.h"

namespace tracing {

// What the user chose in the exception dialogs. The processing presets it and
// hands it to each dialog through the report context; the dialog returns it
// changed, and the processing keeps it.
struct TDialogOutcome {
    TVnDialogKind RequestedKind = dkNone;  // the dialog shown next; dkNone ends the dialog stage
    bool SendReport = false;
    bool AttachScreenshot = false;
    bool CopyToClipboard = false;
    bool TerminateRequested = false;
    bool Cancelled = false;
    bool DialogFailed = false;
    bool DialogShownOnce = false;
};

// What an exception dialog returns to the processing.
struct TDialogResult {
    TDialogOutcome Outcome;
    std::string ReportText;  // the report text as the dialog left it (it writes the typed e-mail address in)
};

}  // namespace tracing
