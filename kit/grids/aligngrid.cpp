// TAlignGrid and TNewInplaceEdit (aligngrid.h): format tables and their lookups, line operations, text
// transfer, form data, drawing, the edit protocol and navigation.
#include "kit/grids/aligngrid.h"

#include <algorithm>

#include "kit/grids/gridsupport.h"
#include "platform/gdi/colors.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/controls/forms.h"
#include "platform/objects/filer.h"
#include "platform/win/messages.h"

namespace kit {

using namespace ui;
using namespace ui::win;

namespace {

// Implements a string grid whose cells take alignment, wordwrap, editability, fonts and brushes
// from sparse format tables, and the in-place editor that goes with it. A lookup asks the cell's
// own record first, then the column's, then the row's, and ends at a grid-wide value; drawing,
// editing and pasting go through these lookups. Inserting, swapping and moving lines shift tables
// and texts together. An edit runs as messages between editor and grid: the begin is sent, the end
// or cancel is posted, and the text from before the edit is kept per cell until its end is
// handled. Format records are read from a form straight into the tables, while cell texts wait in
// a buffer until Loaded.
const std::vector<std::string> kAlignNames = {"alRight", "alLeft", "alCenter", "alDefault"};
const std::vector<std::string> kWordwrapNames = {"ww_none", "ww_wordwrap", "ww_ellipsis", "ww_default"};
const std::vector<std::string> kNextCellNames = {"nc_rightdown", "nc_downright", "nc_leftdown", "nc_downleft",
                                                 "nc_leftup",    "nc_upleft",    "nc_rightup",  "nc_upright"};
const std::vector<std::string> kLastCellNames = {"lc_newcolrow", "lc_stop", "lc_first", "lc_exit"};

// The grid's own message: take the focus back after a refused value (posted: never inside a focus change).
constexpr unsigned kTakeFocus = GM_REOPENEDIT + 1;

// Form items of fonts and brushes.
std::int64_t StyleBits(const TFont& f) { return static_cast<std::int64_t>(f.GetStyle().Bits() & 0xFF); }

// The style integer carries two things: the font's style bits in its low byte, and above them the
// bits ReadFont handed out, put back unchanged. A style read as 0x105 gives style 0x05 and high
// 0x100, and is written as 0x105 again.
void WriteFont(TWriter& w, const TFont& f, std::int64_t high) {
    w.WriteInteger(f.GetColor());
    w.WriteInteger(f.GetHeight());
    w.WriteString(f.GetName());
    w.WriteInteger(f.GetPitch());
    w.WriteInteger(high | StyleBits(f));
}

// Reads a font; returns the bits of the style integer above its low byte.
std::int64_t ReadFont(TReader& r, TFont& f) {
    // The reads must keep the order in which WriteFont writes: colour, height, name, pitch, style.
    // The stream holds no tags inside a font, so a change on one side needs the same change on the
    // other.
    f.SetColor(static_cast<TColor>(r.ReadInteger()));
    f.SetHeight(r.ReadInteger());
    f.SetName(r.ReadString());
    // Clamped before the cast, so a stored number outside the range can't become an enum value
    // that doesn't exist: a stored 7 becomes 2.
    f.SetPitch(static_cast<TFontPitch>(std::clamp(r.ReadInteger(), 0, 2)));
    std::int64_t style = r.ReadInt64();
    // Only the lowest four bits count as styles. For 0x105 the font gets 0x05, and 0x100 goes back
    // to the caller, who has to keep it if the record is to be written unchanged later.
    f.SetStyle(TFontStyles::FromBits(static_cast<std::uint64_t>(style & 0x0F)));
    return style & ~std::int64_t{0xFF};
}

// Colour first, then style; ReadBrush relies on this order.
void WriteBrush(TWriter& w, const TBrush& b) {
    w.WriteInteger(b.GetColor());
    w.WriteInteger(b.GetStyle());
}

void ReadBrush(TReader& r, TBrush& b) {
    b.SetColor(static_cast<TColor>(r.ReadInteger()));
    b.SetStyle(static_cast<TBrushStyle>(std::clamp(r.ReadInteger(), 0, 7)));
}

// The lines of a text: CR, LF or CR LF end a line; a last line without an end counts.
std::vector<std::string> SplitLines(const std::string& text) {
    // "a", CR LF, CR LF, "b" gives three lines: "a", an empty one and "b". An empty text gives no
    // lines at all.
    std::vector<std::string> lines;
    std::string cur;
    // Tells a text that stops right after a line end from one with an unfinished last line.
    // Without it "a" plus CR LF would give an extra empty line at the end.
    bool pending = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (ch == '\r' || ch == '\n') {
            lines.push_back(cur);
            cur.clear();
            pending = false;
            // The LF of a CR LF pair is skipped here, or it would end a second, empty line.
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur += ch;
            pending = true;
        }
    }
    if (pending) lines.push_back(cur);
    return lines;
}

// Stores a value and grows the table as needed; the slots skipped over get default values, which
// is a null record in a format table and an empty string in a hint table. A negative index is
// ignored.
template <class V> void Put(std::vector<V>& v, int index, V value) {
    if (index < 0) return;
    if (static_cast<int>(v.size()) <= index) v.resize(static_cast<std::size_t>(index) + 1);
    v[static_cast<std::size_t>(index)] = std::move(value);
}

// Tables may be shorter than the grid, and a missing tail means "nothing set". So an insertion at
// or past the end has nothing to shift: with 3 entries, index 5 changes nothing, while index 1
// moves entries 1 and 2 to 2 and 3.
template <class V> void InsertAt(std::vector<V>& v, int index) {
    if (index >= 0 && index < static_cast<int>(v.size())) v.insert(v.begin() + index, V());
}

// Grows the table first, because a set entry may have to go to a line beyond the present end: with
// 2 entries, swapping 1 and 4 makes it 5 long. Only the larger index is tested, so the caller has
// to rule out a single negative one.
template <class V> void SwapAt(std::vector<V>& v, int a, int b) {
    int n = std::max(a, b);
    if (n < 0) return;
    if (static_cast<int>(v.size()) <= n) v.resize(static_cast<std::size_t>(n) + 1);
    std::swap(v[static_cast<std::size_t>(a)], v[static_cast<std::size_t>(b)]);
}

// The target index counts after the removal: moving 0 to 2 in A B C D first leaves B C D, then
// gives B C A D. Both indexes must be non-negative; the table is grown beforehand so that both
// exist.
template <class V> void MoveAt(std::vector<V>& v, int from, int to) {
    int n = std::max(from, to);
    if (static_cast<int>(v.size()) <= n) v.resize(static_cast<std::size_t>(n) + 1);
    V item = std::move(v[static_cast<std::size_t>(from)]);
    v.erase(v.begin() + from);
    v.insert(v.begin() + to, std::move(item));
}

}  // namespace

// ================================================================================================
// TCellProperties
// ================================================================================================

TCellProperties::~TCellProperties() = default;

// Lets a later change to the record's own font or brush reach the grid's FormatChanged. A record
// made without a grid gets no handler.
void TCellProperties::Hook(TGraphicsObject* object) {
    if (grid_ != nullptr) object->OnChange = TNotifyEvent::Of(grid_, &TAlignGrid::FormatChanged);
}

// Null removes the brush, which makes the lookups pass on to the next level. Otherwise the value
// is copied into an object the record owns, so a pointer from Brush() survives a new value but not
// a null.
void TCellProperties::SetBrush(const TBrush* v) {
    if (v == nullptr) {
        brush_.reset();
        return;
    }
    if (!brush_) brush_ = std::make_unique<TMyBrush>();
    brush_->Assign(v);
    // Attached after Assign, so filling a newly made brush isn't reported as a change.
    Hook(brush_.get());
}

// Same ownership as SetBrush. The selection lookup uses only the colour of this brush.
void TCellProperties::SetSelectedBrush(const TBrush* v) {
    if (v == nullptr) {
        selBrush_.reset();
        return;
    }
    if (!selBrush_) selBrush_ = std::make_unique<TMyBrush>();
    selBrush_->Assign(v);
    Hook(selBrush_.get());
}

void TCellProperties::SetFont(const TFont* v) {
    // These bits belong to a font read from a form, so any newly set font starts without them.
    // Whoever wants to keep them must store them after this call, as Assign and ReadItem do.
    fontStyleHigh_ = 0;
    if (v == nullptr) {
        font_.reset();
        return;
    }
    if (!font_) font_ = std::make_unique<TMyFont>();
    font_->Assign(v);
    Hook(font_.get());
}

// Works like SetFont, including the reset of the kept style bits, on the font used for selected
// cells.
void TCellProperties::SetSelectedFont(const TFont* v) {
    selFontStyleHigh_ = 0;
    if (v == nullptr) {
        selFont_.reset();
        return;
    }
    if (!selFont_) selFont_ = std::make_unique<TMyFont>();
    selFont_->Assign(v);
    Hook(selFont_.get());
}

// A null source puts each item back to "not set", the state IsEmpty tests for. Otherwise the fonts
// and brushes are copied, so the two records share no objects.
void TCellProperties::Assign(const TCellProperties* source) {
    if (source == nullptr) {
        alignment = alDefault;
        wordwrap = ww_default;
        editable = 0;
        SetBrush(nullptr);
        SetSelectedBrush(nullptr);
        SetFont(nullptr);
        SetSelectedFont(nullptr);
        return;
    }
    alignment = source->alignment;
    wordwrap = source->wordwrap;
    editable = source->editable;
    SetBrush(source->brush_.get());
    SetSelectedBrush(source->selBrush_.get());
    SetFont(source->font_.get());
    SetSelectedFont(source->selFont_.get());
    // Has to come after the font setters, since both clear these bits.
    fontStyleHigh_ = source->fontStyleHigh_;
    selFontStyleHigh_ = source->selFontStyleHigh_;
}

// True when the record says nothing about the cell. The form writers skip such records, so a
// record that was only created, or was reset, leaves no trace in the form. A new item must be
// tested here too, or it could be lost on writing.
bool TCellProperties::IsEmpty() const {
    return alignment == alDefault && wordwrap == ww_default && editable == 0 && !brush_ && !selBrush_ && !font_ &&
           !selFont_;
}

// The copy belongs to the caller and reports to the same grid as this record.
std::unique_ptr<TCellProperties> TCellProperties::Clone() const {
    auto p = std::make_unique<TCellProperties>(grid_);
    p->Assign(this);
    return p;
}

// Writes code and value pairs for the items that are set, closed by a 0. A record with nothing but
// editable at 2 gives 3, 2, 0. The codes are the stored format, so they must stay as they are and
// match ReadItem.
void TCellProperties::WriteItems(TWriter& w) const {
    if (alignment != alDefault) {
        w.WriteInteger(1);
        w.WriteInteger(alignment);
    }
    if (wordwrap != ww_default) {
        w.WriteInteger(2);
        w.WriteInteger(wordwrap);
    }
    if (editable != 0) {
        w.WriteInteger(3);
        w.WriteInteger(editable);
    }
    if (brush_) {
        w.WriteInteger(4);
        WriteBrush(w, *brush_);
    }
    if (selBrush_) {
        w.WriteInteger(5);
        WriteBrush(w, *selBrush_);
    }
    if (font_) {
        w.WriteInteger(6);
        WriteFont(w, *font_, fontStyleHigh_);
    }
    if (selFont_) {
        w.WriteInteger(7);
        WriteFont(w, *selFont_, selFontStyleHigh_);
    }
    w.WriteInteger(0);
}

