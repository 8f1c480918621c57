// The crossing program's report templates (crossing/templates, written by
// python3-xlwt) and a LibreOffice re-save of one of them, opened through the
// file facade as the reports open them: what the reports fill, copy and force
// reads back, and the reports' row work on a template saves a workbook that
// python3-xlrd reads with the copied rows where they belong.
#include <gtest/gtest.h>

#include <string>

#include "tools/testsupport/testsupport.h"
#include "workbook/file/xls_file.h"
#include "workbook/model/cells.h"
#include "workbook/model/rows_columns.h"
#include "workbook/model/sheets.h"
#include "workbook/model/workbook.h"
#include "workbook/tests/fixture.h"

namespace xls {
namespace {

struct Template {
    const char* path;   // from the repository's root
    bool register_;     // the register, else a calculation report
    const char16_t* header;       // the text of the first table header's first cell
    const char16_t* modulusUnit;  // in the modulus label of a calculation report
};

const Template kTemplates[] = {
    {"crossing/templates/FormCross_en.xls", false, u"Name of object,", u"daN/mm²"},
    {"crossing/templates/FormCross_ru.xls", false, u"Название сооружения,", u"даН/мм²"},
    {"crossing/templates/FormCrossN_en.xls", false, u"Name of object,", u"kN/mm²"},
    {"crossing/templates/FormCrossN_ru.xls", false, u"Название сооружения,", u"кН/мм²"},
    {"crossing/templates/FormCrossRoll_en.xls", true, u"Crossing", nullptr},
    {"crossing/templates/FormCrossRoll_ru.xls", true, u"Пересечение", nullptr},
    // Written again by a second program: other record kinds and orders for the same layout.
    {"crossing/tests/reports/data/FormCross_ru_libreoffice.xls", false, u"Название сооружения,", u"даН/мм²"},
};

std::u16string Text(TSheet& sheet, int row, int col) {
    auto cell = sheet.Cells().FindCell(row, col);
    return cell.Expired() ? u"" : cell->Value().AsWide();
}

bool ThinBox(TSheet& sheet, int row, int col) {
    auto cell = sheet.Cells().FindCell(row, col);
    if (cell.Expired()) return false;
    for (std::uint8_t side = 0; side < 4; ++side)
        if (cell->GetBorderStyle(side) != 1) return false;
    return true;
}

bool RowEmpty(TSheet& sheet, int row) {
    for (int c = 0; c < 20; ++c)
        if (!sheet.Cells().FindCell(row, c).Expired()) return false;
    return true;
}

class KelvReportTemplates : public kvtest::XlsTest, public ::testing::WithParamInterface<Template> {};

TEST_P(KelvReportTemplates, OpenWithTheirLayout) {
    const Template& t = GetParam();
    TXLSFile file;
    file.OpenFile(kvtest::SourceFile(t.path));
    ASSERT_TRUE(file.Opened());
    ASSERT_GE(file.Workbook().Sheets().Count(), 1);
    TSheet& sheet = file.Workbook().Sheets().GetSheet(0);
    if (t.register_) {
        EXPECT_EQ(Text(sheet, 1, 1), t.header);
        EXPECT_FALSE(Text(sheet, 0, 1).empty());  // the title
        for (int row = 3; row < 10; ++row) EXPECT_TRUE(RowEmpty(sheet, row)) << row;
        return;
    }
    EXPECT_EQ(Text(sheet, 26, 1), t.header);
    EXPECT_NE(Text(sheet, 16, 5).find(t.modulusUnit), std::u16string::npos);
    // Value cells are there, empty, in a box; the two formatted rows and the bare rows below them.
    for (auto [row, col] : {std::pair{3, 4}, {10, 4}, {3, 11}, {10, 11}, {2, 17}, {3, 17}, {13, 3}, {14, 4},
                            {23, 3}, {17, 11}, {23, 11}}) {
        auto cell = sheet.Cells().FindCell(row, col);
        ASSERT_FALSE(cell.Expired()) << row << "," << col;
        EXPECT_TRUE(cell->Value().IsEmpty()) << row << "," << col;
        EXPECT_TRUE(ThinBox(sheet, row, col)) << row << "," << col;
    }
    for (int c = 1; c <= 10; ++c) EXPECT_TRUE(ThinBox(sheet, 28, c)) << c;
    for (int c = 1; c <= 9; ++c) EXPECT_TRUE(ThinBox(sheet, 32, c)) << c;
    EXPECT_TRUE(RowEmpty(sheet, 29));
    EXPECT_TRUE(RowEmpty(sheet, 33));
    EXPECT_NEAR(sheet.Rows().GetRow(14)->Height(), 24.75, 0.01);
    EXPECT_NEAR(sheet.Rows().GetRow(30)->Height(), 36.75, 0.01);
    EXPECT_NEAR(sheet.Columns().GetColumn(1)->Width(), 25.86, 0.01);
    EXPECT_NEAR(sheet.Columns().GetColumn(11)->Width(), 9.86, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Files, KelvReportTemplates, ::testing::ValuesIn(kTemplates),
                         [](const auto& info) {
                             std::string name = info.param.path;
                             name = name.substr(name.rfind('/') + 1);
                             name = name.substr(0, name.find('.'));
                             return name;
                         });

class KelvReportTemplateRows : public kvtest::XlsTest {};

// Three structures on a template, as the calculation report adds them, then saved and read by xlrd.
TEST_F(KelvReportTemplateRows, CopiedRowsLandBetweenTheHeadersAndTheFooter) {
    KV_REQUIRE_PYTHON_MODULE("xlrd");
    TXLSFile file;
    file.OpenFile(kvtest::SourceFile("crossing/templates/FormCross_en.xls"));
    TSheet& sheet = file.Workbook().Sheets().GetSheet(0);
    const int m = 3;
    sheet.InsertRows(33, m - 1);
    for (int r = 33; r <= 31 + m; ++r) sheet.CopyCells(32, 32, 1, 9, static_cast<std::uint16_t>(r), 1);
    sheet.InsertRows(29, m - 1);
    for (int r = 29; r <= 27 + m; ++r) sheet.CopyCells(28, 28, 1, 10, static_cast<std::uint16_t>(r), 1);
    for (int j = 1; j <= m; ++j) {
        sheet.Cells().GetCell(27 + j, 1)->SetValue(TCellValue(u"structure " + std::u16string(1, u'0' + j)));
        sheet.Cells().GetCell(30 + m + j, 1)->SetValue(TCellValue(u"summary " + std::u16string(1, u'0' + j)));
    }
    kvtest::TempDir dir;
    file.SaveAs(dir.File("report.xls"));

    auto dump = kvtest::RunOracle("xls_xlrd_dump.py", {dir.File("report.xls")});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    for (const std::string fact : {"CELL 0 28 1 s structure 1\n", "CELL 0 29 1 s structure 2\n",
                                   "CELL 0 30 1 s structure 3\n", "CELL 0 32 1 s Name of object, obstacle\n",
                                   "CELL 0 34 1 s summary 1\n", "CELL 0 36 1 s summary 3\n",
                                   "CELL 0 39 1 s Calculated by:\n", "ROWHEIGHT 0 14 495"})
        EXPECT_NE(dump.out.find(fact), std::string::npos) << fact << dump.out.substr(0, 2000);
}

}  // namespace
}  // namespace xls
