// The report list view (SysListView32 report subset) with its header child (SysHeader32), and the small
// image list that sets its row height (platform/docs/gui-layer.md §4.6, §4.11). Rows are items with the
// texts of their columns, an image and a parameter; owner-drawn rows go to the parent as WM_DRAWITEM.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win/dialogs/common_controls.h"
#include "platform/win/dialogs/control_util.h"
#include "platform/win/dialogs/window_state.h"

namespace ui::win {

// ---- image list --------------------------------------------------------------------------------------

struct ImageList {
    int cx = 16, cy = 16;
    bool masked = false;
    // One picture of the list: a 32-bit colour bitmap and, only in a list made with ILC_MASK and
    // when the caller gave a mask, a 1-bit mask. A mask of 0 means the picture is drawn as a solid
    // rectangle.
    struct Image {
        gdi::HBITMAP bits = 0;
        gdi::HBITMAP mask = 0;
    };
    std::vector<Image> images;
    // The list owns the bitmaps it cut, so they go with it. The bitmaps handed to ImageList_Add
    // are not among them; those stay the caller's.
    ~ImageList() {
        for (Image& i : images) {
            gdi::DeleteObject(i.bits);
            if (i.mask) gdi::DeleteObject(i.mask);
        }
    }
};

// A size of zero or less is refused with null, so ImageList_Add can step through a strip by cx
// without standing still. The last two parameters, which size the list in the platform call, are
// not used: the vector grows by itself.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
    if (cx <= 0 || cy <= 0) return nullptr;
    auto list = std::make_unique<ImageList>();
    list->cx = cx;
    list->cy = cy;
    list->masked = (flags & ILC_MASK) != 0;
    return list.release();  // ImageList_Destroy takes it back
}

// Deletes the list and its bitmaps through the unique_ptr; null gives false. A list view stores
// the bare pointer and reads cx and cy from it for row heights and painting, so take the list out
// with LVM_SETIMAGELIST before destroying it.
bool ImageList_Destroy(HIMAGELIST list) {
    std::unique_ptr<ImageList> owned(list);
    return owned != nullptr;
}

namespace {
// A cx × cy piece of a bitmap copied into a new bitmap of the given depth.
gdi::HBITMAP CutOut(gdi::HBITMAP from, int x, int cx, int cy, int bits) {
    // The piece is taken from the top edge of the source, starting at column x. The caller owns
    // the returned bitmap.
    gdi::HBITMAP to = gdi::CreateBitmap(cx, cy, 1, bits);
    HDC src = gdi::CreateCompatibleDC(0);
    HDC dst = gdi::CreateCompatibleDC(0);
    gdi::HGDIOBJ os = gdi::SelectObject(src, from);
    gdi::HGDIOBJ od = gdi::SelectObject(dst, to);
    gdi::BitBlt(dst, 0, 0, cx, cy, src, x, 0, gdi::SRCCOPY);
    // Both old objects go back before the contexts are deleted: a bitmap still selected into a
    // context can be neither deleted nor selected elsewhere, and the source belongs to the caller.
    gdi::SelectObject(src, os);
    gdi::SelectObject(dst, od);
    gdi::DeleteDC(src);
    gdi::DeleteDC(dst);
    return to;
}
}  // namespace

// Cuts a horizontal strip into pictures of the list's width and returns the index of the first new
// one, or -1 when there is no list, the bitmap can't be read or it is narrower than one picture. A
// strip 50 wide with cx 16 gives pieces at 0, 16 and 32; the 2 columns left over are dropped.
int ImageList_Add(HIMAGELIST list, gdi::HBITMAP image, gdi::HBITMAP mask) {
    gdi::BITMAP bm;
    if (!list || !gdi::GetObject(image, bm) || bm.bmWidth < list->cx) return -1;
    int first = int(list->images.size());
    for (int x = 0; x + list->cx <= bm.bmWidth; x += list->cx) {
        ImageList::Image img;
        img.bits = CutOut(image, x, list->cx, list->cy, 32);
        // The mask is cut at the same x as the picture, so it must have the same layout as the
        // strip. In a list made without ILC_MASK a given mask is ignored.
        if (mask && list->masked) img.mask = CutOut(mask, x, list->cx, list->cy, 1);
        list->images.push_back(img);
    }
    return first;
}

int ImageList_GetImageCount(HIMAGELIST list) { return list ? int(list->images.size()) : 0; }

bool ImageList_GetIconSize(HIMAGELIST list, int& cx, int& cy) {
    if (!list) return false;
    cx = list->cx;
    cy = list->cy;
    return true;
}

// Draws one picture at its own size. An index outside the list draws nothing and gives false,
// which lets PaintRows pass an item's image number on unchecked.
bool ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
    if (!list || index < 0 || index >= int(list->images.size())) return false;
    const ImageList::Image& img = list->images[std::size_t(index)];
    HDC src = gdi::CreateCompatibleDC(0);
    gdi::HGDIOBJ os = gdi::SelectObject(src, img.bits);
    // The mask counts only when the caller asks for ILD_TRANSPARENT; otherwise the whole rectangle
    // is copied, background included.
    if (img.mask && (style & ILD_TRANSPARENT)) {
        HDC m = gdi::CreateCompatibleDC(0);
        gdi::HGDIOBJ om = gdi::SelectObject(m, img.mask);
        gdi::TransparentStretchBlt(dc, x, y, list->cx, list->cy, src, 0, 0, list->cx, list->cy, m, 0, 0);
        gdi::SelectObject(m, om);
        gdi::DeleteDC(m);
    } else {
        gdi::BitBlt(dc, x, y, list->cx, list->cy, src, 0, 0, gdi::SRCCOPY);
    }
    gdi::SelectObject(src, os);
    gdi::DeleteDC(src);
    return true;
}

