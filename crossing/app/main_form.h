// Kelvarin's main window: the crossing project being edited and its saved copy, the three pages
// (climate, climate parameters with reliability coefficients, crossings with their structures), the
// project file operations with the prompt for unsaved changes, the captions of both languages, and the
// actions that start every other window of the program. The crossing and structure lists of the third
// page live in main_lists.cpp.
#pragma once

#include <memory>
#include <string>

#include "core/crossing.h"
#include "core/crossing_services.h"
#include "core/wires.h"
#include "platform/ui/controls/forms.h"

namespace ui {
class TAction;
class TActionList;
class TMainMenu;
class TMenuItem;
class TPopupMenu;
class TOpenDialog;
class TSaveDialog;
class TSplitter;
class TStringGrid;
}  // namespace ui

namespace kit {
class TQzLabel;
class TQzURLLabel;
class TQzPanel;
class TQzPageControl;
class TQzTabSheet;
class TQzToolbar;
class TQzToolButton;
}  // namespace kit

namespace shared_dialogs {
class TFormAbout;
class TLanguageDialog;
}  // namespace shared_dialogs

namespace crossing {

class TFrameKlimat;
class TFrameKlimatKoef;
class TFormUnitsDlg;
class TFormWiresBase;
class TFormWait;
class TFormSave_Project;
class TFormCross;
class TFormTower;
class TFormMashtab;

// The other windows of the program, each created once at start-up (program.h), that the main window
// shows (the editors, the reports, the import and the sketch export through links.h).
struct KelvarinWindows {
    TFormCross* Cross = nullptr;
    TFormTower* Tower = nullptr;
    TFormMashtab* Mashtab = nullptr;
    shared_dialogs::TLanguageDialog* Language = nullptr;
    TFormUnitsDlg* Units = nullptr;
    TFormWiresBase* Wires = nullptr;
    shared_dialogs::TFormAbout* About = nullptr;
    TFormWait* Wait = nullptr;
    TFormSave_Project* SavePrompt = nullptr;
};

// The registry of the caption keys of the main window (and, after them, those of the two climate frames).
void RegisterMainCaptions();

class TFormMain : public ui::TForm, public core::ICrossingServices {
    KV_OBJECT(TFormMain, ui::TForm)
public:
    explicit TFormMain(ui::TComponent* owner);
    ~TFormMain() override;
    static void Describe(ui::ClassBuilder<TFormMain>& c);

    // ---- state read by the other windows and the reports ---------------------------------------------
    core::TProject& CurrentProject() { return *currentProject_; }
    core::TProject& SavedProject() { return *savedProject_; }
    std::string ExeFolder;       // folder of the program file, with a trailing "/"
    std::string ProjectPath;     // full path of the project file; empty while the project has no file
    std::string ProjectsFolder;  // ExeFolder + "Projects/": where the open dialog starts
    int CrossingIndexValue = 0;  // selected crossing (from 0)
    int TowerIndex = 0;          // selected structure of that crossing (from 0)
    kit::TQzLabel* CurrentNavLabel = nullptr;
    core::TWireRecord CurrentWireValue;
    KelvarinWindows Windows;

    // core::ICrossingServices: what the calculation and the sketch read of this window.
    int CrossingIndex() const override { return CrossingIndexValue; }
    core::TWireRecord& CurrentWire() override { return CurrentWireValue; }
    int HorizontalScale() const override;
    int VerticalScale() const override;
    const core::TWiresList& WiresCatalogue() const override;
    void ProcessMessages() override;

    // ---- operations ------------------------------------------------------------------------------------
    // Page, title and highlight of CurrentNavLabel, the project's climate in both frames, the crossing
    // list refilled.
    void RefreshView();
    // On a climate page, what was typed there into the project: called before anything refreshes the
    // pages while the project stays (language change, list actions), so typing is never lost.
    bool KeepTypedClimate();
    void UpdateListActions();
    void UpdateCadAction();
    void ApplyLanguage();
    void FitToolbar();
    // Takes the frames' values into the project and offers to save unsaved changes. False when the
    // user asked to save and then cancelled the save dialog: the caller must not discard the project.
    bool SaveProjectDlg();
    // True when every crossing's wire is in the catalogue (CurrentWire holds the last one looked up).
    bool CheckAllWires();
    // Frames' values into CurrentProject.
    bool StoreFrames();
    // Writes CurrentProject to path (a temporary file in the same folder, then renamed), then it is the
    // project's path; raises on failure, leaving the old file and the project's path as they were.
    bool SaveProjectToFile(const std::string& path);
    // Save: to ProjectPath, or to a file chosen in the save dialog; false when that dialog was cancelled.
    bool SaveProjectInteractive();

    // ---- the lists of the crossings page -----------------------------------------------------------------
    void FillCrossingGrid();
    void FillTowerGrid(int index);
    void ShowTowerRow(int crossing, int tower);

