// The BUTTON window class (platform/docs/gui-layer.md §2.8, §4.2, §4.8): push and default push buttons,
// check boxes (two- and three-state, automatic or not), radio buttons, group boxes; BM_ messages,
// BN_CLICKED to the parent, the pictures of DrawFrameControl, the focus rectangle, WM_GETDLGCODE answers.
#pragma once

namespace ui::native {

// Registers "BUTTON" (called by ui::win::Initialize).
void RegisterButtonClass();

}  // namespace ui::native
