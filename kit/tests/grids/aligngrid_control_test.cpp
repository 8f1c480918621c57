// The aligned grid as a control, driven through the layer's input path (keys, characters, mouse) with the
// posted queue drained: the edit events in order (before, validate, after, cancel) for Enter, Esc, a
// refused value and the automatic move to the next cell; the end of an edit when the focus leaves; the
// next-cell table for every direction and end rule; Tab; clipboard keys (read back by Python's csv) and
// that nothing changes where editing is not allowed; cell drawing at probed pixels; hints; the auto-fit;
// and grids shaped like the span program's (4,000 rows) and the wire catalogue's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid_test_util.h"
#include "platform/gdi/colors.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/stdctrls/edits.h"

namespace {

using namespace ui;
using namespace ui::win;
using kit::TAlignGrid;
using kitgridtest::GridFixture;
using ui::test::ssCtrl;
using ui::test::ssShift;

std::string At(int c, int r) { return std::to_string(c) + "," + std::to_string(r); }

struct Events : TObject {
    std::vector<std::string> log;
    std::string refuse;  // a text OnValidateEdit refuses
    TAlignGrid* grid = nullptr;
    void Before(TObject*, int c, int r) { log.push_back("before " + At(c, r)); }
    void After(TObject*, int c, int r) { log.push_back("after " + At(c, r) + " " + grid->Cells(c, r)); }
    void Cancel(TObject*, int c, int r) { log.push_back("cancel " + At(c, r) + " " + grid->Cells(c, r)); }
    void Validate(TObject*, int c, int r, bool& ok) {
        log.push_back("validate " + At(c, r) + " " + grid->Cells(c, r));
        if (!refuse.empty() && grid->Cells(c, r) == refuse) ok = false;
    }
    void Attach(TAlignGrid* g) {
        grid = g;
        g->OnBeforeEdit = kit::TCellEvent::Of(this, &Events::Before);
        g->OnAfterEdit = kit::TCellEvent::Of(this, &Events::After);
        g->OnCancelEdit = kit::TCellEvent::Of(this, &Events::Cancel);
        g->OnValidateEdit = kit::TCellEventBool::Of(this, &Events::Validate);
    }
    std::vector<std::string> Take() { return std::exchange(log, {}); }
};

class KitGridControl : public GridFixture {
protected:
    // The span program's grid: one right-aligned, editable column without fixed lines.
    TAlignGrid* SpanGrid(int rows) {
        TAlignGrid* g = Add(120, 200);
        g->SetFixedCols(0);
        g->SetFixedRows(0);
        g->SetColCount(1);
        g->SetRowCount(rows);
        g->SetAlignment(kit::alRight);
        g->SetOptions(TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect,
                                   goDrawFocusSelected, goEditing});
        g->SetSelectedCellColor(gdi::clInfoBk);
        g->SetSelectedFontColor(gdi::clBlack);
        g->SetCol(0);
        g->SetRow(0);
        ev.Attach(g);
        return g;
    }
    // The catalogue's grid: six columns, row selection, no editing.
    TAlignGrid* CatalogueGrid() {
        TAlignGrid* g = Add(400, 150);
        g->SetFixedCols(0);
        g->SetFixedRows(0);
        g->SetColCount(6);
        g->SetRowCount(3);
        g->SetDefaultRowHeight(20);
        g->SetOptions(TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRowSelect});
        g->SetSelectedCellColor(gdi::clInfoBk);
        g->SetSelectedFontColor(gdi::clBlack);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 6; ++c) g->SetCells(c, r, "w" + At(c, r));
        g->SetCol(0);
        g->SetRow(0);
        ev.Attach(g);
        return g;
    }
    TEdit* OtherControl() {
        auto* e = NewComponent<TEdit>(form);
        e->SetParent(form);
        e->SetBounds(10, 300, 100, 20);
        return e;
    }
    Events ev;
};

