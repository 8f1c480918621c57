// TCustomGrid, TDrawGrid, TStringGrid and TInplaceEdit: see grids.h. Geometry works in lines (columns
// and rows) with one GridLineWidth after each; the scroll bars count non-fixed lines (the position is
// LeftCol/TopRow), so painting and scrolling never walk more lines than are visible.
#include "platform/ui/grids/grids.h"

#include <algorithm>

#include "platform/base/text.h"
#include "platform/objects/filer.h"

namespace ui {

using namespace ui::win;

namespace {

// Sits in the unnamed namespace, so code outside can catch a grid error only through its base,
// EInvalidOperation.
class EInvalidGridOperation : public EInvalidOperation {
public:
    using EInvalidOperation::EInvalidOperation;
};

// Holds names without values, so position is the sole link to the option enumerators: a new option
// has to go in at the matching place. The two lists below work the same way.
const std::vector<std::string> kOptionNames = {
    "goFixedVertLine", "goFixedHorzLine", "goVertLine", "goHorzLine",  "goRangeSelect",
    "goDrawFocusSelected", "goRowSizing", "goColSizing", "goRowMoving", "goColMoving",
    "goEditing", "goTabs", "goRowSelect", "goAlwaysShowEditor", "goThumbTracking",
};
const std::vector<std::string> kScrollNames = {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"};
const std::vector<std::string> kBorderNames = {"bsNone", "bsSingle"};

// How close to a line's edge a press starts sizing it.
constexpr int kSizingSlack = 2;

// Being [[noreturn]], it lets the bounds checks in TCustomGrid and TStringGrid end in a bare call,
// with the indexing on the next line reached only for a valid index.
[[noreturn]] void IndexError() { throw EInvalidGridOperation("Grid index out of range"); }

// Caret positions are compared with a count of characters, not bytes. An "é" takes two bytes in
// UTF-8 but one step of the caret, so size() would put the end of the text too far right.
int CharCount(const std::string& s) { return static_cast<int>(plat::Utf8Length(s)); }

}  // namespace

// ================================================================================================
// TInplaceEdit
// ================================================================================================

TInplaceEdit::TInplaceEdit(TComponent* owner) : TCustomMaskEdit(owner) {
    // Stays null when the owner is not a grid, which is why the methods below test grid_ before
    // they use it. ShowEditor sets it again once the editor has been created.
    grid_ = dynamic_cast<TCustomGrid*>(owner);
    SetAutoSize(false);
    SetBorderStyle(bsNone);
    // Starts out hidden, in step with visibleEditor_; Move is what first shows it, when ShowEditor
    // has a cell for it to cover.
    SetVisibleFlag(false);
    SetTabStop(false);
}

void TInplaceEdit::Describe(ClassBuilder<TInplaceEdit>& c) { c.Message(WM_GETDLGCODE, &TInplaceEdit::WMGetDlgCode); }

void TInplaceEdit::CreateParams(TCreateParams& p) {
    TCustomMaskEdit::CreateParams(p);
    // Keeps the editor from drawing over sibling child windows inside the grid when they overlap.
    p.style |= WS_CLIPSIBLINGS;
}

void TInplaceEdit::WMGetDlgCode(TMessage& m) {
    Inherited(m);
    // The bits are added to the inherited answer, so it has to be asked for first.
    // DLGC_WANTALLKEYS brings Enter and Escape here instead of to the dialog's default and cancel
    // buttons; KeyPress then deals with both.
    m.Result |= DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS;
    if (grid_ != nullptr && grid_->GetOptions().Contains(goTabs)) m.Result |= DLGC_WANTTAB;
}

// Loads the grid's current cell into the editor. Mask and length limit are set before the text, so
// that the new text is taken under this cell's rules and not those of the cell edited before. What
// the editor held is overwritten, so callers that want it kept run the grid's UpdateText first.
void TInplaceEdit::UpdateContents() {
    if (grid_ == nullptr) return;
    int c = grid_->GetCol(), r = grid_->GetRow();
    SetEditMask(grid_->GetEditMask(c, r));
    SetMaxLength(grid_->GetEditLimit());
    SetText(grid_->GetEditText(c, r));
    // Records which cell the text belongs to. UpdateText writes back to this cell and not to the
    // current one, so the two may differ for a moment during a move without the text landing in
    // the wrong place.
    grid_->editCell_ = {c, r};
    SetModified(false);
    // With the whole text selected, the next typed character replaces it. TCustomGrid::KeyPress
    // counts on this when it opens the editor and passes on the character that was typed.
    SelectAll();
}

// Places the editor over a cell and shows it on the first call after Hide. visibleEditor_
// remembers the state, so that repeated moves do not toggle the visibility again.
void TInplaceEdit::Move(const TRect& r) {
    SetBounds(r.left, r.top, r.Width(), r.Height());
    if (!visibleEditor_) {
        visibleEditor_ = true;
        SetVisible(true);
    }
    // The focus is taken only when the grid or one of its children already has it. An editor
    // opened by program code thus does not pull the focus away from another control.
    if (grid_ != nullptr && grid_->HasFocusInside() && !Focused()) SetFocus();
}

void TInplaceEdit::Hide() {
    if (!visibleEditor_) return;
    // Has to be asked before the window is hidden, as hiding may take the focus away. When the
    // editor did have it, the focus goes back to the grid, so that the arrow keys keep working
    // there.
    bool hadFocus = HandleAllocated() && GetFocus() == Handle();
    visibleEditor_ = false;
    SetVisible(false);
    if (hadFocus && grid_ != nullptr && grid_->HandleAllocated()) win::SetFocus(grid_->Handle());
}

// Puts the caret after the last character with nothing selected. KeyPress uses it for the second
// half of its Enter toggle.
void TInplaceEdit::Deselect() {
    SetSelStart(CharCount(GetText()));
    SetSelLength(0);
}

// Fits the editor to the current cell again after scrolling or a change of line sizes. CellRect
// answers an empty rectangle for a cell that is not in view, and the editor then shrinks to
// nothing while the edit goes on.
void TInplaceEdit::BoundsChanged() {
    if (grid_ == nullptr) return;
    TRect r = grid_->CellRect(grid_->GetCol(), grid_->GetRow());
    // A cell scrolled out of view leaves the editor open but of no size.
    SetBounds(r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()));
}

void TInplaceEdit::SendToGrid(WORD key, TShiftState shift) {
    // The grid's KeyDown zeroes the key it is given. It gets a copy, and the caller decides for
    // itself what becomes of the original.
    WORD k = key;
    grid_->KeyDown(k, shift);
}

// Decides whether a key moves the caret or the current cell. The inherited handling runs first and
// may use the key up by zeroing it. Up, Down, Page Up and Page Down go to the grid in any case,
// while the sideways keys do so only under goAlwaysShowEditor.
void TInplaceEdit::KeyDown(WORD& key, TShiftState shift) {
    TCustomMaskEdit::KeyDown(key, shift);
    if (key == 0 || grid_ == nullptr) return;
    bool always = grid_->GetOptions().Contains(goAlwaysShowEditor);
    auto atStart = [this] { return GetSelStart() == 0 && GetSelLength() == 0; };
    auto atEnd = [this] { return GetSelLength() == 0 && GetSelStart() == CharCount(GetText()); };
    bool toGrid = false;
    switch (key) {
        case VK_PRIOR: case VK_NEXT: case VK_UP: case VK_DOWN: toGrid = true; break;
        // With goTabs the editor asks for Tab (WM_GETDLGCODE) so that the grid can move on.
        case VK_TAB: toGrid = grid_->GetOptions().Contains(goTabs); break;
        // With goAlwaysShowEditor the editor stays open, so the sideways keys must be able to
        // leave it. They go to the grid with Ctrl held, or when the caret has nowhere left to go:
        // in "abc", Left moves the cell with the caret at 0 and Right with the caret at 3. While
        // text is selected neither test holds and the key stays in the editor.
        case VK_LEFT: case VK_HOME: toGrid = always && (shift.Contains(ssCtrl) || atStart()); break;
        case VK_RIGHT: case VK_END: toGrid = always && (shift.Contains(ssCtrl) || atEnd()); break;
        default: break;
    }
    if (toGrid) {
        SendToGrid(key, shift);
        // Cleared after the grid has had the key, so that the edit control does not move its caret
        // for the same press.
        key = 0;
    }
}

// The grid sees the character first and may zero it; then the grid's CanEditAcceptKey can refuse a
// printable one. What is left passes the switch, and only a key that survives both reaches the
// mask edit.
void TInplaceEdit::KeyPress(char32_t& key) {
    if (grid_ != nullptr) {
        grid_->KeyPress(key);
        if (key >= 32 && !grid_->CanEditAcceptKey(key)) key = 0;
    }
    switch (key) {
        case 0: return;
        // Tab and Escape are dropped as characters, so neither ends up in the text; Tab's move to
        // the next cell is made in KeyDown.
        case 9: case 27: key = 0; return;
        // With goEditing on, Enter arrives here only under goAlwaysShowEditor, as the grid
        // otherwise closes the editor and zeroes the key. It then toggles the selection: a fully
        // selected text is deselected with the caret at its end, and anything else, an empty text
        // included, is selected.
        case 13: {
            int n = CharCount(GetText());
            if (n > 0 && GetSelStart() == 0 && GetSelLength() == n) Deselect();
            else SelectAll();
            key = 0;
            return;
        }
        default:
            // Backspace (8), Ctrl+V (22), Ctrl+X (24) and printable characters change the text, so
            // they need the grid's CanEditModify. Other control characters, such as Ctrl+C, pass
            // without that question.
            if ((key == 8 || key == 22 || key == 24 || key >= 32) && grid_ != nullptr && !grid_->CanEditModify()) {
                key = 0;
                return;
            }
    }
    TCustomMaskEdit::KeyPress(key);
}

// ================================================================================================
// TCustomGrid
// ================================================================================================

TCustomGrid::TCustomGrid(TComponent* owner) : TCustomControl(owner) {
    // csCaptureMouse keeps mouse moves coming while a button is held, which sizing, moving and
    // drag selection need outside the client area. csOpaque fits Paint, which fills the area
    // beyond the last line as well.
    controlStyle_ = TControlStyle{csCaptureMouse, csOpaque, csDoubleClicks, csClickEvents};
    SetBounds(0, 0, 320, 120);
    SetDefaultTabStop(true);
    InitColor(gdi::clWindow);
    // From here on colWidths_ has one entry per column and rowHeights_ one per row. The geometry
    // code indexes them without a check, so whatever changes a count must resize the matching
    // vector with it.
    colWidths_.assign(colCount_, defaultColWidth_);
    rowHeights_.assign(rowCount_, defaultRowHeight_);
}

TCustomGrid::~TCustomGrid() = default;

void TCustomGrid::Describe(ClassBuilder<TCustomGrid>& c) {
    c.Property("BorderStyle", &TCustomGrid::GetBorderStyle, &TCustomGrid::SetBorderStyle)
        .Enum(kBorderNames)
        .Default(bsSingle);
    c.Property("ColCount", &TCustomGrid::GetColCount, &TCustomGrid::SetColCount).Default(5);
    c.Property("DefaultColWidth", &TCustomGrid::GetDefaultColWidth, &TCustomGrid::SetDefaultColWidth).Default(64);
    c.Property("DefaultDrawing", &TCustomGrid::GetDefaultDrawing, &TCustomGrid::SetDefaultDrawing).Default(true);
    c.Property("DefaultRowHeight", &TCustomGrid::GetDefaultRowHeight, &TCustomGrid::SetDefaultRowHeight)
        .Default(24);
    c.Property("FixedColor", &TCustomGrid::GetFixedColor, &TCustomGrid::SetFixedColor).Default(gdi::clBtnFace);
    c.Property("FixedCols", &TCustomGrid::GetFixedCols, &TCustomGrid::SetFixedCols).Default(1);
    c.Property("FixedRows", &TCustomGrid::GetFixedRows, &TCustomGrid::SetFixedRows).Default(1);
    c.Property("GridLineWidth", &TCustomGrid::GetGridLineWidth, &TCustomGrid::SetGridLineWidth).Default(1);
    c.Property("Options", &TCustomGrid::GetOptions, &TCustomGrid::SetOptions)
        .Enum(kOptionNames)
        .Default(TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect});
    c.Property("RowCount", &TCustomGrid::GetRowCount, &TCustomGrid::SetRowCount).Default(5);
    c.Property("ScrollBars", &TCustomGrid::GetScrollBars, &TCustomGrid::SetScrollBars)
        .Enum(kScrollNames)
        .Default(ssBoth);
    c.Message(WM_GETDLGCODE, &TCustomGrid::WMGetDlgCode);
    // One handler serves both scroll bars and tells them apart by the message number.
    c.Message(WM_HSCROLL, &TCustomGrid::WMScroll);
    c.Message(WM_VSCROLL, &TCustomGrid::WMScroll);
    c.Message(WM_SETFOCUS, &TCustomGrid::WMSetFocusGrid);
    c.Message(WM_KILLFOCUS, &TCustomGrid::WMKillFocusGrid);
    c.Message(WM_SETCURSOR, &TCustomGrid::WMSetCursorGrid);
    c.Message(WM_CANCELMODE, &TCustomGrid::WMCancelModeGrid);
    c.Message(CM_FONTCHANGED, &TCustomGrid::CMFontChangedGrid);
    c.Message(CM_COLORCHANGED, &TCustomGrid::CMColorChangedGrid);
}

