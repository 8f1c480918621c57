// The kit's shared value types: sides of a frame, frame styles, gradient directions, colour and visual
// styles, the hot-track style of check and radio glyphs, with the identifiers form files use for them.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/colors.h"
#include "platform/objects/classbuilder.h"

namespace kit {

using gdi::TColor;
using TRect = gdi::RECT;
using TPoint = gdi::POINT;

// Sides of a frame; a set of them is held with bits 1, 2, 4, 8 in this order.
enum TSide { sdLeft, sdTop, sdRight, sdBottom };
using TSides = ui::Set<TSide>;
inline const TSides kAllSides{sdLeft, sdTop, sdRight, sdBottom};
inline const std::vector<std::string> kSideNames{"sdLeft", "sdTop", "sdRight", "sdBottom"};

// The frame styles. TFrameStyle (the edit frames) is the range fsNone..fsFlatBold of the same values.
enum TFrameStyleEx {
    fsNone, fsFlat, fsGroove, fsBump, fsLowered, fsButtonDown, fsRaised, fsButtonUp, fsStatus, fsPopup,
    fsFlatBold, fsFlatRounded,
};
using TFrameStyle = TFrameStyleEx;
inline const std::vector<std::string> kFrameStyleExNames{
    "fsNone",  "fsFlat",   "fsGroove", "fsBump",  "fsLowered",  "fsButtonDown",
    "fsRaised", "fsButtonUp", "fsStatus", "fsPopup", "fsFlatBold", "fsFlatRounded"};
// The identifiers of the narrower TFrameStyle (without fsFlatRounded).
inline const std::vector<std::string> kFrameStyleNames(kFrameStyleExNames.begin(), kFrameStyleExNames.end() - 1);

enum TGradientDirection {
    gdDiagonalUp, gdDiagonalDown, gdHorizontalEnd, gdHorizontalCenter, gdHorizontalBox, gdVerticalEnd,
    gdVerticalCenter, gdVerticalBox, gdSquareBox, gdBigSquareBox,
};
inline const std::vector<std::string> kGradientDirectionNames{
    "gdDiagonalUp",     "gdDiagonalDown", "gdHorizontalEnd", "gdHorizontalCenter", "gdHorizontalBox",
    "gdVerticalEnd", "gdVerticalCenter", "gdVerticalBox",   "gdSquareBox",        "gdBigSquareBox"};

enum TQzGradientColorStyle { gcsSystem, gcsMSOffice, gcsCustom };
inline const std::vector<std::string> kGradientColorStyleNames{"gcsSystem", "gcsMSOffice", "gcsCustom"};

enum TQzVisualStyle { vsClassic, vsWinXP, vsGradient };
inline const std::vector<std::string> kVisualStyleNames{"vsClassic", "vsWinXP", "vsGradient"};

enum TQzButtonHotTrackStyle { htsInterior, htsFrame };
inline const std::vector<std::string> kButtonHotTrackStyleNames{"htsInterior", "htsFrame"};

enum TFramingPreference { fpCustomFraming, fpXPThemes };
inline const std::vector<std::string> kFramingPreferenceNames{"fpCustomFraming", "fpXPThemes"};

}  // namespace kit
