// The overflow chevron through the layer's input path: which buttons are copied, the copy clicking the
// button it maps, dismissal clicking nothing, the popup panel freed on every path, the gradient look.
#include <gtest/gtest.h>

#include <stdexcept>

#include "kit/graphics/colors.h"
#include "kit/kit.h"
#include "kit/popups/popups.h"
#include "kit/toolbar/toolbar.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/test_support/app_harness.h"

namespace {

using namespace ui;
using namespace ui::win;
using kit::TQzToolbar;
using kit::TQzToolButton;

struct Sink : TObject {
    std::vector<std::string> log;
    void Click(TObject* sender) { log.push_back(static_cast<TComponent*>(sender)->GetName()); }
};

class KitChevron : public ::testing::Test {
protected:
    KitChevron() {
        kit::RegisterKitClasses();
        form = Application().CreateForm<TForm>();
        form->SetBorderStyle(bsNone);
        form->SetBounds(100, 100, 300, 200);
        bar = NewComponent<TQzToolbar>(form);
        bar->SetParent(form);
        bar->SetToolbarAlign(alNone);
        bar->SetWrapControls(false);
        bar->SetBounds(0, 0, 60, 32);
        for (const char* name : {"B1", "B2", "B3"}) {
            auto* b = NewComponent<TQzToolButton>(form);
            b->SetName(name);
            b->SetParent(bar);
            b->OnClick = TNotifyEvent::Of(&sink, &Sink::Click);
            buttons.push_back(b);
        }
        bar->PositionControls();
        form->Show();
        h.Drain();
    }
    kit::TQzToolbarPopupButton* Chevron() { return bar->Chevron(); }
    void ClickChevron() {
        h.Click(Chevron()->Handle(), 7, 10);
        h.Drain();
    }
    // The popup's toolbar while the popup shows.
    TQzToolbar* PopupBar() {
        kit::TQzPopup* popup = Chevron()->OverflowPanel()->CurrentPopup();
        for (int i = 0; i < popup->ControlCount(); ++i)
            if (auto* t = dynamic_cast<TQzToolbar*>(popup->Controls(i))) return t;
        return nullptr;
    }

