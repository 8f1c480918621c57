// Window classes, handles, the window tree, geometry, non-client defaults, window scroll bars and the
// default window procedure (platform/docs/gui-layer.md §1.3, §2.9, §4.2).
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

#include "platform/base/text.h"
#include "platform/win/messages.h"
#include "platform/win/native/scrollbar.h"
#include "platform/win/win_internal.h"

namespace ui::win {
namespace detail {

namespace {
// Sole owner of the window system's state. It is null until InstallState and again after
// RemoveState, so helpers that may run outside that span test it first, while S() asserts that it
// is set.
std::unique_ptr<State> g_state;

// Folds A to Z only and leaves other bytes, such as those of UTF-8 sequences, as they are. Class
// names are looked up through this, which makes them case-insensitive for ASCII.
std::string Lower(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}
}  // namespace

State& S() {
    assert(g_state && "the window system is not initialised");
    return *g_state;
}
bool HasState() { return g_state != nullptr; }
void InstallState(std::unique_ptr<State> s) { g_state = std::move(s); }
// Moving out of g_state leaves it null, so HasState() already answers false while the caller still
// holds, or is destroying, the returned state.
std::unique_ptr<State> RemoveState() { return std::move(g_state); }

// Turns a handle into its window, or null when the handle is zero, unknown or already destroyed.
// The pointer is good only until the window leaves the map. A sent message can run a handler that
// destroys the window, which is why callers look the handle up again after SendDirect.
Window* W(HWND h) {
    if (!g_state || h == 0) return nullptr;
    auto it = g_state->windows.find(h);
    return it == g_state->windows.end() ? nullptr : it->second.get();
}

bool OnGuiThread() { return g_state && std::this_thread::get_id() == g_state->guiThread; }
void AssertGui() { assert(OnGuiThread() && "window system called off the GUI thread"); }

// Climbs parent links until it meets a window that is not a child. Owner links are not followed,
// so an owned dialog is its own root. An unknown handle gives 0.
HWND Root(HWND h) {
    Window* w = W(h);
    while (w && w->Child()) {
        Window* p = W(w->parent);
        if (!p) break;
        w = p;
    }
    return w ? w->h : 0;
}

// A window counts as visible only when its own WS_VISIBLE bit and those of its ancestors up to the
// top-level are set. A chain that breaks off before a top-level counts as not visible.
bool Visible(const Window& w) {
    const Window* c = &w;
    while (c) {
        if (!(c->style & WS_VISIBLE)) return false;
        if (!c->Child()) return true;
        c = W(c->parent);
    }
    return false;
}

// One disabled ancestor disables the whole branch. Unlike Visible, a chain that breaks off counts
// as enabled. IsWindowEnabled below looks at the window's own bit alone.
bool Enabled(const Window& w) {
    const Window* c = &w;
    while (c) {
        if (c->style & WS_DISABLED) return false;
        if (!c->Child()) return true;
        c = W(c->parent);
    }
    return true;
}

// w.rect is in the parent's client coordinates (screen coordinates for a top-level), while
// w.client is relative to the window's own top left corner. With rect.left 10 and client.left 4
// the client area starts at 14 in the parent.
RECT ClientInParent(const Window& w) {
    return {w.rect.left + w.client.left, w.rect.top + w.client.top, w.rect.left + w.client.right,
            w.rect.top + w.client.bottom};
}

// A top-level's buffer covers the whole window with its frame, so its origin is (0, 0). A child
// adds its rect to the parent's client origin, and the two functions call each other up the tree.
// With a top-level client at (4, 23), a child at (10, 10) starts at (14, 33) in the buffer. A
// child must have a live parent here.
POINT WindowOriginInBuffer(const Window& w) {
    if (!w.Child()) return {0, 0};
    const Window* p = W(w.parent);
    POINT po = ClientOriginInBuffer(*p);
    return {po.x + w.rect.left, po.y + w.rect.top};
}

POINT ClientOriginInBuffer(const Window& w) {
    POINT o = WindowOriginInBuffer(w);
    return {o.x + w.client.left, o.y + w.client.top};
}

// The buffer's origin is the root window's top left corner on the screen, so adding the root's
// rect turns buffer coordinates into screen coordinates.
POINT ClientOriginOnScreen(const Window& w) {
    POINT b = ClientOriginInBuffer(w);
    const Window* r = W(Root(w.h));
    return {r->rect.left + b.x, r->rect.top + b.y};
}

namespace {

// The frame thickness and the caption band of the non-client defaults (§2.9).
struct Insets {
    int frame = 0;    // border, dialog or sizing frame
    int edge = 0;     // client or static edge
    int caption = 0;
    int menu = 0;     // the menu bar under the caption
    bool vscroll = false, hscroll = false;
};

// Measures the non-client layers from the style bits alone. The frame kinds exclude one another
// with the thickest first, while the client and static edges add up to 3 when both are set.
// DefaultClient, the hit test and the painting all take their numbers from here, so they agree on
// where each layer lies.
Insets InsetsOf(const Window& w) {
    Insets in;
    if (w.style & WS_THICKFRAME) in.frame = 4;
    else if ((w.style & WS_DLGFRAME) || (w.exStyle & WS_EX_DLGMODALFRAME)) in.frame = 3;
    else if (w.style & WS_BORDER) in.frame = 1;
    if (w.exStyle & WS_EX_CLIENTEDGE) in.edge += 2;
    if (w.exStyle & WS_EX_STATICEDGE) in.edge += 1;
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so the test must compare against the full
    // mask. A plain bordered window would otherwise get a caption.
    if ((w.style & WS_CAPTION) == WS_CAPTION) in.caption = (w.exStyle & WS_EX_TOOLWINDOW) ? 16 : 19;
    // The bar is asked for its height at the width left inside the frame, so resizing the window
    // can change it. The clamps keep a window narrower than its frame from asking with a negative
    // width and keep the height from going below zero.
    if (w.menuBar && !w.Child()) in.menu = std::max(0, w.menuBar->Height(std::max(0, w.Width() - 2 * in.frame)));
    in.vscroll = (w.style & WS_VSCROLL) != 0;
    in.hscroll = (w.style & WS_HSCROLL) != 0;
    return in;
}

// Shrinks a window rectangle to its client area. A sizing frame with a caption and no edges moves
// the top by 4 + 19 = 23 and the sides by 4; with a vertical bar, a window 200 wide keeps 200 - 8
// - 17 = 175. A window too small for its layers gets an empty client area, not an inverted one.
RECT DefaultClient(const Window& w, RECT r) {
    Insets in = InsetsOf(w);
    int b = in.frame + in.edge;
    r.left += b;
    r.right -= b;
    r.top += b + in.caption + in.menu;
    r.bottom -= b;
    if (in.vscroll) r.right -= 17;
    if (in.hscroll) r.bottom -= 17;
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// The bar rectangles in window coordinates (empty when the style has no such bar).
RECT VBarRect(const Window& w) {
    if (!(w.style & WS_VSCROLL)) return {};
    // The bar is placed against the stored client rectangle and not against the frame, so it stays
    // beside the client area even when a window answers WM_NCCALCSIZE itself.
    return {w.client.right, w.client.top, w.client.right + 17, w.client.bottom};
}
RECT HBarRect(const Window& w) {
    if (!(w.style & WS_HSCROLL)) return {};
    return {w.client.left, w.client.bottom, w.client.right, w.client.bottom + 17};
}

// The right and bottom edges are outside, so a point on the line between two adjoining rectangles
// belongs to just one of them.
bool In(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Works from the inside out in window coordinates, and the first match wins: client area, scroll
// bars, caption, menu bar, then the sizing frame. What is left over is plain border.
int DefaultHitTest(const Window& w, POINT screen) {
    RECT wr;
    GetWindowRect(w.h, wr);
    int x = screen.x - wr.left, y = screen.y - wr.top;
    if (!In({0, 0, w.Width(), w.Height()}, x, y)) return HTNOWHERE;
    if (In(w.client, x, y)) return HTCLIENT;
    if (In(VBarRect(w), x, y)) return HTVSCROLL;
    if (In(HBarRect(w), x, y)) return HTHSCROLL;
    Insets in = InsetsOf(w);
    if (in.caption && y >= in.frame && y < in.frame + in.caption && x >= in.frame && x < w.Width() - in.frame) {
        // These are the same numbers PaintNonClient draws the button with, and the two must change
        // together. For a window 200 wide with frame 4 and caption 19, both give x from 178 to 194
        // and y from 6 to 20.
        RECT close{w.Width() - in.frame - 2 - (in.caption - 3), in.frame + 2, w.Width() - in.frame - 2,
                   in.frame + in.caption - 3};
        if ((w.style & WS_SYSMENU) && In(close, x, y)) return HTCLOSE;
        return HTCAPTION;
    }
    if (in.menu && y >= in.frame + in.caption && y < in.frame + in.caption + in.menu && x >= in.frame &&
        x < w.Width() - in.frame)
        return HTMENU;
    if (w.style & WS_THICKFRAME) {
        // The corner zones reach 16 pixels along the frame, far beyond its thickness, so that they
        // are easy to grab. In a 200 by 100 window with frame 4, (2, 10) is top left while (2, 50)
        // is left. Corners are tested before sides because a corner point passes a side test too.
        const int corner = 16;
        bool left = x < in.frame, right = x >= w.Width() - in.frame;
        bool top = y < in.frame, bottom = y >= w.Height() - in.frame;
        bool nearLeft = x < corner, nearRight = x >= w.Width() - corner;
        bool nearTop = y < corner, nearBottom = y >= w.Height() - corner;
        if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
        if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
        if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
        if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
        if (top) return HTTOP;
        if (bottom) return HTBOTTOM;
    }
    // Reached by the thin borders, the edges around the client area and the square between two
    // scroll bars.
    return HTBORDER;
}

}  // namespace

// Paints from the outside in, with r shrinking past each layer in the order frame, caption, menu
// bar, edges. DefaultClient removes the same amounts, so what remains at the end is the client
// area with its scroll bars. The caller clips the client area out first.
void PaintNonClient(Window& w, HDC dc) {
    Insets in = InsetsOf(w);
    RECT r{0, 0, w.Width(), w.Height()};
    if (in.frame == 1) {
        gdi::FrameRect(dc, r, gdi::HBRUSH(gdi::COLOR_WINDOWFRAME + 1));
        r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    } else if (in.frame >= 3) {
        gdi::DrawEdge(dc, r, gdi::EDGE_RAISED, gdi::BF_RECT | gdi::BF_ADJUST);
        // The raised edge takes two pixels, and BF_ADJUST has already moved r past them. The rest
        // of the frame is filled with one-pixel rings: one for frame 3, two for frame 4.
        for (int i = 2; i < in.frame; ++i) {
            gdi::FrameRect(dc, r, gdi::HBRUSH(gdi::COLOR_BTNFACE + 1));
            r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        }
    }
    if (in.caption) {
        bool active = S().active == w.h;
        // The last row of the caption band is kept for a separating line in the face colour, so a
        // caption of 19 is painted 18 high.
        RECT cap{r.left, r.top, r.right, r.top + in.caption - 1};
        // A system colour passed as a brush is its index plus one, as on the platform, since zero
        // would mean no brush.
        gdi::FillRect(dc, cap, gdi::HBRUSH((active ? gdi::COLOR_ACTIVECAPTION : gdi::COLOR_INACTIVECAPTION) + 1));
        RECT line{r.left, cap.bottom, r.right, cap.bottom + 1};
        gdi::FillRect(dc, line, gdi::HBRUSH(gdi::COLOR_BTNFACE + 1));
        gdi::LOGFONT lf;
        lf.lfFaceName = "Tahoma";
        lf.lfHeight = -11;
        lf.lfWeight = 700;
        gdi::HFONT font = gdi::CreateFontIndirect(lf);
        gdi::HGDIOBJ old = gdi::SelectObject(dc, font);
        gdi::SetBkMode(dc, gdi::TRANSPARENT);
        gdi::SetTextColor(dc, gdi::ColorToRGB(active ? gdi::clCaptionText : gdi::clInactiveCaptionText));
        // Room for the close button is kept free even when the title is long, so the text ends in
        // an ellipsis before it reaches the button.
        int buttons = (w.style & WS_SYSMENU) ? in.caption : 0;
        RECT text{cap.left + 3, cap.top, cap.right - 2 - buttons, cap.bottom};
        gdi::DrawText(dc, w.text, -1, text,
                      gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_END_ELLIPSIS | gdi::DT_NOPREFIX);
        // The font must be selected out of the DC before it is deleted.
        gdi::SelectObject(dc, old);
        gdi::DeleteObject(font);
        if (w.style & WS_SYSMENU) {
            RECT close{cap.right - 2 - (in.caption - 3), cap.top + 2, cap.right - 2, cap.bottom - 2};
            gdi::DrawFrameControl(dc, close, gdi::DFC_CAPTION, gdi::DFCS_CAPTIONCLOSE);
        }
        r.top += in.caption;
    }
    if (in.menu) {
        RECT bar{r.left, r.top, r.right, r.top + in.menu};
        // The menu bar paints under a clip limited to its own band. Restoring the DC afterwards
        // drops that clip and other DC settings its Paint changed, so the edges and scroll bars
        // below are drawn unclipped.
        int saved = gdi::SaveDC(dc);
        gdi::IntersectClipRect(dc, bar.left, bar.top, bar.right, bar.bottom);
        w.menuBar->Paint(w.h, dc, bar);
        gdi::RestoreDC(dc, saved);
        r.top += in.menu;
    }
    // With both styles the one-pixel static edge lies outside the two-pixel client edge, together
    // the 3 pixels that InsetsOf counts.
    if ((w.exStyle & WS_EX_CLIENTEDGE) && (w.exStyle & WS_EX_STATICEDGE)) {
        gdi::DrawEdge(dc, r, gdi::BDR_SUNKENOUTER, gdi::BF_RECT | gdi::BF_ADJUST);
        gdi::DrawEdge(dc, r, gdi::EDGE_SUNKEN, gdi::BF_RECT | gdi::BF_ADJUST);
    } else if (w.exStyle & WS_EX_CLIENTEDGE) {
        gdi::DrawEdge(dc, r, gdi::EDGE_SUNKEN, gdi::BF_RECT | gdi::BF_ADJUST);
    } else if (w.exStyle & WS_EX_STATICEDGE) {
        gdi::DrawEdge(dc, r, gdi::BDR_SUNKENOUTER, gdi::BF_RECT | gdi::BF_ADJUST);
    }
    if (in.vscroll) native::PaintScrollBar(dc, w.h, SB_VERT, VBarRect(w));
    if (in.hscroll) native::PaintScrollBar(dc, w.h, SB_HORZ, HBarRect(w));
    // Neither bar covers the square where they meet, so it is filled here to keep old pixels from
    // showing.
    if (in.vscroll && in.hscroll) {
        RECT corner{w.client.right, w.client.bottom, w.client.right + 17, w.client.bottom + 17};
        gdi::FillRect(dc, corner, gdi::HBRUSH(gdi::COLOR_BTNFACE + 1));
    }
}

// Lets the window procedure choose the client area. The rectangle travels in the coordinates of
// w.rect and comes back in them, then is made relative to the window's corner. w.rect must
// therefore hold the new position before this is called.
void RecalcClient(Window& w) {
    NCCALCSIZE_PARAMS p;
    p.rgrc[0] = w.rect;
    SendDirect(w.h, WM_NCCALCSIZE, 0, LPARAM(&p));
    RECT c = p.rgrc[0];
    w.client = {c.left - w.rect.left, c.top - w.rect.top, c.right - w.rect.left, c.bottom - w.rect.top};
}

RECT WindowBarRect(const Window& w, int bar) { return bar == SB_VERT ? VBarRect(w) : bar == SB_HORZ ? HBarRect(w) : RECT{}; }

int HitTest(HWND h, POINT screen) {
    // Both coordinates are packed into 16 bits and read back as signed values, so points left of
    // or above the primary screen keep their sign. Values outside -32768 to 32767 do not survive.
    return int(SendDirect(h, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)));
}

namespace {
// Goes down into the topmost visible child that contains the point and does not try the siblings
// below it. An excluded window takes its whole subtree out of the search. Where no child matches,
// the window itself is the answer.
HWND DeepestIn(HWND h, POINT screen, const std::vector<HWND>& excluded) {
    Window* w = W(h);
    POINT o = ClientOriginOnScreen(*w);
    // Children from the top of the z-order down.
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
        Window* c = W(*it);
        if (!c || !(c->style & WS_VISIBLE)) continue;
        if (std::find(excluded.begin(), excluded.end(), c->h) != excluded.end()) continue;
        RECT cr = ClientInParent(*w);
        (void)cr;
        int x = screen.x - o.x, y = screen.y - o.y;
        if (!In(c->rect, x, y)) continue;
        // A point in the child's non-client area belongs to the child too; only the client area holds
        // grandchildren.
        return DeepestIn(c->h, screen, excluded);
    }
    return h;
}
}  // namespace

// Asks the deepest window with WM_NCHITTEST whether it wants the point. If it answers
// HTTRANSPARENT it is excluded and the search starts over, so a see-through label over a button
// gives the label in the first round and the button in the second. The answer of top itself is
// final, and after 64 rounds top is returned.
HWND DeepestAt(HWND top, POINT screen) {
    std::vector<HWND> excluded;
    for (int i = 0; i < 64; ++i) {
        HWND h = DeepestIn(top, screen, excluded);
        int hit = HitTest(h, screen);
        if (hit != HTTRANSPARENT || h == top) return h;
        excluded.push_back(h);
    }
    return top;
}

}  // namespace detail

using namespace detail;

// ---- classes ---------------------------------------------------------------------------------------

bool RegisterClass(const WNDCLASS& cls) {
    AssertGui();
    std::string key = detail::Lower(cls.lpszClassName);
    // Refuses an empty name, a missing procedure and a name already registered in another
    // spelling. The class itself keeps the spelling it was registered with.
    if (key.empty() || !cls.lpfnWndProc || S().classes.count(key)) return false;
    S().classes[key] = cls;
    return true;
}

bool GetClassInfo(const std::string& name, WNDCLASS& out) {
    auto it = S().classes.find(detail::Lower(name));
    if (it == S().classes.end()) return false;
    out = it->second;
    return true;
}

// Refuses while a window of the class is alive, and also answers false for a class that was not
// registered.
bool UnregisterClass(const std::string& name) {
    std::string key = detail::Lower(name);
    for (auto& [h, w] : S().windows)
        if (detail::Lower(w->className) == key) return false;
    return S().classes.erase(key) > 0;
}

std::string GetClassName(HWND h) {
    Window* w = W(h);
    return w ? w->className : std::string();
}

// ---- windows ---------------------------------------------------------------------------------------

HWND CreateWindowEx(DWORD exStyle, const std::string& className, const std::string& name, DWORD style, int x,
                    int y, int width, int height, HWND parent, int id, void* param) {
    // Creation sends WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE and WM_MOVE in that order and
    // then shows the window if asked. A handler may destroy the window at any of these steps, so
    // the handle is looked up again after them and 0 is returned once it is gone.
    AssertGui();
    State& s = S();
    auto cit = s.classes.find(detail::Lower(className));
    if (cit == s.classes.end()) return 0;
    // A child cannot exist without a live parent. For a top-level, parent only names the owner,
    // and an unknown handle simply leaves it without one.
    if ((style & WS_CHILD) && !W(parent)) return 0;
    auto owned = std::make_unique<Window>();
    Window& w = *owned;
    // Handles count upwards and are not handed out again after a window dies, so a stale handle
    // finds nothing instead of a newer window.
    w.h = s.nextHandle++;
    // The window takes its own copy of the class data. Replacing its procedure later through
    // SetWindowLongPtr does not touch the class or other windows of it.
    w.className = cit->second.lpszClassName;
    w.classStyle = cit->second.style;
    w.cursor = cit->second.cursor;
    w.background = cit->second.background;
    w.proc = cit->second.lpfnWndProc;
    // WS_VISIBLE is held back until the end. If it were set here, ShowWindow would take the window
    // for already shown and skip WM_SHOWWINDOW, the first invalidation and the host window.
    w.style = style & ~WS_VISIBLE;
    w.exStyle = exStyle;
    w.id = id;
    w.rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
    w.client = {0, 0, w.rect.Width(), w.rect.Height()};
    if (style & WS_CHILD) {
        w.parent = parent;
        // The child and top-level lists run from bottom to top, so a new window at the end is the
        // topmost.
        W(parent)->children.push_back(w.h);
    } else {
        // A child passed as owner is replaced by its top-level, so ownership links run between
        // top-levels only.
        w.owner = parent ? Root(parent) : 0;
        s.topLevels.push_back(w.h);
        // The back buffer comes with the first DC, flush or look at it (TopBuffer): a window the program
        // creates at its start and shows later, or never, costs no buffer of its size until then.
    }
    HWND h = w.h;
    {
        // The lock is for IsWindow, which may be called from other threads; GUI thread lookups
        // through W take none. Its scope ends before the first message, because a handler that
        // creates another window takes it again.
        std::lock_guard lock(s.windowsMutex);
        s.windows.emplace(h, std::move(owned));
    }
    // The structure carries the caller's own arguments: the style still has WS_VISIBLE and the
    // size is not clamped.
    CREATESTRUCT cs;
    cs.lpCreateParams = param;
    cs.hwndParent = parent;
    cs.id = id;
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.style = style;
    cs.dwExStyle = exStyle;
    cs.name = name;
    cs.className = className;
    // A zero answer refuses the window. The default procedure answers 1 and stores the name as the
    // window text, so a procedure that does not pass this message on starts with an empty text.
    if (!SendDirect(h, WM_NCCREATE, 0, LPARAM(&cs))) {
        DestroyWindow(h);
        return 0;
    }
    if (!W(h)) return 0;
    RecalcClient(*W(h));
    if (SendDirect(h, WM_CREATE, 0, LPARAM(&cs)) == -1) {
        DestroyWindow(h);
        return 0;
    }
    if (!W(h)) return 0;
    Window* pw = W(h);
    // SetWindowPos reports only changes, so the starting size and position are sent explicitly.
    // Handlers can rely on one WM_SIZE and one WM_MOVE after WM_CREATE.
    SendDirect(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(pw->client.Width(), pw->client.Height()));
    if ((pw = W(h)) == nullptr) return 0;
    RECT cp = ClientInParent(*pw);
    SendDirect(h, WM_MOVE, 0, MAKELPARAM(cp.left, cp.top));
    if (W(h) && (style & WS_VISIBLE)) ShowWindow(h, SW_SHOW);
    return W(h) ? h : 0;
}

namespace {
// Lists children before their parent, so the same list serves both directions. For P with children
// A and B, and A1 inside A, it gives A1, A, B, P; read backwards it starts at P.
void CollectPostOrder(HWND h, std::vector<HWND>& out) {
    Window* w = W(h);
    if (!w) return;
    for (HWND c : std::vector<HWND>(w->children)) CollectPostOrder(c, out);
    out.push_back(h);
}
}  // namespace

// Answers false for an unknown window and for one already being destroyed, so a nested call from a
// WM_DESTROY handler does nothing.
bool DestroyWindow(HWND h) {
    AssertGui();
    State& s = S();
    Window* w = W(h);
    if (!w || w->destroying) return false;
    // Owned top-levels go first.
    if (!w->Child())
        for (HWND t : std::vector<HWND>(s.topLevels))
            if (Window* o = W(t); o && o->owner == h) DestroyWindow(t);
    w = W(h);
    // A handler of an owned window may have destroyed this one already, which counts as success.
    if (!w) return true;
    // Hiding through SetWindowPos while the window is still whole repaints what it covered, hides
    // the host window and hands the activation on.
    if (w->style & WS_VISIBLE)
        SetWindowPos(h, 0, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    std::vector<HWND> all;
    CollectPostOrder(h, all);
    // The whole tree is marked before the first message goes out. A handler that destroys one of
    // its children then gets false, and the list stays valid until the loop below erases the
    // windows.
    for (HWND x : all)
        if (Window* xw = W(x)) xw->destroying = true;
    if (s.capture && std::find(all.begin(), all.end(), s.capture) != all.end()) ReleaseCapture();
    if (s.focus && std::find(all.begin(), all.end(), s.focus) != all.end()) {
        HWND f = s.focus;
        // The focus is cleared before WM_KILLFOCUS is sent, so a handler that asks for the focus
        // no longer finds the dying window.
        s.focus = 0;
        SendDirect(f, WM_KILLFOCUS, 0, 0);
    }
    // WM_DESTROY from the window down, WM_NCDESTROY from the children up.
    for (auto it = all.rbegin(); it != all.rend(); ++it) SendDirect(*it, WM_DESTROY, 0, 0);
    for (HWND x : all) SendDirect(x, WM_NCDESTROY, 0, 0);
    w = W(h);
    // Only the root of the destroyed tree is unlinked. The descendants' entries sit in the child
    // lists of windows that are erased below.
    if (w && w->Child()) {
        if (Window* p = W(w->parent)) std::erase(p->children, h);
    } else {
        std::erase(s.topLevels, h);
    }
    bool wasActive = false;
    for (HWND x : all) {
        Window* xw = W(x);
        if (!xw) continue;
        if (xw->hostCreated && s.host) s.host->DestroyWindow(x);
        if (s.active == x) {
            s.active = 0;
            wasActive = true;
        }
        // Each remaining place in the state that may hold the handle is cleared before the window
        // is erased, so later input or caret handling does not start from a dead handle.
        if (s.lastActive == x) s.lastActive = 0;
        if (s.appWindow == x) s.appWindow = 0;
        if (s.under == x) s.under = 0;
        if (s.leaveTrack == x) s.leaveTrack = 0;
        if (s.caret.h == x) s.caret = Caret{};
        if (s.lastPressWindow == x) s.lastPressWindow = 0;
        ForgetWindow(x);
        ForgetWindowDCs(x);
        std::lock_guard lock(s.windowsMutex);
        s.windows.erase(x);
    }
    // Usually the hide above has already passed the activation on. This covers a window that was
    // still active, for example because no other managed window was visible then. Disabled windows
    // are passed over.
    if (wasActive) {
        // The topmost remaining visible managed top-level takes the activation.
        for (auto it = s.topLevels.rbegin(); it != s.topLevels.rend(); ++it) {
            Window* t = W(*it);
            if (t && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED)) {
                SetActiveWindow(t->h);
                break;
            }
        }
    }
    Rearm();
    return true;
}

// May be called from any thread. The GUI thread reads the map directly, while other threads take
// the lock that guards inserting and erasing. For them the answer can be out of date as soon as it
// is returned.
bool IsWindow(HWND h) {
    if (!HasState() || h == 0) return false;
    if (OnGuiThread()) return W(h) != nullptr;
    std::lock_guard lock(S().windowsMutex);
    return S().windows.count(h) > 0;
}

// True for a descendant at any depth, not for the window itself. The climb stops at a top-level,
// so an owned window is not a child of its owner.
bool IsChild(HWND parent, HWND h) {
    Window* w = W(h);
    while (w && w->Child()) {
        if (w->parent == parent) return true;
        w = W(w->parent);
    }
    return false;
}

HWND GetParent(HWND h) {
    Window* w = W(h);
    if (!w) return 0;
    return w->Child() ? w->parent : w->owner;
}

HWND GetAncestorRoot(HWND h) { return Root(h); }

HWND GetWindowOwner(HWND h) {
    Window* w = W(h);
    return w && !w->Child() ? w->owner : 0;
}

HWND SetParent(HWND h, HWND newParent) {
    AssertGui();
    Window* w = W(h);
    if (!w || !w->Child()) return 0;
    Window* np = W(newParent);
    // A window cannot move under itself or its own descendant: that would close a ring of parent
    // links, and Root would never reach an end.
    if (!np || np == w || IsChild(h, newParent)) return 0;
    HWND old = w->parent;
    bool vis = (w->style & WS_VISIBLE) != 0;
    // The old place is invalidated while the window is still linked to its old parent. The rect is
    // kept, so the same numbers now count from the new parent's client corner.
    if (vis && Visible(*w)) InvalidateInParent(*w, w->rect);
    if (Window* op = W(old)) std::erase(op->children, h);
    w->parent = newParent;
    np->children.push_back(h);
    if (vis) {
        RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
    return old;
}

// Returns a copy with the topmost window first, the reverse of the stored order. The caller may
// change or destroy windows while walking it.
std::vector<HWND> GetChildren(HWND h) {
    Window* w = W(h);
    if (!w) return {};
    return std::vector<HWND>(w->children.rbegin(), w->children.rend());
}

std::vector<HWND> GetTopLevels() {
    return std::vector<HWND>(S().topLevels.rbegin(), S().topLevels.rend());
}

LONG_PTR GetWindowLongPtr(HWND h, int index) {
    Window* w = W(h);
    if (!w) return 0;
    switch (index) {
        case GWLP_WNDPROC: return LONG_PTR(w->proc);
        case GWLP_USERDATA: return w->userData;
        // The style goes through a signed 32-bit value, so a style with the top bit set, such as
        // WS_POPUP, comes back negative.
        case GWL_STYLE: return LONG_PTR(std::int32_t(w->style));
        case GWL_EXSTYLE: return LONG_PTR(w->exStyle);
        case GWLP_ID: return w->id;
        case GWLP_HWNDPARENT: return LONG_PTR(w->Child() ? w->parent : w->owner);
        default: return 0;
    }
}

// Returns the previous value. Zero is also the answer for an unknown window or index, so it does
// not by itself tell a failure.
LONG_PTR SetWindowLongPtr(HWND h, int index, LONG_PTR value) {
    AssertGui();
    Window* w = W(h);
    if (!w) return 0;
    LONG_PTR old = GetWindowLongPtr(h, index);
    switch (index) {
        case GWLP_WNDPROC:
            if (value) w->proc = reinterpret_cast<WNDPROC>(value);
            break;
        case GWLP_USERDATA: w->userData = value; break;
        // Only the bits change here. The client area follows when something recalculates it, such
        // as SetWindowPos with SWP_FRAMECHANGED, and changing WS_DISABLED this way sends no
        // WM_ENABLE.
        case GWL_STYLE: {
            // Visibility and the child bit change only through ShowWindow and SetParent.
            DWORD keep = w->style & (WS_VISIBLE | WS_CHILD);
            w->style = (DWORD(value) & ~(WS_VISIBLE | WS_CHILD)) | keep;
            break;
        }
        case GWL_EXSTYLE: w->exStyle = DWORD(value); break;
        case GWLP_ID: w->id = int(value); break;
        case GWLP_HWNDPARENT:
            if (!w->Child()) w->owner = Root(HWND(value));
            break;
        default: return 0;
    }
    return old;
}

LRESULT CallWindowProc(WNDPROC proc, HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (!proc) return 0;
    return proc(h, msg, wp, lp);
}

bool SetProp(HWND h, const std::string& name, LONG_PTR value) {
    Window* w = W(h);
    if (!w) return false;
    w->props[name] = value;
    return true;
}

// Zero stands both for a missing property and for a stored zero. A caller that must tell them
// apart needs another value.
LONG_PTR GetProp(HWND h, const std::string& name) {
    Window* w = W(h);
    if (!w) return 0;
    auto it = w->props.find(name);
    return it == w->props.end() ? 0 : it->second;
}

LONG_PTR RemoveProp(HWND h, const std::string& name) {
    Window* w = W(h);
    if (!w) return 0;
    auto it = w->props.find(name);
    if (it == w->props.end()) return 0;
    LONG_PTR v = it->second;
    w->props.erase(it);
    return v;
}

bool SetWindowText(HWND h, const std::string& text) {
    return SendMessage(h, WM_SETTEXT, 0, LPARAM(text.c_str())) != 0;
}

std::string GetWindowText(HWND h) {
    LRESULT n = SendMessage(h, WM_GETTEXTLENGTH, 0, 0);
    if (n <= 0) return {};
    // One byte more than the length is needed for the terminator. For "Save" the length is 4, the
    // buffer 5, and WM_GETTEXT copies 4 and reports 4. Cutting back to the reported count drops
    // the terminator and copes with a procedure that delivers less than it announced.
    std::string buf(std::size_t(n) + 1, '\0');
    LRESULT got = SendMessage(h, WM_GETTEXT, WPARAM(buf.size()), LPARAM(buf.data()));
    buf.resize(std::size_t(std::max<LRESULT>(got, 0)));
    return buf;
}

void SetHostFrame(HWND h, HostFrame frame) {
    if (Window* w = W(h)) w->frame = frame;
}

// ---- geometry --------------------------------------------------------------------------------------

bool GetWindowRect(HWND h, RECT& r) {
    Window* w = W(h);
    if (!w) return false;
    if (!w->Child()) {
        r = w->rect;
        return true;
    }
    Window* p = W(w->parent);
    POINT o = ClientOriginOnScreen(*p);
    r = {o.x + w->rect.left, o.y + w->rect.top, o.x + w->rect.right, o.y + w->rect.bottom};
    return true;
}

bool GetClientRect(HWND h, RECT& r) {
    Window* w = W(h);
    if (!w) return false;
    r = {0, 0, w->client.Width(), w->client.Height()};
    return true;
}

bool ClientToScreen(HWND h, POINT& p) {
    Window* w = W(h);
    if (!w) return false;
    POINT o = ClientOriginOnScreen(*w);
    p.x += o.x;
    p.y += o.y;
    return true;
}

bool ScreenToClient(HWND h, POINT& p) {
    Window* w = W(h);
    if (!w) return false;
    POINT o = ClientOriginOnScreen(*w);
    p.x -= o.x;
    p.y -= o.y;
    return true;
}

// A zero handle stands for the screen. From a client origin at (100, 50) to one at (30, 20) each
// point gains (70, 30). If either window is unknown, the points stay untouched and 0 is returned,
// which is also the answer for a zero offset.
int MapWindowPoints(HWND from, HWND to, POINT* points, int count) {
    POINT a{0, 0}, b{0, 0};
    if (from && !ClientToScreen(from, a)) return 0;
    if (to && !ClientToScreen(to, b)) return 0;
    int dx = a.x - b.x, dy = a.y - b.y;
    for (int i = 0; i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // The cast to 16 bits keeps a negative dx from filling the upper half: dx -1 and dy 2 give
    // 0x0002FFFF.
    return int(std::uint32_t(std::uint16_t(dx)) | (std::uint32_t(std::uint16_t(dy)) << 16));
}

namespace {
// Returns the live list in which the window itself stands, from bottom to top, so edits by the
// caller change the z-order directly. A child needs a live parent.
std::vector<HWND>& Siblings(Window& w) { return w.Child() ? W(w.parent)->children : S().topLevels; }

// A kind set through SetHostKind wins. Otherwise only a popup without a dialog or sizing frame is
// an overlay; a popup with a caption has the WS_DLGFRAME bit and is managed. The host receives the
// kind when its window is created, so it should be chosen before the first show.
HostKind KindOf(const Window& w) {
    auto it = w.props.find("kv.hostkind");
    if (it != w.props.end()) return it->second ? HostKind::Overlay : HostKind::Managed;
    if (!(w.style & WS_POPUP)) return HostKind::Managed;
    if ((w.style & WS_DLGFRAME) || (w.style & WS_THICKFRAME)) return HostKind::Managed;
    return HostKind::Overlay;
}

// The part of the buffer the host should display, in window coordinates. A frame drawn by this
// layer and an overlay need the whole window.
RECT ShownPart(const Window& w) {
    if (w.frame == HostFrame::Drawn || KindOf(w) == HostKind::Overlay) return {0, 0, w.Width(), w.Height()};
    // A native frame shows the client area and the layer-drawn menu bar above it.
    RECT shown = w.client;
    RECT bar;
    if (GetMenuBarRect(w.h, bar)) shown.top = std::min(shown.top, bar.top);
    return shown;
}

// The host window is made once, when the window is first shown. Without a host nothing happens and
// hostCreated stays false, which keeps later geometry and title changes from being sent.
void EnsureHostWindow(Window& w) {
    State& s = S();
    if (w.hostCreated || !s.host) return;
    HostWindowSpec spec;
    spec.hwnd = w.h;
    spec.kind = KindOf(w);
    spec.frame = w.frame;
    spec.owner = w.owner;
    spec.windowRect = w.rect;
    spec.shown = ShownPart(w);
    spec.title = w.text;
    s.host->CreateWindow(spec);
    w.hostCreated = true;
}

// Marks the frame and the full client area of the window and goes down through its visible
// children. A hidden child is skipped with its subtree, since showing it later invalidates it in
// full.
void InvalidateAll(Window& w) {
    w.frameDirty = true;
    gdi::Region all(RECT{0, 0, w.client.Width(), w.client.Height()});
    InvalidateClient(w, all, true, true);
    for (HWND c : w.children)
        if (Window* cw = W(c); cw && (cw->style & WS_VISIBLE)) InvalidateAll(*cw);
}
}  // namespace

namespace {
// The kind of a WM_SIZE: a maximized or minimized window is told from a restored one, as size handlers
// expect.
WPARAM SizeKind(const Window& w) {
    return (w.style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : (w.style & WS_MINIMIZE) ? SIZE_MINIMIZED : SIZE_RESTORED;
}
}  // namespace

bool IsOverlay(HWND h) {
    Window* w = W(h);
    return w && !w->Child() && KindOf(*w) == HostKind::Overlay;
}

void SetHostKind(HWND h, HostKind kind) {
    if (Window* w = W(h)) w->props["kv.hostkind"] = kind == HostKind::Overlay ? 1 : 0;
}

// The common path for moving, sizing, stacking, showing and hiding. The order is
// WM_WINDOWPOSCHANGING, hide, z-order, geometry, frame change, show, WM_WINDOWPOSCHANGED. Handlers
// run in between and may destroy the window, so it is looked up again after them and false is
// returned when it is gone.
bool SetWindowPos(HWND h, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    AssertGui();
    State& s = S();
    Window* w = W(h);
    if (!w) return false;
    if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        // Stays-on-top is the window manager's: the layer keeps the flag, raises the window and tells the host.
        bool on = insertAfter == HWND_TOPMOST;
        w->exStyle = on ? (w->exStyle | WS_EX_TOPMOST) : (w->exStyle & ~DWORD(WS_EX_TOPMOST));
        if (!w->Child() && s.host) s.host->SetStaysOnTop(h, on);
        insertAfter = HWND_TOP;
        if (!on) flags |= SWP_NOZORDER;
    }
    WINDOWPOS wp{h, insertAfter, x, y, cx, cy, flags};
    // With SWP_NOMOVE or SWP_NOSIZE the caller's numbers are ignored. The current ones are filled
    // in so the handler sees the real rectangle and the comparison below finds no change.
    if (flags & SWP_NOMOVE) {
        wp.x = w->rect.left;
        wp.y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
        wp.cx = w->Width();
        wp.cy = w->Height();
    }
    SendDirect(h, WM_WINDOWPOSCHANGING, 0, LPARAM(&wp));
    if (!(w = W(h))) return false;
    // The handler may have edited position, size and flags, and its version counts from here on. A
    // window can enforce a minimum size this way.
    flags = wp.flags;
    wp.cx = std::max(wp.cx, 0);
    wp.cy = std::max(wp.cy, 0);
    flags &= ~0x80000000u;  // the host's mark on the changes it reported
    RECT old = w->rect;
    RECT oldClient = w->client;
    RECT nr{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
    bool moved = nr.left != old.left || nr.top != old.top;
    bool sized = nr.Width() != old.Width() || nr.Height() != old.Height();
    bool redraw = !(flags & SWP_NOREDRAW);

    if ((flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) {
        SendDirect(h, WM_SHOWWINDOW, 0, 0);
        if (!(w = W(h))) return false;
        // This has to come before WS_VISIBLE is cleared, because Visible would then answer false
        // and the parent would not repaint the area.
        if (w->Child() && Visible(*w)) InvalidateInParent(*w, w->rect);
        w->style &= ~WS_VISIBLE;
        if (!w->Child()) {
            if (w->hostCreated && s.host) s.host->ShowWindow(h, false, false);
            if (s.active == h) {
                // The window that hides loses the activation to the topmost other visible top-level.
                HWND next = 0;
                for (auto it = s.topLevels.rbegin(); it != s.topLevels.rend(); ++it) {
                    Window* t = W(*it);
                    if (t && t->h != h && (t->style & WS_VISIBLE) && KindOf(*t) == HostKind::Managed) {
                        next = t->h;
                        break;
                    }
                }
                // When no other managed window is visible, the activation stays where it is.
                if (next) SetActiveWindow(next);
            }
        }
    }
    if (!(w = W(h))) return false;
    if (!(flags & SWP_NOZORDER)) {
        auto& sib = Siblings(*w);
        auto pos = std::find(sib.begin(), sib.end(), h);
        std::size_t before = std::size_t(pos - sib.begin());
        // The window is taken out before insertAfter is searched. With A, B, C from bottom to top,
        // placing A after C leaves B, C and inserts before C, giving B, A, C. An unknown
        // insertAfter, or the window itself, puts it on top.
        sib.erase(pos);
        if (insertAfter == HWND_TOP) sib.push_back(h);
        else if (insertAfter == HWND_BOTTOM) sib.insert(sib.begin(), h);
        else {
            auto at = std::find(sib.begin(), sib.end(), insertAfter);
            if (at == sib.end()) sib.push_back(h);
            else sib.insert(at, h);  // just below insertAfter
        }
        std::size_t after = std::size_t(std::find(sib.begin(), sib.end(), h) - sib.begin());
        // A request that leaves the index unchanged costs no repaint.
        if (after != before && w->Child() && Visible(*w) && redraw) {
            InvalidateInParent(*w, w->rect);
            InvalidateAll(*w);
        }
    }
    if (moved || sized) {
        // RecalcClient starts from w.rect, so the new rectangle must be stored first.
        w->rect = nr;
        RecalcClient(*w);
        if (!(w = W(h))) return false;
        if (!w->Child()) {
            // A top-level that only moves keeps its buffer and pixels. A new size needs a new
            // buffer, and then everything is painted again.
            if (sized) {
                AllocateBuffer(*w);
                InvalidateAll(*w);
            }
            // A change the host reported is told back too: the host shows the buffer's new shown part (a
            // widget that kept its old rectangle would paint only that much), and follows a size the
            // window's constraints changed.
            if (w->hostCreated && s.host) s.host->SetGeometry(h, w->rect, ShownPart(*w));
        } else if (Visible(*w) && redraw) {
            if (moved) {
                InvalidateInParent(*w, old);
                InvalidateInParent(*w, nr);
                InvalidateAll(*w);
            } else {
                // The parent gets the strips the window no longer covers, the window its new strips (or
                // all of it with CS_HREDRAW/CS_VREDRAW on a changed axis).
                gdi::Region exposed = gdi::Region::Combine(gdi::Region(old), gdi::Region(nr), gdi::RGN_DIFF);
                Window* p = W(w->parent);
                if (!exposed.Empty()) {
                    for (const RECT& r : exposed.Rects()) InvalidateInParent(*w, r);
                }
                bool whole = ((w->classStyle & CS_HREDRAW) && nr.Width() != old.Width()) ||
                             ((w->classStyle & CS_VREDRAW) && nr.Height() != old.Height());
                (void)p;
                if (whole) {
                    InvalidateAll(*w);
                } else {
                    gdi::Region fresh = gdi::Region::Combine(
                        gdi::Region(RECT{0, 0, w->client.Width(), w->client.Height()}),
                        gdi::Region(RECT{0, 0, oldClient.Width(), oldClient.Height()}), gdi::RGN_DIFF);
                    if (!fresh.Empty()) InvalidateClient(*w, fresh, true, false);
                    // A client area smaller than the window means there is a frame or scroll bar,
                    // and it must be redrawn at the new edge.
                    if (w->client.left != 0 || w->client.top != 0 || w->client.right != w->Width() ||
                        w->client.bottom != w->Height())
                        w->frameDirty = true;
                }
            }
        }
    }
    // Recalculates the client area even when the rectangle is unchanged, which is how a new frame
    // style or menu bar takes effect. No WM_SIZE follows from this alone; SetMenuBar sends its
    // own.
    if ((flags & SWP_FRAMECHANGED)) {
        RecalcClient(*w);
        if (!(w = W(h))) return false;
        InvalidateAll(*w);
    }
    if ((flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
        SendDirect(h, WM_SHOWWINDOW, 1, 0);
        if (!(w = W(h))) return false;
        // The bit is set only after WM_SHOWWINDOW, so that handler still runs on a hidden window
        // and can prepare it. The host window must then exist before it is told to show. Overlays
        // appear without taking the activation.
        w->style |= WS_VISIBLE;
        InvalidateAll(*w);
        if (!w->Child()) {
            EnsureHostWindow(*w);
            bool activate = !(flags & SWP_NOACTIVATE) && KindOf(*w) == HostKind::Managed;
            if (s.host) s.host->ShowWindow(h, true, activate);
            if (activate) SetActiveWindow(h);
        }
    }
    if (!(w = W(h))) return false;
    WINDOWPOS done = wp;
    // The flags tell what really happened: a request for the present position or size gets
    // SWP_NOMOVE or SWP_NOSIZE added. The default procedure decides from them whether to send
    // WM_MOVE and WM_SIZE.
    done.flags = flags | (moved ? 0u : UINT(SWP_NOMOVE)) | (sized ? 0u : UINT(SWP_NOSIZE));
    done.x = w->rect.left;
    done.y = w->rect.top;
    SendDirect(h, WM_WINDOWPOSCHANGED, 0, LPARAM(&done));
    return true;
}

bool MoveWindow(HWND h, int x, int y, int cx, int cy, bool repaint) {
    return SetWindowPos(h, 0, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : UINT(SWP_NOREDRAW)));
}

// Returns whether the window was visible before, not whether the call worked. Any command except
// SW_HIDE shows the window; one already shown is at most activated and gets no second
// WM_SHOWWINDOW.
bool ShowWindow(HWND h, int cmd) {
    Window* w = W(h);
    if (!w) return false;
    bool was = (w->style & WS_VISIBLE) != 0;
    UINT f = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
    if (cmd == SW_HIDE) {
        SetWindowPos(h, 0, 0, 0, 0, 0, f | SWP_HIDEWINDOW | SWP_NOACTIVATE);
    } else {
        if (cmd == SW_SHOWNA || cmd == SW_SHOWNOACTIVATE || w->Child()) f |= SWP_NOACTIVATE;
        if (!was) SetWindowPos(h, 0, 0, 0, 0, 0, f | SWP_SHOWWINDOW);
        else if (!(f & SWP_NOACTIVATE)) SetActiveWindow(h);
    }
    return was;
}

bool IsWindowVisible(HWND h) {
    Window* w = W(h);
    return w && Visible(*w);
}

bool EnableWindow(HWND h, bool enable) {
    Window* w = W(h);
    if (!w) return false;
    bool wasDisabled = (w->style & WS_DISABLED) != 0;
    // The two values are equal exactly when the state changes: enabling a disabled window or
    // disabling an enabled one. Repeated calls therefore send no WM_ENABLE.
    if (enable == wasDisabled) {
        if (enable) w->style &= ~WS_DISABLED;
        else {
            w->style |= WS_DISABLED;
            State& s = S();
            // Capture and focus are taken away only when this very window holds them. A child that
            // has the focus keeps it.
            if (s.capture == h) ReleaseCapture();
            if (s.focus == h) SetFocus(0);
        }
        SendDirect(h, WM_ENABLE, enable ? 1 : 0, 0);
    }
    return wasDisabled;
}

bool IsWindowEnabled(HWND h) {
    Window* w = W(h);
    return w && !(w->style & WS_DISABLED);
}

// Searches the visible top-levels from the top down and lets DeepestAt settle the window inside
// the first hit. Disabled windows are found too.
HWND WindowFromPoint(POINT screen) {
    for (auto it = S().topLevels.rbegin(); it != S().topLevels.rend(); ++it) {
        Window* t = W(*it);
        if (t && (t->style & WS_VISIBLE) && In(t->rect, screen.x, screen.y)) return DeepestAt(t->h, screen);
    }
    return 0;
}

// Looks at direct children only, hidden ones included, and asks no window for a hit test. A client
// point without a child gives the parent itself, and other points give 0.
HWND ChildWindowFromPoint(HWND parent, POINT client) {
    Window* w = W(parent);
    if (!w) return 0;
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
        Window* c = W(*it);
        if (c && In(c->rect, client.x, client.y)) return c->h;
    }
    return In({0, 0, w->client.Width(), w->client.Height()}, client.x, client.y) ? parent : 0;
}

// ---- menu bar ------------------------------------------------------------------------------------

void SetMenuBar(HWND h, MenuBar* bar) {
    AssertGui();
    Window* w = W(h);
    // Setting the same bar again is ignored. The window keeps the bare pointer and uses it for
    // layout, painting and presses, so the bar must live until it is replaced or the window is
    // gone.
    if (!w || w->Child() || w->menuBar == bar) return;
    RECT oldClient = w->client;
    w->menuBar = bar;
    SetWindowPos(h, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    if (!(w = W(h))) return;
    State& s = S();
    if (w->hostCreated && s.host) s.host->SetGeometry(h, w->rect, ShownPart(*w));
    // The window's outer size did not change, so SetWindowPos reported no size. The client area
    // may have, and its layout needs a WM_SIZE.
    if (w->client.Width() != oldClient.Width() || w->client.Height() != oldClient.Height())
        SendDirect(h, WM_SIZE, SizeKind(*w), MAKELPARAM(w->client.Width(), w->client.Height()));
}

MenuBar* GetMenuBar(HWND h) {
    Window* w = W(h);
    return w && !w->Child() ? w->menuBar : nullptr;
}

bool GetMenuBarRect(HWND h, RECT& r) {
    Window* w = W(h);
    if (!w || w->Child() || !w->menuBar) return false;
    Insets in = InsetsOf(*w);
    r = {in.frame, in.frame + in.caption, w->Width() - in.frame, in.frame + in.caption + in.menu};
    return true;
}

bool DrawMenuBar(HWND h) {
    Window* w = W(h);
    if (!w || w->Child() || !w->menuBar) return false;
    RECT bar;
    GetMenuBarRect(h, bar);
    if (bar.bottom != w->client.top) {
        // The bar's height changed: the client area moves.
        MenuBar* keep = w->menuBar;
        // Clearing the pointer first gets past SetMenuBar's test for the same bar, so the full
        // path with frame change, host geometry and WM_SIZE runs again.
        w->menuBar = nullptr;
        SetMenuBar(h, keep);
        return true;
    }
    if (Visible(*w)) {
        w->frameDirty = true;
        Rearm();
    }
    return true;
}

// ---- scroll bars -----------------------------------------------------------------------------------

namespace {
ScrollBar* BarOf(HWND h, int bar) {
    Window* w = W(h);
    if (!w) return nullptr;
    if (bar == SB_HORZ) return &w->hbar;
    if (bar == SB_VERT) return &w->vbar;
    return nullptr;
}
}  // namespace

// Only marks the frame and arms the repaint. A hidden window is left alone, as showing it marks
// its frame anyway.
void detail::RedrawFrame(HWND h) {
    Window* w = W(h);
    if (w && Visible(*w)) {
        w->frameDirty = true;
        Rearm();
    }
}

// Takes over the fields named in fMask, then brings page and position back into range, so a
// shrinking range also corrects a position that was not mentioned. With range 0 to 99, page 10 and
// position 95, the last position is 99 - 9 = 90, and 90 is stored and returned.
int detail::ApplyScrollInfo(ScrollBar& bar, const SCROLLINFO& si) {
    SCROLLINFO& i = bar.info;
    if (si.fMask & SIF_RANGE) {
        i.nMin = si.nMin;
        i.nMax = si.nMax;
    }
    if (si.fMask & SIF_PAGE) i.nPage = si.nPage;
    if (si.fMask & SIF_POS) i.nPos = si.nPos;
    // The page never exceeds the range and the position stays in [min, max - page + 1].
    int range = i.nMax - i.nMin + 1;
    if (range < 0) range = 0;
    if (int(i.nPage) > range) i.nPage = UINT(range);
    int maxPos = i.nMax - std::max<int>(int(i.nPage) - 1, 0);
    // The inner max keeps the upper bound from falling below nMin when the range is empty, since
    // std::clamp requires ordered bounds.
    i.nPos = std::clamp(i.nPos, i.nMin, std::max(i.nMin, maxPos));
    // The tracking position follows the position only while dragOffset is negative. Otherwise it
    // keeps its own value when the program sets the position.
    if (bar.dragOffset < 0) i.nTrackPos = i.nPos;
    return i.nPos;
}

// SB_CTL goes to the SCROLLBAR control as its SBM_ messages, as on the platform.
int SetScrollInfo(HWND h, int bar, const SCROLLINFO& si, bool redraw) {
    if (bar == SB_CTL) return int(SendMessage(h, SBM_SETSCROLLINFO, WPARAM(redraw), LPARAM(&si)));
    ScrollBar* sb = BarOf(h, bar);
    if (!sb) return 0;
    // The returned position is the one after clamping and can differ from the one asked for.
    int pos = ApplyScrollInfo(*sb, si);
    if (redraw) RedrawFrame(h);
    return pos;
}

bool GetScrollInfo(HWND h, int bar, SCROLLINFO& si) {
    if (bar == SB_CTL) return SendMessage(h, SBM_GETSCROLLINFO, 0, LPARAM(&si)) != 0;
    ScrollBar* sb = BarOf(h, bar);
    if (!sb) return false;
    // Only the fields named in the caller's mask are filled. The others keep what the caller had
    // in them.
    UINT mask = si.fMask;
    if (mask & SIF_RANGE) {
        si.nMin = sb->info.nMin;
        si.nMax = sb->info.nMax;
    }
    if (mask & SIF_PAGE) si.nPage = sb->info.nPage;
    if (mask & SIF_POS) si.nPos = sb->info.nPos;
    if (mask & SIF_TRACKPOS) si.nTrackPos = sb->info.nTrackPos;
    return true;
}

int SetScrollPos(HWND h, int bar, int pos, bool redraw) {
    if (bar == SB_CTL) return int(SendMessage(h, SBM_SETPOS, WPARAM(pos), LPARAM(redraw)));
    ScrollBar* sb = BarOf(h, bar);
    if (!sb) return 0;
    // Read before the update, because the previous position is what the caller gets back.
    int old = sb->info.nPos;
    SCROLLINFO si;
    si.fMask = SIF_POS;
    si.nPos = pos;
    SetScrollInfo(h, bar, si, redraw);
    return old;
}

int GetScrollPos(HWND h, int bar) {
    if (bar == SB_CTL) return int(SendMessage(h, SBM_GETPOS, 0, 0));
    ScrollBar* sb = BarOf(h, bar);
    return sb ? sb->info.nPos : 0;
}

bool SetScrollRange(HWND h, int bar, int min, int max, bool redraw) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    si.nMin = min;
    si.nMax = max;
    // SetScrollInfo returns a position, and that may well be 0. The comma expression discards it,
    // so the result tells only whether there was a window or bar to set.
    if (bar == SB_CTL) return IsWindow(h) && (SetScrollInfo(h, bar, si, redraw), true);
    return BarOf(h, bar) && (SetScrollInfo(h, bar, si, redraw), true);
}

// ---- the default window procedure ------------------------------------------------------------------

LRESULT DefWindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = W(h);
    if (!w) return 0;
    State& s = S();
    switch (msg) {
        case WM_NCCREATE: {
            auto* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
            if (cs) w->text = cs->name;
            return 1;
        }
        case WM_NCCALCSIZE: {
            auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(lp);
            if (p) p->rgrc[0] = DefaultClient(*w, p->rgrc[0]);
            return 0;
        }
        case WM_NCHITTEST: return DefaultHitTest(*w, {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        case WM_NCPAINT: {
            HDC dc = GetWindowDC(h);
            if (dc) {
                // Only the non-client part: the client area belongs to WM_PAINT.
                gdi::ExcludeClipRect(dc, w->client.left, w->client.top, w->client.right, w->client.bottom);
                PaintNonClient(*w, dc);
                ReleaseDC(h, dc);
            }
            return 0;
        }
        case WM_NCACTIVATE:
            if ((w->style & WS_CAPTION) == WS_CAPTION) RedrawFrame(h);
            return 1;
        case WM_ERASEBKGND: {
            // No background colour means nothing was erased, and 0 tells the sender so.
            if (w->background == gdi::clNone) return 0;
            RECT r{0, 0, w->client.Width(), w->client.Height()};
            gdi::HBRUSH br = gdi::CreateSolidBrush(gdi::ColorToRGB(w->background));
            gdi::FillRect(HDC(wp), r, br);
            gdi::DeleteObject(br);
            return 1;
        }
        case WM_PRINTCLIENT: return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // The empty pair takes care of the pending update region without drawing. Otherwise a
            // window that ignores WM_PAINT would keep its area marked as needing paint.
            BeginPaint(h, ps);
            EndPaint(h, ps);
            return 0;
        }
        case WM_SETTEXT: {
            const char* t = reinterpret_cast<const char*>(lp);
            w->text = t ? t : "";
            if ((w->style & WS_CAPTION) == WS_CAPTION) RedrawFrame(h);
            if (!w->Child() && w->hostCreated && s.host) s.host->SetTitle(h, w->text);
            return 1;
        }
        case WM_GETTEXTLENGTH: return LRESULT(w->text.size());
        case WM_GETTEXT: {
            char* buf = reinterpret_cast<char*>(lp);
            if (!buf || wp == 0) return 0;
            // wp counts the terminator, so at most wp - 1 bytes are copied and longer text is cut.
            // The zero test above keeps that subtraction from wrapping around.
            std::size_t n = std::min<std::size_t>(w->text.size(), wp - 1);
            std::memcpy(buf, w->text.data(), n);
            buf[n] = '\0';
            return LRESULT(n);
        }
        case WM_CLOSE: DestroyWindow(h); return 0;
        case WM_SYSCOMMAND:
            // The low four bits are masked off before comparing. A release on the close button
            // leads here, on to WM_CLOSE and then to DestroyWindow, so a window can ask or refuse
            // in its WM_CLOSE handler.
            if ((wp & 0xFFF0) == 0xF060) SendDirect(h, WM_CLOSE, 0, 0);
            return 0;
        case WM_WINDOWPOSCHANGED: {
            auto* p = reinterpret_cast<const WINDOWPOS*>(lp);
            if (!p) return 0;
            // A procedure that handles WM_WINDOWPOSCHANGED without passing it on gets no WM_MOVE
            // or WM_SIZE. The window is looked up again before WM_SIZE because the WM_MOVE handler
            // may have destroyed it.
            if (!(p->flags & SWP_NOMOVE)) {
                RECT cp = ClientInParent(*w);
                SendDirect(h, WM_MOVE, 0, MAKELPARAM(cp.left, cp.top));
            }
            if (!(p->flags & SWP_NOSIZE) && (w = W(h)) != nullptr)
                SendDirect(h, WM_SIZE, SizeKind(*w), MAKELPARAM(w->client.Width(), w->client.Height()));
            return 0;
        }
        case WM_MOUSEACTIVATE:
            if (w->Child()) {
                // The parents are asked first, up to the top-level, and a nonzero answer from one
                // of them decides.
                LRESULT r = SendDirect(w->parent, WM_MOUSEACTIVATE, wp, lp);
                if (r) return r;
            }
            return MA_ACTIVATE;
        case WM_ACTIVATE:
            if (LOWORD(wp) != WA_INACTIVE) {
                HWND f = s.focus;
                // A focus already inside the window stays. Otherwise it returns to the remembered
                // child, provided that is still a live descendant, and failing that goes to the
                // window itself.
                if (!(f == h || IsChild(h, f))) {
                    LONG_PTR remembered = w->props.count("kv.lastfocus") ? w->props["kv.lastfocus"] : 0;
                    HWND r = HWND(remembered);
                    SetFocus(r && W(r) && IsChild(h, r) ? r : h);
                }
            }
            return 0;
        case WM_SETCURSOR:
            // The request climbs to the top-level first, so an ancestor can set its own cursor and
            // end the matter with a nonzero answer. wp still names the window under the pointer,
            // so the class cursor comes from that window.
            if (w->Child() && SendDirect(w->parent, WM_SETCURSOR, wp, lp)) return 1;
            if (LOWORD(std::uintptr_t(lp)) == HTCLIENT) {
                // The class cursor of the window under the pointer, whichever ancestor answers.
                Window* under = W(HWND(wp));
                SetCursor(under ? under->cursor : w->cursor);
                return 1;
            }
            return 0;
        case WM_RBUTTONUP: {
            // The platform's context-menu request follows the release of the right button.
            POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            // The button message gives client coordinates, while WM_CONTEXTMENU carries screen
            // coordinates.
            ClientToScreen(h, p);
            SendDirect(h, WM_CONTEXTMENU, WPARAM(h), MAKELPARAM(p.x, p.y));
            return 0;
        }
        case WM_MOUSEWHEEL:
        case WM_CONTEXTMENU:
            // An unhandled wheel turn or menu request climbs from child to parent until some
            // window handles it or the top-level is reached.
            if (w->Child()) return SendDirect(w->parent, msg, wp, lp);
            return 0;
        // A press in the frame that makes a double click with the one before is still a press there:
        // a quick second click on the menu bar, a scroll arrow or the caption does what the first did.
        case WM_NCLBUTTONDBLCLK:
        case WM_NCLBUTTONDOWN: {
            int hit = int(wp);
            POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            // Line and page repeat and thumb dragging are the SCROLLBAR control's, shared.
            if (hit == HTVSCROLL || hit == HTHSCROLL) native::PressWindowScrollBar(h, hit == HTVSCROLL ? SB_VERT : SB_HORZ, p);
            else if (hit == HTMENU && w->menuBar && !w->Child()) w->menuBar->Press(h, p);
            else if (!w->Child() && w->frame == HostFrame::Drawn && s.host) {
                // Moving and sizing are handed to the host only for a frame this layer draws. The
                // range test relies on the sizing hit codes from HTLEFT to HTBOTTOMRIGHT being
                // consecutive.
                if (hit == HTCAPTION) s.host->StartSystemMove(h);
                else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) s.host->StartSystemResize(h, hit);
            }
            return 0;
        }
        case WM_NCLBUTTONUP:
            // The close button acts on release; the press case above does nothing for HTCLOSE.
            // Releasing somewhere else therefore does not close the window.
            if (int(wp) == HTCLOSE) SendDirect(h, WM_SYSCOMMAND, 0xF060, lp);
            return 0;
        default: return 0;
    }
}

}  // namespace ui::win
