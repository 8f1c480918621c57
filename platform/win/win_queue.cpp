// The message queue of the GUI thread and its loops' primitives (platform/docs/gui-layer.md §1.4, §1.5,
// §5, §6): sends and posts, the priorities of PeekMessage, input conversion (targets, double clicks,
// enter and leave, activation on press), timers on the injectable clock, key state, focus, activation,
// capture, and calls from other threads.
#include <sys/syscall.h>
#include <unistd.h>

#include <bit>
#include <algorithm>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstdio>

#include "platform/base/text.h"
#include "platform/win/gui_thread.h"
#include "platform/win/dialogs/common_controls.h"
#include "platform/win/dialogs/window_services.h"
#include "platform/win/native/button.h"
#include "platform/win/native/scrollbar.h"
#include "platform/win/native/static.h"
#include "platform/win/native/combobox.h"
#include "platform/win/native/edit.h"
#include "platform/win/native/listbox.h"
#include "platform/win/win_internal.h"

namespace ui {

// Feeds the GUI thread its messages and carries work to it from other threads. PostMessage and
// GuiThread put messages and calls into Shared under its mutex and wake the host; HostInput stores
// host events, which become messages when first peeked. PeekMessage serves posted messages, then
// input, quit, paint and timers; WaitMessage flushes and sleeps until the next due time;
// DispatchMessage runs the window procedure and flushes. SendDirect runs handlers that may destroy
// windows, so code after it looks handles up again. Initialize must come before the rest, and
// Shutdown ends the run.
std::int64_t SteadyClock::NowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace win {
namespace detail {

State& S();
bool HasState();

namespace {

// What other threads reach: the posted queue, the calls, the host's wake, the clock. It outlives every
// window system run, so a late post from a worker finds a lock and "no GUI" instead of freed memory.
// The posted messages: a ring buffer (a power-of-two size), so posting costs no allocation once the
// buffer has grown to the bursts the program makes. After a large burst the buffer shrinks again once
// 64 drains in a row have needed at most a quarter of it.
class PostedQueue {
public:
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    // Hands out a reused slot in which only pt and the first byte of text are reset. The caller
    // must fill the handle, message, parameters and time, or those of an earlier message would
    // show through.
    MSG& emplace_back() {
        if (count_ == ring_.size()) Grow();
        // The mask replaces a modulo and works only for a power-of-two size. With 64 slots, head
        // 62 and count 3, the new message goes to 65 & 63 = 1.
        MSG& m = ring_[(head_ + count_) & (ring_.size() - 1)];
        m.pt = {};
        m.text[0] = 0;
        if (++count_ > peak_) peak_ = count_;
        return m;
    }
    // Index 0 is the oldest message, wherever the head stands; i must be below count_.
    MSG& operator[](std::size_t i) { return ring_[(head_ + i) & (ring_.size() - 1)]; }
    MSG& front() { return ring_[head_]; }
    void pop_front() {
        head_ = (head_ + 1) & (ring_.size() - 1);
        if (--count_ == 0) Drained();
    }
    void erase(std::size_t i) {
        // Closes the gap by moving each later message down one place, which keeps the order of
        // posting. A removal near the front of a long queue therefore costs the most.
        for (std::size_t k = i; k + 1 < count_; ++k) (*this)[k] = (*this)[k + 1];
        if (--count_ == 0) Drained();
    }
    void clear() {
        count_ = 0;
        head_ = 0;
        peak_ = 0;
        std::vector<MSG>().swap(ring_);
    }

private:
    static constexpr std::size_t kKeep = 1024;
    void Grow() {
        // Sizes go 0, 64, 128 and so on, so they stay powers of two. The copy goes through
        // operator[] and lays the messages out from slot 0, which is why head_ can be reset
        // afterwards.
        std::vector<MSG> bigger(std::max<std::size_t>(64, ring_.size() * 2));
        for (std::size_t i = 0; i < count_; ++i) bigger[i] = (*this)[i];
        ring_ = std::move(bigger);
        head_ = 0;
    }
    // Runs whenever the count reaches 0, so the ring can be replaced without losing a message.
    void Drained() {
        head_ = 0;
        // peak_ is the longest the queue was since it last ran empty. For a ring of 8192, a peak
        // of up to 2048 counts as quiet, and one larger peak starts the count of 64 again.
        if (ring_.size() > kKeep && peak_ * 4 <= ring_.size()) {
            if (++quiet_ >= 64) {
                // The new size follows the latest peak, rounded up to a power of two and not below
                // kKeep: a peak of 1500 gives 4096, a peak of 100 gives 1024.
                std::vector<MSG>(std::max(kKeep, std::bit_ceil(peak_ * 2))).swap(ring_);
                quiet_ = 0;
            }
        } else {
            quiet_ = 0;
        }
        peak_ = 0;
    }
    std::vector<MSG> ring_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::size_t peak_ = 0;
    int quiet_ = 0;
};

// The mutex guards the posted queue, the call list and the started, done and withdrawn marks of
// each Call. callsChanged is signalled when a call starts or finishes and when Shutdown withdraws
// the waiting ones.
struct Shared {
    std::mutex mutex;
    std::condition_variable callsChanged;
    bool alive = false;
    std::thread::id gui;
    Host* host = nullptr;
    Clock* clock = nullptr;
    PostedQueue posted;
    std::deque<std::shared_ptr<Call>> calls;
    // calls.size(), readable without the lock: the GUI thread looks at it on every peek.
    std::atomic<std::size_t> callCount{0};
    // The clock's time as last read by the GUI thread's queue (input, paint, timers, waits).
    std::atomic<std::int64_t> lastNow{0};
    std::unordered_map<HWND, bool>* windows = nullptr;
};

Shared& Sh() {
    static Shared shared;
    return shared;
}

// Reads the clock for a message's time and remembers it for the posts of the GUI thread.
DWORD ReadClock() {
    Shared& sh = Sh();
    std::int64_t t = sh.clock ? sh.clock->NowMs() : 0;
    // Relaxed order is enough, as the value stands alone and no other data is published through
    // it.
    sh.lastNow.store(t, std::memory_order_relaxed);
    return DWORD(t);
}

}  // namespace

// Clears what refers to the window without telling it: neither WM_KILLFOCUS nor WM_CAPTURECHANGED
// is sent from here.
void ForgetWindow(HWND h) {
    State& s = S();
    std::erase_if(s.timers, [h](const Timer& t) { return t.h == h; });
    if (s.capture == h) s.capture = 0;
    if (s.focus == h) s.focus = 0;
}

std::int64_t NextDue() {
    State& s = S();
    // -1 means that nothing is due, so the comparisons below must treat a negative value as unset.
    std::int64_t due = -1;
    for (const Timer& t : s.timers)
        if (due < 0 || t.due < due) due = t.due;
    const Caret& c = s.caret;
    if (c.h && c.hideCount == 0) {
        std::int64_t now = s.clock->NowMs();
        // The next blink flip strictly after now. With phaseStart 1000 and now 1700, 700 / 530 is
        // 1, so the flip is at 1000 + 2 * 530 = 2060.
        std::int64_t next = c.phaseStart + ((now - c.phaseStart) / 530 + 1) * 530;
        if (due < 0 || next < due) due = next;
    }
    return due;
}

void Rearm() {
    if (!HasState()) return;
    State& s = S();
    std::int64_t due = NextDue();
    // The host is called only when the time changes. armed starts at -2, which differs from the -1
    // for nothing due, so the first call reaches the host in either case.
    if (due != s.armed) {
        s.armed = due;
        if (s.host) s.host->ArmTimer(due);
    }
}

LRESULT SendDirect(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // An unknown window, or one without a procedure, answers 0, which a caller cannot tell from a
    // handler's own 0.
    Window* w = W(h);
    if (!w || !w->proc) return 0;
    return w->proc(h, msg, wp, lp);
}

}  // namespace detail

using namespace detail;

}  // namespace win
}  // namespace ui

