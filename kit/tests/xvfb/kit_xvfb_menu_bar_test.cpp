// Real X input under Xvfb on a form's menu bar and on the kit's controls that drop a menu, with the Qt
// host's menu driver (QMenu), as desktop programs have them: a click on the title of the open menu (a bar
// title, the tab control's menu button, a menu button, a drop-down tool button) closes it and nothing opens
// again; Alt + letter opens a menu with its first item highlighted; Left and Right go to the neighbour's
// menu, its first item highlighted; Alt alone selects the bar (then Left/Right, Down, Enter, a title's
// letter, Esc); the pointer moved along the bar while a menu is open opens the menu under it. What a key
// or click picks is seen by the item it clicks. Waits are bounded; a screenshot of each step stays in
// the working folder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kit/buttons/bitbtn.h"
#include "kit/edits/edit.h"
#include "kit/kit.h"
#include "kit/tabs/tab_control.h"
#include "kit/tests/xvfb/kit_xvfb_steps.h"
#include "kit/toolbar/tool_button.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/qt_menu_driver.h"
#include "platform/qt/test_support/xvfb_env.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/menus/menus.h"
#include "platform/ui/test_support/app_harness.h"
#include "platform/win/host.h"
#include "platform/win/win.h"
#include "tools/testsupport/testsupport.h"

namespace {

using namespace kit;
using namespace kit::xvfb;
using namespace std::chrono_literals;

std::string N(int v) { return std::to_string(v); }

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done())
        if (std::chrono::steady_clock::now() >= end) return false;
        else std::this_thread::sleep_for(20ms);
    return true;
}

// The hand beside the program's loop (which is Qt's while a menu is up, or the bar's while the bar is
// selected): it runs its steps and, whatever happened, closes any menu left open, so the test goes on.
class Hand {
public:
    Hand(const std::set<std::string>& shown, std::function<void()> steps) : shown_(shown) {
        thread_ = std::thread([this, steps] {
            steps();
            for (int i = 0; i < 5 && !WaitFor([&] { return Menu().empty(); }, 1s); ++i) Xdotool({"key", "Escape"});
            done = true;
        });
    }
    ~Hand() { thread_.join(); }
    // The menu window up now, or "".
    std::string Menu() const {
        for (const std::string& id : VisibleWindowIds())
            if (!shown_.count(id)) return id;
        return "";
    }
    // Waits until a menu other than `other` is up; it, or "" when none came.
    std::string WaitMenu(const std::string& other = "") const {
        std::string up;
        WaitFor([&] { return !(up = Menu()).empty() && up != other; }, 5s);
        return up != other ? up : "";
    }
    std::atomic<bool> done{false};

private:
    std::set<std::string> shown_;
    std::thread thread_;
};

// The Qt driver, counting the menus it shows.
class CountingDriver final : public ui::MenuDriver {
public:
    CountingDriver(std::unique_ptr<ui::MenuDriver> driver, int& shown) : driver_(std::move(driver)), shown_(shown) {}
    ui::MenuChoice Popup(const ui::MenuModel& model, gdi::POINT at) override {
        ++shown_;
        return driver_->Popup(model, at);
    }

private:
    std::unique_ptr<ui::MenuDriver> driver_;
    int& shown_;
};

// The item that ran, by caption.
struct Picked : ui::TObject {
    std::vector<std::string> captions;
    void Click(ui::TObject* sender) { captions.push_back(static_cast<ui::TMenuItem*>(sender)->GetCaption()); }
};

