// Frame, border and glyph painting of the kit.
#include "kit/graphics/frames.h"

#include <vector>

#include "kit/graphics/colors.h"
#include "kit/services/system.h"
#include "kit/services/themes.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls/controls.h"
#include "platform/objects/typinfo.h"

namespace kit {

using namespace gdi;  // the colour constants
using ui::TCanvas;

// Builds frames out of one-pixel side lines: the bevel and style painters come down to
// PaintSideLines, which draws one ring and returns the smaller rectangle the next ring starts
// from. Colours come either from these two tables, indexed by the style value, or from shades of a
// face colour. PaintPanelBorders chains an outer frame, a band and an inner frame by handing that
// rectangle along. The arrow and cross glyphs are placed around a centre point and hold a
// GlyphState while they change the canvas, whereas the radio glyph is composed on its own bitmap
// and copied over once. Pen and brush are shared through the canvas, and the frame painters leave
// their last colour set.
const TColor FrameStyleULColors[11] = {clWindow,    cl3DDkShadow, clBtnShadow,    clBtnHighlight,
                                       clBtnShadow, clNone,       cl3DDkShadow,   clNone,
                                       clBtnShadow, clBtnHighlight, clBtnShadow};
// Read with the same index as the table above, so both must keep the order of the style
// enumerators. Index 2 pairs clBtnShadow above with clBtnHighlight here for a sunken edge, and
// index 3 is the reverse.
const TColor FrameStyleLRColors[11] = {clWindow,       cl3DDkShadow, clBtnHighlight, clBtnShadow,
                                       clBtnHighlight, clNone,       clBtnFace,      clNone,
                                       clBtnHighlight, clBtnShadow,  clBtnShadow};

namespace {

// Callers pass the exclusive right or bottom edge as the end point: (2, 0) to (2, 5) paints rows 0
// to 4.
void Line(TCanvas& c, int x0, int y0, int x1, int y1) {
    c.MoveTo(x0, y0);
    c.LineTo(x1, y1);
}

// Works on its own copy of the rectangle and does not clamp: a width of 3 shrunk by 2 on both
// sides gives left 2 and right 1, so right can end up below left.
TRect Shrink(TRect r, TSides sides, int n) {
    if (sides.Contains(sdLeft)) r.left += n;
    if (sides.Contains(sdTop)) r.top += n;
    if (sides.Contains(sdRight)) r.right -= n;
    if (sides.Contains(sdBottom)) r.bottom -= n;
    return r;
}

// The etched double line: corner pixels, then the light line one pixel in and the dark line over it.
TRect PaintEtched(TCanvas& c, TRect bounds, TColor u, TColor d, TSides sides) {
    // The two rings drawn further down are offset by one pixel and miss some end pixels. These
    // SetPixel calls fill them, and which colour is used depends on whether the neighbouring side
    // is drawn too.
    const int L = bounds.left, T = bounds.top, R = bounds.right, B = bounds.bottom;
    const bool left = sides.Contains(sdLeft), top = sides.Contains(sdTop), right = sides.Contains(sdRight),
               bottom = sides.Contains(sdBottom);
    // Neither ring reaches the top right pixel. With a right side it continues that side's outer
    // line in d; with only a top side it continues the top line in u. The bottom left pixel
    // follows the same rule.
    if (right) c.SetPixel(R - 1, T, d);
    if (top && !right) c.SetPixel(R - 1, T, u);
    if (bottom) c.SetPixel(L, B - 1, d);
    if (left && !bottom) c.SetPixel(L, B - 1, u);
    // A side whose neighbour is missing has to run to the very edge, so its second line gets the
    // one pixel that the offset ring leaves out.
    if (top && !left) c.SetPixel(L, T + 1, d);
    if (left && !top) c.SetPixel(L + 1, T, d);
    if (bottom && !right) c.SetPixel(R - 1, B - 2, u);
    if (right && !bottom) c.SetPixel(R - 2, B - 1, u);
    TRect r = bounds;
    r.left += 1;
    r.top += 1;
    // The d ring goes first because the rings cross: the right line of the u ring, at column R -
    // 2, must cover the top line of the d ring, at row T + 1. In the other order d would cut
    // through u.
    PaintSideLines(c, r, d, d, sides);
    // Moves the ring back up and left by one. For bounds 0..10 the first ring used 1..10 and this
    // one uses 0..9, so together they take two pixels on each chosen side.
    r = {r.left - 1, r.top - 1, r.right - 1, r.bottom - 1};
    PaintSideLines(c, r, u, u, sides);
    return Shrink(bounds, sides, 2);
}

// Rings of PaintPanelBorders that do not move the rectangle.
void Ring(TCanvas& c, const TRect& r, TColor colour, TSides sides) { PaintSideLines(c, r, colour, colour, sides); }

// Saves the brush colour and puts the pen back to solid: the glyphs fill with a clear pen.
class GlyphState {
public:
    // Has to be constructed before FilledPolygon sets the brush, otherwise the glyph colour would
    // be saved as the colour to restore.
    explicit GlyphState(TCanvas& c) : c_(c), brush_(c.GetBrush()->GetColor()) {}
    // Runs on the early returns of the glyph painters as well. The pen becomes solid whatever
    // style it had before, and its colour is left alone.
    ~GlyphState() {
        c_.GetBrush()->SetColor(brush_);
        c_.GetPen()->SetStyle(ui::psSolid);
    }

private:
    TCanvas& c_;
    TColor brush_;
};

// The glyph colour rule of the drop-down, direction and close glyphs.
TColor GlyphColor(TCanvas& c, int glyphStyle, bool enabled, bool testBrush) {
    // Disabled wins over the glyph style, so no theme drawing takes place for a disabled glyph.
    if (!enabled) return clBtnShadow;
    if (glyphStyle == 1) {
        // The themed drop-down button drawn into a small bitmap; its middle pixel gives the colour.
        HDC dc = CreateCompatibleDC(0);
        // A new memory DC holds only a one-pixel monochrome bitmap, so a 32-bit one must be
        // selected before the theme part is drawn and its colour read.
        HBITMAP bmp = CreateBitmap(17, 21, 1, 32);
        HGDIOBJ old = SelectObject(dc, bmp);
        Themes().DrawThemeBackground(dc, kThemeComboBox, CP_DROPDOWNBUTTON, CBXS_NORMAL, {0, 0, 16, 20});
        const TColor probe = TColor(GetPixel(dc, 8, 10));
        // The bitmap has to leave the DC before DeleteObject, since GDI does not delete a bitmap
        // that is still selected.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bmp);
        // A sample too close to the window colour would hardly show against it, so the dark shadow
        // colour replaces it.
        return ColorsIndistinct(probe, clWindow) ? cl3DDkShadow : probe;
    }
    // Treats the current brush colour as the background: black on near black would disappear. The
    // answer depends on the brush, so the colour must be worked out before the glyph fills
    // anything.
    if (testBrush && ColorsIndistinct(c.GetBrush()->GetColor(), clBlack)) return cl3DDkShadow;
    return clBlack;
}

// Leaves the pen clear and the brush in the glyph colour. Its callers hold a GlyphState, without
// which later lines on the canvas would be invisible.
void FilledPolygon(TCanvas& c, const std::vector<POINT>& pts, TColor colour) {
    c.GetPen()->SetStyle(ui::psClear);
    c.GetBrush()->SetColor(colour);
    c.Polygon(pts);
}

// An even height has no middle row, so the upper of the two candidates is taken: height 20 from
// top 0 gives y = 9, height 21 gives y = 10. An even width keeps the right-hand candidate, so
// width 16 gives x = 8.
POINT GlyphCentre(const TRect& b) {
    const int h = b.bottom - b.top;
    POINT p{b.left + (b.right - b.left) / 2, b.top + h / 2};
    if (h % 2 == 0) p.y -= 1;
    return p;
}

// A row (horizontal) or column of 2k+1 pixels centred on (x, y).
void PixelRow(TCanvas& c, int x, int y, int k, TColor colour) {
    for (int i = -k; i <= k; ++i) c.SetPixel(x + i, y, colour);
}
void PixelColumn(TCanvas& c, int x, int y, int k, TColor colour) {
    for (int i = -k; i <= k; ++i) c.SetPixel(x, y + i, colour);
}

}  // namespace

// Uses the pen width and style that are current. PaintBevelSides sets the width to 1 first, but
// direct callers get whatever the canvas holds.
TRect PaintSideLines(TCanvas& c, TRect bounds, TColor ulColor, TColor lrColor, TSides sides) {
    const int L = bounds.left, T = bounds.top, R = bounds.right, B = bounds.bottom;
    if (ulColor != clNone) {
        c.GetPen()->SetColor(ulColor);
        if (sides.Contains(sdLeft)) Line(c, L, T, L, B);
        if (sides.Contains(sdTop)) Line(c, L, T, R, T);
    }
    // Drawn second, so where the pairs meet, at (R - 1, T) and (L, B - 1), lrColor covers ulColor.
    if (lrColor != clNone) {
        c.GetPen()->SetColor(lrColor);
        if (sides.Contains(sdRight)) Line(c, R - 1, T, R - 1, B);
        if (sides.Contains(sdBottom)) Line(c, L, B - 1, R, B - 1);
    }
    return Shrink(bounds, sides, 1);
}

// A count of zero or less returns bounds unchanged, although the pen width is still set. A count
// of 2 on (0, 0, 10, 10) with all sides returns (2, 2, 8, 8).
TRect PaintBevelSides(TCanvas& c, TRect bounds, TColor ulColor, TColor lrColor, int count, TSides sides) {
    c.GetPen()->SetWidth(1);
    for (int i = 0; i < count; ++i) bounds = PaintSideLines(c, bounds, ulColor, lrColor, sides);
    return bounds;
}

// Two nested rings, the outer one first because the inner one starts from the rectangle it
// returns. The result lies two pixels in on each chosen side.
TRect PaintCtl3DFrameSides(TCanvas& c, TRect bounds, bool lowered, TSides sides) {
    bounds = lowered ? PaintBevelSides(c, bounds, clBtnShadow, clBtnHighlight, 1, sides)
                     : PaintBevelSides(c, bounds, cl3DLight, cl3DDkShadow, 1, sides);
    return lowered ? PaintBevelSides(c, bounds, cl3DDkShadow, cl3DLight, 1, sides)
                   : PaintBevelSides(c, bounds, clBtnHighlight, clBtnShadow, 1, sides);
}

// The raised form swaps the two light colours of PaintCtl3DFrameSides: clBtnHighlight is outside
// and cl3DLight inside. The lowered form uses one colour per ring on all chosen sides, so it looks
// flat rather than sunken.
TRect PaintButtonFrameSides(TCanvas& c, TRect bounds, bool lowered, TSides sides) {
    bounds = lowered ? PaintBevelSides(c, bounds, clBtnText, clBtnText, 1, sides)
                     : PaintBevelSides(c, bounds, clBtnHighlight, cl3DDkShadow, 1, sides);
    return lowered ? PaintBevelSides(c, bounds, clBtnShadow, clBtnShadow, 1, sides)
                   : PaintBevelSides(c, bounds, cl3DLight, clBtnShadow, 1, sides);
}

TRect PaintButtonFrame(TCanvas& c, TRect bounds, bool lowered) {
    return PaintButtonFrameSides(c, bounds, lowered, kAllSides);
}

// Both rings are shaded from the original face colour, not from each other. The lowered form puts
// the same dark shade on opposite sides, as PaintButtonFrameSides does with system colours.
TRect PaintColorButtonFrameSides(TCanvas& c, TRect bounds, TColor face, bool lowered, TSides sides) {
    if (lowered) {
        bounds = PaintBevelSides(c, bounds, DarkenColor(face, 100), DarkenColor(face, 100), 1, sides);
        return PaintBevelSides(c, bounds, DarkenColor(face, 50), DarkenColor(face, 50), 1, sides);
    }
    bounds = PaintBevelSides(c, bounds, LightenColor(face, 100), DarkenColor(face, 100), 1, sides);
    return PaintBevelSides(c, bounds, LightenColor(face, 40), DarkenColor(face, 50), 1, sides);
}

TRect PaintColorButtonFrame(TCanvas& c, TRect bounds, TColor face, bool lowered) {
    return PaintColorButtonFrameSides(c, bounds, face, lowered, kAllSides);
}

TRect PaintStyleFrameSides(TCanvas& c, TRect bounds, TFrameStyleEx style, TSides sides) {
    switch (style) {
    case fsNone: return bounds;
    // These styles share one ring and differ only in their table entries.
    case fsFlat:
    case fsStatus:
    case fsPopup:
        // The style value itself is the table index, so reordering the enumerators changes the
        // colours without any compile error.
        return PaintSideLines(c, bounds, FrameStyleULColors[style], FrameStyleLRColors[style], sides);
    case fsFlatBold:
        return PaintBevelSides(c, bounds, FrameStyleULColors[style], FrameStyleLRColors[style], 2, sides);
    case fsLowered: return PaintCtl3DFrameSides(c, bounds, true, sides);
    case fsRaised: return PaintCtl3DFrameSides(c, bounds, false, sides);
    case fsButtonDown: return PaintButtonFrameSides(c, bounds, true, sides);
    case fsButtonUp: return PaintButtonFrameSides(c, bounds, false, sides);
    case fsGroove:
    case fsBump: return PaintEtched(c, bounds, FrameStyleULColors[style], FrameStyleLRColors[style], sides);
    case fsFlatRounded:
        // Not in the system-colour tables: drawn as fsBump, as the face-colour painter does.
        return PaintEtched(c, bounds, FrameStyleULColors[fsBump], FrameStyleLRColors[fsBump], sides);
    }
    // Reached only by a value that matches no enumerator above; nothing is drawn and the caller
    // keeps its full rectangle.
    return bounds;
}

TRect PaintStyleFrame(TCanvas& c, TRect bounds, TFrameStyleEx style) {
    return PaintStyleFrameSides(c, bounds, style, kAllSides);
}

TRect PaintColorStyleFrameSides(TCanvas& c, TRect bounds, TColor face, TFrameStyleEx style, TSides sides) {
    // The shade amount is narrowed to eight bits, so it must stay within 0 to 255.
    auto D = [face](int n) { return DarkenColor(face, static_cast<std::uint8_t>(n)); };
    auto Lt = [face](int n) { return LightenColor(face, static_cast<std::uint8_t>(n)); };
    switch (style) {
    case fsNone: return bounds;
    case fsFlat: return PaintSideLines(c, bounds, D(50), D(50), sides);
    case fsStatus: return PaintSideLines(c, bounds, D(50), Lt(100), sides);
    case fsPopup: return PaintSideLines(c, bounds, Lt(100), D(50), sides);
    case fsFlatBold: return PaintBevelSides(c, bounds, D(50), D(50), 2, sides);
    // The stronger dark shade is on the inner ring when lowered and on the outer ring when raised,
    // while the stronger light shade goes the opposite way.
    case fsLowered:
        bounds = PaintSideLines(c, bounds, D(50), Lt(100), sides);
        return PaintSideLines(c, bounds, D(100), Lt(50), sides);
    case fsRaised:
        bounds = PaintSideLines(c, bounds, Lt(50), D(100), sides);
        return PaintSideLines(c, bounds, Lt(100), D(50), sides);
    case fsButtonDown: return PaintColorButtonFrameSides(c, bounds, face, true, sides);
    case fsButtonUp: return PaintColorButtonFrameSides(c, bounds, face, false, sides);
    // Groove and bump are the same drawing with the two shades exchanged: a dark outer line with a
    // light one behind it, or the reverse.
    case fsGroove: return PaintEtched(c, bounds, D(50), Lt(100), sides);
    case fsBump:
    case fsFlatRounded: return PaintEtched(c, bounds, Lt(100), D(50), sides);
    }
    return bounds;
}

TRect PaintColorStyleFrame(TCanvas& c, TRect bounds, TColor face, TFrameStyleEx style) {
    return PaintColorStyleFrameSides(c, bounds, face, style, kAllSides);
}

TRect PaintOutline(TCanvas& c, TRect bounds, TColor color) {
    return PaintSideLines(c, bounds, color, color, kAllSides);
}

// Here r and b are the last pixels inside the bounds, not the exclusive edges. Each polyline
// starts length - 1 pixels from its corner and ends length pixels past it, because the end pixel
// is not drawn. Length 3 at (0, 0) paints rows 2, 1, 0 and then columns 0, 1, 2.
TRect PaintOutlineCorners(TCanvas& c, TRect bounds, TColor color, int length) {
    const int L = bounds.left, T = bounds.top, r = bounds.right - 1, b = bounds.bottom - 1;
    c.GetPen()->SetColor(color);
    c.Polyline({{L, T + length - 1}, {L, T}, {L + length, T}});
    c.Polyline({{r - length + 1, T}, {r, T}, {r, T + length}});
    c.Polyline({{r, b - length + 1}, {r, b}, {r - length, b}});
    c.Polyline({{L + length - 1, b}, {L, b}, {L, b - length}});
    return Shrink(bounds, kAllSides, 1);
}

TRect PaintDottedOutline(TCanvas& c, TRect bounds) {
    const int L = bounds.left, T = bounds.top, R = bounds.right, B = bounds.bottom;
    // Starts one below the top, so the top left corner stays blank. A height of 5 from top 0 gives
    // dots in rows 1 and 3, the same rows on both vertical edges.
    for (int y = T + 1; y < B; y += 2) {
        c.SetPixel(L, y, clBlack);
        c.SetPixel(R - 1, y, clBlack);
    }
    for (int x = L + 1; x < R; x += 2) {
        c.SetPixel(x, T, clBlack);
        c.SetPixel(x, B - 1, clBlack);
    }
    return Shrink(bounds, kAllSides, 1);
}

TRect PaintRoundedFlatFrame(TCanvas& c, TRect bounds, TColor color, TSides sides) {
    const int L = bounds.left, T = bounds.top, R = bounds.right, B = bounds.bottom;
    const bool left = sides.Contains(sdLeft), top = sides.Contains(sdTop), right = sides.Contains(sdRight),
               bottom = sides.Contains(sdBottom);
    // These values serve twice, as the ends of the lines and as the returned interior. A line
    // stops two pixels short only where the adjoining side is drawn, and otherwise runs to the
    // edge. For 10 x 10 with all sides, the left line covers rows 2 to 7 and the result is (2, 2,
    // 8, 8).
    const int x0 = left ? L + 2 : L, x1 = right ? R - 2 : R, y0 = top ? T + 2 : T, y1 = bottom ? B - 2 : B;
    c.GetPen()->SetColor(color);
    if (left) Line(c, L, y0, L, y1);
    if (top) Line(c, x0, T, x1, T);
    if (right) Line(c, R - 1, y0, R - 1, y1);
    if (bottom) Line(c, x0, B - 1, x1, B - 1);
    // One diagonal pixel joins two shortened lines. The three pixels outside it at that corner are
    // not painted, so the caller must have coloured them beforehand if they matter.
    if (left && top) c.SetPixel(L + 1, T + 1, color);
    if (top && right) c.SetPixel(R - 2, T + 1, color);
    if (right && bottom) c.SetPixel(R - 2, B - 2, color);
    if (left && bottom) c.SetPixel(L + 1, B - 2, color);
    return {x0, y0, x1, y1};
}

TRect PaintPanelBorders(TCanvas& c, TRect r, TFrameStyleEx outer, TFrameStyleEx inner, int borderWidth,
                        TSides sides, int bevelWidth, TColor borderColor, TColor borderHighlight,
                        TColor borderShadow, TColor flatColor, int flatAdjustment, TColor color,
                        TColor parentColor, bool transparent, bool roundInnerFlat) {
    // Computed once, so that flat outer and inner frames get the same adjusted colour.
    const TColor flat = ShiftLightness(flatColor, flatAdjustment);
    // Outer frame.
    switch (outer) {
    case fsFlat: r = PaintBevelSides(c, r, flat, flat, 1, sides); break;
    case fsFlatBold: r = PaintBevelSides(c, r, flat, flat, 2, sides); break;
    case fsFlatRounded:
        // The rounded frame leaves corner pixels unpainted, so two rings are laid under it. The
        // outer ring takes the parent's colour, and the second takes the colour of what follows
        // inward: the border colour if a band or inner frame comes next, otherwise the panel
        // colour.
        if (!transparent) {
            Ring(c, r, parentColor, sides);
            Ring(c, Shrink(r, sides, 1), borderWidth > 0 || inner != fsNone ? borderColor : color, sides);
        } else if (borderWidth > 0 || inner != fsNone) {
            // A transparent panel leaves the pixels outside the corners as they are, and only
            // prepares the second ring when a band or inner frame follows.
            Ring(c, Shrink(r, sides, 1), borderColor, sides);
        }
        // Starts from the same r as the rings, which did not move it, and so draws over them.
        // Painting the rings afterwards would erase the frame.
        r = PaintRoundedFlatFrame(c, r, flat, sides);
        break;
    case fsPopup: r = PaintBevelSides(c, r, borderHighlight, borderShadow, bevelWidth, sides); break;
    case fsStatus: r = PaintBevelSides(c, r, borderShadow, borderHighlight, bevelWidth, sides); break;
    // The remaining styles use the system colours and ignore the flat, highlight and shadow
    // colours passed in. fsNone returns r unchanged.
    default: r = PaintStyleFrameSides(c, r, outer, sides); break;
    }
    // Border width.
    if (borderWidth > 0) r = PaintBevelSides(c, r, borderColor, borderColor, borderWidth, sides);
    // Inner frame.
    switch (inner) {
    case fsFlat:
        if (!roundInnerFlat) {
            r = PaintBevelSides(c, r, flat, flat, 1, sides);
        } else {
            // Each line stops one pixel short of both corners, so the colour already there shows
            // through and the frame looks rounded. This form draws and shrinks all four sides
            // whatever sides contains.
            c.GetPen()->SetColor(flat);
            Line(c, r.left, r.top + 1, r.left, r.bottom - 1);
            Line(c, r.left + 1, r.top, r.right - 1, r.top);
            Line(c, r.right - 1, r.top + 1, r.right - 1, r.bottom - 1);
            Line(c, r.left + 1, r.bottom - 1, r.right - 1, r.bottom - 1);
            r = Shrink(r, kAllSides, 1);
        }
        break;
    case fsFlatBold: r = PaintBevelSides(c, r, flat, flat, 2, sides); break;
    case fsFlatRounded:
        // What surrounds an inner frame is the band, so its corner pixels take the border colour
        // instead of the parent's. The second ring is skipped when transparent, to keep what lies
        // beneath.
        Ring(c, r, borderColor, sides);
        if (!transparent) Ring(c, Shrink(r, sides, 1), color, sides);
        r = PaintRoundedFlatFrame(c, r, flat, sides);
        break;
    case fsPopup: r = PaintBevelSides(c, r, borderHighlight, borderShadow, bevelWidth, sides); break;
    case fsStatus: r = PaintBevelSides(c, r, borderShadow, borderHighlight, bevelWidth, sides); break;
    default: r = PaintStyleFrameSides(c, r, inner, sides); break;
    }
    return r;
}

void PaintNonClientFrame(TCanvas& c, int width, int height, TFrameStyleEx style, TColor controlColor,
                         TColor frameColor, TSides sides, bool skipFill) {
    // Coordinates start at zero, so the canvas origin must be the top left corner of the whole
    // window, not of its client area.
    const TRect r{0, 0, width, height};
    // The control-colour ring does not move the frame inward.
    if (!skipFill) PaintBevelSides(c, r, controlColor, controlColor, 2, kAllSides);
    // The flat styles take the caller's frame colour. The others use system colours on a clWindow
    // control and shades of the control colour on any different one. The frame comes after the
    // ring because it covers the same pixels.
    if (style == fsFlat) PaintSideLines(c, r, frameColor, frameColor, sides);
    else if (style == fsFlatBold) PaintBevelSides(c, r, frameColor, frameColor, 2, sides);
    else if (controlColor == clWindow) PaintStyleFrameSides(c, r, style, sides);
    else PaintColorStyleFrameSides(c, r, controlColor, style, sides);
}

void RefreshWindowFrame(ui::win::HWND handle, const TRect& rect) {
    if (!ui::win::IsWindow(handle)) return;
    HDC dc = ui::win::GetDC(handle);
    TRect box;
    // An empty clip region means that no part of the client area is showing, in which case a
    // redraw request would be wasted.
    const int kind = GetClipBox(dc, box);
    ui::win::ReleaseDC(handle, dc);  // the DC is only asked whether anything shows
    // RDW_FRAME has an effect only together with RDW_INVALIDATE. Without an immediate update flag,
    // the painting waits for the normal message flow.
    if (kind != ERROR && kind != NULLREGION)
        ui::win::RedrawWindow(handle, &rect, nullptr, ui::win::RDW_FRAME | ui::win::RDW_INVALIDATE);
}

// Visits direct children only; controls nested deeper are not searched.
void InvalidateTransparentChildren(ui::TWinControl& container) {
    for (int i = 0; i < container.ControlCount(); ++i) {
        ui::TControl* child = container.Controls(i);
        // The property is found by name at run time, so unrelated control classes can take part.
        // The null and kind tests must come before GetOrdProp, which is then only asked about a
        // Boolean property that exists.
        const ui::PropInfo* info = ui::GetPropInfo(*child, "Transparent");
        if (info != nullptr && info->kind == ui::PropKind::Boolean && ui::GetOrdProp(*child, "Transparent") == 1)
            child->Invalidate();
    }
}

// The requested size is kept even when it exceeds rect: width 13 in 0..10 gives left = -3 / 2 = -1
// and right = 12.
TRect CenteredBounds(const TRect& rect, int width, int height) {
    const int left = (rect.left + rect.right - width) / 2, top = (rect.top + rect.bottom - height) / 2;
    return {left, top, left + width, top + height};
}

void PaintDropDownGlyph(TCanvas& c, TRect bounds, int glyphStyle, bool enabled) {
    // Has to precede FilledPolygon so that the saved brush colour is still the caller's.
    GlyphState state(c);
    // From the Vista look on the plain form is always used.
    if (IsAtLeastWindowsRelease(7)) glyphStyle = 0;
    const TColor colour = GlyphColor(c, glyphStyle, enabled, true);
    POINT p = GlyphCentre(bounds);
    if (glyphStyle == 1) {
        // The polygon is described upward from its lowest point, so the anchor moves down from the
        // centre by 4 first.
        p.y += 4;
        const int cx = p.x, cy = p.y;
        FilledPolygon(c, {{cx, cy}, {cx - 4, cy - 5}, {cx - 3, cy - 7}, {cx, cy - 3}, {cx + 3, cy - 7}, {cx + 5, cy - 5}},
                      colour);
        return;
    }
    // The rows are stacked upward from the tip. With the centre at y = 10 the tip is one pixel on
    // row 12, and the widest row, seven pixels, is row 9.
    p.y += 2;
    for (int k = 0; k < 4; ++k) PixelRow(c, p.x, p.y - k, k, colour);
}

void PaintDirectionGlyph(TCanvas& c, TRect bounds, int glyphStyle, int direction, bool enabled) {
    GlyphState state(c);
    const TColor colour = GlyphColor(c, glyphStyle, enabled, true);
    POINT p = GlyphCentre(bounds);
    if (glyphStyle == 1) {
        // Offsets from the centre to the anchor of each polygon, indexed by direction. The mask
        // keeps the index within the four entries, while the switch below sends everything except
        // 0, 1 and 2 to the right arrow.
        static const int dy[4] = {4, 2, 0, 0}, dx[4] = {0, 0, -1, -3};
        p.x += dx[direction & 3];
        p.y += dy[direction & 3];
        const int cx = p.x, cy = p.y;
        switch (direction) {
        case 0:
            FilledPolygon(c, {{cx, cy - 5}, {cx + 4, cy}, {cx + 1, cy}, {cx, cy - 2}, {cx - 1, cy}, {cx - 4, cy}}, colour);
            break;
        case 1:
            FilledPolygon(c, {{cx, cy}, {cx - 3, cy - 4}, {cx, cy - 4}, {cx, cy - 3}, {cx + 1, cy - 4}, {cx + 4, cy - 4}},
                          colour);
            break;
        case 2:
            FilledPolygon(c, {{cx, cy}, {cx + 4, cy - 4}, {cx + 4, cy - 1}, {cx + 3, cy}, {cx + 4, cy + 1}, {cx + 4, cy + 4}},
                          colour);
            break;
        default:
            FilledPolygon(c, {{cx + 4, cy}, {cx, cy + 4}, {cx, cy + 1}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy - 4}}, colour);
            break;
        }
        return;
    }
    // Shifts the anchor so that opposite arrows cover the same pixels: with the centre at 10, up
    // and down both use rows 8 to 11, and left and right both use columns 8 to 11.
    if (direction == 0 || direction == 1) p.y += 1;
    else p.x -= 2;
    const int cx = p.x, cy = p.y;
    for (int k = 0; k < 4; ++k) {
        switch (direction) {
        case 0: PixelRow(c, cx, cy - 3 + k, k, colour); break;      // apex at the top, base row cy
        case 1: PixelRow(c, cx, cy - k, k, colour); break;          // apex (cx, cy), base row cy - 3
        case 2: PixelColumn(c, cx + k, cy, k, colour); break;       // apex (cx, cy), base column cx + 3
        default: PixelColumn(c, cx + 3 - k, cy, k, colour); break;  // apex (cx + 3, cy), base column cx
        }
    }
}

