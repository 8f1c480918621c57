// The native LISTBOX class: items (UTF-8 text and data), one selection, a top index, painting with
// the highlight colours or through the owner's WM_DRAWITEM, mouse and key selection. Rules beyond
// §4.2 are in gui-layer.md §4.10.
#include "platform/win/native/listbox.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/win/native/list_edit_common.h"

namespace ui::win {
namespace {

// Keeps each list window's state in a heap record hung on the window as a property, which ListProc
// looks up for each message. Mouse, key and selection messages end in Select, which scrolls
// through EnsureVisible and SetTop; changes to the items end in Changed, which repaints and resets
// the scroll bar. ItemHeight is the one source of row heights, so hit testing, paging, scrolling
// and painting agree. When a combo box is attached, the owner messages go to the combo's parent
// and name the combo as their sender.
constexpr const char* kProp = "kv.listbox";
constexpr const char* kComboProp = "kv.combo";
constexpr int kTextIndent = 2;

struct Item {
    std::string text;
    std::uintptr_t data = 0;
    // Zero makes ItemHeight fall back to the list-wide height.
    int height = 0;  // owner-draw variable only
};

struct ListBox {
    HWND h = 0;
    std::vector<Item> items;
    // -1 means no selection. Insert and LB_DELETESTRING shift the index so that it stays with the
    // same item.
    int cur = -1;
    int top = 0;
    int itemHeight = 0;  // 0: the font's tmHeight
    gdi::HFONT font = 0;
    bool focused = false;
    // True from button down until button up or loss of capture; only then do mouse moves change
    // the selection.
    bool tracking = false;
};

ListBox* Get(HWND h) { return reinterpret_cast<ListBox*>(GetProp(h, kProp)); }
DWORD Style(const ListBox& l) { return DWORD(GetWindowLongPtr(l.h, GWL_STYLE)); }
bool OwnerDraw(const ListBox& l) { return Style(l) & (DWORD(LBS_OWNERDRAWFIXED) | DWORD(LBS_OWNERDRAWVARIABLE)); }
bool Variable(const ListBox& l) { return Style(l) & LBS_OWNERDRAWVARIABLE; }
// Without strings, the LPARAM given on insertion is kept in Item::data and the text stays empty.
bool HasStrings(const ListBox& l) { return !OwnerDraw(l) || (Style(l) & LBS_HASSTRINGS); }
HWND Combo(const ListBox& l) { return HWND(GetProp(l.h, kComboProp)); }
// Where the owner questions go and who they name.
HWND Owner(const ListBox& l) {
    HWND c = Combo(l);
    // For a combo's list this steps over the combo to the combo's own parent. LBN_* notifications
    // don't use it: they go to the list's own notify target.
    return c ? native::NotifyTarget(c) : native::NotifyTarget(l.h);
}
HWND Named(const ListBox& l) {
    HWND c = Combo(l);
    return c ? c : l.h;
}

int FontHeight(const ListBox& l) {
    auto fi = gdi::FontOf(l.font ? l.font : gdi::HFONT(gdi::GetStockObject(gdi::DEFAULT_GUI_FONT)));
    return fi ? fi->Metrics().tmHeight : 13;
}
// The item's own height wins, then the list-wide height, then the font's. An index out of range is
// allowed and gives the list-wide or font height, which LB_GETITEMHEIGHT relies on for an empty
// list.
int ItemHeight(const ListBox& l, int i) {
    if (Variable(l) && i >= 0 && i < int(l.items.size()) && l.items[std::size_t(i)].height > 0)
        return l.items[std::size_t(i)].height;
    return l.itemHeight > 0 ? l.itemHeight : FontHeight(l);
}
int Count(const ListBox& l) { return int(l.items.size()); }

// Positions are relative to the top item, so items scrolled off above get negative ones. With rows
// of 10 and top 2, item 4 starts at 20 and item 0 at -20.
RECT ItemRect(const ListBox& l, int i) {
    RECT c;
    GetClientRect(l.h, c);
    int y = 0;
    if (i >= l.top)
        for (int k = l.top; k < i; ++k) y += ItemHeight(l, k);
    else
        for (int k = i; k < l.top; ++k) y -= ItemHeight(l, k);
    return RECT{0, y, c.right, y + ItemHeight(l, i)};
}

// Items that fit whole from the top index (at least one).
int PageSize(const ListBox& l) {
    RECT c;
    GetClientRect(l.h, c);
    int n = 0, y = 0;
    for (int i = l.top; i < Count(l); ++i) {
        y += ItemHeight(l, i);
        if (y > c.bottom) break;
        ++n;
    }
    // Reached when not even the top item fits whole; the inner max keeps the divisor above zero.
    if (n == 0 && Count(l) > 0 && !Variable(l)) n = std::max(1, int(c.bottom) / std::max(1, ItemHeight(l, 0)));
    return std::max(1, n);
}
// Walks back from the last item for as long as whole rows fit. Ten rows of 20 in a client height
// of 50 give 8, so items 8 and 9 show at the end. If even the last item is too tall, the result is
// its index; an empty list gives 0.
int MaxTop(const ListBox& l) {
    RECT c;
    GetClientRect(l.h, c);
    int y = 0, t = Count(l);
    while (t > 0 && y + ItemHeight(l, t - 1) <= c.bottom) y += ItemHeight(l, --t);
    return std::min(t, std::max(0, Count(l) - 1));
}

void UpdateScrollBar(ListBox& l) {
    if (!(Style(l) & WS_VSCROLL)) return;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // The scroll bar counts items, not pixels, so its position is the top index itself.
    si.nMax = std::max(0, Count(l) - 1);
    si.nPage = UINT(PageSize(l));
    si.nPos = l.top;
    SetScrollInfo(l.h, SB_VERT, si, true);
}

// Callers may pass any value, as it is clamped here. An unchanged top returns early with no
// repaint and no scroll bar update, so code that changes the items or the size must do those
// itself.
void SetTop(ListBox& l, int top) {
    top = std::clamp(top, 0, MaxTop(l));
    if (top == l.top) return;
    l.top = top;
    InvalidateRect(l.h, nullptr, true);
    UpdateScrollBar(l);
}

void EnsureVisible(ListBox& l, int i) {
    // Clearing the selection leaves the scroll position alone.
    if (i < 0) return;
    if (i < l.top) {
        SetTop(l, i);
        return;
    }
    int page = PageSize(l);
    if (i >= l.top + page) {
        // the smallest top that shows i whole
        RECT c;
        GetClientRect(l.h, c);
        // Starts from i's own height and adds the rows above it while they fit. With rows of 20, a
        // client height of 50 and i = 5, the top becomes 4. An item taller than the window becomes
        // the top itself.
        int y = ItemHeight(l, i), t = i;
        while (t > 0 && y + ItemHeight(l, t - 1) <= c.bottom) y += ItemHeight(l, --t);
        SetTop(l, t);
    }
}

void Changed(ListBox& l) {
    InvalidateRect(l.h, nullptr, true);
    UpdateScrollBar(l);
}

// Must run while the item is still in the vector, since it reads the data by index. A plain list
// skips items whose data is 0; an owner-draw list reports them too.
void SendDeleteItem(ListBox& l, int i) {
    const Item& it = l.items[std::size_t(i)];
    if (it.data == 0 && !OwnerDraw(l)) return;
    DELETEITEMSTRUCT d;
    d.CtlType = Combo(l) ? ODT_COMBOBOX : ODT_LISTBOX;
    d.CtlID = UINT(native::ControlId(Named(l)));
    d.itemID = UINT(i);
    d.hwndItem = Named(l);
    d.itemData = it.data;
    if (HWND o = Owner(l)) SendMessage(o, WM_DELETEITEM, WPARAM(d.CtlID), LPARAM(&d));
}

void Measure(ListBox& l, int i) {
    if (!Variable(l)) return;
    MEASUREITEMSTRUCT m;
    m.CtlType = Combo(l) ? ODT_COMBOBOX : ODT_LISTBOX;
    m.CtlID = UINT(native::ControlId(Named(l)));
    m.itemID = UINT(i);
    // Filled in beforehand, so an owner that leaves the field alone gets the default height.
    m.itemHeight = UINT(l.itemHeight > 0 ? l.itemHeight : FontHeight(l));
    m.itemData = l.items[std::size_t(i)].data;
    m.hwndItem = Named(l);
    if (HWND o = Owner(l)) SendMessage(o, WM_MEASUREITEM, WPARAM(m.CtlID), LPARAM(&m));
    l.items[std::size_t(i)].height = int(m.itemHeight);
}

int Insert(ListBox& l, int index, LPARAM lp) {
    Item it;
    if (HasStrings(l)) it.text = lp ? reinterpret_cast<const char*>(lp) : "";
    else it.data = std::uintptr_t(lp);
    // An index outside the list, such as -1, appends.
    if (index < 0 || index > Count(l)) index = Count(l);
    l.items.insert(l.items.begin() + index, std::move(it));
    // With item 2 selected, an insertion at 2 moves the selection to 3. The -1 of no selection is
    // never moved.
    if (l.cur >= index) ++l.cur;
    // Has to follow the insertion, because it reads and writes the item by index.
    Measure(l, index);
    Changed(l);
    return index;
}

int SortedIndex(const ListBox& l, const std::string& text) {
    std::string key = plat::LowerCase(text);
    // The binary search relies on the items already being in this lower-case order. upper_bound
    // puts a new item after its equals: "b" added to "a", "B", "c" goes to index 2.
    auto it = std::upper_bound(l.items.begin(), l.items.end(), key,
                               [](const std::string& k, const Item& x) { return k < plat::LowerCase(x.text); });
    return int(it - l.items.begin());
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
    std::string a = plat::LowerCase(s), b = plat::LowerCase(prefix);
    // Text shorter than the prefix doesn't match; an empty prefix matches everything.
    return a.compare(0, b.size(), b) == 0;
}

// Searches after `start` (-1: from the first item), wrapping round.
int Find(const ListBox& l, int start, const std::string& text, bool exact) {
    int n = Count(l);
    if (n == 0) return LB_ERR;
    if (start < -1 || start >= n) start = -1;
    for (int k = 1; k <= n; ++k) {
        // With three items and start 1 the order is 2, 0, 1, so the start item is tried last.
        // Start -1 gives 0, 1, 2.
        int i = (start + k) % n;
        const std::string& s = l.items[std::size_t(i)].text;
        if (exact ? plat::SameText(s, text) : StartsWithNoCase(s, text)) return i;
    }
    return LB_ERR;
}

// Clamps the index, so an empty list ends up with -1. The new selection is stored before the
// parent is notified, so a handler that asks for it gets the new one. Mouse and keys pass notify
// as true; the LB_* messages pass false.
void Select(ListBox& l, int i, bool notify) {
    if (i >= Count(l)) i = Count(l) - 1;
    if (i < -1) i = -1;
    bool changed = i != l.cur;
    l.cur = i;
    // Runs even when the selection is unchanged, to bring an item that was scrolled away back into
    // view.
    EnsureVisible(l, i);
    if (changed) InvalidateRect(l.h, nullptr, true);
    if (changed && notify && (Style(l) & LBS_NOTIFY)) native::NotifyParent(l.h, LBN_SELCHANGE);
}

int ItemAt(const ListBox& l, int y, bool& outside) {
    RECT c;
    GetClientRect(l.h, c);
    outside = y < 0 || y >= c.bottom;
    if (Count(l) == 0) return -1;
    // A drag above the window picks the item before the top one, so each mouse move scrolls up by
    // one.
    if (y < 0) return std::max(0, l.top - 1);
    int yy = 0;
    // Doesn't stop at the window's bottom edge, so a drag below it reaches items not yet in view.
    for (int i = l.top; i < Count(l); ++i) {
        yy += ItemHeight(l, i);
        if (y < yy) return i;
    }
    outside = true;
    return Count(l) - 1;
}

void Paint(ListBox& l) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(l.h, ps);
    if (!dc) return;
    RECT c;
    GetClientRect(l.h, c);
    gdi::SelectObject(dc, l.font ? l.font : gdi::GetStockObject(gdi::DEFAULT_GUI_FONT));
    gdi::SetTextColor(dc, gdi::ColorToRGB(IsWindowEnabled(l.h) ? gdi::clWindowText : gdi::clGrayText));
    gdi::SetBkColor(dc, gdi::ColorToRGB(gdi::clWindow));
    HWND named = Named(l);
    HWND owner = Owner(l);
    LRESULT br = owner ? SendMessage(owner, WM_CTLCOLORLISTBOX, WPARAM(dc), LPARAM(named)) : 0;
    gdi::HBRUSH brush = br ? gdi::HBRUSH(br) : gdi::GetSysColorBrush(gdi::COLOR_WINDOW);
    gdi::FillRect(dc, c, brush);
    // Read back after the colour question, as the owner may have set its own text colour for
    // unselected rows.
    gdi::COLORREF fg = gdi::GetTextColor(dc);
    for (int i = l.top; i < Count(l); ++i) {
        RECT r = ItemRect(l, i);
        if (r.top >= c.bottom) break;
        bool sel = i == l.cur;
        if (OwnerDraw(l)) {
            DRAWITEMSTRUCT d;
            d.CtlType = Combo(l) ? ODT_COMBOBOX : ODT_LISTBOX;
            d.CtlID = UINT(native::ControlId(named));
            d.itemID = UINT(i);
            d.itemAction = ODA_DRAWENTIRE;
            d.itemState = (sel ? UINT(ODS_SELECTED) : 0u) | (sel && l.focused ? UINT(ODS_FOCUS) : 0u);
            d.hwndItem = named;
            d.hDC = dc;
            d.rcItem = r;
            d.itemData = l.items[std::size_t(i)].data;
            // Saved and restored around the owner's drawing, so that its fonts and colours don't
            // carry over to the next row.
            int saved = gdi::SaveDC(dc);
            if (owner) SendMessage(owner, WM_DRAWITEM, WPARAM(d.CtlID), LPARAM(&d));
            gdi::RestoreDC(dc, saved);
            continue;
        }
        if (sel) {
            gdi::FillRect(dc, r, gdi::GetSysColorBrush(gdi::COLOR_HIGHLIGHT));
            gdi::SetTextColor(dc, gdi::ColorToRGB(gdi::clHighlightText));
        } else {
            // A selected row before this one leaves the highlight text colour in the DC.
            gdi::SetTextColor(dc, fg);
        }
        gdi::SetBkMode(dc, gdi::TRANSPARENT);
        RECT tr{r.left + kTextIndent, r.top, r.right, r.bottom};
        gdi::DrawText(dc, l.items[std::size_t(i)].text, -1, tr, gdi::DT_SINGLELINE | gdi::DT_NOPREFIX);
        if (sel && l.focused) gdi::DrawFocusRect(dc, r);
    }
    EndPaint(l.h, ps);
}

void Scroll(ListBox& l, int code) {
    int page = PageSize(l);
    switch (code) {
        case SB_LINEUP: SetTop(l, l.top - 1); break;
        case SB_LINEDOWN: SetTop(l, l.top + 1); break;
        case SB_PAGEUP: SetTop(l, l.top - page); break;
        case SB_PAGEDOWN: SetTop(l, l.top + page); break;
        case SB_TOP: SetTop(l, 0); break;
        case SB_BOTTOM: SetTop(l, MaxTop(l)); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            SCROLLINFO si;
            si.fMask = SIF_ALL;
            GetScrollInfo(l.h, SB_VERT, si);
            // The tracking position is used while the thumb is dragged, the settled one
            // afterwards.
            SetTop(l, code == SB_THUMBTRACK ? si.nTrackPos : si.nPos);
            break;
        }
        default: break;
    }
}

