// The SCROLLBAR window class and the one scroll-bar implementation it shares with the window scroll bars
// (platform/docs/gui-layer.md §1.8, §4.2, §4.8): layout of arrows, track and thumb, painting, and the
// tracking of a press (line and page repeat at 400/100 ms on the layer's clock, thumb dragging with
// SB_THUMBTRACK and SB_THUMBPOSITION, SB_ENDSCROLL on release).
#pragma once

#include "platform/win/win.h"

namespace ui::native {

// Registers "SCROLLBAR" (called by ui::win::Initialize).
void RegisterScrollBarClass();

// The parts of a bar of rectangle `bar` (any coordinates): the two arrows, the track between them and
// the thumb (empty when the bar shows none: no range, or too short a track).
struct ScrollBarParts {
    win::RECT up, down, track, thumb;
};
// thumbOffset >= 0 places the thumb that many pixels into the track (a drag in progress); -1 places it
// by the position.
ScrollBarParts ScrollBarLayout(const win::RECT& bar, bool vertical, const win::SCROLLINFO& si, int thumbOffset = -1);

// Paints the bar of window h (SB_HORZ or SB_VERT in window coordinates, SB_CTL in client coordinates),
// with the part pressed by a tracking shown pushed and a dragged thumb where the pointer holds it.
void PaintScrollBar(gdi::HDC dc, win::HWND h, int bar, const win::RECT& rect);

// A left press on a window scroll bar (from DefWindowProc's WM_NCLBUTTONDOWN): `screen` is the point.
void PressWindowScrollBar(win::HWND h, int bar, win::POINT screen);

}  // namespace ui::native
