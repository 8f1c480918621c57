// The tab control's behaviour and looks on NullHost with the fixed-metric text engine (7 pixels per
// character, 12 per line): selection with its veto, the keyboard asking the veto for every candidate,
// clicks, accelerators, hot tracking with its 60 ms poll and tab hints; pixels of the card frame, its
// shadow, the gap under the selected tab and the accelerator underline at places worked out by hand;
// and snapshots of a page control in each orientation for review.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kit/graphics/colors.h"
#include "kit/kit.h"
#include "kit/tabs/page_control.h"
#include "kit/tests/tabs/tab_snapshot.h"
#include "platform/gdi/colors.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/test_support/app_harness.h"

namespace {

using namespace kit;
using namespace ui::win;
using ui::TRect;
using Log = std::vector<std::string>;

class Recorder : public ui::TObject {
public:
    void Changing(ui::TObject*, int newIndex, bool& allow) {
        log.push_back("Changing " + std::to_string(newIndex));
        for (int v : veto)
            if (v == newIndex) allow = false;
    }
    void Change(ui::TObject*) { log.push_back("Change"); }
    void PageChange(ui::TObject*) { log.push_back("PageChange"); }
    void TabClick(ui::TObject*) { log.push_back("TabClick"); }
    void Scrolled(ui::TObject*) { log.push_back("Scrolled"); }
    void Close(ui::TObject*, bool& allow) {
        log.push_back("Close");
        allow = true;
    }
    Log log;
    std::vector<int> veto;
};

// Each channel of `under` darkened toward black by strength/255, rounded (the soft shadow's rule).
gdi::COLORREF Darkened(gdi::COLORREF under, int strength) {
    float f = float(strength) / 255.0f;
    auto ch = [&](int v) { return int(std::lround(float(v) * (1.0f - f))); };
    return gdi::RGB(ch(gdi::GetRValue(under)), ch(gdi::GetGValue(under)), ch(gdi::GetBValue(under)));
}

class KitTabControl : public ::testing::Test {
protected:
    KitTabControl() {
        RegisterKitClasses();
        form = ui::Application().CreateForm<ui::TForm>();
        form->SetBorderStyle(ui::bsNone);
        form->SetBounds(0, 0, 340, 140);
        tc = ui::NewComponent<TQzCustomTabControl>(form);
        tc->SetParent(form);
        tc->SetBounds(10, 10, 300, 100);
        tc->OnChanging = TQzTabChangingEvent::Of(&r, &Recorder::Changing);
        tc->OnChange = ui::TNotifyEvent::Of(&r, &Recorder::Change);
        tc->OnPageChange = ui::TNotifyEvent::Of(&r, &Recorder::PageChange);
        tc->OnTabClick = ui::TNotifyEvent::Of(&r, &Recorder::TabClick);
    }
    void Add(const std::string& caption, bool enabled = true, const std::string& hint = "") {
        auto tab = std::make_unique<TQzTabData>();
        tab->Caption = caption;
        tab->Enabled = enabled;
        tab->Hint = hint;
        tc->Tabs().Add(std::move(tab));
        tc->InvalidateLayout();
    }
    void Show() {
        form->Show();
        h.Drain();
    }
    void Key(int vk, ui::test::Modifiers mods = {}) {
        h.Key(vk, mods);
        h.Drain();
    }
    gdi::COLORREF Pixel(int x, int y) { return h.Pixel(tc->Handle(), x, y); }
    static gdi::COLORREF C(gdi::TColor c) { return gdi::ColorToRGB(c); }

