// Flat painting utilities: see flat_utils.h.
#include "kit/flat/flat_utils.h"

#include <algorithm>

#include "kit/flat/hsl.h"
#include "platform/gdi/colors.h"
#include "platform/gdi/gdi.h"

namespace kit::flat {

// The canvas's pen is left changed: width 1, solid and, after at least one ring, in the bottom
// colour. Each ring is one path from the bottom-left corner round and back, so the order of its
// lines decides the corner colours.
void DrawBevelFrame(ui::TCanvas* canvas, gdi::RECT r, TColor top, TColor bottom, int width) {
    ui::TPen* pen = canvas->GetPen();
    pen->SetWidth(1);
    pen->SetStyle(ui::psSolid);
    // Lines leave out their end pixel, so the right and bottom edges are the last pixels inside.
    --r.right;
    --r.bottom;
    for (int i = 0; i < width; ++i) {
        pen->SetColor(top);
        canvas->MoveTo(r.left, r.bottom);
        canvas->LineTo(r.left, r.top);
        canvas->LineTo(r.right, r.top);
        pen->SetColor(bottom);
        canvas->LineTo(r.right, r.bottom);
        // Ends one pixel past the left edge, so the bottom-left pixel, first drawn in top, is
        // repainted. For {0, 0, 10, 10} this covers x = 9 down to 0 at y = 9.
        canvas->LineTo(r.left - 1, r.bottom);
        r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
}

std::unique_ptr<ui::TBitmap> MakeEmbossedGlyph(ui::TBitmap* glyph, TColor maskColor, TColor backColor,
                                               bool withHighlight, TColor shadowColor, TColor highlightColor) {
    auto out = std::make_unique<ui::TBitmap>();
    int w = glyph->GetWidth(), h = glyph->GetHeight();
    out->SetSize(w, h);
    // The monochrome copy: 0 (black, painted through) where the glyph is not the mask colour. A
    // monochrome glyph reads as colour, its ones white.
    gdi::COLORREF mask = gdi::ColorToRGB(maskColor) & 0xFFFFFF;
    gdi::Surface* src = glyph->Pixels();
    std::vector<char> ink(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            gdi::COLORREF c = src->Get(x, y) & 0xFFFFFF;
            if (glyph->GetMonochrome()) c = c != 0 ? 0xFFFFFF : 0;
            ink[static_cast<std::size_t>(y) * w + x] = c != mask;
        }
    gdi::Surface* dst = out->Pixels();
    gdi::COLORREF back = gdi::ColorToRGB(backColor), shadow = gdi::ColorToRGB(shadowColor),
                  light = gdi::ColorToRGB(highlightColor);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) dst->Set(x, y, back);
    // Only overrun at the right and bottom is checked, so the offsets must not be negative.
    auto paint = [&](int dx, int dy, gdi::COLORREF c) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (ink[static_cast<std::size_t>(y) * w + x] && x + dx < w && y + dy < h) dst->Set(x + dx, y + dy, c);
    };
    // The highlight goes first: where its shifted copy lands on other inked pixels, the shadow
    // must cover it.
    if (withHighlight) paint(1, 1, light);
    paint(0, 0, shadow);
    return out;
}

TColor ShadeFromParentColor(TColor parentColor, TColor ownColor, TAdvColors percent, bool darken) {
    if (percent == 0) return ownColor;
    Hsl240 hsl = ColorToHsl240(parentColor);
    // The percentage counts as plain units of the 240 scale: a parent L of 50 with percent 20
    // gives 40 darkened, 80 lightened.
    int l = hsl.l + 10;
    // The bound is 100 on the 0 … 240 scale as the flat controls have always had it: a light parent
    // gives a darker "lightened" colour.
    l = darken ? std::max(l - percent, 0) : std::min(l + percent, 100);
    // A darkened l can still pass 240: a white parent with percent 5 gives 245. The conversion
    // clamps each component to 255, so the result stays white.
    return ColorFromHsl240(hsl.h, hsl.s, l);
}

