// The kit's framed edit. The state colour is set by the control itself (with the updating flag up, so
// that its own change does not move the normal colour); the drop button lives in a strip that
// WM_NCCALCSIZE takes from the client area and that WM_NCPAINT and the hit test own.
#include "kit/edits/edit.h"

#include "kit/graphics/frames.h"
#include "kit/services/system.h"
#include "kit/services/themes.h"

#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/objects/filer.h"
#include "platform/objects/classbuilder.h"
#include "platform/win/messages.h"
#include "platform/win/win.h"

namespace kit {

using namespace ui;
using namespace ui::win;

// Extends a masked edit with a painted frame, a background colour that follows the control's
// state, and an optional drop button that reports its press through OnDropDown and OnCloseUp.
// Changes of focus, hover, enabled state and read-only mode lead to UpdateStateColor, where
// StateColor picks the colour and normalColor_ keeps the one to return to. For the button, the hit
// test records in mouseOverButton_ whether the pointer is on it, and the mouse and cursor handlers
// that follow rely on that flag. Alignment and button visibility need a new window through
// RecreateWnd, while pressed and flat changes only repaint the non-client area.
TQzCustomEdit::TQzCustomEdit(TComponent* owner)
    : TCustomMaskEdit(owner), TQzFramedControl(static_cast<TControl&>(*this)), canvas_(std::make_unique<TCanvas>()) {
    controlStyle_.Include(csCaptureMouse);
    controlStyle_.Exclude(csSetCaption);
    normalColor_ = GetColor();
}

TQzCustomEdit::~TQzCustomEdit() = default;

void TQzCustomEdit::Describe(ClassBuilder<TQzCustomEdit>& c) {
    c.Property("Alignment", &TQzCustomEdit::GetAlignment, &TQzCustomEdit::SetAlignment)
        .Enum(kAlignmentNames)
        .NoDefault();
    c.Property("BeepOnInvalidKey", &TQzCustomEdit::GetBeepOnInvalidKey, &TQzCustomEdit::SetBeepOnInvalidKey)
        .Default(true);
    c.Property("Color", &TQzCustomEdit::GetColor, &TQzCustomEdit::SetColor)
        .Color()
        .Default(gdi::clWindow)
        .Stored(&TQzCustomEdit::IsColorStoredQz);
    c.Property("DisabledColor", &TQzCustomEdit::GetDisabledColor, &TQzCustomEdit::SetDisabledColor)
        .Color()
        .Default(gdi::clBtnFace)
        .Stored(&TQzCustomEdit::IsDisabledColorStored);
    c.Property("FocusColor", &TQzCustomEdit::GetFocusColor, &TQzCustomEdit::SetFocusColor)
        .Color()
        .Default(gdi::clWindow)
        .Stored(&TQzCustomEdit::IsFocusColorStored);
    DescribeFrameProperties(c);
    c.Property("ReadOnly", &TQzCustomEdit::GetReadOnly, &TQzCustomEdit::SetReadOnly).NoDefault();
    c.Property("ReadOnlyColor", &TQzCustomEdit::GetReadOnlyColor, &TQzCustomEdit::SetReadOnlyColor)
        .Color()
        .Default(gdi::clInfoBk)
        .Stored(&TQzCustomEdit::IsReadOnlyColorStored);
    c.Property("ReadOnlyColorOnFocus", &TQzCustomEdit::GetReadOnlyColorOnFocus,
               &TQzCustomEdit::SetReadOnlyColorOnFocus)
        .Default(false)
        .Stored(&TQzCustomEdit::IsReadOnlyColorOnFocusStored);
    c.Property("TabOnEnter", &TQzCustomEdit::GetTabOnEnter, &TQzCustomEdit::SetTabOnEnter).NoDefault();
    c.Property("TextHint", &TQzCustomEdit::GetTextHint, &TQzCustomEdit::SetTextHint).NoDefault();
    c.Property("TextHintVisibleOnFocus", &TQzCustomEdit::GetTextHintVisibleOnFocus,
               &TQzCustomEdit::SetTextHintVisibleOnFocus)
        .NoDefault();
    // Each handler bound here decides itself when Inherited(m) runs: before its own work in
    // WMNCPaint and WMNCHitTest, after it in WMNCCalcSize and CMEnterEdit, and not at all for a
    // press on the drop button.
    c.Message(CM_COLORCHANGED, &TQzCustomEdit::CMColorChangedEdit);
    c.Message(CM_PARENTCOLORCHANGED, &TQzCustomEdit::CMParentColorChangedEdit);
    c.Message(CM_ENABLEDCHANGED, &TQzCustomEdit::CMEnabledChangedQz);
    c.Message(CM_ENTER, &TQzCustomEdit::CMEnterEdit);
    c.Message(CM_EXIT, &TQzCustomEdit::CMExitEdit);
    c.Message(CM_MOUSEENTER, &TQzCustomEdit::CMMouseEnterEdit);
    c.Message(CM_MOUSELEAVE, &TQzCustomEdit::CMMouseLeaveEdit);
    c.Message(WM_SIZE, &TQzCustomEdit::WMSizeEdit);
    c.Message(WM_NCCALCSIZE, &TQzCustomEdit::WMNCCalcSize);
    c.Message(WM_NCPAINT, &TQzCustomEdit::WMNCPaint);
    c.Message(WM_NCHITTEST, &TQzCustomEdit::WMNCHitTest);
    c.Message(WM_KILLFOCUS, &TQzCustomEdit::WMKillFocusEdit);
    c.Message(WM_LBUTTONDOWN, &TQzCustomEdit::WMLButtonDown);
    c.Message(WM_LBUTTONUP, &TQzCustomEdit::WMLButtonUp);
    c.Message(WM_LBUTTONDBLCLK, &TQzCustomEdit::WMLButtonDblClk);
    c.Message(WM_RBUTTONDOWN, &TQzCustomEdit::WMRButtonDown);
    c.Message(WM_SETCURSOR, &TQzCustomEdit::WMSetCursor);
}

// ---- window ------------------------------------------------------------------------------------------

void TQzCustomEdit::CreateParams(TCreateParams& p) {
    TCustomMaskEdit::CreateParams(p);
    p.style |= WS_CLIPCHILDREN;
    // Both alignment bits are cleared before one is set, so the inherited style can never leave
    // ES_CENTER and ES_RIGHT on together. Left alignment is the state with neither bit.
    p.style &= ~DWORD(ES_MULTILINE | ES_CENTER | ES_RIGHT);
    if (alignment_ == taRightJustify) p.style |= ES_RIGHT;
    else if (alignment_ == taCenter) p.style |= ES_CENTER;
}

// The hint belongs to the window handle, so it is sent again for each new window, including those
// that RecreateWnd makes after a change of alignment or button.
void TQzCustomEdit::CreateWnd() {
    TCustomMaskEdit::CreateWnd();
    ApplyTextHint(textHint_);
}

// The inherited call comes first because UpdateStateColor returns at once while the control is
// loading. Colours read from the form in whatever order are therefore applied together here.
void TQzCustomEdit::Loaded() {
    TCustomMaskEdit::Loaded();
    UpdateStateColor();
    UpdateHotState(HotFlag::InControl, false);
}

bool TQzCustomEdit::RightToLeft() const { return GetBiDiMode() != bdLeftToRight; }

bool TQzCustomEdit::UseThemes() const { return framingPreference_ == fpXPThemes && Themes().ThemesEnabled(); }

void TQzCustomEdit::ApplyTextHint(const std::string& text) {
    // The platform's cue banner belongs to the visual styles; without them nothing is sent.
    if (IsAtLeastWindowsRelease(5) && Themes().ThemesEnabled() && HandleAllocated())
        SendMessage(Handle(), EM_SETCUEBANNER, textHintVisibleOnFocus_ ? 1 : 0, LPARAM(text.c_str()));
}

// ---- frame controller and form files -----------------------------------------------------------------

void TQzCustomEdit::Notification(TComponent* component, TOperation operation) {
    TCustomMaskEdit::Notification(component, operation);
    ForgetFrameController(component, operation);
}

void TQzCustomEdit::DefineProperties(TFiler& filer) {
    TCustomMaskEdit::DefineProperties(filer);
    // Properties of older forms: read, never written.
    DefineOldFrameProperties(filer, *this);
}

// The alignment is a window style that CreateParams reads, so the window has to be made again for
// it to show.
void TQzCustomEdit::SetAlignment(TAlignment v) {
    if (v == alignment_) return;
    alignment_ = v;
    RecreateWnd();
}

// ---- state colour ------------------------------------------------------------------------------------

TColor TQzCustomEdit::StateColor() {
    // Disabled wins over focus, and focus over read-only. A focused read-only edit shows
    // focusColor_ unless readOnlyColorOnFocus_ is set; without the focus it shows readOnlyColor_
    // either way.
    if (!IsEnabled()) return disabledColor_;
    bool focused = HandleAllocated() && Focused();
    if (focused) return GetReadOnly() && readOnlyColorOnFocus_ ? readOnlyColor_ : focusColor_;
    return GetReadOnly() ? readOnlyColor_ : normalColor_;
}

void TQzCustomEdit::UpdateStateColor() {
    if (IsLoading()) return;
    TColor c = StateColor();
    // CMColorChangedEdit tests this flag. Without it a temporary state colour, such as the
    // disabled one, would be taken for normalColor_ and the real normal colour would be lost. It
    // is lowered on an exception too, or later colour changes by the program would be ignored.
    updatingColor_ = true;
    try {
        SetColor(c);
    } catch (...) {
        updatingColor_ = false;
        throw;
    }
    updatingColor_ = false;
}

// Adopts a colour set from outside as the normal one. A focus colour equal to the old normal
// colour moves along: with both white, setting yellow makes both yellow, while a blue focus colour
// stays blue. The comparison must come before normalColor_ is overwritten.
void TQzCustomEdit::ColorFollows() {
    if (focusColor_ == normalColor_) focusColor_ = GetColor();
    normalColor_ = GetColor();
}

void TQzCustomEdit::CMColorChangedEdit(TMessage& m) {
    Inherited(m);
    if (!updatingColor_) ColorFollows();
    if (frameVisible_ && !UseThemes()) RedrawFrame();
}

void TQzCustomEdit::CMParentColorChangedEdit(TMessage& m) {
    Inherited(m);
    if (GetParentColor()) {
        ColorFollows();
        if (frameVisible_ && !UseThemes()) RedrawFrame();
    }
}

// The state colour is set before the repaint because WMNCPaint reads GetColor() for the frame and
// for the rest of the button cell.
void TQzCustomEdit::CMEnabledChangedQz(TMessage& m) {
    Inherited(m);
    UpdateStateColor();
    RepaintNonClient();
}

void TQzCustomEdit::SetDisabledColor(TColor v) {
    disabledColor_ = v;
    if (!IsEnabled()) UpdateStateColor();
}

// The colour is stored in any case, but the shown colour is worked out again only when the edit
// has the focus, since StateColor does not use it otherwise.
void TQzCustomEdit::SetFocusColor(TColor v) {
    focusColor_ = v;
    if (HandleAllocated() && Focused()) UpdateStateColor();
}

void TQzCustomEdit::SetReadOnlyColor(TColor v) {
    readOnlyColor_ = v;
    if (GetReadOnly()) UpdateStateColor();
}

void TQzCustomEdit::SetReadOnlyColorOnFocus(bool v) {
    if (v == readOnlyColorOnFocus_) return;
    readOnlyColorOnFocus_ = v;
    UpdateStateColor();
}

// While the control is disabled, Color holds disabledColor_, so it is not written to the form as
// if it were the normal colour.
bool TQzCustomEdit::IsColorStoredQz() const { return !ControllerPushes(fcpColor) && IsEnabled(); }

// Both colours are resolved to RGB first, so a system colour and a literal colour of the same
// value count as equal and the focus colour is not written.
bool TQzCustomEdit::IsFocusColorStored() const {
    return !ControllerPushes(fcpFocusColor) && gdi::ColorToRGB(focusColor_) != gdi::ColorToRGB(GetColor());
}

void TQzCustomEdit::SetReadOnly(bool v) {
    if (v == GetReadOnly()) return;
    TCustomMaskEdit::SetReadOnly(v);
    ReadOnlyChanged();
}

// Hides or brings back the button before the colour is updated. The button's switch may recreate
// the window; the explicit repaint covers an edit whose button does not change.
void TQzCustomEdit::ReadOnlyChanged() {
    if (GetReadOnly()) SuppressDropButton();
    else RestoreDropButton();
    UpdateStateColor();
    RepaintNonClient();
}

void TQzCustomEdit::SetTextHint(const std::string& v) {
    if (v == textHint_) return;
    textHint_ = v;
    if (!IsLoading()) ApplyTextHint(textHint_);
}

// The flag travels in the same message as the hint text, so a change of the flag alone sends the
// text again.
void TQzCustomEdit::SetTextHintVisibleOnFocus(bool v) {
    if (v == textHintVisibleOnFocus_) return;
    textHintVisibleOnFocus_ = v;
    if (!IsLoading()) ApplyTextHint(textHint_);
}

// ---- hot state ---------------------------------------------------------------------------------------

void TQzCustomEdit::UpdateHotState(HotFlag which, bool value) {
    (which == HotFlag::MouseOver ? overControl_ : inControl_) = value;
    if (showDropButton_) {
        // A repaint is needed only where the button or frame looks different when hot. A pressed
        // button is left alone, and it is drawn afresh when SetButtonState raises it.
        if ((flatButtons_ || frameHotTrack_ || UseThemes()) && buttonState_ != ButtonState::Down &&
            HandleAllocated()) {
            TRect r = GetClientRect();
            // Without frame hot tracking the area shrinks to the button's width plus 2. With a 17
            // pixel scroll bar and a client width of 181, left to right, it runs from 162 to 181.
            if (!frameHotTrack_) {
                int w = gdi::GetSystemMetrics(gdi::SM_CXVSCROLL);
                if (RightToLeft()) r.right = r.left + w + 2;
                else r.left = r.right - w - 2;
            }
            RECT rr{r.left, r.top, r.right, r.bottom};
            RedrawWindow(Handle(), &rr, nullptr, RDW_FRAME | RDW_NOERASE | RDW_INVALIDATE);
        }
    } else if (frameHotTrack_) {
        RedrawFrame();
    }
    UpdateStateColor();
}

// The flag is raised before the inherited handling, so code run from there already finds InControl
// set.
void TQzCustomEdit::CMEnterEdit(TMessage& m) {
    UpdateHotState(HotFlag::InControl, true);
    Inherited(m);
}

// The inherited handling runs first. If it throws, the line after it is not reached and inControl_
// stays true.
void TQzCustomEdit::CMExitEdit(TMessage& m) {
    Inherited(m);
    UpdateHotState(HotFlag::InControl, false);
}

void TQzCustomEdit::CMMouseEnterEdit(TMessage& m) {
    Inherited(m);
    UpdateHotState(HotFlag::MouseOver, true);
}

void TQzCustomEdit::CMMouseLeaveEdit(TMessage& m) {
    Inherited(m);
    UpdateHotState(HotFlag::MouseOver, false);
}

// ---- frame -------------------------------------------------------------------------------------------

void TQzCustomEdit::RedrawFrame() {
    if (HandleAllocated()) RefreshWindowFrame(Handle(), GetClientRect());
}

// Sends WM_NCPAINT directly, so the frame and button are redrawn before this returns and the
// client area is not invalidated. Without a window there is nothing to do.
void TQzCustomEdit::RepaintNonClient() {
    if (HandleAllocated()) SendMessage(Handle(), WM_NCPAINT, 0, 0);
}

void TQzCustomEdit::FrameVisibleChanged() {
    // The frame takes the place of the sunken border, which the window is made again without.
    if (GetFrameVisible()) SetCtl3D(true);
    RecreateWnd();
}

void TQzCustomEdit::WMSizeEdit(TMessage& m) {
    Inherited(m);
    if (frameVisible_ && !UseThemes()) RedrawFrame();
}

// ---- drop button -------------------------------------------------------------------------------------

void TQzCustomEdit::SuppressDropButton() {
    // dropButtonVisible_ is what the program asked for, showDropButton_ what is on screen now.
    // Only the second changes here, so RestoreDropButton knows whether there is a button to bring
    // back.
    if (dropButtonVisible_) SetShowDropButton(false);
}

void TQzCustomEdit::RestoreDropButton() {
    if (dropButtonVisible_) SetShowDropButton(true);
}

void TQzCustomEdit::SetDropButtonVisible(bool v) {
    if (v == dropButtonVisible_) return;
    dropButtonVisible_ = v;
    // A read-only edit keeps its button hidden until it becomes writable.
    SetShowDropButton(v && !GetReadOnly());
}

// The strip is cut out when the window computes its client area, so the window is recreated.
// mouseOverButton_ is dropped with the button, as the mouse handlers test that flag and not
// showDropButton_.
void TQzCustomEdit::SetShowDropButton(bool v) {
    if (v == showDropButton_) return;
    showDropButton_ = v;
    if (!v) mouseOverButton_ = false;
    RecreateWnd();
}

void TQzCustomEdit::SetFlatButtons(bool v) {
    if (v == flatButtons_) return;
    flatButtons_ = v;
    RepaintNonClient();
}

void TQzCustomEdit::SetFlatButtonColor(TColor v) {
    if (v == flatButtonColor_) return;
    flatButtonColor_ = v;
    RepaintNonClient();
}

void TQzCustomEdit::SetButtonState(ButtonState v) {
    if (!showDropButton_ || v == buttonState_) return;
    buttonState_ = v;
    RepaintNonClient();
}

// The result is in window coordinates, as a window DC uses them, not client ones. For a 100 by 21
// window with a border, no themes and a 17 pixel scroll bar, the inset gives 2, 2, 98, 19 and the
// cell is 81, 2, 98, 19. Right to left it is 2, 2, 19, 19. A window handle is needed.
TRect TQzCustomEdit::ButtonCell() {
    RECT wr{};
    GetWindowRect(Handle(), wr);
    TRect r{0, 0, wr.right - wr.left, wr.bottom - wr.top};
    if (GetBorderStyle() == bsSingle) {
        int m = UseThemes() ? 1 : 2;
        r = TRect{r.left + m, r.top + m, r.right - m, r.bottom - m};
    }
    int w = gdi::GetSystemMetrics(gdi::SM_CXVSCROLL);
    if (RightToLeft()) r.right = r.left + w;
    else r.left = r.right - w;
    return r;
}

// The strip is taken before the inherited handling removes the border, so the client area ends
// where ButtonCell begins. At width 100, with a 17 pixel scroll bar and a 2 pixel border, the
// right edge goes to 83 and then 81. With themes one pixel less is taken, giving 82, which matches
// the cell's inset of 1. Change both methods together.
void TQzCustomEdit::WMNCCalcSize(TMessage& m) {
    if (showDropButton_) {
        // When WParam is false, LParam points to a single rectangle. That is also the first member
        // of NCCALCSIZE_PARAMS, so rgrc[0] is right in both cases.
        auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam);
        int w = gdi::GetSystemMetrics(gdi::SM_CXVSCROLL) - (UseThemes() ? 1 : 0);
        if (RightToLeft()) p->rgrc[0].left += w;
        else p->rgrc[0].right -= w;
    }
    Inherited(m);
}

