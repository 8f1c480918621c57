// The menu driver on Qt (platform/docs/gui-layer.md §1.7, §4.9): a QMenu built from the menu model and
// run by QMenu::exec inside the host's RunQtModal, so the layer's messages, paints and timers go on while
// it is open. Captions keep their "&" accelerators; separators, disabled, checked and radio items,
// sub-menus, images and short-cut texts are shown; Qt's own short cuts stay off (the layer's key
// pipeline runs them); Left and Right on a bar drop-down ask for the neighbour, the pointer on another
// title of the bar for that title's menu; a menu opened from the keyboard shows its first item
// highlighted; an outside click closes the menu and reaches the window under the pointer, except a click
// on the menu's own title, which only closes it.
#pragma once

#include <memory>

#include "platform/win/menu_driver.h"

namespace qthost {

std::unique_ptr<ui::MenuDriver> CreateMenuDriver();

}  // namespace qthost