TEST_F(KitGridControl, EnterEscAndARefusedValueFireTheEditEventsInOrder) {
    TAlignGrid* g = SpanGrid(5);
    g->SetCells(0, 0, "100");
    g->SetFocus();
    h.Drain();

    // Typing opens the editor with the character; the cell keeps its text until the edit ends.
    Type("15");
    ASSERT_TRUE(g->GetEditorMode());
    EXPECT_EQ(g->Cells(0, 0), "100");
    Type("0");
    Key(VK_RETURN);
    EXPECT_FALSE(g->GetEditorMode());
    EXPECT_EQ(ev.Take(), (std::vector<std::string>{"before 0,0", "validate 0,0 150", "after 0,0 150"}));

    // Esc restores the text from before the edit and reports a cancel, not an end.
    Key(VK_F2);
    ASSERT_TRUE(g->GetEditorMode());
    Type("Пролёт");
    EXPECT_EQ(g->Editor()->GetSelStart(), 6);  // counted in characters
    Key(VK_ESCAPE);
    EXPECT_FALSE(g->GetEditorMode());
    EXPECT_EQ(g->Cells(0, 0), "150");
    EXPECT_EQ(ev.Take(), (std::vector<std::string>{"before 0,0", "cancel 0,0 150"}));

    // A refused value reopens the editor on the same cell; Esc there brings back the text from before the
    // edit began, not the refused one.
    ev.refuse = "bad";
    Key(VK_F2);
    Type("bad");
    Key(VK_RETURN);
    EXPECT_TRUE(g->GetEditorMode());
    EXPECT_TRUE(g->Editing());
    EXPECT_EQ(g->GetRow(), 0);
    EXPECT_EQ(g->Editor()->GetText(), "bad");
    Key(VK_ESCAPE);
    EXPECT_FALSE(g->GetEditorMode());
    EXPECT_EQ(g->Cells(0, 0), "150");
    EXPECT_EQ(ev.Take(), (std::vector<std::string>{"before 0,0", "validate 0,0 bad", "before 0,0",
                                                   "cancel 0,0 150"}));

    // Moving on with an arrow ends the edit of the cell left behind.
    Key(VK_F2);
    Type("Ёж");
    Key(VK_DOWN);
    EXPECT_TRUE(g->GetEditorMode());
    EXPECT_EQ(g->Cells(0, 0), "Ёж");
    Key(VK_ESCAPE);
    EXPECT_EQ(ev.Take(), (std::vector<std::string>{"before 0,0", "before 0,1", "validate 0,0 Ёж", "after 0,0 Ёж",
                                                   "cancel 0,1 "}));
}

TEST_F(KitGridControl, AutoEditNextCellSkipsReadOnlyCellsAndAppendsARowAtTheEnd) {
    TAlignGrid* g = SpanGrid(3);
    g->SetColCount(2);
    g->SetAutoEditNextCell(true);
    g->SetColEditable(1, false);
    g->SetFocus();
    h.Drain();
    Type("1");
    Key(VK_RETURN);  // (0,0) -> (1,0) is read-only -> (0,1)
    EXPECT_EQ(g->GetCol(), 0);
    EXPECT_EQ(g->GetRow(), 1);
    EXPECT_TRUE(g->GetEditorMode());
    EXPECT_EQ(g->Cells(0, 0), "1");
    // A read-only cell does not open the editor on typing.
    g->HideEditor();
    Key(VK_RIGHT);
    Type("x");
    EXPECT_FALSE(g->GetEditorMode());
    EXPECT_EQ(g->Cells(1, 1), "");
    // Enter in the last row appends one and edits its first cell.
    Key(VK_DOWN);
    Key(VK_LEFT);
    ASSERT_EQ(g->GetRow(), 2);
    Type("3");
    Key(VK_RETURN);
    EXPECT_EQ(g->GetRowCount(), 4);
    EXPECT_EQ(g->GetRow(), 3);
    EXPECT_EQ(g->GetCol(), 0);
    EXPECT_TRUE(g->GetEditorMode());
    EXPECT_EQ(g->Cells(0, 2), "3");

    // A refused value stops the automatic move.
    ev.refuse = "no";
    Type("no");
    Key(VK_RETURN);
    EXPECT_EQ(g->GetRowCount(), 4);
    EXPECT_EQ(g->GetRow(), 3);
    EXPECT_TRUE(g->GetEditorMode());
}

