// The tab control's layout with the fixed-metric text engine. The control's default font (height -11)
// measures 7 pixels per character and 12 per line; "A" is 7 by 12 and the minimum text size is (7, 11).
// Every expected value below is worked out by hand from the layout rules:
//   "Stresses": text 56 x 12, content 2 (image margin, counted without an image) + 56 = 58 by 12;
//   single slant, top tabs: a = 60, b = 14, width 2 * ((14 + 4) div 2) + 60 + 4 = 82, height 18;
//   the next tab starts 82 - 18 div 2 + 1 = 74 further on.
#include <gtest/gtest.h>

#include <memory>

#include "kit/tabs/tab_control.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/test_support/app_harness.h"

namespace {

using namespace kit;
using ui::TRect;

class KitTabGeometry : public ::testing::Test {
protected:
    KitTabGeometry() {
        form = ui::Application().CreateForm<ui::TForm>();
        tc = ui::NewComponent<TQzCustomTabControl>(form);
    }
    void Add(const std::string& caption, int count = 1) {
        for (int i = 0; i < count; ++i) {
            auto tab = std::make_unique<TQzTabData>();
            tab->Caption = caption;
            tc->Tabs().Add(std::move(tab));
        }
        tc->InvalidateLayout();
    }
    void Layout() {
        tc->InvalidateLayout();
        tc->UpdateLayout();
    }
    TRect Rect(int i) const { return tc->Tabs().Items(i)->TabRect; }

