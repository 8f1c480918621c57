// The window frame of the library dialogs: their preparation (caption size, stays-on-top) and the own
// look, a frame painted by the dialogs themselves (dark border, caption in bands of blue-grey and a
// shadowed title) when the options ask for it. A dialog with the own look is shown frameless by the host
// (HostFrame::Drawn), so the painted frame is what the user sees and drags.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/win.h"
#include "tracing/options/module_options.h"

namespace reporting::dialogs {

// The rectangles of the own-look frame, in window coordinates: the window, the inside of its border, the
// caption band and the frame around the client area.
struct TFrameRects {
    ui::win::RECT window, inner, caption, clientFrame;
};
TFrameRects ComputeFrameRects(ui::win::HWND window);

// Bit 6 of the options' dialog flags (the functions here take those flags).
bool OwnLook(std::uint16_t dialogFlags);

// Marks the caption active; the small caption (the template's tool-window style kept) with the own look
// (unless the dialog requested is the short one) or with flag, else the normal one; stays-on-top by bit 5;
// then the window's height grows by the caption's height less 18.
void PrepareDialogWindow(ui::win::HWND window, std::uint16_t dialogFlags, tracing::TVnDialogKind requested,
                         bool flag);
// The same caption choice and stays-on-top, without the resize (the detailed dialog lays itself out).
void PrepareCaption(ui::win::HWND window, std::uint16_t dialogFlags, bool smallCaption);

// For WM_NCPAINT and WM_NCACTIVATE: false (nothing done) without the own look; else paints the frame with
// the title and answers true, which the dialog procedure answers in turn (the default frame is not drawn).
bool PaintOwnLookFrame(ui::win::UINT message, ui::win::WPARAM w, const std::string& title, ui::win::HWND window,
                       std::uint16_t dialogFlags);

// The detailed dialog's mode as it was last set; the own-look frame of every dialog frames its client
// area twice while it is set (it keeps its value after the detailed dialog has closed).
bool& DetailedModeFlag();

// Colours of the own-look frame (active, inactive).
struct TOwnLookColours {
    gdi::COLORREF frame, border, captionStart;
};
TOwnLookColours OwnLookColours(bool active);

}  // namespace reporting::dialogs
