// The string grid of the class library (platform/docs/gui-layer.md §4.3, §4.12): TCustomGrid, a
// TCustomControl with window scroll bars that paints its cells, keeps a current cell and a selection,
// navigates by keys and mouse, sizes and moves lines and shows an in-place editor; TDrawGrid, which gives
// the hooks to events; TStringGrid, which keeps a string and an object per cell; TInplaceEdit, the editor.
// Descendants (the kit's grids) reach every virtual hook.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls/controls.h"
#include "platform/objects/lists.h"
#include "platform/ui/stdctrls/edits.h"

namespace ui {

enum TGridOption {
    goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goDrawFocusSelected, goRowSizing,
    goColSizing, goRowMoving, goColMoving, goEditing, goTabs, goRowSelect, goAlwaysShowEditor, goThumbTracking,
};
using TGridOptions = Set<TGridOption>;
enum TGridDrawStateFlag { gdSelected, gdFocused, gdFixed };
using TGridDrawState = Set<TGridDrawStateFlag>;
enum TGridState { gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving };

struct TGridCoord {
    int X = 0, Y = 0;
    bool operator==(const TGridCoord&) const = default;
};
// Inclusive cell range.
struct TGridRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TGridRect&) const = default;
    bool Contains(int c, int r) const { return c >= Left && c <= Right && r >= Top && r <= Bottom; }
};

using TSelectCellEvent = Delegate<void(TObject*, int col, int row, bool& canSelect)>;
using TDrawCellEvent = Delegate<void(TObject*, int col, int row, TRect rect, TGridDrawState state)>;
using TMovedEvent = Delegate<void(TObject*, int fromIndex, int toIndex)>;
using TGetEditEvent = Delegate<void(TObject*, int col, int row, std::string& value)>;
using TSetEditEvent = Delegate<void(TObject*, int col, int row, const std::string& value)>;

class TCustomGrid;
class TReader;
class TWriter;

// ---- TInplaceEdit --------------------------------------------------------------------------------
// The editor a grid shows over its current cell: a borderless edit, child of the grid.
class TInplaceEdit : public TCustomMaskEdit {
    KV_OBJECT(TInplaceEdit, TCustomMaskEdit)
public:
    explicit TInplaceEdit(TComponent* owner);
    static void Describe(ClassBuilder<TInplaceEdit>& c);

    TCustomGrid* Grid() const { return grid_; }
    // Takes the text, the mask and the limit of the grid's current cell and selects it all.
    virtual void UpdateContents();
    // Places the window over the cell rectangle r (grid client coordinates) and shows it.
    void Move(const TRect& r);
    // Hides the window; the focus goes back to the grid when the editor had it.
    void Hide();
    // Removes the selection, the caret at the text's end.
    void Deselect();
    // Places the window again over the grid's current cell (after scrolling or sizing).
    virtual void BoundsChanged();
    bool IsVisible() const { return visibleEditor_; }

protected:
    friend class TCustomGrid;
    void CreateParams(TCreateParams& params) override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyPress(char32_t& key) override;
    void DoExit() override {}  // the grid decides what leaving means (no mask check of its own)

private:
    void WMGetDlgCode(TMessage& m);
    void SendToGrid(WORD key, TShiftState shift);
    TCustomGrid* grid_ = nullptr;
    bool visibleEditor_ = false;
};

// ---- TCustomGrid ---------------------------------------------------------------------------------
class TCustomGrid : public TCustomControl {
    KV_OBJECT(TCustomGrid, TCustomControl)
public:
    explicit TCustomGrid(TComponent* owner);
    ~TCustomGrid() override;
    static void Describe(ClassBuilder<TCustomGrid>& c);

