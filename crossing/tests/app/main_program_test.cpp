// The program around the main window: the start-up error message, the windows the main window opens
// without blocking (wire catalogue, wait window) or modally (scale dialog), and the end of the program
// (quit, catalogue written back). The catalogue file is read back by the independent struct reader
// (tools/oracles/catalogue_records.py).
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/help_and_contacts.h"
#include "crossing/climate/climate_frames.h"
#include "crossing/sketch/scale_dialog.h"
#include "kit/flat/flat_spin_edit.h"
#include "crossing/tests/app/main_window_fixture.h"
#include "kit/buttons/bitbtn.h"
#include "kit/buttons/button.h"
#include "kit/labels/label.h"
#include "kit/panels/panel.h"
#include "platform/base/number_text.h"
#include "platform/ui/grids/grids.h"
#include "platform/ui/stdctrls/edits.h"

namespace crossing::test {
namespace {

using KelvMainProgram = MainWindowTest;

TEST_F(KelvMainProgram, AnErrorThatEscapesStartUpIsShownWithTheContactsAndEndsTheProgram) {
    for (const int language : {0, 1}) {
        core::LanguageIndex = language;
        h.Services().Answer(plat::MsgResult::Ok);
        const int rc = RunKelvarin([] { throw std::runtime_error("no host"); });
        EXPECT_EQ(rc, 1);
        const std::string text = h.Services().Boxes().back().text;
        EXPECT_EQ(text, std::string(language == 0 ? "Program error." : "Ошибка в работе программы.") +
                            core::ContactDevelopersText());
        EXPECT_EQ(text.find(language == 0 ? "Program error.\r\n\r\n" : "программы.\r\n\r\n") != std::string::npos, true);
        EXPECT_EQ(h.Services().Boxes().back().icon, plat::MsgIcon::None);
    }
}

TEST_F(KelvMainProgram, TheWaitWindowShowsItsTextAndTheLanguagesWord) {
    TFormMain& m = Start(1);
    TFormWait& wait = *m.Windows.Wait;
    {
        WaitScope scope(wait, "Вывод в Excel");
        EXPECT_TRUE(wait.GetVisible());
        EXPECT_EQ(wait.GetCaption(), "Ждите...");
        EXPECT_EQ(wait.Panel->GetCaption(), "Вывод в Excel");
        EXPECT_EQ(wait.GetClientWidth(), 223);
        EXPECT_EQ(wait.GetClientHeight(), 49);
    }
    EXPECT_FALSE(wait.GetVisible());
}

TEST_F(KelvMainProgram, WiresEnteredInTheCatalogueAreWrittenWhenTheProgramEnds) {
    std::filesystem::remove(programFolder + "base_provod.dat");  // no catalogue anywhere
    TFormMain& m = Start();
    Run(m.ActWiresGuide);
    TFormWiresBase& wires = *m.Windows.Wires;
    ASSERT_TRUE(wires.GetVisible());
    EXPECT_FALSE(wires.SelectMode);
    EXPECT_TRUE(m.GetEnabled());  // shown without blocking
    h.WhenIdle([&] {
        TFormWiresEdit* e = wires.WiresEdit();
        e->Name->SetText("ПС 50");
        e->Diam->SetText("9.2");
        e->Sech->SetText("48.6");
        e->PNag->SetText("0.417");
        e->Modl->SetText("20000");
        e->Koef->SetText("0.000012");
        e->BitBtnOk->Click();
    });
    wires.BitBtnCreate->Click();

    // Quit: no project change, so only the question; Yes ends the program.
    h.Services().Answer(plat::MsgResult::Yes);
    m.Close();
    ui::Application().ProcessMessages();
    EXPECT_TRUE(ui::Application().Terminated());
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Are you sure you would like to quit the program?"}));
    const kvtest::ProcessResult r = kvtest::RunOracle("catalogue_records.py", {"read", dataFolder + "base_provod.dat"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::vector<std::string> names;
    while (std::getline(lines, line)) {
        const std::size_t start = line.find('\t') + 1;  // after the group
        names.push_back(line.substr(start, line.find('\t', start) - start));
    }
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], "ПС 50");
}

TEST_F(KelvMainProgram, TheSketchActionShowsTheScaleDialogOnlyWithCrossings) {
    TFormMain& m = Start();
    m.Lab3->Click();
    Run(m.ActCad);  // no crossings: nothing is shown
    EXPECT_EQ(h.IdleCalls(), 0);
    h.Services().AnswerFile(kvtest::SourceFile("core/tests/data/project_v34.kvr"));
    Run(m.ActProjectOpen);
    bool shown = false;
    h.WhenIdle([&] {
        shown = m.Windows.Mashtab->GetVisible();
        m.Windows.Mashtab->ButtonClose->Click();
    });
    Run(m.ActCad);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(m.Windows.Mashtab->GetVisible());
    // Run: the dialog's run handler is the main window's export of the selected crossing.
    m.Grid1->SetRow(1);
    const std::string out = dir.File("sketch.dxf");
    h.Services().AnswerFile(out);
    h.WhenIdle([&] { m.Windows.Mashtab->ButtonRun->Click(); });
    Run(m.ActCad);
    EXPECT_EQ(h.Services().FileRequests().back().fileName, "project_v34(2).dxf");
    EXPECT_TRUE(plat::FileExists(out));
    EXPECT_EQ(h.Services().Opened().back(), out);
    EXPECT_FALSE(m.Windows.Wait->GetVisible());
    // The scales of the calculation and the sketch are the dialog's.
    EXPECT_EQ(m.HorizontalScale(), m.Windows.Mashtab->HorizontalScale());
    EXPECT_EQ(m.VerticalScale(), m.Windows.Mashtab->VerticalScale());
}

TEST_F(KelvMainProgram, ExitClosesTheMainWindowAfterTheQuestion) {
    TFormMain& m = Start();
    h.Services().Answer(plat::MsgResult::No);
    Run(m.ActExit);
    ui::Application().ProcessMessages();
    EXPECT_FALSE(ui::Application().Terminated());
    h.Services().Answer(plat::MsgResult::Yes);
    Run(m.ActExit);
    ui::Application().ProcessMessages();
    EXPECT_TRUE(ui::Application().Terminated());
    EXPECT_EQ(h.Services().Boxes().size(), 2u);
}

}  // namespace
}  // namespace crossing::test

