// TButtonControl, TButton, TCustomCheckBox, TRadioButton: see buttons.h.
#include "platform/ui/stdctrls/buttons.h"

#include "platform/ui/controls/forms.h"
#include "platform/ui/stdctrls/label.h"

namespace ui {

using namespace ui::win;

namespace {
// Wraps the native BUTTON window as push buttons, check boxes and radio buttons. The objects'
// fields hold the state; CreateParams and CreateWnd carry it into a new window and the setters
// into a live one, so it outlasts a recreated window. The user's clicks come back as CN_COMMAND,
// and accelerators as CM_DIALOGCHAR. For check boxes and radio buttons these lead to the state
// setter, which itself runs Click, so a change from code and one from the user take the same path.
// The base class mutes clicks while a press moves the focus.
const std::vector<std::string> kLeftRightNames{"taLeftJustify", "taRightJustify"};
const std::vector<std::string> kCheckBoxStateNames{"cbUnchecked", "cbChecked", "cbGrayed"};

// Reading a form assigns properties through the same setters as running code, so SetState and
// SetChecked ask this before they run Click.
bool Loading(const TComponent& c) { return (c.ComponentState() & (csLoading | csReading)) != 0; }
}  // namespace

// ---- TButtonControl -----------------------------------------------------------------------------------

TButtonControl::TButtonControl(TComponent* owner) : TWinControl(owner) {}

void TButtonControl::Describe(ClassBuilder<TButtonControl>& c) {
    c.Message(CN_CTLCOLORSTATIC, &TButtonControl::CNCtlColorStatic);
    c.Message(CN_CTLCOLORBTN, &TButtonControl::CNCtlColorStatic);
}

void TButtonControl::WndProc(TMessage& m) {
    if ((m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) && !Focused()) {
        // A press focuses first; a radio button's click on that focus is not the user's click, which
        // comes with the release.
        clicksDisabled_ = true;
        win::SetFocus(Handle());
        clicksDisabled_ = false;
        // The focus change can be refused or redirected; the press is then dropped, so the button
        // does not go down without having the focus.
        if (!Focused()) return;
    } else if (m.Msg == CN_COMMAND && clicksDisabled_) {
        return;
    }
    TWinControl::WndProc(m);
}

void TButtonControl::CNCtlColorStatic(TMessage& m) {
    gdi::HDC dc = gdi::HDC(m.WParam);
    gdi::SetTextColor(dc, gdi::ColorToRGB(GetFont()->GetColor()));
    gdi::SetBkColor(dc, gdi::ColorToRGB(GetColor()));
    // The result is the brush the system paints the background with, so it has to stay valid after
    // this handler returns.
    m.Result = LRESULT(Brush()->Handle());
}

// ---- TButton ------------------------------------------------------------------------------------------

TButton::TButton(TComponent* owner) : TButtonControl(owner) {
    controlStyle_ = TControlStyle{csSetCaption, csDoubleClicks};
    SetBounds(0, 0, 75, 25);
    SetDefaultTabStop(true);
}

void TButton::Describe(ClassBuilder<TButton>& c) {
    // The defaults here repeat the initial values of the fields in buttons.h; change both
    // together.
    c.Property("Cancel", &TButton::GetCancel, &TButton::SetCancel).Default(false);
    c.Property("Caption", &TButton::GetCaption, &TButton::SetCaption);
    c.Property("Default", &TButton::GetDefault, &TButton::SetDefault).Default(false);
    c.Property("ModalResult", &TButton::GetModalResult, &TButton::SetModalResult).Default(0);
    c.Message(CN_COMMAND, &TButton::CNCommand);
    c.Message(CM_DIALOGKEY, &TButton::CMDialogKey);
    c.Message(CM_DIALOGCHAR, &TButton::CMDialogChar);
    c.Message(CM_FOCUSCHANGED, &TButton::CMFocusChanged);
}

void TButton::CreateParams(TCreateParams& p) {
    TButtonControl::CreateParams(p);
    p.nativeClass = "BUTTON";
    p.style |= default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

void TButton::CreateWnd() {
    TButtonControl::CreateWnd();
    // CreateParams chose the new window's look from default_, so active_ restarts from the same
    // value until the next CM_FOCUSCHANGED.
    active_ = default_;
}

void TButton::SetDefault(bool v) {
    if (default_ == v) return;
    default_ = v;
    if (!HandleAllocated()) return;
    // The form tells every button again which one is active now.
    if (TCustomForm* form = GetParentForm(this))
        form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<std::intptr_t>(form->GetActiveControl()));
}

void TButton::Click() {
    // The form's result is set before OnClick runs, so the handler can still replace it.
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(modalResult_);
    TButtonControl::Click();
}

void TButton::SetButtonStyle(bool isDefault) {
    if (!HandleAllocated()) return;
    DWORD style = isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    // BM_SETSTYLE is sent with the redraw flag, so a button that already has the wanted type is
    // left alone and does not flicker on each focus change.
    if ((DWORD(GetWindowLongPtr(Handle(), GWL_STYLE)) & BS_TYPEMASK) != style)
        SendMessage(Handle(), BM_SETSTYLE, style, 1);
}

void TButton::CNCommand(TMessage& m) {
    if (HIWORD(m.WParam) == BN_CLICKED) Click();
}

void TButton::CMDialogKey(TMessage& m) {
    int key = int(m.WParam);
    // Enter follows active_, which moves with the focus, while Esc follows the fixed cancel_. Any
    // modifier, as in Ctrl+Enter, or a button that cannot take the focus passes the key on.
    if (((key == VK_RETURN && active_) || (key == VK_ESCAPE && cancel_)) && KeyDataToShiftState(m.LParam).Empty() &&
        CanFocus()) {
        Click();
        m.Result = 1;
        return;
    }
    Inherited(m);
}

void TButton::CMDialogChar(TMessage& m) {
    if (IsAccel(char32_t(m.WParam), GetCaption()) && CanFocus()) {
        Click();
        m.Result = 1;
        return;
    }
    Inherited(m);
}

void TButton::CMFocusChanged(TMessage& m) {
    auto* focused = reinterpret_cast<TWinControl*>(m.LParam);
    // Example: OK is the default and Close is a plain button. With the focus on Close, OK gets
    // false and Close true; with it on an edit or on nothing (a null LParam fails the cast), both
    // fall back to default_ and OK is active again.
    active_ = dynamic_cast<TButton*>(focused) ? focused == this : default_;
    SetButtonStyle(active_);
    Inherited(m);
}

// ---- TCustomCheckBox -----------------------------------------------------------------------------------

TCustomCheckBox::TCustomCheckBox(TComponent* owner) : TButtonControl(owner) {
    controlStyle_ = TControlStyle{csSetCaption, csDoubleClicks};
    SetBounds(0, 0, 97, 17);
    SetDefaultTabStop(true);
    SetParentColor(true);
}

void TCustomCheckBox::Describe(ClassBuilder<TCustomCheckBox>& c) {
    c.Property("Alignment", &TCustomCheckBox::GetAlignment, &TCustomCheckBox::SetAlignment)
        .Enum(kLeftRightNames)
        .Default(taRightJustify);
    c.Property("AllowGrayed", &TCustomCheckBox::GetAllowGrayed, &TCustomCheckBox::SetAllowGrayed).Default(false);
    c.Property("Caption", &TCustomCheckBox::GetCaption, &TCustomCheckBox::SetCaption);
    // Checked is State seen as a Boolean: State is what is written.
    c.Property("Checked", &TCustomCheckBox::GetCheckedProp, &TCustomCheckBox::SetCheckedProp).Stored(false);
    c.Property("State", &TCustomCheckBox::GetState, &TCustomCheckBox::SetState)
        .Enum(kCheckBoxStateNames)
        .Default(cbUnchecked);
    c.Message(CN_COMMAND, &TCustomCheckBox::CNCommand);
    c.Message(CM_DIALOGCHAR, &TCustomCheckBox::CMDialogChar);
}

void TCustomCheckBox::SetAlignment(TLeftRight v) {
    if (alignment_ == v) return;
    alignment_ = v;
    // The side of the caption is a creation style, so the window is made anew; CreateWnd then puts
    // the check mark back.
    if (HandleAllocated()) RecreateWnd();
}

void TCustomCheckBox::CreateParams(TCreateParams& p) {
    TButtonControl::CreateParams(p);
    p.nativeClass = "BUTTON";
    // BS_3STATE is not an automatic style: the window reports a click but leaves its mark alone,
    // and SetState changes it. It is used without AllowGrayed too, so that code can still show
    // cbGrayed.
    p.style |= BS_3STATE | (alignment_ == taLeftJustify ? DWORD(BS_LEFTTEXT) : DWORD(0));
}

void TCustomCheckBox::CreateWnd() {
    TButtonControl::CreateWnd();
    // The state is sent as a number, so TCheckBoxState has to keep the order of BST_UNCHECKED,
    // BST_CHECKED and BST_INDETERMINATE (0, 1, 2).
    SendMessage(Handle(), BM_SETCHECK, WPARAM(state_), 0);
}

void TCustomCheckBox::SetState(TCheckBoxState v) {
    if (state_ == v) return;
    // Stored before Click, so an OnClick handler reads the new state, and setting the same state
    // again from there ends at the test above.
    state_ = v;
    if (HandleAllocated()) SendMessage(Handle(), BM_SETCHECK, WPARAM(v), 0);
    if (!ClicksDisabled() && !Loading(*this)) Click();
}

void TCustomCheckBox::Toggle() {
    switch (state_) {
        // With AllowGrayed the clicks go unchecked, grayed, checked, unchecked. Without it a box
        // that code has grayed still leaves that state, to checked.
        case cbUnchecked: SetState(allowGrayed_ ? cbGrayed : cbChecked); break;
        case cbChecked: SetState(cbUnchecked); break;
        case cbGrayed: SetState(cbChecked); break;
    }
}

void TCustomCheckBox::CNCommand(TMessage& m) {
    if (HIWORD(m.WParam) == BN_CLICKED) Toggle();
}

void TCustomCheckBox::CMDialogChar(TMessage& m) {
    if (IsAccel(char32_t(m.WParam), GetCaption()) && CanFocus()) {
        SetFocus();
        // SetFocus can fail, and then the state stays as it is; the character counts as handled
        // either way.
        if (Focused()) Toggle();
        m.Result = 1;
        return;
    }
    Inherited(m);
}

// ---- TRadioButton ------------------------------------------------------------------------------------

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner) {
    controlStyle_ = TControlStyle{csSetCaption, csDoubleClicks};
    SetBounds(0, 0, 113, 17);
    SetParentColor(true);
}

