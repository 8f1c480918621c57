// The two modal editors of the crossing list page: the crossing editor (one
// TIntersect: name, wire, permissible stresses or tensions, mode, kind,
// insulator string, span data, supports) and the structure editor (one TTower
// under the crossing span). Both hold no data between uses: the caller fills
// them (ShowIntersect / ShowTower), shows them modally and, when the modal
// result is 1 (OK), copies the controls back (StoreIntersect / StoreTower)
// into the list's own object or a new one. 2 means cancelled.
#pragma once

#include <string>
#include <vector>

#include "core/crossing.h"
#include "platform/ui/controls/forms.h"

namespace kit {
class TQzEdit;
class TQzButtonEdit;
class TQzPageControl;
class TQzTabSheet;
class TQzRadioGroup;
class TQzCheckBox;
class TQzLabel;
class TQzGroupBox;
class TQzBitBtn;
}  // namespace kit
namespace kit::flat {
class TFlatEdit;
class TFlatSpinEditFloat;
class TFlatSpinEditInteger;
class TFlatSpinEditBase;
}  // namespace kit::flat

namespace crossing {

class TFormWiresBase;

// What a number edit showed: its text and the model's value behind it. A
// field the user left as it was shown stores the model's value exactly (no
// rounding to the shown digits, no unit round trip, no clamping of a value
// that came from the project).
struct TShownNumber {
    const kit::flat::TFlatSpinEditBase* edit = nullptr;
    std::string text;
    double value = 0;
};

// The crossing editor (form crossing/forms/TFormCross.form).
class TFormCross : public ui::TForm {
    KV_OBJECT(TFormCross, ui::TForm)
public:
    // Registers the dialog's caption keys and reads the form. The wire button
    // shows catalogue in selection mode; with none, it does nothing.
    explicit TFormCross(ui::TComponent* owner, TFormWiresBase* catalogue = nullptr);
    static void Describe(ui::ClassBuilder<TFormCross>& c);

    // The catalogue window the wire button opens in selection mode.
    TFormWiresBase* Catalogue = nullptr;

    // Fills every control from crossing (stresses and tensions in the units of
    // this process) and applies the enabling of the shown mode.
    void ShowIntersect(const core::TIntersect& crossing);
    // Copies the controls into crossing (name, wire, all four stresses and
    // tensions back in daN/mm2 and daN, mode, kind, span data, material); the
    // structures and results are left as they are.
    void StoreIntersect(core::TIntersect& crossing) const;
    // True when every number field holds a number (what OK checks).
    bool NumbersConvert() const;

    void ApplyLanguage();
    void UpdateUnitLabels();

    // Handlers bound by the form file.
    void FormShow(ui::TObject* sender);
    void BitBtn1Click(ui::TObject* sender);
    void BitBtnCancelClick(ui::TObject* sender);
    void flag1Click(ui::TObject* sender);
    void if_ves_gisClick(ui::TObject* sender);
    void ProvodButtonClick(ui::TObject* sender);

