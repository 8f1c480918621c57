// The layer's window system (platform/docs/gui-layer.md §1.3–1.6, §5, §6): window classes and handles,
// the window tree with its geometry and non-client areas, the one message queue of the GUI thread with
// its priorities, timers on the injectable clock, painting into the top-levels' back buffers, caret,
// capture, focus and activation. Names follow the platform API the kit is written against.
// Threading: only the GUI thread calls in, except where a function says otherwise (§6).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "platform/gdi/gdi.h"

namespace ui {
class Host;
class Clock;
}

namespace ui::win {

using gdi::HDC;
using gdi::POINT;
using gdi::RECT;
using gdi::SIZE;
using UINT = std::uint32_t;
using DWORD = std::uint32_t;
using HWND = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LONG_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

constexpr LPARAM MAKELPARAM(int lo, int hi) {
    return LPARAM(std::int32_t((std::uint32_t(hi) << 16) | (std::uint32_t(lo) & 0xFFFF)));
}
constexpr int GET_X_LPARAM(LPARAM l) { return std::int16_t(std::uint32_t(l) & 0xFFFF); }
constexpr int GET_Y_LPARAM(LPARAM l) { return std::int16_t((std::uint32_t(l) >> 16) & 0xFFFF); }
constexpr unsigned LOWORD(std::uintptr_t v) { return unsigned(v & 0xFFFF); }
constexpr unsigned HIWORD(std::uintptr_t v) { return unsigned((v >> 16) & 0xFFFF); }

struct MSG {
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt;
    // The text of a key from the host (UTF-8, NUL-terminated); empty for keys posted by code.
    char text[16] = {};
};

// ---- messages (§5.5) ------------------------------------------------------------------------------
enum : UINT {
    WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A,
    WM_SETREDRAW = 0x000B, WM_SETTEXT = 0x000C, WM_GETTEXT = 0x000D, WM_GETTEXTLENGTH = 0x000E,
    WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUIT = 0x0012, WM_ERASEBKGND = 0x0014,
    WM_SYSCOLORCHANGE = 0x0015, WM_SHOWWINDOW = 0x0018, WM_ACTIVATEAPP = 0x001C, WM_CANCELMODE = 0x001F,
    WM_SETCURSOR = 0x0020, WM_MOUSEACTIVATE = 0x0021, WM_NEXTDLGCTL = 0x0028, WM_DRAWITEM = 0x002B,
    WM_MEASUREITEM = 0x002C, WM_DELETEITEM = 0x002D, WM_SETFONT = 0x0030, WM_GETFONT = 0x0031,
    WM_WINDOWPOSCHANGING = 0x0046, WM_WINDOWPOSCHANGED = 0x0047, WM_NOTIFY = 0x004E,
    WM_CONTEXTMENU = 0x007B,
    WM_NCCREATE = 0x0081, WM_NCDESTROY = 0x0082, WM_NCCALCSIZE = 0x0083, WM_NCHITTEST = 0x0084,
    WM_NCPAINT = 0x0085, WM_NCACTIVATE = 0x0086, WM_GETDLGCODE = 0x0087, WM_NCMOUSEMOVE = 0x00A0,
    WM_NCLBUTTONDOWN = 0x00A1, WM_NCLBUTTONUP = 0x00A2, WM_NCLBUTTONDBLCLK = 0x00A3,
    WM_NCRBUTTONDOWN = 0x00A4, WM_NCRBUTTONUP = 0x00A5, WM_NCRBUTTONDBLCLK = 0x00A6,
    WM_NCMBUTTONDOWN = 0x00A7, WM_NCMBUTTONUP = 0x00A8, WM_NCMBUTTONDBLCLK = 0x00A9,
    WM_KEYFIRST = 0x0100, WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106, WM_KEYLAST = 0x0108,
    WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113,
    WM_HSCROLL = 0x0114, WM_VSCROLL = 0x0115,
    WM_MOUSEFIRST = 0x0200, WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208, WM_MBUTTONDBLCLK = 0x0209, WM_MOUSEWHEEL = 0x020A,
    WM_MOUSELAST = 0x020A, WM_CAPTURECHANGED = 0x0215, WM_MOUSELEAVE = 0x02A3,
    WM_PRINTCLIENT = 0x0318, WM_USER = 0x0400,
    // Layer messages the window system itself sends (the class library defines the rest of §5.5).
    CM_ACTIVATE = 0xB000, CM_DEACTIVATE = 0xB001,
    CM_MOUSEENTER = 0xB030, CM_MOUSELEAVE = 0xB031,
};

// Hit-test codes.
enum : int {
    HTERROR = -2, HTTRANSPARENT = -1, HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2, HTSYSMENU = 3,
    HTMENU = 5, HTHSCROLL = 6, HTVSCROLL = 7, HTMINBUTTON = 8, HTMAXBUTTON = 9, HTLEFT = 10, HTRIGHT = 11,
    HTTOP = 12, HTTOPLEFT = 13, HTTOPRIGHT = 14, HTBOTTOM = 15, HTBOTTOMLEFT = 16, HTBOTTOMRIGHT = 17,
    HTBORDER = 18, HTCLOSE = 20,
};

// Mouse key flags, activation answers and codes.
enum : unsigned { MK_LBUTTON = 1, MK_RBUTTON = 2, MK_SHIFT = 4, MK_CONTROL = 8, MK_MBUTTON = 0x10 };
enum : int { WHEEL_DELTA = 120 };  // a wheel notch
enum : int { MA_ACTIVATE = 1, MA_ACTIVATEANDEAT = 2, MA_NOACTIVATE = 3, MA_NOACTIVATEANDEAT = 4 };
enum : int { WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2 };
enum : int { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };

// Virtual keys (§5.2).
enum : int {
    VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04, VK_BACK = 0x08, VK_TAB = 0x09,
    VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23,
    VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D,
    VK_DELETE = 0x2E, VK_APPS = 0x5D, VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B,
    VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70, VK_F2 = 0x71, VK_F4 = 0x73, VK_F10 = 0x79,
    VK_F12 = 0x7B, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91, VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB,
    VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0,
    VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE,
};

// ---- styles --------------------------------------------------------------------------------------
enum : DWORD {
    WS_OVERLAPPED = 0x00000000, WS_TABSTOP = 0x00010000, WS_GROUP = 0x00020000,
    WS_MAXIMIZEBOX = 0x00010000, WS_MINIMIZEBOX = 0x00020000, WS_THICKFRAME = 0x00040000,
    WS_SYSMENU = 0x00080000, WS_HSCROLL = 0x00100000, WS_VSCROLL = 0x00200000, WS_DLGFRAME = 0x00400000,
    WS_BORDER = 0x00800000, WS_CAPTION = 0x00C00000, WS_MAXIMIZE = 0x01000000,
    WS_CLIPCHILDREN = 0x02000000, WS_CLIPSIBLINGS = 0x04000000, WS_DISABLED = 0x08000000,
    WS_VISIBLE = 0x10000000, WS_MINIMIZE = 0x20000000, WS_CHILD = 0x40000000, WS_POPUP = 0x80000000,
    WS_OVERLAPPEDWINDOW = 0x00CF0000,
    WS_EX_DLGMODALFRAME = 0x00000001, WS_EX_TOPMOST = 0x00000008, WS_EX_TRANSPARENT = 0x00000020,
    WS_EX_TOOLWINDOW = 0x00000080, WS_EX_WINDOWEDGE = 0x00000100, WS_EX_CLIENTEDGE = 0x00000200,
    WS_EX_CONTROLPARENT = 0x00010000, WS_EX_STATICEDGE = 0x00020000, WS_EX_APPWINDOW = 0x00040000,
};
enum : UINT { CS_VREDRAW = 0x0001, CS_HREDRAW = 0x0002, CS_DBLCLKS = 0x0008, CS_SAVEBITS = 0x0800 };

// Window longs.
enum : int {
    GWLP_WNDPROC = -4, GWLP_HINSTANCE = -6, GWLP_HWNDPARENT = -8, GWLP_USERDATA = -21, GWL_STYLE = -16,
    GWL_EXSTYLE = -20, GWLP_ID = -12,
};
// SetWindowPos.
const HWND HWND_TOP = 0;
const HWND HWND_BOTTOM = 1;
// Stays-on-top on (WS_EX_TOPMOST, raised to the top) and off (the z-order is kept): a hint to the host.
const HWND HWND_TOPMOST = 0xFFFFFFFF;
const HWND HWND_NOTOPMOST = 0xFFFFFFFE;
enum : UINT {
    SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2, SWP_NOZORDER = 0x4, SWP_NOREDRAW = 0x8, SWP_NOACTIVATE = 0x10,
    SWP_FRAMECHANGED = 0x20, SWP_SHOWWINDOW = 0x40, SWP_HIDEWINDOW = 0x80,
};
enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOW = 5, SW_SHOWNA = 8, SW_SHOWNOACTIVATE = 4 };
// RedrawWindow.
enum : UINT {
    RDW_INVALIDATE = 0x1, RDW_INTERNALPAINT = 0x2, RDW_ERASE = 0x4, RDW_VALIDATE = 0x8, RDW_NOERASE = 0x20,
    RDW_NOCHILDREN = 0x40, RDW_ALLCHILDREN = 0x80, RDW_UPDATENOW = 0x100, RDW_ERASENOW = 0x200,
    RDW_FRAME = 0x400, RDW_NOFRAME = 0x800,
};
// PeekMessage.
enum : UINT { PM_NOREMOVE = 0, PM_REMOVE = 1 };
// GetDCEx.
enum : DWORD { DCX_WINDOW = 0x1, DCX_CACHE = 0x2, DCX_CLIPCHILDREN = 0x8, DCX_CLIPSIBLINGS = 0x10,
               DCX_PARENTCLIP = 0x20, DCX_INTERSECTRGN = 0x80,
               // Draws over the children too, whatever WS_CLIPCHILDREN says (drag feedback).
               DCX_LOCKWINDOWUPDATE = 0x400 };
