// The menu driver (platform/docs/gui-layer.md §1.7, §4.9): what shows a drop-down or popup menu and
// returns the user's choice once the menu has closed. The menus hand it a model (captions with "&",
// separators, states, short-cut texts, images); production installs the Qt driver (QMenu::exec inside
// RunQtModal, platform/qt), tests the harness's scripted one. One driver is installed process-wide.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/surface.h"
#include "platform/gdi/types.h"

namespace ui {

struct MenuEntry {
    int command = 0;         // what the choice answers (0 for separators)
    std::string caption;     // with "&" accelerators; "-" is a separator
    std::string shortCut;    // "Ctrl+S", or ""
    bool enabled = true;
    bool checked = false;
    bool radio = false;      // a checked radio item shows a bullet
    bool isDefault = false;
    bool hasImage = false;
    gdi::Surface image;      // the item's picture (hasImage), with its opaque mask
    gdi::Surface imageMask;  // monochrome, 1 opaque
    std::vector<MenuEntry> items;  // a sub-menu
    bool Separator() const { return caption == "-"; }
};

enum class MenuAlign { Left, Right, Center };

struct MenuModel {
    std::vector<MenuEntry> items;
    MenuAlign align = MenuAlign::Left;  // of the menu against the point
    // A drop-down of the menu bar: Left and Right may leave it for the neighbour.
    bool fromBar = false;
    // Opened from the keyboard (Alt + letter, the bar selected by Alt, Left or Right from the neighbour):
    // its first enabled item is highlighted, so Down moves to the second and Enter picks the first.
    bool selectFirst = false;
    // Where the menu was dropped from, in screen coordinates (the bar's title of the menu, the control
    // that dropped it); empty when unknown. A press there closes the menu and goes no further: it does
    // not open the menu again.
    gdi::RECT title{};
    // A bar drop-down: the bar's titles in screen coordinates, the open one at `barOpen`. The pointer
    // moved onto another title (no button held) asks for that menu.
    std::vector<gdi::RECT> barTitles;
    int barOpen = -1;
};

struct MenuChoice {
    enum Kind {
        None,     // closed without a choice (Esc, an outside click)
        Command,  // the entry with `command` was chosen
        Left,     // a bar drop-down asks for its left neighbour
        Right,    // ... or its right one
        Switch,   // the pointer moved onto the bar's title `command` (an index of barTitles)
    };
    Kind kind = None;
    int command = 0;
};

class MenuDriver {
public:
    virtual ~MenuDriver() = default;
    // Shows the menu at a screen point and returns when it has closed.
    virtual MenuChoice Popup(const MenuModel& model, gdi::POINT screen) = 0;
};

// The installed driver; before one is installed every menu closes at once without a choice.
MenuDriver& CurrentMenuDriver();
// Installs a driver (nullptr: the default) and returns the previous one.
std::unique_ptr<MenuDriver> SetMenuDriver(std::unique_ptr<MenuDriver> driver);

// The caption without accelerator marks ("&&" stays one "&").
std::string StripAccelerators(const std::string& caption);

}  // namespace ui
