// TAlignGrid, the string grid of both programs: per-cell, per-column and per-row formats (alignment, word
// wrap, editability, font, brush, selection colours) with a fixed lookup order, formats that follow their
// lines through insert, swap, move and sort, per-cell hints, plain-text transfer of a cell rectangle (also
// through the clipboard), form streaming of all of it; and as a control: cell drawing with the formats, the
// in-place editor TNewInplaceEdit with its edit events (before, validate, after, cancel) driven by grid
// messages, the automatic move to the next cell, Tab navigation, clipboard keys, the last-column auto-fit.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/grids/grids.h"
#include "platform/objects/streams.h"

namespace kit {

enum TMyAlign { alRight, alLeft, alCenter, alDefault };
enum T_Wordwrap { ww_none, ww_wordwrap, ww_ellipsis, ww_default };
enum T_nextcell { nc_rightdown, nc_downright, nc_leftdown, nc_downleft, nc_leftup, nc_upleft, nc_rightup, nc_upright };
enum T_lastcell { lc_newcolrow, lc_stop, lc_first, lc_exit };
// A comparison's result for its first operand against its second.
enum t_relation { rel_greater, rel_equal, rel_less };

// The grid's edit protocol (wParam = column, lParam = row).
enum : unsigned {
    GM_CANCELEDIT = 0xBD0,
    GM_ENDEDITNEXT = 0xBD1,
    GM_ENDEDIT = 0xBD2,
    GM_BEGINEDIT = 0xBD3,
    GM_REOPENEDIT = 0xBD4,
};

class TAlignGrid;

// The platform's font and brush whose every change repaints the grid.
class TMyFont : public ui::TFont {
    KV_OBJECT(TMyFont, ui::TFont)
public:
    TMyFont() = default;
};
class TMyBrush : public ui::TBrush {
    KV_OBJECT(TMyBrush, ui::TBrush)
public:
    TMyBrush() = default;
};

// The format of one cell, column or row. Unset values: alDefault, ww_default, editable 0, no object.
class TCellProperties : public ui::TObject {
    KV_OBJECT(TCellProperties, ui::TObject)
public:
    explicit TCellProperties(TAlignGrid* grid) : grid_(grid) {}
    ~TCellProperties() override;

    // Items of a form file: each set value as its code (1..7) and value, then 0.
    virtual void WriteItems(ui::TWriter& writer) const;
    // Reads the value of one item code (1..7; any other code reads nothing).
    virtual void ReadItem(int code, ui::TReader& reader);
    // Copies every value and object; null resets to the new state.
    virtual void Assign(const TCellProperties* source);
    virtual bool IsEmpty() const;
    virtual std::unique_ptr<TCellProperties> Clone() const;

    TMyBrush* Brush() const { return brush_.get(); }
    TMyBrush* SelectedBrush() const { return selBrush_.get(); }
    TMyFont* Font() const { return font_.get(); }
    TMyFont* SelectedFont() const { return selFont_.get(); }
    // Each takes a copy of the source; null frees the held object.
    void SetBrush(const ui::TBrush* v);
    void SetSelectedBrush(const ui::TBrush* v);
    void SetFont(const ui::TFont* v);
    void SetSelectedFont(const ui::TFont* v);

    TMyAlign alignment = alDefault;
    T_Wordwrap wordwrap = ww_default;
    int editable = 0;  // 0 not set, 1 not editable, 2 editable

private:
    void Hook(ui::TGraphicsObject* object);
    TAlignGrid* grid_;
    std::unique_ptr<TMyBrush> brush_, selBrush_;
    std::unique_ptr<TMyFont> font_, selFont_;
    // Bits above the style byte of a font's style integer as a form carried them; written back unchanged so
    // the stored bytes survive a round trip.
    std::int64_t fontStyleHigh_ = 0, selFontStyleHigh_ = 0;
};

// The in-place editor: alignment, font and colour of its cell, the cell it edits, and the text the cell had
// when the edit began (restored by Esc).
class TNewInplaceEdit : public ui::TInplaceEdit {
    KV_OBJECT(TNewInplaceEdit, ui::TInplaceEdit)
public:
    explicit TNewInplaceEdit(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TNewInplaceEdit>&) {}
    void UpdateContents() override;

