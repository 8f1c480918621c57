// The string grid with the application's key pipeline (AppHarness on NullHost, fixed-metric fonts):
// row selection and the RowCount shrink rule with OnSelectCell, a table of navigation keys, the in-place
// editor (F2, Enter, typing, Cyrillic, storing on hide and on leaving), colours and grid lines at probed
// pixels, the virtual hooks reached from a subclass (sizing and moving lines by mouse), Cells/Objects/
// Rows/Cols, and ColWidths/RowHeights in a form file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/test_support/scripted_services.h"
#include "platform/gdi/colors.h"
#include "platform/ui/controls/forms.h"
#include "platform/objects/filer.h"
#include "platform/ui/grids/grids.h"
#include "platform/ui/test_support/app_harness.h"

namespace {

using namespace ui;
using namespace ui::win;
using ui::test::ssCtrl;
using ui::test::ssShift;

struct Sink : TObject {
    std::vector<std::string> log;
    bool veto = false;
    void Select(TObject*, int c, int r, bool& can) {
        log.push_back("select " + std::to_string(c) + "," + std::to_string(r));
        if (veto) can = false;
    }
    int clicks = 0;
    void Click(TObject*) { ++clicks; }
};

// A grid that logs its hooks, as the kit's grids override them.
class TTestGrid : public TCustomGrid {
    KV_OBJECT(TTestGrid, TCustomGrid)
public:
    using TCustomGrid::TCustomGrid;
    static void Describe(ClassBuilder<TTestGrid>&) {}
    std::vector<std::string> log;
    std::string stored;
    int drawn = 0;
    bool editable = true;

    class TMyEditor : public TInplaceEdit {
        KV_OBJECT(TMyEditor, TInplaceEdit)
    public:
        using TInplaceEdit::TInplaceEdit;
        static void Describe(ClassBuilder<TMyEditor>&) {}
    };

protected:
    void DrawCell(int c, int r, TRect rect, TGridDrawState state) override {
        ++drawn;
        (void)c, (void)r, (void)rect, (void)state;
    }
    bool SelectCell(int c, int r) override {
        log.push_back("SelectCell " + std::to_string(c) + "," + std::to_string(r));
        return r != 3;  // row 3 cannot be chosen
    }
    std::unique_ptr<TInplaceEdit> CreateEditor() override {
        log.push_back("CreateEditor");
        return std::make_unique<TMyEditor>(this);
    }
    bool CanEditShow() override { return editable && TCustomGrid::CanEditShow(); }
    std::string GetEditText(int c, int r) override { return "t" + std::to_string(c) + std::to_string(r); }
    void SetEditText(int c, int r, const std::string& v) override {
        log.push_back("SetEditText " + std::to_string(c) + "," + std::to_string(r) + "=" + v);
    }
    std::string GetEditMask(int, int) override {
        log.push_back("GetEditMask");
        return "";
    }
    void ColumnMoved(int from, int to) override { log.push_back("ColumnMoved " + std::to_string(from) + ">" + std::to_string(to)); }
    void RowMoved(int from, int to) override { log.push_back("RowMoved " + std::to_string(from) + ">" + std::to_string(to)); }
    void ColWidthsChanged() override {
        log.push_back("ColWidthsChanged");
        TCustomGrid::ColWidthsChanged();
    }
    void RowHeightsChanged() override {
        log.push_back("RowHeightsChanged");
        TCustomGrid::RowHeightsChanged();
    }
};

class Grids : public ::testing::Test {
protected:
    Grids() {
        RegisterGridClasses();
        RegisterClass<TTestGrid>();
        RegisterClass<TTestGrid::TMyEditor>();
        form = NewComponent<TForm>(&Application());
        form->SetBorderStyle(bsNone);
        form->SetBounds(100, 100, 500, 400);
        form->Show();
        h.Drain();
    }
    // A grid without border and bars: cells start at (0, 0), lines are 65 and 25 apart.
    template <class T = TStringGrid> T* Add(int w = 200, int ht = 125) {
        T* g = NewComponent<T>(form);
        g->SetParent(form);
        g->SetBorderStyle(bsNone);
        g->SetScrollBars(ssNone);
        g->SetBounds(10, 10, w, ht);
        h.Drain();
        return g;
    }
    void Key(int vk, ui::test::Modifiers m = {}) {
        h.Key(vk, m);
        h.Drain();
    }
    void Type(const std::string& s) {
        h.Type(s);
        h.Drain();
    }
    gdi::COLORREF Px(TWinControl* c, int x, int y) {
        h.Drain();
        return h.Pixel(c->Handle(), x, y);
    }
    static gdi::COLORREF Rgb(TColor c) { return gdi::ColorToRGB(c); }

