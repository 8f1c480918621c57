// The list box and combo box of the class library on the native LISTBOX and COMBOBOX classes. Items
// live in the window while it exists (LB_*/CB_* messages) and in the control otherwise, so a list can
// be filled before it has a parent and keeps its items, selection and text over a re-creation.
#include "platform/ui/stdctrls/listboxes.h"

#include <algorithm>

#include "platform/base/exceptions.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/objects/classbuilder.h"
#include "platform/win/native/combobox.h"
#include "platform/win/native/listbox.h"

namespace ui {

using namespace ui::win;

namespace {

// Wraps the native list box and combo box as controls whose items, selection and text outlive
// their window. One string list class serves both: it talks to the window while that exists and to
// its own vector otherwise. DestroyWnd copies the state out before the window goes, and CreateWnd
// loads the items first and then restores selection and the rest, since these need the items.
// Setters for styles fixed at creation lean on that cycle and simply call RecreateWnd. The combo
// box also takes over its edit part's window procedure to route keys and focus through the
// control.
const std::vector<std::string> kListStyleNames{"lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable"};
const std::vector<std::string> kComboStyleNames{"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed",
                                                "csOwnerDrawVariable"};
const std::vector<std::string> kBorderNames{"bsNone", "bsSingle"};
const std::vector<std::string> kCharCaseNames{"ecNormal", "ecUpperCase", "ecLowerCase"};
// Name of the window property that keeps the edit part's former procedure, so EditProcThunk can
// reach it even without a combo object.
constexpr const char* kEditProcProp = "kv.combo.classproc";

// The message numbers in which the two native classes differ; TNativeListStrings is written
// against these fields alone.
struct ListMessages {
    UINT add, insert, del, reset, count, text, textLen, getData, setData;
};
// Filled by position, so the order must follow the fields of ListMessages exactly.
constexpr ListMessages kListBoxMessages{LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_GETCOUNT,
                                        LB_GETTEXT,   LB_GETTEXTLEN,   LB_GETITEMDATA,  LB_SETITEMDATA};
constexpr ListMessages kComboMessages{CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT, CB_GETCOUNT,
                                      CB_GETLBTEXT, CB_GETLBTEXTLEN, CB_GETITEMDATA,  CB_SETITEMDATA};

// Marked noreturn, so callers need no return value after it.
[[noreturn]] void IndexError(int index) {
    throw plat::EListError("List index out of bounds (" + std::to_string(index) + ")");
}

void DrawItemDefault(TCanvas* canvas, const TRect& rect, const std::string& text) {
    // The fill uses whatever brush DrawOwnerItem has set, so a selected item gets the highlight
    // colour.
    canvas->FillRect(rect);
    canvas->TextOut(rect.left + 2, rect.top, text);
}

}  // namespace

// Translates each native state bit on its own; several may be set together, such as selected and
// focused.
TOwnerDrawState OwnerDrawState(UINT s) {
    TOwnerDrawState st;
    if (s & ODS_SELECTED) st.Include(odSelected);
    if (s & ODS_GRAYED) st.Include(odGrayed);
    if (s & ODS_DISABLED) st.Include(odDisabled);
    if (s & ODS_CHECKED) st.Include(odChecked);
    if (s & ODS_FOCUS) st.Include(odFocused);
    if (s & ODS_DEFAULT) st.Include(odDefault);
    if (s & ODS_COMBOBOXEDIT) st.Include(odComboBoxEdit);
    return st;
}

namespace {

// The list box's and the combo box's answer to their window's colour question: text and background in
// the control's font colour and colour, filled with the control's brush.
void AnswerCtlColor(TMessage& m, TFont* font, TColor color, TBrush* brush) {
    auto dc = static_cast<gdi::HDC>(m.WParam);
    gdi::SetTextColor(dc, gdi::ColorToRGB(font->GetColor()));
    gdi::SetBkColor(dc, gdi::ColorToRGB(color));
    // The window paints its background with the returned brush. The handle still belongs to the
    // TBrush, and the receiver does not delete it.
    m.Result = static_cast<std::intptr_t>(brush->Handle());
}

// One owner-drawn item of either list: the canvas on the item's DC in the control's font and brush
// (highlight colours when selected), the item drawn by drawItem (the empty space of an empty list
// filled), the focus rectangle over it.
template <class DrawItemFn>
void DrawOwnerItem(TMessage& m, TCanvas& canvas, TFont* font, TBrush* brush, DrawItemFn drawItem) {
    auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
    TOwnerDrawState state = OwnerDrawState(d->itemState);
    // The DC is lent for this one message; it is set before font and brush and taken away again
    // below.
    canvas.SetHandle(d->hDC);
    canvas.SetFont(font);
    canvas.SetBrush(brush);
    // Comes after the control's font and brush are set, as those would overwrite the highlight
    // colours.
    if (state.Contains(odSelected)) {
        canvas.GetBrush()->SetColor(gdi::clHighlight);
        canvas.GetFont()->SetColor(gdi::clHighlightText);
    }
    // itemID is unsigned; an empty list sends the all-ones value, which becomes -1 here and leads
    // to the plain fill.
    int index = int(d->itemID);
    if (index >= 0) drawItem(index, d->rcItem, state);
    else canvas.FillRect(d->rcItem);
    // Drawn last, so that the item's own painting does not cover it.
    if (state.Contains(odFocused)) gdi::DrawFocusRect(d->hDC, d->rcItem);
    // The DC is no longer ours after the message, so the canvas must not keep it.
    canvas.SetHandle(0);
    m.Result = 1;
}

}  // namespace

// ---- the items -----------------------------------------------------------------------------------------

class TNativeListStrings : public TStrings {
public:
    // sorted is a function and not a value, so the list follows the control's setting whenever it
    // changes.
    TNativeListStrings(TWinControl* control, const ListMessages& msgs, std::function<bool()> sorted)
        : control_(control), msgs_(msgs), sorted_(std::move(sorted)) {}

