// The wire catalogue window and the wire record editor (see wires_forms.h).
#include "crossing/catalogue/wires_forms.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/data_folders.h"
#include "core/localization.h"
#include "core/text_helpers.h"
#include "kit/buttons/bitbtn.h"
#include "kit/edits/combo.h"
#include "kit/grids/aligngrid.h"
#include "kit/labels/label.h"
#include "kit/panels/groupbox.h"
#include "kit/panels/panel.h"
#include "platform/base/exceptions.h"
#include "platform/base/files.h"
#include "platform/base/folders.h"
#include "platform/base/number_text.h"
#include "platform/ui/actions/actions.h"
#include "platform/ui/dialogs_std/std_dialogs.h"
#include "platform/ui/menus/menus.h"
#include "platform/ui/stdctrls/edits.h"
#include "platform/ui/stdctrls/label.h"

namespace crossing {

namespace {

// The caption of key in the current language.
std::string T(const std::string& key) { return core::GetText(key); }

// An empty folder stays empty instead of becoming "/", so Load can still tell that there is no
// folder. "/data" becomes "/data/", and "/data/" is left as it is.
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// The caption keys of the catalogue window.
void RegisterWiresBaseCaptions() {
    // Each string holds the English and the Russian caption separated by a semicolon, so neither
    // text may contain one. The line breaks shape the multi-line column headings.
    core::AddText("Diameter_", "Diameter,\r\nmm;Диаметр,\r\nмм");
    core::AddText("Sect_area_", "Sectional\r\narea,\r\nmm^2;\r\nСечение,\r\nмм^2");
    core::AddText("Weight_per_", "Weight per\r\nunit length,\r\nkg/m;\r\nПогонный\r\nвес, кг/м");
    core::AddText("Modulus_", "Modulus\r\nof elasticity,\r\ndaN/mm^2;Модуль\r\nупругости,\r\nдаН/мм^2");
    // The same heading as the key before it with the other force unit; ApplyLanguage picks one of
    // the two by the unit system.
    core::AddText("Modulus_N", "Modulus\r\nof elasticity,\r\nkN/mm^2;Модуль\r\nупругости,\r\nкН/мм^2");
    core::AddText("Linear_coef_",
                  "Linear thermal\r\nexpansion\r\ncoefficient, 1/K;Коэффициент\r\nтемпературного\r\nлинейного\r\n"
                  "расширения, 1/K");
    core::AddText("delete_wire",
                  "Are you sure you would like to delete this wire?;Вы уверены, что хотите удалить провод?");
}

// The caption keys of the record editor.
void RegisterWiresEditCaptions() {
    // These captions carry no units, unlike the column headings: the editor shows the units in
    // labels of their own.
    core::AddText("Add_Edit", "Add/Edit;Добавление/Изменение");
    core::AddText("Diameter", "Diameter;Диаметр");
    core::AddText("Sect_area", "Sectional area;Сечение");
    core::AddText("Weight_per", "Weight per unit length;Погонный вес");
    core::AddText("Modulus", "Modulus of elasticity;Модуль упругости");
    core::AddText("Linear_coef",
                  "Linear thermal\r\nexpansion\r\ncoefficient;Коэффициент\r\nтемпературного\r\nлинейного\r\nрасширения");
}

// The first 16 characters of a UTF-8 text (characters, not bytes).
std::string FirstCharacters(const std::string& text, std::size_t count) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx, so any other byte starts a character.
        // For "АС-50" and a count of 2, characters start at bytes 0, 2 and 4; at byte 4 two are
        // already counted, and the first 4 bytes, "АС", are returned. The cut cannot fall inside a
        // character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == count) return text.substr(0, i);
            ++chars;
        }
    }
    // Reached when the text has no more than count characters; it is returned whole.
    return text;
}

// Labels and values follow the unit system in force in this process, the one
// the factors come from.
bool KiloNewtons() { return core::UnitSystem != 0; }

}  // namespace

// Either folder may come out as "". Load then treats it as missing: no place to save for the data
// folder, no shipped catalogue for the program folder.
CatalogueFolders CatalogueFolders::System() {
    return {WithSlash(core::GetFamilyDataFolder()), WithSlash(plat::ProgramFolder())};
}

// ---- TFormWiresEdit -----------------------------------------------------------------------------

TFormWiresEdit::TFormWiresEdit(ui::TComponent* owner) : TForm(owner) {
    // The keys are added before the window can be shown, because FormShow looks the captions up by
    // them.
    RegisterWiresEditCaptions();
    InitForm("crossing/forms/TFormWiresEdit.form");
}