// Reads the value that belongs to a code the caller has already taken from the stream; the caller
// also handles the closing 0. Each case must consume just what WriteItems puts after that code, or
// the rest of the list is read out of step.
void TCellProperties::ReadItem(int code, TReader& r) {
    switch (code) {
        case 1: alignment = static_cast<TMyAlign>(std::clamp(r.ReadInteger(), 0, 3)); break;
        case 2: wordwrap = static_cast<T_Wordwrap>(std::clamp(r.ReadInteger(), 0, 3)); break;
        // Three states: 0 is not set, 1 is not editable, 2 is editable. A plain bool couldn't say
        // "ask the next level".
        case 3: editable = std::clamp(r.ReadInteger(), 0, 2); break;
        case 4: {
            // Read into a temporary and passed through the setter, which makes the record's own
            // brush and attaches the change handler.
            TBrush b;
            ReadBrush(r, b);
            SetBrush(&b);
            break;
        }
        case 5: {
            TBrush b;
            ReadBrush(r, b);
            SetSelectedBrush(&b);
            break;
        }
        case 6: {
            TFont f;
            std::int64_t high = ReadFont(r, f);
            SetFont(&f);
            // After SetFont, which has just cleared the field.
            fontStyleHigh_ = high;
            break;
        }
        case 7: {
            TFont f;
            std::int64_t high = ReadFont(r, f);
            SetSelectedFont(&f);
            selFontStyleHigh_ = high;
            break;
        }
        default: break;
    }
}

// ================================================================================================
// TNewInplaceEdit
// ================================================================================================

TNewInplaceEdit::TNewInplaceEdit(TComponent* owner) : TInplaceEdit(owner) {}

// Null when the editor has no grid or sits in a grid of another class, so callers test the result.
TAlignGrid* TNewInplaceEdit::AGrid() const { return dynamic_cast<TAlignGrid*>(Grid()); }

void TNewInplaceEdit::CreateParams(TCreateParams& p) {
    TInplaceEdit::CreateParams(p);
    // The old alignment bits are cleared first so that just one setting remains in the style. Left
    // and default both end up as ES_LEFT.
    p.style &= ~static_cast<std::uint32_t>(ES_LEFT | ES_CENTER | ES_RIGHT);
    p.style |= alignment_ == alRight ? ES_RIGHT : alignment_ == alCenter ? ES_CENTER : ES_LEFT;
}

// Binds the editor to the grid's current cell: ends the edit of the cell it leaves, loads the new
// text, takes over the cell's look, and starts a new edit if none is running. The order matters,
// as the end message needs the old cell and old text that later steps overwrite.
void TNewInplaceEdit::UpdateContents() {
    TAlignGrid* g = AGrid();
    if (g == nullptr) {
        TInplaceEdit::UpdateContents();
        return;
    }
    int c = g->GetCol(), r = g->GetRow();
    // The editor moves on from a cell it was editing: that edit ends (after its text is stored).
    if (col_ >= 0 && row_ >= 0 && (col_ != c || row_ != r)) {
        // PostEnd reads col_, row_ and preEdit_, so it must run before they are set for the new
        // cell. Clearing started_ makes the block further down treat the new cell as a new edit.
        g->PostEnd(GM_ENDEDIT, *this);
        started_ = false;
    }
    TInplaceEdit::UpdateContents();
    col_ = c;
    row_ = r;
    TMyAlign a = g->GetCellAlignment(c, r);
    if (a != alignment_) {
        // Alignment is part of the window style, so a change takes a new window. The value is
        // stored first because CreateParams reads it, and the selection is carried over by hand.
        alignment_ = a;
        if (HandleAllocated()) {
            int s = GetSelStart(), l = GetSelLength();
            RecreateWnd();
            SetSelStart(s);
            SetSelLength(l);
        }
    }
    SetFont(g->GetCellFont(c, r));
    SetColor(g->GetCellColor(c, r));
    multiline_ = g->GetEditMultiline();
    // This method can run several times for one edit; the flag makes sure the begin message goes
    // out and the old text is taken only once.
    if (!started_) {
        started_ = true;
        // Sent, not posted: OnBeforeEdit has finished before the old text is taken below. A text
        // the handler puts into the cell therefore counts as the text from before the edit.
        SendMessage(g->Handle(), GM_BEGINEDIT, static_cast<WPARAM>(c), r);
        // Set when a value was refused. The cell then holds the refused text, and taking that as
        // the old text would make Esc bring it back. The flag serves one opening and is cleared at
        // once.
        if (g->keepPreEdit_) {
            preEdit_ = g->keptPreEdit_;
            g->keepPreEdit_ = false;
        } else {
            preEdit_ = g->Cells(c, r);
        }
    }
    if (!g->GetSelectEditText()) Deselect();
}

void TNewInplaceEdit::KeyDown(WORD& key, TShiftState shift) {
    // In multiline mode the moving keys stay in the editor.
    if (multiline_ && key >= VK_PRIOR && key <= VK_DOWN) {
        // Calls the mask edit directly and so passes over TInplaceEdit's handling. The range runs
        // from Page Up to Down and takes in Page Down, End, Home and the other arrows.
        TCustomMaskEdit::KeyDown(key, shift);
        return;
    }
    TInplaceEdit::KeyDown(key, shift);
}

// Enter and Esc announce the end of the edit to the grid and then go on to the base class; a key
// set to 0 is swallowed. In multiline mode neither of them closes the editor.
void TNewInplaceEdit::KeyPress(char32_t& key) {
    TAlignGrid* g = AGrid();
    // With no cell bound, typed text would have nowhere to go, so the key is dropped. The grid
    // sets both fields to -1 when an edit is over or not allowed.
    if (col_ < 0 || row_ < 0 || g == nullptr) {
        key = 0;
        return;
    }
    if (key == 13) {
        if (multiline_) {
            key = 0;  // Enter never inserts a line; the edit stays open
            return;
        }
        // Only posted, so the base class deals with the Enter below before the grid handles the
        // end of the edit.
        g->PostEnd(GM_ENDEDITNEXT, *this);
    } else if (key == 27) {
        if (multiline_) {
            key = 0;
            return;
        }
        SetText(preEdit_);
        // Posted directly and not through PostEnd: a cancelled edit isn't validated, so there is
        // no old text to keep for it.
        PostMessage(g->Handle(), GM_CANCELEDIT, static_cast<WPARAM>(col_), row_);
        key = 13;  // goes on as an Enter: the grid hides the editor and stores the restored text
    } else if (key == 9) {
        // Tab moves between cells in the grid's KeyDown and never gets into the text.
        key = 0;
        return;
    }
    TInplaceEdit::KeyPress(key);
}

// ================================================================================================
// TAlignGrid: creation and properties
// ================================================================================================

TAlignGrid::TAlignGrid(TComponent* owner) : TStringGrid(owner) { InitGrid(); }

TAlignGrid::~TAlignGrid() {
    // InitGrid registered this handler with a pointer to the grid; left in place, it would be
    // called on a destroyed object.
    RemoveHintHandler(TShowHintEvent::Of(this, &TAlignGrid::HintHandler));
}

// Sets the starting state. Where a value belongs to a published property, it equals the Default
// given in Describe, and the two must be changed together.
void TAlignGrid::InitGrid() {
    hasHints_ = hasCells_ = reopen_ = false;
    editable_ = true;
    alignment_ = alLeft;
    wordwrap_ = ww_none;
    showCellHints_ = true;
    // A negative column means that no cell has a hint at the moment; MouseMove tests for it.
    hintCell_ = {-1, -1};
    selectedCellColor_ = gdi::clActiveCaption;
    selectedFontColor_ = 0xFFFFFF;
    autoEditNextCell_ = false;
    nextCellEdit_ = nextCellTab_ = nc_rightdown;
    drawSelection_ = true;
    afterLastCellEdit_ = lc_newcolrow;
    afterLastCellTab_ = lc_first;
    selectEditText_ = true;
    fixedFont_ = std::make_unique<TMyFont>();
    fixedFont_->OnChange = TNotifyEvent::Of(this, &TAlignGrid::FormatChanged);
    fixedBrush_ = std::make_unique<TMyBrush>();
    // The colour is set before the handler is attached, so construction doesn't raise
    // FormatChanged.
    fixedBrush_->SetColor(GetFixedColor());
    fixedBrush_->OnChange = TNotifyEvent::Of(this, &TAlignGrid::FormatChanged);
    // The text comparisons are installed as the events' starting values, so a program can replace
    // them. SortLines also falls back on them when an event is cleared.
    OnCompareCol = TCompareFunction::Of(this, &TAlignGrid::CompareCellsInColumn);
    OnCompareRow = TCompareFunction::Of(this, &TAlignGrid::CompareCellsInRow);
    AddHintHandler(TShowHintEvent::Of(this, &TAlignGrid::HintHandler));
}

