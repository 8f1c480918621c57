// Tab and Shift+Tab typed with real X keys move the class library's focus along the tab order, under
// Xvfb (platform/docs/gui-layer.md §7); a screenshot of each step is kept in the working folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <functional>
#include <string>

#include "platform/qt/qt_host.h"
#include "platform/qt/tests/xvfb/xvfb_steps.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/test_support/app_harness.h"
#include "platform/win/win.h"

namespace {

using xvfbtest::PumpUntil;
using xvfbtest::Screenshot;
using xvfbtest::Xdotool;
using xvfbtest::PumpDialogUntil;

using namespace ui;

// A focusable box that shows its focus: navy while focused, white otherwise.
class TFocusBox : public TCustomControl {
    KV_OBJECT(TFocusBox, TCustomControl)
public:
    explicit TFocusBox(TComponent* owner) : TCustomControl(owner) { SetDefaultTabStop(true); }

protected:
    void Paint() override {
        Canvas()->GetBrush()->SetColor(Focused() ? gdi::clNavy : gdi::clWhite);
        Canvas()->FillRect(GetClientRect());
    }
    void DoEnter() override {
        TCustomControl::DoEnter();
        Invalidate();
    }
    void DoExit() override {
        TCustomControl::DoExit();
        Invalidate();
    }
};

TEST(XvfbFocus, TabAndShiftTabMoveTheFocus) {
    test::AppHarness harness(qthost::CreateHost());
    auto* form = Application().CreateForm<TForm>();
    form->SetBounds(100, 100, 300, 120);
    TFocusBox* boxes[3];
    for (int i = 0; i < 3; ++i) {
        boxes[i] = NewComponent<TFocusBox>(form);
        boxes[i]->SetParent(form);
        boxes[i]->SetBounds(10 + i * 90, 10, 80, 60);
    }
    // Tab order 0, 2, 1: the second box is last.
    boxes[2]->SetTabOrder(1);
    form->Show();
    harness.Drain();
    QWidget* w = qthost::WidgetOf(form->Handle());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 5000));
    ASSERT_TRUE(Xdotool({"windowfocus", "--sync", QString::number(w->winId())}));
    ASSERT_TRUE(PumpUntil(harness, [&] { return boxes[0]->Focused(); }));
    Screenshot("xvfb_focus_1_first.png");

    auto focused = [&](int i) { return [&, i] { return boxes[i]->Focused(); }; };
    ASSERT_TRUE(Xdotool({"key", "--clearmodifiers", "Tab"}));
    EXPECT_TRUE(PumpUntil(harness, focused(2)));
    Screenshot("xvfb_focus_2_tab.png");
    ASSERT_TRUE(Xdotool({"key", "--clearmodifiers", "Tab"}));
    EXPECT_TRUE(PumpUntil(harness, focused(1)));
    Screenshot("xvfb_focus_3_tab.png");
    ASSERT_TRUE(Xdotool({"key", "--clearmodifiers", "shift+Tab"}));
    EXPECT_TRUE(PumpUntil(harness, focused(2)));
    Screenshot("xvfb_focus_4_shift_tab.png");
    ASSERT_TRUE(Xdotool({"key", "--clearmodifiers", "shift+Tab"}));
    EXPECT_TRUE(PumpUntil(harness, focused(0)));
    Screenshot("xvfb_focus_5_shift_tab.png");
}

}  // namespace