// ---- form file: ColWidths and RowHeights ------------------------------------------------------------

bool TCustomGrid::ColWidthsDefault() const {
    // DefineProperties writes the list of widths only when this is false, so a grid with uniform
    // columns stores DefaultColWidth alone.
    return std::all_of(colWidths_.begin(), colWidths_.end(), [this](int w) { return w == defaultColWidth_; });
}

bool TCustomGrid::RowHeightsDefault() const {
    return std::all_of(rowHeights_.begin(), rowHeights_.end(), [this](int h) { return h == defaultRowHeight_; });
}

void TCustomGrid::ReadColWidths(TReader& reader) {
    reader.ReadListBegin();
    for (int i = 0; !reader.EndOfList(); ++i) {
        int w = reader.ReadInteger();
        // Entries beyond the column count are still read, since the reader has to reach the end of
        // the list, but then dropped: seven widths for five columns set the first five. With fewer
        // entries than columns, the rest keep the width they had. Negative values become 0.
        if (i < colCount_) colWidths_[i] = std::max(0, w);
    }
    reader.ReadListEnd();
    UpdateScrollRange();
    Invalidate();
}

void TCustomGrid::WriteColWidths(TWriter& writer) {
    writer.WriteListBegin();
    for (int w : colWidths_) writer.WriteInteger(w);
    writer.WriteListEnd();
}

void TCustomGrid::ReadRowHeights(TReader& reader) {
    // The heights are written straight into the vector, so the version is raised here to make
    // LastVisibleRow drop its cached answer.
    ++linesVersion_;
    reader.ReadListBegin();
    for (int i = 0; !reader.EndOfList(); ++i) {
        int h = reader.ReadInteger();
        if (i < rowCount_) rowHeights_[i] = std::max(0, h);
    }
    reader.ReadListEnd();
    UpdateScrollRange();
    Invalidate();
}

void TCustomGrid::WriteRowHeights(TWriter& writer) {
    writer.WriteListBegin();
    for (int h : rowHeights_) writer.WriteInteger(h);
    writer.WriteListEnd();
}

void TCustomGrid::DefineProperties(TFiler& filer) {
    TCustomControl::DefineProperties(filer);
    // The base class's properties are defined first. The last argument tells the filer whether
    // there is something to write; reading takes a stored list whatever its value.
    filer.DefineProperty(
        "ColWidths", [this](TReader& r) { ReadColWidths(r); }, [this](TWriter& w) { WriteColWidths(w); },
        !ColWidthsDefault());
    filer.DefineProperty(
        "RowHeights", [this](TReader& r) { ReadRowHeights(r); }, [this](TWriter& w) { WriteRowHeights(w); },
        !RowHeightsDefault());
}

// ---- dimensions ---------------------------------------------------------------------------------------

void TCustomGrid::SizeChanged(int, int) {}

// Changes the column count and keeps the state that depends on it in range: widths, current cell,
// selection, anchor and LeftCol. The order matters, as the hooks called on the way read the new
// count.
void TCustomGrid::SetColCount(int v) {
    ++linesVersion_;
    // At least one scrolling column remains. With two fixed columns, a request for 1 gives 3, so
    // the clamps to fixedCols_..colCount_-1 elsewhere have a valid range.
    v = std::max(v, fixedCols_ + 1);
    if (v == colCount_) return;
    int old = colCount_;
    // Runs while the old count still holds, so that the text being edited is stored in its cell
    // before that cell may go.
    HideEditor();
    colCount_ = v;
    colWidths_.resize(v, defaultColWidth_);
    // Must come after colCount_ is set, as TStringGrid::SizeChanged reads GetColCount to resize
    // its cells, and before SelectCell, whose handler may read those cells.
    SizeChanged(old, rowCount_);
    if (current_.X >= v) {
        // The current cell's column is gone: the last column becomes current, offered to SelectCell.
        SelectCell(v - 1, current_.Y);
        SetCurrentAndSelection(v - 1, current_.Y, false);
    }
    selection_.Left = std::min(selection_.Left, v - 1);
    selection_.Right = std::min(selection_.Right, v - 1);
    anchor_.X = std::min(anchor_.X, v - 1);
    // Fewer columns may leave LeftCol further right than needed; it moves back to the point where
    // the last column still ends the view.
    topLeft_.X = std::clamp(topLeft_.X, fixedCols_, std::max(fixedCols_, MaxLeftCol()));
    UpdateScrollRange();
    Invalidate();
}

// The row counterpart of SetColCount, with the same order of steps: store the edit, set the count,
// resize the heights, tell the descendants, then repair current cell, selection and TopRow.
void TCustomGrid::SetRowCount(int v) {
    ++linesVersion_;
    // Keeps one scrolling row at the least, so a count of 0 with one fixed row becomes 2.
    v = std::max(v, fixedRows_ + 1);
    if (v == rowCount_) return;
    int old = rowCount_;
    HideEditor();
    rowCount_ = v;
    rowHeights_.resize(v, defaultRowHeight_);
    SizeChanged(colCount_, old);
    if (current_.Y >= v) {
        // The rule the programs rely on: the last row becomes current and OnSelectCell hears of it (its
        // answer cannot keep a row that no longer exists).
        SelectCell(current_.X, v - 1);
        SetCurrentAndSelection(current_.X, v - 1, false);
    }
    selection_.Top = std::min(selection_.Top, v - 1);
    selection_.Bottom = std::min(selection_.Bottom, v - 1);
    anchor_.Y = std::min(anchor_.Y, v - 1);
    topLeft_.Y = std::clamp(topLeft_.Y, fixedRows_, std::max(fixedRows_, MaxTopRow()));
    UpdateScrollRange();
    Invalidate();
}

// Accepts 0 up to one less than the column count and throws for the rest, before the fixed count
// is touched. SetColCount instead raises a value that is too small without throwing.
void TCustomGrid::SetFixedCols(int v) {
    ++linesVersion_;
    if (v < 0) throw EInvalidGridOperation("Grid index out of range");
    if (v >= colCount_) throw EInvalidGridOperation("Fixed column count must be less than column count");
    fixedCols_ = v;
    HideEditor();
    // A current cell that would now lie in the fixed part moves to the first scrolling column.
    // SelectCell is not asked, and extend is false, so a selected range collapses to the current
    // cell.
    int c = std::max(current_.X, v);
    SetCurrentAndSelection(c, current_.Y, false);
    topLeft_.X = std::clamp(topLeft_.X, v, std::max(v, MaxLeftCol()));
    if (topLeft_.X < v) topLeft_.X = v;
    UpdateScrollRange();
    Invalidate();
}

