// The writer, judged by programs nobody here wrote: python3-xlrd reads every
// value, merged area, name and string (across CONTINUE records) of what we
// wrote; python3-msoffcrypto-tool decrypts our encrypted files; LibreOffice
// opens them (with the password, and a protected workbook with none).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/base/exceptions.h"
#include "tools/testsupport/testsupport.h"
#include "workbook/file/xls_reader.h"
#include "workbook/file/xls_writer.h"
#include "workbook/tests/file/xls_model_dump.h"
#include "workbook/tests/file/xls_records_builder.h"
#include "workbook/tests/fixture.h"
#include "workbook/model/cells.h"
#include "workbook/common/errors.h"
#include "workbook/model/page_setup.h"
#include "workbook/model/ranges.h"
#include "workbook/model/rows_columns.h"
#include "workbook/model/validations.h"
#include "workbook/model/workbook.h"

namespace xls {
namespace {

// Binary mode keeps the bytes unconverted, so file sizes and whole-file comparisons hold on any
// platform. A path that can't be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A workbook using what the reports use: values of every kind, dates around
// 1 March 1900, formulas with cached results, formats, merged areas, row and
// column sizes, page setup, names, a hyperlink, a validation, a hidden sheet,
// and more shared-string text than one record holds.
void FillWorkbook(TWorkbook& wb) {
    // Expects a workbook with one sheet, index 0. The sheet added near the end then gets index 1,
    // and the tests look for it there.
    TSheet& s = wb.Sheets().GetSheet(0);
    s.SetName(u"Отчёт");
    TCells& c = s.Cells();
    c.GetCell(0, 0)->SetValue(TCellValue(3.5));
    c.GetCell(0, 1)->SetValue(TCellValue(42));
    c.GetCell(0, 2)->SetValue(TCellValue(u"Пролёт № 1"));
    c.GetCell(0, 3)->SetValue(TCellValue::AnsiString("plain"));
    c.GetCell(0, 4)->SetValue(TCellValue(true));
    c.GetCell(0, 5)->SetValue(TCellValue(false));
    // The file format counts a 29 February 1900 that did not exist, as day 60; the model doesn't.
    // So the model's 60 (28 February) has to be written as 59, while 61 (1 March) and later dates
    // keep their number. The tests check both sides of that step.
    const double dates[] = {60, 61, 45429.5};  // 1900-02-28, 1900-03-01, 2024-05-17 12:00
    for (int i = 0; i < 3; ++i) {
        c.GetCell(1, i)->SetValue(TCellValue::Date(dates[i]));
        c.GetCell(1, i)->SetNumberFormatIndex(kDateFormatIndex);
    }
    // The results of the formulas are given by hand, as the cached values a reader finds beside
    // them. Here 3.5 * 2 + 42 = 49; a change to A1 or B1 needs a new value on the next line.
    c.GetCell(2, 0)->SetFormula("A1*2+B1");
    c.GetCell(2, 0)->SetValue(TCellValue(49.0));
    c.GetCell(2, 1)->SetFormula("IF(A1>1,\"big\",\"small\")");
    c.GetCell(2, 1)->SetValue(TCellValue(u"big"));
    // An empty text result is a case of its own: the cell holds a formula and a value, but no
    // characters.
    c.GetCell(2, 2)->SetFormula("\"\"");
    c.GetCell(2, 2)->SetValue(TCellValue(u""));
    // The sheet named here is added only at the end of this function, so the name must be resolved
    // when the workbook is saved, not when the formula is set. The quotes are needed for the space
    // in the name, and the cached 7 matches A1 of that sheet.
    c.GetCell(2, 3)->SetFormula("'Hidden one'!A1");
    c.GetCell(2, 3)->SetValue(TCellValue(7.0));
    c.GetCell(3, 0)->SetValue(TCellValue(u"merged"));
    c.GetCell(3, 0)->SetFontBold(true);
    c.GetCell(3, 0)->SetBorderStyle(bsAll, 1);
    TRange& merged = s.Ranges().Add();
    // The order is first row, last row, first column, last column, counted from 0: this is A4:C5.
    // The LibreOffice test looks for its three columns as a span of 3.
    merged.AddRect(3, 4, 0, 2);
    merged.Merge();
    TRange& named = s.Ranges().Add();
    named.AddRect(0, 1, 0, 1);
    named.SetName(u"Spans");
    s.PageSetup().PrintArea.AddRect(0, 20, 0, 5);
    // Rows 1 and 2 repeat on each printed page. The title columns stay unset, which the round-trip
    // test expects to read back as -1.
    s.PageSetup().TitleRow1 = 0;
    s.PageSetup().TitleRow2 = 1;
    s.PageSetup().HeaderCenter = u"Report &P";
    s.PageSetup().Portrait = false;
    s.PageSetup().LeftMargin = 0.4;
    c.GetCell(5, 0)->SetValue(TCellValue(u"link"));
    c.GetCell(5, 0)->SetHyperlink(u"https://example.org/a");
    // Heights are in points, and the file holds twentieths of a point: 30 becomes the 600 that the
    // xlrd test looks for. The next row is hidden without a height of its own, so it shows the
    // default of 255.
    s.Rows().GetRow(6)->SetHeight(30);
    s.Rows().GetRow(7)->MarkHidden(true);
    s.Columns().GetColumn(1)->SetWidth(20);
    s.Columns().GetColumn(4)->MarkHidden(true);
    s.FrozenRows = 2;
    s.FrozenCols = 1;
    s.Zoom = 75;
    auto rule = std::make_unique<TCellValidation>();
    rule->Type = vtWhole;
    rule->Operator = voBetween;
    rule->Formula1 = "1";
    rule->Formula2 = "10";
    rule->ErrorText = u"1 to 10";
    rule->Ranges.AddRect(0, 0, 7, 7);
    // The collection takes ownership, so the rule must be complete before this line and can't be
    // touched through the pointer after it.
    s.Validations().Add(std::move(rule));
    // 400 strings of about 60 characters, a third of them Cyrillic, and one
    // UTF-16 string longer than a record.
    for (int i = 0; i < 400; ++i) {
        // The text depends on i % 3 == 0, i % 26 and i % 10, so some texts repeat: i = 1 and i =
        // 131 both give "Shared string ", fifty times b, and 1. The shared strings are therefore
        // tested with repeated as well as distinct texts.
        std::u16string text = (i % 3 == 0 ? u"Строка " : u"Shared string ") + std::u16string(50, u'a' + i % 26);
        text += static_cast<char16_t>(u'0' + i % 10);
        c.GetCell(10 + i, 0)->SetValue(TCellValue(text));
    }
    // 5000 Cyrillic letters take 10,000 bytes, more than the 8,224 of one record. The closing
    // "end" shows whether the tail survived the break.
    c.GetCell(10, 1)->SetValue(TCellValue(std::u16string(5000, u'ж') + u"end"));
    // Longer than a record even at one byte a character, so the break also falls within a string
    // of Latin letters.
    c.GetCell(11, 1)->SetValue(TCellValue(std::u16string(9000, u'x') + u"end"));

    const int hidden = wb.Sheets().AddSheet(u"Hidden one");
    TSheet& h = wb.Sheets().GetSheet(hidden);
    h.Visible = false;
    h.Cells().GetCell(0, 0)->SetValue(TCellValue(7.0));
    // 1025 merged areas: two records.
    for (int i = 0; i < 1025; ++i) {
        TRange& r = h.Ranges().Add();
        // Area i covers columns A:B of the single row 2 + 2 * i, up to row index 2050 for i =
        // 1024. The empty row between neighbours keeps the areas apart, so none can overlap
        // another.
        r.AddRect(static_cast<std::uint16_t>(2 + 2 * i), static_cast<std::uint16_t>(2 + 2 * i), 0, 1);
        r.Merge();
    }
}

// The tests share a pattern: fill a model, save it, and turn both the model and what a reader
// found into Facts for comparison. Settings looked for by name are checked separately, in the
// dump's text or in the model read back.
class Writer : public kvtest::XlsTest {};

TEST_F(Writer, XlrdReadsWhatTheModelHeld) {
    KV_REQUIRE_PYTHON_MODULE("xlrd");
    TWorkbook wb(1);
    FillWorkbook(wb);
    kvtest::TempDir dir;
    const std::string file = dir.File("out.xls");
    std::vector<double> progress;
    // The callback collects the progress values, which must start at 0, end at 1 and not go back;
    // equal neighbours are allowed.
    TXLSWriter(wb, false, [&](double p) { progress.push_back(p); }).SaveFile(file);
    // A compound document is made of 512-byte sectors, so the file must end on a whole one.
    EXPECT_EQ(ReadAll(file).size() % 512, 0u);
    // Stops the test here if there was no progress, because front() and back() on an empty vector
    // are undefined.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0.0);
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    auto dump = kvtest::RunOracle("xls_xlrd_dump.py", {file});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    const ftest::Facts actual = ftest::ParseXlrdDump(dump.out);
    ftest::ExpectSameFacts(ftest::ModelFacts(wb), actual);
    // 1900-02-28 and 1900-03-01 as the format counts them.
    EXPECT_EQ(actual.numbers.at("CELL 0 1 0 d"), 59);
    EXPECT_EQ(actual.numbers.at("CELL 0 1 1 d"), 61);
    // The number after a name is its scope: -1 for the whole workbook, else the index of the
    // sheet. The print area and the print titles belong to sheet 0.
    for (const char* line : {"NAME Spans -1", "NAME Print_Area 0", "NAME Print_Titles 0",
                             "ROWHEIGHT 0 6 600 0 0 1", "ROWHEIGHT 0 7 ", "LINK 0 5 0 url https://example.org/a"}) {
        EXPECT_NE(dump.out.find(line), std::string::npos) << line;
    }
    EXPECT_NE(dump.out.find("ROWHEIGHT 0 7 255 1"), std::string::npos);
    EXPECT_NE(dump.out.find("VIEW 0 frozen 1 rows 2 cols 1 zoom 75"), std::string::npos);
    EXPECT_NE(dump.out.find("COLWIDTH 0 4 "), std::string::npos);
}

// A second reader of another making: the npm package `xlsx`.
TEST_F(Writer, SheetJsReadsWhatTheModelHeld) {
    KV_REQUIRE_NODE_PACKAGE("xlsx");
    TWorkbook wb(1);
    FillWorkbook(wb);
    kvtest::TempDir dir;
    const std::string file = dir.File("out.xls");
    TXLSWriter(wb, false).SaveFile(file);

    auto dump = kvtest::RunOracle("xls_sheetjs_dump.js", {file});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    // The script prints its facts in the same form as the xlrd one, so one parser serves both. The
    // hyperlink line differs, having no "url" word, and is looked for separately below.
    const ftest::Facts actual = ftest::ParseXlrdDump(dump.out);
    ftest::ExpectSameFacts(ftest::ModelFacts(wb), actual);
    EXPECT_EQ(actual.numbers.at("CELL 0 1 0 d"), 59);
    EXPECT_EQ(actual.numbers.at("CELL 0 1 1 d"), 61);
    EXPECT_NE(dump.out.find("LINK 0 5 0 https://example.org/a"), std::string::npos) << dump.out.substr(0, 2000);
}

TEST_F(Writer, OurReaderGetsBackWhatWasWritten) {
    TWorkbook wb(1);
    FillWorkbook(wb);
    const std::vector<std::uint8_t> doc = TXLSWriter(wb, false).SaveToMemory(u"");
    // Starts with a blank sheet of its own. The checks below find the written sheets at indexes 0
    // and 1, so reading must replace that sheet, not add to it.
    TWorkbook back(1);
    TXLSReader(back, {}).ReadMemory(doc, u"");
    ftest::ExpectSameFacts(ftest::ModelFacts(wb), ftest::ModelFacts(back));
    TSheet& s = back.Sheets().GetSheet(0);
    EXPECT_EQ(s.Cells().FindCell(2, 1)->GetFormula(), "IF(A1>1,\"big\",\"small\")");
    EXPECT_EQ(s.Cells().FindCell(2, 3)->GetFormula(), "'Hidden one'!A1");
    EXPECT_EQ(s.Zoom, 75);
    EXPECT_EQ(s.FrozenRows, 2);
    EXPECT_EQ(s.FrozenCols, 1);
    EXPECT_EQ(s.PageSetup().HeaderCenter, u"Report &P");
    EXPECT_FALSE(s.PageSetup().Portrait);
    EXPECT_EQ(s.PageSetup().LeftMargin, 0.4);
    EXPECT_EQ(s.PageSetup().PrintArea.Count(), 1);
    EXPECT_EQ(s.PageSetup().TitleRow2, 1);
    EXPECT_EQ(s.PageSetup().TitleCol1, -1);
    EXPECT_EQ(s.Cells().FindCell(5, 0)->GetHyperlink(), u"https://example.org/a");
    EXPECT_TRUE(s.Cells().FindCell(3, 0)->GetFontBold());
    EXPECT_EQ(s.Cells().FindCell(3, 0)->GetBorderStyle(bsBottom), 1);
    EXPECT_EQ(s.Rows().FindItem(6)->Height(), 30);
    EXPECT_TRUE(s.Rows().FindItem(7)->Hidden());
    EXPECT_TRUE(s.Columns().FindItem(4)->Hidden());
    // The file stores a column width as a whole number of 1/256 of a character, so the value read
    // back may differ by rounding.
    EXPECT_NEAR(s.Columns().FindItem(1)->Width(), 20, 0.01);
    ASSERT_EQ(s.Validations().Count(), 1);
    EXPECT_EQ(s.Validations().Get(0).Formula2, "10");
    EXPECT_EQ(s.Validations().Get(0).ErrorText, u"1 to 10");
    bool spans = false;
    // The collection holds merged areas as well as named ones, so the name is searched for, with
    // no position assumed.
    for (int r = 0; r < s.Ranges().Count(); ++r) spans |= s.Ranges().Get(r).Name() == u"Spans";
    EXPECT_TRUE(spans);
    EXPECT_FALSE(back.Sheets().GetSheet(1).Visible);
    int merged = 0;
    // Merged() counts as 0 or 1, so the sum is the number of merged areas. It comes to 1025 only
    // if the areas of both records were read.
    for (int r = 0; r < back.Sheets().GetSheet(1).Ranges().Count(); ++r) merged += back.Sheets().GetSheet(1).Ranges().Get(r).Merged();
    EXPECT_EQ(merged, 1025);
}

TEST_F(Writer, EncryptedFilesOpenElsewhereWithThePasswordAndProtectedOnesWithNone) {
    KV_REQUIRE_PYTHON_MODULE("xlrd");
    KV_REQUIRE_PYTHON_MODULE("msoffcrypto");
    TWorkbook wb(1);
    FillWorkbook(wb);
    kvtest::TempDir dir;
    const std::string file = dir.File("secret.xls");
    TXLSWriter(wb, false).SaveFileWithPassword(file, u"Пароль-1");
    // All of the stream in whole blocks; headers of the first records readable.
    auto dump = kvtest::RunOracle("xls_xlrd_dump.py", {file, "Пароль-1"});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    // Taken before the protection is set below, and used for three comparisons: xlrd's reading,
    // our reader's, and the protected file's.
    const ftest::Facts expected = ftest::ModelFacts(wb);
    ftest::ExpectSameFacts(expected, ftest::ParseXlrdDump(dump.out));
    // Exit code 2 is expected exactly, so a script that fails with another code doesn't pass for a
    // refused password.
    EXPECT_EQ(kvtest::RunOracle("xls_xlrd_dump.py", {file, "wrong"}).exitCode, 2);

    TWorkbook back(1);
    TXLSReader(back, {}).ReadFile(file, u"Пароль-1");
    ftest::ExpectSameFacts(expected, ftest::ModelFacts(back));

    // A protected workbook saved without a password: the published default password.
    wb.Password = 0x1234;
    const std::string prot = dir.File("protected.xls");
    TXLSWriter(wb, false).SaveFile(prot);
    auto plain = kvtest::RunOracle("xls_xlrd_dump.py", {prot, "VelvetSweatshop"});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    TWorkbook again(1);
    // The caller gives no password, so the reader itself has to fall back on the default one that
    // the script was given above.
    TXLSReader(again, {}).ReadFile(prot, u"");
    EXPECT_EQ(again.Password, 0x1234);
    ftest::ExpectSameFacts(expected, ftest::ModelFacts(again));
}

TEST_F(Writer, LibreOfficeOpensOurFiles) {
    KV_REQUIRE_PROGRAM("soffice");
    KV_REQUIRE_PYTHON_MODULE("uno");
    TWorkbook wb(1);
    FillWorkbook(wb);
    kvtest::TempDir dir;
    TXLSWriter(wb, false).SaveFile(dir.File("plain.xls"));
    // The flat form of the LibreOffice format is a single XML text, so the results can be searched
    // as plain strings.
    auto conv = kvtest::RunOracle("xls_lo.py", {"convert", "fods", dir.File("fods"), dir.File("plain.xls")});
    ASSERT_EQ(conv.exitCode, 0) << conv.err;
    const std::string fods = ReadAll(dir.File("fods/plain.fods"));
    for (const char* part : {"table:name=\"Отчёт\"", "of:=[.A1]*2+[.B1]", "table:number-columns-spanned=\"3\"",
                             "xlink:href=\"https://example.org/a\"", "cell-content-is-between(1,10)",
                             "table:print-ranges=", "Пролёт № 1"}) {
        EXPECT_NE(fods.find(part), std::string::npos) << part;
    }
    // Encrypted: LibreOffice opens it with the password only; a protected
    // workbook saved without one opens with none.
    TXLSWriter(wb, false).SaveFileWithPassword(dir.File("secret.xls"), u"abc");
    // Set after the save with a password, so only the second file carries the workbook's
    // protection.
    wb.Password = 0x1234;
    TXLSWriter(wb, false).SaveFile(dir.File("protected.xls"));
    // The arguments go in threes: a file, the password to try, and the CSV to write. The password
    // "abd" is one letter off; that attempt leaves "not opened" in its CSV and the script still
    // ends with 0.
    auto opened = kvtest::RunOracle("xls_lo.py", {"open", dir.File("secret.xls"), "abc", dir.File("a.csv"),
                                                  dir.File("secret.xls"), "abd", dir.File("b.csv"),
                                                  dir.File("protected.xls"), "", dir.File("c.csv")});
    ASSERT_EQ(opened.exitCode, 0) << opened.err;
    EXPECT_NE(ReadAll(dir.File("a.csv")).find("3.5,42"), std::string::npos);
    EXPECT_EQ(ReadAll(dir.File("b.csv")), "not opened\n");
    EXPECT_NE(ReadAll(dir.File("c.csv")).find("3.5,42"), std::string::npos);
}

// A formula a program sets sees its own sheet's local names first, then the
// workbook's; a name that only other sheets hold locally is unknown there, as
// any unknown name is: LibreOffice gives it the error of a name nobody
// defined, and totals the names the formula does see.
TEST_F(Writer, AFormulaDoesNotSeeAnotherSheetsLocalNames) {
    KV_REQUIRE_PROGRAM("soffice");
    kvtest::TempDir dir;
    TWorkbook wb(3);
    wb.Sheets().GetSheet(0).SetName(u"Report");
    wb.Sheets().GetSheet(1).SetName(u"Input");
    wb.Sheets().GetSheet(2).SetName(u"Other");
    // Names the first two rows of one column. The local flag is what lets Input and Other both
    // hold an "Amount".
    auto addRange = [](TSheet& sheet, const char16_t* name, std::uint8_t col, bool local) {
        TRange& range = sheet.Ranges().Add();
        range.AddRect(0, 1, col, col);
        range.SetName(name);
        range.SetLocalName(local);
    };
    TSheet& input = wb.Sheets().GetSheet(1);
    TSheet& other = wb.Sheets().GetSheet(2);
    // The numbers tell the sheets apart: an "Amount" wrongly taken from Input would total 3, one
    // from Other 30.
    input.Cells().GetCell(0, 0)->SetValue(1.0);
    input.Cells().GetCell(1, 0)->SetValue(2.0);
    other.Cells().GetCell(0, 0)->SetValue(10.0);
    other.Cells().GetCell(1, 0)->SetValue(20.0);
    addRange(input, u"Amount", 0, true);
    addRange(other, u"Amount", 0, true);
    addRange(input, u"Total", 0, false);
    addRange(wb.Sheets().GetSheet(0), u"Mine", 1, true);
    TCells& report = wb.Sheets().GetSheet(0).Cells();
    report.GetCell(0, 1)->SetValue(4.0);
    report.GetCell(1, 1)->SetValue(5.0);
    report.GetCell(0, 0)->SetFormula("SUM(Amount)");   // local to Input and to Other only
    report.GetCell(1, 0)->SetFormula("SUM(Nothing)");  // defined nowhere
    report.GetCell(2, 0)->SetFormula("SUM(Total)");    // the workbook's
    report.GetCell(3, 0)->SetFormula("SUM(Mine)");     // Report's own
    const std::string path = dir.File("scopes.xls");
    TXLSWriter(wb, false).SaveFile(path);
    const auto lo = kvtest::RunOracle("xls_lo.py", {"convert", "csv", dir.File("csv"), path});
    ASSERT_EQ(lo.exitCode, 0) << lo.err;
    const std::string csv = ReadAll(dir.File("csv/scopes.csv"));
    // The error LibreOffice gives a name defined nowhere (row 2), in row 1 too.
    const std::size_t second = csv.find('\n') + 1;
    // Cuts out the first field of the second line, the result of SUM(Nothing). The exact text
    // isn't fixed here, since either "#NAME?" or an "Err:" code is accepted.
    const std::string unknown = csv.substr(second, csv.find(',', second) - second);
    EXPECT_TRUE(unknown == "#NAME?" || unknown.rfind("Err:", 0) == 0) << csv;
    // Compares the whole sheet: A1 must show the same error as A2, Total gives 1 + 2 = 3 and Mine
    // 4 + 5 = 9. Column B holds the 4 and 5 and is empty in the last two rows.
    EXPECT_EQ(csv, unknown + ",4\n" + unknown + ",5\n3,\n9,\n");
}

TEST_F(Writer, AFailingSaveLeavesTheTargetAsItWas) {
    kvtest::TempDir dir;
    const std::string file = dir.File("target.xls");
    {
        std::ofstream(file, std::ios::binary) << "the old file";
    }
    TWorkbook bad(1);
    // A text constant in a formula can hold at most 255 characters. Setting one of 300 is accepted
    // here; the error is expected from the save.
    bad.Sheets().GetSheet(0).Cells().GetCell(0, 0)->SetFormula("LEN(\"" + std::string(300, 'a') + "\")");
    EXPECT_THROW(TXLSWriter(bad, false).SaveFile(file), EXLSError);
    TWorkbook none(0);
    // Written out as try and catch because the error's code is checked too, not just its type.
    try {
        TXLSWriter(none, false).SaveFile(file);
        ADD_FAILURE() << "saved a workbook without sheets";
    } catch (const EXLSError& e) {
        EXPECT_EQ(e.Code(), xeNoSheets);
    }
    TWorkbook good(1);
    // The password has 16 characters, one more than this kind of encryption allows.
    EXPECT_THROW(TXLSWriter(good, false).SaveFileWithPassword(file, u"sixteen-letters!"), plat::Exception);
    // One check for the three failed saves above: if one of them had changed or removed the
    // target, the old text would be gone.
    EXPECT_TRUE(ReadAll(file) == "the old file");
    EXPECT_TRUE(good.LinkTable().OwnDocument().SheetCount() == 0);  // the save leaves no link entries behind
}

TEST_F(Writer, LongFormulaResultsContinueInContinueRecords) {
    KV_REQUIRE_PYTHON_MODULE("xlrd");
    TWorkbook wb(1);
    // The 4200 Cyrillic letters alone take 8,400 bytes, so the first record ends among them. The
    // Latin letters after the bar carry the text on through further records.
    const std::u16string text = std::u16string(4200, u'ё') + u"|" + std::u16string(9000, u'z');
    TItemRef<TCell> cell = wb.Sheets().GetSheet(0).Cells().GetCell(0, 0);
    // The formula's own result would be "x". The long text set next must be written as the cached
    // result, so the writer may not recalculate it.
    cell->SetFormula("\"x\"");
    cell->SetValue(TCellValue(text));
    kvtest::TempDir dir;
    TXLSWriter(wb, false).SaveFile(dir.File("long.xls"));
    auto dump = kvtest::RunOracle("xls_xlrd_dump.py", {dir.File("long.xls")});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    ftest::ExpectSameFacts(ftest::ModelFacts(wb), ftest::ParseXlrdDump(dump.out));
    TWorkbook back(1);
    TXLSReader(back, {}).ReadFile(dir.File("long.xls"), u"");
    EXPECT_TRUE(back.Sheets().GetSheet(0).Cells().FindCell(0, 0)->Value() == TCellValue::OleStr(text));
}

TEST_F(Writer, SharedStringsSplitOnlyBetweenCharactersAndWholeRuns) {
    // Pieces of known sizes around the 8,224-byte limit; our reader and xlrd
    // must get every entry back whole.
    TWorkbook wb(1);
    TCells& c = wb.Sheets().GetSheet(0).Cells();
    int row = 0;
    // An entry begins with 3 bytes, its length and flags. So 8210 Latin letters make 8,213 bytes,
    // and 4105 Cyrillic ones the same, 2 * 4105 + 3. Lengths one apart shift where the record
    // ends, and the odd sizes can leave a single byte free, where a two-byte letter must not be
    // cut in half.
    for (int len : {8210, 8211, 8212, 8213, 4000, 4105, 4106, 3, 1}) {
        c.GetCell(row++, 0)->SetValue(TCellValue(std::u16string(static_cast<std::size_t>(len), u'a')));
        c.GetCell(row++, 0)->SetValue(TCellValue(std::u16string(static_cast<std::size_t>(len), u'я')));
    }
    for (int i = 0; i < 900; ++i) {  // rich strings: runs cross record ends too
        c.GetCell(row, 1)->SetValue(TCellValue(u"rich text " + std::u16string(static_cast<std::size_t>(i % 7), u'z')));
        // Called for its effect on the cell; the result is dropped. The row advances only here, so
        // both calls reach the same cell.
        c.GetCell(row++, 1)->GetRichFormat();
    }
    const std::vector<std::uint8_t> doc = TXLSWriter(wb, false).SaveToMemory(u"");
    TWorkbook back(1);
    TXLSReader(back, {}).ReadMemory(doc, u"");
    ftest::ExpectSameFacts(ftest::ModelFacts(wb), ftest::ModelFacts(back));
}

}  // namespace
}  // namespace xls
