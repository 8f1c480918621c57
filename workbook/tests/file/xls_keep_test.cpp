// Nothing of another program's file is lost: error values and formula results
// of every kind, defined names of every option word, shared formulas whose
// ranges overlap, damaged parts that are skipped with a warning while the rest
// opens, the "Book" stream, very hidden sheets; and what was read is written
// back. The streams are built by hand; each record's bytes are given beside it
// from the format's record layouts.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "platform/base/byte_order.h"
#include "platform/base/text.h"
#include "workbook/common/errors.h"
#include "workbook/file/xls_reader.h"
#include "workbook/file/xls_writer.h"
#include "workbook/model/cells.h"
#include "workbook/model/comments.h"
#include "workbook/model/page_setup.h"
#include "workbook/model/ranges.h"
#include "workbook/model/workbook.h"
#include "workbook/tests/file/xls_records_builder.h"
#include "workbook/tests/formulas/expression_bytes.h"
#include "workbook/tests/fixture.h"

namespace xls {
namespace {

using ftest::RecordBuilder;
using Body = RecordBuilder::Body;

// Globals with one FONT, one XF and the given sheets (name, BOUNDSHEET options).
RecordBuilder Globals(std::initializer_list<std::pair<std::u16string_view, unsigned>> sheets) {
    RecordBuilder b;
    b.bof(0x0005);
    b.rec(0x0031, Body().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).u8(5).u8(0).wide(u"Arial"));
    b.rec(0x00E0, Body().u16(0).u16(0).u16(1).u8(0x20).u8(0).u8(0).u8(0).u16(0).u16(0).u32(0).u16(0x20C0));
    for (const auto& [name, options] : sheets) b.boundSheet(name, options);
    return b;
}

// FORMULA record: row, column, XF 0, the 8 result bytes, option flags, 4
// reserved bytes, the token count and the tokens.
Body Formula(unsigned row, unsigned col, const std::string& result, unsigned flags, const std::string& tokens) {
    return Body().u16(row).u16(col).u16(0).raw(result).u16(flags).u32(0).u16(static_cast<unsigned>(tokens.size())).raw(tokens);
}
// A special result: kind byte, value byte at offset 2, FF FF at 6 and 7.
std::string Special(unsigned kind, unsigned value = 0) {
    return std::string{static_cast<char>(kind), 0, static_cast<char>(value), 0, 0, 0, '\xFF', '\xFF'};
}
std::string Number(double v) {
    std::string s;
    plat::AppendLEDouble(s, v);
    return s;
}
// ptgInt 1E with its 16-bit value.
std::string Int(unsigned v) { return std::string{'\x1E', static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// NAME record: options, no shortcut key, name length, expression size, 2
// reserved bytes, the sheet of a local name (1-based, 0 for the workbook), 4
// empty text lengths, then the name as 8-bit text and the expression.
Body Name(unsigned options, std::string_view name, unsigned localSheet, const std::string& expression) {
    return Body().u16(options).u8(0).u8(static_cast<unsigned>(name.size())).u16(static_cast<unsigned>(expression.size()))
        .u16(0).u16(localSheet).u32(0).u8(0).raw(name).raw(expression);
}
// ptgArea3d 3B: EXTERNSHEET index, rows, columns (absolute: no relative bits).
std::string Area3d(unsigned ext, unsigned r1, unsigned r2, unsigned c1, unsigned c2) {
    Body b;
    b.u8(0x3B).u16(ext).u16(r1).u16(r2).u16(c1).u16(c2);
    return b.bytes();
}

class KeepTest : public kvtest::XlsTest {
protected:
    void Read(const RecordBuilder& b, const std::string& stream = "Workbook") {
        const std::vector<std::uint8_t> doc = b.Document(stream);
        TXLSReader reader(wb, {});
        reader.ReadMemory(doc, u"");
        warnings = reader.Warnings();
    }
    // Saves the workbook and reads the copy into `back`.
    void SaveAndReadBack() {
        const std::vector<std::uint8_t> bytes = TXLSWriter(wb, true).SaveToMemory(u"");
        TXLSReader reader(back, {});
        reader.ReadMemory(bytes, u"");
    }
    static TCellValue Value(TWorkbook& book, int row, int col, int sheet = 0) {
        TItemRef<TCell> c = book.Sheets().GetSheet(sheet).Cells().FindCell(row, col);
        return c.Expired() ? TCellValue::Null() : c->Value();
    }
    static std::string FormulaOf(TWorkbook& book, int row, int col) {
        TItemRef<TCell> c = book.Sheets().GetSheet(0).Cells().FindCell(row, col);
        return c.Expired() ? "(no cell)" : c->GetFormula();
    }
    bool Warned(std::string_view part) const {
        for (const std::string& w : warnings)
            if (w.find(part) != std::string::npos) return true;
        return false;
    }
    TWorkbook wb{1};
    TWorkbook back{1};
    std::vector<std::string> warnings;
};

TEST_F(KeepTest, ErrorValuesAndFormulaResultsOfEveryKindAreCellsAndAreWrittenBack) {
    RecordBuilder b = Globals({{u"S", 0}});
    b.eof().bof(0x0010);
    // BOOLERR: row, column, XF, value byte, error flag.
    b.rec(0x0205, Body().u16(0).u16(0).u16(0).u8(0x07).u8(1));  // #DIV/0!
    b.rec(0x0205, Body().u16(0).u16(1).u16(0).u8(0x2A).u8(1));  // #N/A
    b.rec(0x0205, Body().u16(0).u16(2).u16(0).u8(1).u8(0));     // TRUE
    b.rec(0x0205, Body().u16(0).u16(3).u16(0).u8(0x63).u8(1));  // no error value of the format: skipped
    // Formulas "1" (ptgInt 1) with cached results of each kind.
    b.rec(0x0006, Formula(1, 0, Special(2, 0x17), 0, Int(1)));  // #REF!
    b.rec(0x0006, Formula(1, 1, Special(3), 0, Int(1)));        // empty text, no STRING follows
    b.rec(0x0006, Formula(1, 2, Special(1, 1), 0, Int(1)));     // TRUE
    b.rec(0x0006, Formula(1, 3, Number(std::numeric_limits<double>::quiet_NaN()), 0, Int(1)));
    b.rec(0x0006, Formula(1, 4, Special(0), 0, Int(1)));        // text in the STRING record
    b.rec(0x0207, Body().str16(u"abc"));
    // NUMBER with a NaN: other programs show #NUM!.
    b.rec(0x0203, Body().u16(2).u16(0).u16(0).raw(Number(std::numeric_limits<double>::quiet_NaN())));
    b.rec(0x0203, Body().u16(2).u16(1).u16(0).raw(Number(-0.25)));
    b.eof();
    Read(b);
    EXPECT_TRUE(Warned("unknown error value"));

    struct Expect {
        int row, col;
        TCellValue value;
    };
    const Expect expected[] = {
        {0, 0, TCellValue::Error(ceDiv0)}, {0, 1, TCellValue::Error(ceNA)},     {0, 2, TCellValue(true)},
        {0, 3, TCellValue::Null()},        {1, 0, TCellValue::Error(ceRef)},    {1, 1, TCellValue::OleStr(u"")},
        {1, 2, TCellValue(true)},          {1, 3, TCellValue::Error(ceNum)},    {1, 4, TCellValue::OleStr(u"abc")},
        {2, 0, TCellValue::Error(ceNum)},  {2, 1, TCellValue(-0.25)},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(testing::Message() << "row " << e.row << " column " << e.col);
        EXPECT_EQ(Value(wb, e.row, e.col), e.value);
    }
    for (int c = 0; c <= 4; ++c) EXPECT_EQ(FormulaOf(wb, 1, c), "1");

    SaveAndReadBack();
    for (const Expect& e : expected) {
        SCOPED_TRACE(testing::Message() << "saved, row " << e.row << " column " << e.col);
        EXPECT_EQ(Value(back, e.row, e.col), e.value);
    }
    for (int c = 0; c <= 4; ++c) EXPECT_EQ(FormulaOf(back, 1, c), "1");
}

TEST_F(KeepTest, DefinedNamesOfEveryOptionWordAreKeptSoFormulasCallThemAndTheWorkbookSaves) {
    RecordBuilder b = Globals({{u"S", 0}, {u"T", 0}});
    // SUPBOOK of the workbook itself (2 sheets) and one EXTERNSHEET entry per sheet.
    b.rec(0x01AE, Body().u16(2).u16(0x0401));
    b.rec(0x0017, Body().u16(2).u16(0).u16(0).u16(0).u16(0).u16(1).u16(1));
    // 1: a plain name of an area, a named range of sheet S.
    b.rec(0x0018, Name(0x0000, "Data", 0, Area3d(0, 0, 3, 0, 1)));
    // 2: a function stored as a name (function and command bits, function group 1):
    // files of older formats hold newer functions so.
    b.rec(0x0018, Name(0x004E, "SUMIFS", 0, ""));
    // 3: a hidden name local to sheet T holding a constant.
    b.rec(0x0018, Name(0x0001, "Rate", 2, Int(7)));
    // 4: a hidden built-in name (code 13, the filter range) of sheet S.
    b.rec(0x0018, Name(0x0021, std::string(1, '\x0D'), 1, Area3d(0, 0, 9, 0, 0)));
    b.eof().bof(0x0010);
    // A1: SUMIFS(B1,B2,B3): ptgName 23 (name 2), three relative ptgRef 44,
    // then ptgFuncVar 42 with 4 arguments and function 255 (a call by name).
    const std::string call = std::string("\x23\x02\x00\x00\x00", 5) + std::string("\x44\x00\x00\x01\xC0", 5) +
                             std::string("\x44\x01\x00\x01\xC0", 5) + std::string("\x44\x02\x00\x01\xC0", 5) +
                             std::string("\x42\x04\xFF\x00", 4);
    b.rec(0x0006, Formula(0, 0, Number(6), 0, call));
    b.eof().bof(0x0010).eof();
    Read(b);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(FormulaOf(wb, 0, 0), "SUMIFS(B1,B2,B3)");
    TSheet& s = wb.Sheets().GetSheet(0);
    ASSERT_EQ(s.Ranges().Count(), 1);
    EXPECT_EQ(s.Ranges().Get(0).Name(), u"Data");

    auto check = [](TWorkbook& book) {
        ASSERT_EQ(book.DefinedNames.size(), 3u);
        const TDefinedName& f = book.DefinedNames[0];
        EXPECT_EQ(f.Name, u"SUMIFS");
        EXPECT_EQ(f.Options, 0x004E);
        EXPECT_EQ(f.LocalSheet, kNoIndex);
        EXPECT_EQ(f.Formula, u"");
        const TDefinedName& r = book.DefinedNames[1];
        EXPECT_EQ(r.Name, u"Rate");
        EXPECT_EQ(r.Options, 0x0001);
        EXPECT_EQ(r.LocalSheet, 1);
        EXPECT_EQ(r.Formula, u"7");
        const TDefinedName& filter = book.DefinedNames[2];
        EXPECT_EQ(filter.BuiltIn, 14);
        EXPECT_EQ(filter.Options, 0x0021);
        EXPECT_EQ(filter.LocalSheet, 0);
        EXPECT_EQ(filter.Formula, u"S!$A$1:$A$10");
    };
    check(wb);
    SaveAndReadBack();
    check(back);
    EXPECT_EQ(FormulaOf(back, 0, 0), "SUMIFS(B1,B2,B3)");
    ASSERT_EQ(back.Sheets().GetSheet(0).Ranges().Count(), 1);
    EXPECT_EQ(back.Sheets().GetSheet(0).Ranges().Get(0).Name(), u"Data");
}

TEST_F(KeepTest, ACellOfOverlappingSharedFormulasTakesTheOneItsAnchorNames) {
    RecordBuilder b = Globals({{u"S", 0}});
    b.eof().bof(0x0010);
    // SHRFMLA: first and last row, first and last column, reserved, use count,
    // token count, tokens. A1:A4 holds 1+1 (1E 0100 1E 0100 03), A4:A5 holds 2+2.
    const std::string onePlusOne = Int(1) + Int(1) + "\x03";
    const std::string twoPlusTwo = Int(2) + Int(2) + "\x03";
    // A cell of a shared formula holds ptgExp 01 with the anchor's row and column.
    auto exp = [](unsigned row, unsigned col) { return Body().u8(0x01).u16(row).u16(col).bytes(); };
    b.rec(0x0006, Formula(0, 0, Number(2), 0x0008, exp(0, 0)));
    b.rec(0x04BC, Body().u16(0).u16(3).u8(0).u8(0).u8(0).u8(4).u16(7).raw(onePlusOne));
    b.rec(0x0006, Formula(1, 0, Number(2), 0x0008, exp(0, 0)));
    b.rec(0x0006, Formula(3, 0, Number(4), 0x0008, exp(3, 0)));
    b.rec(0x04BC, Body().u16(3).u16(4).u8(0).u8(0).u8(0).u8(2).u16(7).raw(twoPlusTwo));
    b.rec(0x0006, Formula(4, 0, Number(4), 0x0008, exp(3, 0)));
    b.eof();
    Read(b);
    EXPECT_EQ(FormulaOf(wb, 0, 0), "1+1");
    EXPECT_EQ(FormulaOf(wb, 1, 0), "1+1");
    EXPECT_EQ(FormulaOf(wb, 3, 0), "2+2");
    EXPECT_EQ(FormulaOf(wb, 4, 0), "2+2");
}

TEST_F(KeepTest, DamagedPartsAreSkippedWithAWarningAndTheRestOpens) {
    RecordBuilder b = Globals({{u"S", 0}});
    b.rec(0x01AE, Body().u16(1).u16(0x0401));
    b.rec(0x0017, Body().u16(1).u16(0).u16(0).u16(0));
    b.rec(0x0018, Name(0x0000, "My Data", 0, Area3d(0, 0, 0, 0, 0)));  // a blank, which no range name may hold
    b.rec(0x0018, Name(0x0000, "Good", 0, Area3d(0, 1, 2, 0, 0)));
    b.eof().bof(0x0010);
    b.rec(0x0203, Body().u16(0).u16(0).u16(0).raw(Number(1.5)));
    // OBJ of an older layout: its common-object-data sub-record (ftCmo 0015)
    // has 0 bytes, then the end sub-record.
    b.rec(0x005D, Body().u16(0x0015).u16(0).u16(0).u16(0));
    // HLINK whose link data is cut short after the range.
    b.rec(0x01B8, Body().u16(0).u16(0).u16(0).u16(0).u32(0x12345678));
    b.rec(0x0203, Body().u16(1).u16(0).u16(0).raw(Number(2.5)));
    b.eof();
    Read(b);
    EXPECT_EQ(Value(wb, 0, 0), TCellValue(1.5));
    EXPECT_EQ(Value(wb, 1, 0), TCellValue(2.5));
    ASSERT_EQ(wb.Sheets().GetSheet(0).Ranges().Count(), 1);
    EXPECT_EQ(wb.Sheets().GetSheet(0).Ranges().Get(0).Name(), u"Good");
    EXPECT_TRUE(Warned("\"My Data\" was skipped")) << testing::PrintToString(warnings);
    EXPECT_TRUE(Warned("A drawing object on sheet 1 was skipped: Invalid data. Error in drawing stream."))
        << testing::PrintToString(warnings);
    EXPECT_TRUE(Warned("A hyperlink on sheet 1 was skipped: Invalid data. Error in hyperlink."))
        << testing::PrintToString(warnings);
}

TEST_F(KeepTest, ABookStreamIsReadWhereWorkbookIsMissingAndVeryHiddenSheetsStaySo) {
    RecordBuilder b = Globals({{u"Shown", 0}, {u"Hidden", 1}, {u"Secret", 2}});
    for (int s = 0; s < 3; ++s) {
        b.eof().bof(0x0010);
        b.rec(0x0203, Body().u16(0).u16(0).u16(0).raw(Number(s)));
    }
    b.eof();
    Read(b, "Book");
    ASSERT_EQ(wb.Sheets().Count(), 3);
    EXPECT_EQ(Value(wb, 0, 0, 2), TCellValue(2.0));
    auto check = [](TWorkbook& book) {
        TSheets& sheets = book.Sheets();
        EXPECT_TRUE(sheets.GetSheet(0).Visible);
        EXPECT_FALSE(sheets.GetSheet(1).Visible);
        EXPECT_FALSE(sheets.GetSheet(1).VeryHidden);
        EXPECT_FALSE(sheets.GetSheet(2).Visible);
        EXPECT_TRUE(sheets.GetSheet(2).VeryHidden);
    };
    check(wb);
    SaveAndReadBack();
    check(back);

    // A "Book" stream of the older format (BOF version 0500) is not read as BIFF8.
    RecordBuilder old;
    old.rec(0x0809, Body().u16(0x0500).u16(0x0005).u16(0).u16(0)).eof();
    TWorkbook book(1);
    const std::vector<std::uint8_t> doc = old.Document("Book");
    try {
        TXLSReader(book, {}).ReadMemory(doc, u"");
        ADD_FAILURE() << "read";
    } catch (const EXLSError& e) {
        EXPECT_EQ(e.Code(), xeStreamNotFound);
    }
}

// The records of a stream as (type, body) pairs.
std::vector<std::pair<unsigned, std::string>> Records(const std::string& stream) {
    std::vector<std::pair<unsigned, std::string>> out;
    for (std::size_t at = 0; at + 4 <= stream.size();) {
        const unsigned type = plat::ReadLE16(stream.data() + at);
        const std::size_t size = plat::ReadLE16(stream.data() + at + 2);
        if (type == 0) break;  // the padding
        out.emplace_back(type, stream.substr(at + 4, size));
        at += 4 + size;
    }
    return out;
}

TEST_F(KeepTest, EverySheetHasItsDimensionsAndNumbersAreWrittenInTheirCompactForms) {
    TWorkbook book(3);
    book.Sheets().GetSheet(1).Comments().GetComment(2, 3)->SetText(u"note");  // a comment, no cell
    TCells& cells = book.Sheets().GetSheet(2).Cells();
    // Row 0: a run of numbers an RK holds (an integer, hundredths, a double
    // whose low 34 bits are zero), then a number that needs 8 bytes.
    cells.GetCell(0, 0)->SetValue(TCellValue(1.0));
    cells.GetCell(0, 1)->SetValue(TCellValue(123.45));
    cells.GetCell(0, 2)->SetValue(TCellValue(0.5));
    cells.GetCell(0, 3)->SetValue(TCellValue(3.14159));
    cells.GetCell(1, 5)->SetValue(TCellValue(-7.0));  // alone: one RK
    const std::vector<std::uint8_t> bytes = TXLSWriter(book, false).BuildStream(u"");
    const std::string stream(bytes.begin(), bytes.end());
    int sheet = -1;
    std::vector<int> dimensions(3, 0);
    std::vector<std::pair<unsigned, std::string>> cellRecords;
    for (const auto& [type, body] : Records(stream)) {
        if (type == 0x0809 && plat::ReadLE16(body.data() + 2) == 0x0010) ++sheet;
        if (sheet < 0) continue;
        if (type == 0x0200) {
            ++dimensions[static_cast<std::size_t>(sheet)];
            if (sheet == 1) {
                EXPECT_EQ(body, std::string(14, '\0'));  // no cells: an empty extent
            }
        }
        if (sheet == 2 && (type == 0x00BD || type == 0x027E || type == 0x0203)) cellRecords.emplace_back(type, body);
    }
    EXPECT_EQ(dimensions, (std::vector<int>{1, 1, 1}));
    // MULRK: row 0, first column 0, then XF and RK per cell (1 → 00000006,
    // 123.45 → 12345 × 4 + 3 = 0000C0E7, 0.5 → the high word of 3FE0000000000000),
    // last column 2; NUMBER for 3.14159; RK for -7 (FFFFFFE6: -7 × 4 + 2).
    ASSERT_EQ(cellRecords.size(), 3u);
    EXPECT_EQ(cellRecords[0].first, 0x00BDu);
    const unsigned xf = plat::ReadLE16(cellRecords[0].second.data() + 4);  // the default cell format
    Body mulrk;
    mulrk.u16(0).u16(0).u16(xf).u32(0x00000006).u16(xf).u32(0x0000C0E7).u16(xf).u32(0x3FE00000).u16(2);
    EXPECT_EQ(cellRecords[0].second, mulrk.bytes());
    EXPECT_EQ(cellRecords[1].first, 0x0203u);
    EXPECT_EQ(cellRecords[2].first, 0x027Eu);
    EXPECT_EQ(plat::ReadLE32(cellRecords[2].second.data() + 6), 0xFFFFFFE6u);
}

TEST(NumberToRk, TakesExactlyTheNumbersAnRkGivesBack) {
    struct Case {
        double value;
        bool fits;
        std::uint32_t rk;
    };
    const Case cases[] = {
        {0.0, true, 0x00000002},          {1.0, true, 0x00000006},         {-1.0, true, 0xFFFFFFFE},
        {536870911.0, true, 0x7FFFFFFE}, {0.01, true, 0x00000007},         {123.45, true, 0x0000C0E7},
        {0.5, true, 0x3FE00000},          {-0.0, true, 0x80000000},         {1.0 / 3.0, false, 0},
        {3.14159, false, 0},              {0.1, true, 0x0000002B},  // 10 hundredths: 10 x 4 + 3                  {536870912.5, false, 0},
        {std::numeric_limits<double>::infinity(), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::uint32_t rk = 0;
        ASSERT_EQ(NumberToRk(c.value, rk), c.fits);
        if (!c.fits) continue;
        EXPECT_EQ(rk, c.rk);
        EXPECT_EQ(std::signbit(RkToDouble(rk)), std::signbit(c.value));
        EXPECT_EQ(RkToDouble(rk), c.value);
    }
}


// SUPBOOK of the workbook itself: sheet count, then 01 04.
Body OwnSupBook(unsigned sheets) { return Body().u16(sheets).u8(0x01).u8(0x04); }
// EXTERNSHEET: count, then (SUPBOOK index, first sheet, last sheet) per entry.
Body ExternSheet(std::initializer_list<std::array<unsigned, 3>> entries) {
    Body b;
    b.u16(static_cast<unsigned>(entries.size()));
    for (const auto& e : entries) b.u16(e[0]).u16(e[1]).u16(e[2]);
    return b;
}
std::string Tokens(std::initializer_list<unsigned> bytes) {
    std::string s;
    for (unsigned v : bytes) s.push_back(static_cast<char>(v));
    return s;
}

// A formula this library cannot show (a function number after its table, as
// newer programs write) is kept, says so, and is saved byte for byte.
TEST_F(KeepTest, AFormulaThatCannotBeShownIsKeptAndSavedAsItWas) {
    RecordBuilder b = Globals({{u"S", 0}});
    b.eof().bof(0x0010);
    // ptgInt 2, then ptgFuncVarV 42: one argument, function 0x017B.
    const std::string tokens = Int(2) + Tokens({0x42, 0x01, 0x7B, 0x01});
    b.rec(0x0006, Formula(0, 0, Number(5), 0, tokens));
    b.eof();
    Read(b);
    TItemRef<TCell> cell = wb.Sheets().GetSheet(0).Cells().FindCell(0, 0);
    ASSERT_FALSE(cell.Expired());
    EXPECT_TRUE(cell->FormulaUnreadable());
    EXPECT_EQ(cell->GetFormula(), "");
    EXPECT_EQ(cell->GetKeptFormula().Tokens, tokens);
    EXPECT_TRUE(Warned("cannot be shown as text"));
    SaveAndReadBack();
    TItemRef<TCell> copy = back.Sheets().GetSheet(0).Cells().FindCell(0, 0);
    ASSERT_FALSE(copy.Expired());
    EXPECT_TRUE(copy->FormulaUnreadable());
    EXPECT_EQ(copy->GetKeptFormula().Tokens, tokens);
    EXPECT_EQ(Value(back, 0, 0), TCellValue(5.0));
    // A program that gives the cell a formula of its own replaces what was read.
    cell->SetFormula("1+1");
    EXPECT_FALSE(cell->FormulaUnreadable());
    EXPECT_TRUE(cell->GetKeptFormula().Empty());
    SaveAndReadBack();
    EXPECT_EQ(FormulaOf(back, 0, 0), "1+1");
}

// Sheet-local names keep their sheet (the same name on three sheets stays
// three local names, no global one appears); a name over several sheets keeps
// all of them; a name of another workbook's cells keeps that workbook.
TEST_F(KeepTest, NamesKeepTheirScopeTheirSheetsAndTheirWorkbook) {
    RecordBuilder b = Globals({{u"S1", 0}, {u"S2", 0}, {u"S3", 0}});
    b.rec(0x01AE, OwnSupBook(3));
    // SUPBOOK of ext.xls: one sheet; the path "\x01ext.xls" (01: an encoded path), the sheet "Other".
    b.rec(0x01AE, Body().u16(1).u16(8).u8(0).raw("\x01" "ext.xls").u16(5).u8(0).raw("Other"));
    // Entries: 0..2 the sheets S1..S3, 3 the sheets S1 to S3, 4 ext.xls's sheet Other.
    b.rec(0x0017, ExternSheet({{0, 0, 0}, {0, 1, 1}, {0, 2, 2}, {0, 0, 2}, {1, 0, 0}}));
    for (unsigned s = 1; s <= 3; ++s) b.rec(0x0018, Name(0, "Markup_Cost", s, Area3d(s - 1, 0, 1, 1, 1)));
    b.rec(0x0018, Name(0, "Cube", 0, Area3d(3, 0, 0, 0, 0)));
    b.rec(0x0018, Name(0, "Ext", 0, Area3d(4, 0, 1, 0, 0)));
    b.rec(0x0018, Name(0, "Elsewhere", 1, Area3d(1, 1, 1, 1, 1)));  // local to S1, cells of S2
    b.eof();
    for (int s = 0; s < 3; ++s) b.bof(0x0010).eof();
    Read(b);

    auto check = [](TWorkbook& book) {
        for (int s = 0; s < 3; ++s) {
            SCOPED_TRACE(s);
            TSheet& sheet = book.Sheets().GetSheet(s);
            ASSERT_EQ(sheet.Ranges().Count(), 1);
            EXPECT_EQ(sheet.Ranges().Get(0).Name(), u"Markup_Cost");
            EXPECT_TRUE(sheet.Ranges().Get(0).LocalName());
        }
        std::map<std::u16string, std::pair<std::u16string, std::uint16_t>> names;
        for (const TDefinedName& n : book.DefinedNames) names[n.Name] = {n.Formula, n.LocalSheet};
        // Sheet names that read like cells go in apostrophes.
        EXPECT_EQ(names[u"Cube"], std::make_pair(std::u16string(u"'S1:S3'!$A$1:$A$1"), kNoIndex));
        EXPECT_EQ(names[u"Ext"], std::make_pair(std::u16string(u"'[ext.xls]Other'!$A$1:$A$2"), kNoIndex));
        EXPECT_EQ(names[u"Elsewhere"], std::make_pair(std::u16string(u"'S2'!$B$2:$B$2"), std::uint16_t{0}));
        EXPECT_EQ(names.size(), 3u);
    };
    check(wb);
    SaveAndReadBack();
    check(back);
    // The NAME records of the copy, with their scope: each name once.
    std::multiset<std::pair<std::u16string, std::uint16_t>> written;
    for (const TXLSReadName& n : back.LinkTable().ReadNames()) written.insert({n.Name, n.LocalSheet});
    const std::multiset<std::pair<std::u16string, std::uint16_t>> expected = {
        {u"Markup_Cost", 0}, {u"Markup_Cost", 1}, {u"Markup_Cost", 2},
        {u"Cube", kNoIndex}, {u"Ext", kNoIndex},  {u"Elsewhere", 0}};
    EXPECT_EQ(written, expected);
}

// A NAME record's name, scope, option word and expression, the expression's
// link-table indexes (EXTERNSHEET index of a 3-D reference, position of a
// name) written as "..": what a save must keep of every name.
std::string NameShape(const std::string& body) {
    const unsigned options = plat::ReadLE16(body.data());
    const unsigned length = static_cast<unsigned char>(body[3]);
    const std::size_t size = plat::ReadLE16(body.data() + 4);
    const unsigned local = plat::ReadLE16(body.data() + 8);
    const bool wide = (body[14] & 1) != 0;
    std::string name;
    for (unsigned i = 0; i < length; ++i) name += body[15 + (wide ? 2 * i : i)];
    if (options & 0x20) name = "builtin" + std::to_string(static_cast<unsigned char>(name[0]));
    const std::string expression = body.substr(15 + (wide ? 2 : 1) * length, size);
    std::string out = name + "@" + std::to_string(local) + " " + std::to_string(options) + ":";
    for (std::size_t at = 0; at < expression.size();) {
        const auto t = static_cast<unsigned char>(expression[at]);
        const unsigned base = t < 0x20 ? t : (t & 0x1F) | 0x20;
        // Data bytes of the tokens these names hold.
        const std::map<unsigned, std::size_t> sizes = {{0x03, 0}, {0x05, 0}, {0x0F, 0}, {0x10, 0}, {0x15, 0},
                                                       {0x1E, 2}, {0x23, 4}, {0x29, 2}, {0x3A, 6}, {0x3B, 10}};
        const auto found = sizes.find(base);
        if (found == sizes.end()) return out + " ?" + std::to_string(t);
        std::string data = expression.substr(at + 1, found->second);
        if (base == 0x23 || base == 0x3A || base == 0x3B) data.replace(0, 2, "..");
        out += " " + std::to_string(t) + "/" + kvtest::ToHex(data);
        at += 1 + found->second;
    }
    return out;
}

// Every name comes back token for token after a plain open and save (its
// link-table indexes aside), whatever its shape: named ranges, print area and
// titles, a list, a hidden list, one cell written as an area, a value-class
// reference, a relative reference, a 3-D range, a list in parentheses, an
// intersection, references joined by operators, a constant, a chain of names,
// a sheet's local name beside the workbook's of the same text.
TEST_F(KeepTest, EveryNameIsWrittenTokenForTokenAsRead) {
    RecordBuilder b = Globals({{u"S", 0}, {u"T", 0}, {u"U", 0}});
    b.rec(0x01AE, OwnSupBook(3));
    // Entries: 0..2 the sheets S..U, 3 the sheets S to U.
    b.rec(0x0017, ExternSheet({{0, 0, 0}, {0, 1, 1}, {0, 2, 2}, {0, 0, 2}}));
    // ptgRef3d 3A of entry 0 at row 0, column c (flags 0xC0: both relative).
    auto cell = [](unsigned c, unsigned flags = 0) { return Tokens({0x3A, 0, 0, 0, 0, c, flags}); };
    const std::string a = Area3d(0, 0, 3, 0, 1), bArea = Area3d(0, 0, 3, 2, 3);
    auto list = [](const std::string& refs) {
        return Tokens({0x29, static_cast<unsigned>(refs.size()), 0}) + refs;
    };
    b.rec(0x0018, Name(0, "Range", 0, a));
    b.rec(0x0018, Name(0, "One", 0, cell(1)));
    b.rec(0x0018, Name(0, "List", 0, list(a + cell(5) + Tokens({0x10}))));
    b.rec(0x0018, Name(0x0001, "HiddenList", 0, list(a + bArea + Tokens({0x10}))));
    b.rec(0x0018, Name(0, "AsArea", 0, Area3d(0, 2, 2, 1, 1)));
    b.rec(0x0018, Name(0, "ValueRef", 0, Tokens({0x5A, 0, 0, 0, 0, 1, 0})));
    b.rec(0x0018, Name(0, "Rel", 0, cell(1, 0xC0)));
    b.rec(0x0018, Name(0, "Cube", 0, Area3d(3, 0, 0, 0, 0)));
    b.rec(0x0018, Name(0, "Paren", 0, list(cell(0) + cell(1) + Tokens({0x10})) + Tokens({0x15})));
    b.rec(0x0018, Name(0, "Cross", 0, list(a + bArea + Tokens({0x0F}))));
    b.rec(0x0018, Name(0, "Mul", 0, cell(0) + cell(1) + Tokens({0x05})));
    b.rec(0x0018, Name(0, "Sum", 0, a + bArea + Tokens({0x03})));
    b.rec(0x0018, Name(0, "Const", 0, Int(7)));
    b.rec(0x0018, Name(0, "Chain", 0, Tokens({0x23, 11, 0, 0, 0}) + Int(2) + Tokens({0x03})));  // Mul+2
    b.rec(0x0018, Name(0, "Shadow", 0, cell(2)));
    b.rec(0x0018, Name(0, "Shadow", 2, Area3d(1, 0, 1, 0, 0)));        // local to T, on T
    b.rec(0x0018, Name(0, "Away", 3, Area3d(0, 0, 1, 0, 0)));          // local to U, on S
    b.rec(0x0018, Name(0x0020, "\x06", 1, Area3d(0, 0, 9, 0, 2)));      // Print_Area of S
    // Print_Titles of T: column A, then rows 1 to 2.
    b.rec(0x0018, Name(0x0020, "\x07", 2, list(Area3d(1, 0, 65535, 0, 0) + Area3d(1, 0, 1, 0, 255) + Tokens({0x10}))));
    // Print_Titles of U the other way round: rows 1 to 2, then column A.
    b.rec(0x0018, Name(0x0020, "\x07", 3, list(Area3d(2, 0, 1, 0, 255) + Area3d(2, 0, 65535, 0, 0) + Tokens({0x10}))));
    b.eof();
    for (int sheet = 0; sheet < 3; ++sheet) b.bof(0x0010).eof();
    const std::string original = b.stream();
    Read(b);
    EXPECT_TRUE(warnings.empty()) << testing::PrintToString(warnings);
    // The lists of areas are sheets' ranges and page setups; the rest are names.
    EXPECT_EQ(wb.Sheets().GetSheet(0).Ranges().Count(), 4);
    EXPECT_EQ(wb.Sheets().GetSheet(0).PageSetup().PrintArea.Count(), 1);
    EXPECT_EQ(wb.Sheets().GetSheet(1).PageSetup().TitleCol2, 0);
    EXPECT_EQ(wb.Sheets().GetSheet(1).PageSetup().TitleRow2, 1);
    EXPECT_EQ(wb.Sheets().GetSheet(2).PageSetup().TitleRow2, -1);

    const std::vector<std::uint8_t> bytes = TXLSWriter(wb, false).BuildStream(u"");
    std::multiset<std::string> before, after;
    for (const auto& [type, body] : Records(original))
        if (type == 0x0018) before.insert(NameShape(body));
    for (const auto& [type, body] : Records(std::string(bytes.begin(), bytes.end())))
        if (type == 0x0018) after.insert(NameShape(body));
    EXPECT_EQ(before.size(), 20u);
    EXPECT_EQ(after, before);
}

// Text outside the code page, array formulas and array constants come back
// whole: shown as text, and written as read.
TEST_F(KeepTest, UnicodeTextArrayFormulasAndArrayConstantsAreShownAndSaved) {
    RecordBuilder b = Globals({{u"S", 0}});
    b.eof().bof(0x0010);
    // ptgStr 17: 2 characters, option 1 (UTF-16): U+6F22 and U+20AC.
    b.rec(0x0006, Formula(0, 0, Special(0), 0, Tokens({0x17, 0x02, 0x01, 0x22, 0x6F, 0xAC, 0x20})));
    b.rec(0x0207, Body().str16(u"漢€"));
    // B1:B2 hold an array formula: each cell ptgExp 01 pointing at B1 (row 0, column 1);
    // after B1 the ARRAY record: rows 0-1, columns 1-1, options, 4 unused bytes, then
    // A1:A2*2 as ptgArea 25 (rows 0-1, columns 0 with relative flags C0), ptgInt 2, ptgMul 05.
    const std::string exp = Tokens({0x01, 0x00, 0x00, 0x01, 0x00});
    const std::string arrayTokens = Tokens({0x25, 0, 0, 1, 0, 0, 0xC0, 0, 0xC0}) + Int(2) + Tokens({0x05});
    b.rec(0x0006, Formula(0, 1, Number(2), 0, exp));
    b.rec(0x0221, Body().u16(0).u16(1).u8(1).u8(1).u16(0).u32(0).u16(static_cast<unsigned>(arrayTokens.size()))
                      .raw(arrayTokens));
    b.rec(0x0006, Formula(1, 1, Number(4), 0, exp));
    // C1: SUM({1,"x"}): ptgArray 60 with 7 unused bytes, ptgFuncVar SUM; after the tokens
    // the array's values: columns - 1 = 1, rows - 1 = 0, a number 1, a string "x".
    const std::string sumArray = Tokens({0x60, 0, 0, 0, 0, 0, 0, 0, 0x42, 0x01, 0x04, 0x00});
    const std::string values = Tokens({0x01, 0x00, 0x00, 0x01}) + Number(1) + Tokens({0x02, 0x01, 0x00, 0x00, 'x'});
    b.rec(0x0006, Body().u16(0).u16(2).u16(0).raw(Number(1)).u16(0).u32(0)
                      .u16(static_cast<unsigned>(sumArray.size())).raw(sumArray).raw(values));
    b.eof();
    Read(b);

    auto check = [&](TWorkbook& book) {
        TSheet& sheet = book.Sheets().GetSheet(0);
        EXPECT_EQ(sheet.Cells().FindCell(0, 0)->GetFormulaWide(), u"\"漢€\"");
        EXPECT_EQ(FormulaOf(book, 0, 1), "A1:A2*2");
        EXPECT_EQ(FormulaOf(book, 1, 1), "A1:A2*2");
        EXPECT_EQ(sheet.Cells().FindCell(1, 1)->GetKeptFormula().Tokens, exp);
        EXPECT_EQ(FormulaOf(book, 0, 2), "SUM({1,\"x\"})");
        EXPECT_EQ(sheet.Cells().FindCell(0, 2)->GetKeptFormula().Extra, values);
    };
    check(wb);
    SaveAndReadBack();
    check(back);
    EXPECT_EQ(back.Sheets().GetSheet(0).Cells().FindCell(0, 1)->GetArrayRecord().substr(14), arrayTokens);
}

// A DDE link (a SUPBOOK of another program's topic, its item as an EXTERNNAME)
// called from a defined name and a cell is kept as read: the copy holds the
// same link, not a workbook made up from the text.
TEST_F(KeepTest, ADdeLinkIsKeptAsReadAndTheWorkbookSaves) {
    RecordBuilder b = Globals({{u"S", 0}});
    b.rec(0x01AE, OwnSupBook(1));
    // SUPBOOK of a DDE topic: no sheets, the path "Excel" 03 "[data.xls]Sheet1" (03: the topic follows).
    const std::string topic = std::string("Excel\x03[data.xls]Sheet1");
    b.rec(0x01AE, Body().u16(0).u16(static_cast<unsigned>(topic.size())).u8(0).raw(topic));
    // EXTERNNAME of the item R1C1: options 0, 4 reserved bytes, the name, no value.
    b.rec(0x0023, Body().u16(0).u32(0).u8(4).u8(0).raw("R1C1"));
    b.rec(0x0017, ExternSheet({{0, 0, 0}, {1, 0xFFFE, 0xFFFE}}));
    // ptgNameX 39: EXTERNSHEET entry 1, its first name, 2 reserved bytes.
    const std::string nameX = Tokens({0x39, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00});
    b.rec(0x0018, Name(0, "Linked", 0, nameX));
    b.eof().bof(0x0010);
    b.rec(0x0006, Formula(0, 0, Number(3), 0, nameX + Int(1) + Tokens({0x03})));
    b.eof();
    Read(b);
    const std::string text = "'Excel|[data.xls]Sheet1'!R1C1";
    ASSERT_EQ(wb.DefinedNames.size(), 1u);
    EXPECT_EQ(plat::Utf16ToUtf8(wb.DefinedNames[0].Formula), text);
    EXPECT_EQ(FormulaOf(wb, 0, 0), text + "+1");
    SaveAndReadBack();
    ASSERT_EQ(back.DefinedNames.size(), 1u);
    EXPECT_EQ(plat::Utf16ToUtf8(back.DefinedNames[0].Formula), text);
    EXPECT_EQ(back.DefinedNames[0].Kept.Tokens, nameX);
    EXPECT_EQ(FormulaOf(back, 0, 0), text + "+1");
    // The workbook itself and the topic: no third document.
    EXPECT_EQ(back.LinkTable().DocumentCount(), 2);
}

// Names reached through the workbook's own link entry (external-name tokens)
// keep pointing at the same names when the copy writes its NAME records in
// another order (named ranges first): in a name's formula and in a cell's.
TEST_F(KeepTest, ExternalNameTokensOfTheWorkbooksOwnNamesFollowTheNamesToTheirNewPlaces) {
    RecordBuilder b = Globals({{u"S", 0}});
    b.rec(0x01AE, OwnSupBook(1));
    b.rec(0x0017, ExternSheet({{0, 0, 0}}));  // entry 0: the workbook itself, sheet S
    // ptgNameX 39 (reference class): EXTERNSHEET entry 0, the 1-based NAME position, 2 reserved bytes.
    auto nameX = [](unsigned position) { return Tokens({0x39, 0x00, 0x00, position, 0x00, 0x00, 0x00}); };
    // 1: Sum_All = SUM(Data): Data by its position 2, then ptgFuncVar 42 with 1 argument, SUM (4).
    b.rec(0x0018, Name(0, "Sum_All", 0, nameX(2) + Tokens({0x42, 0x01, 0x04, 0x00})));
    // 2: Data = 'S'!$A$1:$A$4, a named range of sheet S (the copy writes it first).
    b.rec(0x0018, Name(0, "Data", 0, Area3d(0, 0, 3, 0, 0)));
    // 3: Rate = 7 (ptgInt 1E).
    b.rec(0x0018, Name(0, "Rate", 0, Int(7)));
    b.eof().bof(0x0010);
    // A1: Sum_All+Rate, both through ptgNameX, then ptgAdd 03.
    b.rec(0x0006, Formula(0, 0, Number(7), 0, nameX(1) + nameX(3) + Tokens({0x03})));
    b.eof();
    Read(b);

    auto check = [](TWorkbook& book) {
        std::map<std::u16string, std::u16string> names;
        for (const TDefinedName& n : book.DefinedNames) names[n.Name] = n.Formula;
        const std::map<std::u16string, std::u16string> expected = {{u"Sum_All", u"SUM(Data)"}, {u"Rate", u"7"}};
        EXPECT_EQ(names, expected);
        ASSERT_EQ(book.Sheets().GetSheet(0).Ranges().Count(), 1);
        EXPECT_EQ(book.Sheets().GetSheet(0).Ranges().Get(0).Name(), u"Data");
        EXPECT_EQ(FormulaOf(book, 0, 0), "Sum_All+Rate");
    };
    check(wb);
    SaveAndReadBack();
    // The copy's texts come from its own NAME records: each token reaches its name there.
    check(back);
    // Nothing was compiled again: the copy keeps external-name tokens.
    for (const TDefinedName& n : back.DefinedNames) {
        if (n.Name == u"Sum_All") {
            EXPECT_EQ(static_cast<std::uint8_t>(n.Kept.Tokens.at(0)), 0x39);
        }
    }
}

// A name's formula keeps characters outside the code page, as a cell's does;
// a program that sets another text gets that text written.
TEST_F(KeepTest, ANamesFormulaTextKeepsEveryCharacter) {
    RecordBuilder b = Globals({{u"S", 0}});
    // Greeting = "漢字€": ptgStr 17, 3 characters, option 1 (UTF-16): U+6F22 U+5B57 U+20AC.
    b.rec(0x0018, Name(0, "Greeting", 0, Tokens({0x17, 0x03, 0x01, 0x22, 0x6F, 0x57, 0x5B, 0xAC, 0x20})));
    b.eof().bof(0x0010).eof();
    Read(b);
    ASSERT_EQ(wb.DefinedNames.size(), 1u);
    EXPECT_EQ(wb.DefinedNames[0].Formula, u"\"漢字€\"");
    SaveAndReadBack();
    ASSERT_EQ(back.DefinedNames.size(), 1u);
    EXPECT_EQ(back.DefinedNames[0].Formula, u"\"漢字€\"");
    // A new text is compiled with every character.
    back.DefinedNames[0].Formula = u"\"字€\"&1";
    TWorkbook again{1};
    {
        const std::vector<std::uint8_t> bytes = TXLSWriter(back, true).SaveToMemory(u"");
        TXLSReader reader(again, {});
        reader.ReadMemory(bytes, u"");
    }
    ASSERT_EQ(again.DefinedNames.size(), 1u);
    EXPECT_EQ(again.DefinedNames[0].Formula, u"\"字€\"&1");
}

// A sheet protected without a password stays protected; one with a password
// keeps its hash; an unprotected one stays open.
TEST_F(KeepTest, SheetProtectionIsKeptWhateverItsPassword) {
    RecordBuilder b = Globals({{u"NoPassword", 0}, {u"Password", 0}, {u"Open", 0}});
    b.eof();
    // PROTECT (1: protected) and PASSWORD with the hash 0: protected without a password.
    b.bof(0x0010).rec(0x0012, Body().u16(1)).rec(0x0013, Body().u16(0)).eof();
    // PROTECT 1 and the hash CE4B.
    b.bof(0x0010).rec(0x0012, Body().u16(1)).rec(0x0013, Body().u16(0xCE4B)).eof();
    // PROTECT 0: not protected.
    b.bof(0x0010).rec(0x0012, Body().u16(0)).eof();
    Read(b);
    auto check = [](TWorkbook& book) {
        EXPECT_TRUE(book.Sheets().GetSheet(0).IsProtected());
        EXPECT_EQ(book.Sheets().GetSheet(0).Password, 0);
        EXPECT_TRUE(book.Sheets().GetSheet(1).IsProtected());
        EXPECT_EQ(book.Sheets().GetSheet(1).Password, 0xCE4B);
        EXPECT_FALSE(book.Sheets().GetSheet(2).IsProtected());
    };
    check(wb);
    SaveAndReadBack();
    check(back);
}

// The header, footer and page setup of a custom view (the records between
// USERSVIEWBEGIN and USERSVIEWEND) are the view's, not the sheet's.
TEST_F(KeepTest, ACustomViewsHeaderAndFooterAreNotTheSheets) {
    RecordBuilder b = Globals({{u"S", 0}});
    b.eof().bof(0x0010);
    // HEADER and FOOTER: the text as a count, flag 1 and UTF-16 characters.
    b.rec(0x0014, Body().str16(u"&CSheet head"));
    b.rec(0x0015, Body().str16(u"&RPage &P"));
    b.rec(0x0026, Body().f64(0.25));  // LEFTMARGIN in inches
    // USERSVIEWBEGIN: the view's 16-byte identifier, then its settings (read by no one here).
    b.rec(0x01AA, Body().raw(std::string(16, '\x11')).raw(std::string(48, '\0')));
    b.rec(0x0014, Body().str16(u"&LView head"));
    b.rec(0x0015, Body().str16(u"&LView foot"));
    b.rec(0x0026, Body().f64(2.5));
    b.rec(0x01AB, Body().u16(1));     // USERSVIEWEND
    b.rec(0x0203, Body().u16(0).u16(0).u16(0).f64(4));  // NUMBER A1 = 4, after the view
    b.eof();
    Read(b);
    auto check = [](TWorkbook& book) {
        const TPageSetup& ps = book.Sheets().GetSheet(0).PageSetup();
        EXPECT_EQ(ps.HeaderCenter, u"Sheet head");
        EXPECT_EQ(ps.HeaderLeft, u"");
        EXPECT_EQ(ps.FooterRight, u"Page &P");
        EXPECT_EQ(ps.FooterLeft, u"");
        EXPECT_EQ(ps.LeftMargin, 0.25);
        EXPECT_EQ(Value(book, 0, 0), TCellValue(4.0));
    };
    check(wb);
    SaveAndReadBack();
    check(back);
}

// A data table (what-if table): its cells' tokens point at its first cell,
// which the TABLE record follows; the copy holds the record there again.
TEST_F(KeepTest, ADataTablesTableRecordIsWrittenBackAfterItsFirstCell) {
    RecordBuilder b = Globals({{u"S", 0}});
    b.eof().bof(0x0010);
    // ptgTbl 02: the row and column of the table's first cell, B2 (row 1, column 1).
    const std::string tbl = Tokens({0x02, 0x01, 0x00, 0x01, 0x00});
    b.rec(0x0006, Formula(1, 1, Number(10), 0, tbl));
    // TABLE: results in rows 1-2 (u16 each), column 1-1 (u8 each), options 0 (one input,
    // a column of values), the input cell's row and column (A1), the second input's (unused, A1).
    const std::string table = Body().u16(1).u16(2).u8(1).u8(1).u16(0).u16(0).u16(0).u16(0).u16(0).bytes();
    b.rec(0x0236, table);
    b.rec(0x0006, Formula(2, 1, Number(20), 0, tbl));
    b.eof();
    Read(b);
    auto check = [&](TWorkbook& book) {
        TSheet& sheet = book.Sheets().GetSheet(0);
        TItemRef<TCell> first = sheet.Cells().FindCell(1, 1), second = sheet.Cells().FindCell(2, 1);
        ASSERT_FALSE(first.Expired());
        ASSERT_FALSE(second.Expired());
        EXPECT_EQ(first->GetKeptFormula().Tokens, tbl);
        EXPECT_EQ(second->GetKeptFormula().Tokens, tbl);
        EXPECT_EQ(first->GetTableRecord(), table);
        EXPECT_EQ(second->GetTableRecord(), "");
        EXPECT_EQ(Value(book, 2, 1), TCellValue(20.0));
    };
    check(wb);
    SaveAndReadBack();
    check(back);
    // A formula of the program's own drops the table with the tokens.
    wb.Sheets().GetSheet(0).Cells().FindCell(1, 1)->SetFormula("1+1");
    EXPECT_EQ(wb.Sheets().GetSheet(0).Cells().FindCell(1, 1)->GetTableRecord(), "");
}

}  // namespace
}  // namespace xls