    ui::test::AppHarness h;
    plat::ScriptedServices services;
    TForm* form = nullptr;
    Sink sink;
};

TEST_F(Grids, RowSelectionAndTheShrinkRuleWithOnSelectCell) {
    auto* g = Add();
    g->SetOptions(g->GetOptions() | TGridOptions{goRowSelect});
    g->OnSelectCell = TSelectCellEvent::Of(&sink, &Sink::Select);
    g->SetRowCount(10);
    g->SetFocus();
    g->SetRow(8);
    EXPECT_EQ(g->GetSelection(), (TGridRect{1, 8, 4, 8}));  // the whole row, fixed column left out
    sink.log.clear();

    g->SetRowCount(5);  // the current row is gone: the new last row, and OnSelectCell hears of it
    EXPECT_EQ(g->GetRow(), 4);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"select 1,4"}));
    EXPECT_EQ(g->GetSelection(), (TGridRect{1, 4, 4, 4}));
    sink.log.clear();
    g->SetRowCount(7);  // growing moves nothing
    g->SetRowCount(5);  // dropping to a row after the current one moves nothing
    EXPECT_TRUE(sink.log.empty());
    g->SetRowCount(0);  // never below FixedRows + 1
    EXPECT_EQ(g->GetRowCount(), 2);
    EXPECT_EQ(g->GetRow(), 1);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"select 1,1"}));

    // Keys move whole rows; a veto keeps the row.
    g->SetRowCount(6);
    sink.log.clear();
    Key(VK_DOWN);
    EXPECT_EQ(g->GetRow(), 2);
    sink.veto = true;
    Key(VK_DOWN);
    EXPECT_EQ(g->GetRow(), 2);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"select 1,2", "select 1,3"}));
    sink.veto = false;
    // A click selects the row clicked (row 3 lies at y 75..99).
    h.Click(g->Handle(), 150, 80);
    h.Drain();
    EXPECT_EQ(g->GetRow(), 3);
    EXPECT_EQ(g->GetSelection(), (TGridRect{1, 3, 4, 3}));
    EXPECT_THROW(g->SetFixedRows(6), EInvalidOperation);
}

