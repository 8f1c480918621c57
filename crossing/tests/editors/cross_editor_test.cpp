// The crossing editor driven headless as an engineer would: every field shown and stored back in both unit
// systems and all three modes, the enabling of the insulator and span fields as the mode radio and the box
// are clicked, unit labels and captions in both languages against the texts the program's description
// gives, and the OK button refusing a missing name, wire or number while keeping everything typed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/crossing.h"
#include "core/localization.h"
#include "kit/edits/button_edit.h"
#include "crossing/editors/editors.h"
#include "crossing/tests/editors/editor_fixture.h"
#include "kit/buttons/bitbtn.h"
#include "kit/buttons/glyph_button.h"
#include "kit/edits/edit.h"
#include "kit/flat/flat_spin_edit.h"
#include "kit/labels/label.h"
#include "kit/panels/groupbox.h"
#include "kit/radiogroup/radiogroup.h"
#include "kit/tabs/page_control.h"
#include "platform/base/settings_store.h"
#include "platform/objects/lists.h"

namespace {

using core::TCrossingMode;
using crossing::TFormCross;

// A crossing with a value in every field; the first stress has more digits than the edits show, the left
// ground level is below zero (allowed for crossings).
std::unique_ptr<core::TIntersect> Sample(TCrossingMode mode, int useTensions) {
    auto x = std::make_unique<core::TIntersect>();
    x->Name = "A7b";
    x->WireMark = "АС 70/11";
    x->MaxStress = 9.123456789012;
    x->MeanStress = 6.3;
    x->MaxTension = 1234.5;
    x->MeanTension = 987.65;
    x->UseTensions = useTensions;
    x->Mode = mode;
    x->Kind = core::TCrossingKind::ckUndercrossing;
    x->InsulatorWeight = 48.25;
    x->InsulatorLength = 1.35;
    x->SpanNumber = 3;
    x->GroundLeft = -2.5;
    x->GroundRight = 101.75;
    x->AttachLeft = 22.5;
    x->AttachRight = 19;
    x->CrossingSpan = 245.8;
    x->EquivalentSpan = 230.4;
    x->Material = core::TSupportMaterial::smWoodConcrete;
    auto tower = std::make_unique<core::TTower>();
    tower->Name = "Road";
    tower->Elevation = 100;
    x->Towers.Add(std::move(tower));
    return x;
}

class KelvEditorCross : public crossing::test::EditorTest {
protected:
    TFormCross* Create() { return ui::NewComponent<TFormCross>(&ui::Application()); }
    // Shows the dialog modally; step runs inside it, then OK is clicked.
    ui::TModalResult RunOk(TFormCross* f, std::function<void()> step = {}) {
        h.WhenIdle([f, step] {
            if (step) step();
            f->BitBtn1->Click();
        });
        return f->ShowModal();
    }
};

TEST_F(KelvEditorCross, EveryFieldRoundTripsInBothUnitSystemsAndAllModes) {
    TFormCross* f = Create();
    for (int units : {0, 1})
        for (TCrossingMode mode :
             {TCrossingMode::cmNormal, TCrossingMode::cmNormalAndBreakdown, TCrossingMode::cmNormalWithInsulators})
            for (int tensions : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "units " << units << " mode " << static_cast<int>(mode)
                                                << " tensions " << tensions);
                core::SetUnits(units);
                const auto original = Sample(mode, tensions);
                f->ShowIntersect(*original);
                EXPECT_EQ(f->PcNapr->GetActivePageIndex(), tensions);
                ASSERT_EQ(RunOk(f), ui::mrOk);
                // Into a new crossing, as for an added one: equal to the original but for its structures.
                core::TIntersect fresh;
                f->StoreIntersect(fresh);
                EXPECT_EQ(fresh.Mode, mode);
                EXPECT_EQ(fresh.MaxStress, 9.123456789012);  // exact, not the nine digits shown
                EXPECT_EQ(fresh.Towers.Count(), 0);
                fresh.Towers.Assign(original->Towers);
                EXPECT_TRUE(fresh.Equals(*original));
                // In place, as for an edited one: the structures stay.
                core::TIntersect& inPlace = *original;
                f->StoreIntersect(inPlace);
                EXPECT_EQ(inPlace.Towers.Count(), 1);
                EXPECT_EQ(inPlace.Towers.GetItem(0).Name, "Road");
            }
}

