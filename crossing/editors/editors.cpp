// The crossing editor and the structure editor (see editors.h).
#include "crossing/editors/editors.h"

#include <algorithm>
#include <utility>

#include "core/localization.h"
#include "crossing/catalogue/wires_forms.h"
#include "kit/buttons/bitbtn.h"
#include "kit/buttons/glyph_button.h"
#include "kit/edits/button_edit.h"
#include "kit/edits/edit.h"
#include "kit/flat/flat_edit.h"
#include "kit/flat/flat_spin_edit.h"
#include "kit/flat/spin_value.h"
#include "kit/labels/label.h"
#include "kit/panels/groupbox.h"
#include "kit/radiogroup/radiogroup.h"
#include "kit/tabs/page_control.h"
#include "platform/objects/classbuilder.h"
#include "platform/ui/dialogs_std/std_dialogs.h"
#include "platform/objects/lists.h"

namespace crossing {

using kit::flat::TFlatSpinEditFloat;
using kit::flat::TFlatSpinEditInteger;

namespace {

// Looks the text up at the moment of the call. A caption already set keeps its old language until
// ApplyLanguage runs again.
std::string T(const std::string& key) { return core::GetText(key); }

// Unit labels follow the display factors the values are shown with (set by
// SetUnits), not the stored setting nor UnitSystem, which LoadUnits re-reads
// without changing the factors: a label never names other units than the
// numbers beside it.
bool KiloNewtons() { return core::ForceFactor() != 1.0; }

// Keeps one entry per edit: a second call for the same edit overwrites its text and value. The
// text is read back from the control, not taken from the caller, so StoredNumber later compares
// against exactly what the control held after it was filled.
void Remember(std::vector<TShownNumber>& shown, const kit::flat::TFlatSpinEditBase* edit, double value) {
    auto it = std::find_if(shown.begin(), shown.end(), [&](const TShownNumber& s) { return s.edit == edit; });
    // Inserting may move the vector's storage, so the iterator is taken from the result of insert.
    if (it == shown.end()) it = shown.insert(shown.end(), TShownNumber{edit, {}, 0});
    it->text = edit->GetText();
    it->value = value;
}

// The result points into the vector, so it holds only until the next Remember or clear. Null means
// that the edit has not been shown since the last clear; StoredNumber then falls back to the typed
// text.
const TShownNumber* Shown(const std::vector<TShownNumber>& shown, const kit::flat::TFlatSpinEditBase* edit) {
    for (const TShownNumber& s : shown)
        if (s.edit == edit) return &s;
    return nullptr;
}

// Writes value × factor with the edit's own format, without the clamping of
// SetValue: a value from the model is shown as it is.
void ShowNumber(std::vector<TShownNumber>& shown, TFlatSpinEditFloat* edit, double value, double factor = 1) {
    // Only the text is scaled; Remember below gets the unscaled model value. With a factor of 10 a
    // value of 1.25 is written as 12.5 but remembered as 1.25.
    edit->SetText(kit::flat::FloatToStrF(static_cast<long double>(value) * factor, edit->GetFloatFormat(),
                                         edit->GetPrecision(), edit->GetDigits()));
    Remember(shown, edit, value);
}

// Integers have no display factor. The value is remembered as a double, which holds an int
// exactly, so the cast back in StoredNumber loses nothing.
void ShowNumber(std::vector<TShownNumber>& shown, TFlatSpinEditInteger* edit, int value) {
    edit->SetText(std::to_string(value));
    Remember(shown, edit, value);
}

// The model's value of an edit: the shown value while its text is as shown,
// else the typed number brought into the edit's limits and divided by the
// display factor (a text that is no number reads as the edit's minimum).
double StoredNumber(const std::vector<TShownNumber>& shown, TFlatSpinEditFloat* edit, double factor = 1) {
    // An untouched number returns the model's own value, so opening an editor and pressing OK
    // neither rounds nor clamps it. With two decimals 12.3456 is shown as 12.35 and comes back as
    // 12.3456; typing 12.35 again gives the same, because only the texts are compared.
    if (const TShownNumber* s = Shown(shown, edit); s && s->text == edit->GetText()) return s->value;
    // The limits apply to the number as displayed, because the clamping comes before the division.
    // With a factor of 10 and an upper limit of 100, a typed 250 becomes 100 and is stored as 10.
    // The factor must be the one ShowNumber used, and not zero.
    return static_cast<double>(edit->CheckValue(edit->GetValue())) / factor;
}

// Same rule as for the float edits, without a factor: the remembered value while the text is
// unchanged, else the typed number within the edit's limits.
int StoredNumber(const std::vector<TShownNumber>& shown, TFlatSpinEditInteger* edit) {
    if (const TShownNumber* s = Shown(shown, edit); s && s->text == edit->GetText()) return static_cast<int>(s->value);
    return edit->CheckValue(edit->GetValue());
}

// Tests the text itself, because GetValue gives a number even for a text that is none. The OK
// handlers use this to refuse such an entry before StoredNumber could turn it into the minimum.
bool Converts(TFlatSpinEditFloat* edit) { return kit::flat::SpinTextToFloat(edit->GetText()).has_value(); }
bool Converts(TFlatSpinEditInteger* edit) { return kit::flat::SpinTextToInt(edit->GetText()).has_value(); }

// The error box of the editors: error icon, OK.
void ErrorBox(const std::string& text) { ui::MessageDlg(text, ui::mtError, {ui::mbOK}); }

// A control that cannot take the focus, such as an edit disabled by ApplyEnabling, is left alone.
// The callers have shown their error box by then, so the user is told either way.
void FocusIfPossible(ui::TWinControl* control) {
    if (control->CanFocus()) control->SetFocus();
}

// Replaces the texts in place instead of clearing the list, so no item disappears while the
// language changes and the chosen index still points at an existing item. Items beyond the given
// texts are kept: a list of three given two texts keeps its third.
void SetItems(kit::TQzRadioGroup* group, std::initializer_list<std::string> texts) {
    ui::TStrings* items = group->GetItems();
    int i = 0;
    for (const std::string& text : texts) {
        if (i < items->Count())
            items->Put(i, text);
        else
            items->Add(text);
        ++i;
    }
}

}  // namespace

// ---- TFormCross ---------------------------------------------------------------------------------

void RegisterCrossCaptions() {
    // Each entry is a key and one text with the English caption, a semicolon and the Russian
    // caption. ApplyLanguage also asks for keys that this table does not add, such as "meter",
    // "kg" and "Cancel".
    static const std::pair<const char*, const char*> kCaptions[] = {
        {"Name_of_crossing", "Name of crossing;Наименование пересечения"},
        {"Mode", "Mode;Режим"},
        {"Normal", "Normal;Нормальный"},
        {"Breakdown", "Normal and breakdown;Нормальный и аварийный"},
        {"Overcrossing", "Overcrossing;Переход"},
        {"Undercrossing", "Undercrossing;Подход"},
        {"Account_for_insulator", "Account for insulator string's weight;Учет веса гирлянд"},
        {"Weight_of_insulator", "Weight of insulator string:;Вес гирлянды изоляторов:"},
        {"Length_of_insulator", "Length of insulator string:;Длина гирлянды изоляторов:"},
        {"Number_of_span", "Number of span from strain to wire-break:;Номер пролета от анкера до обрыва:"},
        {"Length_of_crossing", "Length of crossing span:;Длина пролета пересечения:"},
        {"Equivalent_span", "Equivalent span:;Приведенный пролет:"},
        {"Supports", "Supports;Опоры"},
        {"Left", "Left;Левая"},
        {"Right", "Right;Правая"},
        {"Ground_level", "Ground\r\nlevel;Отметка\r\nземли"},
        {"Attachment_level", "Attachment\r\nlevel;Высота\r\nподвески"},
        {"Supports_material", "Supports material;Материал опор"},
        {"Concrete", "Concrete;Бетон"},
        {"Metal", "Metal;Металл"},
        {"Wood", "Wood;Дерево"},
        {"Wood_concrete", "Wood+Concrete;Дерево+Бетон"},
        {"Indicate_the_number_of_crossing", "Indicate the number of crossing;Укажите номер пересечения"},
        {"Indicate_wire", "Indicate the type of the wire, cord, cable;Укажите марку провода, троса, кабеля"},
    };
    for (const auto& [key, text] : kCaptions) core::AddText(key, text);
}

// The catalogue is borrowed, not created here, and must outlive its use by ProvodButtonClick. It
// may be null; the wire button then does nothing. The captions are registered before the form is
// read, so their keys exist by the time ApplyLanguage needs them.
TFormCross::TFormCross(ui::TComponent* owner, TFormWiresBase* catalogue) : TForm(owner), Catalogue(catalogue) {
    RegisterCrossCaptions();
    InitForm("crossing/forms/TFormCross.form");
    // Provod is not among the fields in Describe, so it is looked up by name once InitForm has
    // created the components. The cast gives null both when the component is absent and when it is
    // of another kind; throwing here lets the other methods use Provod without a check.
    Provod = dynamic_cast<kit::TQzButtonEdit*>(FindComponent("Provod"));
    if (!Provod) throw ui::EComponentError("crossing/forms/TFormCross.form: no button edit named Provod");
}

// Ties names used in the form file to members and handlers. A control or handler renamed in one
// place must be renamed in the other, or the two no longer meet.
void TFormCross::Describe(ui::ClassBuilder<TFormCross>& c) {
    c.Field("LabName", &TFormCross::LabName);
    c.Field("Number", &TFormCross::Number);
    c.Field("LabMarkWire", &TFormCross::LabMarkWire);
    c.Field("PcNapr", &TFormCross::PcNapr);
    c.Field("TabNapr", &TFormCross::TabNapr);
    c.Field("LabNapr_Max", &TFormCross::LabNapr_Max);
    c.Field("seNapr_max", &TFormCross::seNapr_max);
    c.Field("LabNapr_srg", &TFormCross::LabNapr_srg);
    c.Field("seNapr_srg", &TFormCross::seNapr_srg);
    c.Field("LabUnitNapr1", &TFormCross::LabUnitNapr1);
    c.Field("LabUnitNapr2", &TFormCross::LabUnitNapr2);
    c.Field("LabSup1", &TFormCross::LabSup1);
    c.Field("LabSup2", &TFormCross::LabSup2);
    c.Field("TabSheetTag", &TFormCross::TabSheetTag);
    c.Field("LabStressMax", &TFormCross::LabStressMax);
    c.Field("seTag_max", &TFormCross::seTag_max);
    c.Field("LabStress_srg", &TFormCross::LabStress_srg);
    c.Field("seTag_srg", &TFormCross::seTag_srg);
    c.Field("LabUnitTag1", &TFormCross::LabUnitTag1);
    c.Field("LabUnitTag2", &TFormCross::LabUnitTag2);
    c.Field("flag1", &TFormCross::flag1);
    c.Field("if_ves_gis", &TFormCross::if_ves_gis);
    c.Field("flag2", &TFormCross::flag2);
    c.Field("Lab_Ves_gis", &TFormCross::Lab_Ves_gis);
    c.Field("Ves_gis", &TFormCross::Ves_gis);
    c.Field("Lab_kg", &TFormCross::Lab_kg);
    c.Field("Lab_Dlina_gis", &TFormCross::Lab_Dlina_gis);
    c.Field("Dlina_gis", &TFormCross::Dlina_gis);
    c.Field("Lab_m1", &TFormCross::Lab_m1);
    c.Field("Lab_NProlet", &TFormCross::Lab_NProlet);
    c.Field("NProlet", &TFormCross::NProlet);
    c.Field("LabLenCross", &TFormCross::LabLenCross);
    c.Field("Dlin_Prol", &TFormCross::Dlin_Prol);
    c.Field("Lab_m2", &TFormCross::Lab_m2);
    c.Field("LabEqSpan", &TFormCross::LabEqSpan);
    c.Field("Priv_Prol", &TFormCross::Priv_Prol);
    c.Field("Lab_m3", &TFormCross::Lab_m3);
    c.Field("GroupBoxSup", &TFormCross::GroupBoxSup);
    c.Field("LabLeft", &TFormCross::LabLeft);
    c.Field("LabRight", &TFormCross::LabRight);
    c.Field("LabGround", &TFormCross::LabGround);
    c.Field("LabAtt", &TFormCross::LabAtt);
    c.Field("Otmetka_A", &TFormCross::Otmetka_A);
    c.Field("Otmetka_B", &TFormCross::Otmetka_B);
    c.Field("H_A", &TFormCross::H_A);
    c.Field("H_B", &TFormCross::H_B);
    c.Field("Lab_m4", &TFormCross::Lab_m4);
    c.Field("Lab_m5", &TFormCross::Lab_m5);
    c.Field("Mat_O", &TFormCross::Mat_O);
    c.Field("BitBtn1", &TFormCross::BitBtn1);
    c.Field("BitBtnCancel", &TFormCross::BitBtnCancel);
    c.Handler("FormShow", &TFormCross::FormShow);
    c.Handler("BitBtn1Click", &TFormCross::BitBtn1Click);
    c.Handler("BitBtnCancelClick", &TFormCross::BitBtnCancelClick);
    c.Handler("flag1Click", &TFormCross::flag1Click);
    c.Handler("if_ves_gisClick", &TFormCross::if_ves_gisClick);
    c.Handler("ProvodButtonClick", &TFormCross::ProvodButtonClick);
}

// Fills the controls from the record and remembers each number with its text. StoreIntersect
// depends on this: an edit without a remembered number is read from its text, rounded and clamped.
void TFormCross::ShowIntersect(const core::TIntersect& x) {
    shown_.clear();
    Number->SetText(x.Name);
    Provod->SetText(x.WireMark);
    // The record's stresses and forces are scaled for display with the factors in force now. If
    // the factors change while the form is filled, an untouched edit still returns its model
    // value, but a retyped one is divided by the new factor, so the record has to be shown again
    // first.
    ShowNumber(shown_, seNapr_max, x.MaxStress, core::StressFactor());
    ShowNumber(shown_, seNapr_srg, x.MeanStress, core::StressFactor());
    ShowNumber(shown_, seTag_max, x.MaxTension, core::ForceFactor());
    ShowNumber(shown_, seTag_srg, x.MeanTension, core::ForceFactor());
    // The open page is data, not just a view: page 1 means that the tensions are used, page 0 the
    // stresses. A value other than 1 opens page 0.
    PcNapr->SetActivePageIndex(x.UseTensions == 1 ? 1 : 0);
    // The cast relies on the enumeration's order matching the items ApplyLanguage puts into the
    // group; the same holds for Mat_O below.
    flag2->SetItemIndex(static_cast<int>(x.Kind));
    ShowNumber(shown_, Ves_gis, x.InsulatorWeight);
    ShowNumber(shown_, Dlina_gis, x.InsulatorLength);
    ShowNumber(shown_, NProlet, x.SpanNumber);
    ShowNumber(shown_, Otmetka_A, x.GroundLeft);
    ShowNumber(shown_, Otmetka_B, x.GroundRight);
    ShowNumber(shown_, H_A, x.AttachLeft);
    ShowNumber(shown_, H_B, x.AttachRight);
    ShowNumber(shown_, Dlin_Prol, x.CrossingSpan);
    ShowNumber(shown_, Priv_Prol, x.EquivalentSpan);
    Mat_O->SetItemIndex(static_cast<int>(x.Material));
    // The mode: the radio first (choosing the breakdown item unticks the box),
    // then the box.
    switch (x.Mode) {
        case core::TCrossingMode::cmNormalAndBreakdown:
            flag1->SetItemIndex(1);
            if_ves_gis->SetChecked(false);
            break;
        case core::TCrossingMode::cmNormalWithInsulators:
            flag1->SetItemIndex(0);
            if_ves_gis->SetChecked(true);
            break;
        case core::TCrossingMode::cmNormal:
        // An unknown mode is shown as the normal one, and StoreIntersect then writes it back as
        // normal.
        default:
            flag1->SetItemIndex(0);
            if_ves_gis->SetChecked(false);
            break;
    }
    // Called directly, so the enabled state is right even when the assignments above change
    // nothing and cause no click.
    ApplyEnabling();
}

// Reads the controls back without checking them: a changed text that is no number would be stored
// as its edit's minimum. It is therefore meant to follow an accepted OK, where BitBtn1Click has
// tested the texts.
void TFormCross::StoreIntersect(core::TIntersect& x) const {
    x.Name = Number->GetText();
    x.WireMark = Provod->GetText();
    x.MaxStress = StoredNumber(shown_, seNapr_max, core::StressFactor());
    x.MeanStress = StoredNumber(shown_, seNapr_srg, core::StressFactor());
    x.MaxTension = StoredNumber(shown_, seTag_max, core::ForceFactor());
    x.MeanTension = StoredNumber(shown_, seTag_srg, core::ForceFactor());
    // Takes the page open at this moment, so switching the tab before OK changes which pair of
    // values the record uses, while both pairs are stored.
    x.UseTensions = PcNapr->GetActivePageIndex() == 1 ? 1 : 0;
    // The breakdown item is tested first and wins over the box, in line with ApplyEnabling, which
    // ignores the tick in that mode.
    if (flag1->GetItemIndex() == 1)
        x.Mode = core::TCrossingMode::cmNormalAndBreakdown;
    else if (if_ves_gis->GetChecked())
        x.Mode = core::TCrossingMode::cmNormalWithInsulators;
    else
        x.Mode = core::TCrossingMode::cmNormal;
    // Everything except item 1 is stored as an overcrossing, also when no item is chosen (-1).
    x.Kind = flag2->GetItemIndex() == 1 ? core::TCrossingKind::ckUndercrossing : core::TCrossingKind::ckOvercrossing;
    // Stored whatever the mode, even from a disabled edit, so a weight or length entered for one
    // mode is still there after a switch to another.
    x.InsulatorWeight = StoredNumber(shown_, Ves_gis);
    x.InsulatorLength = StoredNumber(shown_, Dlina_gis);
    x.SpanNumber = StoredNumber(shown_, NProlet);
    x.GroundLeft = StoredNumber(shown_, Otmetka_A);
    x.GroundRight = StoredNumber(shown_, Otmetka_B);
    x.AttachLeft = StoredNumber(shown_, H_A);
    x.AttachRight = StoredNumber(shown_, H_B);
    x.CrossingSpan = StoredNumber(shown_, Dlin_Prol);
    x.EquivalentSpan = StoredNumber(shown_, Priv_Prol);
    // With no item chosen (-1) the record keeps its material. The range 0 to 3 covers the four
    // items of the group and keeps the cast from making a value outside them.
    const int material = Mat_O->GetItemIndex();
    if (material >= 0 && material <= 3) x.Material = static_cast<core::TSupportMaterial>(material);
}

// Covers disabled edits and those on the hidden page too, because StoreIntersect reads them all. A
// new number field has to be added here, in BitBtn1Click and in both the show and store methods.
bool TFormCross::NumbersConvert() const {
    for (TFlatSpinEditFloat* e : {seNapr_max, seNapr_srg, seTag_max, seTag_srg, Ves_gis, Dlina_gis, Otmetka_A,
                                  Otmetka_B, H_A, H_B, Dlin_Prol, Priv_Prol})
        if (!Converts(e)) return false;
    // The span number is an integer edit, so it cannot stand in the list of float edits above.
    return Converts(NProlet);
}

// Derives the enabled state from the two mode controls alone, so it can be called at any time.
// Normal mode with the box unticked leaves weight, length and span number disabled; with the box
// ticked, weight and length are enabled; in breakdown mode, length and span number.
void TFormCross::ApplyEnabling() {
    const bool breakdown = flag1->GetItemIndex() == 1;
    // The tick counts only outside breakdown mode, so the weight is disabled there even if the box
    // were still ticked.
    const bool ticked = !breakdown && if_ves_gis->GetChecked();
    if_ves_gis->SetEnabled(!breakdown);
    for (ui::TControl* c : std::initializer_list<ui::TControl*>{Ves_gis, Lab_Ves_gis, Lab_kg}) c->SetEnabled(ticked);
    for (ui::TControl* c : std::initializer_list<ui::TControl*>{Dlina_gis, Lab_Dlina_gis, Lab_m1})
        c->SetEnabled(ticked || breakdown);
    for (ui::TControl* c : std::initializer_list<ui::TControl*>{NProlet, Lab_NProlet}) c->SetEnabled(breakdown);
}

// The box is unticked before the enabling is worked out. Going back to the normal mode does not
// restore the tick; the user has to set it again.
void TFormCross::flag1Click(ui::TObject*) {
    // The breakdown mode has no insulator-weight variant: its box is unticked.
    if (flag1->GetItemIndex() == 1) if_ves_gis->SetChecked(false);
    ApplyEnabling();
}

// Only the enabled state follows the tick; the weight and length already typed stay in their
// edits.
void TFormCross::if_ves_gisClick(ui::TObject*) { ApplyEnabling(); }

// Opens the wire catalogue as a chooser and takes over the name of the selected wire. Only the
// name is copied, and it reaches the record through StoreIntersect.
void TFormCross::ProvodButtonClick(ui::TObject*) {
    if (!Catalogue) return;
    // SelectMode is state of the shared catalogue form, so it is set just for this call and reset
    // on both ways out. Left on, it would still be in force the next time the catalogue is opened.
    Catalogue->SelectMode = true;
    ui::TModalResult result = ui::mrNone;
    try {
        result = Catalogue->ShowModal();
    } catch (...) {
        // ShowModal may throw; the flag is reset before the exception goes on to the caller.
        Catalogue->SelectMode = false;
        throw;
    }
    Catalogue->SelectMode = false;
    // Any result other than OK leaves the wire mark as it was. An empty name in the selected
    // record is ignored below for the same reason.
    if (result != ui::mrOk) return;
    const core::TWireRecord wire = Catalogue->GetSelectedWire();
    if (!wire.Name.empty()) Provod->SetText(wire.Name);
}

// Checks name, wire and numbers in that order and stops at the first failure, with one message and
// the focus on the field concerned. Success only sets the modal result; the record stays unchanged
// until StoreIntersect is called.
void TFormCross::BitBtn1Click(ui::TObject*) {
    // A refused entry keeps the dialog open with everything typed.
    SetModalResult(ui::mrNone);
    // Only a text of no characters is refused; a single blank counts as a name.
    if (Number->GetText().empty()) {
        ErrorBox(T("Indicate_the_number_of_crossing"));
        FocusIfPossible(Number);
        return;
    }
    if (Provod->GetText().empty()) {
        ErrorBox(T("Indicate_wire"));
        FocusIfPossible(Provod);
        return;
    }
    if (!NumbersConvert()) {
        ErrorBox(T("Error_data_entry"));
        // Looks for the field to focus in the same order as NumbersConvert, so the first one that
        // fails gets it.
        for (TFlatSpinEditFloat* e : {seNapr_max, seNapr_srg, seTag_max, seTag_srg, Ves_gis, Dlina_gis, Otmetka_A,
                                      Otmetka_B, H_A, H_B, Dlin_Prol, Priv_Prol})
            if (!Converts(e)) {
                FocusIfPossible(e);
                return;
            }
        // Reached only when all float edits convert, so the failure must lie in the span number.
        FocusIfPossible(NProlet);
        return;
    }
    SetModalResult(ui::mrOk);
}

void TFormCross::BitBtnCancelClick(ui::TObject*) { SetModalResult(ui::mrCancel); }

// The captions are set on every showing, so a language changed since the last one takes effect.
// The numbers are not touched; ShowIntersect fills them.
void TFormCross::FormShow(ui::TObject*) { ApplyLanguage(); }

void TFormCross::ApplyLanguage() {
    SetCaption(T("Crossing"));
    LabName->SetCaption(T("Name_of_crossing"));
    LabMarkWire->SetCaption(T("Type_of_wire"));
    // The program's English "Tension" names the stress in daN/mm2, "Stress"
    // the force in daN: the stress page is TabNapr.
    TabNapr->SetCaption(T("Tension"));
    TabSheetTag->SetCaption(T("Stress"));
    LabNapr_Max->SetCaption(T("Max_perm_tens"));
    LabNapr_srg->SetCaption(T("Tension_aver_temp"));
    flag1->SetCaption(T("Mode"));
    // The order of the items carries meaning: index 1 is read as breakdown in flag1 and as
    // undercrossing in flag2. Reordering the texts here would change what is stored.
    SetItems(flag1, {T("Normal"), T("Breakdown")});
    SetItems(flag2, {T("Overcrossing"), T("Undercrossing")});
    if_ves_gis->SetCaption(T("Account_for_insulator"));
    Lab_Ves_gis->SetCaption(T("Weight_of_insulator"));
    Lab_Dlina_gis->SetCaption(T("Length_of_insulator"));
    Lab_NProlet->SetCaption(T("Number_of_span"));
    LabLenCross->SetCaption(T("Length_of_crossing"));
    LabEqSpan->SetCaption(T("Equivalent_span"));
    Lab_kg->SetCaption(T("kg"));
    for (kit::TQzLabel* l : {Lab_m1, Lab_m2, Lab_m3, Lab_m4, Lab_m5}) l->SetCaption(T("meter"));
    GroupBoxSup->SetCaption(T("Supports"));
    LabLeft->SetCaption(T("Left"));
    LabRight->SetCaption(T("Right"));
    LabGround->SetCaption(T("Ground_level"));
    LabAtt->SetCaption(T("Attachment_level"));
    Mat_O->SetCaption(T("Supports_material"));
    // These positions, 0 to 3, are cast to the support material in StoreIntersect, so they must
    // keep the order of that enumeration.
    SetItems(Mat_O, {T("Concrete"), T("Metal"), T("Wood"), T("Wood_concrete")});
    LabStressMax->SetCaption(T("Max_stress"));
    LabStress_srg->SetCaption(T("Stress_aver_temp"));
    BitBtnCancel->SetCaption(T("Cancel"));
    UpdateUnitLabels();
}

// Changes the labels only. After a change of units the numbers still show the old factors until
// ShowIntersect runs again, so the two belong together.
void TFormCross::UpdateUnitLabels() {
    const bool kn = KiloNewtons();
    // The captions must be set before the superscripts are placed, since the position uses the
    // label's new width: a label at 200 that is 45 wide puts its "2" at 245.
    for (kit::TQzLabel* l : {LabUnitNapr1, LabUnitNapr2}) l->SetCaption(T(kn ? "N_mm" : "daN_mm"));
    // The superscript "2" right after its unit, whatever the unit's width in the language and units.
    LabSup1->SetLeft(LabUnitNapr1->GetLeft() + LabUnitNapr1->GetWidth());
    LabSup2->SetLeft(LabUnitNapr2->GetLeft() + LabUnitNapr2->GetWidth());
    for (kit::TQzLabel* l : {LabUnitTag1, LabUnitTag2}) l->SetCaption(T(kn ? "kN" : "daN"));
}

// ---- TFormTower ---------------------------------------------------------------------------------

void RegisterTowerCaptions() {
    // The line breaks inside a caption are part of the text and split it over two lines in its
    // label.
    static const std::pair<const char*, const char*> kCaptions[] = {
        {"Name_of_object", "Name of object,\r\nobstacle:;Название сооружения,\r\nпрепятствия:"},
        {"Height_of_object", "Height of object:;Отметка сооружения:"},
        {"Clearance_normal", "Clearance in normal mode:;Габарит в нормальном режиме:"},
        {"At_ambient_temp", "At ambient temperature:;При температуре воздуха:"},
        {"Distance_left_support", "Distance from the left support:;Расстояние от левой опоры:"},
        {"Clearance_breakdown", "Clearance in breakdown mode:;Габарит в аварийном режиме:"},
        {"Clearance_minimum",
         "*Clearance - the minimum required vertical distance;*Габарит - наименьшее требуемое расстояние по "
         "вертикали"},
    };
    for (const auto& [key, text] : kCaptions) core::AddText(key, text);
}

// Needs no catalogue and no lookup by name: the controls its methods use are bound through
// Describe.
TFormTower::TFormTower(ui::TComponent* owner) : TForm(owner) {
    RegisterTowerCaptions();
    InitForm("crossing/forms/TFormTower.form");
}

void TFormTower::Describe(ui::ClassBuilder<TFormTower>& c) {
    c.Field("LabName", &TFormTower::LabName);
    c.Field("Name", &TFormTower::Name);
    c.Field("LabHeight", &TFormTower::LabHeight);
    c.Field("Otmetka", &TFormTower::Otmetka);
    c.Field("LabClearNorm", &TFormTower::LabClearNorm);
    c.Field("Gabarit_IN", &TFormTower::Gabarit_IN);
    c.Field("LabTemp", &TFormTower::LabTemp);
    c.Field("Temperatura", &TFormTower::Temperatura);
    c.Field("LabDeg", &TFormTower::LabDeg);
    c.Field("LabDist", &TFormTower::LabDist);
    c.Field("Rasstojanie", &TFormTower::Rasstojanie);
    c.Field("LabGabarit_IA", &TFormTower::LabGabarit_IA);
    c.Field("Gabarit_IA", &TFormTower::Gabarit_IA);
    c.Field("Lab_m1", &TFormTower::Lab_m1);
    c.Field("Lab_m2", &TFormTower::Lab_m2);
    c.Field("Lab_m3", &TFormTower::Lab_m3);
    c.Field("Lab_m4", &TFormTower::Lab_m4);
    c.Field("LabGab", &TFormTower::LabGab);
    c.Field("BitBtnOk", &TFormTower::BitBtnOk);
    c.Field("BitBtnCancel", &TFormTower::BitBtnCancel);
    c.Handler("FormShow", &TFormTower::FormShow);
    c.Handler("BitBtnOkClick", &TFormTower::BitBtnOkClick);
    c.Handler("BitBtnCancelClick", &TFormTower::BitBtnCancelClick);
}

// The mode belongs to the crossing, not to the tower, and is used just to enable the breakdown
// clearance with its two labels. It is not kept, so the tower must be shown again if the
// crossing's mode changes.
void TFormTower::ShowTower(const core::TTower& tower, core::TCrossingMode mode) {
    shown_.clear();
    Name->SetText(tower.Name);
    ShowNumber(shown_, Otmetka, tower.Elevation);
    ShowNumber(shown_, Gabarit_IN, tower.RequiredClearance);
    ShowNumber(shown_, Temperatura, tower.AmbientTemp);
    ShowNumber(shown_, Rasstojanie, tower.Distance);
    // Filled in every mode, so a clearance entered earlier stays visible while its edit is
    // disabled.
    ShowNumber(shown_, Gabarit_IA, tower.RequiredBreakdownClearance);
    const bool breakdown = mode == core::TCrossingMode::cmNormalAndBreakdown;
    Gabarit_IA->SetEnabled(breakdown);
    LabGabarit_IA->SetEnabled(breakdown);
    Lab_m4->SetEnabled(breakdown);
}

// Lengths and the temperature have no display factor, so the numbers go back as typed, within the
// limits of their edits. The breakdown clearance is stored even when disabled; its text is then
// unchanged and the model's value returns unrounded.
void TFormTower::StoreTower(core::TTower& tower) const {
    tower.Name = Name->GetText();
    tower.Elevation = StoredNumber(shown_, Otmetka);
    tower.RequiredClearance = StoredNumber(shown_, Gabarit_IN);
    tower.AmbientTemp = StoredNumber(shown_, Temperatura);
    tower.Distance = StoredNumber(shown_, Rasstojanie);
    tower.RequiredBreakdownClearance = StoredNumber(shown_, Gabarit_IA);
}

// Tests the same five edits as BitBtnOkClick, which has its own loop because it needs the failing
// edit for the focus. A new number field has to be added to both lists.
bool TFormTower::NumbersConvert() const {
    for (TFlatSpinEditFloat* e : {Otmetka, Gabarit_IN, Temperatura, Rasstojanie, Gabarit_IA})
        if (!Converts(e)) return false;
    return true;
}

// Checks the numbers only; an empty name is accepted. The first edit in the list that does not
// convert ends the check, and the tower itself is written later by StoreTower.
void TFormTower::BitBtnOkClick(ui::TObject*) {
    SetModalResult(ui::mrNone);
    for (TFlatSpinEditFloat* e : {Otmetka, Gabarit_IN, Temperatura, Rasstojanie, Gabarit_IA})
        if (!Converts(e)) {
            // Refused: the dialog stays open with what was typed.
            ErrorBox(T("Error_data_entry"));
            FocusIfPossible(e);
            return;
        }
    // Reached only when all five texts convert, so StoreTower meets no text that is not a number.
    SetModalResult(ui::mrOk);
}

void TFormTower::BitBtnCancelClick(ui::TObject*) { SetModalResult(ui::mrCancel); }

void TFormTower::FormShow(ui::TObject*) { ApplyLanguage(); }

// Sets captions only, and none of them depends on the unit system, so this form needs no
// counterpart to UpdateUnitLabels.
void TFormTower::ApplyLanguage() {
    SetCaption(T("Objects_obstacles"));
    LabName->SetCaption(T("Name_of_object"));
    BitBtnCancel->SetCaption(T("Cancel"));
    LabHeight->SetCaption(T("Height_of_object"));
    LabClearNorm->SetCaption(T("Clearance_normal"));
    LabTemp->SetCaption(T("At_ambient_temp"));
    LabDist->SetCaption(T("Distance_left_support"));
    LabGabarit_IA->SetCaption(T("Clearance_breakdown"));
    LabGab->SetCaption(T("Clearance_minimum"));
    for (kit::TQzLabel* l : {Lab_m1, Lab_m2, Lab_m3, Lab_m4}) l->SetCaption(T("meter"));
}

// Makes both editors known by class to the form files.
void RegisterEditorClasses() {
    ui::RegisterClass<TFormCross>();
    ui::RegisterClass<TFormTower>();
}

}  // namespace crossing
