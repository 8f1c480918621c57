// The interface between the window system and whatever shows its top-levels and delivers input
// (platform/docs/gui-layer.md §1.1, §1.2, §5.1): QtHost in production and Qt tests, NullHost in memory
// for tests that need no Qt. The host never dispatches: it turns its events into HostEvents and hands
// them to ui::win::HostInput, which queues them for the layer's loops.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <string>
#include <vector>

#include "platform/gdi/surface.h"
#include "platform/win/win.h"

namespace ui {

using win::HWND;
using win::POINT;
using win::RECT;

using win::HostKind;

struct HostWindowSpec {
    HWND hwnd = 0;
    HostKind kind = HostKind::Managed;
    win::HostFrame frame = win::HostFrame::Native;
    HWND owner = 0;          // managed: the owner's top-level (transient parent)
    RECT windowRect;         // screen
    RECT shown;              // the part of the window rectangle the widget shows, window coordinates
    std::string title;
};

struct Monitor {
    RECT bounds;
    RECT workArea;
    bool primary = false;
    int bitsPerPixel = 0;  // 0 where the host cannot tell
    int dpi = 0;           // logical dots per inch, vertically
};

struct HostEvent {
    enum Kind {
        MouseDown, MouseUp, MouseMove, Wheel, PointerLeft, KeyDown, KeyUp,
        Activate,        // the user activated this top-level in the window manager
        AppActive,       // the application became active
        AppInactive,     // ... or inactive
        Close,           // a close request for this top-level
        Geometry,        // the window manager moved or resized this top-level (rect: window rectangle)
        FramePress,      // the window manager took a press on this top-level's frame (screen: the pointer)
    };
    Kind kind = MouseMove;
    HWND window = 0;          // the top-level the event belongs to
    POINT screen;             // mouse: screen position; PointerLeft: where the pointer is after leaving
    int button = 0;           // 1 left, 2 right, 3 middle
    unsigned buttons = 0;     // MK_LBUTTON | MK_RBUTTON | MK_MBUTTON held after the event
    bool shift = false, control = false, alt = false;
    int vk = 0;               // keys
    bool autoRepeat = false;
    bool extended = false;
    std::string text;         // the key's text (UTF-8)
    int wheelDelta = 0;       // 120 a notch
    RECT rect;                // Geometry
    int sizeType = 0;         // Geometry: SIZE_RESTORED, SIZE_MINIMIZED, SIZE_MAXIMIZED
};

class Host {
public:
    virtual ~Host() = default;
    // Called once by win::Initialize; `input` is where events go (ui::win::HostInput).
    virtual void Attach(std::function<void(const HostEvent&)> input) { input_ = std::move(input); }

