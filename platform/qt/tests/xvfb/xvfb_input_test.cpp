// Real X input under Xvfb (platform/docs/gui-layer.md §7): xdotool's click reaches the layer window under
// the pointer, and its key reaches the layer's focus window with the character typed; a pointer that leaves
// the window is where GetCursorPos says. Each step keeps a screenshot of the screen in the working folder as
// an artefact. Waits are bounded.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "platform/qt/qt_host.h"
#include "platform/qt/tests/xvfb/xvfb_steps.h"
#include "platform/win/test_support/harness.h"
#include "platform/win/win.h"

namespace {

using xvfbtest::PumpUntil;
using xvfbtest::Screenshot;
using xvfbtest::Xdotool;
using xvfbtest::PumpDialogUntil;

using namespace ui::win;

struct Logged {
    HWND h;
    UINT msg;
    WPARAM w;
    LPARAM l;
    friend bool operator==(const Logged&, const Logged&) = default;
};
std::vector<Logged>* g_log = nullptr;

LRESULT Proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (g_log && (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_KEYDOWN || msg == WM_CHAR))
        g_log->push_back({h, msg, w, l});
    return DefWindowProc(h, msg, w, l);
}

LRESULT EnterLeaveProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (g_log && (msg == CM_MOUSEENTER || msg == CM_MOUSELEAVE)) g_log->push_back({h, msg, w, l});
    return DefWindowProc(h, msg, w, l);
}

TEST(Xvfb, RealClickAndKeyReachTheRightWindow) {
    ui::test::Harness harness(qthost::CreateHost());
    std::vector<Logged> log;
    g_log = &log;
    for (auto [name, bg] : {std::pair{"XForm", gdi::clBtnFace}, std::pair{"XLeft", gdi::clRed}, std::pair{"XRight", gdi::clBlue}}) {
        WNDCLASS c;
        c.lpszClassName = name;
        c.lpfnWndProc = Proc;
        c.background = bg;
        ASSERT_TRUE(RegisterClass(c));
    }
    // Without a window manager the widget lands where it is placed: the client area at (100 + 3,
    // 100 + 22), dialog frame 3 and caption 19.
    HWND form = CreateWindowEx(0, "XForm", "Xvfb", WS_POPUP | WS_CAPTION | WS_SYSMENU, 100, 100, 300, 200, 0);
    HWND left = CreateWindowEx(0, "XLeft", "", WS_CHILD | WS_VISIBLE, 10, 10, 120, 120, form);
    HWND right = CreateWindowEx(0, "XRight", "", WS_CHILD | WS_VISIBLE, 150, 10, 120, 120, form);
    ShowWindow(form, SW_SHOW);
    harness.Drain();
    QWidget* w = qthost::WidgetOf(form);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 5000));
    harness.Drain();
    Screenshot("xvfb_1_shown.png");

    POINT p{30, 40};
    ClientToScreen(right, p);
    ASSERT_EQ(p, (POINT{100 + 3 + 150 + 30, 100 + 22 + 10 + 40}));
    ASSERT_TRUE(Xdotool({"mousemove", "--sync", QString::number(p.x), QString::number(p.y), "click", "1"}));
    EXPECT_TRUE(PumpUntil(harness, [&] { return log.size() >= 2; }));
    Screenshot("xvfb_2_clicked.png");
    std::vector<Logged> clicks{{right, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 40)},
                               {right, WM_LBUTTONUP, 0, MAKELPARAM(30, 40)}};
    EXPECT_EQ(log, clicks);

    // Keys: the X focus on the form's window, the layer's focus on the left child.
    log.clear();
    SetFocus(left);
    harness.Drain();
    ASSERT_TRUE(Xdotool({"windowfocus", "--sync", QString::number(w->winId())}));
    ASSERT_TRUE(Xdotool({"key", "--clearmodifiers", "k"}));
    EXPECT_TRUE(PumpUntil(harness, [&] { return log.size() >= 2; }));
    Screenshot("xvfb_3_key.png");
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].h, left);
    EXPECT_EQ(log[0].msg, WM_KEYDOWN);
    EXPECT_EQ(log[0].w, WPARAM('K'));
    EXPECT_EQ(log[1], (Logged{left, WM_CHAR, 'k', log[0].l}));
    g_log = nullptr;
}

// The pointer goes onto a child and from there straight out of the top-level: the child hears the leave,
// and GetCursorPos answers where the pointer went, not the last point inside the window.
TEST(Xvfb, APointerThatLeavesTheWindowIsWhereGetCursorPosSays) {
    ui::test::Harness harness(qthost::CreateHost());
    std::vector<Logged> log;
    g_log = &log;
    WNDCLASS c;
    c.lpszClassName = "XLeave";
    c.lpfnWndProc = EnterLeaveProc;
    ASSERT_TRUE(RegisterClass(c));
    HWND form = CreateWindowEx(0, "XLeave", "Xvfb", WS_POPUP, 100, 100, 300, 200, 0);
    HWND child = CreateWindowEx(0, "XLeave", "", WS_CHILD | WS_VISIBLE, 10, 10, 120, 120, form);
    // The pointer starts off the window: one that appears under it is entered there.
    ASSERT_TRUE(Xdotool({"mousemove", "--sync", "900", "700"}));
    ShowWindow(form, SW_SHOW);
    harness.Drain();
    QWidget* w = qthost::WidgetOf(form);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 5000));
    harness.Drain();

    POINT p{30, 40};
    ClientToScreen(child, p);
    ASSERT_TRUE(Xdotool({"mousemove", "--sync", QString::number(p.x), QString::number(p.y)}));
    ASSERT_TRUE(PumpUntil(harness, [&] { return log == std::vector<Logged>{{child, CM_MOUSEENTER, 0, 0}}; }));
    POINT at;
    ASSERT_TRUE(GetCursorPos(at));
    EXPECT_EQ(at, p);
    ASSERT_TRUE(Xdotool({"mousemove", "--sync", "900", "700"}));
    EXPECT_TRUE(PumpUntil(harness, [&] { return log.size() >= 2; }));
    EXPECT_EQ(log, (std::vector<Logged>{{child, CM_MOUSEENTER, 0, 0}, {child, CM_MOUSELEAVE, 0, 0}}));
    ASSERT_TRUE(GetCursorPos(at));
    EXPECT_EQ(at, (POINT{900, 700}));
    g_log = nullptr;
}

}  // namespace
