// TQzCustomButton and TQzButton: see button.h.
#include "kit/buttons/button.h"

#include "kit/graphics/colors.h"
#include "kit/services/themes.h"
#include "platform/gdi/colors.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls/forms.h"
#include "platform/objects/filer.h"
#include "platform/ui/stdctrls/buttons.h"

namespace kit {

using namespace ui;
using namespace ui::win;

namespace {
// Both far edges are inclusive at size minus one: in a client area 75 wide, x = 74 is inside and x
// = 75 is outside. A client area of zero width or height contains no point.
bool Inside(TControl& c, int x, int y) {
    return x >= 0 && x <= c.GetClientWidth() - 1 && y >= 0 && y <= c.GetClientHeight() - 1;
}
}  // namespace

// ---- TQzCustomButton ------------------------------------------------------------------------------------

TQzCustomButton::TQzCustomButton(TComponent* owner)
    : TCustomControl(owner),
      highlightColor_(gdi::clHighlight),
      textHighlightColor_(gdi::clBtnHighlight),
      textShadowColor_(gdi::clBtnShadow) {
    // No csOpaque and no csClickEvents: the button decides its clicks itself.
    controlStyle_ = TControlStyle{csCaptureMouse, csSetCaption, csDoubleClicks, csReplicatable, csReflector};
    // A fallback size; TQzButton's constructor replaces it with 75 by 25.
    SetBounds(0, 0, 115, 17);
    SetDefaultTabStop(true);
}

TQzCustomButton::~TQzCustomButton() = default;

void TQzCustomButton::Describe(ClassBuilder<TQzCustomButton>& c) {
    c.Message(WM_SETFOCUS, &TQzCustomButton::WMSetFocus);
    c.Message(WM_KILLFOCUS, &TQzCustomButton::WMKillFocus);
    c.Message(WM_ERASEBKGND, &TQzCustomButton::WMEraseBkgnd);
    c.Message(CM_ENABLEDCHANGED, &TQzCustomButton::CMEnabledChanged);
    c.Message(CM_TEXTCHANGED, &TQzCustomButton::CMTextChanged);
    c.Message(CM_MOUSEENTER, &TQzCustomButton::CMMouseEnter);
    c.Message(CM_MOUSELEAVE, &TQzCustomButton::CMMouseLeave);
}

// The bare return leaves the setter itself, so storing an equal value causes no repaint. The macro
// expands to several statements and therefore has to be the whole body of a void method.
#define KIT_STORE_AND_INVALIDATE(field, v) \
    if (field == v) return;                \
    field = v;                             \
    Invalidate();

void TQzCustomButton::SetAlignmentVertical(TAlignmentVertical v) { KIT_STORE_AND_INVALIDATE(alignmentVertical_, v) }
void TQzCustomButton::SetHotTrackColor(TColor v) { KIT_STORE_AND_INVALIDATE(hotTrackColor_, v) }
void TQzCustomButton::SetHotTrackColorType(TQzHotTrackColorType v) { KIT_STORE_AND_INVALIDATE(hotTrackColorType_, v) }
void TQzCustomButton::SetHighlightColor(TColor v) { KIT_STORE_AND_INVALIDATE(highlightColor_, v) }
void TQzCustomButton::SetLightTextStyle(bool v) { KIT_STORE_AND_INVALIDATE(lightTextStyle_, v) }
void TQzCustomButton::SetTextStyle(TTextStyle v) { KIT_STORE_AND_INVALIDATE(textStyle_, v) }
void TQzCustomButton::SetTextHighlightColor(TColor v) { KIT_STORE_AND_INVALIDATE(textHighlightColor_, v) }
void TQzCustomButton::SetTextShadowColor(TColor v) { KIT_STORE_AND_INVALIDATE(textShadowColor_, v) }
void TQzCustomButton::SetTextShadowDepth(int v) { KIT_STORE_AND_INVALIDATE(textShadowDepth_, v) }
void TQzCustomButton::SetHotTrack(bool v) { KIT_STORE_AND_INVALIDATE(hotTrack_, v) }
void TQzCustomButton::SetThemeAware(bool v) { KIT_STORE_AND_INVALIDATE(themeAware_, v) }
// TQzButton::SetHotTrack also calls this, so changing HotTrack there overwrites whatever was set
// here.
void TQzCustomButton::SetTransparent(bool v) { KIT_STORE_AND_INVALIDATE(transparent_, v) }

// Both the button's own switch and the theme service must agree. The result is asked for afresh on
// each call, not cached.
bool TQzCustomButton::UseThemes() const { return themeAware_ && Themes().ThemesEnabled(); }

// Paints nothing at this level. WMEraseBkgnd calls it with the device context being erased, and
// only while the button is transparent.
void TQzCustomButton::PaintBackground(gdi::HDC) {}

// Without a window there is nothing to repaint, so the call does nothing until the handle exists.
void TQzCustomButton::InvalidateClient(const TRect& r, bool erase) {
    if (HandleAllocated()) InvalidateRect(Handle(), &r, erase);
}

// Measures the wrapped caption, places r vertically by that height, then draws the text in one to
// three passes. r is a copy, so the caller's rectangle stays as it was; format governs the drawing
// but not the measuring.
void TQzCustomButton::PaintCaption(TCanvas& canvas, TRect r, unsigned format) {
    // A clear brush keeps the text passes from filling their background over the face, or over the
    // shadow drawn just before. It is set back to solid at the end.
    canvas.GetBrush()->SetStyle(bsClear);
    canvas.SetFont(GetFont());
    const std::string caption = GetCaption();
    TRect calc = r;
    canvas.DrawText(caption, calc,
                    gdi::DT_CALCRECT | gdi::DT_EXPANDTABS | gdi::DT_WORDBREAK | gdi::DT_VCENTER | gdi::DT_CENTER);
    const int height = calc.Height();
    // With r from 4 to 24 and a text height of 13, avTop gives 4 to 17, avCenter gives (4 + 24 -
    // 13) / 2 = 7 to 20, and avBottom starts at 24 - 13 - 1 = 10 and leaves the bottom at 24.
    switch (alignmentVertical_) {
        case avTop: r.bottom = r.top + height; break;
        case avCenter:
            r.top = (r.top + r.bottom - height) / 2;
            r.bottom = r.top + height;
            break;
        case avBottom: r.top = r.bottom - height - 1; break;
    }
    if (GetBiDiMode() == bdRightToLeft) format |= gdi::DT_RTLREADING;
    TFont* font = canvas.GetFont();
    // Draws one copy of the caption in the given colour. Each pass offsets from the same r, so
    // shifts don't add up, and later passes cover earlier ones; that is why the effect copies come
    // before the real text.
    auto pass = [&](TColor color, int dx, int dy) {
        font->SetColor(color);
        TRect moved{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
        canvas.DrawText(caption, moved, format);
    };
    if (GetEnabled()) {
        int mainDx = 0;
        switch (textStyle_) {
            case tsNormal: break;
            // Raised text gets a single extra copy: a highlight up and to the left in the light
            // style, otherwise a shadow down and to the right.
            case tsRaised:
                if (lightTextStyle_) pass(textHighlightColor_, -1, -1);
                else pass(textShadowColor_, 1, 1);
                break;
            // Recessed text reverses the directions: highlight below right, and shadow above left
            // unless the light style drops it.
            case tsRecessed:
                pass(textHighlightColor_, 1, 1);
                if (!lightTextStyle_) pass(textShadowColor_, -1, -1);
                break;
            case tsShadow:
                // With a depth of 2, right-aligned text puts the shadow at (0, 2) and the caption
                // at (-2, 0), so neither passes the right edge of r. Other alignments put the
                // shadow at (2, 2) and leave the caption in place.
                if (format & gdi::DT_RIGHT) {
                    // Right-aligned: the shadow only drops, and the text moves left by the depth.
                    pass(textShadowColor_, 0, textShadowDepth_);
                    mainDx = -textShadowDepth_;
                } else {
                    pass(textShadowColor_, textShadowDepth_, textShadowDepth_);
                }
                break;
        }
        pass(GetFont()->GetColor(), mainDx, 0);
    } else {
        // A disabled caption ignores the text style and takes one pass. Where grey text would
        // hardly show against the button's colour, the dark shadow colour is used instead.
        pass(ColorsIndistinct(GetColor(), gdi::clGrayText) ? gdi::cl3DDkShadow : gdi::clGrayText, 0, 0);
    }
    // The passes changed the canvas font's colour; restore it for whatever is drawn next.
    font->SetColor(GetFont()->GetColor());
    canvas.GetBrush()->SetStyle(bsSolid);
}

void TQzCustomButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != mbLeft || !GetEnabled()) return;
    if (!Focused() && CanFocus()) SetFocus();
    // Focus is tested again because SetFocus may not have brought it here. Without focus no press
    // starts, and since tracking_ stays false the later MouseUp makes no click.
    if (!Focused()) return;
    pressed_ = true;
    PressedChanged();
    tracking_ = true;
}