// Ties published names, events and window messages to the members that serve them. The names are
// what forms store, so renaming one makes stored values of the old name unreadable.
void TAlignGrid::Describe(ClassBuilder<TAlignGrid>& c) {
    c.Property("Alignment", &TAlignGrid::GetAlignment, &TAlignGrid::SetAlignment).Enum(kAlignNames).Default(alLeft);
    c.Property("Wordwrap", &TAlignGrid::GetWordwrap, &TAlignGrid::SetWordwrap).Enum(kWordwrapNames).Default(ww_none);
    c.Property("Editable", &TAlignGrid::GetEditable, &TAlignGrid::SetEditable).Default(true);
    // The getter is overloaded: the cast picks the grid-wide one without arguments, not the one
    // for a cell.
    c.Property("SelectedCellColor", static_cast<TColor (TAlignGrid::*)() const>(&TAlignGrid::GetSelectedCellColor), &TAlignGrid::SetSelectedCellColor)
        .Color()
        .Default(gdi::clActiveCaption);
    c.Property("SelectedFontColor", static_cast<TColor (TAlignGrid::*)() const>(&TAlignGrid::GetSelectedFontColor), &TAlignGrid::SetSelectedFontColor)
        .Color()
        .Default(0xFFFFFF);
    c.Property("ShowCellHints", &TAlignGrid::GetShowCellHints, &TAlignGrid::SetShowCellHints).Default(true);
    c.Event("OnShowHintCell", &TAlignGrid::OnShowHintCell);
    c.Event("OnAfterEdit", &TAlignGrid::OnAfterEdit);
    c.Event("OnCancelEdit", &TAlignGrid::OnCancelEdit);
    c.Event("OnBeforeEdit", &TAlignGrid::OnBeforeEdit);
    c.Event("OnValidateEdit", &TAlignGrid::OnValidateEdit);
    c.Property("SelectEditText", &TAlignGrid::GetSelectEditText, &TAlignGrid::SetSelectEditText).Default(true);
    c.Property("EditMultiline", &TAlignGrid::GetEditMultiline, &TAlignGrid::SetEditMultiline).Default(false);
    c.Property("AutoEditNextCell", &TAlignGrid::GetAutoEditNextCell, &TAlignGrid::SetAutoEditNextCell).Default(false);
    c.Property("NextCellEdit", &TAlignGrid::GetNextCellEdit, &TAlignGrid::SetNextCellEdit)
        .Enum(kNextCellNames)
        .Default(nc_rightdown);
    c.Property("NextCellTab", &TAlignGrid::GetNextCellTab, &TAlignGrid::SetNextCellTab)
        .Enum(kNextCellNames)
        .Default(nc_rightdown);
    c.Property("AfterLastCellEdit", &TAlignGrid::GetAfterLastCellEdit, &TAlignGrid::SetAfterLastCellEdit)
        .Enum(kLastCellNames)
        .Default(lc_newcolrow);
    c.Property("AfterLastCellTab", &TAlignGrid::GetAfterLastCellTab, &TAlignGrid::SetAfterLastCellTab)
        .Enum(kLastCellNames)
        .Default(lc_first);
    c.Property("DrawSelection", &TAlignGrid::GetDrawSelection, &TAlignGrid::SetDrawSelection).Default(true);
    c.Event("OnCompareRow", &TAlignGrid::OnCompareRow);
    c.Event("OnCompareCol", &TAlignGrid::OnCompareCol);
    c.Event("OnColWidthsChanged", &TAlignGrid::OnColWidthsChanged);
    c.Event("OnRowHeightsChanged", &TAlignGrid::OnRowHeightsChanged);
    c.Property("AutoAdjustLastCol", &TAlignGrid::GetAutoAdjustLastCol, &TAlignGrid::SetAutoAdjustLastCol)
        .Default(false);
    c.Event("OnFixedColClick", &TAlignGrid::OnFixedColClick);
    c.Event("OnFixedRowClick", &TAlignGrid::OnFixedRowClick);
    c.Property("RedrawWhileScroll", &TAlignGrid::GetRedrawWhileScroll, &TAlignGrid::SetRedrawWhileScroll)
        .Default(false);
    // The edit messages carry the cell they are about, column in WParam and row in LParam, because
    // the current cell may have changed by the time a posted one arrives.
    c.Message(GM_CANCELEDIT, &TAlignGrid::GMCancelEdit);
    c.Message(GM_ENDEDITNEXT, &TAlignGrid::GMEndEditNext);
    c.Message(GM_ENDEDIT, &TAlignGrid::GMEndEdit);
    c.Message(GM_BEGINEDIT, &TAlignGrid::GMBeginEdit);
    c.Message(GM_REOPENEDIT, &TAlignGrid::GMReopenEdit);
    c.Message(WM_COPY, &TAlignGrid::WMCopy);
    c.Message(WM_CUT, &TAlignGrid::WMCut);
    c.Message(WM_PASTE, &TAlignGrid::WMPaste);
    c.Message(kTakeFocus, &TAlignGrid::GMTakeFocus);
    // Both directions share one handler, which repeats the message under the number it came with.
    c.Message(WM_HSCROLL, &TAlignGrid::WMScrollGrid);
    c.Message(WM_VSCROLL, &TAlignGrid::WMScrollGrid);
    c.Message(CM_FONTCHANGED, &TAlignGrid::CMFontChangedAlign);
}

// This is the last level of the lookup, used where neither cell, column nor row says anything. An
// unchanged value causes no repaint.
void TAlignGrid::SetAlignment(TMyAlign v) {
    if (v == alignment_) return;
    alignment_ = v;
    Invalidate();
}

void TAlignGrid::SetWordwrap(T_Wordwrap v) {
    if (v == wordwrap_) return;
    wordwrap_ = v;
    Invalidate();
}

// The colour lives in the base grid and in the fixed brush; both are set here so that the lookup
// for fixed cells finds them equal.
void TAlignGrid::SetFixedColor(TColor v) {
    TStringGrid::SetFixedColor(v);
    fixedBrush_->SetColor(v);
    Invalidate();
}

void TAlignGrid::SetSelectedCellColor(TColor v) {
    selectedCellColor_ = v;
    Invalidate();
}

void TAlignGrid::SetSelectedFontColor(TColor v) {
    selectedFontColor_ = v;
    Invalidate();
}

void TAlignGrid::SetDrawSelection(bool v) {
    drawSelection_ = v;
    Invalidate();
}

void TAlignGrid::SetAutoAdjustLastCol(bool v) {
    autoAdjustLastCol_ = v;
    // Switching on adjusts at once; switching off leaves the column at the width it has.
    if (v) AdjustLastCol();
}

void TAlignGrid::SetGridLineWidth(int v) {
    TStringGrid::SetGridLineWidth(v);
    // The line width enters into AdjustLastCol's sum, so the last column has to be worked out
    // again.
    if (autoAdjustLastCol_) AdjustLastCol();
}

// ================================================================================================
// Format tables and lookups
// ================================================================================================

TCellProperties* TAlignGrid::At(const Table& t, int index) {
    // An index outside the table gives null, the same answer as for a line without a record, so
    // lookups need no range check. The table keeps ownership.
    if (index < 0 || index >= static_cast<int>(t.size())) return nullptr;
    return t[static_cast<std::size_t>(index)].get();
}

// Creates the record on first use, growing the table up to it. The returned reference survives
// later growth, since the table holds pointers and only these move. A negative index throws, while
// one past the grid's last line is accepted.
TCellProperties& TAlignGrid::Ensure(Table& t, int index) {
    if (index < 0) throw EInvalidOperation("Grid index out of range");
    if (static_cast<int>(t.size()) <= index) t.resize(static_cast<std::size_t>(index) + 1);
    auto& p = t[static_cast<std::size_t>(index)];
    if (!p) p = std::make_unique<TCellProperties>(this);
    return *p;
}

// Cell records are stored by column first, then by row. Each inner table has its own length, so
// both steps are checked.
TCellProperties* TAlignGrid::CellAt(int col, int row) const {
    if (col < 0 || col >= static_cast<int>(cellProps_.size())) return nullptr;
    return At(cellProps_[static_cast<std::size_t>(col)], row);
}

TCellProperties& TAlignGrid::EnsureCell(int col, int row) {
    if (col < 0) throw EInvalidOperation("Grid index out of range");
    if (static_cast<int>(cellProps_.size()) <= col) cellProps_.resize(static_cast<std::size_t>(col) + 1);
    return Ensure(cellProps_[static_cast<std::size_t>(col)], row);
}

// These look without creating: null means no record was ever made. The font and brush accessors
// such as CellFont, by contrast, create the record.
TCellProperties* TAlignGrid::PropCell(int col, int row) const { return CellAt(col, row); }
TCellProperties* TAlignGrid::PropCol(int col) const { return At(colProps_, col); }
TCellProperties* TAlignGrid::PropRow(int row) const { return At(rowProps_, row); }
TCellProperties* TAlignGrid::PropFixedCol(int col) const { return At(fixedColProps_, col); }
TCellProperties* TAlignGrid::PropFixedRow(int row) const { return At(fixedRowProps_, row); }

TFont* TAlignGrid::FixedFont() const { return fixedFont_.get(); }
TBrush* TAlignGrid::FixedBrush() const {
    // The fixed brush follows FixedColor however it was set (the form reader sets it on the base grid).
    if (fixedBrush_->GetColor() != GetFixedColor()) {
        // The handler is taken off while the colour is brought into line, so a mere lookup, for
        // instance while painting, doesn't raise FormatChanged.
        TNotifyEvent keep = fixedBrush_->OnChange;
        fixedBrush_->OnChange = nullptr;
        fixedBrush_->SetColor(GetFixedColor());
        fixedBrush_->OnChange = keep;
    }
    return fixedBrush_.get();
}

// The first level that isn't alDefault wins, in the order cell, column, row. With column 2
// right-aligned and row 5 centred, cell (2, 5) is right-aligned unless it has its own setting. The
// result is never alDefault, so callers needn't handle it.
TMyAlign TAlignGrid::GetCellAlignment(int col, int row) const {
    bool fixed = IsFixedCell(col, row);
    for (TCellProperties* p : {CellAt(col, row), ColRec(col, fixed), RowRec(row, fixed)})
        if (p != nullptr && p->alignment != alDefault) return p->alignment;
    return alignment_ == alDefault ? alLeft : alignment_;
}

// Same order as for alignment; ww_default is likewise resolved here and never returned.
T_Wordwrap TAlignGrid::GetCellWordwrap(int col, int row) const {
    bool fixed = IsFixedCell(col, row);
    for (TCellProperties* p : {CellAt(col, row), ColRec(col, fixed), RowRec(row, fixed)})
        if (p != nullptr && p->wordwrap != ww_default) return p->wordwrap;
    return wordwrap_ == ww_default ? ww_none : wordwrap_;
}

// A record with 1 forbids editing even where the column, row or grid allows it. A value of 0
// passes the question on.
bool TAlignGrid::GetCellEditable(int col, int row) const {
    bool fixed = IsFixedCell(col, row);
    for (TCellProperties* p : {CellAt(col, row), ColRec(col, fixed), RowRec(row, fixed)})
        if (p != nullptr && p->editable != 0) return p->editable == 2;
    return editable_;
}

// Returns the live object of whichever level supplies the font, not a copy. Changing it changes
// all cells that take their font from the same level, so use CellFont to alter a single cell.
TFont* TAlignGrid::GetCellFont(int col, int row) const {
    bool fixed = IsFixedCell(col, row);
    for (TCellProperties* p : {CellAt(col, row), ColRec(col, fixed), RowRec(row, fixed)})
        if (p != nullptr && p->Font() != nullptr) return p->Font();
    return fixed ? fixedFont_.get() : GetFont();
}

TBrush* TAlignGrid::GetCellBrush(int col, int row) const {
    bool fixed = IsFixedCell(col, row);
    for (TCellProperties* p : {CellAt(col, row), ColRec(col, fixed), RowRec(row, fixed)})
        if (p != nullptr && p->Brush() != nullptr) return p->Brush();
    // Brush() isn't const on the grid, hence the cast; nothing is changed by it here.
    return fixed ? FixedBrush() : const_cast<TAlignGrid*>(this)->Brush();
}

// Uses the plain column and row tables for fixed cells too, unlike the lookups above. A selected
// brush supplies its colour only.
TColor TAlignGrid::GetSelectedCellColor(int col, int row) const {
    for (TCellProperties* p : {CellAt(col, row), At(colProps_, col), At(rowProps_, row)})
        if (p != nullptr && p->SelectedBrush() != nullptr) return p->SelectedBrush()->GetColor();
    return selectedCellColor_;
}

TColor TAlignGrid::GetSelectedFontColor(int col, int row) const {
    for (TCellProperties* p : {CellAt(col, row), At(colProps_, col), At(rowProps_, row)})
        if (p != nullptr && p->SelectedFont() != nullptr) return p->SelectedFont()->GetColor();
    return selectedFontColor_;
}

