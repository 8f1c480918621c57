// Colours between RGB and hue, saturation and lightness, on the unit scale and on the 0 … 240 scale the
// flat controls use for their derived colours (module HSLUtils).
#pragma once

#include "platform/gdi/types.h"

namespace kit::flat {

// S and L run from 0 to HslScale, H from 0 to HslScale - 1.
inline constexpr int HslScale = 240;

struct HslUnit {
    double h = 0, s = 0, l = 0;
};
struct Hsl240 {
    int h = 0, s = 0, l = 0;
};

// H, S, L in [0, 1] → an RGB colour ($00BBGGRR).
gdi::TColor ColorFromHslUnit(double h, double s, double l);
// ColorFromHslUnit(H / 239, S / 240, L / 240).
gdi::TColor ColorFromHsl240(int h, int s, int l);
// The colour's RGB components (a system colour is resolved first).
HslUnit ColorToHslUnit(gdi::TColor colour);
// The unit values scaled by 239, 240, 240 and rounded to the nearest integer, halves to even (computed
// exactly, so an exact half rounds to even).
Hsl240 ColorToHsl240(gdi::TColor colour);

}  // namespace kit::flat
