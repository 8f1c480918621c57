// The popups (see popups.h): placement, the nested loop and the popup window's message rules.
#include "kit/popups/popups.h"

#include <algorithm>

#include "kit/popups/popup_rules.h"
#include "kit/services/themes.h"
#include "platform/ui/controls/forms.h"
#include "platform/win/messages.h"

namespace kit {

using namespace ui;
using namespace ui::win;

namespace {
// Shows a panel's child controls in a temporary top-level window and waits in a nested message
// loop until it is dismissed. TQzPopupPanel::Popup creates a TQzPopup, ShowPopupWindow moves the
// children into it and places it, and RunPopupLoop runs until a close, a press outside or a loss
// of activation. The children go back to the panel before the popup is freed, which happens later,
// when its posted CM_POPUPCLOSE is dispatched. The popup's open flag carries the outcome:
// AcceptPopup clears it, and a dismissal leaves it set.
enum : int { EP_EDITTEXT = 1, ETS_DISABLED = 4, MA_NOACTIVATE = 3 };
}  // namespace

// ---- TQzCustomPopup -----------------------------------------------------------------------------------

TQzCustomPopup::TQzCustomPopup(TComponent* owner) : TQzCustomPanel(owner) {
    SetBorderWidth(2);
    SetBorderOuter(fsPopup);
    // Must agree with the default of 0 declared in Describe, since the base class starts at 30 and
    // a value equal to the default is not written to the form.
    SetFlatColorAdjustment(0);
    SetVisible(false);
}

void TQzCustomPopup::Describe(ClassBuilder<TQzCustomPopup>& c) {
    // The declared defaults; BorderOuter (fsPopup) and BorderWidth (2) are constructed otherwise and so
    // always written.
    c.Property("BevelWidth", &TCustomPanel::GetBevelWidth, &TCustomPanel::SetBevelWidth).Default(1);
    c.Property("BorderInner", &TQzCustomPanel::GetBorderInner, &TQzCustomPanel::SetBorderInner)
        .Enum(kFrameStyleExNames)
        .Default(fsNone);
    c.Property("BorderOuter", &TQzCustomPanel::GetBorderOuter, &TQzCustomPanel::SetBorderOuter)
        .Enum(kFrameStyleExNames)
        .Default(fsRaised);
    c.Property("BorderColor", &TQzCustomPanel::GetBorderColor, &TQzCustomPanel::SetBorderColor)
        .Color()
        .Default(gdi::clBtnFace);
    c.Property("BorderHighlight", &TQzCustomPanel::GetBorderHighlight, &TQzCustomPanel::SetBorderHighlight)
        .Color()
        .Default(gdi::clBtnHighlight);
    c.Property("BorderShadow", &TQzCustomPanel::GetBorderShadow, &TQzCustomPanel::SetBorderShadow)
        .Color()
        .Default(gdi::clBtnShadow);
    c.Property("BorderWidth", &TCustomPanel::GetBorderWidth, &TCustomPanel::SetBorderWidth).Default(0);
    c.Property("FlatColor", &TQzCustomPanel::GetFlatColor, &TQzCustomPanel::SetFlatColor)
        .Color()
        .Default(gdi::clBtnShadow);
    c.Property("FlatColorAdjustment", &TQzCustomPanel::GetFlatColorAdjustment,
               &TQzCustomPanel::SetFlatColorAdjustment)
        .Default(0);
    // Hidden from construction on (the popup shows its controls in a window of its own): False is the
    // value a form need not write, so a popup made visible in code is written as such and read back so.
    c.Property("Visible", &TControl::GetVisible, &TControl::SetVisible).Default(false);
}

void TQzCustomPopup::AdjustClientRect(TRect& r) {
    TQzCustomPanel::AdjustClientRect(r);
    // False leaves BorderWidth out of this step, so it takes off only the outer and inner frames
    // on BorderSides.
    r = ShrinkForBorders(r, false);
}

void TQzCustomPopup::AlignControls(TControl* control, TRect& r) {
    AdjustClientRect(r);
    TQzCustomPanel::AlignControls(control, r);
}

void TQzCustomPopup::Paint() {
    // With themes on, the themed background replaces all of the panel's own painting, so the frame
    // and colour properties show only without themes.
    if (Themes().ThemesEnabled()) {
        Themes().DrawThemeBackground(Canvas()->GetHandle(), kThemeEdit, EP_EDITTEXT, ETS_DISABLED, GetClientRect());
        return;
    }
    TQzCustomPanel::Paint();
}

// ---- TQzPopup -----------------------------------------------------------------------------------------

TQzPopup::TQzPopup(TComponent* owner) : TQzCustomPopup(owner) {
    SetVisible(false);
    // Any other owner leaves panel_ null, and the popup then keeps its own colours and has no
    // parent window set here.
    panel_ = dynamic_cast<TQzPopupPanel*>(owner);
    if (panel_) {
        // Owned by the form's window (not a child of it): a popup above the form.
        if (TCustomForm* form = GetParentForm(panel_)) SetParentWindow(form->Handle());
        // The look is taken from the panel once, at construction; BorderOuter and FlatColor follow
        // in TQzPopupPanel::Popup.
        SetColor(panel_->GetColor());
        SetFont(panel_->GetFont());
        SetHint(panel_->GetHint());
        SetShowHint(panel_->GetShowHint());
        SetBorderWidth(panel_->GetBorderWidth());
    }
    SetCtl3D(false);
}

void TQzPopup::CreateParams(TCreateParams& params) {
    TQzCustomPopup::CreateParams(params);
    // Assigned rather than combined, so that WS_CHILD and any border styles from the base are
    // gone. For a WS_POPUP window the parent handle acts as its owner, which keeps it above the
    // form without clipping it to the form.
    params.style = WS_POPUP;
    params.exStyle = 0;
}

void TQzPopup::WndProc(TMessage& m) {
    switch (m.Msg) {
    case WM_MOUSEACTIVATE:
        // The click is still delivered to the popup, but the form stays the active window.
        m.Result = MA_NOACTIVATE;
        return;
    case WM_NCACTIVATE:
        m.Result = 0;
        return;
    case WM_SYSCOMMAND:
        // Posted rather than freed here, so the object outlives the handler that is running on it.
        PostMessage(Handle(), CM_POPUPCLOSE, 0, 0);
        return;
    case CM_POPUPCLOSE:
        // Freed by its owner, the panel, as a form frees itself on CM_RELEASE.
        if (Owner()) Owner()->DestroyComponent(this);
        // The object no longer exists after DestroyComponent, so nothing may touch a member or
        // reach the base WndProc from here.
        return;
    default:
        break;
    }
    if (m.Msg >= WM_KEYFIRST && m.Msg <= WM_KEYLAST) {
        // Escape (27) asks for the close without clearing the open flag, so the showing counts as
        // dismissed. The key itself still goes on to the target below.
        if (m.WParam == 27) PostMessage(Handle(), CM_POPUPCLOSE, 0, 0);
        if (target_) {
            m.Result = SendMessage(target_->Handle(), m.Msg, m.WParam, m.LParam);
            return;
        }
    }
    TQzCustomPopup::WndProc(m);
}

// ---- the showing --------------------------------------------------------------------------------------

void MoveChildren(TWinControl& from, TWinControl& to) {
    // Counts down because SetParent takes each control out of this list; counting up would skip
    // every second one.
    for (int i = from.ControlCount() - 1; i >= 0; --i) from.Controls(i)->SetParent(&to);
}

// Climbs the parent chain until it meets the popup or runs out. A zero window, as in a thread
// message, gives false.
bool IsWindowOrDescendant(HWND window, TQzPopup& popup) {
    const HWND target = popup.Handle();
    for (HWND h = window; h != 0; h = GetParent(h))
        if (h == target) return true;
    return false;
}

void MovePopupContentIn(TQzPopup& popup) {
    TQzPopupPanel* panel = popup.PopupPanel();
    MoveChildren(*panel, popup);
    // Cleared first, so that when no child qualifies the keys stay with the popup's own WndProc
    // instead of an old target.
    popup.SetTarget(nullptr);
    for (int i = 0; i < popup.ControlCount(); ++i) {
        auto* w = dynamic_cast<TWinControl*>(popup.Controls(i));
        if (w && w->GetEnabled() && w->GetVisible()) {
            popup.SetTarget(w);
            break;
        }
    }
    // The hidden panel's window holds the focus: the form keeps its activation, keys come to the loop.
    SetFocus(panel->Handle());
}

// Each way out of the loop comes through here. The handle is checked first so that hiding does not
// create a window, and the children are moved back only after the popup is off the screen. They
// must be back in the panel before the popup is freed.
void HidePopupWindow(TQzPopup& popup) {
    if (popup.HandleAllocated())
        SetWindowPos(popup.Handle(), 0, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    popup.SetVisible(false);
    if (popup.PopupPanel()) MoveChildren(popup, *popup.PopupPanel());
}

void PostPopupClose(TQzPopup& popup) { PostMessage(popup.Handle(), CM_POPUPCLOSE, 0, 0); }

void AcceptPopup(TQzPopup& popup) {
    // The flag must be cleared by the time the loop ends, because ShowPopupWindow reads it then.
    // The loop finds the posted close, hides the popup and leaves the message queued for the
    // dispatch that frees it.
    popup.SetOpen(false);
    PostPopupClose(popup);
}

// Returns only after the popup has closed: true when AcceptPopup ended it, false when it was
// dismissed. The popup must have a panel, and an anchor without a window of its own must have a
// parent.
bool ShowPopupWindow(TQzPopup& popup, TControl& anchor, TAlignment alignment, int x, int y) {
    popup.SetPopupControl(&anchor);
    TRect a;
    if (auto* w = dynamic_cast<TWinControl*>(&anchor)) {
        GetWindowRect(w->Handle(), a);
    } else {
        // Such an anchor knows only its place within its parent, so the parent converts both
        // corners to screen coordinates.
        TWinControl* parent = anchor.GetParent();
        const TPoint tl = parent->ClientToScreen({anchor.GetLeft(), anchor.GetTop()});
        const TPoint br = parent->ClientToScreen({anchor.GetLeft() + anchor.GetWidth(), anchor.GetTop() + anchor.GetHeight()});
        a = {tl.x, tl.y, br.x, br.y};
    }
    MovePopupContentIn(popup);
    const int w = popup.PopupPanel()->GetWidth(), h = popup.PopupPanel()->GetHeight();
    const TPoint guess = PopupGuess(a, w, alignment, x, y);
    // With mdNull a guess that lies on no monitor yields no nearest one; the empty work area is
    // then replaced by the screen's.
    TMonitor monitor = Screen().MonitorFromPoint(guess, mdNull);
    TRect work = monitor.WorkareaRect.Empty() ? Screen().WorkAreaRect() : monitor.WorkareaRect;
    const TPoint p = ClampPopup(guess, a, w, h, work);
    popup.SetBounds(p.x, p.y, w, h);
    SetWindowPos(popup.Handle(), 0, p.x, p.y, w, h, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    popup.SetVisible(true);
    // Set before the loop, since a close from a control inside the popup clears it while the loop
    // is still running.
    popup.SetOpen(true);
    RunPopupLoop(popup);
    return !popup.Open();
}

void RunPopupLoop(TQzPopup& popup) {
    try {
        while (!Application().Terminated()) {
            MSG msg;
            // Only looked at, not removed, so that each step can decide whether the message is
            // dispatched, eaten or left for the outer loop.
            const bool has = PeekMessage(msg, 0, 0, 0, PM_NOREMOVE);
            const bool inside = has && IsWindowOrDescendant(msg.hwnd, popup);
            // A close left queued for an earlier popup (freed or not) is not this popup's: dispatched as
            // usual, it is dropped or frees that one.
            if (has && msg.message == CM_POPUPCLOSE && msg.hwnd != popup.Handle()) {
                Application().HandleMessage();
                continue;
            }
            switch (ClassifyPopupMessage(has, msg.message, inside)) {
            case PopupLoopStep::Idle:
                Application().Idle();
                break;
            case PopupLoopStep::HideAndReturn:
                // Nothing is posted here: a queued CM_POPUPCLOSE stays where it is, and the
                // caller's message loop later dispatches it to free the popup.
                HidePopupWindow(popup);
                return;
            case PopupLoopStep::HideCloseAndReturn:
                // The activation message is no close request, so one is posted to have the popup
                // freed later.
                HidePopupWindow(popup);
                PostPopupClose(popup);
                return;
            case PopupLoopStep::ConsumeClose:
                // The filter is narrowed to this one message number so that other queued input is
                // not taken in its place.
                PeekMessage(msg, 0, msg.message, msg.message, PM_REMOVE);
                // The click is eaten whole: its release, queued (a tap) or still to come, reaches no
                // control either, which never had the press.
                DropQueuedMouseInput(true);
                HidePopupWindow(popup);
                PostPopupClose(popup);
                return;
            case PopupLoopStep::ForwardKey:
                PeekMessage(msg, 0, msg.message, msg.message, PM_REMOVE);
                // The characters of a key follow it in the queue, as the application's loop would have them.
                TranslateMessage(msg);
                // Sent to the popup instead of the window the key was meant for, the hidden panel
                // with the focus. TQzPopup::WndProc then checks for Escape and passes the key to
                // its target.
                SendMessage(popup.Handle(), msg.message, msg.wParam, msg.lParam);
                break;
            case PopupLoopStep::Dispatch:
                Application().HandleMessage();
                break;
            }
        }
        HidePopupWindow(popup);
        PostPopupClose(popup);
    } catch (...) {
        // The children return to the panel even when a handler throws, before the exception goes
        // on to Popup.
        HidePopupWindow(popup);
        throw;
    }
}

// ---- TQzPopupPanel ------------------------------------------------------------------------------------

TQzPopupPanel::TQzPopupPanel(TComponent* owner) : TQzCustomPopup(owner) {
    SetAlignment(taRightJustify);
    // The size a panel without visible children keeps, as CanAutoSize then declines to change it.
    SetBounds(GetLeft(), GetTop(), 100, 100);
    controlStyle_.Include(csAcceptsControls);
    SetColor(gdi::clBtnFace);
    SetParentColor(false);
    SetAutoSize(true);
}

void TQzPopupPanel::Describe(ClassBuilder<TQzPopupPanel>& c) {
    c.Event("OnClose", &TQzPopupPanel::OnClose);
    c.Event("OnPopup", &TQzPopupPanel::OnPopup);
    // These defaults repeat what the constructor sets. If the two differed, a property at its
    // default would be left out of the form and come back with another value.
    c.Property("Alignment", &TCustomPanel::GetAlignment, &TCustomPanel::SetAlignment)
        .Enum(kAlignmentNames)
        .Default(taRightJustify);
    c.Property("AutoSize", &TControl::GetAutoSize, &TControl::SetAutoSize).Default(true);
    c.Property("Color", &TControl::GetColor, &TControl::SetColor).Color().Default(gdi::clBtnFace);
    c.Property("ParentColor", &TControl::GetParentColor, &TControl::SetParentColor).Default(false);
}

void TQzPopupPanel::DoClose() {
    if (OnClose) OnClose(this);
}
void TQzPopupPanel::DoPopup() {
    if (OnPopup) OnPopup(this);
}

bool TQzPopupPanel::Popup(TControl* control) { return Popup(control, -1, -1); }

// Blocks until the popup is closed and returns true only if it was accepted through ClosePopup. A
// null control or a popup already showing gives false at once, with no events.
bool TQzPopupPanel::Popup(TControl* control, int x, int y) {
    if (IsPoppedUp() || control == nullptr) return false;
    SetPopupControl(control);
    TCustomForm* form = GetParentForm(this);
    // Remembered now because MovePopupContentIn moves the focus to the hidden panel.
    TWinControl* active = form ? form->GetActiveControl() : nullptr;
    auto restore = [&] {
        // The focus is put back only while the application is active, so that closing because the
        // user switched away does not claim it again.
        if (Application().Active() && active && active->CanFocus()) active->SetFocus();
        SetPopupControl(nullptr);
        // Forgotten here although the window may still await its posted close, so that the panel
        // can be popped up again at once.
        popup_ = nullptr;
    };
    bool result = false;
    try {
        // Raised before measuring, so that controls the OnPopup handler adds or resizes count
        // towards the size.
        DoPopup();
        HandleNeeded();
        // Done before popup_ is set, since DestroyWnd calls ClosePopup, which does nothing while
        // popup_ is null.
        RecreateWnd();
        // The children must still be in the panel here, as CanAutoSize measures the panel's own
        // controls.
        if (GetAutoSize()) {
            int w = GetWidth(), h = GetHeight();
            if (CanAutoSize(w, h)) SetBounds(GetLeft(), GetTop(), w, h);
        }
        // Owned by the panel, which gives the popup its panel_ and lets CM_POPUPCLOSE free it
        // through its owner.
        popup_ = NewComponent<TQzPopup>(this);
        popup_->SetBorderOuter(GetBorderOuter());
        popup_->SetFlatColor(GetFlatColor());
        result = ShowPopupWindow(*popup_, *control, GetAlignment(), x, y);
    } catch (...) {
        restore();
        throw;
    }
    // OnClose runs while the popup control is still set and before the focus returns. It is not
    // raised when the showing throws.
    DoClose();
    restore();
    return result;
}

// Measures the box around the children, moves them to the inner top-left corner and returns the
// size that fits them. With children spanning 10,10 to 60,40 in a 100 by 100 panel whose inside is
// 4,4 to 96,96, they shift by -6,-6 and the result is 4+50+4 = 58 by 4+30+4 = 38.
bool TQzPopupPanel::CanAutoSize(int& newWidth, int& newHeight) {
    bool any = false;
    int left = 0, top = 0, right = 0, bottom = 0;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        // Hidden children take no room at run time, but at design time they still count.
        if (!c->GetVisible() && !(c->ComponentState() & csDesigning)) continue;
        if (!any) {
            left = c->GetLeft();
            top = c->GetTop();
            right = c->GetLeft() + c->GetWidth();
            bottom = c->GetTop() + c->GetHeight();
            any = true;
        } else {
            left = std::min(left, c->GetLeft());
            top = std::min(top, c->GetTop());
            right = std::max(right, c->GetLeft() + c->GetWidth());
            bottom = std::max(bottom, c->GetTop() + c->GetHeight());
        }
    }
    // Without a countable child the size arguments stay untouched. This also holds while the
    // children are away in the popup window, so the panel does not collapse.
    if (!any) return false;
    TRect inside{0, 0, GetWidth(), GetHeight()};
    AdjustClientRect(inside);
    const int dx = inside.left - left, dy = inside.top - top;
    if (dx != 0 || dy != 0)
        for (int i = 0; i < ControlCount(); ++i) {
            // Hidden children are shifted too, although they were not measured, which keeps their
            // place relative to the others.
            TControl* c = Controls(i);
            c->SetBounds(c->GetLeft() + dx, c->GetTop() + dy, c->GetWidth(), c->GetHeight());
        }
    newWidth = inside.left + (right - left) + (GetWidth() - inside.right);
    newHeight = inside.top + (bottom - top) + (GetHeight() - inside.bottom);
    return true;
}

void TQzPopupPanel::ClosePopup() {
    // Counts as accepting, so the waiting Popup call returns true.
    if (popup_) AcceptPopup(*popup_);
}

void TQzPopupPanel::DestroyWnd() {
    // Asks the popup to close while the panel's window still exists.
    ClosePopup();
    TQzCustomPopup::DestroyWnd();
}

void TQzPopupPanel::Notification(TComponent* component, TOperation operation) {
    TQzCustomPopup::Notification(component, operation);
    // If the popup is freed while popup_ still points to it, the pointer is cleared so that
    // ClosePopup cannot reach a dead object.
    if (operation == opRemove && component == popup_) popup_ = nullptr;
}

void RegisterPopupClasses() { RegisterClass<TQzPopupPanel>(); }

}  // namespace kit
