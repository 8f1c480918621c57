// The test harness of the window system and everything built on it (platform/docs/gui-layer.md §7):
// a FakeClock, a host (NullHost unless a test passes another), the input injector that feeds host events
// through the entry point the Qt bridge uses, Drain, Advance and WhenIdle to drive the queue, and
// readers of pixels, snapshots and the caret.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/base/test_support/scripted_services.h"
#include "platform/gdi/surface.h"
#include "platform/win/clock.h"
#include "platform/win/host.h"
#include "platform/win/test_support/menu_script.h"
#include "platform/win/win.h"

namespace ui::test {

enum Modifier { ssShift, ssAlt, ssCtrl };
using Modifiers = std::initializer_list<Modifier>;

class Harness {
public:
    // NullHost and FakeClock.
    Harness();
    // Another host (QtHost in Qt tests) with a FakeClock.
    explicit Harness(std::unique_ptr<Host> host);
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    FakeClock& Clock() { return clock_; }
    // The scripted platform/base services (message boxes, file dialogs, shell, clipboard) and the
    // scripted menu driver, installed for the harness's lifetime.
    plat::ScriptedServices& Services() { return services_; }
    MenuScript& Menus() { return *menus_; }
    // The NullHost, or null when the harness runs another host.
    NullHost* Null() { return null_; }

    // ---- the injector: client coordinates of h; events go to h's top-level --------------------------
    void Press(win::HWND h, int x, int y, int button = 1, Modifiers mods = {});
    void Release(win::HWND h, int x, int y, int button = 1, Modifiers mods = {});
    void Move(win::HWND h, int x, int y, Modifiers mods = {});
    void Click(win::HWND h, int x, int y, int button = 1, Modifiers mods = {});
    void DoubleClick(win::HWND h, int x, int y, int button = 1, Modifiers mods = {});
    void Wheel(win::HWND h, int delta, Modifiers mods = {});
    // The pointer leaves the top-level for `to` (screen; default off every window), as Qt's leave tells.
    void PointerLeave(win::HWND top, win::POINT to = {-1, -1});
    // Key down (with the text the keyboard would give) and up.
    void Key(int vk, Modifiers mods = {});
    void KeyDown(int vk, Modifiers mods = {}, const std::string& text = "\x01");
    void KeyUp(int vk, Modifiers mods = {});
    // Any Unicode: ASCII letters, digits and space with their keys, other characters as VK_PACKET.
    void Type(const std::string& text);
    void ActivateApp(bool active);
    void CloseRequest(win::HWND top);
    void Inject(const HostEvent& e);

    // ---- driving the queue -------------------------------------------------------------------------
    // Processes everything due at the current fake time (translating keys).
    void Drain();
    // Moves the fake clock to each due time up to now + ms in turn and drains there.
    void Advance(std::int64_t ms);
    // Scripts what happens when a layer loop would wait; a loop going idle with no step left fails the
    // test (and throws to leave the loop) instead of hanging, and so does a step still queued when the
    // harness ends (its test never reached it).
    void WhenIdle(std::function<void()> step);
    // Lets loops really wait (for calls from other threads) instead of running idle steps.
    void AllowRealWaits(bool allow) { realWaits_ = allow; }
    int IdleCalls() const { return idleCalls_; }

    // ---- reading ------------------------------------------------------------------------------------
    // A pixel of h's client area as in its top-level's back buffer (CLR_INVALID outside the buffer).
    gdi::COLORREF Pixel(win::HWND h, int x, int y) const;
    // A copy of h's window rectangle from the back buffer.
    gdi::Surface Snapshot(win::HWND h) const;
    win::CaretInfo CaretRect() const { return win::GetCaretInfo(); }

private:
    void Start(std::unique_ptr<Host> host);
    HostEvent Mouse(HostEvent::Kind kind, win::HWND h, int x, int y, int button, Modifiers mods);
    FakeClock clock_;
    plat::ScriptedServices services_;
    std::shared_ptr<MenuScript> menus_ = std::make_shared<MenuScript>();
    std::unique_ptr<MenuDriver> previousMenus_;
    NullHost* null_ = nullptr;
    unsigned buttons_ = 0;
    std::deque<std::function<void()>> idle_;
    bool realWaits_ = false;
    int idleCalls_ = 0;
};

// Compares a surface with <dir>/<name>.png exactly (the process's image codec must be installed).
// UPDATE_SNAPSHOTS=1 rewrites the file; a mismatch writes <name>.actual.png and <name>.diff.png
// (differing pixels red) into the working folder. Snapshots catch regressions; they are the expected
// value of no rule.
void ExpectSnapshot(const gdi::Surface& actual, const std::string& dir, const std::string& name);

}  // namespace ui::test
