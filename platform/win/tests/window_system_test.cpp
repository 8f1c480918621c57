// The window system on NullHost: handles, the queue's priorities, timers on the fake clock, paint order
// and clipping, non-client defaults, input conversion (double clicks, capture, enter and leave,
// activation, keys), the caret, and sends from other threads. Expected orders and pixels are derived by
// hand from platform/docs/gui-layer.md §1.3–1.6, §2.9, §5 and §6.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <thread>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win/gui_thread.h"
#include "platform/win/test_support/harness.h"
#include "platform/win/win.h"

namespace {

using namespace ui::win;
using ui::HostEvent;
using ui::test::Harness;

struct Logged {
    HWND h;
    UINT msg;
    WPARAM w;
    LPARAM l;
    friend bool operator==(const Logged&, const Logged&) = default;
};

// What the test procedure records and how it paints; reset by each fixture.
struct Script {
    std::vector<Logged> log;
    std::vector<UINT> watched;  // empty: everything
    std::map<HWND, gdi::COLORREF> fill;  // WM_PAINT fills the update area with this colour
    std::map<UINT, LRESULT> answers;
    std::vector<DWORD> timerTicks;
    std::thread::id lastThread;
};
Script* g_script = nullptr;

LRESULT TestProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (!g_script) return DefWindowProc(h, msg, w, l);
    Script& s = *g_script;
    s.lastThread = std::this_thread::get_id();
    if (s.watched.empty() || std::find(s.watched.begin(), s.watched.end(), msg) != s.watched.end())
        s.log.push_back({h, msg, w, l});
    if (msg == WM_TIMER) s.timerTicks.push_back(GetTickCount());
    if (auto it = s.answers.find(msg); it != s.answers.end()) return it->second;
    if (msg == WM_PAINT && s.fill.count(h)) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, ps);
        RECT r;
        GetClientRect(h, r);
        gdi::HBRUSH br = gdi::CreateSolidBrush(s.fill[h]);
        gdi::FillRect(dc, r, br);
        gdi::DeleteObject(br);
        EndPaint(h, ps);
        return 0;
    }
    return DefWindowProc(h, msg, w, l);
}

class WindowSystem : public ::testing::Test {
protected:
    void SetUp() override {
        g_script = &script;
        WNDCLASS c;
        c.lpszClassName = "TestWindow";
        c.lpfnWndProc = TestProc;
        c.background = gdi::clNone;
        ASSERT_TRUE(RegisterClass(c));
        WNDCLASS d = c;
        d.lpszClassName = "TestDbl";
        d.style = CS_DBLCLKS;
        ASSERT_TRUE(RegisterClass(d));
    }
    void TearDown() override { g_script = nullptr; }

    // A visible borderless managed top-level (as a bsNone form) at (100, 100), 200 x 150: client =
    // window rectangle. Showing activates it.
    HWND Top(DWORD extra = 0, int x = 100, int y = 100) {
        HWND h = CreateWindowEx(0, "TestWindow", "top", WS_POPUP | extra, x, y, 200, 150, 0);
        SetHostKind(h, ui::win::HostKind::Managed);
        ShowWindow(h, SW_SHOW);
        return h;
    }
    HWND Child(HWND parent, int x, int y, int w, int h, DWORD extra = 0, DWORD ex = 0,
               const char* cls = "TestWindow") {
        return CreateWindowEx(ex, cls, "", WS_CHILD | WS_VISIBLE | extra, x, y, w, h, parent);
    }
    std::vector<UINT> Messages(HWND h = 0) const {
        std::vector<UINT> out;
        for (const Logged& l : script.log)
            if (h == 0 || l.h == h) out.push_back(l.msg);
        return out;
    }
    void Watch(std::vector<UINT> msgs) {
        script.watched = std::move(msgs);
        script.log.clear();
    }

    Script script;
    Harness harness;
};

// ---- handles -------------------------------------------------------------------------------------------

TEST_F(WindowSystem, MessagePostedToADestroyedWindowIsDroppedAndHandlesAreNeverReused) {
    HWND a = Top();
    harness.Drain();
    Watch({WM_USER + 1});
    ASSERT_TRUE(PostMessage(a, WM_USER + 1, 7, 8));
    ASSERT_TRUE(DestroyWindow(a));
    EXPECT_FALSE(IsWindow(a));
    MSG m;
    ASSERT_TRUE(PeekMessage(m, 0, 0, 0, PM_REMOVE));  // still queued, addressed by handle
    EXPECT_EQ(m.hwnd, a);
    EXPECT_EQ(DispatchMessage(m), 0);
    EXPECT_TRUE(script.log.empty());
    EXPECT_FALSE(PostMessage(a, WM_USER + 1, 0, 0));  // posting to a stale handle fails
    HWND b = Top();
    EXPECT_GT(b, a);
    EXPECT_GE(a, 0x10000u);
    EXPECT_TRUE(IsWindow(b));
}

