// Window placement and enumeration (see window_services.h).
#include "platform/win/dialogs/window_services.h"

#include <algorithm>
#include <functional>

#include "platform/win/host.h"

namespace ui::win {

namespace {

// Keeps a window's normal rectangle in window properties and its maximized or minimized state in
// style bits, and walks the window tree for callbacks. Maximizing or minimizing through a
// placement records the rectangle, sets the bits, moves and shows the window, then asks the host
// to match if it is a top-level. In the other direction, a state reported for a top-level updates
// the same bits and properties and sends WM_SIZE.
constexpr const char* kNormal[4] = {"kv.normal.left", "kv.normal.top", "kv.normal.right", "kv.normal.bottom"};

DWORD StyleOf(HWND h) { return DWORD(GetWindowLongPtr(h, GWL_STYLE)); }

// A separate flag is needed because a recorded coordinate may itself be 0.
bool HasNormal(HWND h) { return GetProp(h, "kv.normal.set") != 0; }

RECT Normal(HWND h) {
    if (HasNormal(h))
        return {int(GetProp(h, kNormal[0])), int(GetProp(h, kNormal[1])), int(GetProp(h, kNormal[2])),
                int(GetProp(h, kNormal[3]))};
    RECT r;
    GetWindowRect(h, r);
    // A child's rectangle is turned into parent-client coordinates: with the parent's client
    // origin at screen (100, 50), a 200 by 80 child at (130, 90) gives {30, 40, 230, 120}.
    if (HWND p = GetParent(h)) {
        POINT o{r.left, r.top};
        ScreenToClient(p, o);
        r = {o.x, o.y, o.x + r.Width(), o.y + r.Height()};
    }
    return r;
}

void RememberNormal(HWND h, const RECT& r) {
    SetProp(h, "kv.normal.set", 1);
    SetProp(h, kNormal[0], r.left);
    SetProp(h, kNormal[1], r.top);
    SetProp(h, kNormal[2], r.right);
    SetProp(h, kNormal[3], r.bottom);
}

void SetState(HWND h, DWORD state) {
    // Both state bits are cleared first, so a window is never left maximized and minimized at
    // once; passing 0 means normal.
    DWORD s = (StyleOf(h) & ~(WS_MAXIMIZE | WS_MINIMIZE)) | state;
    SetWindowLongPtr(h, GWL_STYLE, LONG_PTR(std::int32_t(s)));
}

RECT WorkArea() {
    // Used as it stands when there is no host or it reports no monitors; otherwise the first
    // monitor serves unless one is marked primary.
    RECT wa{0, 0, 1024, 738};
    if (Host* host = GetHost()) {
        auto mons = host->Monitors();
        if (!mons.empty()) wa = mons.front().workArea;
        for (const Monitor& m : mons)
            if (m.primary) wa = m.workArea;
    }
    return wa;
}

}  // namespace

bool GetWindowPlacement(HWND h, WINDOWPLACEMENT& wp) {
    if (!IsWindow(h)) return false;
    DWORD s = StyleOf(h);
    wp.flags = 0;
    wp.showCmd = (s & WS_MAXIMIZE) ? UINT(SW_SHOWMAXIMIZED) : (s & WS_MINIMIZE) ? UINT(SW_SHOWMINIMIZED) : UINT(SW_SHOWNORMAL);
    wp.ptMinPosition = {-1, -1};
    wp.ptMaxPosition = {-1, -1};
    // While normal, the normal rectangle is the window's own.
    if (!(s & (WS_MAXIMIZE | WS_MINIMIZE))) RemoveProp(h, "kv.normal.set");
    wp.rcNormalPosition = Normal(h);
    return true;
}

bool SetWindowPlacement(HWND h, const WINDOWPLACEMENT& wp) {
    if (!IsWindow(h)) return false;
    const RECT& n = wp.rcNormalPosition;
    Host* host = GetHost();
    bool top = GetParent(h) == 0;
    switch (int(wp.showCmd)) {
        case SW_HIDE:
            RememberNormal(h, n);
            SetWindowPos(h, 0, n.left, n.top, n.Width(), n.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
            RemoveProp(h, "kv.normal.set");
            ShowWindow(h, SW_HIDE);
            return true;
        case SW_SHOWMAXIMIZED: {
            RememberNormal(h, n);
            SetState(h, WS_MAXIMIZE);
            RECT wa = top ? WorkArea() : RECT{};
            // A maximized child fills its parent's client area instead of a monitor's work area.
            if (!top && GetParent(h)) GetClientRect(GetParent(h), wa);
            SetWindowPos(h, 0, wa.left, wa.top, wa.Width(), wa.Height(), SWP_NOZORDER);
            ShowWindow(h, SW_SHOW);
            if (top && host) host->SetShowState(h, SIZE_MAXIMIZED);
            return true;
        }
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
            RememberNormal(h, n);
            SetState(h, WS_MINIMIZE);
            SetWindowPos(h, 0, n.left, n.top, n.Width(), n.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
            ShowWindow(h, SW_SHOWNA);
            if (top && host) host->SetShowState(h, SIZE_MINIMIZED);
            return true;
        default:
            SetState(h, 0);
            // Without the recorded rectangle, Normal reads the window's live position again.
            RemoveProp(h, "kv.normal.set");
            SetWindowPos(h, 0, n.left, n.top, n.Width(), n.Height(), SWP_NOZORDER);
            ShowWindow(h, SW_SHOW);
            if (top && host) host->SetShowState(h, SIZE_RESTORED);
            return true;
    }
}

bool FollowShowState(HWND h, int sizeType) {
    if (!IsWindow(h) || GetParent(h) != 0) return false;
    const DWORD state = sizeType == SIZE_MAXIMIZED   ? DWORD(WS_MAXIMIZE)
                        : sizeType == SIZE_MINIMIZED ? DWORD(WS_MINIMIZE)
                                                     : 0;
    const DWORD was = StyleOf(h) & (WS_MAXIMIZE | WS_MINIMIZE);
    // SetWindowPlacement sets the bits before it calls the host, so a report of that same state
    // stops here and sends no second WM_SIZE.
    if (state == was) return false;
    // Going straight from maximized to minimized, or back, takes neither branch, so the rectangle
    // recorded on leaving normal survives.
    if (was == 0) {
        RECT r;
        GetWindowRect(h, r);
        RememberNormal(h, r);
    } else if (state == 0) {
        RemoveProp(h, "kv.normal.set");
    }
    SetState(h, state);
    RECT client;
    GetClientRect(h, client);
    SendMessage(h, WM_SIZE, WPARAM(sizeType), MAKELPARAM(client.Width(), client.Height()));
    return true;
}

bool EnumWindows(WNDENUMPROC proc, LPARAM param) {
    if (!proc) return false;
    // The check skips a window that an earlier callback destroyed.
    for (HWND t : GetTopLevels())
        if (IsWindow(t) && !proc(t, param)) return false;
    return true;
}

bool EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
    if (!proc) return false;
    // A std::function lets the lambda call itself by name; a false from proc unwinds every level
    // and becomes the result.
    std::function<bool(HWND)> walk = [&](HWND p) {
        for (HWND c : GetChildren(p)) {
            if (!IsWindow(c)) continue;
            if (!proc(c, param)) return false;
            if (!walk(c)) return false;
        }
        return true;
    };
    return walk(parent);
}

}  // namespace ui::win
