// The unit-system dialog: opens on the unit system in force and stores the chosen one when OK is pressed.
#include "crossing/dialogs/units_dialog.h"

#include "core/localization.h"
#include "platform/base/services.h"
#include "platform/objects/classbuilder.h"
#include "platform/objects/lists.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/stdctrls/buttons.h"
#include "platform/ui/stdctrls/groupbox.h"

namespace crossing {

TFormUnitsDlg::TFormUnitsDlg(ui::TComponent* owner) : TForm(owner) {
    RegisterUnitsCaptions();
    InitForm("crossing/forms/TFormUnitsDlg.form");
}

void TFormUnitsDlg::Describe(ui::ClassBuilder<TFormUnitsDlg>& c) {
    c.Field("rgUnits", &TFormUnitsDlg::rgUnits);
    c.Field("OKBtn", &TFormUnitsDlg::OKBtn);
    c.Field("CancelBtn", &TFormUnitsDlg::CancelBtn);
    c.Handler("FormShow", &TFormUnitsDlg::FormShow);
    c.Handler("OKBtnClick", &TFormUnitsDlg::OKBtnClick);
}

void TFormUnitsDlg::FormShow(ui::TObject*) {
    using core::GetText;
    SetCaption(GetText("Units"));
    rgUnits->SetCaption(GetText("Units"));
    ui::TStrings* items = rgUnits->GetItems();
    items->Clear();
    items->Add(GetText("Tension_daN"));
    items->Add(GetText("Tension_N"));
    CancelBtn->SetCaption(GetText("Cancel"));
    // The dialog opens on the unit system in force for this run, the one every value is shown in. The
    // stored one may differ (a store that could not be written kept the earlier choice; another instance
    // stored its own): opened on that, OK would switch the run to a system the user never chose.
    rgUnits->SetItemIndex(core::UnitSystem != 0 ? 1 : 0);
}

void TFormUnitsDlg::OKBtnClick(ui::TObject*) {
    const int index = rgUnits->GetItemIndex();
    if (index != 0 && index != 1) return;
    // As the language: the choice holds for this run when it cannot be stored, and the user is told once.
    const std::string problem = core::ChangeUnits(index);
    if (!problem.empty()) plat::ShowMessage(problem, ui::Application().GetTitle(), plat::MsgIcon::Warning);
}

void RegisterUnitsCaptions() {
    core::AddText("Tension_daN",
                  "Tension, daN/мм2.   Stress, daN.   Modulus of elasticity, daN/mm2.;Напряжения, даН/мм2.   "
                  "Тяжения, даН.   Модуль упругости, даН/мм2.");
    core::AddText("Tension_N",
                  "Tension, N/мм2.   Stress, kN.   Modulus of elasticity, kN/mm2.;Напряжения, Н/мм2.   Тяжения, "
                  "кН.   Модуль упругости, кН/мм2.");
}

}  // namespace crossing