TEST_F(WindowSystem, DestroyingSendsDestroyParentFirstAndNcDestroyChildrenFirst) {
    HWND t = Top();
    HWND c = Child(t, 0, 0, 10, 10);
    HWND g = Child(c, 0, 0, 5, 5);
    Watch({WM_DESTROY, WM_NCDESTROY});
    DestroyWindow(t);
    std::vector<Logged> expect{{t, WM_DESTROY, 0, 0}, {c, WM_DESTROY, 0, 0}, {g, WM_DESTROY, 0, 0},
                               {g, WM_NCDESTROY, 0, 0}, {c, WM_NCDESTROY, 0, 0}, {t, WM_NCDESTROY, 0, 0}};
    EXPECT_EQ(script.log, expect);
    EXPECT_FALSE(IsWindow(c));
    EXPECT_FALSE(IsWindow(g));
}

// ---- queue priorities ---------------------------------------------------------------------------------

TEST_F(WindowSystem, PriorityIsSentThenPostedThenInputThenQuitThenPaintThenTimer) {
    HWND t = Top();
    harness.Drain();
    SetTimer(t, 1, 100);
    harness.Clock().Advance(100);   // the timer is due
    InvalidateRect(t, nullptr, true);  // a paint is pending
    harness.Click(t, 10, 10);          // input
    PostMessage(t, WM_USER, 0, 0);     // posted after the input arrived, served before it
    PostQuitMessage(3);
    // A send from another thread, waiting before anything is peeked.
    std::thread worker([&] { SendMessage(t, WM_USER + 2, 0, 0); });
    for (int i = 0; i < 10'000 && !ui::GuiThread::HasCalls(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(ui::GuiThread::HasCalls());
    Watch({WM_USER, WM_USER + 2, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_PAINT, WM_TIMER});
    std::vector<UINT> got;
    MSG m;
    while (PeekMessage(m, 0, 0, 0, PM_REMOVE)) {
        got.push_back(m.message);
        if (m.message == WM_QUIT) {
            EXPECT_EQ(m.wParam, 3u);
            continue;
        }
        DispatchMessage(m);
        if (m.message == WM_TIMER) break;
    }
    worker.join();
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_USER + 2, WM_USER, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_PAINT, WM_TIMER}));
    EXPECT_EQ(got, (std::vector<UINT>{WM_USER, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_QUIT, WM_PAINT, WM_TIMER}));
}

