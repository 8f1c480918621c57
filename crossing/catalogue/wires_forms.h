// The wire catalogue window and the wire record editor. The catalogue window
// locates, seeds and loads the program's one catalogue (core::WiresCatalogue)
// when it is created, shows it by group, sorts it, creates, edits, deletes,
// imports and exports records, and writes the file back at the end of the
// program when anything changed. It has two modes: catalogue mode, shown
// without blocking from the main window, and selection mode, shown modally
// from the crossing editor to pick a wire.
#pragma once

#include <string>

#include "core/wires.h"
#include "platform/ui/controls/forms.h"

namespace ui {
class TLabel;
class TEdit;
class TLabeledEdit;
class TPopupMenu;
class TMenuItem;
class TActionList;
class TAction;
class TOpenDialog;
class TSaveDialog;
}  // namespace ui

namespace kit {
class TAlignGrid;
class TQzComboBox;
class TQzBitBtn;
class TQzLabel;
class TQzPanel;
class TQzGroupBox;
}  // namespace kit

namespace crossing {

// Where the catalogue window looks for "base_provod.dat": the data folder it
// keeps the catalogue in and the program folder holding the shipped seed.
// Both end with "/".
struct CatalogueFolders {
    std::string dataFolder;
    std::string programFolder;
    // core::GetFamilyDataFolder() and the folder of the running program.
    static CatalogueFolders System();
};

inline constexpr const char* kCatalogueFileName = "base_provod.dat";

// The modal dialog in which one wire record is entered.
class TFormWiresEdit : public ui::TForm {
    KV_OBJECT(TFormWiresEdit, ui::TForm)
public:
    explicit TFormWiresEdit(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TFormWiresEdit>& c);

    // Fills the controls from a record (group 0 shows as the last group).
    void ShowWire(const core::TWireRecord& record);
    // Reads the controls into record; raises plat::EConvertError naming the
    // text when a number does not convert, and then leaves record unchanged.
    void StoreWire(core::TWireRecord& record) const;
    void ApplyLanguage();

    // Handlers bound by the form file.
    void FormShow(ui::TObject* sender);
    void NameKeyPress(ui::TObject* sender, char32_t& key);
    void DiamChange(ui::TObject* sender);
    // OK closes the dialog only when every number converts; otherwise the
    // error is shown and everything typed stays in the dialog.
    void BitBtnOkClick(ui::TObject* sender);

    kit::TQzGroupBox* GroupBoxWire = nullptr;
    ui::TLabel* LabGroup = nullptr;
    kit::TQzComboBox* ComboBoxGroup = nullptr;
    ui::TLabel* LabMark = nullptr;
    ui::TEdit* Name = nullptr;
    ui::TLabeledEdit* Diam = nullptr;
    ui::TLabeledEdit* Sech = nullptr;
    ui::TLabeledEdit* PNag = nullptr;
    ui::TLabeledEdit* Modl = nullptr;
    ui::TLabeledEdit* Koef = nullptr;
    ui::TLabel* Lab_mm1 = nullptr;
    ui::TLabel* Lab_mm2 = nullptr;
    ui::TLabel* Lab_kg_m = nullptr;
    ui::TLabel* Lab_daH_mm = nullptr;
    ui::TLabel* Lab_sup2 = nullptr;  // the superscript "2" of the modulus unit
    kit::TQzBitBtn* BitBtnOk = nullptr;
    kit::TQzBitBtn* BitBtnCancel = nullptr;
};

// The wire catalogue window. Creating it loads the catalogue; it owns its
// record editor.
class TFormWiresBase : public ui::TForm {
    KV_OBJECT(TFormWiresBase, ui::TForm)
public:
    // Folders of the system (CatalogueFolders::System()).
    explicit TFormWiresBase(ui::TComponent* owner);
    TFormWiresBase(ui::TComponent* owner, const CatalogueFolders& folders);
    static void Describe(ui::ClassBuilder<TFormWiresBase>& c);

    // True: selection mode (shown modally, result 1 Select, 2 Cancel); false:
    // catalogue mode. Set by the caller before showing.
    bool SelectMode = false;
    // Changes since loading; above 0 the catalogue is written by SaveCatalogue.
    int ChangeCount = 0;
    // 0 the whole catalogue, 1 … 7 one group.
    int GroupFilter = 0;
    int SelectedRow = 0;