    ui::test::AppHarness h;
    ui::TForm* form = nullptr;
    TQzCustomTabControl* tc = nullptr;
    Recorder r;
};

// ---- selection ---------------------------------------------------------------------------------------

TEST_F(KitTabControl, SelectionAsksTheVetoAndOutOfRangeMeansNoTab) {
    Add("Alpha");
    Add("Beta");
    Add("Gamma");
    Show();
    tc->SetTabIndex(0);
    EXPECT_EQ(r.log, (Log{"Changing 0", "Change", "PageChange"}));
    r.log.clear();
    r.veto = {1};
    tc->SetTabIndex(1);
    EXPECT_EQ(r.log, (Log{"Changing 1"}));
    EXPECT_EQ(tc->GetTabIndex(), 0);
    // The selected tab again: no event at all.
    r.log.clear();
    tc->SetTabIndex(0);
    EXPECT_TRUE(r.log.empty());
    for (int bad : {3, -5}) {
        tc->SetTabIndex(bad);
        EXPECT_EQ(tc->GetTabIndex(), -1);
    }
    EXPECT_TRUE(r.log.empty());
    // A disabled tab cannot be selected, and is not even asked about.
    tc->Tabs().Items(2)->Enabled = false;
    tc->SetTabIndex(2);
    EXPECT_EQ(tc->GetTabIndex(), -1);
    EXPECT_TRUE(r.log.empty());
}

TEST_F(KitTabControl, KeyboardStepsOverDisabledTabsAndWraps) {
    Add("Alpha");
    Add("Beta", false);
    Add("Gamma");
    Show();
    tc->SetTabIndex(0);
    tc->SetFocus();
    r.log.clear();
    Key(VK_RIGHT);
    EXPECT_EQ(r.log, (Log{"Changing 2", "Change", "PageChange", "TabClick"}));
    EXPECT_EQ(tc->GetTabIndex(), 2);
    r.log.clear();
    Key(VK_DOWN);
    EXPECT_EQ(tc->GetTabIndex(), 0);
    EXPECT_EQ(r.log, (Log{"Changing 0", "Change", "PageChange", "TabClick"}));
    Key(VK_LEFT);
    EXPECT_EQ(tc->GetTabIndex(), 2);
}

TEST_F(KitTabControl, KeyboardAsksTheVetoForEveryCandidate) {
    for (const char* c : {"Alpha", "Beta", "Gamma", "Delta"}) Add(c);
    Show();
    tc->SetTabIndex(0);
    tc->SetFocus();
    r.log.clear();
    r.veto = {1, 2};
    Key(VK_RIGHT);
    EXPECT_EQ(r.log, (Log{"Changing 1", "Changing 2", "Changing 3", "Change", "PageChange", "TabClick"}));
    EXPECT_EQ(tc->GetTabIndex(), 3);
    // Home starts at tab 0 going forward; End at the last tab going backward, stopping at the selection.
    r.log.clear();
    Key(VK_HOME);
    EXPECT_EQ(r.log, (Log{"Changing 0", "Change", "PageChange", "TabClick"}));
    r.log.clear();
    r.veto = {0, 1, 2, 3};
    tc->SetTabIndex(0);
    Key(VK_END);
    EXPECT_EQ(r.log, (Log{"Changing 3", "Changing 2", "Changing 1"}));
    EXPECT_EQ(tc->GetTabIndex(), 0);
}

TEST_F(KitTabControl, ArrowsFollowTheOrientation) {
    Add("Alpha");
    Add("Beta");
    Add("Gamma");
    tc->SetTabOrientation(toLeft);
    Show();
    tc->SetTabIndex(1);
    tc->SetFocus();
    // Left tabs in the standard sequence run bottom-up: Up and Left go to the next tab.
    Key(VK_UP);
    EXPECT_EQ(tc->GetTabIndex(), 2);
    Key(VK_RIGHT);
    EXPECT_EQ(tc->GetTabIndex(), 1);
    // Home starts at the last tab there.
    Key(VK_HOME);
    EXPECT_EQ(tc->GetTabIndex(), 2);
    tc->SetTabOrientation(toTop);
    tc->SetTabSequence(tsReverse);
    h.Drain();
    Key(VK_LEFT);
    EXPECT_EQ(tc->GetTabIndex(), 0);
}

TEST_F(KitTabControl, ClicksSelectAndTheSelectedTabOnlyTakesTheFocus) {
    Add("Stresses");
    Add("Tensions");
    Add("Climate", false);
    Show();
    // Tab 1 spans 74..156 of the strip (rows 0..17); tab 2 (disabled) 148..230.
    h.Click(tc->Handle(), 110, 9);
    h.Drain();
    EXPECT_EQ(r.log, (Log{"Changing 1", "Change", "PageChange", "TabClick"}));
    r.log.clear();
    h.Click(tc->Handle(), 110, 9);
    h.Drain();
    EXPECT_EQ(r.log, (Log{"TabClick"}));
    EXPECT_TRUE(tc->Focused());
    r.log.clear();
    h.Click(tc->Handle(), 200, 9);
    h.Drain();
    EXPECT_TRUE(r.log.empty());
    EXPECT_EQ(tc->GetTabIndex(), 1);
}

TEST_F(KitTabControl, AcceleratorsSelectEnabledTabs) {
    Add("&Stresses");
    Add("&Tensions");
    Add("&&Climate");
    Add("&Wind", false);
    Show();
    tc->SetTabIndex(0);
    r.log.clear();
    Key('T', {ui::test::ssAlt});
    EXPECT_EQ(tc->GetTabIndex(), 1);
    EXPECT_EQ(r.log, (Log{"Changing 1", "Change", "PageChange", "TabClick"}));
    // "&&" is a literal ampersand, and a disabled tab does not answer.
    Key('C', {ui::test::ssAlt});
    Key('W', {ui::test::ssAlt});
    EXPECT_EQ(tc->GetTabIndex(), 1);
}

TEST_F(KitTabControl, HotTrackingFollowsTheMouseAndThePollNoticesItLeaving) {
    Add("Stresses", true, "tab one");
    Add("Tensions", true, "tab two");
    tc->SetHint("own");
    tc->SetTabHints(true);
    Show();
    h.Move(tc->Handle(), 110, 9);
    h.Drain();
    EXPECT_EQ(tc->HotTab(), 1);
    EXPECT_TRUE(tc->HotTrackTimerRunning());
    EXPECT_EQ(tc->GetHint(), "tab two");
    // The bare strip shows no hint; the card the control's own.
    h.Move(tc->Handle(), 250, 9);
    h.Drain();
    EXPECT_EQ(tc->HotTab(), -1);
    EXPECT_FALSE(tc->HotTrackTimerRunning());
    EXPECT_EQ(tc->GetHint(), "");
    h.Move(tc->Handle(), 150, 60);
    h.Drain();
    EXPECT_EQ(tc->GetHint(), "own");
    // Leaving straight onto the form: only the 60 ms poll sees it.
    h.Move(tc->Handle(), 30, 9);
    h.Drain();
    EXPECT_EQ(tc->HotTab(), 0);
    h.Move(form->Handle(), 5, 5);
    h.Drain();
    EXPECT_EQ(tc->HotTab(), 0);
    h.Advance(60);
    EXPECT_EQ(tc->HotTab(), -1);
    EXPECT_FALSE(tc->HotTrackTimerRunning());
}

TEST_F(KitTabControl, LoadedSelectsTheFirstTabWithoutEvents) {
    Add("Alpha");
    Add("Beta");
    tc->Loaded();
    EXPECT_EQ(tc->GetTabIndex(), 0);
    EXPECT_TRUE(r.log.empty());
}

// ---- the strip's buttons --------------------------------------------------------------------------------

TEST_F(KitTabControl, HoldingAScrollerHalfRepeatsAfter400ThenEvery100) {
    for (int i = 0; i < 10; ++i) Add("Stresses");
    tc->OnScrolledTabs = ui::TNotifyEvent::Of(&r, &Recorder::Scrolled);
    Show();
    TQzTabScroller* s = tc->Scroller();
    ASSERT_NE(s, nullptr);
    // At the far end of the strip (297, less 1 for the shadow): 2 * 16 - 1 = 31 by 16 (the height of
    // "A" + 4), its bottom 2 above the strip's.
    EXPECT_EQ(s->BoundsRect(), (TRect{265, 0, 296, 16}));
    EXPECT_FALSE(tc->ScrollHalfEnabled(0));
    EXPECT_TRUE(tc->ScrollHalfEnabled(1));
    ui::HWND hs = s->Handle();
    h.Press(hs, 25, 8);
    h.Drain();
    h.Advance(399);
    EXPECT_EQ(tc->FirstVisibleTab(), 0);
    h.Advance(1);
    EXPECT_EQ(tc->FirstVisibleTab(), 1);
    h.Advance(100);
    EXPECT_EQ(tc->FirstVisibleTab(), 2);
    h.Advance(250);
    EXPECT_EQ(tc->FirstVisibleTab(), 4);
    // Once more on the release inside.
    h.Release(hs, 25, 8);
    h.Drain();
    EXPECT_EQ(tc->FirstVisibleTab(), 5);
    EXPECT_EQ(r.log.size(), 5u);
    // Moved off the half, it stops, and a release outside adds nothing.
    h.Press(hs, 25, 8);
    h.Drain();
    h.Move(hs, 3, 8);
    h.Drain();
    h.Advance(500);
    h.Release(hs, 3, 8);
    h.Drain();
    EXPECT_EQ(tc->FirstVisibleTab(), 5);
    // The other half scrolls back.
    h.Click(hs, 3, 8);
    h.Drain();
    EXPECT_EQ(tc->FirstVisibleTab(), 4);
    EXPECT_TRUE(tc->ScrollHalfEnabled(0));
}

TEST_F(KitTabControl, TheCloseButtonsCloseOnlyWithAHandlerThatAllowsIt) {
    for (int i = 0; i < 10; ++i) Add("Stresses");
    tc->SetShowCloseButton(true);
    Show();
    ASSERT_NE(tc->CloseButton(), nullptr);
    // The close button at the very end (16 by 16), the scroller 16 + 2 further in.
    EXPECT_EQ(tc->CloseButton()->BoundsRect(), (TRect{280, 0, 296, 16}));
    EXPECT_EQ(tc->Scroller()->BoundsRect(), (TRect{247, 0, 278, 16}));
    tc->SetTabIndex(1);
    h.Click(tc->CloseButton()->Handle(), 8, 8);
    h.Drain();
    tc->OnClose = TQzTabCloseEvent::Of(&r, &Recorder::Close);
    r.log.clear();
    h.Click(tc->CloseButton()->Handle(), 8, 8);
    h.Drain();
    EXPECT_EQ(r.log, (Log{"Close"}));
    kit::tabs::test::WriteSnapshot(h.Snapshot(form->Handle()), "tab_control_scroller_and_close");
}

TEST_F(KitTabControl, TheActiveTabCloseButtonSitsOnTheSelectedTab) {
    Add("Stresses");
    Add("Tensions");
    tc->SetShowCloseButtonOnActiveTab(true);
    tc->OnClose = TQzTabCloseEvent::Of(&r, &Recorder::Close);
    Show();
    TQzActiveTabCloseButton* b = tc->ActiveTabCloseButton();
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->GetVisible());
    tc->SetTabIndex(1);
    h.Drain();
    EXPECT_TRUE(b->GetVisible());
    // Tab 1 is 94..196 (each tab 20 wider); its content rectangle (94 + 1 + 3, 0 + 1 + 2, 196 - 1 - 20 + 3,
    // 18 - 1) less one for the focus frame is (99, 4, 177, 16): 12 high, so the small 10 by 9 button at
    // its right end, top 4 + 6 - 6 + 2 = 6.
    EXPECT_EQ(b->BoundsRect(), (TRect{167, 6, 177, 15}));
    r.log.clear();
    h.Click(tc->Handle(), 171, 10);
    h.Drain();
    EXPECT_EQ(r.log, (Log{"Close"}));
}