    ui::test::AppHarness h;
    ui::TForm* form = nullptr;
    TQzCustomTabControl* tc = nullptr;
};

TEST_F(KitTabGeometry, WithoutTabsTheCardFillsTheControlAndThePagesGetTheFramedArea) {
    Layout();
    EXPECT_EQ(tc->FixedDimension(), 0);
    EXPECT_EQ(tc->TabStripThickness(), 0);
    EXPECT_EQ(tc->CardRect(0), (TRect{0, 0, 299, 99}));
    // (1, 1, W - 3, H - 3): one pixel of frame left and top, frame and two of shadow right and bottom.
    EXPECT_EQ(tc->DisplayRect(), (TRect{1, 1, 297, 97}));
    EXPECT_EQ(tc->TabAtPos(10, 10), -1);
}

TEST_F(KitTabGeometry, OneRowOfSlantedTabsOnTop) {
    Add("Stresses");
    Add("Tensions");
    Layout();
    EXPECT_EQ(tc->TabContentSize(0).cx, 58);
    EXPECT_EQ(tc->TabContentSize(0).cy, 12);
    EXPECT_EQ(tc->FixedDimension(), 18);
    EXPECT_EQ(Rect(0), (TRect{0, 0, 82, 18}));
    EXPECT_EQ(Rect(1), (TRect{74, 0, 156, 18}));
    EXPECT_EQ(tc->TabStripRect(), (TRect{0, 0, 297, 18}));
    EXPECT_EQ(tc->CardRect(0), (TRect{0, 18, 299, 99}));
    EXPECT_EQ(tc->DisplayRect(), (TRect{1, 19, 297, 97}));
    EXPECT_EQ(tc->ScreenTabRect(1), (TRect{74, 0, 156, 18}));
    EXPECT_FALSE(tc->ScrollNeeded());
    EXPECT_EQ(tc->FirstVisibleTab(), 0);
    // The outline from the base corner at the start round to the one at the end.
    std::vector<ui::TPoint> shape{{0, 18}, {0, 2}, {2, 0}, {64, 0}, {82, 18}};
    EXPECT_EQ(tc->TabShapePoints(0), shape);
}

TEST_F(KitTabGeometry, TabSizePerStyleAndTheOverlapOfNeighbours) {
    Add("Stresses");
    Add("Tensions");
    struct Case {
        TQzTabStyle style;
        int width, height, secondLeft;
    };
    // a = 60, b = 14, CutCornerSize 6, TabOverlap -1:
    //   double slant: 2 * 14 + 60 + 4 = 92 by 18, overlap 18: next at 92 - 18 + 1 = 75;
    //   cut corner (horizontal text): 12 + 60 + 6 = 78 by 19, overlap -1: one pixel apart, next at 80;
    //   round corners: 64 by 18 (text minimum "AAA" is 21), overlap -1: next at 66;
    //   back slant as single slant; square corners: overlap 0, next at 65.
    for (Case c : {Case{tsSingleSlant, 82, 18, 74}, Case{tsDoubleSlant, 92, 18, 75}, Case{tsCutCorner, 78, 19, 80},
                   Case{tsRoundCorners, 64, 18, 66}, Case{tsBackSlant, 82, 18, 74}, Case{tsSquareCorners, 64, 18, 65}}) {
        tc->SetTabStyle(c.style);
        Layout();
        SCOPED_TRACE(int(c.style));
        EXPECT_EQ(tc->FixedDimension(), c.height);
        // Round and square corners add 3 to the strip for the enlarged selected tab.
        int y0 = (c.style == tsRoundCorners || c.style == tsSquareCorners) ? 3 : 0;
        EXPECT_EQ(Rect(0), (TRect{0, y0, c.width, y0 + c.height}));
        EXPECT_EQ(Rect(1).left, c.secondLeft);
    }
}

TEST_F(KitTabGeometry, CloseButtonOnActiveTabWidensEveryTab) {
    Add("Stresses");
    Add("Tensions");
    tc->SetShowCloseButtonOnActiveTab(true);
    Layout();
    EXPECT_EQ(Rect(0), (TRect{0, 0, 102, 18}));
    EXPECT_EQ(Rect(1), (TRect{94, 0, 196, 18}));
}

TEST_F(KitTabGeometry, MeasuringLinesAndAccelerators) {
    struct Case {
        const char* text;
        bool horizontal;
        int cx, cy;
    };
    for (Case c : {Case{"", true, 0, 0}, Case{"&File", true, 28, 12}, Case{"&&File", true, 35, 12},
                   Case{"a&b&c", true, 28, 12}, Case{"ab&", true, 21, 12}, Case{"Line1\r\nLine22", true, 42, 24},
                   // Vertical text: each line's extents exchanged, lines side by side.
                   Case{"Line1\r\nLine22", false, 24, 42}}) {
        SCOPED_TRACE(c.text);
        gdi::SIZE s = tc->MeasureText(c.text, c.horizontal);
        EXPECT_EQ(s.cx, c.cx);
        EXPECT_EQ(s.cy, c.cy);
    }
}

TEST_F(KitTabGeometry, ReverseSequenceStartsAtTheFarEnd) {
    Add("Stresses");
    Add("Tensions");
    tc->SetTabSequence(tsReverse);
    Layout();
    // Placed from -0 leftwards: (-82, 0) and (-156, -74); e ends at -148 and everything moves by 148.
    EXPECT_EQ(Rect(0), (TRect{66, 0, 148, 18}));
    EXPECT_EQ(Rect(1), (TRect{-8, 0, 74, 18}));
    // The strip ends at W - 1 (no shadow room in the reverse sequence); the offset is tab 0's right.
    EXPECT_EQ(tc->TabStripRect(), (TRect{0, 0, 299, 18}));
    EXPECT_EQ(tc->ScrollOffset(), 148);
    EXPECT_EQ(tc->ScreenTabRect(0), (TRect{217, 0, 299, 18}));
    EXPECT_EQ(tc->ScreenTabRect(1), (TRect{143, 0, 225, 18}));
}

TEST_F(KitTabGeometry, EachOrientationMapsTheRow) {
    Add("Stresses");
    Add("Tensions");
    // Left and right tabs with horizontal text: 64 wide across the strip, 2 * 32 + 14 + 4 = 82 along it;
    // the next tab starts 82 - 32 + 1 = 51 further on.
    struct Case {
        TQzTabOrientation orientation;
        TRect strip, tab0, tab1, display;
    };
    for (Case c : {Case{toBottom, {0, 81, 299, 99}, {0, 81, 82, 99}, {74, 81, 156, 99}, {1, 1, 299, 81}},
                   // Left tabs in the standard sequence run from the bottom upwards.
                   Case{toLeft, {0, 0, 64, 99}, {0, 17, 64, 99}, {0, -34, 64, 48}, {65, 1, 299, 99}},
                   Case{toRight, {235, 0, 299, 99}, {235, 0, 299, 82}, {235, 51, 299, 133}, {1, 1, 235, 99}}}) {
        tc->SetTabOrientation(c.orientation);
        Layout();
        SCOPED_TRACE(int(c.orientation));
        EXPECT_EQ(tc->TabStripRect(), c.strip);
        EXPECT_EQ(tc->ScreenTabRect(0), c.tab0);
        EXPECT_EQ(tc->ScreenTabRect(1), c.tab1);
        EXPECT_EQ(tc->DisplayRect(), c.display);
    }
}

TEST_F(KitTabGeometry, MultiLineRowsRotateSoTheSelectedRowTouchesTheCard) {
    // "Alpha": content 37, width 2 * 9 + 39 + 4 = 61, step 53. Six tabs need 318 > 297: two rows.
    Add("Alpha", 6);
    tc->SetMultiLine(true);
    Layout();
    EXPECT_EQ(tc->RowCount(), 2);
    // Thickness 18 + 13 = 31; row 0 at y 13, row 1 at y 0; the room is 297 - 5 = 292.
    EXPECT_EQ(tc->TabStripThickness(), 31);
    EXPECT_EQ(Rect(0), (TRect{0, 13, 61, 31}));
    EXPECT_EQ(Rect(4), (TRect{212, 13, 273, 31}));
    EXPECT_EQ(Rect(5), (TRect{0, 0, 61, 18}));
    EXPECT_EQ(tc->Tabs().Items(5)->Row, 1);
    // An outer row moves along by RowIndent; its card is lifted by 18 - 5 and indented by 5.
    EXPECT_EQ(tc->DrawingRect(5), (TRect{5, 0, 66, 18}));
    EXPECT_EQ(tc->CardRect(0), (TRect{0, 31, 294, 99}));
    EXPECT_EQ(tc->CardRect(1), (TRect{5, 18, 299, 86}));

    tc->SetTabIndex(5);
    EXPECT_EQ(tc->Tabs().Items(5)->Row, 0);
    EXPECT_EQ(Rect(5), (TRect{0, 13, 61, 31}));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tc->Tabs().Items(i)->Row, 1) << i;
        EXPECT_EQ(Rect(i).top, 0) << i;
    }
    // A new layout places the rows in index order again and the selection rotates them anew.
    Layout();
    EXPECT_EQ(tc->Tabs().Items(5)->Row, 0);
    EXPECT_EQ(tc->Tabs().Items(0)->Row, 1);
}

