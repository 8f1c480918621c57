// Tarvel's windows at start-up (see startup.h).
#include "span/startup.h"

#include "crossing/dialogs/about_form.h"
#include "crossing/dialogs/language_dialog.h"
#include "span/main_form.h"

namespace span {

TTarvelWindows CreateTarvelWindows() {
    RegisterSpanClasses();
    auto& app = ui::Application();
    app.SetTitle("Tarvel");
    app.SetHelpFile("");
    TTarvelWindows w;
    w.main = app.CreateForm<TFormMain>();
    w.about = ui::NewComponent<crossing::TFormAbout>(&app, crossing::TAboutLayout::Tarvel);
    w.language = app.CreateForm<crossing::TLanguageDialog>();
    w.main->SetDialogs(w.about, w.language);
    return w;
}

}  // namespace span
