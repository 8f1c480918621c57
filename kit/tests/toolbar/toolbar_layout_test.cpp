// The toolbar's layout arithmetic with plain numbers: the worked cases of the toolbar's description,
// computed by hand.
#include "kit/toolbar/toolbar_layout.h"

#include <gtest/gtest.h>

namespace {

using kit::LayoutToolbar;
using kit::ToolbarLayoutInput;
using kit::ToolbarLayoutItem;

ToolbarLayoutInput Defaults(int width, int count, int w = 25, int h = 22) {
    ToolbarLayoutInput in;
    in.width = width;
    for (int i = 0; i < count; ++i) in.items.push_back(ToolbarLayoutItem{true, true, false, 0, 0, w, h});
    return in;
}

TEST(KitToolbarLayout, ThreeControlsInOneRowSizeTheToolbar) {
    auto out = LayoutToolbar(Defaults(200, 3));
    ASSERT_EQ(out.bounds.size(), 3u);
    const int xs[] = {4, 29, 54};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(out.bounds[i]);
        EXPECT_EQ(out.bounds[i]->left, xs[i]);
        EXPECT_EQ(out.bounds[i]->top, 3);  // 2 + 25 div 2 - 22 div 2
        EXPECT_EQ(out.bounds[i]->Width(), 25);
    }
    EXPECT_EQ(out.newHeight, 29);  // 25 x 1 + 2 x 2
    EXPECT_FALSE(out.newWidth);
    EXPECT_FALSE(out.showChevron);  // wrapping toolbars never test for the chevron
}

TEST(KitToolbarLayout, WrappingFillsRowsByListIndex) {
    auto out = LayoutToolbar(Defaults(80, 5, 25, 25));
    const int xs[] = {4, 29, 4, 29, 4};
    const int ys[] = {2, 2, 27, 27, 52};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(out.bounds[i]->left, xs[i]) << i;
        EXPECT_EQ(out.bounds[i]->top, ys[i]) << i;
    }
    EXPECT_EQ(out.rows, 3);
    EXPECT_EQ(out.newHeight, 79);  // 25 x 3 + 4
}

TEST(KitToolbarLayout, ChevronTestUsesTheLastItemsPresentBounds) {
    auto in = Defaults(60, 3, 25, 25);
    in.wrapControls = false;
    // Before any layout the controls sit at 0: nothing passes the margin.
    auto first = LayoutToolbar(in);
    ASSERT_TRUE(first.showChevron);
    EXPECT_FALSE(*first.showChevron);
    EXPECT_EQ(first.bounds[2]->left, 54);  // no wrapping: the third ends at 79
    for (std::size_t i = 0; i < 3; ++i) in.items[i].left = first.bounds[i]->left;
    auto second = LayoutToolbar(in);
    EXPECT_TRUE(*second.showChevron);  // 79 > 60 - 4
    // The last listed control counts even when hidden.
    in.items[2].visible = false;
    EXPECT_TRUE(*LayoutToolbar(in).showChevron);
}

TEST(KitToolbarLayout, RightToLeftControlMirrorsItsPosition) {
    ToolbarLayoutInput in;
    in.width = 200;
    in.items.push_back(ToolbarLayoutItem{true, true, true, 0, 0, 25, 22});
    EXPECT_EQ(LayoutToolbar(in).bounds[0]->left, 171);  // 200 - 25 - 4
}

TEST(KitToolbarLayout, VerticalToolbarAlignedLeftTakesItsColumnsWidth) {
    ToolbarLayoutInput in = Defaults(32, 1, 25, 25);
    in.orientation = kit::orVertical;
    in.align = ui::alLeft;
    in.height = 200;
    auto one = LayoutToolbar(in);
    EXPECT_EQ(one.newWidth, 29);  // 25 + 2 + 2
    EXPECT_EQ(one.bounds[0]->left, 4);   // 0 + 4 + 12 - 12
    EXPECT_EQ(one.bounds[0]->top, 4);
    // Three 25-high controls in a 60-high toolbar: the second would end at 54 > 56? no; the third wraps.
    in = Defaults(32, 3, 25, 25);
    in.orientation = kit::orVertical;
    in.align = ui::alLeft;
    in.height = 60;
    auto two = LayoutToolbar(in);
    EXPECT_EQ(two.rows, 2);
    EXPECT_EQ(two.newWidth, 54);  // 25 x 2 + 2 + 2
    EXPECT_EQ(two.bounds[2]->left, 29);
    EXPECT_EQ(two.bounds[2]->top, 4);
    // Aligned to the top, the height follows the furthest position instead.
    in.align = ui::alTop;
    auto top = LayoutToolbar(in);
    EXPECT_FALSE(top.newWidth);
    EXPECT_EQ(top.newHeight, 4 + 54);
}

TEST(KitToolbarLayout, SizeRulesByAlignment) {
    struct Case {
        ui::TAlign align;
        bool autoResize;
        int count;
        int width, height;  // -1: unchanged
    } cases[] = {
        {ui::alLeft, true, 2, 4 + 54, -1},
        {ui::alRight, true, 0, -1, -1},  // Max 0: no size
        {ui::alBottom, true, 0, -1, 29}, // rows start at 1 even when empty
        {ui::alNone, true, 1, -1, 29},
        {ui::alClient, true, 2, -1, -1},
        {ui::alTop, false, 2, -1, -1},
    };
    for (const Case& c : cases) {
        auto in = Defaults(300, c.count);
        in.align = c.align;
        in.autoResize = c.autoResize;
        auto out = LayoutToolbar(in);
        EXPECT_EQ(out.newWidth.value_or(-1), c.width) << c.align;
        EXPECT_EQ(out.newHeight.value_or(-1), c.height) << c.align;
    }
}

TEST(KitToolbarLayout, HiddenAndControllessItemsAreSkippedButTheIndexStillWraps) {
    auto in = Defaults(60, 3, 25, 25);
    in.items[0].visible = false;
    in.items[1].hasControl = false;
    auto out = LayoutToolbar(in);
    EXPECT_FALSE(out.bounds[0]);
    EXPECT_FALSE(out.bounds[1]);
    EXPECT_EQ(out.bounds[2]->left, 4);
    EXPECT_EQ(out.rows, 1);
    // A first visible item at index 1 is subject to the wrap test: 56 < 4 + 60 wraps it to row 2.
    in = Defaults(60, 2, 60, 25);
    in.items[0].visible = false;
    out = LayoutToolbar(in);
    EXPECT_EQ(out.rows, 2);
    EXPECT_EQ(out.bounds[1]->top, 27);
}

}  // namespace