// ---- list view -----------------------------------------------------------------------------------------

namespace {

constexpr int HDN_ENDTRACK = -306;

struct Column {
    int fmt = LVCFMT_LEFT;
    int cx = 0;
    std::string text;
};

struct Item {
    // May be shorter than the column list, since columns added at the end don't extend it; readers
    // must check the size and take a missing text as empty.
    std::vector<std::string> texts;  // [0] the item, then the sub-items
    int image = 0;
    LPARAM param = 0;
    UINT state = 0;
};

// The record of one list view, attached at WM_NCCREATE and dropped at WM_NCDESTROY. It has no
// destructor of its own: font and small are borrowed handles that stay with whoever made them. The
// header window shares this record, reading and resizing the columns through its parent.
struct ListState {
    static constexpr const char* kProp = "kv.listview";
    std::vector<Column> columns;
    std::vector<Item> items;
    HWND header = 0;
    gdi::HFONT font = 0;
    HIMAGELIST small = nullptr;
    DWORD exStyle = 0;
    int top = 0;       // first shown row
    int hscroll = 0;   // pixels
    // Off between WM_SETREDRAW 0 and 1. Changes are still stored and the scroll ranges kept up to
    // date, but nothing is invalidated or painted until it is switched on again.
    bool redraw = true;
    int pressed = -2;  // row pressed by the left button (-1: none), -2: no press in progress
    POINT pressPoint;
};

// The drag in progress on a header, in the header's own client coordinates. Columns, texts and
// font are not kept here but in the parent's ListState.
struct HeaderState {
    static constexpr const char* kProp = "kv.header";
    int dragging = -1;  // column whose right edge is dragged
    int dragOrigin = 0; // the column's left edge
    int grab = 0;       // pointer x minus the divider's x at the press
};

ListState* ListOf(HWND h) { return detail::StateOf<ListState>(h); }
DWORD Style(HWND h) { return DWORD(GetWindowLongPtr(h, GWL_STYLE)); }

// Zero without a header, so rows then start at the top of the client area. Row rectangles, hit
// tests and the header's placement all take the height from here and so stay in step.
int HeaderHeight(HWND h, const ListState& s) {
    if (Style(h) & LVS_NOCOLUMNHEADER) return 0;
    return detail::MetricsOf(s.font).tmHeight + 6;
}

// Rows are as high as the font, or the small images when higher, plus one pixel.
int RowHeight(const ListState& s) {
    int hgt = detail::MetricsOf(s.font).tmHeight;
    if (s.small) hgt = std::max(hgt, s.small->cy);
    return hgt + 1;
}

int TotalWidth(const ListState& s) {
    int w = 0;
    for (const Column& c : s.columns) w += c.cx;
    return w;
}

// Counts whole rows only; a row cut off at the bottom is left out. PaintRows therefore adds one,
// while scrolling and paging use the plain number. A window lower than its header gives 0, not a
// negative count.
int VisibleRows(HWND h, const ListState& s) {
    RECT r;
    GetClientRect(h, r);
    return std::max(0, (r.Height() - HeaderHeight(h, s)) / RowHeight(s));
}

// The rectangle is in client coordinates and can lie outside the window: rows above top get a y
// over the header or negative. With header 19, row height 14 and top 5, row 7 starts at 19 + 2 ·
// 14 = 47.
RECT RowRect(HWND h, const ListState& s, int i) {
    int y = HeaderHeight(h, s) + (i - s.top) * RowHeight(s);
    return {-s.hscroll, y, TotalWidth(s) - s.hscroll, y + RowHeight(s)};
}

// The inverse of RowRect: with header 19, row height 14 and top 5, y 50 gives 5 + 31 / 14 = 7. The
// header, the space below the last row and the space right of the last column all give -1.
int HitRow(HWND h, const ListState& s, POINT p) {
    int hh = HeaderHeight(h, s);
    if (p.y < hh) return -1;
    int i = s.top + (p.y - hh) / RowHeight(s);
    if (i < 0 || i >= int(s.items.size())) return -1;
    if (p.x + s.hscroll >= TotalWidth(s)) return -1;
    return i;
}

// Columns are half-open, so a shared edge belongs to the right one and a column of width 0 is
// never hit. With widths 80 and 60 scrolled by 30, column 0 covers -30 to 49 and column 1 covers
// 50 to 109, so x 60 gives 1.
int HitColumn(const ListState& s, int x) {
    int left = -s.hscroll;
    for (int c = 0; c < int(s.columns.size()); ++c) {
        if (x >= left && x < left + s.columns[std::size_t(c)].cx) return c;
        left += s.columns[std::size_t(c)].cx;
    }
    return -1;
}

// Clamps both scroll positions to the contents and then tells the bars. This is where a position
// that became too large, after a deletion or a resize, is pulled back, so callers may set top or
// hscroll beyond the end and leave the upper limit to this step.
void UpdateScrollBars(HWND h, ListState& s) {
    RECT r;
    GetClientRect(h, r);
    int rows = VisibleRows(h, s);
    int count = int(s.items.size());
    // The last page stays full: 50 rows with 10 visible allow top up to 40. The bar agrees, since
    // a range of 0 to 49 with a page of 10 also ends at position 40. Fewer rows than fit force top
    // to 0.
    s.top = std::clamp(s.top, 0, std::max(0, count - rows));
    SCROLLINFO v;
    v.fMask = SIF_ALL;
    v.nMin = 0;
    v.nMax = std::max(0, count - 1);
    v.nPage = UINT(std::max(rows, 0));
    v.nPos = s.top;
    if (Style(h) & WS_VSCROLL) SetScrollInfo(h, SB_VERT, v, s.redraw);
    int total = TotalWidth(s);
    s.hscroll = std::clamp(s.hscroll, 0, std::max(0, total - r.Width()));
    SCROLLINFO hz;
    hz.fMask = SIF_ALL;
    hz.nMin = 0;
    hz.nMax = std::max(0, total - 1);
    hz.nPage = UINT(std::max(r.Width(), 0));
    hz.nPos = s.hscroll;
    if (Style(h) & WS_HSCROLL) SetScrollInfo(h, SB_HORZ, hz, s.redraw);
}

// The common last step after items, columns, font or scroll position change: first the positions
// are clamped, then the list and header are repainted from them. With redraw off the repaint is
// left out; WM_SETREDRAW calls this again when it is switched on.
void Changed(HWND h, ListState& s) {
    UpdateScrollBars(h, s);
    if (s.redraw) {
        InvalidateRect(h, nullptr, true);
        if (s.header) InvalidateRect(s.header, nullptr, true);
    }
}

// The header scrolls by being moved left as a window, so its own client coordinates start at
// column 0 and need no hscroll. It is at least wide enough to reach the right edge of the list:
// client width 200, hscroll 50 and columns of 300 in all give x -50 and width 300.
void PlaceHeader(HWND h, ListState& s) {
    if (!s.header) return;
    RECT r;
    GetClientRect(h, r);
    int hh = HeaderHeight(h, s);
    SetWindowPos(s.header, 0, -s.hscroll, 0, std::max(r.Width() + s.hscroll, TotalWidth(s)), hh,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(s.header, hh > 0 ? SW_SHOWNA : SW_HIDE);
}

void EnsureVisible(HWND h, ListState& s, int i) {
    // At least one row is assumed. With 0 in a very low window the second branch would set top to
    // i + 1 and scroll past the row it should show.
    int rows = std::max(1, VisibleRows(h, s));
    // Scrolls by the least amount: with top 0 and 10 rows, row 12 sets top to 3, so it becomes the
    // last whole row. A row already in view leaves top as it is.
    if (i < s.top) s.top = i;
    else if (i >= s.top + rows) s.top = i - rows + 1;
    Changed(h, s);
}

bool Selected(const Item& it) { return (it.state & LVIS_SELECTED) != 0; }

// The user selects row i (the focus goes with it); with LVS_SINGLESEL or without Ctrl others lose theirs.
void SelectRow(HWND h, ListState& s, int i, bool toggle) {
    bool single = (Style(h) & LVS_SINGLESEL) != 0;
    for (int k = 0; k < int(s.items.size()); ++k) {
        Item& it = s.items[std::size_t(k)];
        it.state &= ~LVIS_FOCUSED;
        if (k == i) {
            if (toggle && !single) it.state ^= LVIS_SELECTED;
            else it.state |= LVIS_SELECTED;
            it.state |= LVIS_FOCUSED;
        } else if (single || !toggle) {
            it.state &= ~LVIS_SELECTED;
        }
    }
    Changed(h, s);
}

int FocusedRow(const ListState& s) {
    for (int k = 0; k < int(s.items.size()); ++k)
        if (s.items[std::size_t(k)].state & LVIS_FOCUSED) return k;
    return -1;
}

// Fills the activation record and sends it through detail::Notify, whose answer is returned. Item
// -1 stands for a place without a row, and then no item parameter is filled in. The parent's
// handler may destroy the list, so callers must look the state up again before using it
// afterwards.
LRESULT SendItemNotify(HWND h, int code, int item, int sub, POINT p) {
    NMITEMACTIVATE n;
    n.iItem = item;
    n.iSubItem = sub;
    n.ptAction = p;
    if (ListState* s = ListOf(h); s && item >= 0 && item < int(s->items.size()))
        n.lParam = s->items[std::size_t(item)].param;
    n.uKeyFlags = (GetKeyState(VK_SHIFT) < 0 ? 0x4u : 0u) | (GetKeyState(VK_CONTROL) < 0 ? 0x1u : 0u);
    return detail::Notify(h, code, n.hdr);
}

// Copies as much as fits and always terminates the buffer: "Report" with max 5 stores "Repo" and
// returns those 4 characters. Without a buffer the whole text is returned, so LVM_GETITEMTEXTA
// then answers the full length.
std::string CopyOut(const std::string& text, char* buf, int max) {
    if (!buf || max <= 0) return text;
    std::size_t n = std::min<std::size_t>(text.size(), std::size_t(max - 1));
    std::copy_n(text.data(), n, buf);
    buf[n] = '\0';
    return text.substr(0, n);
}

// Fills the area under the header itself, because WM_ERASEBKGND draws nothing, then draws the rows
// from top on that meet the update rectangle.
void PaintRows(HWND h, HDC dc, ListState& s, const RECT& update) {
    RECT cr;
    GetClientRect(h, cr);
    int hh = HeaderHeight(h, s);
    RECT body{0, hh, cr.right, cr.bottom};
    gdi::FillRect(dc, body, gdi::GetSysColorBrush(gdi::COLOR_WINDOW));
    bool ownerDraw = (Style(h) & LVS_OWNERDRAWFIXED) != 0;
    bool focused = GetFocus() == h;
    bool showAlways = (Style(h) & LVS_SHOWSELALWAYS) != 0;
    bool fullRow = (s.exStyle & LVS_EX_FULLROWSELECT) != 0;
    // One more than the whole rows, for the row cut off at the bottom edge.
    int rows = VisibleRows(h, s) + 1;
    gdi::HGDIOBJ oldFont = gdi::SelectObject(dc, detail::FontOr(s.font));
    for (int i = s.top; i < int(s.items.size()) && i < s.top + rows; ++i) {
        Item& it = s.items[std::size_t(i)];
        RECT rr = RowRect(h, s, i);
        // Only the rows the update touches are drawn (and asked of the owner).
        if (rr.bottom <= update.top || rr.top >= update.bottom) continue;
        if (ownerDraw) {
            DRAWITEMSTRUCT d;
            d.CtlType = ODT_LISTVIEW;
            d.CtlID = UINT(GetWindowLongPtr(h, GWLP_ID));
            d.itemID = UINT(i);
            d.itemAction = ODA_DRAWENTIRE;
            // The owner learns of the selection even while the list lacks the focus, unlike the
            // list's own drawing below; the focus state is passed on only when the list really has
            // the focus.
            d.itemState = (Selected(it) ? ODS_SELECTED : 0u) | ((it.state & LVIS_FOCUSED) && focused ? ODS_FOCUS : 0u);
            d.hwndItem = h;
            d.hDC = dc;
            d.rcItem = rr;
            d.itemData = std::uintptr_t(it.param);
            // The saved state and the clip undo whatever the owner selects into the context and
            // keep its drawing of a partly hidden row inside the row area.
            int saved = gdi::SaveDC(dc);
            gdi::IntersectClipRect(dc, body.left, body.top, body.right, body.bottom);
            SendMessage(GetParent(h), WM_DRAWITEM, WPARAM(d.CtlID), LPARAM(&d));
            gdi::RestoreDC(dc, saved);
            // The owner's handler may have destroyed the list, and s and it would then refer to
            // freed memory, so nothing more is touched.
            if (!(ListOf(h))) return;
            continue;
        }
        // Without the focus the selection disappears unless LVS_SHOWSELALWAYS is set; then it is
        // shown in the button face colour in place of the highlight colour.
        bool sel = Selected(it) && (focused || showAlways);
        gdi::COLORREF selBack = gdi::GetSysColor(focused ? gdi::COLOR_HIGHLIGHT : gdi::COLOR_BTNFACE);
        gdi::COLORREF selText = gdi::GetSysColor(focused ? gdi::COLOR_HIGHLIGHTTEXT : gdi::COLOR_WINDOWTEXT);
        int x = rr.left;
        for (int c = 0; c < int(s.columns.size()); ++c) {
            const Column& col = s.columns[std::size_t(c)];
            RECT cell{x, rr.top, x + col.cx, rr.bottom};
            x += col.cx;
            RECT text{cell.left + 2, cell.top, cell.right - 2, cell.bottom};
            if (c == 0 && s.small) {
                ImageList_Draw(s.small, it.image, dc, cell.left + 2, cell.top + (cell.Height() - s.small->cy) / 2,
                               ILD_TRANSPARENT);
                text.left = cell.left + s.small->cx + 4;
            }
            bool paintSel = sel && (fullRow || c == 0);
            if (paintSel) {
                RECT back = fullRow ? cell : text;
                if (!fullRow) back.left -= 1;
                gdi::HBRUSH b = gdi::CreateSolidBrush(selBack);
                gdi::FillRect(dc, back, b);
                gdi::DeleteObject(b);
            }
            gdi::SetBkMode(dc, gdi::TRANSPARENT);
            gdi::SetTextColor(dc, paintSel ? selText : gdi::GetSysColor(gdi::COLOR_WINDOWTEXT));
            unsigned align = col.fmt == LVCFMT_RIGHT ? gdi::DT_RIGHT : col.fmt == LVCFMT_CENTER ? gdi::DT_CENTER : 0;
            std::string t = std::size_t(c) < it.texts.size() ? it.texts[std::size_t(c)] : std::string();
            gdi::DrawText(dc, t, -1, text,
                          align | gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_NOPREFIX | gdi::DT_END_ELLIPSIS);
        }
        if ((it.state & LVIS_FOCUSED) && focused) {
            RECT f = rr;
            if (!fullRow && !s.columns.empty()) f.right = f.left + s.columns[0].cx;
            gdi::DrawFocusRect(dc, f);
        }
    }
    gdi::SelectObject(dc, oldFont);
}

LRESULT ListProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

LRESULT HeaderProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    HeaderState* hs = detail::StateOf<HeaderState>(h);
    HWND list = GetParent(h);
    ListState* s = ListOf(list);
    // Taking the rightmost match lets a column of width 0 be pulled open again: with widths 100
    // and 0 both edges lie at 100, and a press there finds column 1. Without a list record the
    // answer is -1, so a press that finds a column also proves s valid.
    auto divider = [&](int x) {
        // The column whose right edge is within 3 pixels of x (the rightmost such one).
        int left = 0, found = -1;
        if (!s) return -1;
        for (int c = 0; c < int(s->columns.size()); ++c) {
            left += s->columns[std::size_t(c)].cx;
            if (x >= left - 3 && x <= left + 3) found = c;
        }
        return found;
    };
    switch (msg) {
        case WM_NCCREATE:
            detail::AttachState<HeaderState>(h);
            return DefWindowProc(h, msg, wp, lp);
        case WM_NCDESTROY:
            detail::DetachState<HeaderState>(h);
            return DefWindowProc(h, msg, wp, lp);
        case HDM_GETITEMCOUNT: return s ? LRESULT(s->columns.size()) : 0;
        case WM_LBUTTONDOWN: {
            int c = divider(GET_X_LPARAM(lp));
            if (hs && c >= 0) {
                hs->dragging = c;
                int left = 0;
                for (int k = 0; k < c; ++k) left += s->columns[std::size_t(k)].cx;
                hs->dragOrigin = left;
                // Remembers how far from the edge the press was, so the edge doesn't jump to the
                // pointer. For a column from 50 to 100 pressed at 102, grab is 2, and moving to
                // 132 gives the width 132 - 2 - 50 = 80.
                hs->grab = GET_X_LPARAM(lp) - (left + s->columns[std::size_t(c)].cx);
                SetCapture(h);
            }
            return 0;
        }
        case WM_MOUSEMOVE:
            if (hs && s && hs->dragging >= 0 && hs->dragging < int(s->columns.size())) {
                // A pointer left of the column's own left edge gives width 0, never a negative
                // one, which TotalWidth and the hit tests rely on.
                s->columns[std::size_t(hs->dragging)].cx = std::max(0, GET_X_LPARAM(lp) - hs->grab - hs->dragOrigin);
                PlaceHeader(list, *s);
                Changed(list, *s);
            }
            return 0;
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
            if (hs && hs->dragging >= 0) {
                int c = hs->dragging;
                // Cleared before ReleaseCapture, because losing the capture brings
                // WM_CAPTURECHANGED into this same case; with dragging already -1 it does nothing
                // and the end of the drag is notified once. A capture lost to another window ends
                // the drag in the same way.
                hs->dragging = -1;
                if (msg == WM_LBUTTONUP) ReleaseCapture();
                NMHDR n;
                (void)c;
                detail::Notify(h, HDN_ENDTRACK, n);
            }
            return 0;
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, ps);
            RECT cr;
            GetClientRect(h, cr);
            gdi::FillRect(dc, cr, gdi::GetSysColorBrush(gdi::COLOR_BTNFACE));
            if (s) {
                gdi::HGDIOBJ of = gdi::SelectObject(dc, detail::FontOr(s->font));
                gdi::SetBkMode(dc, gdi::TRANSPARENT);
                gdi::SetTextColor(dc, gdi::GetSysColor(gdi::COLOR_BTNTEXT));
                int x = 0;
                for (const Column& c : s->columns) {
                    RECT r{x, 0, x + c.cx, cr.bottom};
                    x += c.cx;
                    if (c.cx <= 0) continue;
                    RECT e = r;
                    gdi::DrawEdge(dc, e, gdi::EDGE_RAISED, gdi::BF_RECT);
                    RECT t{r.left + 4, r.top, r.right - 4, r.bottom};
                    unsigned align = c.fmt == LVCFMT_RIGHT ? gdi::DT_RIGHT : c.fmt == LVCFMT_CENTER ? gdi::DT_CENTER : 0;
                    gdi::DrawText(dc, c.text, -1, t,
                                  align | gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_NOPREFIX | gdi::DT_END_ELLIPSIS);
                }
                // The rest of the width right of the last column is drawn as one more raised,
                // empty field.
                if (x < cr.right) {
                    RECT rest{x, 0, cr.right, cr.bottom};
                    gdi::DrawEdge(dc, rest, gdi::EDGE_RAISED, gdi::BF_RECT);
                }
                gdi::SelectObject(dc, of);
            }
            EndPaint(h, ps);
            return 0;
        }
        default: return DefWindowProc(h, msg, wp, lp);
    }
}

