// Reviewed snapshots of the kit's frames, glyphs and gradients: regression detectors for the painters,
// not the expected value of any rule (the rules are checked pixel by pixel in the other tests).
// UPDATE_SNAPSHOTS=1 rewrites them; KIT_SNAPSHOT_ZOOM=n also writes n-times enlarged copies into the
// working folder for looking at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "kit/graphics/colors.h"
#include "kit/graphics/frames.h"
#include "kit/test_support/stored_png_codec.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls/graphics.h"
#include "platform/win/test_support/harness.h"

namespace kit {
namespace {

const std::string kDir = std::string(KV_SOURCE_DIR) + "/kit/tests/graphics/snapshots";

void Check(ui::TBitmap& bmp, const std::string& name) {
    test::ScopedStoredPngCodec codec;
    const gdi::Surface& s = *bmp.Pixels();
    ui::test::ExpectSnapshot(s, kDir, name);
    if (const char* zoom = std::getenv("KIT_SNAPSHOT_ZOOM")) {
        const int z = std::max(1, std::atoi(zoom));
        gdi::Surface big(s.Width() * z, s.Height() * z);
        for (int y = 0; y < big.Height(); ++y)
            for (int x = 0; x < big.Width(); ++x) big.Set(x, y, s.Get(x / z, y / z));
        const auto bytes = test::StoredPngCodec().Encode(big, gdi::ImageFormat::Png);
        std::ofstream(name + ".zoom.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
}

TEST(KitSnapshots, EveryFrameStyle) {
    // Rows: the twelve styles. Columns: system colours; shades of clBtnFace; shades of a blue face; the
    // panel frame with that style outside, a border of 2 in clBtnFace and the same style inside.
    const int cw = 30, ch = 22, gap = 4;
    ui::TBitmap bmp;
    bmp.SetSize(gap + 4 * (cw + gap), gap + 12 * (ch + gap));
    ui::TCanvas& c = *bmp.Canvas();
    c.GetBrush()->SetColor(gdi::clBtnFace);
    c.FillRect({0, 0, bmp.GetWidth(), bmp.GetHeight()});
    for (int s = 0; s <= fsFlatRounded; ++s) {
        const auto style = static_cast<TFrameStyleEx>(s);
        const int y = gap + s * (ch + gap);
        auto cell = [&](int col) { return TRect{gap + col * (cw + gap), y, gap + col * (cw + gap) + cw, y + ch}; };
        PaintStyleFrame(c, cell(0), style);
        PaintColorStyleFrame(c, cell(1), gdi::clBtnFace, style);
        const TColor blue = TColor(gdi::RGB(120, 160, 220));
        c.GetBrush()->SetColor(blue);
        c.FillRect(cell(2));
        PaintColorStyleFrame(c, cell(2), blue, style);
        PaintPanelBorders(c, cell(3), style, style, 2, kAllSides, 1, gdi::clBtnFace, gdi::clBtnHighlight,
                          gdi::clBtnShadow, gdi::clBtnShadow, 30, gdi::clWindow, gdi::clBtnFace, false, false);
    }
    Check(bmp, "frame_styles");
}

TEST(KitSnapshots, GradientsAndGlyphs) {
    ui::TBitmap bmp;
    bmp.SetSize(4 + 5 * 36, 4 + 2 * 28 + 3 * 20);
    ui::TCanvas& c = *bmp.Canvas();
    c.GetBrush()->SetColor(gdi::clBtnFace);
    c.FillRect({0, 0, bmp.GetWidth(), bmp.GetHeight()});
    // The ten gradient directions, white to navy.
    for (int d = 0; d < 10; ++d) {
        const int x = 4 + (d % 5) * 36, y = 4 + (d / 5) * 28;
        PaintGradient(c, {x, y, x + 32, y + 24}, static_cast<TGradientDirection>(d), gdi::clWhite, gdi::clNavy);
    }
    // Check and radio glyphs in their kinds, then the plain arrows, the close crosses and a ring.
    int y = 4 + 2 * 28;
    for (int kind = 0; kind < 4; ++kind) {
        const int x = 4 + kind * 18;
        PaintCheckGlyph(c, {x, y, x + 13, y + 13}, kind == 1 ? ui::cbGrayed : ui::cbChecked, kind, false,
                        kind == 2 ? htsInterior : htsFrame, gdi::clNavy, gdi::clBlack, gdi::clWhite, gdi::clWindow,
                        gdi::clBtnFace, TColor(0x3DB5FF), TColor(0x0080FF), false, false, gdi::clInfoBk);
        PaintRadioGlyph(c, {x, y + 20, x + 13, y + 33}, kind != 1, kind, false, kind == 2 ? htsInterior : htsFrame,
                        gdi::clNavy, gdi::clBlack, gdi::clWhite, gdi::clWindow, gdi::clBtnFace, TColor(0x3DB5FF),
                        TColor(0x0080FF), gdi::clBtnFace, false, gdi::clFuchsia, false, false, gdi::clInfoBk);
    }
    for (int d = 0; d < 4; ++d) {
        const int x = 4 + 4 * 18 + d * 16;
        PaintDirectionGlyph(c, {x, y, x + 13, y + 13}, 0, d, true);
    }
    PaintDropDownGlyph(c, {4 + 4 * 18, y + 20, 4 + 4 * 18 + 13, y + 33}, 0, true);
    PaintCloseCross(c, {4 + 5 * 18, y + 20, 4 + 5 * 18 + 9, y + 30}, gdi::clBlack);
    PaintCloseCross(c, {4 + 6 * 18, y + 20, 4 + 6 * 18 + 14, y + 34}, gdi::clBlack);
    PaintGradientRing(c, {4 + 7 * 18, y + 20, 4 + 7 * 18 + 16, y + 36}, gdDiagonalDown, TColor(0x3DB5FF),
                      TColor(0x0080FF));
    Check(bmp, "gradients_glyphs");
}

}  // namespace
}  // namespace kit