namespace crossing::test {
namespace {

TEST_F(KelvMainProgram, TheReportActionsWriteTheWorkbookChosenAndOpenIt) {
    TFormMain& m = Start();
    h.Services().AnswerFile(kvtest::SourceFile("core/tests/data/project_v34.kvr"));
    Run(m.ActProjectOpen);
    // Keep the crossing whose wire is in the catalogue: the checks pass, the report runs.
    m.CurrentProject().Crossings.Delete(1);
    // The program folder with the templates the build lays beside the program.
    std::filesystem::create_directories(programFolder + "Forms");
    for (const char* name : {"FormCross_en.xls", "FormCrossRoll_en.xls"})
        std::filesystem::copy_file(kvtest::SourceFile(std::string("crossing/templates/") + name),
                                   programFolder + "Forms/" + name);
    m.ExeFolder = programFolder;
    for (ui::TAction* a : {m.ActCalcProject, m.ActCalcVedomost}) {
        const std::string out = dir.File(a == m.ActCalcProject ? "calc.xls" : "register.xls");
        h.Services().AnswerFile(out);
        h.Services().dialogs->answers.assign(8, plat::MsgResult::Yes);  // whatever the calculation asks
        Run(a);
        h.Services().dialogs->answers.clear();
        EXPECT_TRUE(plat::FileExists(out)) << out;
        ASSERT_FALSE(h.Services().Opened().empty());
        EXPECT_EQ(h.Services().Opened().back(), out);
        EXPECT_EQ(h.Services().FileRequests().back().filter, "Excel file(*.xls)|*.xls");
        EXPECT_FALSE(m.Windows.Wait->GetVisible());
    }
    // The calculation used the catalogue's wire of the crossing.
    EXPECT_EQ(m.CurrentWire().Name, m.CurrentProject().Crossings.GetItem(0).WireMark);
}

TEST_F(KelvMainProgram, AClimateImportShowsOnThePagesAndCountsAsAChange) {
    TFormMain& m = Start();
    const std::string file = dir.File("line.bnh");
    plat::WriteFileText(file, "Line 35 kV\r\n-6\r\n-2\r\n17\r\n-45\r\n36\r\n3\r\n12\r\n29\r\n20\r\n"
                              "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n1.1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n");
    m.Lab3->Click();  // shown on the climate pages even while the crossings page is active
    h.Services().AnswerFile(file);
    Run(m.ActImportFromBrannok);
    EXPECT_EQ(m.CurrentProject().Klimat.TempMin, -45);
    EXPECT_EQ(m.FrameKlimat->TMin->GetValue(), -45);
    EXPECT_DOUBLE_EQ(static_cast<double>(m.FrameKlimatKoef->V_Otv->GetValue()), 1.1);
    EXPECT_FALSE(m.CurrentProject().Equals(m.SavedProject()));
    // So closing offers to save it.
    AnswerPrompt(false);
    h.Services().Answer(plat::MsgResult::No);
    EXPECT_FALSE(m.CloseQuery());
    EXPECT_EQ(promptTexts.size(), 1u);
}

}  // namespace
}  // namespace crossing::test