void TQzCustomEdit::WMNCPaint(TMessage& m) {
    // The platform paints its own border first; the frame and button then go over it.
    Inherited(m);
    HDC dc = GetWindowDC(Handle());
    canvas_->SetHandle(dc);
    try {
        if (frameVisible_ && !UseThemes()) {
            bool hot = frameHotTrack_ && (inControl_ || overControl_);
            PaintNonClientFrame(*canvas_, GetWidth(), GetHeight(), hot ? frameHotStyle_ : frameStyle_, GetColor(),
                                hot ? frameHotColor_ : frameColor_, frameSides_, false);
            m.Result = 0;
        }
        if (showDropButton_) {
            RECT wr{};
            GetWindowRect(Handle(), wr);
            TRect clip{0, 0, wr.right - wr.left, wr.bottom - wr.top};
            if (GetBorderStyle() == bsSingle) {
                int d = UseThemes() ? 1 : 2;
                clip = TRect{clip.left + d, clip.top + d, clip.right - d, clip.bottom - d};
            }
            // Keeps the button and the fill below inside the border: 2 pixels in without themes, 1
            // with them, the same insets as in ButtonCell.
            gdi::IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
            TRect cell = ButtonCell();
            TRect button = cell;
            DrawDropButton(button);
            // The button just drawn is cut out of the clip region, so filling the whole cell
            // colours only what the button left uncovered.
            gdi::ExcludeClipRect(dc, button.left, button.top, button.right, button.bottom);
            canvas_->GetBrush()->SetColor(GetColor());
            canvas_->FillRect(RECT{cell.left, cell.top, cell.right, cell.bottom});
            m.Result = 0;
        }
    } catch (...) {
        // The canvas lets go of the DC before it is released, here and on the normal path, so
        // canvas_ never keeps a dead handle between paints.
        canvas_->SetHandle(0);
        ReleaseDC(Handle(), dc);
        throw;
    }
    canvas_->SetHandle(0);
    ReleaseDC(Handle(), dc);
}

