// Painting of TQzButton: the themed, flat hot-tracking and classic faces, the down pattern of grouped
// buttons, the caption and the focus rectangle, and the parent's background under the flat face's
// rounded corners.
#include <memory>

#include "kit/buttons/button.h"
#include "kit/graphics/colors.h"
#include "kit/graphics/frames.h"
#include "kit/services/themes.h"
#include "platform/gdi/colors.h"
#include "platform/gdi/gdi.h"

namespace kit {

using namespace ui;

namespace {
// The push-button element of the visual styles.
constexpr int BP_PUSHBUTTON = 1;
constexpr int PBS_NORMAL = 1, PBS_HOT = 2, PBS_PRESSED = 3, PBS_DISABLED = 4, PBS_DEFAULTED = 5;

// Negative amounts grow the rectangle on that axis, which PaintBackground uses to widen one side
// pair while narrowing the other.
TRect Deflated(TRect r, int dx, int dy) { return {r.left + dx, r.top + dy, r.right - dx, r.bottom - dy}; }
TRect Moved(TRect r, int dx, int dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// LineTo leaves out its end point, so callers pass a coordinate one past the last pixel they want
// painted.
void Line(TCanvas& canvas, TColor color, int x1, int y1, int x2, int y2) {
    canvas.GetPen()->SetColor(color);
    canvas.MoveTo(x1, y1);
    canvas.LineTo(x2, y2);
}

void Fill(TCanvas& canvas, const TRect& r, TColor color) {
    canvas.GetBrush()->SetStyle(bsSolid);
    canvas.GetBrush()->SetColor(color);
    canvas.FillRect(r);
}

// A one-pixel frame whose four corner pixels are left as they are (the rounded look of the flat face).
void FrameWithoutCorners(TCanvas& canvas, const TRect& r, TColor color) {
    // The excluded end points keep the corners free: in a 10 x 10 rectangle at the origin this
    // line covers rows 1 to 8 of column 0.
    Line(canvas, color, r.left, r.top + 1, r.left, r.bottom - 1);
    Line(canvas, color, r.left + 1, r.top, r.right - 1, r.top);
    Line(canvas, color, r.right - 1, r.top + 1, r.right - 1, r.bottom - 1);
    Line(canvas, color, r.left + 1, r.bottom - 1, r.right - 1, r.bottom - 1);
}
}  // namespace

gdi::HBITMAP MakeDownPattern(TColor color) {
    gdi::HDC screen = gdi::CreateCompatibleDC(0);
    gdi::HBITMAP bitmap = gdi::CreateBitmap(8, 8, 1, 32);
    gdi::HGDIOBJ old = gdi::SelectObject(screen, bitmap);
    const gdi::COLORREF face = gdi::ColorToRGB(color);
    // With clSilver as the face colour, silver dots would vanish, hence the grey ones.
    const gdi::COLORREF dots = gdi::ColorToRGB(color == gdi::clSilver ? gdi::clGray : gdi::clSilver);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) gdi::SetPixelV(screen, x, y, (x % 2) == (y % 2) ? dots : face);
    // The bitmap has to leave the device context before that is deleted, so that the caller gets a
    // bitmap it can make a brush from and delete.
    gdi::SelectObject(screen, old);
    gdi::DeleteDC(screen);
    return bitmap;
}

// Only the classic face moves its caption when pressed or down. A 75 x 25 button gives (5, 5, 70,
// 20) at rest and (6, 6, 71, 21) when pressed.
TRect TQzButton::CaptionRect() {
    TRect r = Deflated(GetClientRect(), 5, 5);
    if (!hotTrack_ && !UseThemes() && GroupedDownOrPressed()) r = Moved(r, 1, 1);
    return r;
}

void TQzButton::PaintContent(TCanvas& canvas) {
    TAlignment alignment = alignment_;
    // Right-to-left reading swaps left and right, while centred text stays as it is.
    if (GetBiDiMode() == bdRightToLeft && alignment != taCenter)
        alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
    PaintCaption(canvas, CaptionRect(), AlignmentFormat(alignment) | gdi::DT_WORDBREAK | gdi::DT_EXPANDTABS);
}

void TQzButton::PaintBackground(gdi::HDC dc) {
    if (!transparent_) return;
    // Only the rounded corners and the edge ring show the parent.
    TRect r = Deflated(GetClientRect(), GetEnabled() ? 1 : 2, GetEnabled() ? 1 : 2);
    // Three overlapping rectangles are cut from the clip region. For an enabled 20 x 10 button
    // they are (1, 1, 19, 9), (0, 2, 20, 8) and (2, 0, 18, 10), which leaves three pixels open at
    // each corner. A disabled button starts one pixel further in, so its whole outermost ring
    // stays open too.
    gdi::ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
    r = Deflated(r, -1, 1);
    gdi::ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
    r = Deflated(r, 2, -2);
    gdi::ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
    PaintParentBackgroundDC(*this, dc, false);
    // A null region lifts the clipping; otherwise later drawing on this dc would still be confined
    // to the corners.
    gdi::SelectClipRgn(dc, 0);
}

// Paints from the outside inwards and shrinks r along the way. On return r lies two pixels inside
// the client area on each side, enabled or not, and Paint lays the down pattern there.
void TQzButton::PaintFlatFace(TCanvas& canvas, TRect& r) {
    const TColor parentColor = GetParent() != nullptr ? GetParent()->GetColor() : gdi::clBtnFace;
    const TColor color = GetColor();
    // Disabled is settled first and returns, so the pressed, hover and focus looks below apply to
    // enabled buttons only.
    if (!GetEnabled()) {
        canvas.GetBrush()->SetColor(parentColor);
        canvas.FrameRect(r);
        r = Deflated(r, 1, 1);
        canvas.GetBrush()->SetColor(color == gdi::clBtnFace ? LightenColor(gdi::clBtnShadow, 30) : DarkenColor(color, 80));
        canvas.FrameRect(r);
        r = Deflated(r, 1, 1);
        Fill(canvas, r, color);
        return;
    }
    // The outer ring: the parent's colour with a dark top-left and a light bottom-right edge, the lines
    // two pixels short of the corners, and the inner corner pixels that round the face.
    const TColor dark = DarkenColor(parentColor, 20), light = LightenColor(parentColor, 20);
    canvas.GetBrush()->SetColor(parentColor);
    canvas.FrameRect(r);
    Line(canvas, dark, r.left, r.top + 2, r.left, r.bottom - 2);
    Line(canvas, dark, r.left + 2, r.top, r.right - 2, r.top);
    Line(canvas, light, r.right - 1, r.top + 2, r.right - 1, r.bottom - 2);
    Line(canvas, light, r.left + 2, r.bottom - 1, r.right - 2, r.bottom - 1);
    canvas.SetPixel(r.left + 1, r.top + 1, dark);
    canvas.SetPixel(r.right - 2, r.top + 1, dark);
    canvas.SetPixel(r.left + 1, r.bottom - 2, dark);
    canvas.SetPixel(r.right - 2, r.bottom - 2, light);
    r = Deflated(r, 1, 1);
    FrameWithoutCorners(canvas, r, frameColor_);
    r = Deflated(r, 1, 1);

    // Works on the copy f because r must keep its full height for the rings drawn afterwards. The
    // last two rows become darker lines: with r.bottom at 23 they are rows 21 and 22, and the
    // gradient ends at row 20.
    auto face = [&] {
        TRect f = r;
        Line(canvas, DarkenColor(color, 20), f.left, f.bottom - 2, f.right, f.bottom - 2);
        Line(canvas, DarkenColor(color, 30), f.left, f.bottom - 1, f.right, f.bottom - 1);
        f.bottom -= 2;
        if (FullColorDisplay())
            PaintGradientRect(canvas, f, gdHorizontalEnd, LightenColor(color, 30), DarkenColor(color, 10), 1);
        else
            Fill(canvas, f, color);
    };
    // The order sets the priority: down or pressed hides the hover look, and hover hides the
    // default or focus ring.
    if (down_ || pressed_) {
        Fill(canvas, r, DarkenColor(color, 10));
    } else if (mouseInControl_) {
        face();
        TColor frame, inner;
        // The actual colour serves as the frame with a paler mix inside it. The complement works
        // the other way round: the opposite hue is the inner colour and the frame is darkened from
        // it.
        if (GetHotTrackColorType() == htctActual) {
            frame = GetHotTrackColor();
            inner = MixColors(gdi::clWhite, GetHotTrackColor(), 190);
        } else {
            inner = OppositeHueColor(GetHotTrackColor(), 180);
            frame = DarkenColor(inner, 30);
        }
        // The ring overlays the edge of the face, so it has to come after face().
        PaintGradientRing(canvas, r, gdHorizontalEnd, frame, inner);
    } else if (groupIndex_ != 0 || (!active_ && !Focused())) {
        face();
    } else {
        // Reached only by an ungrouped button that is active or focused; it gets a ring in the
        // highlight colour, darkened first if it would not stand out from clBtnFace.
        face();
        TColor fore = GetHighlightColor();
        if (ColorsIndistinct(fore, gdi::clBtnFace)) fore = DarkenColor(fore, 30);
        const TColor back = LightenColor(color, 30);
        PaintGradientRing(canvas, r, gdHorizontalEnd, MixColors(fore, back, 160), MixColors(fore, back, 60));
    }
}

// Each frame painter returns the rectangle left inside its frame, so the results are chained
// through r and the fill at the end covers just the interior.
void TQzButton::PaintClassicFace(TCanvas& canvas, TRect& r) {
    const TColor color = GetColor();
    const bool grouped = groupIndex_ != 0;
    // The extra outline marks the button Enter would click. It goes away while the button is
    // pressed but stays while a click runs; grouped buttons do not get it.
    if (!grouped && (((active_ || Focused()) && !pressed_) || clicking_))
        r = PaintSideLines(canvas, r, gdi::clWindowFrame, gdi::clWindowFrame, kAllSides);
    if (color == gdi::clBtnFace) {
        if (grouped) r = PaintStyleFrame(canvas, r, (pressed_ || down_) ? fsLowered : fsButtonUp);
        else r = PaintButtonFrame(canvas, r, pressed_);
    } else if (!grouped) {
        r = PaintColorButtonFrame(canvas, r, color, pressed_);
    } else if (down_ || pressed_) {
        r = PaintColorStyleFrame(canvas, r, color, fsLowered);
    } else {
        // Down and pressed were handled above, so a grouped button arriving here is up.
        r = PaintColorButtonFrame(canvas, r, color, false);
    }
    Fill(canvas, r, color);
}

// Layers go from back to front: face, down pattern, caption, focus rectangle. The flat and classic
// faces shrink r to their interior, while the focus rectangle is measured from the whole client
// area and does not depend on the face's frame.
void TQzButton::Paint() {
    TCanvas& canvas = *Canvas();
    const TRect client = GetClientRect();
    TRect focusRect = Deflated(client, hotTrack_ || UseThemes() ? 3 : 4, hotTrack_ || UseThemes() ? 3 : 4);
    if (GroupedDownOrPressed()) focusRect = Moved(focusRect, 1, 1);
    TRect r = client;
    if (UseThemes()) {
        int state = PBS_NORMAL;
        if (!GetEnabled()) state = PBS_DISABLED;
        else if (down_ || pressed_) state = PBS_PRESSED;
        else if (mouseInControl_) state = PBS_HOT;
        else if (groupIndex_ == 0 && (active_ || Focused()) && !pressed_) state = PBS_DEFAULTED;
        // The parent's background goes first because a themed element can leave its corners
        // see-through.
        PaintParentBackgroundDC(*this, canvas.GetHandle(), false);
        Themes().DrawThemeBackground(canvas.GetHandle(), kThemeButton, BP_PUSHBUTTON, state, client);
    } else if (hotTrack_) {
        PaintFlatFace(canvas, r);
    } else {
        PaintClassicFace(canvas, r);
    }
    // Drawn after the face, which would cover it, and before the caption, which must stay on top.
    if (groupIndex_ != 0 && down_ && showDownPattern_) {
        gdi::HBITMAP pattern = MakeDownPattern(GetColor());
        gdi::HBRUSH brush = gdi::CreatePatternBrush(pattern);
        gdi::FillRect(canvas.GetHandle(), r, brush);
        // Brush and bitmap are made anew for each paint, so both are released here; otherwise
        // every repaint would leak two GDI handles.
        gdi::DeleteObject(brush);
        gdi::DeleteObject(pattern);
    }
    PaintContent(canvas);
    if (Focused() && showFocusRect_) PaintDottedOutline(canvas, focusRect);
}

}  // namespace kit
