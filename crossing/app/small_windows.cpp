// The save prompt and the wait window.
#include "crossing/app/small_windows.h"

#include "core/localization.h"
#include "kit/panels/panel.h"
#include "platform/objects/classbuilder.h"
#include "platform/ui/stdctrls/buttons.h"
#include "platform/ui/stdctrls/label.h"

namespace crossing {

TFormSave_Project::TFormSave_Project(ui::TComponent* owner) : TForm(owner) {
    InitForm("crossing/forms/TFormSave_Project.form");
}

// Ties the names used in the form file to the members and handlers. A renamed component or handler
// has to be changed in both places.
void TFormSave_Project::Describe(ui::ClassBuilder<TFormSave_Project>& c) {
    c.Field("LabText", &TFormSave_Project::LabText);
    c.Field("BtnOk", &TFormSave_Project::BtnOk);
    c.Field("BtnCancel", &TFormSave_Project::BtnCancel);
    c.Handler("FormShow", &TFormSave_Project::FormShow);
}

void TFormSave_Project::FormShow(ui::TObject*) {
    // The text is chosen at each showing, so a language changed since start-up takes effect.
    LabText->SetCaption(core::IsEnglish() ? "Changes have been done to the project.\r\nSave the project?"
                                          : "В проекте были сделаны изменения.\r\nСохранить проект?");
}

TFormWait::TFormWait(ui::TComponent* owner) : TForm(owner) { InitForm("crossing/forms/TFormWait.form"); }

void TFormWait::Describe(ui::ClassBuilder<TFormWait>& c) {
    c.Field("Panel", &TFormWait::Panel);
    c.Handler("FormShow", &TFormWait::FormShow);
}

// May be called again with another text while the window is up. Messages are processed once before
// the window appears, to finish pending painting, and once after it, because the caller's work
// then blocks the message loop and nothing would be drawn.
void TFormWait::ShowWait(const std::string& text) {
    Panel->SetCaption(text);
    ui::Application().ProcessMessages();
    Show();
    ui::Application().ProcessMessages();
}

void TFormWait::FormShow(ui::TObject*) { SetCaption(core::GetText("Wait")); }

}  // namespace crossing
