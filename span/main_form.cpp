// Tarvel's window (see main_form.h).
#include "span/main_form.h"

#include <algorithm>
#include <optional>

#include "core/help_and_contacts.h"
#include "core/localization.h"
#include "core/shared_captions.h"
#include "kit/buttons/button.h"
#include "kit/edits/edit.h"
#include "kit/grids/aligngrid.h"
#include "kit/kit.h"
#include "kit/labels/label.h"
#include "kit/panels/panel.h"
#include "kit/toolbar/toolbar.h"
#include "platform/base/folders.h"
#include "platform/base/number_text.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/base/text_file.h"
#include "platform/ui/actions/actions.h"
#include "platform/objects/classbuilder.h"
#include "platform/ui/dialogs_std/std_dialogs.h"
#include "platform/ui/menus/menus.h"
#include "shared_dialogs/language_dialog.h"
#include "span/span_list.h"
#include "span/tarvel_about.h"

namespace span {

namespace {

std::string T(const char* key) { return core::GetText(key); }

// The rows a message lists by name; more are counted, so the box stays small whatever the grid holds.
constexpr std::size_t kListedLeftOutRows = 10;
// A row's text is quoted up to this many characters.
constexpr std::size_t kQuotedChars = 20;

// What the user is told of the rows left out: under the heading, each by its number (from 1, as a user
// counts them), its text and the reason.
std::string LeftOutMessage(const char* heading, const std::vector<TLeftOutRow>& rows,
                           const std::vector<std::string>& texts) {
    std::string text = T(heading);
    for (std::size_t i = 0; i < rows.size() && i < kListedLeftOutRows; ++i) {
        const TLeftOutRow& r = rows[i];
        const std::string& cell = texts[static_cast<std::size_t>(r.row)];
        std::string quoted = plat::Utf8Left(cell, kQuotedChars);
        if (quoted.size() < cell.size()) quoted += "…";
        const char* reason = "Left_out_text";
        switch (r.why) {
            case TLeftOut::Comma: reason = "Left_out_comma"; break;
            case TLeftOut::NotANumber: reason = "Left_out_text"; break;
            case TLeftOut::NotPositive: reason = "Left_out_not_positive"; break;
            case TLeftOut::TooLarge: reason = "Left_out_too_large"; break;
        }
        text += "\n" + T("Left_out_row") + " " + std::to_string(r.row + 1) + " \"" + quoted + "\": " + T(reason);
    }
    if (rows.size() > kListedLeftOutRows)
        text += "\n" + T("Left_out_more") + " " + std::to_string(rows.size() - kListedLeftOutRows);
    return text;
}

}  // namespace

TFormMain::TFormMain(ui::TComponent* owner) : TForm(owner) { InitForm("span/forms/TFormMain.form"); }

void TFormMain::Describe(ui::ClassBuilder<TFormMain>& c) {
    c.Field("ToolBar", &TFormMain::ToolBar);
    c.Field("Grid", &TFormMain::Grid);
    c.Field("PanelProjectName", &TFormMain::PanelProjectName);
    c.Field("PanelNumb", &TFormMain::PanelNumb);
    c.Field("LabelCnt", &TFormMain::LabelCnt);
    c.Field("ButtonCalc", &TFormMain::ButtonCalc);
    c.Field("PanelEqSpan", &TFormMain::PanelEqSpan);
    c.Field("EditResult", &TFormMain::EditResult);
    c.Field("PanelSum", &TFormMain::PanelSum);
    c.Field("EditSum", &TFormMain::EditSum);
    c.Field("PahelStatusBar", &TFormMain::PahelStatusBar);
    c.Field("URL_Lab", &TFormMain::URL_Lab);
    c.Field("MainMenu", &TFormMain::MainMenu);
    c.Field("MI_Project", &TFormMain::MI_Project);
    c.Field("MI_Calculation", &TFormMain::MI_Calculation);
    c.Field("MI_Setting", &TFormMain::MI_Setting);
    c.Field("MI_Help", &TFormMain::MI_Help);
    c.Field("ActionList", &TFormMain::ActionList);
    c.Field("ActProjectCreate", &TFormMain::ActProjectCreate);
    c.Field("ActProjectOpen", &TFormMain::ActProjectOpen);
    c.Field("ActProjectSave", &TFormMain::ActProjectSave);
    c.Field("ActExit", &TFormMain::ActExit);
    c.Field("ActCalc", &TFormMain::ActCalc);
    c.Field("ActAbout", &TFormMain::ActAbout);
    c.Field("ActHelp", &TFormMain::ActHelp);
    c.Field("ActSettingLanguage", &TFormMain::ActSettingLanguage);
    c.Field("OpenProject", &TFormMain::OpenProject);
    c.Field("SaveProject", &TFormMain::SaveProject);
    c.Handler("FormCreate", &TFormMain::FormCreate);
    c.Handler("FormShow", &TFormMain::FormShow);
    c.Handler("ActClear", &TFormMain::ActClear);
    c.Handler("ActProjectOpenExecute", &TFormMain::ActProjectOpenExecute);
    c.Handler("ActProjectSaveExecute", &TFormMain::ActProjectSaveExecute);
    c.Handler("ActCalcExecute", &TFormMain::ActCalcExecute);
    c.Handler("ActExitExecute", &TFormMain::ActExitExecute);
    c.Handler("ActAboutExecute", &TFormMain::ActAboutExecute);
    c.Handler("ActHelpExecute", &TFormMain::ActHelpExecute);
    c.Handler("ActSettingLanguageExecute", &TFormMain::ActSettingLanguageExecute);
    c.Handler("GridExit", &TFormMain::GridExit);
    c.Handler("FormKeyDown", &TFormMain::FormKeyDown);
    c.Handler("GridSelectCell", &TFormMain::GridSelectCell);
}

void TFormMain::SetDialogs(shared_dialogs::TFormAbout* about, shared_dialogs::TLanguageDialog* language) {
    about_ = about;
    language_ = language;
}

void TFormMain::RegisterSpanCaptions() {
    core::RegisterSharedCaptions();
    core::AddText("Calc_span", "Calculation of equivalent span;Расчёт приведённого пролёта");
    core::AddText("Open", "Open;Открыть");
    core::AddText("Save", "Save;Сохранить");
    core::AddText("Span_length", "Span length, m ;Длина пролёта, м");
    core::AddText("Numb_spans", "Number of spans;Число пролётов");
    core::AddText("Equivalent_span", "Equivalent span, m;Приведённый пролёт, м");
    core::AddText("Sum_spans", "Sum of input spans, m;Сумма введённых пролётов, м");
    // Calculate with no span shows this instead of dividing zero by zero.
    core::AddText("No_spans",
                  "There is no span to calculate: type span lengths greater than zero, one a row, with a point "
                  "as the decimal separator.;Нет пролётов для расчёта: введите длины пролётов больше нуля, по "
                  "одной в строке, с точкой в качестве десятичного разделителя.");
    // The rows that hold text but no span are told after the calculation.
    core::AddText("Left_out_rows", "These rows were left out of the calculation:;Эти строки не вошли в расчёт:");
    core::AddText("Left_out_row", "Row;Строка");
    core::AddText("Left_out_comma",
                  "the decimal separator is a point, not a comma;десятичный разделитель - точка, а не запятая");
    core::AddText("Left_out_text", "not a number;не число");
    core::AddText("Left_out_not_positive", "a span must be greater than zero;пролёт должен быть больше нуля");
    core::AddText("Left_out_too_large", "too large a span;слишком большой пролёт");
    core::AddText("Left_out_more", "Further rows left out:;Ещё строк не вошло:");
    // Save asks before it writes a list without the rows that hold no span.
    core::AddText("Left_out_save", "These rows would not be saved:;Эти строки не будут сохранены:");
    core::AddText("Left_out_save_anyway",
                  "Save the other rows anyway? No goes back to the list.;Всё равно сохранить остальные строки? "
                  "«Нет» - вернуться к списку.");
    // The list's rows end where a file's rows stop being read: a paste or a file past them is told.
    core::AddText("List_ends_at_row", "The list ends at row;Список кончается на строке");
    core::AddText("Paste_left_out", "Pasted lines left out:;Вставленных строк не вошло:");
    core::AddText("Open_left_out", "The lines of the file after that row were not read:;Строки файла после неё не прочитаны:");
}

void TFormMain::FormCreate(ui::TObject*) {
    plat::SetDecimalSeparator('.');
    ExeFolder = plat::ProgramFolder();
    if (!ExeFolder.empty() && ExeFolder.back() != '/') ExeFolder += '/';
    SettingsProblem = core::InitLocalization();
    RegisterSpanCaptions();
    // The first span typed goes into the first row: a grid starts on the cell past its default fixed row
    // and column, and the form taking them away leaves it on the second row. No cell is announced, so the
    // count stays empty until the grid is touched.
    Grid->SetSelection({0, 0, 0, 0});
}

void TFormMain::FormShow(ui::TObject*) {
    SetCaption(ui::Application().GetTitle() + " - " + T("Calc_span"));
    ApplyLanguage();
}

void TFormMain::ApplyLanguage() {
    SetCaption(ui::Application().GetTitle() + " - " + T("Calc_span"));
    PahelStatusBar->SetCaption("   Morvel - " + T("designing_OHL"));
    MI_Project->SetCaption(T("Project"));
    MI_Calculation->SetCaption(T("Calculation"));
    MI_Setting->SetCaption(T("Setting"));
    MI_Help->SetCaption(T("Help"));
    const std::pair<ui::TAction*, const char*> actions[] = {
        {ActProjectCreate, "Create"}, {ActProjectOpen, "Open"}, {ActProjectSave, "Save"},
        {ActExit, "Quit"},           {ActCalc, "Calculation"}, {ActAbout, "About"},
        {ActHelp, "Help"}};
    for (const auto& [action, key] : actions) {
        action->SetCaption(T(key));
        action->SetHint(T(key));
    }
    PanelProjectName->SetCaption(T("Span_length"));
    PanelNumb->SetCaption(T("Numb_spans"));
    PanelEqSpan->SetCaption(T("Equivalent_span"));
    PanelSum->SetCaption(T("Sum_spans"));
}

void TFormMain::CommitTypedCell() {
    // A command from the menu or the toolbar does not take the focus from the grid: the text being typed
    // is still in the editor. Ending the edit stores it, so the span counts.
    if (Grid->GetEditorMode() || Grid->Editing()) Grid->EndEdit(false);
}

std::vector<std::string> TFormMain::RowTexts() {
    CommitTypedCell();
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(Grid->GetRowCount()));
    for (int row = 0; row < Grid->GetRowCount(); ++row) texts.push_back(Grid->Cells(0, row));
    return texts;
}

