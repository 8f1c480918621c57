// The toolbar on a form through the layer (AppHarness on NullHost): layout of its listed controls, the
// parent's WM_SIZE, wrapping and the chevron, right-to-left, vertical columns, text-option presets, the
// divider's alignment style, the page-scroller rule, background tiling, removal of a listed control, the
// pushes to tool buttons, and ToolbarControls in a form file.
#include "kit/toolbar/toolbar.h"

#include <gtest/gtest.h>

#include "kit/kit.h"
#include "kit/toolbar/tool_button.h"
#include "platform/ui/controls/forms.h"
#include "platform/objects/filer.h"
#include "platform/ui/test_support/app_harness.h"

namespace {

using namespace ui;
using namespace ui::win;
using kit::TQzToolbar;

// A parent whose class name the toolbar's auto-resize rule knows.
class TPageScroller : public TCustomControl {
    KV_OBJECT(TPageScroller, TCustomControl)
public:
    using TCustomControl::TCustomControl;
};

class KitToolbar : public ::testing::Test {
protected:
    KitToolbar() {
        kit::RegisterKitClasses();
        form = Application().CreateForm<TForm>();
        form->SetBorderStyle(bsNone);
        form->SetBounds(100, 100, 300, 200);
        form->Show();
        h.Drain();
    }
    // Not aligned, so that its width stays as given (the height rule is that of alTop).
    TQzToolbar* Bar(int width = 200) {
        auto* bar = NewComponent<TQzToolbar>(form);
        bar->SetParent(form);
        bar->SetToolbarAlign(alNone);
        bar->SetBounds(0, 0, width, 32);
        return bar;
    }
    // Plain graphic controls, listed in order.
    std::vector<TControl*> Controls(TQzToolbar* bar, int count, int w = 25, int hgt = 22) {
        std::vector<TControl*> out;
        for (int i = 0; i < count; ++i) {
            auto* c = NewComponent<TGraphicControl>(form);
            c->SetBounds(0, 0, w, hgt);
            c->SetParent(bar);
            bar->ToolbarControls().AddControl(c);
            out.push_back(c);
        }
        bar->PositionControls();
        return out;
    }

