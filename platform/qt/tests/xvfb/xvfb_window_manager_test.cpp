// A window manager's maximize, restore and minimize of a form under Xvfb, with Debian's openbox managing the
// display and wmctrl and xdotool asking it as its title-bar buttons do (_NET_WM_STATE and WM_CHANGE_STATE
// client messages): the window manager's state becomes the form's WindowState and stays the window's, and
// restore gives back the rectangle the form had.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>
#include <QWidget>

#include <string>

#include "platform/qt/qt_host.h"
#include "platform/qt/test_support/xvfb_env.h"
#include "platform/qt/tests/xvfb/xvfb_steps.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/test_support/app_harness.h"
#include "platform/win/win.h"
#include "tools/testsupport/testsupport.h"

namespace {

using namespace ui;

// A property of the window as xprop reads it from the X server.
std::string XProperty(QWidget* w, const char* name) {
    QProcess p;
    p.start("xprop", {"-id", QString::number(w->winId()), name});
    p.waitForFinished(10'000);
    return p.readAllStandardOutput().toStdString();
}

std::string NetWmState(QWidget* w) { return XProperty(w, "_NET_WM_STATE"); }

bool Maximized(const std::string& state) {
    return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
           state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
}

gdi::RECT WindowRect(TCustomForm* form) {
    gdi::RECT r;
    win::GetWindowRect(form->Handle(), r);
    return r;
}

TEST(XvfbWindowManager, MaximizeAndRestoreByTheWindowManagerAreTheForms) {
    KV_REQUIRE_PROGRAM("openbox");
    KV_REQUIRE_PROGRAM("wmctrl");
    KV_REQUIRE_PROGRAM("xprop");
    kvqt::WindowManager manager;
    ASSERT_TRUE(manager.Running()) << "openbox did not manage the display";
    test::AppHarness harness(qthost::CreateHost());
    auto* form = Application().CreateForm<TForm>();
    form->SetBorderStyle(bsSizeable);
    form->SetCaption("Maximize me");
    form->SetBounds(120, 140, 320, 200);
    form->Show();
    harness.Drain();
    QWidget* w = qthost::WidgetOf(form->Handle());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 5000));
    // The window manager has framed and placed the window; the layer knows where.
    ASSERT_TRUE(xvfbtest::PumpUntil(
        harness, [&] { return XProperty(w, "_NET_FRAME_EXTENTS").find(" = ") != std::string::npos; }));
    harness.Drain();
    const gdi::RECT normal = WindowRect(form);
    const QRect normalX = w->geometry();
    EXPECT_EQ(form->GetWindowState(), wsNormal);

    const QString id = QString::number(w->winId());
    ASSERT_TRUE(xvfbtest::RunTool("wmctrl", {"-i", "-r", id, "-b", "add,maximized_vert,maximized_horz"}));
    EXPECT_TRUE(xvfbtest::PumpUntil(harness, [&] {
        return form->GetWindowState() == wsMaximized && WindowRect(form).Width() > normal.Width() &&
               w->geometry().width() > normalX.width();
    })) << "the form's state " << int(form->GetWindowState()) << ", width " << WindowRect(form).Width();
    // Whatever the layer made of it has reached the X server: the window is still maximized, by the
    // window manager's state and by Qt's, and the layer's rectangle is the one X shows.
    EXPECT_TRUE(xvfbtest::PumpUntil(harness, [&] {
        const QRect g = w->geometry();
        const gdi::RECT r = WindowRect(form);
        return r.Width() >= g.width() && r.Height() >= g.height() && Maximized(NetWmState(w));
    }));
    harness.Drain();
    EXPECT_TRUE(Maximized(NetWmState(w))) << NetWmState(w);
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(form->GetWindowState(), wsMaximized);
    xvfbtest::Screenshot("xvfb_wm_1_maximized.png");

    ASSERT_TRUE(xvfbtest::RunTool("wmctrl", {"-i", "-r", id, "-b", "remove,maximized_vert,maximized_horz"}));
    EXPECT_TRUE(xvfbtest::PumpUntil(harness, [&] {
        return form->GetWindowState() == wsNormal && WindowRect(form) == normal && w->geometry() == normalX;
    })) << "the form's state " << int(form->GetWindowState()) << ", rectangle " << WindowRect(form).left << ","
        << WindowRect(form).top << " " << WindowRect(form).Width() << "x" << WindowRect(form).Height();
    EXPECT_FALSE(Maximized(NetWmState(w))) << NetWmState(w);
    xvfbtest::Screenshot("xvfb_wm_2_restored.png");

    // Minimized by the window manager, and shown again by it: the form's state follows both ways, and
    // the window keeps its rectangle.
    ASSERT_TRUE(xvfbtest::RunTool("xdotool", {"windowminimize", "--sync", id}));
    EXPECT_TRUE(xvfbtest::PumpUntil(harness, [&] { return form->GetWindowState() == wsMinimized; }))
        << "the form's state " << int(form->GetWindowState());
    ASSERT_TRUE(xvfbtest::RunTool("wmctrl", {"-i", "-a", id}));
    EXPECT_TRUE(xvfbtest::PumpUntil(harness, [&] {
        return form->GetWindowState() == wsNormal && WindowRect(form) == normal &&
               XProperty(w, "_NET_WM_STATE").find("HIDDEN") == std::string::npos;
    })) << "the form's state " << int(form->GetWindowState());
}

}  // namespace
