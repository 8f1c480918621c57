// The main window driven headless as an engineer drives it: the first run, open and save of a
// hand-written project file, the prompt for unsaved changes at New, Open and closing, a damaged file,
// the report checks, the climate pages, the language and unit switches with every caption of the
// window, help and About. Expected texts are those the program's description gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text_helpers.h"
#include "crossing/climate/climate_frames.h"
#include "crossing/dialogs/units_dialog.h"
#include "crossing/tests/app/main_window_fixture.h"
#include "kit/flat/flat_spin_edit.h"
#include "kit/labels/label.h"
#include "kit/panels/groupbox.h"
#include "kit/panels/panel.h"
#include "platform/ui/dialogs_std/std_dialogs.h"
#include "kit/tabs/page_control.h"
#include "kit/toolbar/tool_button.h"
#include "kit/toolbar/toolbar.h"
#include "platform/base/folders.h"
#include "platform/ui/grids/grids.h"
#include "platform/ui/menus/menus.h"
#include "platform/ui/stdctrls/buttons.h"
#include "platform/ui/stdctrls/listboxes.h"
#include "platform/ui/stdctrls/groupbox.h"
#include "platform/ui/stdctrls/label.h"
#include "shared_dialogs/about_form.h"
#include "shared_dialogs/language_dialog.h"

