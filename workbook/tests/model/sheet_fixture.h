// A one-sheet workbook for the tests of cells, rows, ranges and sheets, with
// helpers that read the sheet back.
#pragma once

#include <set>
#include <tuple>
#include <string>
#include <utility>

#include "workbook/model/cells.h"
#include "workbook/model/page_setup.h"
#include "workbook/model/ranges.h"
#include "workbook/model/rows_columns.h"
#include "workbook/model/sheets.h"
#include "workbook/model/workbook.h"
#include "workbook/tests/fixture.h"

namespace kvtest {

class SheetTest : public XlsTest {
protected:
    xls::TWorkbook book{1};
    xls::TSheet& sheet = book.Sheets().GetSheet(0);
    xls::TCells& cells = sheet.Cells();
    xls::TRows& rows = sheet.Rows();

    // The numeric value of a stored cell, or -1 when there is no stored cell.
    double ValueAt(xls::TSheet& s, int row, int col) {
        auto cell = s.Cells().FindCell(row, col);
        return cell.Expired() ? -1 : cell->Value().AsDouble();
    }
    double ValueAt(int row, int col) { return ValueAt(sheet, row, col); }

    // Every stored cell sits on its own position, and each is found again by
    // its position.
    static void ExpectUniquePositions(xls::TSheet& s) {
        std::set<std::pair<int, int>> seen;
        xls::TCells& c = s.Cells();
        for (int i = 0; i < c.Count(); ++i) {
            auto cell = c.GetItem(i).Lock();
            EXPECT_TRUE(seen.emplace(cell->Row(), cell->Col()).second)
                << "two cells at " << cell->Row() << "," << cell->Col();
            EXPECT_EQ(c.FindCell(cell->Row(), cell->Col()).Lock(), cell);
        }
        std::set<int> rowSeen;
        for (int i = 0; i < s.Rows().Count(); ++i) {
            EXPECT_TRUE(rowSeen.insert(s.Rows().GetItem(i)->Index()).second);
        }
    }

    // All merged rectangles of the sheet, as (row1, row2, col1, col2).
    static std::set<std::tuple<int, int, int, int>> MergedAreas(xls::TSheet& s) {
        std::set<std::tuple<int, int, int, int>> out;
        for (int i = 0; i < s.Ranges().Count(); ++i) {
            xls::TRange& r = s.Ranges().Get(i);
            if (!r.Merged()) continue;
            for (int k = 0; k < r.Count(); ++k) {
                const xls::TRangeRect rect = r.GetRect(k);
                EXPECT_TRUE(out.emplace(rect.Row1, rect.Row2, rect.Col1, rect.Col2).second);
            }
        }
        return out;
    }

    xls::TRange& AddMerged(xls::TSheet& s, int row1, int row2, int col1, int col2) {
        xls::TRange& r = s.Ranges().Add();
        r.AddRect(static_cast<std::uint16_t>(row1), static_cast<std::uint16_t>(row2), static_cast<std::uint8_t>(col1),
                  static_cast<std::uint8_t>(col2));
        r.Merge();
        return r;
    }
};

}  // namespace kvtest

namespace kvtest {
// The merged mark of a cell's format image (items have no getter for it).
inline bool IsMergedCell(xls::TWorkbook& book, const xls::TItemRef<xls::TCell>& cell) {
    return !cell.Expired() && book.XFs().GetXF(cell->XFIndex()).Merged != 0;
}
}  // namespace kvtest