TEST_F(WindowSystem, PeekHonoursWindowFilterAndRangeAndNoRemove) {
    HWND a = Top();
    HWND b = Top();
    harness.Drain();
    PostMessage(a, WM_USER + 1, 0, 0);
    PostMessage(b, WM_USER + 2, 0, 0);
    PostMessage(a, WM_USER + 3, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessage(m, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 2u);
    ASSERT_TRUE(PeekMessage(m, 0, WM_USER + 3, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(m.hwnd, a);
    ASSERT_TRUE(PeekMessage(m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 1u);
    ASSERT_TRUE(PeekMessage(m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 2u);
    EXPECT_FALSE(PeekMessage(m, 0, 0, 0, PM_REMOVE));
}

// ---- timers --------------------------------------------------------------------------------------------

TEST_F(WindowSystem, HundredMillisecondTimerFiresTenTimesInASecondAndOnceAfterAStall) {
    HWND t = Top();
    harness.Drain();
    const DWORD t0 = GetTickCount();
    SetTimer(t, 7, 100);
    Watch({WM_TIMER});
    script.timerTicks.clear();
    harness.Advance(1000);
    ASSERT_EQ(script.log.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(script.timerTicks[i], t0 + 100u * (i + 1));
        EXPECT_EQ(script.log[i].w, 7u);
    }
    // A one-second stall: the timer is late by 900 ms and fires once, then again 100 ms later.
    script.log.clear();
    harness.Clock().Advance(1000);
    harness.Drain();
    EXPECT_EQ(script.log.size(), 1u);
    harness.Advance(99);
    EXPECT_EQ(script.log.size(), 1u);
    harness.Advance(1);
    EXPECT_EQ(script.log.size(), 2u);
    KillTimer(t, 7);
    harness.Advance(1000);
    EXPECT_EQ(script.log.size(), 2u);
}

TEST_F(WindowSystem, TimerResetMovesItsDueTimeAndTickCountWraps) {
    HWND t = Top();
    harness.Drain();
    SetTimer(t, 1, 400);
    harness.Advance(300);
    SetTimer(t, 1, 100);  // reset: due 100 ms from now
    Watch({WM_TIMER});
    harness.Advance(99);
    EXPECT_TRUE(script.log.empty());
    harness.Advance(1);
    EXPECT_EQ(script.log.size(), 1u);
    harness.Clock().Set((std::int64_t(1) << 32) + 5);
    EXPECT_EQ(GetTickCount(), 5u);
}

// ---- painting ------------------------------------------------------------------------------------------

TEST_F(WindowSystem, PaintOrderIsTopmostTopLevelFirstParentsBeforeChildrenBottomChildFirst) {
    HWND t1 = Top();
    HWND a = Child(t1, 0, 0, 50, 50);
    HWND a1 = Child(a, 0, 0, 10, 10);
    HWND b = Child(t1, 60, 0, 50, 50);
    HWND t2 = Top(0, 400, 100);  // created later: above t1
    harness.Drain();
    Watch({WM_PAINT});
    for (HWND h : {b, a1, t2, a, t1}) InvalidateRect(h, nullptr, false);
    harness.Drain();
    EXPECT_EQ(Messages(), (std::vector<UINT>(5, WM_PAINT)));
    std::vector<HWND> order;
    for (const Logged& l : script.log) order.push_back(l.h);
    EXPECT_EQ(order, (std::vector<HWND>{t2, t1, a, a1, b}));
}

TEST_F(WindowSystem, ParentWithoutClipChildrenInvalidatesChildrenAndPaintsFirst) {
    HWND t = Top();
    HWND c = Child(t, 20, 30, 60, 40);
    script.fill[t] = gdi::RGB(255, 0, 0);
    script.fill[c] = gdi::RGB(0, 0, 255);
    harness.Drain();
    EXPECT_EQ(harness.Pixel(t, 10, 10), gdi::RGB(255, 0, 0));
    EXPECT_EQ(harness.Pixel(t, 20, 30), gdi::RGB(0, 0, 255));  // the child's top-left pixel
    EXPECT_EQ(harness.Pixel(t, 79, 69), gdi::RGB(0, 0, 255));  // its bottom-right pixel
    EXPECT_EQ(harness.Pixel(t, 80, 69), gdi::RGB(255, 0, 0));
    Watch({WM_PAINT});
    RECT r{0, 0, 30, 40};  // overlaps the child's left 10 columns
    InvalidateRect(t, &r, true);
    RECT u;
    ASSERT_TRUE(GetUpdateRect(c, &u, false));
    EXPECT_EQ(u, (RECT{0, 0, 10, 10}));
    harness.Drain();
    std::vector<HWND> order;
    for (const Logged& l : script.log) order.push_back(l.h);
    EXPECT_EQ(order, (std::vector<HWND>{t, c}));
    EXPECT_EQ(harness.Pixel(t, 25, 35), gdi::RGB(0, 0, 255));
}

TEST_F(WindowSystem, ClipChildrenKeepsTheParentsPaintOffItsChildren) {
    HWND t = Top(WS_CLIPCHILDREN);
    HWND c = Child(t, 20, 30, 60, 40);
    script.fill[t] = gdi::RGB(255, 0, 0);
    script.fill[c] = gdi::RGB(0, 0, 255);
    harness.Drain();
    script.fill[t] = gdi::RGB(0, 255, 0);
    Watch({WM_PAINT});
    InvalidateRect(t, nullptr, true);
    EXPECT_FALSE(GetUpdateRect(c, nullptr, false));  // the child is not invalidated
    harness.Drain();
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_PAINT}));
    EXPECT_EQ(harness.Pixel(t, 10, 10), gdi::RGB(0, 255, 0));
    EXPECT_EQ(harness.Pixel(t, 20, 30), gdi::RGB(0, 0, 255));  // the parent's fill was clipped
    EXPECT_EQ(harness.Pixel(t, 79, 69), gdi::RGB(0, 0, 255));
    EXPECT_EQ(harness.Pixel(t, 19, 30), gdi::RGB(0, 255, 0));
}

TEST_F(WindowSystem, SiblingsAboveClipASiblingsPaint) {
    HWND t = Top(WS_CLIPCHILDREN);
    HWND below = Child(t, 0, 0, 50, 50);
    HWND above = Child(t, 40, 40, 50, 50);
    script.fill[t] = gdi::RGB(0, 0, 0);
    script.fill[below] = gdi::RGB(255, 0, 0);
    script.fill[above] = gdi::RGB(0, 0, 255);
    harness.Drain();
    script.fill[below] = gdi::RGB(0, 255, 0);
    InvalidateRect(below, nullptr, true);
    harness.Drain();
    EXPECT_EQ(harness.Pixel(t, 39, 39), gdi::RGB(0, 255, 0));
    EXPECT_EQ(harness.Pixel(t, 40, 40), gdi::RGB(0, 0, 255));  // the sibling above kept its pixels
    EXPECT_EQ(harness.Pixel(t, 49, 49), gdi::RGB(0, 0, 255));
}

TEST_F(WindowSystem, BeginPaintSendsNcPaintThenEraseAndValidates) {
    HWND t = Top();
    HWND c = Child(t, 10, 10, 50, 50, WS_BORDER);
    harness.Drain();
    Watch({WM_NCPAINT, WM_ERASEBKGND, WM_PAINT});
    RedrawWindow(c, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
    harness.Drain();
    EXPECT_EQ(Messages(c), (std::vector<UINT>{WM_PAINT, WM_NCPAINT, WM_ERASEBKGND}));
    EXPECT_FALSE(GetUpdateRect(c, nullptr, false));
    // The one-pixel border is clWindowFrame; the client is inset by it.
    EXPECT_EQ(harness.Pixel(t, 10, 10), gdi::ColorToRGB(gdi::clWindowFrame));
    RECT cr;
    GetClientRect(c, cr);
    EXPECT_EQ(cr, (RECT{0, 0, 48, 48}));
}

TEST_F(WindowSystem, NonClientDefaultsGiveTheClientRectangle) {
    struct Case {
        DWORD style, ex;
        RECT client;  // in window coordinates of a 200 x 150 window, from §2.9
    };
    const Case cases[] = {
        {WS_POPUP, 0, {0, 0, 200, 150}},
        {WS_POPUP | WS_BORDER, 0, {1, 1, 199, 149}},
        {WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME, 0, {4, 23, 196, 146}},     // bsSizeable
        {WS_POPUP | WS_CAPTION, WS_EX_DLGMODALFRAME, {3, 22, 197, 147}},         // bsDialog
        {WS_POPUP | WS_CAPTION, WS_EX_TOOLWINDOW, {3, 19, 197, 147}},            // bsToolWindow
        {WS_POPUP | WS_CAPTION | WS_THICKFRAME, WS_EX_TOOLWINDOW, {4, 20, 196, 146}},  // bsSizeToolWin
        {WS_POPUP, WS_EX_CLIENTEDGE, {2, 2, 198, 148}},
        {WS_POPUP, WS_EX_STATICEDGE, {1, 1, 199, 149}},
        {WS_POPUP | WS_BORDER | WS_VSCROLL | WS_HSCROLL, 0, {1, 1, 182, 132}},
    };
    for (const Case& c : cases) {
        HWND h = CreateWindowEx(c.ex, "TestWindow", "", c.style, 10, 20, 200, 150, 0);
        RECT r;
        GetClientRect(h, r);
        POINT o{0, 0};
        ClientToScreen(h, o);
        RECT got{o.x - 10, o.y - 20, o.x - 10 + r.Width(), o.y - 20 + r.Height()};
        EXPECT_EQ(got, c.client) << std::hex << c.style << " " << c.ex;
        DestroyWindow(h);
    }
}

TEST_F(WindowSystem, ResizingAChildInvalidatesNewStripsOrAllWithRedrawStyles) {
    WNDCLASS c;
    c.lpszClassName = "TestRedraw";
    c.lpfnWndProc = TestProc;
    c.style = CS_HREDRAW | CS_VREDRAW;
    RegisterClass(c);
    HWND t = Top();
    HWND plain = Child(t, 0, 0, 40, 40);
    HWND redraw = Child(t, 100, 0, 40, 40, 0, 0, "TestRedraw");
    harness.Drain();
    MoveWindow(plain, 0, 0, 50, 40);
    MoveWindow(redraw, 100, 0, 50, 40);
    RECT u;
    ASSERT_TRUE(GetUpdateRect(plain, &u, false));
    EXPECT_EQ(u, (RECT{40, 0, 50, 40}));
    ASSERT_TRUE(GetUpdateRect(redraw, &u, false));
    EXPECT_EQ(u, (RECT{0, 0, 50, 40}));
    harness.Drain();
    // Shrinking gives the parent the uncovered strip.
    MoveWindow(plain, 0, 0, 30, 40);
    ASSERT_TRUE(GetUpdateRect(t, &u, false));
    EXPECT_EQ(u, (RECT{30, 0, 50, 40}));
}

TEST_F(WindowSystem, GeometryMessagesAndCoordinates) {
    HWND t = Top();
    HWND c = Child(t, 20, 30, 60, 40, 0, WS_EX_CLIENTEDGE);
    harness.Drain();
    POINT p{0, 0};
    ClientToScreen(c, p);
    EXPECT_EQ(p, (POINT{100 + 20 + 2, 100 + 30 + 2}));
    RECT wr;
    GetWindowRect(c, wr);
    EXPECT_EQ(wr, (RECT{120, 130, 180, 170}));
    EXPECT_EQ(WindowFromPoint({121, 131}), c);
    EXPECT_EQ(WindowFromPoint({119, 131}), t);
    Watch({WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE});
    MoveWindow(c, 25, 30, 70, 40);
    std::vector<Logged> expect{{c, WM_WINDOWPOSCHANGING, 0, script.log.empty() ? 0 : script.log[0].l},
                               {c, WM_WINDOWPOSCHANGED, 0, script.log.size() > 1 ? script.log[1].l : 0},
                               {c, WM_MOVE, 0, MAKELPARAM(27, 32)},
                               {c, WM_SIZE, SIZE_RESTORED, MAKELPARAM(66, 36)}};
    EXPECT_EQ(script.log, expect);
}

// ---- input -------------------------------------------------------------------------------------------

TEST_F(WindowSystem, ClicksGoToTheDeepestChildInClientCoordinates) {
    HWND t = Top();
    HWND c = Child(t, 20, 30, 60, 40, 0, WS_EX_CLIENTEDGE);
    HWND g = Child(c, 5, 5, 10, 10);
    harness.Drain();
    Watch({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_NCLBUTTONDOWN, WM_RBUTTONDOWN});
    harness.Click(t, 28, 38);  // g's client (0, 0) is t's (20 + 2 + 5, 30 + 2 + 5) = (27, 37)
    harness.Click(t, 21, 31, 1, {ui::test::ssShift});  // c's client edge
    harness.Press(t, 50, 50, 2, {ui::test::ssCtrl});
    harness.Drain();
    std::vector<Logged> expect{{g, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1)},
                               {g, WM_LBUTTONUP, 0, MAKELPARAM(1, 1)},
                               {c, WM_NCLBUTTONDOWN, WPARAM(HTBORDER), MAKELPARAM(121, 131)},
                               {c, WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, MAKELPARAM(28, 18)}};
    EXPECT_EQ(script.log, expect);
}

TEST_F(WindowSystem, DoubleClickNeedsTheClassStyleSameWindowTimeAndPlace) {
    HWND t = Top();
    HWND d = Child(t, 0, 0, 50, 50, 0, 0, "TestDbl");
    HWND p = Child(t, 60, 0, 50, 50);
    harness.Drain();
    Watch({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK});
    harness.Click(d, 10, 10);
    harness.Clock().Advance(500);
    harness.Click(d, 12, 8);   // 2 pixels away, 500 ms later: a double click
    harness.Click(d, 12, 8);   // the next press starts a new pair
    harness.Drain();
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}));
    struct Case {
        HWND h;
        int dx, dy;
        std::int64_t later;
    };
    for (Case c : {Case{d, 3, 0, 10}, Case{d, 0, 0, 501}, Case{p, 0, 0, 10}}) {
        harness.Clock().Advance(1000);
        harness.Drain();
        script.log.clear();
        harness.Click(c.h, 10, 10);
        harness.Drain();
        harness.Clock().Advance(c.later);
        harness.Click(c.h, 10 + c.dx, 10 + c.dy);
        harness.Drain();
        EXPECT_EQ(Messages(), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDOWN})) << c.dx << " " << c.later;
    }
}