// While the left button is held, pressed_ follows the pointer: dragging off the button releases it
// visually and dragging back presses it again, without ending the tracking.
void TQzCustomButton::MouseMove(TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    if (!tracking_) return;
    bool inside = Inside(*this, x, y);
    // Only a crossing of the edge is reported, so moves within one side cause no PressedChanged.
    if (inside == pressed_) return;
    pressed_ = inside;
    PressedChanged();
}

void TQzCustomButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // The click runs before OnMouseUp, as the platform's own click does.
    if (tracking_ && button == mbLeft) {
        // Both flags are cleared before the click, so code run by ButtonClick already finds the
        // press finished. Releasing outside the button clears them too but makes no click.
        tracking_ = false;
        pressed_ = false;
        if (Inside(*this, x, y)) ButtonClick();
        PressedChanged();
    }
    TCustomControl::MouseUp(button, shift, x, y);
}

void TQzCustomButton::WMSetFocus(TMessage& m) {
    // The base handles the message first, so FocusChanged runs after its focus handling.
    Inherited(m);
    FocusChanged();
}

void TQzCustomButton::WMKillFocus(TMessage& m) {
    Inherited(m);
    FocusChanged();
}

void TQzCustomButton::WMEraseBkgnd(TMessage& m) {
    // The face covers the client area; only a transparent button shows what lies under it.
    if (transparent_) PaintBackground(gdi::HDC(m.WParam));
    // A nonzero result tells Windows the background is done, which prevents a default erase and
    // its flicker. The inherited handler is deliberately not called.
    m.Result = 1;
}

