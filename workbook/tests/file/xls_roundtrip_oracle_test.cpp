// Every workbook the project carries (the report templates, their LibreOffice
// re-save) and a fixture of what other programs' files hold beside them
// (error values and formula results of every kind, names of several option
// words, hidden and very hidden sheets, a "Book" stream), read and saved by
// the library: python3-xlrd and SheetJS read the same sheets, cells and names
// from the copy as from the original, and LibreOffice the same first sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/byte_order.h"
#include "platform/base/text.h"
#include "tools/testsupport/testsupport.h"
#include "workbook/file/xls_file.h"
#include "workbook/tests/file/oracle_lines.h"
#include "workbook/model/cells.h"
#include "workbook/model/sheets.h"
#include "workbook/model/workbook.h"
#include "workbook/tests/file/xls_records_builder.h"
#include "workbook/tests/fixture.h"

namespace xls {
namespace {

using ftest::RecordBuilder;
using Body = RecordBuilder::Body;

// The fixture, record by record (layouts as in xls_keep_test.cpp): one font,
// one XF; sheets "Values" (visible), "Hidden" (BOUNDSHEET option 1) and
// "Secret" (2, very hidden); the workbook's own SUPBOOK and EXTERNSHEET; a
// plain name of an area, a hidden name of a constant and a function stored as
// a name; on "Values" BOOLERR errors, formulas with an error, an empty text, a
// Boolean and a text result, and numbers.
std::string FeatureStream() {
    RecordBuilder b;
    b.bof(0x0005);
    b.rec(0x0031, Body().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).u8(5).u8(0).wide(u"Arial"));
    for (int i = 0; i < 16; ++i)  // style XFs 0-14 and the default cell XF 15, as readers expect them
        b.rec(0x00E0, Body().u16(0).u16(0).u16(i < 15 ? 0xFFF5 : 1).u8(0x20).u8(0).u8(0).u8(i < 15 ? 0xF4 : 0).u16(0)
                          .u16(0).u32(0).u16(0x20C0));
    // Each BOUNDSHEET's first field is the stream offset of its sheet's BOF,
    // filled in when the sheet begins.
    std::vector<std::size_t> offsets;
    for (const auto& [sheet, options] : {std::pair{u"Values", 0u}, {u"Hidden", 1u}, {u"Secret", 2u}}) {
        offsets.push_back(b.stream().size() + 4);
        b.boundSheet(sheet, options);
    }
    const auto begin = [&](int sheet) {
        plat::WriteLE32(b.stream().data() + offsets[static_cast<std::size_t>(sheet)],
                        static_cast<std::uint32_t>(b.stream().size()));
        b.bof(0x0010);
    };
    b.rec(0x01AE, Body().u16(3).u16(0x0401));
    b.rec(0x0017, Body().u16(1).u16(0).u16(0).u16(0));
    auto name = [&](unsigned options, std::string_view text, const std::string& expression) {
        b.rec(0x0018, Body().u16(options).u8(0).u8(static_cast<unsigned>(text.size()))
                          .u16(static_cast<unsigned>(expression.size())).u16(0).u16(0).u32(0).u8(0).raw(text)
                          .raw(expression));
    };
    name(0x0000, "Data", Body().u8(0x3B).u16(0).u16(0).u16(3).u16(0).u16(1).bytes());  // 'Values'!$A$1:$B$4
    name(0x0001, "Rate", Body().u8(0x1E).u16(7).bytes());                              // hidden, 7
    name(0x000E, "MYFUNC", "");                                                      // a function
    b.eof();
    begin(0);
    b.rec(0x0200, Body().u32(0).u32(3).u16(0).u16(4).u16(0));  // DIMENSIONS: rows 0-2, columns 0-3
    const auto special = [](unsigned kind, unsigned value) {
        return std::string{static_cast<char>(kind), 0, static_cast<char>(value), 0, 0, 0, '\xFF', '\xFF'};
    };
    const std::string one = Body().u8(0x1E).u16(1).bytes();
    const auto formula = [&](unsigned row, unsigned col, const std::string& result) {
        b.rec(0x0006, Body().u16(row).u16(col).u16(15).raw(result).u16(0).u32(0).u16(3).raw(one));
    };
    b.rec(0x0205, Body().u16(0).u16(0).u16(15).u8(0x07).u8(1));  // #DIV/0!
    b.rec(0x0205, Body().u16(0).u16(1).u16(15).u8(0x2A).u8(1));  // #N/A
    b.rec(0x0205, Body().u16(0).u16(2).u16(15).u8(1).u8(0));     // TRUE
    formula(1, 0, special(2, 0x17));                              // #REF!
    formula(1, 1, special(3, 0));                                 // empty text
    formula(1, 2, special(1, 0));                                 // FALSE
    formula(1, 3, special(0, 0));                                 // text
    b.rec(0x0207, Body().str16(u"abc"));
    b.rec(0x0203, Body().u16(2).u16(0).u16(15).f64(-0.25));
    b.rec(0x027E, Body().u16(2).u16(1).u16(15).u32((1234u << 2) | 2));  // RK 1234
    b.eof();
    for (int sheet = 1; sheet <= 2; ++sheet) {
        begin(sheet);
        b.rec(0x0203, Body().u16(0).u16(0).u16(15).f64(sheet));
        b.eof();
    }
    return b.stream();
}

using oracle::Lines;
using oracle::Slurp;

class RoundTripOracle : public kvtest::XlsTest {};

// Sorted lines of a copy and of its original: the lines only one of them has.
void ExpectSameLines(const std::vector<std::string>& copy, const std::vector<std::string>& original) {
    std::vector<std::string> lost, added;
    std::set_difference(original.begin(), original.end(), copy.begin(), copy.end(), std::back_inserter(lost));
    std::set_difference(copy.begin(), copy.end(), original.begin(), original.end(), std::back_inserter(added));
    std::string text;
    for (const auto& l : lost) text += "only in the original: " + l + "\n";
    for (const auto& l : added) text += "only in the copy: " + l + "\n";
    EXPECT_TRUE(lost.empty() && added.empty()) << text;
}

TEST_F(RoundTripOracle, EveryWorkbookReadAndSavedReadsTheSameInOtherPrograms) {
    KV_REQUIRE_PYTHON_MODULE("xlrd");
    KV_REQUIRE_NODE_PACKAGE("xlsx");
    KV_REQUIRE_PROGRAM("soffice");
    kvtest::TempDir dir;
    std::vector<std::string> originals;
    for (const char* t : {"crossing/templates/FormCross_en.xls", "crossing/templates/FormCross_ru.xls",
                          "crossing/templates/FormCrossN_en.xls", "crossing/templates/FormCrossN_ru.xls",
                          "crossing/templates/FormCrossRoll_en.xls", "crossing/templates/FormCrossRoll_ru.xls",
                          "crossing/tests/reports/data/FormCross_ru_libreoffice.xls"})
        originals.push_back(kvtest::SourceFile(t));
    {
        RecordBuilder feature;
        feature.stream() = FeatureStream();
        const std::vector<std::uint8_t> doc = feature.Document("Book");
        const std::string path = dir.File("feature.xls");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(doc.data()),
                                                   static_cast<std::streamsize>(doc.size()));
        originals.push_back(path);
    }
    std::vector<std::string> copies;
    for (const std::string& original : originals) {
        TXLSFile file;
        file.OpenFile(original);
        EXPECT_TRUE(file.Warnings().empty()) << original;
        std::string stem = original.substr(original.rfind('/') + 1);
        stem = stem.substr(0, stem.rfind('.'));
        copies.push_back(dir.File(stem + "_copy.xls"));
        file.SaveAs(copies.back());
    }
    for (std::size_t i = 0; i < originals.size(); ++i) {
        SCOPED_TRACE(originals[i]);
        const auto xlrdBefore = kvtest::RunOracle("xls_xlrd_dump.py", {originals[i]});
        const auto xlrdAfter = kvtest::RunOracle("xls_xlrd_dump.py", {copies[i]});
        ASSERT_EQ(xlrdBefore.exitCode, 0) << xlrdBefore.err;
        ASSERT_EQ(xlrdAfter.exitCode, 0) << xlrdAfter.err;
        EXPECT_EQ(Lines(xlrdAfter.out, {"SHEET ", "CELL ", "NAME "}), Lines(xlrdBefore.out, {"SHEET ", "CELL ", "NAME "}));
        const auto jsBefore = kvtest::RunOracle("xls_sheetjs_dump.js", {originals[i]});
        const auto jsAfter = kvtest::RunOracle("xls_sheetjs_dump.js", {copies[i]});
        ASSERT_EQ(jsBefore.exitCode, 0) << jsBefore.err;
        ASSERT_EQ(jsAfter.exitCode, 0) << jsAfter.err;
        EXPECT_EQ(Lines(jsAfter.out, {"SHEET ", "CELL ", "NAME "}), Lines(jsBefore.out, {"SHEET ", "CELL ", "NAME "}));
    }
    // The feature fixture as the outside readers see it: the facts the copy must keep.
    const auto feature = kvtest::RunOracle("xls_xlrd_dump.py", {copies.back()});
    for (const std::string fact : {"SHEET 1 1 Hidden", "SHEET 2 2 Secret", "CELL 0 0 0 x 7", "CELL 0 0 1 x 42",
                                   "CELL 0 1 0 x 23", "CELL 0 1 1 s \n", "CELL 0 1 3 s abc", "CELL 0 2 1 n 1234.0",
                                   "NAME MYFUNC", "NAME Rate"})
        EXPECT_NE(feature.out.find(fact), std::string::npos) << fact << "\n" << feature.out;

