// The popup panel through the layer's queue (AppHarness on NullHost, the default monitor with the work area
// (0, 0, 1024, 738)): placement against the anchor, the loop's outcomes with injected input, keys reaching
// the first window control while the form keeps the activation, and the restoration on every path.
#include "kit/popups/popups.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "kit/kit.h"
#include "platform/ui/controls/forms.h"
#include "platform/objects/filer.h"
#include "platform/ui/stdctrls/buttons.h"
#include "platform/ui/stdctrls/edits.h"
#include "platform/ui/test_support/app_harness.h"

namespace {

using namespace ui;
using namespace ui::win;
using kit::TQzPopupPanel;

struct Sink : TObject {
    std::vector<std::string> log;
    TQzPopupPanel* panel = nullptr;
    void Inside(TObject*) { log.push_back("inside"); }
    void Accept(TObject*) {
        log.push_back("accept");
        panel->ClosePopup();
    }
    void Outside(TObject*) { log.push_back("outside"); }
    void Closed(TObject*) { log.push_back("closed"); }
};

class KitPopup : public ::testing::Test {
protected:
    KitPopup() {
        kit::RegisterKitClasses();
        form = Application().CreateForm<TForm>();
        form->SetBorderStyle(bsNone);
        form->SetBounds(100, 100, 400, 300);
        anchor = NewComponent<TButton>(form);
        anchor->SetParent(form);
        anchor->SetBounds(0, 100, 80, 22);  // screen (100, 200, 180, 222)
        outside = NewComponent<TButton>(form);
        outside->SetParent(form);
        outside->SetBounds(200, 250, 80, 22);
        outside->OnClick = TNotifyEvent::Of(&sink, &Sink::Outside);
        panel = NewComponent<TQzPopupPanel>(form);
        panel->SetParent(form);
        panel->SetAutoSize(false);
        panel->SetBounds(0, 0, 150, 80);
        panel->OnClose = TNotifyEvent::Of(&sink, &Sink::Closed);
        sink.panel = panel;
        accept = NewComponent<TButton>(form);
        accept->SetParent(panel);
        accept->SetBounds(10, 40, 60, 22);
        accept->OnClick = TNotifyEvent::Of(&sink, &Sink::Accept);
        // Moved into the popup last child first, the edit comes first there: the keys' target.
        edit = NewComponent<TEdit>(form);
        edit->SetParent(panel);
        edit->SetBounds(10, 10, 100, 21);
        form->Show();
        h.Drain();
    }
    kit::TQzPopup* Shown() { return panel->CurrentPopup(); }