// The state pointer lives in win_core.cpp; these two reach it.
namespace ui::win::detail {
void InstallState(std::unique_ptr<State> s);
std::unique_ptr<State> RemoveState();
}  // namespace ui::win::detail

namespace ui::win {
using namespace detail;

void Initialize(std::unique_ptr<Host> host, Clock* clock) {
    assert(!HasState() && "the window system is already running");
    auto s = std::make_unique<State>();
    s->host = std::move(host);
    s->clock = clock;
    s->guiThread = std::this_thread::get_id();
    s->guiThreadKernelId = static_cast<long>(syscall(SYS_gettid));
    // Taken before the state is moved away; the raw pointer serves Shared and the set-up below,
    // while State keeps the ownership.
    Host* hp = s->host.get();
    InstallState(std::move(s));
    {
        Shared& sh = Sh();
        std::lock_guard lock(sh.mutex);
        // Other threads are let in only after the state is installed, since the calls they queue
        // will use it. Leftovers of an earlier run are cleared under the same lock.
        sh.alive = true;
        sh.gui = std::this_thread::get_id();
        sh.host = hp;
        sh.clock = clock;
        sh.posted.clear();
        sh.calls.clear();
        sh.callCount = 0;
    }
    // The native control classes.
    RegisterDialogClasses();
    // A null host is allowed: the layer then runs without events, monitors or wakes.
    if (hp) {
        hp->Attach([](const HostEvent& e) { HostInput(e); });
        std::vector<Monitor> m = hp->Monitors();
        if (!m.empty()) {
            // The first monitor serves as the screen unless one is marked primary.
            RECT b = m.front().bounds;
            for (const Monitor& x : m)
                if (x.primary) b = x.bounds;
            gdi::SetScreenMetrics(b.Width(), b.Height(), int(m.size()));
        }
    }
    // The native control classes.
    native::RegisterButtonClass();
    native::RegisterStaticClass();
    native::RegisterScrollBarClass();
    RegisterEditClass();
    RegisterListBoxClass();
    RegisterComboBoxClass();
}

void Shutdown() {
    if (!HasState()) return;
    {
        Shared& sh = Sh();
        std::lock_guard lock(sh.mutex);
        // From here posts and new calls are refused. This comes before the windows are destroyed,
        // so no thread can queue work for a run that is ending.
        sh.alive = false;
        sh.posted.clear();
        // Wakes the threads that wait in Invoke; each sees its call withdrawn and returns NoGui
        // instead of waiting for ever.
        for (auto& c : sh.calls) c->withdrawn = true;
        sh.calls.clear();
        sh.callCount = 0;
        sh.callsChanged.notify_all();
    }
    State& s = S();
    // Topmost first, over a copy, while the state is still installed for the handlers that run.
    // Destroying one window may take others with it, so each handle is checked again.
    for (HWND t : std::vector<HWND>(s.topLevels.rbegin(), s.topLevels.rend()))
        if (W(t)) DestroyWindow(t);
    for (const State::OpenDC& open : s.openDCs) gdi::DeleteDC(open.dc);
    s.openDCs.clear();
    std::unique_ptr<State> old = RemoveState();
    {
        Shared& sh = Sh();
        std::lock_guard lock(sh.mutex);
        // The shared pointers are cleared under the lock before the state, and the host it owns,
        // is destroyed. A thread that holds the lock can therefore still wake the host.
        sh.host = nullptr;
        sh.clock = nullptr;
    }
    old.reset();
}

bool Initialized() { return HasState(); }
Host* GetHost() { return HasState() ? S().host.get() : nullptr; }
Clock& GetClock() { return *S().clock; }

// ---- sending and posting -------------------------------------------------------------------------------

LRESULT SendMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // On the GUI thread the procedure runs immediately, ahead of anything queued. From another
    // thread the call blocks without a time limit, and a failure shows as 0.
    if (OnGuiThread()) return SendDirect(h, msg, wp, lp);
    LRESULT r = 0;
    SendMessageTimeout(h, msg, wp, lp, SMTO_NORMAL, 0xFFFFFFFFu, &r);
    return r;
}

LRESULT SendMessageTimeout(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT flags, UINT timeoutMs, LRESULT* result) {
    (void)flags;
    if (OnGuiThread()) {
        // Here the message runs in place and the timeout has no effect.
        if (!W(h)) return 0;
        LRESULT r = SendDirect(h, msg, wp, lp);
        if (result) *result = r;
        return 1;
    }
    if (!IsWindow(h)) return 0;
    LRESULT r = 0;
    // The lambda refers to this stack frame. That holds because Invoke returns only after the call
    // has finished or has been withdrawn before its start. The largest timeout value becomes -1, a
    // wait without limit.
    auto res = GuiThread::Invoke([&] { r = SendDirect(h, msg, wp, lp); },
                                 timeoutMs == 0xFFFFFFFFu ? -1 : int(timeoutMs));
    // An exception in the handler ends up here like a timeout: the answer is 0 and *result keeps
    // its old value.
    if (res.status != GuiThread::Status::Done) return 0;
    if (result) *result = r;
    return 1;
}

bool PostMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // Handle 0 posts a message to the thread itself, so only other handles are checked.
    if (h != 0 && !IsWindow(h)) return false;
    Shared& sh = Sh();
    Host* wake = nullptr;
    {
        std::lock_guard lock(sh.mutex);
        if (!sh.alive) return false;
        MSG& m = sh.posted.emplace_back();
        m.hwnd = h;
        m.message = msg;
        m.wParam = wp;
        m.lParam = lp;
        // A post of the GUI thread carries the time the queue last read (reading the clock costs more
        // than the rest of a post); one from another thread reads the clock.
        bool gui = std::this_thread::get_id() == sh.gui;
        m.time = gui ? DWORD(sh.lastNow.load(std::memory_order_relaxed)) : sh.clock ? DWORD(sh.clock->NowMs()) : 0;
        // The GUI thread needs no wake for its own post, as it looks at the queue before it
        // sleeps. The wake is made under the lock, so that Shutdown cannot take the host away in
        // between.
        if (!gui) wake = sh.host;
        if (wake) wake->Wake();
    }
    return true;
}

void PostQuitMessage(int exitCode) {
    State& s = S();
    // Sets a flag and queues nothing, so PeekMessage can hold WM_QUIT back until posted messages
    // and input are used up.
    s.quit = true;
    s.quitCode = exitCode;
}

// ---- input conversion ----------------------------------------------------------------------------------

namespace {

unsigned KeyFlags(const HostEvent& e) {
    unsigned k = e.buttons & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON);
    if (e.shift) k |= MK_SHIFT;
    if (e.control) k |= MK_CONTROL;
    return k;
}

