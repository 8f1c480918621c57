// The popups' rules as pure functions: where a popup goes against its anchor and the work area, and what
// the popup loop does with the next message in the queue. The popup loop and its tests share them.
#pragma once

#include <cstdint>

#include "platform/ui/controls/controls.h"

namespace kit {

// The popup's first top-left for an anchor rectangle (screen), a popup `w` wide and the horizontal
// alignment (ui::TAlignment). x and y both -1: under the anchor, aligned by `alignment`; otherwise
// offsets from the anchor's top-left.
ui::TPoint PopupGuess(const ui::TRect& anchor, int w, int alignment, int x, int y);
// Clamps a guess into the work area in the fixed order: right edge, bottom edge (then above the anchor),
// left edge, top edge.
ui::TPoint ClampPopup(ui::TPoint guess, const ui::TRect& anchor, int w, int h, const ui::TRect& workArea);

// What the popup loop does with the next queued message.
enum class PopupLoopStep {
    Idle,                // nothing queued: wait
    HideAndReturn,       // WM_KILLFOCUS or the close message: hide, leave it queued
    HideCloseAndReturn,  // the application lost activation: hide, post the close
    ConsumeClose,        // a press outside the popup: remove it, hide, post the close
    ForwardKey,          // a key message: remove it and send it to the popup's window
    Dispatch,            // anything else: dispatch it as usual
};
// `insidePopup`: the message's window is the popup's window or one of its descendants.
PopupLoopStep ClassifyPopupMessage(bool hasMessage, std::uint32_t msg, bool insidePopup);

}  // namespace kit
