// What the exception dialogs hand back (see dialog_outcome.h).
#include "tracing/pipeline/dialog_outcome.h"

namespace tracing {

// Copies the options the dialog set into the working options and leaves unset ones alone; a
// withdrawn screenshot clears just that bit of the send flags and keeps the others.
void ApplyDialogChanges(const TDialogResult& result, TTelvanModuleOptions& options) {
    if (result.MailSenderAddress) options.SetMailSenderAddress(*result.MailSenderAddress);
    if (result.ReproduceText) options.SetReproduceText(*result.ReproduceText);
    if (result.DialogFlags) options.SetDialogFlags(*result.DialogFlags);
    if (result.ScreenshotWithdrawn)
        options.SetSendFlags(static_cast<std::uint16_t>(options.SendFlags() & ~send_flags::kScreenshot));
}

}  // namespace tracing