void TQzCustomEdit::DrawDropButton(TRect& r) {
    const bool down = buttonState_ == ButtonState::Down;
    const bool hot = inControl_ || overControl_;
    TCanvas& canvas = *canvas_;
    // The button's look depends on the visual styles alone, while the frame and the cell insets go
    // by UseThemes, which also needs fpXPThemes.
    if (Themes().ThemesEnabled()) {
        if (flatButtons_ && !hot) {
            canvas.GetBrush()->SetColor(GetColor());
            canvas.FillRect(r);
            PaintDropDownGlyph(canvas, r, 1, IsEnabled());
        } else {
            // The themed combo-box button: disabled 4, pressed 3, hot 2, normal 1.
            int state = !IsEnabled() ? 4 : down ? 3 : hot ? 2 : CBXS_NORMAL;
            Themes().DrawThemeBackground(canvas.GetHandle(), kThemeComboBox, CP_DROPDOWNBUTTON, state, r);
        }
        return;
    }
    if (!flatButtons_) {
        unsigned state = gdi::DFCS_SCROLLCOMBOBOX;
        if (down) state |= gdi::DFCS_PUSHED | gdi::DFCS_FLAT;
        if (!IsEnabled()) state |= gdi::DFCS_INACTIVE;
        gdi::DrawFrameControl(canvas.GetHandle(), r, gdi::DFC_SCROLL, state);
        return;
    }
    TRect inner = r;
    if (hot) {
        // With the default face colour the button gets a one pixel bevel whose light and dark
        // sides swap when pressed. Another colour gets a frame style in that colour instead.
        if (flatButtonColor_ == gdi::clBtnFace) {
            inner = PaintBevelSides(canvas, r, down ? gdi::clBtnShadow : gdi::clBtnHighlight,
                                    down ? gdi::clBtnHighlight : gdi::clBtnShadow, 1, kAllSides);
        } else {
            inner = PaintColorStyleFrame(canvas, r, flatButtonColor_, down ? fsStatus : fsPopup);
        }
        canvas.GetBrush()->SetColor(flatButtonColor_);
    } else {
        // Flat, not hot: the state colour behind the glyph, taken from the colour fields.
        TColor c = !IsEnabled()                                           ? disabledColor_
                   : (HandleAllocated() && Focused())                     ? (GetReadOnly() && readOnlyColorOnFocus_ ? readOnlyColor_ : focusColor_)
                   : GetReadOnly()                                        ? readOnlyColor_
                                                                          : normalColor_;
        canvas.GetBrush()->SetColor(c);
    }
    canvas.FillRect(inner);
    // The classic glyph, one pixel down and right while pressed.
    TRect glyph = inner;
    if (hot && down) glyph = TRect{inner.left + 1, inner.top + 1, inner.right + 1, inner.bottom + 1};
    PaintDropDownGlyph(canvas, glyph, 0, IsEnabled());
}