    // ---- dimensions ---------------------------------------------------------------------------------
    int GetColCount() const { return colCount_; }
    void SetColCount(int v);
    int GetRowCount() const { return rowCount_; }
    void SetRowCount(int v);
    int GetFixedCols() const { return fixedCols_; }
    void SetFixedCols(int v);
    int GetFixedRows() const { return fixedRows_; }
    void SetFixedRows(int v);
    int GetDefaultColWidth() const { return defaultColWidth_; }
    void SetDefaultColWidth(int v);
    int GetDefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultRowHeight(int v);
    int ColWidths(int col) const;
    void SetColWidths(int col, int width);
    int RowHeights(int row) const;
    void SetRowHeights(int row, int height);
    int GetGridLineWidth() const { return gridLineWidth_; }
    void SetGridLineWidth(int v);
    TColor GetFixedColor() const { return fixedColor_; }
    void SetFixedColor(TColor v);
    TScrollStyle GetScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle v);
    TGridOptions GetOptions() const { return options_; }
    void SetOptions(TGridOptions v);
    bool GetDefaultDrawing() const { return defaultDrawing_; }
    void SetDefaultDrawing(bool v);
    TFormBorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle v);

    // ---- current cell, selection, scrolling -----------------------------------------------------
    int GetCol() const { return current_.X; }
    void SetCol(int v);
    int GetRow() const { return current_.Y; }
    void SetRow(int v);
    TGridRect GetSelection() const { return selection_; }
    void SetSelection(const TGridRect& v);
    int GetTopRow() const { return topLeft_.Y; }
    void SetTopRow(int v);
    int GetLeftCol() const { return topLeft_.X; }
    void SetLeftCol(int v);
    // Non-fixed rows and columns wholly inside the client area from TopRow / LeftCol.
    int VisibleRowCount();
    int VisibleColCount();
    // The cell at a client point ((-1, -1) outside the cells).
    TGridCoord MouseCoord(int x, int y);
    void MouseToCell(int x, int y, int& col, int& row);
    // A cell's rectangle in client coordinates without its grid lines; empty when not visible.
    TRect CellRect(int col, int row);

    // ---- editor ------------------------------------------------------------------------------------
    bool GetEditorMode() const { return editorMode_; }
    void SetEditorMode(bool v);
    void ShowEditor();
    void HideEditor();
    TInplaceEdit* InplaceEditor() const { return editor_; }
    void InvalidateEditor();
    void InvalidateCell(int col, int row);
    void InvalidateRow(int row);
    void InvalidateCol(int col);
    TGridState GridState() const { return state_; }

    // Lines moved or sized by code as by the mouse (hooks called).
    void MoveColumn(int fromIndex, int toIndex);
    void MoveRow(int fromIndex, int toIndex);

    void DefineProperties(TFiler& filer) override;