void TFormWiresEdit::Describe(ui::ClassBuilder<TFormWiresEdit>& c) {
    c.Field("GroupBoxWire", &TFormWiresEdit::GroupBoxWire);
    c.Field("LabGroup", &TFormWiresEdit::LabGroup);
    c.Field("ComboBoxGroup", &TFormWiresEdit::ComboBoxGroup);
    c.Field("LabMark", &TFormWiresEdit::LabMark);
    c.Field("Name", &TFormWiresEdit::Name);
    c.Field("Diam", &TFormWiresEdit::Diam);
    c.Field("Sech", &TFormWiresEdit::Sech);
    c.Field("PNag", &TFormWiresEdit::PNag);
    c.Field("Modl", &TFormWiresEdit::Modl);
    c.Field("Koef", &TFormWiresEdit::Koef);
    c.Field("Lab_mm1", &TFormWiresEdit::Lab_mm1);
    c.Field("Lab_mm2", &TFormWiresEdit::Lab_mm2);
    c.Field("Lab_kg_m", &TFormWiresEdit::Lab_kg_m);
    c.Field("Lab_daH_mm", &TFormWiresEdit::Lab_daH_mm);
    c.Field("Lab_sup2", &TFormWiresEdit::Lab_sup2);
    c.Field("BitBtnOk", &TFormWiresEdit::BitBtnOk);
    c.Field("BitBtnCancel", &TFormWiresEdit::BitBtnCancel);
    c.Handler("FormShow", &TFormWiresEdit::FormShow);
    c.Handler("NameKeyPress", &TFormWiresEdit::NameKeyPress);
    c.Handler("DiamChange", &TFormWiresEdit::DiamChange);
    c.Handler("BitBtnOkClick", &TFormWiresEdit::BitBtnOkClick);
}

// Fills the editor from a record without keeping a reference to it. The caller shows the window
// and calls StoreWire after OK, which reverses each conversion made here.
void TFormWiresEdit::ShowWire(const core::TWireRecord& record) {
    ui::TStrings* items = ComboBoxGroup->GetItems();
    items->Clear();
    // This list starts at group 1, so item 0 is group 1. The catalogue window's filter has an
    // extra entry in front, and its item numbers equal the group numbers.
    for (int g = 1; g <= 7; ++g) items->Add(core::WireGroupName(g));
    // Group 3 selects item 2. A group outside 1 to 7 selects the last item; this happens for a new
    // wire created while all groups are listed, whose group is 0.
    ComboBoxGroup->SetItemIndex(record.Group >= 1 && record.Group <= 7 ? record.Group - 1 : 6);
    Name->SetText(record.Name);
    Diam->SetText(plat::FloatToStr(record.Diameter));
    Sech->SetText(plat::FloatToStr(record.Area));
    PNag->SetText(plat::FloatToStr(record.Weight));
    // The record keeps the modulus in one fixed unit. It is multiplied by the force factor for
    // display and divided by the same factor in StoreWire, so the two lines must change together.
    Modl->SetText(plat::FloatToStr(record.Modulus * core::ForceFactor()));
    Koef->SetText(plat::FloatToStr(record.Expansion));
}

void TFormWiresEdit::StoreWire(core::TWireRecord& record) const {
    // Every field is read into a copy first: a number that does not convert
    // leaves the record as it was.
    core::TWireRecord r = record;
    // The limit is counted in characters, so a Cyrillic name may be as long as a Latin one
    // although it takes more bytes.
    r.Name = FirstCharacters(Name->GetText(), core::TWireRecord::kMaxNameLength);
    // StrToFloat throws on text that is not a number. The exception leaves before the final
    // assignment, so the caller's record is untouched.
    r.Diameter = plat::StrToFloat(Diam->GetText());
    r.Area = plat::StrToFloat(Sech->GetText());
    r.Weight = plat::StrToFloat(PNag->GetText());
    r.Modulus = plat::StrToFloat(Modl->GetText()) / core::ForceFactor();
    r.Expansion = plat::StrToFloat(Koef->GetText());
    // Turns the item back into a group: item 2 is stored as group 3.
    r.Group = ComboBoxGroup->GetItemIndex() + 1;
    record = r;
}

void TFormWiresEdit::ApplyLanguage() {
    SetCaption(T("Add_Edit"));
    BitBtnCancel->SetCaption(T("Cancel"));
    GroupBoxWire->SetCaption(T("Wire"));
    LabGroup->SetCaption(T("Group"));
    LabMark->SetCaption(T("Type"));
    Diam->GetEditLabel()->SetCaption(T("Diameter"));
    Sech->GetEditLabel()->SetCaption(T("Sect_area"));
    PNag->GetEditLabel()->SetCaption(T("Weight_per"));
    Modl->GetEditLabel()->SetCaption(T("Modulus"));
    Koef->GetEditLabel()->SetCaption(T("Linear_coef"));
    Lab_mm1->SetCaption(T("mm"));
    Lab_mm2->SetCaption(T("mm"));
    Lab_kg_m->SetCaption(T("kg_m"));
    // The unit shown must agree with the factor applied to the number in the field, so both depend
    // on the unit system in force.
    Lab_daH_mm->SetCaption(T(KiloNewtons() ? "kN_mm" : "daN_mm"));
    // The exponent follows the unit's last letter, whatever the unit's width in this language.
    Lab_sup2->SetLeft(Lab_daH_mm->GetLeft() + Lab_daH_mm->GetWidth());
}

