// HSL conversions against Python's colorsys (the same algorithm on the unit scale, an outside
// implementation), scaled to 239/240/240 with Python's round (halves to even) as the 0 … 240 scale
// asks; the shading of the advanced colours with its 0 … 100 bounds; the bevel frame's pixels; the
// embossed glyph; the glyph and caption layout worked out by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "kit/flat/flat_utils.h"
#include "kit/flat/hsl.h"
#include "platform/gdi/colors.h"
#include "platform/win/test_support/harness.h"
#include "tools/testsupport/testsupport.h"

namespace {

using namespace kit::flat;

std::string Python() {
    const char* p = std::getenv("KV_ORACLE_PYTHON");
    return p != nullptr && *p ? p : "/usr/bin/python3";
}

std::vector<long long> Numbers(const std::string& text) {
    std::vector<long long> out;
    std::istringstream in(text);
    for (long long v; in >> v;) out.push_back(v);
    return out;
}

int R(gdi::TColor c) { return c & 0xFF; }
int G(gdi::TColor c) { return (c >> 8) & 0xFF; }
int B(gdi::TColor c) { return (c >> 16) & 0xFF; }

// Every 15th value of each component plus a few odd ones: RGB → H, S, L on the 240 scale. Where the
// exact value is a half (239 · h = 140.5 for RGB(15, 128, 254)), colorsys's float error decides its
// rounding either way; the oracle then gives the exact half-even result too (Python's fractions), and
// the exact one is expected. Everywhere else colorsys and the exact result agree.
TEST(KitFlatHsl, ColorToHsl240AgreesWithColorsys) {
    const char* script = R"(
import colorsys
from fractions import Fraction as F
def exact_hls(r, g, b):  # colorsys.rgb_to_hls in exact fractions
    r, g, b = F(r, 255), F(g, 255), F(b, 255)
    mx, mn = max(r, g, b), min(r, g, b)
    l = (mx + mn) / 2
    if mx == mn:
        return F(0), l, F(0)
    s = (mx - mn) / (mx + mn) if l <= F(1, 2) else (mx - mn) / (2 - mx - mn)
    rc, gc, bc = [(mx - c) / (mx - mn) for c in (r, g, b)]
    h = bc - gc if r == mx else (2 + rc - bc if g == mx else 4 + gc - rc)
    return (h / 6) % 1, l, s
vals = list(range(0, 256, 15)) + [1, 127, 128, 254]
for r in vals:
    for g in vals:
        for b in vals:
            h, l, s = colorsys.rgb_to_hls(r / 255, g / 255, b / 255)
            fh, fl, fs = exact_hls(r, g, b)
            exact = (round(239 * fh), round(240 * fs), round(240 * fl))
            floaty = (round(239 * h), round(240 * s), round(240 * l))
            if exact != floaty:
                assert (239 * fh).denominator == 2 or (240 * fs).denominator == 2, (r, g, b)
            print(r, g, b, *exact)
)";
    auto res = kvtest::RunProcess({Python(), "-c", script});
    ASSERT_EQ(res.exitCode, 0) << res.err;
    auto n = Numbers(res.out);
    ASSERT_GT(n.size(), 6u * 8000);
    int mismatches = 0;
    for (std::size_t i = 0; i + 6 <= n.size(); i += 6) {
        Hsl240 got = ColorToHsl240(gdi::RGB(int(n[i]), int(n[i + 1]), int(n[i + 2])));
        if (got.h != n[i + 3] || got.s != n[i + 4] || got.l != n[i + 5]) {
            if (++mismatches < 5)
                ADD_FAILURE() << n[i] << "," << n[i + 1] << "," << n[i + 2] << ": " << got.h << " " << got.s << " "
                              << got.l << " expected " << n[i + 3] << " " << n[i + 4] << " " << n[i + 5];
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(KitFlatHsl, ColorFromHsl240AgreesWithColorsys) {
    const char* script = R"(
import colorsys
for h in list(range(0, 240, 7)) + [239]:
    for s in list(range(0, 241, 16)) + [1, 239]:
        for l in list(range(0, 241, 8)) + [1, 119, 121, 239]:
            r, g, b = colorsys.hls_to_rgb(h / 239, l / 240, s / 240)
            print(h, s, l, round(r * 255), round(g * 255), round(b * 255))
)";
    auto res = kvtest::RunProcess({Python(), "-c", script});
    ASSERT_EQ(res.exitCode, 0) << res.err;
    auto n = Numbers(res.out);
    ASSERT_GT(n.size(), 6u * 10000);
    int mismatches = 0;
    for (std::size_t i = 0; i + 6 <= n.size(); i += 6) {
        gdi::TColor c = ColorFromHsl240(int(n[i]), int(n[i + 1]), int(n[i + 2]));
        if (R(c) != n[i + 3] || G(c) != n[i + 4] || B(c) != n[i + 5]) {
            if (++mismatches < 5)
                ADD_FAILURE() << "hsl " << n[i] << "," << n[i + 1] << "," << n[i + 2] << ": " << R(c) << " " << G(c)
                              << " " << B(c) << " expected " << n[i + 3] << " " << n[i + 4] << " " << n[i + 5];
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(KitFlatHsl, UnitScaleAgreesWithColorsysAndTheStatedVectorsHold) {
    const char* script = R"(
import colorsys
for (r, g, b) in [(12, 200, 77), (255, 0, 128), (3, 3, 250), (90, 90, 91), (224, 234, 235)]:
    h, l, s = colorsys.rgb_to_hls(r / 255, g / 255, b / 255)
    print(r, g, b, '%.17g %.17g %.17g' % (h, s, l))
)";
    auto res = kvtest::RunProcess({Python(), "-c", script});
    ASSERT_EQ(res.exitCode, 0) << res.err;
    std::istringstream in(res.out);
    int count = 0;
    for (int r, g, b; in >> r >> g >> b;) {
        double h, s, l;
        in >> h >> s >> l;
        HslUnit u = ColorToHslUnit(gdi::RGB(r, g, b));
        EXPECT_NEAR(u.h, h, 1e-12);
        EXPECT_NEAR(u.s, s, 1e-12);
        EXPECT_NEAR(u.l, l, 1e-12);
        ++count;
    }
    EXPECT_EQ(count, 5);
    // The vectors the flat controls are described with.
    Hsl240 red = ColorToHsl240(gdi::clRed);
    EXPECT_EQ((std::vector<int>{red.h, red.s, red.l}), (std::vector<int>{0, 240, 120}));
    Hsl240 white = ColorToHsl240(gdi::clWhite);
    EXPECT_EQ(white.s, 0);
    EXPECT_EQ(white.l, 240);
    EXPECT_EQ(gdi::ColorToRGB(ColorFromHsl240(0, 240, 120)), gdi::ColorToRGB(gdi::clRed));
    // A system colour is resolved first: clBtnFace is D4D0C8.
    Hsl240 face = ColorToHsl240(gdi::clBtnFace);
    Hsl240 faceRgb = ColorToHsl240(gdi::RGB(0xD4, 0xD0, 0xC8));
    EXPECT_EQ(face.l, faceRgb.l);
    EXPECT_EQ(face.h, faceRgb.h);
}

TEST(KitFlatHsl, ShadeFromParentColorKeepsHueAndSaturationAndBoundsTheLightness) {
    // 0 %: the own colour, whatever the parent.
    EXPECT_EQ(ShadeFromParentColor(gdi::clBtnFace, gdi::clLime, 0, false), gdi::clLime);
    EXPECT_EQ(ShadeFromParentColor(gdi::clBtnFace, gdi::clLime, 0, true), gdi::clLime);
    // A mid colour: pure blue has L 120 → lighten by 10: min(120 + 10 + 10, 100) = 100; darken by 50:
    // 120 + 10 − 50 = 80. Hue 160 (239 · 2/3 = 159.33 → 159), saturation 240.
    Hsl240 blue = ColorToHsl240(gdi::clBlue);
    ASSERT_EQ(blue.l, 120);
    EXPECT_EQ(ShadeFromParentColor(gdi::clBlue, gdi::clLime, 10, false), ColorFromHsl240(blue.h, blue.s, 100));
    EXPECT_EQ(ShadeFromParentColor(gdi::clBlue, gdi::clLime, 50, true), ColorFromHsl240(blue.h, blue.s, 80));
    // A dark colour: L of RGB(0, 0, 40) is round(240 · 20/255) = 19; 19 + 10 + 30 = 59 stays below 100.
    gdi::TColor dark = gdi::RGB(0, 0, 40);
    Hsl240 d = ColorToHsl240(dark);
    ASSERT_EQ(d.l, 19);
    EXPECT_EQ(ShadeFromParentColor(dark, gdi::clLime, 30, false), ColorFromHsl240(d.h, d.s, 59));
    // Darkening below 0 stops at 0 (black), lightening past 100 stops at 100.
    EXPECT_EQ(gdi::ColorToRGB(ShadeFromParentColor(dark, gdi::clLime, 100, true)), gdi::RGB(0, 0, 0));
    EXPECT_EQ(ColorToHsl240(ShadeFromParentColor(gdi::clWhite, gdi::clLime, 100, false)).l, 100);
    // So a light parent gets a darker "lightened" colour (the bound is on the 0 … 240 scale).
    EXPECT_LT(ColorToHsl240(ShadeFromParentColor(gdi::clWhite, gdi::clLime, 10, false)).l, 240);
}

class KitFlatPaint : public ::testing::Test {
protected:
    ui::test::Harness h;
};

TEST_F(KitFlatPaint, BevelFrameOfWidthTwoDrawsTwoNestedRings) {
    ui::TBitmap bmp;
    bmp.SetSize(8, 6);
    ui::TCanvas* cv = bmp.Canvas();
    cv->GetBrush()->SetColor(gdi::clWhite);
    cv->FillRect({0, 0, 8, 6});
    DrawBevelFrame(cv, {0, 0, 8, 6}, gdi::clRed, gdi::clBlue, 2);
    // T top-left colour, b bottom-right colour (it owns the top-right and bottom-left corners), . white.
    const char* expected[] = {
        "TTTTTTTb",
        "TTTTTTbb",
        "TT....bb",
        "TT....bb",
        "Tbbbbbbb",
        "bbbbbbbb",
    };
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            char c = expected[y][x];
            gdi::COLORREF want = c == 'T' ? gdi::RGB(255, 0, 0) : c == 'b' ? gdi::RGB(0, 0, 255) : gdi::RGB(255, 255, 255);
            EXPECT_EQ(bmp.Pixels()->Get(x, y) & 0xFFFFFF, want) << x << "," << y;
        }
}

TEST_F(KitFlatPaint, EmbossedGlyphPaintsShadowWhereTheGlyphIsNotTheMaskColourAndHighlightBelowRight) {
    ui::TBitmap glyph;
    glyph.SetSize(4, 3);
    ui::TCanvas* cv = glyph.Canvas();
    cv->GetBrush()->SetColor(gdi::clBlack);
    cv->FillRect({0, 0, 4, 3});
    glyph.Pixels()->Set(1, 1, gdi::RGB(200, 10, 10));  // one ink pixel
    auto e = MakeEmbossedGlyph(&glyph, gdi::clBlack, gdi::clBtnFace, true, gdi::clBtnShadow, gdi::clBtnHighlight);
    ASSERT_EQ(e->GetWidth(), 4);
    ASSERT_EQ(e->GetHeight(), 3);
    auto at = [&](int x, int y) { return e->Pixels()->Get(x, y) & 0xFFFFFF; };
    EXPECT_EQ(at(1, 1), gdi::ColorToRGB(gdi::clBtnShadow));
    EXPECT_EQ(at(2, 2), gdi::ColorToRGB(gdi::clBtnHighlight));
    EXPECT_EQ(at(0, 0), gdi::ColorToRGB(gdi::clBtnFace));
    EXPECT_EQ(at(3, 2), gdi::ColorToRGB(gdi::clBtnFace));
    auto plain = MakeEmbossedGlyph(&glyph, gdi::clBlack, gdi::clBtnFace, false, gdi::clBtnShadow, gdi::clBtnHighlight);
    EXPECT_EQ(plain->Pixels()->Get(2, 2) & 0xFFFFFF, gdi::ColorToRGB(gdi::clBtnFace));
}

// A glyph of 2 images of 6 × 4 (12 × 4) and the caption "Ab" (its size read from the canvas: the
// fixed-metric engine of the headless tests) in a 25 × 25 client at (2, 3), pressed offset (1, 1).
TEST_F(KitFlatPaint, GlyphAndCaptionLayoutFollowsMarginAndSpacing) {
    ui::TBitmap canvasHolder;
    canvasHolder.SetSize(1, 1);
    ui::TCanvas* cv = canvasHolder.Canvas();
    gdi::SIZE ts = cv->TextExtent("Ab");
    ASSERT_GT(ts.cx, 0);
    ui::TBitmap glyph;
    glyph.SetSize(12, 4);
    const int gw = 6, gh = 4, cw = 25, ch = 25;
    gdi::RECT client{2, 3, 2 + cw, 3 + ch};
    struct Case {
        TButtonLayout layout;
        int margin, spacing;
    };
    // Worked by hand from the rules, with tw × th the caption's size:
    //  (−1, −1): m = s = (client − glyph − text) div 3;  (−1, 4): m = (client − (glyph + 4 + text) + 1) div 2;
    //  (2, −1): m = 2, s = (client − 2 − glyph − text) div 2;  (2, 4): as given.
    const int tw = ts.cx, th = ts.cy;
    auto left = [&](int m, int s) { return std::pair{m, m + gw + s}; };
    auto right = [&](int m, int s) { return std::pair{cw - m - gw, cw - m - gw - s - tw}; };
    auto top = [&](int m, int s) { return std::pair{m, m + gh + s}; };
    auto bottom = [&](int m, int s) { return std::pair{ch - m - gh, ch - m - gh - s - th}; };
    int mh = (cw - gw - tw) / 3, mv = (ch - gh - th) / 3;
    int ch4 = (cw - (gw + 4 + tw) + 1) / 2, cv4 = (ch - (gh + 4 + th) + 1) / 2;
    int sh = (cw - 2 - gw - tw) / 2, sv = (ch - 2 - gh - th) / 2;
    std::vector<std::pair<Case, std::pair<int, int>>> cases = {
        {{blGlyphLeft, -1, -1}, left(mh, mh)},     {{blGlyphLeft, -1, 4}, left(ch4, 4)},
        {{blGlyphLeft, 2, -1}, left(2, sh)},       {{blGlyphLeft, 2, 4}, left(2, 4)},
        {{blGlyphRight, -1, -1}, right(mh, mh)},   {{blGlyphRight, -1, 4}, right(ch4, 4)},
        {{blGlyphRight, 2, -1}, right(2, sh)},     {{blGlyphRight, 2, 4}, right(2, 4)},
        {{blGlyphTop, -1, -1}, top(mv, mv)},       {{blGlyphTop, -1, 4}, top(cv4, 4)},
        {{blGlyphTop, 2, -1}, top(2, sv)},         {{blGlyphTop, 2, 4}, top(2, 4)},
        {{blGlyphBottom, -1, -1}, bottom(mv, mv)}, {{blGlyphBottom, -1, 4}, bottom(cv4, 4)},
        {{blGlyphBottom, 2, -1}, bottom(2, sv)},   {{blGlyphBottom, 2, 4}, bottom(2, 4)},
    };
    for (auto& [c, want] : cases) {
        GlyphLayout l = LayoutGlyphAndCaption(cv, client, {1, 1}, "Ab", 2, &glyph, c.margin, c.spacing, c.layout);
        bool horizontal = c.layout == blGlyphLeft || c.layout == blGlyphRight;
        // Across: centred, (client − size + 1) div 2.
        int glyphAcross = horizontal ? (ch - gh + 1) / 2 : (cw - gw + 1) / 2;
        int textAcross = horizontal ? (ch - th + 1) / 2 : (cw - tw + 1) / 2;
        gdi::POINT g = horizontal ? gdi::POINT{want.first, glyphAcross} : gdi::POINT{glyphAcross, want.first};
        gdi::POINT t = horizontal ? gdi::POINT{want.second, textAcross} : gdi::POINT{textAcross, want.second};
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << " margin " << c.margin << " spacing " << c.spacing);
        EXPECT_EQ(l.glyphPos.x, g.x + 2 + 1);
        EXPECT_EQ(l.glyphPos.y, g.y + 3 + 1);
        EXPECT_EQ(l.captionRect.left, t.x + 2 + 1);
        EXPECT_EQ(l.captionRect.top, t.y + 3 + 1);
        EXPECT_EQ(l.captionRect.right - l.captionRect.left, tw);
        EXPECT_EQ(l.captionRect.bottom - l.captionRect.top, th);
    }
    // No caption: the spacing is 0, so margin −1 centres the glyph alone; (25 − 6 + 1) div 2 = 10.
    GlyphLayout alone = LayoutGlyphAndCaption(cv, {0, 0, 25, 25}, {0, 0}, "", 2, &glyph, -1, 4, blGlyphLeft);
    EXPECT_EQ(alone.glyphPos.x, 10);
    EXPECT_EQ(alone.glyphPos.y, 11);
}

}  // namespace
