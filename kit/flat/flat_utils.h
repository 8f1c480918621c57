// The painting routines the flat edit and the flat speed button share (module FlatUtilitys): a bevel
// frame, an embossed copy of a glyph for the disabled state, state colours derived from a parent colour
// (the advanced colours), and the layout of a glyph and a caption inside a button; with the small types
// the flat controls publish.
//
// The flat controls live in kit::flat: the button-layout and glyph-count types are declared here for
// them, and other parts of the kit declare their own for their buttons.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/controls/graphics.h"

namespace kit::flat {

using ui::TColor;

// Whether a flat button fills its background.
enum TTransparentMode {
    tmAlways,      // never fills
    tmNotFocused,  // fills only while the mouse is over it
    tmNone,        // always fills
};
// A lightness offset in percent points, 0 … 100, used by the advanced colours.
using TAdvColors = int;
// The number of images side by side in a glyph bitmap, 1 … 4.
using TNumGlyphs = int;
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// Width rings of one pixel from the outside in: left and top edges in top, right and bottom edges in
// bottom (which owns the top-right and bottom-left corners). The rectangle is half-open.
void DrawBevelFrame(ui::TCanvas* canvas, gdi::RECT rect, TColor top, TColor bottom, int width);

// A new bitmap of the glyph's size filled with backColor, with shadowColor painted where the glyph's
// pixel differs from maskColor and, when withHighlight, highlightColor under it one pixel right and
// down.
std::unique_ptr<ui::TBitmap> MakeEmbossedGlyph(ui::TBitmap* glyph, TColor maskColor, TColor backColor,
                                               bool withHighlight, TColor shadowColor, TColor highlightColor);

// ownColor when percent is 0; otherwise the parent colour's hue and saturation with lightness (0 … 240
// scale) L + 10 − percent (not below 0) when darken, L + 10 + percent (not above 100) otherwise.
TColor ShadeFromParentColor(TColor parentColor, TColor ownColor, TAdvColors percent, bool darken);

struct GlyphLayout {
    gdi::POINT glyphPos;
    gdi::RECT captionRect;
};
// Places the glyph (its width divided by numGlyphs) and the single-line caption (measured with the
// canvas's font) in client, shifted by offset. Margin and spacing −1 mean "centred" as the flat button
// defines it.
GlyphLayout LayoutGlyphAndCaption(ui::TCanvas* canvas, const gdi::RECT& client, gdi::POINT offset,
                                  const std::string& caption, TNumGlyphs numGlyphs, ui::TBitmap* glyph, int margin,
                                  int spacing, TButtonLayout layout);

}  // namespace kit::flat