    // LibreOffice: the first sheet of each original and of its copy as CSV, in one run.
    std::vector<std::string> both = originals;
    both.insert(both.end(), copies.begin(), copies.end());
    std::vector<std::string> args = {"convert", "csv", dir.File("csv")};
    args.insert(args.end(), both.begin(), both.end());
    const auto lo = kvtest::RunOracle("xls_lo.py", args);
    ASSERT_EQ(lo.exitCode, 0) << lo.err;
    for (std::size_t i = 0; i < originals.size(); ++i) {
        auto csv = [&](const std::string& path) {
            std::string stem = path.substr(path.rfind('/') + 1);
            return Slurp(dir.File("csv/" + stem.substr(0, stem.rfind('.')) + ".csv"));
        };
        const std::string before = csv(originals[i]);
        EXPECT_FALSE(before.empty()) << originals[i];
        EXPECT_EQ(csv(copies[i]), before) << originals[i];
    }
}


// A workbook LibreOffice wrote from formulas of every kind (functions beyond the
// common ones, power, union, intersection, percent, array constants, 3-D
// references, text outside any one code page, a shared and an array formula)
// and names in every scope: the library shows each formula as SheetJS does,
// and the saved copy reads in SheetJS, xlrd and LibreOffice with the same
// formulas and names as the original.
TEST_F(RoundTripOracle, FormulasAndNamesOfALibreOfficeWorkbookComeBackWhole) {
    KV_REQUIRE_PYTHON_MODULE("xlrd");
    KV_REQUIRE_NODE_PACKAGE("xlsx");
    KV_REQUIRE_PROGRAM("soffice");
    kvtest::TempDir dir;
    const auto made = kvtest::RunOracle("xls_lo_fixtures.py", {"formulas", dir.File("fixture")});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string original = dir.File("fixture/formulas.xls");
    const std::string copy = dir.File("formulas_copy.xls");

    TXLSFile file;
    file.OpenFile(original);
    EXPECT_TRUE(file.Warnings().empty()) << file.Warnings().front();
    // Every formula SheetJS reads from the original, the library shows alike.
    const auto js = kvtest::RunOracle("xls_sheetjs_dump.js", {original, "--formulas"});
    ASSERT_EQ(js.exitCode, 0) << js.err;
    int formulas = 0;
    for (const std::string& line : Lines(js.out, {"FORMULA "})) {
        SCOPED_TRACE(line);
        std::istringstream in(line);
        std::string kind;
        int sheet = 0, row = 0, col = 0;
        in >> kind >> sheet >> row >> col;
        std::string text;
        std::getline(in, text);
        text.erase(0, 1);
        TItemRef<TCell> cell = file.Workbook().Sheets().GetSheet(sheet).Cells().FindCell(row, col);
        ASSERT_FALSE(cell.Expired());
        EXPECT_FALSE(cell->FormulaUnreadable());
        EXPECT_EQ(plat::Utf16ToUtf8(cell->GetFormulaWide()), text);
        ++formulas;
    }
    EXPECT_EQ(formulas, 26);
    file.SaveAs(copy);

    const auto jsCopy = kvtest::RunOracle("xls_sheetjs_dump.js", {copy, "--formulas"});
    ASSERT_EQ(jsCopy.exitCode, 0) << jsCopy.err;
    ExpectSameLines(Lines(jsCopy.out, {"FORMULA ", "NAME ", "CELL "}), Lines(js.out, {"FORMULA ", "NAME ", "CELL "}));
    // Names in their scope: three local Markup_Cost, no global one.
    for (const char* fact : {"NAME Markup_Cost 1 S2!$B$1", "NAME Markup_Cost 2 S3!$B$1", "NAME Markup_Cost 3 S4!$B$1",
                             "NAME Cube -1 'S2:S4'!$A$1:$A$1", "NAME Rate -1 Data!$A$1:$A$3"})
        EXPECT_NE(jsCopy.out.find(fact), std::string::npos) << fact << "\n" << jsCopy.out;
    EXPECT_EQ(jsCopy.out.find("NAME Markup_Cost -1"), std::string::npos) << jsCopy.out;

    const auto xlrdBefore = kvtest::RunOracle("xls_xlrd_dump.py", {original});
    const auto xlrdAfter = kvtest::RunOracle("xls_xlrd_dump.py", {copy});
    ASSERT_EQ(xlrdAfter.exitCode, 0) << xlrdAfter.err;
    EXPECT_EQ(Lines(xlrdAfter.out, {"SHEET ", "CELL ", "NAME "}), Lines(xlrdBefore.out, {"SHEET ", "CELL ", "NAME "}));

    // LibreOffice reads both with the same formulas, array areas and names.
    const auto lo = kvtest::RunOracle("xls_lo_formulas.py", {dir.File("lo"), original, copy});
    ASSERT_EQ(lo.exitCode, 0) << lo.err;
    std::vector<std::string> of[2];
    std::istringstream in(lo.out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string kind, index;
        fields >> kind >> index;
        if (index == "0" || index == "1") of[index == "1"].push_back(kind + line.substr(kind.size() + 2 + index.size()));
    }
    std::sort(of[0].begin(), of[0].end());
    std::sort(of[1].begin(), of[1].end());
    ExpectSameLines(of[1], of[0]);
    EXPECT_GE(of[0].size(), 30u);
}

