// Menus and actions on forms and controls, through the application's key pipeline and loops (AppHarness
// on NullHost): an action's short cut runs it once and the key goes no further; the form's main menu
// is its bar, opened by Alt + letter and F10; a right click pops up the control's popup menu and the
// choice runs after Popup returned; a control linked to an action follows it and the click rule holds;
// at idle the actions of a visible form's lists are updated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/actions/actions.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/menus/menus.h"
#include "platform/ui/test_support/app_harness.h"
#include "platform/ui/tests/controls/test_controls.h"

namespace {

using namespace ui;
using namespace ui::win;
using kvtest::EventLog;

struct Handlers : TObject {
    std::vector<std::string> log;
    void Save(TObject* s) { log.push_back("save " + static_cast<TComponent*>(s)->GetName()); }
    void Other(TObject* s) { log.push_back("other " + static_cast<TComponent*>(s)->GetName()); }
    void Update(TObject* s) { log.push_back("update " + static_cast<TComponent*>(s)->GetName()); }
};

class FormMenus : public ::testing::Test {
protected:
    FormMenus() {
        kvtest::RegisterTestControls();
        EventLog().clear();
        form = Application().CreateForm<kvtest::TTestDialog>();
        list = NewComponent<TActionList>(form);
        save = NewComponent<TAction>(form);
        save->SetName("SaveAction");
        save->SetCaption("&Save");
        save->SetActionList(list);
        save->SetShortCut(ShortCut('S', false, true, false));
        save->SetOnExecute(TNotifyEvent::Of(&handlers, &Handlers::Save));
        menu = NewComponent<TMainMenu>(form);
        for (auto [name, caption] : {std::pair{"FileMenu", "&File"}, std::pair{"EditMenu", "&Edit"}}) {
            auto* top = NewComponent<TMenuItem>(form);
            top->SetName(name);
            top->SetCaption(caption);
            menu->Items()->Add(top);
        }
        saveItem = NewComponent<TMenuItem>(form);
        saveItem->SetName("Save1");
        saveItem->SetAction(save);
        menu->Items()->Items(0)->Add(saveItem);
        auto* undo = NewComponent<TMenuItem>(form);
        undo->SetName("Undo1");
        undo->SetCaption("&Undo");
        undo->OnClick = TNotifyEvent::Of(&handlers, &Handlers::Other);
        menu->Items()->Items(1)->Add(undo);
    }
    void Show() {
        form->Show();
        h.Drain();
    }
    test::AppHarness h;
    Handlers handlers;
    kvtest::TTestDialog* form = nullptr;
    TActionList* list = nullptr;
    TAction* save = nullptr;
    TMainMenu* menu = nullptr;
    TMenuItem* saveItem = nullptr;
};

TEST_F(FormMenus, ActionShortCutRunsItOnceAndEndsTheKey) {
    form->SetMenu(menu);
    Show();
    ASSERT_EQ(GetFocus(), form->Edit2->Handle());
    h.Key('S', {test::ssCtrl});
    h.Drain();
    EXPECT_EQ(handlers.log, (std::vector<std::string>{"save SaveAction"}));
    EXPECT_EQ(form->Edit2->typed, "");  // no character after the short cut
    // Without the menu the action list answers, still once.
    form->SetMenu(nullptr);
    h.Key('S', {test::ssCtrl});
    h.Drain();
    EXPECT_EQ(handlers.log.size(), 2u);
    // A disabled action takes the key and does not run.
    save->SetEnabled(false);
    h.Key('S', {test::ssCtrl});
    h.Drain();
    EXPECT_EQ(handlers.log.size(), 2u);
    EXPECT_EQ(form->Edit2->typed, "");
}

TEST_F(FormMenus, TheFormsMenuIsItsBarOpenedByAltLetterAndF10) {
    int clientBefore = 0;
    Show();
    clientBefore = form->GetClientHeight();
    form->SetMenu(menu);
    ASSERT_NE(GetMenuBar(form->Handle()), nullptr);
    EXPECT_EQ(form->GetClientHeight(), clientBefore - 19);
    // Re-created windows get the bar again.
    form->RecreateWnd();
    h.Drain();
    EXPECT_NE(GetMenuBar(form->Handle()), nullptr);

    h.Menus().Choose("&Undo");
    h.Key('E', {test::ssAlt});
    h.Drain();
    ASSERT_EQ(h.Menus().Menus().size(), 1u);
    EXPECT_EQ(h.Menus().Menus()[0].model.items[0].caption, "&Undo");
    EXPECT_EQ(handlers.log, (std::vector<std::string>{"other Undo1"}));

    h.Menus().Close();
    h.Key(VK_F10);
    h.Drain();
    ASSERT_EQ(h.Menus().Menus().size(), 2u);
    EXPECT_EQ(h.Menus().Menus()[1].model.items[0].caption, "&Save");  // File's drop-down
    EXPECT_EQ(h.Menus().Menus()[1].model.items[0].shortCut, "Ctrl+S");
    EXPECT_EQ(form->Edit2->typed, "");

    // A press on the bar's "Edit" opens its drop-down (bar items: File 3..43, Edit 43..83 from the frame).
    h.Menus().Close();
    RECT wr;
    GetWindowRect(form->Handle(), wr);
    RECT bar;
    ASSERT_TRUE(GetMenuBarRect(form->Handle(), bar));
    HostEvent press;
    press.kind = HostEvent::MouseDown;
    press.window = form->Handle();
    press.screen = {wr.left + menu->BarItemRect(1).left + 5, wr.top + bar.top + 5};
    press.button = 1;
    press.buttons = MK_LBUTTON;
    h.Inject(press);
    press.kind = HostEvent::MouseUp;
    press.buttons = 0;
    h.Inject(press);
    h.Drain();
    ASSERT_EQ(h.Menus().Menus().size(), 3u);
    EXPECT_EQ(h.Menus().Menus()[2].model.items[0].caption, "&Undo");
    EXPECT_EQ(h.Menus().Menus()[2].at, (POINT{wr.left + menu->BarItemRect(1).left, wr.top + bar.bottom}));

    // The menu going takes the bar with it.
    Free(menu);
    EXPECT_EQ(GetMenuBar(form->Handle()), nullptr);
    EXPECT_EQ(form->GetMenu(), nullptr);
    EXPECT_EQ(form->GetClientHeight(), clientBefore);
}

TEST_F(FormMenus, RightClickPopsUpTheControlsMenuAndTheChoiceRunsAfterwards) {
    Show();
    auto* popup = NewComponent<TPopupMenu>(form);
    auto* cut = NewComponent<TMenuItem>(form);
    cut->SetName("Cut1");
    cut->SetCaption("Cu&t");
    cut->OnClick = TNotifyEvent::Of(&handlers, &Handlers::Other);
    popup->Items()->Add(cut);
    form->Edit1->SetPopupMenu(popup);
    h.Menus().Then([&](const MenuModel& model) {
        handlers.log.push_back("menu open");
        return MenuChoice{MenuChoice::Command, model.items.at(0).command};
    });
    h.Click(form->Edit1->Handle(), 5, 6, 2);
    h.Drain();
    EXPECT_EQ(handlers.log, (std::vector<std::string>{"menu open", "other Cut1"}));
    POINT at{5, 6};
    ClientToScreen(form->Edit1->Handle(), at);
    EXPECT_EQ(h.Menus().Menus().at(0).at, at);
    EXPECT_EQ(popup->PopupComponent, form->Edit1);
    // A control without a popup menu hands the request to its parent's (none here): no menu.
    h.Click(form->Edit2->Handle(), 5, 6, 2);
    h.Drain();
    EXPECT_EQ(h.Menus().Menus().size(), 1u);
    // AutoPopup off: no menu either.
    popup->SetAutoPopup(false);
    h.Click(form->Edit1->Handle(), 5, 6, 2);
    h.Drain();
    EXPECT_EQ(h.Menus().Menus().size(), 1u);
}

TEST_F(FormMenus, ControlFollowsItsActionAndTheClickRuleHolds) {
    Show();
    kvtest::TTestButton* ok = form->OkButton;
    ok->OnClick = nullptr;
    ok->SetCaption("");
    ok->SetAction(save);
    EXPECT_EQ(ok->GetCaption(), "&Save");
    EXPECT_TRUE(ok->OnClick == save->GetOnExecute());
    save->SetEnabled(false);
    EXPECT_FALSE(ok->GetEnabled());
    save->SetEnabled(true);
    save->SetHint("Saves the span");
    EXPECT_EQ(ok->GetHint(), "Saves the span");

    ok->Click();
    EXPECT_EQ(handlers.log, (std::vector<std::string>{"save SaveAction"}));
    EXPECT_EQ(save->ActionComponent, nullptr);
    // Another OnClick runs instead of the action.
    ok->OnClick = TNotifyEvent::Of(&handlers, &Handlers::Other);
    ok->Click();
    EXPECT_EQ(handlers.log.back(), "other OkButton");
    EXPECT_EQ(handlers.log.size(), 2u);
    // The action going leaves the control without it.
    Free(save);
    EXPECT_EQ(ok->GetAction(), nullptr);
    ok->Click();
    EXPECT_EQ(handlers.log.back(), "other OkButton");
}

TEST_F(FormMenus, IdleUpdatesTheActionsOfVisibleForms) {
    save->OnUpdate = TNotifyEvent::Of(&handlers, &Handlers::Update);
    h.WhenIdle([] {});
    Application().HandleMessage();  // nothing pending: the idle step
    EXPECT_TRUE(handlers.log.empty());  // the form is not shown yet
    Show();
    handlers.log.clear();
    h.WhenIdle([] {});
    Application().HandleMessage();
    EXPECT_EQ(handlers.log, (std::vector<std::string>{"update SaveAction"}));
}

}  // namespace
