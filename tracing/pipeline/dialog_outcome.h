// What the exception dialogs hand back to the processing (see services.h).
#pragma once

#include <cstdint>
#include <optional>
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

// Everything an exception dialog (or the steps question) changed, returned to
// the processing, whose stage applies it: the dialogs read the working options
// and never write them. A field that is not set was left as it was.
struct TDialogResult {
    TDialogOutcome Outcome;
    // The report text as the dialog left it: the one it was given, with the address the user typed in its
    // e-mail field (the steps question leaves it empty: it changes no report text).
    std::string ReportText;
    // The plausible address the user typed: the sender of the mail from now on.
    std::optional<std::string> MailSenderAddress;
    // The steps to reproduce the user typed.
    std::optional<std::string> ReproduceText;
    // The dialog flags with the send and screenshot choices, the next dialog's defaults.
    std::optional<std::uint16_t> DialogFlags;
    // The screen could not be pictured for this report (its GUI thread is hung): the dialog offered no
    // screenshot, and the rest of the processing attaches none.
    bool ScreenshotWithdrawn = false;
};

// Applies what the dialog changed of the options to the working options (the
// outcome and the report text are the processing's to take).
void ApplyDialogChanges(const TDialogResult& result, TTelvanModuleOptions& options);

}  // namespace tracing