TEST_F(KitTabControl, TheTabMenuListsTheVisibleTabsSortedWithoutRepeats) {
    for (const char* c : {"B", "A", "A", "C", "D"}) Add(c);
    tc->Tabs().Items(4)->Visible = false;
    tc->SetShowMenuButton(true);
    Show();
    tc->SetTabIndex(3);
    h.Drain();
    ASSERT_NE(tc->MenuButton(), nullptr);
    EXPECT_EQ(tc->MenuButton()->BoundsRect(), (TRect{280, 0, 296, 16}));
    h.Menus().Choose("A");
    h.Click(tc->MenuButton()->Handle(), 8, 8);
    h.Drain();
    ASSERT_EQ(h.Menus().Menus().size(), 1u);
    const ui::MenuModel& model = h.Menus().Menus()[0].model;
    ASSERT_EQ(model.items.size(), 3u);
    EXPECT_EQ(model.items[0].caption, "A");
    EXPECT_EQ(model.items[1].caption, "B");
    EXPECT_EQ(model.items[2].caption, "C");
    EXPECT_TRUE(model.items[2].checked);
    EXPECT_FALSE(model.items[0].checked);
    // Right-aligned under the button, at its bottom-right corner.
    EXPECT_EQ(model.align, ui::MenuAlign::Right);
    EXPECT_EQ(h.Menus().Menus()[0].at, tc->MenuButton()->ClientToScreen({15, 16}));
    // The first "A" is tab 1.
    EXPECT_EQ(tc->GetTabIndex(), 1);
}