TEST_F(KitGridControl, NothingTypedIsLostWhenTheFocusMoves) {
    TAlignGrid* g = SpanGrid(5);
    TEdit* other = OtherControl();
    g->SetFocus();
    h.Drain();
    Type("42,5");
    other->SetFocus();
    h.Drain();
    EXPECT_EQ(g->Cells(0, 0), "42,5");
    EXPECT_FALSE(g->GetEditorMode());
    EXPECT_EQ(ev.Take(), (std::vector<std::string>{"before 0,0", "validate 0,0 42,5", "after 0,0 42,5"}));
    EXPECT_TRUE(other->Focused());

    // A command that does not take the focus (a menu, a toolbar button) ends the edit before it reads the cells.
    g->SetFocus();
    h.Drain();
    Key(VK_DOWN);
    Type("7");
    ASSERT_EQ(g->Cells(0, 1), "");
    g->EndEdit(false);
    EXPECT_EQ(g->Cells(0, 1), "7");
    EXPECT_FALSE(g->GetEditorMode());
    h.Drain();
    EXPECT_EQ(ev.Take(), (std::vector<std::string>{"before 0,1", "validate 0,1 7", "after 0,1 7"}));

    // A refused value keeps the focus in the grid with the editor open.
    ev.refuse = "bad";
    g->SetFocus();
    h.Drain();
    Type("bad");
    other->SetFocus();
    h.Drain();
    EXPECT_TRUE(g->GetEditorMode());
    EXPECT_TRUE(g->InplaceEditor()->Focused());
    EXPECT_EQ(g->GetRow(), 1);
}

struct Step {
    kit::T_nextcell dir;
    int fromCol, fromRow;
    int stopCol, stopRow;    // lc_stop (past the end: -1, -1)
    int firstCol, firstRow;  // lc_first
};

TEST_F(KitGridControl, StepToNextCellTable) {
    using namespace kit;
    // A 3 x 3 grid with one fixed row and column: the cells (1..2, 1..2). Worked out from the direction table.
    const Step steps[] = {
        {nc_rightdown, 1, 1, 2, 1, 2, 1}, {nc_rightdown, 2, 1, 1, 2, 1, 2}, {nc_rightdown, 2, 2, -1, -1, 1, 1},
        {nc_downright, 1, 1, 1, 2, 1, 2}, {nc_downright, 1, 2, 2, 1, 2, 1}, {nc_downright, 2, 2, -1, -1, 1, 1},
        {nc_leftdown, 1, 1, 2, 2, 2, 2},  {nc_leftdown, 2, 2, 1, 2, 1, 2},  {nc_leftdown, 1, 2, -1, -1, 2, 1},
        {nc_downleft, 2, 2, 1, 1, 1, 1},  {nc_downleft, 1, 1, 1, 2, 1, 2},  {nc_downleft, 1, 2, -1, -1, 2, 1},
        {nc_leftup, 2, 2, 1, 2, 1, 2},    {nc_leftup, 1, 2, 2, 1, 2, 1},    {nc_leftup, 1, 1, -1, -1, 2, 2},
        {nc_upleft, 2, 1, 1, 2, 1, 2},    {nc_upleft, 1, 2, 1, 1, 1, 1},    {nc_upleft, 1, 1, -1, -1, 2, 2},
        {nc_rightup, 2, 2, 1, 1, 1, 1},   {nc_rightup, 1, 1, 2, 1, 2, 1},   {nc_rightup, 2, 1, -1, -1, 1, 2},
        {nc_upright, 1, 1, 2, 2, 2, 2},   {nc_upright, 2, 2, 2, 1, 2, 1},   {nc_upright, 2, 1, -1, -1, 1, 2},
    };
    TAlignGrid* g = Add();
    g->SetColCount(3);
    g->SetRowCount(3);
    for (const Step& s : steps) {
        int c = s.fromCol, r = s.fromRow;
        g->StepToNextCell(s.dir, lc_stop, c, r);
        EXPECT_EQ(At(c, r), At(s.stopCol, s.stopRow)) << s.dir << " from " << At(s.fromCol, s.fromRow);
        c = s.fromCol, r = s.fromRow;
        g->StepToNextCell(s.dir, lc_first, c, r);
        EXPECT_EQ(At(c, r), At(s.firstCol, s.firstRow)) << s.dir << " first from " << At(s.fromCol, s.fromRow);
    }
    // lc_newcolrow past the end: the line added and the position taken (each on a fresh 3 x 3 grid).
    struct Grow {
        T_nextcell dir;
        int fromCol, fromRow, cols, rows, col, row;
    };
    const Grow grows[] = {
        {nc_rightdown, 2, 2, 3, 4, 1, 3}, {nc_downright, 2, 2, 4, 3, 3, 1}, {nc_leftdown, 1, 2, 3, 4, 2, 3},
        {nc_downleft, 1, 2, 4, 3, 1, 1},  {nc_leftup, 1, 1, 3, 4, 2, 1},    {nc_upleft, 1, 1, 4, 3, 1, 2},
        {nc_rightup, 2, 1, 3, 4, 1, 1},   {nc_upright, 2, 1, 4, 3, 3, 2},
    };
    for (const Grow& s : grows) {
        TAlignGrid* fresh = Add();
        fresh->SetColCount(3);
        fresh->SetRowCount(3);
        fresh->SetCells(s.fromCol, s.fromRow, "mark");
        int c = s.fromCol, r = s.fromRow;
        fresh->StepToNextCell(s.dir, lc_newcolrow, c, r);
        EXPECT_EQ(At(fresh->GetColCount(), fresh->GetRowCount()), At(s.cols, s.rows)) << s.dir;
        EXPECT_EQ(At(c, r), At(s.col, s.row)) << s.dir;
        EXPECT_EQ(fresh->Cells(c, r), "") << s.dir;  // the new line is empty
    }
}