// A form at (100, 100) with a menu bar (File: New, Open, Save; Edit: Cut, Copy, Paste; View: Grid), an edit
// holding the focus, the tab control's menu button, a menu button and a drop-down tool button.
class KitXvfbMenuBar : public ::testing::Test {
protected:
    KitXvfbMenuBar() : harness(qthost::CreateHost()) {}
    void SetUp() override {
        if (managed) {
            KV_REQUIRE_PROGRAM("openbox");
            KV_REQUIRE_PROGRAM("wmctrl");
            wm = std::make_unique<kvqt::WindowManager>();
            ASSERT_TRUE(wm->Running()) << "openbox did not manage the display";
        }
        // The bar's own loop (Alt alone) waits for the display's events as the program's would.
        harness.AllowRealWaits(true);
        RegisterKitClasses();
        // The harness puts its own driver back at the end.
        ui::SetMenuDriver(std::make_unique<CountingDriver>(qthost::CreateMenuDriver(), popups));
        form = ui::Application().CreateForm<ui::TForm>();
        form->SetBorderStyle(ui::bsSingle);
        form->SetCaption("Menus");
        form->SetBounds(100, 100, 520, 260);
        bar = ui::NewComponent<ui::TMainMenu>(form);
        auto add = [&](ui::TMenuItem* parent, const char* caption) {
            auto* item = ui::NewComponent<ui::TMenuItem>(form);
            item->SetCaption(caption);
            item->OnClick = ui::TNotifyEvent::Of(&picked, &Picked::Click);
            parent->Add(item);
            return item;
        };
        for (const auto& [title, items] : std::vector<std::pair<const char*, std::vector<const char*>>>{
                 {"&File", {"&New", "&Open", "&Save"}}, {"&Edit", {"Cu&t", "&Copy", "&Paste"}}, {"&View", {"&Grid"}}}) {
            ui::TMenuItem* menu = add(bar->Items(), title);
            menu->OnClick = {};
            for (const char* caption : items) add(menu, caption);
        }
        form->SetMenu(bar);
        edit = ui::NewComponent<TQzEdit>(form);
        edit->SetParent(form);
        edit->SetBounds(10, 10, 150, 24);
        popup = ui::NewComponent<ui::TPopupMenu>(form);
        add(popup->Items(), "&One");
        add(popup->Items(), "&Two");
        menuButton = ui::NewComponent<TQzMenuButton>(form);
        menuButton->SetParent(form);
        menuButton->SetBounds(10, 60, 110, 25);
        menuButton->SetCaption("Menu");
        menuButton->SetDropDownMenu(popup);
        toolButton = ui::NewComponent<TQzToolButton>(form);
        toolButton->SetParent(form);
        toolButton->SetBounds(140, 60, 39, 25);
        toolButton->SetToolStyle(tsDropDown);
        toolButton->SetDropDownMenu(popup);
        tabs = AddTabsWithMenuButton(form, 200, 60);
        form->Show();
        ASSERT_TRUE(WaitUntilShown(harness, form));
        ASSERT_NE(tabs->MenuButton(), nullptr);
        shown = VisibleWindowIds();
        ASSERT_FALSE(shown.empty());
        // The edit takes the focus (and, with no window manager, the pointer over the form the keyboard).
        const ui::TPoint e = edit->ClientToScreen({20, 12});
        // (No --sync: the pointer may be there already from the test before, and the server takes the move
        // before the click all the same.)
        ASSERT_TRUE(Xdotool({"mousemove", N(e.x), N(e.y), "click", "1"}));
        ASSERT_TRUE(PumpUntil(harness, [&] { return edit->Focused(); }));
        PumpUntil(harness, [] { return false; }, 200);
    }
    // The centre of the bar's title `index` on the screen.
    ui::TPoint Title(int index) {
        const gdi::RECT r = bar->BarItemRect(index);
        gdi::RECT wr;
        ui::win::GetWindowRect(form->Handle(), wr);
        return {wr.left + (r.left + r.right) / 2, wr.top + (r.top + r.bottom) / 2};
    }
    static ui::TPoint Centre(ui::TControl* c) { return c->ClientToScreen({c->GetWidth() / 2, c->GetHeight() / 2}); }
    // Runs the hand's steps beside the program's loop until they are over.
    void Run(const std::function<void(Hand&)>& steps, const std::function<void()>& start = {}) {
        Hand hand(shown, [&] { steps(hand); });
        if (start) start();
        EXPECT_TRUE(PumpUntil(harness, [&] { return hand.done.load(); }, 30000));
        PumpUntil(harness, [] { return false; }, 300);  // the chosen item's click, posted
    }