// A press on a cell runs OnClick once, with its move: the release does not run it again. A press the
// grid refuses to move to, and a key's move, click once too.
TEST_F(Grids, APressOnACellRunsOnClickOnce) {
    auto* g = Add();
    g->SetRowCount(10);
    g->OnSelectCell = TSelectCellEvent::Of(&sink, &Sink::Select);
    g->OnClick = TNotifyEvent::Of(&sink, &Sink::Click);
    struct Case {
        const char* what;
        int x, y;  // rows lie 25 pixels apart after the fixed row; columns 65 after the fixed column
        bool veto;
        int row;  // the current row after it
    };
    const Case cases[] = {
        {"another cell", 150, 80, false, 3},
        {"the current cell", 150, 80, false, 3},
        {"a cell refused", 150, 105, true, 3},
        {"a cell in another column", 90, 30, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sink.clicks = 0;
        sink.veto = c.veto;
        h.Clock().Advance(1000);  // not a double click
        h.Click(g->Handle(), c.x, c.y);
        h.Drain();
        EXPECT_EQ(g->GetRow(), c.row);
        EXPECT_EQ(sink.clicks, 1);
    }
    sink.veto = false;
    sink.clicks = 0;
    Key(VK_DOWN);
    EXPECT_EQ(sink.clicks, 1);
}

TEST_F(Grids, NavigationTable) {
    // 6 columns x 40 rows in 200 x 125: 4 whole rows and 2 whole columns beside the fixed ones.
    auto* g = Add();
    auto* other = NewComponent<TEdit>(form);
    other->SetParent(form);
    other->SetBounds(10, 200, 100, 20);
    g->SetColCount(6);
    g->SetRowCount(40);
    h.Drain();
    ASSERT_EQ(g->VisibleRowCount(), 4);
    ASSERT_EQ(g->VisibleColCount(), 2);
    struct Case {
        int col, row;
        int vk;
        std::vector<ui::test::Modifier> mods;
        TGridOptions add;
        int wantCol, wantRow, wantTop;
    };
    const Case cases[] = {
        {1, 1, VK_DOWN, {}, {}, 1, 2, 1},
        {1, 1, VK_UP, {}, {}, 1, 1, 1},
        {1, 1, VK_RIGHT, {}, {}, 2, 1, 1},
        {1, 1, VK_LEFT, {}, {}, 1, 1, 1},
        {1, 4, VK_DOWN, {}, {}, 1, 5, 2},       // scrolls one row
        {1, 1, VK_NEXT, {}, {}, 1, 5, 5},       // a page: rows and the top row
        {1, 9, VK_PRIOR, {}, {}, 1, 5, 2},       // row 9 shown last: top 6
        {1, 39, VK_NEXT, {}, {}, 1, 39, 36},    // clamped at the end
        {1, 2, VK_NEXT, {ssCtrl}, {}, 1, 4, 1}, // the last whole row shown
        {1, 3, VK_PRIOR, {ssCtrl}, {}, 1, 1, 1},
        {3, 2, VK_HOME, {}, {}, 1, 2, 1},
        {1, 2, VK_END, {}, {}, 5, 2, 1},
        {3, 7, VK_HOME, {ssCtrl}, {}, 1, 1, 1},
        {1, 2, VK_END, {ssCtrl}, {}, 5, 39, 36},
        {1, 1, VK_TAB, {}, {goTabs}, 2, 1, 1},
        {5, 1, VK_TAB, {}, {goTabs}, 1, 2, 1},  // wraps to the next row
        {1, 2, VK_TAB, {ssShift}, {goTabs}, 5, 1, 1},
        {5, 39, VK_TAB, {}, {goTabs}, 5, 39, 36},
        {1, 5, VK_HOME, {}, {goRowSelect}, 1, 1, 1},
        {1, 5, VK_END, {}, {goRowSelect}, 5, 39, 36},
    };
    const TGridOptions base = g->GetOptions();
    for (const Case& c : cases) {
        SCOPED_TRACE("key " + std::to_string(c.vk) + " from " + std::to_string(c.col) + "," + std::to_string(c.row));
        g->SetOptions(base | c.add);
        g->SetTopRow(1);
        g->SetLeftCol(1);
        g->SetCol(c.col);
        g->SetRow(c.row);
        g->SetFocus();
        h.Drain();
        if (c.mods.empty()) Key(c.vk);
        else if (c.mods[0] == ssCtrl) Key(c.vk, {ssCtrl});
        else Key(c.vk, {ssShift});
        EXPECT_EQ(g->GetCol(), c.wantCol);
        EXPECT_EQ(g->GetRow(), c.wantRow);
        EXPECT_EQ(g->GetTopRow(), c.wantTop);
        EXPECT_TRUE(g->Focused());
    }
    // Without goTabs Tab leaves the grid; Shift extends a range with goRangeSelect.
    g->SetOptions(base);
    g->SetCol(1);
    g->SetRow(1);
    g->SetFocus();
    Key(VK_RIGHT, {ssShift});
    Key(VK_DOWN, {ssShift});
    EXPECT_EQ(g->GetSelection(), (TGridRect{1, 1, 2, 2}));
    Key(VK_TAB);
    EXPECT_TRUE(other->Focused());
    EXPECT_EQ(g->GetCol(), 2);
}

TEST_F(Grids, WindowScrollBarsCountLinesAndScrollTheGrid) {
    auto* g = Add();
    g->SetScrollBars(ssBoth);
    g->SetRowCount(40);
    g->SetColCount(8);
    h.Drain();
    g->SetTopRow(10);
    SCROLLINFO si;
    ASSERT_TRUE(GetScrollInfo(g->Handle(), SB_VERT, si));
    int page = g->VisibleRowCount();
    EXPECT_EQ(si.nMin, 1);
    EXPECT_EQ(si.nMax, 39);
    EXPECT_EQ(static_cast<int>(si.nPage), page);
    EXPECT_EQ(si.nPos, 10);
    ASSERT_TRUE(GetScrollInfo(g->Handle(), SB_HORZ, si));
    EXPECT_EQ(si.nMax, 7);
    SendMessage(g->Handle(), WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(g->GetTopRow(), 10 + page);
    SendMessage(g->Handle(), WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(g->GetTopRow(), 40 - page);  // the last row at the bottom, no further
    EXPECT_EQ(GetScrollPos(g->Handle(), SB_VERT), 40 - page);
    SendMessage(g->Handle(), WM_HSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(g->GetLeftCol(), 2);
    EXPECT_EQ(g->GetRow(), 1);  // scrolling leaves the current cell
}

// The wheel moves the current row a row a notch (the top row follows to keep it in view), not past the
// first or last row, and takes the notch: the form's OnMouseWheel hears none of them. Half notches add up;
// a grid's own OnMouseWheel that takes the notch keeps the row. With the editor open the wheel reaches
// the grid from the editor.
TEST_F(Grids, TheWheelMovesTheCurrentRowANotchAtATime) {
    struct Wheels : TObject {
        int form = 0;
        bool gridTakes = false;
        void Form(TObject*, TShiftState, int, TPoint, bool&) { ++form; }
        void Grid(TObject*, TShiftState, int, TPoint, bool& handled) { handled = gridTakes; }
    } wheels;
    auto* g = Add();  // 4 whole rows below the fixed one
    g->SetRowCount(30);
    g->OnSelectCell = TSelectCellEvent::Of(&sink, &Sink::Select);
    form->OnMouseWheel = TMouseWheelEvent::Of(&wheels, &Wheels::Form);
    g->OnMouseWheel = TMouseWheelEvent::Of(&wheels, &Wheels::Grid);
    g->SetFocus();
    h.Drain();
    auto wheel = [&](int delta, int times) {
        for (int i = 0; i < times; ++i) h.Wheel(g->Handle(), delta);
        h.Drain();
    };
    wheel(-120, 3);
    EXPECT_EQ(g->GetRow(), 4);
    EXPECT_EQ(g->GetTopRow(), 1);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"select 1,2", "select 1,3", "select 1,4"}));
    wheel(-120, 3);
    EXPECT_EQ(g->GetRow(), 7);
    EXPECT_EQ(g->GetTopRow(), 4);
    wheel(120, 1);
    EXPECT_EQ(g->GetRow(), 6);
    EXPECT_EQ(wheels.form, 0);
    wheel(-60, 1);  // short of a notch: not taken, so the form hears it
    EXPECT_EQ(g->GetRow(), 6);
    EXPECT_EQ(wheels.form, 1);
    wheel(-60, 1);
    EXPECT_EQ(g->GetRow(), 7);
    wheel(-240, 1);  // two notches in one event
    EXPECT_EQ(g->GetRow(), 9);
    wheel(-120, 25);
    EXPECT_EQ(g->GetRow(), 29);
    wheel(120, 40);
    EXPECT_EQ(g->GetRow(), 1);
    EXPECT_EQ(wheels.form, 1);
    wheels.gridTakes = true;
    wheel(-120, 2);
    EXPECT_EQ(g->GetRow(), 1);
    wheels.gridTakes = false;
    g->SetOptions(g->GetOptions() | TGridOptions{goEditing});
    Key(VK_F2);
    ASSERT_TRUE(g->GetEditorMode());
    for (int i = 0; i < 2; ++i) h.Wheel(g->InplaceEditor()->Handle(), -120);
    h.Drain();
    EXPECT_EQ(g->GetRow(), 3);
    EXPECT_EQ(wheels.form, 1);
}

TEST_F(Grids, EditorOpensOnF2EnterAndTypingAndStoresOnHide) {
    auto* g = Add();
    g->SetOptions(g->GetOptions() | TGridOptions{goEditing});
    auto* other = NewComponent<TEdit>(form);
    other->SetParent(form);
    other->SetBounds(10, 200, 100, 20);
    g->SetCells(1, 1, "провод");
    g->SetFocus();
    h.Drain();

    Key(VK_F2);
    ASSERT_TRUE(g->GetEditorMode());
    TInplaceEdit* e = g->InplaceEditor();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->Focused());
    EXPECT_EQ(e->GetText(), "провод");
    EXPECT_EQ(e->GetSelLength(), 6);  // all selected, counted in characters
    EXPECT_EQ(e->BoundsRect(), g->CellRect(1, 1));
    Type("АС-120");
    EXPECT_EQ(g->Cells(1, 1), "провод");  // stored only when the editor hides
    Key(VK_RETURN);
    EXPECT_FALSE(g->GetEditorMode());
    EXPECT_EQ(g->Cells(1, 1), "АС-120");
    EXPECT_TRUE(g->Focused());

    Key(VK_RETURN);  // Enter opens too
    EXPECT_TRUE(g->GetEditorMode());
    Key(VK_ESCAPE);  // dropped: the editor stays
    EXPECT_TRUE(g->GetEditorMode());
    Key(VK_DOWN);    // the grid moves on; the editor follows and the old cell keeps its text
    EXPECT_EQ(g->GetRow(), 2);
    EXPECT_TRUE(g->GetEditorMode());
    EXPECT_EQ(e->BoundsRect(), g->CellRect(1, 2));
    EXPECT_EQ(e->GetText(), "");
    Type("Ёж");
    Key(VK_UP);
    EXPECT_EQ(g->Cells(1, 2), "Ёж");
    EXPECT_EQ(e->GetText(), "АС-120");
    g->HideEditor();

    // A typed character opens the editor and replaces the cell's text.
    Key(VK_RIGHT);
    g->SetCells(2, 1, "old");
    Type("Щ");
    ASSERT_TRUE(g->GetEditorMode());
    EXPECT_EQ(e->GetText(), "Щ");
    // Leaving the grid stores the value and hides the editor.
    other->SetFocus();
    h.Drain();
    EXPECT_FALSE(g->GetEditorMode());
    EXPECT_EQ(g->Cells(2, 1), "Щ");
    EXPECT_TRUE(other->Focused());

    // Without goEditing nothing opens.
    g->SetOptions(g->GetOptions() - TGridOptions{goEditing});
    g->SetFocus();
    Key(VK_F2);
    Type("x");
    EXPECT_FALSE(g->GetEditorMode());
    EXPECT_EQ(g->Cells(2, 1), "Щ");
}