// Creates the cell's record if needed. Setting alDefault hands the decision back to column, row
// and grid; the record stays but, if nothing else is set, isn't written to a form.
void TAlignGrid::SetCellAlignment(int col, int row, TMyAlign a) {
    EnsureCell(col, row).alignment = a;
    Invalidate();
}
void TAlignGrid::SetColAlignment(int col, TMyAlign a) {
    Ensure(colProps_, col).alignment = a;
    Invalidate();
}
void TAlignGrid::SetRowAlignment(int row, TMyAlign a) {
    Ensure(rowProps_, row).alignment = a;
    Invalidate();
}
void TAlignGrid::SetFixedColAlignment(int col, TMyAlign a) {
    Ensure(fixedColProps_, col).alignment = a;
    Invalidate();
}
void TAlignGrid::SetFixedRowAlignment(int row, TMyAlign a) {
    Ensure(fixedRowProps_, row).alignment = a;
    Invalidate();
}
void TAlignGrid::SetCellWordwrap(int col, int row, T_Wordwrap w) {
    EnsureCell(col, row).wordwrap = w;
    Invalidate();
}
void TAlignGrid::SetColWordwrap(int col, T_Wordwrap w) {
    Ensure(colProps_, col).wordwrap = w;
    Invalidate();
}
void TAlignGrid::SetRowWordwrap(int row, T_Wordwrap w) {
    Ensure(rowProps_, row).wordwrap = w;
    Invalidate();
}
// Stores 2 for yes and 1 for no, as 0 would mean "not set". No repaint follows, since the drawing
// doesn't depend on it.
void TAlignGrid::SetCellEditable(int col, int row, bool b) { EnsureCell(col, row).editable = b ? 2 : 1; }
void TAlignGrid::SetColEditable(int col, bool b) { Ensure(colProps_, col).editable = b ? 2 : 1; }
void TAlignGrid::SetRowEditable(int row, bool b) { Ensure(rowProps_, row).editable = b ? 2 : 1; }

// Starts the record's font as a copy of the grid's font. From then on the record has a font of its
// own and no longer follows changes to the grid's, even if the caller only looked at it.
TFont* TAlignGrid::MakeFont(TCellProperties& p) {
    if (p.Font() == nullptr) p.SetFont(GetFont());
    return p.Font();
}
// As MakeFont: the first request gives the record its own brush, copied from the grid's.
TBrush* TAlignGrid::MakeBrush(TCellProperties& p) {
    if (p.Brush() == nullptr) p.SetBrush(Brush());
    return p.Brush();
}
TFont* TAlignGrid::CellFont(int col, int row) { return MakeFont(EnsureCell(col, row)); }
TFont* TAlignGrid::ColFont(int col) { return MakeFont(Ensure(colProps_, col)); }
TFont* TAlignGrid::RowFont(int row) { return MakeFont(Ensure(rowProps_, row)); }
TFont* TAlignGrid::FixedColFont(int col) { return MakeFont(Ensure(fixedColProps_, col)); }
TFont* TAlignGrid::FixedRowFont(int row) { return MakeFont(Ensure(fixedRowProps_, row)); }
TBrush* TAlignGrid::CellBrush(int col, int row) { return MakeBrush(EnsureCell(col, row)); }
TBrush* TAlignGrid::ColBrush(int col) { return MakeBrush(Ensure(colProps_, col)); }
TBrush* TAlignGrid::RowBrush(int row) { return MakeBrush(Ensure(rowProps_, row)); }
TBrush* TAlignGrid::FixedColBrush(int col) { return MakeBrush(Ensure(fixedColProps_, col)); }
TBrush* TAlignGrid::FixedRowBrush(int row) { return MakeBrush(Ensure(fixedRowProps_, row)); }

// The colour is wrapped in a brush because the record keeps selection colours as brushes. The
// setter copies it, so the local one may go.
void TAlignGrid::SetCellSelectedColor(int col, int row, TColor c) {
    TBrush b;
    b.SetColor(c);
    EnsureCell(col, row).SetSelectedBrush(&b);
    Invalidate();
}
void TAlignGrid::SetColSelectedColor(int col, TColor c) {
    TBrush b;
    b.SetColor(c);
    Ensure(colProps_, col).SetSelectedBrush(&b);
    Invalidate();
}
void TAlignGrid::SetRowSelectedColor(int row, TColor c) {
    TBrush b;
    b.SetColor(c);
    Ensure(rowProps_, row).SetSelectedBrush(&b);
    Invalidate();
}

// Any position without a hint, including one outside the table, gives an empty string.
std::string TAlignGrid::GetCellHint(int col, int row) const {
    if (col < 0 || row < 0 || col >= static_cast<int>(hints_.size())) return {};
    const auto& c = hints_[static_cast<std::size_t>(col)];
    return row < static_cast<int>(c.size()) ? c[static_cast<std::size_t>(row)] : std::string();
}

void TAlignGrid::SetCellHint(int col, int row, const std::string& hint) {
    // Negative positions are ignored, not thrown on as in EnsureCell, so a stored hint with a bad
    // position can't stop a form from loading.
    if (col < 0 || row < 0) return;
    if (static_cast<int>(hints_.size()) <= col) hints_.resize(static_cast<std::size_t>(col) + 1);
    Put(hints_[static_cast<std::size_t>(col)], row, hint);
}

// ================================================================================================
// Lines
// ================================================================================================

void TAlignGrid::InsertCol(int index) {
    // Keeps the new column out of the fixed area; an index equal to the column count appends. The
    // grid therefore always grows by one, whatever index comes in.
    index = std::clamp(index, GetFixedCols(), GetColCount());
    // The cell being edited is about to move, so the editor is closed for the change and opened
    // again at the end. Columns left of the insertion don't move and need no closing.
    bool reshow = GetEditorMode() && GetCol() >= index;
    if (reshow) HideEditor();
    SetColCount(GetColCount() + 1);
    // The formats are placed at the final index at once, while the texts get there by moving a new
    // last column.
    InsertAt(colProps_, index);
    InsertAt(cellProps_, index);
    InsertAt(hints_, index);
    int last = GetColCount() - 1;
    for (int r = 0; r < GetRowCount(); ++r) {
        // The new last column is emptied first, so the line that is moved into place arrives
        // without text or object.
        SetCells(last, r, "");
        SetObjects(last, r, nullptr);
    }
    // The platform's own move shifts the texts; the formats were placed above already.
    insertingLine_ = true;
    try {
        // With 4 columns and index 1, the count is 5 by now and column 4 moves to 1, pushing 1 to
        // 3 on to 2 to 4. The flag keeps ColumnMoved from shifting the tables a second time.
        MoveColumn(last, index);
    } catch (...) {
        // Cleared on failure too; if it stayed set, later column moves would leave their formats
        // behind.
        insertingLine_ = false;
        throw;
    }
    insertingLine_ = false;
    if (reshow) ShowEditor();
    Invalidate();
}

void TAlignGrid::InsertRow(int index) {
    // The counterpart of InsertCol, with the same order of steps: close the editor, grow, shift
    // formats, empty the last line, move it, open the editor again.
    index = std::clamp(index, GetFixedRows(), GetRowCount());
    bool reshow = GetEditorMode() && GetRow() >= index;
    if (reshow) HideEditor();
    SetRowCount(GetRowCount() + 1);
    InsertAt(rowProps_, index);
    // Rows are the inner index of these tables, so the shift has to be made in each column
    // separately.
    for (auto& col : cellProps_) InsertAt(col, index);
    for (auto& col : hints_) InsertAt(col, index);
    int last = GetRowCount() - 1;
    for (int c = 0; c < GetColCount(); ++c) {
        SetCells(c, last, "");
        SetObjects(c, last, nullptr);
    }
    insertingLine_ = true;
    try {
        MoveRow(last, index);
    } catch (...) {
        insertingLine_ = false;
        throw;
    }
    insertingLine_ = false;
    if (reshow) ShowEditor();
    Invalidate();
}

void TAlignGrid::SwapRows(int a, int b) {
    if (a == b) return;
    // SwapAt relies on indexes that aren't negative, so the range is checked before anything is
    // changed.
    if (a < 0 || b < 0 || a >= GetRowCount() || b >= GetRowCount()) throw EInvalidOperation("Grid index out of range");
    bool reshow = GetEditorMode() && (GetRow() == a || GetRow() == b);
    if (reshow) HideEditor();
    SwapAt(rowProps_, a, b);
    if (static_cast<int>(cellProps_.size()) < GetColCount()) cellProps_.resize(static_cast<std::size_t>(GetColCount()));
    if (static_cast<int>(hints_.size()) < GetColCount()) hints_.resize(static_cast<std::size_t>(GetColCount()));
    for (auto& col : cellProps_) SwapAt(col, a, b);
    for (auto& col : hints_) SwapAt(col, a, b);
    for (int c = 0; c < GetColCount(); ++c) {
        // The text is held as a copy, since the cell it comes from is overwritten two lines on.
        std::string t = Cells(c, a);
        TObject* o = Objects(c, a);
        SetCells(c, a, Cells(c, b));
        SetObjects(c, a, Objects(c, b));
        SetCells(c, b, t);
        SetObjects(c, b, o);
    }
    // The current cell follows its line: if it was in row a it is now in b, and the other way
    // round. With -1 neither row was current and the selection stays; otherwise it shrinks to that
    // one cell.
    int row = GetRow() == a ? b : GetRow() == b ? a : -1;
    if (row >= 0) SetSelection({GetCol(), row, GetCol(), row});
    if (reshow) ShowEditor();
}

void TAlignGrid::SwapCols(int a, int b) {
    if (a == b) return;
    if (a < 0 || b < 0 || a >= GetColCount() || b >= GetColCount()) throw EInvalidOperation("Grid index out of range");
    bool reshow = GetEditorMode() && (GetCol() == a || GetCol() == b);
    if (reshow) HideEditor();
    SwapAt(colProps_, a, b);
    // One exchange of the inner tables carries the formats of all rows; SwapRows has to do this
    // column by column.
    SwapAt(cellProps_, a, b);
    SwapAt(hints_, a, b);
    for (int r = 0; r < GetRowCount(); ++r) {
        std::string t = Cells(a, r);
        TObject* o = Objects(a, r);
        SetCells(a, r, Cells(b, r));
        SetObjects(a, r, Objects(b, r));
        SetCells(b, r, t);
        SetObjects(b, r, o);
    }
    int col = GetCol() == a ? b : GetCol() == b ? a : -1;
    if (col >= 0) SetSelection({col, GetRow(), col, GetRow()});
    if (reshow) ShowEditor();
}

void TAlignGrid::ColumnMoved(int from, int to) {
    // A move that InsertCol makes itself has its formats in place already. For other moves the
    // tables follow the column here, and the base class is told last.
    if (!insertingLine_) {
        MoveAt(colProps_, from, to);
        MoveAt(cellProps_, from, to);
        MoveAt(hints_, from, to);
    }
    TStringGrid::ColumnMoved(from, to);
}

void TAlignGrid::RowMoved(int from, int to) {
    if (!insertingLine_) {
        MoveAt(rowProps_, from, to);
        // MoveAt lengthens each column's table where needed, so a format can move to a row beyond
        // the table's end.
        for (auto& col : cellProps_) MoveAt(col, from, to);
        for (auto& col : hints_) MoveAt(col, from, to);
    }
    TStringGrid::RowMoved(from, to);
}

t_relation TAlignGrid::CompareCellsInColumn(TObject*, int col, int row1, int row2) {
    // Plain comparison of the stored characters, not of numbers or by language rules: "10" comes
    // before "9", and upper case before lower case in ASCII.
    int c = Cells(col, row1).compare(Cells(col, row2));
    return c < 0 ? rel_less : c > 0 ? rel_greater : rel_equal;
}

// The same comparison along a row, used when columns are sorted.
t_relation TAlignGrid::CompareCellsInRow(TObject*, int row, int col1, int col2) {
    int c = Cells(col1, row).compare(Cells(col2, row));
    return c < 0 ? rel_less : c > 0 ? rel_greater : rel_equal;
}