TEST_F(KelvEditorCross, StressesAndTensionsShowAndStoreThroughTheDisplayFactors) {
    TFormCross* f = Create();
    core::TIntersect x;
    x.Name = "1";
    x.WireMark = "АС 70/11";
    x.MaxStress = 9;
    x.MeanStress = 6.5;
    x.MaxTension = 1000;
    x.MeanTension = 250;
    // The factors of the description: 1 and 1 for daN, 0.01 for forces and 10 for stresses in kN.
    struct Case {
        int units;
        const char *maxStress, *meanStress, *maxTension, *meanTension;  // as shown
        const char *typedStress, *typedTension;                          // typed in
        double storedStress, storedTension;                              // daN/mm2, daN
    };
    for (const Case& c : {Case{0, "9", "6.5", "1000", "250", "9.5", "1250", 9.5, 1250},
                         Case{1, "90", "65", "10", "2.5", "95", "12.5", 9.5, 1250}}) {
        SCOPED_TRACE(c.units);
        core::SetUnits(c.units);
        f->ShowIntersect(x);
        EXPECT_EQ(f->seNapr_max->GetText(), c.maxStress);
        EXPECT_EQ(f->seNapr_srg->GetText(), c.meanStress);
        EXPECT_EQ(f->seTag_max->GetText(), c.maxTension);
        EXPECT_EQ(f->seTag_srg->GetText(), c.meanTension);
        ASSERT_EQ(RunOk(f,
                        [&] {
                            f->seNapr_max->SetText(c.typedStress);
                            f->seTag_max->SetText(c.typedTension);
                        }),
                  ui::mrOk);
        core::TIntersect back;
        f->StoreIntersect(back);
        EXPECT_DOUBLE_EQ(back.MaxStress, c.storedStress);
        EXPECT_DOUBLE_EQ(back.MaxTension, c.storedTension);
        // Both pairs are stored whatever the page.
        EXPECT_EQ(back.MeanStress, 6.5);
        EXPECT_EQ(back.MeanTension, 250);
    }
}

TEST_F(KelvEditorCross, UnitLabelsFollowTheFactorsInForce) {
    TFormCross* f = Create();
    struct Case {
        int factorsUnits;  // the unit system the factors were set for
        int storedUnits;   // what the settings hold (another instance may have changed it)
        int language;
        const char *stress, *force;
    };
    for (const Case c : {Case{0, 0, 0, "daN/mm", "daN"}, Case{1, 1, 0, "N/mm", "kN"},
                         Case{0, 0, 1, "даН/мм", "даН"}, Case{1, 1, 1, "Н/мм", "кН"},
                         // The setting changed behind this process: values are still shown with the old
                         // factors, and so are the labels.
                         Case{0, 1, 0, "daN/mm", "daN"}, Case{1, 0, 0, "N/mm", "kN"}}) {
        SCOPED_TRACE(testing::Message() << c.factorsUnits << c.storedUnits << c.language);
        core::SetUnits(c.factorsUnits);
        plat::SettingsStore().WriteString(core::kSettingsKey, "Units", std::to_string(c.storedUnits));
        core::LoadUnits();
        core::LanguageIndex = c.language;
        core::TIntersect x;
        x.MaxStress = 9;
        f->ShowIntersect(x);
        h.WhenIdle([&] { f->BitBtnCancel->Click(); });
        ASSERT_EQ(f->ShowModal(), ui::mrCancel);
        EXPECT_EQ(f->seNapr_max->GetText(), c.factorsUnits ? "90" : "9");
        for (kit::TQzLabel* l : {f->LabUnitNapr1, f->LabUnitNapr2}) EXPECT_EQ(l->GetCaption(), c.stress);
        for (kit::TQzLabel* l : {f->LabSup1, f->LabSup2}) EXPECT_EQ(l->GetCaption(), "2");
        // The superscript right against its unit: its left edge where the unit's text ends.
        EXPECT_EQ(f->LabSup1->GetLeft(), f->LabUnitNapr1->GetLeft() + f->LabUnitNapr1->GetWidth());
        EXPECT_EQ(f->LabSup2->GetLeft(), f->LabUnitNapr2->GetLeft() + f->LabUnitNapr2->GetWidth());
        for (kit::TQzLabel* l : {f->LabUnitTag1, f->LabUnitTag2}) EXPECT_EQ(l->GetCaption(), c.force);
    }
}

