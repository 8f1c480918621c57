// The native LISTBOX window class (platform/docs/gui-layer.md §4.2, §4.10): a single-selection list of
// strings with item data, sorted or in insertion order, owner-drawn through WM_DRAWITEM when asked,
// items tmHeight high, a vertical scroll bar, LBN_SELCHANGE and LBN_DBLCLK to the parent with
// LBS_NOTIFY. The combo box uses one as its list (its parent then answers for the list).
#pragma once

#include <string>

#include "platform/win/messages.h"

namespace ui::win {

inline const std::string kListBoxClass = "LISTBOX";

// Registers "LISTBOX" (ui::win::Initialize calls it).
void RegisterListBoxClass();

// Makes a list answer for a combo box: WM_DRAWITEM, WM_DELETEITEM and WM_CTLCOLORLISTBOX go to the
// combo's parent with the combo's id and ODT_COMBOBOX, and the list never takes the focus.
void AttachListToCombo(HWND list, HWND combo);

}  // namespace ui::win