TEST_F(KitTabGeometry, ThreeRowsKeepTheirCyclicOrder) {
    // "Alpha" x 12: rows of five (the sixth would end at 326 > 287 on a three-row strip).
    Add("Alpha", 12);
    tc->SetMultiLine(true);
    Layout();
    ASSERT_EQ(tc->RowCount(), 3);
    EXPECT_EQ(tc->Tabs().Items(0)->Row, 0);
    EXPECT_EQ(tc->Tabs().Items(5)->Row, 1);
    EXPECT_EQ(tc->Tabs().Items(10)->Row, 2);
    tc->SetTabIndex(5);
    // Rows r -> (r + 2 - 1 + 1) mod 3: 1 -> 0, 2 -> 1, 0 -> 2.
    EXPECT_EQ(tc->Tabs().Items(5)->Row, 0);
    EXPECT_EQ(tc->Tabs().Items(10)->Row, 1);
    EXPECT_EQ(tc->Tabs().Items(0)->Row, 2);
    // Bands: row 0 at 26, row 1 at 13, row 2 at 0.
    EXPECT_EQ(Rect(5).top, 26);
    EXPECT_EQ(Rect(10).top, 13);
    EXPECT_EQ(Rect(0).top, 0);
}

TEST_F(KitTabGeometry, ATabLongerThanTheRoomStandsAloneOnItsRow) {
    // 40 characters: content 282, width 18 + 284 + 4 = 306, capped at the strip's 297 less 0.
    Add("Alpha");
    Add(std::string(40, 'W'));
    Add("Alpha");
    tc->SetMultiLine(true);
    Layout();
    EXPECT_EQ(tc->Tabs().Items(0)->Row, 0);
    EXPECT_EQ(tc->Tabs().Items(1)->Row, 1);
    EXPECT_EQ(tc->Tabs().Items(2)->Row, 2);
    EXPECT_EQ(tc->RowCount(), 3);
}

