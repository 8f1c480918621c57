// The three-dimensional text styles of the kit's captions (labels, buttons, check controls).
#pragma once

#include <string>
#include <vector>

namespace kit {

enum TTextStyle { tsNormal, tsRaised, tsRecessed, tsShadow };
inline const std::vector<std::string> kTextStyleNames{"tsNormal", "tsRaised", "tsRecessed", "tsShadow"};

}  // namespace kit
