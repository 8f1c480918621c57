// The language dialog: stores the chosen item as the interface language when OK is pressed.
#include "shared_dialogs/language_dialog.h"

#include "core/localization.h"
#include "platform/base/services.h"
#include "platform/objects/classbuilder.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/stdctrls/buttons.h"
#include "platform/ui/stdctrls/groupbox.h"
#include "platform/ui/stdctrls/label.h"
#include "platform/ui/stdctrls/listboxes.h"

namespace shared_dialogs {

TLanguageDialog::TLanguageDialog(ui::TComponent* owner) : TForm(owner) {
    InitForm("shared_dialogs/forms/TLanguageDialog.form");
    // Russian at first, whatever the current language; afterwards the combo keeps what was chosen.
    cbxLanguage->SetItemIndex(1);
}

void TLanguageDialog::Describe(ui::ClassBuilder<TLanguageDialog>& c) {
    c.Field("GroupBox1", &TLanguageDialog::GroupBox1);
    c.Field("Label3", &TLanguageDialog::Label3);
    c.Field("cbxLanguage", &TLanguageDialog::cbxLanguage);
    c.Field("OKBtn", &TLanguageDialog::OKBtn);
    c.Field("CancelBtn", &TLanguageDialog::CancelBtn);
    c.Handler("OKBtnClick", &TLanguageDialog::OKBtnClick);
}

void TLanguageDialog::OKBtnClick(ui::TObject*) {
    const int index = cbxLanguage->GetItemIndex();
    // A drop-down list always has an item; a missing one must not become a language index.
    if (index != 0 && index != 1) return;
    // A store that cannot be written (the start-up already said so) keeps the choice for this run; the
    // user is told once, in the language just chosen.
    const std::string problem = core::ChangeLanguage(index);
    if (!problem.empty()) plat::ShowMessage(problem, ui::Application().GetTitle(), plat::MsgIcon::Warning);
}

}  // namespace shared_dialogs
