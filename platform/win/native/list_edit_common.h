// What the EDIT, LISTBOX and COMBOBOX classes share: the parent that gets their notifications and
// colour questions (a popup's owner stands in for a parent), WM_COMMAND notifications, and the
// WM_CTLCOLOR* question with its default brush.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/win/messages.h"

namespace ui::win::native {

// The parent, or for a popup (the combo box's list) its owner.
inline HWND NotifyTarget(HWND h) {
    HWND p = GetParent(h);
    return p ? p : GetWindowOwner(h);
}

inline int ControlId(HWND h) { return int(GetWindowLongPtr(h, GWLP_ID)); }

// WM_COMMAND(MAKEWPARAM(id, code), h) to the parent.
inline void NotifyParent(HWND h, unsigned code) {
    HWND p = NotifyTarget(h);
    if (!p) return;
    SendMessage(p, WM_COMMAND, WPARAM((code << 16) | (unsigned(ControlId(h)) & 0xFFFF)), LPARAM(h));
}

// Asks the parent for the background brush with a WM_CTLCOLOR* message (it may set the DC's text and
// background colours); without an answer the system colour's brush.
inline gdi::HBRUSH ControlColor(HWND h, HDC dc, UINT msg, int sysColor) {
    HWND p = NotifyTarget(h);
    LRESULT r = p ? SendMessage(p, msg, WPARAM(dc), LPARAM(h)) : 0;
    return r ? gdi::HBRUSH(r) : gdi::GetSysColorBrush(sysColor);
}

}  // namespace ui::win::native