// Follows SetFixedCols for rows, with the same exceptions and the same collapse of the selection.
void TCustomGrid::SetFixedRows(int v) {
    ++linesVersion_;
    if (v < 0) throw EInvalidGridOperation("Grid index out of range");
    if (v >= rowCount_) throw EInvalidGridOperation("Fixed row count must be less than row count");
    fixedRows_ = v;
    HideEditor();
    int r = std::max(current_.Y, v);
    SetCurrentAndSelection(current_.X, r, false);
    topLeft_.Y = std::clamp(topLeft_.Y, v, std::max(v, MaxTopRow()));
    if (topLeft_.Y < v) topLeft_.Y = v;
    UpdateScrollRange();
    Invalidate();
}

// Resets the width of every column, those sized one by one included. Code that wants both has to
// set the default first and the single widths after it.
void TCustomGrid::SetDefaultColWidth(int v) {
    defaultColWidth_ = std::max(0, v);
    std::fill(colWidths_.begin(), colWidths_.end(), defaultColWidth_);
    ColWidthsChanged();
}

// Like SetDefaultColWidth, this overwrites heights set for single rows.
void TCustomGrid::SetDefaultRowHeight(int v) {
    defaultRowHeight_ = std::max(0, v);
    std::fill(rowHeights_.begin(), rowHeights_.end(), defaultRowHeight_);
    RowHeightsChanged();
}

int TCustomGrid::ColWidths(int col) const {
    if (col < 0 || col >= colCount_) IndexError();
    return colWidths_[col];
}

void TCustomGrid::SetColWidths(int col, int width) {
    if (col < 0 || col >= colCount_) IndexError();
    // Width 0 hides a column's cells, but its grid line is still counted: with a line width of 1
    // such a column takes one pixel.
    width = std::max(0, width);
    if (colWidths_[col] == width) return;
    colWidths_[col] = width;
    ColWidthsChanged();
}

int TCustomGrid::RowHeights(int row) const {
    if (row < 0 || row >= rowCount_) IndexError();
    return rowHeights_[row];
}

void TCustomGrid::SetRowHeights(int row, int height) {
    if (row < 0 || row >= rowCount_) IndexError();
    height = std::max(0, height);
    if (rowHeights_[row] == height) return;
    rowHeights_[row] = height;
    RowHeightsChanged();
}

// The shared follow-up to a change of widths. The scroll page depends on how many columns fit, and
// an open editor has to follow its cell, so both are refreshed before the repaint.
void TCustomGrid::ColWidthsChanged() {
    ++linesVersion_;
    UpdateScrollRange();
    UpdateEditorPlace();
    Invalidate();
}

void TCustomGrid::RowHeightsChanged() {
    // LastVisibleRow compares this counter with its cached one; a change of heights that does not
    // raise it would leave cells that have come into view without a repaint.
    ++linesVersion_;
    UpdateScrollRange();
    UpdateEditorPlace();
    Invalidate();
}

void TCustomGrid::SetGridLineWidth(int v) {
    gridLineWidth_ = std::max(0, v);
    // The line width counts in both directions. The column routine is enough, as it raises the
    // shared version, sets both scroll bars and repaints the whole grid.
    ColWidthsChanged();
}

void TCustomGrid::SetFixedColor(TColor v) {
    fixedColor_ = v;
    Invalidate();
}

void TCustomGrid::SetScrollBars(TScrollStyle v) {
    if (scrollBars_ == v) return;
    scrollBars_ = v;
    // The bars are window styles set in CreateParams, so a window that exists has to be made anew.
    // Without one, the value waits for the first creation.
    if (HandleAllocated()) RecreateWnd();
}

void TCustomGrid::SetBorderStyle(TFormBorderStyle v) {
    if (borderStyle_ == v) return;
    borderStyle_ = v;
    if (HandleAllocated()) RecreateWnd();
}

void TCustomGrid::SetDefaultDrawing(bool v) {
    defaultDrawing_ = v;
    Invalidate();
}

// Applies the rules between options and brings the editor in line. The new set is stored before
// ShowEditor is called, because CanEditShow reads options_.
void TCustomGrid::SetOptions(TGridOptions v) {
    if (options_ == v) return;
    // Whole-row selection excludes an editor that stays open, as CanEditShow refuses to open one
    // under goRowSelect.
    if (v.Contains(goRowSelect)) v.Exclude(goAlwaysShowEditor);
    options_ = v;
    if (!v.Contains(goEditing) && editorMode_) HideEditor();
    if (v.Contains(goAlwaysShowEditor) && v.Contains(goEditing)) ShowEditor();
    // Run again on the same cell, so that the selection widens to the full row, from the first
    // scrolling column to the last.
    if (v.Contains(goRowSelect)) SetCurrentAndSelection(current_.X, current_.Y, false);
    Invalidate();
}

// ---- the window ------------------------------------------------------------------------------------

void TCustomGrid::CreateParams(TCreateParams& p) {
    TCustomControl::CreateParams(p);
    p.style |= WS_TABSTOP;
    if (scrollBars_ == ssVertical || scrollBars_ == ssBoth) p.style |= WS_VSCROLL;
    if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) p.style |= WS_HSCROLL;
    if (borderStyle_ == bsSingle) {
        // Either the sunken edge or the plain border is used, not both, so the border width is not
        // counted twice.
        if (GetCtl3D()) p.exStyle |= WS_EX_CLIENTEDGE;
        else p.style |= WS_BORDER;
    }
    p.windowClass.style |= CS_DBLCLKS;
}

void TCustomGrid::CreateWnd() {
    TCustomControl::CreateWnd();
    // UpdateScrollRange does nothing without a handle, so counts and positions set earlier reach
    // the scroll bars here.
    UpdateScrollRange();
}

void TCustomGrid::Resize() {
    TCustomControl::Resize();
    if (!HandleAllocated()) return;
    // A taller window may have room for more rows than remain below TopRow. The clamp pulls TopRow
    // back so that the last row ends the view instead of leaving a gap. topLeft_ is set directly
    // here, so TopLeftChanged does not run.
    topLeft_.Y = std::clamp(topLeft_.Y, fixedRows_, std::max(fixedRows_, MaxTopRow()));
    topLeft_.X = std::clamp(topLeft_.X, fixedCols_, std::max(fixedCols_, MaxLeftCol()));
    UpdateScrollRange();
    UpdateEditorPlace();
}

void TCustomGrid::CMFontChangedGrid(TMessage& m) {
    Inherited(m);
    // The editor gets the grid's font at creation, and again here on later changes, so that its
    // text matches the cells.
    if (editor_ != nullptr) editor_->SetFont(GetFont());
    Invalidate();
}

void TCustomGrid::CMColorChangedGrid(TMessage& m) {
    Inherited(m);
    Invalidate();
}

void TCustomGrid::WMGetDlgCode(TMessage& m) {
    // Sets the answer outright without asking the inherited handler. Tab is wanted only when it
    // moves between cells, which KeyDown refuses under goRowSelect; the dialog then uses it to
    // move to the next control.
    m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
    if (options_.Contains(goTabs) && !options_.Contains(goRowSelect)) m.Result |= DLGC_WANTTAB;
    if (options_.Contains(goEditing)) m.Result |= DLGC_WANTALLKEYS;
}

void TCustomGrid::WMSetFocusGrid(TMessage& m) {
    Inherited(m);
    // The focused cell is drawn differently with and without the focus, so it is repainted here
    // and again in WMKillFocusGrid.
    InvalidateCell(current_.X, current_.Y);
    // The editor takes the focus once the form's own bookkeeping of this focus change is done (never
    // from CM_ENTER, which runs inside it).
    if (options_.Contains(goAlwaysShowEditor) && options_.Contains(goEditing) && !editorMode_) ShowEditor();
    else if (editorMode_ && editor_ != nullptr && editor_->IsVisible()) editor_->SetFocus();
}

void TCustomGrid::WMKillFocusGrid(TMessage& m) {
    Inherited(m);
    InvalidateCell(current_.X, current_.Y);
}

void TCustomGrid::WMSetCursorGrid(TMessage& m) {
    // Only the client area is looked at, and not during a drag, where the state is no longer
    // gsNormal. LineSizingAt is the same test MouseDown uses, so the cursor shows exactly where a
    // press would start sizing.
    if (LOWORD(m.LParam) == HTCLIENT && state_ == gsNormal) {
        POINT p;
        GetCursorPos(p);
        TPoint c = ScreenToClient({p.x, p.y});
        bool isCol = false;
        int index = -1;
        if (LineSizingAt(c.x, c.y, isCol, index)) {
            win::SetCursor(isCol ? crSizeWE : crSizeNS);
            // A nonzero result ends the handling of the message; otherwise the usual cursor would
            // be set over this one.
            m.Result = 1;
            return;
        }
    }
    Inherited(m);
}

void TCustomGrid::WMCancelModeGrid(TMessage& m) {
    Inherited(m);
    // Drops a drag in progress: a column or row move under way is not carried out, as MouseUp then
    // finds gsNormal.
    state_ = gsNormal;
}

// A focused editor counts as well, since it is a child window of the grid. Painting, MouseDown and
// the editor's Move rely on this to treat grid and editor as one.
bool TCustomGrid::HasFocusInside() {
    if (!HandleAllocated()) return false;
    HWND f = GetFocus();
    return f != 0 && (f == Handle() || IsChild(Handle(), f));
}

// ---- geometry ------------------------------------------------------------------------------------

int TCustomGrid::FixedWidth() const {
    int w = 0;
    for (int c = 0; c < fixedCols_; ++c) w += colWidths_[c] + gridLineWidth_;
    return w;
}

int TCustomGrid::FixedHeight() const {
    int h = 0;
    for (int r = 0; r < fixedRows_; ++r) h += rowHeights_[r] + gridLineWidth_;
    return h;
}

// Gives the left edge of a column in client coordinates. Scrolling columns are measured from
// LeftCol, which starts right after the fixed part. With columns of 64, a line of 1, one fixed
// column and LeftCol 3, column 4 starts at 65 + 65 = 130, while column 2, scrolled out, gets 65 -
// 65 = 0. Such a value lies under the fixed part, so callers test for scrolled-out lines
// themselves.
int TCustomGrid::ColStart(int col) const {
    if (col < fixedCols_) {
        int x = 0;
        for (int c = 0; c < col; ++c) x += colWidths_[c] + gridLineWidth_;
        return x;
    }
    int x = FixedWidth();
    if (col >= topLeft_.X) {
        for (int c = topLeft_.X; c < col; ++c) x += colWidths_[c] + gridLineWidth_;
    } else {
        for (int c = col; c < topLeft_.X; ++c) x -= colWidths_[c] + gridLineWidth_;
    }
    return x;
}

