// The Qt host offscreen: a top-level with nested children shows its back buffer in its widget, QTest
// mouse and key events on the widget become the expected layer messages, X11 key codes give the US
// position's virtual key (checked against the kernel's key table), and the self-drain pump runs layer
// messages under a Qt modal loop with exceptions routed to the layer's handler. Expected geometry and
// pixels come from platform/docs/gui-layer.md §1.2, §2.9 and §5 by hand.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <fstream>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/colors.h"
#include "platform/qt/qt_host.h"
#include "platform/win/test_support/harness.h"
#include "platform/win/win.h"

namespace {

using namespace ui::win;

struct Logged {
    HWND h;
    UINT msg;
    WPARAM w;
    LPARAM l;
    friend bool operator==(const Logged&, const Logged&) = default;
};

std::vector<Logged>* g_log = nullptr;
std::vector<UINT> g_watch;
QEventLoop* g_loop = nullptr;

LRESULT Proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (g_log && std::find(g_watch.begin(), g_watch.end(), msg) != g_watch.end()) g_log->push_back({h, msg, w, l});
    if (msg == WM_USER + 4) throw std::runtime_error("handler failed");
    if (msg == WM_USER + 3 && g_loop) g_loop->quit();
    return DefWindowProc(h, msg, w, l);
}

class QtHostTest : public ::testing::Test {
protected:
    QtHostTest() : harness(qthost::CreateHost()) {}
    void SetUp() override {
        g_log = &log;
        struct Cls {
            const char* name;
            gdi::TColor bg;
            UINT style;
        };
        for (Cls c : {Cls{"Face", gdi::clBtnFace, 0}, Cls{"Red", gdi::clRed, 0}, Cls{"Blue", gdi::clBlue, CS_DBLCLKS},
                      Cls{"Lime", gdi::clLime, 0}}) {
            WNDCLASS wc;
            wc.lpszClassName = c.name;
            wc.lpfnWndProc = Proc;
            wc.background = c.bg;
            wc.style = c.style;
            ASSERT_TRUE(RegisterClass(wc));
        }
    }
    void TearDown() override {
        g_log = nullptr;
        g_watch.clear();
    }

    // A dialog-framed top-level with caption at (50, 60), 240 x 180: frame 3 and caption 19 (§2.9), so
    // the client area is (3, 22) - (237, 177) and the Native widget shows it at (53, 82), 234 x 155.
    HWND Form() {
        HWND t = CreateWindowEx(0, "Face", "Nested", WS_POPUP | WS_CAPTION | WS_SYSMENU, 50, 60, 240, 180, 0);
        ShowWindow(t, SW_SHOW);
        return t;
    }

    std::vector<Logged> log;
    ui::test::Harness harness;
};

gdi::COLORREF WidgetPixel(QWidget* w, int x, int y) {
    QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QRgb p = img.pixel(x, y);
    return gdi::RGB(qRed(p), qGreen(p), qBlue(p));
}

TEST_F(QtHostTest, TopLevelWithNestedChildrenRendersIntoItsWidget) {
    HWND t = Form();
    HWND panel = CreateWindowEx(WS_EX_CLIENTEDGE, "Red", "", WS_CHILD | WS_VISIBLE, 10, 10, 120, 100, t);
    HWND inner = CreateWindowEx(0, "Blue", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 5, 5, 40, 30, panel);
    CreateWindowEx(0, "Lime", "", WS_CHILD | WS_VISIBLE, 2, 2, 10, 10, inner);
    harness.Drain();
    QWidget* w = qthost::WidgetOf(t);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->geometry(), QRect(53, 82, 234, 155));
    EXPECT_EQ(w->windowTitle(), QString("Nested"));
    // Client coordinates of t: the panel's sunken edge at (10, 10), its client from (12, 12); the inner
    // window's border at (17, 17), its client from (18, 18); the innermost child at (20, 20) - (30, 30).
    struct Probe {
        int x, y;
        gdi::TColor colour;
    };
    const Probe probes[] = {
        {0, 0, gdi::clBtnFace},   {9, 9, gdi::clBtnFace},     {10, 10, gdi::clBtnShadow}, {11, 11, gdi::cl3DDkShadow},
        {12, 12, gdi::clRed},     {17, 17, gdi::clWindowFrame}, {18, 18, gdi::clBlue},    {20, 20, gdi::clLime},
        {29, 29, gdi::clLime},    {30, 30, gdi::clBlue},      {128, 108, gdi::cl3DLight},  {129, 109, gdi::clBtnHighlight}, {130, 110, gdi::clBtnFace},
    };
    for (const Probe& p : probes) {
        gdi::COLORREF want = gdi::ColorToRGB(p.colour);
        EXPECT_EQ(harness.Pixel(t, p.x, p.y), want) << p.x << "," << p.y;
        EXPECT_EQ(WidgetPixel(w, p.x, p.y), want) << "widget " << p.x << "," << p.y;
    }
    // The caption band in the buffer (above the client area) is the active caption colour.
    const gdi::Surface* buf = BackBuffer(t);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(buf->Get(150, 10), gdi::ColorToRGB(gdi::clActiveCaption));
    ui::test::ExpectSnapshot(harness.Snapshot(t), std::string(KV_SOURCE_DIR) + "/platform/ui/tests/snapshots",
                             "form_with_nested_children");
}