void TQzCustomEdit::WMNCHitTest(TMessage& m) {
    Inherited(m);
    // The layer answers HTBORDER for the strip the button took from the client area, where the
    // platform answers HTNOWHERE: both mean the button when the point lies in its cell.
    bool over = false;
    if (showDropButton_ && (m.Result == HTNOWHERE || m.Result == HTBORDER)) {
        RECT wr{};
        GetWindowRect(Handle(), wr);
        // The coordinates are signed: on a monitor left of the primary one they are negative. A
        // low word of 0xFFF6 is -10, and with the window's left at -50 this gives x = 40; read as
        // unsigned it would miss the cell.
        int x = static_cast<short>(LOWORD(m.LParam)) - wr.left;
        int y = static_cast<short>(HIWORD(m.LParam)) - wr.top;
        TRect cell = ButtonCell();
        over = x >= cell.left && x < cell.right && y >= cell.top && y < cell.bottom;
    }
    mouseOverButton_ = over;
    // Answering HTCLIENT makes Windows send ordinary client mouse messages for the strip, which is
    // how a press reaches WMLButtonDown.
    if (over) m.Result = HTCLIENT;
}

void TQzCustomEdit::PressDropButton() {
    if (!showDropButton_) return;
    // Stays up while both events run, so that a ReleaseDropButton called meanwhile, for example
    // because a handler moves the focus away, does not raise the button early. It is cleared on an
    // exception as well, or the button could not be released later.
    droppedDown_ = true;
    try {
        SetCapture(Handle());
        SetButtonState(ButtonState::Down);
        // The two events follow each other directly: whatever the handler drops down must be
        // finished when OnDropDown returns, since OnCloseUp is fired next and the button goes up.
        if (OnDropDown) OnDropDown(this);
        if (OnCloseUp) OnCloseUp(this);
        SetButtonState(ButtonState::Up);
    } catch (...) {
        droppedDown_ = false;
        throw;
    }
    droppedDown_ = false;
}

