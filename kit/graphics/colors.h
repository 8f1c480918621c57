// Colour utilities of the kit: HSL arithmetic on a 0..240 scale from which every shade of the kit is
// derived, the desktop colour scheme with the kit's fixed scheme table, the gradient painter behind every
// gradient face, a transparent stretched blit for glyph cells, and painting a parent's background under a
// control. All functions take and give TColor ($00BBGGRR or a system colour) and resolve system colours
// with ColorToRGB where they compute.
#pragma once

#include <cstdint>

#include "kit/base/types.h"
#include "platform/gdi/types.h"

namespace plat {
class SettingsStore;
}
namespace ui {
class TCanvas;
class TBitmap;
class TControl;
}  // namespace ui

namespace kit {

// ---- HSL arithmetic ---------------------------------------------------------------------------------
// Hue, saturation and lightness on a 0..240 scale (lightness may reach 255 through LightenColor).
struct Hsl {
    std::uint8_t h = 0;
    std::uint8_t s = 0;
    std::uint8_t l = 0;
    friend bool operator==(const Hsl&, const Hsl&) = default;
};

// Computed in IEEE double in the documented order; results round to the nearest integer, halves to even.
Hsl ColorToHsl(TColor color);
std::uint8_t HueOfColor(TColor color);
// The hue is divided by 239 (not 240); lightness above 240 clamps the channels at full.
TColor HslToColor(int hue, int saturation, int lightness);
// Lightness down by amount (at least 0) / up by amount (at most 255), hue and saturation kept.
TColor DarkenColor(TColor color, std::uint8_t amount);
TColor LightenColor(TColor color, std::uint8_t amount);
// Darkens for a negative amount, lightens for a positive one, returns the colour untouched for 0. The
// amount reaches DarkenColor/LightenColor as a byte, so amounts outside -255..255 wrap around.
TColor ShiftLightness(TColor color, int amount);
// Each channel round(a * f + (1 - f) * b) with f = alpha / 255 in single precision.
TColor MixColors(TColor a, TColor b, std::uint8_t alpha);
TColor XorRgb(TColor a, TColor b);
// |hue difference| < 20 and |lightness difference| < 60.
bool ColorsIndistinct(TColor a, TColor b);
// The hue turned by 120, full saturation, the given lightness.
TColor OppositeHueColor(TColor color, std::uint8_t lightness);

// ---- kit-wide display state and schemes -------------------------------------------------------------
// True when the screen shows more than 256 colours (always, on this platform); tests switch it off to
// reach the reduced-colour branches.
bool FullColorDisplay();
void SetFullColorDisplay(bool full);
bool HasFullColorDisplay();

// The desktop's colour scheme: 0 blue, 1 olive, 2 silver. Detected from the settings store on first use
// and again by a panel on WM_THEMECHANGED.
std::uint8_t CurrentXPScheme();
void SetCurrentXPScheme(std::uint8_t scheme);
// "ColorName" of the theme manager key: "HOMESTEAD" (any case) gives 1, "METALLIC" 2, anything else or
// nothing 0.
std::uint8_t DetectXPColorScheme();
std::uint8_t DetectXPColorScheme(const plat::SettingsStore& store);

// The fixed scheme table, [scheme][column]: 0 selection frame, 1 selection start, 2 selection stop,
// 3 gradient start, 4 gradient stop, 5 flat frame.
extern const TColor XPSchemeColors[3][6];

// The scheme applies only for gcsMSOffice with visual styles on; otherwise colours derived from the
// system colours.
void GetSchemeSelectionColors(TQzGradientColorStyle style, TColor& frameColor, TColor& startColor,
                              TColor& stopColor);
void GetSchemeGradientColors(TQzGradientColorStyle style, TColor& startColor, TColor& stopColor);
TColor GetSchemeFrameColor(TQzGradientColorStyle style);
void GetSchemeGroupBoxColors(TQzGradientColorStyle style, TColor& stopColor, TColor& startColor,
                             TColor& lineColor);
// clBtnFace with visual styles off; else the theme colour of kinds 0..6 (6: group box caption), white for
// any other kind.
TColor ThemeElementColor(std::uint8_t kind);

// ---- painting -----------------------------------------------------------------------------------------
// Paints a gradient over bounds through an off-screen bitmap drawn once at (bounds.left, bounds.top).
// Bands = 1 merges equal neighbouring rows or columns only; more bands give coarser steps.
void PaintGradient(ui::TCanvas& canvas, TRect bounds, TGradientDirection direction, TColor startColor,
                   TColor stopColor, std::uint8_t bands = 1);
void PaintGradientRect(ui::TCanvas& canvas, const TRect& bounds, TGradientDirection direction,
                       TColor startColor, TColor stopColor, std::uint8_t bands = 1);

// Draws the source cell of the bitmap, stretched to destRect's size, at the canvas origin, leaving out
// the pixels of transparentColor.
void StretchBitmapTransparent(ui::TCanvas& canvas, ui::TBitmap& bitmap, const TRect& destRect,
                              TColor transparentColor, const TRect& sourceRect);

// Paints the part of the parent's client area (its erase and its own paint with graphic children) that
// lies under the control into dc, whose origin is the control's. With invalidateParent the parent is
// invalidated too unless it is a custom control or a form.
void PaintParentBackgroundDC(ui::TControl& control, gdi::HDC dc, bool invalidateParent);
void PaintParentBackground(ui::TControl& control, ui::TCanvas& canvas, bool invalidateParent);

}  // namespace kit