    // The record named by the selected row (first exact name match), or a
    // record with an empty name when none has that name.
    core::TWireRecord GetSelectedWire() const;
    // Writes the catalogue to its file when it was changed (EInOutError, with the reason, when there is no
    // folder to keep it in). A file that could not be read at start is never written over: the changed
    // catalogue is then saved beside it under a new name ("base_provod-changed.dat", "-changed-2", ...)
    // and a box says where.
    void SaveCatalogue();
    // The path the catalogue is kept at ("" without a data folder).
    const std::string& CataloguePath() const { return cataloguePath_; }
    // Why the data folder could not be used when the catalogue was loaded, in the program's language, for
    // the user to be told at start; "" when it could. The shipped catalogue is shown then.
    const std::string& FolderProblem() const { return folderProblem_; }
    // Why the catalogue file in the data folder could not be read (the file and the reason, in the program's
    // language, for the user to be told at start); "" when it could. The file is then left as it is and the
    // shipped catalogue is shown until the program ends.
    const std::string& CatalogueProblem() const { return catalogueProblem_; }
    TFormWiresEdit* WiresEdit() const { return edit_; }

    void ApplyLanguage();
    void FillGrid();
    // Selection mode may be asked for while the window is open in catalogue
    // mode: the window is then hidden and shown modally.
    ui::TModalResult ShowModal() override;

    // Handlers bound by the form file (also the buttons' clicks).
    void FormShow(ui::TObject* sender);
    void FormResize(ui::TObject* sender);
    void ComboBoxGroupChange(ui::TObject* sender);
    void GridSelectCell(ui::TObject* sender, int col, int row, bool& canSelect);
    void GridDblClick(ui::TObject* sender);
    void LabClick(ui::TObject* sender);
    void BitBtnCreateClick(ui::TObject* sender);
    void BitBtnEditClick(ui::TObject* sender);
    void ActDeleteExecute(ui::TObject* sender);
    void BitBtnImportClick(ui::TObject* sender);
    void BitBtnExportClick(ui::TObject* sender);
    void BitBtnSelectClick(ui::TObject* sender);
    void BitBtnCancelClick(ui::TObject* sender);
    void BitBtnCloseClick(ui::TObject* sender);

    kit::TQzGroupBox* GroupBoxWire = nullptr;
    kit::TQzLabel* Lab_0 = nullptr;
    kit::TQzLabel* Lab_1 = nullptr;
    kit::TQzLabel* Lab_2 = nullptr;
    kit::TQzLabel* Lab_3 = nullptr;
    kit::TQzLabel* Lab_4 = nullptr;
    kit::TQzLabel* Lab_5 = nullptr;
    kit::TAlignGrid* Grid = nullptr;
    kit::TQzGroupBox* GroupBoxGroup = nullptr;
    kit::TQzComboBox* ComboBoxGroup = nullptr;
    kit::TQzPanel* PanelSelect = nullptr;
    kit::TQzBitBtn* BitBtnSelect = nullptr;
    kit::TQzBitBtn* BitBtnCancel = nullptr;
    kit::TQzPanel* PanelEdit = nullptr;
    kit::TQzBitBtn* BitBtnCreate = nullptr;
    kit::TQzBitBtn* BitBtnDel = nullptr;
    kit::TQzBitBtn* BitBtnEdit = nullptr;
    kit::TQzBitBtn* BitBtnExport = nullptr;
    kit::TQzBitBtn* BitBtnImport = nullptr;
    kit::TQzBitBtn* BitBtnClose = nullptr;
    ui::TPopupMenu* PopupMenu1 = nullptr;
    ui::TMenuItem* N1 = nullptr;
    ui::TMenuItem* N2 = nullptr;
    ui::TActionList* ActionList = nullptr;
    ui::TAction* ActDelete = nullptr;
    ui::TSaveDialog* SaveDlg = nullptr;
    ui::TOpenDialog* OpenDlg = nullptr;

private:
    void Load(const CatalogueFolders& folders);
    // Reads the data folder's file (seed: the shipped catalogue's path, "" without one).
    void LoadDataFile(const std::string& seed);
    // Saves the catalogue under a new name beside its file; the path saved.
    std::string SaveBeside();
    int SelectedIndex() const;  // catalogue index of the selected row's record, -1 when none
    void WriteRow(int row, const core::TWireRecord& record);
    TFormWiresEdit* edit_ = nullptr;
    std::string cataloguePath_;
    std::string folderProblem_;
    std::string catalogueProblem_;
    bool fileUnread_ = false;  // the file at cataloguePath_ could not be read and is kept as it is
};

// Registers the classes of the catalogue's form files.
void RegisterCatalogueClasses();

}  // namespace crossing