TEST_F(Grids, AlwaysShowEditorHandsArrowsAtTheEndsToTheGrid) {
    auto* g = Add();
    g->SetCells(1, 1, "ab");
    g->SetCells(2, 1, "cd");
    g->SetOptions(g->GetOptions() | TGridOptions{goEditing, goAlwaysShowEditor, goTabs});
    g->SetFocus();
    h.Drain();
    ASSERT_TRUE(g->GetEditorMode());
    TInplaceEdit* e = g->InplaceEditor();
    EXPECT_EQ(SendMessage(e->Handle(), WM_GETDLGCODE, 0, 0) & DLGC_WANTTAB, DLGC_WANTTAB);
    Key(VK_END);    // caret to the end inside the editor (all was selected)
    EXPECT_EQ(g->GetCol(), 1);
    Key(VK_RIGHT);  // at the end: the grid moves
    EXPECT_EQ(g->GetCol(), 2);
    EXPECT_EQ(e->GetText(), "cd");
    Key(VK_LEFT);   // all selected: the caret goes to the start inside the editor
    EXPECT_EQ(g->GetCol(), 2);
    Key(VK_LEFT, {ssCtrl});
    EXPECT_EQ(g->GetCol(), 1);
    Key(VK_TAB);
    EXPECT_EQ(g->GetCol(), 2);
    EXPECT_TRUE(e->Focused());
}