void Key(ListBox& l, int vk) {
    int n = Count(l);
    if (n == 0) return;
    int page = PageSize(l);
    int i = l.cur;
    switch (vk) {
        // With nothing selected, the arrow and page keys go to the first item.
        case VK_UP: i = i < 0 ? 0 : i - 1; break;
        case VK_DOWN: i = i < 0 ? 0 : i + 1; break;
        case VK_HOME: i = 0; break;
        case VK_END: i = n - 1; break;
        // Moves one item less than a page to keep one row in common, but at least one: a page of 5
        // goes from item 10 to 6.
        case VK_PRIOR: i = i < 0 ? 0 : i - (page - 1 > 0 ? page - 1 : 1); break;
        case VK_NEXT: i = i < 0 ? 0 : i + (page - 1 > 0 ? page - 1 : 1); break;
        default: return;
    }
    Select(l, std::clamp(i, 0, n - 1), true);
}

// Returns the length in bytes without the terminator, so the buffer needs one byte more. A null
// buffer only asks for the length.
LRESULT CopyText(const std::string& s, LPARAM buf) {
    if (char* out = reinterpret_cast<char*>(buf)) {
        std::copy(s.begin(), s.end(), out);
        out[s.size()] = '\0';
    }
    return LRESULT(s.size());
}

