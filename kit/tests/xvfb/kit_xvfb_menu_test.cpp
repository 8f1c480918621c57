// Real clicks under Xvfb on the kit's controls that drop a menu (the menu button, a drop-down tool button,
// the tab control's menu button, a list's right-click menu), with the Qt host's menu driver (QMenu): pressed
// and released as a hand does, the menu shows while the button is held and takes the release, then Escape
// closes it; tapped (press and release together, as a touchpad gives) the menu shows as well; closed by a
// click on a blank part of the form, no control keeps the capture. Each time the next click on the form
// must reach the control under the pointer, and the hover look must follow the pointer again.
// Waits are bounded; a screenshot of each step stays in the working folder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kit/buttons/bitbtn.h"
#include "kit/buttons/button.h"
#include "kit/kit.h"
#include "kit/tabs/tab_control.h"
#include "kit/tests/xvfb/kit_xvfb_steps.h"
#include "kit/toolbar/tool_button.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/qt_menu_driver.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/menus/menus.h"
#include "platform/ui/stdctrls/listboxes.h"
#include "platform/ui/test_support/app_harness.h"
#include "platform/win/host.h"
#include "platform/win/win.h"

namespace {

using namespace kit;
using namespace kit::xvfb;
using namespace std::chrono_literals;

// A menu of two items, dropped by a menu button (10,10) and by a drop-down tool button (140,10) of the form.
struct MenuDroppers {
    ui::TPopupMenu* menu;
    TQzMenuButton* menuButton;
    TQzToolButton* toolButton;
};
MenuDroppers AddMenuDroppers(ui::TForm* form) {
    auto* menu = ui::NewComponent<ui::TPopupMenu>(form);
    for (const char* caption : {"&Open", "&Save"}) {
        auto* item = ui::NewComponent<ui::TMenuItem>(form);
        item->SetCaption(caption);
        menu->Items()->Add(item);
    }
    auto* menuButton = ui::NewComponent<TQzMenuButton>(form);
    menuButton->SetParent(form);
    menuButton->SetBounds(10, 10, 110, 25);
    menuButton->SetCaption("Menu");
    menuButton->SetDropDownMenu(menu);
    auto* toolButton = ui::NewComponent<TQzToolButton>(form);
    toolButton->SetParent(form);
    toolButton->SetBounds(140, 10, 39, 25);
    toolButton->SetToolStyle(tsDropDown);
    toolButton->SetDropDownMenu(menu);
    return {menu, menuButton, toolButton};
}

TEST(KitXvfbMenus, TheClickAfterAMenuDroppedFromAPressIsNotLost) {
    ui::test::AppHarness harness(qthost::CreateHost());
    RegisterKitClasses();
    ui::SetMenuDriver(qthost::CreateMenuDriver());  // the harness puts its own back at the end
    auto* form = NewDemoForm();
    const auto [menu, menuButton, toolButton] = AddMenuDroppers(form);
    auto* hover = ui::NewComponent<TQzToolButton>(form);  // flat: shows a hover frame
    hover->SetParent(form);
    hover->SetBounds(400, 10, 25, 25);
    auto* target = ui::NewComponent<TQzButton>(form);
    target->SetParent(form);
    target->SetBounds(10, 150, 120, 30);
    target->SetCaption("Target");
    ClickCount clicks;
    target->OnClick = ui::TNotifyEvent::Of(&clicks, &ClickCount::Click);
    form->Show();
    ASSERT_TRUE(WaitUntilShown(harness, form));
    const int shown = VisibleWindows();
    ASSERT_GE(shown, 1);

    auto n = [](int v) { return std::to_string(v); };
    struct Case {
        const char* what;
        ui::TControl* dropper;
    };
    int round = 0;
    for (const Case& c : {Case{"menu button", menuButton}, Case{"tool button", toolButton}}) {
        SCOPED_TRACE(c.what);
        ++round;
        const ui::TPoint on = c.dropper->ClientToScreen({c.dropper->GetWidth() / 2, c.dropper->GetHeight() / 2});
        ASSERT_TRUE(Xdotool({"mousemove", "--sync", n(on.x), n(on.y)}));
        PumpUntil(harness, [] { return false; }, 200);
        // The hand: once the menu is up (the button still held), the button comes up over the menu's grab
        // and Escape closes the menu. The program's loop is Qt's meanwhile, so the hand runs beside it.
        std::atomic<bool> done{false}, closed{false};
        std::thread hand([&] {
            const auto end = std::chrono::steady_clock::now() + 10s;
            bool up = false;
            while (!(up = VisibleWindows() > shown) && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(20ms);
            closed = up && Xdotool({"mouseup", "1"}) && Xdotool({"key", "Escape"});
            while (VisibleWindows() > shown && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
            done = true;
        });
        ASSERT_TRUE(Xdotool({"mousedown", "1"}));
        const bool handDone = PumpUntil(harness, [&] { return done.load(); }, 15000);
        hand.join();
        ASSERT_TRUE(handDone);
        ASSERT_TRUE(closed) << "the menu did not come up";
        PumpUntil(harness, [] { return false; }, 200);

        // The next click, on another control of the form.
        const int before = clicks.clicks;
        const ui::TPoint at = target->ClientToScreen({60, 15});
        ASSERT_TRUE(Xdotool({"mousemove", "--sync", n(at.x), n(at.y), "click", "1"}));
        EXPECT_TRUE(PumpUntil(harness, [&] { return clicks.clicks == before + 1; })) << "the click was lost";
        // The hover look follows the pointer.
        const ui::TPoint over = hover->ClientToScreen({12, 12});
        ASSERT_TRUE(Xdotool({"mousemove", "--sync", n(over.x), n(over.y)}));
        EXPECT_TRUE(PumpUntil(harness, [&] { return hover->PointerOver(); })) << "no hover look";
        ASSERT_TRUE(Xdotool({"mousemove", "--sync", n(at.x), n(at.y)}));
        EXPECT_TRUE(PumpUntil(harness, [&] { return !hover->PointerOver(); }));
        Screenshot("kit_xvfb_menu_" + std::to_string(round) + "_clicked.png");
    }
    EXPECT_EQ(clicks.clicks, 2);
}

// What the hand does once a menu is up, and how it made the menu come.
enum class Drop { Tap, RightClick };
enum class Close { Escape, BlankClick };

// The hand of the tests below, beside the program's loop (which is Qt's while a menu is up): once a menu
// window shows, it closes it by Escape or by a click at `blank`, then waits until it has gone. `done` once
// it is over; `closed` when the menu came up and went (a menu that stayed is closed by Escape in the end).
class Hand {
public:
    Hand(int shown, Close how, ui::TPoint blank) {
        thread_ = std::thread([this, shown, how, blank] {
            const auto end = std::chrono::steady_clock::now() + 10s;
            bool up = false;
            while (!(up = VisibleWindows() > shown) && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(20ms);
            bool acted = up;
            if (up && how == Close::Escape) acted = Xdotool({"key", "Escape"});
            if (up && how == Close::BlankClick)
                acted = Xdotool({"mousemove", "--sync", std::to_string(blank.x), std::to_string(blank.y), "click", "1"});
            auto goneWithin = [&](std::chrono::milliseconds limit) {
                const auto until = std::chrono::steady_clock::now() + limit;
                while (VisibleWindows() > shown)
                    if (std::chrono::steady_clock::now() >= until) return false;
                    else std::this_thread::sleep_for(20ms);
                return true;
            };
            const bool gone = goneWithin(3s);
            // A menu that stayed (or a second one that came) is closed all the same, so the test goes on.
            for (int i = 0; i < 5 && !goneWithin(1s); ++i) Xdotool({"key", "Escape"});
            closed = acted && gone;
            done = true;
        });
    }
    ~Hand() { thread_.join(); }
    std::atomic<bool> done{false}, closed{false};

private:
    std::thread thread_;
};

// Every control of the kit that drops a menu, each menu closed by a click on a blank part of the form and
// by Escape after a tap (press and release in one go, read by the program together): afterwards nothing
// holds the capture and one click on a button clicks it once. A closing click that reached the form as a
// press alone left the form holding the capture, and the next click went to it; a tap's release that
// reached the menu button while its menu was up clicked it again and swallowed the click after.
TEST(KitXvfbMenus, AMenuClosedByAClickElsewhereOrDroppedByATapGivesTheNextClickBack) {
    ui::test::AppHarness harness(qthost::CreateHost());
    RegisterKitClasses();
    ui::SetMenuDriver(qthost::CreateMenuDriver());  // the harness puts its own back at the end
    auto* form = NewDemoForm();
    const auto [menu, menuButton, toolButton] = AddMenuDroppers(form);
    ClickCount menuButtonClicks;
    menuButton->OnClick = ui::TNotifyEvent::Of(&menuButtonClicks, &ClickCount::Click);
    auto* tabs = AddTabsWithMenuButton(form, 200, 10);
    auto* list = ui::NewComponent<ui::TListBox>(form);
    list->SetParent(form);
    list->SetBounds(200, 90, 120, 80);
    list->SetPopupMenu(menu);
    auto* target = ui::NewComponent<TQzButton>(form);
    target->SetParent(form);
    target->SetBounds(10, 150, 120, 30);
    target->SetCaption("Target");
    ClickCount clicks;
    target->OnClick = ui::TNotifyEvent::Of(&clicks, &ClickCount::Click);
    form->Show();
    ASSERT_TRUE(WaitUntilShown(harness, form));
    ASSERT_NE(tabs->MenuButton(), nullptr);
    const int shown = VisibleWindows();
    ASSERT_GE(shown, 1);
    const ui::TPoint blank = form->ClientToScreen({420, 220});  // where no control lies

    auto n = [](int v) { return std::to_string(v); };
    auto centre = [](ui::TControl* c) { return c->ClientToScreen({c->GetWidth() / 2, c->GetHeight() / 2}); };
    struct Case {
        const char* what;
        ui::TControl* dropper;
        Drop drop;
        Close close;
    };
    const Case cases[] = {
        {"menu button, closed by a blank click", menuButton, Drop::Tap, Close::BlankClick},
        {"tool button, closed by a blank click", toolButton, Drop::Tap, Close::BlankClick},
        {"tab menu button, closed by a blank click", tabs->MenuButton(), Drop::Tap, Close::BlankClick},
        {"list's right-click menu, closed by a blank click", list, Drop::RightClick, Close::BlankClick},
        {"menu button tapped, closed by Escape", menuButton, Drop::Tap, Close::Escape},
        {"tool button tapped, closed by Escape", toolButton, Drop::Tap, Close::Escape},
        {"menu button tapped again, closed by Escape", menuButton, Drop::Tap, Close::Escape},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++round;
        // The clock is the harness's: it moves on as a user's pause would, past the menu button's rule that a
        // press within 100 ms of its menu's close is the click that closed it.
        harness.Advance(500);
        const ui::TPoint on = centre(c.dropper);
        ASSERT_TRUE(Xdotool({"mousemove", "--sync", n(on.x), n(on.y)}));
        PumpUntil(harness, [] { return false; }, 200);
        {
            Hand hand(shown, c.close, blank);
            // Press and release reach the display before the program reads either, and the program reads
            // both before it handles the press, as it does when a tap's press and release come in one go.
            ASSERT_TRUE(Xdotool({"click", c.drop == Drop::RightClick ? "3" : "1"}));
            for (const auto until = std::chrono::steady_clock::now() + 150ms; std::chrono::steady_clock::now() < until;) {
                ui::win::GetHost()->ProcessEvents();
                std::this_thread::sleep_for(10ms);
            }
            EXPECT_TRUE(PumpUntil(harness, [&] { return hand.done.load(); }, 15000));
            EXPECT_TRUE(hand.closed) << "the menu did not come up, or stayed";
        }
        PumpUntil(harness, [] { return false; }, 200);
        EXPECT_EQ(ui::win::GetCapture(), ui::win::HWND(0)) << "a control kept the capture";

        const int before = clicks.clicks;
        const ui::TPoint at = centre(target);
        ASSERT_TRUE(Xdotool({"mousemove", "--sync", n(at.x), n(at.y), "click", "1"}));
        EXPECT_TRUE(PumpUntil(harness, [&] { return clicks.clicks == before + 1; })) << "the click was lost";
        Screenshot("kit_xvfb_menu_closed_" + std::to_string(round) + ".png");
    }
    EXPECT_EQ(clicks.clicks, int(std::size(cases)));
    EXPECT_EQ(menuButtonClicks.clicks, 0) << "the menu button's own click ran";
}

}  // namespace