    TMyAlign GetAlignment() const { return alignment_; }
    bool GetMultiline() const { return multiline_; }
    int EditCol() const { return col_; }
    int EditRow() const { return row_; }
    bool Started() const { return started_; }
    const std::string& PreEditText() const { return preEdit_; }

protected:
    void CreateParams(ui::TCreateParams& params) override;
    void KeyDown(ui::WORD& key, ui::TShiftState shift) override;
    void KeyPress(char32_t& key) override;

private:
    friend class TAlignGrid;
    TAlignGrid* AGrid() const;
    TMyAlign alignment_ = alLeft;
    bool multiline_ = false;
    int col_ = -1, row_ = -1;
    bool started_ = false;
    std::string preEdit_;
};

using TCellEvent = ui::Delegate<void(ui::TObject*, int col, int row)>;
using TCellEventBool = ui::Delegate<void(ui::TObject*, int col, int row, bool& result)>;
using TColEvent = ui::Delegate<void(ui::TObject*, int col)>;
using TRowEvent = ui::Delegate<void(ui::TObject*, int row)>;
using TCompareFunction = ui::Delegate<t_relation(ui::TObject*, int colrow, int compare1, int compare2)>;
using TShowHintCellProc = ui::Delegate<void(ui::TObject*, int col, int row, std::string& hintStr, bool& canShow,
                                            ui::THintInfo& hintInfo)>;

class TAlignGrid : public ui::TStringGrid {
    KV_OBJECT(TAlignGrid, ui::TStringGrid)
public:
    explicit TAlignGrid(ui::TComponent* owner);
    ~TAlignGrid() override;
    static void Describe(ui::ClassBuilder<TAlignGrid>& c);

    // ---- formats --------------------------------------------------------------------------------------
    bool IsFixedCell(int col, int row) const { return col < GetFixedCols() || row < GetFixedRows(); }
    TMyAlign GetCellAlignment(int col, int row) const;
    void SetCellAlignment(int col, int row, TMyAlign a);
    void SetColAlignment(int col, TMyAlign a);
    void SetRowAlignment(int row, TMyAlign a);
    void SetFixedColAlignment(int col, TMyAlign a);
    void SetFixedRowAlignment(int row, TMyAlign a);
    T_Wordwrap GetCellWordwrap(int col, int row) const;
    void SetCellWordwrap(int col, int row, T_Wordwrap w);
    void SetColWordwrap(int col, T_Wordwrap w);
    void SetRowWordwrap(int row, T_Wordwrap w);
    bool GetCellEditable(int col, int row) const;
    void SetCellEditable(int col, int row, bool b);
    void SetColEditable(int col, bool b);
    void SetRowEditable(int row, bool b);
    // The record's font (brush), made on demand as a copy of the grid's Font (Brush).
    ui::TFont* CellFont(int col, int row);
    ui::TFont* ColFont(int col);
    ui::TFont* RowFont(int row);
    ui::TFont* FixedColFont(int col);
    ui::TFont* FixedRowFont(int row);
    ui::TBrush* CellBrush(int col, int row);
    ui::TBrush* ColBrush(int col);
    ui::TBrush* RowBrush(int row);
    ui::TBrush* FixedColBrush(int col);
    ui::TBrush* FixedRowBrush(int row);
    ui::TFont* GetCellFont(int col, int row) const;
    ui::TBrush* GetCellBrush(int col, int row) const;
    ui::TColor GetCellColor(int col, int row) const { return GetCellBrush(col, row)->GetColor(); }
    ui::TColor GetSelectedCellColor(int col, int row) const;
    ui::TColor GetSelectedFontColor(int col, int row) const;
    void SetCellSelectedColor(int col, int row, ui::TColor c);
    void SetColSelectedColor(int col, ui::TColor c);
    void SetRowSelectedColor(int row, ui::TColor c);
    std::string GetCellHint(int col, int row) const;
    void SetCellHint(int col, int row, const std::string& hint);
    // The records themselves (null when missing).
    TCellProperties* PropCell(int col, int row) const;
    TCellProperties* PropCol(int col) const;
    TCellProperties* PropRow(int row) const;
    TCellProperties* PropFixedCol(int col) const;
    TCellProperties* PropFixedRow(int row) const;
    ui::TFont* FixedFont() const;
    ui::TBrush* FixedBrush() const;

    // ---- lines -----------------------------------------------------------------------------------------
    void InsertCol(int index);
    void InsertRow(int index);
    void SwapRows(int a, int b);
    void SwapCols(int a, int b);
    // Quicksort of lines first..last (rows compared by OnCompareCol on column `line`, or columns by
    // OnCompareRow on row `line`).
    void SortLines(int line, int first, int last, bool sortRows, bool ascending);
    t_relation CompareCellsInColumn(ui::TObject* sender, int col, int row1, int row2);
    t_relation CompareCellsInRow(ui::TObject* sender, int row, int col1, int col2);

