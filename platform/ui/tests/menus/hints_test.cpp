// Hints through the application's loop on NullHost with the fake clock: the pauses of §1.5 (500 ms
// first, 50 ms from one hint to the next, hidden after 2500 ms), the place below the pointer kept in the
// work area, the window's look (clWindowFrame border, clInfoBk, text wrapped at 300 pixels: the
// fixed-metric font gives 7 pixels a character and 12 a line at the hint font's size), the short part
// of "short|long", CM_HINTSHOW and OnShowHint, and a key hiding it.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/controls/forms.h"
#include "platform/ui/hints.h"
#include "platform/win/messages.h"
#include "platform/ui/test_support/app_harness.h"
#include "platform/ui/tests/controls/test_controls.h"

namespace {

using namespace ui;
using namespace ui::win;

TEST(HintText, ShortAndLongParts) {
    EXPECT_EQ(GetShortHint("Span|Length of the span"), "Span");
    EXPECT_EQ(GetLongHint("Span|Length of the span"), "Length of the span");
    EXPECT_EQ(GetShortHint("Plain"), "Plain");
    EXPECT_EQ(GetLongHint("Plain"), "Plain");
    EXPECT_EQ(GetShortHint("|only long"), "");
    EXPECT_EQ(GetLongHint("a|b|c"), "b|c");
}

struct ShowHintLog : TObject {
    int calls = 0;
    bool refuse = false;
    void OnShow(std::string& text, bool& canShow, THintInfo& info) {
        ++calls;
        EXPECT_EQ(info.HintMaxWidth, 300);
        EXPECT_EQ(info.HintColor, gdi::clInfoBk);
        text += "!";
        canShow = !refuse;
    }
};

class Hints : public ::testing::Test {
protected:
    Hints() {
        kvtest::RegisterTestControls();
        InstallHints();
        form = Application().CreateForm<kvtest::TTestDialog>();
        form->Show();
        h.Drain();
        form->Edit1->SetHint("Span length|Length of the span in metres");
        form->Edit1->SetShowHint(true);
        form->Edit3->SetHint("Sag");
        form->Edit3->SetShowHint(true);
    }
    test::AppHarness h;
    kvtest::TTestDialog* form = nullptr;
};

TEST_F(Hints, ShowsAfterThePauseBelowThePointerAndHidesAfterTheHidePause) {
    h.Move(form->Edit1->Handle(), 5, 6);
    h.Drain();
    h.Advance(499);
    EXPECT_EQ(ShownHint(), nullptr);
    h.Advance(1);
    THintWindow* hint = ShownHint();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->GetCaption(), "Span length");
    POINT p{5, 6};
    ClientToScreen(form->Edit1->Handle(), p);
    RECT wr;
    GetWindowRect(hint->Handle(), wr);
    // "Span length": 11 characters of 7 pixels, one line of 12; 2 around it and the border.
    EXPECT_EQ(wr, (RECT{p.x, p.y + 20, p.x + 77 + 6, p.y + 20 + 12 + 6}));
    EXPECT_TRUE(IsOverlay(hint->Handle()));
    EXPECT_NE(GetActiveWindow(), hint->Handle());
    gdi::Surface shot = h.Snapshot(hint->Handle());
    EXPECT_EQ(shot.Get(0, 0), gdi::ColorToRGB(gdi::clWindowFrame));
    EXPECT_EQ(shot.Get(82, 17), gdi::ColorToRGB(gdi::clWindowFrame));
    EXPECT_EQ(shot.Get(1, 1), gdi::ColorToRGB(gdi::clInfoBk));
    EXPECT_EQ(shot.Get(81, 16), gdi::ColorToRGB(gdi::clInfoBk));

    h.Advance(2499);
    EXPECT_NE(ShownHint(), nullptr);
    h.Advance(1);
    EXPECT_EQ(ShownHint(), nullptr);
}

TEST_F(Hints, NextHintAfterTheShortPauseAndKeysHideIt) {
    h.Move(form->Edit1->Handle(), 5, 6);
    h.Drain();
    h.Advance(500);
    ASSERT_NE(ShownHint(), nullptr);
    h.Move(form->Edit3->Handle(), 2, 2);
    h.Drain();
    EXPECT_EQ(ShownHint(), nullptr);
    h.Advance(50);
    ASSERT_NE(ShownHint(), nullptr);
    EXPECT_EQ(ShownHint()->GetCaption(), "Sag");
    h.Key(VK_DOWN);
    h.Drain();
    EXPECT_EQ(ShownHint(), nullptr);
    // A control without a hint and without ShowHint shows nothing.
    h.Move(form->Edit2->Handle(), 2, 2);
    h.Drain();
    h.Advance(3000);
    EXPECT_EQ(ShownHint(), nullptr);
}

TEST_F(Hints, OnShowHintMayChangeOrRefuseAndTheWorkAreaHoldsTheWindow) {
    ShowHintLog log;
    Application().OnShowHint = TShowHintEvent::Of(&log, &ShowHintLog::OnShow);
    // A work area ending 40 pixels right of and 30 below the pointer: the window is pushed inside it.
    POINT p{5, 6};
    ClientToScreen(form->Edit1->Handle(), p);
    h.Null()->SetMonitors({{{0, 0, 1024, 768}, {0, 0, p.x + 40, p.y + 30}, true}});
    h.Move(form->Edit1->Handle(), 5, 6);
    h.Drain();
    h.Advance(500);
    ASSERT_NE(ShownHint(), nullptr);
    EXPECT_EQ(ShownHint()->GetCaption(), "Span length!");
    RECT wr;
    GetWindowRect(ShownHint()->Handle(), wr);
    EXPECT_EQ(wr.right, p.x + 40);
    EXPECT_EQ(wr.bottom, p.y + 30);
    EXPECT_EQ(wr.Width(), 84 + 6);  // "Span length!": 12 characters
    EXPECT_EQ(log.calls, 1);

    log.refuse = true;
    h.Move(form->Edit3->Handle(), 1, 1);
    h.Drain();
    h.Advance(500);
    EXPECT_EQ(ShownHint(), nullptr);
    EXPECT_EQ(log.calls, 2);
    Application().OnShowHint = nullptr;
}

}  // namespace