// TrackMouseEvent.
enum : DWORD { TME_LEAVE = 0x2, TME_CANCEL = 0x80000000 };
// Scroll bars.
enum : int { SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3 };
enum : UINT { SIF_RANGE = 1, SIF_PAGE = 2, SIF_POS = 4, SIF_DISABLENOSCROLL = 8, SIF_TRACKPOS = 0x10,
              SIF_ALL = 0x17 };
enum : int { SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4,
             SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7, SB_ENDSCROLL = 8 };
// SendMessageTimeout.
enum : UINT { SMTO_NORMAL = 0, SMTO_BLOCK = 1, SMTO_ABORTIFHUNG = 2 };

struct CREATESTRUCT {
    void* lpCreateParams = nullptr;
    HWND hwndParent = 0;
    int id = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    DWORD style = 0;
    DWORD dwExStyle = 0;
    std::string name;
    std::string className;
};

struct WINDOWPOS {
    HWND hwnd = 0;
    HWND hwndInsertAfter = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    UINT flags = 0;
};

// lParam of WM_NCCALCSIZE: rgrc[0] is the window rectangle (parent-client coordinates) in, the client
// rectangle out.
struct NCCALCSIZE_PARAMS {
    RECT rgrc[3];
    WINDOWPOS* lppos = nullptr;
};

