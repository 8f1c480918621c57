// Copying a sheet as spreadsheet programs do: the copy gets namesakes of the
// source's names and its formulas use them, so a filled-in copy of a template
// totals its own cells. The totals are computed from the saved copy as the
// library reads it back (its formulas' tokens and names, as read), and
// LibreOffice recalculates the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/byte_order.h"
#include "platform/base/text.h"
#include "tools/testsupport/testsupport.h"
#include "workbook/file/xls_file.h"
#include "workbook/model/cells.h"
#include "workbook/model/ranges.h"
#include "workbook/model/sheets.h"
#include "workbook/model/workbook.h"
#include "workbook/tests/fixture.h"

namespace xls {
namespace {

class CopySheet : public kvtest::XlsTest {};

void AddRange(TSheet& sheet, const char16_t* name, std::uint16_t row, std::uint8_t col, bool local) {
    TRange& range = sheet.Ranges().Add();
    range.AddRect(row, row, col, col);
    range.SetName(name);
    range.SetLocalName(local);
}

void AddName(TWorkbook& book, const char16_t* name, const char16_t* formula, std::uint16_t localSheet) {
    TDefinedName d;
    d.Name = name;
    d.Formula = formula;
    d.LocalSheet = localSheet;
    book.DefinedNames.push_back(d);
}

// "Source" (B1 0, C1 30) and "Other" (A1 100, B1 1000) with names of every
// kind: workbook-wide and local ranges, workbook-wide and local formulas, a
// relative one, one that refers to the source through another name, a
// constant, and names of "Other" only. Saved and read again, so that its
// formulas are the tokens a file holds.
void WriteTemplate(const std::string& path) {
    TXLSFile file;
    TWorkbook& book = file.Workbook();
    book.Sheets().GetSheet(0).SetName(u"Source");  // the facade's workbook starts with one sheet
    book.Sheets().AddSheet(u"Other");
    TSheet& source = book.Sheets().GetSheet(0);
    TSheet& other = book.Sheets().GetSheet(1);
    source.Cells().GetCell(0, 1)->SetValue(0.0);
    source.Cells().GetCell(0, 2)->SetValue(30.0);
    other.Cells().GetCell(0, 0)->SetValue(100.0);
    other.Cells().GetCell(0, 1)->SetValue(1000.0);
    AddRange(source, u"Base", 0, 1, false);
    AddRange(source, u"Extra", 0, 2, true);
    AddRange(other, u"OtherA", 0, 0, false);
    AddRange(other, u"OtherLocal", 0, 1, true);
    AddName(book, u"Twice", u"Source!$B$1*2", kNoIndex);
    AddName(book, u"Outer", u"Twice+1", kNoIndex);
    AddName(book, u"Const", u"5", kNoIndex);
    AddName(book, u"Mixed", u"Source!$B$1+Other!$A$1", kNoIndex);
    AddName(book, u"Tax", u"Source!$C$1*10", 0);
    AddName(book, u"LeftCell", u"Source!A1", 0);
    AddName(book, u"OtherTwice", u"Other!$A$1*2", 1);
    source.Cells().GetCell(0, 3)->SetFormula("Base+Extra");            // D1
    source.Cells().GetCell(0, 4)->SetFormula("Twice+Outer+Const");     // E1
    source.Cells().GetCell(0, 5)->SetFormula("Tax+Mixed");             // F1
    source.Cells().GetCell(0, 6)->SetFormula("Other!A1");              // G1
    source.Cells().GetCell(0, 7)->SetFormula("Source!B1");             // H1
    file.SaveAs(path);
}

// A formula's value from its tokens as the library read them: names by the
// position the file gave them (a name's scope is the file's), references on
// the sheets the file's EXTERNSHEET entries name. Enough for the template's
// sums and products of cells and names.
class Evaluator {
public:
    explicit Evaluator(TWorkbook& book) : book_(book) {}

    double Cell(int sheet, int row, int col) {
        TCells& cells = book_.Sheets().GetSheet(sheet).Cells();
        TItemRef<TCell> cell = cells.FindCell(row, col);
        if (cell.Expired()) return 0;
        current_ = sheet;
        if (cell->HasFormula()) return Tokens(cell->GetKeptFormula().Tokens);
        return cell->Value().AsDouble();
    }