// Called on mouse up and on loss of focus, with or without a button. The capture is released only
// when this window holds it, so another control's capture is not disturbed.
void TQzCustomEdit::ReleaseDropButton() {
    if (!droppedDown_) SetButtonState(ButtonState::Up);
    if (HandleAllocated() && GetCapture() == Handle()) ReleaseCapture();
}

void TQzCustomEdit::WMLButtonDown(TMessage& m) {
    if (mouseOverButton_) {
        // The focus is taken before the press, so the event handlers run with the edit focused.
        // The click is not passed on, so the platform's edit does not treat it as a click in the
        // text.
        if (!Focused()) SetFocus();
        PressDropButton();
        m.Result = 0;
        return;
    }
    Inherited(m);
    if (!Focused()) ReleaseDropButton();
}

// The second of two quick clicks arrives as a double click. It is handled as another press,
// otherwise it would be lost on the button.
void TQzCustomEdit::WMLButtonDblClk(TMessage& m) {
    if (mouseOverButton_) {
        WMLButtonDown(m);
        return;
    }
    Inherited(m);
}

void TQzCustomEdit::WMLButtonUp(TMessage& m) {
    ReleaseDropButton();
    Inherited(m);
}

void TQzCustomEdit::WMRButtonDown(TMessage& m) {
    if (mouseOverButton_) {
        m.Result = 0;
        return;
    }
    Inherited(m);
}

