// Where a button shows its glyph against its caption (the class library's button layout), with the
// identifiers form files use for it.
#pragma once

#include <string>
#include <vector>

namespace ui {

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
inline const std::vector<std::string> kButtonLayoutNames{"blGlyphLeft", "blGlyphRight", "blGlyphTop",
                                                         "blGlyphBottom"};

}  // namespace ui
