// Writes the seed corpus of the reader fuzz target: small workbooks made by
// our own writer with every kind of record the reader handles, in clear text,
// encrypted with a password the target does not know, and protected (so
// encrypted with the default password, which it does).
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "workbook/file/xls_writer.h"
#include "workbook/model/cells.h"
#include "workbook/model/page_setup.h"
#include "workbook/model/ranges.h"
#include "workbook/model/rows_columns.h"
#include "workbook/model/validations.h"
#include "workbook/model/workbook.h"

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
    return 0;
}
