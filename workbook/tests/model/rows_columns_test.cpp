/*
 * Checks how rows and columns keep their size, outline level and format, and how cells, row
 * records, ranges and comments travel when rows move. The tests fill the fixture's one sheet, make
 * a change and read the sheet back by position. InsertRows(row, count) acts on the rows after the
 * given one: a positive count pushes them down, a negative count pulls them up over the rows
 * above. GetRow, GetCell and GetComment hand out a handle even where nothing is stored, while
 * FindItem and FindCell give an expired one there.
 */
#include "workbook/tests/model/sheet_fixture.h"
#include <limits>

#include "workbook/model/palette.h"

namespace xls {
namespace {

using kvtest::SheetTest;
using kvtest::IsMergedCell;
using RowsTest = SheetTest;
using Areas = std::set<std::tuple<int, int, int, int>>;

TEST_F(RowsTest, RowHeightAndColumnWidthInPixels) {
    auto row = rows.GetRow(5);
    // Pixels are points at 96 to the inch: 12.75 * 96 / 72 = 17, and 30 gives 40. Setting the
    // default height again stores no row, so Count stays 0 until a different height arrives.
    EXPECT_DOUBLE_EQ(row->Height(), 12.75);
    EXPECT_EQ(row->GetPixelHeight(), 17);
    row->SetHeight(12.75);
    EXPECT_EQ(rows.Count(), 0);
    EXPECT_FALSE(row->CustomSize());
    row->SetHeight(30);
    EXPECT_EQ(row->GetPixelHeight(), 40);
    EXPECT_TRUE(row->CustomSize());
    EXPECT_EQ(rows.Count(), 1);

    auto column = sheet.Columns().GetColumn(1);
    EXPECT_NEAR(column->Width(), 59.0 / 7.0, 1e-12);
    column->SetWidth(10);
    // At this width a character takes 7 pixels and the padding 5: 10 * 7 + 5 = 75. Below one
    // character the scale differs: 0.5 gives 0.5 * 12 = 6, where the first rule would give 8.5.
    EXPECT_EQ(column->GetPixelWidth(), 75);
    sheet.Columns().GetColumn(2)->SetWidth(0.5);
    EXPECT_EQ(sheet.Columns().FindItem(2)->GetPixelWidth(), 6);

    column->MarkHidden(true);
    EXPECT_EQ(column->GetPixelWidth(), 0);
    EXPECT_THROW(rows.GetRow(6)->SetHeight(std::numeric_limits<double>::infinity()), plat::EMathError);
}

TEST_F(RowsTest, OutlineLevelStopsAtSeven) {
    auto row = rows.GetRow(2);
    // Eight steps are one more than the top level, so the last call must leave 7 without wrapping
    // or raising an error.
    for (int i = 0; i < 8; ++i) row->IncOutlineLevel();
    EXPECT_EQ(row->OutlineLevel(), 7);
    sheet.GroupRows(4, 3);  // reversed: nothing
    // The one stored row is row 2, kept for its outline level.
    EXPECT_EQ(rows.Count(), 1);
}

TEST_F(RowsTest, RowFormatReachesExistingAndLaterCells) {
    cells.GetCell(3, 0)->SetValue(1.0);
    cells.GetCell(3, 7)->SetValue(2.0);
    cells.GetCell(4, 0)->SetValue(3.0);
    rows.GetRow(3)->SetFontBold(true);
    // The setter takes a bit and the getter an index: 4 is 1 << 2, so the colour is read back as
    // border 2.
    rows.GetRow(3)->SetBorderColorIndex(4, 1);
    EXPECT_TRUE(cells.FindCell(3, 0)->GetFontBold());
    EXPECT_TRUE(cells.FindCell(3, 7)->GetFontBold());
    EXPECT_EQ(cells.FindCell(3, 7)->GetBorderColorIndex(2), 1);
    EXPECT_FALSE(cells.FindCell(4, 0)->GetFontBold());
    // Cell (3, 100) was never written, so its bold can come only from row 3. Asking for it stores
    // nothing, which is why the count below is still 3.
    EXPECT_TRUE(cells.GetCell(3, 100)->GetFontBold());
    EXPECT_EQ(cells.Count(), 3);  // no cell was created for the format

    sheet.Columns().GetColumn(0)->SetFontItalic(true);
    EXPECT_TRUE(cells.FindCell(4, 0)->GetFontItalic());
    EXPECT_FALSE(cells.FindCell(3, 7)->GetFontItalic());
}

TEST_F(RowsTest, InsertRowsMovesCellsRowsAndAreasDown) {
    cells.GetCell(40, 0)->SetValue(40.0);
    cells.GetCell(33, 0)->SetValue(33.0);
    // 65534 + 4 is past the last row, 65535, so this cell must be dropped rather than wrapped to a
    // low row.
    cells.GetCell(65534, 0)->SetValue(1.0);
    cells.GetCell(40, 3)->SetHyperlink(u"http://example.org");
    // This area straddles the insertion point: its top row 30 stays and its bottom row 35 becomes
    // 39, so it grows. The area on row 50 lies wholly below and moves to 54 at its old size.
    AddMerged(sheet, 30, 35, 1, 2);
    AddMerged(sheet, 50, 50, 1, 2);
    TRange& named = sheet.Ranges().Add();
    named.SetName(u"Data");
    named.AddRect(36, 40, 0, 3);
    rows.GetRow(40)->SetHeight(30);
    rows.GetRow(34)->SetHeight(20);

    sheet.InsertRows(33, 4);

    EXPECT_EQ(ValueAt(44, 0), 40);
    EXPECT_EQ(ValueAt(33, 0), 33);
    EXPECT_EQ(cells.FindCell(40, 0).Expired(), true);
    EXPECT_EQ(cells.FindCell(65534, 0).Expired(), true);
    EXPECT_EQ(cells.FindCell(44, 3)->GetHyperlink(), u"http://example.org");
    for (int r = 34; r <= 37; ++r) {
        // Row 34 had its own height, but that record moved to 38, so the inserted rows 34..37
        // start with no row records.
        EXPECT_EQ(rows.FindItem(r).Expired(), true) << r;
        for (int c : {0, 3}) EXPECT_EQ(cells.FindCell(r, c).Expired(), true);  // the merged area keeps cells in 1..2
    }
    EXPECT_DOUBLE_EQ(rows.FindItem(44)->Height(), 30);
    EXPECT_DOUBLE_EQ(rows.FindItem(38)->Height(), 20);
    EXPECT_EQ(rows.FindItem(40).Expired(), true);
    EXPECT_EQ(MergedAreas(sheet), (Areas{{30, 39, 1, 2}, {54, 54, 1, 2}}));
    EXPECT_TRUE(IsMergedCell(book, cells.FindCell(54, 1)));
    EXPECT_FALSE(IsMergedCell(book, cells.FindCell(50, 1)));
    // Both ends of the named range, 36 and 40, lie after row 33, so it shifts by 4 and keeps its
    // size.
    EXPECT_EQ(named.GetRect(0).Row1, 40);
    EXPECT_EQ(named.GetRect(0).Row2, 44);
    ExpectUniquePositions(sheet);

    sheet.InsertRows(10, 0);
    EXPECT_EQ(ValueAt(44, 0), 40);
}

TEST_F(RowsTest, NegativeCountReplacesTheRowsAboveWhole) {
    for (int r = 30; r <= 40; ++r) {
        for (int c = 0; c < 3; ++c) cells.GetCell(r, c)->SetValue(r * 10.0 + c);
    }
    // Row 34, which lands on row 31, has nothing in column 9. The cell vanishes only if the old
    // row is cleared whole, not just where a new cell lands.
    cells.GetCell(31, 9)->SetValue(-1.0);  // only in a row that is overwritten
    rows.GetRow(31)->SetHeight(25);
    rows.GetRow(34)->SetHeight(40);
    rows.GetRow(34)->MarkHidden(true);
    rows.GetRow(34)->IncOutlineLevel();
    rows.GetRow(34)->IncOutlineLevel();
    rows.GetRow(35)->SetFontBold(true);
    AddMerged(sheet, 31, 31, 0, 1);   // overwritten
    AddMerged(sheet, 34, 34, 0, 1);   // moves onto row 31
    AddMerged(sheet, 37, 38, 1, 2);   // moves onto rows 34..35

    sheet.InsertRows(33, -3);  // rows 34.. move up by 3; rows 31..33 are replaced

    for (int r = 31; r <= 37; ++r) {
        // Each value encodes its first position, so row 31 must now hold 340, 341 and 342 from row
        // 34.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(ValueAt(r, c), (r + 3) * 10.0 + c) << r << "," << c;
    }
    EXPECT_EQ(ValueAt(30, 0), 300);
    EXPECT_EQ(cells.FindCell(31, 9).Expired(), true);
    for (int r = 38; r <= 40; ++r) EXPECT_EQ(cells.FindCell(r, 0).Expired(), true);

    // Row 34 moved onto 31 whole: height, hidden flag and outline level.
    auto moved = rows.FindItem(31);
    ASSERT_FALSE(moved.Expired());
    EXPECT_DOUBLE_EQ(moved->Height(), 40);
    EXPECT_TRUE(moved->Hidden());
    EXPECT_EQ(moved->OutlineLevel(), 2);
    EXPECT_TRUE(rows.FindItem(32)->GetFontBold());
    EXPECT_EQ(rows.FindItem(34).Expired(), true);

    // The overwritten area and the one that lands on row 31 have equal bounds. MergedAreas fails
    // on a repeated rectangle, so a leftover of the old area would show.
    EXPECT_EQ(MergedAreas(sheet), (Areas{{31, 31, 0, 1}, {34, 35, 1, 2}}));
    for (int c = 0; c <= 1; ++c) EXPECT_TRUE(IsMergedCell(book, cells.FindCell(31, c)));
    EXPECT_TRUE(IsMergedCell(book, cells.FindCell(35, 2)));
    EXPECT_FALSE(IsMergedCell(book, cells.FindCell(34, 0)));
    ExpectUniquePositions(sheet);
}

TEST_F(RowsTest, NotHiddenRowMovedOntoAHiddenOneShowsIt) {
    rows.GetRow(5)->MarkHidden(true);
    rows.GetRow(6)->SetHeight(20);
    // Row 5 moves to 4 and takes its hidden flag along; row 6 moves to 5, where the old flag must
    // not survive.
    sheet.InsertRows(4, -1);
    EXPECT_FALSE(rows.FindItem(5)->Hidden());
    EXPECT_DOUBLE_EQ(rows.FindItem(5)->Height(), 20);
    EXPECT_TRUE(rows.FindItem(4)->Hidden());
    EXPECT_EQ(rows.Count(), 2);
}

TEST_F(RowsTest, ExtremeCountsAndDestinationsPushEverythingOffTheSheet) {
    const int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    cells.GetCell(3, 0)->SetValue(3.0);
    cells.GetCell(9, 0)->SetValue(9.0);
    rows.GetRow(9)->SetHeight(30);
    // 9 + kMax does not fit in an int, so the destination must be worked out without overflow for
    // the row to count as past the end.
    sheet.InsertRows(5, kMax);
    EXPECT_EQ(ValueAt(3, 0), 3);
    EXPECT_EQ(cells.Count(), 1);
    EXPECT_EQ(rows.Count(), 0);

    cells.GetCell(9, 0)->SetValue(9.0);
    // kMin has no positive counterpart in an int, so it cannot simply be negated.
    sheet.InsertRows(5, kMin);  // rows 6.. leave the top; rows 0..5 are not touched
    EXPECT_EQ(ValueAt(3, 0), 3);
    EXPECT_EQ(cells.Count(), 1);

    cells.GetCell(9, 0)->SetValue(9.0);
    // Here the seventh argument is true and the cell at (9, 0) goes. The next two calls pass false
    // and leave row 3 in place, though their destinations are off the sheet too.
    sheet.MoveCells(9, 9, 0, 0, kMin, kMax, true, true);
    sheet.MoveCells(3, 3, 0, 0, kMax, kMin, false, true);
    sheet.MoveRows(3, 3, kMin, false);
    EXPECT_EQ(ValueAt(3, 0), 3);
    EXPECT_EQ(cells.Count(), 1);
}

TEST_F(RowsTest, LastRowHasNothingAfterIt) {
    cells.GetCell(0, 0)->SetValue(1.0);
    sheet.InsertRows(65535, 3);
    EXPECT_EQ(ValueAt(0, 0), 1);
}

}  // namespace
}  // namespace xls

