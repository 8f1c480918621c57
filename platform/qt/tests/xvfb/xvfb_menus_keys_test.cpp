// Real X input under Xvfb for the menus, the clipboard and typed text (platform/docs/gui-layer.md §7): an
// outside click closes a popup menu (and reaches the window under it, press and release), a click right after a press
// released over the menu it opened is not lost, the clipboard round-trips
// through QClipboard while the application owns the X selection, Latin and Cyrillic text typed by
// xdotool arrives as typed, and Ctrl+C under a Cyrillic layout still gives VK_C. Each step keeps a
// screenshot of the screen in the working folder. Waits are bounded.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QProcess>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/tests/xvfb/xvfb_steps.h"
#include "platform/qt/qt_menu_driver.h"
#include "platform/qt/qt_services.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/menus/menus.h"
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
};
std::vector<Logged>* g_log = nullptr;
// Shown by the form's first left press, as a menu bar shows its menu while its press is handled.
ui::TPopupMenu* g_pressMenu = nullptr;

// Each window holds the capture from its press to its release, as the class library's controls do.
bool g_captureOnPress = false;

LRESULT Proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (g_log && (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_KEYDOWN || msg == WM_CHAR)) g_log->push_back({h, msg, w, l});
    if (g_captureOnPress && msg == WM_LBUTTONDOWN) SetCapture(h);
    if (g_captureOnPress && msg == WM_LBUTTONUP && GetCapture() == h) ReleaseCapture();
    if (msg == WM_LBUTTONDOWN && g_pressMenu) {
        ui::TPopupMenu* menu = std::exchange(g_pressMenu, nullptr);
        menu->Popup(420, 300);  // returns when the menu closed
    }
    return DefWindowProc(h, msg, w, l);
}

// A captioned form at (100, 100) with one child that takes the focus; its client area starts at
// (103, 122) without a window manager.
class XvfbForm : public ::testing::Test {
protected:
    XvfbForm() : harness(qthost::CreateHost()) {}
    void SetUp() override {
        g_log = &log;
        for (auto [name, bg] : {std::pair{"XMForm", gdi::clBtnFace}, std::pair{"XMEdit", gdi::clWindow}}) {
            WNDCLASS c;
            c.lpszClassName = name;
            c.lpfnWndProc = Proc;
            c.background = bg;
            RegisterClass(c);
        }
        form = CreateWindowEx(0, "XMForm", "Xvfb menus", WS_POPUP | WS_CAPTION | WS_SYSMENU, 100, 100, 400, 300, 0);
        edit = CreateWindowEx(0, "XMEdit", "", WS_CHILD | WS_VISIBLE, 10, 10, 200, 24, form);
        ShowWindow(form, SW_SHOW);
        harness.Drain();
        widget = qthost::WidgetOf(form);
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget, 5000));
        harness.Drain();
        SetFocus(edit);
        harness.Drain();
        ASSERT_TRUE(Xdotool({"windowfocus", "--sync", QString::number(widget->winId())}));
    }
    void TearDown() override { g_log = nullptr; }
    std::u32string Typed() const {
        std::u32string out;
        for (const Logged& l : log)
            if (l.msg == WM_CHAR && l.h == edit) out += char32_t(l.w);
        return out;
    }
    ui::test::Harness harness;
    std::vector<Logged> log;
    HWND form = 0, edit = 0;
    QWidget* widget = nullptr;
};

TEST_F(XvfbForm, LatinAndCyrillicTextArrivesAsTyped) {
    // The Latin part with the US layout, the Cyrillic part with the Russian one active, as a user types.
    const std::string latin = "Span 12 ", cyrillic = "ОПОРА ёж";
    ASSERT_TRUE(Xdotool({"type", "--delay", "30", QString::fromStdString(latin)}));
    ASSERT_TRUE(xvfbtest::RunTool("setxkbmap", {"-layout", "ru,us"}));
    struct Restore {
        ~Restore() { xvfbtest::RunTool("setxkbmap", {"-layout", "us"}); }
    } restore;
    ASSERT_TRUE(Xdotool({"type", "--delay", "30", QString::fromStdString(cyrillic)}));
    const std::string text = latin + cyrillic;
    std::u32string expected = plat::Utf8ToUtf32(text);
    EXPECT_TRUE(PumpUntil(harness, [&] { return Typed().size() >= expected.size(); }));
    Screenshot("xvfb_menus_1_typed.png");
    EXPECT_EQ(plat::Utf32ToUtf8(Typed()), text);
}