// Works as ColStart does, measured from TopRow.
int TCustomGrid::RowStart(int row) const {
    if (row < fixedRows_) {
        int y = 0;
        for (int r = 0; r < row; ++r) y += rowHeights_[r] + gridLineWidth_;
        return y;
    }
    int y = FixedHeight();
    if (row >= topLeft_.Y) {
        for (int r = topLeft_.Y; r < row; ++r) y += rowHeights_[r] + gridLineWidth_;
    } else {
        for (int r = row; r < topLeft_.Y; ++r) y -= rowHeights_[r] + gridLineWidth_;
    }
    return y;
}

// The largest TopRow that still fills the client area from the bottom up.
int TCustomGrid::MaxTopRow() {
    // With a client height of 120, one fixed row and five rows of 24 plus a line of 1, 95 pixels
    // are available. Rows 4, 3 and 2 use 75, and a fourth would need 100, so the answer is 2. Even
    // when the last row alone is too high, it is the answer.
    int avail = GetClientHeight() - FixedHeight();
    int r = rowCount_ - 1;
    int used = rowHeights_[r] + gridLineWidth_;
    while (r > fixedRows_ && used + rowHeights_[r - 1] + gridLineWidth_ <= avail) {
        --r;
        used += rowHeights_[r] + gridLineWidth_;
    }
    return std::max(fixedRows_, r);
}

// Does for columns what MaxTopRow does for rows. It reads the last entry without a check, which
// the minimum of one scrolling column allows.
int TCustomGrid::MaxLeftCol() {
    int avail = GetClientWidth() - FixedWidth();
    int c = colCount_ - 1;
    int used = colWidths_[c] + gridLineWidth_;
    while (c > fixedCols_ && used + colWidths_[c - 1] + gridLineWidth_ <= avail) {
        --c;
        used += colWidths_[c] + gridLineWidth_;
    }
    return std::max(fixedCols_, c);
}

// Counts the rows from TopRow that fit whole below the fixed ones; a row cut off at the bottom is
// left out. It may be 0 when the first row is higher than the space, so callers that need a page
// size raise it to 1.
int TCustomGrid::VisibleRowCount() {
    int avail = GetClientHeight() - FixedHeight();
    int n = 0;
    for (int r = topLeft_.Y; r < rowCount_; ++r) {
        avail -= rowHeights_[r] + gridLineWidth_;
        // Three rows of 24 with lines of 1 need 75 pixels, but 74 are enough: the rest goes to 49,
        // 24 and then -1, which still passes. At 73 the third row is no longer counted.
        if (avail < -gridLineWidth_) break;  // the last line may miss its grid line
        ++n;
    }
    return n;
}

int TCustomGrid::VisibleColCount() {
    int avail = GetClientWidth() - FixedWidth();
    int n = 0;
    for (int c = topLeft_.X; c < colCount_; ++c) {
        avail -= colWidths_[c] + gridLineWidth_;
        if (avail < -gridLineWidth_) break;
        ++n;
    }
    return n;
}

// Gives the cell without its grid lines. An index out of range, a cell scrolled out, or one that
// starts beyond the client area gives an empty rectangle. A cell that is partly visible gives its
// full size, so the result may reach past the client edge.
TRect TCustomGrid::CellRect(int col, int row) {
    if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) return {0, 0, 0, 0};
    if ((col >= fixedCols_ && col < topLeft_.X) || (row >= fixedRows_ && row < topLeft_.Y)) return {0, 0, 0, 0};
    int x = ColStart(col), y = RowStart(row);
    TRect cr = GetClientRect();
    if (x >= cr.right || y >= cr.bottom) return {0, 0, 0, 0};
    return {x, y, x + colWidths_[col], y + rowHeights_[row]};
}

// Finds the cell under a point, or {-1, -1}: both indexes are valid or neither is, so callers need
// to test only one. The grid line after a cell belongs to that cell. With columns of 64 and a line
// of 1, x = 64 is still column 0 and x = 65 is the next one shown.
TGridCoord TCustomGrid::MouseCoord(int x, int y) {
    TGridCoord g{-1, -1};
    if (x < 0 || y < 0) return g;
    TRect cr = GetClientRect();
    if (x >= cr.right || y >= cr.bottom) return g;
    // Columns: the fixed ones, then from LeftCol.
    int pos = 0;
    for (int c = 0; c < colCount_; ++c) {
        // After the fixed columns the walk jumps to LeftCol, so columns scrolled out take up no
        // width in pos.
        if (c == fixedCols_) c = std::max(c, topLeft_.X);
        if (c >= colCount_) break;
        int next = pos + colWidths_[c] + gridLineWidth_;
        if (x < next) {
            g.X = c;
            break;
        }
        pos = next;
        if (pos > cr.right) break;
    }
    pos = 0;
    for (int r = 0; r < rowCount_; ++r) {
        if (r == fixedRows_) r = std::max(r, topLeft_.Y);
        if (r >= rowCount_) break;
        int next = pos + rowHeights_[r] + gridLineWidth_;
        if (y < next) {
            g.Y = r;
            break;
        }
        pos = next;
        if (pos > cr.bottom) break;
    }
    if (g.X < 0 || g.Y < 0) return {-1, -1};
    return g;
}

void TCustomGrid::MouseToCell(int x, int y, int& col, int& row) {
    TGridCoord g = MouseCoord(x, y);
    col = g.X;
    row = g.Y;
}

// ---- scrolling -------------------------------------------------------------------------------------

void TCustomGrid::UpdateScrollRange() {
    if (!HandleAllocated()) return;
    HWND h = Handle();
    if (scrollBars_ == ssVertical || scrollBars_ == ssBoth) {
        SCROLLINFO si{};
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = fixedRows_;
        si.nMax = rowCount_ - 1;
        // A page of at least 1 keeps the bar usable when not even one row fits. Range, page and
        // position count rows: with rows 1 to 4 and a page of 3, the highest position is 4 - 3 + 1
        // = 2, which agrees with MaxTopRow.
        si.nPage = static_cast<unsigned>(std::max(1, VisibleRowCount()));
        si.nPos = topLeft_.Y;
        SetScrollInfo(h, SB_VERT, si, true);
    }
    if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) {
        SCROLLINFO si{};
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = fixedCols_;
        si.nMax = colCount_ - 1;
        si.nPage = static_cast<unsigned>(std::max(1, VisibleColCount()));
        si.nPos = topLeft_.X;
        SetScrollInfo(h, SB_HORZ, si, true);
    }
}

// Changes of LeftCol and TopRow by key, scroll bar or program come through here. Values are
// clamped, so callers may pass positions past either end, and a call that changes nothing returns
// before TopLeftChanged can run.
void TCustomGrid::SetTopLeft(int col, int row) {
    col = std::clamp(col, fixedCols_, std::max(fixedCols_, MaxLeftCol()));
    row = std::clamp(row, fixedRows_, std::max(fixedRows_, MaxTopRow()));
    if (col == topLeft_.X && row == topLeft_.Y) return;
    topLeft_ = {col, row};
    UpdateScrollRange();
    if (HandleAllocated()) {
        // Only the scrolling part is repainted; the fixed rows and columns show the same lines.
        TRect cr = GetClientRect();
        win::InvalidateRect(Handle(), &cr, false);
    }
    // The editor follows its cell before TopLeftChanged runs, so that a handler sees it in its new
    // place.
    UpdateEditorPlace();
    TopLeftChanged();
}

void TCustomGrid::TopLeftChanged() {}

void TCustomGrid::SetTopRow(int v) { SetTopLeft(topLeft_.X, v); }
void TCustomGrid::SetLeftCol(int v) { SetTopLeft(v, topLeft_.Y); }

void TCustomGrid::WMScroll(TMessage& m) {
    if (m.LParam != 0) {  // a scroll-bar control's notification passes on
        Inherited(m);
        return;
    }
    bool vert = m.Msg == WM_VSCROLL;
    int code = LOWORD(m.WParam);
    int pos = vert ? topLeft_.Y : topLeft_.X;
    int page = vert ? std::max(1, VisibleRowCount()) : std::max(1, VisibleColCount());
    int first = vert ? fixedRows_ : fixedCols_;
    int last = vert ? rowCount_ - 1 : colCount_ - 1;
    switch (code) {
        // The horizontal codes have the same values as these vertical ones (SB_LINELEFT equals
        // SB_LINEUP), so one switch serves both bars.
        case SB_LINEUP: --pos; break;
        case SB_LINEDOWN: ++pos; break;
        case SB_PAGEUP: pos -= page; break;
        case SB_PAGEDOWN: pos += page; break;
        // The ends need no care here: SetTopLeft brings the last row down to the highest TopRow
        // allowed.
        case SB_TOP: pos = first; break;
        case SB_BOTTOM: pos = last; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            if (code == SB_THUMBTRACK && !options_.Contains(goThumbTracking)) return;
            // The message carries only 16 bits of thumb position. Asking the scroll bar gives the
            // full value, which grids of more than 65535 rows need.
            SCROLLINFO si{};
            si.fMask = SIF_TRACKPOS;
            GetScrollInfo(Handle(), vert ? SB_VERT : SB_HORZ, si);
            pos = si.nTrackPos;
            break;
        }
        default: return;
    }
    if (vert) SetTopLeft(topLeft_.X, pos);
    else SetTopLeft(pos, topLeft_.Y);
    m.Result = 0;
}

