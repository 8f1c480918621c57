// The reader over hand-built record streams: what no other program writes
// (chart substreams inside a sheet, CONTINUE splits at awkward places,
// damaged and hostile streams, indexes past their tables). Expected values
// are worked out by hand from the record layouts.
#include <gtest/gtest.h>

#include "platform/base/exceptions.h"
#include "workbook/container/cfile.h"
#include "workbook/file/xls_reader.h"
#include "workbook/tests/file/xls_records_builder.h"
#include "workbook/tests/fixture.h"
#include "workbook/common/library_settings.h"
#include "workbook/model/screen_metrics.h"
#include "workbook/model/cells.h"
#include "workbook/common/errors.h"
#include "workbook/model/page_setup.h"
#include "workbook/model/rows_columns.h"
#include "workbook/model/workbook.h"

namespace xls {
namespace {

using ftest::RecordBuilder;
using Body = RecordBuilder::Body;

// XF body: font, format id, locked, left border style.
Body XF(unsigned font, unsigned format, unsigned leftBorder = 0) {
    return Body().u16(font).u16(format).u16(1).u8(0x20).u8(0).u8(0).u8(0).u16(leftBorder).u16(0).u32(0).u16(0x20C0);
}

// Globals with one FONT, three XFs (0 default, 1 date format 14, 2 with a
// left border) and the given sheets.
RecordBuilder Globals(std::initializer_list<std::u16string_view> sheets) {
    RecordBuilder b;
    b.bof(0x0005);
    b.rec(0x0031, Body().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).u8(5).u8(0).wide(u"Arial"));
    b.rec(0x00E0, XF(0, 0)).rec(0x00E0, XF(0, 14)).rec(0x00E0, XF(0, 0, 1));
    for (auto s : sheets) b.boundSheet(s);
    return b;
}

class ReaderRecords : public kvtest::XlsTest {
protected:
    // Reads the stream; the workbook keeps the result.
    void Read(const RecordBuilder& b, std::u16string_view password = u"", TXLSReadOptions options = {}) {
        const std::vector<std::uint8_t> doc = b.Document();
        TXLSReader reader(wb, options);
        reader.ReadMemory(doc, password);
    }
    TCellValue Value(int sheet, int row, int col) {
        TItemRef<TCell> c = wb.Sheets().GetSheet(sheet).Cells().FindCell(row, col);
        return c.Expired() ? TCellValue() : c->Value();
    }
    TWorkbook wb{1};
};

TEST_F(ReaderRecords, RecordsGoToTheSheetOfTheirSubstreamAndChartRecordsStayOutside) {
    RecordBuilder b = Globals({u"First", u"Second"});
    b.rec(0x0013, Body().u16(0xCAFE));  // workbook protection
    b.eof();
    b.bof(0x0010);
    b.rec(0x0203, Body().u16(0).u16(0).u16(0).f64(1.5));
    // A chart inside the first sheet: its page setup, header, protection and
    // cells are the chart's own.
    b.bof(0x0020);
    b.rec(0x0014, Body().str16(u"&Lchart header"));
    b.rec(0x0013, Body().u16(0x1111));
    b.rec(0x0028, Body().f64(3.25));
    b.rec(0x0203, Body().u16(5).u16(5).u16(0).f64(99));
    b.eof();
    b.rec(0x0203, Body().u16(1).u16(0).u16(0).f64(2.5));  // after the chart: still the first sheet
    b.rec(0x023E, Body().u16(0x06BE).u16(0).u16(0).u32(0));  // frozen panes
    b.rec(0x0041, Body().u16(2).u16(3).u16(3).u16(2).u8(0));
    b.rec(0x00A0, Body().u16(4).u16(1));  // 400 %
    b.eof();
    b.bof(0x0010);
    b.rec(0x0013, Body().u16(0x2222));  // sheet protection only
    b.rec(0x023E, Body().u16(0x06B6).u16(0).u16(0).u32(0));  // split, not frozen
    b.rec(0x0041, Body().u16(1200).u16(900).u16(0).u16(0).u8(0));        // twips, not rows
    b.rec(0x0203, Body().u16(0).u16(1).u16(0).f64(7));
    b.eof();
    Read(b);

    ASSERT_EQ(wb.Sheets().Count(), 2);
    EXPECT_EQ(wb.Password, 0xCAFE);
    TSheet& first = wb.Sheets().GetSheet(0);
    TSheet& second = wb.Sheets().GetSheet(1);
    EXPECT_EQ(Value(0, 0, 0), TCellValue(1.5));
    EXPECT_EQ(Value(0, 1, 0), TCellValue(2.5));
    EXPECT_TRUE(first.Cells().FindCell(5, 5).Expired());
    EXPECT_EQ(first.Password, 0);
    EXPECT_TRUE(first.PageSetup().HeaderLeft.empty());
    EXPECT_EQ(first.PageSetup().TopMargin, 1.0);
    EXPECT_EQ(first.FrozenRows, 3);
    EXPECT_EQ(first.FrozenCols, 2);
    EXPECT_EQ(first.Zoom, 400);
    EXPECT_EQ(second.Password, 0x2222);
    EXPECT_EQ(second.FrozenRows, 0);
    EXPECT_EQ(second.FrozenCols, 0);
    EXPECT_EQ(Value(1, 0, 1), TCellValue(7.0));
    EXPECT_EQ(wb.LoadState(), 2);
}

TEST_F(ReaderRecords, SharedStringsCrossContinueRecordsAndSwitchWidth) {
    // Entry 0: "abcdef" 8-bit, split after "abc"; the CONTINUE piece is UTF-16
    // ("déf" with é as U+00E9 written as a UTF-16 unit).
    // Entry 1: a rich string whose 2 runs (8 bytes) are cut after 3 bytes.
    // Entry 2: header split between count and option byte; 8-bit Latin-1 "é²".
    RecordBuilder b = Globals({u"S"});
    std::string sst = Body().u32(3).u32(3).u16(6).u8(0).raw("abc").bytes();
    std::string cont1 = Body().u8(1).wide(u"d\u00E9f").bytes();
    std::string rich = Body().u16(2).u8(0x08).u16(2).raw("xy").raw(std::string("\x00\x00\x05", 3)).bytes();
    std::string cont2 = Body().raw(std::string("\x00\x01\x00\x06\x00", 5)).u16(2).bytes();
    std::string cont3 = Body().u8(0).raw("\xE9\xB2").bytes();
    b.rec(0x00FC, sst).rec(0x003C, cont1).rec(0x003C, rich).rec(0x003C, cont2).rec(0x003C, cont3);
    b.rec(0x0022, Body().u16(0));  // the record after the table is handled normally
    b.eof();
    b.bof(0x0010);
    for (unsigned i = 0; i < 4; ++i) b.rec(0x00FD, Body().u16(i).u16(0).u16(0).u32(i));  // index 3 does not exist
    b.eof();
    SetLibraryCodePage(1251);  // compressed text is Latin-1 whatever the library code page
    Read(b);
    EXPECT_EQ(Value(0, 0, 0), TCellValue::OleStr(u"abcd\u00E9f"));
    EXPECT_EQ(Value(0, 1, 0), TCellValue::OleStr(u"xy"));
    EXPECT_EQ(Value(0, 2, 0), TCellValue::OleStr(u"\u00E9\u00B2"));
    EXPECT_TRUE(wb.Sheets().GetSheet(0).Cells().FindCell(3, 0).Expired());
}

TEST_F(ReaderRecords, NumbersWithADateFormatBecomeDatesWithTheLeapDayRule) {
    RecordBuilder b = Globals({u"S"});
    b.eof();
    b.bof(0x0010);
    const double serials[] = {1, 59, 60, 61, 61.5, 45000};
    for (unsigned i = 0; i < 6; ++i) b.rec(0x0203, Body().u16(i).u16(0).u16(1).f64(serials[i]));
    b.rec(0x027E, Body().u16(6).u16(0).u16(0).u32((12345u << 2) | 2u));       // RK integer
    b.rec(0x027E, Body().u16(7).u16(0).u16(0).u32((12345u << 2) | 3u));       // RK integer / 100
    b.rec(0x0205, Body().u16(8).u16(0).u16(0).u8(1).u8(0));                   // TRUE
    b.rec(0x0205, Body().u16(9).u16(0).u16(0).u8(7).u8(1));                   // #DIV/0!
    b.eof();
    Read(b);
    // Days after 30 December 1899: 1900-01-01 is 2, 1900-02-28 is 60, 1900-03-01 is 61.
    EXPECT_EQ(Value(0, 0, 0), TCellValue::Date(2));
    EXPECT_EQ(Value(0, 1, 0), TCellValue::Date(60));
    EXPECT_EQ(Value(0, 2, 0), TCellValue::Date(61));
    EXPECT_EQ(Value(0, 3, 0), TCellValue::Date(61));
    EXPECT_EQ(Value(0, 4, 0), TCellValue::Date(61.5));
    EXPECT_EQ(Value(0, 5, 0), TCellValue::Date(45000));  // 2023-03-15
    EXPECT_EQ(Value(0, 6, 0), TCellValue(12345.0));
    EXPECT_EQ(Value(0, 7, 0), TCellValue(123.45));
    EXPECT_EQ(Value(0, 8, 0), TCellValue(true));
    EXPECT_EQ(Value(0, 9, 0), TCellValue::Error(ceDiv0));
}

// MULRK runs go to the sheet a run at a time: a run that a later record continues, a row whose run an
// earlier cell broke, a date look, a look past the table and a number no cell holds amid a run, cells past
// the last column, places taken twice, and a run longer than the room the sheet's list has left. Every cell
// is as the same numbers read one RK record at a time make it.
TEST_F(ReaderRecords, MulRkRunsReadAsTheirCellsOneByOne) {
    struct Run {
        unsigned row, col;
        std::vector<std::pair<unsigned, std::uint32_t>> cells;  // look and RK value
    };
    const auto whole = [](unsigned v) { return (v << 2) | 2u; };
    std::vector<Run> runs = {
        {0, 0, {{0, whole(1)}, {0, whole(2)}, {0, whole(3)}, {0, whole(4)}}},
        {0, 4, {{2, whole(5)}, {0, whole(6)}, {0, whole(7)}}},
        {1, 5, {{0, whole(50)}}},
        {1, 0, {{0, whole(10)}, {0, whole(11)}, {0, whole(12)}}},
        {1, 6, {{0, whole(16)}, {0, whole(17)}}},
        {2, 0, {{0, whole(20)}, {0, whole(21)}, {1, whole(22)}, {9, whole(23)}, {0, 0x7FF00000u}, {0, whole(25)}}},
        {3, 250, {}},
        {0, 2, {{2, whole(102)}, {0, whole(103)}}},
        {4, 0, {}},
    };
    for (unsigned k = 0; k < 9; ++k) runs[6].cells.push_back({0, whole(300 + k)});  // columns 250 to 258
    for (unsigned k = 0; k < 256; ++k) runs[8].cells.push_back({k % 3 == 0 ? 2u : 0u, whole(3 * k)});
    RecordBuilder b = Globals({u"Runs", u"One by one"});
    b.eof();
    b.bof(0x0010);
    for (const Run& r : runs) {
        Body body;
        body.u16(r.row).u16(r.col);
        for (const auto& [xf, rk] : r.cells) body.u16(xf).u32(rk);
        b.rec(0x00BD, body.u16(r.col + static_cast<unsigned>(r.cells.size()) - 1));
    }
    b.eof();
    b.bof(0x0010);
    for (const Run& r : runs)
        for (unsigned k = 0; k < r.cells.size() && r.col + k <= 255; ++k)
            b.rec(0x027E, Body().u16(r.row).u16(r.col + k).u16(r.cells[k].first).u32(r.cells[k].second));
    b.eof();
    Read(b);
    TCells& read = wb.Sheets().GetSheet(0).Cells();
    TCells& oneByOne = wb.Sheets().GetSheet(1).Cells();
    ASSERT_EQ(read.Count(), oneByOne.Count());
    EXPECT_EQ(read.Count(), 4 + 3 + 1 + 3 + 2 + 6 + 6 + 256);
    for (int i = 0; i < read.Count(); ++i) {
        TItemRef<TCell> cell = read.GetItem(i);
        SCOPED_TRACE(std::to_string(cell->Row()) + " " + std::to_string(cell->Col()));
        TItemRef<TCell> same = oneByOne.FindCell(cell->Row(), cell->Col());
        ASSERT_FALSE(same.Expired());
        EXPECT_EQ(cell->Value(), same->Value());
        EXPECT_EQ(cell->XFIndex(), same->XFIndex());
    }
    EXPECT_EQ(Value(0, 0, 2), TCellValue(102.0));  // the later record's number
    EXPECT_EQ(Value(0, 2, 2), TCellValue::Date(23));  // serial 22: 1900-01-22, 23 days after 30 December 1899
    EXPECT_EQ(Value(0, 1, 4), TCellValue());
    EXPECT_EQ(Value(0, 4, 255), TCellValue(765.0));
    EXPECT_EQ(Value(0, 3, 255), TCellValue(305.0));
}

// After a record whose length leads out of step and has no end, the walk skips to the next place in step.
// The first such place here is bytes of the damaged part that read as a record (number 0089, 28 bytes)
// whose length leads in step over two real cells: the walk goes on from the cells, which reach the same
// place in two records, and the bytes before them are what the warning says was skipped.
TEST_F(ReaderRecords, AfterSkippedBytesTheWalkGoesOnFromRealRecordsNotFromARecordOverThem) {
    const auto rk = [](unsigned row, unsigned col, unsigned value) {
        return Body().u16(row).u16(col).u16(0).u32((value << 2) | 2u);
    };
    RecordBuilder b = Globals({u"S"});
    b.eof();
    b.bof(0x0010);
    b.rec(0x027E, rk(0, 0, 1));
    std::string& stream = b.stream();
    const std::size_t damaged = stream.size();
    stream += std::string{0x03, 0x02, 0x28, 0x00};   // a NUMBER that says 40 bytes,
    stream += std::string(16, '\xFF');                // its body and two bytes more, all damaged,
    stream += std::string{'\x89', 0x00, 0x1C, 0x00};  // then what reads as a record of 28 bytes over
    const std::size_t cells = stream.size();
    b.rec(0x027E, rk(1, 0, 10)).rec(0x027E, rk(1, 1, 11));  // these two cells
    b.rec(0x027E, rk(2, 0, 20)).rec(0x027E, rk(2, 1, 21));
    b.eof();
    const std::vector<std::uint8_t> doc = b.Document();
    TXLSReader reader(wb, {});
    reader.ReadMemory(doc, u"");
    EXPECT_EQ(Value(0, 0, 0), TCellValue(1.0));
    EXPECT_EQ(Value(0, 1, 0), TCellValue(10.0));
    EXPECT_EQ(Value(0, 1, 1), TCellValue(11.0));
    EXPECT_EQ(Value(0, 2, 0), TCellValue(20.0));
    EXPECT_EQ(Value(0, 2, 1), TCellValue(21.0));
    ASSERT_EQ(reader.Warnings().size(), 1u);
    EXPECT_NE(reader.Warnings()[0].find("bytes " + std::to_string(damaged) + " to " + std::to_string(cells - 1) +
                                        " were skipped"),
              std::string::npos)
        << reader.Warnings()[0];
}

// A drawing record's part whose length reads 0xFFFFFFF8: the check of the record's parts steps past the
// body and the read goes on (8 + that length, added in 32 bits, was 0, and the check never ended).
TEST_F(ReaderRecords, ADrawingPartOfALengthNearFourGigabytesEndsTheCheckOfItsRecord) {
    RecordBuilder b = Globals({u"S"});
    b.eof();
    b.bof(0x0010);
    b.rec(0x027E, Body().u16(0).u16(0).u16(0).u32((1u << 2) | 2u));
    b.rec(0x00EC, Body().u16(0x0000).u16(0xF00B).u32(0xFFFFFFF8u));
    b.rec(0x027E, Body().u16(1).u16(0).u16(0).u32((2u << 2) | 2u));
    b.eof();
    Read(b);
    EXPECT_EQ(Value(0, 0, 0), TCellValue(1.0));
    EXPECT_EQ(Value(0, 1, 0), TCellValue(2.0));
}

TEST_F(ReaderRecords, IndexesPastTheirTablesAreSkippedAndRowFlagsDoNotHideTheFormat) {
    RecordBuilder b = Globals({u"S"});
    b.eof();
    b.bof(0x0010);
    // ROW 4: height 300 twips, custom, has format XF 2 with flag bits 12-15 set.
    b.rec(0x0208, Body().u16(4).u16(0).u16(1).u16(300).u16(0).u16(0).u16(0x01C0).u16(0xF002));
    b.rec(0x0208, Body().u16(5).u16(0).u16(1).u16(300).u16(0).u16(0).u16(0x0180).u16(0x0999));  // XF 2457
    b.rec(0x007D, Body().u16(2).u16(300).u16(512).u16(999).u16(0x0001).u16(0));  // hidden, XF 999, last col 300
    b.rec(0x0201, Body().u16(0).u16(0).u16(999));  // BLANK with XF 999
    b.rec(0x0201, Body().u16(1).u16(0).u16(0));    // default format: no cell
    b.rec(0x0201, Body().u16(2).u16(0).u16(2));    // bordered: a cell
    // One sound area, one reversed, one covering the whole sheet (16.7 million cells: hostile).
    b.rec(0x00E5, Body().u16(3).u16(3).u16(3).u16(1).u16(1).u16(5).u16(4).u16(0).u16(0).u16(0).u16(0xFFFF).u16(0).u16(255));
    b.eof();
    Read(b);
    TSheet& s = wb.Sheets().GetSheet(0);
    TItemRef<TRow> row = s.Rows().FindItem(4);
    ASSERT_FALSE(row.Expired());
    EXPECT_EQ(row->Height(), 15.0);
    EXPECT_TRUE(row->CustomSize());
    EXPECT_EQ(row->XFIndex(), 2);
    TItemRef<TRow> row5 = s.Rows().FindItem(5);
    ASSERT_FALSE(row5.Expired());
    EXPECT_FALSE(row5->CustomSize());
    EXPECT_LT(row5->XFIndex(), wb.XFs().Count());
    TItemRef<TColumn> col = s.Columns().FindItem(255);
    ASSERT_FALSE(col.Expired());
    EXPECT_TRUE(col->Hidden());
    EXPECT_LT(col->XFIndex(), wb.XFs().Count());
    EXPECT_TRUE(s.Cells().FindCell(0, 0).Expired());
    EXPECT_TRUE(s.Cells().FindCell(1, 0).Expired());
    EXPECT_FALSE(s.Cells().FindCell(2, 0).Expired());
    ASSERT_EQ(s.Ranges().Count(), 1);
    EXPECT_TRUE(s.Ranges().Get(0).Merged());
    EXPECT_EQ(s.Ranges().Get(0).GetRect(0), (TRangeRect{3, 3, 1, 1, 0}));
}

TEST_F(ReaderRecords, HeaderSectionsAndStringResultsOfFormulas) {
    RecordBuilder b = Globals({u"S"});
    b.eof();
    b.bof(0x0010);
    b.rec(0x0014, Body().str16(u"&Lleft &P&Ccentre&Rright"));
    b.rec(0x0015, Body().str16(u"no sections"));
    b.rec(0x00A0, Body().u16(3).u16(2));  // 150 %
    // FORMULA with a string result (tokens: the number 1), then STRING in two
    // pieces: "ab" 8-bit, then "cd" as UTF-16 in a CONTINUE.
    b.rec(0x0006, Body().u16(0).u16(0).u16(0).raw(std::string("\0\0\0\0\0\0\xFF\xFF", 8)).u16(2).u32(0).u16(3).u8(0x1E).u16(1));
    b.rec(0x0207, Body().u16(4).u8(0).raw("ab"));
    b.rec(0x003C, Body().u8(1).wide(u"cd"));
    b.rec(0x0203, Body().u16(1).u16(0).u16(0).f64(4));
    b.eof();
    Read(b);
    TSheet& s = wb.Sheets().GetSheet(0);
    EXPECT_EQ(s.PageSetup().HeaderLeft, u"left &P");
    EXPECT_EQ(s.PageSetup().HeaderCenter, u"centre");
    EXPECT_EQ(s.PageSetup().HeaderRight, u"right");
    // Text without a section code is the centre section.
    EXPECT_EQ(s.PageSetup().FooterCenter, u"no sections");
    EXPECT_TRUE(s.PageSetup().FooterLeft.empty() && s.PageSetup().FooterRight.empty());
    EXPECT_EQ(s.Zoom, 150);
    EXPECT_EQ(Value(0, 0, 0), TCellValue::OleStr(u"abcd"));
    EXPECT_EQ(s.Cells().FindCell(0, 0)->GetFormula(), "1");
    EXPECT_EQ(Value(0, 1, 0), TCellValue(4.0));
}

TEST_F(ReaderRecords, HeaderTextBeforeAnySectionCodeIsTheCentre) {
    struct Case {
        std::u16string text, left, centre, right;
    };
    const Case cases[] = {
        {u"&P", u"", u"&P", u""},                              // xlwt's default header: the page number
        {u"Page &P of &N", u"", u"Page &P of &N", u""},
        {u"top&Lleft&Rright", u"left", u"top", u"right"},     // text before the first code
        {u"a&&Lb", u"", u"a&&Lb", u""},                        // "&&" is a literal ampersand, not a code
        {u"&Cone&Lleft&Ctwo", u"left", u"onetwo", u""},        // a section named twice goes on
        {u"&L&\"Arial,Bold\"x", u"&\"Arial,Bold\"x", u"", u""}, // other codes stay in their section
    };
    for (const Case& c : cases) {
        RecordBuilder b = Globals({u"S"});
        b.eof();
        b.bof(0x0010);
        b.rec(0x0014, Body().str16(c.text));
        b.rec(0x0015, Body().str16(c.text));
        b.eof();
        Read(b);
        const TPageSetup& ps = wb.Sheets().GetSheet(0).PageSetup();
        const std::string what(c.text.begin(), c.text.end());
        EXPECT_EQ(ps.HeaderLeft, c.left) << what;
        EXPECT_EQ(ps.HeaderCenter, c.centre) << what;
        EXPECT_EQ(ps.HeaderRight, c.right) << what;
        EXPECT_EQ(ps.FooterLeft, c.left) << what;
        EXPECT_EQ(ps.FooterCenter, c.centre) << what;
        EXPECT_EQ(ps.FooterRight, c.right) << what;
    }
}

TEST_F(ReaderRecords, DamagedStreamsFailAndLeaveTheWorkbookEmpty) {
    struct Case {
        const char* what;
        RecordBuilder stream;
        std::string name;
        std::string message;  // a part of the message
    };
    RecordBuilder whole = Globals({u"S"});
    whole.eof().bof(0x0010).rec(0x0203, Body().u16(0).u16(0).u16(0).f64(1));
    RecordBuilder truncated = whole;  // the sheet's EOF is missing
    RecordBuilder noBof;
    noBof.rec(0x0203, Body().u16(0).u16(0).u16(0).f64(1)).eof();
    RecordBuilder sheetFirst;
    sheetFirst.bof(0x0010).eof();
    RecordBuilder xorPass = Globals({u"S"});
    xorPass.rec(0x002F, Body().u16(0).u16(0x1234).u16(0x5678));
    RecordBuilder strong = Globals({u"S"});
    strong.rec(0x002F, Body().u16(1).u16(2).u16(2).raw(std::string(48, 'x')));
    RecordBuilder duplicate = Globals({u"S", u"S"});
    duplicate.eof();
    const std::vector<Case> cases = {
        {"no Workbook stream", whole, "Sheets", "Stream not found: Workbook. File format is not Excel 97 or higher."},
        {"cut before the sheet's EOF", truncated, "Workbook", "ends before the end"},
        {"no BOF first", noBof, "Workbook", "does not begin with the workbook globals"},
        {"a sheet BOF first", sheetFirst, "Workbook", "does not begin with the workbook globals"},
        {"XOR obfuscation", xorPass, "Workbook", "Error: data is protected, and this encryption type not supported."},
        {"CryptoAPI RC4", strong, "Workbook", "Error: strong encryption not supported."},
        {"duplicate sheet names", duplicate, "Workbook", "Invalid or duplicated sheet name."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TWorkbook book(1);
        TXLSReader reader(book, {});
        const std::vector<std::uint8_t> doc = c.stream.Document(c.name);
        try {
            reader.ReadMemory(doc, u"");
            ADD_FAILURE() << "no exception";
        } catch (const plat::Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(book.Sheets().Count(), 0);
    }
    // Not a compound document at all.
    TWorkbook book(1);
    TXLSReader reader(book, {});
    const std::vector<std::uint8_t> junk(2048, 0x41);
    EXPECT_THROW(reader.ReadMemory(junk, u""), ECFileError);
    EXPECT_EQ(book.Sheets().Count(), 0);
}

TEST_F(ReaderRecords, OptionsLeaveOutWhatTheyName) {
    RecordBuilder b = Globals({u"S"});
    b.eof().bof(0x0010);
    b.rec(0x0208, Body().u16(4).u16(0).u16(1).u16(300).u16(0).u16(0).u16(0x0140).u16(0));
    b.rec(0x007D, Body().u16(2).u16(2).u16(512).u16(0).u16(0x0001).u16(0));
    b.rec(0x0201, Body().u16(2).u16(0).u16(2));
    b.rec(0x0006, Body().u16(0).u16(0).u16(0).f64(2).u16(2).u32(0).u16(3).u8(0x1E).u16(2));
    b.eof();
    TXLSReadOptions none{false, false, false, false, false, false};
    Read(b, u"", none);
    TSheet& s = wb.Sheets().GetSheet(0);
    EXPECT_EQ(s.Rows().Count(), 0);
    EXPECT_EQ(s.Columns().Count(), 0);
    EXPECT_TRUE(s.Cells().FindCell(2, 0).Expired());
    EXPECT_EQ(Value(0, 0, 0), TCellValue(2.0));
    EXPECT_EQ(s.Cells().FindCell(0, 0)->GetFormula(), "");
}

}  // namespace
}  // namespace xls

namespace xls {
namespace {

TEST_F(ReaderRecords, UndecodableFormulasAreDroppedUnlessStrict) {
    RecordBuilder b = Globals({u"S"});
    b.eof().bof(0x0010);
    // Token 0xFF is no token at all; the cached 5 stays.
    b.rec(0x0006, Body().u16(0).u16(0).u16(0).f64(5).u16(2).u32(0).u16(1).u8(0xFF));
    b.eof();
    Read(b);
    EXPECT_EQ(Value(0, 0, 0), TCellValue(5.0));
    EXPECT_EQ(wb.Sheets().GetSheet(0).Cells().FindCell(0, 0)->GetFormula(), "");
    TWorkbook strict(1);
    TXLSReadOptions options;
    options.StrictFormulas = true;
    const std::vector<std::uint8_t> doc = b.Document();
    try {
        TXLSReader(strict, options).ReadMemory(doc, u"");
        ADD_FAILURE() << "read";
    } catch (const EXLSError& e) {
        EXPECT_EQ(e.Code(), xeFormulaNotRecognized);
    }
    EXPECT_EQ(strict.Sheets().Count(), 0);
}

}  // namespace
}  // namespace xls