void PaintCloseCross(TCanvas& c, TRect bounds, TColor color) {
    GlyphState state(c);
    const POINT p = GlyphCentre(bounds);
    const int cx = p.x, cy = p.y;
    // Either tight dimension selects the small cross: 9 x 10 takes the small one and 9 x 11 the
    // large one. The small outline reaches 3 pixels to either side of the centre, the large one 4
    // to the left and 5 to the right.
    if (bounds.bottom - bounds.top <= 10 || bounds.right - bounds.left < 9) {
        FilledPolygon(c,
                      {{cx, cy - 1}, {cx + 1, cy - 2}, {cx + 3, cy - 2}, {cx + 1, cy}, {cx + 3, cy + 3}, {cx + 1, cy + 2},
                       {cx, cy + 1}, {cx - 3, cy + 3}, {cx - 3, cy + 2}, {cx - 1, cy}, {cx - 3, cy - 2}, {cx - 1, cy - 2},
                       {cx - 1, cy - 1}},
                      color);
    } else {
        FilledPolygon(c,
                      {{cx, cy - 1}, {cx + 2, cy - 3}, {cx + 5, cy - 3}, {cx + 2, cy}, {cx + 5, cy + 4}, {cx + 2, cy + 3},
                       {cx, cy + 1}, {cx - 2, cy + 4}, {cx - 4, cy + 3}, {cx - 1, cy}, {cx - 4, cy - 3}, {cx - 1, cy - 3}},
                      color);
    }
}