// Scrolls by as little as it takes to bring the current cell into view, and not at all when it is
// there already. MoveCurrent, SetSelection and ShowEditor use it.
void TCustomGrid::ClampInView() {
    if (!HandleAllocated()) return;
    int col = topLeft_.X, row = topLeft_.Y;
    if (current_.Y >= fixedRows_) {
        if (current_.Y < row) {
            row = current_.Y;
        } else if (current_.Y >= row + VisibleRowCount()) {
            // The current row becomes the last whole row shown.
            int avail = GetClientHeight() - FixedHeight();
            // Walks up from the current row while whole rows fit above it, leaving out the line
            // below the current row itself. With 74 pixels and rows of 24, the sums are 24, 49 and
            // 74, so the current row shows as the third.
            int r = current_.Y;
            int used = rowHeights_[r];
            while (r > fixedRows_ && used + gridLineWidth_ + rowHeights_[r - 1] <= avail) {
                --r;
                used += gridLineWidth_ + rowHeights_[r];
            }
            row = r;
        }
    }
    // Under goRowSelect the whole row is selected, so the column does not matter and the sideways
    // position is left to the user.
    if (current_.X >= fixedCols_ && !options_.Contains(goRowSelect)) {
        if (current_.X < col) {
            col = current_.X;
        } else if (current_.X >= col + VisibleColCount()) {
            int avail = GetClientWidth() - FixedWidth();
            int c = current_.X;
            int used = colWidths_[c];
            while (c > fixedCols_ && used + gridLineWidth_ + colWidths_[c - 1] <= avail) {
                --c;
                used += gridLineWidth_ + colWidths_[c];
            }
            col = c;
        }
    }
    SetTopLeft(col, row);
}

// ---- current cell and selection ----------------------------------------------------------------

TGridDrawState TCustomGrid::CellState(int col, int row) {
    TGridDrawState s;
    // A fixed cell gets gdFixed alone; it does not also count as selected or focused, so DrawCell
    // handlers can test gdFixed first.
    if (col < fixedCols_ || row < fixedRows_) {
        s.Include(gdFixed);
        return s;
    }
    if (selection_.Contains(col, row)) s.Include(gdSelected);
    if (col == current_.X && row == current_.Y && HasFocusInside()) s.Include(gdFocused);
    return s;
}

// Turns a range of cells into pixels and invalidates the part in view. Lines scrolled out at the
// top or left are skipped by starting at TopRow and LeftCol, unless the range begins in the fixed
// part, which does not scroll.
void TCustomGrid::InvalidateRect(const TGridRect& g) {
    if (!HandleAllocated()) return;
    TRect cr = GetClientRect();
    int top = std::max(g.Top, topLeft_.Y), left = std::max(g.Left, topLeft_.X);
    if (g.Top < fixedRows_) top = g.Top;
    if (g.Left < fixedCols_) left = g.Left;
    int x0 = ColStart(left), y0 = RowStart(top);
    if (x0 >= cr.right || y0 >= cr.bottom) return;
    // The line after the last cell is included, so that it is repainted along with the cell.
    int x1 = ColStart(std::max(left, g.Right)) + colWidths_[std::max(left, g.Right)] + gridLineWidth_;
    int y1 = RowStart(std::max(top, g.Bottom)) + rowHeights_[std::max(top, g.Bottom)] + gridLineWidth_;
    // Lines far below the view make a long sum; they are clipped anyway.
    TRect r{x0, y0, std::min(x1, cr.right), std::min(y1, cr.bottom)};
    if (r.right <= r.left || r.bottom <= r.top) return;
    win::InvalidateRect(Handle(), &r, false);
}

// The last row and column with a visible pixel, kept while the top-left cell, the client size and the
// line sizes stay the same: setting thousands of cells must not walk the lines for each.
int TCustomGrid::LastVisibleRow() {
    int height = GetClientHeight();
    // The cache is good only for the same TopRow, client height and version. This is why the
    // routines that change rows raise linesVersion_.
    if (visibleCache_.top != topLeft_.Y || visibleCache_.height != height || visibleCache_.version != linesVersion_) {
        int y = FixedHeight(), r = topLeft_.Y;
        while (r < rowCount_ - 1 && y + rowHeights_[r] + gridLineWidth_ < height) y += rowHeights_[r++] + gridLineWidth_;
        // Unlike VisibleRowCount, this takes in a row cut off at the bottom. With a height of 120,
        // rows of 24 and a line of 1, rows 1 to 3 fit whole and row 4 starts at 100, so the answer
        // is 4.
        visibleCache_ = {topLeft_.Y, height, linesVersion_, r};
    }
    return visibleCache_.last;
}

void TCustomGrid::InvalidateCell(int col, int row) {
    if (!HandleAllocated()) return;
    // The cheap way out for cells out of view: filling a long string grid from code reaches the
    // geometry below only for the few rows shown. Fixed rows pass the test, as they stay in view.
    if (row >= fixedRows_ && (row < topLeft_.Y || row > LastVisibleRow())) return;
    if (col >= fixedCols_ && col < topLeft_.X) return;
    InvalidateRect({col, row, col, row});
}
void TCustomGrid::InvalidateRow(int row) { InvalidateRect({0, row, colCount_ - 1, row}); }
void TCustomGrid::InvalidateCol(int col) { InvalidateRect({col, 0, col, rowCount_ - 1}); }

// Both ranges are repainted, the old one to clear its highlight and the new one to draw it.
void TCustomGrid::InvalidateSelection(const TGridRect& old, const TGridRect& now) {
    if (old == now) return;
    InvalidateRect(old);
    InvalidateRect(now);
}

// Sets current cell, anchor and selection together and does not ask SelectCell; callers that owe
// the program that question ask it first. With extend the anchor stays where it was: from anchor
// {3, 4} to cell {1, 2} the selection runs from {1, 2} to {3, 4}.
void TCustomGrid::SetCurrentAndSelection(int col, int row, bool extend) {
    col = std::clamp(col, fixedCols_, colCount_ - 1);
    row = std::clamp(row, fixedRows_, rowCount_ - 1);
    TGridRect old = selection_;
    TGridCoord oldCurrent = current_;
    bool moved = !(oldCurrent == TGridCoord{col, row});
    // The edited text is stored while Col and Row still name the old cell, so that an
    // OnSetEditText handler sees the grid as it was during the edit.
    if (moved && editorMode_) UpdateText();
    current_ = {col, row};
    // Without goRangeSelect the anchor follows the current cell even when extend is asked for, so
    // a Shift key or a drag still selects one cell.
    if (!extend || !options_.Contains(goRangeSelect)) anchor_ = current_;
    selection_ = {std::min(anchor_.X, col), std::min(anchor_.Y, row), std::max(anchor_.X, col),
                  std::max(anchor_.Y, row)};
    if (options_.Contains(goRowSelect)) {
        selection_.Left = fixedCols_;
        selection_.Right = colCount_ - 1;
    }
    InvalidateSelection(old, selection_);
    if (moved) {
        InvalidateCell(oldCurrent.X, oldCurrent.Y);
        InvalidateCell(col, row);
    }
    // An editor left open across the move now loads the new cell; the text of the old one was
    // stored above.
    if (moved && editorMode_ && editor_ != nullptr) editor_->UpdateContents();
}

// The path for moves by key, mouse and the Col and Row setters. The target is clamped, SelectCell
// may refuse it, and only then do selection, scrolling and editor follow, with Click last so that
// its handler sees the finished state. Staying on the same cell skips SelectCell but still runs
// Click.
void TCustomGrid::MoveCurrent(int col, int row, bool extend, bool show) {
    col = std::clamp(col, fixedCols_, colCount_ - 1);
    row = std::clamp(row, fixedRows_, rowCount_ - 1);
    if (!(TGridCoord{col, row} == current_) && !SelectCell(col, row)) return;
    SetCurrentAndSelection(col, row, extend);
    if (show) ClampInView();
    UpdateEditorPlace();
    Click();
}

bool TCustomGrid::SelectCell(int, int) { return true; }

void TCustomGrid::SetCol(int v) {
    // Setting the column it already has does nothing at all: no scrolling into view and no Click.
    if (v == current_.X) return;
    MoveCurrent(v, current_.Y, false);
}

void TCustomGrid::SetRow(int v) {
    if (v == current_.Y) return;
    MoveCurrent(current_.X, v, false);
}

// Takes the corners in either order: Left and Top become the anchor, Right and Bottom the current
// cell. On a grid of 5 by 5 with one fixed line each way, {3, 3, 1, 2} makes {1, 2} current and
// selects columns 1 to 3 and rows 2 to 3. Neither SelectCell nor Click runs.
void TCustomGrid::SetSelection(const TGridRect& v) {
    TGridRect old = selection_;
    anchor_ = {v.Left, v.Top};
    current_ = {std::clamp(v.Right, fixedCols_, colCount_ - 1), std::clamp(v.Bottom, fixedRows_, rowCount_ - 1)};
    selection_ = {std::clamp(std::min(v.Left, v.Right), fixedCols_, colCount_ - 1),
                  std::clamp(std::min(v.Top, v.Bottom), fixedRows_, rowCount_ - 1), current_.X, current_.Y};
    selection_.Right = std::max(selection_.Left, std::clamp(std::max(v.Left, v.Right), fixedCols_, colCount_ - 1));
    selection_.Bottom = std::max(selection_.Top, std::clamp(std::max(v.Top, v.Bottom), fixedRows_, rowCount_ - 1));
    if (options_.Contains(goRowSelect)) {
        selection_.Left = fixedCols_;
        selection_.Right = colCount_ - 1;
    }
    InvalidateSelection(old, selection_);
    ClampInView();
}

// ---- editor --------------------------------------------------------------------------------------

std::unique_ptr<TInplaceEdit> TCustomGrid::CreateEditor() { return std::make_unique<TInplaceEdit>(this); }

bool TCustomGrid::CanEditShow() {
    // The editor is a child window, so the grid's own window has to exist before it can be shown.
    return options_.Contains(goEditing) && !options_.Contains(goRowSelect) && HandleAllocated();
}

std::string TCustomGrid::GetEditText(int, int) { return {}; }
void TCustomGrid::SetEditText(int, int, const std::string&) {}
std::string TCustomGrid::GetEditMask(int, int) { return {}; }

// Writes the editor's text back through SetEditText, changed or not. An editCell_ of {-1, -1}
// means that no cell is being edited, and nothing is written.
void TCustomGrid::UpdateText() {
    if (editor_ == nullptr || editCell_.X < 0) return;
    if (editCell_.X < colCount_ && editCell_.Y < rowCount_) SetEditText(editCell_.X, editCell_.Y, editor_->GetText());
}

void TCustomGrid::UpdateEditorPlace() {
    if (editorMode_ && editor_ != nullptr && editor_->IsVisible()) editor_->BoundsChanged();
}

