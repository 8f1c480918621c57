// Kelvarin's main window: start of the window, pages, captions, project files, the save prompt, the
// report actions and the actions that open the other windows. The crossing and structure lists are in
// main_lists.cpp.
#include "crossing/app/main_form.h"

#include <algorithm>
#include <utility>

#include "core/help_and_contacts.h"
#include "core/localization.h"
#include "core/text_helpers.h"
#include "crossing/app/links.h"
#include "crossing/app/small_windows.h"
#include "crossing/catalogue/wires_forms.h"
#include "crossing/climate/climate_frames.h"
#include "crossing/dialogs/kelvarin_dialogs.h"
#include "crossing/dialogs/units_dialog.h"
#include "crossing/sketch/scale_dialog.h"
#include "kit/labels/label.h"
#include "kit/panels/panel.h"
#include "kit/tabs/page_control.h"
#include "kit/toolbar/tool_button.h"
#include "kit/toolbar/toolbar.h"
#include "platform/base/exceptions.h"
#include "platform/base/files.h"
#include "platform/base/folders.h"
#include "platform/base/text_file.h"
#include "platform/gdi/colors.h"
#include "platform/ui/actions/actions.h"
#include "platform/objects/classbuilder.h"
#include "platform/ui/dialogs_std/std_dialogs.h"
#include "platform/ui/grids/grids.h"
#include "platform/ui/menus/menus.h"
#include "platform/ui/stdctrls/extctrls.h"
#include "shared_dialogs/language_dialog.h"