void TFormMain::CountValidSpans() {
    // The cell being typed counts with the text in its editor: the editor stores it into the cell only when
    // it closes, after the selection of the next cell has been announced.
    int editedRow = -1;
    std::string edited;
    if (Grid->GetEditorMode() && Grid->Editor() != nullptr && Grid->Editor()->EditRow() >= 0) {
        editedRow = Grid->Editor()->EditRow();
        edited = Grid->Editor()->GetText();
    }
    int count = 0;
    for (int row = 0; row < Grid->GetRowCount(); ++row)
        if (SpanOfText(row == editedRow ? edited : Grid->Cells(0, row))) ++count;
    LabelCnt->SetCaption(std::to_string(count));
}

void TFormMain::GridExit(ui::TObject*) { CountValidSpans(); }

// A paste of several lines into the span list, its editor open or not, is a column copied from a
// spreadsheet or a text: each line goes into its own row. The grid and the editor would take only the
// first line (the editor, a single-line edit, stops at the first line break), and so would lose the others
// without a word. A paste of one line is theirs.
void TFormMain::FormKeyDown(ui::TObject*, ui::WORD& key, ui::TShiftState shift) {
    const bool paste = (key == 'V' && shift == ui::TShiftState{ui::ssCtrl}) ||
                       (key == ui::win::VK_INSERT && shift == ui::TShiftState{ui::ssShift});
    if (!paste) return;
    const bool inGrid = Grid->Focused() || (Grid->Editor() != nullptr && Grid->Editor()->Focused());
    if (!inGrid || !Grid->GetOptions().Contains(ui::goEditing)) return;
    const std::optional<std::string> text = plat::ClipboardText();
    if (!text) return;
    const std::vector<std::string> lines = PastedLines(*text);
    if (lines.size() < 2) return;
    PasteColumn(lines);
    key = 0;
}