// Names that compute with references: two references and two ranges joined
// by each binary operator, the range operator, an intersection, a list in
// parentheses, a chain of names (Gross, Tax, Net) with a sheet's local Gross
// beside the workbook's, a constant, a 3-D range and a relative reference, in
// a workbook LibreOffice wrote. A plain open and save writes every name token
// for token as read (the link-table indexes aside), and LibreOffice computes
// the same values from the copy as from the original.
TEST_F(RoundTripOracle, NamesThatComputeWithReferencesAreSavedTokenForToken) {
    KV_REQUIRE_PYTHON_MODULE("xlrd");
    KV_REQUIRE_PROGRAM("soffice");
    kvtest::TempDir dir;
    const auto made = kvtest::RunOracle("xls_lo_fixtures.py", {"names", dir.File("fixture")});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string original = dir.File("fixture/names.xls");
    const std::string copy = dir.File("names_copy.xls");
    TXLSFile file;
    file.OpenFile(original);
    file.SaveAs(copy);

    const auto tokens = kvtest::RunOracle("xls_name_tokens.py", {original, copy});
    ASSERT_EQ(tokens.exitCode, 0) << tokens.err;
    std::vector<std::string> of[2];
    std::istringstream in(tokens.out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string kind, index;
        fields >> kind >> index;
        if (kind == "NAME" && (index == "0" || index == "1"))
            of[index == "1"].push_back(line.substr(kind.size() + 2 + index.size()));
    }
    std::sort(of[0].begin(), of[0].end());
    std::sort(of[1].begin(), of[1].end());
    ASSERT_EQ(of[0].size(), 34u) << tokens.out;
    ExpectSameLines(of[1], of[0]);
    // What the fixture holds: a product of two cells, of two ranges, a chain.
    for (const char* fact : {"nMul -1 0 7a:..00000000 7a:..00000100 05:",
                             "rMul -1 0 7b:..0000010000000000 7b:..0000010001000100 05:",
                             "Net -1 0 63:..0000 63:..0000 04:"})
        EXPECT_NE(std::find(of[0].begin(), of[0].end(), fact), of[0].end()) << fact;

    // LibreOffice computes the first sheet, one name a row, from both files.
    const auto lo = kvtest::RunOracle("xls_lo.py", {"convert", "csv", dir.File("csv"), original, copy});
    ASSERT_EQ(lo.exitCode, 0) << lo.err;
    const std::string before = Slurp(dir.File("csv/names.csv"));
    // nAdd .. nNe, then the ranges' SUMPRODUCTs, Span, Cross, the list, Gross, Tax, Net, Rate, Cube.
    EXPECT_EQ(before, "19\n1\n90\n1.11111111111111\n1000000000\n109\n0\n0\n1\n0\n1\n1\n"
                      "25\n3\n98\n3.11111111111111\n1000000016\n151\n0\n0\n2\n0\n2\n2\n"
                      "25\n11\n12\n90\n18\n72\n0.2\n11\n");
    EXPECT_EQ(Slurp(dir.File("csv/names_copy.csv")), before);
}