TEST_F(QtHostTest, QTestMouseAndKeyEventsBecomeLayerMessages) {
    HWND t = Form();
    HWND a = CreateWindowEx(0, "Red", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 80, t);
    HWND b = CreateWindowEx(0, "Blue", "", WS_CHILD | WS_VISIBLE, 120, 10, 100, 80, t);
    harness.Drain();
    QWidget* w = qthost::WidgetOf(t);
    ASSERT_NE(w, nullptr);
    g_watch = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_MOUSEMOVE};
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(15, 20));  // a's client (5, 10)
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(130, 20));  // b's client (10, 10)
    // The second press arrives as Qt's double-click event alone: it counts as the press.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(130, 20), w->mapToGlobal(QPointF(130, 20)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &dbl);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(130, 20));
    QTest::mousePress(w, Qt::RightButton, Qt::ControlModifier, QPoint(16, 21));
    harness.Drain();
    std::vector<Logged> expect{{a, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 10)},
                               {a, WM_LBUTTONUP, 0, MAKELPARAM(5, 10)},
                               {b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10)},
                               {b, WM_LBUTTONUP, 0, MAKELPARAM(10, 10)},
                               {b, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10)},
                               {b, WM_LBUTTONUP, 0, MAKELPARAM(10, 10)},
                               {a, WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, MAKELPARAM(6, 11)}};
    std::vector<Logged> got;
    for (const Logged& l : log)
        if (l.msg != WM_MOUSEMOVE) got.push_back(l);
    EXPECT_EQ(got, expect);
    QTest::mouseRelease(w, Qt::RightButton, Qt::ControlModifier, QPoint(16, 21));
    // Qt's events at a's client (5, 10) with the time Qt stamps them with.
    auto send = [&](QEvent::Type type, Qt::MouseButtons held, quint64 time) {
        QMouseEvent e(type, QPointF(15, 20), w->mapToGlobal(QPointF(15, 20)), Qt::LeftButton, held, Qt::NoModifier);
        e.setTimestamp(time);
        QApplication::sendEvent(w, &e);
    };
    auto presses = [&] {
        harness.Drain();
        got.clear();
        for (const Logged& l : log)
            if (l.msg != WM_MOUSEMOVE) got.push_back(l);
        return got;
    };
    // A press followed by Qt's double-click event for the same press (it carries that press's time) is
    // one press.
    harness.Clock().Advance(1000);
    log.clear();
    send(QEvent::MouseButtonPress, Qt::LeftButton, 50000);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton, 50000);
    send(QEvent::MouseButtonRelease, Qt::NoButton, 50080);
    EXPECT_EQ(presses(), (std::vector<Logged>{{a, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 10)},
                                              {a, WM_LBUTTONUP, 0, MAKELPARAM(5, 10)}}));
    // A press whose release went to another window (the menu the press opened takes the mouse), then the
    // next press, which Qt delivers as its double-click event alone: two presses, the second not lost.
    harness.Clock().Advance(1000);
    log.clear();
    send(QEvent::MouseButtonPress, Qt::LeftButton, 60000);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton, 60300);
    send(QEvent::MouseButtonRelease, Qt::NoButton, 60380);
    EXPECT_EQ(presses(), (std::vector<Logged>{{a, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 10)},
                                              {a, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 10)},
                                              {a, WM_LBUTTONUP, 0, MAKELPARAM(5, 10)}}));

    // Keys go to the layer's focus window.
    SetFocus(a);
    harness.Drain();
    log.clear();
    g_watch = {WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP};
    QTest::keyClick(w, 'a');
    harness.Drain();
    std::vector<Logged> keys{{a, WM_KEYDOWN, 'A', 1}, {a, WM_CHAR, 'a', 1}, {a, WM_KEYUP, 'A', LPARAM(std::int32_t(0xC0000001u))}};
    EXPECT_EQ(log, keys);
    log.clear();
    QTest::keyClick(w, Qt::Key_F4, Qt::AltModifier);
    harness.Drain();
    std::vector<Logged> f4;
    for (const Logged& l : log)
        if (l.w == VK_F4) f4.push_back(l);
    EXPECT_EQ(f4, (std::vector<Logged>{{a, WM_SYSKEYDOWN, VK_F4, 0x20000001},
                                       {a, WM_SYSKEYUP, VK_F4, LPARAM(std::int32_t(0xE0000001u))}}));
    // A Cyrillic letter without a native code: VK_PACKET and its code point as WM_CHAR.
    log.clear();
    QKeyEvent zhe(QEvent::KeyPress, 0x416, Qt::NoModifier, QString::fromUtf8("ж"));
    QApplication::sendEvent(w, &zhe);
    harness.Drain();
    EXPECT_EQ(log, (std::vector<Logged>{{a, WM_KEYDOWN, 0xE7, 1}, {a, WM_CHAR, 0x436, 1}}));
    // The arrows are extended keys (lParam bit 24).
    log.clear();
    QTest::keyPress(w, Qt::Key_Left);
    harness.Drain();
    EXPECT_EQ(log, (std::vector<Logged>{{a, WM_KEYDOWN, VK_LEFT, 0x01000001}}));
    QTest::keyRelease(w, Qt::Key_Left);
}