namespace xls {
namespace {

using CommentRowsTest = SheetTest;

// A comment annotates its cell: when the cell's row moves, the comment goes
// with it, and what the move overwrites or pushes off the sheet is dropped with
// the cells there.
TEST_F(CommentRowsTest, CommentsStayWithTheirCellsWhenRowsMove) {
    struct Note {
        int row, col;
        const char16_t* text;
    };
    for (const Note& n : {Note{5, 1, u"above"}, Note{40, 2, u"below"}, Note{65534, 0, u"last"}}) {
        // Cell and comment get the same text, so the loop after the move can match each comment to
        // its cell.
        cells.GetCell(n.row, n.col)->SetValue(std::u16string(n.text));
        sheet.Comments().GetComment(static_cast<std::uint16_t>(n.row), static_cast<std::uint16_t>(n.col))->SetText(n.text);
    }
    // These handles are taken before the move on purpose: they show which ones survive it.
    auto heldBefore = sheet.Comments().GetComment(5, 1);
    auto last = sheet.Comments().GetComment(65534, 0);
    auto below = sheet.Comments().GetComment(40, 2);
    below->SetAuthor(u"Engineer");
    below->SetRichFormat("1-5(style:b;);");
    below->SetWidth(200);
    below->SetHeight(90);

    sheet.InsertRows(33, 4);

    // Each comment is where its cell now is; the one whose row left the sheet
    // is gone with the cell.
    TCellComments& notes = sheet.Comments();
    ASSERT_EQ(notes.Count(), 2);
    for (int i = 0; i < notes.Count(); ++i) {
        auto note = notes.Get(i);
        auto cell = cells.FindCell(note->Row(), note->Col());
        ASSERT_FALSE(cell.Expired()) << note->Row();
        EXPECT_EQ(cell->Value().AsWide(), note->GetText());
    }
    EXPECT_EQ(notes.Get(0)->Row(), 5);
    auto moved = notes.Get(1);
    EXPECT_TRUE(moved == below);  // the same comment, re-keyed in place
    EXPECT_EQ(moved->Row(), 44);
    EXPECT_EQ(moved->Col(), 2);
    EXPECT_EQ(moved->GetAuthor(), u"Engineer");
    EXPECT_EQ(moved->GetRichFormat(), "1-5(style:b;);");
    EXPECT_EQ(moved->GetWidth(), 200);
    EXPECT_EQ(moved->GetHeight(), 90);
    EXPECT_TRUE(sheet.Comments().GetComment(44, 2) == below);

    // A handle taken before the move still reaches its comment; the handle of
    // the comment that left the sheet is stale.
    heldBefore->SetText(u"after");
    EXPECT_EQ(notes.Get(0)->GetText(), u"after");
    EXPECT_THROW(last->GetText(), EStaleXLSItem);

    // Count 0 moves nothing.
    sheet.InsertRows(10, 0);
    EXPECT_EQ(notes.Get(1)->Row(), 44);

    // Rows move up by 3: the comment on a replaced row goes with that row's
    // cells, the one on a moved row lands on the cell's new row.
    auto replaced = sheet.Comments().GetComment(39, 2);
    replaced->SetText(u"replaced");
    // Rows from 41 on move up by 3, so the comment on 44 lands on 41, and rows 38..40, with the
    // comment on 39, are replaced.
    sheet.InsertRows(40, -3);
    TCellComments& after = sheet.Comments();
    ASSERT_EQ(after.Count(), 2);
    EXPECT_EQ(after.Get(0)->Row(), 5);
    EXPECT_EQ(after.Get(1)->Row(), 41);
    EXPECT_EQ(after.Get(1)->GetText(), u"below");
    EXPECT_TRUE(replaced.Expired());
    EXPECT_EQ(cells.FindCell(41, 2)->Value().AsWide(), u"below");
    // GetComment gives a handle for the vacated position too; Stored tells that no comment is kept
    // there.
    EXPECT_EQ(after.GetComment(44, 2)->Stored(), false);
}

}  // namespace
}  // namespace xls