    int Count() const override {
        if (Live()) return int(Send(msgs_.count, 0, 0));
        return int(saved_.size());
    }
    std::string Get(int index) const override {
        if (Live()) {
            // The length is asked for first: it sizes the buffer, and a negative answer reveals a
            // bad index before any text is copied.
            LRESULT n = Send(msgs_.textLen, WPARAM(index), 0);
            if (n < 0) IndexError(index);
            // One byte more than the text, for the terminating zero the window writes; the resize
            // drops it again.
            std::string s(std::size_t(n) + 1, '\0');
            Send(msgs_.text, WPARAM(index), LPARAM(s.data()));
            s.resize(std::size_t(n));
            return s;
        }
        Check(index, int(saved_.size()));
        return saved_[std::size_t(index)].text;
    }
    TObject* GetObject(int index) const override {
        if (Live()) {
            LRESULT d = Send(msgs_.getData, WPARAM(index), 0);
            // An object value of -1 looks the same as LB_ERR, so the error is believed only when
            // the index really is out of range.
            if (d == LB_ERR && (index < 0 || index >= Count())) IndexError(index);
            return reinterpret_cast<TObject*>(d);
        }
        Check(index, int(saved_.size()));
        return saved_[std::size_t(index)].object;
    }
    void PutObject(int index, TObject* object) override {
        if (Live()) {
            if (Send(msgs_.setData, WPARAM(index), LPARAM(object)) == LB_ERR) IndexError(index);
            return;
        }
        Check(index, int(saved_.size()));
        saved_[std::size_t(index)].object = object;
    }
    // The native lists have no message to replace a text, so the item is deleted and inserted
    // again. Its object is read beforehand, because the new item starts without one. A bad index
    // already throws in GetObject, before anything is deleted.
    void Put(int index, const std::string& s) override {
        TObject* object = GetObject(index);
        Delete(index);
        Insert(index, s);
        PutObject(index, object);
    }
    int Add(const std::string& s) override {
        if (Live()) {
            // The window picks the place itself when created with the sort style, so the returned
            // index may be anywhere in the list.
            LRESULT i = Send(msgs_.add, 0, LPARAM(s.c_str()));
            if (i < 0) throw EOutOfResources("Not enough storage to add the item");
            return int(i);
        }
        int at = int(saved_.size());
        if (sorted_()) {
            std::string key = plat::LowerCase(s);
            // Compares in lower case and goes behind equal entries: adding "banana" to "apple",
            // "Banana", "cherry" gives index 2.
            auto it = std::upper_bound(saved_.begin(), saved_.end(), key,
                                       [](const std::string& k, const Item& x) { return k < plat::LowerCase(x.text); });
            at = int(it - saved_.begin());
        }
        saved_.insert(saved_.begin() + at, Item{s, nullptr});
        return at;
    }
    // Puts the item exactly at index, even in a sorted list; only Add looks for the sorted place.
    void Insert(int index, const std::string& s) override {
        if (Live()) {
            if (Send(msgs_.insert, WPARAM(index), LPARAM(s.c_str())) < 0) IndexError(index);
            return;
        }
        // The limit is one higher than elsewhere, as inserting at the count appends.
        Check(index, int(saved_.size()) + 1);
        saved_.insert(saved_.begin() + index, Item{s, nullptr});
    }
    void Delete(int index) override {
        if (Live()) {
            if (Send(msgs_.del, WPARAM(index), 0) < 0) IndexError(index);
            return;
        }
        Check(index, int(saved_.size()));
        saved_.erase(saved_.begin() + index);
    }
    void Clear() override {
        if (Live()) Send(msgs_.reset, 0, 0);
        else saved_.clear();
    }