void TFormWiresEdit::FormShow(ui::TObject*) { ApplyLanguage(); }

// Lets through digits, the minus sign, the decimal separator and Backspace (code 8). Setting the
// key to 0 swallows everything else before it reaches the field.
void TFormWiresEdit::NameKeyPress(ui::TObject*, char32_t& key) {
    const bool accepted = (key >= U'0' && key <= U'9') || key == U'-' ||
                          key == static_cast<char32_t>(plat::DecimalSeparator()) || key == 8;
    if (!accepted) key = 0;
}

void TFormWiresEdit::DiamChange(ui::TObject*) {
    const std::string text = Diam->GetText();
    // An empty field and a lone minus are normal steps on the way to a number, so they raise no
    // message while the user is typing.
    if (text.empty() || text == "-") return;
    // This check only informs the user and leaves the text alone. It is BitBtnOkClick that keeps
    // the editor open on a wrong number.
    if (!plat::TryStrToFloat(text)) ui::ShowMessage(T("Error_data_entry"));
}

void TFormWiresEdit::BitBtnOkClick(ui::TObject*) {
    // All five numbers must convert before the modal result is set. At the first that does not,
    // the editor stays open with the user's input in place, so StoreWire runs on texts already
    // known to convert.
    for (const ui::TLabeledEdit* edit : {Diam, Sech, PNag, Modl, Koef}) {
        if (!plat::TryStrToFloat(edit->GetText())) {
            ui::ShowMessage(T("Error_data_entry"));
            return;
        }
    }
    SetModalResult(ui::mrOk);
}

// ---- TFormWiresBase -----------------------------------------------------------------------------

TFormWiresBase::TFormWiresBase(ui::TComponent* owner) : TFormWiresBase(owner, CatalogueFolders::System()) {}

// The order matters. InitForm must have connected the controls before the grid is set up and
// before Load selects a group, and the decimal separator is set before any number is turned into
// text.
TFormWiresBase::TFormWiresBase(ui::TComponent* owner, const CatalogueFolders& folders) : TForm(owner) {
    core::SetPointDecimalSeparator();
    RegisterWiresBaseCaptions();
    // The record editor belongs to this window and is destroyed with it; one instance serves both
    // creating and editing.
    edit_ = ui::NewComponent<TFormWiresEdit>(this);
    InitForm("crossing/forms/TFormWiresBase.form");
    // The widths follow the column order of WriteRow: name, diameter, area, weight, modulus,
    // expansion. A column added there needs an entry here and in each loop over 6.
    const int widths[6] = {104, 67, 67, 74, 75, 95};
    for (int c = 0; c < 6; ++c) Grid->SetColWidths(c, widths[c]);
    // The selected row is drawn on the tooltip background; its text takes that background's own system
    // text colour, so the pair contrasts in every scheme (the grid's default selected text is white).
    for (int c = 0; c < 6; ++c) Grid->SetColSelectedColor(c, gdi::clInfoBk);
    Grid->SetSelectedFontColor(gdi::clInfoText);
    Load(folders);
    ApplyLanguage();
}