// ---- pixels ----------------------------------------------------------------------------------------------

TEST_F(KitTabControl, WithoutTabsTheCardHasItsFrameAndShadow) {
    Show();
    const int W = 300, H = 100;
    gdi::COLORREF frame = C(gdi::clBtnShadow), parent = C(form->GetColor());
    EXPECT_EQ(Pixel(0, 50), frame);
    EXPECT_EQ(Pixel(150, 0), frame);
    EXPECT_EQ(Pixel(W - 3, 50), frame);
    EXPECT_EQ(Pixel(150, H - 3), frame);
    EXPECT_EQ(Pixel(150, 50), C(tc->GetColor()));
    for (int y : {1, 50, H - 3}) {
        EXPECT_EQ(Pixel(W - 2, y), Darkened(parent, 30)) << y;
        EXPECT_EQ(Pixel(W - 1, y), Darkened(parent, 15)) << y;
    }
    for (int x : {1, 150, W - 3}) {
        EXPECT_EQ(Pixel(x, H - 2), Darkened(parent, 30)) << x;
        EXPECT_EQ(Pixel(x, H - 1), Darkened(parent, 15)) << x;
    }
}

TEST_F(KitTabControl, TheCardLineBreaksUnderTheSelectedTab) {
    Add("Stresses");
    Add("Tensions");
    Show();
    tc->SetTabIndex(1);
    h.Drain();
    // The card's top edge is row 18; tab 1's base runs from x 74 to 156: the line stops after 74 and
    // starts again at 156.
    gdi::COLORREF frame = C(gdi::clBtnShadow), card = C(tc->GetColor());
    EXPECT_EQ(Pixel(40, 18), frame);
    EXPECT_EQ(Pixel(74, 18), frame);
    EXPECT_EQ(Pixel(75, 18), card);
    EXPECT_EQ(Pixel(120, 18), card);
    EXPECT_EQ(Pixel(155, 18), card);
    EXPECT_EQ(Pixel(156, 18), frame);
    EXPECT_EQ(Pixel(200, 18), frame);
    // The selected tab is filled with the control's colour; its left edge is in the frame colour.
    EXPECT_EQ(Pixel(74, 10), frame);
    EXPECT_EQ(Pixel(100, 2), card);
}

