// A menu dropped from a press (the menu button, a whole-button drop-down tool button) on NullHost with
// the scripted menus, as a hand presses: the press drops the menu and its release goes to the menu, so the
// layer never hears it. The menu has the mouse while it is up, and afterwards the next click reaches the
// control under the pointer, whatever dropped the menu.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/buttons/bitbtn.h"
#include "kit/buttons/button.h"
#include "kit/kit.h"
#include "kit/toolbar/tool_button.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/menus/menus.h"
#include "platform/ui/test_support/app_harness.h"
#include "platform/win/win.h"

namespace {

using namespace ui;

struct Clicks : TObject {
    int count = 0;
    void Click(TObject*) { ++count; }
};

// A form with a menu button and a drop-down tool button sharing one menu, and a button to click after it.
struct MenuPressForm {
    test::AppHarness h;
    TForm* form = nullptr;
    kit::TQzMenuButton* menuButton = nullptr;
    kit::TQzToolButton* toolButton = nullptr;
    kit::TQzButton* target = nullptr;
    Clicks clicks, dropperClicks;

    MenuPressForm() {
        kit::RegisterKitClasses();
        form = Application().CreateForm<TForm>();
        form->SetBorderStyle(bsNone);
        form->SetBounds(100, 100, 400, 200);
        auto* menu = NewComponent<TPopupMenu>(form);
        auto* item = NewComponent<TMenuItem>(form);
        item->SetCaption("&Open");
        menu->Items()->Add(item);
        menuButton = NewComponent<kit::TQzMenuButton>(form);
        menuButton->SetParent(form);
        menuButton->SetBounds(10, 10, 110, 25);
        menuButton->SetDropDownMenu(menu);
        toolButton = NewComponent<kit::TQzToolButton>(form);
        toolButton->SetParent(form);
        toolButton->SetBounds(140, 10, 39, 25);
        toolButton->SetToolStyle(kit::tsDropDown);
        toolButton->SetDropDownMenu(menu);
        target = NewComponent<kit::TQzButton>(form);
        target->SetParent(form);
        target->SetBounds(10, 100, 100, 25);
        target->OnClick = TNotifyEvent::Of(&clicks, &Clicks::Click);
        menuButton->OnClick = TNotifyEvent::Of(&dropperClicks, &Clicks::Click);
        form->Show();
        h.Drain();
    }

    // Where a press drops the menu: the menu button, and the drop-down tool button, which has no window of
    // its own (its point is in the form's client area).
    struct Place {
        const char* what;
        win::HWND window;
        TPoint at;  // in that window's client area
    };
    std::vector<Place> Droppers() const {
        return {{"menu button", menuButton->Handle(), {20, 10}}, {"tool button", form->Handle(), {150, 20}}};
    }
};

TEST(KitMenuPress, TheClickAfterAMenuDroppedFromAPressReachesTheControlUnderThePointer) {
    MenuPressForm f;
    test::AppHarness& h = f.h;
    for (const MenuPressForm::Place& c : f.Droppers()) {
        SCOPED_TRACE(c.what);
        h.Advance(1000);  // no press comes within the re-click time of the menu before
        win::HWND heldDuringMenu = win::HWND(-1);
        h.Menus().Then([&](const MenuModel&) {
            heldDuringMenu = win::GetCapture();
            return MenuChoice{};
        });
        const int before = f.clicks.count;
        h.Press(c.window, c.at.x, c.at.y);  // the release goes to the menu
        h.Drain();
        ASSERT_EQ(h.Menus().Menus().empty(), false);
        EXPECT_EQ(heldDuringMenu, win::HWND(0)) << "the menu does not have the mouse";
        EXPECT_EQ(win::GetCapture(), win::HWND(0));
        h.Advance(300);
        h.Click(f.target->Handle(), 50, 12);
        h.Drain();
        EXPECT_EQ(f.clicks.count, before + 1) << "the click after the menu was lost";
    }
    EXPECT_EQ(f.dropperClicks.count, 0);
    EXPECT_EQ(h.Menus().Menus().size(), 2u);
}

// A tap (press and release together, as a touchpad gives them) is read whole before the press drops the
// menu, so its release waits in the queue while the menu is up, and the host's loop goes on dispatching
// the layer's messages meanwhile. The release is the menu's as a held press's is: the button under it does
// not click (a menu button would drop its menu a second time, under the first), one menu shows, nothing
// keeps the capture and the next click reaches the control under the pointer.
TEST(KitMenuPress, ATapsReleaseThatCameWithItsPressGoesToTheMenu) {
    MenuPressForm f;
    test::AppHarness& h = f.h;
    for (const MenuPressForm::Place& c : f.Droppers()) {
        SCOPED_TRACE(c.what);
        h.Advance(1000);  // no press comes within the re-click time of the menu before
        const std::size_t shown = h.Menus().Menus().size();
        win::HWND heldAfterMenu = win::HWND(-1);
        // While the menu is up the host dispatches what is queued, then the menu closes (Escape). A second
        // menu (the release dropping it again) has no answer and fails the test.
        h.Menus().Then([&](const MenuModel&) {
            h.Drain();
            heldAfterMenu = win::GetCapture();
            return MenuChoice{};
        });
        h.Click(c.window, c.at.x, c.at.y);
        h.Drain();
        EXPECT_EQ(h.Menus().Menus().size(), shown + 1);
        EXPECT_EQ(heldAfterMenu, win::HWND(0));
        EXPECT_EQ(win::GetCapture(), win::HWND(0));
        EXPECT_EQ(f.dropperClicks.count, 0) << "the release clicked the control under the menu";
        h.Advance(300);
        const int before = f.clicks.count;
        h.Click(f.target->Handle(), 50, 12);
        h.Drain();
        EXPECT_EQ(f.clicks.count, before + 1) << "the click after the menu was lost";
    }
}

}  // namespace