// Sorts rows first to last by the texts of column line, or columns by those of row line. Lines are
// moved with SwapRows and SwapCols, so objects and formats go along. Lines that compare equal may
// change their order.
void TAlignGrid::SortLines(int line, int first, int last, bool sortRows, bool ascending) {
    // The relation to the pivot that lets a line stay on its side. The direction is turned round
    // here alone, so a comparison function always answers for ascending order.
    const t_relation skip = ascending ? rel_less : rel_greater;
    auto rel = [&](int a, int b) {
        // Sorting rows compares cells within one column, hence OnCompareCol; sorting columns uses
        // OnCompareRow.
        if (sortRows) return OnCompareCol ? OnCompareCol(this, line, a, b) : CompareCellsInColumn(this, line, a, b);
        return OnCompareRow ? OnCompareRow(this, line, a, b) : CompareCellsInRow(this, line, a, b);
    };
    auto swap = [&](int a, int b) {
        if (sortRows) SwapRows(a, b);
        else SwapCols(a, b);
    };
    // Quicksort with the last line of the range as pivot; the smaller part recursively, the larger in
    // the loop, so the depth stays logarithmic.
    int lo = first, hi = last;
    while (lo < hi) {
        // The pivot stays in line hi for the whole pass, because j starts below it. For 3, 1, 2
        // the pivot is 2: 3 and 1 change places, then 3 and the pivot, which gives 1, 2, 3.
        int i = lo, j = hi - 1;
        for (;;) {
            while (i < hi && rel(i, hi) == skip) ++i;
            while (j > lo && rel(hi, j) == skip) --j;
            if (j > i) {
                swap(i, j);
                ++i;
                --j;
            } else {
                // Puts the pivot in its final place; lines before it don't come after it in the
                // order, lines behind it don't come before. If i is already hi, the swap does
                // nothing.
                swap(i, hi);
                break;
            }
        }
        if (i - lo < hi - i) {
            SortLines(line, lo, i - 1, sortRows, ascending);
            lo = i + 1;
        } else {
            SortLines(line, i + 1, hi, sortRows, ascending);
            hi = i - 1;
        }
    }
}

// ================================================================================================
// Text transfer
// ================================================================================================

TGridRect TAlignGrid::Normalized(TGridRect r) const {
    // A right edge that is negative, left of the left edge or past the last column means "to the
    // end". So a rectangle of four -1 values becomes the whole grid. This test must come before
    // Left is raised to 0; the rows work likewise.
    if (r.Right < r.Left || r.Right < 0 || r.Right >= GetColCount()) r.Right = GetColCount() - 1;
    if (r.Left < 0) r.Left = 0;
    if (r.Bottom < r.Top || r.Bottom < 0 || r.Bottom >= GetRowCount()) r.Bottom = GetRowCount() - 1;
    if (r.Top < 0) r.Top = 0;
    return r;
}

// Writes one line per row and returns the stream it was given. The separator follows each cell,
// the last one included: cells a and b with ';' become "a;b;" and CR LF. Texts are written as they
// are, without quoting.
TStream* TAlignGrid::SaveTextToStream(TStream* stream, char separator, TGridRect rect) {
    rect = Normalized(rect);
    for (int r = rect.Top; r <= rect.Bottom; ++r) {
        std::string line;
        for (int c = rect.Left; c <= rect.Right; ++c) {
            line += Cells(c, r);
            line += separator;
        }
        line += "\r\n";
        WriteTextToStream(*stream, line);
    }
    return stream;
}

// The same into a new memory stream, which belongs to the caller.
std::unique_ptr<TMemoryStream> TAlignGrid::SaveTextToStream(char separator, TGridRect rect) {
    auto s = std::make_unique<TMemoryStream>();
    SaveTextToStream(s.get(), separator, rect);
    return s;
}

void TAlignGrid::LoadTextFromStream(TStream& stream, char separator, TGridRect rect) {
    if (rect.Top < 0) rect.Top = 0;
    if (rect.Left < 0) rect.Left = 0;
    // A Bottom above Top, or a Right left of Left, means no limit on that side: the data then
    // decides how far to go, and the grid grows with it.
    bool bottomLimit = rect.Bottom >= rect.Top, rightLimit = rect.Right >= rect.Left;
    // Reads the stream from its start, whatever its position was.
    stream.SetPosition(0);
    std::string text(static_cast<std::size_t>(stream.Size()), '\0');
    if (!text.empty()) stream.ReadBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    // Text ends at its first zero byte.
    text.resize(std::min(text.size(), text.find('\0')));
    std::vector<std::string> lines = SplitLines(text);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        int row = rect.Top + static_cast<int>(k);
        if (bottomLimit && row > rect.Bottom) break;
        if (row >= GetRowCount()) SetRowCount(GetRowCount() + 1);
        // The added separator gives the last field an end too, so the search below always finds
        // one. "a;b" becomes "a;b;" and gives a and b. A saved line "a;b;" becomes "a;b;;", and
        // the single separator left over stops the loop. An empty line touches no cell.
        std::string rest = lines[k] + separator;
        for (int col = rect.Left; (!rightLimit || col <= rect.Right) && rest.size() > 1; ++col) {
            if (col >= GetColCount()) SetColCount(GetColCount() + 1);
            std::size_t pos = rest.find(separator);
            // While pasting, a cell the user may not change is left out, but its field is still
            // removed below, so the following fields keep their columns.
            if (!pastingOnly_ || CanModifyCell(col, row)) SetCells(col, row, rest.substr(0, pos));
            rest.erase(0, pos + 1);
        }
    }
}

void TAlignGrid::CopyToClipboard(char separator, TGridRect rect) {
    auto s = SaveTextToStream(separator, rect);
    StreamToClipboard(*s, CF_TEXT);
}

void TAlignGrid::PasteFromClipboard(char separator, TGridRect rect) {
    TMemoryStream s;
    ClipboardToStream(s, CF_TEXT);
    LoadTextFromStream(s, separator, rect);
}

// What the user may change by cutting and pasting: the grid must allow editing, the cell must not
// be a fixed one, and the format lookup must say yes.
bool TAlignGrid::CanModifyCell(int col, int row) const {
    return GetOptions().Contains(goEditing) && !IsFixedCell(col, row) && GetCellEditable(col, row);
}

void TAlignGrid::WMCopy(TMessage& m) {
    CopyToClipboard('\t', Normalized(GetSelection()));
    Inherited(m);
}

void TAlignGrid::WMCut(TMessage& m) {
    TGridRect r = Normalized(GetSelection());
    // Copied before any cell is emptied; in the other order the clipboard would get the blanks.
    CopyToClipboard('\t', r);
    // Cutting empties only cells the user may change; elsewhere it is a copy.
    for (int row = r.Top; row <= r.Bottom; ++row)
        for (int col = r.Left; col <= r.Right; ++col)
            if (CanModifyCell(col, row)) SetCells(col, row, "");
    Inherited(m);
}

void TAlignGrid::WMPaste(TMessage& m) {
    if (GetOptions().Contains(goEditing)) {
        // Makes LoadTextFromStream ask CanModifyCell, which a direct call of PasteFromClipboard
        // doesn't. The flag is cleared on an exception too, or later loads by the program would
        // skip cells.
        pastingOnly_ = true;
        try {
            // The normalized selection limits both directions, so a paste stays inside the
            // selected cells and doesn't grow the grid. With one cell selected, only the first
            // field of the first line is used.
            PasteFromClipboard('\t', Normalized(GetSelection()));
        } catch (...) {
            pastingOnly_ = false;
            throw;
        }
        pastingOnly_ = false;
    }
    Inherited(m);
}

// ================================================================================================
// Form data
// ================================================================================================

void TAlignGrid::ReadPropList(TReader& r, Table& table) {
    r.ReadListBegin();
    while (!r.EndOfList()) {
        // The mask keeps the index within 0 to 65535, which bounds how far a damaged value can
        // grow the table.
        int index = r.ReadInteger() & 0xFFFF;
        auto p = std::make_unique<TCellProperties>(this);
        for (int code = r.ReadInteger(); code != 0; code = r.ReadInteger()) p->ReadItem(code, r);
        // Replaces a record already present at that index; the items of the two aren't merged.
        Put(table, index, std::move(p));
    }
    r.ReadListEnd();
    Invalidate();
}

// The count keeps out formats of lines the grid no longer has, since tables aren't cut when the
// grid shrinks. Lines without a set item are left out, so each record written carries its own
// index.
void TAlignGrid::WritePropList(TWriter& w, const Table& table, int count) const {
    w.WriteListBegin();
    // Indexes are 16-bit in a form: lines from 65536 on keep their formats only while the grid lives.
    int n = std::min({count, static_cast<int>(table.size()), 65536});
    for (int i = 0; i < n; ++i) {
        const auto& p = table[static_cast<std::size_t>(i)];
        if (!p || p->IsEmpty()) continue;
        w.WriteInteger(i);
        p->WriteItems(w);
    }
    w.WriteListEnd();
}

// As ReadPropList, but each record starts with column and row, and the column's table may have to
// be made first.
void TAlignGrid::ReadPropCell(TReader& r) {
    r.ReadListBegin();
    while (!r.EndOfList()) {
        int col = r.ReadInteger() & 0xFFFF;
        int row = r.ReadInteger() & 0xFFFF;
        auto p = std::make_unique<TCellProperties>(this);
        for (int code = r.ReadInteger(); code != 0; code = r.ReadInteger()) p->ReadItem(code, r);
        if (static_cast<int>(cellProps_.size()) <= col) cellProps_.resize(static_cast<std::size_t>(col) + 1);
        Put(cellProps_[static_cast<std::size_t>(col)], row, std::move(p));
    }
    r.ReadListEnd();
    Invalidate();
}

void TAlignGrid::WritePropCell(TWriter& w) const {
    w.WriteListBegin();
    // Bounded by the grid's size, the table's length and the 16-bit positions the reader accepts;
    // the rows below are bounded in the same way.
    int cols = std::min({GetColCount(), static_cast<int>(cellProps_.size()), 65536});
    for (int c = 0; c < cols; ++c) {
        const Table& t = cellProps_[static_cast<std::size_t>(c)];
        int rows = std::min({GetRowCount(), static_cast<int>(t.size()), 65536});
        for (int r = 0; r < rows; ++r) {
            const auto& p = t[static_cast<std::size_t>(r)];
            if (!p || p->IsEmpty()) continue;
            w.WriteInteger(c);
            w.WriteInteger(r);
            p->WriteItems(w);
        }
    }
    w.WriteListEnd();
}

void TAlignGrid::ReadHintCell(TReader& r) {
    r.ReadListBegin();
    while (!r.EndOfList()) {
        int col = r.ReadInteger();
        int row = r.ReadInteger();
        SetCellHint(col, row, r.ReadString());
    }
    r.ReadListEnd();
    // Remembered so that DefineProperties offers the hints for writing again.
    hasHints_ = true;
}

void TAlignGrid::WriteHintCell(TWriter& w) const {
    w.WriteListBegin();
    for (int c = 0; c < GetColCount(); ++c)
        for (int r = 0; r < GetRowCount(); ++r) {
            std::string h = GetCellHint(c, r);
            if (h.empty()) continue;
            w.WriteInteger(c);
            w.WriteInteger(r);
            w.WriteString(h);
        }
    w.WriteListEnd();
}