void TQzCustomButton::CMEnabledChanged(TMessage& m) {
    // The base defocuses a disabled control on its form and enables or disables the window.
    Inherited(m);
    Invalidate();
}

void TQzCustomButton::CMTextChanged(TMessage& m) {
    Inherited(m);
    Invalidate();
}

void TQzCustomButton::CMMouseEnter(TMessage& m) {
    // Updated before the inherited call, so an OnMouseEnter handler runs with the new value in
    // place.
    mouseInControl_ = true;
    Inherited(m);  // OnMouseEnter
    // The pointer matters to the look only with hot tracking or themes, so other buttons skip the
    // repaint. HotRect limits the area, and false leaves the background unerased.
    if (hotTrack_ || UseThemes()) InvalidateClient(HotRect(), false);
}

void TQzCustomButton::CMMouseLeave(TMessage& m) {
    mouseInControl_ = false;
    Inherited(m);  // OnMouseLeave
    if (hotTrack_ || UseThemes()) InvalidateClient(HotRect(), false);
}

// ---- TQzButton ------------------------------------------------------------------------------------------

TQzButton::TQzButton(TComponent* owner) : TQzCustomButton(owner), frameColor_(gdi::cl3DDkShadow) {
    SetBounds(0, 0, 75, 25);
    InitColor(gdi::clBtnFace);
}

TQzButton::~TQzButton() = default;