void TFormMain::PasteColumn(const std::vector<std::string>& lines) {
    // The text being typed gives way to the first line.
    if (Grid->GetEditorMode() || Grid->Editing()) Grid->EndEdit(true);
    const int rows = Grid->GetRowCount();
    const int first = std::max(Grid->GetRow(), 0);
    // The list does not grow: a file holds no more rows than Open reads back.
    const std::size_t taken = std::min(lines.size(), static_cast<std::size_t>(std::max(rows - first, 0)));
    for (std::size_t i = 0; i < taken; ++i) Grid->SetCells(0, first + static_cast<int>(i), lines[i]);
    Grid->SetRow(std::min(first + static_cast<int>(taken), rows - 1));
    CountValidSpans();
    if (taken < lines.size())
        plat::ShowMessage(T("List_ends_at_row") + " " + std::to_string(rows) + ". " + T("Paste_left_out") + " " +
                              std::to_string(lines.size() - taken),
                          ui::Application().GetTitle(), plat::MsgIcon::Warning);
}

void TFormMain::GridSelectCell(ui::TObject*, int, int, bool& canSelect) {
    CountValidSpans();
    canSelect = true;
}

void TFormMain::ActCalcExecute(ui::TObject*) {
    const std::vector<std::string> texts = RowTexts();
    const TSpanSums sums = SumSpans(texts);
    const std::vector<TLeftOutRow> leftOut = LeftOutRows(texts);
    if (sums.count == 0) {
        EditResult->SetText("");
        EditSum->SetText("");
        LabelCnt->SetCaption("0");
        std::string text = T("No_spans");
        if (!leftOut.empty()) text += "\n\n" + LeftOutMessage("Left_out_rows", leftOut, texts);
        plat::ShowMessage(text, ui::Application().GetTitle(), plat::MsgIcon::Information);
        return;
    }
    EditResult->SetText(TwoDecimalsText(EquivalentSpan(sums)));
    EditSum->SetText(TwoDecimalsText(sums.sum));
    LabelCnt->SetCaption(std::to_string(sums.count));
    // The results of the rows taken stand; a row the user typed and the calculation left out is said, so
    // that no span is dropped unseen (a decimal comma, a sign, a stray letter).
    if (!leftOut.empty())
        plat::ShowMessage(LeftOutMessage("Left_out_rows", leftOut, texts), ui::Application().GetTitle(), plat::MsgIcon::Warning);
}

