// Tarvel's window driven as a user drives it (scripted file dialogs and message boxes, typed keys): the
// equivalent span of the typed spans, what counts as a span, the span list file byte for byte, opening a
// list over another, the empty calculation, clearing, language, help and About.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/panels/panel.h"
#include "platform/base/files.h"
#include "platform/base/exceptions.h"
#include "platform/ui/actions/actions.h"
#include "platform/ui/menus/menus.h"
#include "platform/ui/stdctrls/buttons.h"
#include "platform/ui/stdctrls/listboxes.h"
#include "shared_dialogs/about_form.h"
#include "shared_dialogs/language_dialog.h"
#include "span/span_list.h"
#include "span/tests/window_fixture.h"

namespace span::test {
namespace {

using SpanWindow = SpanWindowTest;

TEST_F(SpanWindow, StartsAsTheProgramStarts) {
    EXPECT_EQ(ui::Application().GetTitle(), "Tarvel");
    EXPECT_EQ(ui::Application().GetHelpFile(), "");
    EXPECT_EQ(ui::Application().MainForm(), form);
    
    EXPECT_EQ(form->GetClientWidth(), 446);  // every tool button shows whole in both languages
    EXPECT_EQ(form->GetClientHeight(), 571);
    EXPECT_EQ(form->Grid->GetColCount(), 1);
    EXPECT_EQ(form->Grid->GetRowCount(), 4000);
    EXPECT_EQ(form->Grid->GetFixedRows(), 0);
    EXPECT_EQ(form->Grid->GetFixedCols(), 0);
    EXPECT_EQ(form->Grid->GetDefaultRowHeight(), 20);
    EXPECT_EQ(form->Grid->GetAlignment(), kit::alRight);
    // First start: the language setting is Russian.
    EXPECT_EQ(core::LanguageIndex, 1);
    EXPECT_EQ(form->GetCaption(), "Tarvel - Расчёт приведённого пролёта");
    EXPECT_EQ(form->PanelProjectName->GetCaption(), "Длина пролёта, м");
    EXPECT_EQ(form->ActSettingLanguage->GetCaption(), "Language(Язык)");
}

// The link in the status bar keeps its distance to the bar's right edge as the window grows and shrinks,
// as the other program's does.
TEST_F(SpanWindow, TheStatusBarLinkFollowsTheRightEdge) {
    const int left = form->URL_Lab->GetLeft(), width = form->GetWidth();
    for (int grow : {250, 40}) {
        form->SetWidth(width + grow);
        h.Drain();
        EXPECT_EQ(form->URL_Lab->GetLeft(), left + grow) << grow;
    }
}

// Flow 13: 100, 200 and 300 give the equivalent span sqrt(36 000 000 / 600) = 244.949..., the sum 600 and
// the count 3 (by hand).
TEST_F(SpanWindow, EquivalentSpanSumAndCountOfTheTypedSpans) {
    SetRows({"100", "200", "300"});
    form->ActCalc->Execute();
    EXPECT_EQ(Result(), "244.95");
    EXPECT_EQ(Sum(), "600.00");
    EXPECT_EQ(Count(), "3");
    // A span with blanks around it counts; one with a comma, text, zero and negative lengths do not.
    SetRows({"100", " 150 ", "1,5", "abc", "0", "-20", "", "300"});
    h.Services().Answer(plat::MsgResult::Ok);  // the rows left out are said
    form->ActCalc->Execute();
    // sqrt((100^3 + 150^3 + 300^3) / 550) = sqrt(31 375 000 / 550) = sqrt(57 045.45...) = 238.8419...
    EXPECT_EQ(Result(), "238.84");
    EXPECT_EQ(Sum(), "550.00");
    EXPECT_EQ(Count(), "3");
    // Spans far down the grid count too.
    form->Grid->SetCells(0, 3999, "50");
    h.Services().Answer(plat::MsgResult::Ok);
    form->ActCalc->Execute();
    EXPECT_EQ(h.Services().Boxes().size(), 2u);
    EXPECT_EQ(Count(), "4");
    EXPECT_EQ(Sum(), "600.00");
}

// Lists of many spans opened from files, against Python: math.fsum-free plain sums in list order, the
// square root by math.sqrt, and the two decimals by decimal.Decimal rounding half up the value's 15
// significant digits.
TEST_F(SpanWindow, OpenedListsAgreeWithPython) {
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % 100000u; };
    for (int list = 0; list < 6; ++list) {
        std::string bytes;
        const int n = 1 + static_cast<int>(next() % (list == 5 ? 4000 : 60));
        for (int i = 0; i < n; ++i) {
            const unsigned v = next();
            bytes += std::to_string(20 + v / 100) + "." + std::to_string(v % 100 / 10) + std::to_string(v % 10);
            bytes += i % 7 == 3 ? "\r\n1,5\r\n" : "\r\n";
        }
        const std::string path = dir.File("list" + std::to_string(list) + ".txt");
        WriteBytes(path, bytes);
        const kvtest::ProcessResult py = kvtest::RunProcess(
            {KV_ORACLE_PYTHON, "-c",
             "import math, sys\nfrom decimal import Decimal, ROUND_HALF_UP\n"
             "v = []\n"
             "for line in open(sys.argv[1], encoding='ascii', newline='').read().split('\\r\\n')[:4000]:\n"
             "    try: x = float(line)\n"
             "    except ValueError: continue\n"
             "    if x > 0: v.append(x)\n"
             "s = 0.0; s3 = 0.0\n"
             "for x in v: s += x; s3 += x * x * x\n"
             "two = lambda y: str(Decimal('%.15g' % y).quantize(Decimal('0.01'), ROUND_HALF_UP))\n"
             "print(two(math.sqrt(s3 / s)), two(s), len(v))\n",
             path});
        ASSERT_EQ(py.exitCode, 0) << py.err;
        std::istringstream out(py.out);
        std::string result, sum, count;
        out >> result >> sum >> count;
        h.Services().AnswerFile(path);
        form->ActProjectOpen->Execute();
        const std::size_t boxes = h.Services().Boxes().size();
        const bool leftOut = n > 3;  // the rows of "1,5" are left out, and said so
        if (leftOut) h.Services().Answer(plat::MsgResult::Ok);
        form->ActCalc->Execute();
        EXPECT_EQ(h.Services().Boxes().size(), boxes + (leftOut ? 1u : 0u)) << list;
        EXPECT_EQ(Result(), result) << list;
        EXPECT_EQ(Sum(), sum) << list;
        EXPECT_EQ(Count(), count) << list;
    }
}

TEST_F(SpanWindow, TheSpanBeingTypedCountsWhenCalculateIsPressed) {
    SetRows({"100", "200"});
    // Row 2 is clicked and 300 typed; the calculation comes from the menu, which leaves the editor open.
    h.Click(form->Grid->Handle(), 20, 2 * 21 + 10);
    h.Type("300");
    h.Drain();
    ASSERT_TRUE(form->Grid->GetEditorMode());
    form->ActCalc->Execute();
    EXPECT_EQ(Result(), "244.95");
    EXPECT_EQ(Sum(), "600.00");
    EXPECT_EQ(Count(), "3");
    EXPECT_EQ(form->Grid->Cells(0, 2), "300");
}

TEST_F(SpanWindow, TheCountFollowsTheGridAsCellsAreSelected) {
    SetRows({"100", "x", "300"});
    EXPECT_EQ(Count(), "");
    h.Click(form->Grid->Handle(), 20, 4 * 21 + 10);
    h.Drain();
    EXPECT_EQ(Count(), "2");
    // Typing into row 4 and moving down counts the new span.
    h.Type("75");
    h.Key(ui::win::VK_DOWN);
    h.Drain();
    EXPECT_EQ(form->Grid->Cells(0, 4), "75");
    EXPECT_EQ(Count(), "3");
    // The outputs are not touched by counting.
    EXPECT_EQ(Result(), "");
}

// Spans typed as an engineer types them: right after the start, a number and Enter, one after another.
// Each Enter stores the span and opens the next row, so none replaces the one before; the first span goes
// into the first row.
TEST_F(SpanWindow, EnterTakesTheSpanAndGoesOnToTheNextRowFromTheFirst) {
    EXPECT_EQ(form->Grid->GetRow(), 0);
    EXPECT_EQ(form->Grid->GetCol(), 0);
    EXPECT_EQ(form->Grid->GetTopRow(), 0);
    EXPECT_EQ(Count(), "");  // nothing announced at the start
    ASSERT_TRUE(form->Grid->Focused());
    for (const char* span : {"100", "200", "300"}) {
        h.Type(span);
        h.Key(ui::win::VK_RETURN);
    }
    h.Drain();
    EXPECT_EQ(form->Grid->Cells(0, 0), "100");
    EXPECT_EQ(form->Grid->Cells(0, 1), "200");
    EXPECT_EQ(form->Grid->Cells(0, 2), "300");
    EXPECT_EQ(form->Grid->GetRow(), 3);
    EXPECT_TRUE(form->Grid->GetEditorMode());  // the next span can be typed at once
    EXPECT_EQ(Count(), "3");
    form->ActCalc->Execute();
    EXPECT_EQ(Result(), "244.95");  // sqrt(36 000 000 / 600), by hand
    EXPECT_EQ(Sum(), "600.00");
    EXPECT_EQ(Count(), "3");
    EXPECT_TRUE(h.Services().Boxes().empty());

    // Enter in the last row stores the span and stays there: the list has 4000 rows, not one more.
    form->Grid->EndEdit(false);
    form->Grid->SetRow(3999);
    h.Type("50");
    h.Key(ui::win::VK_RETURN);
    h.Drain();
    EXPECT_EQ(form->Grid->Cells(0, 3999), "50");
    EXPECT_EQ(form->Grid->GetRowCount(), 4000);
    EXPECT_EQ(form->Grid->GetRow(), 3999);
}

// A column pasted into the span list (copied from a spreadsheet or a text, the editor of a row open or
// not, by Ctrl+V or Shift+Insert) puts each line into its own row from the current one down, a line that
// is no number as typed; rows above and below keep their text, and the current row is the one below the
// last line. The list does not grow: lines past its last row are left out, and a box says how many. One
// line is the editor's own paste.
TEST_F(SpanWindow, APastedColumnGoesIntoARowPerLineDownFromTheCurrentRow) {
    struct Case {
        const char* what;
        int row;              // the row clicked
        const char* typed;    // typed into it first (the editor open), or nullptr
        std::string clipboard;
        bool shiftInsert;     // else Ctrl+V
        std::vector<std::string> expected;  // rows row - 1 .. row + lines
        int currentRow;
        int rowCount;
        const char* editorText;  // the editor still open with this text, or nullptr
    };
    const Case cases[] = {
        {"into the open editor, CR LF lines and a last line break", 1, "5", "120\r\n135.5\r\n98\r\n", false,
         {"100", "120", "135.5", "98", "200"}, 4, 4000, nullptr},
        {"into the grid, LF lines, a text line", 1, nullptr, "120\nabc\n98", true,
         {"100", "120", "abc", "98", "200"}, 4, 4000, nullptr},
        {"into the last rows, CR lines", 3998, nullptr, "1\r2\r3", false, {"", "1", "2", "<none>"}, 3999, 4000, nullptr},
        {"one line with a line break: the editor's paste", 1, "5", "120\r\n", false,
         {"100", "", "", "", "200"}, 1, 4000, "5120"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form->ActProjectCreate->Execute();
        SetRows({"100"});
        form->Grid->SetCells(0, 4, "200");
        form->Grid->SetRow(c.row);
        form->Grid->SetFocus();
        if (c.typed != nullptr) h.Type(c.typed);
        h.Drain();
        ASSERT_EQ(form->Grid->GetEditorMode(), c.typed != nullptr);
        plat::SetClipboardText(c.clipboard);
        const std::size_t boxes = h.Services().Boxes().size();
        h.Services().Answer(plat::MsgResult::Ok);  // taken only by the column past the last row
        if (c.shiftInsert) h.Key(ui::win::VK_INSERT, {ui::test::ssShift});
        else h.Key('V', {ui::test::ssCtrl});
        h.Drain();
        EXPECT_EQ(form->Grid->GetRowCount(), c.rowCount);
        std::vector<std::string> rows;
        for (int row = c.row - 1; row < c.row - 1 + static_cast<int>(c.expected.size()); ++row)
            rows.push_back(row < form->Grid->GetRowCount() ? form->Grid->Cells(0, row) : "<none>");
        EXPECT_EQ(rows, c.expected);
        EXPECT_EQ(form->Grid->GetRow(), c.currentRow);
        EXPECT_EQ(h.Services().Boxes().size(), boxes + (c.expected.back() == "<none>" ? 1u : 0u));
        h.Services().dialogs->answers.clear();
        if (c.editorText != nullptr) {
            ASSERT_TRUE(form->Grid->GetEditorMode());
            EXPECT_EQ(form->Grid->Editor()->GetText(), c.editorText);
        } else {
            EXPECT_FALSE(form->Grid->GetEditorMode());
        }
    }
    // A column of 4,500 spans pasted into the first row: the list's 4000 rows take the first 4000 and a box,
    // in either language, says how many lines were left out; the calculation, Save and Open then agree. The
    // sum of 1 .. 4000 is 4000 * 4001 / 2 = 8 002 000 (by hand).
    std::string column;
    for (int i = 1; i <= 4500; ++i) column += std::to_string(i) + "\r\n";
    for (const auto& [language, said] :
         {std::pair{0, "The list ends at row 4000. Pasted lines left out: 500"},
          std::pair{1, "Список кончается на строке 4000. Вставленных строк не вошло: 500"}}) {
        core::LanguageIndex = language;
        form->ActProjectCreate->Execute();
        form->Grid->SetRow(0);
        plat::SetClipboardText(column);
        const std::size_t boxes = h.Services().Boxes().size();
        h.Services().Answer(plat::MsgResult::Ok);
        h.Key('V', {ui::test::ssCtrl});
        h.Drain();
        EXPECT_EQ(form->Grid->GetRowCount(), kSpanRows);
        EXPECT_EQ(form->Grid->Cells(0, 3999), "4000");
        EXPECT_EQ(form->Grid->GetRow(), 3999);
        EXPECT_EQ(Count(), "4000");
        ASSERT_EQ(h.Services().Boxes().size(), boxes + 1);
        EXPECT_EQ(h.Services().Boxes().back().text, said);
        EXPECT_EQ(h.Services().Boxes().back().icon, plat::MsgIcon::Warning);
    }
    form->ActCalc->Execute();
    EXPECT_EQ(Sum(), "8002000.00");
    h.Services().AnswerFile(dir.File("pasted.txt"));
    form->ActProjectSave->Execute();
    const std::size_t boxes = h.Services().Boxes().size();
    form->ActProjectCreate->Execute();
    h.Services().AnswerFile(dir.File("pasted.txt"));
    form->ActProjectOpen->Execute();
    EXPECT_EQ(h.Services().Boxes().size(), boxes);  // the whole file was read
    form->ActCalc->Execute();
    EXPECT_EQ(Sum(), "8002000.00");
}

// What the user did: a column "120 / 135.5 / 98" pasted into the first row's editor and taken with
// Enter. The three spans count, never the joined number 120135.598: the sum 353.50 and the equivalent span
// sqrt((120^3 + 135.5^3 + 98^3) / 353.5) = sqrt(5 157 005.875 / 353.5) = 120.78 (by hand).
TEST_F(SpanWindow, AColumnPastedIntoTheFirstRowsEditorAndTakenWithEnterIsThreeSpans) {
    ASSERT_TRUE(form->Grid->Focused());
    h.Type("1");  // the editor of the first row is open
    plat::SetClipboardText("120\r\n135.5\r\n98\r\n");
    h.Key('V', {ui::test::ssCtrl});
    h.Key(ui::win::VK_RETURN);
    h.Drain();
    form->ActCalc->Execute();
    EXPECT_EQ(Sum(), "353.50");
    EXPECT_EQ(Result(), "120.78");
    EXPECT_EQ(Count(), "3");
    EXPECT_EQ(form->Grid->Cells(0, 0), "120");
    EXPECT_TRUE(h.Services().Boxes().empty());
}

// Rows holding text that is no span are said after the calculation, by number (from 1) and with the
// reason, in the program's language; the results are those of the rows taken (here the one span 100).
TEST_F(SpanWindow, RowsLeftOutAreSaidAfterTheCalculationByNumberAndReason) {
    struct Case {
        int language;
        const char* lines[4];
    } cases[] = {
        {0,
         {"These rows were left out of the calculation:",
          "Row 2 \"75,5\": the decimal separator is a point, not a comma",
          "Row 4 \"-50\": a span must be greater than zero", "Row 5 \"100 m\": not a number"}},
        {1,
         {"Эти строки не вошли в расчёт:", "Строка 2 \"75,5\": десятичный разделитель - точка, а не запятая",
          "Строка 4 \"-50\": пролёт должен быть больше нуля", "Строка 5 \"100 m\": не число"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        core::LanguageIndex = c.language;
        form->ActProjectCreate->Execute();
        SetRows({"100", "75,5", "  ", "-50", "100 m"});
        h.Services().Answer(plat::MsgResult::Ok);
        const std::size_t before = h.Services().Boxes().size();
        form->ActCalc->Execute();
        EXPECT_EQ(Result(), "100.00");
        EXPECT_EQ(Sum(), "100.00");
        EXPECT_EQ(Count(), "1");
        ASSERT_EQ(h.Services().Boxes().size(), before + 1);
        const plat::MessageBoxRequest& box = h.Services().Boxes().back();
        EXPECT_EQ(box.caption, "Tarvel");
        EXPECT_EQ(box.icon, plat::MsgIcon::Warning);
        EXPECT_EQ(box.text, std::string(c.lines[0]) + "\n" + c.lines[1] + "\n" + c.lines[2] + "\n" + c.lines[3]);
    }
}

// However many rows are left out, the message names ten and counts the others; a long text is cut.
TEST_F(SpanWindow, AMessageOnManyRowsLeftOutStaysShort) {
    core::LanguageIndex = 0;
    std::vector<std::string> rows(14, "1,5");
    rows[0] = "100";
    rows[1] = std::string(30, 'x');
    SetRows(rows);
    h.Services().Answer(plat::MsgResult::Ok);
    form->ActCalc->Execute();
    ASSERT_EQ(h.Services().Boxes().size(), 1u);
    const std::string& text = h.Services().Boxes()[0].text;
    EXPECT_NE(text.find("Row 2 \"" + std::string(20, 'x') + "…\": not a number"), std::string::npos) << text;
    EXPECT_NE(text.find("Row 11 \"1,5\""), std::string::npos) << text;
    EXPECT_EQ(text.find("Row 12 "), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), "Further rows left out: 3");
    EXPECT_EQ(Result(), "100.00");
}

TEST_F(SpanWindow, CalculateWithNoSpanShowsEmptyResultsAndSaysSo) {
    SetRows({"100", "200"});
    form->ActCalc->Execute();
    ASSERT_EQ(Result(), "173.21");  // sqrt(9 000 000 / 300) = sqrt(30 000) by hand
    SetRows({"", "1,5", "-5"});
    h.Services().Answer(plat::MsgResult::Ok);
    form->ActCalc->Execute();
    EXPECT_EQ(Result(), "");
    EXPECT_EQ(Sum(), "");
    EXPECT_EQ(Count(), "0");
    ASSERT_EQ(h.Services().dialogs->calls.size(), 1u);
    EXPECT_EQ(h.Services().dialogs->calls[0].caption, "Tarvel");
    EXPECT_EQ(h.Services().dialogs->calls[0].text.rfind("Нет пролётов для расчёта", 0), 0u);
    // The rows that hold text are named below.
    EXPECT_NE(h.Services().dialogs->calls[0].text.find("\n\nЭти строки не вошли в расчёт:\nСтрока 2 \"1,5\""),
              std::string::npos);
}

TEST_F(SpanWindow, ClearEmptiesTheGridAndTheOutputsAndTheCountIsEmpty) {
    SetRows({"100", "200", "300"});
    form->ActCalc->Execute();
    form->ActProjectCreate->Execute();
    EXPECT_EQ(Result(), "");
    EXPECT_EQ(Sum(), "");
    EXPECT_EQ(Count(), "");
    for (int row = 0; row < 3; ++row) EXPECT_EQ(form->Grid->Cells(0, row), "");
}

TEST_F(SpanWindow, SavedListIsWhatWasTypedAndOpeningItReplacesTheGrid) {
    SetRows({"100", " 150 ", "1,5", "", "abc", "200.5", "0", "1e2"});
    // The last span is being typed when Save is chosen.
    h.Click(form->Grid->Handle(), 20, 8 * 21 + 10);
    h.Type("42");
    h.Drain();
    const std::string path = dir.File("spans.txt");
    h.Services().Answer(plat::MsgResult::Yes);  // the rows that are no span are said first; saved anyway
    h.Services().AnswerFile(path);
    form->ActProjectSave->Execute();
    ASSERT_EQ(h.Services().FileRequests().size(), 1u);
    const auto& save = h.Services().FileRequests()[0];
    EXPECT_EQ(save.kind, plat::FileDialogRequest::Save);
    EXPECT_EQ(save.title, "Сохранение файла");
    EXPECT_EQ(save.filter, "*.txt|*.txt");
    EXPECT_EQ(save.defaultExt, "txt");
    EXPECT_EQ(save.fileName, "");
    EXPECT_EQ(ReadBytes(path), "100\r\n 150 \r\n200.5\r\n1e2\r\n42\r\n");
    EXPECT_EQ(h.Services().dialogs->calls.size(), 1u);  // the question before it; no message follows it

    // Ten spans in the grid; the five-line list opened over them leaves none of them behind.
    form->ActProjectCreate->Execute();
    SetRows({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
    h.Services().AnswerFile(path);
    form->ActProjectOpenExecute(form);
    const auto& open = h.Services().FileRequests().back();
    EXPECT_EQ(open.kind, plat::FileDialogRequest::Open);
    EXPECT_EQ(open.title, "Открытие файла");
    const char* expected[] = {"100", " 150 ", "200.5", "1e2", "42", "", "", "", "", "", ""};
    for (int row = 0; row < 11; ++row) EXPECT_EQ(form->Grid->Cells(0, row), expected[row]) << row;
    EXPECT_EQ(Count(), "5");
    // Saved again unchanged, the file is the same bytes.
    h.Services().AnswerFile(dir.File("again.txt"));
    form->ActProjectSave->Execute();
    EXPECT_EQ(ReadBytes(dir.File("again.txt")), ReadBytes(path));
}

// Save writes spans only. Rows typed that are no span are said before anything is written, in the words
// of the calculation's message and in the program's language, with the choice to go back to the list
// (the default: nothing is lost) or to write the other rows anyway.
TEST_F(SpanWindow, SaveSaysWhichRowsItLeavesOutBeforeItWritesAndCanGoBack) {
    struct Case {
        int language;
        const char* text;
    } cases[] = {
        {0,
         "These rows would not be saved:\n"
         "Row 2 \"75,5\": the decimal separator is a point, not a comma\n"
         "Row 3 \"−40\": not a number\n"
         "Row 4 \"-40\": a span must be greater than zero\n\n"
         "Save the other rows anyway? No goes back to the list."},
        {1,
         "Эти строки не будут сохранены:\n"
         "Строка 2 \"75,5\": десятичный разделитель - точка, а не запятая\n"
         "Строка 3 \"−40\": не число\n"
         "Строка 4 \"-40\": пролёт должен быть больше нуля\n\n"
         "Всё равно сохранить остальные строки? «Нет» - вернуться к списку."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        core::LanguageIndex = c.language;
        form->ActProjectCreate->Execute();
        // As typed: the third with a typographic minus, as a word processor gives it.
        const std::vector<std::string> typed = {"120", "75,5", "−40", "-40", "95"};
        SetRows(typed);
        const std::string path = dir.File("kept" + std::to_string(c.language) + ".txt");
        const std::size_t boxes = h.Services().Boxes().size(), files = h.Services().FileRequests().size();
        // No: back to the list, nothing asked or written, the first row left out selected for editing.
        h.Services().Answer(plat::MsgResult::No);
        form->ActProjectSave->Execute();
        ASSERT_EQ(h.Services().Boxes().size(), boxes + 1);
        const plat::MessageBoxRequest& box = h.Services().Boxes().back();
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.caption, "Tarvel");
        EXPECT_EQ(box.icon, plat::MsgIcon::Warning);
        EXPECT_EQ(box.buttons, plat::MsgButtons::YesNo);
        EXPECT_EQ(box.defaultButton, 1);
        EXPECT_EQ(h.Services().FileRequests().size(), files);
        EXPECT_FALSE(std::filesystem::exists(path));
        for (std::size_t row = 0; row < typed.size(); ++row)
            EXPECT_EQ(form->Grid->Cells(0, static_cast<int>(row)), typed[row]) << row;
        EXPECT_EQ(form->Grid->GetRow(), 1);
        // Yes: the spans are written, the others left out as the question said.
        h.Services().Answer(plat::MsgResult::Yes);
        h.Services().AnswerFile(path);
        form->ActProjectSave->Execute();
        EXPECT_EQ(h.Services().Boxes().size(), boxes + 2);
        EXPECT_EQ(h.Services().FileRequests().size(), files + 1);
        EXPECT_EQ(ReadBytes(path), "120\r\n95\r\n");
    }
    // A list of spans only is saved without a question.
    form->ActProjectCreate->Execute();
    SetRows({"120", "", "95"});
    const std::size_t boxes = h.Services().Boxes().size();
    h.Services().AnswerFile(dir.File("spans-only.txt"));
    form->ActProjectSave->Execute();
    EXPECT_EQ(h.Services().Boxes().size(), boxes);
    EXPECT_EQ(ReadBytes(dir.File("spans-only.txt")), "120\r\n95\r\n");
}

// A file longer than the list fills it and says so, naming the file; one of exactly 4000 lines (its last
// line break included) says nothing.
TEST_F(SpanWindow, OpeningReadsCrLfOrLfListsTakesAtMost4000LinesAndCancelChangesNothing) {
    core::LanguageIndex = 0;
    std::string bytes;
    for (int i = 1; i <= 4005; ++i) bytes += std::to_string(i) + (i % 2 ? "\r\n" : "\n");
    WriteBytes(dir.File("long.txt"), bytes);
    WriteBytes(dir.File("whole.txt"), bytes.substr(0, bytes.find("4001")));
    h.Services().AnswerFile(dir.File("whole.txt"));
    form->ActProjectOpen->Execute();
    EXPECT_EQ(form->Grid->Cells(0, 3999), "4000");
    EXPECT_TRUE(h.Services().Boxes().empty());
    h.Services().AnswerFile(dir.File("long.txt"));
    h.Services().Answer(plat::MsgResult::Ok);
    form->ActProjectOpen->Execute();
    EXPECT_EQ(form->Grid->Cells(0, 0), "1");
    EXPECT_EQ(form->Grid->Cells(0, 3999), "4000");
    EXPECT_EQ(Count(), "4000");
    ASSERT_EQ(h.Services().Boxes().size(), 1u);
    EXPECT_EQ(h.Services().Boxes()[0].text, "The list ends at row 4000. The lines of the file after that row were not read:\n" +
                                                dir.File("long.txt"));
    // Cancelled: nothing changes.
    h.Services().files->answers.push_back({});
    form->ActProjectOpen->Execute();
    EXPECT_EQ(form->Grid->Cells(0, 3999), "4000");
}

// Kilobytes of a "Vm...:" line of /proc/self/status; -1 when there is none.
long StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return -1;
}

// A 1 GiB list (its 4000 spans, then a hole) opens as the 4000-line list does, reading no further than the
// grid's last row: the process's peak memory grows by less than 50 MB. A file of one line of 1 GiB is
// refused with a message that names it, and leaves the grid as it was.
TEST_F(SpanWindow, AHugeListOpensWithinBoundedMemory) {
    std::string bytes;
    for (int i = 1; i <= 4000; ++i) bytes += std::to_string(i) + "\r\n";
    const std::string path = dir.File("huge.txt");
    WriteBytes(path, bytes);
    std::filesystem::resize_file(path, std::uintmax_t{1} << 30);
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";  // the peak (VmHWM) starts again from the present size
    }
    const long before = StatusKb("VmRSS:");
    ASSERT_GT(before, 0);
    h.Services().AnswerFile(path);
    h.Services().Answer(plat::MsgResult::Ok);  // the file goes on past the list's last row
    form->ActProjectOpen->Execute();
    const long peak = StatusKb("VmHWM:");
    EXPECT_EQ(h.Services().Boxes().size(), 1u);
    EXPECT_LT(peak - before, 50 * 1024) << "peak " << peak << " kB, before " << before << " kB";
    EXPECT_EQ(form->Grid->Cells(0, 0), "1");
    EXPECT_EQ(form->Grid->Cells(0, 3999), "4000");
    EXPECT_EQ(Count(), "4000");

    const std::string oneLine = dir.File("one-line.txt");
    WriteBytes(oneLine, "12");
    std::filesystem::resize_file(oneLine, std::uintmax_t{1} << 30);
    h.Services().AnswerFile(oneLine);
    try {
        form->ActProjectOpenExecute(form);
        FAIL() << "opened";
    } catch (const plat::EInOutError& e) {
        EXPECT_NE(std::string(e.what()).find("Line 1 of \"" + oneLine + "\" is longer than 4096 bytes"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(form->Grid->Cells(0, 3999), "4000");
}

// Spans whose cubes overflow a double are no spans, as text is not; spans whose sum of cubes would
// overflow still give the right number. The result boxes show a number or nothing.
TEST_F(SpanWindow, SpansTooLargeToCubeAreNoSpansAndLargeOnesStillGiveANumber) {
    SetRows({"1e200"});
    h.Services().Answer(plat::MsgResult::Ok);
    form->ActCalc->Execute();
    EXPECT_EQ(Result(), "");
    EXPECT_EQ(Sum(), "");
    EXPECT_EQ(Count(), "0");
    ASSERT_EQ(h.Services().dialogs->calls.size(), 1u);
    EXPECT_EQ(h.Services().dialogs->calls[0].text.rfind("Нет пролётов для расчёта", 0), 0u);
    SetRows({"1e200", "100"});
    h.Services().Answer(plat::MsgResult::Ok);
    form->ActCalc->Execute();
    ASSERT_EQ(h.Services().dialogs->calls.size(), 2u);
    EXPECT_NE(h.Services().dialogs->calls[1].text.find("Строка 1 \"1e200\": слишком большой пролёт"), std::string::npos)
        << h.Services().dialogs->calls[1].text;
    EXPECT_EQ(Result(), "100.00");
    EXPECT_EQ(Sum(), "100.00");
    EXPECT_EQ(Count(), "1");
    // (5e102)^3 = 1.25e308 is a double, twice that is not: sqrt(2 * 1.25e308 / 1e103) = 5e102 by hand.
    SetRows({"5e102", "5e102"});
    form->ActCalc->Execute();
    EXPECT_EQ(Result(), "5" + std::string(102, '0') + ".00");
    EXPECT_EQ(Sum(), "1" + std::string(103, '0') + ".00");
    EXPECT_EQ(Count(), "2");
}

TEST_F(SpanWindow, AFileThatCannotBeReadRaisesAndLeavesTheGridAsItWas) {
    SetRows({"100", "200"});
    h.Services().AnswerFile(dir.File("missing.txt"));
    EXPECT_THROW(form->ActProjectOpenExecute(form), plat::EInOutError);
    EXPECT_EQ(form->Grid->Cells(0, 0), "100");
    EXPECT_EQ(form->Grid->Cells(0, 1), "200");
    // A save into a folder that does not exist raises and writes nothing.
    h.Services().AnswerFile(dir.File("no/such/folder/spans.txt"));
    EXPECT_ANY_THROW(form->ActProjectSaveExecute(form));
}

TEST_F(SpanWindow, LanguageDialogOkReCaptionsTheWindowInEnglish) {
    auto* dlg = windows.language;
    h.WhenIdle([&] {
        dlg->cbxLanguage->SetItemIndex(0);
        h.Click(dlg->OKBtn->Handle(), 5, 5);
    });
    form->ActSettingLanguage->Execute();
    EXPECT_EQ(core::LanguageIndex, 0);
    EXPECT_EQ(plat::SettingsStore().ReadString(core::kSettingsKey, "Language"), "0");
    EXPECT_EQ(form->GetCaption(), "Tarvel - Calculation of equivalent span");
    EXPECT_EQ(form->PahelStatusBar->GetCaption(), "   Morvel - " + core::GetText("designing_OHL"));
    EXPECT_EQ(form->MI_Project->GetCaption(), core::GetText("Project"));
    EXPECT_EQ(form->MI_Calculation->GetCaption(), core::GetText("Calculation"));
    EXPECT_EQ(form->MI_Setting->GetCaption(), core::GetText("Setting"));
    EXPECT_EQ(form->MI_Help->GetCaption(), core::GetText("Help"));
    EXPECT_EQ(form->ActProjectOpen->GetCaption(), "Open");
    EXPECT_EQ(form->ActProjectSave->GetHint(), "Save");
    EXPECT_EQ(form->PanelProjectName->GetCaption(), "Span length, m ");
    EXPECT_EQ(form->PanelNumb->GetCaption(), "Number of spans");
    EXPECT_EQ(form->PanelEqSpan->GetCaption(), "Equivalent span, m");
    EXPECT_EQ(form->PanelSum->GetCaption(), "Sum of input spans, m");
    EXPECT_EQ(form->ActSettingLanguage->GetCaption(), "Language(Язык)");
    // Cancel keeps English.
    h.WhenIdle([&] { h.Click(dlg->CancelBtn->Handle(), 5, 5); });
    form->ActSettingLanguage->Execute();
    EXPECT_EQ(form->PanelNumb->GetCaption(), "Number of spans");
}

// With a settings folder that cannot be used (a file stands where it belongs), a language chosen still
// holds for the run: one box says why it is not kept, in the language chosen; no crash report.
TEST_F(SpanWindow, ALanguageThatCannotBeStoredHoldsAndIsToldOnceInTheNewLanguage) {
    const std::string blocked = dir.File("not-a-folder");
    WriteBytes(blocked, "a file");
    kvtest::ScopedEnv unusable{{"XDG_CONFIG_HOME", blocked.c_str()}};
    const std::string folder = blocked + "/orvane";
    auto* dlg = windows.language;
    struct Case {
        int language;
        std::string text;
        const char* caption;
    } cases[] = {
        {0,
         "The setting cannot be kept in the folder \"" + folder +
             "\": Not a directory.\r\nThe change holds until the program ends.",
         "Tarvel - Calculation of equivalent span"},
        {1,
         "Настройку не удаётся сохранить в папке \"" + folder +
             "\": часть пути не является папкой.\r\nИзменение действует до конца работы программы.",
         "Tarvel - Расчёт приведённого пролёта"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        const std::size_t before = h.Services().Boxes().size();
        h.Services().Answer(plat::MsgResult::Ok);
        h.WhenIdle([&] {
            dlg->cbxLanguage->SetItemIndex(c.language);
            h.Click(dlg->OKBtn->Handle(), 5, 5);
        });
        ASSERT_NO_THROW(form->ActSettingLanguage->Execute());
        ASSERT_EQ(h.Services().Boxes().size(), before + 1) << "one box, no more";
        EXPECT_EQ(h.Services().Boxes().back().text, c.text);
        EXPECT_EQ(h.Services().Boxes().back().caption, "Tarvel");
        EXPECT_EQ(core::LanguageIndex, c.language);
        EXPECT_EQ(form->GetCaption(), c.caption);
    }
    EXPECT_EQ(ReadBytes(blocked), "a file");
}

TEST_F(SpanWindow, HelpOpensThePdfOfTheLanguageAndAboutShowsTarvel) {
    for (const char* name : {"Tarvel_en.pdf", "Tarvel_ru.pdf"}) plat::WriteFileText(dir.File(name), "%PDF-1.4\n");
    form->ActHelp->Execute();
    core::LanguageIndex = 0;
    form->ActHelp->Execute();
    ASSERT_EQ(h.Services().Opened().size(), 2u);
    EXPECT_EQ(h.Services().Opened()[0], dir.Path() + "/Tarvel_ru.pdf");
    EXPECT_EQ(h.Services().Opened()[1], dir.Path() + "/Tarvel_en.pdf");

    form->ActAbout->Execute();
    h.Drain();
    EXPECT_TRUE(windows.about->GetVisible());
    EXPECT_EQ(windows.about->GetClientWidth(), 364);
    EXPECT_EQ(windows.about->LabelProgName->GetCaption(), "Tarvel");
    EXPECT_EQ(windows.about->LabelVersion->GetCaption(), "version 2.1");
    EXPECT_EQ(windows.about->LabTitle->GetCaption(), "Calculation of equivalent span");
    EXPECT_EQ(windows.about->LabYear->GetCaption(), "© 2016");
    // The window stays usable while the box is open.
    SetRows({"100", "200", "300"});
    form->ActCalc->Execute();
    EXPECT_EQ(Result(), "244.95");
}

TEST_F(SpanWindow, ExitClosesTheWindowWithoutAQuestion) {
    SetRows({"100"});
    form->ActExit->Execute();
    ui::Application().ProcessMessages();
    EXPECT_TRUE(ui::Application().Terminated());
    EXPECT_TRUE(h.Services().dialogs->calls.empty());
}

}  // namespace
}  // namespace span::test