TEST_F(KelvEditorCross, EnablingFollowsTheModeAndTheBox) {
    TFormCross* f = Create();
    // What is enabled: the box, weight (edit and two labels), length (edit and two labels), span number
    // (edit and label).
    struct State {
        bool box, weight, length, span;
    };
    auto expect = [&](const State s, bool ticked, const char* where) {
        SCOPED_TRACE(where);
        EXPECT_EQ(f->if_ves_gis->GetEnabled(), s.box);
        EXPECT_EQ(f->if_ves_gis->GetChecked(), ticked);
        for (ui::TControl* c : std::vector<ui::TControl*>{f->Ves_gis, f->Lab_Ves_gis, f->Lab_kg})
            EXPECT_EQ(c->GetEnabled(), s.weight) << c->GetName();
        for (ui::TControl* c : std::vector<ui::TControl*>{f->Dlina_gis, f->Lab_Dlina_gis, f->Lab_m1})
            EXPECT_EQ(c->GetEnabled(), s.length) << c->GetName();
        for (ui::TControl* c : std::vector<ui::TControl*>{f->NProlet, f->Lab_NProlet})
            EXPECT_EQ(c->GetEnabled(), s.span) << c->GetName();
    };
    const State normal{true, false, false, false}, normalTicked{true, true, true, false},
        breakdown{false, false, true, true};

    // As shown, for each stored mode.
    f->ShowIntersect(*Sample(TCrossingMode::cmNormal, 0));
    expect(normal, false, "shown normal");
    f->ShowIntersect(*Sample(TCrossingMode::cmNormalWithInsulators, 0));
    expect(normalTicked, true, "shown normal with insulators");
    EXPECT_EQ(f->flag1->GetItemIndex(), 0);
    f->ShowIntersect(*Sample(TCrossingMode::cmNormalAndBreakdown, 0));
    expect(breakdown, false, "shown breakdown");
    EXPECT_EQ(f->flag1->GetItemIndex(), 1);

    // As clicked in the shown dialog.
    f->ShowIntersect(*Sample(TCrossingMode::cmNormal, 0));
    h.WhenIdle([&] {
        f->if_ves_gis->SetChecked(true);
        expect(normalTicked, true, "box ticked");
        f->flag1->SetItemIndex(1);
        expect(breakdown, false, "breakdown chosen: the box is unticked");
        f->flag1->SetItemIndex(0);
        expect(normal, false, "normal again: the box stays unticked");
        f->if_ves_gis->SetChecked(true);
        f->if_ves_gis->SetChecked(false);
        expect(normal, false, "box ticked and unticked");
        f->if_ves_gis->SetChecked(true);
        f->BitBtn1->Click();
    });
    ASSERT_EQ(f->ShowModal(), ui::mrOk);
    core::TIntersect back;
    f->StoreIntersect(back);
    EXPECT_EQ(back.Mode, TCrossingMode::cmNormalWithInsulators);
}

