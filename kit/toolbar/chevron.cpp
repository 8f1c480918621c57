// The overflow chevron and the popup copies of tool buttons (declared in toolbar.h).

#include <algorithm>

#include "kit/graphics/colors.h"
#include "kit/graphics/frames.h"
#include "kit/popups/popups.h"
#include "kit/services/themes.h"
#include "kit/toolbar/toolbar.h"
#include "platform/ui/controls/forms.h"
#include "platform/win/messages.h"

namespace kit {

using namespace ui;
using namespace ui::win;

namespace {
// Shows a toolbar's overflow button and runs the popup that offers the buttons that did not fit. A
// press released inside the chevron builds a temporary panel holding a second toolbar filled with
// copies of the cut-off buttons. Clicking a copy records the real button it stands for and clicks
// the popup's toolbar, whose handler closes the panel. Only after Popup returns is the real button
// clicked, so its handlers run on the original and not on the copy. The chevron reads its look and
// the popup's settings from the toolbar that owns it.
enum : int { RP_BACKGROUND = 6, RP_CHEVRON = 4, CHEVS_NORMAL = 1, CHEVS_PRESSED = 3 };
}  // namespace

TQzToolbarPopupButton::TQzToolbarPopupButton(TComponent* owner) : TCustomControl(owner) {
    // The result is null when the owner is not a toolbar. DrawBackground and ShowOverflowPopup
    // then do nothing, though the glyph is still drawn.
    toolbar_ = dynamic_cast<TQzToolbar*>(owner);
    SetBounds(0, 0, 14, 22);
}

TQzToolbarPopupButton::~TQzToolbarPopupButton() = default;

void TQzToolbarPopupButton::Describe(ClassBuilder<TQzToolbarPopupButton>& c) {
    c.Property("FrameColor", &TQzToolbarPopupButton::GetFrameColor, &TQzToolbarPopupButton::SetFrameColor)
        .Color()
        .Default(gdi::clBtnShadow);
    c.Message(WM_ERASEBKGND, &TQzToolbarPopupButton::WMEraseBkgnd);
}

void TQzToolbarPopupButton::SetFrameColor(TColor v) {
    if (frameColor_ == v) return;
    frameColor_ = v;
    Invalidate();
}

// ---- mouse --------------------------------------------------------------------------------------------

void TQzToolbarPopupButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    // Two flags are needed: pressed_ says that a press began here and lasts until release, while
    // down_ follows whether the pointer is still inside and decides both the pressed look and the
    // click.
    pressed_ = true;
    down_ = true;
    Invalidate();
    // Capture keeps moves and the release coming here when the pointer leaves the control, which
    // MouseMove and MouseUp rely on to cancel a press.
    SetCapture(Handle());
}

void TQzToolbarPopupButton::MouseMove(TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    if (!pressed_) return;
    // The right and bottom edges are outside: at the initial size of 14 by 22, x = 13 is inside
    // and x = 14 is not.
    const bool inside = x >= 0 && y >= 0 && x < GetWidth() && y < GetHeight();
    if (inside != down_) {
        down_ = inside;
        Invalidate();
    }
}

void TQzToolbarPopupButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseUp(button, shift, x, y);
    ReleaseCapture();
    pressed_ = false;
    // MouseMove clears down_ when the pointer is dragged off, so a release outside opens nothing.
    if (down_) {
        down_ = false;
        // The popup runs within this call, so the Invalidate below is reached only once it has
        // closed and any chosen button has been clicked.
        ShowOverflowPopup();
        Invalidate();
    }
}

// ---- painting -----------------------------------------------------------------------------------------

void TQzToolbarPopupButton::Paint() {
    const TRect r = GetClientRect();
    DrawBackground(r, down_);
    // The themed chevron part drawn by DrawBackground serves as the arrow, so DrawGlyph is left
    // out then. With themes off, a vsWinXP toolbar takes the plain path and needs the glyph.
    const bool themedXP = toolbar_ && toolbar_->GetVisualStyle() == vsWinXP && Themes().ThemesEnabled();
    if (!themedXP) DrawGlyph(r);
}

