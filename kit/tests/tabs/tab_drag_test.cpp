// Tab dragging with the mouse on the harness: a tab dragged onto another shows the drop indicator (an
// inverted bar in the parent, placed by the table of the orientation and tab style) and, dropped, moves
// its page there; beyond the end of the strip the drag-scroll timer scrolls after 400 and then every 300
// milliseconds of the fake clock; a cancelled drag leaves neither indicator nor timer behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/tabs/page_control.h"
#include "kit/test_support/stored_png_codec.h"
#include "platform/gdi/colors.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/test_support/app_harness.h"
#include "platform/win/messages.h"

namespace {

using namespace kit;
using ui::TPoint;
using ui::TRect;

TPoint Middle(const TRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

class OrderRecorder : public ui::TObject {
public:
    void OrderChange(ui::TObject*, int oldIndex, int newIndex) {
        moves.push_back(std::to_string(oldIndex) + "->" + std::to_string(newIndex));
    }
    std::vector<std::string> moves;
};

class KitTabDrag : public ::testing::Test {
protected:
    KitTabDrag() {
        RegisterKitClasses();
        form = ui::Application().CreateForm<ui::TForm>();
        form->SetBorderStyle(ui::bsNone);
        form->SetBounds(0, 0, 340, 160);
        form->SetColor(gdi::clBtnFace);
    }
    // Presses on a point of the control and moves past the drag threshold to a second point, in steps.
    void DragTo(ui::TWinControl* c, TPoint from, TPoint to) {
        h.Press(c->Handle(), from.x, from.y);
        h.Drain();
        h.Move(c->Handle(), from.x + 6, from.y, {});
        h.Drain();
        h.Move(c->Handle(), to.x, to.y);
        h.Drain();
    }
    ui::test::AppHarness h;
    kit::test::ScopedStoredPngCodec codec;
    ui::TForm* form = nullptr;
    OrderRecorder r;
};

TEST_F(KitTabDrag, ATabDroppedOnAnotherMovesItsPageThereWithTheIndicatorShownMeanwhile) {
    auto* pc = ui::NewComponent<TQzPageControl>(form);
    pc->SetParent(form);
    pc->SetBounds(10, 10, 300, 120);
    pc->SetAllowTabDragging(true);
    pc->OnTabOrderChange = TQzTabOrderChangeEvent::Of(&r, &OrderRecorder::OrderChange);
    std::vector<TQzTabSheet*> sheets;
    for (const char* caption : {"Alpha", "Beta", "Gamma", "Delta"}) {
        auto* s = ui::NewComponent<TQzTabSheet>(form);
        s->SetCaption(caption);
        s->SetPageControl(pc);
        sheets.push_back(s);
    }
    form->Show();
    pc->SetActivePageIndex(0);
    h.Drain();
    const TRect target = pc->ScreenTabRect(2);
    // Tab 2 lies after the selected tab 0: the bar straddles its right edge, (R - 7, T - 2, R + 8, T + 6),
    // moved back by FixedDimension div 2 for the single slant, then into the form's coordinates.
    const int half = pc->FixedDimension() / 2;
    const TRect expected{10 + target.right - 7 - half, 10 + target.top - 2, 10 + target.right + 8 - half,
                         10 + target.top + 6};
    // Between the two triangles the bar shows DragIndicatorColor over the face colour.
    const TPoint bar{expected.left + 7, expected.top + 1};
    ASSERT_EQ(h.Pixel(form->Handle(), bar.x, bar.y), gdi::ColorToRGB(gdi::clBtnFace));
    // Under the left triangle, whatever the tab drew there.
    const TPoint cut{expected.left, expected.top + 7};
    const gdi::COLORREF underCut = h.Pixel(form->Handle(), cut.x, cut.y);

    DragTo(pc, Middle(pc->ScreenTabRect(0)), Middle(target));
    EXPECT_TRUE(pc->Dragging());
    EXPECT_TRUE(pc->DragIndicatorShown());
    EXPECT_EQ(pc->DropTarget(), 2);
    EXPECT_EQ(pc->DragIndicatorRect(), expected);
    EXPECT_EQ(h.Pixel(form->Handle(), bar.x, bar.y), gdi::RGB(0x50, 0x50, 0x50));
    // The triangles leave the face as it was.
    EXPECT_EQ(h.Pixel(form->Handle(), cut.x, cut.y), underCut);
    kit::test::WriteSnapshot(h.Snapshot(form->Handle()), "tabs/tab_drag_indicator", 3);
    // Back over the selected tab: refused, the indicator goes.
    h.Move(pc->Handle(), Middle(pc->ScreenTabRect(0)).x, Middle(pc->ScreenTabRect(0)).y);
    h.Drain();
    EXPECT_FALSE(pc->DragIndicatorShown());
    EXPECT_EQ(h.Pixel(form->Handle(), bar.x, bar.y), gdi::ColorToRGB(gdi::clBtnFace));

    h.Move(pc->Handle(), Middle(target).x, Middle(target).y);
    h.Drain();
    h.Release(pc->Handle(), Middle(target).x, Middle(target).y);
    h.Drain();
    EXPECT_FALSE(pc->Dragging());
    EXPECT_FALSE(pc->DragIndicatorShown());
    EXPECT_EQ(r.moves, (std::vector<std::string>{"0->2"}));
    EXPECT_EQ(pc->Pages(2), sheets[0]);
    EXPECT_EQ(pc->GetActivePage(), sheets[0]);
    EXPECT_EQ(pc->GetTabIndex(), 2);
    EXPECT_EQ(pc->Tabs().Items(0)->Caption, "Beta");
    EXPECT_EQ(pc->Tabs().Items(2)->Caption, "Alpha");
}

TEST_F(KitTabDrag, WithoutAllowTabDraggingNothingDrags) {
    auto* tc = ui::NewComponent<TQzCustomTabControl>(form);
    tc->SetParent(form);
    tc->SetBounds(10, 10, 300, 100);
    for (const char* caption : {"Alpha", "Beta"}) {
        auto tab = std::make_unique<TQzTabData>();
        tab->Caption = caption;
        tc->Tabs().Add(std::move(tab));
    }
    tc->InvalidateLayout();
    form->Show();
    tc->SetTabIndex(0);
    h.Drain();
    DragTo(tc, Middle(tc->ScreenTabRect(0)), Middle(tc->ScreenTabRect(1)));
    EXPECT_FALSE(tc->Dragging());
    EXPECT_FALSE(tc->DragIndicatorShown());
    h.Release(tc->Handle(), 0, 0);
    h.Drain();
}

TEST_F(KitTabDrag, BeyondTheStripTheDragScrollTimerStepsAfter400ThenEvery300) {
    auto* tc = ui::NewComponent<TQzCustomTabControl>(form);
    tc->SetParent(form);
    tc->SetBounds(10, 10, 300, 100);
    tc->SetAllowTabDragging(true);
    for (int i = 0; i < 10; ++i) {
        auto tab = std::make_unique<TQzTabData>();
        tab->Caption = "Stresses";
        tc->Tabs().Add(std::move(tab));
    }
    tc->InvalidateLayout();
    form->Show();
    tc->SetTabIndex(0);
    h.Drain();
    ASSERT_TRUE(tc->ScrollNeeded());
    // Over the card, where no tab lies, the timer starts; then the pointer leaves at the right.
    DragTo(tc, Middle(tc->ScreenTabRect(0)), {150, 60});
    EXPECT_TRUE(tc->DragScrollTimerRunning());
    h.Move(form->Handle(), 330, 20);
    h.Drain();
    h.Advance(399);
    EXPECT_EQ(tc->FirstVisibleTab(), 0);
    h.Advance(1);
    EXPECT_EQ(tc->FirstVisibleTab(), 1);
    h.Advance(299);
    EXPECT_EQ(tc->FirstVisibleTab(), 1);
    h.Advance(1);
    EXPECT_EQ(tc->FirstVisibleTab(), 2);
    // Back over the control nothing scrolls; at the left it scrolls back.
    h.Move(form->Handle(), 150, 60);
    h.Drain();
    h.Advance(300);
    EXPECT_EQ(tc->FirstVisibleTab(), 2);
    h.Move(form->Handle(), 2, 20);
    h.Drain();
    h.Advance(300);
    EXPECT_EQ(tc->FirstVisibleTab(), 1);
    // Esc cancels the drag: the timer stops with it.
    h.Key(ui::win::VK_ESCAPE);
    h.Drain();
    EXPECT_FALSE(tc->Dragging());
    EXPECT_FALSE(tc->DragScrollTimerRunning());
    h.Advance(900);
    EXPECT_EQ(tc->FirstVisibleTab(), 1);
}

}  // namespace