// The defaults given here repeat the initial values set in the constructors, such as cl3DDkShadow
// for FrameColor and clBtnShadow for TextShadowColor. Change both places together.
void TQzButton::Describe(ClassBuilder<TQzButton>& c) {
    c.Property("Action", &TQzButton::GetAction, &TQzButton::SetAction);
    c.Property("Caption", &TQzButton::GetCaption, &TQzButton::SetCaption);
    c.Property("Alignment", &TQzButton::GetAlignment, &TQzButton::SetAlignment)
        .Enum(kAlignmentNames)
        .Default(taCenter);
    c.Property("AlignmentVertical", &TQzButton::GetAlignmentVertical, &TQzButton::SetAlignmentVertical)
        .Enum(kAlignmentVerticalNames)
        .Default(avCenter);
    c.Property("AllowAllUp", &TQzButton::GetAllowAllUp, &TQzButton::SetAllowAllUp).Default(false);
    c.Property("Cancel", &TQzButton::GetCancel, &TQzButton::SetCancel).Default(false);
    c.Property("Default", &TQzButton::GetDefault, &TQzButton::SetDefault).Default(false);
    c.Property("DropDownOnEnter", &TQzButton::GetDropDownOnEnter, &TQzButton::SetDropDownOnEnter).Default(true);
    // GroupIndex comes before Down, so a Down button read from a form finds its group.
    c.Property("GroupIndex", &TQzButton::GetGroupIndex, &TQzButton::SetGroupIndex).Default(0);
    c.Property("Down", &TQzButton::GetDown, &TQzButton::SetDown).Default(false);
    c.Property("FrameColor", &TQzButton::GetFrameColor, &TQzButton::SetFrameColor)
        .Color()
        .Default(gdi::cl3DDkShadow);
    c.Property("ModalResult", &TQzButton::GetModalResult, &TQzButton::SetModalResult).Default(0);
    c.Property("ShowDownPattern", &TQzButton::GetShowDownPattern, &TQzButton::SetShowDownPattern).Default(true);
    c.Property("ShowFocusRect", &TQzButton::GetShowFocusRect, &TQzButton::SetShowFocusRect).Default(true);
    c.Property("HighlightColor", &TQzButton::GetHighlightColor, &TQzButton::SetHighlightColor)
        .Color()
        .Default(gdi::clHighlight);
    // Bound to TQzButton's own setter, so setting HotTrack through the property also switches
    // transparency.
    c.Property("HotTrack", &TQzButton::GetHotTrack, &TQzButton::SetHotTrack).Default(false);
    c.Property("HotTrackColor", &TQzButton::GetHotTrackColor, &TQzButton::SetHotTrackColor)
        .Color()
        .Default(0x149BF0);
    c.Property("HotTrackColorType", &TQzButton::GetHotTrackColorType, &TQzButton::SetHotTrackColorType)
        .Enum(kHotTrackColorTypeNames)
        .Default(htctActual);
    c.Property("LightTextStyle", &TQzButton::GetLightTextStyle, &TQzButton::SetLightTextStyle).Default(false);
    c.Property("TextHighlightColor", &TQzButton::GetTextHighlightColor, &TQzButton::SetTextHighlightColor)
        .Color()
        .Default(gdi::clBtnHighlight);
    c.Property("TextShadowColor", &TQzButton::GetTextShadowColor, &TQzButton::SetTextShadowColor)
        .Color()
        .Default(gdi::clBtnShadow);
    c.Property("TextShadowDepth", &TQzButton::GetTextShadowDepth, &TQzButton::SetTextShadowDepth).Default(2);
    c.Property("TextStyle", &TQzButton::GetTextStyle, &TQzButton::SetTextStyle)
        .Enum(kTextStyleNames)
        .Default(tsNormal);
    c.Property("ThemeAware", &TQzButton::GetThemeAware, &TQzButton::SetThemeAware).Default(true);
    c.Message(CM_DIALOGKEY, &TQzButton::CMDialogKey);
    c.Message(CM_DIALOGCHAR, &TQzButton::CMDialogChar);
    c.Message(CM_FOCUSCHANGED, &TQzButton::CMFocusChanged);
    // Takes the message ahead of the base class's WMKillFocus, and passes it on through Inherited
    // after cancelling the press.
    c.Message(WM_KILLFOCUS, &TQzButton::WMKillFocusButton);
    c.Message(CM_BUTTONGROUPPRESSED, &TQzButton::CMButtonGroupPressed);
}