TEST_F(KitTabControl, TabBarsMarkTheSelectedAndTheHotTab) {
    Add("Stresses");
    Add("Tensions");
    Add("Climate");
    tc->SetHotTrackStyle(htsTabBar);
    Show();
    tc->SetTabIndex(1);
    h.Drain();
    // The bar: the tab's rectangle inflated by one, its outer 6 rows, filled without pen (one pixel less
    // to the right and bottom) and clipped to the tab: rows 0..3 of tab 1 (74..156), under the outline's
    // top line in row 0.
    EXPECT_EQ(Pixel(100, 0), C(gdi::clBtnShadow));
    EXPECT_EQ(Pixel(100, 1), C(gdi::clHighlight));
    EXPECT_EQ(Pixel(100, 3), C(gdi::clHighlight));
    EXPECT_NE(Pixel(100, 4), C(gdi::clHighlight));
    EXPECT_NE(Pixel(30, 2), C(gdi::clHighlight));
    // The hot tab (tab 2, 148..230, here 158..230 beside the selected one) gets the darkened tab colour.
    h.Move(tc->Handle(), 200, 9);
    h.Drain();
    EXPECT_EQ(tc->HotTab(), 2);
    EXPECT_EQ(Pixel(200, 1), C(DarkenColor(gdi::clBtnFace, 40)));
    EXPECT_NE(Pixel(200, 6), C(DarkenColor(gdi::clBtnFace, 40)));
}