TEST_F(KitGridControl, TabWalksTheCellsAndShiftTabFromTheFirstCellGoesToTheLast) {
    TAlignGrid* g = Add();
    g->SetColCount(3);
    g->SetRowCount(3);
    g->SetOptions(g->GetOptions() | TGridOptions{goTabs});
    TEdit* other = OtherControl();
    g->SetFocus();
    h.Drain();
    ASSERT_EQ(At(g->GetCol(), g->GetRow()), "1,1");
    Key(VK_TAB, {ssShift});
    EXPECT_EQ(At(g->GetCol(), g->GetRow()), "2,2");
    Key(VK_TAB);  // past the last cell: the first one again
    EXPECT_EQ(At(g->GetCol(), g->GetRow()), "1,1");
    Key(VK_TAB);
    EXPECT_EQ(At(g->GetCol(), g->GetRow()), "2,1");
    // lc_exit: the focus goes on to the next control.
    g->SetAfterLastCellTab(kit::lc_exit);
    Key(VK_END, {ssCtrl});
    Key(VK_TAB);
    EXPECT_TRUE(other->Focused());
}

TEST_F(KitGridControl, ClipboardKeysAgreeWithPythonCsvAndChangeOnlyEditableCells) {
    TAlignGrid* g = Add();
    g->SetColCount(4);
    g->SetRowCount(4);
    g->SetOptions(g->GetOptions() | TGridOptions{goEditing});
    const char* texts[3][3] = {{"a", "б", "c"}, {"Ж", "e", "f"}, {"g", "h", "i"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) g->SetCells(c + 1, r + 1, texts[r][c]);
    g->SetFocus();
    h.Drain();
    Key(VK_RIGHT, {ssShift});
    Key(VK_DOWN, {ssShift});  // (1,1)-(2,2)
    Key(VK_INSERT, {ssCtrl});
    std::string copied = Clipboard().GetAsText();
    EXPECT_EQ(copied, "a\tб\t\r\nЖ\te\t\r\n");
    auto rows = kitgridtest::PythonCsvRows(copied);
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"a", "б", ""}, {"Ж", "e", ""}}));

    // Shift+Del puts the text on the clipboard, then empties the cells; a read-only cell keeps its text.
    g->SetCellEditable(2, 2, false);
    Key(VK_DELETE, {ssShift});
    EXPECT_EQ(Clipboard().GetAsText(), copied);
    EXPECT_EQ(g->Cells(1, 1) + g->Cells(2, 1) + g->Cells(1, 2) + "|" + g->Cells(2, 2), "|e");

    // Shift+Ins fills only the selected rectangle (and no read-only cell) from a larger text.
    Clipboard().SetAsText("1\t2\t3\r\n4\t5\t6\r\n7\t8\t9\r\n");
    Key(VK_INSERT, {ssShift});
    EXPECT_EQ(g->Cells(1, 1) + g->Cells(2, 1) + g->Cells(1, 2) + g->Cells(2, 2), "124e");
    EXPECT_EQ(g->Cells(3, 1) + g->Cells(1, 3), "cg");
    EXPECT_EQ(g->GetRowCount(), 4);

    // Without goEditing nothing is pasted or cut (a cut is a copy).
    g->SetOptions(g->GetOptions() - TGridOptions{goEditing});
    Clipboard().SetAsText("X\tY\r\n");
    Key(VK_INSERT, {ssShift});
    Key(VK_DELETE, {ssShift});
    EXPECT_EQ(g->Cells(1, 1) + g->Cells(2, 1) + g->Cells(1, 2) + g->Cells(2, 2), "124e");
    EXPECT_EQ(Clipboard().GetAsText(), "1\t2\t\r\n4\te\t\r\n");
}