    // The name a token's position stands for: "text@scope" (scope -1 for the workbook).
    std::string NameAt(std::uint16_t index) const {
        const TXLSReadName& n = book_.LinkTable().ReadNames().at(index - 1u);
        return plat::Utf16ToUtf8(n.Name) + "@" + std::to_string(n.LocalSheet == kNoIndex ? -1 : int{n.LocalSheet});
    }

    // Every name position a token string uses.
    static std::vector<std::uint16_t> NamesUsed(const std::string& t) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(t.data());
        std::vector<std::uint16_t> out;
        for (std::size_t at = 0; at < t.size();) {
            const std::uint8_t id = p[at];
            const std::uint8_t base = id >= 0x20 ? static_cast<std::uint8_t>((id & 0x1F) | 0x20) : id;
            if (base == 0x23) out.push_back(plat::ReadLE16(p + at + 1));
            at += base == 0x1E ? 3 : base == 0x1F ? 9 : base == 0x19 ? 4 : base == 0x23 || base == 0x24 ? 5
                  : base == 0x3A ? 7 : base == 0x3B ? 11 : 1;
        }
        return out;
    }

private:
    double Name(std::uint16_t index) {
        const TXLSReadName& n = book_.LinkTable().ReadNames().at(index - 1u);
        TSheets& sheets = book_.Sheets();
        for (int s = 0; s < sheets.Count(); ++s) {
            TSheet& sheet = sheets.GetSheet(s);
            for (int r = 0; r < sheet.Ranges().Count(); ++r) {
                const TRange& range = sheet.Ranges().Get(r);
                const bool scope = n.LocalSheet == kNoIndex ? !range.LocalName() : range.LocalName() && s == n.LocalSheet;
                if (range.Name() == n.Name && scope) return Cell(s, range.GetRect(0).Row1, range.GetRect(0).Col1);
            }
        }
        for (const TDefinedName& d : book_.DefinedNames)
            if (d.Name == n.Name && d.LocalSheet == n.LocalSheet) return Tokens(d.Kept.Tokens);
        ADD_FAILURE() << "no name " << plat::Utf16ToUtf8(n.Name);
        return 0;
    }

    double Tokens(const std::string& t) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(t.data());
        std::vector<double> stack;
        auto pop = [&] {
            const double v = stack.empty() ? 0 : stack.back();
            if (!stack.empty()) stack.pop_back();
            return v;
        };
        for (std::size_t at = 0; at < t.size();) {
            const std::uint8_t id = p[at];
            const std::uint8_t base = id >= 0x20 ? static_cast<std::uint8_t>((id & 0x1F) | 0x20) : id;
            if (id == 0x03 || id == 0x05) {
                const double b = pop(), a = pop();
                stack.push_back(id == 0x03 ? a + b : a * b);
                at += 1;
            } else if (id == 0x1E) {
                stack.push_back(plat::ReadLE16(p + at + 1));
                at += 3;
            } else if (id == 0x1F) {
                double v;
                std::memcpy(&v, p + at + 1, 8);
                stack.push_back(v);
                at += 9;
            } else if (base == 0x23) {
                stack.push_back(Name(plat::ReadLE16(p + at + 1)));
                at += 5;
            } else if (base == 0x24) {
                stack.push_back(Cell(current_, plat::ReadLE16(p + at + 1), plat::ReadLE16(p + at + 3) & 0xFF));
                at += 5;
            } else if (base == 0x3A || base == 0x3B) {
                const TXLSExternSheet& e = book_.LinkTable().GetExternSheet(plat::ReadLE16(p + at + 1));
                const int col = base == 0x3A ? plat::ReadLE16(p + at + 5) & 0xFF : plat::ReadLE16(p + at + 7) & 0xFF;
                stack.push_back(Cell(e.FirstSheet, plat::ReadLE16(p + at + 3), col));
                at += base == 0x3A ? 7 : 11;
            } else {
                ADD_FAILURE() << "token " << int{id} << " not known here";
                return 0;
            }
        }
        return pop();
    }