void TQzToolbarPopupButton::DrawBackground(TRect r, bool pressed) {
    if (!toolbar_) return;
    TCanvas& canvas = *Canvas();
    const TQzVisualStyle style = toolbar_->GetVisualStyle();
    if (style == vsGradient) {
        // PaintOutline returns the rectangle left for the fill, so the gradient does not cover the
        // frame.
        r = PaintOutline(canvas, r, frameColor_);
        TColor s = toolbar_->GetGradientColorStart(), e = toolbar_->GetGradientColorStop();
        // A named scheme replaces both colours taken from the toolbar; gcsCustom keeps them.
        // Swapping them afterwards turns the gradient round for the pressed look, whichever source
        // they came from.
        if (toolbar_->GetGradientColorStyle() != gcsCustom) GetSchemeGradientColors(toolbar_->GetGradientColorStyle(), s, e);
        if (pressed) std::swap(s, e);
        PaintGradientRect(canvas, r, toolbar_->GetGradientDirection(), s, e, 1);
        return;
    }
    if (style == vsWinXP && Themes().ThemesEnabled()) {
        // The rebar background goes first and the chevron part is drawn over it.
        Themes().DrawThemeBackground(canvas.GetHandle(), kThemeRebar, RP_BACKGROUND, 0, r);
        Themes().DrawThemeBackground(canvas.GetHandle(), kThemeRebar, RP_CHEVRON, pressed ? CHEVS_PRESSED : CHEVS_NORMAL, r);
        return;
    }
    r = PaintOutline(canvas, r, frameColor_);
    canvas.GetBrush()->SetStyle(bsSolid);
    canvas.GetBrush()->SetColor(pressed ? DarkenColor(toolbar_->GetColor(), 20) : toolbar_->GetColor());
    canvas.FillRect(r);
}

void TQzToolbarPopupButton::DrawGlyph(TRect r) {
    TCanvas& canvas = *Canvas();
    const bool themed = Themes().ThemesEnabled();
    TColor colour = gdi::clBlack;
    if (themed) {
        // The colour of the platform's combo drop-down button, read from a drawn sample.
        TBitmap sample;
        // The sample is one pixel larger than the 16 by 20 button drawn on it, and the pixel read
        // at (8, 10) is the button's centre.
        sample.SetSize(17, 21);
        Themes().DrawThemeBackground(sample.Canvas()->GetHandle(), kThemeComboBox, CP_DROPDOWNBUTTON, CBXS_NORMAL,
                                     TRect{0, 0, 16, 20});
        colour = static_cast<TColor>(sample.Canvas()->GetPixel(8, 10));
        // A sampled colour too close to the window colour would leave the arrow hardly visible, so
        // a dark system colour takes its place.
        if (ColorsIndistinct(colour, gdi::clWindow)) colour = gdi::cl3DDkShadow;
    }
    const TColor oldBrush = canvas.GetBrush()->GetColor();
    // Without a pen the polygon gets no outline, which would otherwise make it larger. The solid
    // pen and the old brush colour are put back at the end, as the canvas is shared with later
    // drawing.
    canvas.GetPen()->SetStyle(psClear);
    canvas.GetBrush()->SetStyle(bsSolid);
    canvas.GetBrush()->SetColor(colour);
    const int x = r.left + (r.right - r.left) / 2;
    // The pressed glyph sits one pixel lower: in a control 22 high, y is 18 when up and 19 when
    // down.
    const int y = down_ ? r.bottom - 3 : r.bottom - 4;
    if (themed) {
        canvas.FillRect({x - 3, y - 6, x + 4, y - 5});
        canvas.Polygon({{x, y}, {x - 3, y - 4}, {x, y - 4}, {x, y - 3}, {x + 1, y - 4}, {x + 4, y - 4}});
    } else {
        // A bar seven pixels wide above an arrow that narrows downwards. With y = 18 the bar is
        // row 13, row 14 stays empty, and rows 15 to 18 hold 7, 5, 3 and 1 pixels.
        canvas.FillRect({x - 3, y - 5, x + 4, y - 4});
        canvas.SetPixel(x, y, colour);
        for (int d = 1; d <= 3; ++d)
            for (int px = x - d; px <= x + d; ++px) canvas.SetPixel(px, y - d, colour);
    }
    canvas.GetPen()->SetStyle(psSolid);
    canvas.GetBrush()->SetColor(oldBrush);
}

