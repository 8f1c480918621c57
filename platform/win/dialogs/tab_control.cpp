// The tab control (SysTabControl32 subset; platform/docs/gui-layer.md §4.6, §4.11): one row of classic
// tabs over a raised panel; a click or Left/Right selects a tab with TCN_SELCHANGING (a non-zero answer
// keeps the old tab) and TCN_SELCHANGE; TCM_SETCURSEL selects without notifications.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win/dialogs/common_controls.h"
#include "platform/win/dialogs/control_util.h"
#include "platform/win/dialogs/window_state.h"

namespace ui::win {

namespace {

// Draws and runs a strip of tabs whose state hangs on the window from WM_NCCREATE to WM_NCDESTROY.
// TabProc changes that state on messages, while painting and hit testing both take their geometry
// from TabRect, so what is drawn and what can be clicked agree. Mouse and keyboard selection go
// through UserSelect, which asks the parent first and tells it afterwards. Notifications and focus
// changes can run other code, so the state is fetched again after them before it is used.
constexpr int TCN_SELCHANGING = -552;

struct Tab {
    std::string text;
    int image = -1;
    LPARAM param = 0;
};

// cur is -1 only while there are no tabs; otherwise it indexes tabs, and TabRect relies on that.
// The font handle is borrowed from WM_SETFONT and is not deleted here.
struct TabState {
    static constexpr const char* kProp = "kv.tabcontrol";
    std::vector<Tab> tabs;
    int cur = -1;
    gdi::HFONT font = 0;
};

// With a font 13 pixels high a tab is 19 pixels and the row 21.
int TabHeight(const TabState& t) { return detail::MetricsOf(t.font).tmHeight + 6; }
// The row's height: the selected tab stands 2 pixels higher than the others.
int RowHeight(const TabState& t) { return TabHeight(t) + 2; }

// A tab's rectangle in client coordinates (the selected one enlarged).
RECT TabRect(const TabState& t, int i) {
    // Text widths of 30 and 40 put the tabs at 2 to 44 and 44 to 96. If the second is selected it
    // grows to 42 to 98, and its bottom goes one pixel into the panel.
    int x = 2;
    for (int k = 0; k < i; ++k) x += detail::TextWidth(t.font, t.tabs[std::size_t(k)].text) + 12;
    int w = detail::TextWidth(t.font, t.tabs[std::size_t(i)].text) + 12;
    RECT r{x, 2, x + w, RowHeight(t)};
    if (i == t.cur) r = {x - 2, 0, x + w + 2, RowHeight(t) + 1};
    return r;
}

int HitTab(const TabState& t, POINT p) {
    // The selected tab first: it overlaps its neighbours.
    if (t.cur >= 0) {
        RECT r = TabRect(t, t.cur);
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return t.cur;
    }
    for (int i = 0; i < int(t.tabs.size()); ++i) {
        RECT r = TabRect(t, i);
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return i;
    }
    return -1;
}

// Selects a tab as the user does; false when the parent refused.
bool UserSelect(HWND h, TabState& t, int i) {
    // Also stops Left on the first tab and Right on the last, so the selection does not wrap.
    // Choosing the current tab again sends no notification.
    if (i < 0 || i >= int(t.tabs.size()) || i == t.cur) return false;
    NMHDR n;
    if (detail::Notify(h, TCN_SELCHANGING, n)) return false;
    // The parent's handler may have destroyed the control, so t cannot be used after the call.
    TabState* still = detail::StateOf<TabState>(h);
    if (!still) return false;
    // Set before TCN_SELCHANGE, so a handler that sends TCM_GETCURSEL gets the new tab.
    still->cur = i;
    InvalidateRect(h, nullptr, true);
    NMHDR c;
    detail::Notify(h, TCN_SELCHANGE, c);
    return true;
}

void Paint(HWND h, HDC dc, const TabState& t) {
    RECT cr;
    GetClientRect(h, cr);
    gdi::FillRect(dc, cr, gdi::GetSysColorBrush(gdi::COLOR_BTNFACE));
    RECT panel{0, RowHeight(t), cr.right, cr.bottom};
    gdi::DrawEdge(dc, panel, gdi::EDGE_RAISED, gdi::BF_RECT);
    gdi::HGDIOBJ oldFont = gdi::SelectObject(dc, detail::FontOr(t.font));
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    gdi::SetTextColor(dc, gdi::GetSysColor(gdi::COLOR_BTNTEXT));
    auto drawTab = [&](int i) {
        RECT r = TabRect(t, i);
        RECT fill{r.left, r.top, r.right, r.bottom};
        gdi::FillRect(dc, fill, gdi::GetSysColorBrush(gdi::COLOR_BTNFACE));
        RECT e = r;
        // There is no bottom edge, so the selected tab opens into the panel.
        gdi::DrawEdge(dc, e, gdi::EDGE_RAISED, gdi::BF_LEFT | gdi::BF_TOP | gdi::BF_RIGHT);
        // The selected tab's extra bottom pixel is taken off, so both kinds of tab end their text
        // area at the row's height. Its higher top then lifts the centred text by one pixel.
        RECT tr{r.left + 2, r.top + 2, r.right - 2, r.bottom - (i == t.cur ? 1 : 0)};
        gdi::DrawText(dc, t.tabs[std::size_t(i)].text, -1, tr, gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE);
        if (i == t.cur && GetFocus() == h) {
            RECT f{r.left + 3, r.top + 3, r.right - 3, r.bottom - 2};
            gdi::DrawFocusRect(dc, f);
        }
    };
    // The selected tab comes last: its enlarged rectangle has to cover its neighbours' sides and
    // the panel's top edge.
    for (int i = 0; i < int(t.tabs.size()); ++i)
        if (i != t.cur) drawTab(i);
    if (t.cur >= 0 && t.cur < int(t.tabs.size())) drawTab(t.cur);
    gdi::SelectObject(dc, oldFont);
}

// t is null before WM_NCCREATE has attached the state and after WM_NCDESTROY, so the cases that
// use it test it first.
LRESULT TabProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    TabState* t = detail::StateOf<TabState>(h);
    switch (msg) {
        case WM_NCCREATE:
            detail::AttachState<TabState>(h);
            return DefWindowProc(h, msg, wp, lp);
        case WM_NCDESTROY:
            detail::DetachState<TabState>(h);
            return DefWindowProc(h, msg, wp, lp);
        case WM_SETFONT:
            if (t) t->font = gdi::HFONT(wp);
            if (lp) InvalidateRect(h, nullptr, true);
            return 0;
        case WM_GETFONT: return t ? LRESULT(t->font) : 0;
        case TCM_GETITEMCOUNT: return t ? LRESULT(t->tabs.size()) : 0;
        case TCM_INSERTITEMA: {
            const auto* it = reinterpret_cast<const TCITEM*>(lp);
            if (!t || !it) return -1;
            // An index past the end appends, and one that is negative as an int inserts at the
            // front.
            int at = std::clamp(int(wp), 0, int(t->tabs.size()));
            Tab tab;
            if ((it->mask & TCIF_TEXT) && it->pszText) tab.text = it->pszText;
            if (it->mask & TCIF_IMAGE) tab.image = it->iImage;
            if (it->mask & TCIF_PARAM) tab.param = it->lParam;
            t->tabs.insert(t->tabs.begin() + at, tab);
            // The first tab becomes current without a notification. Later, a tab inserted at or
            // before the current one moves the index along, so the same tab stays selected: with
            // cur 1, inserting at 0 makes it 2.
            if (t->cur < 0) t->cur = 0;
            else if (at <= t->cur && t->tabs.size() > 1) ++t->cur;
            InvalidateRect(h, nullptr, true);
            return at;
        }
        case TCM_SETITEMA: {
            const auto* it = reinterpret_cast<const TCITEM*>(lp);
            if (!t || !it || wp >= t->tabs.size()) return 0;
            Tab& tab = t->tabs[wp];
            if ((it->mask & TCIF_TEXT) && it->pszText) tab.text = it->pszText;
            if (it->mask & TCIF_IMAGE) tab.image = it->iImage;
            if (it->mask & TCIF_PARAM) tab.param = it->lParam;
            InvalidateRect(h, nullptr, true);
            return 1;
        }
        case TCM_DELETEALLITEMS:
            if (!t) return 0;
            t->tabs.clear();
            t->cur = -1;
            InvalidateRect(h, nullptr, true);
            return 1;
        case TCM_GETCURSEL: return t ? t->cur : -1;
        case TCM_SETCURSEL: {
            if (!t) return -1;
            int old = t->cur;
            // An index out of range leaves the selection as it was.
            if (int(wp) < 0 || int(wp) >= int(t->tabs.size())) return -1;
            t->cur = int(wp);
            if (old != t->cur) InvalidateRect(h, nullptr, true);
            return old;
        }
        case TCM_ADJUSTRECT: {
            auto* r = reinterpret_cast<RECT*>(lp);
            if (!t || !r) return 0;
            int row = RowHeight(*t);
            // The two directions are exact inverses. With a 21-pixel row, the window rectangle 0,
            // 0, 200, 100 gives the display rectangle 4, 25, 196, 96.
            if (wp) {
                // Display rectangle to window rectangle.
                r->left -= 4;
                r->right += 4;
                r->top -= row + 4;
                r->bottom += 4;
            } else {
                r->left += 4;
                r->right -= 4;
                r->top += row + 4;
                r->bottom -= 4;
            }
            return 0;
        }
        // Without this the dialog's keyboard handling would use the arrow keys to move between
        // controls.
        case WM_GETDLGCODE: return DLGC_WANTARROWS;
        case WM_LBUTTONDOWN: {
            if (!t) return 0;
            if (GetFocus() != h && (GetWindowLongPtr(h, GWL_STYLE) & WS_TABSTOP)) SetFocus(h);
            // SetFocus sends messages whose handlers may destroy this control, so the state is
            // looked up again.
            if (!(t = detail::StateOf<TabState>(h))) return 0;
            UserSelect(h, *t, HitTab(*t, {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}));
            return 0;
        }
        case WM_KEYDOWN:
            if (!t) return 0;
            if (wp == VK_LEFT) UserSelect(h, *t, t->cur - 1);
            else if (wp == VK_RIGHT) UserSelect(h, *t, t->cur + 1);
            return 0;
        case WM_SETFOCUS:
        // The focus rectangle is drawn only while the control has the focus, so both changes need
        // a repaint.
        case WM_KILLFOCUS: InvalidateRect(h, nullptr, false); return 0;
        // Paint fills the whole client area itself, so erasing first would only add flicker.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // BeginPaint and EndPaint run even without state, because otherwise the area would
            // stay invalid and WM_PAINT would keep coming.
            HDC dc = BeginPaint(h, ps);
            if (t) Paint(h, dc, *t);
            EndPaint(h, ps);
            return 0;
        }
        default: return DefWindowProc(h, msg, wp, lp);
    }
}

}  // namespace

void RegisterTabControlClass() {
    WNDCLASS c;
    c.lpszClassName = WC_TABCONTROL;
    c.lpfnWndProc = TabProc;
    // The panel's edge follows the client size, so a resize must redraw everything and not just
    // the newly exposed strip.
    c.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    RegisterClass(c);
}

}  // namespace ui::win