    // The window goes: its items stay with the control.
    void SaveFromWindow() {
        // Collected in a local vector because Get and GetObject must still read from the window
        // meanwhile.
        std::vector<Item> items;
        int n = Count();
        for (int i = 0; i < n; ++i) items.push_back({Get(i), GetObject(i)});
        saved_ = std::move(items);
        // Set last: from here Live() is false although the handle still exists, so calls made
        // during the window's destruction use the saved items.
        saving_ = true;
    }
    // Where the item that was selected at `index` (text `item`) stands now: a re-created sorted list
    // may have put it elsewhere. An index set before creation (no text) is taken as it is.
    int Relocate(int index, const std::string& item) const {
        // A negative index comes back unchanged and one past the end gives -1, so callers select
        // only when the result is not negative.
        if (index < 0 || item.empty() || index >= Count()) return index < Count() ? index : -1;
        // The old place is tried first, so among equal texts the selection stays on the item it
        // was on.
        if (Get(index) == item) return index;
        for (int i = 0; i < Count(); ++i)
            if (Get(i) == item) return i;
        // The text is gone but the index is still in range, so the position is kept.
        return index;
    }
    // The window came: the kept items go into it.
    void LoadIntoWindow() {
        // Ends the state SaveFromWindow began, so the list reads from the window again.
        saving_ = false;
        std::vector<Item> items = std::move(saved_);
        // A moved-from vector has no guaranteed content, so it is cleared explicitly.
        saved_.clear();
        for (const Item& it : items) {
            // A sorted list lets the window choose the place; otherwise inserting at -1 appends
            // and keeps the order.
            LRESULT i = Send(sorted_() ? msgs_.add : msgs_.insert, WPARAM(-1), LPARAM(it.text.c_str()));
            // Uses the index the window returned and not a counter, because sorting may have put
            // the item elsewhere.
            if (i >= 0 && it.object) Send(msgs_.setData, WPARAM(i), LPARAM(it.object));
        }
    }

private:
    struct Item {
        std::string text;
        TObject* object = nullptr;
    };
    // Decides for each operation whether window or vector holds the items. Only one of them is
    // current at any time.
    bool Live() const { return control_->HandleAllocated() && !saving_; }
    // Does not test Live() itself; methods that could run without a window check it beforehand.
    LRESULT Send(UINT m, WPARAM w, LPARAM l) const { return SendMessage(control_->Handle(), m, w, l); }
    static void Check(int index, int limit) {
        if (index < 0 || index >= limit) IndexError(index);
    }
    // Not owned: the control owns this list.
    TWinControl* control_;
    ListMessages msgs_;
    std::function<bool()> sorted_;
    std::vector<Item> saved_;
    bool saving_ = false;
};

// ---- TCustomListBox ------------------------------------------------------------------------------------

TCustomListBox::TCustomListBox(TComponent* owner)
    : TWinControl(owner),
      items_(std::make_unique<TNativeListStrings>(this, kListBoxMessages, [this] { return sorted_; })),
      canvas_(std::make_unique<TCanvas>()) {
    controlStyle_ = TControlStyle{csSetCaption, csDoubleClicks, csOpaque};
    SetBounds(0, 0, 121, 97);
    SetDefaultTabStop(true);
    SetParentColor(false);
    SetColor(gdi::clWindow);
}

// Defaulted in this file because unique_ptr needs the full definition of TNativeListStrings to
// delete it.
TCustomListBox::~TCustomListBox() = default;

void TCustomListBox::Describe(ClassBuilder<TCustomListBox>& c) {
    c.Property("BorderStyle", &TCustomListBox::GetBorderStyle, &TCustomListBox::SetBorderStyle)
        .Enum(kBorderNames)
        .Default(bsSingle);
    c.Property("ItemHeight", &TCustomListBox::GetItemHeight, &TCustomListBox::SetItemHeight).Default(16);
    c.Property("Sorted", &TCustomListBox::GetSorted, &TCustomListBox::SetSorted).Default(false);
    c.Property("Style", &TCustomListBox::GetStyle, &TCustomListBox::SetStyle).Enum(kListStyleNames).Default(lbStandard);
    c.Property("Items", &TCustomListBox::GetItems, &TCustomListBox::SetItems);
    c.Event("OnDrawItem", &TCustomListBox::OnDrawItem);
    c.Event("OnMeasureItem", &TCustomListBox::OnMeasureItem);
    c.Message(CN_COMMAND, &TCustomListBox::CNCommand);
    c.Message(CN_DRAWITEM, &TCustomListBox::CNDrawItem);
    c.Message(CN_MEASUREITEM, &TCustomListBox::CNMeasureItem);
    c.Message(CN_CTLCOLORLISTBOX, &TCustomListBox::CNCtlColor);
}

TStrings* TCustomListBox::GetItems() const { return items_.get(); }
void TCustomListBox::SetItems(TStrings* v) { items_->Assign(v); }
int TCustomListBox::Count() const { return items_->Count(); }
void TCustomListBox::Clear() { items_->Clear(); }

void TCustomListBox::CreateParams(TCreateParams& p) {
    TWinControl::CreateParams(p);
    p.nativeClass = kListBoxClass;
    // LBS_HASSTRINGS makes the window keep the texts even when owner-drawn, which Get and
    // SaveFromWindow rely on. LBS_NOTIFY brings the notifications CNCommand handles.
    p.style |= DWORD(LBS_NOTIFY) | DWORD(LBS_HASSTRINGS) | DWORD(WS_VSCROLL);
    // The native class reads this style when the window is created, which is why SetSorted
    // recreates it.
    if (sorted_) p.style |= LBS_SORT;
    if (style_ == lbOwnerDrawFixed) p.style |= LBS_OWNERDRAWFIXED;
    if (style_ == lbOwnerDrawVariable) p.style |= LBS_OWNERDRAWVARIABLE;
    if (borderStyle_ == bsSingle) {
        if (GetCtl3D()) p.exStyle |= WS_EX_CLIENTEDGE;
        else p.style |= WS_BORDER;
    }
}

void TCustomListBox::CreateWnd() {
    TWinControl::CreateWnd();
    HWND h = Handle();
    // Just for fixed owner drawing, where all rows share one height; with variable heights each
    // row is asked for in CNMeasureItem.
    if (style_ == lbOwnerDrawFixed) SendMessage(h, LB_SETITEMHEIGHT, 0, LPARAM(itemHeight_));
    items_->LoadIntoWindow();
    // Needs the loaded items: with sorting just switched on, the selected text may now stand at
    // another index.
    int index = items_->Relocate(savedIndex_, savedItem_);
    if (index >= 0) SendMessage(h, LB_SETCURSEL, WPARAM(index), 0);
    // Comes after the selection, since selecting can scroll the list and would undo the restored
    // position.
    if (savedTop_ > 0) SendMessage(h, LB_SETTOPINDEX, WPARAM(savedTop_), 0);
}

void TCustomListBox::DestroyWnd() {
    // Without a window the saved values are already the current ones and must not be overwritten.
    if (HandleAllocated()) {
        savedIndex_ = int(SendMessage(Handle(), LB_GETCURSEL, 0, 0));
        // The text is kept beside the index so that Relocate can find the item again after a
        // change of order.
        savedItem_ = savedIndex_ >= 0 ? items_->Get(savedIndex_) : std::string();
        savedTop_ = int(SendMessage(Handle(), LB_GETTOPINDEX, 0, 0));
        items_->SaveFromWindow();
    }
    TWinControl::DestroyWnd();
}

int TCustomListBox::GetItemIndex() {
    if (HandleAllocated()) return int(SendMessage(Handle(), LB_GETCURSEL, 0, 0));
    return savedIndex_;
}

void TCustomListBox::SetItemIndex(int v) {
    if (HandleAllocated()) {
        SendMessage(Handle(), LB_SETCURSEL, WPARAM(v), 0);
    } else {
        savedIndex_ = v;
        // An old text would send Relocate looking for the former item; empty means that the index
        // is taken as given.
        savedItem_.clear();
    }
}

int TCustomListBox::GetItemHeight() {
    // A standard list sets its row height itself, so the window is asked; itemHeight_ counts only
    // for owner drawing or before there is a window.
    if (HandleAllocated() && style_ == lbStandard) return int(SendMessage(Handle(), LB_GETITEMHEIGHT, 0, 0));
    return itemHeight_;
}

void TCustomListBox::SetItemHeight(int v) {
    if (v <= 0 || itemHeight_ == v) return;
    itemHeight_ = v;
    // A standard list does not use the value, so it is just remembered for a later change of
    // style.
    if (style_ != lbStandard) RecreateWnd();
}

void TCustomListBox::SetStyle(TListBoxStyle v) {
    if (style_ == v) return;
    style_ = v;
    RecreateWnd();
}

void TCustomListBox::SetSorted(bool v) {
    if (sorted_ == v) return;
    sorted_ = v;
    RecreateWnd();
}

void TCustomListBox::SetBorderStyle(TFormBorderStyle v) {
    // The list box knows just two borders, so any other style is taken as bsSingle before the
    // comparison.
    if (v != bsNone) v = bsSingle;
    if (borderStyle_ == v) return;
    borderStyle_ = v;
    RecreateWnd();
}

int TCustomListBox::GetTopIndex() {
    return HandleAllocated() ? int(SendMessage(Handle(), LB_GETTOPINDEX, 0, 0)) : savedTop_;
}

void TCustomListBox::SetTopIndex(int v) {
    if (HandleAllocated()) SendMessage(Handle(), LB_SETTOPINDEX, WPARAM(v), 0);
    else savedTop_ = v;
}

int TCustomListBox::ItemAtPos(TPoint p, bool existing) {
    // An empty list has no nearest item to ask for: -1 when an existing item is wanted, otherwise
    // 0.
    if (Count() == 0) return existing ? -1 : 0;
    LRESULT r = SendMessage(Handle(), LB_ITEMFROMPOINT, 0, MAKELPARAM(p.x, p.y));
    // LB_ITEMFROMPOINT packs the nearest item's index in the low word and a flag for a point
    // outside the client area in the high word.
    int i = int(LOWORD(std::uintptr_t(r)));
    if (HIWORD(std::uintptr_t(r)) != 0 && existing) return -1;
    return i;
}

TRect TCustomListBox::ItemRect(int index) {
    TRect r;
    // An invalid index gives an empty rectangle and no exception.
    if (SendMessage(Handle(), LB_GETITEMRECT, WPARAM(index), LPARAM(&r)) == LB_ERR) return TRect{};
    return r;
}

void TCustomListBox::CNCommand(TMessage& m) {
    // The notification code travels in the high word of WParam.
    switch (HIWORD(m.WParam)) {
        case LBN_SELCHANGE: Click(); break;
        case LBN_DBLCLK: DblClick(); break;
        default: break;
    }
}

void TCustomListBox::CNCtlColor(TMessage& m) { AnswerCtlColor(m, GetFont(), GetColor(), Brush()); }

void TCustomListBox::CNDrawItem(TMessage& m) {
    DrawOwnerItem(m, *canvas_, GetFont(), Brush(),
                  [this](int index, TRect rect, TOwnerDrawState state) { DrawItem(index, rect, state); });
}

void TCustomListBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
    // A handler replaces the default drawing altogether; the canvas already has its DC, font and
    // colours from DrawOwnerItem.
    if (OnDrawItem) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    // An index past the end is drawn as an empty row, where Get would throw.
    DrawItemDefault(canvas_.get(), rect, index < Count() ? items_->Get(index) : std::string());
}