UINT ButtonMessage(int button, int phase, bool nc) {
    // phase 0 down, 1 up, 2 double click
    UINT base = button == 2 ? WM_RBUTTONDOWN : button == 3 ? WM_MBUTTONDOWN : WM_LBUTTONDOWN;
    // Down, up and double click follow each other in the message numbers, and the non-client set
    // has the same order. Button 2 with phase 1 gives WM_RBUTTONUP, or WM_NCRBUTTONUP on the
    // frame.
    UINT m = base + UINT(phase);
    return nc ? m - WM_LBUTTONDOWN + WM_NCLBUTTONDOWN : m;
}

// The right and bottom edges lie outside: {0,0,10,10} contains (9, 9) but not (10, 10), so
// adjoining windows never share a point.
bool InRect(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

void TrackPointer(POINT screen, HWND top) {
    State& s = S();
    HWND under = 0;
    if (Window* t = W(top); t && (t->style & WS_VISIBLE) && InRect(t->rect, screen)) under = DeepestAt(top, screen);
    if (s.leaveTrack && under != s.leaveTrack) {
        HWND l = s.leaveTrack;
        // A leave request is good for one message. It is cleared before the post, and the window
        // must call TrackMouseEvent again to hear of the next leave.
        s.leaveTrack = 0;
        PostMessage(l, WM_MOUSELEAVE, 0, 0);
    }
    // A hook replaces the default enter and leave messages entirely; s.under is then not kept up.
    if (s.pointerHook) {
        s.pointerHook(under, screen);
        return;
    }
    if (under == s.under) return;
    HWND old = s.under;
    // Stored before the messages go out, so a handler that leads back here does not report the
    // same change twice.
    s.under = under;
    if (old && W(old)) SendDirect(old, CM_MOUSELEAVE, 0, 0);
    // The leave handler may have destroyed the new window or caused another change of s.under; the
    // enter message is then dropped.
    if (under && W(under) && s.under == under) SendDirect(under, CM_MOUSEENTER, 0, 0);
}

// The pointer left every window of the layer.
void PointerGone(POINT screen) {
    State& s = S();
    if (s.leaveTrack) {
        HWND l = s.leaveTrack;
        s.leaveTrack = 0;
        PostMessage(l, WM_MOUSELEAVE, 0, 0);
    }
    if (s.pointerHook) s.pointerHook(0, screen);
    else if (s.under) {
        HWND old = s.under;
        s.under = 0;
        if (W(old)) SendDirect(old, CM_MOUSELEAVE, 0, 0);
    }
}

// The target and hit code of a mouse event (§5.3); 0 when the event goes nowhere.
HWND MouseTarget(const HostEvent& e, int& hit) {
    State& s = S();
    hit = HTCLIENT;
    // Under a capture the hit code stays HTCLIENT, so the capture window gets client messages even
    // for points over a frame or outside the window.
    if (s.capture && W(s.capture)) return s.capture;
    Window* top = W(e.window);
    if (!top) return 0;
    if (!InRect(top->rect, e.screen)) {
        // Qt's implicit grab: outside the top-level while a button is held, the top-level gets it.
        return top->h;
    }
    HWND h = DeepestAt(top->h, e.screen);
    hit = HitTest(h, e.screen);
    if (hit == HTTRANSPARENT) hit = HTCLIENT;
    return h;
}

// The window that stays active when the host activates a disabled top-level: the active window while
// it is shown and enabled, else the most recently active such managed top-level (0: none).
HWND KeptActive() {
    State& s = S();
    auto usable = [](HWND h) {
        Window* w = W(h);
        return w && !IsOverlay(h) && (w->style & WS_VISIBLE) && Enabled(*w);
    };
    if (usable(s.active)) return s.active;
    // Activate moves a window to the back of topLevels, so the reverse walk meets the last
    // activated one first.
    for (auto it = s.topLevels.rbegin(); it != s.topLevels.rend(); ++it)
        if (usable(*it)) return *it;
    return 0;
}

void ApplyKeyState(unsigned char* ks, const HostEvent& e);

// Converts one host event; false when it becomes no message.
bool Convert(InputEntry& entry) {
    // Work with lasting effects is done here, such as activation, cursor and enter messages.
    // TakeInput therefore converts an entry once and keeps the resulting message with it.
    State& s = S();
    const HostEvent& e = entry.event;
    MSG& m = entry.msg;
    m.time = ReadClock();
    m.pt = e.screen;
    switch (e.kind) {
        case HostEvent::MouseDown:
        case HostEvent::MouseUp:
        case HostEvent::MouseMove: {
            s.cursorPos = e.screen;
            // The release of a press a drop-down list or popup ate (DropQueuedMouseInput): read, no message.
            // A new press of the button means that release was lost on the way.
            const unsigned bit = e.button == 2 ? MK_RBUTTON : e.button == 3 ? MK_MBUTTON : MK_LBUTTON;
            if (e.kind == HostEvent::MouseDown) s.dropRelease &= ~bit;
            if (e.kind == HostEvent::MouseUp && (s.dropRelease & bit)) {
                s.dropRelease &= ~bit;
                // The event yields no message, so TakeInput will not apply its key state; without
                // this the button would stay down in GetKeyState.
                ApplyKeyState(s.keyState, e);
                TrackPointer(e.screen, e.window);
                return false;
            }
            int hit;
            HWND h = MouseTarget(e, hit);
            Window* w = W(h);
            if (!w) return false;
            // A disabled window gets no mouse messages, and a press on it beeps. A window that
            // holds the capture is exempt, so a drag goes on if it is disabled meanwhile.
            if (!Enabled(*w) && s.capture != h) {
                if (e.kind == HostEvent::MouseDown) MessageBeep(0);
                return false;
            }
            bool nc = hit != HTCLIENT;
            if (e.kind == HostEvent::MouseMove) {
                // During a capture the cursor is left alone. Otherwise the window under the
                // pointer may set it before the move is delivered, and may be destroyed in doing
                // so.
                if (!s.capture) {
                    SendDirect(h, WM_SETCURSOR, WPARAM(h), MAKELPARAM(hit, WM_MOUSEMOVE));
                    if (!W(h)) return false;
                }
                m.message = nc ? WM_NCMOUSEMOVE : WM_MOUSEMOVE;
            } else if (e.kind == HostEvent::MouseUp) {
                m.message = ButtonMessage(e.button, 1, nc);
            } else {
                HWND top = Root(h);
                Window* tw = W(top);
                bool overlay = IsOverlay(top);
                // An overlay is asked at each press, since it never becomes s.active, and whatever
                // it answers it is not activated. Its answer can still eat the press.
                if (tw && (overlay || top != s.active)) {
                    LRESULT a = SendDirect(h, WM_MOUSEACTIVATE, WPARAM(top), MAKELPARAM(hit, ButtonMessage(e.button, 0, false)));
                    if (!overlay && (a == MA_ACTIVATE || a == MA_ACTIVATEANDEAT) && W(top) && top != s.active)
                        Activate(top, WA_CLICKACTIVE);
                    // The two answers that eat end the conversion here, after a possible
                    // activation, so the press is neither delivered nor remembered for a double
                    // click.
                    if (a == MA_ACTIVATEANDEAT || a == MA_NOACTIVATEANDEAT) return false;
                    if (!W(h)) return false;
                }
                bool dbl = false;
                std::int64_t now = s.clock->NowMs();
                // A double click needs the same window and button within 500 ms and 2 pixels each
                // way. lastPressWasDouble stops a third press from counting as another: presses at
                // 0, 100 and 200 ms give single, double, single.
                if ((W(h)->classStyle & CS_DBLCLKS) && !s.lastPressWasDouble && s.lastPressWindow == h &&
                    s.lastPressButton == e.button && now - s.lastPressTime <= 500 &&
                    std::abs(e.screen.x - s.lastPressPoint.x) <= 2 && std::abs(e.screen.y - s.lastPressPoint.y) <= 2)
                    dbl = true;
                s.lastPressWindow = h;
                s.lastPressButton = e.button;
                s.lastPressTime = now;
                s.lastPressPoint = e.screen;
                s.lastPressWasDouble = dbl;
                if (!s.capture) {
                    SendDirect(h, WM_SETCURSOR, WPARAM(h), MAKELPARAM(hit, ButtonMessage(e.button, 0, false)));
                    if (!W(h)) return false;
                }
                m.message = ButtonMessage(e.button, dbl ? 2 : 0, nc);
            }
            m.hwnd = h;
            // Frame messages carry the hit code and screen coordinates, client messages the button
            // flags and client coordinates.
            if (nc) {
                m.wParam = WPARAM(hit);
                m.lParam = MAKELPARAM(e.screen.x, e.screen.y);
            } else {
                POINT p = e.screen;
                ScreenToClient(h, p);
                m.wParam = KeyFlags(e);
                m.lParam = MAKELPARAM(p.x, p.y);
            }
            // Enter and leave messages go out before the mouse message itself is delivered. Their
            // handlers may destroy the target, which is why the next line checks it once more.
            TrackPointer(e.screen, e.window);
            return W(m.hwnd) != nullptr;
        }
        case HostEvent::FramePress: {
            // A press the window manager took on the frame: the capture window hears it as any press under
            // the capture, else the top-level as a press on its caption. No activation, no double click,
            // and no release follows.
            Window* top = W(e.window);
            if (!top || !Enabled(*top)) return false;
            s.cursorPos = e.screen;
            if (s.capture && W(s.capture)) {
                POINT p = e.screen;
                ScreenToClient(s.capture, p);
                m.hwnd = s.capture;
                m.message = WM_LBUTTONDOWN;
                m.wParam = KeyFlags(e);
                m.lParam = MAKELPARAM(p.x, p.y);
            } else {
                m.hwnd = e.window;
                m.message = WM_NCLBUTTONDOWN;
                m.wParam = WPARAM(HTCAPTION);
                m.lParam = MAKELPARAM(e.screen.x, e.screen.y);
            }
            return true;
        }
        case HostEvent::Wheel: {
            s.cursorPos = e.screen;
            // The wheel follows the keyboard focus and not the pointer, and falls back to the
            // active window.
            HWND h = s.focus ? s.focus : s.active;
            if (!W(h)) return false;
            m.hwnd = h;
            m.message = WM_MOUSEWHEEL;
            // The signed step goes into the high word through 16-bit types, so that its sign does
            // not spill elsewhere: -120 becomes 0xFF88 there, with the key flags below it.
            m.wParam = WPARAM((std::uint32_t(std::uint16_t(std::int16_t(e.wheelDelta))) << 16) | KeyFlags(e));
            m.lParam = MAKELPARAM(e.screen.x, e.screen.y);
            return true;
        }
        case HostEvent::PointerLeft:
            // GetCursorPos answers where the pointer went, not the last point inside the window: a
            // control that asks it (a hover timer) sees the pointer gone.
            s.cursorPos = e.screen;
            PointerGone(e.screen);
            return false;
        case HostEvent::KeyDown:
        case HostEvent::KeyUp: {
            HWND h = s.focus ? s.focus : s.active;
            if (!W(h)) return false;
            bool up = e.kind == HostEvent::KeyUp;
            bool sys = e.alt || e.vk == VK_F10 || (e.vk == VK_MENU);
            // Alt makes a key a system key, and F10 is one on its own. With Control down neither
            // holds: Ctrl+Alt+X and Ctrl+F10 arrive as plain key messages, as do presses of Alt
            // while Control is held.
            if (e.vk == VK_MENU || (sys && e.control)) sys = e.alt && !e.control;
            m.hwnd = h;
            m.message = up ? (sys ? WM_SYSKEYUP : WM_KEYUP) : (sys ? WM_SYSKEYDOWN : WM_KEYDOWN);
            m.wParam = WPARAM(e.vk);
            // The platform's layout: repeat count 1, bit 24 for an extended key, 29 for Alt, 30
            // for a key that was already down, 31 for a release. A plain release gives 0xC0000001.
            std::uint32_t l = 1;
            if (e.extended) l |= 1u << 24;
            if (e.alt) l |= 1u << 29;
            if (e.autoRepeat || up) l |= 1u << 30;
            if (up) l |= 1u << 31;
            m.lParam = LPARAM(std::int32_t(l));
            // The text is cut to fit with its terminator. With room for 4 bytes and two 3-byte
            // characters, n starts at 4 inside the second one and steps back to 3, so the first
            // arrives whole.
            std::size_t n = std::min(e.text.size(), sizeof m.text - 1);
            // Never cut a code point in two.
            while (n > 0 && n < e.text.size() && (std::uint8_t(e.text[n]) & 0xC0) == 0x80) --n;
            std::copy_n(e.text.data(), n, m.text);
            m.text[n] = '\0';
            return true;
        }
        case HostEvent::Activate: {
            Window* w = W(e.window);
            if (!w || IsOverlay(e.window)) return false;
            if (!Enabled(*w)) {
                // A window held disabled by a modal form cannot become active: the modal window (the
                // active one, else the last active enabled top-level) stays, and the host is asked back
                // to it, as a window manager that activated the owner a user clicked must be.
                HWND keep = KeptActive();
                if (keep == s.active && keep) {
                    if (Window* k = W(keep); k->hostCreated && s.host) s.host->Activate(keep);
                } else if (keep) {
                    detail::Activate(keep, WA_ACTIVE);
                }
                return false;
            }
            // The host's window is active already; the layer follows without asking it back. Reports
            // arrive late: one that disagrees with the layer's own later activation would otherwise be
            // answered by activating its window again, and two such reports chase each other forever.
            if (e.window != s.active) detail::Activate(e.window, WA_ACTIVE, false);
            return false;
        }
        case HostEvent::AppActive:
        case HostEvent::AppInactive: {
            bool activeNow = e.kind == HostEvent::AppActive;
            // Repeated reports of the same state end here, so WM_ACTIVATEAPP marks real changes
            // only.
            if (activeNow == s.appActive) return false;
            // Chosen before the active window is cleared below, as the message should still find
            // the window that was active.
            HWND target = s.appWindow ? s.appWindow : (s.active ? s.active : s.lastActive);
            if (!activeNow) {
                HWND a = s.active;
                s.appActive = false;
                if (a) {
                    s.lastActive = a;
                    // The state is cleared before the handlers run, so one that asks for the
                    // active window sees none. lastActive keeps the handle for the return.
                    s.active = 0;
                    SendDirect(a, WM_NCACTIVATE, 0, 0);
                    SendDirect(a, WM_ACTIVATE, WA_INACTIVE, 0);
                }
                if (HWND f = s.focus) {
                    s.focus = 0;
                    SendDirect(f, WM_KILLFOCUS, 0, 0);
                }
            } else {
                s.appActive = true;
                if (s.lastActive && W(s.lastActive)) SetActiveWindow(s.lastActive);
            }
            if (!W(target)) return false;
            m.hwnd = target;
            m.message = WM_ACTIVATEAPP;
            m.wParam = activeNow ? 1 : 0;
            m.lParam = 0;
            return true;
        }
        case HostEvent::Close: {
            if (!W(e.window)) return false;
            m.hwnd = e.window;
            m.message = WM_CLOSE;
            return true;
        }
        case HostEvent::Geometry: {
            Window* w = W(e.window);
            if (!w) return false;
            // The window manager's state first, so that the size that comes with it reaches WM_SIZE as
            // maximized or minimized.
            FollowShowState(e.window, e.sizeType);
            // Following the show state can run handlers, so the window is looked up again before
            // its rectangle is read.
            if (!(w = W(e.window))) return false;
            // A report of the rectangle the window already has is ignored, which ends the echo of
            // the layer's own moves.
            if (!(w->rect == e.rect))
                SetWindowPos(e.window, 0, e.rect.left, e.rect.top, e.rect.Width(), e.rect.Height(),
                             SWP_NOZORDER | SWP_NOACTIVATE | 0x80000000u);
            return false;
        }
    }
    return false;
}

void SetModifierState(unsigned char* ks, const HostEvent& e) {
    // Bit 7 is the key being down and bit 0 the toggle, which is kept: 0x01 becomes 0x81 on a
    // press and 0x01 again on release.
    auto set = [&](int vk, bool down) { ks[vk] = std::uint8_t((ks[vk] & 1) | (down ? 0x80 : 0)); };
    set(VK_SHIFT, e.shift);
    set(VK_CONTROL, e.control);
    set(VK_MENU, e.alt);
    set(VK_LBUTTON, e.buttons & MK_LBUTTON);
    set(VK_RBUTTON, e.buttons & MK_RBUTTON);
    set(VK_MBUTTON, e.buttons & MK_MBUTTON);
}

void ApplyKeyState(unsigned char* ks, const HostEvent& e) {
    // Works on either table: asyncKeyState as the event arrives, keyState as its message is taken.
    // The toggle flips on a real press and not on auto-repeat, so four events of down, up, down,
    // up give 0x81, 0x01, 0x80, 0x00.
    SetModifierState(ks, e);
    if (e.kind == HostEvent::KeyDown && e.vk > 0 && e.vk < 256) {
        if (!(ks[e.vk] & 0x80) || !e.autoRepeat) {
            if (!e.autoRepeat) ks[e.vk] ^= 1;
        }
        ks[e.vk] |= 0x80;
    } else if (e.kind == HostEvent::KeyUp && e.vk > 0 && e.vk < 256) {
        ks[e.vk] &= 0x7F;
    }
}

std::uint64_t g_inputSerial = 0;

}  // namespace