// The strings are the names used in the form file. A control or handler renamed on one side must
// be renamed on the other, or the member is not connected.
void TFormWiresBase::Describe(ui::ClassBuilder<TFormWiresBase>& c) {
    c.Field("GroupBoxWire", &TFormWiresBase::GroupBoxWire);
    c.Field("Lab_0", &TFormWiresBase::Lab_0);
    c.Field("Lab_1", &TFormWiresBase::Lab_1);
    c.Field("Lab_2", &TFormWiresBase::Lab_2);
    c.Field("Lab_3", &TFormWiresBase::Lab_3);
    c.Field("Lab_4", &TFormWiresBase::Lab_4);
    c.Field("Lab_5", &TFormWiresBase::Lab_5);
    c.Field("Grid", &TFormWiresBase::Grid);
    c.Field("GroupBoxGroup", &TFormWiresBase::GroupBoxGroup);
    c.Field("ComboBoxGroup", &TFormWiresBase::ComboBoxGroup);
    c.Field("PanelSelect", &TFormWiresBase::PanelSelect);
    c.Field("BitBtnSelect", &TFormWiresBase::BitBtnSelect);
    c.Field("BitBtnCancel", &TFormWiresBase::BitBtnCancel);
    c.Field("PanelEdit", &TFormWiresBase::PanelEdit);
    c.Field("BitBtnCreate", &TFormWiresBase::BitBtnCreate);
    c.Field("BitBtnDel", &TFormWiresBase::BitBtnDel);
    c.Field("BitBtnEdit", &TFormWiresBase::BitBtnEdit);
    c.Field("BitBtnExport", &TFormWiresBase::BitBtnExport);
    c.Field("BitBtnImport", &TFormWiresBase::BitBtnImport);
    c.Field("BitBtnClose", &TFormWiresBase::BitBtnClose);
    c.Field("PopupMenu1", &TFormWiresBase::PopupMenu1);
    c.Field("N1", &TFormWiresBase::N1);
    c.Field("N2", &TFormWiresBase::N2);
    c.Field("ActionList", &TFormWiresBase::ActionList);
    c.Field("ActDelete", &TFormWiresBase::ActDelete);
    c.Field("SaveDlg", &TFormWiresBase::SaveDlg);
    c.Field("OpenDlg", &TFormWiresBase::OpenDlg);
    c.Handler("FormShow", &TFormWiresBase::FormShow);
    c.Handler("FormResize", &TFormWiresBase::FormResize);
    c.Handler("ComboBoxGroupChange", &TFormWiresBase::ComboBoxGroupChange);
    c.Handler("GridSelectCell", &TFormWiresBase::GridSelectCell);
    c.Handler("GridDblClick", &TFormWiresBase::GridDblClick);
    c.Handler("LabClick", &TFormWiresBase::LabClick);
    c.Handler("BitBtnCreateClick", &TFormWiresBase::BitBtnCreateClick);
    c.Handler("BitBtnEditClick", &TFormWiresBase::BitBtnEditClick);
    c.Handler("ActDeleteExecute", &TFormWiresBase::ActDeleteExecute);
    c.Handler("BitBtnImportClick", &TFormWiresBase::BitBtnImportClick);
    c.Handler("BitBtnExportClick", &TFormWiresBase::BitBtnExportClick);
    c.Handler("BitBtnSelectClick", &TFormWiresBase::BitBtnSelectClick);
    c.Handler("BitBtnCancelClick", &TFormWiresBase::BitBtnCancelClick);
    c.Handler("BitBtnCloseClick", &TFormWiresBase::BitBtnCloseClick);
}

// Fills the shared wire list and records how that went for SaveCatalogue. The file in the data
// folder is preferred, copied there first if it is missing; if the folder or the file cannot be
// used, the shipped catalogue is read in place. folderProblem_ and catalogueProblem_ hold the
// texts for the user, and fileUnread_ marks an existing file that must not be overwritten.
void TFormWiresBase::Load(const CatalogueFolders& folders) {
    // A freshly loaded catalogue counts as unchanged, so closing the program without edits writes
    // nothing.
    ChangeCount = 0;
    SelectMode = false;
    core::TWiresList& list = core::WiresCatalogue();
    list.Clear();
    ComboBoxGroup->SetItemIndex(0);
    // The results of an earlier load are dropped first, since the branches below test these texts
    // to see whether something has failed.
    cataloguePath_.clear();
    folderProblem_.clear();
    catalogueProblem_.clear();
    fileUnread_ = false;
    const std::filesystem::path seed = std::filesystem::path(folders.programFolder) / kCatalogueFileName;
    std::error_code seedError;
    // The overload with an error code is used so that an unreachable program folder counts as "no
    // shipped catalogue" instead of throwing. A folder or device under that name does not count
    // either.
    const bool seeded = !folders.programFolder.empty() && std::filesystem::is_regular_file(seed, seedError);
    // cataloguePath_ stays empty in this branch, and SaveCatalogue takes that as the sign that
    // there is nowhere to save.
    if (folders.dataFolder.empty()) {
        folderProblem_ = core::TextOf(
            "There is no folder to keep the wire catalogue in: neither XDG_DATA_HOME nor HOME names an absolute "
            "folder.\r\nThe catalogue shipped with the program is shown, and changes to it are not kept.;Нет папки для "
            "каталога проводов: ни XDG_DATA_HOME, ни HOME не называют абсолютный путь.\r\nПоказан каталог, "
            "поставляемый с программой; его изменения не сохраняются.");
    } else {
        // The catalogue is always kept at the data folder's file; with no file anywhere it is created
        // empty there, so the wires entered are saved at exit.
        const std::filesystem::path target = std::filesystem::path(folders.dataFolder) / kCatalogueFileName;
        // Set before the folder is known to work, so that after a failure here the save at exit
        // still has a place to try.
        cataloguePath_ = target.string();
        std::error_code ec;
        // A folder that already exists is no error here; ec is set when the path cannot be made or
        // something else stands in its way.
        std::filesystem::create_directories(folders.dataFolder, ec);
        if (ec) {
            folderProblem_ = core::FileErrorText("Cannot create the folder \"" + folders.dataFolder + "\": " + ec.message(),
                                                 "Cannot create the folder;Не удаётся создать папку", folders.dataFolder);
        } else if (seeded && !std::filesystem::exists(std::filesystem::symlink_status(target, ec))) {
            // Through the saver, so that a full disk or a killed start leaves no copy at all rather than an
            // empty or cut one, and the next start copies again.
            try {
                // Reached only when nothing bears the name. symlink_status does not follow links,
                // so even a link to a missing file counts as present and is left alone.
                plat::CopyFileNoOverwrite(seed.string(), cataloguePath_, core::TWiresList::kMaxFileBytes);
            } catch (const plat::EInOutError& e) {
                // A failed copy is treated like an unusable folder: LoadDataFile is skipped, and
                // the shipped file is read where it is.
                folderProblem_ = core::FileErrorText(e.what(), "Cannot create the file;Не удаётся создать файл", cataloguePath_);
            }
        }
        if (!folderProblem_.empty()) {
            folderProblem_ += core::TextOf(
                ".\r\nThe catalogue shipped with the program is shown, and changes to it are kept only if the folder "
                "can be written at exit.;.\r\nПоказан каталог, поставляемый с программой; его изменения "
                "сохранятся, только если в папку можно будет записать при выходе.");
        } else {
            // An empty seed tells LoadDataFile that there is no shipped catalogue to fall back on,
            // which changes both its test for a cut copy and the message to the user.
            LoadDataFile(seeded ? seed.string() : std::string());
        }
    }
    // Without a usable folder or file the shipped catalogue is read where it is, so that its wires can be chosen.
    if ((!folderProblem_.empty() || fileUnread_) && seeded) {
        // A failed read may have left some wires in the list. LoadDataFile clears them when the
        // file is unread, but not when it returns early with a folder problem.
        list.Clear();
        try {
            list.LoadFromFile(seed.string());
        } catch (const plat::EInOutError& e) {
            // A damaged installation: the catalogue stays empty, and the user is told why.
            list.Clear();
            // The second failure is added to the message already being reported, so the user reads
            // both causes together. One of the two is not empty here, or this block would not have
            // been entered.
            std::string& problem = folderProblem_.empty() ? catalogueProblem_ : folderProblem_;
            problem += "\r\n\r\n" + std::string(e.what()) + ".";
        }
    }
    // Sets the starting order, whichever file the wires came from. LabClick later passes the
    // clicked heading's Tag as the same argument.
    list.Sort(1);
}