LRESULT ListProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    ListBox* lbp = Get(h);
    if (msg == WM_NCCREATE) {
        auto l = std::make_unique<ListBox>();
        l->h = h;
        // The property owns the record from here until WM_NCDESTROY takes it back.
        SetProp(h, kProp, LONG_PTR(l.release()));
        return DefWindowProc(h, msg, wp, lp);
    }
    if (!lbp) return DefWindowProc(h, msg, wp, lp);
    ListBox& l = *lbp;
    // The signed cast turns a WPARAM of -1 into a negative index, which is refused.
    auto valid = [&](WPARAM i) { return std::intptr_t(i) >= 0 && std::intptr_t(i) < Count(l); };
    switch (msg) {
        case WM_NCDESTROY: {
            // The owner hears of each item while the record is still attached, so it can still
            // query the list.
            for (int i = 0; i < Count(l); ++i) SendDeleteItem(l, i);
            RemoveProp(h, kProp);
            std::unique_ptr<ListBox> owned(lbp);
            return DefWindowProc(h, msg, wp, lp);
        }
        case WM_PAINT: Paint(l); return 0;
        // Paint fills the whole client area, so erasing first would only add flicker.
        case WM_ERASEBKGND: return 1;
        // The page size may change while the top stays the same, in which case SetTop returns
        // without touching the scroll bar.
        case WM_SIZE: UpdateScrollBar(l); SetTop(l, l.top); return 0;
        case WM_SETFONT:
            l.font = gdi::HFONT(wp);
            if (lp) Changed(l);
            return 0;
        case WM_GETFONT: return LRESULT(l.font);
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_SETFOCUS: l.focused = true; InvalidateRect(h, nullptr, true); return 0;
        case WM_KILLFOCUS: l.focused = false; InvalidateRect(h, nullptr, true); return 0;
        case WM_ENABLE: InvalidateRect(h, nullptr, true); return 0;
        case WM_LBUTTONDOWN: {
            // A combo's list leaves the focus where it is.
            if (!Combo(l) && GetFocus() != h) SetFocus(h);
            // Handlers run by the focus change may destroy the window and its record, so the
            // property is checked before l is used again.
            if (!Get(h)) return 0;
            bool outside = false;
            int i = ItemAt(l, GET_Y_LPARAM(lp), outside);
            if (i >= 0) Select(l, i, true);
            l.tracking = true;
            // Capture keeps the moves coming when the pointer leaves the window, which lets a drag
            // scroll the list.
            SetCapture(h);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (l.tracking && (wp & MK_LBUTTON)) {
                bool outside = false;
                int i = ItemAt(l, GET_Y_LPARAM(lp), outside);
                if (i >= 0) Select(l, i, true);
            }
            return 0;
        case WM_LBUTTONUP:
            if (l.tracking) {
                l.tracking = false;
                if (GetCapture() == h) ReleaseCapture();
            }
            return 0;
        case WM_CAPTURECHANGED: l.tracking = false; return 0;
        case WM_LBUTTONDBLCLK:
            if (Style(l) & LBS_NOTIFY) native::NotifyParent(h, LBN_DBLCLK);
            return 0;
        case WM_KEYDOWN: Key(l, int(wp)); return 0;
        case WM_CHAR: {
            char32_t c = char32_t(wp);
            if (c < 32 || !HasStrings(l)) return 0;
            std::string s;
            plat::AppendUtf8(s, c);
            // Searching from after the current item makes repeated presses of one letter step
            // through its matches.
            int i = Find(l, l.cur, s, false);
            if (i >= 0) Select(l, i, true);
            return 0;
        }
        case WM_VSCROLL: Scroll(l, int(LOWORD(wp))); return 0;
        case WM_MOUSEWHEEL: {
            // A wheel value of 120 scrolls up three items, -240 down six; less than 120 either way
            // is cut to zero.
            int notches = int(std::int16_t(HIWORD(wp))) / 120;
            SetTop(l, l.top - notches * 3);
            return 0;
        }
        case LB_ADDSTRING: {
            int at = Count(l);
            if ((Style(l) & LBS_SORT) && HasStrings(l)) at = SortedIndex(l, lp ? reinterpret_cast<const char*>(lp) : "");
            return Insert(l, at, lp);
        }
        case LB_INSERTSTRING: {
            auto i = std::intptr_t(wp);
            // Only an index past the end is refused; a negative one appends.
            if (i > Count(l)) return LB_ERR;
            return Insert(l, int(i), lp);
        }
        case LB_DELETESTRING: {
            if (!valid(wp)) return LB_ERR;
            int i = int(wp);
            SendDeleteItem(l, i);
            l.items.erase(l.items.begin() + i);
            if (l.cur == i) l.cur = -1;
            else if (l.cur > i) --l.cur;
            // Fewer items may lower the largest top. If the top stays, SetTop does nothing and
            // Changed does the repaint.
            SetTop(l, std::min(l.top, MaxTop(l)));
            Changed(l);
            return Count(l);
        }
        case LB_RESETCONTENT:
            for (int i = 0; i < Count(l); ++i) SendDeleteItem(l, i);
            l.items.clear();
            l.cur = -1;
            l.top = 0;
            Changed(l);
            return 0;
        case LB_SETCURSEL:
            if (std::intptr_t(wp) == -1) {
                Select(l, -1, false);
                // LB_ERR is the normal answer to clearing the selection, not a failure.
                return LB_ERR;
            }
            if (!valid(wp)) return LB_ERR;
            Select(l, int(wp), false);
            return LRESULT(l.cur);
        case LB_GETCURSEL: return l.cur;
        case LB_GETTEXT:
            if (!valid(wp)) return LB_ERR;
            if (!HasStrings(l)) {
                // Without strings the buffer receives the item data, so it must hold a uintptr_t.
                if (lp) *reinterpret_cast<std::uintptr_t*>(lp) = l.items[wp].data;
                return sizeof(std::uintptr_t);
            }
            return CopyText(l.items[wp].text, lp);
        case LB_GETTEXTLEN:
            if (!valid(wp)) return LB_ERR;
            return LRESULT(HasStrings(l) ? l.items[wp].text.size() : sizeof(std::uintptr_t));
        case LB_GETCOUNT: return Count(l);
        case LB_GETTOPINDEX: return l.top;
        case LB_SETTOPINDEX:
            // Index 0 is accepted even for an empty list.
            if (!valid(wp) && !(wp == 0 && Count(l) == 0)) return LB_ERR;
            SetTop(l, int(wp));
            return 0;
        case LB_FINDSTRING:
        case LB_FINDSTRINGEXACT:
            if (!HasStrings(l) || !lp) return LB_ERR;
            return Find(l, int(std::intptr_t(wp)), reinterpret_cast<const char*>(lp), msg == LB_FINDSTRINGEXACT);
        case LB_SELECTSTRING: {
            if (!HasStrings(l) || !lp) return LB_ERR;
            int i = Find(l, int(std::intptr_t(wp)), reinterpret_cast<const char*>(lp), false);
            if (i >= 0) Select(l, i, false);
            return i;
        }
        case LB_GETITEMRECT:
            if (!valid(wp)) return LB_ERR;
            if (lp) *reinterpret_cast<RECT*>(lp) = ItemRect(l, int(wp));
            return 1;
        case LB_GETITEMDATA: return valid(wp) ? LRESULT(l.items[wp].data) : LB_ERR;
        case LB_SETITEMDATA:
            if (!valid(wp)) return LB_ERR;
            l.items[wp].data = std::uintptr_t(lp);
            return 1;
        case LB_SETITEMHEIGHT:
            if (lp <= 0 || lp > 255) return LB_ERR;
            // Only a variable-height list with a valid index sets one item; otherwise the height
            // applies to the whole list.
            if (Variable(l) && valid(wp)) l.items[wp].height = int(lp);
            else l.itemHeight = int(lp);
            Changed(l);
            return 0;
        case LB_GETITEMHEIGHT: return ItemHeight(l, valid(wp) ? int(wp) : 0);
        case LB_ITEMFROMPOINT: {
            bool outside = false;
            int y = GET_Y_LPARAM(lp), x = GET_X_LPARAM(lp);
            int i = ItemAt(l, y, outside);
            RECT c;
            GetClientRect(h, c);
            if (x < 0 || x >= c.right) outside = true;
            // The index is in the low word and the outside flag in the high word: item 3 with the
            // point outside gives 0x10003.
            return LRESULT((unsigned(outside ? 1 : 0) << 16) | (unsigned(std::max(i, 0)) & 0xFFFF));
        }
        default: return DefWindowProc(h, msg, wp, lp);
    }
}

}  // namespace

void RegisterListBoxClass() {
    WNDCLASS c;
    // Without this style the window gets no WM_LBUTTONDBLCLK, and so sends no LBN_DBLCLK.
    c.style = CS_DBLCLKS;
    c.lpfnWndProc = ListProc;
    c.background = gdi::clNone;
    c.lpszClassName = kListBoxClass;
    RegisterClass(c);
}

// Attach before adding items, since the measure messages sent on insertion already name the combo.
void AttachListToCombo(HWND list, HWND combo) { SetProp(list, kComboProp, LONG_PTR(combo)); }

}  // namespace ui::win