TEST_F(WindowSystem, CaptureRoutesMouseToTheCapturingWindow) {
    HWND t = Top();
    HWND a = Child(t, 0, 0, 50, 50);
    HWND b = Child(t, 100, 0, 50, 50);
    harness.Drain();
    Watch({WM_MOUSEMOVE, WM_LBUTTONUP, WM_CAPTURECHANGED});
    harness.Press(a, 5, 5);
    harness.Drain();
    SetCapture(a);
    harness.Move(b, 10, 10);
    harness.Release(b, 10, 10);
    harness.Drain();
    ReleaseCapture();
    harness.Move(b, 11, 10);
    harness.Drain();
    std::vector<Logged> expect{{a, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(110, 10)},
                               {a, WM_LBUTTONUP, 0, MAKELPARAM(110, 10)},
                               {a, WM_CAPTURECHANGED, 0, 0},
                               {b, WM_MOUSEMOVE, 0, MAKELPARAM(11, 10)}};
    EXPECT_EQ(script.log, expect);
}

TEST_F(WindowSystem, EnterAndLeaveFollowThePointerAndTrackMouseEventGivesOneLeave) {
    HWND t = Top();
    HWND a = Child(t, 0, 0, 50, 50);
    HWND b = Child(t, 100, 0, 50, 50);
    harness.Drain();
    Watch({CM_MOUSEENTER, CM_MOUSELEAVE, WM_MOUSELEAVE});
    harness.Move(a, 1, 1);
    harness.Drain();
    TRACKMOUSEEVENT tme;
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = a;
    TrackMouseEvent(tme);
    harness.Move(a, 2, 2);
    harness.Move(b, 1, 1);  // replaces the move before it: a then b is one change
    harness.Drain();
    harness.Move(t, 70, 70);
    harness.PointerLeave(t);
    harness.Drain();
    std::vector<Logged> expect{{a, CM_MOUSEENTER, 0, 0}, {a, CM_MOUSELEAVE, 0, 0}, {b, CM_MOUSEENTER, 0, 0},
                               {a, WM_MOUSELEAVE, 0, 0}, {b, CM_MOUSELEAVE, 0, 0}, {t, CM_MOUSEENTER, 0, 0},
                               {t, CM_MOUSELEAVE, 0, 0}};
    EXPECT_EQ(script.log, expect);
}