// The texts go into loadedCells_, not into the grid; Loaded places them by the column and row
// counts in force then. Positions outside those counts are dropped there.
void TAlignGrid::ReadCells(TReader& r) {
    r.ReadListBegin();
    while (!r.EndOfList()) {
        int col = r.ReadInteger();
        int row = r.ReadInteger();
        std::string text = r.ReadString();
        // Tested only after all three values are read, so a skipped entry doesn't put the list out
        // of step.
        if (col < 0 || row < 0) continue;
        if (static_cast<int>(loadedCells_.size()) <= col) loadedCells_.resize(static_cast<std::size_t>(col) + 1);
        Put(loadedCells_[static_cast<std::size_t>(col)], row, text);
    }
    r.ReadListEnd();
    hasCells_ = true;
}

void TAlignGrid::WriteCells(TWriter& w) const {
    w.WriteListBegin();
    for (int c = 0; c < GetColCount(); ++c)
        for (int r = 0; r < GetRowCount(); ++r) {
            const std::string& t = Cells(c, r);
            // Empty cells are left out; Loaded sets cells without a stored text to empty.
            if (t.empty()) continue;
            w.WriteInteger(c);
            w.WriteInteger(r);
            w.WriteString(t);
        }
    w.WriteListEnd();
}

// Accepts formats stored as one property per attribute and feeds them into the same setters and
// records as the combined lists. The write functions are empty and the data flag is false, so this
// is a way in only.
void TAlignGrid::ReadLegacy(TFiler& filer) {
    auto bytesOf = [](TStream& s) {
        s.SetPosition(0);
        std::string b(static_cast<std::size_t>(s.Size()), '\0');
        if (!b.empty()) s.ReadBuffer(b.data(), static_cast<std::int64_t>(b.size()));
        return b;
    };
    auto u16 = [](const std::string& b, std::size_t at) {
        // Low byte first: the bytes 0x34 0x12 give 0x1234. The casts to unsigned char keep bytes
        // from 0x80 on from turning negative.
        return static_cast<int>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
    };
    auto noWrite = [](TStream&) {};
    auto noWriteList = [](TWriter&) {};
    // Binary records: (col, row, value) or (index, value) until the data ends.
    auto cellBinary = [&](const char* name, auto apply) {
        // The callback refers to the helpers bytesOf and u16 by reference, so it is valid only
        // while ReadLegacy runs.
        filer.DefineBinaryProperty(
            name,
            [&, apply](TStream& s) {
                std::string b = bytesOf(s);
                // Two bytes of column, two of row, one of value. An incomplete record at the end
                // is ignored: 12 bytes give two records.
                for (std::size_t i = 0; i + 5 <= b.size(); i += 5)
                    apply(u16(b, i), u16(b, i + 2), static_cast<unsigned char>(b[i + 4]));
            },
            noWrite, false);
    };
    auto lineBinary = [&](const char* name, auto apply) {
        filer.DefineBinaryProperty(
            name,
            [&, apply](TStream& s) {
                std::string b = bytesOf(s);
                // Three bytes each: a two-byte index and the value; an incomplete rest is ignored
                // here too.
                for (std::size_t i = 0; i + 3 <= b.size(); i += 3) apply(u16(b, i), static_cast<unsigned char>(b[i + 2]));
            },
            noWrite, false);
    };
    auto align = [](int v) { return static_cast<TMyAlign>(std::clamp(v, 0, 3)); };
    cellBinary("AlignCell", [this, align](int c, int r, int v) { SetCellAlignment(c, r, align(v)); });
    lineBinary("AlignCol", [this, align](int i, int v) { SetColAlignment(i, align(v)); });
    lineBinary("FixedAlignCol", [this, align](int i, int v) { SetFixedColAlignment(i, align(v)); });
    lineBinary("AlignRow", [this, align](int i, int v) { SetRowAlignment(i, align(v)); });
    lineBinary("FixedAlignRow", [this, align](int i, int v) { SetFixedRowAlignment(i, align(v)); });
    cellBinary("EditCell", [this](int c, int r, int v) { SetCellEditable(c, r, v != 0); });
    lineBinary("EditCol", [this](int i, int v) { SetColEditable(i, v != 0); });
    lineBinary("EditRow", [this](int i, int v) { SetRowEditable(i, v != 0); });

    // Lists of (col, row, value) or (index, value).
    auto cellList = [&](const char* name, auto readValue) {
        filer.DefineProperty(
            name,
            [this, readValue](TReader& r) {
                r.ReadListBegin();
                while (!r.EndOfList()) {
                    int c = r.ReadInteger() & 0xFFFF;
                    int row = r.ReadInteger() & 0xFFFF;
                    readValue(r, c, row);
                }
                r.ReadListEnd();
            },
            noWriteList, false);
    };
    auto lineList = [&](const char* name, auto readValue) {
        filer.DefineProperty(
            name,
            [this, readValue](TReader& r) {
                // The index is read as an argument of the call, and so before readValue's body
                // takes the value.
                r.ReadListBegin();
                while (!r.EndOfList()) readValue(r, r.ReadInteger() & 0xFFFF);
                r.ReadListEnd();
            },
            noWriteList, false);
    };
    // CellFont creates the record and its font if needed, and the stored values are then read
    // straight into that font. The lines below do the same for the other levels.
    cellList("FontCell", [this](TReader& r, int c, int row) { ReadFont(r, *CellFont(c, row)); });
    lineList("FontCol", [this](TReader& r, int i) { ReadFont(r, *ColFont(i)); });
    lineList("FontFixedCol", [this](TReader& r, int i) { ReadFont(r, *FixedColFont(i)); });
    lineList("FontRow", [this](TReader& r, int i) { ReadFont(r, *RowFont(i)); });
    lineList("FontFixedRow", [this](TReader& r, int i) { ReadFont(r, *FixedRowFont(i)); });
    cellList("BrushCell", [this](TReader& r, int c, int row) { ReadBrush(r, *CellBrush(c, row)); });
    lineList("BrushCol", [this](TReader& r, int i) { ReadBrush(r, *ColBrush(i)); });
    lineList("BrushFixedCol", [this](TReader& r, int i) { ReadBrush(r, *FixedColBrush(i)); });
    lineList("BrushRow", [this](TReader& r, int i) { ReadBrush(r, *RowBrush(i)); });
    lineList("BrushFixedRow", [this](TReader& r, int i) { ReadBrush(r, *FixedRowBrush(i)); });
    auto colour = [](TReader& r) { return static_cast<TColor>(r.ReadInteger()); };
    // Only the colour is stored here. It goes into the record's ordinary brush, whose other
    // settings come from the grid's brush when it is newly made.
    cellList("ColorCell", [this, colour](TReader& r, int c, int row) { CellBrush(c, row)->SetColor(colour(r)); });
    lineList("ColorCol", [this, colour](TReader& r, int i) { ColBrush(i)->SetColor(colour(r)); });
    lineList("ColorFixedCol", [this, colour](TReader& r, int i) { FixedColBrush(i)->SetColor(colour(r)); });
    lineList("ColorRow", [this, colour](TReader& r, int i) { RowBrush(i)->SetColor(colour(r)); });
    lineList("ColorFixedRow", [this, colour](TReader& r, int i) { FixedRowBrush(i)->SetColor(colour(r)); });
    cellList("SelectedColorCell", [this, colour](TReader& r, int c, int row) { SetCellSelectedColor(c, row, colour(r)); });
    lineList("SelectedColorCol", [this, colour](TReader& r, int i) { SetColSelectedColor(i, colour(r)); });
    lineList("SelectedColorRow", [this, colour](TReader& r, int i) { SetRowSelectedColor(i, colour(r)); });
}

// Adds the format lists to what the base class stores, each with a reader and a writer that must
// agree. Both row tables are limited by the row count, both column tables by the column count.
void TAlignGrid::DefineProperties(TFiler& filer) {
    TStringGrid::DefineProperties(filer);
    filer.DefineProperty(
        "PropCell", [this](TReader& r) { ReadPropCell(r); }, [this](TWriter& w) { WritePropCell(w); }, true);
    filer.DefineProperty(
        "PropCol", [this](TReader& r) { ReadPropList(r, colProps_); },
        [this](TWriter& w) { WritePropList(w, colProps_, GetColCount()); }, true);
    filer.DefineProperty(
        "PropRow", [this](TReader& r) { ReadPropList(r, rowProps_); },
        [this](TWriter& w) { WritePropList(w, rowProps_, GetRowCount()); }, true);
    filer.DefineProperty(
        "PropFixedCol", [this](TReader& r) { ReadPropList(r, fixedColProps_); },
        [this](TWriter& w) { WritePropList(w, fixedColProps_, GetColCount()); }, true);
    filer.DefineProperty(
        "PropFixedRow", [this](TReader& r) { ReadPropList(r, fixedRowProps_); },
        [this](TWriter& w) { WritePropList(w, fixedRowProps_, GetRowCount()); }, true);
    filer.DefineProperty(
        "HintCell", [this](TReader& r) { ReadHintCell(r); }, [this](TWriter& w) { WriteHintCell(w); }, hasHints_);
    filer.DefineProperty(
        "Cells", [this](TReader& r) { ReadCells(r); }, [this](TWriter& w) { WriteCells(w); }, hasCells_);
    ReadLegacy(filer);
}

void TAlignGrid::Loaded() {
    TStringGrid::Loaded();
    // Runs only if the form held a list of cells. It covers the whole grid, so a cell without an
    // entry is emptied and doesn't keep a text set earlier.
    if (hasCells_) {
        for (int c = 0; c < GetColCount(); ++c)
            for (int r = 0; r < GetRowCount(); ++r) {
                std::string t;
                if (c < static_cast<int>(loadedCells_.size()) &&
                    r < static_cast<int>(loadedCells_[static_cast<std::size_t>(c)].size()))
                    t = loadedCells_[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)];
                SetCells(c, r, t);
            }
        loadedCells_.clear();
    }
    // A grid that always shows its editor doesn't open it on loading. The flag makes DoEnter ask
    // for it once the grid gets the focus.
    reopen_ = GetOptions().Contains(goAlwaysShowEditor);
    // A negative length stands for "select all" when GMReopenEdit opens the editor; there is no
    // saved selection yet.
    if (reopen_ && selectEditText_) savedSelLength_ = -1;
    HideEditor();
}

// ================================================================================================
// Drawing
// ================================================================================================

void TAlignGrid::DrawCell(int col, int row, TRect rect, TGridDrawState state) {
    // A working copy: PrepareCellCanvas may change it, and both the text and the base class then
    // get the changed one.
    TRect r = rect;
    PrepareCellCanvas(col, row, state, r);
    DrawCellText(col, row, state, r);
    TDrawGrid::DrawCell(col, row, r, state);  // OnDrawCell after the own drawing
}

void TAlignGrid::PrepareCellCanvas(int col, int row, TGridDrawState state, TRect& rect) {
    TCanvas* cv = Canvas();
    cv->SetFont(GetCellFont(col, row));
    // Copied into the canvas brush, so the selection colour set below doesn't alter the record's
    // own brush.
    cv->GetBrush()->Assign(GetCellBrush(col, row));
    TGridOptions o = GetOptions();
    // Selected cells get the selection colours. The focused one is left out unless
    // goDrawFocusSelected or goRowSelect is set.
    if (drawSelection_ && state.Contains(gdSelected) &&
        (!state.Contains(gdFocused) || o.Contains(goDrawFocusSelected) || o.Contains(goRowSelect))) {
        cv->GetBrush()->SetColor(GetSelectedCellColor(col, row));
        cv->GetFont()->SetColor(GetSelectedFontColor(col, row));
    }
    // Without default drawing the canvas still has the cell's font and colours, but nothing is
    // painted, so a drawing handler starts from the right settings.
    if (!GetDefaultDrawing()) return;
    cv->FillRect(rect);
    int lw = GetGridLineWidth();
    bool fixed = IsFixedCell(col, row);
    if (fixed ? !o.Contains(goFixedVertLine) : !o.Contains(goVertLine)) rect.bottom += lw;
    if (fixed ? !o.Contains(goFixedHorzLine) : !o.Contains(goHorzLine)) rect.right += lw;
    // Otherwise the text output would paint its own background box over the fill.
    gdi::SetBkMode(cv->GetHandle(), gdi::TRANSPARENT);
}