// The low word of LParam is the hit code, which WMNCHitTest has made HTCLIENT for the button.
// Clearing it leaves 0, HTNOWHERE, so the client cursor is not chosen: 0x02010001 becomes
// 0x02010000.
void TQzCustomEdit::WMSetCursor(TMessage& m) {
    // Over the button the arrow shows, not the text cursor.
    if (mouseOverButton_) m.LParam = LPARAM(m.LParam & ~LPARAM(0xFFFF));
    Inherited(m);
}

void TQzCustomEdit::WMKillFocusEdit(TMessage& m) {
    Inherited(m);
    ReleaseDropButton();
}

TRect TQzCustomEdit::GetEditRect() { return GetClientRect(); }

std::string TQzCustomEdit::GetDisplayText() { return GetText(); }

// ---- keys --------------------------------------------------------------------------------------------

void TQzCustomEdit::KeyDown(WORD& key, TShiftState shift) {
    // The inherited call runs first and gets the key by reference, so if it sets the key to 0 the
    // button is not pressed. Alt+Down must be exactly Alt; with Ctrl held as well it does not
    // match.
    TCustomMaskEdit::KeyDown(key, shift);
    if (showDropButton_ && ((key == VK_DOWN && shift == TShiftState{ssAlt}) || key == VK_F4)) {
        PressDropButton();
        key = 0;
    }
}

void TQzCustomEdit::KeyPress(char32_t& key) {
    if (key == U'\r' && tabOnEnter_) {
        // Nothing is typed; the posted Tab moves the focus on as the form's Tab would.
        key = 0;
        // Posted, not sent, so the Tab is handled only after this key press has finished. The
        // inherited handling is skipped for this Enter.
        PostMessage(Handle(), WM_KEYDOWN, VK_TAB, 0);
        return;
    }
    TCustomMaskEdit::KeyPress(key);
}

void TQzCustomEdit::InvalidKeyBeep() {
    if (beepOnInvalidKey_) MessageBeep(0);
}

// A handler can replace the error text by filling in message. If it leaves the text empty, the
// inherited error is raised as if there were no handler.
void TQzCustomEdit::ValidateError() {
    if (OnValidateError) {
        std::string message;
        OnValidateError(this, message);
        if (!message.empty()) throw EDBEditError(message);
    }
    TCustomMaskEdit::ValidateError();
}

}  // namespace kit
