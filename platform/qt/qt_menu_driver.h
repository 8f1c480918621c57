// The menu driver on Qt (platform/docs/gui-layer.md §1.7, §4.9): a QMenu built from the menu model and
// run by QMenu::exec inside the host's RunQtModal, so the layer's messages, paints and timers go on while
// it is open. Captions keep their "&" accelerators; separators, disabled, checked and radio items,
// sub-menus, images and short-cut texts are shown; Qt's own short cuts stay off (the layer's key
// pipeline runs them); Left and Right on a bar drop-down ask for the neighbour; an outside click closes
// the menu and Qt replays it to the window under the pointer.
#pragma once

#include <memory>

#include "platform/win/menu_driver.h"

namespace qthost {

std::unique_ptr<ui::MenuDriver> CreateMenuDriver();

}  // namespace qthost