struct PAINTSTRUCT {
    HDC hdc = 0;
    bool fErase = false;
    RECT rcPaint;
};

struct SCROLLINFO {
    UINT fMask = SIF_ALL;
    int nMin = 0;
    int nMax = 0;
    UINT nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
};

struct TRACKMOUSEEVENT {
    DWORD dwFlags = 0;
    HWND hwndTrack = 0;
};

struct WNDCLASS {
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int cursor = 0;            // a cursor id (crDefault 0, crArrow -2, ...)
    gdi::TColor background = gdi::clBtnFace;  // clNone: no erasing
    std::string lpszClassName;
};

// How the host shows a managed top-level (§1.2).
enum class HostFrame { Native, Drawn };
// What the host shows for a top-level (§1.2).
enum class HostKind {
    Managed,  // forms and any top-level with a caption or sizing frame: activated, takes keys
    Overlay,  // other popups: placed exactly, never activated
};

// ---- the window system ---------------------------------------------------------------------------

// Starts the window system on the calling thread (which becomes the GUI thread) with a host and a
// clock; the clock must outlive the system. Shutdown destroys every window and forgets the host.
void Initialize(std::unique_ptr<Host> host, Clock* clock);
void Shutdown();
bool Initialized();
Host* GetHost();
Clock& GetClock();