TEST_F(KelvEditorCross, CaptionsInBothLanguages) {
    TFormCross* f = Create();
    struct Caption {
        std::function<std::string()> get;
        const char *en, *ru;
    };
    auto cap = [](auto* control) { return [control] { return control->GetCaption(); }; };
    auto item = [](kit::TQzRadioGroup* g, int i) { return [g, i] { return g->GetItems()->Strings(i); }; };
    const std::vector<Caption> captions = {
        {cap(f), "Crossing", "Пересечение"},
        {cap(f->LabName), "Name of crossing", "Наименование пересечения"},
        {cap(f->LabMarkWire), "Type of wire, cord, cable", "Марка провода, троса, кабеля"},
        {cap(f->TabNapr), "Tension", "Напряжения"},
        {cap(f->TabSheetTag), "Stress", "Тяжения"},
        {cap(f->LabNapr_Max), "Maximum permissible\r\ntension:", "Максимальное допускаемое\r\nнапряжение:"},
        {cap(f->LabNapr_srg), "Tension at average annual\r\ntemperature:",
         "Напряжение при среднегодовой\r\nтемпературе:"},
        {cap(f->LabStressMax), "Maximum permissible\r\nstress:", "Максимальное допускаемое\r\nтяжение:"},
        {cap(f->LabStress_srg), "Stress at average annual\r\ntemperature:",
         "Тяжение при среднегодовой\r\nтемпературе:"},
        {cap(f->flag1), "Mode", "Режим"},
        {item(f->flag1, 0), "Normal", "Нормальный"},
        {item(f->flag1, 1), "Normal and breakdown", "Нормальный и аварийный"},
        {item(f->flag2, 0), "Overcrossing", "Переход"},
        {item(f->flag2, 1), "Undercrossing", "Подход"},
        {cap(f->if_ves_gis), "Account for insulator string's weight", "Учет веса гирлянд"},
        {cap(f->Lab_Ves_gis), "Weight of insulator string:", "Вес гирлянды изоляторов:"},
        {cap(f->Lab_Dlina_gis), "Length of insulator string:", "Длина гирлянды изоляторов:"},
        {cap(f->Lab_NProlet), "Number of span from strain to wire-break:", "Номер пролета от анкера до обрыва:"},
        {cap(f->LabLenCross), "Length of crossing span:", "Длина пролета пересечения:"},
        {cap(f->LabEqSpan), "Equivalent span:", "Приведенный пролет:"},
        {cap(f->Lab_kg), "kg", "кг"},
        {cap(f->Lab_m1), "m", "м"},
        {cap(f->Lab_m2), "m", "м"},
        {cap(f->Lab_m3), "m", "м"},
        {cap(f->Lab_m4), "m", "м"},
        {cap(f->Lab_m5), "m", "м"},
        {cap(f->GroupBoxSup), "Supports", "Опоры"},
        {cap(f->LabLeft), "Left", "Левая"},
        {cap(f->LabRight), "Right", "Правая"},
        {cap(f->LabGround), "Ground\r\nlevel", "Отметка\r\nземли"},
        {cap(f->LabAtt), "Attachment\r\nlevel", "Высота\r\nподвески"},
        {cap(f->Mat_O), "Supports material", "Материал опор"},
        {item(f->Mat_O, 0), "Concrete", "Бетон"},
        {item(f->Mat_O, 1), "Metal", "Металл"},
        {item(f->Mat_O, 2), "Wood", "Дерево"},
        {item(f->Mat_O, 3), "Wood+Concrete", "Дерево+Бетон"},
        {cap(f->BitBtnCancel), "Cancel", "Отмена"},
        {cap(f->BitBtn1), "OK", "OK"},
    };
    for (int language : {0, 1, 0}) {
        SCOPED_TRACE(language);
        core::LanguageIndex = language;
        f->ShowIntersect(*Sample(TCrossingMode::cmNormalAndBreakdown, 0));
        h.WhenIdle([&] { f->BitBtnCancel->Click(); });
        ASSERT_EQ(f->ShowModal(), ui::mrCancel);
        for (std::size_t i = 0; i < captions.size(); ++i)
            EXPECT_EQ(captions[i].get(), language ? captions[i].ru : captions[i].en) << "caption " << i;
        // Renaming the items keeps the selection.
        EXPECT_EQ(f->flag1->GetItemIndex(), 1);
        EXPECT_EQ(f->flag2->GetItemIndex(), 1);
        EXPECT_EQ(f->Mat_O->GetItemIndex(), 3);
    }
    // The error texts the dialog registers.
    for (int language : {0, 1}) {
        core::LanguageIndex = language;
        EXPECT_EQ(core::GetText("Indicate_the_number_of_crossing"),
                  language ? "Укажите номер пересечения" : "Indicate the number of crossing");
        EXPECT_EQ(core::GetText("Indicate_wire"), language ? "Укажите марку провода, троса, кабеля"
                                                           : "Indicate the type of the wire, cord, cable");
    }
}