TEST_F(KitGridControl, CatalogueGridIgnoresEditingKeysAndDrawsItsSelection) {
    TAlignGrid* g = CatalogueGrid();
    for (int c = 1; c < 6; ++c) g->SetColAlignment(c, kit::alRight);
    int dbl = 0;
    struct Counter : TObject {
        int* n;
        void Hit(TObject*) { ++*n; }
    } counter;
    counter.n = &dbl;
    g->OnDblClick = TNotifyEvent::Of(&counter, &Counter::Hit);
    g->SetFocus();
    h.Drain();
    Key(VK_DOWN);
    EXPECT_EQ(g->GetRow(), 1);
    const std::string name = g->Cells(0, 1);
    Clipboard().SetAsText("АС-500");
    Key(VK_INSERT, {ssShift});
    Key(VK_DELETE, {ssShift});
    Type("z");
    Key(VK_F2);
    Key(VK_RETURN);
    EXPECT_EQ(g->Cells(0, 1), name);
    EXPECT_FALSE(g->GetEditorMode());
    EXPECT_EQ(Clipboard().GetAsText(), "w0,1\tw1,1\tw2,1\tw3,1\tw4,1\tw5,1\t\r\n");  // the cut was a copy
    h.DoubleClick(g->Handle(), 100, 30);
    h.Drain();
    EXPECT_EQ(dbl, 1);

    // Cells are 64 x 20 with a line after each: row 1 at y 21..40. The selected row is SelectedCellColor,
    // other rows the grid's colour.
    h.Drain();
    EXPECT_EQ(h.Pixel(g->Handle(), 30, 23), gdi::ColorToRGB(gdi::clInfoBk));
    EXPECT_EQ(h.Pixel(g->Handle(), 300, 23), gdi::ColorToRGB(gdi::clInfoBk));
    EXPECT_EQ(h.Pixel(g->Handle(), 30, 3), gdi::ColorToRGB(gdi::clWindow));
    // Right-aligned text: its ink ends left of the cell's right edge less 2; left-aligned starts 2 in.
    int rightmost = -1, leftmost = 1000;
    for (int y = 0; y < 20; ++y) {
        for (int x = 65; x < 129; ++x)
            if (h.Pixel(g->Handle(), x, y) == gdi::ColorToRGB(gdi::clWindowText)) rightmost = std::max(rightmost, x);
        for (int x = 0; x < 64; ++x)
            if (h.Pixel(g->Handle(), x, y) == gdi::ColorToRGB(gdi::clWindowText)) leftmost = std::min(leftmost, x);
    }
    EXPECT_GT(rightmost, 100);  // drawn at the right
    EXPECT_LE(rightmost, 65 + 64 - 2 - 1);
    EXPECT_GE(leftmost, 2);
    EXPECT_LT(leftmost, 20);

    // Dropping rows below the selected one moves the selection to the new last row and tells OnSelectCell.
    struct Selections : TObject {
        std::vector<std::string> log;
        void Select(TObject*, int c, int r, bool&) { log.push_back(At(c, r)); }
    } sel;
    g->OnSelectCell = TSelectCellEvent::Of(&sel, &Selections::Select);
    Key(VK_DOWN);
    ASSERT_EQ(g->GetRow(), 2);
    g->SetRowCount(1);
    EXPECT_EQ(g->GetRow(), 0);
    EXPECT_EQ(sel.log, (std::vector<std::string>{"1,2", "1,0"}));  // column 1 since the double click
}