// Reads the data folder's file; cataloguePath_ must be set and the folder must exist. It ends in
// one of three ways: the list is loaded and no problem is set, folderProblem_ is set because there
// is no file and none could be made, or catalogueProblem_ and fileUnread_ are set because
// something there cannot be used.
void TFormWiresBase::LoadDataFile(const std::string& seed) {
    core::TWiresList& list = core::WiresCatalogue();
    const std::filesystem::path target(cataloguePath_);
    std::error_code ec;
    // A copy of the shipped catalogue that an earlier start left empty (a full disk) holds nothing the user
    // made: it is told as damaged, not taken for a catalogue from which every wire was deleted on purpose.
    const bool emptyCopy = !seed.empty() && std::filesystem::is_regular_file(target, ec) &&
                           std::filesystem::file_size(target, ec) == 0 && std::filesystem::file_size(seed, ec) > 0;
    // This case needs a user's file of 0 bytes and a shipped one of more than 0. Without a shipped
    // catalogue an empty file is passed to the reader like any other.
    if (emptyCopy) {
        catalogueProblem_ = core::FormatText(
            "The wire catalogue \"%1\" is empty, while the catalogue shipped with the program holds wires: an "
            "earlier copy of it was cut short;Каталог проводов \"%1\" пуст, хотя каталог, поставляемый с программой, "
            "содержит провода: его прежнее копирование было прервано",
            {cataloguePath_});
    } else {
        try {
            list.LoadFromFile(cataloguePath_);
        } catch (const plat::EInOutError& e) {
            // Nothing could be created under the name: the folder may not be written.
            if (!std::filesystem::exists(std::filesystem::symlink_status(target, ec))) {
                // fileUnread_ stays false on this path: no file of the user's needs protecting, so
                // the save at exit may write to the normal name.
                folderProblem_ = std::string(e.what()) +
                                 core::TextOf(".\r\nChanges to the wire catalogue are kept only if the folder can be "
                                              "written at exit.;.\r\nИзменения каталога проводов сохранятся, только "
                                              "если в папку можно будет записать при выходе.");
                return;
            }
            // Something is there that cannot be read (damaged, cut, unreadable, too large, a FIFO, a
            // folder): the reader's own message says which file and why.
            catalogueProblem_ = e.what();
        }
    }
    // The file was read without trouble. Everything below deals with a file that exists but cannot
    // be used.
    if (catalogueProblem_.empty()) return;
    // The file may hold the user's own wires: it stays as it is, and is never saved over (SaveCatalogue).
    fileUnread_ = true;
    // Wires read before the error are dropped, so that the user does not work with part of a
    // catalogue. Load then puts the shipped wires in their place if there are any.
    list.Clear();
    // The ending differs by what the user will see: an empty catalogue without a shipped file, or
    // the shipped wires with it.
    catalogueProblem_ += core::TextOf(
        seed.empty()
            ? ".\r\nThe file is left as it is, and the wire catalogue is empty until the program ends.;.\r\nФайл "
              "оставлен как есть, а каталог проводов до конца работы программы пуст."
            : ".\r\nThe file is left as it is, and the catalogue shipped with the program is used until the program "
              "ends. Remove the file, and the next start copies the shipped catalogue again.;.\r\nФайл оставлен как "
              "есть, а до конца работы программы используется каталог, поставляемый с программой. Удалите файл, и при "
              "следующем запуске каталог будет скопирован снова.");
}