// Names that reach other names through the workbook's own link entry (the
// external-name tokens other programs write): the copy writes its named ranges
// first, and python3-xlrd still reads every name with the original's formula
// and opens the copy.
// A workbook of one sheet "S" whose names reach other names through the
// workbook's own link entry: Sum_All = SUM(Data), Data = S!$A$1:$A$4,
// Twice = Rate+Rate, Rate = 7; S holds 1 to 4 in A1:A4.
std::vector<std::uint8_t> NamesThroughNamesDocument() {
    RecordBuilder b;
    b.bof(0x0005);
    b.rec(0x0031, Body().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).u8(5).u8(0).wide(u"Arial"));
    for (int i = 0; i < 16; ++i)  // style XFs 0-14 and the default cell XF 15
        b.rec(0x00E0, Body().u16(0).u16(0).u16(i < 15 ? 0xFFF5 : 1).u8(0x20).u8(0).u8(0).u8(i < 15 ? 0xF4 : 0).u16(0)
                          .u16(0).u32(0).u16(0x20C0));
    const std::size_t offset = b.stream().size() + 4;  // BOUNDSHEET's stream offset, filled in below
    b.boundSheet(u"S");
    b.rec(0x01AE, Body().u16(1).u16(0x0401));                  // SUPBOOK of the workbook itself, 1 sheet
    b.rec(0x0017, Body().u16(1).u16(0).u16(0).u16(0));        // EXTERNSHEET: entry 0 = that SUPBOOK, sheet 0
    // NAME: options, no key, name length, expression size, 0, scope 0 (workbook), 4 empty lengths, 8-bit name.
    auto name = [&](std::string_view text, const std::string& expression) {
        b.rec(0x0018, Body().u16(0).u8(0).u8(static_cast<unsigned>(text.size()))
                          .u16(static_cast<unsigned>(expression.size())).u16(0).u16(0).u32(0).u8(0).raw(text)
                          .raw(expression));
    };
    // ptgNameX 39: EXTERNSHEET entry 0, the 1-based NAME position, 2 reserved bytes.
    auto nameX = [](unsigned position) { return Body().u8(0x39).u16(0).u16(position).u16(0).bytes(); };
    const std::string sum = Body().u8(0x42).u8(1).u16(4).bytes();    // ptgFuncVar: 1 argument, SUM
    const std::string add = Body().u8(0x03).bytes();                 // ptgAdd
    name("Sum_All", nameX(2) + sum);                                           // 1: SUM(Data)
    name("Data", Body().u8(0x3B).u16(0).u16(0).u16(3).u16(0).u16(0).bytes());  // 2: S!$A$1:$A$4
    name("Twice", nameX(4) + nameX(4) + add);                                  // 3: Rate+Rate
    name("Rate", Body().u8(0x1E).u16(7).bytes());                              // 4: 7
    b.eof();
    plat::WriteLE32(b.stream().data() + offset, static_cast<std::uint32_t>(b.stream().size()));
    b.bof(0x0010);
    for (unsigned row = 0; row < 4; ++row) b.rec(0x0203, Body().u16(row).u16(0).u16(15).f64(row + 1.0));
    b.eof();
    return b.Document();
}

