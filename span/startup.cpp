// Tarvel's windows at start-up (see startup.h).
#include "span/startup.h"

#include "platform/base/services.h"
#include "shared_dialogs/language_dialog.h"
#include "span/main_form.h"
#include "span/tarvel_about.h"

namespace span {

TTarvelWindows CreateTarvelWindows() {
    RegisterSpanClasses();
    auto& app = ui::Application();
    app.SetTitle("Tarvel");
    app.SetHelpFile("");
    TTarvelWindows w;
    w.main = app.CreateForm<TFormMain>();
    w.about = NewTarvelAbout(&app);
    w.language = app.CreateForm<shared_dialogs::TLanguageDialog>();
    // The main window is made before the dialogs exist, so it gets its pointers to them here;
    // until this call they are null.
    w.main->SetDialogs(w.about, w.language);
    return w;
}

void ShowStartupProblem(const TTarvelWindows& windows) {
    // The main window finds the problem while it is being made, so this needs the windows of
    // CreateTarvelWindows; with an empty text no box appears.
    if (!windows.main->SettingsProblem.empty()) plat::ShowMessage(windows.main->SettingsProblem, "Tarvel");
}

reporting::TProgramReportValues TarvelReportValues(std::uint32_t mailReplySilenceMs) {
    return {.dialogTimeoutMs = 3000, .mailReplySilenceMs = mailReplySilenceMs};
}

}  // namespace span