// ---- the overflow popup -------------------------------------------------------------------------------

void TQzToolbarPopupButton::ShowOverflowPopup() {
    TCustomForm* form = GetParentForm(this);
    // The form becomes the panel's parent and the toolbar supplies its contents, so without either
    // there is nothing to show.
    if (!form || !toolbar_) return;
    // The panel and all it holds go whatever happens while it is built or shown.
    struct FreePanel {
        TQzToolbarPopupButton& self;
        ~FreePanel() {
            if (self.panel_) self.DestroyComponent(self.panel_);
            self.panel_ = nullptr;
        }
    } freePanel{*this};
    panel_ = NewComponent<TQzPopupPanel>(this);
    TQzPopupPanel* p = panel_;
    auto* t = NewComponent<TQzToolbar>(p);
    t->SetParent(p);
    t->SetBorderOuter(fsFlat);
    t->SetBorderSides(kAllSides);
    t->SetToolbarAlign(alNone);
    // Room for three buttons in a row plus 8 pixels: with buttons 25 wide this gives 83.
    t->SetWidth(toolbar_->GetButtonWidth() * 3 + 8);
    t->SetBackground(toolbar_->GetBackground());
    t->SetToolbarBiDiMode(toolbar_->GetBiDiMode());
    t->SetButtonHeight(toolbar_->GetButtonHeight());
    t->SetButtonLayout(toolbar_->GetButtonLayout());
    t->SetButtonWidth(toolbar_->GetButtonWidth());
    t->SetColor(toolbar_->GetVisualStyle() == vsGradient ? gdi::clWindow : toolbar_->GetColor());
    t->SetGradientColorStart(toolbar_->GetGradientColorStart());
    t->SetGradientColorStop(toolbar_->GetGradientColorStop());
    t->SetGradientColorStyle(toolbar_->GetGradientColorStyle());
    t->SetGradientDirection(toolbar_->GetGradientDirection());
    t->SetImages(toolbar_->GetImages());
    t->SetRowHeight(toolbar_->GetRowHeight());
    t->SetShowButtonCaptions(toolbar_->GetShowButtonCaptions());
    t->SetShowHint(toolbar_->GetShowHint());
    t->SetTextOptions(toolbar_->GetTextOptions());
    t->SetVisualStyle(toolbar_->GetVisualStyle());

    TQzToolbarControlList& list = toolbar_->ToolbarControls();
    // Every button not wholly left of the chevron (the toolbar places those past its edge).
    const int cut = std::min(toolbar_->GetWidth() - toolbar_->GetMargin(), toolbar_->GetWidth() - kChevronWidth);
    for (int i = 0; i < list.Count(); ++i) {
        auto* button = dynamic_cast<TQzToolButton*>(list.Items(i)->Control);
        if (!button || !button->GetVisible() || button->GetLeft() + button->GetWidth() <= cut) continue;
        auto* copy = NewComponent<TQzPopupToolButton>(t);
        copy->SetPopupButton(this);
        // Assign comes before SetParent because joining the toolbar makes the copy pick up toolbar
        // settings according to the flags just copied. The popup toolbar must therefore have its
        // own settings by this point.
        copy->Assign(button);
        copy->SetParent(t);
        t->ToolbarControls().AddControl(copy);
    }
    t->PositionControls();

    p->SetParent(form);
    p->GetFont()->SetName(GetFont()->GetName());
    p->GetFont()->SetColor(GetFont()->GetColor());
    t->HandleNeeded();
    t->SetVisible(true);
    t->OnClick = TNotifyEvent::Of(p, &TQzPopupPanel::ClosePopupHandler);

    // Cleared so that a popup dismissed without a choice does not repeat the button chosen the
    // time before.
    selectedButton_ = nullptr;
    p->Popup(this);
    // The real button is clicked while the panel still exists; freePanel destroys it when this
    // function ends.
    if (selectedButton_) selectedButton_->Click();
}

