// Internal: the window system's records and the state of the GUI thread that win_*.cpp share.
// Not part of the folder's interface.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/gdi/region.h"
#include "platform/gdi/surface.h"
#include "platform/win/clock.h"
#include "platform/win/host.h"
#include "platform/win/win.h"

namespace ui::win::detail {

struct ScrollBar {
    SCROLLINFO info;
    // While a press on the bar is tracked (native/scrollbar.cpp): the part drawn pushed (an arrow) and the
    // thumb's place in the track during a drag (-1: placed by the position).
    int pushed = 0;
    int dragOffset = -1;
};

// Stores si into a bar's state: the page never exceeds the range, the position stays in [min, max -
// max(page - 1, 0)], and outside a drag the track position follows the position. Returns the position.
int ApplyScrollInfo(ScrollBar& bar, const SCROLLINFO& si);

// Takes messages before their window procedure: the tracking of a press on a scroll bar takes the mouse
// messages and its repeat timer, as the platform's modal tracking loop would (native/scrollbar.cpp).
struct DispatchFilter {
    virtual ~DispatchFilter() = default;
    // True when the message was consumed.
    virtual bool Filter(const MSG& m) = 0;
};

struct Window {
    HWND h = 0;
    std::string className;
    UINT classStyle = 0;
    int cursor = 0;
    gdi::TColor background = gdi::clBtnFace;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = 0;  // children only
    HWND owner = 0;   // top-levels only
    std::vector<HWND> children;  // z-order from the bottom: back() is the topmost
    RECT rect;        // window rectangle: parent-client coordinates, screen for top-levels
    RECT client;      // client rectangle in window coordinates (from WM_NCCALCSIZE)
    int id = 0;
    LONG_PTR userData = 0;
    std::string text;
    std::map<std::string, LONG_PTR> props;
    gdi::Region update;  // client coordinates
    bool erase = false;
    bool frameDirty = false;
    bool destroying = false;
    ScrollBar hbar, vbar;
    MenuBar* menuBar = nullptr;  // top-levels: the menu bar under the caption (SetMenuBar)
    // Top-levels.
    std::unique_ptr<gdi::Surface> buffer;
    bool hostCreated = false;
    HostFrame frame = HostFrame::Native;
    RECT dirty;  // window coordinates, to flush
    int Width() const { return rect.Width(); }
    int Height() const { return rect.Height(); }
    bool Child() const { return (style & WS_CHILD) != 0; }
};

struct Timer {
    HWND h = 0;
    UINT_PTR id = 0;
    UINT interval = 0;
    std::int64_t due = 0;
    TIMERPROC proc = nullptr;
};

// A host event waiting in the input queue, or the message it became when first peeked.
struct InputEntry {
    HostEvent event;
    bool converted = false;
    bool dropped = false;  // converted to nothing
    MSG msg;
};

struct Call {
    std::function<void()> fn;
    bool started = false;
    bool done = false;
    bool withdrawn = false;
    bool posted = false;  // GuiThread::Post: nobody waits
    std::exception_ptr error;
};

struct Caret {
    HWND h = 0;
    int width = 0, height = 0;
    POINT pos;
    int hideCount = 1;  // created hidden
    std::int64_t phaseStart = 0;
    bool shownInBuffer = false;  // as last flushed
};

struct State {
    std::unique_ptr<Host> host;
    Clock* clock = nullptr;
    std::thread::id guiThread;
    long guiThreadKernelId = 0;  // the same thread as the kernel names it
    std::map<std::string, WNDCLASS> classes;  // lower-case names
    std::unordered_map<HWND, std::unique_ptr<Window>> windows;
    mutable std::mutex windowsMutex;  // for IsWindow from other threads
    std::vector<HWND> topLevels;  // z-order from the bottom
    HWND nextHandle = 0x10000;

    std::deque<InputEntry> input;  // posted messages and calls are shared with other threads
    bool quit = false;
    int quitCode = 0;