TEST_F(KelvEditorCross, RefusedOkKeepsTheDialogOpenWithEverythingTyped) {
    TFormCross* f = Create();
    core::SetUnits(1);
    auto target = Sample(TCrossingMode::cmNormal, 0);
    const auto before = Sample(TCrossingMode::cmNormal, 0);
    f->ShowIntersect(core::TIntersect{});  // a new crossing: everything empty
    h.Services().Answer(plat::MsgResult::Ok);
    h.Services().Answer(plat::MsgResult::Ok);
    h.Services().Answer(plat::MsgResult::Ok);
    h.WhenIdle([&] {
        f->seNapr_max->SetText("95");
        f->Dlin_Prol->SetText("245.8");
        f->BitBtn1->Click();  // no name
        EXPECT_EQ(f->GetModalResult(), ui::mrNone);
    });
    h.WhenIdle([&] {
        // Still open, with what was typed.
        EXPECT_TRUE(f->GetVisible());
        EXPECT_EQ(f->seNapr_max->GetText(), "95");
        f->Number->SetText("12");
        f->BitBtn1->Click();  // no wire
    });
    h.WhenIdle([&] {
        EXPECT_EQ(f->Number->GetText(), "12");
        f->Provod->SetText("АС 70/11");
        f->H_A->SetText("22..5");
        f->BitBtn1->Click();      // a number that does not convert
    });
    h.WhenIdle([&] {
        EXPECT_EQ(f->H_A->GetText(), "22..5");
        EXPECT_EQ(f->Dlin_Prol->GetText(), "245.8");
        f->H_A->SetText("22.5");
        f->BitBtn1->Click();
    });
    ASSERT_EQ(f->ShowModal(), ui::mrOk);
    const auto& boxes = h.Services().Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Indicate the number of crossing");
    EXPECT_EQ(boxes[1].text, "Indicate the type of the wire, cord, cable");
    EXPECT_EQ(boxes[2].text, "Error data entry");
    for (const auto& b : boxes) {
        EXPECT_EQ(b.icon, plat::MsgIcon::Error);
        EXPECT_EQ(b.buttons, plat::MsgButtons::Ok);
    }
    // The caller stores only now, on OK.
    EXPECT_TRUE(target->Equals(*before));
    f->StoreIntersect(*target);
    EXPECT_EQ(target->Name, "12");
    EXPECT_EQ(target->WireMark, "АС 70/11");
    EXPECT_DOUBLE_EQ(target->MaxStress, 9.5);
    EXPECT_EQ(target->AttachLeft, 22.5);
    EXPECT_EQ(target->CrossingSpan, 245.8);
    EXPECT_EQ(target->Towers.Count(), 1);

    // Cancel after typing: result 2, and a caller storing nothing keeps the crossing.
    f->ShowIntersect(*target);
    h.WhenIdle([&] {
        f->Number->SetText("");
        f->BitBtnCancel->Click();
    });
    EXPECT_EQ(f->ShowModal(), ui::mrCancel);
    EXPECT_EQ(h.Services().Boxes().size(), 3u);
}

}  // namespace

namespace {

// Real input through the window system: typing into the fields, a mouse click on the box, Enter for the
// default button.
TEST_F(KelvEditorCross, KeyboardAndMouseDriveTheDialog) {
    TFormCross* f = Create();
    f->ShowIntersect(core::TIntersect{});
    h.WhenIdle([&] {
        f->Provod->SetFocus();
        h.Type("AC 70/11");
        h.Drain();
        h.Click(f->if_ves_gis->Handle(), 6, 8);
        h.Drain();
        EXPECT_TRUE(f->if_ves_gis->GetChecked());
        EXPECT_TRUE(f->Ves_gis->GetEnabled());
        f->Ves_gis->SetFocus();
        f->Ves_gis->SetText("");
        h.Type("48.5");
        h.Drain();
        f->Number->SetFocus();
        h.Type("7");
        h.Drain();
        h.Key(ui::win::VK_RETURN);
    });
    ASSERT_EQ(f->ShowModal(), ui::mrOk);
    core::TIntersect back;
    f->StoreIntersect(back);
    EXPECT_EQ(back.Name, "7");
    EXPECT_EQ(back.WireMark, "AC 70/11");
    EXPECT_EQ(back.Mode, TCrossingMode::cmNormalWithInsulators);
    EXPECT_EQ(back.InsulatorWeight, 48.5);
}

}  // namespace
