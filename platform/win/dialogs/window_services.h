// Window services the report dialogs use beyond the window system's own (platform/docs/gui-layer.md §4.6,
// §4.11): the placement with the normal rectangle and the show state, stays-on-top through
// SetWindowPos(HWND_TOPMOST / HWND_NOTOPMOST) (in win.h), and the enumeration of the application's windows.
#pragma once

#include "platform/win/win.h"

namespace ui::win {

enum : int { SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3, SW_MAXIMIZE = 3, SW_MINIMIZE = 6, SW_RESTORE = 9 };

struct WINDOWPLACEMENT {
    UINT length = sizeof(WINDOWPLACEMENT);
    UINT flags = 0;
    UINT showCmd = SW_SHOWNORMAL;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;  // screen coordinates for a top-level, parent-client for a child
};

// showCmd: SW_SHOWMAXIMIZED, SW_SHOWMINIMIZED or SW_SHOWNORMAL; the normal rectangle is the window's
// rectangle while it is neither maximized nor minimized.
bool GetWindowPlacement(HWND h, WINDOWPLACEMENT& wp);
// Sets the normal rectangle, then shows the window in the state asked for: normal at that rectangle,
// maximized over the primary monitor's work area, minimized (the host minimizes it; the layer keeps it
// visible at its normal rectangle with WS_MINIMIZE set). SW_HIDE hides it.
bool SetWindowPlacement(HWND h, const WINDOWPLACEMENT& wp);

// The window manager showed a top-level maximized, minimized or normal (SIZE_MAXIMIZED, SIZE_MINIMIZED,
// SIZE_RESTORED; the host reports it with the window's rectangle): WS_MAXIMIZE and WS_MINIMIZE follow, the
// rectangle the window had is kept as its normal one when it leaves the normal state, and the window gets
// WM_SIZE with the new kind. Nothing is asked of the host: the state is its already. True when the state
// changed.
bool FollowShowState(HWND h, int sizeType);

using WNDENUMPROC = bool (*)(HWND, LPARAM);
// The top-levels of the application from the top of the z-order, until proc answers false.
bool EnumWindows(WNDENUMPROC proc, LPARAM param);
// Every descendant of parent, each window before its own children, siblings from the top of the z-order.
bool EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param);

}  // namespace ui::win