void TFormMain::ClearGrid() {
    if (Grid->GetEditorMode()) Grid->EndEdit(true);
    for (int row = 0; row < Grid->GetRowCount(); ++row)
        if (!Grid->Cells(0, row).empty()) Grid->SetCells(0, row, "");
}

void TFormMain::ActClear(ui::TObject*) {
    ClearGrid();
    EditResult->SetText("");
    EditSum->SetText("");
    LabelCnt->SetCaption("");
}

void TFormMain::ActProjectOpenExecute(ui::TObject*) {
    if (!OpenProject->Execute()) return;
    // The lines are read before the grid changes: a file that cannot be read leaves the grid as it was.
    const TSpanListFile list = ReadSpanList(OpenProject->GetFileName());
    // The grid is emptied first, so no span of the previous list stays below the file's last line.
    ClearGrid();
    for (std::size_t row = 0; row < list.lines.size(); ++row)
        Grid->SetCells(0, static_cast<int>(row), list.lines[row]);
    CountValidSpans();
    // A longer file than the list (written by another program) is not taken whole without a word.
    if (list.more)
        plat::ShowMessage(T("List_ends_at_row") + " " + std::to_string(kSpanRows) + ". " + T("Open_left_out") + "\n" +
                              OpenProject->GetFileName(),
                          ui::Application().GetTitle(), plat::MsgIcon::Warning);
}

void TFormMain::ActProjectSaveExecute(ui::TObject*) {
    const std::vector<std::string> texts = RowTexts();
    // The file holds spans only. A row the user typed that is no span would vanish from the list at the
    // next open: the user is told which and why before anything is written, and may go back to fix them.
    const std::vector<TLeftOutRow> leftOut = LeftOutRows(texts);
    if (!leftOut.empty()) {
        plat::MessageBoxRequest ask;
        ask.text = LeftOutMessage("Left_out_save", leftOut, texts) + "\n\n" + T("Left_out_save_anyway");
        ask.caption = ui::Application().GetTitle();
        ask.icon = plat::MsgIcon::Warning;
        ask.buttons = plat::MsgButtons::YesNo;
        ask.defaultButton = 1;  // going back loses nothing
        if (plat::Dialogs().MessageBox(ask) != plat::MsgResult::Yes) {
            Grid->SetRow(leftOut.front().row);
            return;
        }
    }
    SaveProject->SetFileName("");
    if (!SaveProject->Execute()) return;
    // Written beside the target and renamed over it when complete.
    plat::TextFileWriter file(SaveProject->GetFileName());
    for (const std::string& text : texts)
        if (SpanOfText(text)) file.WriteLine(text);
    file.Commit();
}

void TFormMain::ActExitExecute(ui::TObject*) { Close(); }

void TFormMain::ActAboutExecute(ui::TObject*) {
    if (about_ != nullptr) ShowTarvelAbout(*about_);
}

void TFormMain::ActHelpExecute(ui::TObject*) { core::OpenHelpPdf(ExeFolder, "Tarvel"); }

void TFormMain::ActSettingLanguageExecute(ui::TObject*) {
    if (language_ == nullptr) return;
    if (language_->ShowModal() == ui::mrOk) ApplyLanguage();
}

void RegisterSpanClasses() {
    kit::RegisterKitClasses();
    shared_dialogs::RegisterSharedDialogClasses();
    // The class library's classes the window holds besides the kit's.
    ui::RegisterClass<ui::TMainMenu>();
    ui::RegisterClass<ui::TMenuItem>();
    ui::RegisterClass<ui::TActionList>();
    ui::RegisterClass<ui::TAction>();
    ui::RegisterClass<ui::TOpenDialog>();
    ui::RegisterClass<ui::TSaveDialog>();
    ui::RegisterClass<TFormMain>();
}

}  // namespace span