    // One click on each menu's title opens it (the test sees it up); a second click on the same title
    // closes it, and no menu comes again.
    void ClickEachTitleTwice();

    bool managed = false;  // under openbox
    std::unique_ptr<kvqt::WindowManager> wm;  // made before the harness's windows, gone after them
    ui::test::AppHarness harness;
    ui::TForm* form = nullptr;
    ui::TMainMenu* bar = nullptr;
    TQzEdit* edit = nullptr;
    ui::TPopupMenu* popup = nullptr;
    TQzMenuButton* menuButton = nullptr;
    TQzToolButton* toolButton = nullptr;
    TQzCustomTabControl* tabs = nullptr;
    Picked picked;
    int popups = 0;  // the menus the driver showed
    std::set<std::string> shown;
};

// The same under a window manager, which frames the form and gives the keyboard to the window clicked.
class KitXvfbMenuBarManaged : public KitXvfbMenuBar {
protected:
    KitXvfbMenuBarManaged() { managed = true; }
};

// The press that closed the menu went on to the title and opened the menu once more.
void KitXvfbMenuBar::ClickEachTitleTwice() {
    struct Case {
        const char* what;
        std::function<ui::TPoint()> at;
    };
    const Case cases[] = {
        {"the bar's first title", [&] { return Title(0); }},
        {"the bar's second title", [&] { return Title(1); }},
        {"the tab control's menu button", [&] { return Centre(tabs->MenuButton()); }},
        {"the menu button", [&] { return Centre(menuButton); }},
        {"the drop-down tool button", [&] { return Centre(toolButton); }},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++round;
        harness.Advance(500);  // a user's pause: past the menu button's 100 ms rule for a press after a close
        const ui::TPoint at = c.at();
        ASSERT_TRUE(Xdotool({"mousemove", "--sync", N(at.x), N(at.y)}));
        PumpUntil(harness, [] { return false; }, 200);
        bool opened = false, closed = false, openedAgain = true;
        const int before = popups;
        Run([&](Hand& hand) {
            const std::string menu = hand.WaitMenu();
            if (!(opened = !menu.empty())) return;
            Screenshot("kit_xvfb_menu_bar_title_" + N(round) + "_open.png");
            // A user who looks at the menu first: the second click is no double click with the first.
            std::this_thread::sleep_for(1s);
            Xdotool({"click", "1"});
            closed = WaitFor([&] { return hand.Menu().empty(); }, 3s);
            // A menu that opens again does so at once, as the first did.
            openedAgain = WaitFor([&] { return !hand.Menu().empty(); }, 1500ms);
            Screenshot("kit_xvfb_menu_bar_title_" + N(round) + "_clicked_again.png");
        }, [&] { ASSERT_TRUE(Xdotool({"click", "1"})); });
        EXPECT_TRUE(opened) << "the first click opened no menu";
        EXPECT_TRUE(closed) << "the second click left the menu open";
        EXPECT_FALSE(openedAgain) << "the menu opened again";
        EXPECT_EQ(popups - before, 1) << "the menu was dropped again";
        EXPECT_EQ(ui::win::GetCapture(), ui::win::HWND(0)) << "a control kept the capture";
        EXPECT_EQ(bar->OpenItem(), -1);
    }
    EXPECT_TRUE(picked.captions.empty()) << picked.captions.front();
}

TEST_F(KitXvfbMenuBar, AClickOnTheOpenMenusTitleClosesIt) { ClickEachTitleTwice(); }
TEST_F(KitXvfbMenuBarManaged, AClickOnTheOpenMenusTitleClosesIt) { ClickEachTitleTwice(); }