protected:
    friend class TInplaceEdit;
    // ---- hooks for descendants --------------------------------------------------------------------
    virtual void DrawCell(int col, int row, TRect rect, TGridDrawState state) {
        (void)col, (void)row, (void)rect, (void)state;
    }
    // Every move of the current cell by the user asks this (false vetoes).
    virtual bool SelectCell(int col, int row);
    virtual std::unique_ptr<TInplaceEdit> CreateEditor();
    virtual bool CanEditShow();
    virtual bool CanEditAcceptKey(char32_t key) { return key != 0; }
    virtual bool CanEditModify() { return true; }
    virtual std::string GetEditText(int col, int row);
    virtual void SetEditText(int col, int row, const std::string& value);
    virtual std::string GetEditMask(int col, int row);
    // 0: no limit.
    virtual int GetEditLimit() { return 0; }
    virtual void ColumnMoved(int fromIndex, int toIndex);
    virtual void RowMoved(int fromIndex, int toIndex);
    virtual void ColWidthsChanged();
    virtual void RowHeightsChanged();
    virtual void TopLeftChanged();
    virtual void SizeChanged(int oldColCount, int oldRowCount);
    // Stores the editor's text into the cell it edits.
    void UpdateText();

    // ---- the control ----------------------------------------------------------------------------
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void Paint() override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyPress(char32_t& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    // A notch of the wheel moves the current row by one (not past the first or last row) and is taken.
    bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
    bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;
    void DoEnter() override;
    void DoExit() override;
    void Resize() override;
    // Moves the current cell (after SelectCell), extending the selection from the anchor when extend.
    void MoveCurrent(int col, int row, bool extend, bool show = true);
    // Scrolls so the current cell is wholly visible.
    void ClampInView();

private:
    void WMGetDlgCode(TMessage& m);
    void WMScroll(TMessage& m);
    void WMSetFocusGrid(TMessage& m);
    void WMKillFocusGrid(TMessage& m);
    void WMSetCursorGrid(TMessage& m);
    void WMCancelModeGrid(TMessage& m);
    void CMFontChangedGrid(TMessage& m);
    void CMColorChangedGrid(TMessage& m);
    void ReadColWidths(TReader& reader);
    void WriteColWidths(TWriter& writer);
    void ReadRowHeights(TReader& reader);
    void WriteRowHeights(TWriter& writer);
    bool ColWidthsDefault() const;
    bool RowHeightsDefault() const;

    // Geometry: the extent of the fixed part and of lines from a first index.
    int FixedWidth() const;
    int FixedHeight() const;
    int ColStart(int col) const;  // client x of a column's left edge (visible ones)
    int RowStart(int row) const;
    int MaxTopRow();
    int MaxLeftCol();
    void SetTopLeft(int col, int row);
    void UpdateScrollRange();
    void UpdateEditorPlace();
    void SetCurrentAndSelection(int col, int row, bool extend);
    void InvalidateRect(const TGridRect& r);
    void InvalidateSelection(const TGridRect& old, const TGridRect& now);
    bool LineSizingAt(int x, int y, bool& isCol, int& index);
    TGridDrawState CellState(int col, int row);
    bool HasFocusInside();
    int LastVisibleRow();

    int colCount_ = 5, rowCount_ = 5;
    int fixedCols_ = 1, fixedRows_ = 1;
    int defaultColWidth_ = 64, defaultRowHeight_ = 24;
    std::vector<int> colWidths_, rowHeights_;
    int gridLineWidth_ = 1;
    TColor fixedColor_ = gdi::clBtnFace;
    TScrollStyle scrollBars_ = ssBoth;
    TGridOptions options_{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
    bool defaultDrawing_ = true;
    TFormBorderStyle borderStyle_ = bsSingle;

    TGridCoord current_{1, 1};
    TGridCoord anchor_{1, 1};
    TGridRect selection_{1, 1, 1, 1};
    TGridCoord topLeft_{1, 1};

    TInplaceEdit* editor_ = nullptr;  // owned by the grid (a component of it)
    bool editorMode_ = false;
    // The cell the editor's text belongs to (stored there when hidden).
    TGridCoord editCell_{-1, -1};

    TGridState state_ = gsNormal;
    int sizingIndex_ = -1;   // line sized or moved
    int sizingPos_ = 0;      // client coordinate of the pressed line's start
    int moveTarget_ = -1;    // where a moved line would go
    bool pressedOnCurrent_ = false;
    // Changes whenever a line's size or the number of lines changes (see LastVisibleRow).
    unsigned linesVersion_ = 0;
    struct VisibleCache {
        int top = -1, height = -1;
        unsigned version = 0;
        int last = 0;
    } visibleCache_;
};

// ---- TDrawGrid -----------------------------------------------------------------------------------
class TDrawGrid : public TCustomGrid {
    KV_OBJECT(TDrawGrid, TCustomGrid)
public:
    explicit TDrawGrid(TComponent* owner) : TCustomGrid(owner) {}
    static void Describe(ClassBuilder<TDrawGrid>& c);

    TDrawCellEvent OnDrawCell;
    TSelectCellEvent OnSelectCell;
    TGetEditEvent OnGetEditText;
    TGetEditEvent OnGetEditMask;
    TSetEditEvent OnSetEditText;
    TMovedEvent OnColumnMoved;
    TMovedEvent OnRowMoved;
    TNotifyEvent OnTopLeftChanged;

protected:
    void DrawCell(int col, int row, TRect rect, TGridDrawState state) override;
    bool SelectCell(int col, int row) override;
    std::string GetEditText(int col, int row) override;
    void SetEditText(int col, int row, const std::string& value) override;
    std::string GetEditMask(int col, int row) override;
    void ColumnMoved(int fromIndex, int toIndex) override;
    void RowMoved(int fromIndex, int toIndex) override;
    void TopLeftChanged() override;
};

// ---- TStringGrid ---------------------------------------------------------------------------------
class TStringGrid;

// A row or a column of a string grid seen as strings with objects (Rows[r], Cols[c]).
class TStringGridStrings : public TStrings {
    KV_OBJECT(TStringGridStrings, TStrings)
public:
    TStringGridStrings(TStringGrid* grid, bool isRow, int index) : grid_(grid), isRow_(isRow), index_(index) {}
    int Count() const override;
    std::string Get(int index) const override;
    void Put(int index, const std::string& s) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    // Appends after the last non-empty cell; a line has a fixed length, so it cannot grow.
    void Insert(int index, const std::string& s) override;
    void Delete(int index) override;
    void Clear() override;
    void Assign(const TPersistent* source) override;

private:
    TStringGrid* grid_;
    bool isRow_;
    int index_;
};

class TStringGrid : public TDrawGrid {
    KV_OBJECT(TStringGrid, TDrawGrid)
public:
    explicit TStringGrid(TComponent* owner);
    ~TStringGrid() override;
    static void Describe(ClassBuilder<TStringGrid>& c);

    // Cells outside the grid raise EInvalidGridOperation "Grid index out of range".
    const std::string& Cells(int col, int row) const;
    void SetCells(int col, int row, const std::string& value);
    TObject* Objects(int col, int row) const;
    void SetObjects(int col, int row, TObject* value);
    // Views of a row and a column (owned by the grid, valid until the grid goes).
    TStrings* Rows(int row);
    TStrings* Cols(int col);
    void SetRows(int row, const TStrings& value) { Rows(row)->Assign(&value); }
    void SetCols(int col, const TStrings& value) { Cols(col)->Assign(&value); }

protected:
    void DrawCell(int col, int row, TRect rect, TGridDrawState state) override;
    std::string GetEditText(int col, int row) override;
    void SetEditText(int col, int row, const std::string& value) override;
    void ColumnMoved(int fromIndex, int toIndex) override;
    void RowMoved(int fromIndex, int toIndex) override;
    void SizeChanged(int oldColCount, int oldRowCount) override;

private:
    struct Cell {
        std::string text;
        TObject* object = nullptr;
    };
    void Check(int col, int row) const;
    // Rows of cells, each ColCount long.
    std::vector<std::vector<Cell>> cells_;
    std::vector<std::unique_ptr<TStringGridStrings>> rowViews_, colViews_;
};

// Registers the classes of this header (idempotent).
void RegisterGridClasses();

}  // namespace ui