    TWorkbook& book_;
    int current_ = 0;
};

struct Copied {
    std::string templatePath, copyPath;
};

// The template copied to "Copy A" in front of the source, its B1 filled in
// and one formula typed on the copy; saved.
Copied CopyTemplate(kvtest::TempDir& dir) {
    Copied c{dir.File("template.xls"), dir.File("copied.xls")};
    WriteTemplate(c.templatePath);
    TXLSFile file;
    file.OpenFile(c.templatePath);
    file.Workbook().Sheets().CopySheet(0, 0, u"Copy A");
    TSheet& copy = file.Workbook().Sheets().GetSheet(0);
    copy.Cells().GetCell(0, 1)->SetValue(7.0);
    copy.Cells().GetCell(0, 8)->SetFormula("Base*3");  // I1
    file.SaveAs(c.copyPath);
    return c;
}

TEST_F(CopySheet, TheCopysFormulasTotalTheCopysCellsInTheSavedFile) {
    kvtest::TempDir dir;
    const Copied c = CopyTemplate(dir);
    TXLSFile file;
    file.OpenFile(c.copyPath);
    TSheets& sheets = file.Workbook().Sheets();
    ASSERT_EQ(sheets.Count(), 3);
    ASSERT_EQ(sheets.GetSheet(0).Name(), u"Copy A");
    ASSERT_EQ(sheets.GetSheet(1).Name(), u"Source");
    Evaluator eval(file.Workbook());
    // By hand: copy B1 7, C1 30; Other A1 100. D1 Base+Extra, E1 Twice+Outer+Const
    // (2B1, 2B1+1, 5), F1 Tax+Mixed (10C1, B1+Other!A1), G1 Other!A1, H1
    // Source!B1 (an explicit reference stays on the source), I1 Base*3.
    struct Case {
        int sheet, col;
        double expected;
    };
    const Case cases[] = {
        {0, 3, 37}, {0, 4, 34}, {0, 5, 407}, {0, 6, 100}, {0, 7, 0}, {0, 8, 21},
        {1, 3, 30}, {1, 4, 6},  {1, 5, 400}, {1, 6, 100}, {1, 7, 0},
    };
    for (const Case& k : cases) EXPECT_DOUBLE_EQ(eval.Cell(k.sheet, 0, k.col), k.expected) << k.sheet << " " << k.col;
}

// After a copy no name of the source lacks a namesake on the copy, no formula
// of the copy names the source's name where the copy has its own, and a name
// of a sheet behind the copy's position stays with that sheet.
TEST_F(CopySheet, EveryNameOfTheSourceHasANamesakeOnTheCopyThatItsFormulasUse) {
    kvtest::TempDir dir;
    const Copied c = CopyTemplate(dir);
    TXLSFile file;
    file.OpenFile(c.copyPath);
    TWorkbook& book = file.Workbook();
    std::vector<std::string> names;  // text@scope of every name read
    for (const TXLSReadName& n : book.LinkTable().ReadNames())
        names.push_back(plat::Utf16ToUtf8(n.Name) + "@" + std::to_string(n.LocalSheet == kNoIndex ? -1 : int{n.LocalSheet}));
    std::sort(names.begin(), names.end());
    std::ostringstream all;
    for (const std::string& n : names) all << n << " ";
    // Copy A is sheet 0, Source 1, Other 2. Names of Other and the constant
    // get no namesake; every other one does, local to the copy.
    const std::vector<std::string> expected = {
        "Base@-1",   "Base@0",      "Const@-1",  "Extra@0",      "Extra@1",  "LeftCell@0", "LeftCell@1",
        "Mixed@-1",  "Mixed@0",     "OtherA@-1", "OtherLocal@2", "OtherTwice@2", "Outer@-1", "Outer@0",
        "Tax@0",     "Tax@1",       "Twice@-1",  "Twice@0"};
    EXPECT_EQ(names, expected) << all.str();

    Evaluator eval(book);
    TCells& cells = book.Sheets().GetSheet(0).Cells();
    std::string used;
    for (int col = 3; col <= 8; ++col)
        for (std::uint16_t index : Evaluator::NamesUsed(cells.FindCell(0, col)->GetKeptFormula().Tokens))
            used += eval.NameAt(index) + " ";
    EXPECT_EQ(used, "Base@0 Extra@0 Twice@0 Outer@0 Const@-1 Tax@0 Mixed@0 Base@0 ");

    // The namesakes refer to the copy; references to other sheets stay.
    for (const TDefinedName& d : book.DefinedNames) {
        if (d.LocalSheet != 0) continue;
        const std::string text = plat::Utf16ToUtf8(d.Formula);
        EXPECT_EQ(text.find("Source"), std::string::npos) << plat::Utf16ToUtf8(d.Name) << " " << text;
        if (d.Name == u"Mixed") {
            EXPECT_EQ(text, "'Copy A'!$B$1+Other!$A$1");
        }
        if (d.Name == u"Outer") {
            EXPECT_EQ(text, "Twice+1");
        }
    }
}

