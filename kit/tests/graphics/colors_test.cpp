// The kit's colour arithmetic against Python's colorsys, the scheme colours, and the gradient painter's
// pixels against values worked out by hand from the band rule.
#include "kit/graphics/colors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "kit/services/themes.h"
#include "platform/base/settings_store.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls/graphics.h"
#include "tools/testsupport/testsupport.h"

namespace kit {
namespace {

using gdi::ColorToRGB;
using gdi::RGB;

// True when an unrounded value lies within a hair of a half, where IEEE evaluation order decides the
// rounding and two correct programs may differ by one.
bool NearHalf(double v) { return std::abs(v - std::floor(v) - 0.5) < 1e-9; }

TEST(KitColors, ColorToHslAgreesWithColorsys) {
    const auto result = kvtest::RunOracle("kit_colorsys.py", {"rgb", "5"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream in(result.out);
    int r, g, b, lines = 0, nearHalves = 0;
    double h, s, l;
    while (in >> r >> g >> b >> h >> s >> l) {
        ++lines;
        const Hsl mine = ColorToHsl(TColor(RGB(r, g, b)));
        const double want[3] = {h, s, l};
        const int got[3] = {mine.h, mine.s, mine.l};
        for (int i = 0; i < 3; ++i) {
            const int rounded = static_cast<int>(std::nearbyint(want[i]));
            if (got[i] == rounded) continue;
            // Only the near-half cases may differ, and only by one.
            ASSERT_TRUE(NearHalf(want[i]) && std::abs(got[i] - rounded) == 1)
                << "rgb " << r << "," << g << "," << b << " component " << i << ": " << got[i] << " vs " << want[i];
            ++nearHalves;
        }
    }
    EXPECT_EQ(lines, 52 * 52 * 52);
    EXPECT_LT(nearHalves, lines / 100);
}

TEST(KitColors, HslToColorAgreesWithColorsys) {
    const auto result = kvtest::RunOracle("kit_colorsys.py", {"hls", "6"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream in(result.out);
    int h, s, l, lines = 0;
    double cr, cg, cb;
    while (in >> h >> s >> l >> cr >> cg >> cb) {
        ++lines;
        const gdi::COLORREF mine = ColorToRGB(HslToColor(h, s, l));
        const double want[3] = {cr, cg, cb};
        const int got[3] = {gdi::GetRValue(mine), gdi::GetGValue(mine), gdi::GetBValue(mine)};
        for (int i = 0; i < 3; ++i) {
            const int rounded = static_cast<int>(std::nearbyint(want[i]));
            if (got[i] == rounded) continue;
            ASSERT_TRUE(NearHalf(want[i]) && std::abs(got[i] - rounded) == 1)
                << "hsl " << h << "," << s << "," << l << " channel " << i << ": " << got[i] << " vs " << want[i];
        }
    }
    EXPECT_EQ(lines, 41 * 41 * 42);
}

TEST(KitColors, EdgeCasesOfTheArithmetic) {
    // Hue 239 and 240 take sextant 6, which reads as sextant 0.
    EXPECT_EQ(HslToColor(239, 240, 120), TColor(RGB(255, 0, 0)));
    // 240: h6 = 6 + 6/239, f = 0.0251, up = 0.0251 * 255 = 6.4.
    EXPECT_EQ(HslToColor(240, 240, 120), TColor(RGB(255, 6, 0)));
    // Lightness 255 clamps back to white.
    EXPECT_EQ(ColorToHsl(LightenColor(gdi::clWhite, 100)).l, 240);
    EXPECT_EQ(LightenColor(gdi::clWhite, 100), gdi::clWhite);
    EXPECT_EQ(DarkenColor(gdi::clBlack, 50), gdi::clBlack);
    // Zero shift keeps even a system colour unresolved.
    EXPECT_EQ(ShiftLightness(gdi::clBtnFace, 0), gdi::clBtnFace);
    EXPECT_EQ(ShiftLightness(gdi::clBtnFace, -10), DarkenColor(gdi::clBtnFace, 10));
    // The amount travels as a byte: 256 + 10 lightens by 10.
    EXPECT_EQ(ShiftLightness(gdi::clBtnShadow, 266), LightenColor(gdi::clBtnShadow, 10));
    // f = 128 / 255: 255 * f = 128.0000 -> 128; 77/255 of 0x0A and 0xFF by hand.
    EXPECT_EQ(MixColors(gdi::clWhite, gdi::clBlack, 128), TColor(RGB(128, 128, 128)));
    EXPECT_EQ(MixColors(TColor(RGB(10, 36, 106)), gdi::clWhite, 77), TColor(RGB(181, 189, 210)));
    EXPECT_EQ(XorRgb(TColor(RGB(0xF0, 0x0F, 0xFF)), TColor(RGB(0xFF, 0xFF, 0x0F))), TColor(RGB(0x0F, 0xF0, 0xF0)));
    EXPECT_TRUE(ColorsIndistinct(TColor(RGB(40, 40, 40)), gdi::clBlack));   // L 38 vs 0
    EXPECT_FALSE(ColorsIndistinct(TColor(RGB(70, 70, 70)), gdi::clBlack));  // L 66
    // Red (hue 0) turned by 120: hue 120 / 239 gives sextant 3 with f = 0.0126, down = 251.8.
    EXPECT_EQ(OppositeHueColor(gdi::clRed, 120), TColor(RGB(0, 252, 255)));
}

TEST(KitColors, SchemeColoursFollowStyleThemesAndDisplay) {
    kvtest::ScopedRestore scheme(CurrentXPScheme, SetCurrentXPScheme);
    kvtest::ScopedRestore full(FullColorDisplay, SetFullColorDisplay);
    SetCurrentXPScheme(2);
    TColor frame, start, stop, line;
    // Themes off: system-derived colours whatever the style.
    GetSchemeSelectionColors(gcsMSOffice, frame, start, stop);
    EXPECT_EQ(frame, gdi::clHighlight);
    EXPECT_EQ(stop, MixColors(gdi::clHighlight, gdi::clWindow, 77));
    EXPECT_EQ(start, LightenColor(stop, 20));
    GetSchemeGradientColors(gcsMSOffice, start, stop);
    EXPECT_EQ(start, gdi::clWindow);
    EXPECT_EQ(stop, DarkenColor(gdi::clBtnFace, 10));
    EXPECT_EQ(GetSchemeFrameColor(gcsMSOffice), LightenColor(gdi::clBtnShadow, 30));
    GetSchemeGroupBoxColors(gcsSystem, stop, start, line);
    EXPECT_EQ(stop, DarkenColor(gdi::clBtnFace, 20));
    EXPECT_EQ(line, DarkenColor(gdi::clBtnFace, 40));
    EXPECT_EQ(ThemeElementColor(6), gdi::clBtnFace);
    {
        ScopedThemeService themes(std::make_unique<RecordingThemeService>());
        GetSchemeSelectionColors(gcsMSOffice, frame, start, stop);
        EXPECT_EQ(frame, 0x6F4B4B);
        EXPECT_EQ(start, 0xC2EEFF);
        EXPECT_EQ(stop, 0xA0D9FF);
        EXPECT_EQ(GetSchemeFrameColor(gcsMSOffice), 0xB19F9F);
        GetSchemeGroupBoxColors(gcsMSOffice, stop, start, line);
        EXPECT_EQ(stop, 0xD0BCBD);
        EXPECT_EQ(start, 0xFFF9F9);
        EXPECT_EQ(line, 0xD0BCBD);
        // Other styles keep the system colours even with themes on.
        EXPECT_EQ(GetSchemeFrameColor(gcsCustom), LightenColor(gdi::clBtnShadow, 30));
        EXPECT_EQ(ThemeElementColor(6), RecordingThemeService::PropertyColor(BP_GROUPBOX, GBS_NORMAL, TMT_TEXTCOLOR));
        EXPECT_EQ(ThemeElementColor(9), gdi::clWhite);
        // A reduced-colour display shows the selection without its gradient.
        SetFullColorDisplay(false);
        GetSchemeSelectionColors(gcsMSOffice, frame, start, stop);
        EXPECT_EQ(start, stop);
    }
}

TEST(KitColors, SchemeDetectionReadsTheSettingsStore) {
    kvtest::TempDir dir;
    plat::SettingsStore store(dir.File("registry.ini"));
    EXPECT_EQ(DetectXPColorScheme(store), 0);  // absent
    const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager";
    const std::pair<const char*, int> cases[] = {{"metallic", 2}, {"Homestead", 1}, {"x", 0}, {"NormalColor", 0}};
    for (const auto& [value, scheme] : cases) {
        store.WriteString(key, "ColorName", value);
        EXPECT_EQ(DetectXPColorScheme(store), scheme) << value;
    }
}

// ---- gradients ---------------------------------------------------------------------------------------------
class KitGradient : public ::testing::Test {
protected:
    ui::TCanvas& Canvas(int w, int h) {
        bmp_.SetSize(w, h);
        bmp_.Canvas()->GetBrush()->SetColor(TColor(RGB(1, 2, 3)));
        bmp_.Canvas()->FillRect({0, 0, w, h});
        return *bmp_.Canvas();
    }
    int Grey(int x, int y) {
        const gdi::COLORREF c = bmp_.Canvas()->GetPixel(x, y);
        EXPECT_TRUE(gdi::GetRValue(c) == gdi::GetGValue(c) && gdi::GetGValue(c) == gdi::GetBValue(c))
            << x << "," << y << " is no grey: " << std::hex << c;
        return gdi::GetRValue(c);
    }
    ui::TBitmap bmp_;
};

TEST_F(KitGradient, HorizontalEndBandsFromTheBottom) {
    // Increment (255 << 16) / 4 = 4,177,920: rows from the bottom 0, 63.75, 127.5, 191.25 -> 0, 63, 127, 191.
    ui::TCanvas& c = Canvas(20, 4);
    PaintGradient(c, {0, 0, 20, 4}, gdHorizontalEnd, gdi::clWhite, gdi::clBlack);
    const int rows[4] = {191, 127, 63, 0};
    for (int y = 0; y < 4; ++y)
        for (int x : {0, 7, 8, 19}) EXPECT_EQ(Grey(x, y), rows[y]) << x << "," << y;
}

TEST_F(KitGradient, LinearEdgeCases) {
    // One row: the stop colour.
    PaintGradient(Canvas(10, 1), {0, 0, 10, 1}, gdHorizontalEnd, gdi::clWhite, gdi::clBlack);
    EXPECT_EQ(Grey(9, 0), 0);
    // 100 rows: increment 167,116; the top row is 99 steps up: 16,544,484 >> 16 = 252.
    PaintGradient(Canvas(3, 100), {0, 0, 3, 100}, gdHorizontalEnd, gdi::clWhite, gdi::clBlack);
    EXPECT_EQ(Grey(1, 99), 0);
    EXPECT_EQ(Grey(1, 0), 252);
    EXPECT_EQ(Grey(2, 50), (49 * 167116) >> 16);
    // Centre form, 5 rows: pass 1 rows 2..0 from black over 3 steps (0, 85, 170); pass 2 rows 4..3 from
    // white over 2 steps (255, 127).
    PaintGradient(Canvas(9, 5), {0, 0, 9, 5}, gdHorizontalCenter, gdi::clWhite, gdi::clBlack);
    const int centre[5] = {170, 85, 0, 127, 255};
    for (int y = 0; y < 5; ++y) EXPECT_EQ(Grey(8, y), centre[y]) << y;
    // Vertical family: columns from the right, painted at the bounds' offset.
    PaintGradient(Canvas(8, 12), {2, 1, 6, 11}, gdVerticalEnd, gdi::clWhite, gdi::clBlack);
    const int cols[4] = {191, 127, 63, 0};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Grey(2 + x, 10), cols[x]);
    EXPECT_EQ(ColorToRGB(bmp_.Canvas()->GetPixel(1, 5)), RGB(1, 2, 3));  // outside the bounds
    // An empty rectangle draws nothing.
    PaintGradient(Canvas(4, 4), {1, 1, 1, 4}, gdHorizontalEnd, gdi::clWhite, gdi::clBlack);
    EXPECT_EQ(ColorToRGB(bmp_.Canvas()->GetPixel(1, 1)), RGB(1, 2, 3));
}

TEST_F(KitGradient, BoxFills) {
    // W <= 4: a solid fill in the start colour.
    PaintGradient(Canvas(4, 9), {0, 0, 4, 9}, gdSquareBox, gdi::clWhite, gdi::clBlack);
    for (int y : {0, 4, 8}) EXPECT_EQ(Grey(3, y), 255);
    // 8 x 8 square box: cx = cy = 3, n = 4 steps from black (0, 63, 127, 191); the corner moves by
    // 3/4 pixel per step (3, 2.25, 1.5, 0.75), so the rings from the centre are 0, 63, 127, 191.
    PaintGradient(Canvas(8, 8), {0, 0, 8, 8}, gdSquareBox, gdi::clWhite, gdi::clBlack);
    const int diagonal[4] = {191, 127, 63, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Grey(i, i), diagonal[i]);
        EXPECT_EQ(Grey(3, i), diagonal[i]);
        EXPECT_EQ(Grey(i, 3), diagonal[i]);
    }
    // The right half mirrors the left one.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Grey(x, y), Grey(7 - x, y)) << x << "," << y;
    for (auto dir : {gdHorizontalBox, gdVerticalBox, gdBigSquareBox}) {
        PaintGradient(Canvas(16, 12), {0, 0, 16, 12}, dir, gdi::clWhite, gdi::clBlack);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 8; ++x) ASSERT_EQ(Grey(x, y), Grey(15 - x, y)) << dir << ": " << x << "," << y;
        EXPECT_EQ(Grey(7, 5), 0) << dir;  // the centre quadrant corner carries the stop colour
    }
}

TEST_F(KitGradient, DiagonalFills) {
    // Equal colours fill the whole bitmap, the last row and column included.
    PaintGradient(Canvas(6, 5), {0, 0, 6, 5}, gdDiagonalUp, gdi::clRed, gdi::clRed);
    EXPECT_EQ(ColorToRGB(bmp_.Canvas()->GetPixel(5, 4)), RGB(255, 0, 0));
    EXPECT_EQ(ColorToRGB(bmp_.Canvas()->GetPixel(0, 0)), RGB(255, 0, 0));
    // Up: start colour at the bottom-left, stop colour at the top-right; every pixel painted.
    PaintGradient(Canvas(20, 20), {0, 0, 20, 20}, gdDiagonalUp, gdi::clWhite, gdi::clBlack);
    EXPECT_GT(Grey(0, 19), 230);
    EXPECT_LT(Grey(19, 0), 25);
    EXPECT_GT(Grey(0, 19), Grey(10, 10));
    EXPECT_GT(Grey(10, 10), Grey(19, 0));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_NE(ColorToRGB(bmp_.Canvas()->GetPixel(x, y)), RGB(1, 2, 3)) << x << "," << y;
    // Down: stop colour at the bottom-right, start colour at the top-left.
    PaintGradient(Canvas(20, 20), {0, 0, 20, 20}, gdDiagonalDown, gdi::clWhite, gdi::clBlack);
    EXPECT_LT(Grey(19, 19), 25);
    EXPECT_GT(Grey(0, 0), 230);
}

TEST_F(KitGradient, StretchBitmapTransparentLeavesTheKeyColourOut) {
    ui::TBitmap glyph;
    glyph.SetSize(4, 2);
    glyph.Canvas()->GetBrush()->SetColor(gdi::clFuchsia);
    glyph.Canvas()->FillRect({0, 0, 4, 2});
    glyph.Canvas()->SetPixel(2, 0, gdi::clBlue);
    glyph.Canvas()->SetPixel(3, 1, gdi::clLime);
    ui::TCanvas& c = Canvas(4, 4);
    StretchBitmapTransparent(c, glyph, {0, 0, 2, 2}, gdi::clFuchsia, {2, 0, 4, 2});
    EXPECT_EQ(ColorToRGB(c.GetPixel(0, 0)), RGB(0, 0, 255));
    EXPECT_EQ(ColorToRGB(c.GetPixel(1, 1)), RGB(0, 255, 0));
    EXPECT_EQ(ColorToRGB(c.GetPixel(1, 0)), RGB(1, 2, 3));
    EXPECT_EQ(ColorToRGB(c.GetPixel(0, 1)), RGB(1, 2, 3));
}

}  // namespace
}  // namespace kit
