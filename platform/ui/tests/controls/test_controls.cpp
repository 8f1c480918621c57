// The test controls: each paints a plain colour and logs its events.
#include "platform/ui/tests/controls/test_controls.h"

namespace kvtest {

using namespace ui;
using namespace ui::win;

// Implements small controls whose painting, focus and clicks are simple enough for tests to
// predict. Events such as clicks and mouse enter or leave go into one shared log, created on first
// use and kept until a test clears it. Each class's Describe ties names and messages to members,
// which is how form text and dispatched messages reach them. RegisterTestControls makes the
// classes known by name and has to run before a form that names them is read.
Log& EventLog() {
    static Log log;
    return log;
}

// ---- TTestPanel -----------------------------------------------------------------------------------

TTestPanel::TTestPanel(TComponent* owner) : TCustomControl(owner) {
    // Lets other controls be placed inside the panel.
    controlStyle_.Include(csAcceptsControls);
    SetBounds(0, 0, 185, 41);
    InitColor(gdi::clBtnFace);
}

void TTestPanel::Describe(ClassBuilder<TTestPanel>& c) {
    c.Property("Caption", &TControl::GetCaption, &TControl::SetCaption);
}

void TTestPanel::Paint() {
    Canvas()->GetBrush()->SetColor(GetColor());
    Canvas()->FillRect(GetClientRect());
}

// ---- TTestEdit ------------------------------------------------------------------------------------

TTestEdit::TTestEdit(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 121, 21);
    SetDefaultTabStop(true);
}

void TTestEdit::Describe(ClassBuilder<TTestEdit>& c) {
    c.Property("Text", &TControl::GetText, &TControl::SetText);
    c.Message(WM_GETDLGCODE, &TTestEdit::WMGetDlgCode);
}

// Asking for characters keeps typed keys coming to KeyPress. Arrow keys are requested only while
// wantArrows is set; otherwise they are left to the form's navigation.
void TTestEdit::WMGetDlgCode(TMessage& m) { m.Result = DLGC_WANTCHARS | (wantArrows ? unsigned(DLGC_WANTARROWS) : 0u); }

// The value lives in the window and not in a field, so it would be lost with the window if
// DestroyWnd and CreateWnd did not carry it over.
int TTestEdit::GetSelStart() { return static_cast<int>(GetProp(Handle(), "Sel")); }
void TTestEdit::SetSelStart(int v) { SetProp(Handle(), "Sel", v); }

void TTestEdit::CreateWnd() {
    // The inherited call must come first, because the property can only be set on a window that
    // exists. On the first creation this stores 0.
    TCustomControl::CreateWnd();
    SetProp(Handle(), "Sel", savedSel_);
}

void TTestEdit::DestroyWnd() {
    // Read before the inherited call destroys the window. A selection of 5 is saved here and
    // written back by the next CreateWnd.
    savedSel_ = static_cast<int>(GetProp(Handle(), "Sel"));
    TCustomControl::DestroyWnd();
}

void TTestEdit::KeyPress(char32_t& key) {
    // The inherited call goes first so that a handler can change the key or clear it to 0, and
    // typed then records the result.
    TCustomControl::KeyPress(key);
    // Keeps printable ASCII only, codes 32 to 126: Backspace (8), Enter (13) and a key cleared to
    // 0 add nothing.
    if (key >= 32 && key < 127) typed += static_cast<char>(key);
}

void TTestEdit::Paint() {
    Canvas()->GetBrush()->SetColor(gdi::clWindow);
    Canvas()->FillRect(GetClientRect());
}

// ---- TTestShape -----------------------------------------------------------------------------------

TTestShape::TTestShape(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 65, 65); }

void TTestShape::Describe(ClassBuilder<TTestShape>&) {}

void TTestShape::Paint() {
    // Thrown before the canvas is touched, so a failing paint draws nothing of the shape.
    if (throwInPaint) throw EInvalidOperation("paint failed");
    Canvas()->GetBrush()->SetColor(GetColor());
    Canvas()->FillRect(GetClientRect());
}

void TTestShape::DoMouseEnter() {
    // Logged before the inherited call, so this entry precedes whatever an attached handler adds
    // to the same log.
    EventLog().push_back("enter " + GetName());
    TGraphicControl::DoMouseEnter();
}

void TTestShape::DoMouseLeave() {
    EventLog().push_back("leave " + GetName());
    TGraphicControl::DoMouseLeave();
}

// ---- TTestButton ----------------------------------------------------------------------------------

TTestButton::TTestButton(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 75, 25);
    SetDefaultTabStop(true);
}