void HostInput(const HostEvent& e) {
    if (!HasState()) return;
    State& s = S();
    ApplyKeyState(s.asyncKeyState, e);
    if (e.kind == HostEvent::MouseMove && !s.input.empty()) {
        // A run of moves collapses into its latest point. Only the last entry is looked at, and
        // only if it is not yet converted and has the same window and buttons, so a move never
        // passes a press or a release.
        InputEntry& last = s.input.back();
        if (!last.converted && last.event.kind == HostEvent::MouseMove && last.event.window == e.window &&
            last.event.buttons == e.buttons) {
            last.event = e;
            return;
        }
    }
    InputEntry entry;
    entry.event = e;
    ++g_inputSerial;
    s.input.push_back(std::move(entry));
}

// ---- the queue ---------------------------------------------------------------------------------------

namespace {

// Both limits at 0 mean no filter, as on the platform.
bool InRange(UINT m, UINT min, UINT max) { return (min == 0 && max == 0) || (m >= min && m <= max); }

bool TakePosted(MSG& out, HWND filter, UINT min, UINT max, bool remove) {
    Shared& sh = Sh();
    std::lock_guard lock(sh.mutex);
    // The usual case, an unfiltered peek, takes the front without a search.
    if (filter == 0 && min == 0 && max == 0 && !sh.posted.empty()) {
        out = sh.posted.front();
        if (remove) sh.posted.pop_front();
        return true;
    }
    // Searches from the oldest message and leaves those that do not match in their order.
    for (std::size_t i = 0; i < sh.posted.size(); ++i) {
        MSG& m = sh.posted[i];
        if ((filter == 0 || m.hwnd == filter) && InRange(m.message, min, max)) {
            out = m;
            if (remove) sh.posted.erase(i);
            return true;
        }
    }
    return false;
}

bool PostedEmpty() {
    Shared& sh = Sh();
    std::lock_guard lock(sh.mutex);
    return sh.posted.empty();
}

bool TakeInput(MSG& out, HWND filter, UINT min, UINT max, bool remove) {
    State& s = S();
    // There is no step in the loop header: after an entry that converts to nothing, index i
    // already names the next one.
    for (std::size_t i = 0; i < s.input.size();) {
        if (!s.input[i].converted) {
            // Conversion may send messages that peek again; the entry is taken out while it converts.
            InputEntry entry = std::move(s.input[i]);
            s.input.erase(s.input.begin() + std::ptrdiff_t(i));
            entry.converted = true;
            bool ok = Convert(entry);
            if (!ok) continue;
            // Messages sent during the conversion may have emptied part of the queue through a
            // peek of their own, so the place is limited to the current end.
            s.input.insert(s.input.begin() + std::ptrdiff_t(std::min(i, s.input.size())), std::move(entry));
        }
        InputEntry& en = s.input[i];
        if ((filter == 0 || en.msg.hwnd == filter) && InRange(en.msg.message, min, max)) {
            out = en.msg;
            if (remove) {
                // The key table moves on only when the message is removed. GetKeyState thus
                // answers as of the message in hand, and a mere look changes nothing.
                ApplyKeyState(s.keyState, en.event);
                s.input.erase(s.input.begin() + std::ptrdiff_t(i));
            }
            return true;
        }
        ++i;
    }
    return false;
}

bool TakeTimer(MSG& out, HWND filter, bool remove) {
    State& s = S();
    std::int64_t now = s.clock->NowMs();
    Sh().lastNow.store(now, std::memory_order_relaxed);
    Timer* best = nullptr;
    // Picks the timer that has been due longest, so one with a short interval cannot keep the
    // others waiting.
    for (Timer& t : s.timers)
        if (t.due <= now && (filter == 0 || t.h == filter) && (!best || t.due < best->due)) best = &t;
    if (!best) return false;
    out = MSG{};
    out.hwnd = best->h;
    out.message = WM_TIMER;
    out.wParam = best->id;
    out.lParam = LPARAM(best->proc);
    out.time = DWORD(now);
    if (remove) {
        // Keeps the rhythm unless ticks were missed. Due at 100 with interval 50 and read at 120,
        // the next is 150; read at 230, 150 has passed too, and the next is 280.
        best->due += best->interval;
        if (best->due <= now) best->due = now + best->interval;
        Rearm();
    }
    return true;
}

bool PaintPending() { return FindPaintWindow(0) != 0; }

bool TimerDue() {
    State& s = S();
    std::int64_t now = s.clock->NowMs();
    for (const Timer& t : s.timers)
        if (t.due <= now) return true;
    return false;
}

bool HostPoll() {
    State& s = S();
    // Host events come first, as they fill the input queue through HostInput; then calls of other
    // threads run, and the caret phase is checked.
    if (s.host) s.host->ProcessEvents();
    GuiThread::ServiceCalls();
    CaretTick();
    return true;
}

}  // namespace

