// Tarvel's one window: a grid of span lengths, the equivalent span of the typed spans, their sum and count,
// the span list kept in a text file, the interface language, help and the About box.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/controls/forms.h"

namespace ui {
class TAction;
class TActionList;
class TMainMenu;
class TMenuItem;
class TOpenDialog;
class TSaveDialog;
}  // namespace ui

namespace kit {
class TAlignGrid;
class TQzButton;
class TQzEdit;
class TQzLabel;
class TQzPanel;
class TQzToolbar;
class TQzURLLabel;
}  // namespace kit

namespace shared_dialogs {
class TFormAbout;
class TLanguageDialog;
}  // namespace shared_dialogs

namespace span {


class TFormMain : public ui::TForm {
    KV_OBJECT(TFormMain, ui::TForm)
public:
    explicit TFormMain(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TFormMain>& c);

    // The folder of the program file with a trailing "/": help files are looked up there.
    std::string ExeFolder;
    // Why the settings cannot be kept, found as the window was made ("" when they can): start-up tells
    // the user before the window opens.
    std::string SettingsProblem;
    // The two dialogs the start-up creates after this window.
    void SetDialogs(shared_dialogs::TFormAbout* about, shared_dialogs::TLanguageDialog* language);

    // Handlers bound by the form file.
    void FormCreate(ui::TObject* sender);
    void FormShow(ui::TObject* sender);
    void ActClear(ui::TObject* sender);
    void ActProjectOpenExecute(ui::TObject* sender);
    void ActProjectSaveExecute(ui::TObject* sender);
    void ActCalcExecute(ui::TObject* sender);
    void ActExitExecute(ui::TObject* sender);
    void ActAboutExecute(ui::TObject* sender);
    void ActHelpExecute(ui::TObject* sender);
    void ActSettingLanguageExecute(ui::TObject* sender);
    void GridExit(ui::TObject* sender);
    void FormKeyDown(ui::TObject* sender, ui::WORD& key, ui::TShiftState shift);
    void GridSelectCell(ui::TObject* sender, int col, int row, bool& canSelect);

    // Shows the number of rows holding a span in LabelCnt.
    void CountValidSpans();
    // Captions of the window, its menu, actions and panels in the current language.
    void ApplyLanguage();
    // The shared captions and the window's own.
    static void RegisterSpanCaptions();

    // The texts of the rows, the one being typed included.
    std::vector<std::string> RowTexts();
    // Puts each line into its own row, from the current row down to the grid's last row (the lines past it
    // are counted in a box); the row being typed takes the first line in place of its text. The current row
    // is then the one below the last line, as after typing each line and Enter.
    void PasteColumn(const std::vector<std::string>& lines);

    kit::TQzToolbar* ToolBar = nullptr;
    kit::TAlignGrid* Grid = nullptr;
    kit::TQzPanel* PanelProjectName = nullptr;
    kit::TQzPanel* PanelNumb = nullptr;
    kit::TQzLabel* LabelCnt = nullptr;
    kit::TQzButton* ButtonCalc = nullptr;
    kit::TQzPanel* PanelEqSpan = nullptr;
    kit::TQzEdit* EditResult = nullptr;
    kit::TQzPanel* PanelSum = nullptr;
    kit::TQzEdit* EditSum = nullptr;
    kit::TQzPanel* PahelStatusBar = nullptr;
    kit::TQzURLLabel* URL_Lab = nullptr;
    ui::TMainMenu* MainMenu = nullptr;
    ui::TMenuItem* MI_Project = nullptr;
    ui::TMenuItem* MI_Calculation = nullptr;
    ui::TMenuItem* MI_Setting = nullptr;
    ui::TMenuItem* MI_Help = nullptr;
    ui::TActionList* ActionList = nullptr;
    ui::TAction* ActProjectCreate = nullptr;
    ui::TAction* ActProjectOpen = nullptr;
    ui::TAction* ActProjectSave = nullptr;
    ui::TAction* ActExit = nullptr;
    ui::TAction* ActCalc = nullptr;
    ui::TAction* ActAbout = nullptr;
    ui::TAction* ActHelp = nullptr;
    ui::TAction* ActSettingLanguage = nullptr;
    ui::TOpenDialog* OpenProject = nullptr;
    ui::TSaveDialog* SaveProject = nullptr;

private:
    // Stores the text being typed into its cell, so that it counts.
    void CommitTypedCell();
    void ClearGrid();
    shared_dialogs::TFormAbout* about_ = nullptr;
    shared_dialogs::TLanguageDialog* language_ = nullptr;
};

// Registers the window classes of the program (the kit's, the shared dialogs' and this window's).
void RegisterSpanClasses();

}  // namespace span