// Opens the editor on the current cell, or brings an open one up to date. It returns quietly when
// CanEditShow says no, so callers that depend on the result test editorMode_ afterwards.
void TCustomGrid::ShowEditor() {
    if (!CanEditShow()) return;
    if (editor_ == nullptr) {
        // Created on first use and then kept: HideEditor only hides it. The grid owns the object
        // and editor_ is a plain pointer to it.
        editor_ = static_cast<TInplaceEdit*>(TakeOwnership(CreateEditor()));
        editor_->grid_ = this;
        editor_->SetFont(GetFont());
        editor_->SetParent(this);
    }
    // Scrolls first, because CellRect gives an empty rectangle for a cell out of view.
    ClampInView();
    bool wasOpen = editorMode_;
    editorMode_ = true;
    // An editor already open on this cell keeps its text. Loading it again would throw away what
    // the user has typed.
    if (!wasOpen || !(editCell_ == current_)) editor_->UpdateContents();
    editor_->Move(CellRect(current_.X, current_.Y));
    editor_->BoundsChanged();
    InvalidateCell(current_.X, current_.Y);
}

void TCustomGrid::HideEditor() {
    if (!editorMode_) return;
    // The text has to be stored before editCell_ is reset, as UpdateText looks there for its
    // target.
    UpdateText();
    editorMode_ = false;
    editCell_ = {-1, -1};
    if (editor_ != nullptr) editor_->Hide();
    InvalidateCell(current_.X, current_.Y);
}

void TCustomGrid::SetEditorMode(bool v) {
    // Under goAlwaysShowEditor a request to close is ignored; that option has to be taken out
    // first.
    if (v) ShowEditor();
    else if (!options_.Contains(goAlwaysShowEditor)) HideEditor();
}

// Loads the cell into the open editor again, for when the value changed behind it. What was typed
// is dropped and not stored.
void TCustomGrid::InvalidateEditor() {
    if (editorMode_ && editor_ != nullptr) {
        editCell_ = {-1, -1};
        editor_->UpdateContents();
        editor_->BoundsChanged();
    }
}

void TCustomGrid::DoEnter() { TCustomControl::DoEnter(); }

void TCustomGrid::DoExit() {
    // Leaving the grid stores what the editor holds: no value is lost when the focus moves.
    if (editorMode_) {
        if (options_.Contains(goAlwaysShowEditor)) UpdateText();
        else HideEditor();
    }
    TCustomControl::DoExit();
}

// ---- keys ----------------------------------------------------------------------------------------

void TCustomGrid::KeyDown(WORD& key, TShiftState shift) {
    TCustomControl::KeyDown(key, shift);
    if (key == 0) return;
    bool ctrl = shift.Contains(ssCtrl);
    bool extend = shift.Contains(ssShift) && options_.Contains(goRangeSelect);
    bool rowSelect = options_.Contains(goRowSelect);
    int col = current_.X, row = current_.Y;
    int page = std::max(1, VisibleRowCount());
    bool handled = true;
    switch (key) {
        case VK_UP: --row; break;
        case VK_DOWN: ++row; break;
        case VK_LEFT:
            if (rowSelect) {
                // With whole rows selected there is no column to move to, so Left and Right scroll
                // the view sideways by one column.
                SetLeftCol(topLeft_.X - 1);
                key = 0;
                return;
            }
            --col;
            break;
        case VK_RIGHT:
            if (rowSelect) {
                SetLeftCol(topLeft_.X + 1);
                key = 0;
                return;
            }
            ++col;
            break;
        case VK_PRIOR:
            // With Ctrl the current cell goes to the top row in view, and for Page Down to the
            // last whole one, without a page of scrolling.
            if (ctrl) row = topLeft_.Y;
            else {
                // View and current row move by the same page, so the cell keeps its place in the
                // window: with a page of 3, TopRow 4 and row 5 become 1 and 2. Near the ends both
                // are clamped.
                SetTopRow(topLeft_.Y - page);
                row -= page;
            }
            break;
        case VK_NEXT:
            if (ctrl) row = topLeft_.Y + page - 1;
            else {
                SetTopRow(topLeft_.Y + page);
                row += page;
            }
            break;
        case VK_HOME:
            if (ctrl || rowSelect) row = fixedRows_;
            col = fixedCols_;
            break;
        case VK_END:
            if (ctrl || rowSelect) row = rowCount_ - 1;
            col = colCount_ - 1;
            break;
        case VK_TAB:
            if (!options_.Contains(goTabs) || rowSelect || shift.Contains(ssAlt)) {
                handled = false;
                break;
            }
            // Shift means backwards for Tab, so it must not also extend the selection.
            extend = false;
            if (shift.Contains(ssShift)) {
                if (col > fixedCols_) --col;
                else if (row > fixedRows_) {
                    --row;
                    col = colCount_ - 1;
                }
            } else {
                if (col < colCount_ - 1) ++col;
                else if (row < rowCount_ - 1) {
                    ++row;
                    col = fixedCols_;
                }
            }
            break;
        case VK_F2:
            if (options_.Contains(goEditing)) ShowEditor();
            key = 0;
            return;
        default: handled = false;
    }
    if (!handled) return;
    key = 0;
    MoveCurrent(col, row, extend);
}

bool TCustomGrid::DoMouseWheelDown(TShiftState, TPoint) {
    // The wheel moves the current row by one instead of scrolling the view, so SelectCell is asked
    // and Click runs as for a key.
    if (current_.Y < rowCount_ - 1) SetRow(current_.Y + 1);
    return true;
}

bool TCustomGrid::DoMouseWheelUp(TShiftState, TPoint) {
    if (current_.Y > fixedRows_) SetRow(current_.Y - 1);
    return true;
}

// Enter toggles the editor, and a printable character opens it. With goAlwaysShowEditor Enter is
// left as it is, which is how it reaches the toggle in TInplaceEdit::KeyPress.
void TCustomGrid::KeyPress(char32_t& key) {
    TCustomControl::KeyPress(key);
    if (key == 0 || !options_.Contains(goEditing)) return;
    if (key == 13) {
        if (options_.Contains(goAlwaysShowEditor)) return;
        if (editorMode_) HideEditor();
        else ShowEditor();
        key = 0;
        return;
    }
    if (editorMode_ || key < 32 || key == 127 || !CanEditShow()) return;
    // A typed character opens the editor and replaces the cell's text with itself.
    ShowEditor();
    if (editorMode_ && editor_ != nullptr && editor_->HandleAllocated()) {
        // The grid's key is cleared before the character is sent on. The editor's KeyPress calls
        // this method again for it, but with editorMode_ set that call returns without opening
        // anything.
        char32_t k = key;
        key = 0;
        SendMessage(editor_->Handle(), WM_CHAR, static_cast<WPARAM>(k), 1);
    }
}

// ---- mouse ----------------------------------------------------------------------------------------

bool TCustomGrid::LineSizingAt(int x, int y, bool& isCol, int& index) {
    if (!HandleAllocated()) return false;
    bool inFixedRow = y < FixedHeight(), inFixedCol = x < FixedWidth();
    if (options_.Contains(goColSizing) && inFixedRow) {
        TRect cr = GetClientRect();
        for (int c = 0; c < colCount_; ++c) {
            if (c >= fixedCols_ && c < topLeft_.X) continue;
            int right = ColStart(c) + colWidths_[c];
            if (right > cr.right + kSizingSlack) break;
            // With a slack of 2 and a column that ends at 64, the points 62 to 66 take hold of it.
            // Where the edges of narrow columns lie close together, the leftmost one wins.
            if (std::abs(x - right) <= kSizingSlack) {
                isCol = true;
                index = c;
                return true;
            }
        }
    }
    if (options_.Contains(goRowSizing) && inFixedCol) {
        TRect cr = GetClientRect();
        for (int r = 0; r < rowCount_; ++r) {
            if (r >= fixedRows_ && r < topLeft_.Y) continue;
            int bottom = RowStart(r) + rowHeights_[r];
            if (bottom > cr.bottom + kSizingSlack) break;
            if (std::abs(y - bottom) <= kSizingSlack) {
                isCol = false;
                index = r;
                return true;
            }
        }
    }
    return false;
}

// Checks in order for sizing, moving a line and choosing a cell; the first that fits takes the
// press. Sizing comes before moving because both start in the fixed part.
void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != mbLeft) return;
    if (CanFocus() && !HasFocusInside()) SetFocus();
    bool isCol = false;
    int index = -1;
    if (LineSizingAt(x, y, isCol, index)) {
        state_ = isCol ? gsColSizing : gsRowSizing;
        sizingIndex_ = index;
        // Keeps the start of the line, not the point pressed. MouseMove takes the new size from
        // it: a column that starts at 65 with the mouse at 165 becomes 100 wide.
        sizingPos_ = isCol ? ColStart(index) : RowStart(index);
        return;
    }
    TGridCoord g = MouseCoord(x, y);
    if (g.X < 0) return;
    bool fixedRow = g.Y < fixedRows_, fixedCol = g.X < fixedCols_;
    if (fixedRow && !fixedCol && options_.Contains(goColMoving)) {
        state_ = gsColMoving;
        sizingIndex_ = moveTarget_ = g.X;
        return;
    }
    if (fixedCol && !fixedRow && options_.Contains(goRowMoving)) {
        state_ = gsRowMoving;
        sizingIndex_ = moveTarget_ = g.Y;
        return;
    }
    if (fixedRow || fixedCol) return;
    // Has to be worked out before MoveCurrent, after which the pressed cell would be current in
    // any case and the first press would open the editor.
    pressedOnCurrent_ = g == current_;
    // Closing stores the text in the old cell before the current cell changes.
    if (editorMode_ && !pressedOnCurrent_ && !options_.Contains(goAlwaysShowEditor)) HideEditor();
    MoveCurrent(g.X, g.Y, shift.Contains(ssShift));
    // The move ran Click: the release does not run it a second time for the same press (a press whose
    // move SelectCell refused keeps its one click at the release).
    if (current_ == g) controlState_.Exclude(csClicked);
    if (options_.Contains(goRangeSelect) || options_.Contains(goRowSelect)) state_ = gsSelecting;
    // A press on the current cell of an editing grid opens the editor.
    if (pressedOnCurrent_ && options_.Contains(goEditing) && !editorMode_ && !shift.Contains(ssDouble)) ShowEditor();
}