void TTestButton::Describe(ClassBuilder<TTestButton>& c) {
    c.Property("Caption", &TControl::GetCaption, &TControl::SetCaption);
    // The declared defaults match the initial values of the fields (false, false and 0); keep the
    // two in step.
    c.Property("Cancel", &TTestButton::GetCancel, &TTestButton::SetCancel).Default(false);
    c.Property("Default", &TTestButton::GetDefault, &TTestButton::SetDefault).Default(false);
    c.Property("ModalResult", &TTestButton::GetModalResult, &TTestButton::SetModalResult).Default(0);
    c.Message(CM_DIALOGKEY, &TTestButton::CMDialogKey);
    c.Message(CM_DIALOGCHAR, &TTestButton::CMDialogChar);
}

void TTestButton::CMDialogChar(TMessage& m) {
    // The accelerator comes from the caption, so "&Go" answers G. A button that cannot take the
    // focus passes the key on instead of clicking.
    if (IsAccel(static_cast<char32_t>(m.WParam), GetCaption()) && CanFocus()) {
        Click();
        // A nonzero result marks the key as handled. Keys that do not match go to Inherited, which
        // leaves the result to the base class.
        m.Result = 1;
        return;
    }
    Inherited(m);
}

void TTestButton::CMDialogKey(TMessage& m) {
    // Enter needs the Default flag and Escape the Cancel flag. Any shift state, as in Ctrl+Enter,
    // makes the test fail and the key goes on to the base class.
    if (((m.WParam == VK_RETURN && default_) || (m.WParam == VK_ESCAPE && cancel_)) &&
        KeyDataToShiftState(m.LParam).Empty() && CanFocus()) {
        Click();
        m.Result = 1;
        return;
    }
    Inherited(m);
}

void TTestButton::Click() {
    EventLog().push_back("click " + GetName());
    // Set before the inherited Click fires the click event, so a handler sees the form's modal
    // result already in place and may still change it. A value of 0 leaves the form's result
    // alone, as does a button without a parent form.
    if (TCustomForm* form = GetParentForm(this); form && modalResult_ != 0) form->SetModalResult(modalResult_);
    TCustomControl::Click();
}

void TTestButton::Paint() {
    Canvas()->GetBrush()->SetColor(GetColor());
    Canvas()->FillRect(GetClientRect());
}

// ---- TTestDialog ----------------------------------------------------------------------------------

TTestDialog::TTestDialog(TComponent* owner, bool load) : TForm(owner) {
    // Without loading, the component pointers stay null until the caller reads a form into the
    // dialog.
    if (load) InitForm("forms/controls_dialog.form");
}

void TTestDialog::Describe(ClassBuilder<TTestDialog>& c) {
    // Each name pairs a component in the form text with the member that points to it, so renaming
    // one side means renaming the other.
    c.Field("Top", &TTestDialog::Top);
    c.Field("Shape", &TTestDialog::Shape);
    c.Field("Edit1", &TTestDialog::Edit1);
    c.Field("Edit2", &TTestDialog::Edit2);
    c.Field("Edit3", &TTestDialog::Edit3);
    c.Field("OkButton", &TTestDialog::OkButton);
    c.Field("CancelButton", &TTestDialog::CancelButton);
    // Handlers are paired by name too, which lets the form text refer to a method.
    c.Handler("OkClick", &TTestDialog::OkClick);
    c.Handler("FormShow", &TTestDialog::FormShow);
}

void TTestDialog::OkClick(TObject*) { EventLog().push_back("OkClick"); }
void TTestDialog::FormShow(TObject*) { EventLog().push_back("FormShow"); }

// ---- frames ---------------------------------------------------------------------------------------

TTestFrame::TTestFrame(TComponent* owner) : TFrame(owner) { InitFrame("forms/controls_frame.form"); }

void TTestFrame::Describe(ClassBuilder<TTestFrame>& c) { c.Field("FrameEdit", &TTestFrame::FrameEdit); }

TTestFramed::TTestFramed(TComponent* owner) : TForm(owner) { InitForm("forms/controls_framed.form"); }

void TTestFramed::Describe(ClassBuilder<TTestFramed>& c) {
    c.Field("Before", &TTestFramed::Before);
    c.Field("Frame1", &TTestFramed::Frame1);
    c.Field("After", &TTestFramed::After);
}

// The ControlInput fixture calls this for every test, so registering a class again must be
// accepted.
void RegisterTestControls() {
    RegisterClass<TTestFrame>();
    RegisterClass<TTestFramed>();
    RegisterClass<TTestPanel>();
    RegisterClass<TTestEdit>();
    RegisterClass<TTestShape>();
    RegisterClass<TTestButton>();
    RegisterClass<TTestDialog>();
}

}  // namespace kvtest
