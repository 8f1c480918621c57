// Pixels of the push button at the places its description fixes, with colours worked out by hand (the
// kit's colour functions are pinned by their own tests), and the reviewed snapshots of each look.
// The fixed-metric font draws a glyph as a box one pixel narrower than its advance of 7, from the cell
// top down to the baseline, in cells 12 high.
#include <gtest/gtest.h>

#include "kit/buttons/button.h"
#include "kit/graphics/colors.h"
#include "kit/kit.h"
#include "kit/tests/buttons/button_test_util.h"
#include "platform/gdi/colors.h"
#include "platform/ui/stdctrls/extctrls.h"

namespace {

using namespace ui;
using namespace ui::win;
using kit::TQzButton;

class KitButtonPaint : public ::testing::Test {
protected:
    KitButtonPaint() { kit::RegisterKitClasses(); }
    TQzButton* Make(const std::string& caption, int left = 10, int top = 10) {
        auto* b = NewComponent<TQzButton>(form);
        b->SetParent(form);
        b->SetBounds(left, top, 75, 25);
        b->SetCaption(caption);
        h.Drain();
        return b;
    }
    gdi::COLORREF P(TWinControl* c, int x, int y) {
        h.Drain();
        return h.Pixel(c->Handle(), x, y);
    }
    static gdi::COLORREF C(gdi::TColor c) { return gdi::ColorToRGB(c); }