TEST_F(QtHostTest, PhysicalKeysGiveTheUsPositionWhateverTheLayout) {
    // The kernel's key table (an outside source) gives the evdev code of each letter and digit key; the
    // X11 key code is that + 8.
    std::ifstream in("/usr/include/linux/input-event-codes.h");
    ASSERT_TRUE(in) << "linux-libc-dev's input-event-codes.h is missing";
    std::regex def("#define KEY_([A-Z0-9])\\s+([0-9]+)");
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, def) || m[1].str().size() != 1) continue;
        int vk = m[1].str()[0];
        unsigned code = unsigned(std::stoi(m[2].str())) + 8;
        EXPECT_EQ(qthost::VirtualKeyFromX11(code), vk) << m[1].str();
        ++checked;
    }
    EXPECT_EQ(checked, 36);
    // Ctrl+C with a Cyrillic layout: the key reports the Cyrillic letter, the layer VK_C.
    QKeyEvent ctrlC(QEvent::KeyPress, 0x421, Qt::ControlModifier, 46 + 8, 0, 0, QString(QChar(3)));
    EXPECT_EQ(qthost::VirtualKey(ctrlC), 'C');
    QKeyEvent pad(QEvent::KeyPress, Qt::Key_7, Qt::KeypadModifier, QString("7"));
    EXPECT_EQ(qthost::VirtualKey(pad), 0x67);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    EXPECT_EQ(qthost::VirtualKey(del), 0x2E);
}

TEST_F(QtHostTest, SelfDrainPumpRunsMessagesUnderAQtModalLoopAndRoutesExceptions) {
    HWND t = Form();
    harness.Drain();
    std::vector<std::string> caught;
    SetExceptionHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            caught.push_back(x.what());
        }
    });
    g_watch = {WM_USER + 3, WM_USER + 4, WM_TIMER};
    PostMessage(t, WM_USER + 4, 0, 0);  // throws in its handler
    PostMessage(t, WM_USER + 3, 0, 0);  // quits the Qt loop
    bool timedOut = false;
    GetHost()->RunQtModal([&] {
        QEventLoop loop;
        g_loop = &loop;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            timedOut = true;
            loop.quit();
        });
        guard.start(10'000);
        loop.exec();
        g_loop = nullptr;
    });
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(caught, (std::vector<std::string>{"handler failed"}));
    EXPECT_EQ(log, (std::vector<Logged>{{t, WM_USER + 4, 0, 0}, {t, WM_USER + 3, 0, 0}}));
    SetExceptionHandler(nullptr);
}