namespace crossing::test {
namespace {

std::string Fixture() { return kvtest::SourceFile("core/tests/data/project_v34.kvr"); }

struct Caption {
    const char* what;
    std::function<std::string(TFormMain&)> read;
    const char* english;
    const char* russian;
};

// Every caption the main window sets, as the description gives it in both languages.
std::vector<Caption> Captions() {
    auto action = [](ui::TAction* TFormMain::*a) {
        return [a](TFormMain& m) { return (m.*a)->GetCaption(); };
    };
    auto hint = [](ui::TAction* TFormMain::*a) { return [a](TFormMain& m) { return (m.*a)->GetHint(); }; };
    return {
        {"window", [](TFormMain& m) { return m.GetCaption(); }, "Kelvarin - Сalculation of crossings.",
         "Kelvarin - Расчёт пересечений."},
        {"status bar", [](TFormMain& m) { return m.PahelStatusBar->GetCaption(); },
         "   Morvel - designing OHL, FOCL-OHL, FOCL.", "   Morvel - проектирование ВЛ, ВОЛС ВЛ, ВОЛС."},
        {"MI_Project", [](TFormMain& m) { return m.MI_Project->GetCaption(); }, "Project", "Проект"},
        {"MI_Crossing", [](TFormMain& m) { return m.MI_Crossing->GetCaption(); }, "Crossing", "Пересечение"},
        {"MI_Objects", [](TFormMain& m) { return m.MI_Objects->GetCaption(); }, "Objects, obstacles",
         "Соружения, препятствия"},
        {"MI_CAD", [](TFormMain& m) { return m.MI_CAD->GetCaption(); }, "Cad", "Cad"},
        {"MI_Calculation", [](TFormMain& m) { return m.MI_Calculation->GetCaption(); }, "Calculation", "Расчёт"},
        {"MI_Setting", [](TFormMain& m) { return m.MI_Setting->GetCaption(); }, "Setting", "Настройки"},
        {"MI_Help", [](TFormMain& m) { return m.MI_Help->GetCaption(); }, "Help", "Помощь"},
        {"ActProjectNew", action(&TFormMain::ActProjectNew), "New project", "Новый проект"},
        {"ActProjectNew hint", hint(&TFormMain::ActProjectNew), "New project", "Новый проект"},
        {"ActProjectOpen", action(&TFormMain::ActProjectOpen), "Open project", "Открыть проект"},
        {"ActProjectSave", action(&TFormMain::ActProjectSave), "Save project", "Сохранить проект"},
        {"ActProjectSaveAs", action(&TFormMain::ActProjectSaveAs), "Save project as ...",
         "Сохранить проект как ..."},
        {"ActImportFromBrannok", action(&TFormMain::ActImportFromBrannok),
         "Climatic parameters and reliability coefficients from Brannok",
         "Климатические параметры и коэффициенты надежности из Brannok"},
        {"ActWiresGuide", action(&TFormMain::ActWiresGuide), "Reference catalog on wires, cables, cords",
         "Справочник проводов, кабелей, тросов"},
        {"ActExit", action(&TFormMain::ActExit), "Quit", "Выход"},
        {"ActIntersectCreate", action(&TFormMain::ActIntersectCreate), "Add", "Добавить"},
        {"ActIntersectEdit", action(&TFormMain::ActIntersectEdit), "Edit", "Изменить"},
        {"ActIntersectInsert", action(&TFormMain::ActIntersectInsert), "Paste", "Вставить"},
        {"ActIntersectDelete", action(&TFormMain::ActIntersectDelete), "Delete", "Удалить"},
        {"ActTowerCreate", action(&TFormMain::ActTowerCreate), "Add", "Добавить"},
        {"ActTowerEdit", action(&TFormMain::ActTowerEdit), "Edit", "Изменить"},
        {"ActTowerInsert", action(&TFormMain::ActTowerInsert), "Paste", "Вставить"},
        {"ActTowerDelete", action(&TFormMain::ActTowerDelete), "Delete", "Удалить"},
        {"ActCad", action(&TFormMain::ActCad), "Cossing's draft in Cad", "Эскиз пересечений в Cad"},
        {"ActCalcProject", action(&TFormMain::ActCalcProject), "Calculation", "Расчёт"},
        {"ActCalcVedomost", action(&TFormMain::ActCalcVedomost), "Crossings register", "Ведомость пересечений"},
        {"ActSettingLanguage", action(&TFormMain::ActSettingLanguage), "Language(Язык)", "Language(Язык)"},
        {"ActUnits", action(&TFormMain::ActUnits), "Units", "Единицы измерения"},
        {"ActAbout", action(&TFormMain::ActAbout), "About Program", "О программе"},
        {"ActHelp", action(&TFormMain::ActHelp), "Help", "Помощь"},
        {"Lab1", [](TFormMain& m) { return m.Lab1->GetCaption(); }, "Climatic conditions", "Климатические условия"},
        {"Lab2", [](TFormMain& m) { return m.Lab2->GetCaption(); },
         "Climatic parameters\r\nspecification.\r\nReliability coefficients",
         "Уточнение климатических\r\nпараметров.\r\nКоэффициенты надежности"},
        {"Lab3", [](TFormMain& m) { return m.Lab3->GetCaption(); }, "Crossings.\r\nObjects, obstacles",
         "Пересечения.\r\nсооружения, препятствия"},
        {"PanelCrossing", [](TFormMain& m) { return m.PanelCrossing->GetCaption(); }, "Crossing", "Пересечение"},
        {"PanelObjects", [](TFormMain& m) { return m.PanelObjects->GetCaption(); }, "Objects, obstacles",
         "Соружения, препятствия"},
    };
}

void ExpectCaptions(TFormMain& m, bool english) {
    for (const Caption& c : Captions()) EXPECT_EQ(c.read(m), english ? c.english : c.russian) << c.what;
}

using KelvMainStart = MainWindowTest;

TEST_F(KelvMainStart, FirstRunStoresTheSettingsSeedsTheCatalogueAndShowsTheClimatePage) {
    TFormMain& m = Start(-1);  // nothing stored: the settings of a first run
    EXPECT_EQ(Stored("Language"), "1");
    EXPECT_EQ(Stored("Units"), "0");
    EXPECT_EQ(ui::Application().GetTitle(), "Kelvarin");
    EXPECT_EQ(ui::Application().GetHelpFile(), "RERUZID.hlp");
    ExpectCaptions(m, false);
    EXPECT_EQ(m.PanelProjectName->GetCaption(), "");
    // The catalogue: the shipped seed copied into the data folder.
    EXPECT_EQ(plat::ReadFileText(dataFolder + "base_provod.dat"), plat::ReadFileText(programFolder + "base_provod.dat"));
    EXPECT_GT(core::WiresCatalogue().Count(), 0);
    // The first page, its label highlighted, the folders of the program.
    EXPECT_EQ(m.PageControl->GetActivePageIndex(), 0);
    EXPECT_EQ(m.CurrentNavLabel, m.Lab1);
    EXPECT_EQ(m.PanelTitle->GetCaption(), "Климатические условия");
    EXPECT_EQ(m.Lab1->GetColor(), ui::TColor(0x00EED5C5));
    EXPECT_EQ(m.Lab2->GetColor(), gdi::clBtnFace);
    EXPECT_EQ(m.ExeFolder, plat::ProgramFolder() + "/");
    EXPECT_EQ(m.ProjectsFolder, m.ExeFolder + "Projects/");
    EXPECT_EQ(m.OpenProject->GetInitialDir(), m.ProjectsFolder);
    // The window opens at least as wide as its form says, wider where the toolbar needs it: every button
    // of the main toolbar shows, none is left to the chevron.
    EXPECT_GE(m.GetWidth(), 767);
    EXPECT_LE(m.GetWidth(), ui::Screen().MonitorFromWindow(m.Handle()).WorkareaRect.Width());
    EXPECT_EQ(m.GetHeight(), 575);
    EXPECT_FALSE(m.ToolBarMain->GetShowChevron() && m.ToolBarMain->Chevron() && m.ToolBarMain->Chevron()->GetVisible());
    for (int i = 0; i < m.ToolBarMain->ControlCount(); ++i) {
        if (auto* b = dynamic_cast<kit::TQzToolButton*>(m.ToolBarMain->Controls(i))) {
            EXPECT_LE(b->GetLeft() + b->GetWidth(), m.ToolBarMain->GetClientWidth()) << b->GetName();
        }
    }
    EXPECT_TRUE(h.Services().Boxes().empty());
}

TEST_F(KelvMainStart, PagesTitlesAndTheActionTable) {
    TFormMain& m = Start();
    struct Page {
        kit::TQzLabel* TFormMain::*label;
        int index;
        const char* title;
    };
    // No crossings: only "add crossing" is enabled, whatever the page; the sketch only on the crossings.
    for (const Page p : {Page{&TFormMain::Lab2, 1, "Climatic parameters specification.\r\nReliability coefficients"},
                         Page{&TFormMain::Lab3, 2, ""}, Page{&TFormMain::Lab1, 0, "Climatic conditions"}}) {
        (m.*p.label)->Click();
        EXPECT_EQ(m.PageControl->GetActivePageIndex(), p.index);
        EXPECT_EQ(m.PanelTitle->GetCaption(), p.title);
        EXPECT_EQ(m.ActCad->GetEnabled(), p.index == 2);
        EXPECT_EQ((m.*p.label)->GetFlatColor(), gdi::clHighlight);
        EXPECT_TRUE(m.ActIntersectCreate->GetEnabled());
        EXPECT_FALSE(m.ActIntersectEdit->GetEnabled());
        EXPECT_FALSE(m.ActTowerCreate->GetEnabled());
    }
    // The fixture: crossing 1 has two structures; a project with crossings on a climate page keeps the
    // sketch disabled.
    h.Services().AnswerFile(Fixture());
    Run(m.ActProjectOpen);
    EXPECT_FALSE(m.ActCad->GetEnabled());
    EXPECT_TRUE(m.ActIntersectEdit->GetEnabled());
    EXPECT_TRUE(m.ActIntersectDelete->GetEnabled());
    EXPECT_TRUE(m.ActIntersectInsert->GetEnabled());
    EXPECT_TRUE(m.ActTowerCreate->GetEnabled());
    EXPECT_TRUE(m.ActTowerEdit->GetEnabled());
    m.Lab3->Click();
    EXPECT_TRUE(m.ActCad->GetEnabled());
}

using KelvMainFiles = MainWindowTest;

TEST_F(KelvMainFiles, OpenThenSaveAsWritesTheHandWrittenFileByteForByte) {
    TFormMain& m = Start();
    h.Services().AnswerFile(Fixture());
    Run(m.ActProjectOpen);
    ASSERT_EQ(h.Services().FileRequests().size(), 1u);
    const plat::FileDialogRequest& open = h.Services().FileRequests()[0];
    EXPECT_EQ(open.kind, plat::FileDialogRequest::Open);
    EXPECT_EQ(open.fileName, "*.kvr");
    EXPECT_EQ(open.filter, "*.kvr|*.kvr");
    EXPECT_EQ(open.defaultExt, "kvr");
    EXPECT_EQ(open.initialDir, m.ProjectsFolder);
    EXPECT_EQ(m.ProjectPath, Fixture());
    EXPECT_EQ(m.PanelProjectName->GetCaption(), "Project: project_v34");
    EXPECT_EQ(m.Grid1->GetRowCount(), 2);
    EXPECT_EQ(m.Grid1->Cells(0, 0), "Crossing №Пересечение 1");
    EXPECT_EQ(m.Grid1->Cells(0, 1), "Crossing №ВОЛС-2, пролет 5,5");
    EXPECT_EQ(m.Grid2->Cells(0, 1), "ЛЭП 10 кВ; опора №5");
    EXPECT_TRUE(m.CurrentProject().Equals(m.SavedProject()));

    // Save As to a name with two points: the file holds the same bytes, the panel shows the name up to
    // its first point, the box names the full path.
    const std::string out = dir.File("a.b.kvr");
    h.Services().AnswerFile(out);
    h.Services().Answer(plat::MsgResult::Ok);
    Run(m.ActProjectSaveAs);
    ASSERT_EQ(h.Services().FileRequests().size(), 2u);
    EXPECT_EQ(h.Services().FileRequests()[1].kind, plat::FileDialogRequest::Save);
    EXPECT_EQ(h.Services().FileRequests()[1].fileName, Fixture());
    EXPECT_EQ(h.Services().FileRequests()[1].defaultExt, "kvr");
    EXPECT_EQ(plat::ReadFileText(out), plat::ReadFileText(Fixture()));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"File " + out + " is successfully saved."}));
    EXPECT_EQ(m.ProjectPath, out);
    EXPECT_EQ(m.PanelProjectName->GetCaption(), "Project: a");

    // Save writes to the project's file without a dialog.
    std::filesystem::remove(out);
    h.Services().Answer(plat::MsgResult::Ok);
    Run(m.ActProjectSave);
    EXPECT_EQ(h.Services().FileRequests().size(), 2u);
    EXPECT_EQ(plat::ReadFileText(out), plat::ReadFileText(Fixture()));
}