GlyphLayout LayoutGlyphAndCaption(ui::TCanvas* canvas, const gdi::RECT& client, gdi::POINT offset,
                                  const std::string& caption, TNumGlyphs numGlyphs, ui::TBitmap* glyph, int margin,
                                  int spacing, TButtonLayout layout) {
    gdi::SIZE clientSize{client.right - client.left, client.bottom - client.top};
    gdi::SIZE glyphSize{0, 0};
    // Testing numGlyphs also guards the division; without a usable glyph the size stays 0 × 0.
    if (glyph != nullptr && !glyph->Empty() && numGlyphs > 0)
        glyphSize = {glyph->GetWidth() / numGlyphs, glyph->GetHeight()};
    gdi::RECT text{0, 0, 0, 0};
    if (!caption.empty()) {
        text = {0, 0, clientSize.cx, 0};
        canvas->DrawText(caption, text, gdi::DT_CALCRECT | gdi::DT_SINGLELINE);
    }
    gdi::SIZE textSize{text.right - text.left, text.bottom - text.top};
    bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
    gdi::POINT glyphPos{0, 0}, textPos{0, 0};
    // Across the layout direction both are centred.
    if (horizontal) {
        glyphPos.y = (clientSize.cy - glyphSize.cy + 1) / 2;
        textPos.y = (clientSize.cy - textSize.cy + 1) / 2;
    } else {
        glyphPos.x = (clientSize.cx - glyphSize.cx + 1) / 2;
        textPos.x = (clientSize.cx - textSize.cx + 1) / 2;
    }
    // This also turns a spacing of −1 into 0, so that with a margin of −1 a lone glyph or caption
    // is centred instead of placed a third of the way in.
    if (textSize.cx == 0 || glyphSize.cx == 0) spacing = 0;
    int along = horizontal ? clientSize.cx : clientSize.cy;
    int glyphAlong = horizontal ? glyphSize.cx : glyphSize.cy;
    int textAlong = horizontal ? textSize.cx : textSize.cy;
    if (margin == -1) {
        if (spacing == -1) {
            // Equal gaps before, between and after: with 100 along, a glyph of 16 and a text of
            // 40, margin and spacing are 14 and the last gap takes the remaining 16.
            margin = (along - (glyphAlong + textAlong)) / 3;
            spacing = margin;
        } else {
            margin = (along - (glyphAlong + spacing + textAlong) + 1) / 2;
        }
    } else if (spacing == -1) {
        // The caption is centred in the room the glyph leaves: with the same sizes and a margin of
        // 4, spacing is (100 − 20 − 40) / 2 = 20.
        spacing = (along - (margin + glyphAlong) - textAlong) / 2;
    }
    // The margin counts from the side the layout names, so the right and bottom layouts work
    // backwards from the far edge.
    switch (layout) {
        case blGlyphLeft:
            glyphPos.x = margin;
            textPos.x = glyphPos.x + glyphSize.cx + spacing;
            break;
        case blGlyphRight:
            glyphPos.x = clientSize.cx - margin - glyphSize.cx;
            textPos.x = glyphPos.x - spacing - textSize.cx;
            break;
        case blGlyphTop:
            glyphPos.y = margin;
            textPos.y = glyphPos.y + glyphSize.cy + spacing;
            break;
        case blGlyphBottom:
            glyphPos.y = clientSize.cy - margin - glyphSize.cy;
            textPos.y = glyphPos.y - spacing - textSize.cy;
            break;
    }
    GlyphLayout out;
    out.glyphPos = {glyphPos.x + client.left + offset.x, glyphPos.y + client.top + offset.y};
    int tx = textPos.x + client.left + offset.x, ty = textPos.y + client.top + offset.y;
    out.captionRect = {tx, ty, tx + textSize.cx, ty + textSize.cy};
    return out;
}

}  // namespace kit::flat