void PaintCloseGlyph(TCanvas& c, TRect bounds, int glyphStyle, bool enabled) {
    // The colour is an argument, so it is settled before PaintCloseCross touches the brush.
    // Passing false keeps the brush colour out of the decision.
    PaintCloseCross(c, bounds, GlyphColor(c, glyphStyle, enabled, false));
}

void PaintGradientRing(TCanvas& c, TRect bounds, TGradientDirection direction, TColor startColor,
                       TColor stopColor) {
    // With fewer colours nothing is drawn, and what was painted before stays visible.
    if (!FullColorDisplay()) return;
    // The caller's clip is saved and put back, rather than removing every clip afterwards.
    const HDC dc = c.GetHandle();
    const int saved = SaveDC(dc);
    // Removes the middle from the clip, so filling all of bounds touches only the ring and the
    // gradient runs unbroken across its opposite sides.
    ExcludeClipRect(dc, bounds.left + 2, bounds.top + 2, bounds.right - 2, bounds.bottom - 2);
    PaintGradientRect(c, bounds, direction, startColor, stopColor, 1);
    RestoreDC(dc, saved);
}

namespace {
// The fill colour of the check and radio glyphs by kind, focus and read-only state.
TColor GlyphFill(int kind, bool focused, TColor fillColor, TColor focusColor, TColor disabledColor, bool readOnly,
                 bool readOnlyColorOnFocus, TColor readOnlyColor) {
    // The order is the priority: pressed and disabled override focus and read-only. Hot has no
    // case of its own and takes the same fill as normal.
    if (kind == 1) return DarkenColor(focusColor, 20);
    if (kind == 3) return disabledColor;
    // With focus, the read-only colour is used only when readOnlyColorOnFocus allows it; otherwise
    // the focus colour wins.
    if (focused) return readOnly && readOnlyColorOnFocus ? readOnlyColor : focusColor;
    return readOnly ? readOnlyColor : fillColor;
}
}  // namespace