TEST_F(KelvMainFiles, ANameTypedWithoutExtensionIsSavedAsKvr) {
    TFormMain& m = Start();
    // What the file dialog does with the default extension the window gives it.
    ASSERT_EQ(m.SaveProject->GetDefaultExt(), "kvr");
    h.Services().AnswerFile(dir.File("line"));
    h.Services().Answer(plat::MsgResult::Ok);
    Run(m.ActProjectSave);
    EXPECT_TRUE(plat::FileExists(dir.File("line.kvr")));
    EXPECT_EQ(m.ProjectPath, dir.File("line.kvr"));
}

TEST_F(KelvMainFiles, ADamagedFileLeavesTheOpenProjectAndItsPathAndSaveWritesTheOldProject) {
    TFormMain& m = Start();
    const std::string path = dir.File("work.kvr");
    plat::WriteFileText(path, plat::ReadFileText(Fixture()));
    h.Services().AnswerFile(path);
    Run(m.ActProjectOpen);
    ASSERT_EQ(m.ProjectPath, path);

    // A file whose second crossing breaks off in a number that does not convert.
    std::string damaged = plat::ReadFileText(Fixture());
    damaged = damaged.substr(0, damaged.find("0;1500")) + "zero;1500\r\n";
    const std::string bad = dir.File("damaged.kvr");
    plat::WriteFileText(bad, damaged);
    h.Services().AnswerFile(bad);
    h.Services().Answer(plat::MsgResult::Ok);  // the error box
    Run(m.ActProjectOpen);
    ASSERT_EQ(h.Services().Boxes().size(), 1u);
    // The box names the file and the line.
    EXPECT_EQ(h.Services().Boxes()[0].text.find("The project file \"" + bad + "\" cannot be read. Line "), 0u)
        << h.Services().Boxes()[0].text;
    EXPECT_EQ(m.ProjectPath, path);
    EXPECT_EQ(m.PanelProjectName->GetCaption(), "Project: work");
    EXPECT_EQ(m.CurrentProject().Crossings.Count(), 2);
    EXPECT_EQ(m.Grid1->GetRowCount(), 2);
    EXPECT_TRUE(m.CurrentProject().Equals(m.SavedProject()));

    // Save writes the project that was open, to its own file.
    plat::WriteFileText(path, "");
    h.Services().Answer(plat::MsgResult::Ok);
    Run(m.ActProjectSave);
    EXPECT_EQ(plat::ReadFileText(path), plat::ReadFileText(Fixture()));
    EXPECT_EQ(plat::ReadFileText(bad), damaged);
}

