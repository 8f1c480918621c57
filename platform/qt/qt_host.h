// The Qt host of the window system (platform/docs/gui-layer.md §1.2, §1.4, §5.1, §5.2): one widget per
// shown layer top-level showing its back buffer, Qt input turned into host events, the event loop with
// wake and timer arming, the self-drain pump under Qt's own modal loops, monitors, cursors and beep.
#pragma once

#include <memory>

#include "platform/win/host.h"

class QKeyEvent;
class QWidget;

namespace qthost {

// Needs a QApplication.
std::unique_ptr<ui::Host> CreateHost();

// The widget showing a layer top-level (null before it is first shown, or for another host).
QWidget* WidgetOf(ui::win::HWND h);

// The virtual-key code of a Qt key event (§5.2): named keys from the Qt key, letters, digits and
// punctuation from the physical key (X11 key code - 8 at its US position) when the event has a native
// code, else from the Qt key; other characters give VK_PACKET ($E7); 0 when there is nothing to send.
int VirtualKey(const QKeyEvent& e);
// The US-position virtual key of an X11 key code (0 for keys that are not letters, digits or
// punctuation).
int VirtualKeyFromX11(unsigned keycode);

}  // namespace qthost