    std::vector<Timer> timers;
    UINT_PTR nextTimerId = 1;

    HWND focus = 0, active = 0, capture = 0, lastActive = 0, appWindow = 0;
    bool appActive = true;
    HWND under = 0;       // window under the pointer (default enter/leave)
    HWND leaveTrack = 0;  // TrackMouseEvent
    POINT cursorPos;
    unsigned char keyState[256] = {};
    unsigned char asyncKeyState[256] = {};
    // Double click: the last press.
    HWND lastPressWindow = 0;
    int lastPressButton = 0;
    std::int64_t lastPressTime = 0;
    POINT lastPressPoint;
    bool lastPressWasDouble = false;
    // MK_ buttons whose coming release is taken as read (DropQueuedMouseInput with the held release).
    unsigned dropRelease = 0;
    Caret caret;
    unsigned beeps = 0;
    int cursor = 0;
    std::function<void(HWND, POINT)> pointerHook;
    std::function<void(std::exception_ptr)> exceptionHandler;
    std::int64_t armed = -2;
    // GetDC and BeginPaint handles, with the buffer area each may draw in (its root's coordinates).
    struct OpenDC {
        HDC dc;
        HWND h;
        RECT area;
    };
    std::vector<OpenDC> openDCs;
    bool beganPaint = false;  // set by BeginPaint during a WM_PAINT dispatch
    std::function<bool()> idleHook;
    std::function<void(MSG&)> messageProcessor;
    bool anyDirty = false;  // some top-level has a dirty rectangle to flush
    std::unique_ptr<DispatchFilter> scrollTracking;  // made on the first press on a scroll bar
};

State& S();
bool HasState();
Window* W(HWND h);  // null for an invalid handle
bool OnGuiThread();
void AssertGui();

// Geometry helpers (win_core.cpp).
RECT ClientInParent(const Window& w);   // client rectangle in parent-client (screen for top-levels)
POINT ClientOriginInBuffer(const Window& w);  // client (0, 0) in the top-level's buffer
POINT WindowOriginInBuffer(const Window& w);
POINT ClientOriginOnScreen(const Window& w);
HWND Root(HWND h);
bool Visible(const Window& w);  // with ancestors
bool Enabled(const Window& w);
void RecalcClient(Window& w);
int HitTest(HWND h, POINT screen);
// A window scroll bar's rectangle in window coordinates (empty when the style has none); bar SB_HORZ or
// SB_VERT.
RECT WindowBarRect(const Window& w, int bar);
// Marks the non-client area for repainting (scroll bars, caption).
void RedrawFrame(HWND h);
HWND DeepestAt(HWND top, POINT screen);

// Painting helpers (win_paint.cpp).
gdi::Region VisibleClient(const Window& w, bool clipChildren);  // buffer coordinates
gdi::Region VisibleWindow(const Window& w);
void InvalidateClient(Window& w, const gdi::Region& rgn, bool erase, bool children);
void InvalidateInParent(Window& w, const RECT& parentRect);
HWND FindPaintWindow(HWND filter);
void MarkDirty(Window& top, const RECT& windowRect);
void AllocateBuffer(Window& top);  // after a resize: the buffer (when there is one) takes the new size
gdi::Surface& TopBuffer(Window& top);  // the top-level's back buffer, made on first use
void PaintNonClient(Window& w, HDC dc);
void ForgetWindowDCs(HWND h);
void CaretTick();

// Queue helpers (win_queue.cpp).
void ForgetWindow(HWND h);
void Rearm();
LRESULT SendDirect(HWND h, UINT msg, WPARAM w, LPARAM l);
// SetActiveWindow with the WM_ACTIVATE code (WA_ACTIVE, or WA_CLICKACTIVE for a press).
// askHost false: the host reported the activation itself, so it is not asked to follow (asking it
// again would echo every late report back as a new activation).
HWND Activate(HWND h, int how, bool askHost = true);

}  // namespace ui::win::detail
