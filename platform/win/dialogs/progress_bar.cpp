// The progress bar (msctls_progress32; platform/docs/gui-layer.md §4.6, §4.11): a range and a position,
// drawn as the classic blocks in clHighlight inside a sunken one-pixel edge.
#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/win/dialogs/common_controls.h"
#include "platform/win/dialogs/window_state.h"

namespace ui::win {

namespace {

// Draws a progress bar and answers the messages that set and read it. Each window keeps one
// Progress as its state, attached at WM_NCCREATE and detached at WM_NCDESTROY, and the handlers
// that use it check for null first. Setting the range or the position pulls pos back into range
// and invalidates the window, and the next WM_PAINT turns pos into blocks.
struct Progress {
    static constexpr const char* kProp = "kv.progress";
    int min = 0, max = 100, pos = 0;
};

void Paint(HWND h, HDC dc, const Progress& p) {
    RECT r;
    GetClientRect(h, r);
    gdi::FillRect(dc, r, gdi::GetSysColorBrush(gdi::COLOR_BTNFACE));
    RECT e = r;
    gdi::DrawEdge(dc, e, gdi::BDR_SUNKENOUTER, gdi::BF_RECT | gdi::BF_ADJUST);
    // One pixel of face between the edge and the blocks.
    RECT in{e.left + 1, e.top + 1, e.right - 1, e.bottom - 1};
    if (in.Empty() || p.max <= p.min) return;
    // Widened so the product cannot overflow an int. With range 0 to 100, pos 50 and 200 pixels
    // inside, filled is 100.
    int filled = int(static_cast<long long>(p.pos - p.min) * in.Width() / (p.max - p.min));
    int block = std::max(1, in.Height() * 2 / 3);
    gdi::HBRUSH hl = gdi::GetSysColorBrush(gdi::COLOR_HIGHLIGHT);
    // A block that starts before filled is drawn whole, cut only at the inner edge.
    for (int x = in.left; x < in.left + filled; x += block + 2) {
        RECT b{x, in.top, std::min(x + block, in.right), in.bottom};
        gdi::FillRect(dc, b, hl);
    }
}

LRESULT ProgressProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Progress* p = detail::StateOf<Progress>(h);
    switch (msg) {
        case WM_NCCREATE:
            detail::AttachState<Progress>(h);
            return DefWindowProc(h, msg, wp, lp);
        case WM_NCDESTROY:
            detail::DetachState<Progress>(h);
            return DefWindowProc(h, msg, wp, lp);
        case PBM_SETRANGE: {
            if (!p) return 0;
            LRESULT old = MAKELPARAM(p->min, p->max);
            p->min = int(LOWORD(std::uintptr_t(lp)));
            p->max = int(HIWORD(std::uintptr_t(lp)));
            // std::clamp needs low <= high, so a reversed range pins pos to min, and Paint then
            // draws no blocks.
            p->pos = std::clamp(p->pos, p->min, std::max(p->min, p->max));
            InvalidateRect(h, nullptr, true);
            return old & 0xFFFFFFFF;
        }
        case PBM_SETPOS: {
            if (!p) return 0;
            int old = p->pos;
            p->pos = std::clamp(int(wp), p->min, std::max(p->min, p->max));
            if (p->pos != old) InvalidateRect(h, nullptr, false);
            return old;
        }
        case PBM_GETPOS: return p ? p->pos : 0;
        // Paint fills the whole client area itself, so erasing first would only flicker.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, ps);
            if (p) Paint(h, dc, *p);
            EndPaint(h, ps);
            return 0;
        }
        default: return DefWindowProc(h, msg, wp, lp);
    }
}

}  // namespace

void RegisterProgressClass() {
    WNDCLASS c;
    c.lpszClassName = PROGRESS_CLASS;
    c.lpfnWndProc = ProgressProc;
    c.style = CS_HREDRAW | CS_VREDRAW;
    RegisterClass(c);
}

}  // namespace ui::win