TEST_F(RoundTripOracle, NamesThatPointAtNamesReadTheSameInXlrdAfterASave) {
    KV_REQUIRE_PYTHON_MODULE("xlrd");
    kvtest::TempDir dir;
    const std::string original = dir.File("names.xls"), copy = dir.File("names_copy.xls");
    const std::vector<std::uint8_t> doc = NamesThroughNamesDocument();
    std::ofstream(original, std::ios::binary).write(reinterpret_cast<const char*>(doc.data()),
                                                    static_cast<std::streamsize>(doc.size()));
    TXLSFile file;
    file.OpenFile(original);
    file.SaveAs(copy);
    const auto before = kvtest::RunOracle("xls_xlrd_dump.py", {original});
    const auto after = kvtest::RunOracle("xls_xlrd_dump.py", {copy});
    ASSERT_EQ(before.exitCode, 0) << before.err;
    ASSERT_EQ(after.exitCode, 0) << after.err;
    const std::vector<std::string> names = Lines(before.out, {"NAME "});
    const std::vector<std::string> expected = {"NAME Data -1 S!$A$1:$A$4", "NAME Rate -1 7.0",
                                               "NAME Sum_All -1 SUM(Data)", "NAME Twice -1 Rate+Rate"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(Lines(after.out, {"NAME "}), names);
}

// A copied sheet's named range stands in the copy's own scope: no name is
// there twice in one scope, and the names that use it still read the same.
TEST_F(RoundTripOracle, ACopiedSheetsNamedRangesAreLocalToTheCopy) {
    KV_REQUIRE_PYTHON_MODULE("xlrd");
    kvtest::TempDir dir;
    const std::string original = dir.File("names.xls"), copy = dir.File("names_copied_sheet.xls");
    const std::vector<std::uint8_t> doc = NamesThroughNamesDocument();
    std::ofstream(original, std::ios::binary).write(reinterpret_cast<const char*>(doc.data()),
                                                    static_cast<std::streamsize>(doc.size()));
    TXLSFile file;
    file.OpenFile(original);
    file.Workbook().Sheets().CopySheet(0, 1, u"T");
    file.SaveAs(copy);
    const auto after = kvtest::RunOracle("xls_xlrd_dump.py", {copy});
    ASSERT_EQ(after.exitCode, 0) << after.err;
    const std::vector<std::string> names = Lines(after.out, {"NAME "});
    std::vector<std::string> scopes;  // name and scope of each
    for (const std::string& line : names) {
        std::istringstream in(line);
        std::string kind, name, scope;
        in >> kind >> name >> scope;
        scopes.push_back(name + " " + scope);
    }
    std::sort(scopes.begin(), scopes.end());
    EXPECT_EQ(std::adjacent_find(scopes.begin(), scopes.end()), scopes.end()) << after.out;
    for (const char* fact : {"NAME Data -1 S!$A$1:$A$4", "NAME Data 1 T!$A$1:$A$4", "NAME Sum_All -1 SUM(Data)",
                             "NAME Twice -1 Rate+Rate"})
        EXPECT_NE(std::find(names.begin(), names.end(), fact), names.end()) << fact << "\n" << after.out;
}

}  // namespace
}  // namespace xls