    // ---- text ------------------------------------------------------------------------------------------
    // Each row of the rectangle as its cells each followed by the separator, then CR LF. Null: a new stream.
    ui::TStream* SaveTextToStream(ui::TStream* stream, char separator, ui::TGridRect rect);
    std::unique_ptr<ui::TMemoryStream> SaveTextToStream(char separator, ui::TGridRect rect);
    void LoadTextFromStream(ui::TStream& stream, char separator, ui::TGridRect rect);
    void CopyToClipboard(char separator, ui::TGridRect rect);
    void PasteFromClipboard(char separator, ui::TGridRect rect);

    // ---- editing and navigation -------------------------------------------------------------------------
    void RestartEdit();
    void EndEdit(bool cancel);
    // True while an edit is in progress that must not be left.
    bool Editing() const { return editing_; }
    // One step in the direction; past the end both become -1 and the end rule applies.
    void StepToNextCell(T_nextcell direction, T_lastcell rule, int& col, int& row);
    bool FindNextEditableCell(int& col, int& row);
    void AdjustLastCol();

    // ---- properties -------------------------------------------------------------------------------------
    TMyAlign GetAlignment() const { return alignment_; }
    void SetAlignment(TMyAlign v);
    T_Wordwrap GetWordwrap() const { return wordwrap_; }
    void SetWordwrap(T_Wordwrap v);
    bool GetEditable() const { return editable_; }
    void SetEditable(bool v) { editable_ = v; }
    void SetFixedColor(ui::TColor v);
    ui::TColor GetSelectedCellColor() const { return selectedCellColor_; }
    void SetSelectedCellColor(ui::TColor v);
    ui::TColor GetSelectedFontColor() const { return selectedFontColor_; }
    void SetSelectedFontColor(ui::TColor v);
    bool GetShowCellHints() const { return showCellHints_; }
    void SetShowCellHints(bool v) { showCellHints_ = v; }
    bool GetSelectEditText() const { return selectEditText_; }
    void SetSelectEditText(bool v) { selectEditText_ = v; }
    bool GetEditMultiline() const { return editMultiline_; }
    void SetEditMultiline(bool v) { editMultiline_ = v; }
    bool GetAutoEditNextCell() const { return autoEditNextCell_; }
    void SetAutoEditNextCell(bool v) { autoEditNextCell_ = v; }
    T_nextcell GetNextCellEdit() const { return nextCellEdit_; }
    void SetNextCellEdit(T_nextcell v) { nextCellEdit_ = v; }
    T_nextcell GetNextCellTab() const { return nextCellTab_; }
    void SetNextCellTab(T_nextcell v) { nextCellTab_ = v; }
    T_lastcell GetAfterLastCellEdit() const { return afterLastCellEdit_; }
    void SetAfterLastCellEdit(T_lastcell v) { afterLastCellEdit_ = v; }
    T_lastcell GetAfterLastCellTab() const { return afterLastCellTab_; }
    void SetAfterLastCellTab(T_lastcell v) { afterLastCellTab_ = v; }
    bool GetDrawSelection() const { return drawSelection_; }
    void SetDrawSelection(bool v);
    bool GetAutoAdjustLastCol() const { return autoAdjustLastCol_; }
    void SetAutoAdjustLastCol(bool v);
    void SetGridLineWidth(int v);
    bool GetRedrawWhileScroll() const { return redrawWhileScroll_; }
    void SetRedrawWhileScroll(bool v) { redrawWhileScroll_ = v; }
    TNewInplaceEdit* Editor() const { return dynamic_cast<TNewInplaceEdit*>(InplaceEditor()); }

    TShowHintCellProc OnShowHintCell;
    TCellEvent OnAfterEdit, OnCancelEdit, OnBeforeEdit;
    TCellEventBool OnValidateEdit;
    TCompareFunction OnCompareCol, OnCompareRow;
    ui::TNotifyEvent OnColWidthsChanged, OnRowHeightsChanged;
    TColEvent OnFixedColClick;
    TRowEvent OnFixedRowClick;

    void DefineProperties(ui::TFiler& filer) override;
    void Loaded() override;

protected:
    friend class TNewInplaceEdit;
    friend class TCellProperties;
    virtual void InitGrid();
    virtual void PrepareCellCanvas(int col, int row, ui::TGridDrawState state, ui::TRect& rect);
    virtual void DrawCellText(int col, int row, ui::TGridDrawState state, ui::TRect rect);

