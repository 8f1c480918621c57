// Actions without controls: execution through the list's handler and the action's own, the update
// before a run, checked groups, idle updates of the form's lists, links that lose a freed action, and
// the Is…Linked queries of the menu item's link.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/actions/actions.h"
#include "platform/ui/menus/menus.h"

namespace {

using namespace ui;

struct Recorder : TObject {
    std::vector<std::string> log;
    bool handle = false;
    bool enable = true;
    void Execute(TObject* s) { log.push_back("execute " + static_cast<TComponent*>(s)->GetName()); }
    void Update(TObject* s) {
        log.push_back("update " + static_cast<TComponent*>(s)->GetName());
        static_cast<TCustomAction*>(s)->SetEnabled(enable);
    }
    void ListExecute(TBasicAction* a, bool& handled) {
        log.push_back("list execute " + a->GetName());
        handled = handle;
    }
    void ListUpdate(TBasicAction* a, bool& handled) {
        log.push_back("list update " + a->GetName());
        handled = false;
    }
};

class Actions : public ::testing::Test {
protected:
    void SetUp() override {
        list = NewComponent<TActionList>(&root);
        list->SetName("List");
        a = NewComponent<TAction>(&root);
        a->SetName("A");
        a->SetActionList(list);
        a->SetOnExecute(TNotifyEvent::Of(&rec, &Recorder::Execute));
        a->OnUpdate = TNotifyEvent::Of(&rec, &Recorder::Update);
    }
    TComponent root{nullptr};
    Recorder rec;
    TActionList* list = nullptr;
    TAction* a = nullptr;
};

TEST_F(Actions, ExecuteUpdatesFirstAndAskTheListBeforeTheAction) {
    list->OnExecute = TActionEvent::Of(&rec, &Recorder::ListExecute);
    list->OnUpdate = TActionEvent::Of(&rec, &Recorder::ListUpdate);
    EXPECT_TRUE(a->Execute());
    EXPECT_EQ(rec.log, (std::vector<std::string>{"list update A", "update A", "list execute A", "execute A"}));

    rec.log.clear();
    rec.handle = true;  // the list handles it: the action's own handler does not run
    EXPECT_TRUE(a->Execute());
    EXPECT_EQ(rec.log, (std::vector<std::string>{"list update A", "update A", "list execute A"}));

    rec.log.clear();
    rec.enable = false;  // disabled by its update: nothing runs
    EXPECT_FALSE(a->Execute());
    EXPECT_EQ(rec.log, (std::vector<std::string>{"list update A", "update A"}));

    // Without any handler an action reports that it did not run.
    TAction bare(nullptr);
    EXPECT_FALSE(bare.Execute());
}

TEST_F(Actions, CheckingAnActionOfAGroupUnchecksTheOthers) {
    std::vector<TAction*> g;
    for (int i = 0; i < 3; ++i) {
        auto* x = NewComponent<TAction>(&root);
        x->SetActionList(list);
        x->SetGroupIndex(i < 2 ? 4 : 0);
        g.push_back(x);
    }
    g[2]->SetChecked(true);
    g[0]->SetChecked(true);
    g[1]->SetChecked(true);
    EXPECT_FALSE(g[0]->GetChecked());
    EXPECT_TRUE(g[1]->GetChecked());
    EXPECT_TRUE(g[2]->GetChecked());  // group 0 is no group
}

TEST_F(Actions, IdleUpdatesEveryActionOfTheFormsLists) {
    auto* second = NewComponent<TActionList>(&root);
    auto* b = NewComponent<TAction>(&root);
    b->SetName("B");
    b->SetActionList(second);
    b->OnUpdate = TNotifyEvent::Of(&rec, &Recorder::Update);
    UpdateActionLists(root);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"update A", "update B"}));
}

TEST_F(Actions, FreedActionLeavesItsListAndItsClients) {
    TMenuItem item(nullptr);
    item.SetAction(a);
    EXPECT_EQ(a->ClientCount(), 1);
    EXPECT_EQ(list->ActionCount(), 1);
    Free(a);
    EXPECT_EQ(list->ActionCount(), 0);
    EXPECT_EQ(item.GetAction(), nullptr);
    // A freed list lets its actions go.
    auto* b = NewComponent<TAction>(&root);
    b->SetActionList(list);
    Free(list);
    EXPECT_EQ(b->GetActionList(), nullptr);
}

// A menu item's link is linked for a property while the item shows the action's value; an item whose
// caption was changed by hand keeps it when the action's caption changes, and writes its own.
TEST_F(Actions, MenuLinkFollowsOnlyWhileTheItemShowsTheActionsValue) {
    a->SetCaption("&Open");
    a->SetHint("Opens");
    TMenuItem item(nullptr);
    item.SetAction(a);
    TMenuActionLink link(&item);
    link.SetAction(a);
    EXPECT_TRUE(link.IsCaptionLinked());
    EXPECT_TRUE(link.IsHintLinked());
    EXPECT_TRUE(link.IsOnExecuteLinked());
    item.SetCaption("Mine");
    EXPECT_FALSE(link.IsCaptionLinked());
    EXPECT_TRUE(link.IsEnabledLinked());
    // A plain action (no TCustomAction) links nothing of the custom properties.
    TBasicAction basic(nullptr);
    link.SetAction(&basic);
    EXPECT_FALSE(link.IsEnabledLinked());
    link.SetAction(nullptr);
}

}  // namespace
