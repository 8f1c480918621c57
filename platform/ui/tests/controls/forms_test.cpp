// Forms read from form files on NullHost: showing, painting and alignment; the tab order and the dialog
// keys; ShowModal; exceptions of handlers reaching Application.HandleException once.
#include <gtest/gtest.h>

#include "platform/base/test_support/scripted_services.h"
#include "platform/gdi/colors.h"
#include "platform/ui/controls/timer.h"
#include "platform/ui/test_support/app_harness.h"
#include "platform/ui/tests/controls/test_controls.h"

namespace {

using namespace ui;
using namespace ui::win;
using kvtest::EventLog;
using kvtest::TTestDialog;

class Forms : public ::testing::Test {
protected:
    Forms() {
        kvtest::RegisterTestControls();
        EventLog().clear();
    }
    ui::test::AppHarness h;
    plat::ScriptedServices services;

    TTestDialog* ShowDialog() {
        auto* form = Application().CreateForm<TTestDialog>();
        form->Show();
        h.Drain();
        return form;
    }
};

TEST_F(Forms, AFormReadFromItsFileShowsLaidOutAndPainted) {
    TTestDialog* form = ShowDialog();
    EXPECT_EQ(EventLog(), (kvtest::Log{"FormShow"}));
    ASSERT_TRUE(form->HandleAllocated());
    EXPECT_TRUE(h.Null()->State(form->Handle())->visible);
    EXPECT_EQ(form->GetClientWidth(), 300);
    EXPECT_EQ(form->GetClientHeight(), 200);
    // A dialog frame (3) and a caption (19) around the client area; centred in the 1024 x 738 work area.
    EXPECT_EQ(form->GetWidth(), 306);
    EXPECT_EQ(form->GetHeight(), 225);
    EXPECT_EQ(form->GetLeft(), (1024 - 306) / 2);
    EXPECT_EQ(form->GetTop(), (738 - 225) / 2);
    // The top panel spans the client width; the shape sits on it in its parent's coordinates.
    EXPECT_EQ(form->Top->BoundsRect(), (TRect{0, 0, 300, 40}));
    EXPECT_EQ(form->Shape->GetParent(), form->Top);
    EXPECT_EQ(h.Pixel(form->Top->Handle(), 1, 1), gdi::ColorToRGB(gdi::clTeal));
    EXPECT_EQ(h.Pixel(form->Top->Handle(), 10, 5), gdi::ColorToRGB(gdi::clRed));
    EXPECT_EQ(h.Pixel(form->Top->Handle(), 39, 34), gdi::ColorToRGB(gdi::clRed));
    EXPECT_EQ(h.Pixel(form->Top->Handle(), 40, 34), gdi::ColorToRGB(gdi::clTeal));
    EXPECT_EQ(h.Pixel(form->OkButton->Handle(), 0, 0), gdi::ColorToRGB(gdi::clGreen));
    EXPECT_EQ(h.Pixel(form->Handle(), 299, 199), gdi::ColorToRGB(gdi::clBtnFace));
    // The text read before the window existed is the window's text now.
    EXPECT_EQ(GetWindowText(form->Edit2->Handle()), "second");
    EXPECT_EQ(GetWindowText(form->Handle()), "Test dialog");
}

TEST_F(Forms, TabAndShiftTabFollowTabOrderAndAPostedTabMovesLikeATypedOne) {
    TTestDialog* form = ShowDialog();
    // Tab order from the file: Edit2, Edit3, Edit1, OK, Cancel; the first is focused on showing.
    EXPECT_EQ(GetFocus(), form->Edit2->Handle());
    h.Key(VK_TAB);
    h.Drain();
    EXPECT_EQ(GetFocus(), form->Edit3->Handle());
    h.Key(VK_TAB);
    h.Drain();
    EXPECT_EQ(GetFocus(), form->Edit1->Handle());
    h.Key(VK_TAB, {ui::test::ssShift});
    h.KeyUp(VK_SHIFT);  // the user lets Shift go
    h.Drain();
    EXPECT_EQ(GetFocus(), form->Edit3->Handle());
    // The kit posts its Tab.
    PostMessage(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
    h.Drain();
    EXPECT_EQ(GetFocus(), form->Edit1->Handle());
    EXPECT_EQ(form->GetActiveControl(), form->Edit1);
    // Round the end back to the first.
    for (int i = 0; i < 3; ++i) {
        h.Key(VK_TAB);
        h.Drain();
    }
    EXPECT_EQ(GetFocus(), form->Edit2->Handle());
    // No character reached the edits: Tab ended as a dialog key.
    EXPECT_EQ(form->Edit1->typed + form->Edit2->typed + form->Edit3->typed, "");
}

TEST_F(Forms, EnterClicksTheDefaultAndEscTheCancelButton) {
    TTestDialog* form = ShowDialog();
    EventLog().clear();
    h.Key(VK_RETURN);
    h.Drain();
    h.Key(VK_ESCAPE);
    h.Drain();
    EXPECT_EQ(EventLog(), (kvtest::Log{"click OkButton", "OkClick", "click CancelButton"}));
    // Typed letters still reach the focused edit.
    h.Type("ab");
    h.Drain();
    EXPECT_EQ(form->Edit2->typed, "ab");
}

TEST_F(Forms, ShowModalReturnsTheResultAScriptedClickSet) {
    auto* form = Application().CreateForm<TTestDialog>();
    h.WhenIdle([&] { h.Click(form->CancelButton->Handle(), 5, 5); });
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_FALSE(form->GetVisible());
    h.WhenIdle([&] { h.Click(form->OkButton->Handle(), 5, 5); });
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_EQ(EventLog(), (kvtest::Log{"FormShow", "click CancelButton", "FormShow", "click OkButton", "OkClick"}));
}

TEST_F(Forms, ShowModalRefusesAVisibleForm) {
    TTestDialog* form = ShowDialog();
    EXPECT_THROW(form->ShowModal(), EInvalidOperation);
}

}  // namespace