    ui::test::AppHarness h;
    Sink sink;
    TForm* form = nullptr;
    TButton* anchor = nullptr;
    TButton* outside = nullptr;
    TButton* accept = nullptr;
    TEdit* edit = nullptr;
    TQzPopupPanel* panel = nullptr;
};

TEST_F(KitPopup, PlacedUnderTheAnchorOrAboveIt) {
    TRect seen{};
    h.WhenIdle([&] {
        GetWindowRect(Shown()->Handle(), seen);
        h.Key(VK_ESCAPE);
    });
    EXPECT_FALSE(panel->Popup(anchor));
    EXPECT_EQ(seen, (TRect{30, 222, 180, 302}));
    h.Drain();  // the application's loop between two showings (the Escape key's release)

    panel->SetAlignment(taCenter);
    h.WhenIdle([&] {
        GetWindowRect(Shown()->Handle(), seen);
        h.Key(VK_ESCAPE);
    });
    panel->Popup(anchor);
    EXPECT_EQ(seen.left, 65);
    h.Drain();

    // 30 pixels above the work area's bottom: above the anchor.
    form->SetBounds(100, 578, 400, 150);
    anchor->SetTop(108);  // screen top 686, bottom 708
    h.Drain();
    h.WhenIdle([&] {
        GetWindowRect(Shown()->Handle(), seen);
        h.Key(VK_ESCAPE);
    });
    panel->Popup(anchor);
    EXPECT_EQ(seen.top, 686 - 80);
    h.Drain();

    // Offsets from the anchor's top-left, then clamped into the work area.
    h.WhenIdle([&] {
        GetWindowRect(Shown()->Handle(), seen);
        h.Key(VK_ESCAPE);
    });
    panel->Popup(anchor, 10, 5);
    EXPECT_EQ(seen.left, 110);
    EXPECT_EQ(seen.top, 686 - 80);  // 691 + 80 passes 738: above the anchor
}

TEST_F(KitPopup, OutsideClickDismissesWithoutReachingTheForm) {
    h.WhenIdle([&] { h.Click(outside->Handle(), 5, 5); });
    EXPECT_FALSE(panel->Popup(anchor));
    h.Drain();
    EXPECT_EQ(sink.log, (std::vector<std::string>{"closed"}));
    // The children are back on the panel and the popup window is gone once its close was handled.
    EXPECT_EQ(edit->GetParent(), panel);
    EXPECT_EQ(accept->GetParent(), panel);
    EXPECT_FALSE(panel->IsPoppedUp());
    EXPECT_EQ(panel->ComponentCount(), 0);
}

TEST_F(KitPopup, InsideClickIsDeliveredAndClosePopupAccepts) {
    h.WhenIdle([&] { h.Click(accept->Handle(), 5, 5); });
    EXPECT_TRUE(panel->Popup(anchor));
    EXPECT_EQ(sink.log, (std::vector<std::string>{"accept", "closed"}));
}

TEST_F(KitPopup, EscapeDismisses) {
    h.WhenIdle([&] { h.Key(VK_ESCAPE); });
    EXPECT_FALSE(panel->Popup(anchor));
    h.Drain();
    EXPECT_EQ(panel->ComponentCount(), 0);
}

TEST_F(KitPopup, TypedKeysReachTheFirstWindowControlWhileTheFormStaysActive) {
    HWND activeBefore = GetActiveWindow();
    h.WhenIdle([&] {
        EXPECT_EQ(Shown()->Target(), edit);
        EXPECT_EQ(GetActiveWindow(), activeBefore);
        h.Type("ab");
    });
    h.WhenIdle([&] { panel->ClosePopup(); });
    EXPECT_TRUE(panel->Popup(anchor));
    EXPECT_EQ(edit->GetText(), "ab");
    EXPECT_EQ(GetActiveWindow(), activeBefore);
}

TEST_F(KitPopup, AnExceptionInTheLoopRestoresThePanel) {
    h.WhenIdle([&] { throw std::runtime_error("inside"); });
    EXPECT_THROW(panel->Popup(anchor), std::runtime_error);
    EXPECT_EQ(edit->GetParent(), panel);
    EXPECT_FALSE(panel->IsPoppedUp());
    // A second showing works.
    h.WhenIdle([&] { h.Key(VK_ESCAPE); });
    EXPECT_FALSE(panel->Popup(anchor));
}

TEST_F(KitPopup, DestroyingThePanelsWindowAcceptsFirst) {
    h.WhenIdle([&] { panel->DestroyHandle(); });
    EXPECT_TRUE(panel->Popup(anchor));
    EXPECT_EQ(edit->GetParent(), panel);
}

TEST_F(KitPopup, PopupWhilePoppedUpIsRefused) {
    bool second = true;
    h.WhenIdle([&] {
        second = panel->Popup(outside);
        h.Key(VK_ESCAPE);
    });
    panel->Popup(anchor);
    EXPECT_FALSE(second);
}

TEST_F(KitPopup, FramePropertiesAreAlwaysWritten) {
    const std::string text = WriteComponentText(*form);
    EXPECT_NE(text.find("BorderOuter = fsPopup"), std::string::npos) << text;
    EXPECT_NE(text.find("BorderWidth = 2"), std::string::npos);
    EXPECT_EQ(text.find("Alignment = taRightJustify"), std::string::npos);
}

// The close of an accepted showing is still queued when the next showing starts: it belongs to the earlier
// popup and must not end the new one.
TEST_F(KitPopup, AnEarlierPopupsQueuedCloseDoesNotEndTheNextShowing) {
    h.WhenIdle([&] { panel->ClosePopup(); });
    EXPECT_TRUE(panel->Popup(anchor));
    bool shown = false;
    h.WhenIdle([&] {
        shown = true;
        panel->ClosePopup();
    });
    EXPECT_TRUE(panel->Popup(anchor));
    EXPECT_TRUE(shown);
    h.Drain();
    EXPECT_EQ(panel->ComponentCount(), 0);  // both popups freed by their own close
}

}  // namespace
