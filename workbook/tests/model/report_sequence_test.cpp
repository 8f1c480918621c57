// The calculation report's use of the library on a small template: copy the
// template sheet per crossing, insert rows for the structures (counts m - 1 of
// -1, 0 and 2), repeat the template row, fill and border the cells, and check
// where everything lands.
#include <string>

#include "workbook/tests/model/sheet_fixture.h"

namespace xls {
namespace {

using kvtest::SheetTest;
using kvtest::IsMergedCell;
using Areas = std::set<std::tuple<int, int, int, int>>;

class ReportSequenceTest : public SheetTest {
protected:
    void BuildTemplate() {
        cells.GetCell(10, 3)->SetValue(-40.0);  // a climate value above the tables
        cells.GetCell(30, 1)->SetValue(std::u16string(u"table head"));
        for (int c = 1; c <= 9; ++c) {
            auto cell = cells.GetCell(32, c);
            cell->SetValue(static_cast<double>(c));
            cell->SetBorderStyle(3, 1);
        }
        cells.GetCell(32, 9)->SetFormula("B33+C33");
        cells.GetCell(32, 5)->SetNumberFormatIndex(2);
        AddMerged(sheet, 32, 32, 1, 2);
        cells.GetCell(33, 1)->SetValue(std::u16string(u"first structure"));
        cells.GetCell(35, 1)->SetHyperlink(u"http://example.org/help");
        sheet.Comments().GetComment(35, 1)->SetText(u"see the help");
        rows.GetRow(35)->SetHeight(25);
        cells.GetCell(36, 0)->SetValue(std::u16string(u"signature"));
        AddMerged(sheet, 36, 36, 0, 2);
        sheet.Columns().GetColumn(1)->SetWidth(12);
    }

    // Where a template row ends after both insertions of m - 1 rows (after
    // rows 33 and 29).
    static int Final(int row, int m) {
        if (row > 33) return row + 2 * (m - 1);
        if (row > 29) return row + (m - 1);
        return row;
    }

    void FillCrossing(TSheet& s, int m) {
        s.InsertRows(33, m - 1);
        for (int r = 33; r <= 31 + m; ++r) s.CopyCells(32, 32, 1, 9, static_cast<std::uint16_t>(r), 1);
        s.InsertRows(29, m - 1);
        for (int j = 0; j < m; ++j) {
            const int row = Final(32, m) + j;
            s.Rows().GetRow(row)->SetHeight(15);
            for (int c = 1; c <= 9; ++c) {
                auto cell = s.Cells().GetCell(row, c);
                cell->SetValue(100.0 * j + c);
                cell->SetBorderColorIndex(4, 1);
                for (std::uint8_t side : {0, 1, 3, 4}) cell->SetBorderStyle(side, 1);
            }
        }
    }

    void CheckCrossing(TSheet& s, int m) {
        SCOPED_TRACE("m = " + std::to_string(m));
        EXPECT_EQ(ValueAt(s, 10, 3), -40);
        EXPECT_EQ(s.Cells().FindCell(Final(30, m), 1)->Value().AsWide(), u"table head");
        EXPECT_EQ(s.Cells().FindCell(Final(35, m), 1)->GetHyperlink(), u"http://example.org/help");
        EXPECT_DOUBLE_EQ(s.Rows().FindItem(Final(35, m))->Height(), 25);
        EXPECT_EQ(s.Cells().FindCell(Final(36, m), 0)->Value().AsWide(), u"signature");
        EXPECT_DOUBLE_EQ(s.Columns().FindItem(1)->Width(), 12);

        Areas merged{{Final(36, m), Final(36, m), 0, 2}};
        if (m == 0) merged.emplace(Final(32, m), Final(32, m), 1, 2);  // the template row stays
        for (int j = 0; j < m; ++j) {
            const int row = Final(32, m) + j;
            merged.emplace(row, row, 1, 2);
            for (int c = 1; c <= 9; ++c) {
                auto cell = s.Cells().FindCell(row, c);
                ASSERT_FALSE(cell.Expired()) << row << "," << c;
                EXPECT_EQ(cell->Value().AsDouble(), 100.0 * j + c);
                for (std::uint8_t side = 0; side < 4; ++side) {
                    EXPECT_EQ(cell->GetBorderStyle(side), 1);
                    EXPECT_EQ(cell->GetBorderColorIndex(side), 1);
                }
            }
            EXPECT_EQ(s.Cells().FindCell(row, 9)->GetFormula(), "B33+C33");
            EXPECT_EQ(s.Cells().FindCell(row, 5)->GetNumberFormatIndex(), 2);
            EXPECT_TRUE(IsMergedCell(book, s.Cells().FindCell(row, 2)));
            EXPECT_FALSE(IsMergedCell(book, s.Cells().FindCell(row, 3)));
            EXPECT_DOUBLE_EQ(s.Rows().FindItem(row)->Height(), 15);
        }
        EXPECT_EQ(MergedAreas(s), merged);
        // The first structure's row of the template is replaced (m = 0) or
        // overwritten by the template row (m > 1); only with m = 1 it stays.
        const bool firstKept = m == 1;
        auto first = s.Cells().FindCell(Final(33, m), 1);
        EXPECT_EQ(!first.Expired() && first->Value().AsWide() == u"first structure", firstKept);
        ExpectUniquePositions(s);
    }
};

TEST_F(ReportSequenceTest, CrossingsWithNoneOneAndThreeStructures) {
    BuildTemplate();
    const int structures[] = {0, 1, 3};
    TSheets& sheets = book.Sheets();
    for (int k = 1; k < 3; ++k) {
        const std::string name = "P_" + std::to_string(k);
        sheets.CopySheet(0, k, std::u16string(name.begin(), name.end()));
    }
    for (int k = 0; k < 3; ++k) FillCrossing(sheets.GetSheet(k), structures[k]);
    sheets.GetSheet(0).SetName(u"P_0");

    ASSERT_EQ(sheets.Count(), 3);
    for (int k = 0; k < 3; ++k) CheckCrossing(sheets.GetSheet(k), structures[k]);
    // Comments are not copied with a sheet; when rows move they stay with
    // their cell (the template had m = 0: the footer row with the link and
    // its comment moved from 35 to 33).
    EXPECT_EQ(sheets.GetSheet(1).Comments().Count(), 0);
    ASSERT_EQ(sheets.GetSheet(0).Comments().Count(), 1);
    auto note = sheets.GetSheet(0).Comments().Get(0).Lock();
    EXPECT_EQ(note->Row(), Final(35, 0));
    EXPECT_EQ(note->Col(), 1);
    EXPECT_EQ(note->GetText(), u"see the help");
    EXPECT_EQ(sheets.GetSheet(0).Cells().FindCell(note->Row(), note->Col())->GetHyperlink(), u"http://example.org/help");
    EXPECT_EQ(sheets.GetSheet(0).Name(), u"P_0");
    EXPECT_EQ(sheets.GetSheet(2).Name(), u"P_2");
}

}  // namespace
}  // namespace xls