void TQzButton::DefineProperties(TFiler& filer) {
    TQzCustomButton::DefineProperties(filer);
    // Older forms called the flat face "FrameFlat"; it is read into HotTrack and never written.
    filer.DefineProperty(
        "FrameFlat", [this](TReader& r) { SetHotTrack(r.ReadBoolean()); }, [](TWriter&) {}, false);
}

void TQzButton::CreateWnd() {
    TQzCustomButton::CreateWnd();
    // SetDefault sends no message while there is no window, so active_ takes its starting value
    // here; CMFocusChanged keeps it current afterwards.
    active_ = default_;
}

void TQzButton::SetAlignment(TAlignment v) { KIT_STORE_AND_INVALIDATE(alignment_, v) }
void TQzButton::SetFrameColor(TColor v) { KIT_STORE_AND_INVALIDATE(frameColor_, v) }
void TQzButton::SetShowDownPattern(bool v) { KIT_STORE_AND_INVALIDATE(showDownPattern_, v) }
void TQzButton::SetShowFocusRect(bool v) { KIT_STORE_AND_INVALIDATE(showFocusRect_, v) }

void TQzButton::SetHotTrack(bool v) {
    if (hotTrack_ == v) return;
    hotTrack_ = v;
    // The flat face has rounded corners: what lies under them shows through.
    SetTransparent(v);
    // Needed besides SetTransparent, which returns early if transparency already matches. Erasing
    // is requested so that the area under the corners is painted anew.
    InvalidateClient(GetClientRect(), true);
}

void TQzButton::SetDefault(bool v) {
    if (default_ == v) return;
    default_ = v;
    if (!HandleAllocated()) return;
    // Every button of the form works out again whether Enter is its key.
    if (TCustomForm* form = GetParentForm(this))
        form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<std::intptr_t>(form->GetActiveControl()));
}

// The broadcast makes the other buttons of the group copy the new value, so the group shares one
// setting.
void TQzButton::SetAllowAllUp(bool v) {
    if (allowAllUp_ == v) return;
    allowAllUp_ = v;
    BroadcastGroup();
}

void TQzButton::SetGroupIndex(int v) {
    if (groupIndex_ == v) return;
    groupIndex_ = v;
    // On joining a group while down, this button releases a member that is also down, and the
    // members take over its AllowAllUp. Index 0 sends nothing.
    BroadcastGroup();
}

// A button outside a group can't go down. In group 1 without AllowAllUp, SetDown(false) on a down
// button returns unchanged; with AllowAllUp it comes up.
void TQzButton::SetDown(bool v) {
    if (groupIndex_ == 0) v = false;
    if (v == down_) return;
    // A grouped button that is down is released only by another button of its group (or AllowAllUp).
    if (down_ && !allowAllUp_ && groupIndex_ != 0) return;
    down_ = v;
    state_ = v ? 3 : 0;
    Invalidate();
    // Sent after down_ is stored, because the receivers read it from the sender. Going up concerns
    // no other button, so it is not broadcast.
    if (v) BroadcastGroup();
}

// Sends through the parent, with the group number in WParam and this button in LParam. Without a
// group or a parent it does nothing.
void TQzButton::BroadcastGroup() {
    if (groupIndex_ == 0 || GetParent() == nullptr) return;
    TMessage m;
    m.Msg = CM_BUTTONGROUPPRESSED;
    m.WParam = std::uintptr_t(groupIndex_);
    m.LParam = reinterpret_cast<std::intptr_t>(this);
    GetParent()->Broadcast(m);
}

void TQzButton::CMButtonGroupPressed(TMessage& m) {
    // LParam is cast without a type check, so any sender of CM_BUTTONGROUPPRESSED must pass a
    // TQzButton there.
    auto* sender = reinterpret_cast<TQzButton*>(m.LParam);
    if (int(m.WParam) != groupIndex_ || sender == nullptr || sender == this) return;
    // If A is down and B of the same group goes down, A arrives here and comes up. The field is
    // written directly because SetDown would refuse to release A without AllowAllUp.
    if (sender->down_ && down_) {
        // Released without a further broadcast.
        down_ = false;
        state_ = 0;
        Invalidate();
    }
    // Copied even when nothing was released, and past the setter, which would broadcast again.
    allowAllUp_ = sender->allowAllUp_;
}