void TCustomListBox::CNMeasureItem(TMessage& m) {
    auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
    int h = itemHeight_;
    // The handler starts from itemHeight_ and may leave it, so without OnMeasureItem the rows keep
    // the common height.
    if (style_ == lbOwnerDrawVariable) MeasureItem(int(mi->itemID), h);
    // At least 1, so that a handler's zero or negative height does not turn into a huge unsigned
    // value.
    mi->itemHeight = UINT(std::max(1, h));
    m.Result = 1;
}

void TCustomListBox::MeasureItem(int index, int& height) {
    if (OnMeasureItem) OnMeasureItem(this, index, height);
}

// ---- TCustomComboBox -----------------------------------------------------------------------------------

TCustomComboBox::TCustomComboBox(TComponent* owner)
    : TWinControl(owner),
      items_(std::make_unique<TNativeListStrings>(this, kComboMessages, [this] { return sorted_; })),
      canvas_(std::make_unique<TCanvas>()) {
    controlStyle_ = TControlStyle{csSetCaption, csDoubleClicks, csFixedHeight};
    SetBounds(0, 0, 145, 21);
    SetDefaultTabStop(true);
    SetParentColor(false);
    SetColor(gdi::clWindow);
}

// Placed here for the same reason as the list box's destructor.
TCustomComboBox::~TCustomComboBox() = default;

