// The kit's group box and spacer.
#include "kit/panels/groupbox.h"

#include "kit/graphics/colors.h"
#include "kit/graphics/frames.h"
#include "kit/services/system.h"
#include "kit/services/themes.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/stdctrls/alignment.h"

namespace kit {

using ui::TMessage;

// Draws a captioned box in one of six styles, and a spacer that can show an etched divider.
// AdjustClientRect reserves room for the caption from the font height or the banner height, while
// Paint works out its own caption rectangle and frame position, so the two must stay in step when
// a style's measures change. gsCustom leaves the painting to the base panel; the other styles are
// painted here. The setters for style and banner height realign the children and then invalidate,
// because both values feed the layout as well as the picture.
TQzCustomGroupBox::TQzCustomGroupBox(ui::TComponent* owner) : TQzCustomPanel(owner) {
    controlStyle_.Include(ui::csSetCaption);
    controlStyle_.Include(ui::csDoubleClicks);
    SetBorderOuter(fsNone);
    SetBorderInner(fsNone);
    SetAlignment(ui::taLeftJustify);
    SetAlignmentVertical(avTop);
    SetHeight(105);
}

// The defaults equal what a new box starts with, through the constructor or the field
// initialisers, so a change to one needs the same change in the other.
void TQzCustomGroupBox::Describe(ui::ClassBuilder<TQzCustomGroupBox>& c) {
    using G = TQzCustomGroupBox;
    // The panel's properties with the group box's own defaults.
    c.Property("Alignment", &G::GetAlignment, &G::SetAlignment).Enum(ui::kAlignmentNames).Default(ui::taLeftJustify);
    c.Property("AlignmentVertical", &G::GetAlignmentVertical, &G::SetAlignmentVertical)
        .Enum(kAlignmentVerticalNames)
        .Default(avTop);
    c.Property("BorderOuter", &G::GetBorderOuter, &G::SetBorderOuter).Enum(kFrameStyleExNames).Default(fsNone);
    c.Property("BannerHeight", &G::GetBannerHeight, &G::SetBannerHeight).Default(0);
    c.Property("GroupStyle", &G::GetGroupStyle, &G::SetGroupStyle).Enum(kGroupBoxStyleNames).Default(gsFlat);
    c.Message(ui::win::CM_DIALOGCHAR, &G::CMDialogChar);
    c.Message(ui::win::CM_FONTCHANGED, &G::CMFontChanged);
}

int TQzCustomGroupBox::FontTextHeight(const std::string& text) {
    // Measured on a memory DC, so the client area can be known before the window paints.
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    gdi::HGDIOBJ old = gdi::SelectObject(dc, GetFont()->Handle());
    gdi::SIZE size;
    gdi::GetTextExtentPoint32(dc, text, size);
    // The font must be out of the DC before the DC is deleted, so the object selected first goes
    // back in.
    gdi::SelectObject(dc, old);
    gdi::DeleteDC(dc);
    return size.cy;
}

void TQzCustomGroupBox::AdjustClientRect(TRect& r) {
    TQzCustomPanel::AdjustClientRect(r);
    const int h = FontTextHeight("Yy");
    const int bw = GetBorderWidth();
    auto shrink = [&r](int n) { r = {r.left + n, r.top + n, r.right - n, r.bottom - n}; };
    switch (groupStyle_) {
    case gsStandard:
    case gsFlat: {
        // With a text height of 16, a is 7. Without a border width 7 is not below 0, so the top
        // moves by the full 16; with a border width of 10 it moves by 7 only. The shrink that
        // follows keeps the children off the frame line.
        const int a = h / 2 - 1;
        r.top += a < bw ? a : h - bw;  // as the forms were laid out
        shrink(groupStyle_ == gsStandard ? 2 : 1);
        break;
    }
    case gsCustom:
        // The panel draws this caption itself, so an empty one takes no room here; the other
        // styles reserve their room even without a caption.
        if (!GetCaption().empty()) r.top += h;
        shrink(2);
        break;
    case gsTopLine: r.top += h; break;
    // An automatic banner is painted as the text height plus 6, so the 8 here leaves two pixels
    // between banner and children.
    case gsBanner: r.top += bannerHeight_ != 0 ? bannerHeight_ : h + 8; break;
    // Paint puts the line at text height plus 2: with a height of 16 the line is in row 18 and the
    // children start at 20.
    case gsUnderline: r.top += h + 4; break;
    }
}

void TQzCustomGroupBox::Paint() {
    ui::TCanvas& c = *Canvas();
    c.SetFont(GetFont());
    const int h = c.TextHeight("Pp");
    // The frame's top edge runs through the middle of the caption: a text height of 16 puts it at
    // row 7.
    const int t = h / 2 - 1;
    const int W = GetWidth(), H = GetHeight();
    ThemeService& themes = Themes();
    // Only these two styles have a themed counterpart; the rest take the ordinary path even when
    // themes are on.
    const bool themed = GetVisualStyle() == vsWinXP && themes.ThemesEnabled() &&
                        (groupStyle_ == gsStandard || groupStyle_ == gsFlat);
    const std::string caption = GetCaption();
    const unsigned align = ui::AlignmentFormat(GetAlignment());
    const gdi::HDC dc = c.GetHandle();
    const int state = GetEnabled() ? GBS_NORMAL : GBS_DISABLED;

    // 1. The caption rectangle.
    TRect C{};
    if (!caption.empty() && groupStyle_ != gsCustom) {
        // Measured without the accelerator marks, which take no width when drawn; the drawing
        // calls below get the caption with its marks.
        const std::string stripped = StripAccelChars(caption);
        gdi::SIZE size;
        if (themed) {
            const TRect e = themes.GetThemeTextExtent(dc, kThemeButton, BP_GROUPBOX, GBS_NORMAL, stripped, 0);
            size = {e.Width(), e.Height()};
        } else {
            size = c.TextExtent(stripped);
        }
        const bool rtl = GetBiDiMode() == ui::bdRightToLeft;
        switch (groupStyle_) {
        case gsStandard:
        // The reading direction alone picks the side, not Alignment. A text of 40 by 16 in a box
        // 200 wide gives 8 to 48, or 152 to 192 from right to left.
        case gsFlat: C = rtl ? TRect{W - size.cx - 8, 0, W - 8, size.cy} : TRect{8, 0, size.cx + 8, size.cy}; break;
        case gsTopLine: C = rtl ? TRect{W - size.cx - 4, 0, W - 4, size.cy} : TRect{0, 0, size.cx + 4, size.cy}; break;
        case gsBanner: C = {0, 0, W, bannerHeight_ != 0 ? bannerHeight_ : size.cy + 6}; break;
        case gsUnderline: C = {0, 0, W, size.cy + 2}; break;
        case gsCustom: break;
        }
    }
    // Stored ahead of the early returns below, so the themed and gsCustom paths update it too.
    // Later changes to C, such as the banner's insets, do not reach it.
    captionRect_ = C;

    // 2. The themed face.
    if (themed) {
        if (!GetTransparent()) PaintParentBackgroundDC(*this, dc, true);
        const int saved = gdi::SaveDC(dc);
        // Cuts the caption out of the clip region so that the frame leaves a gap there. The region
        // has to be restored before the text is drawn, or the text would be clipped away as well.
        gdi::ExcludeClipRect(dc, C.left, C.top, C.right, C.bottom);
        themes.DrawThemeBackground(dc, kThemeButton, BP_GROUPBOX, state, {0, t, W, H});
        gdi::RestoreDC(dc, saved);
        if (!caption.empty()) themes.DrawThemeText(dc, kThemeButton, BP_GROUPBOX, state, caption, align, C);
        return;
    }
    // 3. gsCustom: the panel's face.
    if (groupStyle_ == gsCustom) {
        TQzCustomPanel::Paint();
        return;
    }
    // 4. The other styles.
    if (!GetTransparent()) {
        c.GetBrush()->SetColor(GetColor());
        c.FillRect({0, 0, W, H});
    }
    const int saved = gdi::SaveDC(dc);
    // A transparent box cannot erase the frame behind its caption with a fill, so the frame is
    // kept out of that area from the start. The banner is exempt because C is the very area it has
    // to paint.
    if (GetTransparent() && groupStyle_ != gsBanner) gdi::ExcludeClipRect(dc, C.left, C.top, C.right, C.bottom);
    const TRect F{0, t, W, H};
    const TColor cc = ShiftLightness(GetFlatColor(), GetFlatColorAdjustment());
    auto line = [&c](int x0, int y0, int x1, int y1) {
        c.MoveTo(x0, y0);
        c.LineTo(x1, y1);
    };
    switch (groupStyle_) {
    case gsStandard:
        // The frame always takes all four sides, whatever BorderSides says.
        if (GetBorderOuter() == fsNone) PaintStyleFrameSides(c, F, fsGroove, kAllSides);
        else if (GetBorderOuter() == fsFlat) PaintOutline(c, F, cc);
        else if (GetBorderOuter() == fsFlatBold) PaintBevelSides(c, F, cc, cc, 2, kAllSides);
        else PaintStyleFrameSides(c, F, GetBorderOuter(), kAllSides);
        break;
    case gsTopLine:
        // The outer border style still chooses how the line looks, but just the top side is drawn;
        // fsFlatBold is two rows of the flat colour.
        if (GetBorderOuter() == fsNone) {
            PaintStyleFrameSides(c, F, fsGroove, TSides{sdTop});
        } else if (GetBorderOuter() == fsFlat || GetBorderOuter() == fsFlatBold) {
            c.GetPen()->SetColor(cc);
            line(F.left + 2, F.top, F.right - 2, F.top);
            if (GetBorderOuter() == fsFlatBold) line(F.left + 2, F.top + 1, F.right - 2, F.top + 1);
        } else {
            PaintStyleFrameSides(c, F, GetBorderOuter(), TSides{sdTop});
        }
        break;
    case gsFlat:
        c.GetPen()->SetColor(cc);
        // The sides stop two pixels short of each corner and one diagonal pixel joins them, which
        // rounds the box. LineTo leaves out its end point, so with F from 0 to 100 the top line
        // covers 2 to 97 and the corner pixels sit at 1 and 98.
        line(F.left, F.top + 2, F.left, F.bottom - 2);
        line(F.left + 2, F.top, F.right - 2, F.top);
        line(F.right - 1, F.top + 2, F.right - 1, F.bottom - 2);
        line(F.left + 2, F.bottom - 1, F.right - 2, F.bottom - 1);
        c.SetPixel(F.left + 1, F.top + 1, cc);
        c.SetPixel(F.right - 2, F.top + 1, cc);
        c.SetPixel(F.right - 2, F.bottom - 2, cc);
        c.SetPixel(F.left + 1, F.bottom - 2, cc);
        break;
    case gsBanner:
        // C is empty without a caption, and then no banner is painted even if a banner height is
        // set.
        if (!C.Empty()) {
            TColor start, stop, lineColor;
            if (GetGradientColorStyle() == gcsCustom) {
                start = GetGradientColorStart();
                stop = GetGradientColorStop();
                lineColor = cc;
            } else {
                GetSchemeGroupBoxColors(GetGradientColorStyle(), stop, start, lineColor);
            }
            c.GetPen()->SetColor(lineColor);
            // Each line leaves out the corner pixels, so the banner's corners look rounded. C then
            // shrinks by one pixel so that the gradient stays inside this outline.
            line(C.left, C.top + 1, C.left, C.bottom - 1);
            line(C.left + 1, C.top, C.right - 1, C.top);
            line(C.right - 1, C.top + 1, C.right - 1, C.bottom - 1);
            line(C.left + 1, C.bottom - 1, C.right - 1, C.bottom - 1);
            C = {C.left + 1, C.top + 1, C.right - 1, C.bottom - 1};
            PaintGradientRect(c, C, gdHorizontalEnd, start, stop, 1);
        }
        break;
    case gsUnderline:
        c.GetPen()->SetColor(cc);
        // The line lies in the first row below the caption rectangle, so the opaque fill of C
        // further down does not erase it.
        line(C.left, C.bottom, C.right, C.bottom);
        break;
    case gsCustom: break;
    }
    // 5. The caption.
    if (!caption.empty()) {
        // In the opaque case the frame was drawn right through the caption area; this fill wipes
        // that stretch before the text goes on. On a banner it would wipe the gradient.
        if (!GetTransparent() && groupStyle_ != gsBanner) {
            c.GetBrush()->SetColor(GetColor());
            c.FillRect(C);
        }
        // Starts from the rectangle already reduced by the outline: a banner of 200 by 22 leaves 5
        // to 195 across and 2 to 20 down for the text.
        if (groupStyle_ == gsBanner) C = {C.left + 4, C.top + 1, C.right - 4, C.bottom - 1};
        c.GetBrush()->SetStyle(ui::bsClear);
        if (!GetEnabled()) c.GetFont()->SetColor(gdi::clGrayText);
        else if (GetVisualStyle() == vsWinXP && themes.ThemesEnabled()) c.GetFont()->SetColor(ThemeElementColor(6));
        // Ends the exclusion of C, without which a transparent box would clip its own caption.
        gdi::RestoreDC(dc, saved);
        c.DrawText(caption, C, align | gdi::DT_VCENTER | gdi::DT_SINGLELINE);
        c.GetBrush()->SetStyle(ui::bsSolid);
    } else {
        gdi::RestoreDC(dc, saved);
    }
}

// The accelerator in the caption moves the focus on through SelectFirst. A result of 1 marks the
// key as handled; when the character does not match or the box cannot take focus, the message goes
// on to the inherited handler.
void TQzCustomGroupBox::CMDialogChar(TMessage& m) {
    if (ui::IsAccel(static_cast<char32_t>(m.WParam), GetCaption()) && CanFocus()) {
        SelectFirst();
        m.Result = 1;
        return;
    }
    Inherited(m);
}

// Caption size and the height of the frame's top edge both come from the font, so the whole box is
// repainted.
void TQzCustomGroupBox::CMFontChanged(TMessage& m) {
    Inherited(m);
    Invalidate();
}

// The base method overwrites the border style and flat colour, which the other styles read in
// Paint, so it must not run for them.
void TQzCustomGroupBox::ApplyFrameController() {
    if (GetFrameController() == nullptr || !GetFrameController()->GetFrameVisible() || groupStyle_ != gsCustom)
        return;
    TQzCustomPanel::ApplyFrameController();
}

// Zero means a height taken from the font, both in AdjustClientRect and in Paint.
void TQzCustomGroupBox::SetBannerHeight(int v) {
    if (bannerHeight_ == v) return;
    bannerHeight_ = v;
    Realign();
    Invalidate();
}

void TQzCustomGroupBox::SetGroupStyle(TQzGroupBoxStyle v) {
    if (groupStyle_ == v) return;
    groupStyle_ = v;
    Realign();
    Invalidate();
}

// ---- spacer ----------------------------------------------------------------------------------------------------
TQzSpacer::TQzSpacer(ui::TComponent* owner) : ui::TGraphicControl(owner) { SetBounds(0, 0, 8, 25); }

void TQzSpacer::Describe(ui::ClassBuilder<TQzSpacer>& c) {
    c.Property("Grooved", &TQzSpacer::GetGrooved, &TQzSpacer::SetGrooved).Default(false);
    c.Property("Orientation", &TQzSpacer::GetOrientation, &TQzSpacer::SetOrientation)
        .Enum(kOrientationNames)
        .Default(orHorizontal);
}

void TQzSpacer::SetGrooved(bool v) {
    if (grooved_ == v) return;
    grooved_ = v;
    Invalidate();
}

// A new spacer of 8 by 25 becomes 25 by 8, and switching back restores it. While a form is read
// the sizes come from the form, and a swap would turn them round.
void TQzSpacer::SetOrientation(TOrientation v) {
    if (orientation_ == v) return;
    orientation_ = v;
    if (!(ComponentState() & ui::csLoading)) SetBounds(GetLeft(), GetTop(), GetHeight(), GetWidth());
    Invalidate();
}

void TQzSpacer::Paint() {
    if (!grooved_) return;
    ui::TCanvas& c = *Canvas();
    const TRect r = GetClientRect();
    // A square spacer does not count as wide and gets the upright line.
    const bool wide = GetHeight() < GetWidth();
    if (Themes().ThemesEnabled()) {
        // A horizontal line is the separator of a vertical tool bar.
        Themes().DrawThemeBackground(c.GetHandle(), kThemeToolbar, wide ? TP_SEPARATORVERT : TP_SEPARATOR, 1, r);
        return;
    }
    if (wide) {
        // Shadow and highlight lie in neighbouring rows around the middle, which gives the etched
        // look: at a height of 8 they are rows 3 and 4.
        const int y = r.top + (r.bottom - r.top) / 2 - 1;
        c.GetPen()->SetColor(gdi::clBtnShadow);
        c.MoveTo(r.left + 1, y);
        c.LineTo(r.right, y);
        c.GetPen()->SetColor(gdi::clBtnHighlight);
        c.MoveTo(r.left + 1, y + 1);
        c.LineTo(r.right, y + 1);
    } else {
        const int x = r.left + (r.right - r.left) / 2 - 1;
        c.GetPen()->SetColor(gdi::clBtnShadow);
        c.MoveTo(x, r.top + 1);
        c.LineTo(x, r.bottom);
        c.GetPen()->SetColor(gdi::clBtnHighlight);
        c.MoveTo(x + 1, r.top + 1);
        c.LineTo(x + 1, r.bottom);
    }
}

void RegisterPanelClasses() {
    ui::RegisterClass<TQzCustomPanel>();
    ui::RegisterClass<TQzPanel>();
    ui::RegisterClass<TQzCustomGroupBox>();
    ui::RegisterClass<TQzGroupBox>();
    ui::RegisterClass<TQzSpacer>();
}

}  // namespace kit