TEST_F(KelvMainFiles, AFailedSaveKeepsTheOldFileAndThePath) {
    TFormMain& m = Start();
    h.Services().AnswerFile(Fixture());
    Run(m.ActProjectOpen);
    // A folder that does not exist cannot take the file: the error is shown, nothing else changes.
    h.Services().AnswerFile(dir.File("missing/x.kvr"));
    h.Services().Answer(plat::MsgResult::Ok);
    Run(m.ActProjectSaveAs);
    ASSERT_EQ(h.Services().Boxes().size(), 1u);
    EXPECT_EQ(h.Services().Boxes()[0].text.find("successfully"), std::string::npos);
    EXPECT_EQ(m.ProjectPath, Fixture());
    EXPECT_EQ(m.PanelProjectName->GetCaption(), "Project: project_v34");
}

using KelvMainPrompt = MainWindowTest;

// The prompt for unsaved changes at New, Open and closing, as a table of what is changed, what the user
// answers and what must follow.
TEST_F(KelvMainPrompt, NewOpenAndCloseWithAndWithoutChanges) {
    struct Case {
        const char* name;
        bool change;
        int prompt;          // -1 no prompt expected, 0 Cancel, 1 OK
        int saveDialog;      // -1 none expected, 0 cancelled, 1 a file chosen
        bool projectCleared; // after New
    };
    const Case cases[] = {
        {"no change", false, -1, -1, true},
        {"change, Cancel", true, 0, -1, true},
        {"change, OK, save dialog cancelled", true, 1, 0, false},
        {"change, OK, file chosen", true, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFormMain& m = Start();
        h.Services().dialogs->calls.clear();
        h.Services().files->calls.clear();
        promptTexts.clear();
        if (c.change) m.FrameKlimat->Tols->SetValue(7.5);  // typed on the climate page
        if (c.prompt >= 0) AnswerPrompt(c.prompt == 1);
        const std::string saved = dir.File(std::string("p") + std::to_string(&c - cases) + ".kvr");
        if (c.saveDialog == 0) h.Services().CancelFile();
        if (c.saveDialog == 1) {
            h.Services().AnswerFile(saved);
            h.Services().Answer(plat::MsgResult::Ok);  // file saved
        }
        Run(m.ActProjectNew);
        if (c.prompt >= 0) {
            ASSERT_EQ(promptTexts.size(), 1u);
            EXPECT_EQ(promptTexts[0], "Changes have been done to the project.\r\nSave the project?");
        } else {
            EXPECT_TRUE(promptTexts.empty());
        }
        EXPECT_EQ(h.Services().FileRequests().size(), c.saveDialog >= 0 ? 1u : 0u);
        EXPECT_EQ(m.CurrentProject().Klimat.IceThickness == 7.5, !c.projectCleared);
        EXPECT_EQ(plat::FileExists(saved), c.saveDialog == 1);
        if (c.saveDialog == 1) {
            // The saved project kept the typed value; the new project has no file.
            EXPECT_NE(plat::ReadFileText(saved).find("7.5\r\n"), std::string::npos);
            EXPECT_EQ(m.ProjectPath, "");
            EXPECT_EQ(m.PanelProjectName->GetCaption(), "");
        }
        ui::DestroyApplication();
    }
}

TEST_F(KelvMainPrompt, ClosingAsksToQuitAndOpenAsksFirst) {
    TFormMain& m = Start();
    // No change: no prompt, only the quit question; No keeps the program running.
    h.Services().Answer(plat::MsgResult::No);
    EXPECT_FALSE(m.CloseQuery());
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Are you sure you would like to quit the program?"}));
    EXPECT_EQ(h.Services().Boxes()[0].icon, plat::MsgIcon::Warning);
    EXPECT_EQ(h.Services().Boxes()[0].buttons, plat::MsgButtons::YesNo);

    // A change, OK in the prompt, the save dialog cancelled: closing stops before the quit question.
    m.FrameKlimatKoef->V_Otv->SetValue(1.1);
    AnswerPrompt(true);
    h.Services().CancelFile();
    EXPECT_FALSE(m.CloseQuery());
    EXPECT_EQ(h.Services().Boxes().size(), 1u);

    // Open: the prompt comes before the open dialog; Cancel in the prompt still opens.
    AnswerPrompt(false);
    h.Services().AnswerFile(Fixture());
    Run(m.ActProjectOpen);
    EXPECT_EQ(promptTexts.size(), 2u);
    EXPECT_EQ(m.ProjectPath, Fixture());
    EXPECT_EQ(m.FrameKlimatKoef->V_Otv->GetValue(), m.CurrentProject().KlimatKoef.WindResponsibility);

    // In Russian the prompt speaks Russian; Yes to quitting lets the window close.
    core::LanguageIndex = 1;
    m.FrameKlimat->TMin->SetValue(-45);
    AnswerPrompt(false);
    h.Services().Answer(plat::MsgResult::Yes);
    EXPECT_TRUE(m.CloseQuery());
    EXPECT_EQ(promptTexts.back(), "В проекте были сделаны изменения.\r\nСохранить проект?");
    EXPECT_EQ(BoxTexts().back(), "Вы уверены, что хотите закрыть программу?");
}

using KelvMainClimate = MainWindowTest;

// A number field of either climate page holding text that is no number: turning to the crossings,
// saving and reporting are refused with the editors' message, the field's page comes back with the
// field focused and its text as typed, and nothing of the pages reaches the project.
TEST_F(KelvMainClimate, TextThatIsNoNumberIsRefusedWithTheFieldFocused) {
    TFormMain& m = Start();
    const std::string path = dir.File("work.kvr");  // a copy: a save that went through must not touch the fixture
    plat::WriteFileText(path, plat::ReadFileText(Fixture()));
    h.Services().AnswerFile(path);
    Run(m.ActProjectOpen);
    double windMax = 0, tempMin = 0;
    std::int32_t height = 0;
    auto unchanged = [&] {
        const core::TProject& p = m.CurrentProject();
        return p.Klimat.WindMax == windMax && p.Klimat.TempMin == tempMin && p.KlimatKoef.Height1 == height;
    };
    struct Field {
        kit::TQzLabel* TFormMain::*page;
        int index;
        ui::TWinControl* field;
    };
    for (const Field& f : {Field{&TFormMain::Lab1, 0, m.FrameKlimat->TMin},
                           Field{&TFormMain::Lab2, 1, m.FrameKlimatKoef->visotaPC}}) {
        windMax = m.CurrentProject().Klimat.WindMax;
        tempMin = m.CurrentProject().Klimat.TempMin;
        height = m.CurrentProject().KlimatKoef.Height1;
        (m.*f.page)->Click();
        m.FrameKlimat->VMax->SetValue(windMax + 3);  // a valid change beside the refused one
        f.field->SetText("1.2.3");
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::size_t shown = h.Services().Boxes().size();
            h.Services().Answer(plat::MsgResult::Ok);
            if (attempt == 0) m.Lab3->Click();
            if (attempt == 1) Run(m.ActProjectSave);
            if (attempt == 2) Run(m.ActCalcProject);
            h.Drain();
            ASSERT_EQ(h.Services().Boxes().size(), shown + 1) << attempt;
            EXPECT_EQ(h.Services().Boxes().back().text, "Error data entry");
            EXPECT_EQ(m.PageControl->GetActivePageIndex(), f.index);
            EXPECT_TRUE(f.field->Focused()) << attempt;
            EXPECT_EQ(f.field->GetText(), "1.2.3");
            EXPECT_TRUE(unchanged()) << attempt;  // the valid change beside it is not stored either
            EXPECT_EQ(plat::ReadFileText(path), plat::ReadFileText(Fixture()));
        }
        f.field->SetText("5");
        m.FrameKlimat->VMax->SetValue(windMax);
        const std::size_t shown = h.Services().Boxes().size();
        m.Lab3->Click();
        EXPECT_EQ(h.Services().Boxes().size(), shown);
        EXPECT_EQ(m.PageControl->GetActivePageIndex(), 2);
    }
}