TEST_F(KitTabControl, OnlyTheFirstAmpersandOfALineUnderlines) {
    // One tab, not selected: "ab&c" (from "a&b&c") is 28 wide in the 30 of the text area (5..35), so the
    // text starts at x 6, row 4; "a" 6..12, "b" 13..19, "&" 20..26, "c" 27..33. The underline lies below
    // the baseline (row 13) under the accelerator only.
    Add("a&b&c");
    Show();
    auto underlined = [&](int x) {
        for (int y = 13; y <= 16; ++y)
            if (Pixel(x, y) == C(gdi::clBtnText)) return true;
        return false;
    };
    EXPECT_FALSE(underlined(8));
    EXPECT_TRUE(underlined(15));
    EXPECT_FALSE(underlined(22));
    EXPECT_FALSE(underlined(29));
    // A doubled ampersand shows one and underlines nothing: "&File" from 6, 35 wide in 37.
    tc->Tabs().Items(0)->Caption = "&&File";
    tc->InvalidateLayout();
    h.Drain();
    for (int x : {9, 16, 23, 30, 37}) EXPECT_FALSE(underlined(x)) << x;
    // The glyphs themselves are there.
    EXPECT_EQ(Pixel(9, 8), C(gdi::clBtnText));
}

// ---- snapshots for review ----------------------------------------------------------------------------------

TEST_F(KitTabControl, SnapshotsOfEachOrientation) {
    struct Case {
        TQzTabOrientation orientation;
        const char* name;
    };
    for (Case c : {Case{toTop, "page_control_top"}, Case{toBottom, "page_control_bottom"},
                   Case{toLeft, "page_control_left"}, Case{toRight, "page_control_right"}}) {
        auto* f = ui::Application().CreateForm<ui::TForm>();
        f->SetBorderStyle(ui::bsNone);
        f->SetBounds(0, 0, 320, 276);
        auto* pc = ui::NewComponent<TQzPageControl>(f);
        pc->SetParent(f);
        // Tall enough for the three vertical tabs (82 + 2 * 73 along the strip) not to scroll.
        pc->SetBounds(8, 8, 300, 260);
        pc->SetTabOrientation(c.orientation);
        if (c.orientation == toLeft || c.orientation == toRight)
            pc->SetTextOrientation(TQzTabTextOrientation::orVertical);
        for (const char* caption : {"&Stresses", "Tensions", "Climate"}) {
            auto* sheet = ui::NewComponent<TQzTabSheet>(f);
            sheet->SetCaption(caption);
            sheet->SetPageControl(pc);
        }
        f->Show();
        pc->SetActivePageIndex(1);
        h.Drain();
        EXPECT_EQ(pc->GetTabIndex(), 1);
        auto file = kit::tabs::test::WriteSnapshot(h.Snapshot(f->Handle()), c.name);
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    }
}

}  // namespace