bool PeekMessage(MSG& msg, HWND filter, UINT min, UINT max, UINT remove) {
    AssertGui();
    State& s = S();
    HostPoll();
    bool rm = (remove & PM_REMOVE) != 0;
    // Posted messages go before input, so the WM_CHAR that TranslateMessage posts arrives before
    // the key's release.
    if (TakePosted(msg, filter, min, max, rm)) return true;
    if (TakeInput(msg, filter, min, max, rm)) return true;
    // WM_QUIT waits until both queues are empty and then ignores the filter. Looking without
    // PM_REMOVE leaves the flag set.
    if (s.quit && PostedEmpty() && s.input.empty()) {
        msg = MSG{};
        msg.message = WM_QUIT;
        msg.wParam = WPARAM(s.quitCode);
        if (rm) s.quit = false;
        return true;
    }
    // WM_PAINT is made up from the windows' state and not stored. PM_REMOVE does not end it; it
    // comes back until BeginPaint or a validation clears the region.
    if (InRange(WM_PAINT, min, max)) {
        if (HWND h = FindPaintWindow(filter)) {
            msg = MSG{};
            msg.hwnd = h;
            msg.message = WM_PAINT;
            msg.time = ReadClock();
            return true;
        }
    }
    // Timers come last, so they wait while any window still needs painting.
    if (InRange(WM_TIMER, min, max) && TakeTimer(msg, filter, rm)) return true;
    return false;
}

