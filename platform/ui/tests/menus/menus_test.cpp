// Menus on NullHost with the harness's scripted menu driver: what a popup shows and that its choice runs
// after Popup returned; the click rule with actions; radio groups; short cuts through the main menu and
// the action lists (an action runs once); the main menu's bar in the non-client area (geometry, hit
// test, paint, the bar loop with Left/Right); menus in form files. Expected geometry is derived by hand
// from the fixed-metric font (advance 7 at -11) and the frame rules of gui-layer.md §1.8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/ui/actions/actions.h"
#include "platform/objects/filer.h"
#include "platform/ui/menus/menus.h"
#include "platform/win/messages.h"
#include "platform/win/test_support/harness.h"
#include "platform/objects/typinfo.h"

namespace {

using namespace ui;
using ui::test::Harness;

// A root with a log, handlers and fields, as a form would be.
class TMenuForm : public TComponent {
    KV_OBJECT(TMenuForm, TComponent)
public:
    explicit TMenuForm(TComponent* owner = nullptr) : TComponent(owner) {}
    static void Describe(ClassBuilder<TMenuForm>& c) {
        c.Field("Menu", &TMenuForm::Menu);
        c.Field("Save1", &TMenuForm::Save1);
        c.Field("SaveAction", &TMenuForm::SaveAction);
        c.Handler("SaveExecute", &TMenuForm::SaveExecute);
        c.Handler("ExitClick", &TMenuForm::ExitClick);
    }
    void SaveExecute(TObject* sender) { log.push_back("save:" + Name(sender)); }
    void ExitClick(TObject* sender) { log.push_back("exit:" + Name(sender)); }
    void Other(TObject* sender) { log.push_back("other:" + Name(sender)); }
    static std::string Name(TObject* o) {
        auto* c = dynamic_cast<TComponent*>(o);
        return c ? c->GetName() : "?";
    }
    TMainMenu* Menu = nullptr;
    TMenuItem* Save1 = nullptr;
    TAction* SaveAction = nullptr;
    std::vector<std::string> log;
};

TMenuItem* Item(TComponent* owner, const std::string& name, const std::string& caption) {
    auto* item = NewComponent<TMenuItem>(owner);
    item->SetName(name);
    item->SetCaption(caption);
    return item;
}

class Menus : public ::testing::Test {
protected:
    Harness harness;
    TMenuForm form;
};

TEST_F(Menus, PopupShowsTheVisibleItemsAndItsChoiceRunsAfterPopupReturned) {
    auto* popup = NewComponent<TPopupMenu>(&form);
    auto* cut = Item(&form, "Cut1", "Cu&t");
    auto* copy = Item(&form, "Copy1", "&Copy");
    auto* hidden = Item(&form, "Hidden1", "Hidden");
    auto* sep1 = Item(&form, "Sep1", "-");
    auto* sep2 = Item(&form, "Sep2", "-");
    auto* paste = Item(&form, "Paste1", "&Paste");
    auto* sep3 = Item(&form, "Sep3", "-");
    for (auto* i : {cut, copy, hidden, sep1, sep2, paste, sep3}) popup->Items()->Add(i);
    copy->SetShortCut(ShortCut('C', false, true, false));
    hidden->SetVisible(false);
    for (auto* i : {cut, copy, paste}) i->OnClick = TNotifyEvent::Of(&form, &TMenuForm::Other);
    // OnPopup runs before the menu is built: what it changes shows.
    struct Popper : TObject {
        TMenuItem* paste;
        void Run(TObject*) { paste->SetEnabled(false); }
    } popper;
    popper.paste = paste;
    popup->OnPopup = TNotifyEvent::Of(&popper, &Popper::Run);

    harness.Menus().Choose("Copy");
    popup->Popup(120, 240);
    form.log.push_back("returned");
    harness.Drain();
    EXPECT_EQ(form.log, (std::vector<std::string>{"returned", "other:Copy1"}));

    ASSERT_EQ(harness.Menus().Menus().size(), 1u);
    const auto& shown = harness.Menus().Menus()[0];
    EXPECT_EQ(shown.at, (gdi::POINT{120, 240}));
    EXPECT_EQ(popup->PopupPoint(), (gdi::POINT{120, 240}));
    // Hidden items go; doubled and trailing separators are dropped.
    std::vector<std::string> captions;
    for (const auto& e : shown.model.items) captions.push_back(e.caption);
    EXPECT_EQ(captions, (std::vector<std::string>{"Cu&t", "&Copy", "-", "&Paste"}));
    EXPECT_EQ(shown.model.items[1].shortCut, "Ctrl+C");
    EXPECT_EQ(shown.model.items[1].command, copy->Command());
    EXPECT_FALSE(shown.model.items[3].enabled);
    EXPECT_TRUE(shown.model.items[0].enabled);

    // Closing without a choice runs nothing.
    harness.Menus().Close();
    popup->Popup(0, 0);
    harness.Drain();
    EXPECT_EQ(form.log.size(), 2u);
    // An unscripted menu fails where it appears.
    EXPECT_THROW(popup->Popup(0, 0), ui::test::UnexpectedMenu);
}

TEST_F(Menus, PopupAlignmentAndSubMenusReachTheDriver) {
    auto* popup = NewComponent<TPopupMenu>(&form);
    popup->SetAlignment(paRight);
    auto* more = Item(&form, "More1", "&More");
    auto* deep = Item(&form, "Deep1", "&Deep");
    popup->Items()->Add(more);
    more->Add(deep);
    deep->OnClick = TNotifyEvent::Of(&form, &TMenuForm::Other);
    harness.Menus().Choose("&More|Deep");
    popup->Popup(5, 6);
    harness.Drain();
    EXPECT_EQ(form.log, (std::vector<std::string>{"other:Deep1"}));
    EXPECT_EQ(harness.Menus().Menus()[0].model.align, MenuAlign::Right);
    ASSERT_EQ(harness.Menus().Menus()[0].model.items[0].items.size(), 1u);
}

// The click rule: OnClick when assigned and unlike the action's OnExecute, else the action (once,
// only when enabled), else OnClick; a disabled item does nothing.
TEST_F(Menus, ClickRule) {
    auto* list = NewComponent<TActionList>(&form);
    auto* action = NewComponent<TAction>(&form);
    action->SetName("Act");
    action->SetActionList(list);
    action->SetOnExecute(TNotifyEvent::Of(&form, &TMenuForm::SaveExecute));
    struct Case {
        const char* name;
        bool withAction;
        int onClick;  // 0 none, 1 the action's handler, 2 another
        bool enabled;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"plain OnClick", false, 2, true, {"other:I"}},
        {"action only", true, 0, true, {"save:Act"}},
        {"OnClick equal to OnExecute runs the action", true, 1, true, {"save:Act"}},
        {"another OnClick wins", true, 2, true, {"other:I"}},
        {"disabled", false, 2, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form.log.clear();
        TMenuItem item(nullptr);
        item.SetName("I");
        if (c.withAction) item.SetAction(action);
        if (c.onClick == 1) item.OnClick = TNotifyEvent::Of(&form, &TMenuForm::SaveExecute);
        if (c.onClick == 2) item.OnClick = TNotifyEvent::Of(&form, &TMenuForm::Other);
        if (c.onClick == 0 && c.withAction) item.OnClick = nullptr;
        item.SetEnabled(c.enabled);
        int before = action->ActionComponent == nullptr ? 0 : 1;
        item.Click();
        EXPECT_EQ(form.log, c.expected);
        EXPECT_EQ(before, 0);
        EXPECT_EQ(action->ActionComponent, nullptr);  // only set while the link runs the action
    }
}

TEST_F(Menus, ItemFollowsItsActionAndLetsGoWhenTheActionGoes) {
    auto* action = NewComponent<TAction>(&form);
    action->SetCaption("&Save");
    action->SetShortCut(ShortCut('S', false, true, false));
    action->SetOnExecute(TNotifyEvent::Of(&form, &TMenuForm::SaveExecute));
    auto* item = Item(&form, "Save1", "");
    item->SetAction(action);
    EXPECT_EQ(item->GetCaption(), "&Save");
    EXPECT_EQ(item->GetShortCut(), ShortCut('S', false, true, false));
    EXPECT_TRUE(item->OnClick == action->GetOnExecute());
    action->SetEnabled(false);
    action->SetCaption("Save &As");
    action->SetVisible(false);
    action->SetChecked(true);
    EXPECT_FALSE(item->GetEnabled());
    EXPECT_EQ(item->GetCaption(), "Save &As");
    EXPECT_FALSE(item->GetVisible());
    EXPECT_TRUE(item->GetChecked());
    Free(action);
    EXPECT_EQ(item->GetAction(), nullptr);
    item->Click();  // nothing left to run, and no crash
    EXPECT_TRUE(form.log.empty());
}

TEST_F(Menus, RadioItemsOfAGroupUncheckEachOther) {
    TMenuItem root(nullptr);
    std::vector<TMenuItem*> items;
    for (int i = 0; i < 4; ++i) {
        auto* it = Item(&form, "R" + std::to_string(i), "R");
        it->SetRadioItem(i < 3);
        it->SetGroupIndex(i < 2 ? 1 : 2);
        root.Add(it);
        items.push_back(it);
    }
    items[3]->SetChecked(true);  // not a radio item
    items[2]->SetChecked(true);  // group 2
    items[0]->SetChecked(true);
    items[1]->SetChecked(true);  // unchecks 0, not 2 (other group) nor 3
    EXPECT_FALSE(items[0]->GetChecked());
    EXPECT_TRUE(items[1]->GetChecked());
    EXPECT_TRUE(items[2]->GetChecked());
    EXPECT_TRUE(items[3]->GetChecked());
}

TEST_F(Menus, TreeEditing) {
    TMenuItem root(nullptr);
    auto* a = Item(&form, "A", "a");
    auto* b = Item(&form, "B", "b");
    auto* c = Item(&form, "C", "c");
    root.Add(a);
    root.Add(c);
    root.Insert(1, b);
    EXPECT_EQ(root.Count(), 3);
    EXPECT_EQ(root.Items(1), b);
    EXPECT_EQ(b->Parent(), &root);
    EXPECT_EQ(c->MenuIndex(), 2);
    EXPECT_THROW(root.Add(a), plat::Exception);  // inserted twice
    EXPECT_THROW(a->Add(&root), plat::Exception);
    root.Delete(0);
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(root.IndexOf(b), 0);
    a->Add(Item(&form, "A1", "a1"));
    root.Add(a);
    int before = form.ComponentCount();
    root.Clear();  // frees the owned items and their sub-items
    EXPECT_EQ(root.Count(), 0);
    EXPECT_EQ(form.ComponentCount(), before - 4);
    EXPECT_EQ(form.FindComponent("A1"), nullptr);
}

// A short cut runs its action once: the main menu's item linked to the action matches first and ends
// the key; without an item the action list runs it; a disabled action does not run.
TEST_F(Menus, ActionShortCutRunsItOnce) {
    auto* list = NewComponent<TActionList>(&form);
    auto* action = NewComponent<TAction>(&form);
    action->SetName("Act");
    action->SetActionList(list);
    action->SetShortCut(ShortCut('S', false, true, false));
    action->SetOnExecute(TNotifyEvent::Of(&form, &TMenuForm::SaveExecute));
    auto* menu = NewComponent<TMainMenu>(&form);
    auto* file = Item(&form, "File1", "&File");
    auto* save = Item(&form, "Save1", "");
    menu->Items()->Add(file);
    file->Add(save);
    save->SetAction(action);

    TShortCut ctrlS = ShortCut('S', false, true, false);
    EXPECT_TRUE(IsFormShortCut(form, menu, ctrlS));
    EXPECT_EQ(form.log, (std::vector<std::string>{"save:Act"}));
    EXPECT_FALSE(IsFormShortCut(form, menu, ShortCut('S', true, true, false)));
    EXPECT_EQ(form.log.size(), 1u);

    form.log.clear();
    EXPECT_TRUE(IsFormShortCut(form, nullptr, ctrlS));
    EXPECT_EQ(form.log, (std::vector<std::string>{"save:Act"}));

    // The update before the run disables it: the key is taken, nothing runs.
    struct Disabler : TObject {
        void Update(TObject* a) { static_cast<TAction*>(a)->SetEnabled(false); }
    } disabler;
    action->OnUpdate = TNotifyEvent::Of(&disabler, &Disabler::Update);
    form.log.clear();
    IsFormShortCut(form, menu, ctrlS);
    EXPECT_TRUE(form.log.empty());
}

TEST(MenuText, AcceleratorsAndShortCutKeys) {
    EXPECT_EQ(StripAccelerators("&File"), "File");
    EXPECT_EQ(StripAccelerators("Save && E&xit"), "Save & Exit");
    EXPECT_TRUE(IsAccel(U'x', "E&xit"));
    EXPECT_TRUE(IsAccel(U'X', "E&xit"));
    EXPECT_FALSE(IsAccel(U'e', "Save && Exit"));
    EXPECT_TRUE(IsAccel(U'ф', "&Файл"));
    EXPECT_TRUE(IsAccel(U'Ф', "&файл"));
    EXPECT_EQ(ShortCutToText(ShortCut('S', true, true, false)), "Shift+Ctrl+S");
}

// ---- the main menu's bar -----------------------------------------------------------------------------

struct BarLog {
    std::vector<std::pair<win::UINT, int>> got;  // message, hit code / size
};
BarLog* g_bar = nullptr;

win::LRESULT BarFormProc(win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) {
    if (g_bar && msg == win::WM_SIZE) g_bar->got.push_back({msg, int(win::HIWORD(std::uintptr_t(l)))});
    return win::DefWindowProc(h, msg, w, l);
}

class MenuBar : public Menus {
protected:
    void SetUp() override {
        g_bar = &log;
        win::WNDCLASS c;
        c.lpszClassName = "MenuBarForm";
        c.lpfnWndProc = BarFormProc;
        c.style = win::CS_DBLCLKS;  // as the forms' class
        win::RegisterClass(c);
        // Frame 3 (dialog frame of WS_CAPTION) and caption 19: the bar is (3, 22)-(297, 41).
        window = win::CreateWindowEx(0, "MenuBarForm", "Bar", win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU, 100,
                                     100, 300, 200, 0);
        menu = NewComponent<TMainMenu>(&form);
        for (auto [name, caption] : {std::pair{"File1", "&File"}, std::pair{"Edit1", "&Edit"}, std::pair{"Help1", "&Help"}}) {
            auto* top = Item(&form, name, caption);
            menu->Items()->Add(top);
            auto* sub = Item(&form, std::string(name) + "Sub", std::string("Sub of ") + name);
            sub->OnClick = TNotifyEvent::Of(&form, &TMenuForm::Other);
            top->Add(sub);
        }
    }
    void TearDown() override { g_bar = nullptr; }
    BarLog log;
    win::HWND window = 0;
    TMainMenu* menu = nullptr;
};

TEST_F(MenuBar, TakesNineteenPixelsUnderTheCaption) {
    gdi::RECT client;
    win::GetClientRect(window, client);
    EXPECT_EQ(client.Height(), 200 - 22 - 3);
    log.got.clear();
    menu->SetWindowHandle(window);
    win::GetClientRect(window, client);
    EXPECT_EQ(client.Height(), 200 - 41 - 3);
    EXPECT_EQ(log.got, (std::vector<std::pair<win::UINT, int>>{{win::WM_SIZE, 156}}));
    gdi::RECT bar;
    ASSERT_TRUE(win::GetMenuBarRect(window, bar));
    EXPECT_EQ(bar, (gdi::RECT{3, 22, 297, 41}));
    gdi::POINT origin{0, 0};
    win::ClientToScreen(window, origin);
    EXPECT_EQ(origin, (gdi::POINT{103, 141}));
    // "File" is 4 advances of 7 plus 6 on each side: 40 pixels.
    EXPECT_EQ(menu->BarItemRect(0), (gdi::RECT{3, 22, 43, 41}));
    EXPECT_EQ(menu->BarItemRect(1), (gdi::RECT{43, 22, 83, 41}));
    EXPECT_EQ(win::SendMessage(window, win::WM_NCHITTEST, 0, win::MAKELPARAM(150, 125)), win::HTMENU);
    EXPECT_EQ(win::SendMessage(window, win::WM_NCHITTEST, 0, win::MAKELPARAM(150, 141)), win::HTCLIENT);
    EXPECT_EQ(menu->BarItemAt(44, 30), 1);
    EXPECT_EQ(menu->BarItemAt(200, 30), -1);

    win::ShowWindow(window, win::SW_SHOW);
    harness.Drain();
    gdi::Surface shot = harness.Snapshot(window);
    EXPECT_EQ(shot.Get(250, 30), gdi::ColorToRGB(gdi::clMenu));
    // Hiding an item narrows the bar; removing the menu gives the rows back.
    menu->Items()->Items(0)->SetVisible(false);
    EXPECT_EQ(menu->BarItemRect(0), (gdi::RECT{3, 22, 43, 41}));
    EXPECT_EQ(menu->BarItemAt(50, 30), 1);
    menu->SetWindowHandle(0);
    win::GetClientRect(window, client);
    EXPECT_EQ(client.Height(), 175);
}

// A window too narrow for the bar's items wraps them onto a second line of 19 pixels, as the platform's
// bar does: every item stays on the screen and can be pressed, and the client area starts below the last
// line (a WM_SIZE tells the window); wide again, the bar is one line.
TEST_F(MenuBar, WrapsOntoMoreLinesWhenTheWindowIsNarrow) {
    menu->SetWindowHandle(window);
    win::ShowWindow(window, win::SW_SHOW);
    harness.Drain();
    log.got.clear();
    // 100 wide: the bar is (3, 22)-(97, ...); File and Edit take 80 pixels, Help goes below.
    win::SetWindowPos(window, 0, 0, 0, 100, 200, win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    gdi::RECT bar;
    ASSERT_TRUE(win::GetMenuBarRect(window, bar));
    EXPECT_EQ(bar, (gdi::RECT{3, 22, 97, 60}));
    EXPECT_EQ(menu->BarItemRect(0), (gdi::RECT{3, 22, 43, 41}));
    EXPECT_EQ(menu->BarItemRect(1), (gdi::RECT{43, 22, 83, 41}));
    EXPECT_EQ(menu->BarItemRect(2), (gdi::RECT{3, 41, 43, 60}));
    gdi::RECT client;
    win::GetClientRect(window, client);
    EXPECT_EQ(client.Height(), 200 - 60 - 3);
    EXPECT_EQ(log.got, (std::vector<std::pair<win::UINT, int>>{{win::WM_SIZE, 137}}));
    EXPECT_EQ(win::SendMessage(window, win::WM_NCHITTEST, 0, win::MAKELPARAM(110, 150)), win::HTMENU);
    EXPECT_EQ(menu->BarItemAt(10, 50), 2);
    EXPECT_EQ(menu->BarItemAt(60, 50), -1);
    harness.Drain();
    EXPECT_EQ(harness.Snapshot(window).Get(80, 55), gdi::ColorToRGB(gdi::clMenu));

    // A press on Help's second line opens its drop-down under that line.
    harness.Menus().Then([&](const MenuModel&) { return MenuChoice{}; });
    HostEvent press;
    press.kind = HostEvent::MouseDown;
    press.window = window;
    press.screen = {110, 150};
    press.button = 1;
    press.buttons = 1;
    harness.Inject(press);
    harness.Drain();
    ASSERT_EQ(harness.Menus().Menus().size(), 1u);
    EXPECT_EQ(harness.Menus().Menus()[0].model.items.at(0).caption, "Sub of Help1");
    EXPECT_EQ(harness.Menus().Menus()[0].at, (gdi::POINT{100 + 3, 100 + 60}));

    win::SetWindowPos(window, 0, 0, 0, 300, 200, win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    win::GetClientRect(window, client);
    EXPECT_EQ(client.Height(), 200 - 41 - 3);
    EXPECT_EQ(menu->BarItemRect(2), (gdi::RECT{83, 22, 123, 41}));
}

TEST_F(MenuBar, PressOpensTheDropDownAndLeftRightMoveAlongTheBar) {
    menu->SetWindowHandle(window);
    win::ShowWindow(window, win::SW_SHOW);
    harness.Drain();
    gdi::COLORREF openColour = 0;
    // Right from File opens Edit; Left from Edit wraps... no: back to File; Left from File wraps to Help.
    harness.Menus().Right();
    harness.Menus().Left();
    harness.Menus().Left();
    harness.Menus().Then([&](const MenuModel&) {
        harness.Drain();  // the layer paints under an open menu
        openColour = harness.Snapshot(window).Get(menu->BarItemRect(2).left + 1, 30);
        const MenuEntry* e = ui::test::FindEntry(harness.Menus().Menus().back().model, "Sub of Help1");
        return MenuChoice{MenuChoice::Command, e ? e->command : 0};
    });
    // A press on "File" (window x 10, y 30 -> screen 110, 130).
    HostEvent press;
    press.kind = HostEvent::MouseDown;
    press.window = window;
    press.screen = {110, 130};
    press.button = 1;
    press.buttons = 1;
    harness.Inject(press);
    harness.Drain();
    ASSERT_EQ(harness.Menus().Menus().size(), 4u);
    std::vector<std::string> opened;
    for (const auto& m : harness.Menus().Menus()) {
        EXPECT_TRUE(m.model.fromBar);
        opened.push_back(m.model.items.at(0).caption);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"Sub of File1", "Sub of Edit1", "Sub of File1", "Sub of Help1"}));
    // Each drop-down hangs under its bar item.
    EXPECT_EQ(harness.Menus().Menus()[1].at, (gdi::POINT{100 + 43, 100 + 41}));
    EXPECT_EQ(openColour, gdi::ColorToRGB(gdi::clHighlight));
    EXPECT_EQ(form.log, (std::vector<std::string>{"other:Help1Sub"}));
    EXPECT_EQ(menu->OpenItem(), -1);
    harness.Drain();
    EXPECT_EQ(harness.Snapshot(window).Get(menu->BarItemRect(2).left + 1, 30), gdi::ColorToRGB(gdi::clMenu));
}

// A press on the bar soon after the last one there, at the same place, comes as a double click: it
// opens the drop-down all the same (the menu that the first press opened has closed by then).
TEST_F(MenuBar, ASecondPressSoonAfterOpensTheDropDownAgain) {
    menu->SetWindowHandle(window);
    win::ShowWindow(window, win::SW_SHOW);
    harness.Drain();
    harness.Menus().Close();
    harness.Menus().Close();
    harness.Clock().Advance(1000);
    harness.Click(window, 7, -11);  // "File": window (10, 30), screen (110, 130)
    harness.Drain();
    harness.Clock().Advance(400);
    harness.Click(window, 7, -11);
    harness.Drain();
    ASSERT_EQ(harness.Menus().Menus().size(), 2u);
    EXPECT_EQ(harness.Menus().Menus()[1].model.items.at(0).caption, "Sub of File1");
}

TEST_F(MenuBar, AltLetterOpensTheItemWithThatAccelerator) {
    menu->SetWindowHandle(window);
    harness.Menus().Close();
    EXPECT_TRUE(menu->DispatchAccel(U'e'));
    ASSERT_EQ(harness.Menus().Menus().size(), 1u);
    EXPECT_EQ(harness.Menus().Menus()[0].model.items[0].caption, "Sub of Edit1");
    EXPECT_FALSE(menu->DispatchAccel(U'q'));
}

// What the bar tells the driver: the open title's screen rectangle (a press there only closes the menu),
// every title's rectangle for the pointer, and whether the first item is highlighted: not after a press,
// after Alt + letter and after Left/Right. The pointer's answer opens that title's menu (no item
// highlighted), and on a title without a drop-down it ends the loop without running that title's command.
TEST_F(MenuBar, TheDriverIsToldTheTitlesAndWhenToHighlightTheFirstItem) {
    auto* run = Item(&form, "Run1", "&Run");
    run->OnClick = TNotifyEvent::Of(&form, &TMenuForm::Other);
    menu->Items()->Add(run);
    menu->SetWindowHandle(window);
    win::ShowWindow(window, win::SW_SHOW);
    harness.Drain();
    auto answer = [](MenuChoice::Kind kind, int command = 0) {
        return [kind, command](const MenuModel&) { return MenuChoice{kind, command}; };
    };
    harness.Menus().Right();                                    // File, pressed -> Edit
    harness.Menus().Then(answer(MenuChoice::Switch, 2));        // Edit -> the pointer on Help
    harness.Menus().Then(answer(MenuChoice::Switch, 3));        // Help -> the pointer on Run: no menu, no command
    harness.Clock().Advance(1000);
    harness.Click(window, 7, -11);  // "File": window (10, 30), screen (110, 130)
    harness.Drain();
    harness.Menus().Close();
    EXPECT_TRUE(menu->DispatchAccel(U'h'));
    harness.Drain();
    const auto& shown = harness.Menus().Menus();
    ASSERT_EQ(shown.size(), 4u);
    struct Expected {
        const char* first;
        int open;
        bool selectFirst;
    };
    // Bar items in window coordinates: File (3, 22)-(43, 41), Edit (43, 22)-(83, 41); the window is at
    // (100, 100).
    const Expected expected[] = {{"Sub of File1", 0, false}, {"Sub of Edit1", 1, true}, {"Sub of Help1", 2, false},
                                 {"Sub of Help1", 2, true}};
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        const MenuModel& m = shown[i].model;
        EXPECT_EQ(m.items.at(0).caption, expected[i].first);
        EXPECT_EQ(m.selectFirst, expected[i].selectFirst);
        EXPECT_EQ(m.barOpen, expected[i].open);
        ASSERT_EQ(m.barTitles.size(), 4u);
        EXPECT_EQ(m.barTitles[0], (gdi::RECT{103, 122, 143, 141}));
        EXPECT_EQ(m.barTitles[1], (gdi::RECT{143, 122, 183, 141}));
        EXPECT_EQ(m.title, m.barTitles[std::size_t(expected[i].open)]);
    }
    EXPECT_TRUE(form.log.empty()) << form.log.front();
    EXPECT_EQ(menu->OpenItem(), -1);
}