    virtual void CreateWindow(const HostWindowSpec& spec) = 0;
    virtual void DestroyWindow(HWND h) = 0;
    virtual void ShowWindow(HWND h, bool show, bool activate) = 0;
    virtual void SetGeometry(HWND h, const RECT& windowRect, const RECT& shown) = 0;
    virtual void SetTitle(HWND h, const std::string& title) = 0;
    virtual void Activate(HWND h) = 0;
    // Copies `dirty` (window coordinates) of the back buffer; `caret` (window coordinates) is drawn
    // inverted over it when non-null. The surface stays valid until the next Flush or DestroyWindow.
    virtual void Flush(HWND h, const gdi::Surface& buffer, const RECT& dirty, const RECT* caret) = 0;
    virtual void SetCursor(int cursor) = 0;
    virtual void StartSystemMove(HWND h) = 0;
    virtual void StartSystemResize(HWND h, int hitCode) = 0;
    // Moves pending input into the layer's queue without waiting.
    virtual void ProcessEvents() = 0;
    // Waits until input, a wake, or the clock reaching dueMs (-1: no time limit).
    virtual void WaitEvents(std::int64_t dueMs) = 0;
    // Any thread: ends a WaitEvents (and wakes the self-drain pump).
    virtual void Wake() = 0;
    // The earliest due time changed (-1: none).
    virtual void ArmTimer(std::int64_t dueMs) = 0;
    virtual void Beep() = 0;
    virtual std::vector<Monitor> Monitors() = 0;
    virtual bool GrabScreen(const RECT& r, gdi::Surface& out) = 0;
    // Runs a Qt modal loop (menus, file dialogs, message boxes); while it runs the self-drain pump
    // processes the layer's messages.
    virtual void RunQtModal(const std::function<void()>& loop) { loop(); }
    // Where the pointer is now (screen), asked of the platform rather than taken from delivered input;
    // false when the host cannot tell.
    virtual bool PointerPosition(POINT&) { return false; }
    // The window manager's stays-on-top hint of a top-level (SetWindowPos with HWND_TOPMOST or
    // HWND_NOTOPMOST); a window manager may ignore it.
    virtual void SetStaysOnTop(HWND, bool) {}
    // Asks the window manager to show a top-level maximized, minimized or normal (SIZE_MAXIMIZED,
    // SIZE_MINIMIZED, SIZE_RESTORED), as SetWindowPlacement asks.
    virtual void SetShowState(HWND, int) {}

protected:
    void Deliver(const HostEvent& e) {
        if (input_) input_(e);
    }

private:
    std::function<void(const HostEvent&)> input_;
};

// The in-memory host: remembers what it was told (tests read it), shows nothing, delivers only what a
// test injects. WaitEvents waits for a wake; with a FakeClock a due time cannot arrive by waiting, so
// the harness never lets a loop wait with it (WhenIdle).
class NullHost : public Host {
public:
    struct WindowState {
        HostWindowSpec spec;
        bool visible = false;
        int flushes = 0;
        RECT lastDirty;
        bool caretShown = false;
        RECT caret;
    };

    void CreateWindow(const HostWindowSpec& spec) override;
    void DestroyWindow(HWND h) override;
    void ShowWindow(HWND h, bool show, bool activate) override;
    void SetGeometry(HWND h, const RECT& windowRect, const RECT& shown) override;
    void SetTitle(HWND h, const std::string& title) override;
    void Activate(HWND h) override;
    void Flush(HWND h, const gdi::Surface& buffer, const RECT& dirty, const RECT* caret) override;
    void SetCursor(int cursor) override { cursor_ = cursor; }
    void StartSystemMove(HWND) override {}
    void StartSystemResize(HWND, int) override {}
    void ProcessEvents() override {}
    void WaitEvents(std::int64_t dueMs) override;
    void Wake() override;
    void ArmTimer(std::int64_t dueMs) override { armed_ = dueMs; }
    void Beep() override { ++beeps_; }
    std::vector<Monitor> Monitors() override { return monitors_; }
    bool GrabScreen(const RECT&, gdi::Surface&) override { return false; }
    // Runs the loop as a Qt modal would, then lets the layer find the pointer again (win::SyncPointer).
    void RunQtModal(const std::function<void()>& loop) override;
    bool PointerPosition(POINT& p) override;

    // Where the pointer is: the harness's injected mouse events set it, and a test moves it without an
    // event as the pointer moves over a window of another loop (a dialog the layer does not see).
    void MovePointer(POINT p) {
        pointer_ = p;
        pointerKnown_ = true;
    }
    void SetMonitors(std::vector<Monitor> m) { monitors_ = std::move(m); }
    const WindowState* State(HWND h) const;
    int Cursor() const { return cursor_; }
    std::int64_t ArmedTimer() const { return armed_; }
    int Beeps() const { return beeps_; }
    // The top-levels the layer asked to activate, in order.
    const std::vector<HWND>& Activations() const { return activations_; }
    // Feeds an event as the host's own input would arrive.
    void Inject(const HostEvent& e) { Deliver(e); }

private:
    std::vector<std::pair<HWND, WindowState>> windows_;
    std::vector<Monitor> monitors_{{{0, 0, 1024, 768}, {0, 0, 1024, 738}, true}};
    int cursor_ = 0;
    std::int64_t armed_ = -1;
    int beeps_ = 0;
    std::vector<HWND> activations_;
    POINT pointer_;
    bool pointerKnown_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool woken_ = false;
};

namespace win {
// The one entry point of host input (the Qt bridge and the test injector both call it). Any thread
// may not call it: the host delivers on the GUI thread.
void HostInput(const HostEvent& e);
}  // namespace win

}  // namespace ui