void TAlignGrid::DrawCellText(int col, int row, TGridDrawState, TRect rect) {
    if (!GetDefaultDrawing()) return;
    // A margin of 2 pixels on each side between cell edge and text.
    TRect r{rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2};
    // An ampersand in a cell is shown as such and doesn't underline the next letter.
    unsigned flags = gdi::DT_NOPREFIX;
    switch (GetCellAlignment(col, row)) {
        case alRight: flags |= gdi::DT_RIGHT; break;
        case alCenter: flags |= gdi::DT_CENTER; break;
        default: flags |= gdi::DT_LEFT; break;
    }
    switch (GetCellWordwrap(col, row)) {
        case ww_wordwrap: flags |= gdi::DT_WORDBREAK; break;
        case ww_ellipsis: flags |= gdi::DT_END_ELLIPSIS; break;
        default: break;
    }
    Canvas()->DrawText(Cells(col, row), r, flags);
}

// ================================================================================================
// Editing
// ================================================================================================

std::unique_ptr<TInplaceEdit> TAlignGrid::CreateEditor() { return std::make_unique<TNewInplaceEdit>(this); }

// Keeps the old text under its cell, because the message is handled later, when the editor may
// already have taken another cell's text into preEdit_. EndEditFor picks it up by the position in
// the message.
void TAlignGrid::PostEnd(unsigned msg, TNewInplaceEdit& e) {
    endedPreEdit_[{e.col_, e.row_}] = e.preEdit_;
    PostMessage(Handle(), msg, static_cast<WPARAM>(e.col_), e.row_);
}

bool TAlignGrid::CanEditShow() {
    bool result = TStringGrid::CanEditShow();
    TNewInplaceEdit* e = Editor();
    // The editor still belongs to another cell than the current one: that edit is ended now,
    // before the answer for the new cell is worked out.
    if (e != nullptr && e->col_ >= 0 && e->row_ >= 0 && (e->col_ != GetCol() || e->row_ != GetRow())) {
        PostEnd(GM_ENDEDIT, *e);
        e->started_ = false;
        // Without this, UpdateContents would see a change of cell again and post a second end for
        // the same edit.
        e->col_ = e->row_ = -1;
    }
    result = result && GetCellEditable(GetCol(), GetRow());
    // No editor will show, so it must not stay bound to a cell; its KeyPress then drops any key.
    if (!result && e != nullptr) e->col_ = e->row_ = -1;
    return result;
}

bool TAlignGrid::SelectCell(int col, int row) {
    if (!TStringGrid::SelectCell(col, row)) return false;
    // The editor does not follow onto a cell that may not be edited: the edit ends here.
    TNewInplaceEdit* e = Editor();
    // Only a move to a cell that can't be edited is handled here. On a move to an editable cell
    // the editor goes along, and UpdateContents ends the old edit.
    if (GetEditorMode() && (col != GetCol() || row != GetRow()) && !GetCellEditable(col, row)) {
        HideEditor();
        if (e != nullptr && e->col_ >= 0) {
            PostEnd(GM_ENDEDIT, *e);
            e->started_ = false;
            e->col_ = e->row_ = -1;
        }
    }
    return true;
}

void TAlignGrid::RestartEdit() {
    ShowEditor();
    // Tells the callers of EndEditFor that an edit is open again. GMEndEditNext then stays where
    // it is, and DoExit keeps the focus.
    editing_ = true;
}

void TAlignGrid::MoveTo(int col, int row) {
    // A move to the current cell is skipped, so it causes no selection change.
    if (col == GetCol() && row == GetRow()) return;
    MoveCurrent(col, row, false);
}

// The common end of an edit, posted or direct: clears the editing state, fetches the old text, and
// asks OnValidateEdit. A refusal brings the user back into the cell; otherwise OnAfterEdit
// follows. The events get the cell's position and read the value from the grid.
void TAlignGrid::EndEditFor(int col, int row) {
    editing_ = false;
    TNewInplaceEdit* e = Editor();
    if (e != nullptr) {
        e->started_ = false;
        // The edit of this cell is over: a later opening elsewhere must not end it a second time.
        if (e->col_ == col && e->row_ == row && !GetEditorMode()) e->col_ = e->row_ = -1;
    }
    std::string pre;
    auto it = endedPreEdit_.find({col, row});
    if (it != endedPreEdit_.end()) {
        pre = it->second;
        endedPreEdit_.erase(it);
    } else {
        // No text was kept for this cell, so its present text stands in as the one Esc would
        // restore.
        pre = Cells(col, row);
    }
    // The state above is cleared even for a message without a valid cell; only the events are left
    // out.
    if (col < 0 || row < 0) return;
    bool ok = true;
    if (OnValidateEdit) OnValidateEdit(this, col, row, ok);
    if (!ok) {
        // Back to the cell with the editor open; Esc there restores the text from before the edit.
        keepPreEdit_ = true;
        keptPreEdit_ = pre;
        // Comes after keepPreEdit_ and keptPreEdit_ are set, because moving or opening the editor
        // can lead to UpdateContents, which uses them.
        MoveTo(col, row);
        if (e != nullptr && (e->col_ != col || e->row_ != row)) e->started_ = false;
        RestartEdit();
        return;
    }
    if (OnAfterEdit) OnAfterEdit(this, col, row);
}

void TAlignGrid::GMEndEdit(TMessage& m) { EndEditFor(static_cast<int>(m.WParam), static_cast<int>(m.LParam)); }

void TAlignGrid::GMEndEditNext(TMessage& m) {
    int col = static_cast<int>(m.WParam), row = static_cast<int>(m.LParam);
    EndEditFor(col, row);
    // editing_ is true here only if the value was refused and the cell opened again; moving on
    // would leave the refused value behind.
    if (!autoEditNextCell_ || editing_ || col < 0 || row < 0) return;
    // Starts from the cell that is current now, after OnAfterEdit has run, and not from the one in
    // the message.
    int c = GetCol(), r = GetRow();
    if (!FindNextEditableCell(c, r)) return;
    // The finished edit has had its end; an unbound editor doesn't post another one when the
    // current cell changes.
    if (TNewInplaceEdit* e = Editor()) e->col_ = e->row_ = -1;
    MoveTo(c, r);
    RestartEdit();
}

void TAlignGrid::GMCancelEdit(TMessage& m) {
    int col = static_cast<int>(m.WParam), row = static_cast<int>(m.LParam);
    editing_ = false;
    // A cancelled edit is neither validated nor reported as finished. Any text kept for the cell
    // is dropped, so that a later edit can't pick it up.
    endedPreEdit_.erase({col, row});
    if (TNewInplaceEdit* e = Editor()) {
        e->started_ = false;
        if (e->col_ == col && e->row_ == row && !GetEditorMode()) e->col_ = e->row_ = -1;
    }
    if (col >= 0 && row >= 0 && OnCancelEdit) OnCancelEdit(this, col, row);
}

void TAlignGrid::GMBeginEdit(TMessage& m) {
    int col = static_cast<int>(m.WParam), row = static_cast<int>(m.LParam);
    if (col >= 0 && row >= 0 && OnBeforeEdit) OnBeforeEdit(this, col, row);
    editing_ = true;
}

void TAlignGrid::GMReopenEdit(TMessage&) {
    ShowEditor();
    TNewInplaceEdit* e = Editor();
    // ShowEditor may have been refused, for instance on a cell that isn't editable; there is no
    // selection to restore then.
    if (e == nullptr || !GetEditorMode()) return;
    if (savedSelLength_ < 0) e->SelectAll();
    else {
        e->SetSelStart(savedSelStart_);
        e->SetSelLength(savedSelLength_);
    }
}

// Ends the edit directly, without posting, so that on return editing_ tells whether the value was
// refused. DoExit depends on this.
void TAlignGrid::EndEdit(bool cancel) {
    editing_ = false;
    TNewInplaceEdit* e = Editor();
    if (e == nullptr || !GetEditorMode()) return;
    if (cancel) {
        // Takes the same path as an Esc typed by the user: KeyPress restores the text and posts
        // the cancel message.
        SendMessage(e->Handle(), WM_CHAR, 27, 1);
        return;
    }
    // The editor's own cell comes first; the current cell serves only when the editor isn't bound
    // to one.
    int col = e->col_ >= 0 ? e->col_ : GetCol(), row = e->col_ >= 0 ? e->row_ : GetRow();
    endedPreEdit_[{col, row}] = e->preEdit_;
    HideEditor();
    // Unbound before EndEditFor, so that opening the editor again after a refusal doesn't look
    // like leaving a cell.
    e->col_ = e->row_ = -1;
    EndEditFor(col, row);
}

void TAlignGrid::DoExit() {
    TNewInplaceEdit* e = Editor();
    if (GetEditorMode() && e != nullptr && e->IsVisible()) {
        reopen_ = true;
        // The selection is saved before EndEdit hides the editor; GMReopenEdit sets it again when
        // the focus returns.
        savedSelStart_ = e->GetSelStart();
        savedSelLength_ = e->GetSelLength();
        EndEdit(false);
        // EndEdit clears editing_ first, so it is set here only after a refusal. The return below
        // skips the base class, which thus doesn't handle this exit, and leaves the editor open.
        if (editing_) {
            // The value was refused: the focus stays in the grid.
            PostMessage(Handle(), kTakeFocus, 0, 0);
            return;
        }
    }
    TStringGrid::DoExit();
    HideEditor();
}

void TAlignGrid::GMTakeFocus(TMessage&) {
    // The message arrives later, when the grid may no longer be able to take the focus.
    if (CanFocus()) SetFocus();
}

void TAlignGrid::DoEnter() {
    TStringGrid::DoEnter();
    // Posted, so the editor opens after the change of focus is complete.
    if (reopen_ && GetOptions().Contains(goAlwaysShowEditor)) PostMessage(Handle(), GM_REOPENEDIT, 0, 0);
}

void TAlignGrid::CMFontChangedAlign(TMessage& m) {
    Inherited(m);
    TNewInplaceEdit* e = Editor();
    if (e != nullptr && GetEditorMode()) {
        // The cell may have a font of its own, so the editor gets the looked-up font and not
        // simply the grid's new one.
        e->SetFont(GetCellFont(GetCol(), GetRow()));
        e->BoundsChanged();
    }
}

// ================================================================================================
// Navigation and keys
// ================================================================================================