    kit::TQzLabel* LabName = nullptr;
    kit::TQzEdit* Number = nullptr;
    kit::TQzLabel* LabMarkWire = nullptr;
    kit::TQzButtonEdit* Provod = nullptr;
    kit::TQzPageControl* PcNapr = nullptr;
    kit::TQzTabSheet* TabNapr = nullptr;
    kit::TQzLabel* LabNapr_Max = nullptr;
    kit::flat::TFlatSpinEditFloat* seNapr_max = nullptr;
    kit::TQzLabel* LabNapr_srg = nullptr;
    kit::flat::TFlatSpinEditFloat* seNapr_srg = nullptr;
    kit::TQzLabel* LabUnitNapr1 = nullptr;  // the stress unit labels and their superscript "2"
    kit::TQzLabel* LabUnitNapr2 = nullptr;
    kit::TQzLabel* LabSup1 = nullptr;
    kit::TQzLabel* LabSup2 = nullptr;
    kit::TQzTabSheet* TabSheetTag = nullptr;
    kit::TQzLabel* LabStressMax = nullptr;
    kit::flat::TFlatSpinEditFloat* seTag_max = nullptr;
    kit::TQzLabel* LabStress_srg = nullptr;
    kit::flat::TFlatSpinEditFloat* seTag_srg = nullptr;
    kit::TQzLabel* LabUnitTag1 = nullptr;  // the force unit labels
    kit::TQzLabel* LabUnitTag2 = nullptr;
    kit::TQzRadioGroup* flag1 = nullptr;
    kit::TQzCheckBox* if_ves_gis = nullptr;
    kit::TQzRadioGroup* flag2 = nullptr;
    kit::TQzLabel* Lab_Ves_gis = nullptr;
    kit::flat::TFlatSpinEditFloat* Ves_gis = nullptr;
    kit::TQzLabel* Lab_kg = nullptr;
    kit::TQzLabel* Lab_Dlina_gis = nullptr;
    kit::flat::TFlatSpinEditFloat* Dlina_gis = nullptr;
    kit::TQzLabel* Lab_m1 = nullptr;
    kit::TQzLabel* Lab_NProlet = nullptr;
    kit::flat::TFlatSpinEditInteger* NProlet = nullptr;
    kit::TQzLabel* LabLenCross = nullptr;
    kit::flat::TFlatSpinEditFloat* Dlin_Prol = nullptr;
    kit::TQzLabel* Lab_m2 = nullptr;
    kit::TQzLabel* LabEqSpan = nullptr;
    kit::flat::TFlatSpinEditFloat* Priv_Prol = nullptr;
    kit::TQzLabel* Lab_m3 = nullptr;
    kit::TQzGroupBox* GroupBoxSup = nullptr;
    kit::TQzLabel* LabLeft = nullptr;
    kit::TQzLabel* LabRight = nullptr;
    kit::TQzLabel* LabGround = nullptr;
    kit::TQzLabel* LabAtt = nullptr;
    kit::flat::TFlatSpinEditFloat* Otmetka_A = nullptr;
    kit::flat::TFlatSpinEditFloat* Otmetka_B = nullptr;
    kit::flat::TFlatSpinEditFloat* H_A = nullptr;
    kit::flat::TFlatSpinEditFloat* H_B = nullptr;
    kit::TQzLabel* Lab_m4 = nullptr;
    kit::TQzLabel* Lab_m5 = nullptr;
    kit::TQzRadioGroup* Mat_O = nullptr;
    kit::TQzBitBtn* BitBtn1 = nullptr;
    kit::TQzBitBtn* BitBtnCancel = nullptr;

private:
    // The enabling table of the shown mode and box.
    void ApplyEnabling();
    std::vector<TShownNumber> shown_;
};

// The structure editor (form crossing/forms/TFormTower.form).
class TFormTower : public ui::TForm {
    KV_OBJECT(TFormTower, ui::TForm)
public:
    // Registers the dialog's caption keys and reads the form.
    explicit TFormTower(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TFormTower>& c);

    // Fills the edits from tower; the breakdown clearance is enabled only for
    // the mode cmNormalAndBreakdown. Values from the model are shown as they
    // are, also outside the limits of typed input.
    void ShowTower(const core::TTower& tower, core::TCrossingMode mode);
    // Copies the name and the five values into tower (the breakdown clearance
    // too when it is disabled). A value the user did not change is stored as
    // it was shown; a typed value is brought into its edit's limits.
    void StoreTower(core::TTower& tower) const;
    bool NumbersConvert() const;

    void ApplyLanguage();

    void FormShow(ui::TObject* sender);
    void BitBtnOkClick(ui::TObject* sender);
    void BitBtnCancelClick(ui::TObject* sender);

    kit::TQzLabel* LabName = nullptr;
    kit::flat::TFlatEdit* Name = nullptr;
    kit::TQzLabel* LabHeight = nullptr;
    kit::flat::TFlatSpinEditFloat* Otmetka = nullptr;
    kit::TQzLabel* LabClearNorm = nullptr;
    kit::flat::TFlatSpinEditFloat* Gabarit_IN = nullptr;
    kit::TQzLabel* LabTemp = nullptr;
    kit::flat::TFlatSpinEditFloat* Temperatura = nullptr;
    kit::TQzLabel* LabDeg = nullptr;
    kit::TQzLabel* LabDist = nullptr;
    kit::flat::TFlatSpinEditFloat* Rasstojanie = nullptr;
    kit::TQzLabel* LabGabarit_IA = nullptr;
    kit::flat::TFlatSpinEditFloat* Gabarit_IA = nullptr;
    kit::TQzLabel* Lab_m1 = nullptr;
    kit::TQzLabel* Lab_m2 = nullptr;
    kit::TQzLabel* Lab_m3 = nullptr;
    kit::TQzLabel* Lab_m4 = nullptr;
    kit::TQzLabel* LabGab = nullptr;
    kit::TQzBitBtn* BitBtnOk = nullptr;
    kit::TQzBitBtn* BitBtnCancel = nullptr;

private:
    std::vector<TShownNumber> shown_;
};

// The caption keys of each editor (their constructors register them too).
void RegisterCrossCaptions();
void RegisterTowerCaptions();

// Registers both editor classes for the form files (idempotent).
void RegisterEditorClasses();

}  // namespace crossing