void TQzButton::Click() {
    // The form's result is set before the base click, so code run by that click can still change
    // it.
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(modalResult_);
    TQzCustomButton::Click();
}

// The full click for mouse and space bar: toggles a grouped button first, so the click handler
// sees the new Down state, then calls Click. Enter, Escape and accelerators call Click directly
// and don't toggle.
void TQzButton::ButtonClick() {
    if (groupIndex_ != 0) SetDown(!down_);
    else Invalidate();
    clicking_ = true;
    try {
        Click();
    } catch (...) {
        // clicking_ must be true only while Click runs, so it is cleared on the exception path too
        // before rethrowing.
        clicking_ = false;
        throw;
    }
    clicking_ = false;
}

void TQzButton::KeyDown(WORD& key, TShiftState shift) {
    TQzCustomButton::KeyDown(key, shift);
    // key is tested after the base call, which takes it by reference and may change it. Alt+Space
    // is left alone, as Windows uses it for the system menu. The click itself waits for KeyUp.
    if (key == VK_SPACE && !shift.Contains(ssAlt)) {
        keyToggle_ = true;
        pressed_ = true;
        PressedChanged();
    }
}

void TQzButton::KeyUp(WORD& key, TShiftState shift) {
    TQzCustomButton::KeyUp(key, shift);
    if (key != VK_SPACE || !pressed_) return;
    pressed_ = false;
    // keyToggle_ tells a press begun with the space bar from one begun with the mouse; only the
    // former clicks here. It is cleared first, so one press gives one click.
    if (keyToggle_) {
        keyToggle_ = false;
        ButtonClick();
    }
    PressedChanged();
}

// Losing focus between space down and space up cancels the press: KeyUp then finds pressed_ false
// and doesn't click.
void TQzButton::WMKillFocusButton(TMessage& m) {
    keyToggle_ = false;
    pressed_ = false;
    PressedChanged();
    Inherited(m);
}

void TQzButton::CMDialogKey(TMessage& m) {
    const int key = int(m.WParam);
    // Enter belongs to the active button and Escape to the Cancel button, both only without Shift,
    // Ctrl or Alt. A button that can't take focus lets the key go on to the inherited handler.
    if (((key == VK_RETURN && active_) || (key == VK_ESCAPE && cancel_)) && KeyDataToShiftState(m.LParam).Empty() &&
        CanFocus()) {
        // True only during a Click caused by Enter while DropDownOnEnter is off; it is reset on
        // both the normal and the exception path.
        enterWithoutDropDown_ = key == VK_RETURN && !dropDownOnEnter_;
        try {
            Click();
        } catch (...) {
            enterWithoutDropDown_ = false;
            throw;
        }
        enterWithoutDropDown_ = false;
        m.Result = 1;
        return;
    }
    Inherited(m);
}

void TQzButton::CMDialogChar(TMessage& m) {
    // For a caption "&Save" the accelerator is S. A result of 1 marks the character as handled.
    if (IsAccel(char32_t(m.WParam), GetCaption()) && CanFocus()) {
        Click();
        m.Result = 1;
        return;
    }
    Inherited(m);
}

// Decides whether Enter belongs to this button. With a Default OK button, focusing Cancel makes
// Cancel active and OK inactive; moving on to an edit field makes OK active again. A null control
// fails both casts and so counts as no button, leaving default_ to decide.
void TQzButton::CMFocusChanged(TMessage& m) {
    auto* focused = reinterpret_cast<TWinControl*>(m.LParam);
    // The layer has no native push button of its own kind beside the class library's TButton.
    const bool isButton = dynamic_cast<TQzButton*>(focused) != nullptr || dynamic_cast<ui::TButton*>(focused) != nullptr;
    const bool active = isButton ? focused == this : default_;
    if (active != active_) {
        active_ = active;
        Invalidate();
    }
    Inherited(m);
}

#undef KIT_STORE_AND_INVALIDATE

}  // namespace kit
