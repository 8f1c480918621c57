// Real clicks under Xvfb on the kit's controls that drop a menu in their press (the menu button, a
// drop-down tool button), with the Qt host's menu driver (QMenu): pressed and released as a hand does, the
// menu shows while the button is held and takes the release, then Escape closes it. The next click on the
// form must reach the control under the pointer, and the hover look must follow the pointer again.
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
#include "kit/tests/xvfb/kit_xvfb_steps.h"
#include "kit/toolbar/tool_button.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/qt_menu_driver.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/menus/menus.h"
#include "platform/ui/test_support/app_harness.h"
#include "platform/win/host.h"

namespace {

using namespace kit;
using namespace kit::xvfb;
using namespace std::chrono_literals;

// The visible X windows of the display (the test's own): the form, and a menu while one is up. A menu
// has no title of its own; xdotool joins its criteria with "or".
int VisibleWindows() {
    std::string out;
    Xdotool({"search", "--onlyvisible", "--name", "--class", "--classname", ""}, &out);
    int lines = 0;
    for (char c : out) lines += c == '\n';
    return lines;
}

TEST(KitXvfbMenus, TheClickAfterAMenuDroppedFromAPressIsNotLost) {
    ui::test::AppHarness harness(qthost::CreateHost());
    RegisterKitClasses();
    ui::SetMenuDriver(qthost::CreateMenuDriver());  // the harness puts its own back at the end
    auto* form = NewDemoForm();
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

}  // namespace