// A loop of the host's own (a Qt dialog) gives the layer no mouse input while the pointer moves; when it
// ends, the layer finds the pointer where it is: the window left gets its leaves, GetCursorPos tells.
TEST_F(WindowSystem, AfterAHostModalLoopEnterAndLeaveFollowThePointerThatMovedUnseen) {
    HWND t = Top();
    HWND a = Child(t, 0, 0, 50, 50);
    HWND b = Child(t, 100, 0, 50, 50);
    harness.Drain();
    harness.Move(a, 1, 1);
    harness.Drain();
    TRACKMOUSEEVENT tme;
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = a;
    TrackMouseEvent(tme);
    Watch({CM_MOUSEENTER, CM_MOUSELEAVE, WM_MOUSELEAVE});
    POINT overB{5, 5};
    ClientToScreen(b, overB);
    GetHost()->RunQtModal([&] { harness.Null()->MovePointer(overB); });
    harness.Drain();
    POINT now;
    GetCursorPos(now);
    EXPECT_EQ(now, overB);
    // Off every window: the leave without a window under the pointer.
    GetHost()->RunQtModal([&] { harness.Null()->MovePointer({2000, 2000}); });
    harness.Drain();
    std::vector<Logged> expect{{a, CM_MOUSELEAVE, 0, 0}, {b, CM_MOUSEENTER, 0, 0}, {a, WM_MOUSELEAVE, 0, 0},
                               {b, CM_MOUSELEAVE, 0, 0}};
    EXPECT_EQ(script.log, expect);
}