// ---- form files ------------------------------------------------------------------------------------

TEST(MenuForms, ItemsAndActionsReadAndWriteBack) {
    Harness harness;
    RegisterClass<TMenuForm>();
    RegisterClass<TMainMenu>();
    RegisterClass<TPopupMenu>();
    RegisterClass<TMenuItem>();
    RegisterClass<TActionList>();
    RegisterClass<TAction>();
    const char* text = R"(TMenuForm Form {
  TActionList Actions {
    TAction SaveAction { Caption = "&Save"  ShortCut = "Ctrl+S"  OnExecute = SaveExecute }
  }
  TMainMenu Menu {
    TMenuItem File1 { Caption = "&File"
      TMenuItem Save1 { Action = SaveAction }
      TMenuItem Sep1 { Caption = "-" }
      TMenuItem Exit1 { Caption = "E&xit"  OnClick = ExitClick }
    }
  }
})";
    TMenuForm form;
    ReadComponentText(form, text, "menus.form");
    ASSERT_NE(form.Menu, nullptr);
    ASSERT_EQ(form.Menu->Items()->Count(), 1);
    TMenuItem* file = form.Menu->Items()->Items(0);
    ASSERT_EQ(file->Count(), 3);
    EXPECT_EQ(form.Save1->GetCaption(), "&Save");
    EXPECT_EQ(form.Save1->GetShortCut(), ShortCut('S', false, true, false));
    EXPECT_EQ(form.Save1->GetAction(), form.SaveAction);
    EXPECT_EQ(form.SaveAction->GetActionList()->GetName(), "Actions");
    form.Save1->Click();
    file->Items(2)->Click();
    EXPECT_EQ(form.log, (std::vector<std::string>{"save:SaveAction", "exit:Exit1"}));

    std::string written = WriteComponentText(form);
    // The linked item keeps only its action: its caption and short cut come from it.
    EXPECT_NE(written.find("TMenuItem Save1 {\n        Action = SaveAction\n      }"), std::string::npos) << written;
    TMenuForm again;
    ReadComponentText(again, written, "again.form");
    EXPECT_EQ(WriteComponentText(again), written);
}

}  // namespace