// ---- classes and windows -------------------------------------------------------------------------
bool RegisterClass(const WNDCLASS& cls);
bool GetClassInfo(const std::string& name, WNDCLASS& out);
bool UnregisterClass(const std::string& name);

// A top-level (no WS_CHILD) has screen coordinates; a child those of its parent's client area. Sends
// WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE (a -1 answer destroys the window and returns 0), then shows
// the window when WS_VISIBLE is given. The handle is never reused in a run.
HWND CreateWindowEx(DWORD exStyle, const std::string& className, const std::string& name, DWORD style,
                    int x, int y, int width, int height, HWND parent, int id = 0, void* param = nullptr);
bool DestroyWindow(HWND h);
// Any thread.
bool IsWindow(HWND h);
bool IsChild(HWND parent, HWND h);
HWND GetParent(HWND h);
HWND GetAncestorRoot(HWND h);  // the top-level holding h
HWND GetWindowOwner(HWND h);
HWND SetParent(HWND h, HWND newParent);
// Children in z-order from the top (GW_CHILD order); empty for an invalid handle.
std::vector<HWND> GetChildren(HWND h);
// Top-levels in z-order from the top.
std::vector<HWND> GetTopLevels();
std::string GetClassName(HWND h);

LONG_PTR GetWindowLongPtr(HWND h, int index);
LONG_PTR SetWindowLongPtr(HWND h, int index, LONG_PTR value);
LRESULT CallWindowProc(WNDPROC proc, HWND h, UINT msg, WPARAM w, LPARAM l);
LRESULT DefWindowProc(HWND h, UINT msg, WPARAM w, LPARAM l);
bool SetProp(HWND h, const std::string& name, LONG_PTR value);
LONG_PTR GetProp(HWND h, const std::string& name);
LONG_PTR RemoveProp(HWND h, const std::string& name);
bool SetWindowText(HWND h, const std::string& text);
std::string GetWindowText(HWND h);
void SetHostFrame(HWND h, HostFrame frame);
// By default a top-level is Managed unless it is a WS_POPUP without caption or sizing frame; the class
// library's forms set Managed whatever their border (a bsNone form is a frameless managed window).
void SetHostKind(HWND h, HostKind kind);
bool IsOverlay(HWND h);

// A menu bar in a top-level's non-client area, under the caption (the class library's main menu
// implements it). The window system reserves its height, paints it with the frame, answers HTMENU over
// it and hands a left press there to Press (DefWindowProc(WM_NCLBUTTONDOWN, HTMENU)).
class MenuBar {
public:
    virtual ~MenuBar() = default;
    // The bar's height when it is `width` pixels wide: a bar whose items do not fit on one line wraps them
    // onto more lines, as the platform's bar does, and the client area starts below the last.
    virtual int Height(int width) = 0;
    // `bar` in window coordinates of h.
    virtual void Paint(HWND h, HDC dc, const RECT& bar) = 0;
    virtual void Press(HWND h, POINT screen) = 0;
};
// Sets (null: removes) the menu bar of a top-level: the client area is recomputed (WM_NCCALCSIZE, then
// WM_SIZE when its size changed) and the frame redrawn. The bar must outlive the setting.
void SetMenuBar(HWND h, MenuBar* bar);
MenuBar* GetMenuBar(HWND h);
// The bar's rectangle in window coordinates (false without a bar).
bool GetMenuBarRect(HWND h, RECT& r);
// Repaints the menu bar (after its items changed; the height is asked again).
bool DrawMenuBar(HWND h);