    void DrawCell(int col, int row, ui::TRect rect, ui::TGridDrawState state) override;
    std::unique_ptr<ui::TInplaceEdit> CreateEditor() override;
    bool CanEditShow() override;
    bool SelectCell(int col, int row) override;
    void ColumnMoved(int fromIndex, int toIndex) override;
    void RowMoved(int fromIndex, int toIndex) override;
    void ColWidthsChanged() override;
    void RowHeightsChanged() override;
    void KeyDown(ui::WORD& key, ui::TShiftState shift) override;
    void KeyPress(char32_t& key) override;
    void MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
    void MouseMove(ui::TShiftState shift, int x, int y) override;
    void MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
    void DoEnter() override;
    void DoExit() override;
    void Resize() override;

private:
    using Table = std::vector<std::unique_ptr<TCellProperties>>;
    static TCellProperties* At(const Table& t, int index);
    TCellProperties& Ensure(Table& t, int index);
    TCellProperties* CellAt(int col, int row) const;
    TCellProperties& EnsureCell(int col, int row);
    // The record of the column (row) table a cell's lookup uses: fixed or normal.
    TCellProperties* ColRec(int col, bool fixed) const { return fixed ? At(fixedColProps_, col) : At(colProps_, col); }
    TCellProperties* RowRec(int row, bool fixed) const { return fixed ? At(fixedRowProps_, row) : At(rowProps_, row); }
    ui::TFont* MakeFont(TCellProperties& p);
    ui::TBrush* MakeBrush(TCellProperties& p);
    void FormatChanged(ui::TObject*) { Invalidate(); }
    ui::TGridRect Normalized(ui::TGridRect r) const;
    bool CanModifyCell(int col, int row) const;
    void MoveTo(int col, int row);
    void HintHandler(std::string& hintStr, bool& canShow, ui::THintInfo& hintInfo);

    // Messages.
    void GMCancelEdit(ui::TMessage& m);
    void GMEndEditNext(ui::TMessage& m);
    void GMEndEdit(ui::TMessage& m);
    void GMBeginEdit(ui::TMessage& m);
    void GMReopenEdit(ui::TMessage& m);
    void WMCopy(ui::TMessage& m);
    void WMCut(ui::TMessage& m);
    void WMPaste(ui::TMessage& m);
    void GMTakeFocus(ui::TMessage& m);
    void PostEnd(unsigned msg, TNewInplaceEdit& e);
    void WMScrollGrid(ui::TMessage& m);
    void CMFontChangedAlign(ui::TMessage& m);
    void EndEditFor(int col, int row);

    // Form data.
    void ReadPropList(ui::TReader& r, Table& table);
    void WritePropList(ui::TWriter& w, const Table& table, int count) const;
    void ReadPropCell(ui::TReader& r);
    void WritePropCell(ui::TWriter& w) const;
    void ReadHintCell(ui::TReader& r);
    void WriteHintCell(ui::TWriter& w) const;
    void ReadCells(ui::TReader& r);
    void WriteCells(ui::TWriter& w) const;
    void ReadLegacy(ui::TFiler& filer);

    Table colProps_, rowProps_, fixedColProps_, fixedRowProps_;
    std::vector<Table> cellProps_;               // [col][row]
    std::vector<std::vector<std::string>> hints_;  // [col][row]; empty: none
    std::unique_ptr<TMyFont> fixedFont_;
    std::unique_ptr<TMyBrush> fixedBrush_;

    TMyAlign alignment_ = alLeft;
    T_Wordwrap wordwrap_ = ww_none;
    bool editable_ = true;
    ui::TColor selectedCellColor_ = gdi::clActiveCaption;
    ui::TColor selectedFontColor_ = 0xFFFFFF;
    ui::TGridCoord hintCell_{-1, -1};
    bool showCellHints_ = true;
    bool hasHints_ = false;
    std::vector<std::vector<std::string>> loadedCells_;  // [col][row] read from a form until Loaded
    bool hasCells_ = false;
    bool editing_ = false;
    bool reopen_ = false;
    int savedSelStart_ = 0, savedSelLength_ = 0;
    bool selectEditText_ = true, editMultiline_ = false, autoEditNextCell_ = false, drawSelection_ = true;
    T_nextcell nextCellEdit_ = nc_rightdown, nextCellTab_ = nc_rightdown;
    T_lastcell afterLastCellEdit_ = lc_newcolrow, afterLastCellTab_ = lc_first;
    bool autoAdjustLastCol_ = false;
    bool redrawWhileScroll_ = false;
    // Set while InsertCol/InsertRow move the new empty line into place: formats were moved already.
    bool insertingLine_ = false;
    // After a refused validation the restarted edit keeps the text from before the edit began.
    bool keepPreEdit_ = false;
    std::string keptPreEdit_;
    // The pre-edit texts of edits whose end is posted, by cell.
    std::map<std::pair<int, int>, std::string> endedPreEdit_;
    // Set while a paste runs: only cells the user may change take text.
    bool pastingOnly_ = false;
};

// Registers the classes of this folder for the form reader.
void RegisterGridClasses();

}  // namespace kit
