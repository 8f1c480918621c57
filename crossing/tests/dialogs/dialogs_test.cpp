// The language and unit-system dialogs driven as a user does (scripted clicks in their modal loops):
// what they store in the settings, what they open on, and their captions in both languages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "crossing/dialogs/units_dialog.h"
#include "crossing/tests/climate/window_fixture.h"
#include "platform/objects/lists.h"
#include "platform/ui/stdctrls/buttons.h"
#include "platform/ui/stdctrls/groupbox.h"
#include "platform/ui/stdctrls/label.h"
#include "platform/ui/stdctrls/listboxes.h"
#include "shared_dialogs/language_dialog.h"

namespace crossing::test {
namespace {

using shared_dialogs::TLanguageDialog;
using KelvDialogsLanguage = WindowTest;
using KelvDialogsUnits = WindowTest;

const char* const kTensionDaN_en = "Tension, daN/мм2.   Stress, daN.   Modulus of elasticity, daN/mm2.";
const char* const kTensionDaN_ru = "Напряжения, даН/мм2.   Тяжения, даН.   Модуль упругости, даН/мм2.";
const char* const kTensionN_en = "Tension, N/мм2.   Stress, kN.   Modulus of elasticity, kN/mm2.";
const char* const kTensionN_ru = "Напряжения, Н/мм2.   Тяжения, кН.   Модуль упругости, кН/мм2.";

TEST_F(KelvDialogsLanguage, FixedCaptionsAndRussianPreselectedWhateverTheCurrentLanguage) {
    core::SetLanguage(0);
    auto* dlg = ui::Application().CreateForm<TLanguageDialog>();
    EXPECT_EQ(dlg->GetCaption(), "Язык (Language)");
    EXPECT_EQ(dlg->Label3->GetCaption(), "Язык (Language)");
    EXPECT_EQ(dlg->OKBtn->GetCaption(), "OK");
    EXPECT_EQ(dlg->CancelBtn->GetCaption(), "Cancel");
    ASSERT_EQ(dlg->cbxLanguage->GetItems()->Count(), 2);
    EXPECT_EQ(dlg->cbxLanguage->GetItems()->Get(0), "English");
    EXPECT_EQ(dlg->cbxLanguage->GetItems()->Get(1), "Russian (Русский)");
    EXPECT_EQ(dlg->cbxLanguage->GetStyle(), ui::csDropDownList);
    // The interface is English, yet the dialog offers Russian; OK takes it.
    EXPECT_EQ(dlg->cbxLanguage->GetItemIndex(), 1);
    h.WhenIdle([&] { h.Click(dlg->OKBtn->Handle(), 5, 5); });
    EXPECT_EQ(dlg->ShowModal(), ui::mrOk);
    EXPECT_EQ(core::LanguageIndex, 1);
    EXPECT_EQ(Stored("Language"), "1");
    // The captions are not translated.
    EXPECT_EQ(dlg->GetCaption(), "Язык (Language)");
    EXPECT_EQ(dlg->CancelBtn->GetCaption(), "Cancel");
}

TEST_F(KelvDialogsLanguage, OkStoresTheChosenItemCancelNothingAndTheDialogKeepsTheLastChoice) {
    ASSERT_EQ(Stored("Language"), "1");
    auto* dlg = ui::Application().CreateForm<TLanguageDialog>();
    // Choose English and press OK.
    h.WhenIdle([&] {
        dlg->cbxLanguage->SetItemIndex(0);
        h.Click(dlg->OKBtn->Handle(), 5, 5);
    });
    EXPECT_EQ(dlg->ShowModal(), ui::mrOk);
    EXPECT_EQ(Stored("Language"), "0");
    EXPECT_TRUE(core::IsEnglish());
    // A later start (either program) reads English.
    Start();
    EXPECT_TRUE(core::IsEnglish());
    // Opened again in this run, it shows English; choosing Russian and cancelling stores nothing.
    h.WhenIdle([&] {
        EXPECT_EQ(dlg->cbxLanguage->GetItemIndex(), 0);
        dlg->cbxLanguage->SetItemIndex(1);
        h.Click(dlg->CancelBtn->Handle(), 5, 5);
    });
    EXPECT_EQ(dlg->ShowModal(), ui::mrCancel);
    EXPECT_EQ(Stored("Language"), "0");
    EXPECT_TRUE(core::IsEnglish());
    // Enter in the list is OK (the default button), Esc is Cancel.
    h.WhenIdle([&] {
        dlg->cbxLanguage->SetFocus();
        h.Key(ui::win::VK_RETURN);
    });
    EXPECT_EQ(dlg->ShowModal(), ui::mrOk);
    EXPECT_EQ(Stored("Language"), "1");
    EXPECT_FALSE(core::IsEnglish());
    h.WhenIdle([&] {
        dlg->cbxLanguage->SetItemIndex(0);
        h.Key(ui::win::VK_ESCAPE);
    });
    EXPECT_EQ(dlg->ShowModal(), ui::mrCancel);
    EXPECT_EQ(Stored("Language"), "1");
}

TEST_F(KelvDialogsUnits, CaptionsAndItemsInBothLanguages) {
    auto* dlg = ui::Application().CreateForm<TFormUnitsDlg>();
    for (int language : {0, 1}) {
        SCOPED_TRACE("language " + std::to_string(language));
        UseLanguage(language);
        h.WhenIdle([&] { h.Click(dlg->CancelBtn->Handle(), 5, 5); });
        EXPECT_EQ(dlg->ShowModal(), ui::mrCancel);
        const bool en = language == 0;
        EXPECT_EQ(dlg->GetCaption(), en ? "Units" : "Единицы измерения");
        EXPECT_EQ(dlg->rgUnits->GetCaption(), en ? "Units" : "Единицы измерения");
        ASSERT_EQ(dlg->rgUnits->GetItems()->Count(), 2);
        EXPECT_EQ(dlg->rgUnits->GetItems()->Get(0), en ? kTensionDaN_en : kTensionDaN_ru);
        EXPECT_EQ(dlg->rgUnits->GetItems()->Get(1), en ? kTensionN_en : kTensionN_ru);
        ASSERT_EQ(dlg->rgUnits->ButtonCount(), 2);
        EXPECT_EQ(dlg->rgUnits->Buttons(1)->GetCaption(), en ? kTensionN_en : kTensionN_ru);
        EXPECT_EQ(dlg->CancelBtn->GetCaption(), en ? "Cancel" : "Отмена");
        EXPECT_EQ(dlg->OKBtn->GetCaption(), "OK");
    }
}

TEST_F(KelvDialogsUnits, OkStoresTheUnitSystemWithItsFactorsAndCancelChangesNothing) {
    ASSERT_EQ(Stored("Units"), "0");
    auto* dlg = ui::Application().CreateForm<TFormUnitsDlg>();
    h.WhenIdle([&] {
        EXPECT_EQ(dlg->rgUnits->GetItemIndex(), 0);
        h.Click(dlg->rgUnits->Buttons(1)->Handle(), 3, 3);
        h.Drain();
        h.Click(dlg->OKBtn->Handle(), 5, 5);
    });
    EXPECT_EQ(dlg->ShowModal(), ui::mrOk);
    EXPECT_EQ(Stored("Units"), "1");
    EXPECT_EQ(core::UnitSystem, 1);
    EXPECT_EQ(core::ForceFactor(), 0.01);
    EXPECT_EQ(core::StressFactor(), 10.0);
    // It opens on the stored value; Cancel after choosing the other item keeps everything.
    h.WhenIdle([&] {
        EXPECT_EQ(dlg->rgUnits->GetItemIndex(), 1);
        dlg->rgUnits->SetItemIndex(0);
        h.Click(dlg->CancelBtn->Handle(), 5, 5);
    });
    EXPECT_EQ(dlg->ShowModal(), ui::mrCancel);
    EXPECT_EQ(Stored("Units"), "1");
    EXPECT_EQ(core::ForceFactor(), 0.01);
    // Back to daN.
    h.WhenIdle([&] {
        EXPECT_EQ(dlg->rgUnits->GetItemIndex(), 1);
        dlg->rgUnits->Buttons(0)->SetFocus();  // the focus checks the button
        h.Drain();
        EXPECT_EQ(dlg->rgUnits->GetItemIndex(), 0);
        h.Key(ui::win::VK_RETURN);
    });
    EXPECT_EQ(dlg->ShowModal(), ui::mrOk);
    EXPECT_EQ(Stored("Units"), "0");
    EXPECT_EQ(core::UnitSystem, 0);
    EXPECT_EQ(core::ForceFactor(), 1.0);
    EXPECT_EQ(core::StressFactor(), 1.0);
}

// The dialog opens on the unit system in force for the run, whatever the store holds: a value another
// instance stored behind the program, or the earlier one a store that cannot be written kept. OK then
// keeps the run's system; it never switches the run to one the user did not choose.
TEST_F(KelvDialogsUnits, OpensOnTheUnitSystemInForceForTheRun) {
    auto* dlg = ui::Application().CreateForm<TFormUnitsDlg>();
    // Another running instance switched to kN meanwhile.
    Store("Units", 1);
    h.WhenIdle([&] {
        EXPECT_EQ(dlg->rgUnits->GetItemIndex(), 0);
        h.Click(dlg->CancelBtn->Handle(), 5, 5);
    });
    EXPECT_EQ(dlg->ShowModal(), ui::mrCancel);
    EXPECT_EQ(core::UnitSystem, 0);
    EXPECT_EQ(core::ForceFactor(), 1.0);
    EXPECT_EQ(Stored("Units"), "1");

    // A store that cannot be written (a file where its folder goes): the change to kN holds for the run
    // and is said; the store still reads daN.
    std::filesystem::remove_all(dir.File("orvane"));
    { std::ofstream(dir.File("orvane")) << "not a folder"; }
    h.Services().Answer(plat::MsgResult::Ok);
    h.WhenIdle([&] {
        h.Click(dlg->rgUnits->Buttons(1)->Handle(), 3, 3);
        h.Drain();
        h.Click(dlg->OKBtn->Handle(), 5, 5);
    });
    EXPECT_EQ(dlg->ShowModal(), ui::mrOk);
    EXPECT_EQ(core::UnitSystem, 1);
    ASSERT_EQ(h.Services().Boxes().size(), 1u);
    EXPECT_EQ(Stored("Units"), std::nullopt);
    // Opened again: kN, as in force; OK keeps kN (and says again that it cannot be kept).
    h.Services().Answer(plat::MsgResult::Ok);
    h.WhenIdle([&] {
        EXPECT_EQ(dlg->rgUnits->GetItemIndex(), 1);
        h.Click(dlg->OKBtn->Handle(), 5, 5);
    });
    EXPECT_EQ(dlg->ShowModal(), ui::mrOk);
    EXPECT_EQ(core::UnitSystem, 1);
    EXPECT_EQ(core::ForceFactor(), 0.01);
    EXPECT_EQ(core::StressFactor(), 10.0);
    EXPECT_EQ(h.Services().Boxes().size(), 2u);
}

}  // namespace
}  // namespace crossing::test