core::TWireRecord TFormWiresBase::GetSelectedWire() const {
    const int index = SelectedIndex();
    // With nothing selected the caller gets a default record instead of an error. The result is a
    // copy, so changing it does not touch the catalogue.
    return index < 0 ? core::TWireRecord{} : core::WiresCatalogue().GetItem(index);
}

// Translates the selected grid row into a position in the catalogue, or a negative number when
// there is none.
int TFormWiresBase::SelectedIndex() const {
    const int row = Grid->GetRow();
    if (row < 0 || row >= Grid->GetRowCount()) return -1;
    // The lookup goes by the name in column 0 because row numbers and list positions differ under
    // a group filter: if the first wire of the chosen group is item 12, it stands in row 0.
    return core::WiresCatalogue().IndexOfName(Grid->Cells(0, row));
}

// Writes the catalogue if it was changed, in one of three ways: an error when there is no folder,
// the normal file, or a new file beside one that could not be read. Exceptions from saving go on
// to the caller.
void TFormWiresBase::SaveCatalogue() {
    // Browsing, filtering and sorting do not raise the count, so they do not cause the file to be
    // rewritten.
    if (ChangeCount == 0) return;
    // The path is empty only when Load found no data folder, and folderProblem_ then holds the
    // explanation.
    if (cataloguePath_.empty()) throw plat::EInOutError(5, folderProblem_);
    if (!fileUnread_) {
        core::WiresCatalogue().SaveToFile(cataloguePath_);
        return;
    }
    // The file that could not be read stays as it is; the changed catalogue goes to a new file beside it,
    // and the user is told where.
    const std::string saved = SaveBeside();
    ui::ShowMessage(core::FormatText(
        "The wire catalogue was changed. The file \"%1\", which could not be read at start, is left as it is, and "
        "the changed catalogue is saved as \"%2\". To use it from the next start on, put it in place of \"%1\".;Каталог "
        "проводов был изменён. Файл \"%1\", который не удалось прочитать при запуске, оставлен как есть, а изменённый "
        "каталог сохранён в файл \"%2\". Чтобы пользоваться им со следующего запуска, поставьте его на место \"%1\".",
        {cataloguePath_, saved}));
}

// Saves the list under a new name next to the unread file and returns that path. The names tried
// are the file's stem plus "-changed.dat", then "-changed-2.dat", "-changed-3.dat" and so on.
std::string TFormWiresBase::SaveBeside() {
    const std::string folder = plat::ExtractFilePath(cataloguePath_);
    std::string stem = plat::ExtractFileName(cataloguePath_);
    // For a name without a dot rfind gives npos, and substr then keeps the whole name.
    stem = stem.substr(0, stem.rfind('.'));
    // The first free name, taken at once so that another process ending at the same time takes another:
    // earlier saves of this kind are never replaced.
    for (int n = 1;; ++n) {
        const std::string path =
            folder + stem + "-changed" + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".dat";
        // O_CREAT with O_EXCL tests for the name and creates the file in one step, failing with
        // EEXIST if anything is there. A separate existence check would let two processes pick the
        // same name.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            // Only a name already taken leads to the next number. Any other error, such as a
            // folder without write permission, would fail for every name and is reported at once.
            // At 1000 a taken name is reported too, so the loop ends.
            if (errno == EEXIST && n < 1000) continue;
            throw plat::EInOutError(5, core::FileErrorText("Cannot create \"" + path + "\": " + std::strerror(errno),
                                                           "Cannot save;Не удаётся сохранить файл", path));
        }
        ::close(fd);
        try {
            // The descriptor served just to claim the name and is closed by now; the saver writes
            // through the path.
            core::WiresCatalogue().SaveToFile(path);
        } catch (...) {
            ::unlink(path.c_str());  // still the empty file made above: the failed save replaced nothing
            // Passed on, so that SaveCatalogue does not go on to tell the user that the changes
            // were saved.
            throw;
        }
        return path;
    }
}

