// Frame and glyph painters on small bitmaps, with the expected pixels written out by hand as character
// grids from the drawing rules (the layer's LineTo leaves the end pixel out).
#include "kit/graphics/frames.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kit/graphics/colors.h"
#include "kit/services/system.h"
#include "kit/services/themes.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls/graphics.h"
#include "tools/testsupport/testsupport.h"

namespace kit {
namespace {

using gdi::ColorToRGB;

constexpr TColor kBackground = 0x030201;

class KitFrames : public ::testing::Test {
protected:
    ui::TCanvas& Canvas(int w, int h) {
        bmp_.SetSize(w, h);
        ui::TCanvas& c = *bmp_.Canvas();
        c.GetBrush()->SetColor(kBackground);
        c.FillRect({0, 0, w, h});
        c.GetPen()->SetStyle(ui::psSolid);
        return c;
    }
    // Every pixel of the bitmap against the grid: '.' is the background, other letters by the table.
    void ExpectGrid(const std::vector<std::string>& rows, const std::map<char, TColor>& colours) {
        for (int y = 0; y < static_cast<int>(rows.size()); ++y)
            for (int x = 0; x < static_cast<int>(rows[y].size()); ++x) {
                const char ch = rows[y][x];
                const TColor want = ch == '.' ? kBackground : colours.at(ch);
                EXPECT_EQ(bmp_.Canvas()->GetPixel(x, y), ColorToRGB(want))
                    << "pixel " << x << "," << y << " ('" << ch << "')";
            }
    }
    gdi::COLORREF At(int x, int y) { return bmp_.Canvas()->GetPixel(x, y); }
    ui::TBitmap bmp_;
};

TEST_F(KitFrames, SideLinesAndBevels) {
    ui::TCanvas& c = Canvas(6, 6);
    EXPECT_EQ(PaintSideLines(c, {0, 0, 6, 6}, gdi::clRed, gdi::clBlue, TSides{}), (TRect{0, 0, 6, 6}));
    ExpectGrid({"......", "......"}, {});
    // clNone upper-left: only right and bottom appear, all four sides still shrink.
    EXPECT_EQ(PaintSideLines(c, {0, 0, 6, 6}, gdi::clNone, gdi::clBlue, kAllSides), (TRect{1, 1, 5, 5}));
    ExpectGrid({".....b", ".....b", ".....b", ".....b", ".....b", "bbbbbb"}, {{'b', gdi::clBlue}});
    c.FillRect({0, 0, 6, 6});
    EXPECT_EQ(PaintBevelSides(c, {0, 0, 6, 6}, gdi::clRed, gdi::clBlue, 0, kAllSides), (TRect{0, 0, 6, 6}));
    EXPECT_EQ(PaintBevelSides(c, {0, 0, 6, 6}, gdi::clRed, gdi::clBlue, 2, TSides{sdLeft, sdBottom}),
              (TRect{2, 0, 6, 4}));
    ExpectGrid({"rr....", "rr....", "rr....", "rr....", "rbbbbb", "bbbbbb"},
               {{'r', gdi::clRed}, {'b', gdi::clBlue}});
}

TEST_F(KitFrames, StyleFramesInSystemColours) {
    struct Case {
        TFrameStyleEx style;
        TRect inside;
        std::vector<std::string> grid;
    };
    // u/d: the table's upper-left/lower-right colours; for the two-ring styles o/O the outer ring and i/I
    // the inner ring (upper-left, lower-right).
    const std::vector<Case> cases = {
        {fsNone, {0, 0, 6, 6}, {"......", "......", "......", "......", "......", "......"}},
        {fsFlat, {1, 1, 5, 5}, {"uuuuud", "u....d", "u....d", "u....d", "u....d", "dddddd"}},
        {fsFlatBold, {2, 2, 4, 4}, {"uuuuud", "uuuudd", "uu..dd", "uu..dd", "uddddd", "dddddd"}},
        {fsGroove, {2, 2, 4, 4}, {"uuuuud", "udddud", "ud..ud", "ud..ud", "uuuuud", "dddddd"}},
        {fsBump, {2, 2, 4, 4}, {"uuuuud", "udddud", "ud..ud", "ud..ud", "uuuuud", "dddddd"}},
        {fsLowered, {2, 2, 4, 4}, {"oooooO", "oiiiIO", "oi..IO", "oi..IO", "oIIIIO", "OOOOOO"}},
        {fsRaised, {2, 2, 4, 4}, {"oooooO", "oiiiIO", "oi..IO", "oi..IO", "oIIIIO", "OOOOOO"}},
        {fsButtonUp, {2, 2, 4, 4}, {"oooooO", "oiiiIO", "oi..IO", "oi..IO", "oIIIIO", "OOOOOO"}},
        {fsButtonDown, {2, 2, 4, 4}, {"oooooO", "oiiiIO", "oi..IO", "oi..IO", "oIIIIO", "OOOOOO"}},
    };
    const std::map<TFrameStyleEx, std::vector<TColor>> rings = {
        {fsLowered, {gdi::clBtnShadow, gdi::clBtnHighlight, gdi::cl3DDkShadow, gdi::cl3DLight}},
        {fsRaised, {gdi::cl3DLight, gdi::cl3DDkShadow, gdi::clBtnHighlight, gdi::clBtnShadow}},
        {fsButtonUp, {gdi::clBtnHighlight, gdi::cl3DDkShadow, gdi::cl3DLight, gdi::clBtnShadow}},
        {fsButtonDown, {gdi::clBtnText, gdi::clBtnText, gdi::clBtnShadow, gdi::clBtnShadow}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(kFrameStyleExNames[k.style]);
        ui::TCanvas& c = Canvas(6, 6);
        EXPECT_EQ(PaintStyleFrame(c, {0, 0, 6, 6}, k.style), k.inside);
        std::map<char, TColor> colours;
        if (k.style <= fsFlatBold) {
            colours = {{'u', FrameStyleULColors[k.style]}, {'d', FrameStyleLRColors[k.style]}};
        }
        if (rings.count(k.style)) {
            const auto& r = rings.at(k.style);
            colours = {{'o', r[0]}, {'O', r[1]}, {'i', r[2]}, {'I', r[3]}};
        }
        ExpectGrid(k.grid, colours);
    }
}

TEST_F(KitFrames, EtchedLineOnPartialSides) {
    // Top only: (R-1, T) takes U (top without right), (L, T+1) takes D (top without left); then the light
    // line on row 1 from x = 1 and the dark line on row 0 up to x = 4.
    ui::TCanvas& c = Canvas(6, 6);
    EXPECT_EQ(PaintStyleFrameSides(c, {0, 0, 6, 6}, fsGroove, TSides{sdTop}), (TRect{0, 2, 6, 6}));
    const std::map<char, TColor> groove{{'u', gdi::clBtnShadow}, {'d', gdi::clBtnHighlight}};
    ExpectGrid({"uuuuuu", "dddddd", "......", "......", "......", "......"}, groove);
    // Left and bottom: (L, B-1) takes D, (L+1, T) takes D (left without top), (R-1, B-2) takes U (bottom
    // without right).
    c.FillRect({0, 0, 6, 6});
    EXPECT_EQ(PaintStyleFrameSides(c, {0, 0, 6, 6}, fsGroove, TSides{sdLeft, sdBottom}), (TRect{2, 0, 6, 4}));
    ExpectGrid({"ud....", "ud....", "ud....", "ud....", "uuuuuu", "dddddd"}, groove);
    // fsFlatRounded in system colours draws as fsBump.
    c.FillRect({0, 0, 6, 6});
    PaintStyleFrame(c, {0, 0, 6, 6}, fsFlatRounded);
    ExpectGrid({"uuuuud", "udddud", "ud..ud", "ud..ud", "uuuuud", "dddddd"},
               {{'u', gdi::clBtnHighlight}, {'d', gdi::clBtnShadow}});
}

TEST_F(KitFrames, StyleFramesInShadesOfAFace) {
    const TColor face = gdi::clBtnFace;
    ui::TCanvas& c = Canvas(6, 6);
    PaintColorStyleFrame(c, {0, 0, 6, 6}, face, fsStatus);
    ExpectGrid({"uuuuud", "u....d", "u....d", "u....d", "u....d", "dddddd"},
               {{'u', DarkenColor(face, 50)}, {'d', LightenColor(face, 100)}});
    c.FillRect({0, 0, 6, 6});
    EXPECT_EQ(PaintColorStyleFrame(c, {0, 0, 6, 6}, face, fsRaised), (TRect{2, 2, 4, 4}));
    ExpectGrid({"oooooO", "oiiiIO", "oi..IO", "oi..IO", "oIIIIO", "OOOOOO"},
               {{'o', LightenColor(face, 50)}, {'O', DarkenColor(face, 100)}, {'i', LightenColor(face, 100)},
                {'I', DarkenColor(face, 50)}});
    c.FillRect({0, 0, 6, 6});
    PaintColorButtonFrame(c, {0, 0, 6, 6}, face, false);
    ExpectGrid({"oooooO", "oiiiIO", "oi..IO", "oi..IO", "oIIIIO", "OOOOOO"},
               {{'o', LightenColor(face, 100)}, {'O', DarkenColor(face, 100)}, {'i', LightenColor(face, 40)},
                {'I', DarkenColor(face, 50)}});
    c.FillRect({0, 0, 6, 6});
    PaintColorStyleFrame(c, {0, 0, 6, 6}, face, fsGroove);
    ExpectGrid({"uuuuud", "udddud", "ud..ud", "ud..ud", "uuuuud", "dddddd"},
               {{'u', DarkenColor(face, 50)}, {'d', LightenColor(face, 100)}});
}

TEST_F(KitFrames, OutlinesAndRoundedFrame) {
    ui::TCanvas& c = Canvas(7, 7);
    EXPECT_EQ(PaintDottedOutline(c, {0, 0, 7, 7}), (TRect{1, 1, 6, 6}));
    ExpectGrid({".k.k.k.", "k.....k", ".......", "k.....k", ".......", "k.....k", ".k.k.k."},
               {{'k', gdi::clBlack}});
    c.FillRect({0, 0, 7, 7});
    EXPECT_EQ(PaintOutlineCorners(c, {0, 0, 7, 7}, gdi::clRed, 2), (TRect{1, 1, 6, 6}));
    ExpectGrid({"rr...rr", "r.....r", ".......", ".......", ".......", "r.....r", "rr...rr"},
               {{'r', gdi::clRed}});
    c.FillRect({0, 0, 7, 7});
    EXPECT_EQ(PaintRoundedFlatFrame(c, {0, 0, 7, 7}, gdi::clRed, kAllSides), (TRect{2, 2, 5, 5}));
    ExpectGrid({"..rrr..", ".r...r.", "r.....r", "r.....r", "r.....r", ".r...r.", "..rrr.."},
               {{'r', gdi::clRed}});
    c.FillRect({0, 0, 7, 7});
    EXPECT_EQ(PaintRoundedFlatFrame(c, {0, 0, 7, 7}, gdi::clRed, TSides{sdTop, sdRight}), (TRect{0, 2, 5, 7}));
    ExpectGrid({"rrrrr..", ".....r.", "......r", "......r", "......r", "......r", "......r"},
               {{'r', gdi::clRed}});
}

TEST_F(KitFrames, PanelBorders) {
    // Flat outer frame, no inner frame, no border width: one ring in the shifted flat colour.
    ui::TCanvas& c = Canvas(6, 5);
    const TColor flat = ShiftLightness(gdi::clBtnShadow, 30);
    EXPECT_EQ(PaintPanelBorders(c, {0, 0, 6, 5}, fsFlat, fsNone, 0, TSides{sdLeft, sdTop}, 1, gdi::clRed,
                                gdi::clBtnHighlight, gdi::clBtnShadow, gdi::clBtnShadow, 30, gdi::clBtnFace,
                                gdi::clBtnFace, false, false),
              (TRect{1, 1, 6, 5}));
    ExpectGrid({"ffffff", "f.....", "f.....", "f.....", "f....."}, {{'f', flat}});
    // Status outer frame of bevel width 1, a border of 1 and a flat inner frame rounded at the corners.
    c.FillRect({0, 0, 6, 5});
    EXPECT_EQ(PaintPanelBorders(c, {0, 0, 7, 7}, fsStatus, fsFlat, 1, kAllSides, 1, gdi::clRed, gdi::clWhite,
                                gdi::clBlack, gdi::clBlue, 0, gdi::clBtnFace, gdi::clBtnFace, false, true),
              (TRect{3, 3, 4, 4}));
    ExpectGrid({"kkkkkk", "krrrrr", "kr.b.r", "krb.br", "kr.b.r"},
               {{'k', gdi::clBlack}, {'r', gdi::clRed}, {'b', gdi::clBlue}});
}

TEST_F(KitFrames, NonClientFrame) {
    // A two-pixel ring in the control colour, then the flat frame on the outer ring only.
    ui::TCanvas& c = Canvas(5, 5);
    PaintNonClientFrame(c, 5, 5, fsFlat, gdi::clYellow, gdi::clRed, kAllSides, false);
    ExpectGrid({"rrrrr", "ryyyr", "ry.yr", "ryyyr", "rrrrr"}, {{'r', gdi::clRed}, {'y', gdi::clYellow}});
    c.FillRect({0, 0, 5, 5});
    PaintNonClientFrame(c, 5, 5, fsFlat, gdi::clYellow, gdi::clRed, TSides{sdTop}, true);
    ExpectGrid({"rrrrr", ".....", ".....", ".....", "....."}, {{'r', gdi::clRed}});
}

TEST(KitFrameHelpers, CenteredBoundsTruncatesTowardZero) {
    EXPECT_EQ(CenteredBounds({0, 0, 5, 5}, 2, 2), (TRect{1, 1, 3, 3}));
    EXPECT_EQ(CenteredBounds({-10, -10, -5, -5}, 2, 2), (TRect{-8, -8, -6, -6}));  // -17 / 2 = -8
}

TEST_F(KitFrames, CheckGlyph) {
    // 13 x 13 checked: the inside starts at (1, 1), the mark spans columns 3..9, 21 pixels, lowest (5, 9).
    ui::TCanvas& c = Canvas(13, 13);
    PaintCheckGlyph(c, {0, 0, 13, 13}, ui::cbChecked, 0, false, htsInterior, gdi::clRed, gdi::clBlack,
                    gdi::clWhite, gdi::clYellow, gdi::clSilver, gdi::clLime, gdi::clGreen, false, false,
                    gdi::clAqua);
    ExpectGrid({"rrrrrrrrrrrrr", "rwwwwwwwwwwwr", "rwwwwwwwwwwwr", "rwwwwwwwwkwwr", "rwwwwwwwkkwwr",
                "rwwkwwwkkkwwr", "rwwkkwkkkwwwr", "rwwkkkkkwwwwr", "rwwwkkkwwwwwr", "rwwwwkwwwwwwr",
                "rwwwwwwwwwwwr", "rwwwwwwwwwwwr", "rrrrrrrrrrrrr"},
               {{'r', gdi::clRed}, {'w', gdi::clWhite}, {'k', gdi::clBlack}});
    // Grayed, disabled: the inside shrunk by 2 in the mark colour, which is the shadow colour when
    // disabled, the fill in the disabled colour.
    PaintCheckGlyph(c, {0, 0, 13, 13}, ui::cbGrayed, 3, false, htsInterior, gdi::clRed, gdi::clBlack,
                    gdi::clWhite, gdi::clYellow, gdi::clSilver, gdi::clLime, gdi::clGreen, false, false,
                    gdi::clAqua);
    EXPECT_EQ(At(2, 2), ColorToRGB(gdi::clSilver));
    EXPECT_EQ(At(3, 3), ColorToRGB(gdi::clBtnShadow));
    EXPECT_EQ(At(9, 9), ColorToRGB(gdi::clBtnShadow));
    EXPECT_EQ(At(10, 10), ColorToRGB(gdi::clSilver));
    // Hot with the frame style: the outline and the ring inside it in the hot stop colour; focused and
    // read-only with ReadOnlyColorOnFocus: the read-only colour.
    PaintCheckGlyph(c, {0, 0, 13, 13}, ui::cbUnchecked, 2, true, htsFrame, gdi::clRed, gdi::clBlack, gdi::clWhite,
                    gdi::clYellow, gdi::clSilver, gdi::clLime, gdi::clGreen, true, true, gdi::clAqua);
    EXPECT_EQ(At(0, 0), ColorToRGB(gdi::clGreen));
    EXPECT_EQ(At(1, 1), ColorToRGB(gdi::clGreen));
    EXPECT_EQ(At(2, 2), ColorToRGB(gdi::clAqua));
    // Pressed: the focus colour darkened by 20.
    PaintCheckGlyph(c, {0, 0, 13, 13}, ui::cbUnchecked, 1, false, htsInterior, gdi::clRed, gdi::clBlack,
                    gdi::clWhite, gdi::clYellow, gdi::clSilver, gdi::clLime, gdi::clGreen, false, false, gdi::clAqua);
    EXPECT_EQ(At(6, 6), ColorToRGB(DarkenColor(gdi::clYellow, 20)));
}

TEST_F(KitFrames, RadioGlyphFollowsTheMap) {
    kvtest::ScopedRestore full(FullColorDisplay, SetFullColorDisplay);
    const TColor F = gdi::clNavy, W = gdi::clWhite, C = gdi::clBtnFace;
    // The outer circle map, transcribed again here, letters resolved by the formulas.
    const std::vector<std::string> map = {
        "ccceELFLEeccc", "ccEFabdbaFEcc", "cELb.....bLEc", "eFb.......bFe", "Ea.........aE",
        "Lb.........bL", "Fd.........dF", "Lb.........bL", "Ea.........aE", "eFb.......bFe",
        "cELb.....bLEc", "ccEFabdbaFEcc", "ccceELFLEeccc"};
    auto expectMap = [&](bool fullColour) {
        const std::map<char, TColor> colours = {
            {'c', C},
            {'e', fullColour ? MixColors(F, C, 40) : C},
            {'E', fullColour ? MixColors(F, C, 128) : F},
            {'L', fullColour ? LightenColor(F, 10) : F},
            {'F', F},
            {'a', fullColour ? MixColors(F, W, 128) : F},
            {'b', fullColour ? MixColors(F, W, 80) : gdi::clSilver},
            {'d', fullColour ? MixColors(F, W, 40) : W},
            {'.', W}};
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 13; ++x)
                ASSERT_EQ(At(x + 1, y + 1), ColorToRGB(colours.at(map[y][x]))) << x << "," << y;
    };
    ui::TCanvas& c = Canvas(15, 15);
    PaintRadioGlyph(c, {1, 1, 14, 14}, false, 0, false, htsInterior, F, gdi::clBlack, W, gdi::clYellow,
                    gdi::clSilver, gdi::clLime, gdi::clGreen, C, false, gdi::clFuchsia, false, false, gdi::clAqua);
    expectMap(true);
    EXPECT_EQ(At(0, 0), ColorToRGB(kBackground));
    SetFullColorDisplay(false);
    PaintRadioGlyph(c, {1, 1, 14, 14}, false, 0, false, htsInterior, F, gdi::clBlack, W, gdi::clYellow,
                    gdi::clSilver, gdi::clLime, gdi::clGreen, C, false, gdi::clFuchsia, false, false, gdi::clAqua);
    expectMap(false);
    SetFullColorDisplay(true);
    // Checked: the 3 x 3 square and the side middles in the mark colour, the diagonal neighbours mixed
    // with the fill at (4, 4).
    PaintRadioGlyph(c, {1, 1, 14, 14}, true, 0, false, htsInterior, F, gdi::clBlack, W, gdi::clYellow,
                    gdi::clSilver, gdi::clLime, gdi::clGreen, C, false, gdi::clFuchsia, false, false, gdi::clAqua);
    for (auto [x, y] : std::vector<std::pair<int, int>>{{5, 5}, {7, 7}, {6, 4}, {4, 6}, {8, 6}, {6, 8}})
        EXPECT_EQ(At(x + 1, y + 1), ColorToRGB(gdi::clBlack)) << x << "," << y;
    for (auto [x, y] : std::vector<std::pair<int, int>>{{5, 4}, {8, 5}, {4, 7}, {7, 8}})
        EXPECT_EQ(At(x + 1, y + 1), ColorToRGB(MixColors(gdi::clBlack, W, 153))) << x << "," << y;
    EXPECT_EQ(At(5, 5), ColorToRGB(W));  // (4, 4) keeps the fill
    // Hot with the frame style: the hot stop colour takes the frame's place, with the extra pixels.
    PaintRadioGlyph(c, {1, 1, 14, 14}, false, 2, false, htsFrame, F, gdi::clBlack, W, gdi::clYellow, gdi::clSilver,
                    gdi::clLime, gdi::clGreen, C, false, gdi::clFuchsia, false, false, gdi::clAqua);
    const TColor H = gdi::clGreen;
    EXPECT_EQ(At(6 + 1, 0 + 1), ColorToRGB(H));                    // F of the map
    EXPECT_EQ(At(6 + 1, 1 + 1), ColorToRGB(LightenColor(H, 10)));  // (6, 1) Lf
    EXPECT_EQ(At(4 + 1, 1 + 1), ColorToRGB(H));                    // (4, 1) F
    EXPECT_EQ(At(3 + 1, 2 + 1), ColorToRGB(MixColors(H, W, 150)));
    EXPECT_EQ(At(4 + 1, 2 + 1), ColorToRGB(MixColors(H, W, 80)));
    // A key colour replaces the outside and both mixes.
    PaintRadioGlyph(c, {1, 1, 14, 14}, false, 0, false, htsInterior, F, gdi::clBlack, W, gdi::clYellow,
                    gdi::clSilver, gdi::clLime, gdi::clGreen, C, true, gdi::clFuchsia, false, false, gdi::clAqua);
    EXPECT_EQ(At(1, 1), ColorToRGB(gdi::clFuchsia));
    EXPECT_EQ(At(4 + 1, 1), ColorToRGB(gdi::clFuchsia));
    EXPECT_EQ(At(3 + 1, 1), ColorToRGB(gdi::clFuchsia));
}

TEST_F(KitFrames, PlainGlyphs) {
    // Drop-down, odd height 9: cy = 4 + 2 = 6, rows 6..3 of 1, 3, 5, 7 pixels centred on cx = 5.
    ui::TCanvas& c = Canvas(11, 9);
    c.GetBrush()->SetColor(gdi::clWhite);
    PaintDropDownGlyph(c, {0, 0, 11, 9}, 0, true);
    ExpectGrid({"...........", "...........", "...........", "..kkkkkkk..", "...kkkkk...", "....kkk....",
                ".....k.....", "...........", "..........."},
               {{'k', gdi::clBlack}});
    // Even height 8: the centre moves up one row first (cy = 3 + 2 = 5).
    Canvas(11, 8);
    bmp_.Canvas()->GetBrush()->SetColor(gdi::clWhite);
    PaintDropDownGlyph(*bmp_.Canvas(), {0, 0, 11, 8}, 0, true);
    ExpectGrid({"...........", "...........", "..kkkkkkk..", "...kkkkk...", "....kkk....", ".....k.....",
                "...........", "..........."},
               {{'k', gdi::clBlack}});
    // On a dark brush the glyph turns dark grey; disabled it is the shadow colour; the brush comes back.
    Canvas(11, 9);
    bmp_.Canvas()->GetBrush()->SetColor(gdi::clBlack);
    PaintDropDownGlyph(*bmp_.Canvas(), {0, 0, 11, 9}, 0, true);
    EXPECT_EQ(At(5, 6), ColorToRGB(gdi::cl3DDkShadow));
    EXPECT_EQ(bmp_.Canvas()->GetBrush()->GetColor(), gdi::clBlack);
    PaintDropDownGlyph(*bmp_.Canvas(), {0, 0, 11, 9}, 0, false);
    EXPECT_EQ(At(5, 6), ColorToRGB(gdi::clBtnShadow));
    // Direction glyphs, plain: up on 9 x 9 (cx 4, cy 4 + 1): apex (4, 2), base row 5; right on 9 x 9
    // (cx 4 - 2, cy 4): apex (5, 4), base column 2.
    Canvas(9, 9);
    bmp_.Canvas()->GetBrush()->SetColor(gdi::clWhite);
    PaintDirectionGlyph(*bmp_.Canvas(), {0, 0, 9, 9}, 0, 0, true);
    ExpectGrid({".........", ".........", "....k....", "...kkk...", "..kkkkk..", ".kkkkkkk.", ".........",
                ".........", "........."},
               {{'k', gdi::clBlack}});
    Canvas(9, 9);
    bmp_.Canvas()->GetBrush()->SetColor(gdi::clWhite);
    PaintDirectionGlyph(*bmp_.Canvas(), {0, 0, 9, 9}, 0, 3, true);
    ExpectGrid({".........", "..k......", "..kk.....", "..kkk....", "..kkkk...", "..kkk....", "..kk.....",
                "..k......", "........."},
               {{'k', gdi::clBlack}});
}

TEST_F(KitFrames, ThemedGlyphColourProbesTheComboButton) {
    // The themed form reads the middle pixel of the themed drop-down button; on Vista and later the
    // drop-down glyph takes the plain form anyway, the direction glyph does not.
    ScopedThemeService themes(std::make_unique<RecordingThemeService>());
    ui::TCanvas& c = Canvas(16, 16);
    PaintDirectionGlyph(c, {0, 0, 16, 16}, 1, 1, true);
    auto* rec = static_cast<RecordingThemeService*>(&Themes());
    ASSERT_EQ(rec->calls.size(), 1u);
    EXPECT_EQ(rec->calls[0], "DrawThemeBackground(COMBOBOX,1,1,0,0,16,20)");
    // Down, themed: centre (8, 7 + 2); the polygon's fill contains (8, 8).
    EXPECT_EQ(At(8, 8), ColorToRGB(RecordingThemeService::ElementColor(CP_DROPDOWNBUTTON, CBXS_NORMAL)));
    rec->calls.clear();
    kvtest::ScopedRestore version(GetPlatformVersion, SetPlatformVersion);
    SetPlatformVersion({2, 5, 1});  // before Vista: the themed drop-down form is used
    PaintDropDownGlyph(c, {0, 0, 16, 16}, 1, true);
    EXPECT_EQ(rec->calls.size(), 1u);
    SetPlatformVersion({2, 6, 1});
    rec->calls.clear();
    PaintDropDownGlyph(c, {0, 0, 16, 16}, 1, true);
    EXPECT_TRUE(rec->calls.empty());
}

TEST_F(KitFrames, GradientRingKeepsTheCallersClip) {
    ui::TCanvas& c = Canvas(12, 12);
    const gdi::HDC dc = c.GetHandle();
    gdi::IntersectClipRect(dc, 0, 0, 12, 6);
    PaintGradientRing(c, {0, 0, 12, 12}, gdHorizontalEnd, gdi::clWhite, gdi::clBlack);
    TRect box;
    gdi::GetClipBox(dc, box);
    EXPECT_EQ(box, (TRect{0, 0, 12, 6}));
    EXPECT_NE(At(0, 0), ColorToRGB(kBackground));   // ring
    EXPECT_EQ(At(5, 5), ColorToRGB(kBackground));   // inside the ring
    gdi::SelectClipRgn(dc, 0);
    EXPECT_EQ(At(0, 11), ColorToRGB(kBackground));  // outside the caller's clip
}

}  // namespace
}  // namespace kit