LRESULT ListProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // Null until WM_NCCREATE has attached the record and again after WM_NCDESTROY, which is why
    // the cases test it before use.
    ListState* s = ListOf(h);
    switch (msg) {
        case WM_NCCREATE:
            detail::AttachState<ListState>(h);
            return DefWindowProc(h, msg, wp, lp);
        case WM_CREATE: {
            HWND hd = CreateWindowEx(0, WC_HEADER, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, h, 0, nullptr);
            // Looked up afresh after the child window was created, since creating it runs other
            // window procedures.
            if (ListState* st = ListOf(h)) {
                st->header = hd;
                PlaceHeader(h, *st);
            }
            return 0;
        }
        case WM_NCDESTROY:
            detail::DetachState<ListState>(h);
            return DefWindowProc(h, msg, wp, lp);
        case WM_SIZE:
            if (s) {
                PlaceHeader(h, *s);
                UpdateScrollBars(h, *s);
            }
            return 0;
        case WM_SETFONT:
            if (!s) return 0;
            s->font = gdi::HFONT(wp);
            PlaceHeader(h, *s);
            Changed(h, *s);
            return 0;
        case WM_GETFONT: return s ? LRESULT(s->font) : 0;
        case WM_SETREDRAW:
            if (!s) return 0;
            s->redraw = wp != 0;
            if (s->redraw) Changed(h, *s);
            return 0;
        case LVM_SETEXTENDEDLISTVIEWSTYLE: {
            if (!s) return 0;
            DWORD old = s->exStyle;
            // A zero mask means all bits are replaced. Otherwise only masked bits change: old
            // style 0x21 with mask 0x20 and value 0 leaves 0x01.
            DWORD mask = wp ? DWORD(wp) : 0xFFFFFFFFu;
            s->exStyle = (old & ~mask) | (DWORD(lp) & mask);
            Changed(h, *s);
            return LRESULT(old);
        }
        case LVM_SETIMAGELIST: {
            if (!s || int(wp) != LVSIL_SMALL) return 0;
            HIMAGELIST old = s->small;
            // The list keeps only the pointer and hands the previous one back, so its owner can
            // destroy it. Changed is needed because the picture height can alter the row height
            // and with it the scroll range.
            s->small = reinterpret_cast<HIMAGELIST>(lp);
            Changed(h, *s);
            return reinterpret_cast<LRESULT>(old);
        }
        case LVM_GETITEMCOUNT: return s ? LRESULT(s->items.size()) : 0;
        case LVM_GETHEADER: return s ? LRESULT(s->header) : 0;
        case LVM_INSERTCOLUMNA: {
            const auto* c = reinterpret_cast<const LVCOLUMN*>(lp);
            if (!s || !c) return -1;
            // An index beyond the end appends; the position really used is returned.
            int at = std::clamp(int(wp), 0, int(s->columns.size()));
            Column col;
            if (c->mask & LVCF_FMT) col.fmt = c->fmt;
            if (c->mask & LVCF_WIDTH) col.cx = c->cx;
            if ((c->mask & LVCF_TEXT) && c->pszText) col.text = c->pszText;
            s->columns.insert(s->columns.begin() + at, col);
            for (Item& it : s->items)
                if (std::size_t(at) < it.texts.size()) it.texts.insert(it.texts.begin() + at, std::string());
            PlaceHeader(h, *s);
            Changed(h, *s);
            return at;
        }
        case LVM_GETCOLUMNA: {
            auto* c = reinterpret_cast<LVCOLUMN*>(lp);
            if (!s || !c || wp >= s->columns.size()) return 0;
            const Column& col = s->columns[wp];
            if (c->mask & LVCF_FMT) c->fmt = col.fmt;
            if (c->mask & LVCF_WIDTH) c->cx = col.cx;
            if (c->mask & LVCF_TEXT) CopyOut(col.text, c->pszText, c->cchTextMax);
            if (c->mask & LVCF_SUBITEM) c->iSubItem = int(wp);
            return 1;
        }
        case LVM_GETCOLUMNWIDTH: return s && wp < s->columns.size() ? s->columns[wp].cx : 0;
        case LVM_SETCOLUMNWIDTH: {
            if (!s || wp >= s->columns.size()) return 0;
            // The width is a signed 16-bit value, so 0xFFFF in the low word reads as -1 and 0xFFFE
            // as -2.
            int cx = std::int16_t(LOWORD(std::uintptr_t(lp)));
            if (cx < 0) {
                // Fit the contents (-1) or the contents and the caption (-2).
                int w = cx == -2 ? detail::TextWidth(s->font, s->columns[wp].text) + 12 : 0;
                for (const Item& it : s->items)
                    if (wp < it.texts.size()) w = std::max(w, detail::TextWidth(s->font, it.texts[wp]) + 12);
                cx = w;
            }
            s->columns[wp].cx = cx;
            PlaceHeader(h, *s);
            Changed(h, *s);
            return 1;
        }
        case LVM_INSERTITEMA: {
            const auto* it = reinterpret_cast<const LVITEM*>(lp);
            if (!s || !it || it->iSubItem != 0) return -1;
            // An index past the end appends, and the rows from here on move down by one, so
            // indices held by the caller shift. Sub-item texts can't be given here; they follow
            // through LVM_SETITEMTEXTA.
            int at = std::clamp(it->iItem, 0, int(s->items.size()));
            Item item;
            item.texts.resize(std::max<std::size_t>(1, s->columns.size()));
            if ((it->mask & LVIF_TEXT) && it->pszText) item.texts[0] = it->pszText;
            if (it->mask & LVIF_IMAGE) item.image = it->iImage;
            if (it->mask & LVIF_PARAM) item.param = it->lParam;
            if (it->mask & LVIF_STATE) item.state = it->state & it->stateMask;
            s->items.insert(s->items.begin() + at, std::move(item));
            Changed(h, *s);
            return at;
        }
        case LVM_DELETEITEM:
            if (!s || wp >= s->items.size()) return 0;
            s->items.erase(s->items.begin() + std::ptrdiff_t(wp));
            Changed(h, *s);
            return 1;
        case LVM_DELETEALLITEMS:
            if (!s) return 0;
            s->items.clear();
            s->top = 0;
            Changed(h, *s);
            return 1;
        case LVM_SETITEMTEXTA: {
            const auto* it = reinterpret_cast<const LVITEM*>(lp);
            if (!s || !it || wp >= s->items.size() || it->iSubItem < 0) return 0;
            Item& item = s->items[wp];
            if (std::size_t(it->iSubItem) >= item.texts.size()) item.texts.resize(std::size_t(it->iSubItem) + 1);
            item.texts[std::size_t(it->iSubItem)] = it->pszText ? it->pszText : "";
            // A text changes neither row height nor scroll range, so repainting its own row is
            // enough and Changed is not called.
            if (s->redraw) {
                RECT r = RowRect(h, *s, int(wp));
                InvalidateRect(h, &r, true);
            }
            return 1;
        }
        case LVM_GETITEMTEXTA: {
            auto* it = reinterpret_cast<LVITEM*>(lp);
            if (!s || !it || wp >= s->items.size()) return 0;
            const Item& item = s->items[wp];
            std::string t = std::size_t(it->iSubItem) < item.texts.size() && it->iSubItem >= 0
                                ? item.texts[std::size_t(it->iSubItem)]
                                : std::string();
            return LRESULT(CopyOut(t, it->pszText, it->cchTextMax).size());
        }
        case LVM_GETITEMA: {
            auto* it = reinterpret_cast<LVITEM*>(lp);
            if (!s || !it || it->iItem < 0 || it->iItem >= int(s->items.size())) return 0;
            const Item& item = s->items[std::size_t(it->iItem)];
            if (it->mask & LVIF_TEXT) {
                std::string t = std::size_t(it->iSubItem) < item.texts.size() && it->iSubItem >= 0
                                    ? item.texts[std::size_t(it->iSubItem)]
                                    : std::string();
                CopyOut(t, it->pszText, it->cchTextMax);
            }
            if (it->mask & LVIF_IMAGE) it->iImage = item.image;
            if (it->mask & LVIF_PARAM) it->lParam = item.param;
            if (it->mask & LVIF_STATE) it->state = item.state & it->stateMask;
            return 1;
        }
        case LVM_SETITEMSTATE: {
            const auto* it = reinterpret_cast<const LVITEM*>(lp);
            if (!s || !it) return 0;
            int i = int(wp);
            if (i >= int(s->items.size())) return 0;
            bool single = (Style(h) & LVS_SINGLESEL) != 0;
            for (int k = 0; k < int(s->items.size()); ++k) {
                // A negative index applies the change to every row, the usual way to clear a whole
                // selection. The clearing of other rows below is then skipped, so selecting all
                // rows this way works regardless of LVS_SINGLESEL.
                if (i >= 0 && k != i) continue;
                Item& item = s->items[std::size_t(k)];
                // Bits outside stateMask keep their value: a focused row given mask LVIS_SELECTED
                // and state 0 loses its selection but not its focus.
                item.state = (item.state & ~it->stateMask) | (it->state & it->stateMask);
                // One selection and one focus at most where the style or the flag asks for it.
                if ((it->stateMask & it->state & LVIS_SELECTED) && single && i >= 0)
                    for (int o = 0; o < int(s->items.size()); ++o)
                        if (o != k) s->items[std::size_t(o)].state &= ~LVIS_SELECTED;
                if ((it->stateMask & it->state & LVIS_FOCUSED) && i >= 0)
                    for (int o = 0; o < int(s->items.size()); ++o)
                        if (o != k) s->items[std::size_t(o)].state &= ~LVIS_FOCUSED;
            }
            Changed(h, *s);
            return 1;
        }
        case LVM_GETNEXTITEM: {
            if (!s) return -1;
            UINT flags = UINT(lp) & 0xFF;
            // The search starts after the given row, so -1 starts at row 0 and passing each answer
            // back in walks through all matches. With both flags set a row must meet both; with
            // neither the next row is returned.
            for (int k = int(wp) + 1; k < int(s->items.size()); ++k) {
                const Item& item = s->items[std::size_t(k)];
                if ((flags & LVNI_SELECTED) && !(item.state & LVIS_SELECTED)) continue;
                if ((flags & LVNI_FOCUSED) && !(item.state & LVIS_FOCUSED)) continue;
                return k;
            }
            return -1;
        }
        case LVM_GETITEMRECT: {
            auto* r = reinterpret_cast<RECT*>(lp);
            if (!s || !r || wp >= s->items.size()) return 0;
            // The caller puts the wanted part into left, so it has to be read before the rectangle
            // is overwritten. Codes other than LVIR_ICON and LVIR_LABEL get the whole row.
            int code = r->left;
            RECT rr = RowRect(h, *s, int(wp));
            int first = s->columns.empty() ? rr.Width() : s->columns[0].cx;
            int icon = s->small ? s->small->cx + 4 : 0;
            if (code == LVIR_ICON) rr = {rr.left, rr.top, rr.left + icon, rr.bottom};
            else if (code == LVIR_LABEL) rr = {rr.left + icon, rr.top, rr.left + first, rr.bottom};
            *r = rr;
            return 1;
        }
        case LVM_REDRAWITEMS: {
            if (!s || !s->redraw) return 1;
            int a = int(wp), b = int(lp);
            for (int i = std::max(a, 0); i <= b && i < int(s->items.size()); ++i) {
                RECT r = RowRect(h, *s, i);
                InvalidateRect(h, &r, true);
            }
            return 1;
        }
        case WM_GETDLGCODE: {
            // Enter activates the focused row, so the list keeps it; Esc and Tab stay the dialog's.
            const auto* m = reinterpret_cast<const MSG*>(lp);
            LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
            if (m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN) code |= DLGC_WANTALLKEYS;
            return code;
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN: {
            if (GetFocus() != h) SetFocus(h);
            // Setting the focus notifies other windows, whose handlers may destroy this list, so
            // the record is fetched again before it is used.
            if (!(s = ListOf(h))) return 0;
            POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            int row = HitRow(h, *s, p);
            if (row >= 0) SelectRow(h, *s, row, (wp & MK_CONTROL) != 0);
            if (msg == WM_LBUTTONDOWN) {
                // A press on empty space stores -1 and still leads to NM_CLICK with item -1; -2
                // alone means no press. The right button selects the row too but records no press
                // and takes no capture.
                s->pressed = row;
                s->pressPoint = p;
                SetCapture(h);
            }
            return 0;
        }
        case WM_LBUTTONUP: {
            // After a double click the second button-up finds -2, because the second press came as
            // WM_LBUTTONDBLCLK, and so sends no further NM_CLICK. The click reports the row and
            // point of the press, wherever the button was released.
            if (!s || s->pressed == -2) return 0;
            int row = s->pressed;
            POINT p = s->pressPoint;
            s->pressed = -2;
            if (GetCapture() == h) ReleaseCapture();
            SendItemNotify(h, NM_CLICK, row, HitColumn(*s, p.x), p);
            return 0;
        }
        case WM_LBUTTONDBLCLK: {
            if (!s) return 0;
            POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            int row = HitRow(h, *s, p);
            int col = HitColumn(*s, p.x);
            SendItemNotify(h, NM_DBLCLK, row, col, p);
            // The NM_DBLCLK handler may have closed the window, so the list must still exist
            // before the activation is sent. A double click on empty space activates nothing.
            if (row >= 0 && ListOf(h)) SendItemNotify(h, LVN_ITEMACTIVATE, row, col, p);
            return 0;
        }
        case WM_KEYDOWN: {
            if (!s) return 0;
            int count = int(s->items.size());
            int cur = FocusedRow(*s);
            // One row less than fits, so a page step keeps one row of the old page in view; at
            // least 1, so the key still moves in a very low window.
            int page = std::max(1, VisibleRows(h, *s) - 1);
            int next = cur;
            switch (int(wp)) {
                case VK_UP: next = cur - 1; break;
                case VK_DOWN: next = cur + 1; break;
                case VK_HOME: next = 0; break;
                case VK_END: next = count - 1; break;
                case VK_PRIOR: next = cur - page; break;
                case VK_NEXT: next = cur + page; break;
                case VK_RETURN:
                    if (cur >= 0) SendItemNotify(h, LVN_ITEMACTIVATE, cur, 0, {});
                    return 0;
                default: return 0;
            }
            if (count == 0) return 0;
            // Covers the ends and the case without a focused row: cur is then -1, Down leads to 0,
            // and Up gives -2, which is raised to 0.
            next = std::clamp(next, 0, count - 1);
            SelectRow(h, *s, next, false);
            EnsureVisible(h, *s, next);
            return 0;
        }
        case WM_VSCROLL:
        case WM_HSCROLL: {
            if (!s) return 0;
            bool v = msg == WM_VSCROLL;
            SCROLLINFO si;
            GetScrollInfo(h, v ? SB_VERT : SB_HORZ, si);
            int line = v ? 1 : 8;
            int page = std::max<int>(1, int(si.nPage));
            int pos = v ? s->top : s->hscroll;
            switch (int(LOWORD(wp))) {
                case SB_LINEUP: pos -= line; break;
                case SB_LINEDOWN: pos += line; break;
                case SB_PAGEUP: pos -= page; break;
                case SB_PAGEDOWN: pos += page; break;
                case SB_THUMBPOSITION:
                case SB_THUMBTRACK: pos = int(HIWORD(wp)); break;
                case SB_TOP: pos = 0; break;
                case SB_BOTTOM: pos = 1 << 30; break;
                default: return 0;
            }
            // Only the lower limit is applied here. The upper one comes from UpdateScrollBars
            // within Changed: SB_BOTTOM's huge position ends at top 90 for 100 rows with 10
            // visible.
            if (v) s->top = std::max(pos, 0);
            else s->hscroll = std::max(pos, 0);
            PlaceHeader(h, *s);
            Changed(h, *s);
            return 0;
        }
        case WM_MOUSEWHEEL: {
            if (!s) return 0;
            int delta = std::int16_t(HIWORD(wp));
            // Three rows for each full wheel step of 120, and a positive delta scrolls up: from
            // top 10, a delta of 240 gives 10 - 6 = 4. Scrolling past the end is cut back in
            // Changed.
            s->top = std::max(0, s->top - delta / 120 * 3);
            Changed(h, *s);
            return 0;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // The colours of the selection and the focus rectangle depend on the focus, so the
            // rows must be drawn again when it comes or goes.
            if (s && s->redraw) InvalidateRect(h, nullptr, false);
            return 0;
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, ps);
            // With redraw off nothing is drawn, yet BeginPaint and EndPaint still run, since they
            // mark the area as painted and end the stream of WM_PAINT messages.
            if (s && s->redraw) PaintRows(h, dc, *s, ps.rcPaint);
            EndPaint(h, ps);
            return 0;
        }
        default: return DefWindowProc(h, msg, wp, lp);
    }
}

}  // namespace

// Registers both classes together, since each list view creates a header child in its WM_CREATE.
// Must run before the first list view is created.
void RegisterListViewClass() {
    WNDCLASS c;
    c.lpszClassName = WC_LISTVIEW;
    c.lpfnWndProc = ListProc;
    // Without this style a double click would arrive as two plain presses, and neither NM_DBLCLK
    // nor activation by mouse would be sent.
    c.style = CS_DBLCLKS;
    c.background = gdi::clWindow;
    RegisterClass(c);
    WNDCLASS hd;
    hd.lpszClassName = WC_HEADER;
    hd.lpfnWndProc = HeaderProc;
    hd.style = CS_HREDRAW | CS_VREDRAW;
    RegisterClass(hd);
}

}  // namespace ui::win
