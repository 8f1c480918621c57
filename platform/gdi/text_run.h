// Internal: one run of glyphs drawn on the rules of text output (platform/docs/gui-layer.md §2.6),
// shared by TextOut, ExtTextOut and DrawText. Not part of the folder's interface.
#pragma once

#include <vector>

#include "platform/gdi/dc_internal.h"

namespace gdi::detail {

struct RunGlyph {
    char32_t c = 0;
    int advance = 0;
    bool underline = false;  // a prefix underline under this glyph only
    bool blank = false;      // advances without drawing (an expanded tab)
};

// Builds glyphs with the font's advances (or dx when given).
std::vector<RunGlyph> MakeRun(const FontInstance& font, const std::u32string& text, const int* dx = nullptr);
int RunWidth(const std::vector<RunGlyph>& run);
// Draws the run with its reference point at logical (x, y) placed by `align`; fills the cell first
// when the DC's background mode is OPAQUE.
void DrawRun(DC& dc, int x, int y, const std::vector<RunGlyph>& run, unsigned align);

}  // namespace gdi::detail