void TCustomGrid::MouseMove(TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    switch (state_) {
        case gsSelecting: {
            TGridCoord g = MouseCoord(x, y);
            // The drag follows scrolling cells only. Outside the client area MouseCoord gives -1,
            // which fails the same test, so the selection stays as it was last.
            if (g.X >= fixedCols_ && g.Y >= fixedRows_ && !(g == current_)) MoveCurrent(g.X, g.Y, true);
            break;
        }
        case gsColSizing: {
            int w = std::max(0, x - sizingPos_);
            if (w != colWidths_[sizingIndex_]) {
                // During the drag only the width and the picture change; scroll bars and editor
                // follow on release, when MouseUp calls ColWidthsChanged. Row sizing below raises
                // linesVersion_ as well, as the cached last row depends on heights.
                colWidths_[sizingIndex_] = w;
                Invalidate();
            }
            break;
        }
        case gsRowSizing: {
            int h = std::max(0, y - sizingPos_);
            if (h != rowHeights_[sizingIndex_]) {
                rowHeights_[sizingIndex_] = h;
                ++linesVersion_;
                Invalidate();
            }
            break;
        }
        case gsColMoving: {
            // y is held inside the fixed rows, so the drag goes on finding columns when the mouse
            // slips down into the cells.
            TGridCoord g = MouseCoord(x, std::min(y, FixedHeight() - 1));
            if (g.X >= fixedCols_) moveTarget_ = g.X;
            break;
        }
        case gsRowMoving: {
            TGridCoord g = MouseCoord(std::min(x, FixedWidth() - 1), y);
            if (g.Y >= fixedRows_) moveTarget_ = g.Y;
            break;
        }
        default: break;
    }
}

void TCustomGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TGridState was = state_;
    // Back to normal before the move is carried out, so that handlers called from it do not find a
    // drag still under way.
    state_ = gsNormal;
    switch (was) {
        case gsColSizing: ColWidthsChanged(); break;
        case gsRowSizing: RowHeightsChanged(); break;
        case gsColMoving:
            if (moveTarget_ != sizingIndex_) MoveColumn(sizingIndex_, moveTarget_);
            break;
        case gsRowMoving:
            if (moveTarget_ != sizingIndex_) MoveRow(sizingIndex_, moveTarget_);
            break;
        default: break;
    }
    TCustomControl::MouseUp(button, shift, x, y);
}

// The insertion comes after the removal, so the item ends up at index to in either direction:
// moving 1 to 3 in A B C D E gives A C D B E.
template <class V> static void MoveItem(V& v, int from, int to) {
    auto item = std::move(v[from]);
    v.erase(v.begin() + from);
    v.insert(v.begin() + to, std::move(item));
}

// Tells where index i ends up after MoveItem. For a move from 1 to 3, 1 becomes 3, 2 becomes 1, 3
// becomes 2, and the others stay.
static int MovedIndex(int i, int from, int to) {
    if (i == from) return to;
    if (from < to && i > from && i <= to) return i - 1;
    if (from > to && i >= to && i < from) return i + 1;
    return i;
}

void TCustomGrid::MoveColumn(int from, int to) {
    if (from < 0 || to < 0 || from >= colCount_ || to >= colCount_) IndexError();
    if (from == to) return;
    // The edited text is stored while its cell still has the old index.
    HideEditor();
    MoveItem(colWidths_, from, to);
    // The current cell travels with its column, so the same content stays current, and a selected
    // range collapses to that cell or its row. SelectCell is not asked.
    current_.X = MovedIndex(current_.X, from, to);
    anchor_ = current_;
    selection_ = {current_.X, current_.Y, current_.X, current_.Y};
    if (options_.Contains(goRowSelect)) selection_ = {fixedCols_, current_.Y, colCount_ - 1, current_.Y};
    // By now widths and current cell are in the new order; TStringGrid moves its texts here,
    // before the repaint is asked for.
    ColumnMoved(from, to);
    ColWidthsChanged();
}

void TCustomGrid::MoveRow(int from, int to) {
    ++linesVersion_;
    if (from < 0 || to < 0 || from >= rowCount_ || to >= rowCount_) IndexError();
    if (from == to) return;
    HideEditor();
    MoveItem(rowHeights_, from, to);
    // As with columns, the current cell keeps to its row, and RowMoved runs once heights and
    // selection are done.
    current_.Y = MovedIndex(current_.Y, from, to);
    anchor_ = current_;
    selection_ = {current_.X, current_.Y, current_.X, current_.Y};
    if (options_.Contains(goRowSelect)) selection_ = {fixedCols_, current_.Y, colCount_ - 1, current_.Y};
    RowMoved(from, to);
    RowHeightsChanged();
}

void TCustomGrid::ColumnMoved(int, int) {}
void TCustomGrid::RowMoved(int, int) {}

// ---- painting --------------------------------------------------------------------------------------

void TCustomGrid::Paint() {
    TCanvas* cv = Canvas();
    gdi::HDC dc = cv->GetHandle();
    TRect clip = cv->GetClipRect();
    TRect cr = GetClientRect();
    cv->SetFont(GetFont());
    int lw = gridLineWidth_;
    // Silver lines would vanish on a silver grid, so gray takes their place there.
    TColor lineColor = GetColor() == gdi::clSilver ? gdi::clGray : gdi::clSilver;
    bool focusedGrid = HasFocusInside();

    // Walks the visible lines of one axis: fixed ones, then from the first scrolled one.
    struct Line { int index, start, size; };
    auto lines = [&](bool cols, int clipLo, int clipHi) {
        std::vector<Line> out;
        int pos = 0;
        int count = cols ? colCount_ : rowCount_;
        int fixed = cols ? fixedCols_ : fixedRows_;
        int first = cols ? topLeft_.X : topLeft_.Y;
        int limit = cols ? cr.right : cr.bottom;
        for (int i = 0; i < count && pos < limit; ++i) {
            if (i == fixed) i = first;
            if (i >= count) break;
            int size = cols ? colWidths_[i] : rowHeights_[i];
            // Lines outside the clip are left out of the list but still move pos, which is
            // returned as the far edge of the grid. The grid line counts as part of its cell, so a
            // clip that touches just the line still repaints it.
            if (pos + size + lw > clipLo && pos < clipHi) out.push_back({i, pos, size});
            pos += size + lw;
        }
        return std::pair{out, pos};
    };
    auto [cols, gridRight] = lines(true, clip.left, clip.right);
    auto [rows, gridBottom] = lines(false, clip.top, clip.bottom);

    for (const Line& rl : rows) {
        for (const Line& cl : cols) {
            TRect r{cl.start, rl.start, cl.start + cl.size, rl.start + rl.size};
            bool fixed = cl.index < fixedCols_ || rl.index < fixedRows_;
            TGridDrawState st = CellState(cl.index, rl.index);
            // The focused cell is drawn without the highlight, so that it stands out within a
            // selected range. goDrawFocusSelected and goRowSelect turn this off.
            bool hideFocused = st.Contains(gdFocused) && !options_.Contains(goDrawFocusSelected) &&
                               !options_.Contains(goRowSelect);
            bool highlight = st.Contains(gdSelected) && !hideFocused;
            // Background and font colour are set before DrawCell, so that the descendant draws its
            // text on a finished cell. Without default drawing the cell's content and background
            // are left wholly to DrawCell.
            if (defaultDrawing_) {
                TColor back = fixed ? fixedColor_ : highlight ? gdi::clHighlight : GetColor();
                cv->GetBrush()->SetColor(back);
                cv->GetBrush()->SetStyle(bsSolid);
                cv->GetFont()->SetColor(highlight ? gdi::clHighlightText : GetFont()->GetColor());
                cv->FillRect(r);
            }
            DrawCell(cl.index, rl.index, r, st);
            if (defaultDrawing_ && fixed && (options_.Contains(goFixedVertLine) || options_.Contains(goFixedHorzLine))) {
                TRect e = r;
                cv->Refresh();
                gdi::DrawEdge(dc, e, gdi::BDR_RAISEDINNER, gdi::BF_RECT);
            }
            if (defaultDrawing_ && st.Contains(gdFocused) && !options_.Contains(goRowSelect) && !editorMode_ &&
                focusedGrid) {
                cv->DrawFocusRect(r);
            }
        }
    }
    // Grid lines: after each cell, black in the fixed part, silver elsewhere.
    auto fill = [&](const TRect& r, TColor c) {
        // Skips empty areas, such as the fixed part of a line in a grid without fixed columns or
        // the space beyond a grid that fills the window.
        if (r.right <= r.left || r.bottom <= r.top) return;
        cv->GetBrush()->SetStyle(bsSolid);
        cv->GetBrush()->SetColor(c);
        cv->FillRect(r);
    };
    if (lw > 0) {
        int fixedH = FixedHeight(), fixedW = FixedWidth();
        for (const Line& cl : cols) {
            bool fixedCol = cl.index < fixedCols_;
            int x = cl.start + cl.size;
            bool fixedLine = fixedCol ? options_.Contains(goFixedVertLine) : options_.Contains(goVertLine);
            bool headerLine = options_.Contains(goFixedVertLine);
            // A line that is off takes the colour of the cells beside it.
            if (fixedCol) {
                fill({x, 0, x + lw, gridBottom}, fixedLine ? gdi::clBlack : fixedColor_);
            } else {
                // The line after a scrolling column has two parts: through the header it follows
                // the fixed options, below that goVertLine.
                fill({x, 0, x + lw, std::min(fixedH, gridBottom)}, headerLine ? gdi::clBlack : fixedColor_);
                fill({x, fixedH, x + lw, gridBottom}, fixedLine ? lineColor : GetColor());
            }
        }
        // Drawn after the vertical lines, so where two cross the horizontal colour shows.
        for (const Line& rl : rows) {
            bool fixedRow = rl.index < fixedRows_;
            int y = rl.start + rl.size;
            bool fixedLine = fixedRow ? options_.Contains(goFixedHorzLine) : options_.Contains(goHorzLine);
            bool headerLine = options_.Contains(goFixedHorzLine);
            if (fixedRow) {
                fill({0, y, gridRight, y + lw}, fixedLine ? gdi::clBlack : fixedColor_);
            } else {
                fill({0, y, std::min(fixedW, gridRight), y + lw}, headerLine ? gdi::clBlack : fixedColor_);
                fill({fixedW, y, gridRight, y + lw}, fixedLine ? lineColor : GetColor());
            }
        }
    }
    // What lies beyond the last line takes the grid's colour.
    fill({gridRight, 0, cr.right, cr.bottom}, GetColor());
    // Stops at gridRight, as the strip to the right was filled from top to bottom by the call
    // before.
    fill({0, gridBottom, std::min(gridRight, cr.right), cr.bottom}, GetColor());
}