// Keys as a user types them, waiting for each menu to show before typing into it; the item the last
// Enter picks, by caption (none: nothing picked).
TEST_F(KitXvfbMenuBar, MenusFromTheKeyboard) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> keys;  // each group typed once the menu before it is up
        const char* picked;
    };
    const Case cases[] = {
        {"Alt+F, Down, Down, Enter: the third item", {{"alt+f"}, {"Down", "Down", "Return"}}, "&Save"},
        {"Alt+F, Enter: the first item", {{"alt+f"}, {"Return"}}, "&New"},
        {"Alt+F, Right, Enter: Edit's first item", {{"alt+f"}, {"Right"}, {"Return"}}, "Cu&t"},
        {"Alt+E, Left, Down, Enter: File's second item", {{"alt+e"}, {"Left"}, {"Down", "Return"}}, "&Open"},
        {"Alt+F, Left, Enter: round to View's first item", {{"alt+f"}, {"Left"}, {"Return"}}, "&Grid"},
        {"Alt alone, Down, Enter: File's first item", {{"alt", "Down"}, {"Return"}}, "&New"},
        {"Alt alone, Right, Down, Down, Enter: Edit's second item", {{"alt", "Right", "Down"}, {"Down", "Return"}}, "&Copy"},
        {"Alt alone, E (no Alt held), Enter: Edit's first item", {{"alt", "e"}, {"Return"}}, "Cu&t"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++round;
        picked.captions.clear();
        bool allUp = true;
        Run([&](Hand& hand) {
            std::string menu;
            for (std::size_t g = 0; g < c.keys.size(); ++g) {
                if (g > 0) {
                    // The menu the keys before opened (another than the last one, after Left or Right).
                    menu = hand.WaitMenu(menu);
                    if (menu.empty()) {
                        allUp = false;
                        return;
                    }
                    Screenshot("kit_xvfb_menu_bar_keys_" + N(round) + "_" + N(int(g)) + ".png");
                }
                for (const std::string& key : c.keys[g]) Xdotool({"key", key});
            }
            WaitFor([&] { return hand.Menu().empty(); }, 3s);
        });
        EXPECT_TRUE(allUp) << "a menu did not come up";
        EXPECT_EQ(picked.captions, std::vector<std::string>{c.picked});
        EXPECT_EQ(bar->OpenItem(), -1);
    }
}

// Alt alone and then Esc leaves the bar: the next key is the focused edit's again.
TEST_F(KitXvfbMenuBar, AltAloneThenEscapeGivesTheKeysBack) {
    edit->SetText("");
    Run([&](Hand& hand) {
        Xdotool({"key", "alt", "Escape", "x"});
        WaitFor([&] { return hand.Menu().empty(); }, 1s);
    });
    EXPECT_TRUE(PumpUntil(harness, [&] { return edit->GetText() == "x"; })) << edit->GetText();
    EXPECT_TRUE(picked.captions.empty());
    EXPECT_EQ(bar->OpenItem(), -1);
}

// A click opens File; the pointer moved (no button held) onto Edit's title opens Edit's menu, then onto
// View's; Down and Enter there pick that menu's first item.
TEST_F(KitXvfbMenuBar, ThePointerAlongTheOpenBarSwitchesMenus) {
    bool switched = false;
    const ui::TPoint file = Title(0), editTitle = Title(1), view = Title(2);
    ASSERT_TRUE(Xdotool({"mousemove", "--sync", N(file.x), N(file.y)}));
    PumpUntil(harness, [] { return false; }, 200);
    Run(
        [&](Hand& hand) {
            std::string menu = hand.WaitMenu();
            if (menu.empty()) return;
            for (const ui::TPoint& to : {editTitle, view}) {
                Xdotool({"mousemove", "--sync", N(to.x), N(to.y)});
                menu = hand.WaitMenu(menu);
                if (menu.empty()) return;
            }
            Screenshot("kit_xvfb_menu_bar_pointer_view.png");
            switched = true;
            Xdotool({"key", "Down", "Return"});
            WaitFor([&] { return hand.Menu().empty(); }, 3s);
        },
        [&] { ASSERT_TRUE(Xdotool({"click", "1"})); });
    EXPECT_TRUE(switched) << "the menus did not follow the pointer";
    EXPECT_EQ(picked.captions, std::vector<std::string>{"&Grid"});
    EXPECT_EQ(bar->OpenItem(), -1);
}

}  // namespace
