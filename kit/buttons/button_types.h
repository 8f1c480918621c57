// Enumerations the kit's buttons publish, with their identifiers for the property tables.
#pragma once

#include <string>
#include <vector>

// TAlignmentVertical (the vertical place of a caption) is the panel's.
#include "kit/panels/panel.h"

namespace kit {

// The 3-D look of a caption.
enum TTextStyle { tsNormal, tsRaised, tsRecessed, tsShadow };
// Hot colours: the complement of HotTrackColor's hue, or HotTrackColor itself.
enum TQzHotTrackColorType { htctComplement, htctActual };

inline const std::vector<std::string> kTextStyleNames{"tsNormal", "tsRaised", "tsRecessed", "tsShadow"};
inline const std::vector<std::string> kHotTrackColorTypeNames{"htctComplement", "htctActual"};

}  // namespace kit
