// The SCROLLBAR class and the scroll-bar behaviour shared with the window scroll bars: see scrollbar.h.
// A press is tracked without a nested loop: the bar takes the capture, and until the button goes up the
// window system hands the mouse messages and the repeat timer to the tracking before any window
// procedure (detail::DispatchFilter), so the window's own procedure sees none of them, as under the
// platform's modal tracking loop, and tests drive it with the harness's fake clock.
#include "platform/win/native/scrollbar.h"

#include <algorithm>

#include "platform/win/messages.h"
#include "platform/win/win_internal.h"

namespace ui::native {

using namespace ui::win;

namespace {

constexpr UINT_PTR kRepeatTimer = 0xFFFE;  // the id the platform reserves for its own scroll timer
constexpr UINT kFirstRepeatMs = 400;
constexpr UINT kRepeatMs = 100;

// The two arrow values are also stored in a bar record's pushed field, where None means that
// neither arrow is drawn pressed.
enum Part { None = 0, LineUp, LineDown, PageUp, PageDown, Thumb };

// A control takes its direction from its style; for a window bar the constant itself tells it.
bool Vertical(HWND h, int bar) {
    if (bar == SB_CTL) return (GetWindowLongPtr(h, GWL_STYLE) & SBS_VERT) != 0;
    return bar == SB_VERT;
}

// Finds where a bar keeps its range, position and press state; null for an unknown window or bar.
// Handlers of the messages sent here may destroy the window, so the record is fetched again after
// them and not kept between calls.
detail::ScrollBar* Record(HWND h, int bar) {
    detail::Window* w = detail::W(h);
    if (!w) return nullptr;
    if (bar == SB_CTL) return Vertical(h, bar) ? &w->vbar : &w->hbar;
    if (bar == SB_VERT) return &w->vbar;
    if (bar == SB_HORZ) return &w->hbar;
    return nullptr;
}

// The bar's rectangle (SB_CTL: the client area; window bars: window coordinates) and the offset that turns
// the client coordinates of a mouse message into the bar's.
bool Geometry(HWND h, int bar, RECT& rect, POINT& clientToBar) {
    detail::Window* w = detail::W(h);
    if (!w) return false;
    if (bar == SB_CTL) {
        rect = {0, 0, w->client.Width(), w->client.Height()};
        clientToBar = {0, 0};
    } else {
        rect = detail::WindowBarRect(*w, bar);
        // Over a window bar the client coordinates can lie outside the client area. With the
        // client area at (3, 22) in the window, client point (200, -5) becomes (203, 17) in the
        // bar's coordinates.
        clientToBar = {w->client.left, w->client.top};
    }
    return !rect.Empty();
}

void Redraw(HWND h, int bar) {
    if (bar == SB_CTL) InvalidateRect(h, nullptr, false);
    else detail::RedrawFrame(h);
}

// WM_HSCROLL or WM_VSCROLL: to the parent with the control's handle for SB_CTL, else to the window.
void Notify(HWND h, int bar, int code, int pos = 0) {
    UINT msg = Vertical(h, bar) ? WM_VSCROLL : WM_HSCROLL;
    // The high word carries only the low 16 bits of the position: 70000 arrives as 4464. The full
    // value is in nTrackPos, which the tracking sets before it sends SB_THUMBTRACK.
    WPARAM wp = WPARAM((std::uint32_t(pos) & 0xFFFF) << 16 | std::uint32_t(code));
    if (bar == SB_CTL) SendMessage(GetParent(h), msg, wp, LPARAM(h));
    else SendMessage(h, msg, wp, 0);
}

// Right and bottom edges are outside, so a pixel on the border of an arrow and the track belongs
// to one part only.
bool In(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Without a thumb the track answers None, so such a bar reacts on its arrows alone. Once the thumb
// is ruled out, the rest of the track lies either before it (PageUp) or after it (PageDown).
Part PartAt(const ScrollBarParts& parts, POINT p, bool vertical) {
    if (In(parts.up, p)) return LineUp;
    if (In(parts.down, p)) return LineDown;
    if (!In(parts.track, p) || parts.thumb.Empty()) return None;
    if (In(parts.thumb, p)) return Thumb;
    return (vertical ? p.y < parts.thumb.top : p.x < parts.thumb.left) ? PageUp : PageDown;
}

// One press being tracked: there is at most one, as there is one capture.
class Tracking : public detail::DispatchFilter {
public:
    // Starts a press at p, given in the bar's coordinates. An arrow or the track sends its first
    // step at once and then repeats by timer; the thumb uses no timer and follows the mouse moves.
    void Begin(HWND h, int bar, POINT p) {
        detail::ScrollBar* rec = Record(h, bar);
        RECT rect;
        POINT off;
        if (!rec || !Geometry(h, bar, rect, off)) return;
        // Abort reports to the window and bar held in h_ and bar_, so an older press must end
        // before these are overwritten.
        if (active_) Abort();
        bool vertical = Vertical(h, bar);
        ScrollBarParts parts = ScrollBarLayout(rect, vertical, rec->info);
        Part part = PartAt(parts, p, vertical);
        if (part == None) return;
        h_ = h;
        bar_ = bar;
        part_ = part;
        pt_ = p;
        firstTick_ = true;
        active_ = true;
        // Filter gives up as soon as the capture is not with h_, so the capture has to be held for
        // the whole press.
        SetCapture(h);
        if (part == Thumb) {
            // Distance from the thumb's start to the pointer, which Move subtracts so that the
            // thumb does not jump. Thumb at 40 and press at 46 give 6; with the pointer at 56 the
            // thumb starts at 50.
            anchor_ = vertical ? p.y - parts.thumb.top : p.x - parts.thumb.left;
            // Counted from the start of the track, as ScrollBarLayout expects its thumbOffset.
            // While it is 0 or more, the painting ignores nPos.
            rec->dragOffset = vertical ? parts.thumb.top - parts.track.top : parts.thumb.left - parts.track.left;
            trackPos_ = rec->info.nPos;
            rec->info.nTrackPos = trackPos_;
            Redraw(h, bar);
            Notify(h, bar, SB_THUMBTRACK, trackPos_);
            return;
        }
        if (part == LineUp || part == LineDown) rec->pushed = part;
        Redraw(h, bar);
        // The timer starts before the first step is sent: the handler may end the press, and the
        // timer is then killed with it. In the other order it would be started after the end.
        SetTimer(h, kRepeatTimer, kFirstRepeatMs);
        Notify(h, bar, Code());
    }

    // True means the message is consumed, false lets it go on to its window. Timers with another
    // id, the wheel, and messages that are neither timer nor mouse pass through.
    bool Filter(const MSG& m) override {
        if (!active_) return false;
        // Checked before the message's own window is looked at, so a message for another window
        // also reveals a destroyed window or a lost capture.
        if (!IsWindow(h_) || GetCapture() != h_) {
            Abort();
            return false;
        }
        if (m.hwnd != h_) return false;
        if (m.message == WM_TIMER) {
            if (m.wParam != kRepeatTimer) return false;
            Tick();
            return true;
        }
        if (m.message < WM_MOUSEFIRST || m.message > WM_MOUSELAST || m.message == WM_MOUSEWHEEL) return false;
        RECT rect;
        POINT off;
        // The bar has no area left, for example after a resize, so there is nothing to track
        // against.
        if (!Geometry(h_, bar_, rect, off)) {
            Abort();
            return true;
        }
        POINT p{GET_X_LPARAM(m.lParam) + off.x, GET_Y_LPARAM(m.lParam) + off.y};
        if (m.message == WM_MOUSEMOVE) Move(p);
        else if (m.message == WM_LBUTTONUP) End();
        return true;  // other buttons are eaten while the left one is held
    }

    // The capture went elsewhere: the tracking ends where it is.
    void Abort() {
        if (!active_) return;
        // Cleared first, so that a nested call caused by the messages below returns at once and
        // SB_ENDSCROLL is sent once. Unlike End, no SB_THUMBPOSITION is sent.
        active_ = false;
        Finish();
        if (IsWindow(h_)) Notify(h_, bar_, SB_ENDSCROLL);
    }

    bool Tracks(HWND h) const { return active_ && h_ == h; }

private:
    int Code() const {
        switch (part_) {
            case LineUp: return SB_LINEUP;
            case LineDown: return SB_LINEDOWN;
            case PageUp: return SB_PAGEUP;
            default: return SB_PAGEDOWN;
        }
    }

    // Takes the bar out of its pressed look. With dragOffset back at -1 the thumb is drawn by nPos
    // again, wherever the drag had left it.
    void Finish() {
        KillTimer(h_, kRepeatTimer);
        if (detail::ScrollBar* rec = Record(h_, bar_)) {
            rec->pushed = None;
            rec->dragOffset = -1;
        }
        if (IsWindow(h_)) Redraw(h_, bar_);
    }

    // Whether the pressed part still asks for another step: an arrow while the pointer is on it, the
    // track while the thumb has not yet reached the pointer.
    bool StillPressed() const {
        detail::ScrollBar* rec = Record(h_, bar_);
        RECT rect;
        POINT off;
        if (!rec || !Geometry(h_, bar_, rect, off)) return false;
        ScrollBarParts parts = ScrollBarLayout(rect, Vertical(h_, bar_), rec->info);
        return PartAt(parts, pt_, Vertical(h_, bar_)) == part_;
    }

    // The timer keeps running while the pointer is off the part, so the steps resume when it comes
    // back.
    void Tick() {
        if (firstTick_) {
            firstTick_ = false;
            SetTimer(h_, kRepeatTimer, kRepeatMs);  // 400 ms to the first repeat, then every 100 ms
        }
        if (StillPressed()) Notify(h_, bar_, Code());
    }

    void Move(POINT p) {
        // Stored for page presses too: they do nothing more here, but the next Tick tests this
        // point.
        pt_ = p;
        detail::ScrollBar* rec = Record(h_, bar_);
        RECT rect;
        POINT off;
        if (!rec || !Geometry(h_, bar_, rect, off)) return;
        bool vertical = Vertical(h_, bar_);
        if (part_ == LineUp || part_ == LineDown) {
            int pushed = StillPressed() ? part_ : None;
            if (pushed != rec->pushed) {
                rec->pushed = pushed;
                Redraw(h_, bar_);
            }
            return;
        }
        if (part_ != Thumb) return;
        // Only the track and the thumb's size are used from this layout; its thumb stands at nPos,
        // not where the pointer holds it.
        ScrollBarParts parts = ScrollBarLayout(rect, vertical, rec->info);
        int trackLen = vertical ? parts.track.Height() : parts.track.Width();
        int size = vertical ? parts.thumb.Height() : parts.thumb.Width();
        int free = trackLen - size;
        int along = vertical ? p.y - parts.track.top : p.x - parts.track.left;
        int offset = std::clamp(along - anchor_, 0, std::max(free, 0));
        const SCROLLINFO& si = rec->info;
        // The last position still shows a full page: range 0 to 99 with page 10 ends at 90.
        // Without a page it is nMax.
        int maxPos = si.nMax - std::max<int>(int(si.nPage) - 1, 0);
        int span = std::max(maxPos - si.nMin, 0);
        // The position nearest to the thumb's place.
        int pos = free > 0 ? si.nMin + int((std::int64_t(offset) * span + free / 2) / free) : si.nMin;
        // Pixels and positions change separately: in a small range many offsets share one
        // position, so the thumb is redrawn for each new offset but the owner hears only of new
        // positions.
        if (offset != rec->dragOffset) {
            rec->dragOffset = offset;
            Redraw(h_, bar_);
        }
        if (pos != trackPos_) {
            trackPos_ = pos;
            rec->info.nTrackPos = pos;
            Notify(h_, bar_, SB_THUMBTRACK, pos);
        }
    }

    void End() {
        // Must come before ReleaseCapture: the WM_CAPTURECHANGED it causes would otherwise find
        // the press active, and Abort would send a second SB_ENDSCROLL.
        active_ = false;
        KillTimer(h_, kRepeatTimer);
        if (detail::ScrollBar* rec = Record(h_, bar_)) {
            rec->pushed = None;
            rec->dragOffset = -1;
        }
        ReleaseCapture();
        if (part_ == Thumb && IsWindow(h_)) Notify(h_, bar_, SB_THUMBPOSITION, trackPos_);
        // Reset only after SB_THUMBPOSITION, so its handler can still read the dragged position in
        // full. The record is looked up again because that handler may have destroyed the window.
        if (detail::ScrollBar* rec = Record(h_, bar_)) rec->info.nTrackPos = rec->info.nPos;
        if (IsWindow(h_)) Notify(h_, bar_, SB_ENDSCROLL);
        if (IsWindow(h_)) Redraw(h_, bar_);
    }

    bool active_ = false;
    HWND h_ = 0;
    int bar_ = 0;
    Part part_ = None;
    // Last known pointer place in the bar's coordinates, tested by the timer ticks between mouse
    // moves.
    POINT pt_;
    int anchor_ = 0;
    // Position last reported during a thumb drag; the final SB_THUMBPOSITION repeats it.
    int trackPos_ = 0;
    bool firstTick_ = true;
};

// Created on first use and kept in the shared state, one for all windows. The cast relies on that
// slot holding nothing but a Tracking.
Tracking& TheTracking() {
    detail::State& s = detail::S();
    if (!s.scrollTracking) s.scrollTracking = std::make_unique<Tracking>();
    return static_cast<Tracking&>(*s.scrollTracking);
}

void Paint(HWND h, gdi::HDC dc) {
    RECT r;
    GetClientRect(h, r);
    PaintScrollBar(dc, h, SB_CTL, r);
}

// Mouse and keys do not move the position here; they only notify the parent, which has to answer
// with a new position through one of the SBM_ messages, or the thumb stays where it was.
LRESULT ScrollBarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CREATE: {
            // The platform's initial range of a scroll bar control.
            if (detail::ScrollBar* rec = Record(h, SB_CTL)) {
                SCROLLINFO si;
                si.fMask = SIF_RANGE | SIF_POS;
                si.nMin = 0;
                si.nMax = 100;
                si.nPos = 0;
                detail::ApplyScrollInfo(*rec, si);
            }
            return 0;
        }
        case WM_ERASEBKGND: return 1;  // the paint covers the whole client area
        case WM_PAINT: {
            PAINTSTRUCT ps;
            gdi::HDC dc = BeginPaint(h, ps);
            if (dc) Paint(h, dc);
            EndPaint(h, ps);
            return 0;
        }
        case WM_PRINTCLIENT: Paint(h, gdi::HDC(wp)); return 0;
        case WM_ENABLE: InvalidateRect(h, nullptr, false); return 0;
        case WM_GETDLGCODE: return DLGC_WANTARROWS;
        case WM_LBUTTONDOWN:
        // A double-click counts as another press, so fast clicks on an arrow each give a step.
        case WM_LBUTTONDBLCLK:
            if ((GetWindowLongPtr(h, GWL_STYLE) & WS_TABSTOP) && GetFocus() != h) SetFocus(h);
            // Taking the focus runs other handlers, which may have destroyed the window.
            if (IsWindow(h)) TheTracking().Begin(h, SB_CTL, {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
            return 0;
        case WM_CAPTURECHANGED:
            if (TheTracking().Tracks(h)) TheTracking().Abort();
            return 0;
        case WM_KEYDOWN: {
            // SB_LINEUP is 0, so -1 has to stand for a key that does not scroll.
            int code = -1;
            switch (int(wp)) {
                case VK_UP: case VK_LEFT: code = SB_LINEUP; break;
                case VK_DOWN: case VK_RIGHT: code = SB_LINEDOWN; break;
                case VK_PRIOR: code = SB_PAGEUP; break;
                case VK_NEXT: code = SB_PAGEDOWN; break;
                case VK_HOME: code = SB_TOP; break;
                case VK_END: code = SB_BOTTOM; break;
                default: break;
            }
            if (code >= 0) Notify(h, SB_CTL, code);
            return 0;
        }
        case WM_KEYUP:
            switch (int(wp)) {
                case VK_UP: case VK_LEFT: case VK_DOWN: case VK_RIGHT: case VK_PRIOR: case VK_NEXT:
                case VK_HOME: case VK_END: Notify(h, SB_CTL, SB_ENDSCROLL); break;
                default: break;
            }
            return 0;
        case SBM_SETSCROLLINFO: {
            detail::ScrollBar* rec = Record(h, SB_CTL);
            auto* si = reinterpret_cast<const SCROLLINFO*>(lp);
            if (!rec || !si) return 0;
            int pos = detail::ApplyScrollInfo(*rec, *si);
            // wp only decides on the repaint; the values are stored either way.
            if (wp) InvalidateRect(h, nullptr, false);
            return pos;
        }
        case SBM_GETSCROLLINFO: {
            detail::ScrollBar* rec = Record(h, SB_CTL);
            auto* si = reinterpret_cast<SCROLLINFO*>(lp);
            if (!rec || !si) return 0;
            // Only the fields named in the caller's mask are written; the others keep what the
            // caller had in them.
            if (si->fMask & SIF_RANGE) {
                si->nMin = rec->info.nMin;
                si->nMax = rec->info.nMax;
            }
            if (si->fMask & SIF_PAGE) si->nPage = rec->info.nPage;
            if (si->fMask & SIF_POS) si->nPos = rec->info.nPos;
            if (si->fMask & SIF_TRACKPOS) si->nTrackPos = rec->info.nTrackPos;
            return 1;
        }
        case SBM_SETPOS: {
            detail::ScrollBar* rec = Record(h, SB_CTL);
            if (!rec) return 0;
            // Read before the change, because this message answers with the previous position,
            // while SBM_SETSCROLLINFO answers with what ApplyScrollInfo returns.
            int old = rec->info.nPos;
            SCROLLINFO si;
            si.fMask = SIF_POS;
            si.nPos = int(wp);
            detail::ApplyScrollInfo(*rec, si);
            if (lp) InvalidateRect(h, nullptr, false);
            return old;
        }
        case SBM_GETPOS: {
            detail::ScrollBar* rec = Record(h, SB_CTL);
            return rec ? rec->info.nPos : 0;
        }
        case SBM_SETRANGE: {
            detail::ScrollBar* rec = Record(h, SB_CTL);
            if (!rec) return 0;
            int old = rec->info.nPos;
            SCROLLINFO si;
            si.fMask = SIF_RANGE;
            si.nMin = int(wp);
            si.nMax = int(lp);
            detail::ApplyScrollInfo(*rec, si);
            return old;
        }
        default: return DefWindowProc(h, msg, wp, lp);
    }
}

}  // namespace

ScrollBarParts ScrollBarLayout(const RECT& bar, bool vertical, const SCROLLINFO& si, int thumbOffset) {
    ScrollBarParts p;
    int len = vertical ? bar.Height() : bar.Width();
    // Short bars split their length between the arrows: 20 pixels give two of 10 and no track,
    // hence no thumb.
    int arrow = std::min(17, len / 2);
    if (vertical) {
        p.up = {bar.left, bar.top, bar.right, bar.top + arrow};
        p.down = {bar.left, bar.bottom - arrow, bar.right, bar.bottom};
        p.track = {bar.left, p.up.bottom, bar.right, p.down.top};
    } else {
        p.up = {bar.left, bar.top, bar.left + arrow, bar.bottom};
        p.down = {bar.right - arrow, bar.top, bar.right, bar.bottom};
        p.track = {p.up.right, bar.top, p.down.left, bar.bottom};
    }
    int track = vertical ? p.track.Height() : p.track.Width();
    int range = si.nMax - si.nMin + 1;
    if (si.nMax <= si.nMin || track <= 0) return p;
    // At least 8 pixels, proportional to the page; 17 without a page.
    int size = si.nPage ? std::max(8, int(std::int64_t(track) * si.nPage / range)) : 17;
    // A page larger than the range, or a very short track, would otherwise make the thumb longer
    // than its track.
    size = std::min(size, track);
    int offset;
    if (thumbOffset >= 0) {
        // The bar may have become shorter since the drag offset was taken.
        offset = std::min(thumbOffset, track - size);
    } else {
        int maxPos = si.nMax - std::max<int>(int(si.nPage) - 1, 0);
        int span = maxPos - si.nMin;
        int pos = std::clamp(si.nPos, si.nMin, std::max(si.nMin, maxPos));
        // The reverse of the calculation in Tracking::Move: position 45 of 90 with 150 pixels free
        // gives offset 75. A span of 0, when the page covers the range, would divide by zero and
        // puts the thumb at the start.
        offset = span > 0 ? int(std::int64_t(pos - si.nMin) * (track - size) / span) : 0;
    }
    p.thumb = vertical ? RECT{bar.left, p.track.top + offset, bar.right, p.track.top + offset + size}
                       : RECT{p.track.left + offset, bar.top, p.track.left + offset + size, bar.bottom};
    return p;
}

void PaintScrollBar(gdi::HDC dc, HWND h, int bar, const RECT& rect) {
    detail::ScrollBar* rec = Record(h, bar);
    if (!rec || rect.Empty()) return;
    bool vertical = Vertical(h, bar);
    bool inactive = !IsWindowEnabled(h);
    ScrollBarParts parts = ScrollBarLayout(rect, vertical, rec->info, rec->dragOffset);
    unsigned state = inactive ? gdi::DFCS_INACTIVE : 0;
    RECT up = parts.up, down = parts.down;
    gdi::DrawFrameControl(dc, up, gdi::DFC_SCROLL,
                          (vertical ? gdi::DFCS_SCROLLUP : gdi::DFCS_SCROLLLEFT) | state |
                              (rec->pushed == LineUp ? gdi::DFCS_PUSHED : 0));
    gdi::DrawFrameControl(dc, down, gdi::DFC_SCROLL,
                          (vertical ? gdi::DFCS_SCROLLDOWN : gdi::DFCS_SCROLLRIGHT) | state |
                              (rec->pushed == LineDown ? gdi::DFCS_PUSHED : 0));
    if (parts.track.Empty()) return;
    gdi::HBITMAP pat = gdi::AllocPatternBitmap(gdi::ColorToRGB(gdi::clBtnFace), gdi::ColorToRGB(gdi::clBtnHighlight));
    gdi::HBRUSH br = gdi::CreatePatternBrush(pat);
    gdi::FillRect(dc, parts.track, br);
    gdi::DeleteObject(br);
    gdi::DeleteObject(pat);
    // A disabled bar shows its track without a thumb, even if it has a range.
    if (!inactive && !parts.thumb.Empty()) {
        RECT t = parts.thumb;
        gdi::DrawFrameControl(dc, t, gdi::DFC_BUTTON, gdi::DFCS_BUTTONPUSH);
    }
}

// Subtracting the window's corner gives window coordinates, the system Geometry uses for window
// bars, so Begin and the later moves agree.
void PressWindowScrollBar(HWND h, int bar, POINT screen) {
    RECT wr;
    if (!GetWindowRect(h, wr)) return;
    TheTracking().Begin(h, bar, {screen.x - wr.left, screen.y - wr.top});
}

void RegisterScrollBarClass() {
    WNDCLASS c;
    c.lpszClassName = "SCROLLBAR";
    c.lpfnWndProc = ScrollBarProc;
    // The whole layout depends on the size, so a resize must repaint everything.
    c.style = CS_HREDRAW | CS_VREDRAW;
    c.background = gdi::clNone;
    RegisterClass(c);
}

}  // namespace ui::native