TEST_F(XvfbForm, CtrlCUnderACyrillicLayoutGivesVK_C) {
    // The Cyrillic group first, so it is the active one; the physical C key gives "с".
    ASSERT_TRUE(xvfbtest::RunTool("setxkbmap", {"-layout", "ru,us"}));
    struct Restore {
        ~Restore() { xvfbtest::RunTool("setxkbmap", {"-layout", "us"}); }
    } restore;
    ASSERT_TRUE(Xdotool({"key", "--clearmodifiers", "Cyrillic_es"}));
    EXPECT_TRUE(PumpUntil(harness, [&] { return Typed().size() >= 1; }));
    ASSERT_TRUE(Xdotool({"key", "--clearmodifiers", "ctrl+Cyrillic_es"}));
    EXPECT_TRUE(PumpUntil(harness, [&] {
        int downs = 0;
        for (const Logged& l : log) downs += l.msg == WM_KEYDOWN && l.w == WPARAM('C');
        return downs >= 2;
    }));
    Screenshot("xvfb_menus_2_ctrl_c_ru.png");
    std::vector<WPARAM> keys;
    for (const Logged& l : log)
        if (l.msg == WM_KEYDOWN && l.h == edit && l.w != WPARAM(VK_CONTROL)) keys.push_back(l.w);
    EXPECT_EQ(keys, (std::vector<WPARAM>{'C', 'C'}));
    // The plain key typed the Cyrillic letter; Ctrl+C gives the control character 3.
    EXPECT_EQ(Typed(), (std::u32string{U'с', U'\x03'}));
}

// A press opens a menu and is released over it (the menu has the mouse then); the menu closes by a key,
// and a second click at the same spot is Qt's double click: it reaches the form as a press of its own.
TEST_F(XvfbForm, AClickAfterAPressReleasedOverItsMenuIsNotLost) {
    auto previous = ui::SetMenuDriver(qthost::CreateMenuDriver());
    QStyleHints* hints = QGuiApplication::styleHints();
    const int interval = hints->mouseDoubleClickInterval();
    hints->setMouseDoubleClickInterval(60000);  // however slow the machine, the second click is a double click
    ui::TComponent root(nullptr);
    auto* menu = ui::NewComponent<ui::TPopupMenu>(&root);
    auto* item = ui::NewComponent<ui::TMenuItem>(&root);
    item->SetCaption("&Open");
    menu->Items()->Add(item);
    g_pressMenu = menu;
    bool opened = false, closed = false;
    // Once the menu shows, the button is released (over the menu's grab) and Escape closes it.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activePopupWidget();
        if (!opened && w && w->isVisible()) {
            opened = true;
            closed = Xdotool({"mouseup", "1"}) && Xdotool({"key", "Escape"});
        }
    });
    timer.start(20);
    auto presses = [&] {
        int n = 0;
        for (const Logged& l : log)
            if (l.msg == WM_LBUTTONDOWN && l.h == form && l.l == MAKELPARAM(300 - 103, 250 - 122)) ++n;
        return n;
    };
    ASSERT_TRUE(Xdotool({"mousemove", "--sync", "300", "250"}));
    ASSERT_TRUE(Xdotool({"mousedown", "1"}));
    EXPECT_TRUE(PumpUntil(harness, [&] { return presses() == 1 && opened && !QApplication::activePopupWidget(); }));
    EXPECT_TRUE(closed);
    timer.stop();
    ASSERT_TRUE(Xdotool({"click", "1"}));
    EXPECT_TRUE(PumpUntil(harness, [&] { return presses() == 2; })) << "the second click was lost";
    g_pressMenu = nullptr;
    hints->setMouseDoubleClickInterval(interval);
    ui::SetMenuDriver(std::move(previous));
}

