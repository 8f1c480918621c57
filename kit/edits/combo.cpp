// The kit's combo box. Completion works on the edit part's messages (EditWndProc): the typed text is
// kept as the search string, the first item beginning with it (letter case ignored) fills the text,
// and the completed tail stays selected so that the next character replaces it. The drop-down-list
// style searches in its own window procedure. Positions and lengths count characters (code points).
#include "kit/edits/combo.h"

#include <algorithm>

#include "kit/graphics/frames.h"
#include "kit/services/system.h"
#include "kit/services/themes.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/objects/classbuilder.h"
#include "platform/objects/filer.h"
#include "platform/win/messages.h"
#include "platform/win/win.h"

namespace kit {

using namespace ui;
using namespace ui::win;

namespace {

// Milliseconds after the latest printable key before the drop-down-list search starts over;
// ListStyleKey restarts the count at each such key.
constexpr unsigned kSearchResetMs = 1500;
// The system's wheel scroll lines (its default).
constexpr int kWheelScrollLines = 3;

// GetKeyState sets the high bit of its 16-bit result while the key is down, so a held key reads as
// a negative number.
bool KeyHeld(int vk) { return GetKeyState(vk) < 0; }

}  // namespace

TQzCustomComboBox::TQzCustomComboBox(TComponent* owner)
    : TCustomComboBox(owner), TQzFramedControl(static_cast<TControl&>(*this)) {
    // The timer starts disabled and only ListStyleKey enables it. SearchTimer switches it off when
    // it fires, so it works as a one-shot.
    searchTimer_ = NewComponent<TTimer>(this);
    searchTimer_->SetEnabled(false);
    searchTimer_->SetInterval(kSearchResetMs);
    searchTimer_->OnTimer = TNotifyEvent::Of(this, &TQzCustomComboBox::SearchTimer);
    // UpdateStateColor returns to this color whenever the combo is enabled, writable and without
    // focus, so it has to start as the real one.
    normalColor_ = GetColor();
}

TQzCustomComboBox::~TQzCustomComboBox() = default;

void TQzCustomComboBox::Describe(ClassBuilder<TQzCustomComboBox>& c) {
    c.Property("AllowEdit", &TQzCustomComboBox::GetAllowEdit, &TQzCustomComboBox::SetAllowEdit).Default(true);
    c.Property("AutoComplete", &TQzCustomComboBox::GetAutoComplete, &TQzCustomComboBox::SetAutoComplete)
        .Default(true);
    c.Property("BeepOnInvalidKey", &TQzCustomComboBox::GetBeepOnInvalidKey, &TQzCustomComboBox::SetBeepOnInvalidKey)
        .Default(true);
    c.Property("Color", &TQzCustomComboBox::GetColor, &TQzCustomComboBox::SetColor)
        .Color()
        .Default(gdi::clWindow)
        .Stored(&TQzCustomComboBox::IsColorStoredQz);
    c.Property("DisabledColor", &TQzCustomComboBox::GetDisabledColor, &TQzCustomComboBox::SetDisabledColor)
        .Color()
        .Default(gdi::clBtnFace)
        .Stored(&TQzCustomComboBox::IsDisabledColorStored);
    c.Property("DropDownWidth", &TQzCustomComboBox::GetDropDownWidth, &TQzCustomComboBox::SetDropDownWidth)
        .Default(0);
    c.Property("FlatButtonColor", &TQzCustomComboBox::GetFlatButtonColor, &TQzCustomComboBox::SetFlatButtonColor)
        .Color()
        .Default(gdi::clBtnFace)
        .Stored(&TQzCustomComboBox::IsFlatButtonColorStored);
    c.Property("FlatButtons", &TQzCustomComboBox::GetFlatButtons, &TQzCustomComboBox::SetFlatButtons)
        .Default(false)
        .Stored(&TQzCustomComboBox::IsFlatButtonsStored);
    c.Property("FocusColor", &TQzCustomComboBox::GetFocusColor, &TQzCustomComboBox::SetFocusColor)
        .Color()
        .Default(gdi::clWindow)
        .Stored(&TQzCustomComboBox::IsFocusColorStored);
    DescribeFrameProperties(c);
    c.Property("KeepSearchCase", &TQzCustomComboBox::GetKeepSearchCase, &TQzCustomComboBox::SetKeepSearchCase)
        .Default(false);
    c.Property("ReadOnly", &TQzCustomComboBox::GetReadOnly, &TQzCustomComboBox::SetReadOnly).Default(false);
    c.Property("ReadOnlyColor", &TQzCustomComboBox::GetReadOnlyColor, &TQzCustomComboBox::SetReadOnlyColor)
        .Color()
        .Default(gdi::clInfoBk)
        .Stored(&TQzCustomComboBox::IsReadOnlyColorStored);
    c.Property("ReadOnlyColorOnFocus", &TQzCustomComboBox::GetReadOnlyColorOnFocus,
               &TQzCustomComboBox::SetReadOnlyColorOnFocus)
        .Default(false)
        .Stored(&TQzCustomComboBox::IsReadOnlyColorOnFocusStored);
    c.Property("TabOnEnter", &TQzCustomComboBox::GetTabOnEnter, &TQzCustomComboBox::SetTabOnEnter).Default(false);
    c.Property("TextHint", &TQzCustomComboBox::GetTextHint, &TQzCustomComboBox::SetTextHint).Default("");
    c.Event("OnDeleteItem", &TQzCustomComboBox::OnDeleteItem);
    c.Event("OnMatch", &TQzCustomComboBox::OnMatch);
    c.Event("OnNotInList", &TQzCustomComboBox::OnNotInList);
    c.Event("OnSelEndCancel", &TQzCustomComboBox::OnSelEndCancel);
    c.Event("OnSelEndOk", &TQzCustomComboBox::OnSelEndOk);
    c.Message(CM_COLORCHANGED, &TQzCustomComboBox::CMColorChangedCombo);
    c.Message(CM_PARENTCOLORCHANGED, &TQzCustomComboBox::CMParentColorChangedCombo);
    c.Message(CM_ENABLEDCHANGED, &TQzCustomComboBox::CMEnabledChangedCombo);
    c.Message(CM_ENTER, &TQzCustomComboBox::CMEnterCombo);
    c.Message(CM_EXIT, &TQzCustomComboBox::CMExitCombo);
    c.Message(CM_MOUSEENTER, &TQzCustomComboBox::CMMouseEnterCombo);
    c.Message(CM_MOUSELEAVE, &TQzCustomComboBox::CMMouseLeaveCombo);
    c.Message(CM_TEXTCHANGED, &TQzCustomComboBox::CMTextChangedCombo);
    c.Message(CN_COMMAND, &TQzCustomComboBox::CNCommandCombo);
    // This handler is bound to the CN_ form of the message, although its own name says WM.
    c.Message(CN_DELETEITEM, &TQzCustomComboBox::WMDeleteItem);
    c.Message(WM_PAINT, &TQzCustomComboBox::WMPaintCombo);
    c.Message(WM_SIZE, &TQzCustomComboBox::WMSizeCombo);
    c.Message(CN_DRAWITEM, &TQzCustomComboBox::CNDrawItemCombo);
}

// ---- items -------------------------------------------------------------------------------------------

int TQzCustomComboBox::Add(const std::string& s) { return GetItems()->Add(s); }

int TQzCustomComboBox::IndexOf(const std::string& s) { return GetItems()->IndexOf(s); }

// Returns the index of the first item that begins with the text, or -1. With a window the native
// list does the search; without one the loop does it. "new" finds "New York", because only the
// first three characters of the item are compared.
int TQzCustomComboBox::FindItem(const std::string& text) {
    if (text.empty()) return -1;
    // Starting at -1 searches from the top of the list. CB_ERR is also -1, so a failed search
    // needs no translation.
    if (HandleAllocated()) return int(SendMessage(Handle(), CB_FINDSTRING, WPARAM(-1), LPARAM(text.c_str())));
    std::u32string t = plat::Utf8ToUtf32(text);
    for (int i = 0; i < GetItems()->Count(); ++i) {
        // The item is cut in code points, not bytes, so a multi-byte character is not split before
        // the comparison.
        std::u32string item = plat::Utf8ToUtf32(GetItems()->Get(i));
        if (item.size() >= t.size() &&
            plat::SameText(plat::Utf32ToUtf8(item.substr(0, t.size())), text))
            return i;
    }
    return -1;
}

// Sets the text without completing it. CMTextChangedCombo tests autoComplete_, so with the flag
// off "Lon" stays "Lon" even if the list holds "London". The old setting comes back on both paths,
// also when SetText throws.
void TQzCustomComboBox::SetTextQuietly(const std::string& text) {
    if (text == GetText()) return;
    bool old = autoComplete_;
    autoComplete_ = false;
    try {
        SetText(text);
    } catch (...) {
        autoComplete_ = old;
        throw;
    }
    autoComplete_ = old;
}

std::string TQzCustomComboBox::SearchString() const { return plat::Utf32ToUtf8(search_); }

// Only these two styles have an edit part, so only they use the completion in EditWndProc.
bool TQzCustomComboBox::IsEditStyle() const { return GetStyle() == csDropDown || GetStyle() == csSimple; }

std::u32string TQzCustomComboBox::EditText() { return plat::Utf8ToUtf32(GetText()); }

void TQzCustomComboBox::GetEditSel(int& start, int& end) {
    start = GetSelStart();
    end = start + GetSelLength();
}

void TQzCustomComboBox::SetEditSel(int start, int end) {
    // A style without an edit part has no selection to set, so the call then does nothing.
    if (HWND e = EditHandle()) SendMessage(e, EM_SETSEL, WPARAM(start), LPARAM(end));
}

void TQzCustomComboBox::SetTextTyping(const std::u32string& text) {
    // CMTextChangedCombo would otherwise take this text as set from outside and complete it again.
    // The flag is also cleared here, in case no text change is reported.
    typing_ = true;
    SetText(plat::Utf32ToUtf8(text));
    typing_ = false;
}

void TQzCustomComboBox::FireKeyPress(const TMessage& key) {
    // The handler gets a copy, so a key it changes or nulls leaves the caller's message as it was.
    TMessage copy = key;
    DoKeyPress(copy);
}

void TQzCustomComboBox::SyncSearch() {
    // An empty search string means that it is out of step with the edit, for example after an
    // arrow key or a loss of focus. The text shown is then the starting point.
    if (search_.empty()) search_ = EditText();
}

void TQzCustomComboBox::InvalidKeyBeep() {
    if (beepOnInvalidKey_) MessageBeep(0);
}

// ---- completion --------------------------------------------------------------------------------------

bool TQzCustomComboBox::CompleteText(const std::string& text, TMessage& key) {
    // Returns false and changes nothing when no item begins with the text. The old index is kept
    // so that OnMatch fires only when the selected item has changed. With the item "London" and
    // the text "lo", characters 2 to 6 end up selected.
    int old = GetItemIndex();
    int i = FindItem(text);
    if (i < 0) return false;
    std::u32string typed = plat::Utf8ToUtf32(text);
    std::u32string item = plat::Utf8ToUtf32(GetItems()->Get(i));
    // With keepSearchCase_ the typed letters stay and only the rest comes from the item: "lo" and
    // "London" give "london". Otherwise the item's own spelling replaces them.
    if (keepSearchCase_) {
        SetTextTyping(typed + item.substr(std::min(typed.size(), item.size())));
    } else {
        // Going through -1 makes the selection of i a real change even when i was selected
        // already.
        SetItemIndex(-1);
        SetItemIndex(i);
    }
    Click();
    Change();
    FireKeyPress(key);
    // The selection is set after the event handlers have run, because they may move it.
    SetEditSel(int(typed.size()), int(item.size()));
    if (GetItemIndex() != old && OnMatch) OnMatch(this);
    return true;
}

bool TQzCustomComboBox::EditKeyDown(TMessage& m) {
    // True: the key is swallowed.
    int vk = int(m.WParam);
    bool shift = KeyHeld(VK_SHIFT), ctrl = KeyHeld(VK_CONTROL);
    // An ordinary key ends the state that WM_SYSKEYDOWN began, so its character goes through
    // completion again.
    systemKeyDown_ = false;
    switch (vk) {
        case VK_PRIOR:
        case VK_NEXT:
        case VK_UP:
        case VK_DOWN:
            // These keys move through the list. The flag stops CMTextChangedCombo from completing
            // the text they bring in, and the empty search string makes SyncSearch read the new
            // text at the next character.
            typing_ = true;
            search_.clear();
            return readOnly_;
        case VK_END:
        case VK_HOME:
        case VK_LEFT:
        // Moving the caret accepts the completed tail: after "lo" was completed to "London", the
        // search string becomes all of "London".
        case VK_RIGHT: search_ = EditText(); return false;
        case VK_INSERT:
            if (shift) {
                // The paste has not happened yet. The mark tells EditWndProc to complete the text
                // once the edit has handled the key.
                pasteMarked_ = true;
                if (!allowEdit_) return true;
            }
            return false;
        // Delete is carried out in the search string here, while the edit changes its own text
        // afterwards. With "London" and characters 2 to 6 selected, n is 4 and "Lo" is left.
        // Without a selection n is 1, the character after the caret.
        case VK_DELETE: {
            search_ = EditText();
            int s = 0, e = 0;
            GetEditSel(s, e);
            int n = std::max(e - s, 1);
            if (s < int(search_.size())) search_.erase(std::size_t(s), std::size_t(n));
            // Where editing is not allowed, Delete still gets through if the selection covers the
            // whole text, so the combo can be emptied but not altered.
            return !allowEdit_ && !(s == 0 && e >= int(EditText().size()));
        }
        // F4 opens the list, which a read-only combo must not do.
        case VK_F4: return readOnly_;
        case 'V':
        case 'X':
            // The layer's edit pastes and cuts on the key itself, where the platform does on the character.
            if (ctrl && !shift) {
                if (!allowEdit_) return true;
                pasteMarked_ = true;
            }
            return false;
        default: return false;
    }
}

bool TQzCustomComboBox::EditChar(TMessage& m) {
    // True: the character is swallowed (or was given to the edit already).
    char32_t ch = char32_t(m.WParam);
    // A character that follows a system key is not typed text. It passes to the edit unsearched,
    // and the flag is used up.
    if (systemKeyDown_) {
        systemKeyDown_ = false;
        return false;
    }
    if (readOnly_) {
        // A read-only combo stops its characters here, before they reach KeyPress, so Enter has to
        // be turned into Tab in this place as well.
        if (tabOnEnter_ && ch == U'\r' && !GetDroppedDown()) PostMessage(EditHandle() ? EditHandle() : Handle(), WM_KEYDOWN, VK_TAB, 0);
        // Character 3 comes from Ctrl+C and is let through, so copying still works.
        return ch != 3;
    }
    if (ch == 8) {
        // Backspace shortens the search string first and then tries to complete what is left. If
        // nothing matches, false is returned and the edit deletes for itself.
        SyncSearch();
        if (search_.empty()) {
            InvalidKeyBeep();
        } else {
            int s = 0, e = 0;
            GetEditSel(s, e);
            // The caret stands at the end of the typed part, with the completed tail selected
            // behind it. For "lo" shown as "London", s is 2 and equals the length, so the search
            // becomes "l" and the text completes again with 1 to 6 selected. This works even where
            // editing is not allowed.
            if (s >= int(search_.size())) {
                search_.pop_back();
            } else if (e > s && allowEdit_) {
                search_.erase(std::size_t(s), std::size_t(std::min<int>(e, int(search_.size())) - s));
                SetEditSel(s, s);
            } else if (allowEdit_ && s > 0) {
                search_.erase(std::size_t(s - 1), 1);
            }
            Change();
            // With nothing left to search for, the item is deselected and the change is reported
            // just as a completion would be.
            if (search_.empty()) {
                SetItemIndex(-1);
                if (keepSearchCase_) SetTextTyping(U"");
                // Cleared once more, because the text changes above may have come back through
                // CMTextChangedCombo and refilled it.
                search_.clear();
                Click();
                Change();
                FireKeyPress(m);
            }
        }
        return CompleteText(plat::Utf32ToUtf8(search_), m);
    }
    if (ch == U'\r') {
        if (GetDroppedDown() && OnSelEndOk) OnSelEndOk(this);
        // CMTextChangedCombo uses this flag up: the text change that follows Enter is not
        // completed.
        enterPressed_ = true;
        return false;
    }
    if (ch == 27) {
        search_.clear();
        // With the list closed, Escape only drops the search string. With the list open it passes
        // on, so that the list can close.
        return !GetDroppedDown();
    }
    if (ch < 32) return false;
    // A printable character: the key press first (it may change or null it).
    if (DoKeyPress(m)) return true;
    // Read again, as the key press handler may have put another character in the message.
    ch = char32_t(m.WParam);
    if (ch < 32) {
        // The handler turned the key into a control character or nulled it. The key press has been
        // raised already, so the message skips completion and goes straight to the default
        // handling.
        DefaultEditHandler(m);
        return true;
    }
    SyncSearch();
    // Kept for the case where nothing matches and editing is not allowed; the search then returns
    // to this state.
    std::u32string before = search_;
    int s = 0, e = 0;
    GetEditSel(s, e);
    // Only the selected part that lies inside the search string is removed. When "lo" is shown as
    // "London" with 2 to 6 selected, s equals the length and nothing is erased; typing "n" then
    // gives "lon", which completes with 3 to 6 selected.
    if (s < int(search_.size())) search_.erase(std::size_t(s), std::size_t(std::min<int>(e, int(search_.size())) - s));
    // The text as it stands before the new character, needed if no item matches.
    std::u32string keep = search_;
    search_.insert(std::min<std::size_t>(std::size_t(s), search_.size()), 1, ch);
    if (CompleteText(plat::Utf32ToUtf8(search_), m)) return true;
    if (allowEdit_) {
        // No item fits, so the completed tail must go before the edit inserts the character.
        // Typing "x" after "lo" takes "London" back to "lo" with the caret at 2, and the edit then
        // makes it "lox", which search_ holds already.
        SetTextTyping(keep);
        int caret = std::min<int>(s, int(keep.size()));
        SetEditSel(caret, caret);
        DefaultEditHandler(m);
    } else {
        InvalidKeyBeep();
        // Only text that begins an item may be typed here, so the character is dropped and the
        // search string is as it was before the key.
        search_ = before;
        m.WParam = 0;
    }
    return true;
}

void TQzCustomComboBox::EditWndProc(TMessage& m) {
    // Where editing is not allowed, no key, menu or message cuts or pastes.
    bool shift = KeyHeld(VK_SHIFT), ctrl = KeyHeld(VK_CONTROL);
    if (m.Msg == WM_KEYDOWN && (readOnly_ || !allowEdit_)) {
        int vk = int(m.WParam);
        bool cutOrPaste = (vk == VK_INSERT && shift && !ctrl) || (vk == VK_DELETE && shift) ||
                          (ctrl && !shift && (vk == 'V' || vk == 'X'));
        if (cutOrPaste && (readOnly_ || vk != VK_DELETE)) return;
    }
    if ((m.Msg == WM_CUT || m.Msg == WM_PASTE) && (readOnly_ || !allowEdit_)) return;
    if ((m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) && readOnly_) {
        // Focus still moves here, so that the text can be selected and copied.
        if (!Focused()) SetFocus();
        return;
    }
    // The guards above come before this test so that they hold with completion switched off, too.
    if (!autoComplete_ || !IsEditStyle()) {
        TCustomComboBox::EditWndProc(m);
        return;
    }
    switch (m.Msg) {
        case WM_KEYDOWN: {
            // EditKeyDown has to run before the edit does, because it works out the search string
            // from the old text and selection.
            if (EditKeyDown(m)) return;
            TCustomComboBox::EditWndProc(m);
            // The search string is read only now, when the edit has handled the key and the pasted
            // text is in place.
            if (pasteMarked_ && allowEdit_ && !readOnly_) {
                search_ = EditText();
                CompleteText(plat::Utf32ToUtf8(search_), m);
            }
            // Reset after each key, so that a mark cannot reach a later one.
            pasteMarked_ = false;
            return;
        }
        case WM_SYSKEYDOWN:
            systemKeyDown_ = true;
            // Other system keys are swallowed when read-only, but Alt+F4 must still be able to
            // close the window.
            if (readOnly_ && m.WParam != VK_F4) return;
            break;
        case WM_CHAR:
            if (EditChar(m)) return;
            break;
        case WM_CUT:
            search_ = EditText();
            CompleteText(plat::Utf32ToUtf8(search_), m);
            break;
        case WM_PASTE:
            // The edit must paste first, or the search would run on the old text.
            TCustomComboBox::EditWndProc(m);
            search_ = EditText();
            CompleteText(plat::Utf32ToUtf8(search_), m);
            return;
        case WM_LBUTTONDOWN:
            // A click may put the caret anywhere, so a completed tail now counts as typed text.
            if (GetStyle() == csDropDown) search_ = EditText();
            break;
        default: break;
    }
    TCustomComboBox::EditWndProc(m);
}

void TQzCustomComboBox::CMTextChangedCombo(TMessage& m) {
    Inherited(m);
    // Completes text that was set from outside. Changes flagged by typing_ come from the combo's
    // own typing, arrow keys or a choice in the list, and are left alone.
    if (autoComplete_ && !typing_ && !GetDroppedDown() && HandleAllocated()) {
        if (GetStyle() == csDropDown) {
            if (enterPressed_) {
                enterPressed_ = false;
            } else {
                search_ = EditText();
                int i = FindItem(plat::Utf32ToUtf8(search_));
                if (i >= 0) {
                    // Taken before the item is selected, because the text change that follows may
                    // come back here and refill search_. Setting "lo" selects "London" with 2 to 6
                    // highlighted.
                    std::size_t typed = search_.size();
                    SetItemIndex(i);
                    SetEditSel(int(typed), int(EditText().size()));
                }
            }
        }
    }
    // The flag covers one text change only; the next one is completed again unless it is set anew.
    typing_ = false;
}

// ---- drop-down-list search ---------------------------------------------------------------------------

void TQzCustomComboBox::SearchListItem(const std::string& text, TMessage& key) {
    // On a miss search_ is left untouched, so a wrong key is simply dropped: after "lo", an "x"
    // beeps and the next "n" still searches for "lon".
    int i = FindItem(text);
    if (i < 0) {
        InvalidKeyBeep();
        return;
    }
    SetItemIndex(i);
    search_ = plat::Utf8ToUtf32(text);
    Click();
    Change();
    FireKeyPress(key);
}

// Keeps the search string for the style without an edit part. Setting handled makes WndProc drop
// the message before the native list acts on it.
void TQzCustomComboBox::ListStyleKey(TMessage& m, bool& handled) {
    if (m.Msg == WM_KEYDOWN || m.Msg == WM_SYSKEYDOWN) {
        if (readOnly_) {
            handled = true;
            return;
        }
        int vk = int(m.WParam);
        // The paging, Home, End and arrow keys have adjacent codes from VK_PRIOR to VK_DOWN. They
        // move the selection by other means, so the next character starts a new search.
        if (vk == VK_ESCAPE || (vk >= VK_PRIOR && vk <= VK_DOWN)) search_.clear();
        return;
    }
    if (m.Msg == WM_KILLFOCUS) {
        search_.clear();
        return;
    }
    if (m.Msg != WM_CHAR) return;
    if (readOnly_) {
        handled = true;
        return;
    }
    char32_t ch = char32_t(m.WParam);
    if (ch == 8) {
        handled = true;
        if (search_.empty()) {
            // An empty search finds nothing, so this beeps a second time (kept as it always was).
            InvalidKeyBeep();
            SearchListItem("", m);
            return;
        }
        search_.pop_back();
        if (search_.empty()) {
            // Deleting the last search character goes to the first item, not to an empty selection
            // as in the edit styles.
            SetItemIndex(0);
            Click();
            Change();
            search_.clear();
            FireKeyPress(m);
        } else {
            SearchListItem(plat::Utf32ToUtf8(search_), m);
        }
        return;
    }
    // Printable characters, Cyrillic included (the platform's 8-bit range held them).
    if (ch >= 32 && ch != 127) {
        handled = true;
        // While this is not zero SearchTimer leaves the search string alone, even if an event
        // handler lets timer messages through during the search.
        keyCount_ = 1;
        // The longer string is passed as a trial; SearchListItem stores it only if an item
        // matches.
        SearchListItem(plat::Utf32ToUtf8(search_ + ch), m);
        keyCount_ = 0;
        // Switching the timer off and on starts the interval again, so the pause is counted from
        // this key, whether it matched or not.
        searchTimer_->SetEnabled(false);
        searchTimer_->SetInterval(kSearchResetMs);
        searchTimer_->SetEnabled(true);
    }
}

void TQzCustomComboBox::SearchTimer(TObject*) {
    if (keyCount_ != 0) return;
    searchTimer_->SetEnabled(false);
    search_.clear();
}

void TQzCustomComboBox::WndProc(TMessage& m) {
    // A click on a read-only combo takes the focus but does not reach the code that would open the
    // list.
    if ((m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) && readOnly_) {
        if (!Focused()) SetFocus();
        return;
    }
    if (GetStyle() == csDropDownList && HandleAllocated()) {
        // The search sees each message before the base class, since the native list has its own
        // search by character.
        bool handled = false;
        ListStyleKey(m, handled);
        if (handled) return;
    }
    TCustomComboBox::WndProc(m);
}

// ---- keys, wheel, drop-down --------------------------------------------------------------------------

void TQzCustomComboBox::KeyPress(char32_t& key) {
    // Enter is replaced by a Tab key. It is posted, not sent, so that the handling of the current
    // character ends first.
    if (tabOnEnter_ && key == U'\r' && !GetDroppedDown()) {
        key = 0;
        PostMessage(EditHandle() ? EditHandle() : Handle(), WM_KEYDOWN, VK_TAB, 0);
        return;
    }
    // A full text takes no further character unless a selection will be replaced. With a maximum
    // of 8 and 8 characters present, the key beeps and is nulled.
    if (GetStyle() == csDropDown && key >= 32 && GetMaxLength() > 0 &&
        int(EditText().size()) >= GetMaxLength() && GetSelLength() == 0) {
        InvalidKeyBeep();
        key = 0;
    }
    TCustomComboBox::KeyPress(key);
    // Tested after the base class has run, because a handler may have nulled the key, and a nulled
    // key must not open the list. Tab closes an open list; Backspace and Escape do not open one.
    if (GetAutoDropDown() && key != 0) {
        if (key == U'\t') {
            if (GetDroppedDown()) SetDroppedDown(false);
        } else if (key != 8 && key != 27 && !GetDroppedDown()) {
            SetDroppedDown(true);
        }
    }
}

bool TQzCustomComboBox::DoMouseWheel(TShiftState, int wheelDelta, TPoint) {
    // True reports the wheel as handled, so it is used up even when nothing moves.
    if (readOnly_ || !HandleAllocated()) return true;
    if (GetDroppedDown()) {
        int top = int(SendMessage(Handle(), CB_GETTOPINDEX, 0, 0));
        // An open list scrolls without changing the selection. The top index is kept from going
        // below zero: from 1, one step up gives -2 and is sent as 0.
        top += wheelDelta > 0 ? -kWheelScrollLines : kWheelScrollLines;
        SendMessage(Handle(), CB_SETTOPINDEX, WPARAM(std::max(top, 0)), 0);
        return true;
    }
    int i = GetItemIndex();
    int n = GetItems()->Count();
    int next = i;
    // One notch moves one item and stops at either end. From index -1 with items present, both
    // directions lead to item 0.
    if (wheelDelta < 0) {
        if (i < n - 1) next = i + 1;
    } else if (i > 0) {
        next = i - 1;
    } else if (n > 0) {
        // From no selection the first item is chosen, and the change is reported as any other.
        next = 0;
    }
    // No events are raised at the ends of the list, where the index stays the same.
    if (next != i) {
        SetItemIndex(next);
        Click();
        Change();
    }
    return true;
}

// Sets the list's width each time it opens. A positive dropDownWidth_ is taken as it is; otherwise
// the widest item decides. With a widest text of 150 and a scroll bar of 17 the result is 175, but
// never less than the combo's own width.
void TQzCustomComboBox::DropDown() {
    TCustomComboBox::DropDown();
    int width = dropDownWidth_;
    if (width <= 0) {
        TCanvas* canvas = Canvas();
        HDC dc = GetDC(Handle());
        canvas->SetHandle(dc);
        canvas->SetFont(GetFont());
        int widest = 0;
        for (int i = 0; i < GetItems()->Count(); ++i) widest = std::max(widest, canvas->TextWidth(GetItems()->Get(i)));
        // The canvas lets go of the device context before it is released, so it does not keep a
        // handle that is no longer valid.
        canvas->SetHandle(0);
        ReleaseDC(Handle(), dc);
        width = widest + 8;
        if (GetItems()->Count() > GetDropDownCount()) width += gdi::GetSystemMetrics(gdi::SM_CXVSCROLL);
        width = std::max(width, GetWidth());
    }
    // Stored apart from dropDownWidth_, which keeps its 0, so the list is measured again at the
    // next opening.
    actualDropDownWidth_ = width;
    SendMessage(Handle(), CB_SETDROPPEDWIDTH, WPARAM(width), 0);
}

void TQzCustomComboBox::CloseUp() {
    TCustomComboBox::CloseUp();
    // The button is painted differently while the list is open, and UpdateHotState skips its
    // redraw during that time, so the face is repainted here.
    Invalidate();
}

void TQzCustomComboBox::CNCommandCombo(TMessage& m) {
    switch (HIWORD(m.WParam)) {
        case CBN_SELENDOK:
            // The chosen item is about to become the text. The flag keeps CMTextChangedCombo from
            // treating it as text to complete.
            typing_ = true;
            if (OnSelEndOk) OnSelEndOk(this);
            break;
        case CBN_SELENDCANCEL:
            if (OnSelEndCancel) OnSelEndCancel(this);
            break;
        default: break;
    }
    Inherited(m);
}

void TQzCustomComboBox::WMDeleteItem(TMessage& m) {
    auto* d = reinterpret_cast<DELETEITEMSTRUCT*>(m.LParam);
    // Zero means that the item carries no data. The pointer is zeroed after the event so that the
    // inherited handling does not meet it again.
    if (d != nullptr && d->itemData != 0) {
        DeleteItem(reinterpret_cast<void*>(d->itemData));
        d->itemData = 0;
    }
    Inherited(m);
}

void TQzCustomComboBox::DeleteItem(void* data) {
    // Nothing is freed here; releasing the data is up to the handler.
    if (OnDeleteItem) OnDeleteItem(this, data);
}

// ---- state -------------------------------------------------------------------------------------------

void TQzCustomComboBox::CreateWnd() {
    // The window must exist first. The read-only state and the hint belong to the native window,
    // so they are sent again each time it is created.
    TCustomComboBox::CreateWnd();
    if (readOnly_ && EditHandle()) SendMessage(EditHandle(), EM_SETREADONLY, 1, 0);
    ApplyTextHint();
}

void TQzCustomComboBox::Loaded() {
    TCustomComboBox::Loaded();
    // UpdateStateColor does nothing during loading, so the color for the loaded state is settled
    // here.
    UpdateStateColor();
    inControl_ = false;
}

bool TQzCustomComboBox::UseThemes() const {
    return framingPreference_ == fpXPThemes && Themes().ThemesEnabled();
}

void TQzCustomComboBox::ApplyTextHint() {
    // The platform's cue banner belongs to the visual styles; without them nothing is sent.
    if (!Themes().ThemesEnabled() || !HandleAllocated()) return;
    // The first message goes to the combo itself and needs no edit part; the older way goes to the
    // edit and is skipped for styles without one.
    if (IsAtLeastWindowsRelease(7)) SendMessage(Handle(), CB_SETCUEBANNER, 0, LPARAM(textHint_.c_str()));
    else if (IsAtLeastWindowsRelease(5) && EditHandle())
        SendMessage(EditHandle(), EM_SETCUEBANNER, 0, LPARAM(textHint_.c_str()));
}

// ---- frame controller, frame writers, form files -----------------------------------------------------

void TQzCustomComboBox::Notification(TComponent* component, TOperation operation) {
    TCustomComboBox::Notification(component, operation);
    ForgetFrameController(component, operation);
}

void TQzCustomComboBox::DefineProperties(TFiler& filer) {
    TCustomComboBox::DefineProperties(filer);
    // Properties of older forms: read, never written.
    DefineOldFrameProperties(filer, *this);
}

void TQzCustomComboBox::FrameVisibleChanged() {
    // The frame is painted over the face instead of the 3D border.
    SetCtl3D(!GetFrameVisible());
    Invalidate();
}

void TQzCustomComboBox::WMSizeCombo(TMessage& m) {
    Inherited(m);
    // The frame is painted along the old edges, so after a resize the whole face must be redrawn
    // or its lines would stay inside.
    if (frameVisible_ && !UseThemes()) Invalidate();
}

void TQzCustomComboBox::SetTextHint(const std::string& v) {
    if (v == textHint_) return;
    textHint_ = v;
    // During loading the text is only stored; CreateWnd applies it when the window is made.
    if (!IsLoading()) ApplyTextHint();
}

void TQzCustomComboBox::SetReadOnly(bool v) {
    readOnly_ = v;
    if (HandleAllocated() && EditHandle()) SendMessage(EditHandle(), EM_SETREADONLY, v ? 1 : 0, 0);
    UpdateStateColor();
    Invalidate();
}

void TQzCustomComboBox::UpdateStateColor() {
    if (IsLoading()) return;
    // Disabled wins over focused, and focused over read-only. A read-only combo with the focus
    // shows focusColor_ unless readOnlyColorOnFocus_ is set.
    TColor c = !IsEnabled() ? disabledColor_
               : focused_   ? (readOnly_ && readOnlyColorOnFocus_ ? readOnlyColor_ : focusColor_)
               : readOnly_  ? readOnlyColor_
                            : normalColor_;
    // Marks the change as the combo's own. Without it CMColorChangedCombo would store the focus or
    // disabled color as normalColor_, and the normal color would be lost.
    updatingColor_ = true;
    try {
        SetColor(c);
    } catch (...) {
        updatingColor_ = false;
        throw;
    }
    updatingColor_ = false;
}

// The flag is passed by reference so that focus and mouse share this code: inControl_ for the one,
// overControl_ for the other. PaintOver treats either as hot.
void TQzCustomComboBox::UpdateHotState(bool& flag, bool value) {
    flag = value;
    const bool vistaStyles = IsAtLeastWindowsRelease(7) && Themes().ThemesEnabled();
    if (((flatButtons_ && !vistaStyles) || frameHotTrack_) && !GetDroppedDown() && HandleAllocated()) {
        TRect r = GetClientRect();
        // Unless the whole frame reacts, only the button area is redrawn. In a client width of 120
        // with a scroll bar width of 17, that starts at 101.
        if (!frameHotTrack_) r.left = r.right - gdi::GetSystemMetrics(gdi::SM_CXVSCROLL) - 2;
        RECT rr{r.left, r.top, r.right, r.bottom};
        RedrawWindow(Handle(), &rr, nullptr, RDW_NOERASE | RDW_INVALIDATE);
    }
    UpdateStateColor();
}

void TQzCustomComboBox::ColorFollows() {
    // A focus color equal to the normal one moves along with it, while a different one stays. The
    // comparison has to come before normalColor_ is overwritten.
    if (focusColor_ == normalColor_) focusColor_ = GetColor();
    normalColor_ = GetColor();
}

void TQzCustomComboBox::CMColorChangedCombo(TMessage& m) {
    Inherited(m);
    if (!updatingColor_) ColorFollows();
}

void TQzCustomComboBox::CMParentColorChangedCombo(TMessage& m) {
    Inherited(m);
    if (GetParentColor()) ColorFollows();
}

void TQzCustomComboBox::CMEnabledChangedCombo(TMessage& m) {
    Inherited(m);
    UpdateStateColor();
}

void TQzCustomComboBox::CMEnterCombo(TMessage& m) {
    Inherited(m);
    // Set before UpdateHotState, which ends by choosing the color from this flag.
    focused_ = true;
    UpdateHotState(inControl_, true);
}

void TQzCustomComboBox::CMExitCombo(TMessage& m) {
    Inherited(m);
    focused_ = false;
    search_.clear();
    UpdateHotState(inControl_, false);
    if (GetStyle() == csDropDown) {
        std::string text = GetText();
        // IndexOf looks for the whole text, not a prefix, so "Lon" is reported even if the list
        // holds "London". An empty text is not reported.
        if (!text.empty() && IndexOf(text) < 0 && OnNotInList) OnNotInList(this);
    }
}

void TQzCustomComboBox::CMMouseEnterCombo(TMessage& m) {
    Inherited(m);
    UpdateHotState(overControl_, true);
}

void TQzCustomComboBox::CMMouseLeaveCombo(TMessage& m) {
    Inherited(m);
    UpdateHotState(overControl_, false);
}

void TQzCustomComboBox::SetDisabledColor(TColor v) {
    disabledColor_ = v;
    // The color setters repaint only when their state is the one showing; otherwise the new value
    // waits for UpdateStateColor.
    if (!IsEnabled()) UpdateStateColor();
}

void TQzCustomComboBox::SetFocusColor(TColor v) {
    focusColor_ = v;
    if (focused_) UpdateStateColor();
}

void TQzCustomComboBox::SetReadOnlyColor(TColor v) {
    readOnlyColor_ = v;
    if (readOnly_) UpdateStateColor();
}

void TQzCustomComboBox::SetReadOnlyColorOnFocus(bool v) {
    readOnlyColorOnFocus_ = v;
    UpdateStateColor();
}

void TQzCustomComboBox::SetFlatButtons(bool v) {
    if (v == flatButtons_) return;
    flatButtons_ = v;
    Invalidate();
}

void TQzCustomComboBox::SetFlatButtonColor(TColor v) {
    if (v == flatButtonColor_) return;
    flatButtonColor_ = v;
    Invalidate();
}

void TQzCustomComboBox::WMPaintCombo(TMessage& m) {
    // The platform paints first and the kit's parts go on top, so this order cannot be turned
    // round. The canvas gives up its handle before the release on both paths, also when painting
    // throws.
    Inherited(m);
    if (!HandleAllocated()) return;
    HDC dc = GetDC(Handle());
    TCanvas* canvas = Canvas();
    canvas->SetHandle(dc);
    try {
        PaintOver(*canvas);
    } catch (...) {
        canvas->SetHandle(0);
        ReleaseDC(Handle(), dc);
        throw;
    }
    canvas->SetHandle(0);
    ReleaseDC(Handle(), dc);
}

// The steps build on each other: border, strip, button and at last the frame, which nothing may
// cover. Hot and down are read once, so all steps agree on the state.
void TQzCustomComboBox::PaintOver(TCanvas& canvas) {
    const bool styles = Themes().ThemesEnabled();
    const bool vistaStyles = IsAtLeastWindowsRelease(7) && styles;
    const bool rtl = GetBiDiMode() != bdLeftToRight;
    const int m = styles ? 1 : 2;
    const int w = gdi::GetSystemMetrics(gdi::SM_CXVSCROLL);
    const TRect client = GetClientRect();
    // The button cell has the scroll bar's width and sits inside the border, on the left when
    // reading runs right to left. For a client area of 120 by 24 without styles, m is 2, and with
    // w at 17 the cell runs from 101 to 118 and from 2 to 22.
    TRect cell = rtl ? TRect{client.left + m, client.top + m, client.left + m + w, client.bottom - m}
                     : TRect{client.right - m - w, client.top + m, client.right - m, client.bottom - m};
    const bool hot = inControl_ || overControl_;
    const bool down = GetDroppedDown();
    // The two-pixel ring in Color, inside the client rectangle shrunk by one, cut off at the button cell.
    auto cutRing = [&] {
        // The side towards the button is moved to the cell's edge, so the ring does not run across
        // the button.
        TRect r{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
        if (rtl) r.left = cell.right;
        else r.right = cell.left;
        PaintBevelSides(canvas, r, GetColor(), GetColor(), 2, kAllSides);
    };
    // 1. Cover the platform's border.
    if (frameVisible_ && !UseThemes() && !vistaStyles) {
        if (styles) {
            PaintOutline(canvas, client, GetColor());
            cutRing();
        } else {
            PaintBevelSides(canvas, client, GetColor(), GetColor(), 2, kAllSides);
        }
    } else if (styles && gdi::ColorToRGB(GetColor()) != 0xFFFFFF) {
        cutRing();
    }
    // 2. The strip some releases leave beside the themed button.
    if (styles && GetStyle() != csSimple &&
        (IsExactWindowsRelease(5) || (IsExactWindowsRelease(7) && GetStyle() == csDropDown))) {
        TRect strip = rtl ? TRect{cell.right, cell.top, cell.right + 2, cell.bottom}
                          : TRect{cell.left - 2, cell.top, cell.left, cell.bottom};
        canvas.GetBrush()->SetColor(GetColor());
        canvas.FillRect(strip);
    }
    // 3. The button.
    if (GetStyle() != csSimple) {
        // In these cases the platform's own button stays as drawn, unless the combo is read-only,
        // when it is filled over.
        if (!flatButtons_ || vistaStyles || readOnly_) {
            if (readOnly_) {
                // A read-only combo shows no drop button.
                canvas.GetBrush()->SetColor(GetColor());
                canvas.FillRect(cell);
            }
        } else if (!hot) {
            canvas.GetBrush()->SetColor(GetColor());
            canvas.FillRect(cell);
            PaintDropDownGlyph(canvas, cell, styles ? 1 : 0, IsEnabled());
        } else if (styles) {
            Themes().DrawThemeBackground(canvas.GetHandle(), kThemeComboBox, CP_DROPDOWNBUTTON, down ? 3 : 2, cell);
        } else {
            // Pressing swaps the light and dark sides of the bevel, so the button looks sunken.
            TRect inner = flatButtonColor_ == gdi::clBtnFace
                              ? PaintBevelSides(canvas, cell, down ? gdi::clBtnShadow : gdi::clBtnHighlight,
                                                down ? gdi::clBtnHighlight : gdi::clBtnShadow, 1, kAllSides)
                              : PaintColorStyleFrame(canvas, cell, flatButtonColor_, down ? fsStatus : fsPopup);
            canvas.GetBrush()->SetColor(flatButtonColor_);
            canvas.FillRect(inner);
            TRect glyph = inner;
            // The glyph moves one pixel right and down with the pressed button.
            if (down) glyph = TRect{inner.left + 1, inner.top + 1, inner.right + 1, inner.bottom + 1};
            PaintDropDownGlyph(canvas, glyph, 0, IsEnabled());
        }
    }
    // 4. The frame.
    if (frameVisible_ && !UseThemes()) {
        const bool frameHot = frameHotTrack_ && hot;
        const TFrameStyle style = frameHot ? frameHotStyle_ : frameStyle_;
        const TColor color = frameHot ? frameHotColor_ : frameColor_;
        if (style == fsFlat) PaintSideLines(canvas, client, color, color, frameSides_);
        else if (style == fsFlatBold) PaintBevelSides(canvas, client, color, color, 2, frameSides_);
        else if (GetColor() == gdi::clWindow) PaintStyleFrameSides(canvas, client, style, frameSides_);
        else PaintColorStyleFrameSides(canvas, client, GetColor(), style, frameSides_);
    }
}

void TQzCustomComboBox::CNDrawItemCombo(TMessage& m) {
    auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
    const bool selected = (d->itemState & ODS_SELECTED) != 0;
    TCanvas* canvas = Canvas();
    // The device context belongs to the sender of the message, so it is only borrowed and is
    // detached at the end without being released.
    canvas->SetHandle(d->hDC);
    canvas->SetFont(GetFont());
    canvas->SetBrush(Brush());
    // The highlight colors must come after the font and brush are assigned, or those would
    // overwrite them.
    if (selected) {
        canvas->GetBrush()->SetColor(gdi::clHighlight);
        canvas->GetFont()->SetColor(gdi::clHighlightText);
    }
    const int index = int(d->itemID);
    TOwnerDrawState state;
    if (selected) state.Include(odSelected);
    if (d->itemState & ODS_FOCUS) state.Include(odFocused);
    if (d->itemState & ODS_DISABLED) state.Include(odDisabled);
    // An itemID of all ones becomes -1, which stands for no item, as in an empty combo. Then only
    // the background or the focus outline is drawn.
    if (index >= 0) {
        DrawItem(index, d->rcItem, state);
        if (selected && showFocus_) PaintDottedOutline(*canvas, d->rcItem);
    } else if (selected) {
        PaintDottedOutline(*canvas, d->rcItem);
    } else {
        canvas->FillRect(d->rcItem);
    }
    canvas->SetHandle(0);
    m.Result = 1;
}

// ---- TQzComboBox -------------------------------------------------------------------------------------

TQzComboBox::TQzComboBox(TComponent* owner) : TQzCustomComboBox(owner), values_(std::make_unique<TStringList>()) {
    // Editing the list of values can change what the selected item stands for, so each change
    // works the value out again.
    values_->OnChange = TNotifyEvent::Of(this, &TQzComboBox::ValuesChanged);
}

TQzComboBox::~TQzComboBox() = default;

void TQzComboBox::Describe(ClassBuilder<TQzComboBox>& c) {
    c.Property("Values", &TQzComboBox::GetValues, &TQzComboBox::SetValues);
}

// The value that belongs to an item, or the item's own text if its value is missing or empty. With
// the items "Small" and "Large" and the values "S" and "", index 0 gives "S" and index 1 gives
// "Large". An index outside both lists gives an empty string.
std::string TQzComboBox::GetItemValue(int index) {
    if (index >= 0 && index < values_->Count() && !values_->Get(index).empty()) return values_->Get(index);
    if (index >= 0 && index < GetItems()->Count()) return GetItems()->Get(index);
    return {};
}

std::string TQzComboBox::GetValue() {
    std::string text = GetText();
    // Styles above csSimple have no free text, so the item index decides; the others look the text
    // up. Typed text that is not in the list is returned as its own value.
    int index = GetStyle() > csSimple ? GetItemIndex() : (text.empty() ? -1 : GetItems()->IndexOf(text));
    if (index >= 0 && index < values_->Count() && !values_->Get(index).empty()) return values_->Get(index);
    return text;
}

void TQzComboBox::SetValue(const std::string& value) {
    // An unchanged value ends here, which also stops the calls from Change and Click after a
    // choice. ValuesChanged sets forcingValue_ to get past this test.
    if (value == value_ && !forcingValue_) return;
    // Selecting an item can raise Change and Click, which would call SetValue again; the flag
    // makes both return at once.
    settingValue_ = true;
    try {
        int found = -1;
        // The first item with the value wins if several share it. If none has it, found stays -1,
        // yet the value is still stored.
        for (int i = 0; i < GetItems()->Count(); ++i)
            if (GetItemValue(i) == value) {
                found = i;
                break;
            }
        // Selecting "none" again would empty the text the user typed.
        if (found != GetItemIndex()) SetItemIndex(found);
        value_ = value;
    } catch (...) {
        settingValue_ = false;
        throw;
    }
    settingValue_ = false;
}

void TQzComboBox::Change() {
    if (settingValue_ || forcingValue_) return;
    TQzCustomComboBox::Change();
    // Without a selected item, value_ keeps its last setting; typed text reaches it only through
    // an item.
    if (GetItemIndex() >= 0) SetValue(GetItemValue(GetItemIndex()));
}

void TQzComboBox::Click() {
    if (settingValue_) return;
    TQzCustomComboBox::Click();
    if (GetItemIndex() >= 0) SetValue(GetItemValue(GetItemIndex()));
}

void TQzComboBox::ValuesChanged(TObject*) {
    // Change is silent while the value is worked out again, since the user has chosen nothing. The
    // flag is cleared on both paths, because Change would otherwise stay silent for good.
    forcingValue_ = true;
    try {
        SetValue(GetValue());
    } catch (...) {
        forcingValue_ = false;
        throw;
    }
    forcingValue_ = false;
}

}  // namespace kit