TEST_F(Grids, ColoursAndGridLinesAtProbedPixels) {
    auto* g = Add<TDrawGrid>();
    g->SetFocus();
    Key(VK_RIGHT, {ssShift});
    Key(VK_DOWN, {ssShift});  // selection (1,1)-(2,2), current (2,2)
    // Cells are 64 x 24 with a line after each: column 1 at x 65..128, row 1 at y 25..48.
    EXPECT_EQ(Px(g, 30, 12), Rgb(gdi::clBtnFace));       // fixed cell
    EXPECT_EQ(Px(g, 0, 0), Rgb(gdi::clBtnHighlight));    // its raised inner edge
    EXPECT_EQ(Px(g, 63, 23), Rgb(gdi::clBtnShadow));
    EXPECT_EQ(Px(g, 64, 10), Rgb(gdi::clBlack));          // fixed vertical line
    EXPECT_EQ(Px(g, 100, 24), Rgb(gdi::clBlack));         // fixed horizontal line
    EXPECT_EQ(Px(g, 64, 30), Rgb(gdi::clBlack));          // the fixed column's line
    EXPECT_EQ(Px(g, 129, 30), Rgb(gdi::clSilver));        // lines between normal cells
    EXPECT_EQ(Px(g, 100, 49), Rgb(gdi::clSilver));
    EXPECT_EQ(Px(g, 100, 36), Rgb(gdi::clHighlight));     // selected
    EXPECT_EQ(Px(g, 165, 60), Rgb(gdi::clWindow));        // the focused cell is not highlighted
    int dots = 0;                                          // its focus rectangle: dotted, inverted
    for (int x = 130; x < 140; ++x) dots += Px(g, x, 50) != Rgb(gdi::clWindow);
    EXPECT_GE(dots, 4);
    EXPECT_EQ(Px(g, 100, 85), Rgb(gdi::clWindow));        // unselected
    g->SetOptions(g->GetOptions() | TGridOptions{goDrawFocusSelected});
    EXPECT_EQ(Px(g, 165, 60), Rgb(gdi::clHighlight));
    g->SetColor(gdi::clSilver);                            // lines darken on a silver grid
    EXPECT_EQ(Px(g, 129, 90), Rgb(gdi::clGray));
    EXPECT_EQ(Px(g, 100, 85), Rgb(gdi::clSilver));
    g->SetFixedColor(gdi::clYellow);
    EXPECT_EQ(Px(g, 30, 12), Rgb(gdi::clYellow));
    g->SetOptions(g->GetOptions() - TGridOptions{goVertLine});
    EXPECT_EQ(Px(g, 129, 90), Rgb(gdi::clSilver));        // no line: the cell's colour runs on
}