TEST_F(KelvMainClimate, TypedValuesReachTheProjectAndSurviveRefreshes) {
    TFormMain& m = Start();
    // Turning to the crossings takes the climate pages into the project.
    m.FrameKlimat->VMax->SetValue(36);
    EXPECT_NE(m.CurrentProject().Klimat.WindMax, 36);
    m.Lab3->Click();
    EXPECT_EQ(m.CurrentProject().Klimat.WindMax, 36);

    // A language change on a climate page keeps what was typed there.
    m.Lab2->Click();
    m.FrameKlimatKoef->G_Reg->SetValue(1.25);
    h.WhenIdle([&] {
        m.Windows.Language->cbxLanguage->SetItemIndex(1);
        m.Windows.Language->OKBtn->Click();
    });
    Run(m.ActSettingLanguage);
    EXPECT_EQ(m.FrameKlimatKoef->G_Reg->GetValue(), 1.25L);
    EXPECT_EQ(m.CurrentProject().KlimatKoef.IceRegional, 1.25);
    EXPECT_EQ(m.PanelTitle->GetCaption(), "Уточнение климатических параметров.\r\nКоэффициенты надежности");

    // Opening a project while the crossings page is shown puts its climate on the climate pages.
    m.Lab3->Click();
    h.Services().AnswerFile(Fixture());
    AnswerPrompt(false);
    Run(m.ActProjectOpen);
    EXPECT_EQ(m.FrameKlimat->VMax->GetValue(), static_cast<long double>(m.CurrentProject().Klimat.WindMax));
    EXPECT_NE(m.CurrentProject().Klimat.WindMax, 36);

    // A crossing deleted from the main menu while a climate page is shown keeps what was typed there.
    m.Lab1->Click();
    m.FrameKlimat->TMax->SetValue(41);
    h.Services().Answer(plat::MsgResult::Yes);
    Run(m.ActIntersectDelete);
    EXPECT_EQ(m.CurrentProject().Crossings.Count(), 1);
    EXPECT_EQ(m.FrameKlimat->TMax->GetValue(), 41);
    EXPECT_EQ(m.CurrentProject().Klimat.TempMax, 41);
}

