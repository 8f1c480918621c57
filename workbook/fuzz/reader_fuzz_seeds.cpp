// Writes the seed corpus of the reader fuzz target: small workbooks made by
// our own writer with every kind of record the reader handles, in clear text,
// encrypted with a password the target does not know, and protected (so
// encrypted with the default password, which it does); and the record walk's
// small stream, whole and with a damaged record length.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "workbook/container/cfile.h"
#include "workbook/file/xls_writer.h"
#include "workbook/model/cells.h"
#include "workbook/model/page_setup.h"
#include "workbook/model/ranges.h"
#include "workbook/model/rows_columns.h"
#include "workbook/model/validations.h"
#include "workbook/model/workbook.h"
#include "workbook/tests/file/xls_walk_fixture.h"

namespace {

void Fill(xls::TWorkbook& wb) {
    using xls::TCellValue;
    xls::TSheet& s = wb.Sheets().GetSheet(0);
    xls::TCells& c = s.Cells();
    c.GetCell(0, 0)->SetValue(TCellValue(3.5));
    c.GetCell(0, 1)->SetValue(TCellValue(u"text"));
    c.GetCell(0, 2)->SetValue(TCellValue(true));
    c.GetCell(0, 3)->SetValue(TCellValue::Date(61.5));
    c.GetCell(0, 3)->SetNumberFormatIndex(xls::kDateFormatIndex);
    c.GetCell(1, 0)->SetFormula("SUM(A1:B1)*2");
    c.GetCell(1, 0)->SetValue(TCellValue(7.0));
    c.GetCell(1, 1)->SetFormula("IF(A1>1,\"a\",\"b\")");
    c.GetCell(1, 1)->SetValue(TCellValue(u"a"));
    c.GetCell(1, 2)->SetFormula("'Two'!A1");
    c.GetCell(2, 0)->SetBorderStyle(xls::bsAll, 1);
    c.GetCell(3, 0)->SetHyperlink(u"https://example.org/");
    xls::TRange& merged = s.Ranges().Add();
    merged.AddRect(4, 5, 0, 2);
    merged.Merge();
    xls::TRange& named = s.Ranges().Add();
    named.AddRect(0, 1, 0, 1);
    named.SetName(u"Area");
    s.PageSetup().PrintArea.AddRect(0, 9, 0, 3);
    s.PageSetup().TitleRow1 = 0;
    s.PageSetup().TitleRow2 = 0;
    s.PageSetup().HeaderLeft = u"left";
    s.Rows().GetRow(2)->SetHeight(20);
    s.Rows().GetRow(3)->MarkHidden(true);
    s.Columns().GetColumn(1)->SetWidth(15);
    s.FrozenRows = 1;
    s.Zoom = 150;
    s.Password = 0x1234;
    auto rule = std::make_unique<xls::TCellValidation>();
    rule->Type = xls::vtWhole;
    rule->Operator = xls::voBetween;
    rule->Formula1 = "1";
    rule->Formula2 = "10";
    rule->Ranges.AddRect(0, 0, 5, 5);
    s.Validations().Add(std::move(rule));
    const int two = wb.Sheets().AddSheet(u"Two");
    wb.Sheets().GetSheet(two).Visible = false;
    wb.Sheets().GetSheet(two).Cells().GetCell(0, 0)->SetValue(TCellValue(1.0));
    for (int i = 0; i < 40; ++i)
        c.GetCell(10 + i, 0)->SetValue(TCellValue(u"shared string " + std::u16string(static_cast<std::size_t>(i), u'ж')));
}

// Records our writer never makes but other programs' files hold: PROTECT of
// the globals, a HEADER without section codes, RSTRING (a text cell with its
// runs), and an OBJ of the older layout followed by IMDATA (a bitmap).
std::vector<std::uint8_t> OtherWritersRecords() {
    std::string s;
    const auto rec = [&](unsigned type, const std::string& body) {
        s += static_cast<char>(type & 0xFF);
        s += static_cast<char>(type >> 8);
        s += static_cast<char>(body.size() & 0xFF);
        s += static_cast<char>(body.size() >> 8);
        s += body;
    };
    const auto bytes = [](std::initializer_list<int> v) {
        std::string out;
        for (int b : v) out += static_cast<char>(b);
        return out;
    };
    const std::string bof = bytes({0x00, 0x06, 0x05, 0x00, 0x46, 0x18, 0xCD, 0x07, 0xC1, 0x40, 0, 0, 0x06, 0x01, 0, 0});
    rec(0x0809, bof);
    rec(0x0031, bytes({0xC8, 0, 0, 0, 0x08, 0, 0x90, 0x01, 0, 0, 0, 0, 0, 0, 1, 0, 'A'}));
    rec(0x00E0, bytes({0, 0, 0, 0, 1, 0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0x20}));
    rec(0x0012, bytes({1, 0}));
    const std::size_t offset = s.size() + 4;
    rec(0x0085, bytes({0, 0, 0, 0, 0, 0, 1, 0, 'S'}));
    rec(0x000A, "");
    const std::uint32_t at = static_cast<std::uint32_t>(s.size());
    for (int i = 0; i < 4; ++i) s[offset + static_cast<std::size_t>(i)] = static_cast<char>((at >> (8 * i)) & 0xFF);
    std::string sheet = bof;
    sheet[2] = 0x10;
    rec(0x0809, sheet);
    rec(0x0014, bytes({2, 0, 0, '&', 'P'}));
    rec(0x00D6, bytes({0, 0, 0, 0, 0, 0, 3, 0, 0, 'a', 'b', 'c', 1, 0, 1, 0, 0, 0}));
    rec(0x005D, bytes({1, 0, 0, 0, 8, 0, 1, 0, 0x14, 0x06, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0x10, 0, 2, 0, 0x0F, 0}) +
                    std::string(34, '\0'));
    rec(0x007F, bytes({9, 0, 1, 0, 28, 0, 0, 0, 12, 0, 0, 0, 2, 0, 2, 0, 1, 0, 24, 0}) + std::string(16, '\x7F'));
    rec(0x000A, "");
    xls::TCFile doc("", xls::cfmCreateInMemory);
    doc.Root().AddStream("Workbook").Write(s.data(), static_cast<std::int32_t>(s.size()));
    doc.Commit();
    return doc.LockBytes();
}

void Save(const std::string& path, const std::vector<std::uint8_t>& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: reader_fuzz_seeds CORPUS_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    {
        xls::TWorkbook wb(1);
        Save(dir + "/empty.xls", xls::TXLSWriter(wb, false).SaveToMemory(u""));
    }
    xls::TWorkbook wb(1);
    Fill(wb);
    Save(dir + "/plain.xls", xls::TXLSWriter(wb, false).SaveToMemory(u""));
    Save(dir + "/password.xls", xls::TXLSWriter(wb, false).SaveToMemory(u"unknown"));
    wb.Password = 0x4321;
    Save(dir + "/protected.xls", xls::TXLSWriter(wb, false).SaveToMemory(u"VelvetSweatshop"));
    Save(dir + "/other_writers.xls", OtherWritersRecords());
    // The small stream of the record walk's tests, whole and with the length
    // of its first number cell run past the end of the stream.
    const std::string walk = xls::ftest::WalkFixtureStream();
    Save(dir + "/walk.xls", xls::ftest::WalkFixtureDocument(walk));
    std::string damaged = walk;
    for (std::size_t at = 0; at + 4 <= damaged.size();) {
        const unsigned type = static_cast<std::uint8_t>(damaged[at]) | (static_cast<std::uint8_t>(damaged[at + 1]) << 8);
        const std::size_t size = static_cast<std::uint8_t>(damaged[at + 2]) | (static_cast<std::uint8_t>(damaged[at + 3]) << 8);
        if (type == 0x0203) {
            damaged[at + 2] = damaged[at + 3] = '\xFF';
            break;
        }
        at += 4 + size;
    }
    Save(dir + "/walk_damaged.xls", xls::ftest::WalkFixtureDocument(damaged));
    // Comments, a name, and the later records that state their lengths.
    Save(dir + "/comments.xls", xls::ftest::WalkFixtureDocument(xls::ftest::CommentsFixtureStream()));
    return 0;
}