void TAlignGrid::StepToNextCell(T_nextcell direction, T_lastcell rule, int& col, int& row) {
    // Takes one step from col, row in the given direction, wrapping at the edges and staying out
    // of the fixed lines. The result is the new cell, or -1, -1 if there is none. The counts are
    // those from before any insertion below.
    const int fc = GetFixedCols(), fr = GetFixedRows(), cc = GetColCount(), rc = GetRowCount();
    bool past = false;
    switch (direction) {
        case nc_rightdown:
            // With 4 columns, 1 of them fixed, and 5 rows, (3, 2) leads to (1, 3). From (3, 4) the
            // row becomes 5, which is past the end, so the rule decides.
            if (++col >= cc) col = fc, ++row;
            past = row >= rc;
            break;
        case nc_downright:
            if (++row >= rc) row = fr, ++col;
            past = col >= cc;
            break;
        case nc_leftdown:
            if (--col < fc) col = cc - 1, ++row;
            past = row >= rc;
            break;
        case nc_downleft:
            if (++row >= rc) row = fr, --col;
            past = col < fc;
            break;
        case nc_leftup:
            if (--col < fc) col = cc - 1, --row;
            past = row < fr;
            break;
        case nc_upleft:
            if (--row < fr) row = rc - 1, --col;
            past = col < fc;
            break;
        case nc_rightup:
            if (++col >= cc) col = fc, --row;
            past = row < fr;
            break;
        case nc_upright:
            if (--row < fr) row = rc - 1, ++col;
            past = col >= cc;
            break;
    }
    if (!past) return;
    // The answer for lc_stop and lc_exit; the other two rules set a cell below.
    col = row = -1;
    // Read when called, so after an insertion they give the new last line, while cc and rc still
    // hold the old counts.
    auto lastCol = [this] { return GetColCount() - 1; };
    auto lastRow = [this] { return GetRowCount() - 1; };
    switch (rule) {
        // The new line goes in where the walk left the grid, and the walk goes on at its start.
        // With 5 rows, nc_rightdown adds row 5 and goes to its first free cell; nc_downleft adds a
        // column at the left and starts at its top.
        case lc_newcolrow:
            switch (direction) {
                case nc_rightdown: InsertRow(GetRowCount()); col = fc, row = lastRow(); break;
                case nc_downright: InsertCol(GetColCount()); col = lastCol(), row = fr; break;
                case nc_leftdown: InsertRow(GetRowCount()); col = lastCol(), row = lastRow(); break;
                case nc_downleft: InsertCol(fc); col = fc, row = fr; break;
                case nc_leftup: InsertRow(fr); col = lastCol(), row = fr; break;
                case nc_upleft: InsertCol(fc); col = fc, row = lastRow(); break;
                case nc_rightup: InsertRow(fr); col = fc, row = fr; break;
                case nc_upright: InsertCol(GetColCount()); col = lastCol(), row = lastRow(); break;
            }
            break;
        case lc_stop: break;
        // Starts again at the corner where a walk in this direction begins. The old counts are
        // right here, as nothing was inserted.
        case lc_first:
            switch (direction) {
                case nc_rightdown: case nc_downright: col = fc, row = fr; break;
                case nc_leftdown: case nc_downleft: col = cc - 1, row = fr; break;
                case nc_leftup: case nc_upleft: col = cc - 1, row = rc - 1; break;
                case nc_rightup: case nc_upright: col = fc, row = rc - 1; break;
            }
            break;
        case lc_exit:
            // The focus moves on to the form's next control (what WM_NEXTDLGCTL 0, 0 asks of a form; the
            // layer's forms move it with SelectNext).
            if (TCustomForm* f = GetParentForm(this); f != nullptr) f->SelectNext(this, true, true);
            break;
    }
}

bool TAlignGrid::FindNextEditableCell(int& col, int& row) {
    const int startCol = col, startRow = row;
    const int cc = GetColCount(), rc = GetRowCount();
    for (;;) {
        StepToNextCell(nextCellEdit_, afterLastCellEdit_, col, row);
        if (col < 0 || row < 0) return false;
        if (GetCellEditable(col, row)) return true;
        // Stops after a full round without an editable cell. It also stops when the step added a
        // line whose cell can't be edited; otherwise each further pass could add another line
        // without end.
        if ((col == startCol && row == startRow) || GetColCount() != cc || GetRowCount() != rc) return false;
    }
}

void TAlignGrid::KeyDown(WORD& key, TShiftState shift) {
    if (key == VK_TAB && !shift.Contains(ssAlt)) {
        // The opposite of each direction for Shift+Tab, indexed by the enum's value. Its order
        // must follow T_nextcell: the first entry turns nc_rightdown into nc_leftup.
        static const T_nextcell reverse[] = {nc_leftup,  nc_upleft, nc_rightup,   nc_upright,
                                             nc_rightdown, nc_downright, nc_leftdown, nc_downleft};
        T_nextcell dir = shift.Contains(ssShift) ? reverse[nextCellTab_] : nextCellTab_;
        int c = GetCol(), r = GetRow();
        // Every column has a tab stop in this grid, so one step finds the cell.
        StepToNextCell(dir, afterLastCellTab_, c, r);
        // A negative result means the walk stopped or the focus went to another control. The key
        // is used up in any case.
        if (c >= 0 && r >= 0) MoveTo(c, r);
        key = 0;
        return;
    }
    // The clipboard keys of both families: Shift+Insert, Ctrl+Insert, Shift+Delete and Ctrl+V, Ctrl+C,
    // Ctrl+X (by virtual key, whatever the keyboard layout). The messages decide what may change.
    const bool ctrlOnly = shift.Contains(ssCtrl) && !shift.Contains(ssShift) && !shift.Contains(ssAlt);
    // The first match wins, so Insert with both Shift and Ctrl pastes. The key isn't cleared and
    // still goes to the base class.
    if ((key == VK_INSERT && shift.Contains(ssShift)) || (ctrlOnly && key == 'V')) Perform(WM_PASTE, 0, 0);
    else if ((key == VK_INSERT && shift.Contains(ssCtrl)) || (ctrlOnly && key == 'C')) Perform(WM_COPY, 0, 0);
    else if ((key == VK_DELETE && shift.Contains(ssShift)) || (ctrlOnly && key == 'X')) Perform(WM_CUT, 0, 0);
    TStringGrid::KeyDown(key, shift);
}

void TAlignGrid::KeyPress(char32_t& key) {
    if (key == 13 && editMultiline_) {
        key = 0;
        return;
    }
    // Backspace on a cell without an open editor opens it and is then passed on, so that it acts
    // on the cell's text. CanEditShow keeps this to cells that may be edited.
    if (key == 8 && GetOptions().Contains(goEditing) && !GetEditorMode() && CanEditShow()) {
        ShowEditor();
        // The editor can still fail to open; the key then takes the normal way through the base
        // class.
        if (GetEditorMode() && InplaceEditor() != nullptr && InplaceEditor()->HandleAllocated()) {
            key = 0;
            SendMessage(InplaceEditor()->Handle(), WM_CHAR, 8, 1);
            return;
        }
    }
    TStringGrid::KeyPress(key);
}

void TAlignGrid::WMScrollGrid(TMessage& m) {
    Inherited(m);
    // While the thumb is dragged, the same position is sent again as a final one, so the grid
    // scrolls along. The position stays in the high word. The repeated message comes back to this
    // handler but has another code, so it isn't repeated again. A zero LParam means the window's
    // own scroll bar.
    if (redrawWhileScroll_ && m.LParam == 0 && LOWORD(m.WParam) == SB_THUMBTRACK)
        Perform(m.Msg, (m.WParam & 0xFFFF0000u) | SB_THUMBPOSITION, 0);
}

// ================================================================================================
// Mouse, hints, sizes
// ================================================================================================

void TAlignGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        TGridCoord c = MouseCoord(x, y);
        bool inFixedCol = c.X >= 0 && c.X < GetFixedCols(), inFixedRow = c.Y >= 0 && c.Y < GetFixedRows();
        // The corner where fixed columns and rows meet belongs to no single line and raises no
        // event, nor does a click outside the cells.
        if (c.X >= 0 && c.Y >= 0 && !(inFixedCol && inFixedRow)) {
            if (inFixedCol) {
                // A cell in a fixed column stands at the head of a row, so the row event is raised
                // with the row's index; for a fixed row it is the other way round.
                if (OnFixedRowClick) OnFixedRowClick(this, c.Y);
            } else if (inFixedRow) {
                if (OnFixedColClick) OnFixedColClick(this, c.X);
            }
        }
    }
    TStringGrid::MouseDown(button, shift, x, y);
}

void TAlignGrid::MouseMove(TShiftState shift, int x, int y) {
    if (hintCell_.X >= 0) {
        TGridCoord c = MouseCoord(x, y);
        // The hint belongs to one cell. Once the mouse leaves it, the hint is withdrawn, so that
        // the next cell can show its own.
        if (!(c == hintCell_)) {
            Application().CancelHint();
            hintCell_ = {-1, -1};
        }
    }
    TStringGrid::MouseMove(shift, x, y);
}

void TAlignGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TStringGrid::MouseUp(button, shift, x, y);
    // Dragging a column border ends with this event, so the last column is fitted again to the
    // changed widths.
    if (autoAdjustLastCol_) AdjustLastCol();
}

void TAlignGrid::Resize() {
    TStringGrid::Resize();
    if (autoAdjustLastCol_) AdjustLastCol();
}

void TAlignGrid::ColWidthsChanged() {
    TStringGrid::ColWidthsChanged();
    if (OnColWidthsChanged) OnColWidthsChanged(this);
}

void TAlignGrid::RowHeightsChanged() {
    TStringGrid::RowHeightsChanged();
    if (OnRowHeightsChanged) OnRowHeightsChanged(this);
}

void TAlignGrid::AdjustLastCol() {
    // The client width is needed, and that takes a window.
    if (!HandleAllocated()) return;
    int last = GetColCount() - 1;
    int sum = 0;
    for (int c = 0; c < last; ++c) sum += ColWidths(c);
    TGridOptions o = GetOptions();
    // One line width per column if vertical lines are drawn. With a client width of 300, three
    // columns of which the first two take 100 and 80, and lines of 1, the last column gets 300 -
    // 180 - 3 = 117.
    int allowance = (o.Contains(goVertLine) || o.Contains(goFixedVertLine)) ? GetColCount() * GetGridLineWidth() : 0;
    int client = GetClientWidth();
    // The other columns fill the window already, so the last one keeps its width.
    if (sum >= client) return;
    int w = client - sum - allowance;
    // A width of zero or less would hide the column: only a positive width is applied.
    if (w > 0) SetColWidths(last, w);
}

void TAlignGrid::HintHandler(std::string& hintStr, bool& canShow, THintInfo& hintInfo) {
    // The handler can be called for hints of other controls, so it acts only on those of this
    // grid.
    if (hintInfo.HintControl != this || !showCellHints_) return;
    TGridCoord c = MouseCoord(hintInfo.CursorPos.x, hintInfo.CursorPos.y);
    // MouseMove compares against this cell to see when the hint is out of date.
    hintCell_ = c;
    if (c.X >= 0 && c.Y >= 0) {
        TRect r = CellRect(c.X, c.Y);
        // Places the hint 6 pixels below the cell's lower left corner, in screen coordinates.
        hintInfo.HintPos = ClientToScreen({r.left, r.bottom + 6});
        hintStr = GetCellHint(c.X, c.Y);
    } else {
        hintStr.clear();
    }
    // Called last, so the program can override text, position and whether the hint shows at all.
    // It is also called when the mouse is over no cell, with negative coordinates and an empty
    // text.
    if (OnShowHintCell) OnShowHintCell(this, c.X, c.Y, hintStr, canShow, hintInfo);
}

void RegisterGridClasses() {
    RegisterClass<TNewInplaceEdit>();
    RegisterClass<TAlignGrid>();
}

}  // namespace kit