bool HasQueuedMessages() {
    return !PostedEmpty() || !S().input.empty();
}

namespace {
bool AnythingToDo() {
    State& s = S();
    return !PostedEmpty() || !s.input.empty() || s.quit || PaintPending() || TimerDue() || GuiThread::HasCalls();
}
}  // namespace

void WaitMessage() {
    AssertGui();
    State& s = S();
    // Refreshes the time that posts of the GUI thread will carry, even when nothing else reads the
    // clock.
    ReadClock();
    HostPoll();
    if (AnythingToDo()) return;
    // Whatever was drawn outside a dispatch must reach the screen before the thread sleeps.
    FlushAll();
    // An idle hook that returns true prevents the sleep, and the caller's loop peeks again at
    // once.
    if (s.idleHook && s.idleHook()) return;
    Rearm();
    if (s.host) s.host->WaitEvents(NextDue());
}

bool GetMessage(MSG& msg, HWND filter, UINT min, UINT max) {
    for (;;) {
        // False stands for WM_QUIT, so a loop of the form while (GetMessage(...)) ends on it.
        if (PeekMessage(msg, filter, min, max, PM_REMOVE)) return msg.message != WM_QUIT;
        WaitMessage();
    }
}

LRESULT DispatchMessage(const MSG& msg) {
    AssertGui();
    State& s = S();
    // Without a window only a timer with a callback has anywhere to go; other thread messages end
    // here.
    if (msg.hwnd == 0) {
        if (msg.message == WM_TIMER && msg.lParam)
            reinterpret_cast<TIMERPROC>(msg.lParam)(0, WM_TIMER, msg.wParam, GetTickCount());
        return 0;
    }
    Window* w = W(msg.hwnd);
    if (!w) return 0;  // a message for a destroyed window is dropped
    LRESULT r = 0;
    if (s.scrollTracking && s.scrollTracking->Filter(msg)) {
        // A tracked scroll bar took it (native/scrollbar.cpp).
    } else if (msg.message == WM_TIMER && msg.lParam) {
        reinterpret_cast<TIMERPROC>(msg.lParam)(msg.hwnd, WM_TIMER, msg.wParam, GetTickCount());
    } else if (msg.message == WM_PAINT) {
        // BeginPaint raises the flag again, which is how the test after the procedure tells
        // whether the region was taken.
        s.beganPaint = false;
        r = w->proc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
        // A procedure that never began painting would get WM_PAINT for ever: its region is validated.
        if (!s.beganPaint)
            if (Window* pw = W(msg.hwnd)) {
                pw->update = {};
                pw->erase = false;
                pw->frameDirty = false;
            }
    } else {
        r = w->proc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    }
    // Flushing after each dispatch shows what the handler drew without waiting for the queue to
    // run dry.
    FlushAll();
    return r;
}

namespace {
// Characters of keys without host text (posted by code): §5.1's table.
std::uint32_t TableChar(int vk, bool shift, bool control) {
    switch (vk) {
        case VK_TAB: return 9;
        case VK_RETURN: return 13;
        case VK_ESCAPE: return 27;
        case VK_BACK: return 8;
        case VK_SPACE: return ' ';
        default: break;
    }
    if (vk >= '0' && vk <= '9' && !control) return std::uint32_t(vk);
    if (vk >= 'A' && vk <= 'Z') {
        // Control turns a letter into its control code, so Ctrl+C gives 67 - 65 + 1 = 3. A digit
        // with Control gives 0, meaning no character.
        if (control) return std::uint32_t(vk - 'A' + 1);
        return std::uint32_t(shift ? vk : vk - 'A' + 'a');
    }
    return 0;
}

std::vector<std::uint32_t> CodePoints(const char* s) {
    std::vector<std::uint32_t> out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        std::uint32_t c = *p;
        // The lead byte tells how many bytes follow, and the mask strips its marker bits. For E2
        // 82 AC that is 2 more: 2, then 0x82, then 0x20AC. A sequence that breaks off ends early
        // and does not run past the terminator.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra) c &= (0x3F >> extra);
        ++p;
        for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) c = (c << 6) | (*p & 0x3F);
        out.push_back(c);
    }
    return out;
}
}  // namespace

bool TranslateMessage(const MSG& msg) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
    bool sys = msg.message == WM_SYSKEYDOWN;
    UINT charMsg = sys ? WM_SYSCHAR : WM_CHAR;
    std::vector<std::uint32_t> cps;
    // Text from the host wins, as it reflects the keyboard layout. The table serves key messages
    // that carry none.
    if (msg.text[0]) cps = CodePoints(msg.text);
    else if (std::uint32_t c = TableChar(int(msg.wParam), GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0))
        cps.push_back(c);
    // Posted, not sent, so the characters arrive after the key message that produced them has been
    // dispatched. A key that gives several code points posts one message for each, with the key's
    // lParam.
    for (std::uint32_t c : cps) PostMessage(msg.hwnd, charMsg, WPARAM(c), msg.lParam);
    return !cps.empty();
}

bool ProcessPendingMessages() {
    MSG m;
    while (PeekMessage(m, 0, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            // Taking WM_QUIT cleared the flag; it is set again so that the loop which called this
            // one sees it and ends as well.
            PostQuitMessage(int(m.wParam));
            return false;
        }
        ProcessMessage(m);
    }
    FlushAll();
    return true;
}

void SetMessageProcessor(std::function<void(MSG&)> processor) { S().messageProcessor = std::move(processor); }

