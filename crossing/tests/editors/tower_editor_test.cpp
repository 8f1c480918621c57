// The structure editor: show and store of every field, the breakdown clearance enabled only in the
// breakdown mode and kept in the others, values from the project kept as they are while typed values are
// brought into the edits' limits, the OK button refusing a text that is no number, captions in both
// languages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/crossing.h"
#include "crossing/editors/editors.h"
#include "crossing/tests/editors/editor_fixture.h"
#include "kit/buttons/bitbtn.h"
#include "kit/flat/flat_edit.h"
#include "kit/flat/flat_spin_edit.h"
#include "kit/labels/label.h"
#include "platform/win/messages.h"

namespace {

using core::TCrossingMode;
using crossing::TFormTower;

// Each number differs from the others, so a value shown in or stored from the wrong edit makes a
// comparison fail.
core::TTower Sample() {
    core::TTower t;
    t.Name = "Road М-7";
    t.Elevation = 104.35;
    t.RequiredClearance = 7.123456789012;  // more digits than the edit shows
    t.AmbientTemp = 15;
    t.Distance = 120.5;
    t.RequiredBreakdownClearance = 5.5;
    t.CalcSag = 3.25;  // a result: no field of the dialog
    return t;
}

class KelvEditorTower : public crossing::test::EditorTest {
protected:
    // The application is passed as the owner, and the tests never free the form themselves. One
    // form serves a whole test, shown again for each case.
    TFormTower* Create() { return ui::NewComponent<TFormTower>(&ui::Application()); }
    // ShowModal returns only when the dialog closes, so the click has to be queued before the
    // call. The step runs inside the open dialog, just before OK. It may capture the caller's
    // locals by reference, because RunOk returns after the dialog has closed.
    ui::TModalResult RunOk(TFormTower* f, std::function<void()> step = {}) {
        h.WhenIdle([f, step] {
            // Calling an empty std::function throws, and a caller with nothing to type passes
            // none.
            if (step) step();
            f->BitBtnOk->Click();
        });
        return f->ShowModal();
    }
};

TEST_F(KelvEditorTower, EveryFieldRoundTripsAndTheBreakdownClearanceIsKeptInEveryMode) {
    TFormTower* f = Create();
    // The same form goes through all three modes, so the breakdown controls must switch on for the
    // second and off again for the third.
    for (TCrossingMode mode :
         {TCrossingMode::cmNormal, TCrossingMode::cmNormalAndBreakdown, TCrossingMode::cmNormalWithInsulators}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const bool breakdown = mode == TCrossingMode::cmNormalAndBreakdown;
        const core::TTower original = Sample();
        f->ShowTower(original, mode);
        EXPECT_EQ(f->Gabarit_IA->GetEnabled(), breakdown);
        EXPECT_EQ(f->LabGabarit_IA->GetEnabled(), breakdown);
        EXPECT_EQ(f->Lab_m4->GetEnabled(), breakdown);
        // These four do not depend on the mode.
        for (ui::TControl* c : std::vector<ui::TControl*>{f->Otmetka, f->Gabarit_IN, f->Temperatura, f->Rasstojanie})
            EXPECT_TRUE(c->GetEnabled()) << c->GetName();
        EXPECT_EQ(f->Otmetka->GetText(), "104.35");
        // 7.123456789012 rounded to nine digits ends in 79, so the text alone no longer holds the
        // value.
        EXPECT_EQ(f->Gabarit_IN->GetText(), "7.12345679");  // nine significant digits shown
        ASSERT_EQ(RunOk(f), ui::mrOk);
        core::TTower back;
        // The dialog has no field for this result. It is set beforehand so that the check below
        // shows StoreTower leaving it alone.
        back.CalcSag = 3.25;
        f->StoreTower(back);
        EXPECT_TRUE(back.Equals(original));
        // Reading the text back would give 7.12345679. The full value survives only if an
        // untouched edit returns the number it was given.
        EXPECT_EQ(back.RequiredClearance, 7.123456789012);  // exact
        EXPECT_EQ(back.RequiredBreakdownClearance, 5.5);
        EXPECT_EQ(back.CalcSag, 3.25);
    }
}

TEST_F(KelvEditorTower, ProjectValuesStayAsTheyAreTypedValuesAreBroughtIntoTheLimits) {
    TFormTower* f = Create();
    core::TTower odd = Sample();
    // Both values lie outside the limits of their edits, and nothing is typed before OK, so they
    // must come back unchanged.
    odd.Elevation = -5;      // below the elevation edit's 0
    odd.AmbientTemp = -120;  // below the temperature edit's -100
    f->ShowTower(odd, TCrossingMode::cmNormal);
    EXPECT_EQ(f->Otmetka->GetText(), "-5");
    EXPECT_EQ(f->Temperatura->GetText(), "-120");
    ASSERT_EQ(RunOk(f), ui::mrOk);
    core::TTower back;
    f->StoreTower(back);
    EXPECT_EQ(back.Elevation, -5);
    EXPECT_EQ(back.AmbientTemp, -120);

    // Typed values: limits 0 … 1 000 000 and -100 … 1000.
    struct Typed {
        // One row is an edit, the text put into it and the number StoreTower must then deliver.
        kit::flat::TFlatSpinEditFloat* edit;
        const char* text;
        double stored;
    };
    // Three rows pass a limit and end on it: -3 becomes 0, 2000000 becomes 1000000, -130 becomes
    // -100. The other two stay as typed: 1000000 lies exactly on the upper limit and 6.25 lies
    // inside.
    const std::vector<Typed> typed = {{f->Otmetka, "-3", 0},          {f->Gabarit_IN, "2000000", 1000000},
                                      {f->Temperatura, "-130", -100}, {f->Rasstojanie, "1000000", 1000000},
                                      {f->Gabarit_IA, "6.25", 6.25}};
    // The last row types into the breakdown clearance, which is enabled only in this mode.
    f->ShowTower(odd, TCrossingMode::cmNormalAndBreakdown);
    ASSERT_EQ(RunOk(f,
                    [&] {
                        for (const Typed& t : typed) t.edit->SetText(t.text);
                        f->Name->SetText("");  // an empty name is accepted
                    }),
              ui::mrOk);
    // The same object still holds the name and the -5 and -120 of the first store, so the checks
    // below also show that old values are overwritten.
    f->StoreTower(back);
    EXPECT_EQ(back.Name, "");
    EXPECT_EQ(back.Elevation, 0);
    EXPECT_EQ(back.RequiredClearance, 1000000);
    EXPECT_EQ(back.AmbientTemp, -100);
    EXPECT_EQ(back.Distance, 1000000);
    EXPECT_EQ(back.RequiredBreakdownClearance, 6.25);
    // Bringing a value into its limits is silent; no message box appears.
    EXPECT_TRUE(h.Services().Boxes().empty());
}

TEST_F(KelvEditorTower, TextThatIsNoNumberIsRefusedAndKept) {
    TFormTower* f = Create();
    f->ShowTower(Sample(), TCrossingMode::cmNormal);
    // The answer is queued before the dialog opens, ready for the error box that the first OK
    // brings up.
    h.Services().Answer(plat::MsgResult::Ok);
    h.WhenIdle([&] {
        f->Name->SetText("Bridge");
        f->Temperatura->SetText("-");  // what a user leaves after starting a negative number
        f->BitBtnOk->Click();
        // A refused OK sets no modal result, so the same ShowModal goes on to the second queued
        // step.
        EXPECT_EQ(f->GetModalResult(), ui::mrNone);
    });
    h.WhenIdle([&] {
        // The refusal must not reset the fields, neither the valid name nor the faulty number.
        EXPECT_EQ(f->Name->GetText(), "Bridge");
        EXPECT_EQ(f->Temperatura->GetText(), "-");
        f->Temperatura->SetText("-5");
        f->BitBtnOk->Click();
    });
    ASSERT_EQ(f->ShowModal(), ui::mrOk);
    // One box in all: the second OK, with -5 in the field, adds none.
    ASSERT_EQ(h.Services().Boxes().size(), 1u);
    EXPECT_EQ(h.Services().Boxes()[0].text, "Error data entry");
    EXPECT_EQ(h.Services().Boxes()[0].icon, plat::MsgIcon::Error);
    core::TTower back;
    f->StoreTower(back);
    EXPECT_EQ(back.Name, "Bridge");
    EXPECT_EQ(back.AmbientTemp, -5);

    // Cancel: result 2.
    f->ShowTower(Sample(), TCrossingMode::cmNormal);
    // The form was last closed with OK, so this also shows that an earlier result does not carry
    // over.
    h.WhenIdle([&] { f->BitBtnCancel->Click(); });
    EXPECT_EQ(f->ShowModal(), ui::mrCancel);
}

// Escape cancels the editor from every field, the number fields (multi-line edits underneath) included,
// and after the "Error data entry" box, which leaves the focus in a number field.
TEST_F(KelvEditorTower, EscapeFromAnyFieldCancels) {
    TFormTower* f = Create();
    std::vector<ui::TWinControl*> fields{f->Name, f->Otmetka, f->Gabarit_IN, f->Temperatura, f->Rasstojanie,
                                         f->Gabarit_IA, f->BitBtnOk};
    for (ui::TWinControl* field : fields) {
        // The breakdown mode enables Gabarit_IA; a disabled control could not take the focus.
        f->ShowTower(Sample(), TCrossingMode::cmNormalAndBreakdown);
        h.WhenIdle([&] {
            field->SetFocus();
            h.Key(ui::win::VK_ESCAPE);
            // The key has to be handled before the result is looked at.
            h.Drain();
            // If Escape fails, Cancel is clicked so that ShowModal returns instead of hanging the
            // test. The result is then mrCancel all the same, so the failure is recorded here by
            // hand.
            if (f->GetModalResult() == ui::mrNone) {
                ADD_FAILURE() << "Escape in " << field->GetName() << " left the editor open";
                f->BitBtnCancel->Click();
            }
        });
        EXPECT_EQ(f->ShowModal(), ui::mrCancel) << field->GetName();
    }
    f->ShowTower(Sample(), TCrossingMode::cmNormal);
    h.Services().Answer(plat::MsgResult::Ok);
    h.WhenIdle([&] {
        f->Temperatura->SetText("1.2.3");
        f->BitBtnOk->Click();
    });
    // No SetFocus here: the key goes wherever the closed error box left the focus.
    h.WhenIdle([&] {
        h.Key(ui::win::VK_ESCAPE);
        h.Drain();
        if (f->GetModalResult() == ui::mrNone) {
            ADD_FAILURE() << "Escape after the error box left the editor open";
            f->BitBtnCancel->Click();
        }
    });
    EXPECT_EQ(f->ShowModal(), ui::mrCancel);
}

TEST_F(KelvEditorTower, CaptionsInBothLanguages) {
    TFormTower* f = Create();
    // Holds a getter instead of a text, because the caption is read anew after each change of
    // language.
    struct Caption {
        std::function<std::string()> get;
        const char *en, *ru;
    };
    // Generic because the form, its labels and its buttons are different types. The control is
    // captured as a pointer, so the getter sees its current caption.
    auto cap = [](auto* control) { return [control] { return control->GetCaption(); }; };
    const std::vector<Caption> captions = {
        {cap(f), "Objects, obstacles", "Соружения, препятствия"},
        {cap(f->LabName), "Name of object,\r\nobstacle:", "Название сооружения,\r\nпрепятствия:"},
        {cap(f->LabHeight), "Height of object:", "Отметка сооружения:"},
        {cap(f->LabClearNorm), "Clearance in normal mode:", "Габарит в нормальном режиме:"},
        {cap(f->LabTemp), "At ambient temperature:", "При температуре воздуха:"},
        {cap(f->LabDist), "Distance from the left support:", "Расстояние от левой опоры:"},
        {cap(f->LabGabarit_IA), "Clearance in breakdown mode:", "Габарит в аварийном режиме:"},
        {cap(f->LabGab), "*Clearance - the minimum required vertical distance",
         "*Габарит - наименьшее требуемое расстояние по вертикали"},
        {cap(f->Lab_m1), "m", "м"},
        {cap(f->Lab_m2), "m", "м"},
        {cap(f->Lab_m3), "m", "м"},
        {cap(f->Lab_m4), "m", "м"},
        {cap(f->BitBtnCancel), "Cancel", "Отмена"},
        {cap(f->BitBtnOk), "OK", "OK"},
        {cap(f->LabDeg), "°С", "°С"},
    };
    // Going back to 0 shows that the English captions are set again, not merely left from the
    // form's creation.
    for (int language : {0, 1, 0}) {
        SCOPED_TRACE(language);
        // Set before ShowTower and ShowModal, so the existing form has to pick up the new language
        // when it is shown.
        core::LanguageIndex = language;
        f->ShowTower(Sample(), TCrossingMode::cmNormal);
        h.WhenIdle([&] { f->BitBtnCancel->Click(); });
        ASSERT_EQ(f->ShowModal(), ui::mrCancel);
        for (std::size_t i = 0; i < captions.size(); ++i)
            EXPECT_EQ(captions[i].get(), language ? captions[i].ru : captions[i].en) << "caption " << i;
    }
}

}  // namespace
