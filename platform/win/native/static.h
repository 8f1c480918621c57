// The STATIC window class (platform/docs/gui-layer.md §4.2, §4.8): word-wrapped text aligned left, centred
// or right, filled and framed rectangles, the etched line; colours asked of the parent by
// WM_CTLCOLORSTATIC; clicks reported with SS_NOTIFY, else transparent to the mouse.
#pragma once

namespace ui::native {

// Registers "STATIC" (called by ui::win::Initialize).
void RegisterStaticClass();

}  // namespace ui::native