// ---- the popup copies ---------------------------------------------------------------------------------

TQzPopupToolButton::TQzPopupToolButton(TComponent* owner) : TQzToolButton(owner) {
    // The owner is dereferenced, so a copy cannot be created without one.
    toolbar_ = &As<TQzToolbar>(*owner);
}

void TQzPopupToolButton::Assign(const TPersistent* source) {
    auto* s = dynamic_cast<const TQzToolButton*>(source);
    if (!s) {
        TQzToolButton::Assign(source);
        return;
    }
    // A plain pointer to the real button, not owned. The const is cast away because the chevron
    // later calls Click on it; no OnClick handler is copied below.
    mapped_ = const_cast<TQzToolButton*>(s);
    SetAlignment(s->GetAlignment());
    SetAllowAllUp(s->GetAllowAllUp());
    SetBiDiMode(s->GetBiDiMode());
    SetCaption(s->GetCaption());
    SetColor(s->GetColor());
    SetDisabledIndex(s->GetDisabledIndex());
    SetDown(s->GetDown());
    SetDownIndex(s->GetDownIndex());
    SetDropDownMenu(s->GetDropDownMenu());
    SetEnabled(s->GetEnabled());
    SetFlat(s->GetFlat());
    SetFont(s->GetFont());
    SetGradientColorStyle(s->GetGradientColorStyle());
    SetGroupIndex(s->GetGroupIndex());
    SetButtonHeight(s->GetButtonHeight());
    SetHint(s->GetHint());
    SetHotIndex(s->GetHotIndex());
    SetImageIndex(s->GetImageIndex());
    SetImages(s->GetImages());
    SetLayout(s->GetLayout());
    SetParentBiDiMode(s->GetParentBiDiMode());
    SetParentFont(s->GetParentFont());
    SetParentShowHint(s->GetParentShowHint());
    SetSelectionColorStart(s->GetSelectionColorStart());
    SetSelectionColorStop(s->GetSelectionColorStop());
    SetSelectionFrameColor(s->GetSelectionFrameColor());
    SetShowCaption(s->GetShowCaption());
    SetShowHint(s->GetShowHint());
    SetTag(s->GetTag());
    SetToolStyle(s->GetToolStyle());
    SetTransparent(s->GetTransparent());
    SetUseToolbarButtonLayout(s->GetUseToolbarButtonLayout());
    SetUseToolbarButtonSize(s->GetUseToolbarButtonSize());
    SetUseToolbarShowCaption(s->GetUseToolbarShowCaption());
    SetUseToolbarVisualStyle(s->GetUseToolbarVisualStyle());
    SetVisible(s->GetVisible());
    // This writer and the width writer below come after the use flags were copied. The style
    // writer clears its flag, and the width writer does so outside loading, so the copy then keeps
    // the source's style and size when it joins the popup toolbar.
    SetVisualStyle(s->GetVisualStyle());
    // The width has to come after SetToolStyle, which adds the arrow's width for a drop-down
    // button; set earlier, the arrow would be counted twice.
    SetButtonWidth(s->GetButtonWidth());
}

void TQzPopupToolButton::Click() {
    // The base Click is not called: the choice is recorded first, then the toolbar's click closes
    // the popup. In the other order the popup could end before the chevron knew what was chosen.
    if (popupButton_) popupButton_->SetSelectedButton(mapped_);
    toolbar_->Click();
}

}  // namespace kit