TEST_F(QtHostTest, HostKindsFrameModesAndCursors) {
    HWND form = Form();
    WNDCLASS beam;
    beam.lpszClassName = "Beam";
    beam.lpfnWndProc = Proc;
    beam.cursor = -4;  // crIBeam
    ASSERT_TRUE(RegisterClass(beam));
    HWND edit = CreateWindowEx(0, "Beam", "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, form);
    // A popup without caption is an overlay: placed exactly (the whole window rectangle), never activated.
    HWND popup = CreateWindowEx(0, "Red", "", WS_POPUP | WS_BORDER, 300, 200, 80, 60, form);
    ShowWindow(popup, SW_SHOW);
    harness.Drain();
    QWidget* pw = qthost::WidgetOf(popup);
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(pw->geometry(), QRect(300, 200, 80, 60));
    EXPECT_TRUE(pw->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(pw->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(GetActiveWindow(), form);
    g_watch = {WM_MOUSEACTIVATE, WM_LBUTTONDOWN};
    QTest::mousePress(pw, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    harness.Drain();
    QTest::mouseRelease(pw, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(log, (std::vector<Logged>{{popup, WM_MOUSEACTIVATE, popup, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)},
                                        {popup, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4)}}));
    EXPECT_EQ(GetActiveWindow(), form);  // the overlay took no activation
    // A Drawn frame shows the whole window rectangle in a frameless widget.
    HWND drawn = CreateWindowEx(0, "Face", "Drawn", WS_POPUP | WS_CAPTION, 400, 300, 200, 100, 0);
    SetHostFrame(drawn, HostFrame::Drawn);
    ShowWindow(drawn, SW_SHOW);
    harness.Drain();
    QWidget* dw = qthost::WidgetOf(drawn);
    ASSERT_NE(dw, nullptr);
    EXPECT_EQ(dw->geometry(), QRect(400, 300, 200, 100));
    EXPECT_TRUE(dw->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(WidgetPixel(dw, 100, 10), gdi::ColorToRGB(gdi::clActiveCaption));
    // The class cursor of the window under the pointer reaches the widgets.
    QWidget* fw = qthost::WidgetOf(form);
    QMouseEvent move(QEvent::MouseMove, QPointF(15, 15), fw->mapToGlobal(QPointF(15, 15)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(fw, &move);  // inside edit
    harness.Drain();
    EXPECT_EQ(fw->cursor().shape(), Qt::IBeamCursor);
    (void)edit;
}

TEST_F(QtHostTest, PostFromAnotherThreadWakesAWaitingLoop) {
    HWND t = Form();
    harness.Drain();
    harness.AllowRealWaits(true);
    std::thread worker([&] { PostMessage(t, WM_USER + 7, 1, 2); });
    MSG m;
    ASSERT_TRUE(GetMessage(m, 0, 0, 0));  // waits in Qt until the post's wake event arrives
    worker.join();
    EXPECT_EQ(m.message, WM_USER + 7u);
    EXPECT_EQ(m.lParam, 2);
}

TEST_F(QtHostTest, CloseRequestOfTheWindowManagerBecomesWmClose) {
    HWND t = Form();
    harness.Drain();
    QWidget* w = qthost::WidgetOf(t);
    ASSERT_NE(w, nullptr);
    g_watch = {WM_CLOSE};
    w->close();  // ignored by the widget; the layer decides
    EXPECT_TRUE(w->isVisible());
    harness.Drain();
    EXPECT_EQ(log, (std::vector<Logged>{{t, WM_CLOSE, 0, 0}}));
    EXPECT_FALSE(IsWindow(t));  // DefWindowProc(WM_CLOSE) destroyed it
}

// A window system can resize a window twice before the layer has taken the first report (a user's drag, a
// tool that shrinks and grows it back): the layer ends with the window's last size, although that size is
// the one the layer last placed the window at.
TEST_F(QtHostTest, TwoResizesBeforeTheLayerTakesEitherEndAtTheLastSize) {
    HWND t = Form();
    harness.Drain();
    QWidget* w = qthost::WidgetOf(t);
    ASSERT_NE(w, nullptr);
    const QRect opened = w->geometry();
    g_watch = {WM_SIZE};
    w->resize(opened.width() - 100, opened.height() - 50);
    w->resize(opened.size());
    harness.Drain();
    RECT r;
    ASSERT_TRUE(GetWindowRect(t, r));
    EXPECT_EQ(r.Width(), 240);
    EXPECT_EQ(r.Height(), 180);
    ASSERT_FALSE(log.empty());
    // The client size of the last WM_SIZE: 234 x 155.
    EXPECT_EQ(log.back().l, MAKELPARAM(234, 155));
    EXPECT_EQ(w->geometry(), opened);
}

}  // namespace
