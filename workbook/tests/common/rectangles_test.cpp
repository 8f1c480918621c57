/*
 * Tests the addressing layer: column letters, the parsing of cell and area references, packed cell
 * coordinates, and rectangle lists that are shifted when areas are copied or rows are inserted and
 * deleted. Names are checked against xlrd through an outside script, then odd spellings are pinned
 * by tables. Rows and columns count from zero, both bounds of a rectangle are included, and the
 * sheet ends at row 65535 and column 255, where shifted rectangles are cut or dropped.
 */
#include <sstream>
#include <vector>

#include "platform/base/exceptions.h"
#include "tools/testsupport/testsupport.h"
#include "workbook/common/rectangles.h"
#include "workbook/tests/fixture.h"

namespace xls {
namespace {

using kvtest::XlsTest;
using Addressing = XlsTest;

// The script prints one item per line, led by its kind; the branches below read the fields that
// belong to that kind.
TEST_F(Addressing, ColumnLettersAndCellNamesAgreeWithXlrd) {
    KV_REQUIRE_PYTHON_MODULE("xlrd");
    // The examples of cell and area references, as (row, col) and (r1, r2, c1, c2).
    auto result = kvtest::RunOracle("xls_addresses.py", {"2,1", "0,0", "4,27", "65535,255", "0,4,0,2", "1,1,1,1",
                                                         "0,65535,3,255", "9,15,25,26"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream in(result.out);
    std::string kind;
    int columns = 0, cells = 0, ranges = 0;
    while (in >> kind) {
        if (kind == "col") {
            int c = 0;
            std::string letters;
            in >> c >> letters;
            EXPECT_EQ(ColIndexToLetters(c), letters);
            int back = -1;
            EXPECT_TRUE(ColLettersToIndex(letters, back));
            EXPECT_EQ(back, c);
            std::string lower = letters;
            for (char& ch : lower) ch = static_cast<char>(ch - 'A' + 'a');
            EXPECT_TRUE(ColLettersToIndex(lower, back));
            EXPECT_EQ(back, c) << lower;
            ++columns;
        } else if (kind == "cell") {
            int r = 0, c = 0;
            std::string name, absName;
            in >> r >> c >> name >> absName;
            TCellRef ref;
            ASSERT_TRUE(ParseCellRef(name, ref)) << name;
            EXPECT_EQ(ref.Row, r);
            EXPECT_EQ(ref.Col, c);
            EXPECT_EQ(ref.Flags, 0);
            ASSERT_TRUE(ParseCellRef(absName, ref)) << absName;
            EXPECT_EQ(ref.Row, r);
            EXPECT_EQ(ref.Col, c);
            // Bit 1 marks an absolute column and bit 2 an absolute row, so a name with both "$"
            // signs gives 3.
            EXPECT_EQ(ref.Flags, 3);
            ++cells;
        } else if (kind == "range") {
            int r1 = 0, r2 = 0, c1 = 0, c2 = 0;
            std::string name;
            in >> r1 >> r2 >> c1 >> c2 >> name;
            TRangeRect rect;
            ASSERT_TRUE(ParseAreaRef(name, rect)) << name;
            // The first corner's flags take the low two bits and the second corner's the next two:
            // 3 + 3 * 4 = 15.
            EXPECT_EQ(rect, (TRangeRect{static_cast<std::uint16_t>(r1), static_cast<std::uint16_t>(r2),
                                        static_cast<std::uint8_t>(c1), static_cast<std::uint8_t>(c2), 15}))
                << name;
            ++ranges;
        }
    }
    // The counts catch output that stops early, which the loop alone would accept. Four arguments
    // have two numbers and four have four, hence 4 cells and 4 ranges.
    EXPECT_EQ(columns, 256);
    EXPECT_EQ(cells, 4);
    EXPECT_EQ(ranges, 4);
}

// One and two letters make 26 + 26 * 26 = 702 names, indexes 0 to 701, so 702 is the first with
// three letters. The conversion to letters does not stop at the sheet's last column.
TEST_F(Addressing, ColumnLettersBeyondTheSheetAndMalformedLetters) {
    EXPECT_EQ(ColIndexToLetters(701), "ZZ");
    EXPECT_EQ(ColIndexToLetters(702), "AAA");
    int col = -1;
    for (const char* bad : {"", "A1", "Ä", "A B", "$A"}) EXPECT_FALSE(ColLettersToIndex(bad, col)) << bad;
    EXPECT_FALSE(ColLettersToIndex("ZZZZZZZZZZZZZZZZ", col));  // would overflow
}

TEST_F(Addressing, CellReferences) {
    struct Case {
        const char* text;
        bool ok;
        int row, col, flags;
    };
    // The row in the text counts from one and the result from zero, so "b3" is row 2, column 1.
    // Values are cut to their field, not refused: "A0" gives -1, kept as 65535, and "IW" is index
    // 256, whose low 8 bits are 0.
    const Case cases[] = {
        {"$B$3", true, 2, 1, 3}, {"b3", true, 2, 1, 0},      {"B$3", true, 2, 1, 2},     {"$b3", true, 2, 1, 1},
        {"3", false, 0, 0, 0},   {"B", false, 0, 0, 0},      {"A$", false, 0, 0, 0},     {"", false, 0, 0, 0},
        {"A1B", false, 0, 0, 0}, {"A 7", true, 6, 0, 0},     {"A0", true, 65535, 0, 0},  {"IW1", true, 0, 0, 0},
        {"A$$10", true, 15, 0, 2},  // hexadecimal row after "$", as the integer conversion reads it
        {"A0x10", true, 15, 0, 0},  {"A99999999999", false, 0, 0, 0},
        {"A-2147483648", true, 65535, 0, 0},  // the smallest integer, less one, kept in 16 bits
    };
    for (const Case& c : cases) {
        TCellRef ref;
        ASSERT_EQ(ParseCellRef(c.text, ref), c.ok) << c.text;
        // For refused text only the return value counts; the zeros in those table rows are
        // fillers.
        if (!c.ok) continue;
        EXPECT_EQ(ref.Row, c.row) << c.text;
        EXPECT_EQ(ref.Col, c.col) << c.text;
        EXPECT_EQ(ref.Flags, c.flags) << c.text;
    }
}

TEST_F(Addressing, AreaReferences) {
    TRangeRect r;
    ASSERT_TRUE(ParseAreaRef("A1:C5", r));
    EXPECT_EQ(r, (TRangeRect{0, 4, 0, 2, 0}));
    ASSERT_TRUE(ParseAreaRef("$A$1:C5", r));
    EXPECT_EQ(r.Flags, 3);
    ASSERT_TRUE(ParseAreaRef("A1:$C$5", r));
    EXPECT_EQ(r.Flags, 12);
    // The corners stay in the order they were written, so the first row can be greater than the
    // last.
    ASSERT_TRUE(ParseAreaRef("C5:A1", r));
    EXPECT_EQ(r, (TRangeRect{4, 0, 2, 0, 0}));
    // A single cell fills both corners, flags included: 1 for the absolute column, and 1 * 4 for
    // the second corner, make 5.
    ASSERT_TRUE(ParseAreaRef("$B2", r));
    EXPECT_EQ(r, (TRangeRect{1, 1, 1, 1, 5}));
    for (const char* bad : {"A1:", ":A1", "A1:B", "A1:B2:C3", "x"}) EXPECT_FALSE(ParseAreaRef(bad, r)) << bad;
}

TEST_F(Addressing, CellCoordsPackRowAndColumn) {
    TCellCoords a, b;
    EXPECT_EQ(a.Add(65535, 255), 0);
    EXPECT_EQ(a.Add(3, 7), 1);
    // The column sits in the upper 16 bits and the row in the lower 16, so row 3, column 7 becomes
    // 0x00070003.
    EXPECT_EQ(a.GetItem(0), 0x00FFFFFFu);
    EXPECT_EQ(a.GetItem(1), 0x00070003u);
    EXPECT_THROW(a.GetItem(2), plat::EListError);
    EXPECT_THROW(a.GetItem(-1), plat::EListError);
    b.Add(1, 1);
    b.AppendFrom(a);
    ASSERT_EQ(b.Count(), 3);
    EXPECT_EQ(b.GetItem(2), 0x00070003u);
    // Appending a list to itself must double it once, from 3 to 6; a loop that read the growing
    // count again would never end.
    b.AppendFrom(b);
    EXPECT_EQ(b.Count(), 6);
}

// Copies the list in its order, so that one comparison covers count, order, bounds and flags.
std::vector<TRangeRect> All(const TRangeRects& rects) {
    std::vector<TRangeRect> out;
    for (int i = 0; i < rects.Count(); ++i) out.push_back(rects.GetRect(i));
    return out;
}

TEST_F(Addressing, RangeRectsListOperations) {
    TRangeRects rects;
    EXPECT_EQ(rects.AddRect(1, 2, 3, 4), 0);
    EXPECT_EQ(rects.AddRectCopy(TRangeRect{5, 6, 7, 8, 9}), 1);
    // SetRect replaces the four bounds and leaves the flags, hence the 9 that remains below.
    rects.SetRect(1, 10, 11, 12, 13);
    EXPECT_EQ(rects.GetRect(1), (TRangeRect{10, 11, 12, 13, 9}));
    EXPECT_THROW(rects.GetRect(2), plat::EListError);
    EXPECT_THROW(rects.SetRect(-1, 0, 0, 0, 0), plat::EListError);
    // Deleting outside the list does nothing, whereas reading or setting there throws.
    rects.Delete(5);
    rects.Delete(-1);
    EXPECT_EQ(rects.Count(), 2);
    TRangeRects other;
    other.AddAll(rects);
    other.AddAll(other);
    EXPECT_EQ(other.Count(), 4);
    other.Delete(0);
    EXPECT_EQ(other.GetRect(0), (TRangeRect{10, 11, 12, 13, 9}));
}

TEST_F(Addressing, OffsetAreaCopiesOrMovesTheRectanglesInsideTheSource) {
    TRangeRects rects;
    rects.AddRect(2, 3, 1, 2);      // inside rows 2..5, columns 0..9
    rects.AddRect(4, 6, 1, 1);      // reaches out of the source rows
    rects.AddRect(5, 5, 6, 9);      // inside; reaches past column 255 after the shift: cut
    rects.AddRect(2, 2, 8, 8);      // inside; starts beyond column 255 after the shift: skipped
    TRangeRects copy;
    copy.AddAll(rects);
    // The fifth argument is the row where the source's first row lands: 2 goes to 20, so rows
    // shift by 18. Columns shift by 248 here, which takes 6..9 to 254..257, cut to 254..255, and 8
    // to 256, which is off the sheet.
    copy.OffsetArea(2, 5, 0, 9, 20, 248, false);
    // The originals stay in front, and the copies follow with the last source rectangle first.
    EXPECT_EQ(All(copy), (std::vector<TRangeRect>{{2, 3, 1, 2, 0},
                                                  {4, 6, 1, 1, 0},
                                                  {5, 5, 6, 9, 0},
                                                  {2, 2, 8, 8, 0},
                                                  {23, 23, 254, 255, 0},
                                                  {20, 21, 249, 250, 0}}));
    TRangeRects skip;
    skip.AddRect(0, 0, 5, 6);  // column 5 + 251 = 256: beyond the sheet
    skip.OffsetArea(0, 0, 0, 9, 0, 251, false);
    EXPECT_EQ(skip.Count(), 1);

    TRangeRects moved;
    moved.AddRectCopy(TRangeRect{10, 12, 0, 1, 3});
    moved.AddRectCopy(TRangeRect{11, 11, 5, 5, 0});
    moved.AddRectCopy(TRangeRect{30, 30, 0, 0, 0});  // outside the source: stays
    // Rows shift by 2 - 10 = -8 and columns by 252. The second rectangle would land in column 257,
    // so the move loses it altogether: neither its old nor its new place remains. The flags of the
    // first, 3, travel with it.
    moved.OffsetArea(10, 12, 0, 5, 2, 252, true);
    EXPECT_EQ(All(moved), (std::vector<TRangeRect>{{2, 4, 252, 253, 3}, {30, 30, 0, 0, 0}}));
    TRangeRects up;
    up.AddRect(3, 8, 0, 0);
    // Rows shift by -2 - 3 = -5, so 3..8 becomes -2..3 and only 0..3 is left.
    up.OffsetArea(3, 8, 0, 0, -2, 0, true);  // first row cut at the top
    EXPECT_EQ(All(up), (std::vector<TRangeRect>{{0, 3, 0, 0, 0}}));
}

TEST_F(Addressing, MoveRectRowsForAnInsertionOfThreeRows) {
    TRangeRects rects;
    rects.AddRect(5, 8, 0, 1);
    rects.AddRect(12, 15, 2, 3);
    rects.AddRect(9, 12, 4, 5);
    rects.AddRect(65530, 65535, 6, 7);
    rects.AddRect(65534, 65535, 8, 9);
    // Rows from 11 on go to 14, a shift of 3. Each bound moves only if it lies in the moved rows:
    // 9..12 grows to 9..15. 65530..65535 is cut at the last row, and 65534..65535 would start at
    // 65537, so it is dropped.
    MoveRectRows(rects, 11, 65535, 14);
    EXPECT_EQ(All(rects), (std::vector<TRangeRect>{
                              {5, 8, 0, 1, 0}, {15, 18, 2, 3, 0}, {9, 15, 4, 5, 0}, {65533, 65535, 6, 7, 0}}));
}

TEST_F(Addressing, MoveRectRowsForADeletionOfFiveRows) {
    // Rows 15..19 deleted: rows from 20 move up to 15.
    TRangeRects rects;
    rects.AddRect(16, 18, 0, 0);  // wholly in the deleted rows: dropped
    rects.AddRect(10, 25, 1, 1);  // spans the deleted rows: shrinks
    rects.AddRect(30, 31, 2, 2);  // below: moves up
    rects.AddRect(1, 2, 3, 3);    // above: stays
    rects.AddRect(12, 16, 4, 4);  // ends inside the deleted rows: cut above them
    // The shift is 15 - 20 = -5. 10..25 keeps its start and ends at 20, while 12..16 ends in a
    // deleted row and is cut to 14, the last row before the gap.
    MoveRectRows(rects, 20, 65535, 15);
    EXPECT_EQ(All(rects),
              (std::vector<TRangeRect>{{10, 20, 1, 1, 0}, {25, 26, 2, 2, 0}, {1, 2, 3, 3, 0}, {12, 14, 4, 4, 0}}));
}

}  // namespace
}  // namespace xls