void PaintCheckGlyph(TCanvas& c, TRect bounds, TCheckBoxState state, int kind, bool focused,
                     TQzButtonHotTrackStyle hotTrackStyle, TColor frameColor, TColor markColor, TColor fillColor,
                     TColor focusColor, TColor disabledColor, TColor hotStartColor, TColor hotStopColor,
                     bool readOnly, bool readOnlyColorOnFocus, TColor readOnlyColor) {
    // The outline returns the rectangle one pixel in, and the fill, mark and hot effect are all
    // placed from it.
    const TRect inside =
        PaintOutline(c, bounds, kind == 2 && hotTrackStyle == htsFrame ? hotStopColor : frameColor);
    if (kind == 3) markColor = clBtnShadow;
    c.GetBrush()->SetColor(
        GlyphFill(kind, focused, fillColor, focusColor, disabledColor, readOnly, readOnlyColorOnFocus, readOnlyColor));
    c.FillRect(inside);
    if (state == ui::cbChecked) {
        // Each entry is the top row of a column three pixels tall. The first column covers rows 4
        // to 6, the lowest, the third, rows 6 to 8, and the last rows 2 to 4. The mark is not
        // scaled: its columns 2 to 8 are centred when the inside is 11 pixels wide.
        static const int startRows[7] = {4, 5, 6, 5, 4, 3, 2};
        for (int i = 0; i < 7; ++i)
            for (int k = 0; k < 3; ++k) c.SetPixel(inside.left + 2 + i, inside.top + startRows[i] + k, markColor);
    } else if (state == ui::cbGrayed) {
        c.GetBrush()->SetColor(markColor);
        c.FillRect({inside.left + 2, inside.top + 2, inside.right - 2, inside.bottom - 2});
    }
    // The hot effect goes on after the fill, which would otherwise cover it. The ring is at most
    // two pixels wide and the marks start two pixels in, so they do not overlap.
    if (kind == 2) {
        if (hotTrackStyle == htsInterior) PaintGradientRing(c, inside, gdDiagonalDown, hotStartColor, hotStopColor);
        else PaintOutline(c, inside, hotStopColor);
    }
}