// ================================================================================================
// TDrawGrid
// ================================================================================================

void TDrawGrid::Describe(ClassBuilder<TDrawGrid>& c) {
    c.Event("OnDrawCell", &TDrawGrid::OnDrawCell);
    c.Event("OnSelectCell", &TDrawGrid::OnSelectCell);
    c.Event("OnGetEditText", &TDrawGrid::OnGetEditText);
    c.Event("OnGetEditMask", &TDrawGrid::OnGetEditMask);
    c.Event("OnSetEditText", &TDrawGrid::OnSetEditText);
    c.Event("OnColumnMoved", &TDrawGrid::OnColumnMoved);
    c.Event("OnRowMoved", &TDrawGrid::OnRowMoved);
    c.Event("OnTopLeftChanged", &TDrawGrid::OnTopLeftChanged);
}

void TDrawGrid::DrawCell(int col, int row, TRect rect, TGridDrawState state) {
    if (OnDrawCell) OnDrawCell(this, col, row, rect, state);
}

// Without a handler the cell may be chosen. A handler gets true to start with and refuses by
// setting it to false.
bool TDrawGrid::SelectCell(int col, int row) {
    bool can = true;
    if (OnSelectCell) OnSelectCell(this, col, row, can);
    return can;
}

std::string TDrawGrid::GetEditText(int col, int row) {
    std::string v;
    if (OnGetEditText) OnGetEditText(this, col, row, v);
    return v;
}

void TDrawGrid::SetEditText(int col, int row, const std::string& value) {
    if (OnSetEditText) OnSetEditText(this, col, row, value);
}

std::string TDrawGrid::GetEditMask(int col, int row) {
    std::string v;
    if (OnGetEditMask) OnGetEditMask(this, col, row, v);
    return v;
}

void TDrawGrid::ColumnMoved(int from, int to) {
    if (OnColumnMoved) OnColumnMoved(this, from, to);
}

void TDrawGrid::RowMoved(int from, int to) {
    if (OnRowMoved) OnRowMoved(this, from, to);
}

void TDrawGrid::TopLeftChanged() {
    TCustomGrid::TopLeftChanged();
    if (OnTopLeftChanged) OnTopLeftChanged(this);
}

// ================================================================================================
// TStringGrid
// ================================================================================================

int TStringGridStrings::Count() const { return isRow_ ? grid_->GetColCount() : grid_->GetRowCount(); }

std::string TStringGridStrings::Get(int index) const {
    return isRow_ ? grid_->Cells(index, index_) : grid_->Cells(index_, index);
}

void TStringGridStrings::Put(int index, const std::string& s) {
    if (isRow_) grid_->SetCells(index, index_, s);
    else grid_->SetCells(index_, index, s);
}

TObject* TStringGridStrings::GetObject(int index) const {
    return isRow_ ? grid_->Objects(index, index_) : grid_->Objects(index_, index);
}

void TStringGridStrings::PutObject(int index, TObject* object) {
    if (isRow_) grid_->SetObjects(index, index_, object);
    else grid_->SetObjects(index_, index, object);
}

void TStringGridStrings::Insert(int index, const std::string& s) {
    // A line keeps its length: Add fills the first empty cell after the last used one.
    int n = Count();
    int last = n - 1;
    while (last >= 0 && Get(last).empty() && GetObject(last) == nullptr) --last;
    // An index inside the line overwrites that cell, and nothing shifts to make room. An index at
    // or past the end appends: with "a", "", "c" and two empty cells the last used is 2, so the
    // text goes to 3. A line whose last cell is in use has no place left and throws.
    int at = index >= n ? last + 1 : index;
    if (at < 0 || at >= n) throw EInvalidGridOperation("Grid index out of range");
    Put(at, s);
}

void TStringGridStrings::Delete(int index) {
    // Empties the cell, text and object, and leaves those after it in place; the count belongs to
    // the grid.
    Put(index, "");
    PutObject(index, nullptr);
}

void TStringGridStrings::Clear() {
    for (int i = 0; i < Count(); ++i) Delete(i);
}

// Copies texts and objects from another string list into the fixed length of this line. With five
// cells, a list of three empties the last two, and a list of seven loses its last two. A source
// that is not a string list goes to the base class.
void TStringGridStrings::Assign(const TPersistent* source) {
    const auto* src = dynamic_cast<const TStrings*>(source);
    if (src == nullptr) {
        TStrings::Assign(source);
        return;
    }
    int n = Count();
    for (int i = 0; i < n; ++i) {
        Put(i, i < src->Count() ? src->Get(i) : std::string());
        PutObject(i, i < src->Count() ? src->GetObject(i) : nullptr);
    }
}

TStringGrid::TStringGrid(TComponent* owner) : TDrawGrid(owner) {
    // The cells are stored by row, then column. They are sized here because the base constructors
    // run before cells_ exists and set up only the line sizes.
    cells_.assign(static_cast<std::size_t>(GetRowCount()), std::vector<Cell>(static_cast<std::size_t>(GetColCount())));
}

TStringGrid::~TStringGrid() = default;

void TStringGrid::Describe(ClassBuilder<TStringGrid>&) {}

void TStringGrid::SizeChanged(int oldColCount, int oldRowCount) {
    (void)oldColCount, (void)oldRowCount;
    std::size_t cols = static_cast<std::size_t>(GetColCount());
    // Cells within both the old and the new size keep their content, and those cut off are lost
    // for good. New rows come in empty and get their columns in the loop below.
    cells_.resize(static_cast<std::size_t>(GetRowCount()));
    for (auto& row : cells_)
        if (row.size() != cols) row.resize(cols);
    TDrawGrid::SizeChanged(oldColCount, oldRowCount);
}

void TStringGrid::Check(int col, int row) const {
    // Tests against the stored cells and not the counts, so the check fits the vectors about to be
    // indexed.
    if (col < 0 || row < 0 || static_cast<std::size_t>(row) >= cells_.size() ||
        static_cast<std::size_t>(col) >= cells_[static_cast<std::size_t>(row)].size())
        IndexError();
}

const std::string& TStringGrid::Cells(int col, int row) const {
    Check(col, row);
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)].text;
}

void TStringGrid::SetCells(int col, int row, const std::string& value) {
    Check(col, row);
    std::string& t = cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)].text;
    // Writing the same text again costs no repaint. A changed one repaints its cell but not an
    // open editor, which keeps its own text until InvalidateEditor or a move loads it again.
    if (t == value) return;
    t = value;
    InvalidateCell(col, row);
}

TObject* TStringGrid::Objects(int col, int row) const {
    Check(col, row);
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)].object;
}

void TStringGrid::SetObjects(int col, int row, TObject* value) {
    Check(col, row);
    // No repaint follows, as DrawCell here draws the text alone.
    cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)].object = value;
}

TStrings* TStringGrid::Rows(int row) {
    if (row < 0 || row >= GetRowCount()) IndexError();
    // Views are made on demand and kept. The list holds pointers, so when it grows, a view handed
    // out earlier stays where it is. A view is tied to its index and not to the content: after a
    // row move it shows whatever row now has that index.
    if (rowViews_.size() <= static_cast<std::size_t>(row)) rowViews_.resize(static_cast<std::size_t>(row) + 1);
    auto& v = rowViews_[static_cast<std::size_t>(row)];
    if (!v) v = std::make_unique<TStringGridStrings>(this, true, row);
    return v.get();
}

// Column views work like those of Rows. The grid owns them, so the caller must not delete the
// result.
TStrings* TStringGrid::Cols(int col) {
    if (col < 0 || col >= GetColCount()) IndexError();
    if (colViews_.size() <= static_cast<std::size_t>(col)) colViews_.resize(static_cast<std::size_t>(col) + 1);
    auto& v = colViews_[static_cast<std::size_t>(col)];
    if (!v) v = std::make_unique<TStringGridStrings>(this, false, col);
    return v.get();
}

void TStringGrid::DrawCell(int col, int row, TRect rect, TGridDrawState state) {
    // The text is drawn first and OnDrawCell runs after it, so a handler can paint over the
    // default. With default drawing off, the handler has the cell to itself.
    if (GetDefaultDrawing()) Canvas()->TextRect(rect, rect.left + 2, rect.top + 2, Cells(col, row));
    TDrawGrid::DrawCell(col, row, rect, state);
}

std::string TStringGrid::GetEditText(int col, int row) {
    // A handler replaces the cell's text altogether: it starts from an empty string, and what it
    // leaves there is what gets edited.
    if (OnGetEditText) return TDrawGrid::GetEditText(col, row);
    return Cells(col, row);
}

void TStringGrid::SetEditText(int col, int row, const std::string& value) {
    // Stored before the event, so that a handler reading Cells finds the new value.
    SetCells(col, row, value);
    TDrawGrid::SetEditText(col, row, value);
}

void TStringGrid::ColumnMoved(int from, int to) {
    // The texts move before OnColumnMoved runs, in the same way as the widths, so a handler finds
    // cells and columns in step.
    for (auto& row : cells_) MoveItem(row, from, to);
    Invalidate();
    TDrawGrid::ColumnMoved(from, to);
}

void TStringGrid::RowMoved(int from, int to) {
    // A row moves as a whole vector, so its texts and objects go along without being copied one by
    // one.
    MoveItem(cells_, from, to);
    Invalidate();
    TDrawGrid::RowMoved(from, to);
}

void RegisterGridClasses() {
    RegisterClass<TInplaceEdit>();
    RegisterClass<TCustomGrid>();
    RegisterClass<TDrawGrid>();
    RegisterClass<TStringGrid>();
}

}  // namespace ui