void TCustomComboBox::Describe(ClassBuilder<TCustomComboBox>& c) {
    c.Property("AutoCloseUp", &TCustomComboBox::GetAutoCloseUp, &TCustomComboBox::SetAutoCloseUp).Default(false);
    c.Property("AutoDropDown", &TCustomComboBox::GetAutoDropDown, &TCustomComboBox::SetAutoDropDown).Default(false);
    // Read, kept and written back: form files of the original set them; they change nothing here.
    c.Property("ImeMode", &TWinControl::GetImeMode, &TWinControl::SetImeMode).Enum(kImeModeNames).Default(imDontCare);
    c.Property("ImeName", &TWinControl::GetImeName, &TWinControl::SetImeName);
    c.Property("ParentCtl3D", &TControl::GetParentCtl3D, &TControl::SetParentCtl3D).Default(true);
    c.Property("Style", &TCustomComboBox::GetStyle, &TCustomComboBox::SetStyle).Enum(kComboStyleNames).Default(csDropDown);
    c.Property("CharCase", &TCustomComboBox::GetCharCase, &TCustomComboBox::SetCharCase)
        .Enum(kCharCaseNames)
        .Default(ecNormal);
    c.Property("DropDownCount", &TCustomComboBox::GetDropDownCount, &TCustomComboBox::SetDropDownCount).Default(8);
    c.Property("ItemHeight", &TCustomComboBox::GetItemHeight, &TCustomComboBox::SetItemHeight).Default(16);
    c.Property("MaxLength", &TCustomComboBox::GetMaxLength, &TCustomComboBox::SetMaxLength).Default(0);
    c.Property("Sorted", &TCustomComboBox::GetSorted, &TCustomComboBox::SetSorted).Default(false);
    c.Property("Text", &TCustomComboBox::GetText, &TCustomComboBox::SetText);
    c.Event("OnChange", &TCustomComboBox::OnChange);
    c.Event("OnCloseUp", &TCustomComboBox::OnCloseUp);
    c.Event("OnDrawItem", &TCustomComboBox::OnDrawItem);
    c.Event("OnDropDown", &TCustomComboBox::OnDropDown);
    c.Event("OnMeasureItem", &TCustomComboBox::OnMeasureItem);
    c.Event("OnSelect", &TCustomComboBox::OnSelect);
    // The list is filled before the index is applied.
    c.Property("Items", &TCustomComboBox::GetItems, &TCustomComboBox::SetItems);
    c.Property("ItemIndex", &TCustomComboBox::GetItemIndex, &TCustomComboBox::SetItemIndex).Default(-1);
    c.Message(CN_COMMAND, &TCustomComboBox::CNCommand);
    c.Message(CN_DRAWITEM, &TCustomComboBox::CNDrawItem);
    c.Message(CN_MEASUREITEM, &TCustomComboBox::CNMeasureItem);
    c.Message(CN_CTLCOLOREDIT, &TCustomComboBox::CNCtlColor);
    c.Message(CN_CTLCOLORLISTBOX, &TCustomComboBox::CNCtlColor);
    c.Message(CN_CTLCOLORSTATIC, &TCustomComboBox::CNCtlColor);
}

