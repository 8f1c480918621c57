// The climate frames: show and store of the two climate records and their captions.
#include "crossing/climate/climate_frames.h"

#include <utility>

#include "core/localization.h"
#include "kit/flat/flat_spin_edit.h"
#include "kit/flat/spin_value.h"
#include "kit/labels/label.h"
#include "kit/panels/groupbox.h"
#include "platform/objects/classbuilder.h"
#include "platform/ui/stdctrls/buttons.h"

namespace crossing {

using kit::flat::TFlatSpinEditFloat;

namespace {

// The result carries no sign of a failed conversion, so the store methods built on it depend on
// FirstUnconverted having returned null beforehand.
double ValueOf(TFlatSpinEditFloat* edit) { return static_cast<double>(edit->GetValue()); }

// A field whose text does not convert reads as 0: such text must be refused before anything is stored.
bool Converts(const TFlatSpinEditFloat* edit) { return kit::flat::SpinTextToFloat(edit->GetText()).has_value(); }
// Overload for the one integer field, visotaPC; the pointer type picks it, so each field is tested
// by the parser of its own kind. Testing has_value() rather than the number keeps a typed 0 valid.
bool Converts(const kit::flat::TFlatSpinEditInteger* edit) { return kit::flat::SpinTextToInt(edit->GetText()).has_value(); }

}  // namespace

// ---- TFrameKlimat -----------------------------------------------------------------------------------

TFrameKlimat::TFrameKlimat(ui::TComponent* owner) : TFrame(owner) { InitFrame("crossing/forms/TFrameKlimat.form"); }

// Ties each control's name in the form to the member that points at it. The other methods use
// these pointers without a null test, so a control added to the class needs an entry here as well
// as in the form.
void TFrameKlimat::Describe(ui::ClassBuilder<TFrameKlimat>& c) {
    c.Field("GroupBoxIce", &TFrameKlimat::GroupBoxIce);
    c.Field("LabThick", &TFrameKlimat::LabThick);
    c.Field("Tols", &TFrameKlimat::Tols);
    c.Field("Lab_mm", &TFrameKlimat::Lab_mm);
    c.Field("GroupBoxTemp", &TFrameKlimat::GroupBoxTemp);
    c.Field("LabMin", &TFrameKlimat::LabMin);
    c.Field("TMin", &TFrameKlimat::TMin);
    c.Field("LabMax", &TFrameKlimat::LabMax);
    c.Field("TMax", &TFrameKlimat::TMax);
    c.Field("LabIce1", &TFrameKlimat::LabIce1);
    c.Field("TGsw", &TFrameKlimat::TGsw);
    c.Field("LabIce2", &TFrameKlimat::LabIce2);
    c.Field("Tgbw", &TFrameKlimat::Tgbw);
    c.Field("LabAverage", &TFrameKlimat::LabAverage);
    c.Field("Tsrec", &TFrameKlimat::Tsrec);
    // The degree labels are bound here but ApplyLanguage does not touch them, so a language change
    // leaves their text alone.
    c.Field("LabDeg1", &TFrameKlimat::LabDeg1);
    c.Field("LabDeg2", &TFrameKlimat::LabDeg2);
    c.Field("LabDeg3", &TFrameKlimat::LabDeg3);
    c.Field("LabDeg4", &TFrameKlimat::LabDeg4);
    c.Field("LabDeg5", &TFrameKlimat::LabDeg5);
    c.Field("GroupBoxWind", &TFrameKlimat::GroupBoxWind);
    c.Field("LabWindMax", &TFrameKlimat::LabWindMax);
    c.Field("VMax", &TFrameKlimat::VMax);
    c.Field("Lab_ms1", &TFrameKlimat::Lab_ms1);
    c.Field("LabWindIce", &TFrameKlimat::LabWindIce);
    c.Field("Vwetsg", &TFrameKlimat::Vwetsg);
    c.Field("Lab_ms2", &TFrameKlimat::Lab_ms2);
}

// Must stay the mirror image of StoreKlimat: a field paired with a different member in one of the
// two would move values between members on a show and store round trip.
void TFrameKlimat::ShowKlimat(const core::TKlimat& climate) {
    Tols->SetValue(climate.IceThickness);
    TMin->SetValue(climate.TempMin);
    TMax->SetValue(climate.TempMax);
    // TGsw holds the temperature for ice with wind and Tgbw the one for ice without wind. Both are
    // plain numbers, so swapping them would still compile.
    TGsw->SetValue(climate.TempIceWind);
    Tgbw->SetValue(climate.TempIce);
    Tsrec->SetValue(climate.TempAverage);
    VMax->SetValue(climate.WindMax);
    Vwetsg->SetValue(climate.WindIce);
}

// Call only after FirstUnconverted has returned null. Nothing is tested here: with "abc" typed in
// Tols, IceThickness would be overwritten with 0 and the other seven members stored as usual.
void TFrameKlimat::StoreKlimat(core::TKlimat& climate) {
    climate.IceThickness = ValueOf(Tols);
    climate.TempMin = ValueOf(TMin);
    climate.TempMax = ValueOf(TMax);
    climate.TempIceWind = ValueOf(TGsw);
    climate.TempIce = ValueOf(Tgbw);
    climate.TempAverage = ValueOf(Tsrec);
    climate.WindMax = ValueOf(VMax);
    climate.WindIce = ValueOf(Vwetsg);
}

// Returns the first control in list order whose text does not convert, or null when all eight do.
// With bad text in both TMax and VMax the result is TMax. The common base type lets the caller
// handle the control without knowing which kind of editor it is. Null speaks for conversion only,
// not for the range of the values.
ui::TWinControl* TFrameKlimat::FirstUnconverted() const {
    for (TFlatSpinEditFloat* e : {Tols, TMin, TMax, TGsw, Tgbw, Tsrec, VMax, Vwetsg})
        if (!Converts(e)) return e;
    return nullptr;
}

// Looks every text up again on each call, so it can be repeated after the language changes. The
// keys have to be registered by then.
void TFrameKlimat::ApplyLanguage() {
    using core::GetText;
    GroupBoxIce->SetCaption(GetText("Ice"));
    LabThick->SetCaption(GetText("Thickness"));
    GroupBoxTemp->SetCaption(GetText("Temperature"));
    LabMin->SetCaption(GetText("Min"));
    LabMax->SetCaption(GetText("Max"));
    LabIce1->SetCaption(GetText("Ice_with_wind"));
    LabIce2->SetCaption(GetText("Ice_without_wind"));
    LabAverage->SetCaption(GetText("Average_annual"));
    GroupBoxWind->SetCaption(GetText("Wind_velocity"));
    // Same key as LabMax above, so a new text for "Max" changes both the temperature and the wind
    // caption.
    LabWindMax->SetCaption(GetText("Max"));
    LabWindIce->SetCaption(GetText("In_case_of_ice"));
    // The unit keys "mm" and "ms" are not in the table of RegisterKlimatFrameCaptions, so their
    // texts cannot be changed there.
    Lab_mm->SetCaption(GetText("mm"));
    Lab_ms1->SetCaption(GetText("ms"));
    Lab_ms2->SetCaption(GetText("ms"));
}

// Each entry pairs a key with its English and Russian text, joined by a semicolon in that order.
// The keys carry no frame prefix, so one such as "Max" or "Min" means the same text wherever it is
// looked up.
void RegisterKlimatFrameCaptions() {
    static const std::pair<const char*, const char*> kCaptions[] = {
        {"Ice", "Ice;Гололед"},
        {"Thickness", "Thickness:;Толщина стенки:"},
        {"Temperature", "Temperature;Температура"},
        {"Max", "Maximum:;Максимальная:"},
        {"Min", "Minimum:;Минимальная:"},
        {"Ice_with_wind", "Ice with wind:;При гололеде с ветром:"},
        {"Ice_without_wind", "Ice without wind:;При гололеде без ветра:"},
        {"Average_annual", "Average annual:;Среднегодовая:"},
        {"Wind_velocity", "Wind velocity;Скорость ветра"},
        {"In_case_of_ice", "In case of ice:;При гололеде:"},
    };
    for (const auto& [key, text] : kCaptions) core::AddText(key, text);
}

// ---- TFrameKlimatKoef -------------------------------------------------------------------------------

TFrameKlimatKoef::TFrameKlimatKoef(ui::TComponent* owner) : TFrame(owner) {
    InitFrame("crossing/forms/TFrameKlimatKoef.form");
}

// The strings are the control names used by the form, unusual spellings such as LabHeght and
// visotaPC included; renaming a control means changing the string and the form together.
void TFrameKlimatKoef::Describe(ui::ClassBuilder<TFrameKlimatKoef>& c) {
    c.Field("GroupBoxPar", &TFrameKlimatKoef::GroupBoxPar);
    c.Field("LabTypeTer", &TFrameKlimatKoef::LabTypeTer);
    c.Field("RBA", &TFrameKlimatKoef::RBA);
    c.Field("RBB", &TFrameKlimatKoef::RBB);
    c.Field("RBC", &TFrameKlimatKoef::RBC);
    c.Field("LabHeght", &TFrameKlimatKoef::LabHeght);
    c.Field("Lab_do", &TFrameKlimatKoef::Lab_do);
    c.Field("visotaPC", &TFrameKlimatKoef::visotaPC);
    c.Field("Lab_m", &TFrameKlimatKoef::Lab_m);
    c.Field("GroupBoxCoef", &TFrameKlimatKoef::GroupBoxCoef);
    c.Field("GroupBoxWind", &TFrameKlimatKoef::GroupBoxWind);
    c.Field("LabRes1", &TFrameKlimatKoef::LabRes1);
    c.Field("V_Otv", &TFrameKlimatKoef::V_Otv);
    c.Field("LabReg1", &TFrameKlimatKoef::LabReg1);
    c.Field("V_Reg", &TFrameKlimatKoef::V_Reg);
    c.Field("LabRel1", &TFrameKlimatKoef::LabRel1);
    c.Field("V_Nad", &TFrameKlimatKoef::V_Nad);
    c.Field("GroupBoxIce", &TFrameKlimatKoef::GroupBoxIce);
    c.Field("LabRes2", &TFrameKlimatKoef::LabRes2);
    c.Field("G_Otv", &TFrameKlimatKoef::G_Otv);
    c.Field("LabReg2", &TFrameKlimatKoef::LabReg2);
    c.Field("G_Reg", &TFrameKlimatKoef::G_Reg);
    c.Field("LabRel2", &TFrameKlimatKoef::LabRel2);
    c.Field("G_Nad", &TFrameKlimatKoef::G_Nad);
    c.Field("LabOper", &TFrameKlimatKoef::LabOper);
    c.Field("G_Usl", &TFrameKlimatKoef::G_Usl);
}

// The V_ fields take the wind coefficients and the G_ fields the ice ones; G_Usl, the working
// conditions, has no wind counterpart.
void TFrameKlimatKoef::ShowKlimatKoef(const core::TKlimatKoef& k) {
    V_Otv->SetValue(k.WindResponsibility);
    V_Reg->SetValue(k.WindRegional);
    V_Nad->SetValue(k.WindReliability);
    G_Otv->SetValue(k.IceResponsibility);
    G_Reg->SetValue(k.IceRegional);
    G_Nad->SetValue(k.IceReliability);
    G_Usl->SetValue(k.IceWorkConditions);
    visotaPC->SetValue(k.Height1);
    // The buttons share their parent, so checking one unchecks the others.
    switch (k.Terrain) {
        case 1: RBA->SetChecked(true); break;
        case 2: RBB->SetChecked(true); break;
        case 3: RBC->SetChecked(true); break;
        // A terrain code outside 1 to 3 leaves the buttons as they are.
        default: break;
    }
}

// Has the same precondition as StoreKlimat: FirstUnconverted must have returned null, or a
// coefficient that does not convert is stored as 0.
void TFrameKlimatKoef::StoreKlimatKoef(core::TKlimatKoef& k) {
    k.WindResponsibility = ValueOf(V_Otv);
    k.WindRegional = ValueOf(V_Reg);
    k.WindReliability = ValueOf(V_Nad);
    k.IceResponsibility = ValueOf(G_Otv);
    k.IceRegional = ValueOf(G_Reg);
    k.IceReliability = ValueOf(G_Nad);
    k.IceWorkConditions = ValueOf(G_Usl);
    // Read directly because ValueOf accepts only the float editor.
    k.Height1 = visotaPC->GetValue();
    // Turns the buttons back into the codes ShowKlimatKoef reads: RBA 1, RBB 2, RBC 3. With none
    // checked Terrain keeps its value, so a record with code 0, shown while no button was checked,
    // is stored with 0 again.
    if (RBA->GetChecked())
        k.Terrain = 1;
    else if (RBB->GetChecked())
        k.Terrain = 2;
    else if (RBC->GetChecked())
        k.Terrain = 3;
}

ui::TWinControl* TFrameKlimatKoef::FirstUnconverted() const {
    for (TFlatSpinEditFloat* e : {V_Otv, V_Reg, V_Nad, G_Otv, G_Reg, G_Nad, G_Usl})
        if (!Converts(e)) return e;
    // The integer editor is of another type and cannot join the list above, so it is tested by
    // itself and reported only when all seven coefficients convert.
    if (!Converts(visotaPC)) return visotaPC;
    return nullptr;
}

// The responsibility, regional and reliability keys each serve a wind and an ice label, so those
// pairs always read alike. The terrain buttons get no caption here.
void TFrameKlimatKoef::ApplyLanguage() {
    using core::GetText;
    GroupBoxPar->SetCaption(GetText("Climaticparameter"));
    LabTypeTer->SetCaption(GetText("Type_of_terrain"));
    LabHeght->SetCaption(GetText("height_for_wires"));
    GroupBoxCoef->SetCaption(GetText("Reliability_coefficients"));
    GroupBoxWind->SetCaption(GetText("Windloads"));
    GroupBoxIce->SetCaption(GetText("Iceloads"));
    LabRes1->SetCaption(GetText("Responsibility"));
    LabRes2->SetCaption(GetText("Responsibility"));
    LabReg1->SetCaption(GetText("Regional"));
    LabReg2->SetCaption(GetText("Regional"));
    LabRel1->SetCaption(GetText("Reliability"));
    LabRel2->SetCaption(GetText("Reliability"));
    LabOper->SetCaption(GetText("Operating"));
    // The English text for this key is a single space, so the label shows a word only in Russian.
    Lab_do->SetCaption(GetText("do"));
    Lab_m->SetCaption(GetText("meter"));
}

// In the long height caption the neighbouring literals join into one string, so a comma between
// them would break the key and text pair. The line break inside it occurs once in each language
// and splits the label into two lines.
void RegisterKlimatKoefFrameCaptions() {
    static const std::pair<const char*, const char*> kCaptions[] = {
        {"Climaticparameter", "Climatic parameters specification;Уточнение климатических параметров"},
        {"Type_of_terrain", "Type of terrain:;Тип местности:"},
        {"height_for_wires",
         "Equivalent center of gravity height for wires, cords, cables,\r\nmidpoints of supports constructions over "
         "the ground;Высота приведенного центра тяжести проводов, тросов, кабеля,\r\nсредних точек зон конструкций "
         "опор над поверхностью земли"},
        {"Reliability_coefficients",
         "Reliability coefficients to standard loads;Коэффициенты надежности к нормативным нагрузкам"},
        {"Windloads", "Windloads;К ветровым нагрузкам"},
        {"Responsibility", "Responsibility;Ответственности"},
        {"Regional", "Regional;Региональный"},
        {"Reliability", "Reliability;Надежности"},
        {"Operating", "Operating conditions;Условий работы"},
        {"Iceloads", "Iceloads;К гололедным нагрузкам"},
        {"do", " ;до"},
    };
    for (const auto& [key, text] : kCaptions) core::AddText(key, text);
}

// Makes both frame classes known by name, which a form containing them needs before it is loaded.
// The captions are not added here; they have their own two functions.
void RegisterClimateClasses() {
    ui::RegisterClass<TFrameKlimat>();
    ui::RegisterClass<TFrameKlimatKoef>();
}

}  // namespace crossing