void TFormWiresBase::ApplyLanguage() {
    SetCaption(T("Reference_catalog_on_wires"));
    BitBtnCancel->SetCaption(T("Cancel"));
    BitBtnSelect->SetCaption(T("Select"));
    BitBtnCreate->SetCaption(T("Create"));
    BitBtnDel->SetCaption(T("Delete"));
    BitBtnEdit->SetCaption(T("Edit"));
    BitBtnExport->SetCaption(T("Export"));
    BitBtnImport->SetCaption(T("Import"));
    BitBtnClose->SetCaption(T("Close"));
    GroupBoxWire->SetCaption(T("Wire"));
    GroupBoxGroup->SetCaption(T("Group"));
    // The leading line break places these shorter headings one line lower beside the taller ones.
    Lab_0->SetCaption("\r\n" + T("Type"));
    Lab_1->SetCaption("\r\n" + T("Diameter_"));
    Lab_2->SetCaption(T("Sect_area_"));
    Lab_3->SetCaption(T("Weight_per_"));
    // The heading names the unit that WriteRow's force factor produces; both go by the unit system
    // in force.
    Lab_4->SetCaption(T(KiloNewtons() ? "Modulus_N" : "Modulus_"));
    Lab_5->SetCaption(T("Linear_coef_"));
    // The selection is read before the list is cleared, because clearing loses it. The names are
    // rebuilt in the current language and the same position is selected again.
    const int item = ComboBoxGroup->GetItemIndex();
    ui::TStrings* items = ComboBoxGroup->GetItems();
    items->Clear();
    // Entry 0 stands for all groups and entries 1 to 7 for the groups, so the item number can be
    // used directly as GroupFilter.
    for (int g = 0; g <= 7; ++g) items->Add(core::WireGroupName(g));
    ComboBoxGroup->SetItemIndex(item < 0 ? 0 : item);
}

// Language, units and mode may have changed while the window was hidden, so captions, grid and
// buttons are all renewed at each showing.
void TFormWiresBase::FormShow(ui::TObject*) {
    ApplyLanguage();
    ComboBoxGroup->SetItemIndex(GroupFilter);
    // Called directly, so that the grid is refilled even if setting the item from code raises no
    // change event.
    ComboBoxGroupChange(ComboBoxGroup);
    // Exactly one of the two button panels is visible. SelectMode therefore has to be set before
    // the window is shown; changing it later does not switch the panels.
    PanelSelect->SetVisible(SelectMode);
    PanelEdit->SetVisible(!SelectMode);
}

void TFormWiresBase::FormResize(ui::TObject*) {
    // The last column takes its heading's width less 20: 220 gives 200. At 20 or less the result
    // would not be positive, so the column keeps its width.
    if (Lab_5->GetWidth() > 20) Grid->SetColWidths(5, Lab_5->GetWidth() - 20);
}

void TFormWiresBase::ComboBoxGroupChange(ui::TObject*) {
    // No selected item (-1) is taken as 0, all groups.
    GroupFilter = ComboBoxGroup->GetItemIndex() < 0 ? 0 : ComboBoxGroup->GetItemIndex();
    FillGrid();
}

void TFormWiresBase::WriteRow(int row, const core::TWireRecord& r) {
    Grid->SetCells(0, row, r.Name);
    Grid->SetCells(1, row, plat::FloatToStr(r.Diameter));
    Grid->SetCells(2, row, plat::FloatToStr(r.Area));
    Grid->SetCells(3, row, plat::FloatToStr(r.Weight));
    // The modulus is the one number converted for display. The grid is not read back for values:
    // the handlers use its name column and take the record from the list, so the conversion does
    // not change stored data.
    Grid->SetCells(4, row, plat::FloatToStr(r.Modulus * core::ForceFactor()));
    Grid->SetCells(5, row, plat::FloatToStr(r.Expansion));
}

// Rewrites the grid from the list under the current filter. Call it after each change of the
// list's order or length, since the rows do not follow the list by themselves.
void TFormWiresBase::FillGrid() {
    const core::TWiresList& list = core::WiresCatalogue();
    Grid->SetRowCount(1);
    // The one remaining row is blanked, so that a group without wires shows an empty row and not a
    // leftover wire.
    for (int c = 0; c < 6; ++c) Grid->SetCells(c, 0, "");
    int row = 0;
    for (int i = 0; i < list.Count(); ++i) {
        const core::TWireRecord r = list.GetItem(i);
        // Filter 0 lets every wire through. With filter 2, wires of other groups are skipped and
        // take no row.
        if (GroupFilter != 0 && r.Group != GroupFilter) continue;
        // The first match uses the row that is already there; the second, with row at 1, raises
        // the count to 2. The grid thus ends with one row for each match.
        if (row >= Grid->GetRowCount()) Grid->SetRowCount(row + 1);
        WriteRow(row++, r);
    }
    Grid->SetRow(0);
    SelectedRow = 0;
    // The buttons depend on the whole catalogue, not on the filtered rows. They can be enabled
    // while the chosen group is empty, so editing and deleting check SelectedIndex themselves.
    const bool any = list.Count() > 0;
    BitBtnSelect->SetEnabled(any);
    BitBtnEdit->SetEnabled(any);
    BitBtnDel->SetEnabled(any);
}