using KelvMainSettings = MainWindowTest;

TEST_F(KelvMainSettings, LanguageSwitchReCaptionsTheWholeWindowAndIsStored) {
    TFormMain& m = Start(1);
    ExpectCaptions(m, false);
    h.Services().AnswerFile(Fixture());
    Run(m.ActProjectOpen);
    EXPECT_EQ(m.PanelProjectName->GetCaption(), "Проект: project_v34");
    EXPECT_EQ(m.Grid1->Cells(0, 0), "Пересечение №Пересечение 1");

    // Cancel changes nothing.
    h.WhenIdle([&] {
        m.Windows.Language->cbxLanguage->SetItemIndex(0);
        m.Windows.Language->CancelBtn->Click();
    });
    Run(m.ActSettingLanguage);
    ExpectCaptions(m, false);

    h.WhenIdle([&] {
        m.Windows.Language->cbxLanguage->SetItemIndex(0);
        m.Windows.Language->OKBtn->Click();
    });
    Run(m.ActSettingLanguage);
    EXPECT_EQ(Stored("Language"), "0");
    ExpectCaptions(m, true);
    EXPECT_EQ(m.PanelProjectName->GetCaption(), "Project: project_v34");
    EXPECT_EQ(m.Grid1->Cells(0, 1), "Crossing №ВОЛС-2, пролет 5,5");
    EXPECT_EQ(m.PanelTitle->GetCaption(), "Climatic conditions");
    EXPECT_EQ(m.FrameKlimat->GroupBoxIce->GetCaption(), core::GetText("Ice"));

    // A later start comes up in English.
    ui::DestroyApplication();
    TFormMain& again = Start(-1);
    ExpectCaptions(again, true);
}

