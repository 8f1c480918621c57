// Text alignment and layout of the class library's controls (label, panel, check box, memo ...), with
// their identifiers for the property tables.
#pragma once

#include <string>
#include <vector>

namespace ui {

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
// The check box's side of the caption: taLeftJustify or taRightJustify.
using TLeftRight = TAlignment;
enum TTextLayout { tlTop, tlCenter, tlBottom };

inline const std::vector<std::string> kAlignmentNames{"taLeftJustify", "taRightJustify", "taCenter"};
inline const std::vector<std::string> kTextLayoutNames{"tlTop", "tlCenter", "tlBottom"};

// DrawText's horizontal flag of an alignment.
constexpr unsigned AlignmentFormat(TAlignment a) { return a == taRightJustify ? 2u : a == taCenter ? 1u : 0u; }

}  // namespace ui