ui::TModalResult TFormWiresBase::ShowModal() {
    // The window may still be open for editing when it is wanted for a selection. Hiding it first
    // lets it be shown again as modal, and FormShow then sets it up for the current mode.
    if (GetVisible()) Hide();
    return TForm::ShowModal();
}

void TFormWiresBase::GridSelectCell(ui::TObject*, int, int row, bool&) { SelectedRow = row; }

void TFormWiresBase::GridDblClick(ui::TObject*) {
    // A double click does what the main button of the current mode does: choose the wire, or edit
    // it.
    if (SelectMode)
        BitBtnSelectClick(this);
    else
        BitBtnEditClick(this);
}

void TFormWiresBase::LabClick(ui::TObject* sender) {
    auto* label = dynamic_cast<ui::TComponent*>(sender);
    // One handler serves the clickable headings, and the Tag of the clicked one chooses the order.
    // A sender that is null or no component is ignored.
    if (!label) return;
    // Sorting changes the order only: it is no change of the catalogue's content.
    core::WiresCatalogue().Sort(static_cast<int>(label->GetTag()));
    FillGrid();
}

void TFormWiresBase::BitBtnCreateClick(ui::TObject*) {
    core::TWireRecord record;
    // The new wire is offered the group being viewed. With all groups listed this is 0, for which
    // the editor shows group 7.
    record.Group = GroupFilter;
    edit_->ShowWire(record);
    if (edit_->ShowModal() != ui::mrOk) return;
    // If a text does not convert, the exception leaves here, before the record is added or the
    // change counted.
    edit_->StoreWire(record);
    core::WiresCatalogue().Add(record);
    ++ChangeCount;
    FillGrid();
    // FillGrid has gone back to row 0, so the last row is selected after it.
    Grid->SetRow(Grid->GetRowCount() - 1);
}

void TFormWiresBase::BitBtnEditClick(ui::TObject*) {
    const int index = SelectedIndex();
    if (index < 0) return;
    core::TWiresList& list = core::WiresCatalogue();
    edit_->ShowWire(list.GetItem(index));
    if (edit_->ShowModal() != ui::mrOk) return;
    // The copy starts from the stored record, so any field the editor does not show keeps its
    // value.
    core::TWireRecord record = list.GetItem(index);
    edit_->StoreWire(record);  // into a copy: a conversion error changes nothing
    // Replaced in place: the wire keeps its position in the list, and no new sorting takes place.
    list.GetRecordPtr(index) = record;
    ++ChangeCount;
    // Only this row is rewritten. A wire moved to another group stays visible under the old filter
    // until the grid is next filled.
    WriteRow(Grid->GetRow(), record);
}

void TFormWiresBase::ActDeleteExecute(ui::TObject*) {
    const int index = SelectedIndex();
    if (index < 0) return;
    if (ui::MessageDlg(T("delete_wire"), ui::mtWarning, {ui::mbYes, ui::mbNo}) != ui::mrYes) return;
    // The index is a position in the catalogue and not the grid row. It stays valid during the
    // question because the box is modal.
    core::WiresCatalogue().Delete(index);
    ++ChangeCount;
    FillGrid();
}

void TFormWiresBase::BitBtnImportClick(ui::TObject*) {
    if (!OpenDlg->Execute()) return;
    core::WiresCatalogue().ImportFromText(OpenDlg->GetFileName());
    FillGrid();
    // SaveCatalogue only asks whether the count is 0, so 1 is enough to have the imported wires
    // saved. It is set after the import, so an import that throws is not counted.
    ChangeCount = 1;
}

void TFormWiresBase::BitBtnExportClick(ui::TObject*) {
    if (!SaveDlg->Execute()) return;
    // Writes a copy elsewhere and leaves ChangeCount alone: an export does not replace saving the
    // catalogue.
    core::WiresCatalogue().ExportToText(SaveDlg->GetFileName());
}

// Closes the modal window with OK. The chosen row stays selected, so the caller can take the wire
// with GetSelectedWire afterwards.
void TFormWiresBase::BitBtnSelectClick(ui::TObject*) { SetModalResult(ui::mrOk); }
void TFormWiresBase::BitBtnCancelClick(ui::TObject*) { SetModalResult(ui::mrCancel); }
void TFormWiresBase::BitBtnCloseClick(ui::TObject*) { Close(); }

// Has to run before either window is created, since their form files name these classes. A
// component of a new class placed on one of the forms needs its class registered too.
void RegisterCatalogueClasses() {
    // The class library's classes the two forms hold besides the kit's.
    ui::RegisterClass<ui::TPopupMenu>();
    ui::RegisterClass<ui::TMenuItem>();
    ui::RegisterClass<ui::TActionList>();
    ui::RegisterClass<ui::TAction>();
    ui::RegisterClass<ui::TOpenDialog>();
    ui::RegisterClass<ui::TSaveDialog>();
    ui::RegisterClass<TFormWiresBase>();
    ui::RegisterClass<TFormWiresEdit>();
}

}  // namespace crossing