// A click on the form outside a popup menu closes it and reaches the window under it whole: its press and
// then its release, whether the button comes up at once (a quick click, a tap) or is held until after the
// menu has gone. The form takes the capture from press to release, as the class library's controls do, so
// a press without its release would keep it, and the next click (on the child) would go to the form.
TEST_F(XvfbForm, OutsideClickClosesAPopupMenuAndReachesTheFormWhole) {
    auto previous = ui::SetMenuDriver(qthost::CreateMenuDriver());
    ui::TComponent root(nullptr);
    auto* popup = ui::NewComponent<ui::TPopupMenu>(&root);
    for (const char* caption : {"&Cut", "C&opy", "&Paste"}) {
        auto* item = ui::NewComponent<ui::TMenuItem>(&root);
        item->SetCaption(caption);
        popup->Items()->Add(item);
    }
    g_captureOnPress = true;
    struct Case {
        const char* what;
        QStringList hand;  // xdotool's steps once the menu shows
        bool held;         // the button stays down until the menu has closed
    };
    const Case cases[] = {
        {"quick click", {"mousemove", "--sync", "450", "380", "click", "1"}, false},
        {"held press", {"mousemove", "--sync", "450", "380", "mousedown", "1"}, true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++round;
        log.clear();
        ASSERT_TRUE(Xdotool({"mousemove", "--sync", "130", "150"}));
        bool opened = false, clicked = false;
        QTimer timer;
        int tries = 0;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* w = QApplication::activePopupWidget();
            if (w && w->isVisible() && !opened) {
                opened = true;
                Screenshot("xvfb_menus_3_popup_open_" + std::to_string(round) + ".png");
                clicked = QProcess::startDetached("xdotool", c.hand);
            }
            if (++tries > 500 || opened) timer.stop();
        });
        timer.start(20);
        popup->Popup(120, 140);  // returns when the menu closed
        timer.stop();
        EXPECT_TRUE(opened);
        EXPECT_TRUE(clicked);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        auto messages = [&](HWND h) {
            std::vector<std::pair<UINT, LPARAM>> out;
            for (const Logged& l : log)
                if (l.h == h && (l.msg == WM_LBUTTONDOWN || l.msg == WM_LBUTTONUP)) out.emplace_back(l.msg, l.l);
            return out;
        };
        // The form's client area starts at (103, 122).
        const LPARAM at = MAKELPARAM(450 - 103, 380 - 122);
        using Seen = std::vector<std::pair<UINT, LPARAM>>;
        if (c.held) {
            EXPECT_TRUE(PumpUntil(harness, [&] { return !messages(form).empty(); }));
            for (int i = 0; i < 10; ++i) {  // a moment: no release comes while the button is down
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                harness.Drain();
            }
            EXPECT_EQ(messages(form), (Seen{{WM_LBUTTONDOWN, at}}));
            EXPECT_EQ(GetCapture(), form);
            ASSERT_TRUE(Xdotool({"mouseup", "1"}));
        }
        EXPECT_TRUE(PumpUntil(harness, [&] { return messages(form).size() >= 2; }));
        Screenshot("xvfb_menus_4_popup_closed_" + std::to_string(round) + ".png");
        EXPECT_EQ(messages(form), (Seen{{WM_LBUTTONDOWN, at}, {WM_LBUTTONUP, at}}));
        EXPECT_EQ(GetCapture(), HWND(0));
        // The next click, on the child at (150, 140): it reaches the child, and the form hears nothing more.
        ASSERT_TRUE(Xdotool({"mousemove", "--sync", "150", "140", "click", "1"}));
        EXPECT_TRUE(PumpUntil(harness, [&] { return messages(edit).size() >= 2; })) << "the next click was lost";
        EXPECT_EQ(messages(edit), (Seen{{WM_LBUTTONDOWN, MAKELPARAM(150 - 113, 140 - 132)},
                                        {WM_LBUTTONUP, MAKELPARAM(150 - 113, 140 - 132)}}));
        EXPECT_EQ(messages(form).size(), 2u);
    }
    g_captureOnPress = false;
    ui::SetMenuDriver(std::move(previous));
}

TEST_F(XvfbForm, ClipboardRoundTripsThroughQClipboard) {
    auto previous = plat::SetClipboardService(qthost::CreateClipboardService());
    ui::Clipboard().SetAsText("Пролёт №3 — span");
    QClipboard* cb = QGuiApplication::clipboard();
    EXPECT_TRUE(cb->ownsClipboard());  // the X selection is the application's
    EXPECT_EQ(cb->text().toStdString(), "Пролёт №3 — span");
    cb->setText(QString::fromUtf8("Опора 7"));
    EXPECT_TRUE(PumpUntil(harness, [&] { return ui::Clipboard().GetAsText() == "Опора 7"; }));
    Screenshot("xvfb_menus_5_clipboard.png");
    EXPECT_EQ(ui::Clipboard().GetAsHandle(ui::CF_UNICODETEXT), std::string("Опора 7") + '\0');
    plat::SetClipboardService(std::move(previous));
}

}  // namespace
