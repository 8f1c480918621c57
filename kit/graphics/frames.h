// The drawing vocabulary of the kit's frames: lines on chosen sides, bevels, the frame styles in system
// colours or in shades of a face colour, the combined frame of panels, the non-client frame of framed
// edits, outlines, and the small glyphs (drop-down and direction arrows, close cross, check and radio
// glyphs, the gradient hot ring). Painters that take a rectangle return the rectangle left inside what
// they drew. Lines follow the layer's LineTo (the end pixel is not drawn).
#pragma once

#include <cstdint>

#include "kit/base/types.h"
#include "platform/ui/stdctrls/buttons.h"
#include "platform/win/win.h"

namespace ui {
class TCanvas;
class TWinControl;
}  // namespace ui

namespace kit {

using ui::TCheckBoxState;

// Upper-left and lower-right system colours of the styles fsNone..fsFlatBold.
extern const TColor FrameStyleULColors[11];
extern const TColor FrameStyleLRColors[11];

// sdLeft and sdTop in ulColor, sdRight and sdBottom in lrColor; clNone skips its two sides (the rectangle
// still shrinks). Returns bounds shrunk by 1 on each chosen side.
TRect PaintSideLines(ui::TCanvas& canvas, TRect bounds, TColor ulColor, TColor lrColor, TSides sides);
// Sets the pen width to 1, then count side-line rings, each inside the previous.
TRect PaintBevelSides(ui::TCanvas& canvas, TRect bounds, TColor ulColor, TColor lrColor, int count,
                      TSides sides);
TRect PaintCtl3DFrameSides(ui::TCanvas& canvas, TRect bounds, bool lowered, TSides sides);
TRect PaintButtonFrameSides(ui::TCanvas& canvas, TRect bounds, bool lowered, TSides sides);
TRect PaintButtonFrame(ui::TCanvas& canvas, TRect bounds, bool lowered);
TRect PaintColorButtonFrameSides(ui::TCanvas& canvas, TRect bounds, TColor faceColor, bool lowered,
                                 TSides sides);
TRect PaintColorButtonFrame(ui::TCanvas& canvas, TRect bounds, TColor faceColor, bool lowered);
// A frame style in system colours; fsFlatRounded draws as fsBump.
TRect PaintStyleFrameSides(ui::TCanvas& canvas, TRect bounds, TFrameStyleEx style, TSides sides);
TRect PaintStyleFrame(ui::TCanvas& canvas, TRect bounds, TFrameStyleEx style);
// A frame style in shades of faceColor (DarkenColor/LightenColor by 40..100).
TRect PaintColorStyleFrameSides(ui::TCanvas& canvas, TRect bounds, TColor faceColor, TFrameStyleEx style,
                                TSides sides);
TRect PaintColorStyleFrame(ui::TCanvas& canvas, TRect bounds, TColor faceColor, TFrameStyleEx style);

TRect PaintOutline(ui::TCanvas& canvas, TRect bounds, TColor color);
TRect PaintOutlineCorners(ui::TCanvas& canvas, TRect bounds, TColor color, int length);
// Every other pixel of the four edges in black.
TRect PaintDottedOutline(ui::TCanvas& canvas, TRect bounds);
// A one-pixel frame with cut corners on the chosen sides; returns bounds shrunk by 2 on them.
TRect PaintRoundedFlatFrame(ui::TCanvas& canvas, TRect bounds, TColor color, TSides sides);

// The frame of panels, toolbars and labels: outer frame, border-width band, inner frame. Returns the
// interior.
TRect PaintPanelBorders(ui::TCanvas& canvas, TRect bounds, TFrameStyleEx outer, TFrameStyleEx inner,
                        int borderWidth, TSides sides, int bevelWidth, TColor borderColor,
                        TColor borderHighlight, TColor borderShadow, TColor flatColor, int flatAdjustment,
                        TColor color, TColor parentColor, bool transparent, bool roundInnerFlat);
// The non-client frame of a framed edit or combo box over (0, 0, width, height).
void PaintNonClientFrame(ui::TCanvas& canvas, int width, int height, TFrameStyleEx style, TColor controlColor,
                         TColor frameColor, TSides sides, bool skipFill);

// Invalidates the window's frame over rect (when the window shows something at all).
void RefreshWindowFrame(ui::win::HWND handle, const TRect& rect);
// Invalidates every child publishing a Boolean "Transparent" that is True.
void InvalidateTransparentChildren(ui::TWinControl& container);
// A rectangle of the given size centred in rect (division truncating toward zero).
TRect CenteredBounds(const TRect& rect, int width, int height);

// ---- glyphs: glyphStyle 1 is the themed form, anything else the plain one --------------------------------
void PaintDropDownGlyph(ui::TCanvas& canvas, TRect bounds, int glyphStyle, bool enabled);
// direction 0 up, 1 down, 2 left, 3 right.
void PaintDirectionGlyph(ui::TCanvas& canvas, TRect bounds, int glyphStyle, int direction, bool enabled);
void PaintCloseCross(ui::TCanvas& canvas, TRect bounds, TColor color);
void PaintCloseGlyph(ui::TCanvas& canvas, TRect bounds, int glyphStyle, bool enabled);
// A two-pixel gradient ring inside bounds (full-colour displays only); the canvas's clip is kept.
void PaintGradientRing(ui::TCanvas& canvas, TRect bounds, TGradientDirection direction, TColor startColor,
                       TColor stopColor);
// kind: 0 normal, 1 pressed, 2 hot (mouse over), 3 disabled.
void PaintCheckGlyph(ui::TCanvas& canvas, TRect bounds, TCheckBoxState state, int kind, bool focused,
                     TQzButtonHotTrackStyle hotTrackStyle, TColor frameColor, TColor markColor, TColor fillColor,
                     TColor focusColor, TColor disabledColor, TColor hotStartColor, TColor hotStopColor,
                     bool readOnly, bool readOnlyColorOnFocus, TColor readOnlyColor);
// Composed on a bitmap of the bounds' size laid out for 13 x 13 pixels.
void PaintRadioGlyph(ui::TCanvas& canvas, TRect bounds, bool checked, int kind, bool focused,
                     TQzButtonHotTrackStyle hotTrackStyle, TColor frameColor, TColor markColor, TColor fillColor,
                     TColor focusColor, TColor disabledColor, TColor hotStartColor, TColor hotStopColor,
                     TColor color, bool useKeyColor, TColor keyColor, bool readOnly, bool readOnlyColorOnFocus,
                     TColor readOnlyColor);

}  // namespace kit
