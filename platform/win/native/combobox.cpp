// The native COMBOBOX class. The items live in the list (a LISTBOX); the combo keeps the committed
// selection while the list is open, because hovering moves the list's highlight without selecting.
// While open, the combo holds the mouse capture: a press outside the list closes it (cancelled), a
// release on an item chooses it. Keys reach the combo itself in the drop-down-list style and through
// a subclass of its edit in the other styles. Rules beyond §4.2 are in gui-layer.md §4.10.
#include "platform/win/native/combobox.h"

#include <algorithm>
#include <memory>
#include <string>

#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/win/native/edit.h"
#include "platform/win/native/list_edit_common.h"
#include "platform/win/native/listbox.h"

namespace ui::win {
namespace {

// Builds a combo box out of a face it paints itself, a list box and, except in the drop-down-list
// style, an edit. Each window has one Combo record, made on WM_NCCREATE, found through a window
// property and freed on WM_NCDESTROY. Keys run through ComboKey and the mouse through
// MouseWhileDropped; both open and close the list by Drop and CloseUp, while many CB_ messages are
// passed to the list as their LB_ twins. Notifications are sent synchronously and the parent may
// destroy the combo in one, so a handle saved beforehand and a new Get tell whether the record
// still exists.
constexpr const char* kProp = "kv.combobox";
// Set on the edit, not on the combo: the window procedure the edit had before ComboEditProc took
// its place.
constexpr const char* kEditOldProc = "kv.combo.editproc";
constexpr int kEdge = 2;
constexpr int kEditIdInCombo = 1001;

struct Combo {
    HWND h = 0;
    // Stays 0 in the drop-down-list style, so testing it also answers whether the text is typed or
    // only chosen.
    HWND edit = 0;
    // A child window in the simple style, otherwise a popup owned by the combo. It is set to 0 on
    // WM_DESTROY.
    HWND list = 0;
    // Borrowed from the sender of WM_SETFONT and not deleted here; 0 stands for the default GUI
    // font.
    gdi::HFONT font = 0;
    int faceItemHeight = 0;  // 0: the font's tmHeight
    // A minimum only: Drop uses the larger of this and the combo's own width.
    int droppedWidth = 0;
    bool dropped = false;
    int selAtDrop = -1;  // the committed selection while the list is open
    // Draws the arrow button pressed, from the press until the release or until the list closes.
    bool buttonDown = false;
    // Also true while the inner edit has the focus, as reported by EN_SETFOCUS and EN_KILLFOCUS.
    bool focused = false;
    // Set while the combo itself writes the edit's text, so that the resulting EN_CHANGE is not
    // passed on as typing.
    bool settingText = false;
    bool fixingHeight = false;
    std::string cue;
};

// Returns null for a window without a record, including a combo that is already destroyed; the
// checks after notifications depend on this.
Combo* Get(HWND h) { return reinterpret_cast<Combo*>(GetProp(h, kProp)); }
DWORD Style(const Combo& c) { return DWORD(GetWindowLongPtr(c.h, GWL_STYLE)); }
// The style is a number from 1 to 3 in the two low bits. CBS_DROPDOWNLIST (3) contains the bits of
// both other styles, so it has to be compared with ==, not tested with &.
int Type(const Combo& c) { return int(Style(c) & 3); }
bool Simple(const Combo& c) { return Type(c) == int(CBS_SIMPLE); }
bool DropList(const Combo& c) { return Type(c) == int(CBS_DROPDOWNLIST); }
bool OwnerDraw(const Combo& c) { return Style(c) & (DWORD(CBS_OWNERDRAWFIXED) | DWORD(CBS_OWNERDRAWVARIABLE)); }
// An owner-drawn combo without CBS_HASSTRINGS holds only item data, so there is no text to read or
// search.
bool HasStrings(const Combo& c) { return !OwnerDraw(c) || (Style(c) & CBS_HASSTRINGS); }

void Notify(Combo& c, unsigned code) { native::NotifyParent(c.h, code); }

int FontHeight(const Combo& c) {
    auto fi = gdi::FontOf(c.font ? c.font : gdi::HFONT(gdi::GetStockObject(gdi::DEFAULT_GUI_FONT)));
    return fi ? fi->Metrics().tmHeight : 13;
}
// With a font 13 high and no height set, the face comes to 13 + 4 + 4 = 21 pixels.
int FaceItemHeight(const Combo& c) { return c.faceItemHeight > 0 ? c.faceItemHeight : FontHeight(c); }
// The face: the item height, two pixels of client edge and two of padding above and below.
int FaceHeight(const Combo& c) { return FaceItemHeight(c) + 2 * kEdge + 4; }

RECT ButtonRect(const Combo& c) {
    RECT r;
    GetClientRect(c.h, r);
    int fh = FaceHeight(c);
    // On a face 21 high the button spans 2 to 19. The max calls keep both sides from going left of
    // the edge when the combo is very narrow.
    return RECT{std::max(kEdge, int(r.right) - kEdge - kComboButtonWidth), kEdge, std::max(kEdge, int(r.right) - kEdge),
                fh - kEdge};
}
// Where the edit or the drop-down list's text stands.
RECT TextRect(const Combo& c) {
    RECT r;
    GetClientRect(c.h, r);
    // The simple style has no button, so its text runs to the right edge.
    int right = Simple(c) ? int(r.right) - kEdge - 1 : int(ButtonRect(c).left) - 1;
    return RECT{kEdge + 1, kEdge + 1, std::max(kEdge + 1, right), FaceHeight(c) - kEdge - 1};
}

int ListCount(const Combo& c) { return int(SendMessage(c.list, LB_GETCOUNT, 0, 0)); }
// While the list is open this is only the highlight under the mouse; use Current for the
// selection.
int ListSel(const Combo& c) { return int(SendMessage(c.list, LB_GETCURSEL, 0, 0)); }
// The selection the combo stands on (committed), whether the list is open or not.
int Current(const Combo& c) { return c.dropped ? c.selAtDrop : ListSel(c); }

std::string ItemText(const Combo& c, int i) {
    if (i < 0 || !HasStrings(c)) return {};
    LRESULT n = SendMessage(c.list, LB_GETTEXTLEN, WPARAM(i), 0);
    if (n < 0) return {};
    // One byte more than the length, for the terminator LB_GETTEXT writes; the resize below drops
    // it again. "abc" is read into 4 bytes and returned as 3.
    std::string s(std::size_t(n) + 1, '\0');
    SendMessage(c.list, LB_GETTEXT, WPARAM(i), LPARAM(s.data()));
    s.resize(std::size_t(n));
    return s;
}

void SetEditText(Combo& c, const std::string& text) {
    if (!c.edit) return;
    // SetWindowText makes the edit send EN_CHANGE before it returns, so the flag has to surround
    // the call.
    c.settingText = true;
    SetWindowText(c.edit, text);
    SendMessage(c.edit, EM_SETSEL, 0, -1);
    c.settingText = false;
}

// After the committed selection changed: the edit shows its text, the face repaints.
void ShowSelection(Combo& c, int i) {
    // For i = -1 ItemText is empty, so clearing the selection also clears the edit.
    if (c.edit) SetEditText(c, ItemText(c, i));
    InvalidateRect(c.h, nullptr, false);
}

void Layout(Combo& c) {
    RECT r;
    GetClientRect(c.h, r);
    if (c.edit) {
        RECT t = TextRect(c);
        MoveWindow(c.edit, t.left, t.top, t.right - t.left, t.bottom - t.top, true);
    }
    // The simple list fills what is left under the face: in a client 100 high with a face of 21 it
    // stands at y = 21 and is 79 high. A popup list gets its place in Drop.
    if (Simple(c) && c.list) {
        int fh = FaceHeight(c);
        MoveWindow(c.list, 0, fh, r.right, std::max(0, int(r.bottom) - fh), true);
    }
    InvalidateRect(c.h, nullptr, true);
}

void FixHeight(Combo& c) {
    // A simple combo keeps the height it was given, since its list is part of the window.
    if (Simple(c) || c.fixingHeight) return;
    RECT w;
    GetWindowRect(c.h, w);
    if (w.bottom - w.top == FaceHeight(c)) return;
    // While this is set, WM_WINDOWPOSCHANGING leaves the size alone, and a nested call returns at
    // once.
    c.fixingHeight = true;
    SetWindowPos(c.h, 0, 0, 0, w.right - w.left, FaceHeight(c), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    c.fixingHeight = false;
}

void Drop(Combo& c) {
    if (c.dropped || Simple(c) || !c.list) return;
    HWND h = c.h;
    // Sent before the items are counted, so a parent that fills the list in its handler gets a
    // list sized for the new items.
    Notify(c, CBN_DROPDOWN);
    if (!Get(h)) return;  // the parent destroyed the combo
    int count = ListCount(c);
    // An empty list still opens one row high.
    int rows = std::clamp(count, 1, kComboDropDownCount);
    int height = 2;  // the list's border
    // Each row is asked for its own height, because a variable owner-drawn list can mix them.
    // Three rows of 13 give 2 + 39 = 41.
    for (int i = 0; i < rows; ++i) {
        LRESULT ih = SendMessage(c.list, LB_GETITEMHEIGHT, WPARAM(count > 0 ? i : 0), 0);
        height += int(ih > 0 ? ih : FontHeight(c));
    }
    RECT w;
    GetWindowRect(c.h, w);
    int width = std::max(c.droppedWidth, int(w.right - w.left));
    int y = w.bottom;
    // Opens upward only when the list does not fit below and does fit above. On a screen 768 high,
    // a combo at 700 to 721 with a list of 106 would end at 827, so the list goes to 700 - 106 =
    // 594.
    if (y + height > gdi::GetSystemMetrics(gdi::SM_CYSCREEN) && w.top - height >= 0) y = w.top - height;
    // Must be read before dropped is set, as Current answers with selAtDrop from then on.
    c.selAtDrop = ListSel(c);
    c.dropped = true;
    // The list has its scroll bar only when some items lie beyond its rows.
    const LONG_PTR listStyle = GetWindowLongPtr(c.list, GWL_STYLE);
    const LONG_PTR wanted = count > rows ? (listStyle | LONG_PTR(WS_VSCROLL)) : (listStyle & ~LONG_PTR(WS_VSCROLL));
    UINT frame = 0;
    if (wanted != listStyle) {
        SetWindowLongPtr(c.list, GWL_STYLE, wanted);
        // A changed scroll-bar style takes effect only once the window frame is recalculated.
        frame = SWP_FRAMECHANGED;
    }
    // SWP_NOACTIVATE leaves the activation and the focus where they are; the combo goes on
    // receiving the keys.
    SetWindowPos(c.list, HWND_TOP, w.left, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW | frame);
    if (c.selAtDrop >= 0) SendMessage(c.list, LB_SETCURSEL, WPARAM(c.selAtDrop), 0);
    // With the capture, presses anywhere, even over the list itself, come to the combo in its own
    // client coordinates.
    SetCapture(c.h);
    InvalidateRect(c.h, nullptr, false);
}

// Closes the list: chosen (the highlighted item becomes the selection) or cancelled.
void CloseUp(Combo& c, bool chosen) {
    // Calling this on a closed list does nothing, so callers such as WM_ENABLE and the focus
    // handlers need not test first.
    if (!c.dropped) return;
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED; that handler would otherwise
    // close the list a second time as cancelled.
    c.dropped = false;
    c.buttonDown = false;
    HWND h = c.h;
    int highlighted = ListSel(c);
    int before = c.selAtDrop;
    if (GetCapture() == h) ReleaseCapture();
    ShowWindow(c.list, SW_HIDE);
    if (chosen) {
        // The parent hears CBN_SELENDOK, then CBN_SELCHANGE if the item differs, then CBN_CLOSEUP.
        // Cancelling gives CBN_SELENDCANCEL and CBN_CLOSEUP.
        Notify(c, CBN_SELENDOK);
        if (!Get(h)) return;
        // Opened on item 2 and closed on item 5, the list already stands on 5, so only the face
        // and the parent have to follow. Choosing item 2 again sends no CBN_SELCHANGE.
        if (highlighted != before && highlighted >= 0) {
            ShowSelection(c, highlighted);
            Notify(c, CBN_SELCHANGE);
            if (!Get(h)) return;
        } else {
            SendMessage(c.list, LB_SETCURSEL, WPARAM(before), 0);
        }
    } else {
        // Hovering has moved the list's own selection, and with the list closed Current reads it
        // from there, so it has to be put back.
        SendMessage(c.list, LB_SETCURSEL, WPARAM(before), 0);
        Notify(c, CBN_SELENDCANCEL);
        if (!Get(h)) return;
    }
    Notify(c, CBN_CLOSEUP);
    if (Combo* again = Get(h)) InvalidateRect(again->h, nullptr, false);
}

// Selection by keys or letters: the selection moves at once, with CBN_SELCHANGE.
void SelectByKey(Combo& c, int i) {
    int n = ListCount(c);
    // With no items the clamp below would get an upper limit of -1, under its lower limit.
    if (n == 0) return;
    // Steps past either end stop at the end: Up on item 0 gives -1, is clamped to 0, equals the
    // current item and so sends nothing.
    i = std::clamp(i, 0, n - 1);
    if (i == Current(c)) return;
    SendMessage(c.list, LB_SETCURSEL, WPARAM(i), 0);
    // The key moves the committed selection too, so a later Escape returns to this item: opened on
    // 2, Down then Escape leaves 3.
    if (c.dropped) c.selAtDrop = i;
    ShowSelection(c, i);
    Notify(c, CBN_SELCHANGE);
}

// The keys every style shares; true when the combo used the key.
bool ComboKey(Combo& c, UINT msg, int vk) {
    // Alt with a key arrives as WM_SYSKEYDOWN. F4 counts only without Alt, so Alt+F4 is not taken
    // here.
    bool alt = msg == WM_SYSKEYDOWN;
    if ((alt && (vk == VK_DOWN || vk == VK_UP)) || (!alt && vk == VK_F4)) {
        if (Simple(c)) return false;
        // Closing by key accepts the highlighted item, unlike a click on the face, which cancels.
        if (c.dropped) CloseUp(c, true);
        else Drop(c);
        return true;
    }
    if (alt) return false;
    // Enter and Escape are used only while the list is open; otherwise they are reported as
    // unused.
    if (c.dropped && vk == VK_RETURN) {
        CloseUp(c, true);
        return true;
    }
    if (c.dropped && vk == VK_ESCAPE) {
        CloseUp(c, false);
        return true;
    }
    int cur = Current(c);
    // One row less than the longest drop-down, so a page step overlaps the previous page by a row.
    int page = kComboDropDownCount - 1;
    switch (vk) {
        // With nothing selected, Up and Down both start at the first item.
        case VK_UP: SelectByKey(c, cur < 0 ? 0 : cur - 1); return true;
        case VK_DOWN: SelectByKey(c, cur < 0 ? 0 : cur + 1); return true;
        default: break;
    }
    // Home, End and the page keys move the selection in the drop-down list style, and everywhere
    // while the list is open; in an edit they belong to the edit.
    if (DropList(c) || c.dropped) {
        switch (vk) {
            case VK_HOME: SelectByKey(c, 0); return true;
            case VK_END: SelectByKey(c, ListCount(c) - 1); return true;
            case VK_PRIOR: SelectByKey(c, cur < 0 ? 0 : cur - page); return true;
            case VK_NEXT: SelectByKey(c, cur < 0 ? 0 : cur + page); return true;
            default: break;
        }
    }
    return false;
}

LRESULT DlgCode(const Combo& c, LRESULT base) {
    // An open list has to get Enter and Escape itself; without this flag the dialog manager would
    // use them for the default and Cancel buttons.
    return c.dropped ? base | DLGC_WANTALLKEYS : base;
}

// The combo's subclass of its edit: the combo's keys first, then the edit.
LRESULT ComboEditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto old = reinterpret_cast<WNDPROC>(GetProp(h, kEditOldProc));
    HWND combo = GetParent(h);
    Combo* c = Get(combo);
    // A key the combo used does not reach the edit, so Up and Down change the item and do not move
    // the caret.
    if (c && (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) && ComboKey(*c, msg, int(wp))) return 0;
    if (c && msg == WM_CHAR && c->dropped && (wp == 13 || wp == 27)) return 0;
    if (c && msg == WM_GETDLGCODE) return DlgCode(*c, old ? CallWindowProc(old, h, msg, wp, lp) : 0);
    if (msg == WM_NCDESTROY) {
        // The old procedure was read at the top, so the property can go before the last message is
        // handed on.
        RemoveProp(h, kEditOldProc);
        return old ? CallWindowProc(old, h, msg, wp, lp) : DefWindowProc(h, msg, wp, lp);
    }
    return old ? CallWindowProc(old, h, msg, wp, lp) : DefWindowProc(h, msg, wp, lp);
}

void PaintFace(Combo& c) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(c.h, ps);
    if (!dc) return;
    RECT client;
    GetClientRect(c.h, client);
    RECT face{0, 0, client.right, std::min<int>(client.bottom, FaceHeight(c))};
    gdi::SelectObject(dc, c.font ? c.font : gdi::GetStockObject(gdi::DEFAULT_GUI_FONT));
    bool enabled = IsWindowEnabled(c.h);
    gdi::SetTextColor(dc, gdi::ColorToRGB(enabled ? gdi::clWindowText : gdi::clGrayText));
    gdi::SetBkColor(dc, gdi::ColorToRGB(gdi::clWindow));
    HWND parent = native::NotifyTarget(c.h);
    // The drop-down-list style asks for list colours, the others for edit colours. Defaults are on
    // the DC already, so the parent need only set what it wants changed.
    LRESULT br = parent ? SendMessage(parent, DropList(c) ? WM_CTLCOLORLISTBOX : WM_CTLCOLOREDIT, WPARAM(dc),
                                      LPARAM(c.h))
                        : 0;
    gdi::HBRUSH brush = br ? gdi::HBRUSH(br) : gdi::GetSysColorBrush(enabled ? gdi::COLOR_WINDOW : gdi::COLOR_BTNFACE);
    // Read back after the parent's answer, because the parent may have set another text colour.
    gdi::COLORREF fg = gdi::GetTextColor(dc);
    RECT inner = face;
    // BF_ADJUST shrinks inner to the space inside the edge, so the fill that follows does not
    // paint over the edge.
    gdi::DrawEdge(dc, inner, gdi::EDGE_SUNKEN, gdi::BF_RECT | gdi::BF_ADJUST);
    gdi::FillRect(dc, inner, brush);
    if (!Simple(c)) {
        RECT b = ButtonRect(c);
        gdi::DrawFrameControl(dc, b, gdi::DFC_SCROLL,
                              gdi::DFCS_SCROLLCOMBOBOX | (c.buttonDown ? gdi::DFCS_PUSHED : 0) |
                                  (enabled ? 0 : gdi::DFCS_INACTIVE));
    }
    if (DropList(c)) {
        RECT t = TextRect(c);
        int cur = Current(c);
        // While the list is open the highlight is shown there, so the face is drawn plain.
        bool hot = c.focused && !c.dropped;
        if (OwnerDraw(c)) {
            DRAWITEMSTRUCT d;
            d.CtlType = ODT_COMBOBOX;
            d.CtlID = UINT(native::ControlId(c.h));
            // With nothing selected the id is -1 as an unsigned number and the item data is 0; the
            // owner is asked to draw even then.
            d.itemID = UINT(cur);
            d.itemAction = ODA_DRAWENTIRE;
            d.itemState = UINT(ODS_COMBOBOXEDIT) | (hot ? UINT(ODS_SELECTED | ODS_FOCUS) : 0u) |
                          (enabled ? 0u : UINT(ODS_DISABLED));
            d.hwndItem = c.h;
            d.hDC = dc;
            d.rcItem = t;
            d.itemData = cur >= 0 ? std::uintptr_t(SendMessage(c.list, LB_GETITEMDATA, WPARAM(cur), 0)) : 0;
            // The owner draws on the same DC, and whatever it selects or sets there is undone
            // afterwards.
            int saved = gdi::SaveDC(dc);
            if (parent) SendMessage(parent, WM_DRAWITEM, WPARAM(d.CtlID), LPARAM(&d));
            gdi::RestoreDC(dc, saved);
        } else {
            if (hot) {
                gdi::FillRect(dc, t, gdi::GetSysColorBrush(gdi::COLOR_HIGHLIGHT));
                gdi::SetTextColor(dc, gdi::ColorToRGB(gdi::clHighlightText));
            } else {
                gdi::SetTextColor(dc, fg);
            }
            gdi::SetBkMode(dc, gdi::TRANSPARENT);
            RECT tr{t.left + 1, t.top, t.right, t.bottom};
            if (cur >= 0) {
                // DT_NOPREFIX shows an ampersand in an item as it is instead of underlining the
                // next letter.
                gdi::DrawText(dc, ItemText(c, cur), -1, tr, gdi::DT_SINGLELINE | gdi::DT_NOPREFIX | gdi::DT_VCENTER);
            } else if (!c.cue.empty()) {
                gdi::SetTextColor(dc, gdi::ColorToRGB(gdi::clGrayText));
                gdi::DrawText(dc, c.cue, -1, tr, gdi::DT_SINGLELINE | gdi::DT_NOPREFIX | gdi::DT_VCENTER);
            }
            if (hot) gdi::DrawFocusRect(dc, t);
        }
    }
    EndPaint(c.h, ps);
}

// A point of the combo's client area in the list's client area; false when outside the list window.
bool InList(const Combo& c, POINT p, POINT& inList, bool& inClient) {
    MapWindowPoints(c.h, c.list, &p, 1);
    inList = p;
    RECT wr, cr;
    GetWindowRect(c.list, wr);
    GetClientRect(c.list, cr);
    POINT s = inList;
    ClientToScreen(c.list, s);
    // The window includes the border and the scroll bar, the client area only the rows. A press on
    // the border therefore counts as in the list, yet it cannot pick an item.
    bool inWindow = s.x >= wr.left && s.x < wr.right && s.y >= wr.top && s.y < wr.bottom;
    inClient = p.x >= 0 && p.y >= 0 && p.x < cr.right && p.y < cr.bottom;
    return inWindow;
}

int ListItemAt(const Combo& c, POINT inList) {
    LRESULT r = SendMessage(c.list, LB_ITEMFROMPOINT, 0, MAKELPARAM(inList.x, inList.y));
    // A non-zero high word means the point is outside the client area, and the index is then
    // merely the nearest item. The count check below covers an empty list.
    if (HIWORD(std::uintptr_t(r)) != 0) return -1;
    int i = int(LOWORD(std::uintptr_t(r)));
    return i < ListCount(c) ? i : -1;
}

// The press that closed the list is eaten whole: its release, queued already (a tap) or still to come,
// reaches no window either, as no other control had the press.
void DropClosingClick() { DropQueuedMouseInput(true); }

void MouseWhileDropped(Combo& c, UINT msg, POINT p) {
    POINT lp;
    bool inClient = false;
    bool inList = InList(c, p, lp, inClient);
    RECT client;
    GetClientRect(c.h, client);
    bool onFace = p.x >= 0 && p.y >= 0 && p.x < client.right && p.y < client.bottom;
    switch (msg) {
        case WM_MOUSEMOVE:
            if (inClient) {
                int i = ListItemAt(c, lp);
                // Moves only the list's highlight; selAtDrop keeps the selection, so cancelling
                // can restore it.
                if (i >= 0 && i != ListSel(c)) SendMessage(c.list, LB_SETCURSEL, WPARAM(i), 0);
            }
            return;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // A press in the list does nothing yet, since the release chooses. One drag from the
            // button to an item therefore works as well.
            if (inList) return;
            if (onFace) {
                // A press on the face (drop-down list) or the button closes the list again.
                RECT b = ButtonRect(c);
                bool onButton = p.x >= b.left && p.x < b.right && p.y >= b.top && p.y < b.bottom;
                if (DropList(c) || onButton) {
                    CloseUp(c, false);
                    DropClosingClick();
                    return;
                }
                // a press into the edit part closes the list and goes to the edit
                CloseUp(c, false);
                if (c.edit) {
                    POINT e = p;
                    MapWindowPoints(c.h, c.edit, &e, 1);
                    // The capture brought this press to the combo, so it is handed to the edit in
                    // the edit's own coordinates and places the caret there.
                    SendMessage(c.edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(e.x, e.y));
                }
                return;
            }
            CloseUp(c, false);  // a press outside cancels; it goes no further
            DropClosingClick();
            return;
        case WM_LBUTTONUP:
            c.buttonDown = false;
            InvalidateRect(c.h, nullptr, false);
            // Only a release over the rows can choose. After a plain click on the button the
            // release falls elsewhere and the list stays open.
            if (inClient) {
                int i = ListItemAt(c, lp);
                if (i >= 0) {
                    // CloseUp takes the list's current selection as the choice, so the item under
                    // the pointer has to be set first.
                    SendMessage(c.list, LB_SETCURSEL, WPARAM(i), 0);
                    CloseUp(c, true);
                }
            }
            return;
        default: return;
    }
}

void Create(Combo& c, const std::string& text) {
    DWORD s = Style(c);
    // The combo's sorting, string and owner-draw styles have twins on the list, which does that
    // work.
    DWORD common = (s & CBS_SORT ? DWORD(LBS_SORT) : 0u) | (s & CBS_HASSTRINGS ? DWORD(LBS_HASSTRINGS) : 0u) |
                   (s & CBS_OWNERDRAWFIXED ? DWORD(LBS_OWNERDRAWFIXED) : 0u) |
                   (s & CBS_OWNERDRAWVARIABLE ? DWORD(LBS_OWNERDRAWVARIABLE) : 0u);
    if (!DropList(c)) {
        DWORD es = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | ES_NOHIDESEL;
        // Created with no size; the Layout call at the end gives it its place.
        c.edit = CreateWindowEx(0, kEditClass, "", es, 0, 0, 0, 0, c.h, kEditIdInCombo);
        SendMessage(c.edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(0, 0));
        // Stored before the procedure is replaced, because ComboEditProc reads it on each message.
        SetProp(c.edit, kEditOldProc, GetWindowLongPtr(c.edit, GWLP_WNDPROC));
        SetWindowLongPtr(c.edit, GWLP_WNDPROC, LONG_PTR(&ComboEditProc));
    }
    if (Simple(c)) {
        // Only this list has LBS_NOTIFY: the user clicks it directly, and its LBN_ codes come back
        // through WM_COMMAND.
        c.list = CreateWindowEx(0, kListBoxClass, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | common,
                                0, 0, 0, 0, c.h, 1000);
    } else {
        // A popup is not clipped to the combo and can hang below its face. It starts hidden and is
        // owned by the combo.
        c.list = CreateWindowEx(0, kListBoxClass, "", WS_POPUP | WS_BORDER | WS_VSCROLL | common, 0, 0, 0, 0, c.h);
    }
    AttachListToCombo(c.list, c.h);
    if (OwnerDraw(c)) {
        // The owner tells the face's height (item -1) and the items' height (item 0).
        HWND parent = native::NotifyTarget(c.h);
        // A variable list asks for each item as it is added.
        bool variable = Style(c) & CBS_OWNERDRAWVARIABLE;
        for (int item : {-1, 0}) {
            if (item == 0 && variable) break;
            MEASUREITEMSTRUCT m;
            m.CtlType = ODT_COMBOBOX;
            m.CtlID = UINT(native::ControlId(c.h));
            m.itemID = UINT(item);
            // Preset with the font's height, so an owner that does not answer still leaves a
            // usable value.
            m.itemHeight = UINT(FontHeight(c));
            m.hwndItem = c.h;
            if (parent) SendMessage(parent, WM_MEASUREITEM, WPARAM(m.CtlID), LPARAM(&m));
            if (item < 0) c.faceItemHeight = int(m.itemHeight);
            else SendMessage(c.list, LB_SETITEMHEIGHT, 0, LPARAM(m.itemHeight));
        }
    }
    if (c.edit && !text.empty()) SetEditText(c, text);
    // Comes after the measuring, as the face height depends on faceItemHeight; Layout then places
    // the parts in the final size.
    FixHeight(c);
    Layout(c);
}

LRESULT ComboProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Combo* cp = Get(h);
    if (msg == WM_NCCREATE) {
        auto c = std::make_unique<Combo>();
        c->h = h;
        // From here the property holds the only pointer to the record, until WM_NCDESTROY takes it
        // back.
        SetProp(h, kProp, LONG_PTR(c.release()));
        // The scroll-bar styles a combo is created with are its list's: the combo's own window has no
        // scroll bar taking room beside its face.
        auto style = GetWindowLongPtr(h, GWL_STYLE);
        if (style & (WS_VSCROLL | WS_HSCROLL)) SetWindowLongPtr(h, GWL_STYLE, style & ~LONG_PTR(WS_VSCROLL | WS_HSCROLL));
        return DefWindowProc(h, msg, wp, lp);
    }
    // Covers messages that arrive before WM_NCCREATE or after the record is gone.
    if (!cp) return DefWindowProc(h, msg, wp, lp);
    Combo& c = *cp;
    // Passes wParam and lParam unchanged, which works because these CB_ messages take the same
    // arguments as their LB_ twins.
    auto toList = [&](UINT m) { return SendMessage(c.list, m, wp, lp); };
    switch (msg) {
        case WM_CREATE: {
            auto* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
            Create(c, cs ? cs->name : std::string());
            return 0;
        }
        case WM_DESTROY:
            if (c.dropped) {
                // Cleared first, so the capture change that follows does not run CloseUp and
                // notify the parent during destruction.
                c.dropped = false;
                if (GetCapture() == h) ReleaseCapture();
            }
            // An owned popup is not a child and is destroyed here explicitly; the simple style's
            // list goes with its parent.
            if (c.list && !Simple(c)) DestroyWindow(c.list);
            c.list = 0;
            return DefWindowProc(h, msg, wp, lp);
        case WM_NCDESTROY: {
            RemoveProp(h, kProp);
            // The property is already gone, so Get returns null from now on, and the record is
            // freed only when DefWindowProc has returned.
            std::unique_ptr<Combo> owned(cp);
            return DefWindowProc(h, msg, wp, lp);
        }
        case WM_WINDOWPOSCHANGING:
            if (!Simple(c) && !c.fixingHeight) {
                // The height asked for is ignored: a caller that wants 200 gets the face's height,
                // for example 21.
                if (auto* p = reinterpret_cast<WINDOWPOS*>(lp)) p->cy = FaceHeight(c);
            }
            return 0;
        case WM_SIZE: Layout(c); return 0;
        case WM_PAINT: PaintFace(c); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_ENABLE:
            if (c.edit) EnableWindow(c.edit, wp != 0);
            if (!wp) CloseUp(c, false);
            InvalidateRect(h, nullptr, true);
            return 0;
        case WM_SETFONT:
            c.font = gdi::HFONT(wp);
            if (c.edit) SendMessage(c.edit, WM_SETFONT, wp, lp);
            if (c.list) SendMessage(c.list, WM_SETFONT, wp, lp);
            // Without a height set by CB_SETITEMHEIGHT or the owner, the face follows the font, so
            // the window may need a new height.
            FixHeight(c);
            Layout(c);
            return 0;
        case WM_GETFONT: return LRESULT(c.font);
        case WM_SETTEXT:
            if (c.edit) {
                SetEditText(c, lp ? reinterpret_cast<const char*>(lp) : "");
                return 1;
            } else {
                // Without an edit, setting the text means selecting the item that matches it
                // exactly. If none does, the selection stays and the caller gets CB_ERR.
                int i = lp ? int(SendMessage(c.list, LB_FINDSTRINGEXACT, WPARAM(-1), lp)) : -1;
                if (i < 0) return CB_ERR;
                SendMessage(c.list, LB_SETCURSEL, WPARAM(i), 0);
                InvalidateRect(h, nullptr, false);
                return 1;
            }
        case WM_GETTEXTLENGTH:
            if (c.edit) return SendMessage(c.edit, msg, wp, lp);
            return LRESULT(ItemText(c, Current(c)).size());
        case WM_GETTEXT: {
            if (c.edit) return SendMessage(c.edit, msg, wp, lp);
            std::string s = ItemText(c, Current(c));
            char* out = reinterpret_cast<char*>(lp);
            if (!out || wp == 0) return 0;
            // The loop below steps back when the cut falls inside a UTF-8 character. For "aé" (3
            // bytes) and a buffer of 3, n starts at 2, finds a continuation byte there and drops
            // to 1, so only "a" is copied.
            std::size_t n = std::min<std::size_t>(s.size(), wp - 1);
            while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
            std::copy(s.begin(), s.begin() + std::ptrdiff_t(n), out);
            out[n] = '\0';
            return LRESULT(n);
        }
        case WM_GETDLGCODE: return DlgCode(c, DLGC_WANTARROWS | DLGC_WANTCHARS);
        case WM_SETFOCUS:
            if (c.edit) {
                // The edit answers with EN_SETFOCUS, and that is where CBN_SETFOCUS is sent for
                // these styles.
                SetFocus(c.edit);
                return 0;
            }
            c.focused = true;
            InvalidateRect(h, nullptr, false);
            Notify(c, CBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            // Here the focus has merely moved on to the combo's own edit; the real loss is
            // reported by EN_KILLFOCUS.
            if (c.edit) return 0;
            c.focused = false;
            CloseUp(c, false);
            if (!Get(h)) return 0;
            InvalidateRect(h, nullptr, false);
            Notify(c, CBN_KILLFOCUS);
            return 0;
        case WM_COMMAND:
            if (c.edit && HWND(lp) == c.edit) {
                switch (HIWORD(wp)) {
                    case EN_SETFOCUS:
                        c.focused = true;
                        Notify(c, CBN_SETFOCUS);
                        break;
                    case EN_KILLFOCUS:
                        c.focused = false;
                        CloseUp(c, false);
                        if (Get(h)) Notify(c, CBN_KILLFOCUS);
                        break;
                    case EN_CHANGE:
                        // Changes the combo wrote itself are not reported; only the user's or the
                        // program's direct edits to the field are.
                        if (!c.settingText) {
                            Notify(c, CBN_EDITUPDATE);
                            if (Get(h)) Notify(c, CBN_EDITCHANGE);
                        }
                        break;
                    default: break;
                }
                return 0;
            }
            if (Simple(c) && HWND(lp) == c.list) {
                if (HIWORD(wp) == LBN_SELCHANGE) {
                    ShowSelection(c, ListSel(c));
                    Notify(c, CBN_SELCHANGE);
                } else if (HIWORD(wp) == LBN_DBLCLK) {
                    Notify(c, CBN_DBLCLK);
                }
                return 0;
            }
            return 0;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORLISTBOX: {
            // The edit's and the list's colours are the combo's: the parent is asked about the combo.
            HWND parent = native::NotifyTarget(h);
            // The lParam is replaced by the combo's handle, so the parent can recognise the
            // control it knows.
            return parent ? SendMessage(parent, msg, wp, LPARAM(h)) : 0;
        }
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (ComboKey(c, msg, int(wp))) return 0;
            // Alt combinations the combo does not use must reach DefWindowProc, or Alt+F4 and the
            // menu keys would stop working.
            return msg == WM_SYSKEYDOWN ? DefWindowProc(h, msg, wp, lp) : 0;
        case WM_CHAR:
            if (DropList(c) && wp >= 32 && HasStrings(c)) {
                std::string s;
                plat::AppendUtf8(s, char32_t(wp));
                // The search starts after the current item and wraps round, so typing the same
                // letter again steps through the items that begin with it.
                int i = int(SendMessage(c.list, LB_FINDSTRING, WPARAM(Current(c)), LPARAM(s.c_str())));
                if (i >= 0) SelectByKey(c, i);
            }
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            if (c.dropped) {
                MouseWhileDropped(c, msg, p);
                return 0;
            }
            if (Simple(c)) return 0;
            RECT b = ButtonRect(c);
            bool onButton = p.x >= b.left && p.x < b.right && p.y >= b.top && p.y < b.bottom;
            if (DropList(c) || onButton) {
                HWND target = c.edit ? c.edit : h;
                // Moving the focus runs handlers in other windows, which may destroy the combo,
                // hence the new lookup before the list is opened.
                if (GetFocus() != target) SetFocus(target);
                if (!Get(h)) return 0;
                c.buttonDown = true;
                Drop(c);
            }
            return 0;
        }
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
            // Any other button outside the list closes it as the left does; in the list it does nothing.
            if (c.dropped) {
                POINT at;
                bool inClient = false;
                if (!InList(c, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, at, inClient)) {
                    CloseUp(c, false);
                    DropClosingClick();
                }
                return 0;
            }
            return DefWindowProc(h, msg, wp, lp);
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
            if (c.dropped) MouseWhileDropped(c, msg, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
            else if (msg == WM_LBUTTONUP && c.buttonDown) {
                c.buttonDown = false;
                InvalidateRect(h, nullptr, false);
            }
            return 0;
        case WM_MOUSEWHEEL:
            if (c.dropped) return SendMessage(c.list, msg, wp, lp);
            return DefWindowProc(h, msg, wp, lp);
        case WM_CAPTURECHANGED:
            // Losing the capture to another window cancels the open list; without the capture, an
            // outside press could no longer be seen.
            if (c.dropped && HWND(lp) != h) CloseUp(c, false);
            return 0;
        // ---- CB_* ----
        case CB_ADDSTRING: return toList(LB_ADDSTRING);
        case CB_INSERTSTRING: return toList(LB_INSERTSTRING);
        case CB_DELETESTRING: {
            // Read before the deletion, which may shift the list's own selection.
            int cur = Current(c);
            LRESULT r = toList(LB_DELETESTRING);
            if (r != LB_ERR && c.dropped) {
                // With the list open on item 4, deleting 2 moves the selection to 3, deleting 4
                // leaves none and deleting 6 changes nothing.
                if (int(wp) == cur) c.selAtDrop = -1;
                else if (int(wp) < cur) --c.selAtDrop;
            }
            InvalidateRect(h, nullptr, false);
            return r;
        }
        case CB_RESETCONTENT:
            toList(LB_RESETCONTENT);
            c.selAtDrop = -1;
            InvalidateRect(h, nullptr, false);
            return 0;
        case CB_GETCOUNT: return toList(LB_GETCOUNT);
        case CB_GETCURSEL: return Current(c);
        case CB_SETCURSEL: {
            int i = int(std::intptr_t(wp));
            // An index out of range clears the selection, just as -1 does. Clearing returns CB_ERR
            // even when it was asked for.
            if (i < -1 || i >= ListCount(c)) i = -1;
            SendMessage(c.list, LB_SETCURSEL, WPARAM(i), 0);
            if (c.dropped) c.selAtDrop = i;
            // Selecting by message updates the edit and the face but sends no CBN_SELCHANGE,
            // unlike selecting by key.
            ShowSelection(c, i);
            return i < 0 ? CB_ERR : i;
        }
        case CB_GETLBTEXT: return toList(LB_GETTEXT);
        case CB_GETLBTEXTLEN: return toList(LB_GETTEXTLEN);
        case CB_FINDSTRING: return toList(LB_FINDSTRING);
        case CB_FINDSTRINGEXACT: return toList(LB_FINDSTRINGEXACT);
        case CB_SELECTSTRING: {
            int i = int(toList(LB_FINDSTRING));
            if (i < 0) return CB_ERR;
            SendMessage(c.list, LB_SETCURSEL, WPARAM(i), 0);
            if (c.dropped) c.selAtDrop = i;
            ShowSelection(c, i);
            return i;
        }
        case CB_GETITEMDATA: return toList(LB_GETITEMDATA);
        case CB_SETITEMDATA: return toList(LB_SETITEMDATA);
        case CB_SETITEMHEIGHT:
            // Index -1 means the face, with a height from 1 to 255; any other index is an item of
            // the list.
            if (std::intptr_t(wp) == -1) {
                if (lp <= 0 || lp > 255) return CB_ERR;
                c.faceItemHeight = int(lp);
                FixHeight(c);
                Layout(c);
                return 0;
            }
            return SendMessage(c.list, LB_SETITEMHEIGHT, wp, lp);
        case CB_GETDROPPEDSTATE: return c.dropped ? 1 : 0;
        case CB_SHOWDROPDOWN:
            if (wp) Drop(c);
            else CloseUp(c, false);
            return 1;
        case CB_GETTOPINDEX: return toList(LB_GETTOPINDEX);
        case CB_SETTOPINDEX: return toList(LB_SETTOPINDEX) == LB_ERR ? CB_ERR : 0;
        case CB_SETDROPPEDWIDTH:
            c.droppedWidth = std::max(0, int(wp));
            return c.droppedWidth;
        case CB_LIMITTEXT:
            if (c.edit) SendMessage(c.edit, EM_LIMITTEXT, wp, 0);
            return 1;
        case CB_GETEDITSEL: {
            if (!c.edit) return CB_ERR;
            return SendMessage(c.edit, EM_GETSEL, wp, lp);
        }
        case CB_SETEDITSEL:
            if (!c.edit) return CB_ERR;
            // Both halves are sign-extended from 16 bits, so -1 survives: a start of 0 and an end
            // of -1 selects the whole text.
            SendMessage(c.edit, EM_SETSEL, WPARAM(std::intptr_t(std::int16_t(LOWORD(std::uintptr_t(lp))))),
                        LPARAM(std::int16_t(HIWORD(std::uintptr_t(lp)))));
            return 1;
        case CB_SETCUEBANNER:
            // Kept here for the drop-down-list face, which PaintFace draws; an edit receives its
            // own copy of the message.
            c.cue = lp ? reinterpret_cast<const char*>(lp) : "";
            if (c.edit) SendMessage(c.edit, EM_SETCUEBANNER, 0, lp);
            InvalidateRect(h, nullptr, false);
            return 1;
        default: return DefWindowProc(h, msg, wp, lp);
    }
}

}  // namespace

void RegisterComboBoxClass() {
    WNDCLASS c;
    // The second press of a fast pair then arrives as a double-click message, which the handlers
    // treat like a press.
    c.style = CS_DBLCLKS;
    c.lpfnWndProc = ComboProc;
    c.background = gdi::clNone;
    c.lpszClassName = kComboBoxClass;
    RegisterClass(c);
}

// Returns 0 for a window that is not a combo and for the drop-down-list style.
HWND ComboEdit(HWND combo) {
    Combo* c = Get(combo);
    return c ? c->edit : 0;
}

// Returns 0 for a window that is not a combo and once WM_DESTROY has run. The list stays the
// combo's to destroy.
HWND ComboList(HWND combo) {
    Combo* c = Get(combo);
    return c ? c->list : 0;
}

}  // namespace ui::win