namespace crossing {

namespace {

// T(key): the caption of key in the current language (a member GetText would hide core's).
std::string T(const std::string& key) { return core::GetText(key); }

// The highlight of the navigation label of the page shown: red 197, green 213, blue 238.
constexpr ui::TColor kNavHighlight = 0x00EED5C5;

// Swaps only the first occurrence of what, and returns the text unchanged when there is none. The
// inserted text is copied as it stands and not scanned again, so a percent sign in a file path has
// no effect: "File %s is successfully saved." with "%s" and "a%s.kvr" gives "File a%s.kvr is
// successfully saved."
std::string Replaced(std::string text, const std::string& what, const std::string& with) {
    const std::size_t at = text.find(what);
    // A position of npos passed to replace would throw std::out_of_range, so a caption without the
    // marker has to skip it.
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

}  // namespace

// Both projects exist before InitForm runs, because CurrentProject() and SavedProject()
// dereference their pointers unchecked and must work for anything called while the form loads.
TFormMain::TFormMain(ui::TComponent* owner)
    : TForm(owner),
      currentProject_(std::make_unique<core::TProject>()),
      savedProject_(std::make_unique<core::TProject>()) {
    InitForm("crossing/forms/TFormMain.form");
    // Grid1 is null until the form has been loaded, so this cannot move above InitForm.
    Grid1->SetRowHeights(0, 24);
}

TFormMain::~TFormMain() = default;

// Ties the names used in the form file to members. The strings are the contract: renaming a member
// here needs no change to its string, while changing a string means changing the form file with
// it.
void TFormMain::Describe(ui::ClassBuilder<TFormMain>& c) {
    c.Field("ToolBarMain", &TFormMain::ToolBarMain);
    c.Field("PanelProjectName", &TFormMain::PanelProjectName);
    c.Field("PanelNav", &TFormMain::PanelNav);
    c.Field("Lab1", &TFormMain::Lab1);
    c.Field("Lab2", &TFormMain::Lab2);
    c.Field("Lab3", &TFormMain::Lab3);
    c.Field("PanelTitle", &TFormMain::PanelTitle);
    c.Field("PageControl", &TFormMain::PageControl);
    c.Field("TabSheet1", &TFormMain::TabSheet1);
    c.Field("TabSheet2", &TFormMain::TabSheet2);
    c.Field("TabSheet5", &TFormMain::TabSheet5);
    c.Field("FrameKlimat", &TFormMain::FrameKlimat);
    c.Field("FrameKlimatKoef", &TFormMain::FrameKlimatKoef);
    c.Field("PanelIntersect", &TFormMain::PanelIntersect);
    c.Field("PanelCrossing", &TFormMain::PanelCrossing);
    c.Field("ToolBarCrossing", &TFormMain::ToolBarCrossing);
    c.Field("Grid1", &TFormMain::Grid1);
    c.Field("Splitter1", &TFormMain::Splitter1);
    c.Field("PanelTower", &TFormMain::PanelTower);
    c.Field("PanelObjects", &TFormMain::PanelObjects);
    c.Field("ToolBarTower", &TFormMain::ToolBarTower);
    c.Field("Grid2", &TFormMain::Grid2);
    c.Field("PahelStatusBar", &TFormMain::PahelStatusBar);
    c.Field("URL_Lab", &TFormMain::URL_Lab);
    c.Field("MainMenu", &TFormMain::MainMenu);
    c.Field("MI_Project", &TFormMain::MI_Project);
    c.Field("MI_Crossing", &TFormMain::MI_Crossing);
    c.Field("MI_Objects", &TFormMain::MI_Objects);
    c.Field("MI_CAD", &TFormMain::MI_CAD);
    c.Field("MI_Calculation", &TFormMain::MI_Calculation);
    c.Field("MI_Setting", &TFormMain::MI_Setting);
    c.Field("MI_Help", &TFormMain::MI_Help);
    c.Field("Peres_Menu", &TFormMain::Peres_Menu);
    c.Field("Tower_Menu", &TFormMain::Tower_Menu);
    c.Field("ActionList", &TFormMain::ActionList);
    c.Field("ActProjectNew", &TFormMain::ActProjectNew);
    c.Field("ActProjectOpen", &TFormMain::ActProjectOpen);
    c.Field("ActProjectSave", &TFormMain::ActProjectSave);
    c.Field("ActProjectSaveAs", &TFormMain::ActProjectSaveAs);
    c.Field("ActImportFromBrannok", &TFormMain::ActImportFromBrannok);
    c.Field("ActWiresGuide", &TFormMain::ActWiresGuide);
    c.Field("ActExit", &TFormMain::ActExit);
    c.Field("ActIntersectCreate", &TFormMain::ActIntersectCreate);
    c.Field("ActIntersectEdit", &TFormMain::ActIntersectEdit);
    c.Field("ActIntersectInsert", &TFormMain::ActIntersectInsert);
    c.Field("ActIntersectDelete", &TFormMain::ActIntersectDelete);
    c.Field("ActTowerCreate", &TFormMain::ActTowerCreate);
    c.Field("ActTowerEdit", &TFormMain::ActTowerEdit);
    c.Field("ActTowerInsert", &TFormMain::ActTowerInsert);
    c.Field("ActTowerDelete", &TFormMain::ActTowerDelete);
    c.Field("ActCad", &TFormMain::ActCad);
    c.Field("ActCalcProject", &TFormMain::ActCalcProject);
    c.Field("ActCalcVedomost", &TFormMain::ActCalcVedomost);
    c.Field("ActSettingLanguage", &TFormMain::ActSettingLanguage);
    c.Field("ActUnits", &TFormMain::ActUnits);
    c.Field("ActAbout", &TFormMain::ActAbout);
    c.Field("ActHelp", &TFormMain::ActHelp);
    c.Field("OpenProject", &TFormMain::OpenProject);
    c.Field("SaveProject", &TFormMain::SaveProject);
    c.Field("ExcelSave", &TFormMain::ExcelSave);
    c.Field("ImportDialogMech", &TFormMain::ImportDialogMech);
    c.Field("SaveDialogDxf", &TFormMain::SaveDialogDxf);

    // Handler names follow the form file and not one pattern (ActReferenceWires, ActCADClick).
    // ExportSketchDxf is absent because FormShow attaches it in code.
    c.Handler("FormCreate", &TFormMain::FormCreate);
    c.Handler("FormShow", &TFormMain::FormShow);
    c.Handler("FormCloseQuery", &TFormMain::FormCloseQuery);
    c.Handler("FormClose", &TFormMain::FormClose);
    c.Handler("LabClick", &TFormMain::LabClick);
    c.Handler("ActProjectNewExecute", &TFormMain::ActProjectNewExecute);
    c.Handler("ActProjectOpenExecute", &TFormMain::ActProjectOpenExecute);
    c.Handler("ActProjectSaveExecute", &TFormMain::ActProjectSaveExecute);
    c.Handler("ActProjectSaveAsExecute", &TFormMain::ActProjectSaveAsExecute);
    c.Handler("ActImportFromBrannokExecute", &TFormMain::ActImportFromBrannokExecute);
    c.Handler("ActReferenceWires", &TFormMain::ActReferenceWires);
    c.Handler("ActExitExecute", &TFormMain::ActExitExecute);
    c.Handler("ActCADClick", &TFormMain::ActCADClick);
    c.Handler("ActCalcProjectExecute", &TFormMain::ActCalcProjectExecute);
    c.Handler("ActCalcVedomostExecute", &TFormMain::ActCalcVedomostExecute);
    c.Handler("ActSettingLanguageExecute", &TFormMain::ActSettingLanguageExecute);
    c.Handler("ActUnitsExecute", &TFormMain::ActUnitsExecute);
    c.Handler("ActAboutExecute", &TFormMain::ActAboutExecute);
    c.Handler("ActHelpExecute", &TFormMain::ActHelpExecute);
    c.Handler("Grid1SelectCell", &TFormMain::Grid1SelectCell);
    c.Handler("Grid2SelectCell", &TFormMain::Grid2SelectCell);
    c.Handler("PanelIntersectResize", &TFormMain::PanelIntersectResize);
    c.Handler("PanelTowerResize", &TFormMain::PanelTowerResize);
    c.Handler("ActIntersectCreateExecute", &TFormMain::ActIntersectCreateExecute);
    c.Handler("ActIntersectEditExecute", &TFormMain::ActIntersectEditExecute);
    c.Handler("ActIntersectInsertExecute", &TFormMain::ActIntersectInsertExecute);
    c.Handler("ActIntersectDeleteExecute", &TFormMain::ActIntersectDeleteExecute);
    c.Handler("ActTowerCreateExecute", &TFormMain::ActTowerCreateExecute);
    c.Handler("ActTowerEditExecute", &TFormMain::ActTowerEditExecute);
    c.Handler("ActTowerInsertExecute", &TFormMain::ActTowerInsertExecute);
    c.Handler("ActTowerDeleteExecute", &TFormMain::ActTowerDeleteExecute);
}

// ---- services of the calculation and the sketch ---------------------------------------------------------

int TFormMain::HorizontalScale() const { return links::SketchScale(*this, true); }
// The flag passed to SketchScale picks the axis: true for horizontal, as above, and false for
// vertical.
int TFormMain::VerticalScale() const { return links::SketchScale(*this, false); }
const core::TWiresList& TFormMain::WiresCatalogue() const { return core::WiresCatalogue(); }
void TFormMain::ProcessMessages() { ui::Application().ProcessMessages(); }

// ---- start of the window ----------------------------------------------------------------------------------

void TFormMain::FormCreate(ui::TObject*) { RegisterMainCaptions(); }

// The order matters: captions come before the toolbar is measured, and CurrentNavLabel is set
// before RefreshView uses it. Two fresh projects are put in place here, so a project loaded before
// the window is shown would be lost.
void TFormMain::FormShow(ui::TObject*) {
    core::SetPointDecimalSeparator();
    // The trailing slash lets later code append a name directly, as the next line does with
    // "Projects/".
    ExeFolder = plat::ProgramFolder() + "/";
    ProjectsFolder = ExeFolder + "Projects/";
    OpenProject->SetInitialDir(ProjectsFolder);
    ApplyLanguage();
    // Button widths depend on their captions, so the toolbar is measured only after ApplyLanguage.
    FitToolbar();
    CurrentNavLabel = Lab1;
    LabClick(Lab1);
    currentProject_ = std::make_unique<core::TProject>();
    savedProject_ = std::make_unique<core::TProject>();
    RefreshView();
    UpdateListActions();
    // Mashtab is used without a null check, so the Windows table has to be filled before this
    // window is first shown.
    Windows.Mashtab->SetOnRun(ui::TNotifyEvent::Of(this, &TFormMain::ExportSketchDxf));
}

// The window opens wide enough for every button of the main toolbar in the language's captions (within
// the screen's work area, centred as before): the chevron stays for narrower screens and for a window the
// user makes narrower.
void TFormMain::FitToolbar() {
    // Needed width is both margins plus every visible tool button; the cast leaves other kinds of
    // control out of the sum. With a margin of 4 and ten buttons of 60 the need is 608, and a
    // toolbar now 500 wide makes the window grow by 108.
    int need = 2 * ToolBarMain->GetMargin();
    for (int i = 0; i < ToolBarMain->ControlCount(); ++i)
        if (auto* b = dynamic_cast<kit::TQzToolButton*>(ToolBarMain->Controls(i)); b && b->GetVisible())
            need += b->GetWidth();
    const int grow = need - ToolBarMain->GetWidth();
    // Only a shortage changes the window; a toolbar with room to spare leaves its size and
    // position alone.
    if (grow <= 0) return;
    // The limits come from the monitor the window is on, which need not be the primary one and may
    // have a work area that does not start at 0.
    const ui::TRect work = ui::Screen().MonitorFromWindow(Handle()).WorkareaRect;
    const int width = std::min(GetWidth() + grow, work.Width());
    // Half of the growth goes to each side to keep the centre: a window at 100 that widens from
    // 800 to 900 moves to 50.
    int left = GetLeft() - (width - GetWidth()) / 2;
    // Pulls the window back inside the work area. For an area from 0 to 1920 and a width of 1000,
    // left ends up between 0 and 920. The width was capped at the area's width above, so the upper
    // limit never falls below the lower one.
    left = std::max<int>(work.left, std::min<int>(left, work.right - width));
    SetBounds(left, GetTop(), width, GetHeight());
}

// ---- captions ----------------------------------------------------------------------------------------------

void TFormMain::ApplyLanguage() {
    // The key starts with a Cyrillic capital Es, exactly as it is registered in
    // RegisterMainCaptions. Retyped with a Latin C it would be a different key and miss the entry.
    SetCaption(ui::Application().GetTitle() + " - " + T("Сalculation_of_crossings"));
    PahelStatusBar->SetCaption("   Morvel - " + T("designing_OHL"));
    MI_Project->SetCaption(T("Project"));
    MI_Crossing->SetCaption(T("Crossing"));
    MI_Objects->SetCaption(T("Objects_obstacles"));
    MI_Calculation->SetCaption(T("Calculation"));
    MI_Setting->SetCaption(T("Setting"));
    MI_Help->SetCaption(T("Help"));
    // Pairs each action with its caption key. Keys may repeat: the crossing list and the structure
    // list share "Add", "Edit", "Paste" and "Delete", so changing one of those texts changes both
    // lists.
    const std::pair<ui::TAction*, const char*> actions[] = {
        {ActProjectNew, "New_project"},
        {ActProjectOpen, "Open_project"},
        {ActProjectSave, "Save_project"},
        {ActProjectSaveAs, "Save_project_as"},
        {ActImportFromBrannok, "Climatic_parameters_Brannok"},
        {ActWiresGuide, "Reference_catalog_on_wires"},
        {ActExit, "Quit"},
        {ActIntersectCreate, "Add"},
        {ActIntersectEdit, "Edit"},
        {ActIntersectInsert, "Paste"},
        {ActIntersectDelete, "Delete"},
        {ActTowerCreate, "Add"},
        {ActTowerEdit, "Edit"},
        {ActTowerInsert, "Paste"},
        {ActTowerDelete, "Delete"},
        {ActCad, "draft"},
        {ActCalcProject, "Calculation"},
        {ActCalcVedomost, "Crossings_register"},
        {ActUnits, "Units"},
        {ActAbout, "About"},
        {ActHelp, "Help"},
    };
    for (const auto& [action, key] : actions) {
        action->SetCaption(T(key));
        action->SetHint(T(key));
    }
    Lab1->SetCaption(T("Climatic_conditions"));
    Lab2->SetCaption(T("Climatic_parameters"));
    Lab3->SetCaption(T("Crossings_objects"));
    PanelCrossing->SetCaption(T("Crossing"));
    PanelObjects->SetCaption(T("Objects_obstacles"));
    FrameKlimat->ApplyLanguage();
    FrameKlimatKoef->ApplyLanguage();
    // The panel text contains the translated word for the project, so it is rebuilt here; without
    // a project file there is nothing to translate.
    if (!ProjectPath.empty()) ShowProjectName();
}

// Shows the file name without folder or extension: for "Projects/line.kvr" the panel reads the
// "Project" caption followed by ": line". An empty path blanks the panel.
void TFormMain::ShowProjectName() {
    PanelProjectName->SetCaption(ProjectPath.empty()
                                     ? std::string()
                                     : T("Project") + ": " + core::FileNameWithoutExt(ProjectPath));
}

// ---- pages ----------------------------------------------------------------------------------------------------

void TFormMain::ShowPage(kit::TQzLabel* label) {
    // Label tags count from 1 and page indexes from 0, so tag 3 opens page index 2, the crossings
    // page that LabClick and UpdateCadAction test for. Reordering the pages means revising the
    // tags and those tests together.
    const int tag = static_cast<int>(label->GetTag());
    PageControl->SetActivePageIndex(tag - 1);
    // The second page has a title text of its own and the third has none; otherwise the title
    // repeats the label's caption, so it is only as current as the last ApplyLanguage.
    if (tag == 2)
        PanelTitle->SetCaption(T("Climatic_param_title"));
    else if (tag == 3)
        PanelTitle->SetCaption("");
    else
        PanelTitle->SetCaption(label->GetCaption());
    // All three labels are reset before the chosen one is coloured, so the previous choice need
    // not be known and exactly one stays highlighted. Doing it the other way round would wipe the
    // new highlight.
    for (kit::TQzLabel* l : {Lab1, Lab2, Lab3}) {
        l->SetColor(gdi::clBtnFace);
        l->SetFlatColor(gdi::clBtnShadow);
    }
    label->SetColor(kNavHighlight);
    label->SetFlatColor(gdi::clHighlight);
    // Reads the active page index, so it has to follow SetActivePageIndex.
    UpdateCadAction();
}

// Switches the page first and stores afterwards, because StoreFrames may itself switch back to a
// page with a refused number. In that case it has already set CurrentNavLabel, and the early
// return keeps that value from being overwritten.
void TFormMain::LabClick(ui::TObject* sender) {
    auto* label = dynamic_cast<kit::TQzLabel*>(sender);
    if (label == nullptr) return;
    ShowPage(label);
    // Values typed on the two climate pages reach the project when the user turns to the crossings
    // (a refused number brings its page back).
    if (PageControl->GetActivePageIndex() == 2 && !StoreFrames()) return;
    CurrentNavLabel = label;
}

// Redraws everything from the project. Text in the climate frames that was not stored first is
// overwritten, which is why the callers run StoreFrames or KeepTypedClimate beforehand when typing
// must survive. ShowPage is repeated even for the same page, since its title may have changed with
// the language.
void TFormMain::RefreshView() {
    // The label is null until FormShow chooses the first page.
    if (CurrentNavLabel != nullptr) ShowPage(CurrentNavLabel);
    FrameKlimat->ShowKlimat(currentProject_->Klimat);
    FrameKlimatKoef->ShowKlimatKoef(currentProject_->KlimatKoef);
    FillCrossingGrid();
}

// On the crossings page there is nothing to keep: LabClick stored both frames on the way there.
// False means a number was refused and the user has been told, so the caller should simply stop.
bool TFormMain::KeepTypedClimate() {
    if (PageControl->GetActivePageIndex() == 0 || PageControl->GetActivePageIndex() == 1) return StoreFrames();
    return true;
}

// A field whose text is no number is refused as the editors refuse one: the message, its page shown
// and the field focused with the text as typed, and nothing of either page stored.
bool TFormMain::StoreFrames() {
    // The frames are checked in page order, so with a bad number on both pages the first page is
    // reported, and the second only on the next attempt.
    kit::TQzLabel* page = Lab1;
    ui::TWinControl* refused = FrameKlimat->FirstUnconverted();
    if (refused == nullptr) {
        page = Lab2;
        refused = FrameKlimatKoef->FirstUnconverted();
    }
    if (refused != nullptr) {
        ui::MessageDlg(T("Error_data_entry"), ui::mtError, {ui::mbOK});
        // The page must be in front before the focus is set, since a control on a hidden page
        // cannot take it. CurrentNavLabel moves along so that a later RefreshView stays on this
        // page.
        ShowPage(page);
        CurrentNavLabel = page;
        if (refused->CanFocus()) refused->SetFocus();
        return false;
    }
    // Reached only when both frames have passed, so the project never gets new values from one
    // page and keeps old ones from the other.
    FrameKlimat->StoreKlimat(currentProject_->Klimat);
    FrameKlimatKoef->StoreKlimatKoef(currentProject_->KlimatKoef);
    return true;
}

// With no crossings only the crossing "Add" is enabled. One crossing without structures enables
// all four crossing actions and the structure "Add"; the other structure actions wait until the
// selected crossing has at least one. Call it after any change to the lists, the selection or the
// project.
void TFormMain::UpdateListActions() {
    const int count = currentProject_->Crossings.Count();
    const bool any = count > 0;
    // The range test comes first and short-circuits, so GetItem is never asked for a crossing that
    // is not there, for example index 3 in a project that has two.
    const bool towers = any && CrossingIndexValue >= 0 && CrossingIndexValue < count &&
                        currentProject_->Crossings.GetItem(CrossingIndexValue).Towers.Count() > 0;
    ActIntersectCreate->SetEnabled(true);
    ActIntersectEdit->SetEnabled(any);
    ActIntersectDelete->SetEnabled(any);
    ActIntersectInsert->SetEnabled(any);
    ActTowerCreate->SetEnabled(any);
    ActTowerInsert->SetEnabled(towers);
    ActTowerEdit->SetEnabled(towers);
    ActTowerDelete->SetEnabled(towers);
    UpdateCadAction();
}

// Depends on the page alone; whether there is a crossing to draw is checked in ActCADClick.
void TFormMain::UpdateCadAction() { ActCad->SetEnabled(PageControl->GetActivePageIndex() == 2); }

// ---- project files ------------------------------------------------------------------------------------------

bool TFormMain::SaveProjectDlg() {
    // Equals compares projects, not the text in the fields, so typed values must be stored first
    // or they would count as no change. A refused number also returns false, and the caller must
    // then stop just as after a cancelled save.
    if (!StoreFrames()) return false;
    if (currentProject_->Equals(*savedProject_)) return true;
    // Every answer other than mrOk means going on without saving, so the caller may drop the
    // changes.
    if (Windows.SavePrompt->ShowModal() != ui::mrOk) return true;
    // The user asked to keep the changes: a cancelled save dialog must stop the caller from dropping them.
    return SaveProjectInteractive();
}

// Clear empties the same project object, so references obtained from CurrentProject() stay valid
// here, unlike after opening a file.
void TFormMain::ActProjectNewExecute(ui::TObject*) {
    if (!SaveProjectDlg()) return;
    currentProject_->Clear();
    ProjectPath.clear();
    PanelProjectName->SetCaption("");
    RefreshView();
    UpdateListActions();
    // The saved copy has to follow the cleared project; otherwise the next SaveProjectDlg would
    // find a difference and ask about changes nobody made.
    savedProject_->Assign(*currentProject_);
}

void TFormMain::ActProjectOpenExecute(ui::TObject*) {
    if (!SaveProjectDlg()) return;
    OpenProject->SetFileName("*.kvr");
    if (!OpenProject->Execute()) return;
    const std::string path = OpenProject->GetFileName();
    // The file is read into a project of its own: a file that fails part-way leaves the open project,
    // its path and the windows as they were, so a later Save never writes a half-read project.
    auto opened = std::make_unique<core::TProject>();
    try {
        plat::TextFileReader file(path);
        opened->ReadFromText(file);
    } catch (const plat::EConvertError& e) {
        // The reader's message says what is wrong on which line; the user also needs the file's name.
        std::string text = e.what();
        // The path goes directly behind the fixed opening words of the reader's message: if the
        // opening has 12 characters, the quoted path is inserted at position 12.
        const std::string lead = core::TextOf(core::kProjectFileNamed);
        // rfind with start 0 can match only at the very beginning, so this is a starts-with test.
        // Messages with another opening are passed on unchanged.
        if (text.rfind(lead, 0) == 0) text.insert(lead.size(), "\"" + path + "\" ");
        throw plat::EConvertError(text);
    } catch (const plat::EInOutError& e) {
        // The original error code is kept, so whoever catches this can still tell the cause; only
        // the text gains the file's name.
        throw plat::EInOutError(e.Code(), core::FileErrorText(e.what(), "Cannot open;Не удаётся открыть файл", path));
    }
    // The old project object is destroyed here, so a reference taken earlier from CurrentProject()
    // must not be used afterwards.
    currentProject_ = std::move(opened);
    ProjectPath = path;
    RefreshView();
    UpdateListActions();
    ShowProjectName();
    // Assign gives the saved copy the same content, and later edits to the open project then show
    // up as differences in SaveProjectDlg.
    savedProject_->Assign(*currentProject_);
}

// A project that already has a path is written without asking. False also covers a refused number
// in a climate field, not only a cancelled dialog; a failed write raises instead.
bool TFormMain::SaveProjectInteractive() {
    if (!ProjectPath.empty()) return SaveProjectToFile(ProjectPath);
    SaveProject->SetFileName("");
    if (!SaveProject->Execute()) return false;
    return SaveProjectToFile(SaveProject->GetFileName());
}

void TFormMain::ActProjectSaveExecute(ui::TObject*) { SaveProjectInteractive(); }

void TFormMain::ActProjectSaveAsExecute(ui::TObject*) {
    // Offers the present path as a starting point. ProjectPath itself changes only once
    // SaveProjectToFile has succeeded, so cancelling keeps the old one.
    SaveProject->SetFileName(ProjectPath);
    if (!SaveProject->Execute()) return;
    SaveProjectToFile(SaveProject->GetFileName());
}

bool TFormMain::SaveProjectToFile(const std::string& path) {
    // Save and Save As come here without having stored the frames, so it is done before the file
    // is touched; a refused number leaves the file alone.
    if (!StoreFrames()) return false;
    try {
        plat::TextFileWriter file(path);
        currentProject_->WriteToText(file);
        // The new content takes the place of the target file only at this call. An exception while
        // writing skips it, and the previous file survives.
        file.Commit();
    } catch (const plat::EInOutError& e) {
        throw plat::EInOutError(e.Code(), core::FileErrorText(e.what(), "Cannot save;Не удаётся сохранить файл", path));
    }
    // Path and saved copy are updated only after the commit, so after a failed write the project
    // still counts as changed and still belongs to its old file.
    ProjectPath = path;
    ShowProjectName();
    savedProject_->Assign(*currentProject_);
    ui::ShowMessage(Replaced(T("File_saved"), "%s", ProjectPath));
    return true;
}

// ---- reports -------------------------------------------------------------------------------------------------

bool TFormMain::CheckAllWires() {
    for (int i = 0; i < currentProject_->Crossings.Count(); ++i) {
        CurrentWireValue = core::LookupWire(currentProject_->Crossings.GetItem(i).WireMark);
        // An empty Name is how a lookup without a result is recognised.
        if (CurrentWireValue.Name.empty()) {
            ui::MessageDlg(T("Input_wire"), ui::mtError, {ui::mbOK});
            return false;
        }
    }
    return true;
}

// The checks run in a fixed order: the frames are stored before the coefficients are tested, since
// those may just have been typed. With no crossings the action ends without a message.
void TFormMain::RunReport(bool calculation) {
    if (currentProject_->Crossings.Count() == 0) return;
    if (!StoreFrames()) return;
    if (!CheckAllWires()) return;
    // This is a question and not a refusal: it is asked only when the coefficient test fails, and
    // only an explicit No stops the report.
    if (!currentProject_->KlimatKoef.CoefficientsNotBelowOne() &&
        ui::MessageDlg(T("Reference_loads"), ui::mtConfirmation, {ui::mbYes, ui::mbNo}) == ui::mrNo)
        return;
    if (calculation)
        links::CalculationReport(*this);
    else
        links::RegisterReport(*this);
}

void TFormMain::ActCalcProjectExecute(ui::TObject*) { RunReport(true); }
void TFormMain::ActCalcVedomostExecute(ui::TObject*) { RunReport(false); }

// ---- other windows ---------------------------------------------------------------------------------------------

void TFormMain::ActImportFromBrannokExecute(ui::TObject*) {
    // A false result leaves the pages untouched, including text typed but not yet stored.
    if (!links::ImportClimate(*this)) return;
    // Not copied into the saved project: the import is a change.
    RefreshView();
    UpdateListActions();
}

void TFormMain::ActCADClick(ui::TObject*) {
    // The action is enabled by page alone, so a click with an empty crossing list arrives here and
    // does nothing.
    if (currentProject_->Crossings.Count() >= 1) links::ShowScaleDialog(*this);
}

void TFormMain::ExportSketchDxf(ui::TObject*) { links::ExportSketch(*this); }

void TFormMain::ActReferenceWires(ui::TObject*) {
    TFormWiresBase* wires = Windows.Wires;
    // There is one catalogue window for the whole program. If it is already open it only comes
    // forward, and its SelectMode is left as it is.
    if (wires->GetVisible()) {
        wires->BringToFront();
        return;
    }
    // Set before Show, because the shared window keeps whatever mode its previous use left.
    wires->SelectMode = false;
    wires->Show();
}

void TFormMain::ActHelpExecute(ui::TObject*) { core::OpenHelpPdf(ExeFolder, "RERUZID"); }

void TFormMain::ActSettingLanguageExecute(ui::TObject*) {
    // What was typed is checked before the dialog: a refused number keeps its field as typed.
    if (!KeepTypedClimate()) return;
    if (Windows.Language->ShowModal() != ui::mrOk) return;
    // Captions change before the refresh, since ShowPage copies the page title from a label's
    // caption.
    ApplyLanguage();
    RefreshView();
}

void TFormMain::ActUnitsExecute(ui::TObject*) { Windows.Units->ShowModal(); }

void TFormMain::ActAboutExecute(ui::TObject*) { ShowKelvarinAbout(*Windows.About); }

// Leaves through Close, so the checks in FormCloseQuery apply here as they do to the window's own
// close button.
void TFormMain::ActExitExecute(ui::TObject*) { Close(); }

// ---- closing ----------------------------------------------------------------------------------------------------

void TFormMain::FormCloseQuery(ui::TObject*, bool& canClose) {
    // Unsaved changes are dealt with before the question about quitting. Declining to save does
    // not alter the project, so a user who then answers No to quitting still has the edits.
    if (!SaveProjectDlg()) {
        canClose = false;
        return;
    }
    // Only an explicit Yes closes the window; dismissing the box keeps it open.
    canClose = ui::MessageDlg(T("quit_the_program"), ui::mtWarning, {ui::mbYes, ui::mbNo}) == ui::mrYes;
}

void TFormMain::FormClose(ui::TObject*, ui::TCloseAction&) {
    // The pointers in Windows start as null, so closing must also work when the catalogue window
    // was never created.
    if (Windows.Wires != nullptr) Windows.Wires->SaveCatalogue();
    // Comes last so that captions are still available while the catalogue is being saved.
    core::FreeLocalization();
}

}  // namespace crossing