// LibreOffice recalculates the saved copy and gets the copy's totals.
TEST_F(CopySheet, LibreOfficeTotalsTheSavedCopyAlike) {
    KV_REQUIRE_PROGRAM("soffice");
    KV_REQUIRE_PYTHON_MODULE("uno");
    kvtest::TempDir dir;
    const Copied c = CopyTemplate(dir);
    const auto opened = kvtest::RunOracle("xls_lo.py", {"open", c.copyPath, "", dir.File("copy.csv")});
    ASSERT_EQ(opened.exitCode, 0) << opened.err;
    std::ifstream in(dir.File("copy.csv"));
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, ",7.0,30.0,37.0,34.0,407.0,100.0,0.0,21.0");
}

// A copied sheet prints as its source does: it gets namesakes of the
// source's print area and print titles, on its own cells, whether the
// workbook held them as the page setup (one area, title rows) or as the names
// read (lists of areas, title columns and rows), in a workbook LibreOffice
// wrote; python3-xlrd reads them from the saved file.
TEST_F(CopySheet, ACopyGetsTheSourcesPrintAreaAndPrintTitles) {
    KV_REQUIRE_PYTHON_MODULE("xlrd");
    KV_REQUIRE_PROGRAM("soffice");
    kvtest::TempDir dir;
    const auto made = kvtest::RunOracle("xls_lo_fixtures.py", {"print", dir.File("fixture")});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    TXLSFile file;
    file.OpenFile(dir.File("fixture/print.xls"));
    // Each copy in front of its source: B copy, Data copy, Data, Side B.
    file.Workbook().Sheets().CopySheet(1, 0, u"B copy");
    file.Workbook().Sheets().CopySheet(1, 1, u"Data copy");
    const std::string copy = dir.File("print_copy.xls");
    file.SaveAs(copy);
    const auto names = kvtest::RunOracle("xls_xlrd_dump.py", {copy});
    ASSERT_EQ(names.exitCode, 0) << names.err;
    std::vector<std::string> lines;
    std::istringstream in(names.out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("NAME ", 0) == 0) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    const std::vector<std::string> expected = {
        "NAME Print_Area 0 'B copy'!$A$1:$B$2,'B copy'!$D$4:$E$5",
        "NAME Print_Area 1 'Data copy'!$A$1:$C$5",
        "NAME Print_Area 2 Data!$A$1:$C$5",
        "NAME Print_Area 3 'Side B'!$A$1:$B$2,'Side B'!$D$4:$E$5",
        "NAME Print_Titles 0 'B copy'!$A$1:$A$65536,'B copy'!$A$1:$IV$2",
        "NAME Print_Titles 1 'Data copy'!$A$1:$IV$1",
        "NAME Print_Titles 2 Data!$A$1:$IV$1",
        "NAME Print_Titles 3 'Side B'!$A$1:$A$65536,'Side B'!$A$1:$IV$2",
    };
    EXPECT_EQ(lines, expected) << names.out;
}

}  // namespace
}  // namespace xls