namespace {
// The outer circle of the radio glyph; "." keeps the fill, a, b and d are shaded from the fill.
const char* const kRadioMap[13] = {
    "ccceELFLEeccc", "ccEFabdbaFEcc", "cELb.....bLEc", "eFb.......bFe", "Ea.........aE",
    "Lb.........bL", "Fd.........dF", "Lb.........bL", "Ea.........aE", "eFb.......bFe",
    "cELb.....bLEc", "ccEFabdbaFEcc", "ccceELFLEeccc",
};
}  // namespace

void PaintRadioGlyph(TCanvas& c, TRect bounds, bool checked, int kind, bool focused,
                     TQzButtonHotTrackStyle hotTrackStyle, TColor frameColor, TColor markColor, TColor fillColor,
                     TColor focusColor, TColor disabledColor, TColor hotStartColor, TColor hotStopColor,
                     TColor color, bool useKeyColor, TColor keyColor, bool readOnly, bool readOnlyColorOnFocus,
                     TColor readOnlyColor) {
    const int w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
    // An empty rectangle leaves nothing to compose, so no bitmap is made.
    if (w <= 0 || h <= 0) return;
    ui::TBitmap bmp;
    bmp.SetSize(w, h);
    TCanvas& b = *bmp.Canvas();
    const bool full = FullColorDisplay();
    // 1. Fill and frame colours.
    b.GetBrush()->SetColor(
        GlyphFill(kind, focused, fillColor, focusColor, disabledColor, readOnly, readOnlyColorOnFocus, readOnlyColor));
    b.FillRect({0, 0, w, h});
    const bool hotFrame = kind == 2 && hotTrackStyle == htsFrame;
    const TColor F = hotFrame ? hotStopColor : frameColor;
    const TColor Lf = full ? LightenColor(F, 10) : F;
    // Reads back what is already on the bitmap. The shading steps mix with it, so they must come
    // after the fill, gradient and circle.
    auto px = [&b](int x, int y) { return TColor(b.GetPixel(x, y)); };
    // 2. Hot.
    if (kind == 2 && full) {
        // Puts frame colours on the innermost pixels of the circle, where the map has a, b and d,
        // which makes the hot ring thicker.
        if (hotFrame) {
            for (POINT p : std::vector<POINT>{{5, 1}, {6, 1}, {7, 1}, {1, 5}, {1, 6}, {1, 7}, {11, 5}, {11, 6}, {11, 7},
                                              {5, 11}, {6, 11}, {7, 11}})
                b.SetPixel(p.x, p.y, Lf);
            for (POINT p : std::vector<POINT>{{4, 1}, {8, 1}, {1, 4}, {11, 4}, {1, 8}, {11, 8}, {4, 11}, {8, 11}})
                b.SetPixel(p.x, p.y, F);
        } else {
            const HDC dc = b.GetHandle();
            const int saved = SaveDC(dc);
            // The three overlapping rectangles together cut a rounded centre out of the clip. It
            // covers rows and columns 4 to 8, where the dot goes, so the gradient stays between
            // the dot and the circle.
            ExcludeClipRect(dc, 4, 4, 9, 9);
            ExcludeClipRect(dc, 5, 3, 8, 10);
            ExcludeClipRect(dc, 3, 5, 10, 8);
            PaintGradientRect(b, {0, 0, w, h}, gdDiagonalDown, hotStartColor, hotStopColor, 1);
            // The clip must be back before the next steps, because pixels set inside the excluded
            // centre would be dropped.
            RestoreDC(dc, saved);
        }
    }
    // 3. The outer circle.
    const TColor cc = useKeyColor ? keyColor : color;
    // With a key colour the soft edge pixels take exactly that colour, since a blended shade would
    // no longer match it. Otherwise they are mixed with the surrounding colour, or left unmixed on
    // displays with fewer colours.
    const TColor E = useKeyColor ? keyColor : full ? MixColors(F, color, 128) : F;
    const TColor e = useKeyColor ? keyColor : full ? MixColors(F, color, 40) : color;
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 13; ++x) {
            switch (kRadioMap[y][x]) {
            case 'c': b.SetPixel(x, y, cc); break;
            case 'E': b.SetPixel(x, y, E); break;
            case 'e': b.SetPixel(x, y, e); break;
            case 'L': b.SetPixel(x, y, Lf); break;
            case 'F': b.SetPixel(x, y, F); break;
            // The dot and the letters a, b and d fall through here, so the fill or gradient is
            // still in place for step 4 to mix with.
            default: break;
            }
        }
    // 4. Inner shading.
    if (full) {
        // The thicker hot ring already occupies the a and d positions and the b positions beside
        // them, so the shading uses explicit points further in instead of the map.
        if (hotFrame) {
            for (POINT p : std::vector<POINT>{{3, 2}, {9, 2}, {2, 3}, {10, 3}, {2, 9}, {10, 9}, {3, 10}, {9, 10}})
                b.SetPixel(p.x, p.y, MixColors(F, px(p.x, p.y), 150));
            for (POINT p : std::vector<POINT>{{4, 2}, {8, 2}, {2, 4}, {10, 4}, {2, 8}, {10, 8}, {4, 10}, {8, 10}})
                b.SetPixel(p.x, p.y, MixColors(F, px(p.x, p.y), 80));
        } else {
            for (int y = 0; y < 13; ++y)
                for (int x = 0; x < 13; ++x) {
                    const char m = kRadioMap[y][x];
                    if (m == 'a') b.SetPixel(x, y, MixColors(F, px(x, y), 128));
                    else if (m == 'b') b.SetPixel(x, y, MixColors(F, px(x, y), 80));
                    else if (m == 'd') b.SetPixel(x, y, MixColors(F, px(x, y), 40));
                }
        }
    } else {
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 13; ++x) {
                // Without blending, a becomes plain frame colour and b silver, while d keeps the
                // fill.
                if (kRadioMap[y][x] == 'a') b.SetPixel(x, y, F);
                else if (kRadioMap[y][x] == 'b') b.SetPixel(x, y, clSilver);
            }
    }
    // 5. The dot.
    if (checked) {
        const TColor dot = kind == 3 ? clBtnShadow : markColor;
        // The dot is a 3 x 3 block, four side pixels and eight softened ones: a 5 x 5 square, rows
        // and columns 4 to 8, without its corners.
        for (int y = 5; y < 8; ++y)
            for (int x = 5; x < 8; ++x) b.SetPixel(x, y, dot);
        for (POINT p : std::vector<POINT>{{6, 4}, {4, 6}, {8, 6}, {6, 8}}) b.SetPixel(p.x, p.y, dot);
        // Pixel (4, 4) is one of those missing corners and lies outside the gradient, so it still
        // holds the fill colour that the edge has to blend into.
        const TColor edge = full ? MixColors(dot, px(4, 4), 153) : dot;
        for (POINT p : std::vector<POINT>{{5, 4}, {7, 4}, {4, 5}, {8, 5}, {4, 7}, {8, 7}, {5, 8}, {7, 8}})
            b.SetPixel(p.x, p.y, edge);
    }
    // The finished glyph reaches the target in one copy, so its intermediate layers never show
    // there.
    c.Draw(bounds.left, bounds.top, &bmp);
}

}  // namespace kit