    ui::test::AppHarness h;
    Sink sink;
    TForm* form = nullptr;
    TQzToolbar* bar = nullptr;
    std::vector<TQzToolButton*> buttons;
};

// Behind the chevron (14 pixels at the right of a 60-pixel bar) a button is whole or not shown: the
// second, which would end at 54 under the chevron, and the third are placed past the bar's edge and
// both are offered.
TEST_F(KitChevron, OnlyTheCutOffButtonsAreCopiedAndACopyClicksItsButton) {
    ASSERT_EQ(buttons[0]->GetLeft() + buttons[0]->GetWidth(), 29);
    ASSERT_GE(buttons[1]->GetLeft(), bar->GetWidth());
    ASSERT_GE(buttons[2]->GetLeft(), bar->GetWidth());
    ASSERT_TRUE(bar->GetShowChevron());
    int copies = -1;
    std::string mapped;
    h.WhenIdle([&] {
        TQzToolbar* t = PopupBar();
        ASSERT_NE(t, nullptr);
        copies = t->ToolbarControls().Count();
        auto* copy = dynamic_cast<kit::TQzPopupToolButton*>(t->ToolbarControls().Items(0)->Control);
        ASSERT_NE(copy, nullptr);
        mapped = copy->MappedButton()->GetName();
        EXPECT_EQ(t->GetWidth(), 25 * 3 + 8);
        h.Click(t->Handle(), copy->GetLeft() + 5, copy->GetTop() + 5);
    });
    ClickChevron();
    EXPECT_EQ(copies, 2);
    EXPECT_EQ(mapped, "B2");
    EXPECT_EQ(sink.log, (std::vector<std::string>{"B2"}));
    EXPECT_EQ(Chevron()->OverflowPanel(), nullptr);
    EXPECT_EQ(Chevron()->ComponentCount(), 0);  // the panel and everything in it are gone
    h.Drain();
}

// A bar made wide enough again lays its buttons out whole, without the chevron: the last button's place
// past the edge of the narrow bar is not where it would stand (at 88 pixels the three end at 79, inside
// the right margin; from its place past the 60-pixel edge it would end at 85 and the chevron would stay,
// cutting it off again at every layout).
TEST_F(KitChevron, WidenedAgainTheBarShowsEveryButtonWithoutTheChevron) {
    ASSERT_TRUE(bar->GetShowChevron());
    bar->SetBounds(0, 0, 88, 32);
    h.Drain();
    bar->PositionControls();
    EXPECT_FALSE(bar->GetShowChevron());
    EXPECT_FALSE(Chevron()->GetVisible());
    EXPECT_EQ(buttons[1]->GetLeft(), 29);
    EXPECT_EQ(buttons[2]->GetLeft(), 54);
}

TEST_F(KitChevron, DismissingClicksNothing) {
    h.WhenIdle([&] { h.Key(VK_ESCAPE); });
    ClickChevron();
    h.WhenIdle([&] { h.Click(form->Handle(), 200, 150); });
    ClickChevron();
    EXPECT_TRUE(sink.log.empty());
    EXPECT_EQ(Chevron()->ComponentCount(), 0);
}

TEST_F(KitChevron, ReleasedOutsideOpensNothing) {
    // No idle step is scripted: a popup would fail the test.
    h.Press(Chevron()->Handle(), 7, 10);
    h.Move(Chevron()->Handle(), 40, 10);
    h.Drain();
    EXPECT_FALSE(Chevron()->IsDown());
    h.Release(Chevron()->Handle(), 40, 10);
    h.Drain();
    EXPECT_FALSE(Chevron()->Pressed());
    EXPECT_EQ(Chevron()->ComponentCount(), 0);
}

TEST_F(KitChevron, InvisibleButtonsAreNotCopied) {
    buttons[2]->SetVisible(false);
    // The hidden last control still keeps the chevron (it is tested visible or not).
    ASSERT_TRUE(bar->GetShowChevron());
    int copies = -1;
    h.WhenIdle([&] {
        copies = PopupBar()->ToolbarControls().Count();
        h.Key(VK_ESCAPE);
    });
    ClickChevron();
    EXPECT_EQ(copies, 1);  // the second, which the chevron would cover
}

TEST_F(KitChevron, ThePanelIsFreedWhenTheShowingRaises) {
    h.WhenIdle([&] { throw std::runtime_error("inside"); });
    EXPECT_THROW(Chevron()->ShowOverflowPopup(), std::runtime_error);
    EXPECT_EQ(Chevron()->OverflowPanel(), nullptr);
    EXPECT_EQ(Chevron()->ComponentCount(), 0);
}

// A gradient toolbar: its popup toolbar takes clWindow, and the chevron's face shows the toolbar's
// gradient (gdHorizontalEnd: Start at the top, Stop in the last row), exchanged while pressed.
TEST_F(KitChevron, GradientLook) {
    bar->SetVisualStyle(kit::vsGradient);
    bar->SetGradientColorStyle(kit::gcsCustom);
    bar->SetGradientColorStart(gdi::RGB(255, 255, 255));
    bar->SetGradientColorStop(gdi::RGB(0, 128, 0));
    h.Drain();
    const HWND c = Chevron()->Handle();
    const int last = Chevron()->GetHeight() - 2;  // inside the one-pixel outline
    EXPECT_EQ(h.Pixel(c, 0, 0), gdi::ColorToRGB(Chevron()->GetFrameColor()));
    EXPECT_EQ(h.Pixel(c, 1, last), gdi::RGB(0, 128, 0));
    h.Press(c, 7, 10);
    h.Drain();
    EXPECT_EQ(h.Pixel(c, 1, last), gdi::RGB(255, 255, 255));
    TColor popupColour = gdi::clNone;
    h.WhenIdle([&] {
        popupColour = PopupBar()->GetColor();
        h.Key(VK_ESCAPE);
    });
    h.Release(c, 7, 10);
    h.Drain();
    EXPECT_EQ(popupColour, gdi::clWindow);
}

}  // namespace