TStrings* TCustomComboBox::GetItems() const { return items_.get(); }
void TCustomComboBox::SetItems(TStrings* v) { items_->Assign(v); }
void TCustomComboBox::Clear() {
    items_->Clear();
    // The typed text is not one of the items, so it is cleared separately.
    SetText("");
}

void TCustomComboBox::CreateParams(TCreateParams& p) {
    TWinControl::CreateParams(p);
    p.nativeClass = kComboBoxClass;
    p.style |= DWORD(WS_VSCROLL) | DWORD(CBS_AUTOHSCROLL) | DWORD(CBS_HASSTRINGS);
    switch (style_) {
        case csDropDown: p.style |= CBS_DROPDOWN; break;
        case csSimple: p.style |= CBS_SIMPLE; break;
        case csDropDownList: p.style |= CBS_DROPDOWNLIST; break;
        // Owner-drawn styles are built on the drop-down list, which has no edit part; this is why
        // the code tests editHandle_ before using it.
        case csOwnerDrawFixed: p.style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED; break;
        case csOwnerDrawVariable: p.style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE; break;
    }
    if (sorted_) p.style |= CBS_SORT;
}

void TCustomComboBox::CreateWnd() {
    // Filling the edit part below can raise CBN_EDITCHANGE; while this is set CNCommand does not
    // report it as a change by the user.
    creatingHandle_ = true;
    try {
        TWinControl::CreateWnd();
        HWND h = Handle();
        editHandle_ = ComboEdit(h);
        listHandle_ = ComboList(h);
        if (editHandle_) {
            editDefProc_ = reinterpret_cast<WNDPROC>(GetWindowLongPtr(editHandle_, GWLP_WNDPROC));
            // Stored on the window before the procedure is swapped, so EditProcThunk finds it from
            // its first message on.
            SetProp(editHandle_, kEditProcProp, LONG_PTR(editDefProc_));
            SetWindowLongPtr(editHandle_, GWLP_WNDPROC, LONG_PTR(&TCustomComboBox::EditProcThunk));
            // Both case bits are cleared first, so that at most the one chosen by charCase_ is
            // set.
            DWORD es = DWORD(GetWindowLongPtr(editHandle_, GWL_STYLE)) & ~DWORD(ES_UPPERCASE | ES_LOWERCASE);
            if (charCase_ == ecUpperCase) es |= ES_UPPERCASE;
            if (charCase_ == ecLowerCase) es |= ES_LOWERCASE;
            SetWindowLongPtr(editHandle_, GWL_STYLE, LONG_PTR(es));
        }
        SendMessage(h, CB_LIMITTEXT, WPARAM(maxLength_), 0);
        // Read before the items are loaded, because selecting an item writes its text into the
        // edit part.
        std::string text = GetTextBuf();
        items_->LoadIntoWindow();
        int index = items_->Relocate(savedIndex_, savedItem_);
        if (index >= 0) SendMessage(h, CB_SETCURSEL, WPARAM(index), 0);
        // The edit part keeps what it showed, typed text included.
        if (editHandle_ && GetWindowText(editHandle_) != text) SetWindowText(editHandle_, text);
        // Follows the text, as setting that would lose the selection. DestroyWnd saves start and
        // length, and EM_SETSEL wants start and end: 3 and 4 become 3 and 7.
        if (editHandle_ && savedSelStart_ >= 0)
            SendMessage(editHandle_, EM_SETSEL, WPARAM(savedSelStart_), LPARAM(savedSelStart_ + savedSelLength_));
        // Marks the saved selection as used up, so a later creation does not apply it again.
        savedSelStart_ = -1;
        // A re-created combo that had the focus in its edit part takes it back (the focus was not on
        // the combo's own window, so the re-creation itself does not see it).
        if (refocus_) {
            // Cleared before the focus moves, since that sends messages whose handlers may run
            // other code.
            refocus_ = false;
            win::SetFocus(editHandle_ ? editHandle_ : h);
        }
    } catch (...) {
        // The flag must not survive a failed creation, or OnChange would stay silent from then on.
        creatingHandle_ = false;
        throw;
    }
    creatingHandle_ = false;
}

void TCustomComboBox::DestroyWnd() {
    if (HandleAllocated()) {
        savedIndex_ = int(SendMessage(Handle(), CB_GETCURSEL, 0, 0));
        savedItem_ = savedIndex_ >= 0 ? items_->Get(savedIndex_) : std::string();
        HWND focus = win::GetFocus();
        // The focus may sit on the combo or on its edit part, which is a child window; either
        // counts.
        refocus_ = focus != 0 && (focus == Handle() || IsChild(Handle(), focus));
        if (editHandle_) {
            DWORD a = 0, b = 0;
            SendMessage(editHandle_, EM_GETSEL, WPARAM(&a), LPARAM(&b));
            // EM_GETSEL gives start and end, kept here as start and length.
            savedSelStart_ = int(a);
            savedSelLength_ = int(b - a);
        }
        items_->SaveFromWindow();
    }
    TWinControl::DestroyWnd();
    // The old handles now name destroyed windows; zero makes later code take the path without a
    // window.
    editHandle_ = listHandle_ = 0;
    editDefProc_ = nullptr;
}

