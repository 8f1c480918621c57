#include <functional>
#include <map>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "workbook/common/errors.h"
#include "workbook/tests/model/sheet_fixture.h"

namespace xls {
namespace {

using kvtest::SheetTest;
using kvtest::IsMergedCell;
using CellsTest = SheetTest;

// A cell's extras as a value: none when it has none.
std::optional<TCellExtras> ExtrasOf(const TCells& cells, int index) {
    const TCellExtras* extras = cells.ExtrasAt(index);
    return extras ? std::optional<TCellExtras>(*extras) : std::nullopt;
}

TEST_F(CellsTest, ColumnAbove255RaisesAndRowKeepsLow16Bits) {
    try {
        cells.GetCell(0, 256);
        FAIL() << "no error";
    } catch (const EXLSError& e) {
        EXPECT_EQ(e.Code(), 5);
        EXPECT_STREQ(e.what(), "Invalid row or column number.");
    }
    EXPECT_THROW(cells.GetCell(0, -1), EXLSError);
    cells.GetCell(65536, 0)->SetValue(7.0);
    EXPECT_EQ(ValueAt(0, 0), 7.0);
}

TEST_F(CellsTest, PendingCellIsFreedByTheNextMissUnlessSomethingStoredIt) {
    cells.GetCell(1, 1);
    cells.GetCell(2, 2);
    EXPECT_EQ(cells.Count(), 0);
    EXPECT_EQ(cells.FindCell(1, 1).Expired(), true);

    cells.GetCell(3, 3)->SetValue(1.0);
    cells.GetCell(4, 4)->SetValue(2.0);
    EXPECT_EQ(cells.Count(), 2);

    // A default format keeps a cell pending; a border always stores it.
    cells.GetCell(5, 5)->SetFillPattern(0);
    cells.GetCell(6, 6)->SetVAlignment(2);
    EXPECT_EQ(cells.Count(), 2);
    cells.GetCell(7, 7)->SetBorderStyle(7, 1);
    EXPECT_EQ(cells.Count(), 3);
}

TEST_F(CellsTest, SetValueRejectsKindsAndLongStringsAndLeavesTheCellAsItWas) {
    auto cell = cells.GetCell(0, 0);
    cell->SetValue(std::u16string(65535, u'x'));
    EXPECT_EQ(cell->Value().AsWide().size(), 65535u);

    const TCellValue bad[] = {
        TCellValue(),
        TCellValue::Null(),
        TCellValue::OfType(varError, std::int64_t{5}),  // no error value of the format
        TCellValue::OfType(varDispatch, std::monostate{}),
        TCellValue(std::u16string(65536, u'x')),
        TCellValue::AnsiString(std::string(65536, 'x')),
        TCellValue::OfType(varDouble, std::u16string(u"1")),  // payload does not match the kind
        // No infinity or NaN is ever stored in a cell.
        TCellValue(std::numeric_limits<double>::quiet_NaN()),
        TCellValue(-std::numeric_limits<double>::infinity()),
        TCellValue::OfType(varSingle, std::numeric_limits<double>::infinity()),
        TCellValue::Date(std::numeric_limits<double>::quiet_NaN()),
    };
    for (const TCellValue& v : bad) {
        try {
            cell->SetValue(v);
            ADD_FAILURE() << "accepted kind " << v.VarType();
        } catch (const EXLSError& e) {
            EXPECT_EQ(e.Code(), 3);
            EXPECT_STREQ(e.what(), "Invalid cell value or type.");
        }
        EXPECT_EQ(cell->Value().AsWide().size(), 65535u);
    }

    // Every kind a cell holds is accepted.
    const TCellValue good[] = {
        TCellValue(1.5), TCellValue(3), TCellValue(std::int64_t{1} << 40), TCellValue(true),
        TCellValue::Currency(12345), TCellValue::OleStr(u"t"), TCellValue::AnsiString("a"),
        TCellValue::OfType(varSmallint, std::int64_t{-2}), TCellValue::OfType(varSingle, 0.5),
        TCellValue::OfType(varByte, std::int64_t{200}), TCellValue::OfType(varLongWord, std::int64_t{4000000000}),
    };
    for (const TCellValue& v : good) {
        cell->SetValue(v);
        EXPECT_EQ(cell->Value(), v);
    }
}

TEST_F(CellsTest, DateGivesTheDateFormatOnlyToAnUnformattedCell) {
    auto fresh = cells.GetCell(0, 0);
    fresh->SetValue(TCellValue::Date(45000));
    EXPECT_EQ(fresh->GetNumberFormatIndex(), 13);

    auto formatted = cells.GetCell(1, 0);
    formatted->SetNumberFormatIndex(2);
    formatted->SetValue(TCellValue::Date(45000));
    EXPECT_EQ(formatted->GetNumberFormatIndex(), 2);

    // A second date into a date cell keeps whatever format it has.
    fresh->SetNumberFormatIndex(0);
    fresh->SetValue(TCellValue::Date(45001));
    EXPECT_EQ(fresh->GetNumberFormatIndex(), 0);
}

TEST_F(CellsTest, HyperlinkOnAnEmptyCellBecomesItsValue) {
    auto empty = cells.GetCell(0, 0);
    empty->SetHyperlink(u"http://example.org");
    EXPECT_EQ(cells.Count(), 1);
    EXPECT_EQ(empty->Value(), TCellValue(std::u16string(u"http://example.org")));
    EXPECT_EQ(empty->GetHyperlink(), u"http://example.org");
    EXPECT_EQ(empty->GetFontColorIndex(), 5);
    EXPECT_TRUE(empty->GetFontUnderline());

    auto filled = cells.GetCell(1, 0);
    filled->SetValue(std::u16string(u"label"));
    filled->SetHyperlink(u"Sheet1!A1");
    filled->SetHyperlinkKind(4);
    EXPECT_EQ(filled->Value().AsWide(), u"label");
    EXPECT_EQ(filled->GetHyperlinkKind(), 4);
    filled->SetFormula("A1+1");
    EXPECT_EQ(filled->GetFormula(), "A1+1");
    EXPECT_EQ(filled->GetHyperlink(), u"Sheet1!A1");  // tags live side by side
}

// What the reader and the writer see of a cell's formula, hyperlink, runs and
// read date is what the setters left, through the cell and through the list
// alike; once nothing is left the cell has no extras at all.
TEST_F(CellsTest, ExtrasAreWhatTheSettersLeftAndGoWhenNothingIsLeft) {
    // Bytes of every value, the four of the old in-string delimiter among them.
    const std::string binary("\x1E\x01\x00\xFF\x00\xFF\x63\xFF", 8);
    struct Case {
        const char* name;
        std::function<void(TCell&)> set;
        std::function<void(const TCellExtras&)> check;
        std::function<void(TCell&)> clear;
    };
    const Case cases[] = {
        {"formula", [](TCell& c) { c.SetFormula("SUM(A1:A2)"); },
         [](const TCellExtras& x) {
             EXPECT_EQ(x.Formula, "SUM(A1:A2)");
             EXPECT_TRUE(x.HasFormula());
             EXPECT_EQ(x.FormulaText16(), u"SUM(A1:A2)");
             EXPECT_FALSE(x.FormulaTokens.has_value());
         },
         [](TCell& c) { c.SetFormula(""); }},
        // The library code page (1251) has no Japanese: the text keeps them.
        {"formula beyond the code page", [](TCell& c) { c.SetFormulaWide(u"\"\u65E5\u672C\"&A1"); },
         [](const TCellExtras& x) {
             EXPECT_EQ(x.Formula, "\"??\"&A1");
             EXPECT_EQ(x.FormulaWide, u"\"\u65E5\u672C\"&A1");
             EXPECT_EQ(x.FormulaText16(), u"\"\u65E5\u672C\"&A1");
         },
         [](TCell& c) { c.SetFormula(""); }},
        // A formula read that cannot be shown as text, with its records.
        {"kept tokens", [&](TCell& c) { c.SetKeptFormula("", {}, TKeptFormula{binary, "extra", ""}, binary, "table"); },
         [&](const TCellExtras& x) {
             EXPECT_TRUE(x.HasFormula());
             ASSERT_TRUE(x.FormulaTokens.has_value());
             EXPECT_EQ(x.FormulaTokens->Tokens, binary);
             EXPECT_EQ(x.FormulaTokens->Extra, "extra");
             EXPECT_EQ(x.KeptFormula().Tokens, binary);
             EXPECT_EQ(x.ArrayRecord, binary);
             EXPECT_EQ(x.TableRecord, "table");
         },
         [](TCell& c) { c.SetFormula(""); }},
        // U+00FF U+63FF are the old delimiter's bytes in UTF-16.
        {"hyperlink", [](TCell& c) { c.SetHyperlink(u"https://example.org/\u00FF\u63FF"); },
         [](const TCellExtras& x) { EXPECT_EQ(x.Hyperlink, u"https://example.org/\u00FF\u63FF"); },
         [](TCell& c) { c.SetHyperlink(u""); }},
        {"runs read", [&](TCell& c) { c.SetKeptRichFormat("descriptors", TKeptRuns{3, binary}); },
         [&](const TCellExtras& x) {
             EXPECT_EQ(x.RichFormat, "descriptors");
             ASSERT_TRUE(x.KeptRuns.has_value());
             EXPECT_EQ(x.KeptRuns->BaseFont, 3);
             EXPECT_EQ(x.KeptRuns->Runs, binary);
         },
         [](TCell& c) { c.SetValue(u"another text"); }},
        {"date read", [](TCell& c) { c.SetDateFromFile(61.25, false); },
         [](const TCellExtras& x) { EXPECT_EQ(x.DateSerial, (TFileSerial{61.25, false})); },
         [](TCell& c) { c.SetValue(TCellValue::Date(1)); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::shared_ptr<TCell> cell = cells.GetCell(2, 3).Lock();
        cell->SetValue(u"text");
        EXPECT_EQ(cell->Extras(), nullptr);
        k.set(*cell);
        const int index = cells.IndexOfPosition(2, 3);
        ASSERT_NE(cell->Extras(), nullptr);
        EXPECT_EQ(cells.ExtrasAt(index), cell->Extras());
        k.check(*cell->Extras());
        k.clear(*cell);
        EXPECT_EQ(cell->Extras(), nullptr);
        EXPECT_EQ(cells.ExtrasAt(index), nullptr);
    }
    // The getters programs call read the same fields.
    auto cell = cells.GetCell(0, 0);
    cell->SetHyperlink(u"\u00FF\u63FF");
    EXPECT_EQ(cell->GetHyperlink(), u"\u00FF\u63FF");
    cell->SetKeptRichFormat("d", TKeptRuns{1, binary});
    EXPECT_EQ(cell->GetKeptRuns().Runs, binary);
    EXPECT_EQ(cell->GetRichFormat(), "d");
}

// The kinds a cell holds, by whether the writer stores them as plain numbers
// (a date has records of its own).
TEST(CellValueKinds, NumbersAreTheIntegerFloatAndCurrencyKinds) {
    const std::pair<std::uint16_t, bool> kinds[] = {
        {varEmpty, false},    {varSmallint, true}, {varInteger, true}, {varSingle, true},  {varDouble, true},
        {varCurrency, true},  {varDate, false},    {varOleStr, false}, {varError, false},  {varBoolean, false},
        {varShortInt, true},  {varByte, true},     {varWord, true},    {varLongWord, true}, {varInt64, true},
        {varString, false},   {varUString, false},
    };
    for (const auto& [kind, number] : kinds) EXPECT_EQ(IsNumberKind(kind), number) << kind;
}

TEST_F(CellsTest, NewCellTakesTheLookOfItsRowAndColumnAndStaysPending) {
    rows.GetRow(3)->SetFontBold(true);
    sheet.Columns().GetColumn(2)->SetFillPattern(1);
    auto cell = cells.GetCell(3, 2);
    EXPECT_TRUE(cell->GetFontBold());
    EXPECT_EQ(cell->GetFillPattern(), 1);
    EXPECT_EQ(cells.Count(), 0);

    // Only the row formatted: the cell takes the row's look as it is.
    auto rowOnly = cells.GetCell(3, 5);
    EXPECT_EQ(rowOnly->XFIndex(), rows.GetRow(3)->XFIndex());
}

TEST_F(CellsTest, CopyCellsCopiesATemplateRowWithItsMergedArea) {
    for (int c = 1; c <= 9; ++c) {
        auto cell = cells.GetCell(32, c);
        cell->SetValue(static_cast<double>(c));
        cell->SetBorderStyle(4, 1);
    }
    cells.GetCell(32, 4)->SetFormula("B33*2");
    cells.GetCell(32, 5)->SetFontItalic(true);
    AddMerged(sheet, 32, 32, 1, 2);

    sheet.CopyCells(32, 32, 1, 9, 33, 1);
    for (int c = 1; c <= 9; ++c) {
        EXPECT_EQ(ValueAt(33, c), c);
        EXPECT_EQ(cells.FindCell(33, c)->GetBorderStyle(3), 1);
    }
    EXPECT_EQ(cells.FindCell(33, 4)->GetFormula(), "B33*2");
    EXPECT_TRUE(cells.FindCell(33, 5)->GetFontItalic());
    EXPECT_EQ(MergedAreas(sheet), (std::set<std::tuple<int, int, int, int>>{{32, 32, 1, 2}, {33, 33, 1, 2}}));
    EXPECT_TRUE(IsMergedCell(book, cells.FindCell(33, 1)));
    EXPECT_TRUE(IsMergedCell(book, cells.FindCell(33, 2)));
    EXPECT_FALSE(IsMergedCell(book, cells.FindCell(33, 3)));

    // Copying onto the same row again replaces the area instead of stacking a
    // second one on it.
    sheet.CopyCells(32, 32, 1, 9, 33, 1);
    EXPECT_EQ(MergedAreas(sheet).size(), 2u);
    ExpectUniquePositions(sheet);
}

TEST_F(CellsTest, OverlappingCopiesReadEveryCellBeforeOverwritingIt) {
    // Stored out of row order, so the chains start in the middle.
    for (int r : {2, 0, 1}) cells.GetCell(r, 0)->SetValue(static_cast<double>(10 + r));
    sheet.CopyCells(0, 2, 0, 0, 1, 0);
    EXPECT_EQ(ValueAt(0, 0), 10);
    EXPECT_EQ(ValueAt(1, 0), 10);
    EXPECT_EQ(ValueAt(2, 0), 11);
    EXPECT_EQ(ValueAt(3, 0), 12);

    // Upwards and sideways.
    for (int c = 0; c < 4; ++c) cells.GetCell(10, c)->SetValue(static_cast<double>(100 + c));
    sheet.CopyCells(10, 10, 1, 3, 10, 0);
    EXPECT_EQ(ValueAt(10, 0), 101);
    EXPECT_EQ(ValueAt(10, 1), 102);
    EXPECT_EQ(ValueAt(10, 2), 103);
    EXPECT_EQ(ValueAt(10, 3), 103);
    ExpectUniquePositions(sheet);
}

TEST_F(CellsTest, CopyAndMoveDropWhatLeavesTheSheet) {
    cells.GetCell(0, 254)->SetValue(1.0);
    cells.GetCell(0, 255)->SetValue(2.0);
    sheet.CopyCells(0, 0, 254, 255, 1, 255);
    EXPECT_EQ(ValueAt(1, 255), 1);
    EXPECT_EQ(cells.Count(), 3);

    sheet.MoveCells(0, 0, 254, 255, 5, 255, true, false);
    EXPECT_EQ(ValueAt(5, 255), 1);
    EXPECT_EQ(cells.FindCell(0, 254).Expired(), true);
    EXPECT_EQ(cells.FindCell(0, 255).Expired(), true);
    EXPECT_EQ(cells.Count(), 2);
}

TEST_F(CellsTest, MergeAndUnmergeMarkEveryCellOfTheArea) {
    TRange& range = AddMerged(sheet, 2, 3, 1, 2);
    EXPECT_EQ(cells.Count(), 4);
    for (int r = 2; r <= 3; ++r)
        for (int c = 1; c <= 2; ++c) EXPECT_TRUE(IsMergedCell(book, cells.FindCell(r, c)));
    range.Unmerge();
    EXPECT_FALSE(range.Merged());
    EXPECT_FALSE(IsMergedCell(book, cells.FindCell(2, 1)));

    // A whole-row area reaches all 256 columns.
    TRange& wide = AddMerged(sheet, 9, 9, 0, 255);
    EXPECT_TRUE(IsMergedCell(book, cells.FindCell(9, 255)));
    EXPECT_TRUE(wide.Merged());
}

// The position index grows as the sheet fills, closes the holes deletions
// leave, and follows moves whose source and destination overlap; handles
// taken before all that still reach their cells. A std::map of the expected
// values is the reference.
TEST_F(CellsTest, PositionIndexFollowsGrowthDeletionsAndOverlappingMoves) {
    std::map<std::pair<int, int>, double> expected;
    auto early = cells.GetCell(3, 4);
    early->SetValue(34.0);
    expected[{3, 4}] = 34.0;
    for (int r = 0; r < 300; ++r)
        for (int c = 0; c < 10; ++c) {
            if (r == 3 && c == 4) continue;
            cells.GetCell(r, c)->SetValue(r * 10.0 + c);
            expected[{r, c}] = r * 10.0 + c;
        }
    auto doomed = cells.FindCell(5, 5);

    for (int r = 0; r < 300; ++r)
        for (int c = 0; c < 10; ++c)
            if ((r * 10 + c) % 3 == 2) {
                cells.DeleteCell(*cells.FindCell(r, c).Lock());
                expected.erase({r, c});
            }
    EXPECT_FALSE(doomed.Expired());  // 55 % 3 == 1: still there
    cells.DeleteCell(*doomed.Lock());
    expected.erase({5, 5});
    EXPECT_TRUE(doomed.Expired());

    // Rows 0..149 one row down: every cell lands where another still stands.
    sheet.MoveCells(0, 149, 0, 9, 1, 0, true, false);
    std::map<std::pair<int, int>, double> moved;
    for (auto& [pos, v] : expected) {
        const bool inBlock = pos.first <= 149;
        if (pos.first == 150) continue;  // the block's destination: what stood there goes
        moved[{inBlock ? pos.first + 1 : pos.first, pos.second}] = v;
    }

    ASSERT_EQ(cells.Count(), static_cast<int>(moved.size()));
    for (int r = 0; r < 301; ++r)
        for (int c = 0; c < 10; ++c) {
            auto it = moved.find({r, c});
            EXPECT_EQ(ValueAt(r, c), it == moved.end() ? -1 : it->second) << r << "," << c;
        }
    for (int i = 0; i < cells.Count(); ++i) {
        auto cell = cells.GetItem(i);
        EXPECT_EQ(cells.IndexOfPosition(cell->Row(), cell->Col()), i);
    }
    EXPECT_EQ(early->Value().AsDouble(), 34.0);
    EXPECT_EQ(early->Row(), 4);
    EXPECT_TRUE(cells.FindCell(0xFFFF, 0xFFFF).Expired());
}

// Cells read from a file are kept as entries without items until a handle is
// asked for; every way of reaching, changing, moving and deleting cells must
// treat them as it treats cells stored through handles. Even rows are read,
// odd rows are stored through handles, and row 20 is read against the column
// order, so entries, items, runs and scattered rows all meet. Column 7 holds
// texts, five of them shared by many cells, so deleting or moving one cell
// must leave the others' text alone.
TEST_F(CellsTest, CellsReadWithoutItemsBehaveLikeCellsStoredThroughHandles) {
    // A look of its own, so that it shows where the read cells keep theirs.
    const int lookXF = [&] {
        auto cell = cells.GetCell(999, 0);
        cell->SetBorderStyle(0, 1);
        const int xf = cell->XFIndex();
        cells.DeleteCell(*cell.Lock());
        return xf;
    }();
    ASSERT_NE(lookXF, book.XFs().DefaultIndex());
    std::map<std::pair<int, int>, TCellValue> expected;
    const auto text = [](int r) { return TCellValue::OleStr(u"text " + std::u16string(1, char16_t(u'0' + r % 5))); };
    for (int r = 0; r < 300; ++r)
        for (int k = 0; k < 10; ++k) {
            const int c = r == 20 ? 9 - k : k;
            const double v = r * 10.0 + c;
            const auto row = static_cast<std::uint16_t>(r), col = static_cast<std::uint16_t>(c);
            if (r % 2 == 0 && c == 7)
                ASSERT_TRUE(cells.AppendRead(row, col, text(r), lookXF));
            else if (r % 2 == 0)
                ASSERT_TRUE(cells.AppendReadNumber(row, col, v, false, lookXF));
            else
                cells.GetCell(r, c)->SetValue(c == 7 ? text(r) : TCellValue(v));
            expected[{r, c}] = c == 7 ? text(r) : TCellValue(v);
        }
    ASSERT_EQ(cells.Count(), 3000);
    // Read straight from the entries, in the order stored.
    TCellValue scratch;
    EXPECT_EQ(cells.RowAt(10), 1);
    EXPECT_EQ(cells.ColAt(10), 0);
    EXPECT_EQ(cells.ValueAt(25, scratch).AsDouble(), 25.0);
    EXPECT_EQ(cells.NumberAt(25), 25.0);  // an entry
    EXPECT_EQ(cells.NumberAt(15), 15.0);  // an item
    EXPECT_EQ(cells.XFIndexAt(0), lookXF);
    EXPECT_EQ(cells.XFIndexAt(10), book.XFs().DefaultIndex());
    EXPECT_EQ(cells.ColAt(200), 9);  // row 20, read from the right
    EXPECT_THROW(cells.RowAt(3000), plat::ERangeError);
    // Text, kept as an entry (row 2) and in an item (row 1), reads as text
    // of the kind it was given and counts 0 in sums, as its value's AsDouble.
    EXPECT_EQ(cells.ValueAt(27, scratch), TCellValue::OleStr(u"text 2"));
    EXPECT_EQ(cells.ValueAt(17, scratch), TCellValue::OleStr(u"text 1"));
    EXPECT_EQ(cells.NumberAt(27), 0.0);
    EXPECT_EQ(cells.NumberAt(17), 0.0);
    EXPECT_EQ(cells.XFIndexAt(27), lookXF);
    EXPECT_EQ(cells.ExtrasAt(27), nullptr);

    // A position taken, a column outside the sheet, 8-bit text, text too
    // long for a cell and NaN are refused and change nothing.
    EXPECT_FALSE(cells.AppendReadNumber(4, 4, 1.0, false, 0));
    EXPECT_FALSE(cells.AppendRead(0, 256, TCellValue(1.0), 0));
    EXPECT_FALSE(cells.AppendRead(4, 7, TCellValue(u"text"), 0));
    EXPECT_FALSE(cells.AppendRead(400, 0, TCellValue::AnsiString("text"), 0));
    EXPECT_FALSE(cells.AppendRead(400, 0, TCellValue(std::u16string(65536, u'x')), 0));
    EXPECT_FALSE(cells.AppendRead(400, 0, TCellValue(std::numeric_limits<double>::quiet_NaN()), 0));
    EXPECT_EQ(cells.Count(), 3000);
    // Storing a read cell frees the pending cell, as a lookup does.
    auto pending = cells.GetCell(500, 0);
    ASSERT_TRUE(cells.AppendRead(500, 1, TCellValue::Error(ceNA), book.XFs().DefaultIndex()));
    EXPECT_TRUE(pending.Expired());
    EXPECT_EQ(cells.FindCell(500, 1)->Value(), TCellValue::Error(ceNA));
    cells.DeleteCell(*cells.FindCell(500, 1).Lock());

    // A handle to a read cell is the stored cell itself, with its look.
    auto early = cells.GetCell(4, 3);
    EXPECT_TRUE(early->Stored());
    EXPECT_EQ(early->XFIndex(), lookXF);
    EXPECT_TRUE(early == cells.FindCell(4, 3));
    early->SetValue(34.0);
    expected[{4, 3}] = 34.0;
    auto word = cells.FindCell(8, 7);
    EXPECT_TRUE(word == cells.GetCell(8, 7));
    EXPECT_EQ(word->Value(), text(8));
    EXPECT_EQ(word->XFIndex(), lookXF);
    word->SetValue(TCellValue(u"changed"));  // through the handle: the other cells' "text 3" stays
    expected[{8, 7}] = TCellValue(u"changed");
    auto doomed = cells.FindCell(6, 4);

    for (int r = 0; r < 300; ++r)
        for (int c = 0; c < 10; ++c)
            if ((r * 10 + c) % 3 == 2) {
                cells.DeleteCell(*cells.FindCell(r, c).Lock());
                expected.erase({r, c});
            }
    EXPECT_FALSE(doomed.Expired());  // 64 % 3 == 1: still there
    cells.DeleteCell(*doomed.Lock());
    expected.erase({6, 4});
    EXPECT_TRUE(doomed.Expired());

    sheet.MoveCells(0, 149, 0, 9, 1, 0, true, false);
    std::map<std::pair<int, int>, TCellValue> moved;
    for (auto& [pos, v] : expected) {
        if (pos.first == 150) continue;
        moved[{pos.first <= 149 ? pos.first + 1 : pos.first, pos.second}] = v;
    }
    ASSERT_EQ(cells.Count(), static_cast<int>(moved.size()));
    // The entries first, then the items built from them on demand.
    for (int i = 0; i < cells.Count(); ++i) {
        TCellValue got;
        EXPECT_EQ(cells.ValueAt(i, got), moved.at({cells.RowAt(i), cells.ColAt(i)})) << i;
        EXPECT_EQ(cells.IndexOfPosition(cells.RowAt(i), cells.ColAt(i)), i) << i;
    }
    for (int r = 0; r < 301; ++r)
        for (int c = 0; c < 10; ++c) {
            auto it = moved.find({r, c});
            auto cell = cells.FindCell(r, c);
            ASSERT_EQ(cell.Expired(), it == moved.end()) << r << "," << c;
            if (!cell.Expired()) {
                EXPECT_EQ(cell->Value(), it->second) << r << "," << c;
            }
        }
    EXPECT_EQ(early->Value().AsDouble(), 34.0);
    EXPECT_EQ(early->Row(), 5);
    EXPECT_EQ(word->Row(), 9);
    EXPECT_TRUE(word == cells.FindCell(9, 7));

    // A copied block of read cells carries values and looks.
    sheet.CopyCells(3, 3, 0, 9, 400, 0);
    EXPECT_EQ(ValueAt(400, 1), 21.0);
    EXPECT_EQ(cells.FindCell(400, 1)->XFIndex(), lookXF);
    ExpectUniquePositions(sheet);
}

// TCells::SetValue must leave a sheet exactly as GetCell(...)->SetValue(...)
// does, also where it keeps the cell without an item: the same sequence goes
// to two sheets, one through handles and one without, and every stored cell
// is compared. Rows and columns with a look, dates, a cell given a border
// first (an item), overwrites and every kind an entry holds take part.
TEST_F(CellsTest, SettingAValueWithoutAHandleStoresWhatAHandleStores) {
    TSheet& other = book.Sheets().GetSheet(book.Sheets().AddSheet(u"Other"));
    for (TSheet* s : {&sheet, &other}) {
        s->Rows().GetRow(3)->SetFontBold(true);
        s->Columns().GetColumn(2)->SetFillPattern(1);
        s->Cells().GetCell(5, 5)->SetBorderStyle(0, 1);
    }
    const std::vector<std::tuple<int, int, TCellValue>> steps = {
        {0, 0, TCellValue(1.5)},       {0, 1, TCellValue(7)},           {0, 2, TCellValue(true)},
        {1, 0, TCellValue::Error(ceDiv0)}, {3, 0, TCellValue(2.0)},     {1, 2, TCellValue(3.0)},
        {3, 2, TCellValue(4.0)},       {4, 4, TCellValue::Date(45000.25)}, {5, 5, TCellValue(6.0)},
        {0, 0, TCellValue(false)},     {0, 1, TCellValue::Date(1.0)},   {6, 0, TCellValue(u"text")},
        {6, 1, TCellValue(std::int64_t{1} << 40)}, {0, 2, TCellValue(-0.0)},
        // Texts of both UTF-16 kinds: onto free positions, an entry, a cell
        // with an item (border), a row and a column with a look; text
        // replaced by other text and by a number; empty and longest text;
        // one text in several cells.
        {7, 0, TCellValue::OleStr(u"ole")}, {7, 1, TCellValue(u"")}, {0, 0, TCellValue(u"over a Boolean")},
        {5, 5, TCellValue(u"text")},   {3, 1, TCellValue(u"row look")}, {1, 2, TCellValue::OleStr(u"column look")},
        {7, 0, TCellValue(u"ole")},    {6, 0, TCellValue(2.5)},         {8, 0, TCellValue(u"text")},
        {8, 1, TCellValue(std::u16string(65535, u'y'))}, {8, 2, TCellValue::OleStr(u"text")},
        {7, 1, TCellValue::OleStr(u"ole")},
    };
    for (const auto& [r, c, v] : steps) {
        sheet.Cells().GetCell(r, c)->SetValue(v);
        other.Cells().SetValue(r, c, v);
    }
    ASSERT_EQ(other.Cells().Count(), sheet.Cells().Count());
    // In the order stored, before any item is built on the other sheet.
    for (int i = 0; i < sheet.Cells().Count(); ++i) {
        TCellValue a, b;
        EXPECT_EQ(other.Cells().RowAt(i), sheet.Cells().RowAt(i)) << i;
        EXPECT_EQ(other.Cells().ColAt(i), sheet.Cells().ColAt(i)) << i;
        EXPECT_EQ(other.Cells().ValueAt(i, a), sheet.Cells().ValueAt(i, b)) << i;
        EXPECT_EQ(other.Cells().NumberAt(i), sheet.Cells().NumberAt(i)) << i;
        EXPECT_EQ(other.Cells().XFIndexAt(i), sheet.Cells().XFIndexAt(i)) << i;
        EXPECT_EQ(ExtrasOf(other.Cells(), i), ExtrasOf(sheet.Cells(), i)) << i;
    }
    for (int i = 0; i < sheet.Cells().Count(); ++i) {
        auto want = sheet.Cells().GetItem(i);
        auto got = other.Cells().FindCell(want->Row(), want->Col());
        ASSERT_FALSE(got.Expired()) << want->Row() << "," << want->Col();
        EXPECT_EQ(got->Value(), want->Value()) << want->Row() << "," << want->Col();
        EXPECT_EQ(got->XFIndex(), want->XFIndex()) << want->Row() << "," << want->Col();
    }

    // A pending cell is freed as by a lookup; the errors store nothing.
    auto pending = other.Cells().GetCell(9, 9);
    other.Cells().SetValue(9, 1, TCellValue(1.0));
    EXPECT_TRUE(pending.Expired());
    const int count = other.Cells().Count();
    EXPECT_THROW(other.Cells().SetValue(9, 0, TCellValue(std::numeric_limits<double>::infinity())), EXLSError);
    EXPECT_THROW(other.Cells().SetValue(9, 256, TCellValue(1.0)), EXLSError);
    EXPECT_THROW(other.Cells().SetValue(9, 0, TCellValue(std::u16string(65536, u'x'))), EXLSError);
    EXPECT_EQ(other.Cells().Count(), count);
    // A text entry keeps its text when a value is refused.
    other.Cells().SetValue(9, 2, TCellValue(u"kept"));
    EXPECT_THROW(other.Cells().SetValue(9, 2, TCellValue(std::u16string(65536, u'x'))), EXLSError);
    EXPECT_EQ(other.Cells().FindCell(9, 2)->Value(), TCellValue(u"kept"));
}

// A copy among cells read from a file reads every source before it is
// overwritten and lands on entries, on cells with items and on free
// positions alike; a cell with an item keeps its handle and takes the
// source's value, look and (no) attributes.
TEST_F(CellsTest, OverlappingCopiesOfReadCellsLandOnEntriesItemsAndFreePositions) {
    const int xf = book.XFs().DefaultIndex();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            ASSERT_TRUE(cells.AppendReadNumber(static_cast<std::uint16_t>(r), static_cast<std::uint16_t>(c),
                                               r * 10.0 + c, false, xf));
    auto held = cells.GetCell(2, 1);
    held->SetFormula("A1");
    sheet.CopyCells(0, 1, 0, 3, 1, 0);
    ASSERT_EQ(cells.Count(), 12);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(ValueAt(0, c), c);
        EXPECT_EQ(ValueAt(1, c), c);
        EXPECT_EQ(ValueAt(2, c), 10.0 + c);
    }
    ASSERT_FALSE(held.Expired());
    EXPECT_EQ(held->Value().AsDouble(), 11.0);
    EXPECT_EQ(held->GetFormula(), "");
    // Onto free positions, beside the block.
    sheet.CopyCells(0, 2, 2, 3, 0, 4);
    EXPECT_EQ(ValueAt(2, 5), 13.0);
    EXPECT_EQ(cells.Count(), 18);
    ExpectUniquePositions(sheet);

    // A copied sheet holds the same cells, entries and items alike.
    book.Sheets().CopySheet(0, 1, u"Copy");
    TSheet& copy = book.Sheets().GetSheet(1);
    ASSERT_EQ(copy.Cells().Count(), 18);
    for (int i = 0; i < cells.Count(); ++i) {
        TCellValue scratch;
        EXPECT_EQ(ValueAt(copy, cells.RowAt(i), cells.ColAt(i)), cells.ValueAt(i, scratch).AsDouble());
    }
    copy.Cells().FindCell(2, 1)->SetValue(99.0);
    EXPECT_EQ(held->Value().AsDouble(), 11.0);  // the copy is a cell of its own
}

// A text cell kept as an entry names its text in the workbook's store: a copy
// within a sheet or to a copied sheet names the same text instead of keeping
// one of its own, lands on entries, items and free positions as any copy
// does, and a copy given another text leaves its source alone.
TEST_F(CellsTest, CopiedTextCellsShareTheirTextAndStayCellsOfTheirOwn) {
    const int xf = book.XFs().DefaultIndex();
    for (std::uint16_t c = 0; c < 3; ++c) {
        ASSERT_TRUE(cells.AppendRead(0, c, TCellValue::OleStr(c == 2 ? u"other" : u"shared"), xf));
        ASSERT_TRUE(cells.AppendReadNumber(1, c, c, false, xf));
    }
    cells.SetValue(0, 3, TCellValue(u"shared"));  // the same text, of the other kind
    auto held = cells.GetCell(1, 1);
    held->SetFormula("A1");
    const TCellTexts& texts = book.Context()->Texts;
    EXPECT_EQ(texts.Count(), 2u);

    sheet.CopyCells(0, 0, 0, 3, 1, 0);  // onto entries, an item and a free position
    sheet.CopyCells(0, 0, 0, 3, 5, 0);
    book.Sheets().CopySheet(0, 1, u"Copy");
    EXPECT_EQ(texts.Count(), 2u);
    ASSERT_FALSE(held.Expired());
    EXPECT_EQ(held->Value(), TCellValue::OleStr(u"shared"));
    EXPECT_EQ(held->GetFormula(), "");

    TCells& copy = book.Sheets().GetSheet(1).Cells();
    copy.SetValue(5, 0, TCellValue(u"mine"));
    cells.SetValue(0, 0, TCellValue(u"changed"));
    // Read without building items: the entries themselves.
    const auto at = [](TCells& c, int r, int col) {
        TCellValue scratch;
        return TCellValue(c.ValueAt(c.IndexOfPosition(static_cast<std::uint16_t>(r), static_cast<std::uint16_t>(col)),
                                    scratch));
    };
    EXPECT_EQ(at(cells, 0, 0), TCellValue(u"changed"));
    EXPECT_EQ(at(copy, 0, 0), TCellValue::OleStr(u"shared"));
    EXPECT_EQ(at(cells, 5, 0), TCellValue::OleStr(u"shared"));
    EXPECT_EQ(at(copy, 5, 0), TCellValue(u"mine"));
    for (TCells* c : {&cells, &copy})
        for (int r : {1, 5}) {
            EXPECT_EQ(at(*c, r, 1), TCellValue::OleStr(u"shared"));
            EXPECT_EQ(at(*c, r, 2), TCellValue::OleStr(u"other"));
            EXPECT_EQ(at(*c, r, 3), TCellValue(u"shared"));
        }
    EXPECT_EQ(texts.Count(), 4u);
    // Items built on demand hold the same texts.
    EXPECT_EQ(copy.FindCell(5, 3)->Value(), TCellValue(u"shared"));
    EXPECT_EQ(cells.FindCell(1, 2)->Value(), TCellValue::OleStr(u"other"));

    // A sheet of another workbook, whose store numbers its texts otherwise, takes the texts themselves.
    TWorkbook other(2);
    other.Sheets().GetSheet(0).Cells().SetValue(0, 0, TCellValue(u"first here"));
    TCells& far = other.Sheets().GetSheet(1).Cells();
    other.Sheets().GetSheet(1).Assign(sheet);
    for (int r : {1, 5}) {
        EXPECT_EQ(at(far, r, 1), TCellValue::OleStr(u"shared"));
        EXPECT_EQ(at(far, r, 2), TCellValue::OleStr(u"other"));
        EXPECT_EQ(at(far, r, 3), TCellValue(u"shared"));
    }
    EXPECT_EQ(at(far, 0, 0), TCellValue(u"changed"));
    EXPECT_EQ(at(other.Sheets().GetSheet(0).Cells(), 0, 0), TCellValue(u"first here"));
}

}  // namespace
}  // namespace xls

namespace xls {
namespace {

// Borders, merge marks, block copies and sheet copies on cells read from a
// file leave a workbook exactly as the same steps through handles do. The
// steps run on two workbooks: in one every read cell is first given its item
// through a handle and the looks are set through handles, in the other the
// cells stay as read. Every cell of every sheet must then agree in order,
// position, value and look; since each workbook grows its own look table,
// equal look indexes also show that both tables grew through the same images.
TEST_F(CellsTest, LooksAndCopiesOfReadCellsEqualThoseMadeThroughHandles) {
    TWorkbook viaHandles{1};
    TWorkbook asRead{1};
    for (TWorkbook* b : {&viaHandles, &asRead}) {
        const bool handles = b == &viaHandles;
        TSheet& s = b->Sheets().GetSheet(0);
        TCells& c = s.Cells();
        // A look of its own for some read cells, and a row that lends its look
        // to new cells.
        auto scratch = c.GetCell(999, 0);
        scratch->SetFillPattern(1);
        const int look = scratch->XFIndex();
        c.DeleteCell(*scratch.Lock());
        s.Rows().GetRow(6)->SetFontBold(true);
        for (std::uint16_t r = 0; r < 8; ++r)
            for (std::uint16_t k = 0; k < 4; ++k) {
                const int xf = (r + k) % 3 == 0 ? look : b->XFs().DefaultIndex();
                if (k == 3)
                    ASSERT_TRUE(c.AppendRead(r, k,
                                             r % 2   ? TCellValue()
                                             : r % 4 ? TCellValue::OleStr(u"read")
                                                     : TCellValue::Error(ceNA),
                                             xf));
                else
                    ASSERT_TRUE(c.AppendReadNumber(r, k, r * 10.0 + k, r == 5, xf));
            }
        if (handles)
            c.GetCell(2, 5)->SetValue(TCellValue(u"text"));
        else
            c.SetValue(2, 5, TCellValue(u"text"));
        if (handles) {
            for (int i = 0; i < c.Count(); ++i) ASSERT_FALSE(c.GetItem(i).Expired());
        }

        const auto border = [&](int r, int k, std::uint8_t side, std::uint8_t color, std::uint8_t style) {
            if (!handles) return c.SetBorder(r, k, side, color, style);
            auto cell = c.GetCell(r, k).Lock();
            cell->SetBorderColorIndex(side, color);
            cell->SetBorderStyle(side, style);
        };
        // All sides, one side, a side that is none, the same look twice, a cell
        // with text, free positions with and without a row look.
        border(0, 0, bsAll, 1, 1);
        border(0, 1, bsTop, 8, 2);
        border(1, 0, 7, 8, 2);
        border(3, 3, bsAll, 1, 1);
        border(3, 3, bsAll, 1, 1);
        border(2, 5, bsBottom, 1, 5);
        border(6, 9, bsAll, 1, 1);
        border(7, 9, bsLeft, 1, 1);
        // A merged area over read cells, a text cell and free positions.
        TRange& area = AddMerged(s, 1, 2, 1, 6);
        // A copy of a block whose merged area replaces one it overlaps.
        AddMerged(s, 4, 4, 0, 1);
        s.CopyCells(1, 2, 1, 6, 3, 0);
        area.Unmerge();
        area.Merge();
        b->Sheets().CopySheet(0, 1, u"Copy");
        b->Sheets().GetSheet(1).Cells().SetBorder(5, 2, bsAll, 1, 1);
    }

    ASSERT_EQ(asRead.XFs().Count(), viaHandles.XFs().Count());
    for (int n = 0; n < 2; ++n) {
        TCells& want = viaHandles.Sheets().GetSheet(n).Cells();
        TCells& got = asRead.Sheets().GetSheet(n).Cells();
        EXPECT_EQ(MergedAreas(asRead.Sheets().GetSheet(n)), MergedAreas(viaHandles.Sheets().GetSheet(n)));
        ASSERT_EQ(got.Count(), want.Count()) << n;
        for (int i = 0; i < want.Count(); ++i) {
            SCOPED_TRACE(testing::Message() << "sheet " << n << " cell " << want.RowAt(i) << "," << want.ColAt(i));
            TCellValue a, b;
            EXPECT_EQ(got.RowAt(i), want.RowAt(i));
            EXPECT_EQ(got.ColAt(i), want.ColAt(i));
            EXPECT_EQ(got.ValueAt(i, a), want.ValueAt(i, b));
            EXPECT_EQ(got.XFIndexAt(i), want.XFIndexAt(i));
            EXPECT_EQ(ExtrasOf(got, i), ExtrasOf(want, i));
        }
    }
    // The marks really are on the cells: the area's corner, a read cell inside.
    TCells& cells1 = asRead.Sheets().GetSheet(1).Cells();
    EXPECT_TRUE(asRead.XFs().GetXF(cells1.XFIndexAt(cells1.IndexOfPosition(1, 1))).Merged);
    EXPECT_TRUE(asRead.XFs().GetXF(cells1.XFIndexAt(cells1.IndexOfPosition(2, 2))).Merged);
    EXPECT_EQ(asRead.XFs().GetXF(cells1.XFIndexAt(cells1.IndexOfPosition(0, 0))).BorderStyle[bsBottom], 1);
    // A column outside the sheet raises as a lookup does, and stores nothing.
    const int count = cells1.Count();
    EXPECT_THROW(cells1.SetBorder(0, 256, bsAll, 1, 1), EXLSError);
    EXPECT_THROW(cells1.SetBorder(0, -1, bsAll, 1, 1), EXLSError);
    EXPECT_EQ(cells1.Count(), count);
}

}  // namespace
}  // namespace xls