TEST_F(WindowSystem, PressIntoAnInactiveTopLevelAsksMouseActivateAndActivates) {
    HWND t1 = Top();
    HWND t2 = Top(0, 400, 100);
    HWND c2 = Child(t2, 0, 0, 50, 50);
    SetActiveWindow(t1);
    harness.Drain();
    ASSERT_EQ(GetActiveWindow(), t1);
    Watch({WM_MOUSEACTIVATE, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS, WM_LBUTTONDOWN});
    harness.Press(c2, 5, 5);
    harness.Drain();
    std::vector<Logged> expect{
        {c2, WM_MOUSEACTIVATE, t2, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)},
        {t2, WM_MOUSEACTIVATE, t2, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)},  // asked by c2's default
        {t1, WM_NCACTIVATE, 0, 0},
        {t1, WM_ACTIVATE, WA_INACTIVE, LPARAM(t2)},
        {t2, WM_NCACTIVATE, 1, 0},
        {t2, WM_ACTIVATE, WA_CLICKACTIVE, LPARAM(t1)},
        {t1, WM_KILLFOCUS, t2, 0},
        {t2, WM_SETFOCUS, t1, 0},
        {c2, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)}};
    EXPECT_EQ(script.log, expect);
    EXPECT_EQ(GetActiveWindow(), t2);
    EXPECT_EQ(GetFocus(), t2);
    // MA_NOACTIVATEANDEAT: no activation and the press is eaten.
    script.answers[WM_MOUSEACTIVATE] = MA_NOACTIVATEANDEAT;
    Watch({WM_LBUTTONDOWN});
    harness.Press(t1, 5, 5);
    harness.Drain();
    EXPECT_TRUE(script.log.empty());
    EXPECT_EQ(GetActiveWindow(), t2);
}

// The host reports activations late, after the layer may have activated another window itself. A report
// moves the layer's activation without asking the host back; else two late reports answer each other,
// each activating its window again, and the activation (and the keys) swing between them for good.
TEST_F(WindowSystem, HostActivationReportsAreFollowedWithoutEchoingThemBack) {
    HWND a = Top();
    HWND b = Top(0, 400, 100);
    HWND cb = Child(b, 0, 0, 50, 50);
    SetFocus(cb);
    harness.Drain();
    ASSERT_EQ(GetActiveWindow(), b);
    const std::size_t asked = harness.Null()->Activations().size();
    HostEvent e;
    e.kind = HostEvent::Activate;
    e.window = a;  // late: the host activated a before the layer went to b
    harness.Inject(e);
    harness.Drain();
    EXPECT_EQ(GetActiveWindow(), a);
    e.window = b;  // and then b, as the layer asked
    harness.Inject(e);
    harness.Drain();
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_EQ(GetFocus(), cb);
    EXPECT_EQ(harness.Null()->Activations().size(), asked);  // nothing echoed back to the host
    // The layer's own activation still asks the host.
    SetActiveWindow(a);
    ASSERT_EQ(harness.Null()->Activations().size(), asked + 1);
    EXPECT_EQ(harness.Null()->Activations().back(), a);
}

// A window held disabled by a modal form is never made active by a host report (a window manager
// activating the owner the user clicked, or a late report from before the modal form was shown): the
// modal form stays active with its focus, so keys keep reaching it, and the host is asked back to it.
TEST_F(WindowSystem, HostActivationOfADisabledOwnerKeepsTheModalWindowActive) {
    HWND owner = Top();
    HWND co = Child(owner, 0, 0, 50, 50);
    SetFocus(co);
    HWND modal = Top(0, 400, 100);
    HWND cm = Child(modal, 0, 0, 50, 50);
    SetFocus(cm);
    EnableWindow(owner, false);
    harness.Drain();
    ASSERT_EQ(GetActiveWindow(), modal);
    const std::size_t asked = harness.Null()->Activations().size();
    Watch({WM_ACTIVATE, WM_KILLFOCUS, WM_SETFOCUS, WM_KEYDOWN});
    HostEvent e;
    e.kind = HostEvent::Activate;
    e.window = owner;
    harness.Inject(e);
    harness.Key(VK_RETURN);
    harness.Drain();
    EXPECT_EQ(GetActiveWindow(), modal);
    EXPECT_EQ(GetFocus(), cm);
    EXPECT_EQ(script.log, (std::vector<Logged>{{cm, WM_KEYDOWN, VK_RETURN, 1}}));
    ASSERT_EQ(harness.Null()->Activations().size(), asked + 1);
    EXPECT_EQ(harness.Null()->Activations().back(), modal);
    // With no enabled window active (the application was inactive), the last active enabled one is
    // activated.
    harness.ActivateApp(false);
    harness.Drain();
    ASSERT_EQ(GetActiveWindow(), 0u);
    harness.Inject(e);
    harness.Drain();
    EXPECT_EQ(GetActiveWindow(), modal);
    EXPECT_EQ(GetFocus(), cm);
    EXPECT_EQ(harness.Null()->Activations().back(), modal);
}