TEST_F(KitGridControl, SpanGridOfFourThousandRows) {
    TAlignGrid* g = SpanGrid(4000);
    g->SetScrollBars(ssVertical);
    g->SetFocus();
    h.Drain();
    Type("120");
    Key(VK_RETURN);
    Key(VK_END, {ssCtrl});
    EXPECT_EQ(g->GetRow(), 3999);
    Type("95,5");
    Key(VK_UP);  // the editor follows; the value stays
    EXPECT_EQ(g->Cells(0, 3999), "95,5");
    EXPECT_EQ(g->GetRow(), 3998);
    g->HideEditor();
    Key(VK_HOME, {ssCtrl});
    Key(VK_NEXT);
    EXPECT_GT(g->GetRow(), 0);
    EXPECT_EQ(g->GetTopRow(), g->GetRow());
    EXPECT_EQ(g->Cells(0, 0), "120");
    // The editor takes the cell's alignment.
    Key(VK_F2);
    EXPECT_EQ(g->Editor()->GetAlignment(), kit::alRight);
}

TEST_F(KitGridControl, CellHintsAndFixedLineClicks) {
    TAlignGrid* g = Add();
    g->SetColCount(3);
    g->SetRowCount(3);
    g->SetCellHint(2, 1, "Пролёт");
    THintInfo info;
    info.HintControl = g;
    info.CursorPos = {65 + 70, 25 + 5};  // in cell (2, 1): x 130..193, y 25..48
    std::string hint = "grid hint";
    bool canShow = true;
    Application().OnShowHint(hint, canShow, info);
    EXPECT_EQ(hint, "Пролёт");
    TPoint expected = g->ClientToScreen({130, 49 + 6});
    EXPECT_EQ(info.HintPos.x, expected.x);
    EXPECT_EQ(info.HintPos.y, expected.y);
    // A cell without a hint shows nothing unless OnShowHintCell gives a text.
    info.CursorPos = {70, 30};
    Application().OnShowHint(hint, canShow, info);
    EXPECT_EQ(hint, "");
    struct Supplier : TObject {
        void Supply(TObject*, int c, int r, std::string& s, bool&, THintInfo&) { s = "cell " + At(c, r); }
    } supplier;
    g->OnShowHintCell = kit::TShowHintCellProc::Of(&supplier, &Supplier::Supply);
    Application().OnShowHint(hint, canShow, info);
    EXPECT_EQ(hint, "cell 1,1");
    // Another control's hint is left alone.
    info.HintControl = form;
    hint = "form";
    Application().OnShowHint(hint, canShow, info);
    EXPECT_EQ(hint, "form");

    std::vector<std::string> clicks;
    struct Clicks : TObject {
        std::vector<std::string>* log;
        void Col(TObject*, int c) { log->push_back("col " + std::to_string(c)); }
        void Row(TObject*, int r) { log->push_back("row " + std::to_string(r)); }
    } sink;
    sink.log = &clicks;
    g->OnFixedColClick = kit::TColEvent::Of(&sink, &Clicks::Col);
    g->OnFixedRowClick = kit::TRowEvent::Of(&sink, &Clicks::Row);
    h.Click(g->Handle(), 140, 10);  // fixed row, column 2
    h.Click(g->Handle(), 10, 60);   // fixed column, row 2
    h.Click(g->Handle(), 10, 10);   // the fixed corner: nothing
    h.Drain();
    EXPECT_EQ(clicks, (std::vector<std::string>{"col 2", "row 2"}));
}

TEST_F(KitGridControl, LastColumnAutoFitAppliesOnlyAPositiveWidth) {
    TAlignGrid* g = Add(200, 100);
    g->SetColCount(3);
    g->SetAutoAdjustLastCol(true);
    // 200 - (64 + 64) - 3 lines = 69.
    EXPECT_EQ(g->ColWidths(2), 69);
    g->SetColWidths(0, 100);
    g->SetColWidths(1, 98);
    g->SetAutoAdjustLastCol(true);  // 200 - 198 - 3 = -1: left as it was
    EXPECT_EQ(g->ColWidths(2), 69);
    g->SetColWidths(1, 90);
    g->SetAutoAdjustLastCol(true);  // 200 - 190 - 3 = 7
    EXPECT_EQ(g->ColWidths(2), 7);
}

}  // namespace