// ---- geometry ------------------------------------------------------------------------------------
bool GetWindowRect(HWND h, RECT& r);  // screen coordinates
bool GetClientRect(HWND h, RECT& r);  // (0, 0, width, height) of the client area
bool ClientToScreen(HWND h, POINT& p);
bool ScreenToClient(HWND h, POINT& p);
int MapWindowPoints(HWND from, HWND to, POINT* points, int count);
bool SetWindowPos(HWND h, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
bool MoveWindow(HWND h, int x, int y, int cx, int cy, bool repaint = true);
bool ShowWindow(HWND h, int cmd);
bool IsWindowVisible(HWND h);  // the window and all its ancestors have WS_VISIBLE
bool EnableWindow(HWND h, bool enable);
bool IsWindowEnabled(HWND h);
HWND WindowFromPoint(POINT screen);
HWND ChildWindowFromPoint(HWND parent, POINT client);

// Window scroll bars (WS_HSCROLL, WS_VSCROLL): the state is kept with the window and drawn in its
// non-client area.
int SetScrollInfo(HWND h, int bar, const SCROLLINFO& si, bool redraw = true);
bool GetScrollInfo(HWND h, int bar, SCROLLINFO& si);
int SetScrollPos(HWND h, int bar, int pos, bool redraw = true);
int GetScrollPos(HWND h, int bar);
bool SetScrollRange(HWND h, int bar, int min, int max, bool redraw = true);

// ---- messages ------------------------------------------------------------------------------------
// On the GUI thread a direct call of the procedure; from another thread an Invoke of the send
// without time-out (§6). Any thread.
LRESULT SendMessage(HWND h, UINT msg, WPARAM w, LPARAM l);
// Any thread: 0 when the GUI thread did not start serving the call within timeoutMs, else non-zero
// with the procedure's answer in *result.
LRESULT SendMessageTimeout(HWND h, UINT msg, WPARAM w, LPARAM l, UINT flags, UINT timeoutMs,
                           LRESULT* result);
// Any thread. False for an invalid handle (0 posts a thread message).
bool PostMessage(HWND h, UINT msg, WPARAM w, LPARAM l);
void PostQuitMessage(int exitCode);
bool PeekMessage(MSG& msg, HWND filter, UINT min, UINT max, UINT remove);
// False for WM_QUIT.
bool GetMessage(MSG& msg, HWND filter, UINT min, UINT max);
void WaitMessage();
LRESULT DispatchMessage(const MSG& msg);
bool TranslateMessage(const MSG& msg);
// Peeks and dispatches (translating keys) until nothing is left to do now; false when WM_QUIT was
// seen (it stays pending).
bool ProcessPendingMessages();
// The class library's processing of one message taken from the queue (the application's key pipeline,
// drag, translation and dispatch, with every exception sent to its handler). When one is set,
// ProcessPendingMessages and the harness's Drain hand each message to it instead of translating and
// dispatching it themselves.
void SetMessageProcessor(std::function<void(MSG&)> processor);
// Translates and dispatches one message taken from the queue, through the processor when one is set.
void ProcessMessage(MSG& msg);
// True when the posted or input queue holds something for the window (filter 0: any).
bool HasQueuedMessages();

// ---- clock and timers ----------------------------------------------------------------------------
DWORD GetTickCount();  // any thread
UINT_PTR SetTimer(HWND h, UINT_PTR id, UINT elapseMs, TIMERPROC proc = nullptr);
bool KillTimer(HWND h, UINT_PTR id);
// The earliest due time of a timer (or of the caret's next blink), or -1 when there is none.
std::int64_t NextDueTime();

// ---- painting ------------------------------------------------------------------------------------
bool InvalidateRect(HWND h, const RECT* r, bool erase);
bool InvalidateRgn(HWND h, const gdi::Region* rgn, bool erase);
bool ValidateRect(HWND h, const RECT* r);
bool RedrawWindow(HWND h, const RECT* r, const gdi::Region* rgn, UINT flags);
bool UpdateWindow(HWND h);
// False when the update region is empty; r gets its box in client coordinates.
bool GetUpdateRect(HWND h, RECT* r, bool erase);
HDC BeginPaint(HWND h, PAINTSTRUCT& ps);
bool EndPaint(HWND h, const PAINTSTRUCT& ps);
HDC GetDC(HWND h);
HDC GetDCEx(HWND h, const gdi::Region* clip, DWORD flags);
HDC GetWindowDC(HWND h);
int ReleaseDC(HWND h, HDC dc);
// Invalidate the scrolled area; no pixels move (§1.6).
bool ScrollWindow(HWND h, int dx, int dy, const RECT* scroll, const RECT* clip);
// Copies every dirty rectangle of the back buffers to the host now (done after each dispatch).
void FlushAll();
// The back buffer of a top-level (null for a child or an invalid handle); its (0, 0) is the window
// rectangle's top-left.
const gdi::Surface* BackBuffer(HWND topLevel);

// ---- caret ---------------------------------------------------------------------------------------
bool CreateCaret(HWND h, gdi::HBITMAP bitmap, int width, int height);
bool DestroyCaret();
bool ShowCaret(HWND h);
bool HideCaret(HWND h);
bool SetCaretPos(int x, int y);
bool GetCaretPos(POINT& p);
unsigned GetCaretBlinkTime();
// Where the caret is and whether the current blink phase shows it (tests read it through the harness).
struct CaretInfo {
    HWND h = 0;
    RECT rect;  // client coordinates of h
    bool shown = false;
};
CaretInfo GetCaretInfo();

// ---- input state ---------------------------------------------------------------------------------
HWND SetCapture(HWND h);
bool ReleaseCapture();
HWND GetCapture();
// Takes the mouse input queued and not yet read out of the queue, as if read (the key state follows it),
// for a menu that is about to take the mouse: what the user did with the mouse from now on is the menu's.
// A tap gives the press and its release together, and the press drops the menu; the release belongs to the
// menu as a held press's does, not to the control under it while the menu is up.
// With `heldRelease`, the release of each button still held afterwards is taken as read too when it comes
// (a new press of that button ends the wait): a drop-down list or popup that a press outside closed eats
// that click whole, and nothing takes the release from the layer as a Qt menu does.
void DropQueuedMouseInput(bool heldRelease = false);
HWND SetFocus(HWND h);
HWND GetFocus();
HWND SetActiveWindow(HWND h);
HWND GetActiveWindow();
bool SetForegroundWindow(HWND h);
HWND GetForegroundWindow();
bool IsApplicationActive();
// The hidden window that receives WM_ACTIVATEAPP (the class library's application window); without one
// the last active top-level receives it.
void SetApplicationWindow(HWND h);
std::int16_t GetKeyState(int vk);
std::int16_t GetAsyncKeyState(int vk);
bool GetCursorPos(POINT& p);
bool TrackMouseEvent(TRACKMOUSEEVENT& tme);
int SetCursor(int cursor);
void MessageBeep(UINT type);
unsigned BeepCount();
unsigned GetDoubleClickTime();

// The class library's pointer tracking (§5.3): when set, it decides enter and leave after each converted
// mouse event and on pointer-left (under = the window under the pointer, 0 when none); when not set the
// window system sends CM_MOUSELEAVE and CM_MOUSEENTER to the windows themselves.
void SetPointerHook(std::function<void(HWND under, POINT screen)> hook);
// Reads where the pointer really is from the host and decides enter and leave there as a mouse move would,
// without a message. Hosts call it when a loop of their own ends (a Qt dialog or menu): while it ran the
// layer's windows saw no mouse input, so the last converted position may be far from the pointer.
void SyncPointer();
// Where exceptions of dispatches started by the host outside any layer loop go (the self-drain pump):
// Application.HandleException. Without a handler they are dropped after being written to stderr.
void SetExceptionHandler(std::function<void(std::exception_ptr)> handler);
void HandleException(std::exception_ptr e);
// The test harness's hook: called where a loop would wait (WaitMessage, GetMessage); it returns true when
// it did something, so the loop looks again instead of waiting.
void SetIdleHook(std::function<bool()> hook);

}  // namespace ui::win