TEST_F(WindowSystem, KeysGoToTheFocusWindowWithKeyStateAndTranslatedCharacters) {
    HWND t = Top();
    HWND c = Child(t, 0, 0, 50, 50);
    harness.Drain();
    SetFocus(c);
    std::vector<std::int16_t> shiftSeen;
    Watch({WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSCHAR, WM_SYSKEYUP});
    harness.Key('A', {ui::test::ssShift});
    harness.Drain();
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);  // as of the last message processed: the key up with Shift
    harness.Key('F', {ui::test::ssAlt});
    harness.Type("ж");
    harness.Drain();
    std::vector<Logged> expect{{c, WM_KEYDOWN, 'A', 1},
                               {c, WM_CHAR, 'A', 1},
                               {c, WM_KEYUP, 'A', LPARAM(std::int32_t(0xC0000001u))},
                               {c, WM_SYSKEYDOWN, 'F', LPARAM(0x20000001)},
                               {c, WM_SYSCHAR, 'f', LPARAM(0x20000001)},
                               {c, WM_SYSKEYUP, 'F', LPARAM(std::int32_t(0xE0000001u))},
                               {c, WM_KEYDOWN, 0xE7, 1},
                               {c, WM_CHAR, 0x436, 1},
                               {c, WM_KEYUP, 0xE7, LPARAM(std::int32_t(0xC0000001u))}};
    EXPECT_EQ(script.log, expect);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    // A key posted by code has no text: its character comes from the table.
    Watch({WM_CHAR});
    MSG m;
    m.hwnd = c;
    m.message = WM_KEYDOWN;
    m.wParam = VK_TAB;
    m.lParam = 1;
    EXPECT_TRUE(TranslateMessage(m));
    harness.Drain();
    EXPECT_EQ(script.log, (std::vector<Logged>{{c, WM_CHAR, 9, 1}}));
}

TEST_F(WindowSystem, ApplicationDeactivationKillsFocusAndPostsActivateApp) {
    HWND app = Top();
    ShowWindow(app, SW_HIDE);
    SetApplicationWindow(app);
    HWND t = Top();
    HWND c = Child(t, 0, 0, 50, 50);
    SetFocus(c);
    harness.Drain();
    Watch({WM_ACTIVATEAPP, WM_KILLFOCUS, WM_ACTIVATE, WM_SETFOCUS});
    harness.ActivateApp(false);
    MSG m;
    ASSERT_TRUE(PeekMessage(m, 0, 0, 0, PM_NOREMOVE));  // a loop sees it queued
    EXPECT_EQ(m.message, WM_ACTIVATEAPP);
    EXPECT_EQ(m.hwnd, app);
    harness.Drain();
    EXPECT_EQ(GetFocus(), 0u);
    EXPECT_EQ(GetActiveWindow(), 0u);
    harness.ActivateApp(true);
    harness.Drain();
    std::vector<Logged> expect{{t, WM_ACTIVATE, WA_INACTIVE, 0}, {c, WM_KILLFOCUS, 0, 0},
                               {app, WM_ACTIVATEAPP, 0, 0},     {t, WM_ACTIVATE, WA_ACTIVE, 0},
                               {c, WM_SETFOCUS, 0, 0},          {app, WM_ACTIVATEAPP, 1, 0}};
    EXPECT_EQ(script.log, expect);
    EXPECT_EQ(GetFocus(), c);  // the remembered focus comes back
}

TEST_F(WindowSystem, DisabledWindowsGetNoMouseAndAPressBeeps) {
    HWND t = Top();
    HWND c = Child(t, 0, 0, 50, 50);
    harness.Drain();
    EnableWindow(c, false);
    Watch({WM_LBUTTONDOWN});
    unsigned before = BeepCount();
    harness.Press(c, 5, 5);
    harness.Drain();
    EXPECT_TRUE(script.log.empty());
    EXPECT_EQ(BeepCount(), before + 1);
}

TEST_F(WindowSystem, WindowScrollBarsClampAndClicksScrollAndTheWheelGoesToTheFocus) {
    HWND t = Top(WS_VSCROLL);  // client 183 x 150; the bar at x 183..200, arrows 17 high, track 116
    harness.Drain();
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = 99;
    si.nPage = 10;
    si.nPos = 95;
    EXPECT_EQ(SetScrollInfo(t, SB_VERT, si), 90);  // at most max - page + 1
    SetScrollPos(t, SB_VERT, 0);
    // Thumb: max(8, 116 * 10 / 100) = 11 pixels at the top of the track (y 17..28).
    Watch({WM_VSCROLL, WM_MOUSEWHEEL});
    harness.Click(t, 190, 140);  // the down arrow
    harness.Click(t, 190, 100);  // the track below the thumb
    harness.Click(t, 190, 20);   // the thumb: tracked and released where it was
    harness.Drain();
    std::vector<Logged> expect{{t, WM_VSCROLL, SB_LINEDOWN, 0},   {t, WM_VSCROLL, SB_ENDSCROLL, 0},
                               {t, WM_VSCROLL, SB_PAGEDOWN, 0},   {t, WM_VSCROLL, SB_ENDSCROLL, 0},
                               {t, WM_VSCROLL, SB_THUMBTRACK, 0}, {t, WM_VSCROLL, SB_THUMBPOSITION, 0},
                               {t, WM_VSCROLL, SB_ENDSCROLL, 0}};
    EXPECT_EQ(script.log, expect);
    HWND c = Child(t, 0, 0, 50, 50);
    SetFocus(c);
    script.log.clear();
    harness.Wheel(c, -120, {ui::test::ssCtrl});
    harness.Drain();
    // Offered to c, whose default handling passes it to its parent.
    std::vector<Logged> wheel{{c, WM_MOUSEWHEEL, (WPARAM(0xFF88) << 16) | MK_CONTROL, MAKELPARAM(125, 125)},
                              {t, WM_MOUSEWHEEL, (WPARAM(0xFF88) << 16) | MK_CONTROL, MAKELPARAM(125, 125)}};
    EXPECT_EQ(script.log, wheel);
}

// ---- caret ---------------------------------------------------------------------------------------------

