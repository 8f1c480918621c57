// The unit-system dialog of the crossing program: daN and daN/mm2, or kN and N/mm2.
#pragma once

#include "platform/ui/controls/forms.h"

namespace ui {
class TButton;
class TRadioGroup;
}

namespace crossing {

// Form crossing/forms/TFormUnitsDlg.form. Opens on the unit system in force for the run; OK (modal
// result 1) stores the item with its display factors, Cancel (2) changes nothing.
class TFormUnitsDlg : public ui::TForm {
    KV_OBJECT(TFormUnitsDlg, ui::TForm)
public:
    // Registers the caption keys of the dialog (RegisterUnitsCaptions) and reads the form.
    explicit TFormUnitsDlg(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TFormUnitsDlg>& c);

    void FormShow(ui::TObject* sender);
    void OKBtnClick(ui::TObject* sender);

    ui::TRadioGroup* rgUnits = nullptr;
    ui::TButton* OKBtn = nullptr;
    ui::TButton* CancelBtn = nullptr;
};

// The keys Tension_daN and Tension_N (the two items of the dialog).
void RegisterUnitsCaptions();

}  // namespace crossing