TEST_F(KelvMainSettings, UnitSwitchIsStoredWithItsFactors) {
    TFormMain& m = Start();
    h.WhenIdle([&] {
        EXPECT_EQ(m.Windows.Units->rgUnits->GetItemIndex(), 0);
        m.Windows.Units->rgUnits->SetItemIndex(1);
        m.Windows.Units->OKBtn->Click();
    });
    Run(m.ActUnits);
    EXPECT_EQ(Stored("Units"), "1");
    EXPECT_EQ(core::ForceFactor(), 0.01);
    EXPECT_EQ(core::StressFactor(), 10);
    ExpectCaptions(m, true);  // nothing of the window names units
}

// With a settings folder that cannot be used (here a file stands where it belongs), a language or unit
// system chosen still holds for the run; the user is told once, in the program's (new) language, why it is
// not kept, and nothing escapes to the message loop.
TEST_F(KelvMainSettings, ALanguageOrUnitSystemThatCannotBeStoredHoldsAndIsToldOnceInTheProgramsLanguage) {
    TFormMain& m = Start(1);
    const std::string blocked = dir.File("not-a-folder");
    plat::WriteFileText(blocked, "a file");
    kvtest::ScopedEnv unusable{{"XDG_CONFIG_HOME", blocked.c_str()}};
    const std::string folder = blocked + "/orvane";
    struct Case {
        const char* what;
        std::function<void()> choose;
        ui::TAction* action;
        std::string text;
        std::function<void()> check;
    } cases[] = {
        {"English", [&] {
             m.Windows.Language->cbxLanguage->SetItemIndex(0);
             m.Windows.Language->OKBtn->Click();
         },
         m.ActSettingLanguage,
         "The setting cannot be kept in the folder \"" + folder +
             "\": Not a directory.\r\nThe change holds until the program ends.",
         [&] {
             EXPECT_EQ(core::LanguageIndex, 0);
             ExpectCaptions(m, true);
         }},
        {"kN", [&] {
             m.Windows.Units->rgUnits->SetItemIndex(1);
             m.Windows.Units->OKBtn->Click();
         },
         m.ActUnits,
         "The setting cannot be kept in the folder \"" + folder +
             "\": Not a directory.\r\nThe change holds until the program ends.",
         [&] {
             EXPECT_EQ(core::UnitSystem, 1);
             EXPECT_EQ(core::ForceFactor(), 0.01);
             EXPECT_EQ(core::StressFactor(), 10);
         }},
        {"Russian", [&] {
             m.Windows.Language->cbxLanguage->SetItemIndex(1);
             m.Windows.Language->OKBtn->Click();
         },
         m.ActSettingLanguage,
         "Настройку не удаётся сохранить в папке \"" + folder +
             "\": часть пути не является папкой.\r\nИзменение действует до конца работы программы.",
         [&] {
             EXPECT_EQ(core::LanguageIndex, 1);
             ExpectCaptions(m, false);
         }},
        {"daN", [&] {
             m.Windows.Units->rgUnits->SetItemIndex(0);
             m.Windows.Units->OKBtn->Click();
         },
         m.ActUnits,
         "Настройку не удаётся сохранить в папке \"" + folder +
             "\": часть пути не является папкой.\r\nИзменение действует до конца работы программы.",
         [&] {
             EXPECT_EQ(core::UnitSystem, 0);
             EXPECT_EQ(core::ForceFactor(), 1.0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = h.Services().Boxes().size();
        h.Services().Answer(plat::MsgResult::Ok);
        h.WhenIdle(c.choose);
        Run(c.action);
        ASSERT_EQ(h.Services().Boxes().size(), before + 1) << "one box, no more";
        const plat::MessageBoxRequest& box = h.Services().Boxes().back();
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.caption, ui::Application().GetTitle());
        EXPECT_EQ(box.icon, plat::MsgIcon::Warning);
        c.check();
    }
    EXPECT_EQ(plat::ReadFileText(blocked), "a file");
}

TEST_F(KelvMainSettings, HelpOpensThePdfOfTheLanguageAndAboutShowsWithoutBlocking) {
    TFormMain& m = Start();
    for (const char* name : {"RERUZID_en.pdf", "RERUZID_ru.pdf"}) plat::WriteFileText(m.ExeFolder + name, "%PDF-1.4\n");
    Run(m.ActHelp);
    core::LanguageIndex = 1;
    Run(m.ActHelp);
    EXPECT_EQ(h.Services().Opened(), (std::vector<std::string>{m.ExeFolder + "RERUZID_en.pdf",
                                                               m.ExeFolder + "RERUZID_ru.pdf"}));
    core::LanguageIndex = 0;
    Run(m.ActAbout);
    shared_dialogs::TFormAbout& about = *m.Windows.About;
    EXPECT_TRUE(about.GetVisible());
    EXPECT_EQ(about.LabelVersion->GetCaption(), "version 4.4");
    EXPECT_EQ(about.LabelProgName->GetCaption(), "Kelvara");
    // The main window goes on working while it is open.
    EXPECT_TRUE(m.GetEnabled());
    m.Lab3->Click();
    EXPECT_EQ(m.PageControl->GetActivePageIndex(), 2);
}

using KelvMainReports = MainWindowTest;

TEST_F(KelvMainReports, AMissingWireStopsBothReportsBeforeAnyDialog) {
    TFormMain& m = Start();
    h.Services().AnswerFile(Fixture());
    Run(m.ActProjectOpen);
    // The fixture's second crossing names a wire the catalogue does not hold.
    ASSERT_NE(core::LookupWire(m.CurrentProject().Crossings.GetItem(0).WireMark).Name, "");
    ASSERT_EQ(core::LookupWire(m.CurrentProject().Crossings.GetItem(1).WireMark).Name, "");
    for (ui::TAction* a : {m.ActCalcProject, m.ActCalcVedomost}) {
        h.Services().Answer(plat::MsgResult::Ok);
        Run(a);
    }
    ASSERT_EQ(h.Services().Boxes().size(), 2u);
    for (const auto& box : h.Services().Boxes()) {
        EXPECT_EQ(box.text, "Input the data for this wire, cord, cable into the reference catalog and restart the "
                            "program.");
        EXPECT_EQ(box.icon, plat::MsgIcon::Error);
    }
    EXPECT_EQ(h.Services().FileRequests().size(), 1u);  // the open dialog only
    EXPECT_EQ(m.CurrentWire().Name, "");
}

TEST_F(KelvMainReports, LowCoefficientsAskAndNoRunsNoReport) {
    TFormMain& m = Start();
    h.Services().AnswerFile(Fixture());
    Run(m.ActProjectOpen);
    m.CurrentProject().Crossings.Delete(1);  // keep the crossing whose wire is in the catalogue
    m.Lab2->Click();
    m.FrameKlimatKoef->V_Otv->SetValue(0.9);  // wind product 0.9 x 1 x 1 < 1
    h.Services().Answer(plat::MsgResult::No);
    Run(m.ActCalcProject);
    ASSERT_EQ(h.Services().Boxes().size(), 1u);
    EXPECT_EQ(h.Services().Boxes()[0].text, "Reference loads are lower than standard loads. Continue?");
    EXPECT_EQ(h.Services().Boxes()[0].buttons, plat::MsgButtons::YesNo);
    EXPECT_EQ(m.CurrentProject().KlimatKoef.WindResponsibility, 0.9);  // taken from the page
    EXPECT_EQ(m.CurrentWire().Name, m.CurrentProject().Crossings.GetItem(0).WireMark);
    EXPECT_EQ(h.Services().FileRequests().size(), 1u);
}

}  // namespace
}  // namespace crossing::test
