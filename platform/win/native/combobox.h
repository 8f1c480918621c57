// The native COMBOBOX window class (platform/docs/gui-layer.md §4.2, §4.10): simple, drop-down and
// drop-down-list styles, owner-drawn fixed or variable; the edit part is an EDIT child, the list a
// LISTBOX (a child below the face for the simple style, else an overlay popup of at most eight rows
// that the combo drives while it holds the mouse capture). The face is a client edge with a 17-pixel
// combo button. CBN_* notifications go to the parent in the order of §4.2.
#pragma once

#include <string>

#include "platform/win/messages.h"

namespace ui::win {

inline const std::string kComboBoxClass = "COMBOBOX";

// Registers "COMBOBOX" (ui::win::Initialize calls it).
void RegisterComboBoxClass();

// The combo's parts (0 when it has none): the EDIT child of the simple and drop-down styles and the list.
HWND ComboEdit(HWND combo);
HWND ComboList(HWND combo);

constexpr int kComboButtonWidth = 17;
constexpr int kComboDropDownCount = 8;

}  // namespace ui::win
