// Forms read from form files on NullHost: showing, painting and alignment; the tab order and the dialog
// keys; ShowModal; exceptions of handlers reaching Application.HandleException once.
#include <gtest/gtest.h>

#include "platform/base/test_support/scripted_services.h"
#include "platform/gdi/colors.h"
#include "platform/ui/controls/timer.h"
#include "platform/objects/filer.h"
#include "platform/ui/test_support/app_harness.h"
#include "platform/ui/tests/controls/test_controls.h"

namespace {

using namespace ui;
using namespace ui::win;
using kvtest::EventLog;
using kvtest::TTestDialog;

class FormClasses : public ::testing::Test {
protected:
    FormClasses() {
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

TEST_F(FormClasses, AFormReadFromItsFileShowsLaidOutAndPainted) {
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

TEST_F(FormClasses, TabAndShiftTabFollowTabOrderAndAPostedTabMovesLikeATypedOne) {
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

TEST_F(FormClasses, EnterClicksTheDefaultAndEscTheCancelButton) {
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

TEST(Accelerators, TheCaptionMarksItsAcceleratorWithAnAmpersand) {
    struct Case {
        char32_t c;
        const char* caption;
        bool accel;
    } cases[] = {
        {U'o', "&OK", true},       {U'O', "&ok", true},          {U'k', "&OK", false},
        {U'a', "A&&B", false},     {U'b', "A&&&B", true},        {U'ф', "&Файл", true},
        {U'Ф', "&файл", true},     {U'x', "Exit&", false},       {U'x', "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsAccel(c.c, c.caption), c.accel) << c.caption;
}

TEST_F(FormClasses, ACharacterAFocusedControlDoesNotWantGoesToTheFormsAccelerators) {
    TTestDialog* form = ShowDialog();
    form->OkButton->SetCaption("&Apply");
    EventLog().clear();
    // The edit wants characters: typed letters stay there.
    h.Type("a");
    h.Drain();
    EXPECT_EQ(form->Edit2->typed, "a");
    // A button does not: its letter is an accelerator of the form without Alt.
    form->CancelButton->SetFocus();
    h.Type("a");
    h.Drain();
    EXPECT_EQ(EventLog(), (kvtest::Log{"click OkButton", "OkClick"}));
}

TEST_F(FormClasses, ShowModalReturnsTheResultAScriptedClickSet) {
    auto* form = Application().CreateForm<TTestDialog>();
    h.WhenIdle([&] { h.Click(form->CancelButton->Handle(), 5, 5); });
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_FALSE(form->GetVisible());
    h.WhenIdle([&] { h.Click(form->OkButton->Handle(), 5, 5); });
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_EQ(EventLog(), (kvtest::Log{"FormShow", "click CancelButton", "FormShow", "click OkButton", "OkClick"}));
}

TEST_F(FormClasses, AModalLoopDisablesTheOtherFormsAndEndsWithTheApplication) {
    auto* main = Application().CreateForm<TForm>();
    main->Show();
    h.Drain();
    auto* dialog = Application().CreateForm<TTestDialog>();
    h.WhenIdle([&] {
        EXPECT_FALSE(IsWindowEnabled(main->Handle()));
        EXPECT_EQ(GetActiveWindow(), dialog->Handle());
        Application().Terminate();
    });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_TRUE(IsWindowEnabled(main->Handle()));
    EXPECT_EQ(GetActiveWindow(), main->Handle());
}

TEST_F(FormClasses, OnCloseQueryCanKeepAModalFormOpen) {
    auto* form = Application().CreateForm<TTestDialog>();
    struct Sink : TObject {
        int asked = 0;
        void Query(TObject*, bool& can) { can = ++asked > 1; }
    } sink;
    form->OnCloseQuery = TCloseQueryEvent::Of(&sink, &Sink::Query);
    h.WhenIdle([&] { h.Click(form->OkButton->Handle(), 5, 5); });
    h.WhenIdle([&] {
        EXPECT_TRUE(form->GetVisible());  // refused once: still modal
        h.Clock().Advance(1000);
        h.Click(form->OkButton->Handle(), 5, 5);
    });
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_EQ(sink.asked, 2);
}

TEST_F(FormClasses, AFrameReadInlineKeepsItsOwnComponentsAndJoinsTheTabOrder) {
    auto* form = Application().CreateForm<kvtest::TTestFramed>();
    ASSERT_NE(form->Frame1, nullptr);
    ASSERT_NE(form->Frame1->FrameEdit, nullptr);
    EXPECT_EQ(form->Frame1->FrameEdit->Owner(), form->Frame1);
    EXPECT_EQ(form->Frame1->GetParent(), form);
    EXPECT_EQ(form->Frame1->BoundsRect(), (TRect{5, 40, 155, 80}));  // the frame's size, the block's place
    EXPECT_EQ(form->Frame1->GetColor(), gdi::clAqua);
    form->Show();
    h.Drain();
    EXPECT_EQ(form->Frame1->FrameEdit->GetText(), "in the frame");
    EXPECT_EQ(GetFocus(), form->Before->Handle());
    h.Key(VK_TAB);
    h.Drain();
    EXPECT_EQ(GetFocus(), form->Frame1->FrameEdit->Handle());
    h.Key(VK_TAB);
    h.Drain();
    EXPECT_EQ(GetFocus(), form->After->Handle());
    // Written back as an inline block with no children of its own.
    std::string text = WriteComponentText(*form);
    EXPECT_NE(text.find("inline TTestFrame Frame1 {"), std::string::npos) << text;
    EXPECT_EQ(text.find("FrameEdit"), std::string::npos) << text;
}

// A frame shows its parent's colour unless it has its own (the inline block above sets one), and a
// form writes no ParentColor for a frame that follows its parent.
TEST_F(FormClasses, AFrameTakesItsParentsColourUnlessItHasItsOwn) {
    auto* form = Application().CreateForm<TForm>();
    form->SetColor(gdi::clMoneyGreen);
    auto* frame = NewComponent<kvtest::TTestFrame>(form);
    frame->SetName("Embedded");
    frame->SetParent(form);
    form->Show();
    h.Drain();
    EXPECT_TRUE(frame->GetParentColor());
    EXPECT_EQ(frame->GetColor(), gdi::clMoneyGreen);
    // A point of the frame outside its edit.
    EXPECT_EQ(h.Pixel(frame->Handle(), 145, 35), gdi::ColorToRGB(gdi::clMoneyGreen));
    form->SetColor(gdi::clSkyBlue);
    h.Drain();
    EXPECT_EQ(h.Pixel(frame->Handle(), 145, 35), gdi::ColorToRGB(gdi::clSkyBlue));
    const std::string text = WriteComponentText(*form);
    EXPECT_EQ(text.find("ParentColor"), std::string::npos) << text;

    auto* framed = Application().CreateForm<kvtest::TTestFramed>();
    framed->Show();
    h.Drain();
    EXPECT_FALSE(framed->Frame1->GetParentColor());
    EXPECT_EQ(h.Pixel(framed->Frame1->Handle(), 145, 35), gdi::ColorToRGB(gdi::clAqua));
}

TEST_F(FormClasses, AFormWrittenByTheLayerReadsAndWritesBackToTheSameText) {
    auto* form = Application().CreateForm<TTestDialog>();
    std::string text = WriteComponentText(*form);
    // The form writes its client size, not its window size.
    EXPECT_NE(text.find("ClientWidth = 300"), std::string::npos) << text;
    EXPECT_EQ(text.find("\n  Width ="), std::string::npos) << text;
    // A colour equal to the class's own default is not written.
    EXPECT_EQ(text.find("clWindow"), std::string::npos) << text;
    EXPECT_NE(text.find("Color = clTeal"), std::string::npos) << text;
    TTestDialog copy(nullptr, false);
    ReadComponentText(copy, text, "copy.form");
    EXPECT_EQ(WriteComponentText(copy), text);
}

TEST_F(FormClasses, ScreenMonitorsComeFromTheHostAndPositionsCentreInTheWorkArea) {
    h.Null()->SetMonitors({{{1024, 0, 2048, 768}, {1024, 0, 2048, 740}, false},
                           {{0, 0, 1024, 768}, {0, 30, 1024, 768}, true}});
    EXPECT_EQ(Screen().MonitorCount(), 2);
    EXPECT_EQ(Screen().WorkAreaRect(), (TRect{0, 30, 1024, 768}));
    EXPECT_EQ(Screen().DesktopRect(), (TRect{0, 0, 2048, 768}));
    EXPECT_EQ(Screen().MonitorFromPoint({3000, 10}).MonitorNum, 1);
    EXPECT_EQ(Screen().MonitorFromPoint({-50, 10}).MonitorNum, 0);

    auto* main = Application().CreateForm<TForm>();
    main->SetBorderStyle(bsNone);
    main->SetBounds(1500, 100, 200, 100);
    main->Show();
    struct Case {
        TPosition position;
        TRect expected;
    } cases[] = {
        {poScreenCenter, {412, 349, 612, 449}},   // the primary work area 0..1024 x 30..768
        // The desktop's centre lies half on each monitor: kept in the primary's work area (ties go to the first).
        {poDesktopCenter, {824, 334, 1024, 434}},
        {poMainFormCenter, {1500, 100, 1700, 200}},
        {poDesigned, {10, 20, 210, 120}},
    };
    for (const Case& c : cases) {
        auto* form = NewComponent<TForm>(&Application());
        form->SetBorderStyle(bsNone);
        form->SetBounds(10, 20, 200, 100);
        form->SetPosition(c.position);
        form->Show();
        EXPECT_EQ(form->BoundsRect(), c.expected) << c.position;
        // A form centred partly off its monitor is pulled back into the work area.
        Free(form);
    }
    auto* big = NewComponent<TForm>(&Application());
    big->SetBorderStyle(bsNone);
    big->SetBounds(0, 0, 600, 300);
    big->SetPosition(poMainFormCenter);
    main->SetBounds(1900, 600, 100, 100);
    big->Show();
    EXPECT_EQ(big->BoundsRect(), (TRect{1448, 440, 2048, 740}));
}

TEST_F(FormClasses, IdleRunsOnceAndWaitsInsteadOfSpinning) {
    struct Sink : TObject {
        int idles = 0;
        void Idle(TObject*, bool& done) {
            ++idles;
            done = true;
        }
    } sink;
    Application().OnIdle = TIdleEvent::Of(&sink, &Sink::Idle);
    HWND app = Application().Handle();
    int waits = h.IdleCalls();
    h.WhenIdle([&] { PostMessage(app, WM_NULL, 0, 0); });
    Application().HandleMessage();  // nothing to do: idle once, then the wait (the harness's step)
    EXPECT_EQ(sink.idles, 1);
    EXPECT_EQ(h.IdleCalls(), waits + 1);
    Application().HandleMessage();  // the posted message: no idle
    EXPECT_EQ(sink.idles, 1);
}

TEST_F(FormClasses, RunShowsTheMainFormAndEndsWhenItCloses) {
    auto* form = Application().CreateForm<TTestDialog>();
    EXPECT_EQ(Application().MainForm(), form);
    h.WhenIdle([&] {
        EXPECT_TRUE(form->GetVisible());
        PostMessage(form->Handle(), WM_CLOSE, 0, 0);
    });
    Application().Run();
    EXPECT_TRUE(Application().Terminated());
}

TEST_F(FormClasses, TheApplicationHearsItsActivationAndDeactivation) {
    auto* form = ShowDialog();
    (void)form;
    struct Sink : TObject {
        kvtest::Log log;
        void On(TObject*) { log.push_back("activate"); }
        void Off(TObject*) { log.push_back("deactivate"); }
    } sink;
    Application().OnActivate = TNotifyEvent::Of(&sink, &Sink::On);
    Application().OnDeactivate = TNotifyEvent::Of(&sink, &Sink::Off);
    h.ActivateApp(false);
    h.Drain();
    EXPECT_FALSE(Application().Active());
    h.ActivateApp(true);
    h.Drain();
    EXPECT_TRUE(Application().Active());
    EXPECT_EQ(sink.log, (kvtest::Log{"deactivate", "activate"}));
}

TEST_F(FormClasses, ShowModalRefusesAVisibleForm) {
    TTestDialog* form = ShowDialog();
    EXPECT_THROW(form->ShowModal(), EInvalidOperation);
}

}  // namespace