void ProcessMessage(MSG& msg) {
    State& s = S();
    // A processor takes over completely: translating and dispatching are then its own task.
    if (s.messageProcessor) {
        // A copy: the processor may replace itself while it runs.
        auto processor = s.messageProcessor;
        processor(msg);
        return;
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
}

// ---- clock and timers --------------------------------------------------------------------------------

DWORD GetTickCount() {
    // Takes the lock because other threads may call this while Shutdown clears the clock; it then
    // answers 0. The mask keeps 32 bits, so the count wraps: 4294967301 ms reads as 5.
    Shared& sh = Sh();
    std::lock_guard lock(sh.mutex);
    return sh.clock ? DWORD(std::uint64_t(sh.clock->NowMs()) & 0xFFFFFFFFu) : 0;
}

UINT_PTR SetTimer(HWND h, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    AssertGui();
    State& s = S();
    if (h && !W(h)) return 0;
    // As on the platform, intervals below 10 ms are 10 ms and above 2^31 - 1 are capped.
    UINT interval = std::clamp<UINT>(elapseMs, 10, 0x7FFFFFFF);
    std::int64_t now = s.clock->NowMs();
    // A window's timers are known by window and id: setting one again changes its interval and
    // procedure and starts its wait afresh.
    if (h) {
        for (Timer& t : s.timers)
            if (t.h == h && t.id == id) {
                t.interval = interval;
                t.due = now + interval;
                t.proc = proc;
                Rearm();
                return id;
            }
    } else {
        bool exists = false;
        for (Timer& t : s.timers)
            if (t.h == 0 && t.id == id && id != 0) {
                t.interval = interval;
                t.due = now + interval;
                t.proc = proc;
                exists = true;
            }
        if (exists) {
            Rearm();
            return id;
        }
        // A timer without a window gets a new id unless it names an existing one, so the caller
        // must use the returned id to kill it.
        id = s.nextTimerId++;
    }
    s.timers.push_back(Timer{h, id, interval, now + interval, proc});
    Rearm();
    // 0 stands for failure, so a new window timer with id 0 answers 1; it is still stored, and
    // killed, under 0.
    return h ? (id ? id : 1) : id;
}

bool KillTimer(HWND h, UINT_PTR id) {
    State& s = S();
    // WM_TIMER is made when peeked and never queued, so no tick of a killed timer is left waiting.
    auto n = std::erase_if(s.timers, [&](const Timer& t) { return t.h == h && t.id == id; });
    Rearm();
    return n > 0;
}

std::int64_t NextDueTime() { return NextDue(); }

// ---- input state ---------------------------------------------------------------------------------------

HWND SetCapture(HWND h) {
    State& s = S();
    HWND old = s.capture;
    if (!W(h) || old == h) return old;
    // The new window holds the capture before the old one hears of it. Its handler then sees the
    // final state, with the new holder in lParam.
    s.capture = h;
    if (old && W(old)) SendDirect(old, WM_CAPTURECHANGED, 0, LPARAM(h));
    return old;
}

bool ReleaseCapture() {
    State& s = S();
    HWND old = s.capture;
    if (!old) return true;
    // Cleared first, so a handler that calls ReleaseCapture again finds nothing to release and no
    // second message goes out.
    s.capture = 0;
    if (W(old)) SendDirect(old, WM_CAPTURECHANGED, 0, 0);
    return true;
}

HWND GetCapture() { return HasState() ? S().capture : 0; }

void DropQueuedMouseInput(bool heldRelease) {
    if (!HasState()) return;
    State& s = S();
    std::erase_if(s.input, [&](const InputEntry& entry) {
        const HostEvent::Kind k = entry.event.kind;
        if (k != HostEvent::MouseDown && k != HostEvent::MouseUp && k != HostEvent::MouseMove &&
            k != HostEvent::FramePress)
            return false;
        // The events are dropped as messages but still count for the key table, or a button
        // released among them would look held.
        ApplyKeyState(s.keyState, entry.event);
        return true;
    });
    if (!heldRelease) return;
    // Buttons still down after the drop have their release ahead of them. Convert reads that
    // release without a message, and a new press of the button cancels the arrangement.
    for (auto [vk, mk] : {std::pair{VK_LBUTTON, MK_LBUTTON}, std::pair{VK_RBUTTON, MK_RBUTTON},
                          std::pair{VK_MBUTTON, MK_MBUTTON}})
        if (s.keyState[vk] & 0x80) s.dropRelease |= unsigned(mk);
}

HWND SetFocus(HWND h) {
    AssertGui();
    State& s = S();
    HWND old = s.focus;
    if (h == old) return old;
    if (h && !W(h)) return 0;
    if (h) {
        HWND top = Root(h);
        // The focus belongs in the active top-level, so that one is activated first. Its handlers
        // may already have put the focus on h, in which case nothing is left to do.
        if (top != s.active && !IsOverlay(top)) {
            SetActiveWindow(top);
            if (s.focus == h) return old;
        }
    }
    // Read again, because the activation may have moved the focus since old was taken.
    HWND prev = s.focus;
    if (prev && W(prev)) {
        // s.focus still names the losing window while its handler runs. That lets the next line
        // notice a handler that set the focus elsewhere, and its choice stands.
        SendDirect(prev, WM_KILLFOCUS, WPARAM(h), 0);
        if (s.focus != prev) return old;  // the handler moved the focus itself
    }
    s.focus = h;
    if (h && W(h)) {
        // Remembers the focused window in its top-level's properties. Overlays are left out, as
        // they never become active.
        if (Window* top = W(Root(h)); top && !IsOverlay(top->h)) top->props["kv.lastfocus"] = LONG_PTR(h);
        SendDirect(h, WM_SETFOCUS, WPARAM(prev), 0);
    }
    return old;
}

HWND GetFocus() { return HasState() ? S().focus : 0; }

HWND SetActiveWindow(HWND h) { return detail::Activate(h, WA_ACTIVE); }

HWND detail::Activate(HWND h, int how, bool askHost) {
    AssertGui();
    State& s = S();
    HWND old = s.active;
    // A child stands for its top-level. An overlay, an invalid handle or the window already active
    // changes nothing and sends nothing.
    h = Root(h);
    if (!W(h) || h == old || IsOverlay(h)) return old;
    if (old && W(old)) {
        // The old window is told while it is still the active one; its handlers may destroy h, so
        // h is checked again before the switch.
        SendDirect(old, WM_NCACTIVATE, 0, 0);
        SendDirect(old, WM_ACTIVATE, WA_INACTIVE, LPARAM(h));
    }
    if (!W(h)) return old;
    s.active = h;
    s.lastActive = h;
    s.appActive = true;
    auto& tl = s.topLevels;
    // Moving the handle to the end raises the window to the top of the z-order, which also decides
    // hit tests, paint order and KeptActive.
    std::erase(tl, h);
    tl.push_back(h);
    Window* w = W(h);
    if (askHost && w->hostCreated && s.host) s.host->Activate(h);
    SendDirect(h, WM_NCACTIVATE, 1, 0);
    SendDirect(h, WM_ACTIVATE, WPARAM(how), LPARAM(old));
    return old;
}

HWND GetActiveWindow() { return HasState() ? S().active : 0; }
// Success is read from the state afterwards, since SetActiveWindow returns the previous window and
// a handler may have activated another.
bool SetForegroundWindow(HWND h) { return SetActiveWindow(h), S().active == Root(h); }
HWND GetForegroundWindow() { return GetActiveWindow(); }
bool IsApplicationActive() { return S().appActive; }
void SetApplicationWindow(HWND h) { S().appWindow = h; }

std::int16_t GetKeyState(int vk) {
    if (vk < 0 || vk > 255) return 0;
    unsigned char v = S().keyState[vk];
    // The down bit becomes the sign, so callers test for a value below 0; 0x81, down and toggled,
    // gives -32767.
    return std::int16_t((v & 0x80 ? 0x8000 : 0) | (v & 1));
}

std::int16_t GetAsyncKeyState(int vk) {
    if (vk < 0 || vk > 255) return 0;
    unsigned char v = S().asyncKeyState[vk];
    // Reports the state as of the last event received, ahead of the messages still queued, and
    // leaves out the toggle bit.
    return std::int16_t(v & 0x80 ? 0x8000 : 0);
}

bool GetCursorPos(POINT& p) {
    p = S().cursorPos;
    return true;
}

void SyncPointer() {
    State& s = S();
    POINT p;
    // Asks the host where the pointer is now, so enter and leave can be brought up to date without
    // a mouse event. If the host cannot tell, everything stays as it was.
    if (!s.host || !s.host->PointerPosition(p)) return;
    s.cursorPos = p;
    // The top-level under the pointer, from the top of the z-order, as the host would deliver a move to.
    for (auto it = s.topLevels.rbegin(); it != s.topLevels.rend(); ++it) {
        Window* t = W(*it);
        if (t && (t->style & WS_VISIBLE) && InRect(t->rect, p)) {
            TrackPointer(p, t->h);
            return;
        }
    }
    PointerGone(p);
}

bool TrackMouseEvent(TRACKMOUSEEVENT& tme) {
    State& s = S();
    if (tme.dwFlags & TME_CANCEL) {
        // Only the window that asked can cancel; one request exists at a time, and a later one
        // replaces it.
        if (s.leaveTrack == tme.hwndTrack) s.leaveTrack = 0;
        return true;
    }
    if (!(tme.dwFlags & TME_LEAVE) || !W(tme.hwndTrack)) return false;
    s.leaveTrack = tme.hwndTrack;
    return true;
}

int SetCursor(int cursor) {
    State& s = S();
    int old = s.cursor;
    s.cursor = cursor;
    // The host hears of real changes only, as handlers may set the same cursor on every move.
    if (s.host && old != cursor) s.host->SetCursor(cursor);
    return old;
}

void MessageBeep(UINT) {
    State& s = S();
    ++s.beeps;
    if (s.host) s.host->Beep();
}

unsigned BeepCount() { return S().beeps; }
// The same 500 ms is written out in the press handling of Convert; both must change together.
unsigned GetDoubleClickTime() { return 500; }

void SetPointerHook(std::function<void(HWND, POINT)> hook) { S().pointerHook = std::move(hook); }
void SetExceptionHandler(std::function<void(std::exception_ptr)> handler) {
    S().exceptionHandler = std::move(handler);
}
void SetIdleHook(std::function<bool()> hook) { S().idleHook = std::move(hook); }

void HandleException(std::exception_ptr e) {
    if (HasState() && S().exceptionHandler) {
        S().exceptionHandler(e);
        return;
    }
    try {
        // An exception_ptr cannot be looked into directly; throwing it again lets the catch
        // clauses tell what it holds.
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        std::fprintf(stderr, "unhandled exception in a dispatch: %s\n", x.what());
    } catch (...) {
        std::fprintf(stderr, "unhandled exception in a dispatch\n");
    }
}

}  // namespace ui::win