TEST_F(KitTabGeometry, AlignTabsStretchesEachRow) {
    Add("Alpha", 6);
    tc->SetMultiLine(true);
    tc->SetAlignTabs(true);
    Layout();
    // Row 0 (tabs 0-4) spans 0..273; free = 297 - 5 - 273 = 19: 3 more each, the first four one more.
    EXPECT_EQ(Rect(0), (TRect{0, 13, 65, 31}));
    EXPECT_EQ(Rect(1), (TRect{57, 13, 122, 31}));
    EXPECT_EQ(Rect(4), (TRect{228, 13, 292, 31}));
    // Row 1 holds tab 5 alone: free = 292 - 61 = 231.
    EXPECT_EQ(Rect(5), (TRect{0, 0, 292, 18}));
}

TEST_F(KitTabGeometry, HitTestingPrefersTheSelectedTabInAnOverlap) {
    Add("Stresses");
    Add("Tensions");
    Layout();
    // (77, 15) lies under tab 0's slanted edge (x = 64 + y) and inside tab 1.
    EXPECT_EQ(tc->TabAtPos(77, 15), 0);
    tc->SetTabIndex(1);
    EXPECT_EQ(tc->TabAtPos(77, 15), 1);
    EXPECT_EQ(tc->TabAtPos(30, 10), 0);
    // Above tab 0's slant and beyond every tab: no tab.
    EXPECT_EQ(tc->TabAtPos(70, 1), -1);
    EXPECT_EQ(tc->TabAtPos(200, 10), -1);
    EXPECT_EQ(tc->TabAtPos(30, 50), -1);
}

TEST_F(KitTabGeometry, RegionCacheCapacity) {
    Add("Stresses");
    Add("Tensions");
    Layout();
    tc->TabAtPos(30, 10);
    tc->TabAtPos(100, 10);
    // Capacity 1: one region kept at a time.
    EXPECT_EQ(tc->RegionCacheCount(), 1);
    tc->SetRegionCacheCapacity(-1);
    tc->TabAtPos(30, 10);
    tc->TabAtPos(100, 10);
    EXPECT_EQ(tc->RegionCacheCount(), 2);
    for (int bad : {0, -2}) {
        try {
            tc->SetRegionCacheCapacity(bad);
            ADD_FAILURE() << bad;
        } catch (const EQzTabControlError& e) {
            EXPECT_STREQ(e.what(), "Capacity must be -1 (to cache all regions) or > 0");
        }
    }
    Layout();
    EXPECT_EQ(tc->RegionCacheCount(), 0);
}

TEST_F(KitTabGeometry, ScrollingKeepsTheSelectedTabFullyVisible) {
    Add("Stresses", 10);
    Layout();
    // The last tab ends at 9 * 74 + 82 = 748 > 297. Buttons: "A" is 12 high, + 4 = 16; a tab is fully
    // visible within 297 - 32 = 265 of the offset.
    ASSERT_TRUE(tc->ScrollNeeded());
    EXPECT_EQ(tc->ButtonAlongSize(), 16);
    EXPECT_EQ(tc->FirstVisibleTab(), 0);
    EXPECT_TRUE(tc->TabFullyVisible(2));   // 148..230
    EXPECT_FALSE(tc->TabFullyVisible(3));  // 222..304
    tc->ScrollTabs(true);
    EXPECT_EQ(tc->FirstVisibleTab(), 1);
    EXPECT_EQ(tc->ScreenTabRect(1).left, 0);
    // Tab 5 (370..452) becomes fully visible from tab 3 (offset 222, 452 - 222 = 230).
    tc->SetTabIndex(5);
    EXPECT_EQ(tc->FirstVisibleTab(), 3);
    tc->SetTabIndex(0);
    EXPECT_EQ(tc->FirstVisibleTab(), 0);
    tc->ScrollTabs(false);
    EXPECT_EQ(tc->FirstVisibleTab(), 0);
}

TEST_F(KitTabGeometry, InvisibleTabsTakeNoPlace) {
    Add("Stresses", 3);
    tc->Tabs().Items(1)->Visible = false;
    Layout();
    EXPECT_EQ(Rect(2), (TRect{74, 0, 156, 18}));
    tc->Tabs().Items(0)->Visible = false;
    tc->Tabs().Items(2)->Visible = false;
    Layout();
    EXPECT_EQ(tc->FixedDimension(), 0);
    EXPECT_EQ(tc->FirstVisibleTab(), -1);
    EXPECT_EQ(tc->TabAtPos(10, 5), -1);
}

}  // namespace
