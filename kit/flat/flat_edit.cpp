// The flat edit: see flat_edit.h.
#include "kit/flat/flat_edit.h"

#include "platform/gdi/colors.h"
#include "platform/gdi/gdi.h"

namespace kit::flat {

using namespace ui;
using namespace ui::win;

// The height of 19 lasts only until Loaded or a font change fits it to the font.
TCustomFlatEdit::TCustomFlatEdit(TComponent* owner) : TCustomEdit(owner) {
    SetParentFont(true);
    SetAutoSize(false);
    SetCtl3D(false);
    SetBorderStyle(bsNone);
    SetBounds(GetLeft(), GetTop(), 121, 19);
}

void TCustomFlatEdit::Describe(ClassBuilder<TCustomFlatEdit>& c) {
    c.Property("ColorFocused", &TCustomFlatEdit::GetColorFocused, &TCustomFlatEdit::SetColorFocused)
        .Color()
        .Default(TColor(gdi::clWhite));
    c.Property("ColorBorder", &TCustomFlatEdit::GetColorBorder, &TCustomFlatEdit::SetColorBorder)
        .Color()
        .Default(TColor(0x8396A0));
    c.Property("ColorFlat", &TCustomFlatEdit::GetColorFlat, &TCustomFlatEdit::SetColorFlat)
        .Color()
        .Default(TColor(0xE1EAEB))
        .Stored(&TCustomFlatEdit::IsColorFlatStored);
    c.Property("ParentColor", &TCustomFlatEdit::GetParentColor, &TCustomFlatEdit::SetParentColor).Default(false);
    c.Property("AdvColorFocused", &TCustomFlatEdit::GetAdvColorFocused, &TCustomFlatEdit::SetAdvColorFocused)
        .Default(10);
    c.Property("AdvColorBorder", &TCustomFlatEdit::GetAdvColorBorder, &TCustomFlatEdit::SetAdvColorBorder)
        .Default(50);
    c.Property("UseAdvColors", &TCustomFlatEdit::GetUseAdvColors, &TCustomFlatEdit::SetUseAdvColors).Default(false);
    // The edit's own properties with the values the constructor gives them as defaults: declared with the
    // edit's defaults, a value the constructor does not give would not be written and would come back as
    // the constructor's.
    c.Property("AutoSize", &TCustomEdit::GetAutoSize, &TCustomEdit::SetAutoSize).Default(false);
    c.Property("Ctl3D", &TControl::GetCtl3D, &TControl::SetCtl3D).Default(false);
    c.Property("BorderStyle", &TCustomEdit::GetBorderStyle, &TCustomEdit::SetBorderStyle)
        .Enum({"bsNone", "bsSingle"})
        .Default(bsNone);
    // The events are inherited, so their addresses have a base class's member pointer type; the
    // casts turn them into members of TCustomFlatEdit.
    c.Event("OnEndDock", static_cast<ui::TEndDragEvent TCustomFlatEdit::*>(&TCustomFlatEdit::OnEndDock));
    c.Event("OnStartDock", static_cast<ui::TStartDockEvent TCustomFlatEdit::*>(&TCustomFlatEdit::OnStartDock));
    c.Message(WM_NCCALCSIZE, &TCustomFlatEdit::WMNCCalcSize);
    c.Message(WM_NCPAINT, &TCustomFlatEdit::WMNCPaint);
    // Both focus messages share one handler, which tells them apart by the message number.
    c.Message(WM_SETFOCUS, &TCustomFlatEdit::WMFocus);
    c.Message(WM_KILLFOCUS, &TCustomFlatEdit::WMFocus);
    c.Message(CM_MOUSEENTER, &TCustomFlatEdit::CMMouseEnter);
    c.Message(CM_MOUSELEAVE, &TCustomFlatEdit::CMMouseLeave);
    c.Message(CM_ENABLEDCHANGED, &TCustomFlatEdit::CMEnabledChanged);
    c.Message(CM_FONTCHANGED, &TCustomFlatEdit::CMFontChanged);
    c.Message(CM_SYSCOLORCHANGE, &TCustomFlatEdit::CMParentColorChanged);
    c.Message(CM_PARENTCOLORCHANGED, &TCustomFlatEdit::CMParentColorChanged);
}

// The system borders are removed after the inherited call, whatever it chose, because the border
// is painted by PaintFlatBorder instead.
void TCustomFlatEdit::CreateParams(TCreateParams& params) {
    TCustomEdit::CreateParams(params);
    params.exStyle &= ~WS_EX_CLIENTEDGE;
    params.style &= ~WS_BORDER;
}

void TCustomFlatEdit::Redraw() {
    // Only the frame: the border lives in the non-client area.
    if (HandleAllocated()) PaintFlatBorder();
}

void TCustomFlatEdit::SetColorFocused(TColor v) {
    colorFocused_ = v;
    Redraw();
}
void TCustomFlatEdit::SetColorBorder(TColor v) {
    colorBorder_ = v;
    Redraw();
}
void TCustomFlatEdit::SetColorFlat(TColor v) {
    colorFlat_ = v;
    parentColorFlat_ = false;
    Redraw();
}

// Without a parent only the flag is kept, and Loaded fetches the colour later. Switching the flag
// off leaves ColorFlat at the last colour taken.
void TCustomFlatEdit::SetParentColor(bool v) {
    if (parentColorFlat_ == v) return;
    parentColorFlat_ = v;
    if (v && GetParent() != nullptr) {
        colorFlat_ = GetParent()->GetColor();
        Redraw();
    }
}

// While UseAdvColors is off the number is only stored; it takes effect when the option is switched
// on.
void TCustomFlatEdit::SetAdvColorFocused(TAdvColors v) {
    advColorFocused_ = v;
    if (useAdvColors_) {
        ApplyAdvancedColors();
        Redraw();
    }
}
void TCustomFlatEdit::SetAdvColorBorder(TAdvColors v) {
    advColorBorder_ = v;
    if (useAdvColors_) {
        ApplyAdvancedColors();
        Redraw();
    }
}

void TCustomFlatEdit::SetUseAdvColors(bool v) {
    if (useAdvColors_ == v) return;
    useAdvColors_ = v;
    // This runs before the shading because the shades are computed from colorFlat_, which it may
    // just have taken from the parent. Switching UseAdvColors off switches the parent flag off
    // too.
    SetParentColor(v);
    ApplyAdvancedColors();
    Redraw();
}

// The shades overwrite ColorFocused and ColorBorder themselves, so switching UseAdvColors off does
// not bring the earlier colours back.
void TCustomFlatEdit::ApplyAdvancedColors() {
    if (!useAdvColors_) return;
    colorFocused_ = ShadeFromParentColor(colorFlat_, colorFocused_, advColorFocused_, false);
    colorBorder_ = ShadeFromParentColor(colorFlat_, colorBorder_, advColorBorder_, true);
}

// Measures in a memory device context, so no window handle is needed and Loaded can call it early.
// The previous font is selected back before the context is deleted; the control's own font handle
// is not deleted here.
int TCustomFlatEdit::FontHeight() {
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    gdi::HGDIOBJ old = gdi::SelectObject(dc, GetFont()->Handle());
    gdi::TEXTMETRIC tm;
    gdi::GetTextMetrics(dc, tm);
    gdi::SelectObject(dc, old);
    gdi::DeleteDC(dc);
    return tm.tmHeight;
}

// The 6 is the three-pixel border at the top and at the bottom: a text height of 13 gives a
// control height of 19.
void TCustomFlatEdit::FitHeightToFont() { SetHeight(FontHeight() + 6); }

void TCustomFlatEdit::Loaded() {
    TCustomEdit::Loaded();
    // ParentColor read before the parent was known: the parent's colour now.
    if (parentColorFlat_ && GetParent() != nullptr && colorFlat_ != GetParent()->GetColor()) {
        colorFlat_ = GetParent()->GetColor();
        ApplyAdvancedColors();
    }
    // Runs on every load, so a height read from the form is replaced by the fitted one.
    FitHeightToFont();
}

void TCustomFlatEdit::PaintFlatBorder() {
    if (!HandleAllocated()) return;
    // Idle unless focused, or hovered while the active control is not another flat edit.
    bool activeIsFlat = dynamic_cast<TCustomFlatEdit*>(Screen().ActiveControl()) != nullptr;
    bool focused = Focused() && !losingFocus_;
    // With the mouse over this edit while another flat edit is the active control, mouseIn_ and
    // activeIsFlat are both true, so this one stays idle and only the active one is highlighted.
    bool idle = !focused && (!mouseIn_ || activeIsFlat);
    TColor inner = idle ? colorFlat_ : colorFocused_;
    // The client area gets the same colour as the two inner rings, so they look like one surface
    // inside the outer line.
    SetColor(inner);
    HWND h = Handle();
    // The window device context covers the non-client area and has its origin at the window's
    // top-left corner, so the screen rectangle is reduced to its width and height below.
    gdi::HDC dc = GetWindowDC(h);
    RECT window;
    GetWindowRect(h, window);
    gdi::RECT r{0, 0, window.right - window.left, window.bottom - window.top};
    TColor rings[3] = {colorBorder_, inner, inner};
    // FrameRect draws a one-pixel outline and the rectangle then shrinks by one on each side. For
    // a 121 by 19 window the rings start at 0, 1 and 2, leaving 3,3 to 118,16 for the client area.
    for (TColor ring : rings) {
        gdi::HBRUSH brush = gdi::CreateSolidBrush(gdi::ColorToRGB(ring));
        gdi::FrameRect(dc, r, brush);
        gdi::DeleteObject(brush);
        r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    ReleaseDC(h, dc);
}

// Reserves the three pixels per side that PaintFlatBorder fills; the two must change together.
// When WParam is false, LParam points at a plain RECT, but rgrc[0] is the first member of the
// structure, so the same address serves both cases.
void TCustomFlatEdit::WMNCCalcSize(TMessage& m) {
    Inherited(m);
    auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam);
    RECT& r = p->rgrc[0];
    r = {r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
}

// The border is painted after the inherited handling, so it covers what that drew there.
void TCustomFlatEdit::WMNCPaint(TMessage& m) {
    Inherited(m);
    PaintFlatBorder();
}

void TCustomFlatEdit::WMFocus(TMessage& m) {
    Inherited(m);
    // The window system still names this window the focus while it tells it the focus goes away.
    losingFocus_ = m.Msg == WM_KILLFOCUS;
    PaintFlatBorder();
    // The flag is held only for this one paint; later paints rely on Focused() again.
    losingFocus_ = false;
}

void TCustomFlatEdit::CMMouseEnter(TMessage& m) {
    Inherited(m);
    // GetActiveWindow gives 0 when this thread has no active window, so hovering does not
    // highlight the edit then. Leaving has no such test, so the flag is cleared in any case.
    if (GetActiveWindow() != 0) {
        mouseIn_ = true;
        PaintFlatBorder();
    }
}

void TCustomFlatEdit::CMMouseLeave(TMessage& m) {
    Inherited(m);
    mouseIn_ = false;
    PaintFlatBorder();
}

void TCustomFlatEdit::CMEnabledChanged(TMessage& m) {
    Inherited(m);
    // PaintFlatBorder sets the flat or focused colour over this at once, as the flat edit always did.
    SetColor(GetEnabled() ? gdi::clWindow : gdi::clBtnFace);
    PaintFlatBorder();
}

void TCustomFlatEdit::CMFontChanged(TMessage& m) {
    Inherited(m);
    FitHeightToFont();
}

void TCustomFlatEdit::CMParentColorChanged(TMessage& m) {
    Inherited(m);
    if (GetParent() != nullptr) {
        // With UseAdvColors the parent's colour is taken even if the parent flag is off, and the
        // shades are recomputed from it. Otherwise only an edit with the flag on follows.
        if (useAdvColors_) {
            colorFlat_ = GetParent()->GetColor();
            ApplyAdvancedColors();
        } else if (parentColorFlat_) {
            colorFlat_ = GetParent()->GetColor();
        }
    }
    // Painted even when no field changed: a system colour change can give the same TColor another
    // RGB value, which is looked up during painting.
    PaintFlatBorder();
}

}  // namespace kit::flat
