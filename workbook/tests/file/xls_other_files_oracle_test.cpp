// The fixtures of xls_other_files.h (the 1904 date system, empty records
// inside the stream, built-in formats by id alone, rich text and its fonts, a
// TIFF picture) and the project's templates, read and saved by the library:
// python3-xlrd, SheetJS and LibreOffice read the same from the copy as from
// the original: cells, dates (LibreOffice shows them as days), formulas as
// text, names, cell formats, formatting runs and their fonts (xlrd and
// LibreOffice), the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/testsupport/testsupport.h"
#include "workbook/file/xls_file.h"
#include "workbook/tests/file/oracle_lines.h"
#include "workbook/tests/file/xls_other_files.h"
#include "workbook/tests/fixture.h"

namespace xls {
namespace {

using ftest::RecordBuilder;

using oracle::Lines;
using oracle::Slurp;

std::string Stem(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    return name.substr(0, name.rfind('.'));
}

class OtherFilesOracle : public kvtest::XlsTest {};

TEST_F(OtherFilesOracle, FixturesAndTemplatesReadAndSavedReadTheSameInOtherPrograms) {
    KV_REQUIRE_PYTHON_MODULE("xlrd");
    KV_REQUIRE_NODE_PACKAGE("xlsx");
    KV_REQUIRE_PROGRAM("soffice");
    kvtest::TempDir dir;
    std::vector<std::string> originals;
    const std::pair<const char*, std::string> fixtures[] = {
        {"empty_records", ftest::EmptyRecordsStream()},
        {"date1904", ftest::Date1904Stream()},
        {"formats", ftest::BuiltinFormatsStream()},
        {"rich", ftest::RichTextStream()},
        {"rich_fonts", ftest::RichFontsStream()},
        {"rstring", ftest::RStringStream(false)},
        // Every minute of a day, and the times of the 1900 system that a date
        // conversion there and back would change (below 1 March 1900, the
        // counted 29 February).
        {"minutes1904", ftest::TimesStream(true, ftest::MinuteSerials())},
        {"times1900", ftest::TimesStream(false, {0.1, 1.0 / 1440, 60.25, 59.999999999, 7e-5})},
        {"tiff", ftest::PictureStream(17, ftest::BlipRecord(0x6E4, 0xF029, true, ftest::TinyTiff()))},
    };
    for (const auto& [name, stream] : fixtures) {
        RecordBuilder b;
        b.stream() = stream;
        const std::vector<std::uint8_t> doc = b.Document();
        originals.push_back(dir.File(std::string(name) + ".xls"));
        std::ofstream(originals.back(), std::ios::binary)
            .write(reinterpret_cast<const char*>(doc.data()), static_cast<std::streamsize>(doc.size()));
    }
    const std::size_t fixtureCount = originals.size();
    for (const char* t : {"crossing/templates/FormCross_en.xls", "crossing/templates/FormCross_ru.xls",
                          "crossing/templates/FormCrossN_en.xls", "crossing/templates/FormCrossN_ru.xls",
                          "crossing/templates/FormCrossRoll_en.xls", "crossing/templates/FormCrossRoll_ru.xls",
                          "crossing/tests/reports/data/FormCross_ru_libreoffice.xls"})
        originals.push_back(kvtest::SourceFile(t));
    std::vector<std::string> copies;
    for (const std::string& original : originals) {
        TXLSFile file;
        file.OpenFile(original);
        EXPECT_TRUE(file.Warnings().empty()) << original;
        copies.push_back(dir.File(Stem(original) + "_copy.xls"));
        file.SaveAs(copies.back());
    }
    auto run = [](const char* oracle, const std::string& path) {
        const kvtest::ProcessResult r = kvtest::RunOracle(oracle, {path});
        EXPECT_EQ(r.exitCode, 0) << oracle << " " << path << "\n" << r.err;
        return r.out;
    };
    std::vector<std::string> facts;  // xlrd's extra facts of each copy
    for (std::size_t i = 0; i < originals.size(); ++i) {
        SCOPED_TRACE(originals[i]);
        const auto same = [&](const char* oracle, std::initializer_list<std::string_view> kinds) {
            const std::vector<std::string> before = Lines(run(oracle, originals[i]), kinds);
            EXPECT_EQ(Lines(run(oracle, copies[i]), kinds), before) << oracle;
            return before;
        };
        same("xls_xlrd_dump.py", {"SHEET ", "CELL ", "NAME ", "MERGE "});
        if (i == 0) {
            // SheetJS refuses the stream with empty records; it reads the copy.
            EXPECT_NE(kvtest::RunOracle("xls_sheetjs_dump.js", {originals[i]}).exitCode, 0);
            EXPECT_EQ(Lines(run("xls_sheetjs_dump.js", copies[i]), {"SHEET ", "CELL "}),
                      (std::vector<std::string>{"CELL 0 0 0 n 1.5", "CELL 0 0 1 n 2", "CELL 0 1 0 n -3", "SHEET 0 0 Data"}));
        } else {
            same("xls_sheetjs_dump.js", {"SHEET ", "CELL ", "NAME ", "MERGE "});
            same("xls_sheetjs_formulas.js", {"FORMULA "});
        }
        const std::vector<std::string> extra = same("xls_xlrd_facts.py", {"DATEMODE ", "CELLFORMAT ", "RICH "});
        std::string joined;
        for (const std::string& line : extra) joined += line + "\n";
        facts.push_back(joined);
    }
    // What the fixtures hold, as xlrd sees it in the copies: the 1904 system,
    // the formats by id, the runs of "Hello World" (bold, plain, italic red 12
    // points), the fonts of the rich_fonts strings character by character
    // (weight, italic, twips, colour, underline, struck out, escapement,
    // family, character set, name).
    for (const auto& [at, fact] : std::vector<std::pair<std::size_t, std::string>>{
             {0, "DATEMODE 0"}, {1, "DATEMODE 1"}, {1, "CELLFORMAT 0 1 0 22"}, {2, "CELLFORMAT 0 0 0 56"},
             {2, "CELLFORMAT 0 0 1 27"}, {2, "CELLFORMAT 0 0 2 50"}, {2, "CELLFORMAT 0 0 3 5"},
             {3, "RICH 0 0 0 0-4 700 0 200 8 0 0 0 0 0 Arial;5-5 400 0 200 8 0 0 0 0 0 Arial;6-10 400 1 240 10 0 0 0 0 0 Arial"},
             {4, "RICH 0 0 0 0-0 700 0 200 8 0 0 0 0 0 Arial;1-3 400 0 200 8 0 0 0 0 0 Arial"},
             {4, "RICH 0 1 0 0-0 400 0 200 8 0 0 1 0 0 Arial;1-2 400 0 200 8 0 0 0 0 0 Arial"},
             {4, "RICH 0 2 0 0-4 400 0 110 8 0 0 0 0 0 Arial;5-9 800 1 210 12 34 1 2 2 0 Arial"},
             {4, "RICH 0 3 0 0-1 400 0 210 8 0 0 0 1 128 \uFF2D\uFF33 \u660E\u671D;2-6 400 0 200 8 0 0 0 0 0 Arial"},
             {5, "RICH 0 0 0 0-4 700 0 200 8 0 0 0 0 0 Arial;5-5 400 0 200 8 0 0 0 0 0 Arial;6-10 400 1 240 10 0 0 0 0 0 Arial"},
             {5, "RICH 0 1 1 0-0 400 0 200 8 0 0 0 0 0 Arial;1-2 400 1 240 10 0 0 0 0 0 Arial"}})
        EXPECT_NE(facts[at].find(fact), std::string::npos) << fact << "\n" << facts[at];

    // LibreOffice: the first sheet of each original and copy as CSV (dates as
    // days, numbers as their formats show them), in one run.
    std::vector<std::string> args = {"convert", "csv", dir.File("csv")};
    args.insert(args.end(), originals.begin(), originals.end());
    args.insert(args.end(), copies.begin(), copies.end());
    const auto lo = kvtest::RunOracle("xls_lo.py", args);
    ASSERT_EQ(lo.exitCode, 0) << lo.err;
    for (std::size_t i = 0; i < originals.size(); ++i) {
        const std::string before = Slurp(dir.File("csv/" + Stem(originals[i]) + ".csv"));
        EXPECT_FALSE(before.empty()) << originals[i];
        EXPECT_EQ(Slurp(dir.File("csv/" + Stem(copies[i]) + ".csv")), before) << originals[i];
    }
    // The date fixture's first column as LibreOffice shows it: 1 January 1904,
    // 1 January 1905 at noon, 24 September 2021.
    const std::string dates = Slurp(dir.File("csv/date1904_copy.csv"));
    for (const char* day : {"1904", "1905", "2021"}) EXPECT_NE(dates.find(day), std::string::npos) << dates;
    EXPECT_EQ(dates.find("1900"), std::string::npos) << dates;

    // The rich_fonts fixture's runs as LibreOffice shows them, character by
    // character: the same fonts in the copy as in the original (name, points,
    // weight, posture, underline, strike-out, escapement, colour). The linked
    // cell A5 is left out: LibreOffice shows its text as a link in the font
    // of its default cell style, which the original does not name.
    const auto fonts = kvtest::RunOracle("xls_lo.py", {"runs", originals[4], copies[4]});
    ASSERT_EQ(fonts.exitCode, 0) << fonts.err;
    std::vector<std::string> of[2];
    for (const std::string& line : Lines(fonts.out, {"RUNS 0 ", "RUNS 1 "}))
        if (line.compare(7, 6, "0 4 0 ") != 0) of[line[5] == '1'].push_back(line.substr(7));
    EXPECT_EQ(of[1], of[0]);
    for (const char* fact : {"0 0 0 0-0 Arial|10.0|150.0|NONE|0|0|0|0;1-3 Arial|10.0|100.0|NONE|0|0|0|0",
                             "0 1 0 0-0 Arial|10.0|100.0|NONE|0|0|33|0;1-2 Arial|10.0|100.0|NONE|0|0|0|0",
                             "0 2 0 0-4 Arial|5.5|100.0|NONE|0|0|0|0;5-9 Arial|10.5|175.0|ITALIC|2|1|",
                             "0 3 0 0-1 \uFF2D\uFF33 \u660E\u671D|10.5|100.0|NONE|0|0|0|0;2-6 Arial|10.0|"})
        EXPECT_NE(fonts.out.find(std::string("RUNS 1 ") + fact), std::string::npos) << fact << "\n" << fonts.out;

    // The TIFF picture: LibreOffice places it at the same cell with the same size in both.
    const std::string tiff = originals[fixtureCount - 1];
    const auto before = kvtest::RunOracle("xls_lo.py", {"notes", tiff});
    const auto after = kvtest::RunOracle("xls_lo.py", {"notes", copies[fixtureCount - 1]});
    ASSERT_EQ(before.exitCode, 0) << before.err;
    ASSERT_EQ(after.exitCode, 0) << after.err;
    // IMAGE sheet row,column width height (1/100 mm). The copy anchors the
    // picture's far corner at the end of the cell before where the original
    // has the start of the next: LibreOffice's rounding of the cell sizes
    // may differ by a few hundredths of a millimetre.
    const std::vector<std::string> was = Lines(before.out, {"IMAGE "}), is = Lines(after.out, {"IMAGE "});
    ASSERT_EQ(was.size(), 1u) << before.out;
    ASSERT_EQ(is.size(), 1u) << after.out;
    std::istringstream a(was[0]), b(is[0]);
    std::string tagA, tagB, sheetA, sheetB, cellA, cellB;
    int widthA = 0, widthB = 0, heightA = 0, heightB = 0;
    a >> tagA >> sheetA >> cellA >> widthA >> heightA;
    b >> tagB >> sheetB >> cellB >> widthB >> heightB;
    EXPECT_EQ(sheetB + " " + cellB, sheetA + " " + cellA);
    EXPECT_EQ(cellA, "1,1");
    EXPECT_NEAR(widthB, widthA, 10);
    EXPECT_NEAR(heightB, heightA, 10);
}

}  // namespace
}  // namespace xls
