// What other programs' files hold and the library's writer never makes by
// itself comes back whole when such a file is read and saved: the 1904 date
// system, empty records of number 0 inside the stream, built-in number
// formats named by their id alone, formatting runs of shared strings,
// pictures of kinds the library cannot convert. The fixtures are in
// xls_other_files.h; expected values are worked out by hand from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <map>

#include "platform/base/byte_order.h"
#include "workbook/common/errors.h"
#include "workbook/file/xls_drawing.h"
#include "workbook/file/xls_reader.h"
#include "workbook/file/xls_writer.h"
#include "workbook/model/cells.h"
#include "workbook/model/images.h"
#include "workbook/records/byte_reader.h"
#include "workbook/model/fonts_formats.h"
#include "workbook/model/rich_text.h"
#include "workbook/model/comments.h"
#include "workbook/model/number_formats.h"
#include "workbook/model/workbook.h"
#include "workbook/tests/file/xls_other_files.h"
#include "workbook/tests/file/xls_png.h"
#include "workbook/tests/fixture.h"

namespace xls {
namespace {

using ftest::RecordBuilder;
using Body = RecordBuilder::Body;

// The records of a stream as (type, body) pairs, up to the padding after the last EOF.
std::vector<std::pair<unsigned, std::string>> Records(const std::vector<std::uint8_t>& bytes) {
    const std::string stream(bytes.begin(), bytes.end());
    std::vector<std::pair<unsigned, std::string>> out;
    int depth = 0;
    for (std::size_t at = 0; at + 4 <= stream.size();) {
        const unsigned type = plat::ReadLE16(stream.data() + at);
        const std::size_t size = plat::ReadLE16(stream.data() + at + 2);
        if (type == 0 && depth == 0) break;
        out.emplace_back(type, stream.substr(at + 4, size));
        if (type == 0x0809) ++depth;
        if (type == 0x000A) --depth;
        at += 4 + size;
    }
    return out;
}

// The value of the stream's DATE1904 record, -1 without one.
int Date1904Record(const std::vector<std::uint8_t>& stream) {
    for (const auto& [type, body] : Records(stream))
        if (type == 0x0022) return plat::ReadLE16(body.data());
    return -1;
}

// The numbers of the stream's cells (NUMBER, RK, MULRK, FORMULA results), sorted.
std::vector<double> CellNumbers(const std::vector<std::uint8_t>& stream) {
    std::vector<double> numbers;
    for (const auto& [type, body] : Records(stream)) {
        if (type == 0x0203 || type == 0x0006) numbers.push_back(plat::ReadLEDouble(body.data() + 6));
        if (type == 0x027E) numbers.push_back(RkToDouble(plat::ReadLE32(body.data() + 6)));
        for (std::size_t at = 4; type == 0x00BD && at + 6 <= body.size(); at += 6)  // MULRK: XF and RK per cell
            numbers.push_back(RkToDouble(plat::ReadLE32(body.data() + at + 2)));
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Font by character of each shared-string cell of a stream, by row: the
// cell's own font (its XF's FONT) from character 0, then each formatting
// run's from its first character, as (character, FONT body) pairs. Font
// numbers skip 4, as the format's do.
std::map<int, std::vector<std::pair<unsigned, std::string>>> CellFonts(const std::vector<std::uint8_t>& stream) {
    std::vector<std::string> fonts, xfs;
    std::vector<std::vector<std::pair<unsigned, unsigned>>> runs;  // by string: (character, font number)
    std::map<int, std::vector<std::pair<unsigned, std::string>>> out;
    const auto font = [&](unsigned number) { return number < fonts.size() ? fonts[number] : "no font"; };
    for (const auto& [type, body] : Records(stream)) {
        if (type == 0x0031) {
            if (fonts.size() == 4) fonts.emplace_back();
            fonts.push_back(body);
        }
        if (type == 0x00E0) xfs.push_back(body);
        if (type == 0x00FC) {  // count, option, run count when bit 3, characters, runs (no CONTINUE here)
            for (std::size_t at = 8; at + 3 <= body.size();) {
                const unsigned count = plat::ReadLE16(body.data() + at);
                const unsigned option = static_cast<std::uint8_t>(body[at + 2]);
                at += 3;
                unsigned n = 0;
                if (option & 8) {
                    n = plat::ReadLE16(body.data() + at);
                    at += 2;
                }
                at += (option & 1) ? 2 * count : count;
                runs.emplace_back();
                for (unsigned k = 0; k < n; ++k, at += 4)
                    runs.back().emplace_back(plat::ReadLE16(body.data() + at), plat::ReadLE16(body.data() + at + 2));
            }
        }
        if (type == 0x00FD) {  // row, column, XF, string
            auto& cell = out[plat::ReadLE16(body.data())];
            cell.emplace_back(0, font(plat::ReadLE16(xfs.at(plat::ReadLE16(body.data() + 4)).data())));
            for (const auto& [first, number] : runs.at(plat::ReadLE32(body.data() + 6))) cell.emplace_back(first, font(number));
        }
    }
    return out;
}

using Fonts = std::vector<std::pair<unsigned, std::string>>;

class OtherFiles : public kvtest::XlsTest {
protected:
    void Read(const std::string& stream, TWorkbook& into) {
        RecordBuilder b;
        b.stream() = stream;
        const std::vector<std::uint8_t> doc = b.Document();
        TXLSReader reader(into, {});
        reader.ReadMemory(doc, u"");
        warnings = reader.Warnings();
    }
    // The "Workbook" stream the writer makes of `book`, and `back` read from it.
    std::vector<std::uint8_t> SaveAndReadBack(TWorkbook& book) {
        TXLSWriter writer(book, true);
        const std::vector<std::uint8_t> doc = writer.SaveToMemory(u"");
        TXLSReader reader(back, {});
        reader.ReadMemory(doc, u"");
        return TXLSWriter(book, true).BuildStream(u"");
    }
    static TCellValue Value(TWorkbook& book, int row, int col) {
        TItemRef<TCell> c = book.Sheets().GetSheet(0).Cells().FindCell(row, col);
        return c.Expired() ? TCellValue::Null() : c->Value();
    }
    TWorkbook wb{1};
    TWorkbook back{1};
    std::vector<std::string> warnings;
};

TEST_F(OtherFiles, EmptyRecordsInsideTheStreamAreSkippedAndOnlyAStreamCutInsideASheetIsDamaged) {
    Read(ftest::EmptyRecordsStream(), wb);
    EXPECT_TRUE(warnings.empty());
    ASSERT_EQ(wb.Sheets().Count(), 1);
    EXPECT_EQ(wb.Sheets().GetSheet(0).Name(), u"Data");
    EXPECT_EQ(Value(wb, 0, 0), TCellValue(1.5));
    EXPECT_EQ(Value(wb, 0, 1), TCellValue(2.0));
    EXPECT_EQ(Value(wb, 1, 0), TCellValue(-3.0));
    SaveAndReadBack(wb);
    EXPECT_EQ(Value(back, 0, 1), TCellValue(2.0));
    EXPECT_EQ(Value(back, 1, 0), TCellValue(-3.0));

    // Streams that stop inside a substream are damaged however many zeros
    // follow (the zeros are empty records, not an end): cut before the sheet's
    // EOF, and before the globals' EOF.
    const std::string whole = ftest::EmptyRecordsStream();
    const std::size_t sheetEof = whole.size() - 4;
    const std::size_t globalsEof = whole.find(std::string("\x0A\x00\x00\x00", 4));
    for (const std::size_t cut : {sheetEof, globalsEof}) {
        SCOPED_TRACE(cut);
        TWorkbook damaged(1);
        try {
            Read(whole.substr(0, cut) + std::string(1024, '\0'), damaged);
            ADD_FAILURE() << "read";
        } catch (const EXLSError& e) {
            EXPECT_EQ(e.Code(), xeWorkbookStream);
            EXPECT_EQ(damaged.Sheets().Count(), 0);
        }
    }
}

TEST_F(OtherFiles, DatesOfThe1904SystemKeepTheirDayAndTheCopyKeepsTheSystem) {
    // Days since 30 December 1899: 1 January 1904 is 1462 (1900 to 1903 hold
    // 1461 days, and 1900-01-01 is day 2); 1 January 1905 is 1462 + 366.
    Read(ftest::Date1904Stream(), wb);
    EXPECT_TRUE(wb.Date1904);
    EXPECT_EQ(Value(wb, 0, 0), TCellValue::Date(1462));
    EXPECT_EQ(Value(wb, 1, 0), TCellValue::Date(1828.5));
    EXPECT_EQ(Value(wb, 2, 0), TCellValue::Date(44462));  // 24 September 2021, 44462 in the 1900 system
    EXPECT_EQ(Value(wb, 0, 1), TCellValue(100.0));         // not a date: the number as it is
    EXPECT_EQ(Value(wb, 0, 2), TCellValue::Date(1828.5));  // a formula's cached date
    const std::vector<std::uint8_t> stream = SaveAndReadBack(wb);
    EXPECT_TRUE(back.Date1904);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(Value(back, row, 0), Value(wb, row, 0)) << row;
    EXPECT_EQ(Value(back, 0, 2), TCellValue::Date(1828.5));
    // In the copy: DATE1904 1, and the numbers the original held.
    EXPECT_EQ(Date1904Record(stream), 1);
    EXPECT_EQ(CellNumbers(stream), (std::vector<double>{0, 100, 366.5, 366.5, 43000}));

    // A workbook of the 1904 system made here stores its dates so too.
    TWorkbook made(1);
    made.Date1904 = true;
    made.Sheets().GetSheet(0).Cells().GetCell(0, 0)->SetValue(TCellValue::Date(1828.5));
    const std::vector<std::uint8_t> madeStream = TXLSWriter(made, false).BuildStream(u"");
    EXPECT_EQ(Date1904Record(madeStream), 1);
    EXPECT_EQ(CellNumbers(madeStream), (std::vector<double>{366.5}));
}

TEST(DateSerials, BothDateSystems) {
    struct Case {
        double serial;
        bool date1904;
        double date;
    };
    // 1900: serial 1 is 1 January 1900 (date 2), 60 the 29 February the
    // format counts (read as 1 March, 61), 61 1 March. 1904: serial 0 is 1
    // January 1904 (1462); -1 is 31 December 1903.
    // A time of the counted day (60.25) is read on 1 March as well.
    const Case cases[] = {{1, false, 2}, {59, false, 60}, {60, false, 61}, {60.25, false, 61.25}, {61, false, 61},
                          {43000.25, false, 43000.25},
                          {0, true, 1462}, {366.5, true, 1828.5}, {-1, true, 1461}, {43000, true, 44462}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.serial << (c.date1904 ? " (1904)" : " (1900)"));
        EXPECT_EQ(DateSerialToDate(c.serial, c.date1904), c.date);
        if (c.serial < 60 || c.serial >= 61 || c.date1904) {  // the counted 29 February has no date to go back from
            EXPECT_EQ(ExcelDateSerial(c.date, c.date1904), c.serial);
        }
    }
}

TEST_F(OtherFiles, DatesAndTimesComeBackWithTheBitsTheFileHad) {
    // 2:24 is 0.1 of a day. Adding and taking off the 1462 days of the 1904
    // system gives 0.09999999999990905; adding and taking off the one day
    // before 1 March 1900 drops low bits of a small time; 60.25 is 06:00 of
    // the 29 February 1900 the format counts. Each must come back as it was.
    const std::vector<double> serials = {0.1, 1.0 / 1440, 59.999999999, 60.25, 60, 0.3 + 1e-17, 45000.123456789, 7e-5};
    for (const bool date1904 : {false, true}) {
        SCOPED_TRACE(date1904 ? "1904" : "1900");
        TWorkbook book(1);
        Read(ftest::TimesStream(date1904, serials), book);
        // A cell taken through a handle, untouched, keeps its serial as well.
        const TCellValue third = book.Sheets().GetSheet(0).Cells().GetCell(2, 0)->Value();
        EXPECT_EQ(third.VarType(), varDate);
        std::vector<double> expected = serials;
        expected.push_back(serials[0]);  // the formula's cached result
        std::sort(expected.begin(), expected.end());
        const std::vector<double> written = CellNumbers(TXLSWriter(book, true).BuildStream(u""));
        ASSERT_EQ(written.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(written[i]), std::bit_cast<std::uint64_t>(expected[i]))
                << expected[i] << " came back as " << written[i];

        // A date the program sets is written from its value.
        book.Sheets().GetSheet(0).Cells().GetCell(0, 0)->SetValue(TCellValue::Date(date1904 ? 1462.5 : 61.5));
        const std::vector<double> changed = CellNumbers(TXLSWriter(book, true).BuildStream(u""));
        EXPECT_NE(std::find(changed.begin(), changed.end(), date1904 ? 0.5 : 61.5), changed.end());
        EXPECT_EQ(std::count(changed.begin(), changed.end(), 0.1), 1);  // only the formula's result is left
    }
}

TEST_F(OtherFiles, BuiltInFormatsNamedByTheirIdAloneAreSavedByTheirIdAndFileTextsOfBuiltInsAreKept) {
    Read(ftest::BuiltinFormatsStream(), wb);
    TSheet& sheet = wb.Sheets().GetSheet(0);
    auto formatId = [](TWorkbook& book, int col) {
        TItemRef<TCell> c = book.Sheets().GetSheet(0).Cells().FindCell(0, col);
        const int xf = c->XFIndex();
        return book.Formats().GetFormat(book.XFs().GetXF(xf).FormatIndex).Id;
    };
    for (int c = 0; c < 5; ++c) EXPECT_EQ(formatId(wb, c), ftest::kFormatIds[c]) << c;
    EXPECT_EQ(sheet.Cells().FindCell(0, 0)->Value(), TCellValue(1234.5));

    const std::vector<std::uint8_t> stream = SaveAndReadBack(wb);
    for (int c = 0; c < 5; ++c) EXPECT_EQ(formatId(back, c), ftest::kFormatIds[c]) << c;
    // The copy's FORMAT records: the text the file gave the built-in 5, the
    // file's own 164; none for 56, 27, 50 (a text of ours would replace the
    // reading program's own) nor for the unchanged built-ins.
    std::vector<std::pair<unsigned, std::u16string>> formats;
    std::vector<unsigned> xfFormats;
    for (const auto& [type, body] : Records(stream)) {
        if (type == 0x041E) {
            std::u16string text;
            for (std::size_t at = 5; at + 1 < body.size(); at += 2) text.push_back(plat::ReadLE16(body.data() + at));
            formats.emplace_back(plat::ReadLE16(body.data()), text);
        }
        if (type == 0x00E0) xfFormats.push_back(plat::ReadLE16(body.data() + 2));
    }
    EXPECT_EQ(formats, (std::vector<std::pair<unsigned, std::u16string>>{{5, u"#,##0 \u20BD"}, {164, u"0.000"}}));
    for (unsigned id : ftest::kFormatIds)
        EXPECT_NE(std::find(xfFormats.begin(), xfFormats.end(), id), xfFormats.end()) << id;
}

TEST_F(OtherFiles, FormattingRunsOfSharedStringsComeIntoTheCellsAndGoBackIntoTheCopy) {
    Read(ftest::RichTextStream(), wb);
    auto rich = [](TWorkbook& book, int row) {
        return book.Sheets().GetSheet(0).Cells().FindCell(row, 0)->GetRichFormat();
    };
    EXPECT_EQ(Value(wb, 0, 0), TCellValue::OleStr(u"Hello World"));
    EXPECT_EQ(Value(wb, 1, 0), TCellValue::OleStr(u"plain"));
    const std::string runs = rich(wb, 0);
    // "Hello" bold, the blank in the plain font, "World" italic, red, 12 points.
    EXPECT_EQ(runs.find("1-5(style:b;"), 0u) << runs;
    EXPECT_NE(runs.find(");6-6(color:"), std::string::npos) << runs;
    EXPECT_NE(runs.find(");7-11(style:i;color:0000FF;size:12;font:Arial;);"), std::string::npos) << runs;
    EXPECT_EQ(rich(wb, 2), runs);
    EXPECT_EQ(rich(wb, 1), "");

    const std::vector<std::uint8_t> stream = SaveAndReadBack(wb);
    EXPECT_EQ(rich(back, 0), runs);
    EXPECT_EQ(rich(back, 2), runs);
    EXPECT_EQ(rich(back, 1), "");
    // One SST entry each: the rich text with option bit 3 and its runs, the plain text without.
    for (const auto& [type, body] : Records(stream)) {
        if (type != 0x00FC) continue;
        EXPECT_EQ(plat::ReadLE32(body.data() + 4), 2u);
        EXPECT_EQ(static_cast<std::uint8_t>(body[10]) & 0x08, 0x08);
    }

    // A new text drops the runs of the old one; the same text keeps them.
    TItemRef<TCell> cell = wb.Sheets().GetSheet(0).Cells().FindCell(0, 0);
    cell->SetValue(TCellValue::OleStr(u"Hello World"));
    EXPECT_EQ(cell->GetRichFormat(), runs);
    cell->SetValue(TCellValue::OleStr(u"Bye"));
    EXPECT_EQ(cell->GetRichFormat(), "");
}

TEST_F(OtherFiles, TextCellsWithTheirRunsInTheCellRecordAreReadAndSavedWithTheRuns) {
    Read(ftest::RStringStream(true), wb);
    EXPECT_TRUE(warnings.empty());
    auto cell = [](TWorkbook& book, int row, int col) { return book.Sheets().GetSheet(0).Cells().FindCell(row, col); };
    ASSERT_FALSE(cell(wb, 0, 0).Expired());
    ASSERT_FALSE(cell(wb, 1, 1).Expired());
    ASSERT_FALSE(cell(wb, 2, 0).Expired());
    EXPECT_EQ(Value(wb, 0, 0), TCellValue::OleStr(u"Hello World"));
    EXPECT_EQ(Value(wb, 1, 1), TCellValue::OleStr(u"\u00E9\u4E2Da"));
    const std::string longText = ftest::LongRStringText();
    EXPECT_EQ(Value(wb, 2, 0), TCellValue::OleStr(std::u16string(longText.begin(), longText.end())));
    // The same runs as the shared string of RichTextStream: "Hello" bold, the
    // blank plain, "World" italic red 12 points; B2's last two characters
    // italic red; A3 bold from its 8001st character.
    const std::string hello = cell(wb, 0, 0)->GetRichFormat();
    EXPECT_EQ(hello.find("1-5(style:b;"), 0u) << hello;
    EXPECT_NE(hello.find(");7-11(style:i;color:0000FF;size:12;font:Arial;);"), std::string::npos) << hello;
    EXPECT_EQ(cell(wb, 1, 1)->GetRichFormat().find("2-3(style:i;color:0000FF;size:12;"), 0u)
        << cell(wb, 1, 1)->GetRichFormat();
    EXPECT_EQ(cell(wb, 2, 0)->GetRichFormat().find("8001-8300(style:b;"), 0u) << cell(wb, 2, 0)->GetRichFormat();
    // The runs as read stay with the cells: (0, 5) (5, 0) (6, 6) in the model's font numbers (5 and 6 are 4 and 5).
    std::string kept;
    for (unsigned v : {0u, 4u, 5u, 0u, 6u, 5u}) PutU16(kept, v);
    EXPECT_EQ(cell(wb, 0, 0)->GetKeptRuns().Runs, kept);

    SaveAndReadBack(wb);
    for (auto [row, col] : {std::pair{0, 0}, {1, 1}, {2, 0}}) {
        EXPECT_EQ(Value(back, row, col), Value(wb, row, col)) << row;
        EXPECT_EQ(cell(back, row, col)->GetRichFormat(), cell(wb, row, col)->GetRichFormat()) << row;
    }
}

TEST_F(OtherFiles, WorkbookStructureProtectionWithoutAPasswordIsKept) {
    // The globals' PROTECT (0012) with 1 and no PASSWORD record: the sheets
    // cannot be added, removed or moved, and there is no password to give.
    for (const unsigned protect : {1u, 0u}) {
        SCOPED_TRACE(protect);
        ftest::OtherFile f;
        f.Begin();
        f.b.rec(0x0012, Body().u16(protect));
        f.StyleXFs();
        f.Sheet(u"S");
        f.b.eof();
        f.BeginSheet();
        f.Number(0, 0, 15, 1);
        f.b.eof();
        TWorkbook book(1);
        Read(f.Stream(), book);
        EXPECT_EQ(book.StructureProtected, protect == 1);
        EXPECT_FALSE(book.IsProtected());  // no password hash: nothing to encrypt with
        int globalsProtect = -1, depth = 0;
        bool encrypted = false;
        for (const auto& [type, body] : Records(TXLSWriter(book, true).BuildStream(u""))) {
            if (type == 0x0809) ++depth;
            if (type == 0x000A) --depth;
            if (type == 0x0012 && depth == 1) globalsProtect = plat::ReadLE16(body.data());
            if (type == 0x002F) encrypted = true;
        }
        EXPECT_EQ(globalsProtect, static_cast<int>(protect));
        EXPECT_FALSE(encrypted);
    }
}

TEST_F(OtherFiles, FormattingRunsKeepEveryAttributeOfTheFileFontsInTheCopy) {
    Read(ftest::RichFontsStream(), wb);
    EXPECT_TRUE(warnings.empty());
    const auto body = [](const RecordBuilder::Body& b) { return b.bytes(); };
    const std::string plain = body(ftest::Font(200, 0, 8, 400)), bold = body(ftest::Font(200, 0, 8, 700));
    const std::pair<const char*, Fonts> cases[] = {
        {"not bold after the cell's bold font", {{0, bold}, {1, plain}}},
        {"no superscript after the cell's superscript font",
         {{0, body(ftest::FullFont(200, 0, 8, 400, 1, 0, 0, 0, u"Arial"))}, {1, plain}}},
        {"half points, extra bold, subscript, struck out, double accounting underline, family, 8-bit name",
         {{0, plain},
          {0, body(ftest::FullFont(110, 0, 8, 400, 0, 0, 0, 0, u"Arial"))},
          {5, body(ftest::FullFont(210, 0x000A, 12, 800, 2, 0x22, 2, 0, u"Arial", false))}}},
        {"a font name outside the code page, its character set",
         {{0, plain}, {0, body(ftest::FullFont(210, 0, 8, 400, 0, 0, 1, 0x80, ftest::kMinchoName))}, {2, plain}}},
    };
    const auto copy = CellFonts(TXLSWriter(wb, true).BuildStream(u""));
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        SCOPED_TRACE(cases[row].first);
        ASSERT_TRUE(copy.count(static_cast<int>(row)));
        EXPECT_EQ(copy.at(static_cast<int>(row)), cases[row].second);
    }
    // A hyperlink read from the file changes neither the cell's font nor the runs'.
    ASSERT_TRUE(copy.count(4));
    EXPECT_EQ(copy.at(4), cases[2].second);
}

TEST_F(OtherFiles, RunsAProgramSetsOrATextItChangesAreWrittenFromTheDescriptors) {
    Read(ftest::RichFontsStream(), wb);
    TCells& cells = wb.Sheets().GetSheet(0).Cells();
    cells.FindCell(0, 0)->SetValue(TCellValue::OleStr(u"new"));
    cells.FindCell(2, 0)->SetRichFormat("1-5(style:b;);");
    cells.FindCell(1, 0)->SetFontItalic(true);
    cells.FindCell(3, 0)->SetValue(TCellValue::OleStr(u"\u660E\u671D font"));  // the same text
    const auto copy = CellFonts(TXLSWriter(wb, true).BuildStream(u""));
    EXPECT_EQ(copy.at(0).size(), 1u);  // the new text has no runs, only the cell's font
    // "2nd" in another cell font: its descriptor 2-3 gives the runs (1, font)
    // and (3, the cell's font).
    std::vector<unsigned> starts;
    for (const auto& run : copy.at(1)) starts.push_back(run.first);
    EXPECT_EQ(starts, (std::vector<unsigned>{0, 1, 3}));
    // The same text keeps the runs as read: the Japanese font.
    ASSERT_EQ(copy.at(3).size(), 3u);
    EXPECT_EQ(copy.at(3)[1].second, ftest::FullFont(210, 0, 8, 400, 0, 0, 1, 0x80, ftest::kMinchoName).bytes());
    // "small" bold over the cell's font (file font 0): the file's own bold
    // Arial 10, font 5, is that font; " half" back in the cell's font.
    const Fonts expected = {{0, ftest::Font(200, 0, 8, 400).bytes()},
                            {0, ftest::Font(200, 0, 8, 700).bytes()},
                            {5, ftest::Font(200, 0, 8, 400).bytes()}};
    EXPECT_EQ(copy.at(2), expected);
}

TEST_F(OtherFiles, RunsAndFormatsOfFontsTheFileDoesNotHaveAreCheckedWithAWarningAndTheFileSaves) {
    Read(ftest::DamagedRunStream(), wb);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("Cell format 16 names font 40"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("shared string 1 names font 40"), std::string::npos) << warnings[1];
    TCells& cells = wb.Sheets().GetSheet(0).Cells();
    EXPECT_EQ(cells.FindCell(1, 0)->GetFontIndex(), 0);
    for (int row = 0; row < 2; ++row) {
        TItemRef<TCell> cell = cells.FindCell(row, 0);
        EXPECT_EQ(cell->Value(), TCellValue::OleStr(u"bad run"));
        // The bold run goes on over the characters of the dropped one.
        const std::string rich = cell->GetRichFormat();
        EXPECT_EQ(rich.rfind("1-7(style:b;", 0), 0u) << rich;
        EXPECT_EQ(rich.find(");") + 2, rich.size()) << rich;
    }
    std::vector<std::uint8_t> stream;
    ASSERT_NO_THROW(stream = TXLSWriter(wb, true).BuildStream(u""));
    const Fonts fonts = {{0, ftest::Font(200, 0, 8, 400).bytes()}, {0, ftest::Font(200, 0, 8, 700).bytes()}};
    const auto copy = CellFonts(stream);
    EXPECT_EQ(copy.at(0), fonts);
    EXPECT_EQ(copy.at(1), fonts);
    // Runs a program sets over the cell that had the missing font save too.
    cells.FindCell(1, 0)->SetRichFormat("1-3(style:i;);");
    EXPECT_NO_THROW(TXLSWriter(wb, true).BuildStream(u""));
}

struct PictureCase {
    const char* what;
    std::uint8_t kind;      // the BSE's kind
    unsigned instance;      // the BLIP record's
    unsigned recordType;
    bool tag;
    std::string data;
};

TEST_F(OtherFiles, PicturesOfKindsTheLibraryCannotConvertAreWrittenBackAsTheyWereRead) {
    const std::string metafile = std::string(34, '\x01') + "compressed picture data";
    const PictureCase cases[] = {
        {"TIFF", 17, 0x6E4, 0xF029, true, ftest::TinyTiff()},
        {"PICT", 4, 0x542, 0xF01C, false, metafile},
        {"CMYK JPEG", 18, 0x6E2, 0xF02A, true, "\xFF\xD8\xFF\xEE cmyk"},
        {"a JPEG record holding a GIF", 5, 0x46A, 0xF01D, true, "GIF89a\x01\x00\x01\x00"},
        {"an EMF with two identifiers", 2, 0x3D5, 0xF01A, false, metafile},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string blip = ftest::BlipRecord(c.instance, c.recordType, c.tag, c.data);
        TWorkbook book(1), copy(1);
        Read(ftest::PictureStream(c.kind, blip), book);
        EXPECT_TRUE(warnings.empty()) << testing::PrintToString(warnings);
        ASSERT_EQ(book.Sheets().GetSheet(0).Images().Count(), 1);
        std::vector<std::uint8_t> saved;
        ASSERT_NO_THROW(saved = TXLSWriter(book, true).BuildStream(u""));
        // The drawing group of the copy holds the BLIP record byte for byte,
        // under a BSE of the same kind.
        std::string group;
        for (const auto& [type, body] : Records(saved))
            if (type == 0x00EB || (type == 0x003C && !group.empty())) group += body;
        const std::size_t at = group.find(blip);
        ASSERT_NE(at, std::string::npos);
        ASSERT_GE(at, 44u);
        EXPECT_EQ(plat::ReadLE16(group.data() + at - 42), 0xF007u);
        EXPECT_EQ(static_cast<std::uint8_t>(group[at - 36]), c.kind);
        EXPECT_EQ(plat::ReadLE32(group.data() + at - 16), blip.size());  // the BSE's size of the record
        // Read again, it is the same picture, and a second save writes the
        // same (nor does the copy gain a cell format each time).
        RecordBuilder b;
        b.stream().assign(saved.begin(), saved.end());
        TXLSReader(copy, {}).ReadMemory(b.Document(), u"");
        ASSERT_EQ(copy.Sheets().GetSheet(0).Images().Count(), 1);
        EXPECT_EQ(copy.Sheets().GetSheet(0).Images().Get(0).Data, book.Sheets().GetSheet(0).Images().Get(0).Data);
        const auto first = Records(saved), second = Records(TXLSWriter(copy, true).BuildStream(u""));
        ASSERT_EQ(second.size(), first.size());
        for (std::size_t k = 0; k < first.size(); ++k)
            EXPECT_EQ(second[k], first[k]) << "record " << k << " of type " << std::hex << first[k].first;
    }

    // A picture whose data the file does not hold is left out with a
    // warning; the rest saves.
    {
        TWorkbook book(1);
        Read(ftest::PictureStream(6, std::string()), book);
        EXPECT_EQ(book.Sheets().GetSheet(0).Images().Count(), 0);
        EXPECT_EQ(warnings, (std::vector<std::string>{"1 picture was left out: the file does not hold its picture data."}));
        EXPECT_NO_THROW(TXLSWriter(book, true).BuildStream(u""));
    }

    // A PNG the library knows stays a PNG the caller can use, whether its
    // shape names the BLIP with the id flag (4104) or without it (0104).
    const std::string png = ftest::MakePng(3, 2);
    for (const unsigned pib : {0x4104u, 0x0104u}) {
        SCOPED_TRACE(pib);
        TWorkbook book(1);
        Read(ftest::PictureStream(6, ftest::BlipRecord(0x6E0, 0xF01E, true, png), pib), book);
        EXPECT_TRUE(warnings.empty()) << testing::PrintToString(warnings);
        ASSERT_EQ(book.Sheets().GetSheet(0).Images().Count(), 1);
        EXPECT_EQ(book.Sheets().GetSheet(0).Images().Get(0).Data, png);
    }
}

TEST_F(OtherFiles, NamesWithRelativeReferencesStayRelative) {
    // Globals: SUPBOOK (01AE) of the workbook itself with 1 sheet (0401),
    // EXTERNSHEET (0017) with one entry (SUPBOOK 0, sheet 0 to 0), then NAME
    // (0018) records: options 0, no key, name length, expression size, 0,
    // scope 0 (the workbook), 4 empty lengths, flag 0 and the 8-bit name, the
    // expression. Expressions (ptgRef3d 3A: entry, row, column word with bit
    // 15 row relative and bit 14 column relative; ptgArea3d 3B: entry, rows,
    // column words):
    //   Left  = 3A 0000 0000 FFC0: the cell one column to the left (both relative);
    //   Above = 3A 0000 FFFF 0080: one row up (row relative), column A absolute;
    //   Block = 3B 0000 0000 0001 0000 0100: S!$A$1:$B$2, absolute: a named range of the sheet.
    struct Name {
        const char* name;
        std::string expression;
    };
    const Name names[] = {
        {"Left", Body().u8(0x3A).u16(0).u16(0).u16(0xC0FF).bytes()},
        {"Above", Body().u8(0x3A).u16(0).u16(0xFFFF).u16(0x8000).bytes()},
        {"Block", Body().u8(0x3B).u16(0).u16(0).u16(1).u16(0).u16(1).bytes()},
    };
    ftest::OtherFile f;
    f.Begin();
    f.StyleXFs();
    f.Sheet(u"S");
    f.b.rec(0x01AE, Body().u16(1).u16(0x0401));
    f.b.rec(0x0017, Body().u16(1).u16(0).u16(0).u16(0));
    for (const Name& n : names)
        f.b.rec(0x0018, Body().u16(0).u8(0).u8(static_cast<unsigned>(std::string_view(n.name).size()))
                            .u16(static_cast<unsigned>(n.expression.size())).u16(0).u16(0).u32(0).u8(0).raw(n.name)
                            .raw(n.expression));
    f.b.eof();
    f.BeginSheet();
    f.Number(0, 0, 15, 1);
    f.b.eof();
    Read(f.Stream(), wb);
    EXPECT_TRUE(warnings.empty()) << testing::PrintToString(warnings);
    // Only the absolute area is a range of the sheet.
    ASSERT_EQ(wb.Sheets().GetSheet(0).Ranges().Count(), 1);
    EXPECT_EQ(wb.Sheets().GetSheet(0).Ranges().Get(0).Name(), u"Block");
    // Saved, the relative names keep their expressions byte for byte.
    std::map<std::string, std::string> written;
    for (const auto& [type, body] : Records(TXLSWriter(wb, true).BuildStream(u""))) {
        if (type != 0x0018 || body.size() < 15) continue;
        // The name after its flag byte (bit 0: UTF-16), then the expression.
        const std::size_t length = static_cast<std::uint8_t>(body[3]);
        const std::size_t size = plat::ReadLE16(body.data() + 4);
        const bool wide = (body[14] & 1) != 0;
        std::string name;
        for (std::size_t i = 0; i < length; ++i) name += body[15 + (wide ? 2 * i : i)];
        written[name] = body.substr(15 + (wide ? 2 : 1) * length, size);
    }
    EXPECT_EQ(written["Left"], names[0].expression);
    EXPECT_EQ(written["Above"], names[1].expression);
    ASSERT_EQ(written.count("Block"), 1u);
    EXPECT_EQ(written["Block"], names[2].expression);
}

TEST_F(OtherFiles, CommentRunsInAFontOutsideTheCodePageKeepTheirFont) {
    // A FONT of a Japanese face: 210 twips, no options, colour 8, weight 400,
    // no escapement, underline 0, family 1 (roman), character set 80
    // (Shift-JIS), a reserved 0, 5 characters in UTF-16: U+FF2D U+FF33 U+0020
    // U+660E U+671D, a name no 8-bit code page of the library holds.
    const std::u16string face = u"\uFF2D\uFF33 \u660E\u671D";
    TWorkbook book(1);
    const int font = book.Fonts().AddRead(
        Body().u16(210).u16(0).u16(8).u16(400).u16(0).u8(0).u8(1).u8(0x80).u8(0).u8(5).u8(1).wide(face).bytes());
    // A comment whose last two characters are in that font, as a file gives it.
    TItemRef<TCellComment> note = book.Sheets().GetSheet(0).Comments().GetComment(0, 0);
    note->SetText(u"abcd");
    TKeptRuns kept;
    for (unsigned v : {0u, 0u, 2u, static_cast<unsigned>(font)}) PutU16(kept.Runs, v);
    note->SetKeptRichFormat(RunDescriptorOfFont(3, 4, font, book.Fonts()), kept);
    // Written, read, written and read again: the run keeps the face.
    const auto readBack = [](TWorkbook& from, TWorkbook& into) {
        RecordBuilder b;
        const std::vector<std::uint8_t> stream = TXLSWriter(from, true).BuildStream(u"");
        b.stream().assign(stream.begin(), stream.end());
        TXLSReader(into, {}).ReadMemory(b.Document(), u"");
    };
    TWorkbook once(1), twice(1);
    readBack(book, once);
    readBack(once, twice);
    for (TWorkbook* read : {&once, &twice}) {
        ASSERT_EQ(read->Sheets().GetSheet(0).Comments().Count(), 1);
        const TKeptRuns runs = read->Sheets().GetSheet(0).Comments().Get(0)->GetKeptRuns();
        ASSERT_EQ(runs.Runs.size(), 8u);
        EXPECT_EQ(GetU16(runs.Runs, 4), 2u);
        EXPECT_EQ(FontImageName(read->Fonts().GetFont(GetU16(runs.Runs, 6))), face);
    }
}

TEST_F(OtherFiles, PicturesOfTheOlderFormBecomePicturesOrAreReportedLost) {
    Read(ftest::LegacyBitmapStream(), wb);
    EXPECT_TRUE(warnings.empty()) << testing::PrintToString(warnings);
    ASSERT_EQ(wb.Sheets().GetSheet(0).Images().Count(), 1);
    const TXLSImage& image = wb.Sheets().GetSheet(0).Images().Get(0);
    EXPECT_EQ(image.Col1, 1);
    EXPECT_EQ(image.Row1, 2);
    // The BMP file of the bitmap: file header (BM, size 70, 0, pixels at 54),
    // the 40-byte header (2 x 2, 1 plane, 24 bits, no compression) and the pixels.
    const std::string row("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);
    const std::string bmp = Body().raw("BM").u32(70).u32(0).u32(54).u32(40).u32(2).u32(2).u16(1).u16(24)
                                .raw(std::string(24, '\0')).raw(row).raw(row).bytes();
    ASSERT_TRUE(image.Data.has_value());
    EXPECT_EQ(*image.Data, bmp);
    // Saved, it is a picture of the present form that reads back with the same bitmap.
    SaveAndReadBack(wb);
    ASSERT_EQ(back.Sheets().GetSheet(0).Images().Count(), 1);
    const TXLSImage& copied = back.Sheets().GetSheet(0).Images().Get(0);
    EXPECT_EQ(copied.Col1, 1);
    EXPECT_EQ(copied.Row1, 2);
    ASSERT_TRUE(copied.Data.has_value());
    EXPECT_EQ(copied.Data->substr(14), bmp.substr(14));

    // What cannot become a picture is left out with a warning that says so.
    struct Case {
        unsigned format;
        bool withObj;
        const char* why;
    };
    for (const Case& c : {Case{2, true, "not a bitmap"}, Case{9, false, "no drawing object places it"}}) {
        SCOPED_TRACE(c.why);
        TWorkbook book(1);
        Read(ftest::LegacyBitmapStream(c.format, c.withObj), book);
        EXPECT_EQ(book.Sheets().GetSheet(0).Images().Count(), 0);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(c.why), std::string::npos) << warnings[0];
    }
}

}  // namespace
}  // namespace xls
