// The toolbar's control list: its operations and the resolution without names read (the streamed list is
// tested with the toolbar's form), and the customisation captions' stored rule.
#include "kit/toolbar/toolbar_controls.h"

#include <gtest/gtest.h>

#include "platform/ui/controls/forms.h"
#include "platform/ui/test_support/app_harness.h"

namespace {

using namespace ui;
using kit::TQzToolbarControlList;

// Builds a form with two sibling parents: `bar` holds Btn1 to Btn3 and `other` holds Away. The
// form owns every control, so a lookup by name on the form finds them whichever parent they sit
// on. The tests build their lists over `bar`.
class KitToolbarControls : public ::testing::Test {
protected:
    KitToolbarControls() {
        form = Application().CreateForm<TForm>();
        bar = NewComponent<TCustomControl>(form);
        bar->SetParent(form);
        other = NewComponent<TCustomControl>(form);
        other->SetParent(form);
        for (const char* name : {"Btn1", "Btn2", "Btn3"}) {
            auto* c = NewComponent<TGraphicControl>(form);
            c->SetName(name);
            c->SetParent(bar);
        }
        // Shares the form as owner but not `bar` as parent, so a list filled by owner instead of
        // by parent would show it as a fourth name.
        auto* away = NewComponent<TGraphicControl>(form);
        away->SetName("Away");
        away->SetParent(other);
    }
    // Dereferences each item's Control, so call it only once every item has one.
    std::vector<std::string> Names(const TQzToolbarControlList& list) {
        std::vector<std::string> out;
        for (int i = 0; i < list.Count(); ++i) out.push_back(list.Items(i)->Control->GetName());
        return out;
    }
    // Constructed before the constructor body runs, which already needs Application() to create
    // the form.
    ui::test::AppHarness h;
    TForm* form = nullptr;
    TCustomControl* bar = nullptr;
    TCustomControl* other = nullptr;
};

TEST_F(KitToolbarControls, WithoutNamesEveryChildIsListedInChildOrder) {
    TQzToolbarControlList list(bar);
    list.ResolveNames(form);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Btn1", "Btn2", "Btn3"}));
}

// Add and remove return an index: Btn2 takes 0 and "other" takes 1. Once Btn2 is removed, "other"
// moves down, so its own removal returns 0.
TEST_F(KitToolbarControls, ListOperations) {
    TQzToolbarControlList list(bar);
    auto* b2 = dynamic_cast<TControl*>(form->FindComponent("Btn2"));
    EXPECT_EQ(list.AddControl(b2), 0);
    EXPECT_EQ(list.AddControl(b2), 0);  // listed already
    EXPECT_EQ(list.AddControlName("other"), 1);
    EXPECT_EQ(list.IndexOfName("BTN2"), 0);  // names compare without case
    EXPECT_EQ(list.IndexOfControl(b2), 0);
    EXPECT_EQ(list.RemoveControl(b2), 0);
    EXPECT_EQ(list.RemoveControl(b2), -1);
    EXPECT_EQ(list.RemoveControlName("OTHER"), 0);
    EXPECT_EQ(list.Count(), 0);
}

TEST(KitToolbarCaptions, StoredOnlyOnceWritten) {
    kit::TQzCustomizeCaptions captions;
    EXPECT_EQ(captions.GetCaption(kit::TQzCustomizeCaptions::ciTitle), "Customize Toolbar");
    EXPECT_EQ(captions.GetCaption(kit::TQzCustomizeCaptions::ciSelectiveTextOnRight), "Selective text on right");
    const auto* title = kit::TQzCustomizeCaptions::StaticClass().FindProperty("Title");
    const auto* hint = kit::TQzCustomizeCaptions::StaticClass().FindProperty("Hint");
    ASSERT_TRUE(title && hint);
    // Must come before the write below, since one written caption makes Hint stored as well as
    // Title.
    EXPECT_FALSE(title->IsStored(captions));
    // Writes through the published property, the route by which a form file sets it.
    title->setStr(captions, "Anpassen");
    EXPECT_EQ(captions.GetCaption(kit::TQzCustomizeCaptions::ciTitle), "Anpassen");
    EXPECT_TRUE(title->IsStored(captions));
    EXPECT_TRUE(hint->IsStored(captions));  // all nine go to the form together
    kit::TQzCustomizeCaptions copy;
    copy.Assign(&captions);
    EXPECT_EQ(copy.GetCaption(kit::TQzCustomizeCaptions::ciTitle), "Anpassen");
}

}  // namespace