LRESULT TCustomComboBox::EditProcThunk(HWND h, UINT msg, WPARAM w, LPARAM l) {
    // A window procedure has no object, so the combo is found through the edit control's parent
    // window.
    auto* combo = dynamic_cast<TCustomComboBox*>(TWinControl::FindControl(win::GetParent(h)));
    // Reached when the parent no longer maps to a combo or the combo names another edit control.
    // The stored procedure then handles the message, so the edit control keeps working.
    if (combo == nullptr || combo->editHandle_ != h) {
        auto old = reinterpret_cast<WNDPROC>(GetProp(h, kEditProcProp));
        return old ? CallWindowProc(old, h, msg, w, l) : DefWindowProc(h, msg, w, l);
    }
    TMessage m;
    m.Msg = msg;
    m.WParam = w;
    m.LParam = l;
    combo->EditWndProc(m);
    return m.Result;
}

void TCustomComboBox::DefaultEditHandler(TMessage& m) {
    if (editHandle_ && editDefProc_) m.Result = CallWindowProc(editDefProc_, editHandle_, m.Msg, m.WParam, m.LParam);
}

// Offers keys to the control's key handlers first. When one returns true the message ends there
// and the native edit control never sees it; everything else goes on to DefaultEditHandler.
void TCustomComboBox::EditWndProc(TMessage& m) {
    switch (m.Msg) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (DoKeyDown(m)) return;
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            if (DoKeyUp(m)) return;
            break;
        case WM_CHAR:
            if (DoKeyPress(m)) return;
            break;
        default: break;
    }
    // Remembered because the default handling can run code that recreates the window; the focus is
    // reported only if the same edit control is still in place.
    HWND edit = editHandle_;
    DefaultEditHandler(m);
    // The focus in the edit part is the combo's focus.
    if (m.Msg == WM_SETFOCUS && edit && editHandle_ == edit)
        if (TCustomForm* form = GetParentForm(this)) form->SetFocusedControl(this);
}

int TCustomComboBox::GetItemIndex() {
    if (HandleAllocated()) return int(SendMessage(Handle(), CB_GETCURSEL, 0, 0));
    return savedIndex_;
}

void TCustomComboBox::SetItemIndex(int v) {
    if (HandleAllocated()) {
        SendMessage(Handle(), CB_SETCURSEL, WPARAM(v), 0);
    } else {
        savedIndex_ = v;
        // With no text kept, CreateWnd takes the index as it stands.
        savedItem_.clear();
    }
}

void TCustomComboBox::SetStyle(TComboBoxStyle v) {
    if (style_ == v) return;
    style_ = v;
    RecreateWnd();
}

int TCustomComboBox::GetItemHeight() {
    bool ownerDraw = style_ == csOwnerDrawFixed || style_ == csOwnerDrawVariable;
    // The row height is that of the drop-down's own list window, so listHandle_ is asked and not
    // the combo.
    if (HandleAllocated() && listHandle_ && !ownerDraw) return int(SendMessage(listHandle_, LB_GETITEMHEIGHT, 0, 0));
    return itemHeight_;
}

void TCustomComboBox::SetItemHeight(int v) {
    if (v <= 0 || itemHeight_ == v) return;
    itemHeight_ = v;
    if (style_ == csOwnerDrawFixed || style_ == csOwnerDrawVariable) RecreateWnd();
}

bool TCustomComboBox::GetDroppedDown() {
    // Without a window the answer is false, and none is created just to ask.
    return HandleAllocated() && SendMessage(Handle(), CB_GETDROPPEDSTATE, 0, 0) != 0;
}

void TCustomComboBox::SetDroppedDown(bool v) { SendMessage(Handle(), CB_SHOWDROPDOWN, v ? 1 : 0, 0); }

void TCustomComboBox::SetMaxLength(int v) {
    // Negative values count as 0. The limit can change on a living window, so nothing is
    // recreated.
    maxLength_ = std::max(0, v);
    if (HandleAllocated()) SendMessage(Handle(), CB_LIMITTEXT, WPARAM(maxLength_), 0);
}

void TCustomComboBox::SetSorted(bool v) {
    if (sorted_ == v) return;
    sorted_ = v;
    RecreateWnd();
}

void TCustomComboBox::SetCharCase(TEditCharCase v) {
    if (charCase_ == v) return;
    charCase_ = v;
    // The case style is set on the edit part in CreateWnd, so a new window applies it; text and
    // selection come back there.
    RecreateWnd();
}