void TRadioButton::Describe(ClassBuilder<TRadioButton>& c) {
    c.Property("Alignment", &TRadioButton::GetAlignment, &TRadioButton::SetAlignment)
        .Enum(kLeftRightNames)
        .Default(taRightJustify);
    c.Property("Caption", &TRadioButton::GetCaption, &TRadioButton::SetCaption);
    c.Property("Checked", &TRadioButton::GetCheckedProp, &TRadioButton::SetCheckedProp).Default(false);
    c.Message(CN_COMMAND, &TRadioButton::CNCommand);
    c.Message(CM_DIALOGCHAR, &TRadioButton::CMDialogChar);
}

void TRadioButton::SetAlignment(TLeftRight v) {
    if (alignment_ == v) return;
    alignment_ = v;
    if (HandleAllocated()) RecreateWnd();
}

void TRadioButton::CreateParams(TCreateParams& p) {
    TButtonControl::CreateParams(p);
    p.nativeClass = "BUTTON";
    p.style |= BS_RADIOBUTTON | (alignment_ == taLeftJustify ? DWORD(BS_LEFTTEXT) : DWORD(0));
}

void TRadioButton::CreateWnd() {
    TButtonControl::CreateWnd();
    SendMessage(Handle(), BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TRadioButton::SetChecked(bool v) {
    if (checked_ == v) return;
    checked_ = v;
    // The tab stop moves with the check, so Tab reaches a group at its checked button; this is why
    // the constructor sets none.
    SetTabStop(v);
    if (HandleAllocated()) SendMessage(Handle(), BM_SETCHECK, v ? BST_CHECKED : BST_UNCHECKED, 0);
    // Unchecking ends here without a Click, which also keeps the calls on the siblings below from
    // going any deeper. Example: A is on and B gets checked; B calls A.SetChecked(false), A clears
    // its mark and returns, and B goes on.
    if (!v) return;
    // The other radio buttons of the parent go off.
    if (TWinControl* parent = GetParent())
        for (int i = 0; i < parent->ControlCount(); ++i)
            if (auto* sibling = dynamic_cast<TRadioButton*>(parent->Controls(i)); sibling && sibling != this)
                sibling->SetChecked(false);
    // Comes last, so OnClick finds the siblings already off.
    if (!ClicksDisabled() && !Loading(*this)) Click();
}

void TRadioButton::CNCommand(TMessage& m) {
    if (HIWORD(m.WParam) == BN_CLICKED) SetChecked(true);
}

void TRadioButton::CMDialogChar(TMessage& m) {
    if (IsAccel(char32_t(m.WParam), GetCaption()) && CanFocus()) {
        // Nothing is checked here: the native radio button reports a click when it gets the focus,
        // and with clicks not muted on this path CNCommand checks it.
        SetFocus();
        m.Result = 1;
        return;
    }
    Inherited(m);
}

}  // namespace ui
