/*
 * Checks the sheet list of a workbook and what belongs to a sheet: names, positions, copying, the
 * used range, page setup, pictures and clearing. The tests go through book.Sheets() and the
 * fixture's first sheet, and expect a refused call to leave the list as it was. The copy test is
 * the widest: it fills a source sheet, compares the copy with it, then changes the copy and reads
 * the source again. Sheets of one workbook share its format tables but must not share their
 * contents.
 */
#include <string>

#include "platform/base/text.h"
#include "workbook/common/errors.h"
#include "workbook/model/images.h"
#include "workbook/tests/model/sheet_fixture.h"

namespace xls {
namespace {

using kvtest::SheetTest;
using kvtest::IsMergedCell;
using SheetsTest = SheetTest;

// Tries to add a sheet and returns the error code, or 0 when the name is accepted. An accepted
// name leaves a new sheet behind, so calls build on each other. The message is checked here too,
// so callers compare only codes.
int NameError(TSheets& sheets, const std::u16string& name) {
    try {
        sheets.AddSheet(name);
    } catch (const EXLSError& e) {
        const std::string expected = e.Code() == 6 ? "Invalid or duplicated sheet name."
                                                   : "Sheet name must have a length 1..255.";
        EXPECT_EQ(e.what(), expected);
        return e.Code();
    }
    return 0;
}

TEST_F(SheetsTest, NewWorkbookNamesItsSheets) {
    TWorkbook three(3);
    ASSERT_EQ(three.Sheets().Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(three.Sheets().GetSheet(i).Index(), i);
        // The digit is made by adding i to '1', which works for up to nine sheets.
        EXPECT_EQ(three.Sheets().GetSheet(i).Name(), u"Sheet" + std::u16string(1, static_cast<char16_t>(u'1' + i)));
    }
}

TEST_F(SheetsTest, NameChecks) {
    TWorkbook three(3);
    TSheets& sheets = three.Sheets();
    struct Case {
        std::u16string name;
        int code;
    } cases[] = {
        {u"Sheet1", 6}, {u" ", 6}, {u"\t \x01", 6}, {u"", 7}, {std::u16string(255, u'n'), 0},
        {std::u16string(256, u'm'), 7}, {u"sheet1", 0}, {u"Расчёт", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(NameError(sheets, c.name), c.code) << plat::Utf16ToUtf8(c.name);
    // Three sheets from the constructor plus the three accepted names: 255 characters, "sheet1"
    // and the Cyrillic one.
    EXPECT_EQ(sheets.Count(), 6);

    TSheet& first = sheets.GetSheet(0);
    EXPECT_THROW(first.SetName(u"Sheet1"), EXLSError);  // its own name counts as used
    first.SetName(u"P_1");
    // Renaming keeps the same sheet object, and the old name stops finding it.
    EXPECT_EQ(sheets.FindSheet(u"P_1"), &first);
    EXPECT_EQ(sheets.FindSheet(u"Sheet1"), nullptr);
}

TEST_F(SheetsTest, IndexOutsideTheSheetsRaisesTheRangeError) {
    // With one sheet, 1 is the first index past the end.
    for (int index : {1, -1}) {
        try {
            book.Sheets().GetSheet(index);
            FAIL();
        } catch (const plat::ERangeError& e) {
            EXPECT_EQ(std::string(e.what()), "List index (" + std::to_string(index) + ") out of bounds !");
        }
    }
}

TEST_F(SheetsTest, CopySheetInsertsAtThePositionAndChecksFirst) {
    TSheets& sheets = book.Sheets();
    sheets.CopySheet(0, 1, u"P_1");
    // The second copy also goes in at 1 and pushes P_1 to 2, so the indexes must be renumbered.
    // The first call shows that a position equal to Count, then 1, is allowed and appends.
    sheets.CopySheet(0, 1, u"P_2");
    ASSERT_EQ(sheets.Count(), 3);
    EXPECT_EQ(sheets.GetSheet(1).Name(), u"P_2");
    EXPECT_EQ(sheets.GetSheet(2).Name(), u"P_1");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sheets.GetSheet(i).Index(), i);

    EXPECT_THROW(sheets.CopySheet(0, 1, u"P_1"), EXLSError);
    // The source index and the target position fail with different types: 3 names no sheet, while
    // 4 and -1 are no place in a list of three. P_3 must not stay behind as a used name after
    // these failures.
    EXPECT_THROW(sheets.CopySheet(3, 1, u"P_3"), plat::ERangeError);
    EXPECT_THROW(sheets.CopySheet(0, 4, u"P_3"), plat::EListError);
    EXPECT_THROW(sheets.CopySheet(0, -1, u"P_3"), plat::EListError);
    EXPECT_EQ(sheets.Count(), 3);
    EXPECT_EQ(sheets.FindSheet(u"P_3"), nullptr);
}

TEST_F(SheetsTest, CopiedSheetIsIndependentOfItsSource) {
    cells.GetCell(1, 1)->SetValue(5.0);
    cells.GetCell(1, 1)->SetBorderStyle(4, 2);
    cells.GetCell(2, 2)->SetFormula("B2*2");
    rows.GetRow(1)->SetHeight(30);
    rows.GetRow(1)->IncOutlineLevel();
    rows.GetRow(4)->MarkHidden(true);
    sheet.Columns().GetColumn(1)->SetWidth(20);
    // Ranges keep their order of adding: the merged area is range 0 and "Results" is range 1, and
    // the copy is read by the same numbers.
    AddMerged(sheet, 3, 3, 0, 2);
    TRange& named = sheet.Ranges().Add();
    named.SetName(u"Results");
    named.AddRect(1, 2, 1, 2);
    sheet.PageSetup().Portrait = false;
    sheet.PageSetup().PrintArea.AddRect(0, 10, 0, 5);
    sheet.PageSetup().HeaderCenter = u"Crossings";
    sheet.PageBreaks().Add(20, 0);
    sheet.Images().Add("logo.png", 0, 0, 2, 3);
    const std::string picture("\x89PNG-bytes", 10);
    sheet.Images().AddFromStream(picture, 0, picture.size(), 4, 5, 1, 2, 30, 40);
    sheet.ShowGridLines = false;
    sheet.Zoom = 80;
    sheet.FrozenRows = 2;
    sheet.Visible = false;

    book.Sheets().CopySheet(0, 1, u"Copy");
    TSheet& copy = book.Sheets().GetSheet(1);

    // The copy has everything...
    EXPECT_EQ(ValueAt(copy, 1, 1), 5);
    EXPECT_EQ(copy.Cells().FindCell(1, 1)->GetBorderStyle(2), 2);
    EXPECT_EQ(copy.Cells().FindCell(2, 2)->GetFormula(), "B2*2");
    EXPECT_DOUBLE_EQ(copy.Rows().FindItem(1)->Height(), 30);
    // The source row was given level 1 above, so 0 shows that the level was left out while height
    // and hidden flag came along.
    EXPECT_EQ(copy.Rows().FindItem(1)->OutlineLevel(), 0);  // outline levels stay behind
    EXPECT_TRUE(copy.Rows().FindItem(4)->Hidden());
    EXPECT_DOUBLE_EQ(copy.Columns().FindItem(1)->Width(), 20);
    EXPECT_EQ(MergedAreas(copy), (std::set<std::tuple<int, int, int, int>>{{3, 3, 0, 2}}));
    EXPECT_TRUE(IsMergedCell(book, copy.Cells().FindCell(3, 1)));
    ASSERT_EQ(copy.Ranges().Count(), 2);
    EXPECT_EQ(copy.Ranges().Get(1).Name(), u"Results");
    EXPECT_FALSE(copy.PageSetup().Portrait);
    EXPECT_EQ(copy.PageSetup().PrintArea.GetRect(0).Row2, 10);
    EXPECT_EQ(copy.PageSetup().HeaderCenter, u"Crossings");
    EXPECT_EQ(copy.PageBreaks().Count(), 1);
    ASSERT_EQ(copy.Images().Count(), 2);
    EXPECT_EQ(copy.Images().Get(0).FileName, "logo.png");
    EXPECT_EQ(copy.Images().Get(1).Data, picture);
    EXPECT_EQ(copy.Images().Get(1).Height, 40);
    EXPECT_FALSE(copy.ShowGridLines);
    EXPECT_EQ(copy.Zoom, 80);
    EXPECT_EQ(copy.FrozenRows, 2);
    // The source was hidden before copying, so true here is the copy's own state.
    EXPECT_TRUE(copy.Visible);  // not copied

    // ...and changing it leaves the source alone.
    copy.Cells().GetCell(1, 1)->SetValue(6.0);
    // Both cells take their format from the workbook's one XF table, so bold must give the copy's
    // cell another entry and not alter the one the source uses.
    copy.Cells().GetCell(1, 1)->SetFontBold(true);
    copy.Rows().GetRow(1)->SetHeight(10);
    copy.Columns().GetColumn(1)->SetWidth(3);
    copy.Ranges().Get(0).SetRect(0, 7, 7, 0, 2);
    copy.Ranges().Get(1).AddRect(9, 9, 9, 9);
    copy.PageSetup().PrintArea.SetRect(0, 0, 1, 0, 1);
    copy.PageSetup().HeaderCenter = u"x";
    copy.Images().Get(0).Col1 = 9;
    // The bytes are changed in place through Data, so a copy that shared them with its source
    // would spoil the source's picture, which is compared last.
    copy.Images().Get(1).Data->assign("other");
    copy.InsertRows(0, 5);

    EXPECT_EQ(ValueAt(1, 1), 5);
    EXPECT_FALSE(cells.FindCell(1, 1)->GetFontBold());
    EXPECT_DOUBLE_EQ(rows.FindItem(1)->Height(), 30);
    EXPECT_DOUBLE_EQ(sheet.Columns().FindItem(1)->Width(), 20);
    EXPECT_EQ(MergedAreas(sheet), (std::set<std::tuple<int, int, int, int>>{{3, 3, 0, 2}}));
    EXPECT_EQ(sheet.Ranges().Get(1).Count(), 1);
    EXPECT_EQ(sheet.PageSetup().PrintArea.GetRect(0).Row2, 10);
    EXPECT_EQ(sheet.PageSetup().HeaderCenter, u"Crossings");
    EXPECT_EQ(sheet.Images().Get(0).Col1, 0);
    EXPECT_EQ(sheet.Images().Get(1).Data, picture);
}

TEST_F(SheetsTest, UsedRangeSpansTheStoredCells) {
    TRangeRect rect;
    // An empty sheet has no used range, and the call reports that by returning false.
    EXPECT_FALSE(sheet.GetUsedRange(rect));
    cells.GetCell(5, 2)->SetValue(1.0);
    cells.GetCell(1, 7)->SetValue(1.0);
    // The rectangle joins the extremes of the two cells: rows 1..5 and columns 2..7, though no
    // cell sits at its corners.
    ASSERT_TRUE(sheet.GetUsedRange(rect));
    EXPECT_EQ(rect.Row1, 1);
    EXPECT_EQ(rect.Row2, 5);
    EXPECT_EQ(rect.Col1, 2);
    EXPECT_EQ(rect.Col2, 7);
}

TEST_F(SheetsTest, RangeNamesPageSetupDefaultsAndPictureBounds) {
    TRange& range = sheet.Ranges().Add();
    try {
        range.SetName(u"my range");
        FAIL();
    } catch (const EXLSError& e) {
        EXPECT_EQ(e.Code(), 11);
        EXPECT_STREQ(e.what(), "Invalid range name: my range.");
    }
    range.SetName(u"my_range");
    EXPECT_EQ(range.Name(), u"my_range");

    const TPageSetup& setup = sheet.PageSetup();
    EXPECT_EQ(setup.Scale, 100);
    EXPECT_TRUE(setup.Portrait);
    EXPECT_TRUE(setup.PrintArea.IsEmpty());
    EXPECT_EQ(setup.TitleRow1, -1);
    EXPECT_EQ(setup.TitleCol2, -1);
    EXPECT_DOUBLE_EQ(setup.LeftMargin, 0.8);

    const std::string data = "0123456789";
    // Offset 2 and size 3 take the characters "234" out of the ten.
    TXLSImage& image = sheet.Images().AddFromStream(data, 2, 3, 1, 1, 0, 0, 0, 0);
    EXPECT_EQ(image.Data, "234");
    EXPECT_EQ(image.Col2, -1);
    // 8 + 3 = 11 runs past the 10 bytes. The next call asks for no bytes, but its offset 11 is
    // itself past the end. Neither may leave an image behind.
    EXPECT_THROW(sheet.Images().AddFromStream(data, 8, 3, 1, 1, 0, 0, 0, 0), EXLSError);
    EXPECT_THROW(sheet.Images().AddFromStream(data, 11, 0, 1, 1, 0, 0, 0, 0), EXLSError);
    EXPECT_EQ(sheet.Images().Count(), 1);
}

TEST_F(SheetsTest, ClearLeavesNoSheetsAndFreshTables) {
    cells.GetCell(0, 0)->SetFontBold(true);
    // Bold adds a second font beside the default one; Clear must bring the table back to that
    // single entry.
    EXPECT_EQ(book.Fonts().Count(), 2);
    book.LinkTable().FindOrAddDocument(u"other.xls");
    const int documents = book.LinkTable().DocumentCount();
    book.SetLoadState(2);
    // The fixture's sheet, cells and rows refer to a sheet that the workbook no longer lists after
    // this, so the test goes on through book alone. The load state is the one value here that
    // Clear keeps.
    book.Clear();
    EXPECT_EQ(book.Sheets().Count(), 0);
    EXPECT_EQ(book.Fonts().Count(), 1);
    EXPECT_EQ(book.XFs().Count(), 1);
    EXPECT_EQ(book.LoadState(), 2);
    EXPECT_LT(book.LinkTable().DocumentCount(), documents);
    book.Sheets().AddSheet(u"Again");
    EXPECT_EQ(book.Sheets().GetSheet(0).Index(), 0);
}

}  // namespace
}  // namespace xls
