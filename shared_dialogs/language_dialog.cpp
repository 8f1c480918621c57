// The language dialog: stores the chosen item as the interface language when OK is pressed.
#include "shared_dialogs/language_dialog.h"

#include "core/localization.h"
#include "platform/objects/classbuilder.h"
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
    if (index == 0 || index == 1) core::SetLanguage(index);
}

}  // namespace shared_dialogs
