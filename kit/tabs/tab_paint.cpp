// The tab control's painting: an off-screen bitmap receiving the background, the tabs row by row, the
// cards and their frames, copied to the screen in one piece.
#include "kit/tabs/tab_control.h"

namespace kit {

void TQzCustomTabControl::Paint() {
    paintedOnce_ = true;
    UpdateLayout();
}

TColor TQzCustomTabControl::FrameColor() const { return flatColor_; }

}  // namespace kit