int TCustomComboBox::GetSelStart() {
    DWORD a = 0, b = 0;
    // The positions come back through the two pointers, since the packed return value has only 16
    // bits for each.
    SendMessage(Handle(), CB_GETEDITSEL, WPARAM(&a), LPARAM(&b));
    return int(a);
}

// Creates the window if need be. The result is 0 for styles without an edit part, and the
// selection setters then do nothing.
HWND TCustomComboBox::EnsureEdit() {
    HandleNeeded();
    return editHandle_;
}

void TCustomComboBox::SetSelStart(int v) {
    // Start and end are equal, so this places the caret and drops any selection.
    if (HWND e = EnsureEdit()) SendMessage(e, EM_SETSEL, WPARAM(v), LPARAM(v));
}

int TCustomComboBox::GetSelLength() {
    DWORD a = 0, b = 0;
    SendMessage(Handle(), CB_GETEDITSEL, WPARAM(&a), LPARAM(&b));
    return int(b - a);
}

void TCustomComboBox::SetSelLength(int v) {
    if (HWND e = EnsureEdit()) {
        DWORD a = 0, b = 0;
        SendMessage(e, EM_GETSEL, WPARAM(&a), LPARAM(&b));
        // The start stays and the end moves: start 3 and length 4 select 3 to 7. The sum is made
        // in 64 bits so that a large length does not wrap, and a negative length counts as 0.
        SendMessage(e, EM_SETSEL, WPARAM(a), LPARAM(std::int64_t(a) + std::max(0, v)));
    }
}

std::string TCustomComboBox::GetSelText() {
    // The selection is counted in characters while the text is UTF-8, so it is cut as UTF-32. In
    // "aéb", start 1 and length 1 give "é", where cutting bytes would split it.
    std::u32string t = plat::Utf8ToUtf32(GetText());
    std::size_t a = std::size_t(GetSelStart()), n = std::size_t(GetSelLength());
    // substr throws for a start past the end, so that case returns an empty string instead.
    return a > t.size() ? std::string() : plat::Utf32ToUtf8(t.substr(a, n));
}

void TCustomComboBox::SetSelText(const std::string& v) {
    if (HWND e = EnsureEdit()) SendMessage(e, EM_REPLACESEL, 0, LPARAM(v.c_str()));
}

void TCustomComboBox::SelectAll() {
    // An end of -1 stands for the end of the text, whatever its length.
    if (HWND e = EnsureEdit()) SendMessage(e, EM_SETSEL, 0, -1);
}

void TCustomComboBox::CNCommand(TMessage& m) {
    switch (HIWORD(m.WParam)) {
        case CBN_DBLCLK: DblClick(); break;
        case CBN_EDITCHANGE:
            // Text set by CreateWnd itself is not an edit by the user.
            if (!creatingHandle_) Change();
            break;
        case CBN_DROPDOWN: DropDown(); break;
        case CBN_SELCHANGE:
            // OnClick runs before OnSelect or OnChange, so its handler sees the new index first.
            Click();
            Select();
            break;
        case CBN_CLOSEUP: CloseUp(); break;
        default: break;
    }
}

void TCustomComboBox::Change() {
    if (OnChange) OnChange(this);
}

void TCustomComboBox::Select() {
    // Without an OnSelect handler a choice from the list is reported as a change, so OnChange
    // alone covers both typing and choosing.
    if (OnSelect) OnSelect(this);
    else Change();
}

void TCustomComboBox::DropDown() {
    if (OnDropDown) OnDropDown(this);
}

void TCustomComboBox::CloseUp() {
    if (OnCloseUp) OnCloseUp(this);
}

void TCustomComboBox::CNCtlColor(TMessage& m) { AnswerCtlColor(m, GetFont(), GetColor(), Brush()); }

void TCustomComboBox::CNDrawItem(TMessage& m) {
    DrawOwnerItem(m, *canvas_, GetFont(), Brush(),
                  [this](int index, TRect rect, TOwnerDrawState state) { DrawItem(index, rect, state); });
}

void TCustomComboBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
    if (OnDrawItem) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    // The same guard as in the list box: an index past the end draws an empty text.
    DrawItemDefault(canvas_.get(), rect, index < items_->Count() ? items_->Get(index) : std::string());
}

void TCustomComboBox::CNMeasureItem(TMessage& m) {
    auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
    int h = itemHeight_;
    // The native combo uses item -1 to ask for its selection field's height. That is no item, so
    // OnMeasureItem is skipped and itemHeight_ is the answer.
    if (style_ == csOwnerDrawVariable && int(mi->itemID) >= 0) MeasureItem(int(mi->itemID), h);
    mi->itemHeight = UINT(std::max(1, h));
    m.Result = 1;
}

void TCustomComboBox::MeasureItem(int index, int& height) {
    if (OnMeasureItem) OnMeasureItem(this, index, height);
}

// Registration is an explicit call and not the work of a static object, so it takes effect when a
// caller runs it.
void RegisterListClasses() {
    RegisterClass<TCustomListBox>();
    RegisterClass<TListBox>();
    RegisterClass<TCustomComboBox>();
    RegisterClass<TComboBox>();
}

}  // namespace ui
