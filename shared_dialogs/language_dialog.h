// The interface-language dialog both programs show from their main window. Its captions are fixed
// (two languages at once) and it keeps the last item chosen in this run, whatever the current language.
#pragma once

#include "platform/ui/controls/forms.h"

namespace ui {
class TButton;
class TComboBox;
class TGroupBox;
class TLabel;
}

namespace shared_dialogs {

// Form shared_dialogs/forms/TLanguageDialog.form. Item 0 English, 1 Russian (the LanguageIndex values); OK
// (modal result 1) stores the item as the language, Cancel (2) changes nothing.
class TLanguageDialog : public ui::TForm {
    KV_OBJECT(TLanguageDialog, ui::TForm)
public:
    explicit TLanguageDialog(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TLanguageDialog>& c);

    void OKBtnClick(ui::TObject* sender);

    ui::TGroupBox* GroupBox1 = nullptr;
    ui::TLabel* Label3 = nullptr;
    ui::TComboBox* cbxLanguage = nullptr;
    ui::TButton* OKBtn = nullptr;
    ui::TButton* CancelBtn = nullptr;
};

}  // namespace shared_dialogs