    // ---- handlers bound by the form file ----------------------------------------------------------------
    void FormCreate(ui::TObject* sender);
    void FormShow(ui::TObject* sender);
    void FormCloseQuery(ui::TObject* sender, bool& canClose);
    void FormClose(ui::TObject* sender, ui::TCloseAction& action);
    void LabClick(ui::TObject* sender);
    void ActProjectNewExecute(ui::TObject* sender);
    void ActProjectOpenExecute(ui::TObject* sender);
    void ActProjectSaveExecute(ui::TObject* sender);
    void ActProjectSaveAsExecute(ui::TObject* sender);
    void ActImportFromBrannokExecute(ui::TObject* sender);
    void ActReferenceWires(ui::TObject* sender);
    void ActExitExecute(ui::TObject* sender);
    void ActCADClick(ui::TObject* sender);
    void ActCalcProjectExecute(ui::TObject* sender);
    void ActCalcVedomostExecute(ui::TObject* sender);
    void ActSettingLanguageExecute(ui::TObject* sender);
    void ActUnitsExecute(ui::TObject* sender);
    void ActAboutExecute(ui::TObject* sender);
    void ActHelpExecute(ui::TObject* sender);
    // The scale dialog's run handler: the sketch export of the selected crossing.
    void ExportSketchDxf(ui::TObject* sender);
    void Grid1SelectCell(ui::TObject* sender, int col, int row, bool& canSelect);
    void Grid2SelectCell(ui::TObject* sender, int col, int row, bool& canSelect);
    void PanelIntersectResize(ui::TObject* sender);
    void PanelTowerResize(ui::TObject* sender);
    void ActIntersectCreateExecute(ui::TObject* sender);
    void ActIntersectEditExecute(ui::TObject* sender);
    void ActIntersectInsertExecute(ui::TObject* sender);
    void ActIntersectDeleteExecute(ui::TObject* sender);
    void ActTowerCreateExecute(ui::TObject* sender);
    void ActTowerEditExecute(ui::TObject* sender);
    void ActTowerInsertExecute(ui::TObject* sender);
    void ActTowerDeleteExecute(ui::TObject* sender);

    // ---- components ----------------------------------------------------------------------------------------
    kit::TQzToolbar* ToolBarMain = nullptr;
    kit::TQzPanel* PanelProjectName = nullptr;
    kit::TQzPanel* PanelNav = nullptr;
    kit::TQzLabel* Lab1 = nullptr;
    kit::TQzLabel* Lab2 = nullptr;
    kit::TQzLabel* Lab3 = nullptr;
    kit::TQzPanel* PanelTitle = nullptr;
    kit::TQzPageControl* PageControl = nullptr;
    kit::TQzTabSheet* TabSheet1 = nullptr;
    kit::TQzTabSheet* TabSheet2 = nullptr;
    kit::TQzTabSheet* TabSheet5 = nullptr;
    TFrameKlimat* FrameKlimat = nullptr;
    TFrameKlimatKoef* FrameKlimatKoef = nullptr;
    kit::TQzPanel* PanelIntersect = nullptr;
    kit::TQzPanel* PanelCrossing = nullptr;
    kit::TQzToolbar* ToolBarCrossing = nullptr;
    ui::TStringGrid* Grid1 = nullptr;
    ui::TSplitter* Splitter1 = nullptr;
    kit::TQzPanel* PanelTower = nullptr;
    kit::TQzPanel* PanelObjects = nullptr;
    kit::TQzToolbar* ToolBarTower = nullptr;
    ui::TStringGrid* Grid2 = nullptr;
    kit::TQzPanel* PahelStatusBar = nullptr;
    kit::TQzURLLabel* URL_Lab = nullptr;

    ui::TMainMenu* MainMenu = nullptr;
    ui::TMenuItem* MI_Project = nullptr;
    ui::TMenuItem* MI_Crossing = nullptr;
    ui::TMenuItem* MI_Objects = nullptr;
    ui::TMenuItem* MI_CAD = nullptr;
    ui::TMenuItem* MI_Calculation = nullptr;
    ui::TMenuItem* MI_Setting = nullptr;
    ui::TMenuItem* MI_Help = nullptr;
    ui::TPopupMenu* Peres_Menu = nullptr;
    ui::TPopupMenu* Tower_Menu = nullptr;

    ui::TActionList* ActionList = nullptr;
    ui::TAction* ActProjectNew = nullptr;
    ui::TAction* ActProjectOpen = nullptr;
    ui::TAction* ActProjectSave = nullptr;
    ui::TAction* ActProjectSaveAs = nullptr;
    ui::TAction* ActImportFromBrannok = nullptr;
    ui::TAction* ActWiresGuide = nullptr;
    ui::TAction* ActExit = nullptr;
    ui::TAction* ActIntersectCreate = nullptr;
    ui::TAction* ActIntersectEdit = nullptr;
    ui::TAction* ActIntersectInsert = nullptr;
    ui::TAction* ActIntersectDelete = nullptr;
    ui::TAction* ActTowerCreate = nullptr;
    ui::TAction* ActTowerEdit = nullptr;
    ui::TAction* ActTowerInsert = nullptr;
    ui::TAction* ActTowerDelete = nullptr;
    ui::TAction* ActCad = nullptr;
    ui::TAction* ActCalcProject = nullptr;
    ui::TAction* ActCalcVedomost = nullptr;
    ui::TAction* ActSettingLanguage = nullptr;
    ui::TAction* ActUnits = nullptr;
    ui::TAction* ActAbout = nullptr;
    ui::TAction* ActHelp = nullptr;

    ui::TOpenDialog* OpenProject = nullptr;
    ui::TSaveDialog* SaveProject = nullptr;
    ui::TSaveDialog* ExcelSave = nullptr;
    ui::TOpenDialog* ImportDialogMech = nullptr;
    ui::TSaveDialog* SaveDialogDxf = nullptr;

private:
    // Runs one of the two reports after the checks every report action makes.
    void RunReport(bool calculation);
    // The project-name panel for ProjectPath ("" when the project has no file).
    void ShowProjectName();
    // Page, title, highlight and the sketch action for a navigation label.
    void ShowPage(kit::TQzLabel* label);
    void SelectGridRow(ui::TStringGrid* grid, int row);

    std::unique_ptr<core::TProject> currentProject_;
    std::unique_ptr<core::TProject> savedProject_;
};

}  // namespace crossing
