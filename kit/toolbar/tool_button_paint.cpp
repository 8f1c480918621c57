// The tool button's painting: the face by visual style and state, the down pattern, the drop-down part,
// and the image and caption laid out by the button's layout.
#include <algorithm>

#include "kit/graphics/colors.h"
#include "kit/graphics/frames.h"
#include "kit/services/themes.h"
#include "kit/toolbar/tool_button.h"
#include "platform/gdi/gdi.h"

namespace kit {

using namespace ui;

namespace {
// Theme parts and states of the platform's toolbar and push-button theme elements.
enum : int {
    TP_BUTTON = 1, TP_SPLITBUTTON = 3, TP_SPLITBUTTONDROPDOWN = 4,
    TS_NORMAL = 1, TS_HOT = 2, TS_PRESSED = 3, TS_DISABLED = 4, TS_CHECKED = 5, TS_HOTCHECKED = 6,
    BP_PUSHBUTTON = 1, PBS_NORMAL = 1, PBS_HOT = 2, PBS_PRESSED = 3, PBS_DISABLED = 4,
};

// Decides the side of the arrow part: on the left for bdRightToLeft, on the right for the other
// modes, including the two that merely begin with the same words.
bool RightToLeft(const TControl& c) { return c.GetBiDiMode() == bdRightToLeft; }
}  // namespace

// Asked anew at each use, so a vsWinXP button falls back to the hand-drawn frames and pattern
// while themes are off.
bool TQzToolButton::Themed() const { return visualStyle_ == vsWinXP && Themes().ThemesEnabled(); }

// Tells PaintFace whether the button is drawn raised out of the bar. At design time the answer is
// true even without a pointer, so that a flat button can be seen on the form.
bool TQzToolButton::Active() const {
    return state_ == stPressed || state_ == stDown || (mouseInControl_ && state_ != stDisabled) ||
           (ComponentState() & csDesigning);
}

// Brings state_ in line with the enabled flag before anything is drawn from it. Disabling also
// ends a press in progress; enabling goes back to stDown for a down button in a group (down_ true,
// groupIndex_ 2) and to stUp otherwise.
void TQzToolButton::SyncState() {
    if (!GetEnabled()) {
        state_ = stDisabled;
        tracking_ = false;
    } else if (state_ == stDisabled) {
        state_ = down_ && groupIndex_ != 0 ? stDown : stUp;
    }
}

void TQzToolButton::Paint() {
    SyncState();
    TRect r = GetClientRect();
    // PaintFace takes r by reference and, where it draws a frame by hand, leaves in it the area
    // inside that frame, so the fills below do not paint over the edges.
    PaintFace(r);
    TCanvas& canvas = *Canvas();
    if (!transparent_) {
        canvas.GetBrush()->SetColor(GetColor());
        canvas.GetBrush()->SetStyle(bsSolid);
        canvas.FillRect(r);
    }
    // The two-colour pattern marks a button that stays down. A flat button loses it under the
    // pointer; themed and gradient buttons show the down state in their face instead.
    if (state_ == stDown && visualStyle_ != vsGradient && !Themed() && (!flat_ || !mouseInControl_)) {
        const TColor bg = transparent_ ? gdi::clBtnFace : GetColor();
        const TColor fg = transparent_ ? gdi::clBtnHighlight : LightenColor(GetColor(), 20);
        // System colours are resolved to plain RGB values before the pattern is built from them.
        gdi::HBITMAP pattern = gdi::AllocPatternBitmap(gdi::ColorToRGB(bg), gdi::ColorToRGB(fg));
        gdi::HBRUSH brush = gdi::CreatePatternBrush(pattern);
        gdi::FillRect(canvas.GetHandle(), r, brush);
        // Brush and bitmap are made anew on each such paint and must be deleted here, or every
        // repaint would leak two GDI objects.
        gdi::DeleteObject(brush);
        gdi::DeleteObject(pattern);
    }
    // Read again because r may have been shrunk by the frame; the arrow part is measured from the
    // whole client area.
    const TRect client = GetClientRect();
    if (toolStyle_ == tsDropDown) PaintDropDown(client);
    const ToolButtonContent content = ContentLayout();
    PaintImage(content.image);
    PaintCaption(content.caption);
}

// Draws the face in one of three ways: theme element, gradient, or hand-drawn frame. The
// hand-drawn ways hand back the interior in r, the themed one leaves r as it was.
void TQzToolButton::PaintFace(TRect& r) {
    TCanvas& canvas = *Canvas();
    const bool active = Active();
    if (Themed()) {
        if (flat_) {
            int part = TP_BUTTON, stateId = TS_NORMAL;
            TRect face = r;
            // The face of a split button gives up the 14 pixels that PaintDropDown draws as a part
            // of its own. A button 39 wide gets a face from 0 to 25, or from 14 to 39 when right
            // to left.
            if (IsSplitButton()) {
                part = TP_SPLITBUTTON;
                if (RightToLeft(*this)) face.left += kDropDownArrowWidth;
                else face.right -= kDropDownArrowWidth;
                // A dropped menu is not shown as pressed here: in a split button just the arrow
                // part looks pressed, and the face stays hot.
                if (active) {
                    if (state_ == stPressed) stateId = TS_PRESSED;
                    else if (state_ == stDown) stateId = mouseInControl_ ? TS_HOTCHECKED : TS_CHECKED;
                    else stateId = TS_HOT;
                }
            } else if (active) {
                // Without a split the whole button drops the menu, so stMenuDropped looks the same
                // as a press.
                if (state_ == stPressed || state_ == stMenuDropped) stateId = TS_PRESSED;
                else if (state_ == stDown) stateId = mouseInControl_ ? TS_HOTCHECKED : TS_CHECKED;
                else stateId = TS_HOT;
            }
            Themes().DrawThemeBackground(canvas.GetHandle(), kThemeToolbar, part, stateId, face);
        } else {
            int stateId = PBS_NORMAL;
            if (state_ == stDisabled) stateId = PBS_DISABLED;
            else if (state_ == stPressed || state_ == stDown) stateId = PBS_PRESSED;
            else if (active) stateId = PBS_HOT;
            Themes().DrawThemeBackground(canvas.GetHandle(), kThemeButton, BP_PUSHBUTTON, stateId, r);
        }
        return;
    }
    // An idle flat, themed-style or gradient button has no frame at all, and r stays the full
    // client area.
    if (HotLook() && !active) return;
    if (visualStyle_ == vsGradient) {
        TColor frame = selectionFrameColor_, start = selectionColorStart_, stop = selectionColorStop_;
        // The button's own three colours count only for gcsCustom; any other setting replaces the
        // local copies and leaves the fields alone.
        if (gradientColorStyle_ != gcsCustom) GetSchemeSelectionColors(gradientColorStyle_, frame, start, stop);
        if (ComponentState() & csDesigning) {
            r = PaintOutlineCorners(canvas, r, frame, 4);
            return;
        }
        r = PaintOutline(canvas, r, frame);
        TColor from = start, to = stop;
        // A press runs the gradient the other way round, stop to start, which takes the place of
        // the one-pixel shift the other styles use.
        if (state_ == stPressed || state_ == stMenuDropped) {
            from = stop;
            to = start;
        } else if (state_ == stDown) {
            if (mouseInControl_) {
                if (down_) {
                    from = stop;
                    to = start;
                }
            } else {
                // Down without the pointer gets a darkened end colour, so it can be told from the
                // hot look of a button that is up.
                from = DarkenColor(stop, 40);
                to = start;
            }
        }
        PaintGradientRect(canvas, r, gdHorizontalEnd, from, to, 1);
        return;
    }
    if (HotLook()) {
        r = PaintStyleFrame(canvas, r, state_ == stPressed || state_ == stDown ? fsStatus : fsPopup);
        return;
    }
    r = PaintStyleFrame(canvas, r, state_ == stPressed || state_ == stDown ? fsLowered : fsButtonUp);
}

void TQzToolButton::PaintDropDown(const TRect& client) {
    TCanvas& canvas = *Canvas();
    const bool rtl = RightToLeft(*this);
    const bool split = IsSplitButton();
    // Edge between face and arrow part: 25 for a button 39 wide, or 14 from the left when right to
    // left.
    int x = rtl ? kDropDownArrowWidth : GetWidth() - kDropDownArrowWidth;
    if (Themed() && split) {
        TRect arrow = rtl ? TRect{client.left, client.top, client.left + kDropDownArrowWidth, client.bottom}
                          : TRect{client.right - kDropDownArrowWidth, client.top, client.right, client.bottom};
        int stateId = TS_NORMAL;
        if (state_ == stDisabled) stateId = TS_DISABLED;
        else if (state_ == stPressed || state_ == stMenuDropped) stateId = TS_PRESSED;
        else if ((mouseInControl_ && state_ != stDisabled) || (ComponentState() & csDesigning)) stateId = TS_HOT;
        Themes().DrawThemeBackground(canvas.GetHandle(), kThemeToolbar, TP_SPLITBUTTONDROPDOWN, stateId, arrow);
        // The theme element brings its own arrow, so the triangle at the end must not be drawn
        // over it.
        return;
    }
    TColor frame = selectionFrameColor_, start = selectionColorStart_, stop = selectionColorStop_;
    if (gradientColorStyle_ != gcsCustom) GetSchemeSelectionColors(gradientColorStyle_, frame, start, stop);
    if (!Themed() && state_ == stMenuDropped) {
        TRect r = client;
        if (split) {
            // The gradient part is one pixel wider so that its outline covers the divider column
            // at x - 1: in a button 39 wide it starts at 24, not 25.
            const int part = visualStyle_ == vsGradient ? 15 : 14;
            if (rtl) r.right = r.left + part;
            else r.left = r.right - part;
        }
        if (visualStyle_ == vsGradient) {
            r = PaintOutline(canvas, r, frame);
            PaintGradientRect(canvas, r, gdHorizontalEnd, stop, start, 1);
        } else {
            PaintStyleFrame(canvas, r, fsStatus);
        }
    } else if (!Themed() && ((HotLook() && mouseInControl_ && GetEnabled()) || (!HotLook() && GetEnabled()))) {
        if (split) {
            if (visualStyle_ == vsGradient) {
                canvas.GetPen()->SetColor(frame);
                canvas.MoveTo(x - 1, client.top);
                canvas.LineTo(x - 1, client.bottom);
            } else {
                // The divider is a shadow line at x - 1 beside a highlight at x, here 24 and 25.
                // Pressed, x moves to 26, the highlight is dropped and the shadow falls on 25, so
                // the line follows the press.
                if (state_ == stPressed) ++x;
                if (state_ != stPressed) {
                    canvas.GetPen()->SetColor(gdi::clBtnHighlight);
                    canvas.MoveTo(x, client.top);
                    canvas.LineTo(x, client.bottom);
                }
                canvas.GetPen()->SetColor(gdi::clBtnShadow);
                canvas.MoveTo(x - 1, client.top);
                canvas.LineTo(x - 1, client.bottom);
            }
        }
    }
    // The arrow: a filled triangle pointing down.
    int ax = rtl ? 6 : client.right - 8;
    // The tip of the triangle, two pixels below the middle. A client area 39 by 25 puts it at (31,
    // 14), with the upper corners at (29, 12) and (33, 12).
    int ay = client.Height() / 2 + client.top + 2;
    if ((state_ == stPressed || state_ == stMenuDropped) && visualStyle_ != vsGradient) {
        ++ax;
        ++ay;
    }
    const TColor colour = GetEnabled() ? gdi::clWindowText : gdi::clBtnShadow;
    canvas.GetPen()->SetColor(colour);
    canvas.GetPen()->SetStyle(psSolid);
    canvas.GetBrush()->SetColor(colour);
    canvas.GetBrush()->SetStyle(bsSolid);
    canvas.Polygon({{ax, ay}, {ax - 2, ay - 2}, {ax + 2, ay - 2}});
}

// Computes the rectangles from the present state without drawing, so it can be asked outside
// Paint. A plain button of 60 by 25 lays its content out in 2, 2, 58, 23.
ToolButtonContent TQzToolButton::ContentLayout() {
    TRect r = GetClientRect();
    if (toolStyle_ == tsDropDown) {
        if (RightToLeft(*this)) r.left += kDropDownArrowWidth;
        else r.right -= kDropDownArrowWidth;
    }
    r = {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    int w = 0, h = 0;
    // With no list or no image index the size stays 0 by 0, and the layout gets an image that
    // takes no room.
    if (auto* list = ImageListInUse(); list && imageIndex_ != -1) {
        w = list->GetWidth();
        h = list->GetHeight();
    }
    const std::string caption = GetCaption();
    const bool withCaption = showCaption_ && !caption.empty();
    int tw = 0, th = 0;
    if (withCaption) {
        // Measured in R without the image's side.
        TRect m = r;
        // The image's side and a 4-pixel gap are taken off first, so that words wrap at the width
        // the caption will have. A 16-pixel image on the left moves m.left from 2 to 22.
        if (layout_ == blGlyphLeft) m.left += w + 4;
        else if (layout_ == blGlyphRight) m.right -= w + 4;
        else if (layout_ == blGlyphTop) m.top += h + 4;
        else m.bottom -= h + 4;
        // A bitmap of one pixel lends a canvas to measure on; DT_CALCRECT draws nothing and
        // changes m to the size of the text.
        TBitmap measure;
        measure.SetSize(1, 1);
        measure.Canvas()->SetFont(GetFont());
        measure.Canvas()->DrawText(caption, m,
                                   gdi::DT_CALCRECT | gdi::DT_EXPANDTABS | gdi::DT_WORDBREAK | gdi::DT_VCENTER |
                                       gdi::DT_CENTER);
        tw = m.Width();
        th = m.Height();
    }
    ToolButtonContent c = LayoutToolButtonContent(r, w, h, tw, th, withCaption, layout_, alignment_);
    const bool wholeDrop = state_ == stMenuDropped && !IsSplitButton();
    if ((state_ == stPressed || state_ == stDown || wholeDrop) && visualStyle_ != vsGradient) {
        // Pressed content moves one pixel right, and also one pixel down unless the face is
        // themed.
        const int dy = Themed() ? 0 : 1;
        c.image = {c.image.left + 1, c.image.top + dy, c.image.right + 1, c.image.bottom + dy};
        c.caption = {c.caption.left + 1, c.caption.top + dy, c.caption.right + 1, c.caption.bottom + dy};
    }
    return c;
}

void TQzToolButton::PaintImage(const TRect& image) {
    TCustomImageList* list = ImageListInUse();
    // imageIndex_ rules all the images: at -1 nothing is drawn, even if a down, hot or disabled
    // index is set.
    if (!list || imageIndex_ == -1) return;
    TCanvas& canvas = *Canvas();
    const bool wholeDrop = state_ == stMenuDropped && !IsSplitButton();
    // The down image wins over the hot one, so a pressed button under the pointer does not show
    // its hot image.
    if ((state_ == stPressed || state_ == stDown || wholeDrop) && downIndex_ != -1) {
        list->Draw(&canvas, image.left, image.top, downIndex_, true);
        return;
    }
    const bool hot = hotIndex_ != -1 && mouseInControl_ && GetEnabled();
    // Without a separate disabled image the list is asked to draw the normal one as disabled. A
    // separate one is passed as enabled, since it already has the look it needs.
    if (disabledIndex_ == -1) {
        list->Draw(&canvas, image.left, image.top, hot ? hotIndex_ : imageIndex_, GetEnabled());
    } else if (GetEnabled()) {
        list->Draw(&canvas, image.left, image.top, hot ? hotIndex_ : imageIndex_, true);
    } else {
        list->Draw(&canvas, image.left, image.top, disabledIndex_, true);
    }
}

void TQzToolButton::PaintCaption(const TRect& caption) {
    if (!showCaption_) return;
    TCanvas& canvas = *Canvas();
    // A clear brush keeps the text output from filling a box behind the letters and hiding the
    // face.
    canvas.GetBrush()->SetStyle(bsClear);
    canvas.SetFont(GetFont());
    // The colour changes must follow SetFont, which would override them. The disabled colour comes
    // last and so wins over the pressed one.
    if (state_ == stPressed && visualStyle_ != vsGradient) canvas.GetFont()->SetColor(gdi::clHighlightText);
    if (!GetEnabled()) canvas.GetFont()->SetColor(gdi::clBtnShadow);
    unsigned flags = gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_WORDBREAK | gdi::DT_EXPANDTABS;
    if (RightToLeft(*this)) flags |= gdi::DT_RTLREADING;
    // A copy, because DrawText takes a rectangle it may change and the parameter is const.
    TRect r = caption;
    canvas.DrawText(GetCaption(), r, flags);
}

}  // namespace kit
