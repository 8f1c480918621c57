// The climate frames: every field of both records goes into its own edit and comes back unchanged in
// either unit system, unconvertible text reads as 0, a terrain outside 1..3 leaves the buttons alone, and
// every caption is the program's text in both languages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crossing/tests/climate/window_fixture.h"
#include "kit/flat/flat_spin_edit.h"
#include "kit/labels/label.h"
#include "kit/panels/groupbox.h"
#include "platform/ui/stdctrls/buttons.h"

namespace crossing::test {
namespace {

// Drives the two climate frames as a user would, through their edits, radio buttons and captions
// on a shown form. A test fills a record, hands it to the frame's show method, checks or changes
// the controls, then has the store method write them into a second record for comparison. The
// constructor parents both frames to one form before showing it. GoogleTest builds a new fixture
// for each test, so text and button states start afresh, which the terrain test relies on when it
// needs a frame with no button checked.
class KelvClimateFrames : public WindowTest {
protected:
    KelvClimateFrames() {
        form = ui::Application().CreateForm<ui::TForm>();
        klimat = ui::NewComponent<TFrameKlimat>(form);
        klimat->SetParent(form);
        koef = ui::NewComponent<TFrameKlimatKoef>(form);
        koef->SetParent(form);
        form->Show();
        h.Drain();
    }
    ui::TForm* form = nullptr;
    TFrameKlimat* klimat = nullptr;
    TFrameKlimatKoef* koef = nullptr;
};

// All eight values differ, so two fields wired to each other's edits would fail the comparison.
// The two icing temperatures are the easiest to swap, hence -7.125 for TempIce against -3.5 for
// TempIceWind. Fractions of different lengths and negative values also exercise the text form: 38
// must show as "38", with no decimal part.
core::TKlimat SampleClimate() {
    core::TKlimat k;
    k.IceThickness = 17.5;
    k.WindMax = 32.25;
    k.WindIce = 12.75;
    k.TempMin = -48.5;
    k.TempMax = 38;
    k.TempIce = -7.125;
    k.TempIceWind = -3.5;
    k.TempAverage = 1.3;
    return k;
}

// The same record is shown under both unit settings and the expected texts stay the same, so any
// conversion on the way in or out breaks either the text checks or the final comparison.
TEST_F(KelvClimateFrames, ClimateRoundTripsThroughTheEditsInBothUnitSystems) {
    for (int units : {0, 1}) {
        SCOPED_TRACE("units " + std::to_string(units));
        core::SetUnits(units);  // climate values are never converted
        const core::TKlimat sample = SampleClimate();
        klimat->ShowKlimat(sample);
        // Each value in the edit of its field, as the edit writes it (general format).
        EXPECT_EQ(klimat->Tols->GetText(), "17.5");
        EXPECT_EQ(klimat->VMax->GetText(), "32.25");
        EXPECT_EQ(klimat->Vwetsg->GetText(), "12.75");
        EXPECT_EQ(klimat->TMin->GetText(), "-48.5");
        EXPECT_EQ(klimat->TMax->GetText(), "38");
        EXPECT_EQ(klimat->Tgbw->GetText(), "-7.125");  // ice without wind
        EXPECT_EQ(klimat->TGsw->GetText(), "-3.5");    // ice with wind
        EXPECT_EQ(klimat->Tsrec->GetText(), "1.3");
        core::TKlimat stored;  // defaults, every one different from the sample
        klimat->StoreKlimat(stored);
        EXPECT_TRUE(stored.Equals(sample));
        // And the defaults come back as well.
        const core::TKlimat defaults;
        klimat->ShowKlimat(defaults);
        // The target still holds the sample from the store above, so a field the frame failed to
        // write would keep its sample value and differ from the defaults.
        klimat->StoreKlimat(stored);
        EXPECT_TRUE(stored.Equals(defaults));
    }
}

// The text is set after the show call, so the store has to read what the edits hold now and not a
// copy of the shown record.
TEST_F(KelvClimateFrames, TypedTextReachesTheRecordAndUnconvertibleTextReadsAsZero) {
    klimat->ShowKlimat(SampleClimate());
    klimat->Tols->SetText("abc");
    klimat->TMin->SetText("");
    klimat->VMax->SetText("27.5");
    koef->ShowKlimatKoef(core::TKlimatKoef());
    koef->V_Reg->SetText("1,x");
    koef->visotaPC->SetText("ten");
    // Starts from the sample and not from zeros: a 0 in IceThickness or TempMin then proves the
    // store overwrote 17.5 and -48.5 instead of skipping the bad text. TempMax, whose edit was not
    // touched, must still come back as 38.
    core::TKlimat climate = SampleClimate();
    klimat->StoreKlimat(climate);
    EXPECT_EQ(climate.IceThickness, 0.0);
    EXPECT_EQ(climate.TempMin, 0.0);
    EXPECT_EQ(climate.WindMax, 27.5);
    EXPECT_EQ(climate.TempMax, 38.0);
    core::TKlimatKoef k;
    koef->StoreKlimatKoef(k);
    EXPECT_EQ(k.WindRegional, 0.0);
    EXPECT_EQ(k.Height1, 0);
}

TEST_F(KelvClimateFrames, CoefficientsHeightAndTerrainRoundTripWhileTheSecondHeightIsLeftAlone) {
    for (int terrain : {1, 2, 3}) {
        SCOPED_TRACE("terrain " + std::to_string(terrain));
        core::TKlimatKoef sample;
        sample.WindResponsibility = 0.9;
        sample.WindRegional = 1.15;
        // Changes with the terrain, as Height1 does: 1.101 and 21, then 1.102 and 22, then 1.103
        // and 23. An edit left over from the previous pass therefore cannot match.
        sample.WindReliability = 1.1 + 0.001 * terrain;
        sample.IceResponsibility = 1.3;
        sample.IceRegional = 0.5;
        sample.IceReliability = 1.6;
        sample.IceWorkConditions = 1.25;
        sample.Height1 = 20 + terrain;
        sample.Height2 = 15;
        sample.Terrain = terrain;
        koef->ShowKlimatKoef(sample);
        EXPECT_EQ(koef->RBA->GetChecked(), terrain == 1);
        EXPECT_EQ(koef->RBB->GetChecked(), terrain == 2);
        EXPECT_EQ(koef->RBC->GetChecked(), terrain == 3);
        EXPECT_EQ(koef->V_Otv->GetText(), "0.9");
        EXPECT_EQ(koef->visotaPC->GetText(), std::to_string(20 + terrain));
        core::TKlimatKoef stored;
        stored.Height2 = 99;  // never shown nor stored by the frame
        koef->StoreKlimatKoef(stored);
        EXPECT_EQ(stored.Height2, 99);
        // The store has just been shown to leave 99 in place, so the field is set to the sample's
        // 15 by hand. The whole-record comparison below then depends on the fields the frame does
        // write.
        stored.Height2 = 15;
        EXPECT_TRUE(stored.Equals(sample));
    }
    // The height edit has no limits: any integer comes back.
    for (int height : {-7, 0, 250000}) {
        core::TKlimatKoef sample;
        sample.Height1 = height;
        koef->ShowKlimatKoef(sample);
        core::TKlimatKoef stored;
        koef->StoreKlimatKoef(stored);
        EXPECT_EQ(stored.Height1, height);
    }
}

// Showing a terrain with no button of its own changes no button, and storing writes whichever
// button is checked. A record shown with 4 while RBB is checked therefore comes back with 2.
TEST_F(KelvClimateFrames, TerrainOutsideOneToThreeKeepsTheButtonsAndTheNextStoreWritesTheCheckedOne) {
    // No button checked yet: the record keeps its terrain.
    core::TKlimatKoef k;
    k.Terrain = 3;
    koef->StoreKlimatKoef(k);
    EXPECT_EQ(k.Terrain, 3);
    core::TKlimatKoef previous;
    // Checks RBB as the known state that each malformed value must leave in place.
    previous.Terrain = 2;
    koef->ShowKlimatKoef(previous);
    for (int malformed : {0, 4, -1}) {
        SCOPED_TRACE("terrain " + std::to_string(malformed));
        core::TKlimatKoef read;
        read.Terrain = malformed;
        koef->ShowKlimatKoef(read);
        EXPECT_FALSE(koef->RBA->GetChecked());
        EXPECT_TRUE(koef->RBB->GetChecked());
        EXPECT_FALSE(koef->RBC->GetChecked());
        // Stores into the same record that was shown, so its malformed terrain is replaced by 2.
        koef->StoreKlimatKoef(read);
        EXPECT_EQ(read.Terrain, 2);
    }
    // A click on a button is what the next store takes.
    h.Click(koef->RBC->Handle(), 3, 3);
    h.Drain();
    EXPECT_TRUE(koef->RBC->GetChecked());
    EXPECT_FALSE(koef->RBB->GetChecked());
    koef->StoreKlimatKoef(k);
    EXPECT_EQ(k.Terrain, 3);
}

// One expected caption pair. The control is held by its base type so that group boxes, labels and
// radio buttons fit in one table. The name serves only the failure message, where "(coef)" tells
// apart the group boxes that have the same name in both frames.
struct CaptionCase {
    ui::TControl* control;
    const char* name;
    std::string english;
    std::string russian;
};

TEST_F(KelvClimateFrames, EveryCaptionIsTheProgramsTextInBothLanguages) {
    // The line break is part of the caption and is compared exactly, as \r\n.
    const std::string height_en =
        "Equivalent center of gravity height for wires, cords, cables,\r\nmidpoints of supports constructions over "
        "the ground";
    const std::string height_ru =
        "Высота приведенного центра тяжести проводов, тросов, кабеля,\r\nсредних точек зон конструкций опор над "
        "поверхностью земли";
    const TFrameKlimat& a = *klimat;
    const TFrameKlimatKoef& b = *koef;
    // Built once, before any language is applied, so the same control objects must survive every
    // switch. The English text of Lab_do is a single space, not an empty string.
    const std::vector<CaptionCase> cases = {
        {a.GroupBoxIce, "GroupBoxIce", "Ice", "Гололед"},
        {a.LabThick, "LabThick", "Thickness:", "Толщина стенки:"},
        {a.GroupBoxTemp, "GroupBoxTemp", "Temperature", "Температура"},
        {a.LabMin, "LabMin", "Minimum:", "Минимальная:"},
        {a.LabMax, "LabMax", "Maximum:", "Максимальная:"},
        {a.LabIce1, "LabIce1", "Ice with wind:", "При гололеде с ветром:"},
        {a.LabIce2, "LabIce2", "Ice without wind:", "При гололеде без ветра:"},
        {a.LabAverage, "LabAverage", "Average annual:", "Среднегодовая:"},
        {a.GroupBoxWind, "GroupBoxWind", "Wind velocity", "Скорость ветра"},
        {a.LabWindMax, "LabWindMax", "Maximum:", "Максимальная:"},
        {a.LabWindIce, "LabWindIce", "In case of ice:", "При гололеде:"},
        {a.Lab_mm, "Lab_mm", "mm", "мм"},
        {a.Lab_ms1, "Lab_ms1", "m/s", "м/с"},
        {a.Lab_ms2, "Lab_ms2", "m/s", "м/с"},
        {a.LabDeg1, "LabDeg1", "°С", "°С"},
        {a.LabDeg2, "LabDeg2", "°С", "°С"},
        {a.LabDeg3, "LabDeg3", "°С", "°С"},
        {a.LabDeg4, "LabDeg4", "°С", "°С"},
        {a.LabDeg5, "LabDeg5", "°С", "°С"},
        {b.GroupBoxPar, "GroupBoxPar", "Climatic parameters specification", "Уточнение климатических параметров"},
        {b.LabTypeTer, "LabTypeTer", "Type of terrain:", "Тип местности:"},
        {b.LabHeght, "LabHeght", height_en, height_ru},
        {b.GroupBoxCoef, "GroupBoxCoef", "Reliability coefficients to standard loads",
         "Коэффициенты надежности к нормативным нагрузкам"},
        {b.GroupBoxWind, "GroupBoxWind(coef)", "Windloads", "К ветровым нагрузкам"},
        {b.GroupBoxIce, "GroupBoxIce(coef)", "Iceloads", "К гололедным нагрузкам"},
        {b.LabRes1, "LabRes1", "Responsibility", "Ответственности"},
        {b.LabRes2, "LabRes2", "Responsibility", "Ответственности"},
        {b.LabReg1, "LabReg1", "Regional", "Региональный"},
        {b.LabReg2, "LabReg2", "Regional", "Региональный"},
        {b.LabRel1, "LabRel1", "Reliability", "Надежности"},
        {b.LabRel2, "LabRel2", "Reliability", "Надежности"},
        {b.LabOper, "LabOper", "Operating conditions", "Условий работы"},
        {b.Lab_do, "Lab_do", " ", "до"},
        {b.Lab_m, "Lab_m", "m", "м"},
        {b.RBA, "RBA", "A", "A"},
        {b.RBB, "RBB", "B", "B"},
        {b.RBC, "RBC", "C", "C"},
    };
    // Russian first: the form files hold the English texts, so a caption left unset shows up there.
    for (int language : {1, 0, 1}) {
        // The language has to be chosen before the frames apply it. The sequence 1, 0, 1 covers
        // switching in both directions, so a caption that changes only once is caught.
        UseLanguage(language);
        klimat->ApplyLanguage();
        koef->ApplyLanguage();
        for (const CaptionCase& c : cases)
            EXPECT_EQ(c.control->GetCaption(), language == 0 ? c.english : c.russian)
                << c.name << " in language " << language;
    }
}

}  // namespace
}  // namespace crossing::test