TEST_F(Grids, StringGridTextIsDrawnTwoPixelsIn) {
    auto* g = Add();
    g->SetCells(1, 2, "W");
    h.Drain();
    // The glyph's cell starts at (65 + 2, 50 + 2); no text pixel lies left of or above it.
    bool any = false;
    for (int y = 50; y < 74; ++y)
        for (int x = 65; x < 129; ++x) {
            bool text = Px(g, x, y) == Rgb(gdi::clWindowText);
            if (text) {
                EXPECT_GE(x, 67);
                EXPECT_GE(y, 52);
                any = true;
            }
        }
    EXPECT_TRUE(any);
}

TEST_F(Grids, HooksAreReachableFromASubclass) {
    auto* g = Add<TTestGrid>();
    EXPECT_GT(g->drawn, 0);
    g->SetOptions(g->GetOptions() | TGridOptions{goEditing, goColSizing, goColMoving, goRowMoving, goRowSizing});
    g->SetFocus();
    h.Drain();
    Key(VK_DOWN);
    Key(VK_DOWN);  // row 3 vetoed by SelectCell
    EXPECT_EQ(g->GetRow(), 2);
    g->log.clear();
    Key(VK_F2);
    ASSERT_TRUE(g->GetEditorMode());
    EXPECT_NE(dynamic_cast<TTestGrid::TMyEditor*>(g->InplaceEditor()), nullptr);
    EXPECT_EQ(g->InplaceEditor()->GetText(), "t12");
    Type("9");
    g->HideEditor();
    EXPECT_EQ(g->log, (std::vector<std::string>{"CreateEditor", "GetEditMask", "SetEditText 1,2=9"}));
    g->editable = false;
    Key(VK_F2);
    EXPECT_FALSE(g->GetEditorMode());

    // Moving column 1 onto column 2 by its header; moving row 2 onto row 1.
    g->log.clear();
    h.Press(g->Handle(), 80, 10);
    h.Move(g->Handle(), 150, 10);
    h.Release(g->Handle(), 150, 10);
    h.Press(g->Handle(), 30, 60);
    h.Move(g->Handle(), 30, 30);
    h.Release(g->Handle(), 30, 30);
    // Sizing column 1 by its right edge (x 129) in the header, row 1 by its bottom (y 49).
    h.Press(g->Handle(), 129, 10);
    h.Move(g->Handle(), 150, 10);
    h.Release(g->Handle(), 150, 10);
    h.Press(g->Handle(), 30, 49);
    h.Move(g->Handle(), 30, 40);
    h.Release(g->Handle(), 30, 40);
    h.Drain();
    EXPECT_EQ(g->log, (std::vector<std::string>{"ColumnMoved 1>2", "ColWidthsChanged", "RowMoved 2>1",
                                                "RowHeightsChanged", "ColWidthsChanged", "RowHeightsChanged"}));
    EXPECT_EQ(g->ColWidths(1), 150 - 65);
    EXPECT_EQ(g->RowHeights(1), 40 - 25);
}

