// Kelvarin's start-up sequence and its last-chance error message.
#include "crossing/app/program.h"

#include "core/help_and_contacts.h"
#include "core/localization.h"
#include "crossing/app/main_form.h"
#include "crossing/app/small_windows.h"
#include "crossing/app/crossing.h"
#include "crossing/dialogs/kelvarin_dialogs.h"
#include "crossing/dialogs/units_dialog.h"
#include "crossing/editors/editors.h"
#include "crossing/sketch/scale_dialog.h"
#include "platform/base/services.h"
#include "shared_dialogs/language_dialog.h"

namespace crossing {

std::string StartKelvarin() {
    // The problem is returned rather than shown here, so that RunKelvarin can put it in one box
    // with the catalogue's problems.
    std::string settingsProblem = core::InitLocalization();
    ui::Application().SetTitle(kProgramTitle);
    // Kept as the original names it; the program's help opens PDF files (the main window's Help action).
    ui::Application().SetHelpFile("RERUZID.hlp");
    return settingsProblem;
}

TFormMain& CreateKelvarinWindows(const CatalogueFolders& folders) {
    // Registration comes before the first window is created, because the windows' components are
    // built from registered classes.
    RegisterCrossingClasses();
    ui::TApplication& app = ui::Application();
    TFormMain* main = app.CreateForm<TFormMain>();
    app.SetMainForm(main);
    // These are plain pointers to windows the application owns. The functions in links dereference
    // them without a check, so all must be set before the message loop lets the user start an
    // action.
    KelvarinWindows& w = main->Windows;
    w.Language = app.CreateForm<shared_dialogs::TLanguageDialog>();
    w.Units = app.CreateForm<TFormUnitsDlg>();
    w.Cross = app.CreateForm<TFormCross>();
    w.Tower = app.CreateForm<TFormTower>();
    // The catalogue window owns its record editor; creating it loads the catalogue. The crossing
    // editor's wire button opens it in selection mode.
    w.Wires = ui::NewComponent<TFormWiresBase>(&app, folders);
    w.Cross->Catalogue = w.Wires;
    w.About = NewKelvarinAbout(&app);
    w.Wait = app.CreateForm<TFormWait>();
    w.SavePrompt = app.CreateForm<TFormSave_Project>();
    w.Mashtab = app.CreateForm<TFormMashtab>();
    return *main;
}

void ShowStartupProblems(const std::vector<std::string>& problems) {
    std::string text;
    for (const std::string& problem : problems) {
        if (problem.empty()) continue;
        // The blank line goes in front of every text but the first: "", "A", "B" gives A, an empty
        // line, B.
        if (!text.empty()) text += "\r\n\r\n";
        text += problem;
    }
    if (!text.empty()) plat::ShowMessage(text, kProgramTitle);
}

std::string ProgramErrorText() {
    return std::string(core::IsEnglish() ? "Program error." : "Ошибка в работе программы.") +
           core::ContactDevelopersText();
}

int RunKelvarin(const std::function<void()>& initialiseApplication) {
    try {
        initialiseApplication();
        const std::string settingsProblem = StartKelvarin();
        const TFormMain& main = CreateKelvarinWindows();
        // The catalogue was loaded while its window was being created, so both of its problems are
        // already known here.
        ShowStartupProblems(
            {settingsProblem, main.Windows.Wires->FolderProblem(), main.Windows.Wires->CatalogueProblem()});
        ui::Application().Run();
        return 0;
    } catch (...) {
        // Start-up may have failed before the application object was ready, so the message uses
        // the platform's plain box and not a window of the program. The exit code 1 tells a failed
        // run from a normal end.
        plat::ShowMessage(ProgramErrorText(), kProgramTitle);
        return 1;
    }
}

}  // namespace crossing