    ui::test::AppHarness h;
    TForm* form = nullptr;
};

TEST_F(KitToolbar, ListedControlsFollowEachOtherAndTheHeightFollowsTheRows) {
    auto* bar = Bar();
    auto cs = Controls(bar, 3);
    EXPECT_EQ(cs[0]->GetLeft(), 4);
    EXPECT_EQ(cs[1]->GetLeft(), 29);
    EXPECT_EQ(cs[2]->GetLeft(), 54);
    for (auto* c : cs) EXPECT_EQ(c->GetTop(), 3);
    EXPECT_EQ(bar->GetHeight(), 29);
    // The visible parent heard of it through its queue.
    MSG m;
    EXPECT_TRUE(PeekMessage(m, form->Handle(), WM_SIZE, WM_SIZE, PM_NOREMOVE));
    EXPECT_EQ(m.wParam, WPARAM(SIZE_RESTORED));
    EXPECT_EQ(m.lParam, MAKELPARAM(form->GetWidth(), form->GetHeight()));
    h.Drain();
    EXPECT_EQ(cs[2]->GetLeft(), 54);
    // Laid out again at the same size: the parent is not told again.
    bar->PositionControls();
    EXPECT_FALSE(PeekMessage(m, form->Handle(), WM_SIZE, WM_SIZE, PM_NOREMOVE));
}

TEST_F(KitToolbar, RegIniFileIsHeldUntilItGoes) {
    auto* bar = Bar();
    auto* ini = NewComponent<kit::TQzRegIniFile>(form);
    bar->SetRegIniFile(ini);
    EXPECT_EQ(bar->GetRegIniFile(), ini);
    Free(ini);
    EXPECT_EQ(bar->GetRegIniFile(), nullptr);
}

TEST_F(KitToolbar, WrappingGivesThreeRows) {
    auto* bar = Bar(80);
    auto cs = Controls(bar, 5, 25, 25);
    EXPECT_EQ(bar->GetHeight(), 79);
    EXPECT_EQ(cs[2]->GetLeft(), 4);
    EXPECT_EQ(cs[2]->GetTop(), 27);
    EXPECT_EQ(cs[4]->GetTop(), 52);
}

TEST_F(KitToolbar, WithoutWrappingTheChevronShowsAtTheRightEdge) {
    auto* bar = Bar(60);
    bar->SetWrapControls(false);
    auto cs = Controls(bar, 3, 25, 25);
    // Each insertion laid the list out; the third control ends at 79, past 60 - 4.
    ASSERT_TRUE(bar->GetShowChevron());
    ASSERT_NE(bar->Chevron(), nullptr);
    EXPECT_EQ(bar->Chevron()->BoundsRect(), (TRect{46, 0, 60, bar->GetHeight()}));
    EXPECT_TRUE(bar->Chevron()->GetVisible());
    EXPECT_EQ(bar->GetInvalidationMargin(), (TPoint{15, 1}));
    EXPECT_EQ(bar->ToolbarControls().IndexOfControl(bar->Chevron()), -1);  // never listed
    bar->SetWrapControls(true);
    EXPECT_EQ(bar->GetInvalidationMargin(), (TPoint{1, 1}));
}

TEST_F(KitToolbar, RightToLeftAndVerticalPlacement) {
    auto* bar = Bar(200);
    auto* c = NewComponent<TGraphicControl>(form);
    c->SetBounds(0, 0, 25, 22);
    c->SetBiDiMode(bdRightToLeft);
    c->SetParent(bar);
    bar->ToolbarControls().AddControl(c);
    bar->PositionControls();
    EXPECT_EQ(c->GetLeft(), 171);

    auto* side = NewComponent<TQzToolbar>(form);
    side->SetParent(form);
    side->SetOrientation(kit::orVertical);
    side->SetToolbarAlign(alLeft);
    auto cs = Controls(side, 1, 25, 25);
    EXPECT_EQ(side->GetWidth(), 29);
    // Aligned left it is as high as the form's client area (200): the eighth control would end at
    // 4 + 8 x 25 = 204 > 196 and starts the second column.
    ASSERT_EQ(side->GetHeight(), 200);
    auto more = Controls(side, 11, 25, 25);
    EXPECT_EQ(side->GetWidth(), 54);
    EXPECT_EQ(more[5]->BoundsRect(), (TRect{4, 154, 29, 179}));
    EXPECT_EQ(more[6]->BoundsRect(), (TRect{29, 4, 54, 29}));
    EXPECT_EQ(side->GetBorderSides(), kit::TSides{kit::sdLeft});
}

TEST_F(KitToolbar, TextOptionPresetsAndTheirUndoing) {
    auto* bar = Bar();
    auto* b = NewComponent<kit::TQzToolButton>(form);
    b->SetParent(bar);
    bar->SetTextOptions(kit::ttoShowTextLabels);
    EXPECT_EQ(bar->GetButtonLayout(), blGlyphTop);
    EXPECT_EQ(bar->GetButtonWidth(), 60);
    EXPECT_EQ(bar->GetButtonHeight(), 40);
    EXPECT_TRUE(bar->GetShowButtonCaptions());
    EXPECT_EQ(bar->GetRowHeight(), 40);
    EXPECT_EQ(bar->GetTextOptions(), kit::ttoShowTextLabels);
    // The buttons followed.
    EXPECT_EQ(b->GetLayout(), blGlyphTop);
    EXPECT_TRUE(b->GetShowCaption());
    EXPECT_EQ(b->GetHeight(), 40);
    bar->SetButtonWidth(50);
    EXPECT_EQ(bar->GetTextOptions(), kit::ttoCustom);
    EXPECT_EQ(b->GetWidth(), 50);
    bar->SetTextOptions(kit::ttoCustom);
    EXPECT_EQ(bar->GetButtonWidth(), 50);
    // The gradient style reaches the buttons too.
    bar->SetVisualStyle(kit::vsGradient);
    EXPECT_EQ(b->GetVisualStyle(), kit::vsGradient);
}

TEST_F(KitToolbar, DividerFollowsTheAlignmentUntilTheFrameIsSetInCode) {
    auto* bar = Bar();
    bar->SetToolbarAlign(alBottom);
    EXPECT_EQ(bar->GetBorderSides(), kit::TSides{kit::sdBottom});
    EXPECT_EQ(bar->GetBorderOuter(), kit::fsGroove);
    bar->SetShowDivider(false);
    EXPECT_EQ(bar->GetBorderOuter(), kit::fsNone);
    EXPECT_TRUE(bar->GetAutoStyle());
    bar->SetBorderOuter(kit::fsFlat);
    EXPECT_FALSE(bar->GetAutoStyle());
    bar->SetToolbarAlign(alTop);
    EXPECT_EQ(bar->GetBorderSides(), kit::TSides{kit::sdBottom});
    // Switched on again in code, the frame follows the alignment at once (a frame of its own beside
    // AutoStyle would be replaced when a form holding it loads).
    bar->SetAutoStyle(true);
    EXPECT_EQ(bar->GetBorderSides(), kit::TSides{kit::sdTop});
    EXPECT_EQ(bar->GetBorderOuter(), kit::fsNone);  // no divider
}

TEST_F(KitToolbar, PageScrollerParentKeepsAutoResizeOff) {
    auto* scroller = NewComponent<TPageScroller>(form);
    scroller->SetParent(form);
    auto* bar = NewComponent<TQzToolbar>(form);
    bar->SetParent(scroller);
    EXPECT_FALSE(bar->GetAutoResize());
    bar->SetAutoResize(true);
    EXPECT_FALSE(bar->GetAutoResize());
}

TEST_F(KitToolbar, BackgroundTilesTheClientArea) {
    auto* bar = NewComponent<TQzToolbar>(form);
    bar->SetParent(form);
    bar->SetAutoResize(false);
    bar->SetToolbarAlign(alNone);
    bar->SetBorderSides(kit::TSides{});
    bar->SetBounds(10, 50, 25, 12);
    TBitmap tile;
    tile.SetSize(10, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) tile.Canvas()->SetPixel(x, y, x == 0 ? gdi::clRed : gdi::clBlue);
    bar->SetBackground(&tile);
    h.Drain();
    const HWND w = bar->Handle();
    // Columns start at 0, 10 and 20; the third is cut at 25.
    EXPECT_EQ(h.Pixel(w, 0, 0), gdi::RGB(255, 0, 0));
    EXPECT_EQ(h.Pixel(w, 10, 0), gdi::RGB(255, 0, 0));
    EXPECT_EQ(h.Pixel(w, 20, 0), gdi::RGB(255, 0, 0));
    EXPECT_EQ(h.Pixel(w, 24, 11), gdi::RGB(0, 0, 255));
    EXPECT_EQ(h.Pixel(w, 0, 10), gdi::RGB(255, 0, 0));  // the second row
}

TEST_F(KitToolbar, FreeingAListedControlLaysTheRestOutAgain) {
    auto* bar = Bar();
    auto cs = Controls(bar, 3);
    Free(cs[0]);
    EXPECT_EQ(bar->ToolbarControls().Count(), 2);
    EXPECT_EQ(cs[1]->GetLeft(), 4);
    EXPECT_EQ(cs[2]->GetLeft(), 29);
}

TEST_F(KitToolbar, ToolbarControlsStreamInListOrder) {
    const std::string text = R"(TForm F {
  Left = 0  Top = 0  Width = 300  Height = 200
  TQzToolbar T { Left = 0  Top = 0  Width = 300  Height = 29  BorderInner = fsNone  BorderOuter = fsGroove
    BorderSides = [sdTop]  BorderWidth = 0  ToolbarControls = (Btn2 Btn1)
    TQzToolButton Btn1 { Left = 4  Top = 2 }
    TQzToolButton Btn2 { Left = 29  Top = 2 }
  }
}
)";
    auto* f = NewComponent<TForm>(&Application());
    ReadComponentText(*f, text, "toolbar.form");
    auto* t = dynamic_cast<TQzToolbar*>(f->FindComponent("T"));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->ToolbarControls().Count(), 2);
    EXPECT_EQ(t->ToolbarControls().Items(0)->Control->GetName(), "Btn2");
    EXPECT_EQ(f->FindComponent("Btn2") ? dynamic_cast<TControl*>(f->FindComponent("Btn2"))->GetLeft() : -1, 4);
    EXPECT_TRUE(t->GetAutoStyle());  // the default frame read back leaves the style automatic
    const std::string written = WriteComponentText(*f);
    EXPECT_NE(written.find("ToolbarControls = (Btn2 Btn1)"), std::string::npos) << written;
    Free(f);
    auto* again = NewComponent<TForm>(&Application());
    ReadComponentText(*again, written, "again.form");
    EXPECT_EQ(WriteComponentText(*again), written);
    Free(again);

    // A listed name of a control on another parent: every child of the toolbar is listed in child order.
    const std::string foreign = R"(TForm F {
  Left = 0  Top = 0  Width = 300  Height = 200
  TQzToolbar T { Left = 0  Top = 0  Width = 300  Height = 29  BorderInner = fsNone  BorderOuter = fsGroove
    BorderSides = [sdTop]  BorderWidth = 0  ToolbarControls = (Btn2 Other Nobody)
    TQzToolButton Btn1 { Left = 4  Top = 2 }
    TQzToolButton Btn2 { Left = 29  Top = 2 }
  }
  TQzToolButton Other { Left = 4  Top = 100 }
}
)";
    auto* g = NewComponent<TForm>(&Application());
    ReadComponentText(*g, foreign, "foreign.form");
    auto* t2 = dynamic_cast<TQzToolbar*>(g->FindComponent("T"));
    ASSERT_EQ(t2->ToolbarControls().Count(), 2);
    EXPECT_EQ(t2->ToolbarControls().Items(0)->Control->GetName(), "Btn2");
    EXPECT_EQ(t2->ToolbarControls().Items(1)->Control->GetName(), "Btn1");
}

}  // namespace