TEST_F(Grids, CellsObjectsRowsAndCols) {
    auto* g = Add();
    g->SetColCount(3);
    g->SetRowCount(3);
    TObject marker;
    g->Rows(1)->SetCommaText("a,b,c");
    g->SetObjects(2, 2, &marker);
    EXPECT_EQ(g->Cells(1, 1), "b");
    EXPECT_EQ(g->Cols(2)->Get(1), "c");
    EXPECT_EQ(g->Cols(2)->GetObject(2), &marker);
    g->Cols(0)->Assign(g->Rows(1));
    EXPECT_EQ(g->Cells(0, 2), "c");
    g->MoveRow(1, 2);  // the cells move with their row
    EXPECT_EQ(g->Cells(1, 2), "b");
    EXPECT_EQ(g->Objects(2, 1), &marker);
    g->SetRowCount(2);
    EXPECT_THROW(g->Cells(0, 2), EInvalidOperation);
    EXPECT_THROW(g->SetCells(3, 0, "x"), EInvalidOperation);
    g->SetRowCount(3);
    EXPECT_EQ(g->Cells(1, 2), "");  // a row that comes back is empty
}

TEST_F(Grids, ColWidthsAndRowHeightsInAFormFileOnlyWhenNotDefault) {
    const std::string text = R"(TForm F {
  Left = 0  Top = 0  Width = 300  Height = 200
  TStringGrid G { Left = 8  Top = 8  Width = 250  Height = 150  ColCount = 3  RowCount = 4
    Options = [goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRowSelect]
    ColWidths = (30 64 100)  TabOrder = 0 }
}
)";
    auto* f = NewComponent<TForm>(&Application());
    ReadComponentText(*f, text, "grid.form");
    auto* g = dynamic_cast<TStringGrid*>(f->FindComponent("G"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->ColWidths(0), 30);
    EXPECT_EQ(g->ColWidths(2), 100);
    EXPECT_EQ(g->RowHeights(3), 24);
    EXPECT_TRUE(g->GetOptions().Contains(goRowSelect));
    std::string written = WriteComponentText(*f);
    EXPECT_NE(written.find("ColWidths = ("), std::string::npos);
    EXPECT_EQ(written.find("RowHeights"), std::string::npos);
    g->SetRowHeights(2, 30);
    written = WriteComponentText(*f);
    EXPECT_NE(written.find("RowHeights = ("), std::string::npos);
    g->SetColWidths(0, 64);
    g->SetColWidths(2, 64);
    EXPECT_EQ(WriteComponentText(*f).find("ColWidths"), std::string::npos);
}

}  // namespace
