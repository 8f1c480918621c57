// Enumerations the kit's buttons publish, with their identifiers for the property tables.
#pragma once

#include <string>
#include <vector>

namespace kit {

// Vertical place of a caption in its rectangle.
enum TAlignmentVertical { avTop, avCenter, avBottom };
// The 3-D look of a caption.
enum TTextStyle { tsNormal, tsRaised, tsRecessed, tsShadow };
// Hot colours: the complement of HotTrackColor's hue, or HotTrackColor itself.
enum TQzHotTrackColorType { htctComplement, htctActual };

inline const std::vector<std::string> kAlignmentVerticalNames{"avTop", "avCenter", "avBottom"};
inline const std::vector<std::string> kTextStyleNames{"tsNormal", "tsRaised", "tsRecessed", "tsShadow"};
inline const std::vector<std::string> kHotTrackColorTypeNames{"htctComplement", "htctActual"};

}  // namespace kit