// ---- calls from other threads ----------------------------------------------------------------------------

namespace ui {
using namespace win::detail;

bool GuiThread::IsGuiThread() { return win::detail::OnGuiThread(); }
long GuiThread::ThreadId() { return HasState() ? S().guiThreadKernelId : 0; }

bool GuiThread::Post(std::function<void()> fn) {
    Shared& sh = Sh();
    std::lock_guard lock(sh.mutex);
    if (!sh.alive) return false;
    auto c = std::make_shared<Call>();
    c->fn = std::move(fn);
    c->posted = true;
    // Calls run in the order they were queued, posted and invoked ones alike. A post from the GUI
    // thread waits for the next ServiceCalls too and does not run here.
    sh.calls.push_back(std::move(c));
    sh.callCount = sh.calls.size();
    if (sh.host && std::this_thread::get_id() != sh.gui) sh.host->Wake();
    return true;
}

GuiThread::Result GuiThread::Invoke(const std::function<void()>& fn, int timeoutMs) {
    Result res;
    // Runs in place, because a GUI thread waiting for itself to serve the call would wait for
    // ever.
    if (IsGuiThread()) {
        try {
            fn();
        } catch (...) {
            res.status = Status::Threw;
            res.error = std::current_exception();
        }
        return res;
    }
    Shared& sh = Sh();
    std::unique_lock lock(sh.mutex);
    if (!sh.alive) return {Status::NoGui, nullptr};
    auto c = std::make_shared<Call>();
    c->fn = fn;
    sh.calls.push_back(c);
    sh.callCount = sh.calls.size();
    if (sh.host) sh.host->Wake();
    // The timeout covers the wait for the start, not the run: withdrawn is also accepted, so that
    // Shutdown can release the waiter.
    auto started = [&] { return c->started || c->withdrawn; };
    if (timeoutMs < 0) sh.callsChanged.wait(lock, started);
    else sh.callsChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), started);
    if (!c->started) {
        // Read before the next line sets it: already withdrawn means that Shutdown did it,
        // otherwise the time ran out.
        bool gone = c->withdrawn;
        c->withdrawn = true;
        std::erase(sh.calls, c);
        sh.callCount = sh.calls.size();
        return {gone ? Status::NoGui : Status::TimedOut, nullptr};
    }
    // Once started, the call is waited for without limit, as it may use objects on this thread's
    // stack.
    sh.callsChanged.wait(lock, [&] { return c->done; });
    if (c->error) return {Status::Threw, c->error};
    return res;
}

void GuiThread::ServiceCalls() {
    Shared& sh = Sh();
    // Nothing waiting (the usual case): no lock. A call queued just now is served at the next look,
    // and its sender has woken the host.
    if (sh.callCount.load() == 0) return;
    for (;;) {
        std::shared_ptr<Call> c;
        {
            // The lock covers the removal only. The function runs without it, so it may post,
            // queue further calls or serve others through a nested loop.
            std::lock_guard lock(sh.mutex);
            if (sh.calls.empty()) return;
            c = sh.calls.front();
            sh.calls.pop_front();
            sh.callCount = sh.calls.size();
            if (c->withdrawn) continue;
            // Set under the lock, so a waiter whose time runs out either withdraws the call before
            // this or waits for its end.
            c->started = true;
            sh.callsChanged.notify_all();
        }
        try {
            c->fn();
        } catch (...) {
            // Nobody waits for a posted call: its exception goes where the loop's would.
            if (c->posted) win::HandleException(std::current_exception());
            else c->error = std::current_exception();
        }
        {
            std::lock_guard lock(sh.mutex);
            // The error is stored before done is set under the lock, so the waiter that sees done
            // also sees the error.
            c->done = true;
            sh.callsChanged.notify_all();
        }
    }
}

bool GuiThread::HasCalls() {
    Shared& sh = Sh();
    std::lock_guard lock(sh.mutex);
    return !sh.calls.empty();
}

}  // namespace ui
