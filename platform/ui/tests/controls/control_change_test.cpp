// A container hears of every control inserted into it (CM_CONTROLCHANGE, wParam the control, lParam 1),
// after the control is its child, also when the control is not aligned.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/controls/forms.h"
#include "platform/ui/test_support/app_harness.h"

namespace {

using namespace ui;
using namespace ui::win;

class TListening : public TCustomControl {
    KV_OBJECT(TListening, TCustomControl)
public:
    using TCustomControl::TCustomControl;
    static void Describe(ClassBuilder<TListening>& c) { c.Message(CM_CONTROLCHANGE, &TListening::ControlChange); }
    void ControlChange(TMessage& m) {
        auto* c = reinterpret_cast<TControl*>(m.WParam);
        heard.push_back({c, m.LParam, c->GetParent() == this});
    }
    struct Heard {
        TControl* control;
        std::intptr_t inserting;
        bool childAlready;
    };
    std::vector<Heard> heard;
};

TEST(ControlChange, TheContainerHearsOfEachInsertedControl) {
    ui::test::AppHarness h;
    auto* form = Application().CreateForm<TForm>();
    auto* box = NewComponent<TListening>(form);
    box->SetParent(form);
    auto* graphic = NewComponent<TGraphicControl>(form);
    auto* window = NewComponent<TCustomControl>(form);
    graphic->SetParent(box);
    window->SetParent(box);
    ASSERT_EQ(box->heard.size(), 2u);
    EXPECT_EQ(box->heard[0].control, graphic);
    EXPECT_EQ(box->heard[1].control, window);
    for (const auto& x : box->heard) {
        EXPECT_EQ(x.inserting, 1);
        EXPECT_TRUE(x.childAlready);
    }
}

}  // namespace