TEST_F(WindowSystem, CaretBlinksEvery530MillisecondsAndShowsAtOnceWhenMoved) {
    HWND t = Top();
    HWND c = Child(t, 10, 20, 50, 50);
    harness.Drain();
    ASSERT_TRUE(CreateCaret(c, 0, 1, 13));
    SetCaretPos(5, 6);
    EXPECT_FALSE(harness.CaretRect().shown);  // created hidden
    ShowCaret(c);
    harness.Drain();
    auto info = harness.CaretRect();
    EXPECT_TRUE(info.shown);
    EXPECT_EQ(info.h, c);
    EXPECT_EQ(info.rect, (RECT{5, 6, 6, 19}));
    const auto* st = harness.Null()->State(t);
    ASSERT_NE(st, nullptr);
    EXPECT_TRUE(st->caretShown);
    EXPECT_EQ(st->caret, (RECT{15, 26, 16, 39}));  // window coordinates of the top-level
    harness.Advance(529);
    EXPECT_TRUE(harness.CaretRect().shown);
    harness.Advance(1);
    EXPECT_FALSE(harness.CaretRect().shown);
    EXPECT_FALSE(harness.Null()->State(t)->caretShown);  // flushed without the caret
    SetCaretPos(7, 6);
    EXPECT_TRUE(harness.CaretRect().shown);
    harness.Advance(530);
    EXPECT_FALSE(harness.CaretRect().shown);
    harness.Advance(530);
    EXPECT_TRUE(harness.CaretRect().shown);
    // The caret is an overlay: the back buffer never holds it.
    EXPECT_NE(harness.Pixel(c, 7, 6), gdi::CLR_INVALID);
    gdi::COLORREF before = harness.Pixel(c, 7, 6);
    HideCaret(c);
    harness.Drain();
    EXPECT_EQ(harness.Pixel(c, 7, 6), before);
}

// ---- threads -------------------------------------------------------------------------------------------

TEST_F(WindowSystem, SendMessageTimeoutFromAWorkerTimesOutWhileBusyAndSucceedsWhenPumped) {
    HWND t = Top();
    harness.Drain();
    script.answers[WM_USER + 5] = 42;
    // The GUI thread is busy (blocked here) while the worker sends: the call is withdrawn.
    std::promise<LRESULT> first;
    std::thread busy([&] {
        LRESULT r = 7;
        LRESULT ok = SendMessageTimeout(t, WM_USER + 5, 0, 0, SMTO_NORMAL, 50, &r);
        first.set_value(ok);
        EXPECT_EQ(r, 7);
    });
    EXPECT_EQ(first.get_future().get(), 0);
    busy.join();
    Watch({WM_USER + 5});
    harness.Drain();
    EXPECT_TRUE(script.log.empty());  // the withdrawn call never runs
    // Now the GUI thread pumps: the call is served on it.
    std::atomic<bool> done{false};
    LRESULT answer = 0, ok = 0;
    std::thread worker([&] {
        ok = SendMessageTimeout(t, WM_USER + 5, 1, 2, SMTO_NORMAL, 10'000, &answer);
        done = true;
    });
    harness.AllowRealWaits(true);
    auto start = std::chrono::steady_clock::now();
    MSG m;
    while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        if (PeekMessage(m, 0, 0, 0, PM_REMOVE)) DispatchMessage(m);
        else WaitMessage();
    }
    worker.join();
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(script.log, (std::vector<Logged>{{t, WM_USER + 5, 1, 2}}));
    EXPECT_EQ(script.lastThread, std::this_thread::get_id());
}

TEST_F(WindowSystem, InvokeRunsOnTheGuiThreadAndReportsExceptionsAndPostsWakeAWaitingLoop) {
    harness.AllowRealWaits(true);
    HWND t = Top();
    harness.Drain();
    ui::GuiThread::Result res;
    std::thread worker([&] {
        res = ui::GuiThread::Invoke([] { throw std::runtime_error("boom"); }, 10'000);
        PostMessage(t, WM_USER + 9, 0, 0);
    });
    Watch({WM_USER + 9});
    MSG m;
    ASSERT_TRUE(GetMessage(m, 0, 0, 0));  // waits until the worker's post wakes it
    DispatchMessage(m);
    worker.join();
    EXPECT_EQ(res.status, ui::GuiThread::Status::Threw);
    EXPECT_EQ(script.log.size(), 1u);
    auto direct = ui::GuiThread::Invoke([] {}, 0);
    EXPECT_EQ(direct.status, ui::GuiThread::Status::Done);
}

TEST_F(WindowSystem, IdleLoopWithoutAStepFailsInsteadOfHanging) {
    HWND t = Top();
    harness.Drain();
    int steps = 0;
    harness.WhenIdle([&] {
        ++steps;
        PostMessage(t, WM_USER, 0, 0);
    });
    MSG m;
    ASSERT_TRUE(GetMessage(m, 0, 0, 0));
    EXPECT_EQ(m.message, WM_USER);
    EXPECT_EQ(steps, 1);
}

// A step queued for a wait that never comes fails the test when the harness ends (the steps that ran, as
// in the test above, leave nothing behind).
TEST(HarnessSteps, AQueuedStepThatNeverRunsFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(
        {
            ui::test::Harness h;
            h.WhenIdle([] {});
            h.WhenIdle([] {});
        },
        "2 queued WhenIdle step(s) never ran");
}

}  // namespace