    test::AppHarness h;
    TForm* form = kit::test::ShownForm(h);
};

TEST_F(KitButtonPaint, TheFocusedClassicButtonHasAWindowFrameOutlineAndAFocusRectangle) {
    TQzButton* b = Make("");
    TQzButton* other = Make("", 100);
    EXPECT_NE(P(b, 0, 0), C(gdi::clWindowFrame));
    b->SetFocus();
    EXPECT_EQ(P(b, 0, 0), C(gdi::clWindowFrame));
    EXPECT_EQ(P(b, 74, 24), C(gdi::clWindowFrame));
    EXPECT_NE(P(b, 1, 1), C(gdi::clWindowFrame));
    // The dotted focus rectangle: client deflated by 4, every other pixel set.
    gdi::COLORREF face = P(b, 10, 12);
    EXPECT_EQ(face, C(gdi::clBtnFace));
    int differing = 0;
    for (int x = 4; x < 71; ++x) differing += P(b, x, 4) != face;
    EXPECT_GE(differing, 30);
    EXPECT_EQ(P(b, 10, 3), face);
    // The other button is not the active one: no outline.
    EXPECT_NE(P(other, 0, 0), C(gdi::clWindowFrame));
}

TEST_F(KitButtonPaint, AGroupedDownButtonShowsTheCheckeredPattern) {
    TQzButton* b = Make("");
    b->SetColor(gdi::clWhite);
    b->SetGroupIndex(1);
    b->SetDown(true);
    // Row and column of equal parity: clSilver; the others the colour.
    EXPECT_EQ(P(b, 10, 10), C(gdi::clSilver));
    EXPECT_EQ(P(b, 11, 11), C(gdi::clSilver));
    EXPECT_EQ(P(b, 10, 11), C(gdi::clWhite));
    EXPECT_EQ(P(b, 11, 10), C(gdi::clWhite));
    // On a silver face the dots are grey.
    b->SetColor(gdi::clSilver);
    EXPECT_EQ(P(b, 12, 12), C(gdi::clGray));
    EXPECT_EQ(P(b, 12, 13), C(gdi::clSilver));
    b->SetShowDownPattern(false);
    EXPECT_EQ(P(b, 12, 12), C(gdi::clSilver));
}

TEST_F(KitButtonPaint, ADisabledCaptionIsGrayTextOrDarkShadowOnAGreyFace) {
    // "W" centred: caption rectangle (5, 5, 70, 20), one line of 12 from (5 + 20 - 12) / 2 = 6, the glyph
    // box from x = 5 + (65 - 7) / 2 = 34 to 39.
    TQzButton* b = Make("W");
    EXPECT_EQ(P(b, 35, 9), C(gdi::clWindowText));
    EXPECT_EQ(P(b, 33, 9), C(gdi::clBtnFace));
    b->SetEnabled(false);
    EXPECT_EQ(P(b, 35, 9), C(gdi::clGrayText));
    // clGray is indistinct from clGrayText: the caption goes dark.
    ASSERT_TRUE(kit::ColorsIndistinct(gdi::clGray, gdi::clGrayText));
    b->SetColor(gdi::clGray);
    EXPECT_EQ(P(b, 35, 9), C(gdi::cl3DDkShadow));
}

TEST_F(KitButtonPaint, TheShadowOfARightAlignedCaptionOnlyDropsAndTheTextMovesLeft) {
    TQzButton* b = Make("W");
    b->SetTextStyle(kit::tsShadow);
    // Left aligned: the text box at 5..10 from y = 6, its shadow 2 right and 2 down.
    b->SetAlignment(taLeftJustify);
    EXPECT_EQ(P(b, 5, 7), C(gdi::clWindowText));
    EXPECT_EQ(P(b, 11, 9), C(gdi::clBtnShadow));
    EXPECT_EQ(P(b, 11, 7), C(gdi::clBtnFace));
    // Right aligned: the text at 70 - 7 = 63 moves 2 left (61..66); the shadow stays at 63..68, 2 down.
    b->SetAlignment(taRightJustify);
    EXPECT_EQ(P(b, 61, 7), C(gdi::clWindowText));
    EXPECT_EQ(P(b, 60, 7), C(gdi::clBtnFace));
    EXPECT_EQ(P(b, 68, 9), C(gdi::clBtnShadow));
    EXPECT_EQ(P(b, 67, 7), C(gdi::clBtnFace));
    EXPECT_EQ(P(b, 69, 9), C(gdi::clBtnFace));
}

TEST_F(KitButtonPaint, TheFlatFaceRoundsItsCornersWithTheParentsShades) {
    auto* panel = NewComponent<TPanel>(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, 200, 100);
    panel->SetBevelOuter(bvNone);
    panel->SetColor(gdi::clTeal);
    auto* b = NewComponent<TQzButton>(form);
    b->SetParent(panel);
    b->SetBounds(10, 10, 75, 25);
    b->SetHotTrack(true);
    EXPECT_TRUE(b->GetTransparent());
    const gdi::TColor dark = kit::DarkenColor(gdi::clTeal, 20), light = kit::LightenColor(gdi::clTeal, 20);
    EXPECT_EQ(P(b, 0, 0), C(gdi::clTeal));
    EXPECT_EQ(P(b, 1, 0), C(gdi::clTeal));
    EXPECT_EQ(P(b, 2, 0), C(dark));
    EXPECT_EQ(P(b, 0, 2), C(dark));
    EXPECT_EQ(P(b, 1, 1), C(dark));
    EXPECT_EQ(P(b, 73, 1), C(dark));
    EXPECT_EQ(P(b, 73, 23), C(light));
    EXPECT_EQ(P(b, 74, 10), C(light));
    EXPECT_EQ(P(b, 10, 24), C(light));
    // Inside it the frame in FrameColor, corners left to the ring's pixels.
    EXPECT_EQ(P(b, 10, 1), C(gdi::cl3DDkShadow));
    EXPECT_EQ(P(b, 1, 10), C(gdi::cl3DDkShadow));
    // The face's bottom lines: DarkenColor 20 two rows above the bottom edge of the inside, 30 on its last.
    EXPECT_EQ(P(b, 30, 21), C(kit::DarkenColor(gdi::clBtnFace, 20)));
    EXPECT_EQ(P(b, 30, 22), C(kit::DarkenColor(gdi::clBtnFace, 30)));
    // Pressed: the inside is one colour.
    h.Press(b->Handle(), 30, 10);
    EXPECT_EQ(P(b, 30, 5), C(kit::DarkenColor(gdi::clBtnFace, 10)));
    EXPECT_EQ(P(b, 30, 22), C(kit::DarkenColor(gdi::clBtnFace, 10)));
    h.Release(b->Handle(), 30, 10);
}

TEST_F(KitButtonPaint, ReviewSnapshotsOfEachLook) {
    std::vector<gdi::Surface> classic, flat;
    for (bool hot : {false, true}) {
        auto& shots = hot ? flat : classic;
        TQzButton* b = Make("&Run", 10, hot ? 60 : 10);
        b->SetHotTrack(hot);
        TQzButton* away = Make("Away", 200, 150);
        away->SetFocus();
        h.Move(form->Handle(), 5, 190);
        h.Drain();
        shots.push_back(h.Snapshot(b->Handle()));  // normal
        h.Move(b->Handle(), 30, 12);
        h.Drain();
        shots.push_back(h.Snapshot(b->Handle()));  // hot
        h.Press(b->Handle(), 30, 12);
        h.Drain();
        shots.push_back(h.Snapshot(b->Handle()));  // pressed
        h.Release(b->Handle(), 30, 12);
        h.Move(form->Handle(), 5, 190);
        h.Drain();
        shots.push_back(h.Snapshot(b->Handle()));  // focused
        away->SetFocus();
        b->SetEnabled(false);
        h.Drain();
        shots.push_back(h.Snapshot(b->Handle()));  // disabled
        b->SetEnabled(true);
        b->SetGroupIndex(1);
        b->SetDown(true);
        h.Drain();
        shots.push_back(h.Snapshot(b->Handle()));  // down in a group
        ASSERT_EQ(shots[0].Width(), 75);
    }
    kit::test::WriteReviewSnapshot("button_classic", classic);
    kit::test::WriteReviewSnapshot("button_flat", flat);
    // The looks differ from each other.
    for (auto* shots : {&classic, &flat})
        for (std::size_t i = 1; i < shots->size(); ++i) {
            bool same = true;
            for (int y = 0; y < 25 && same; ++y)
                for (int x = 0; x < 75 && same; ++x) same = (*shots)[i].Get(x, y) == (*shots)[i - 1].Get(x, y);
            EXPECT_FALSE(same && !(shots == &classic && i == 1)) << "look " << i;
        }
}

}  // namespace
