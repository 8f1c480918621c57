// The flat spin edits: see flat_spin_edit.h.
#include "kit/flat/flat_spin_edit.h"

#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/number_text.h"
#include "platform/base/services.h"
#include "platform/gdi/gdi.h"

namespace kit::flat {

using namespace ui;
using namespace ui::win;

namespace {
constexpr int kButtonWidth = 22;
}  // namespace

// ---- TFlatSpinEditBase ---------------------------------------------------------------------------

TFlatSpinEditBase::TFlatSpinEditBase(TComponent* owner) : TCustomFlatEdit(owner) {
    // The edit does not take its name as its text.
    controlStyle_.Exclude(csSetCaption);
    button_ = NewComponent<TSpinButton>(this);
    button_->SetBounds(0, 0, kButtonWidth, 10);
    button_->SetVisible(true);
    button_->SetParent(this);
    button_->SetFocusControl(this);
    button_->OnUpClick = TNotifyEvent::Of(this, &TFlatSpinEditBase::UpClick);
    button_->OnDownClick = TNotifyEvent::Of(this, &TFlatSpinEditBase::DownClick);
}

void TFlatSpinEditBase::Describe(ClassBuilder<TFlatSpinEditBase>& c) {
    c.Property("EditorEnabled", &TFlatSpinEditBase::GetEditorEnabled, &TFlatSpinEditBase::SetEditorEnabled)
        .Default(true);
    c.Message(WM_SIZE, &TFlatSpinEditBase::WMSize);
    c.Message(WM_PASTE, &TFlatSpinEditBase::WMPasteCut);
    c.Message(WM_CUT, &TFlatSpinEditBase::WMPasteCut);
    c.Message(WM_MOUSEWHEEL, &TFlatSpinEditBase::WMMouseWheel);
    c.Message(CM_ENTER, &TFlatSpinEditBase::CMEnter);
    c.Message(CM_EXIT, &TFlatSpinEditBase::CMExit);
}

void TFlatSpinEditBase::CreateParams(TCreateParams& params) {
    TCustomFlatEdit::CreateParams(params);
    // Multi-line so that the edit rectangle can be narrowed beside the spin button.
    params.style |= DWORD(ES_MULTILINE) | DWORD(WS_CLIPCHILDREN);
}

void TFlatSpinEditBase::CreateWnd() {
    TCustomFlatEdit::CreateWnd();
    SetEditRect();
}

void TFlatSpinEditBase::Loaded() {
    TCustomFlatEdit::Loaded();
    SetEditRect();
}

void TFlatSpinEditBase::SetEditRect() {
    if (button_ == nullptr) return;
    button_->SetBounds(GetWidth() - button_->GetWidth() - 5, 0, button_->GetWidth(), GetHeight() - 6);
    if (!HandleAllocated()) return;
    RECT r;
    SendMessage(Handle(), EM_GETRECT, 0, LPARAM(&r));
    TRect client = GetClientRect();
    r = {0, 0, client.Width() - button_->GetWidth() - 3, client.Height()};
    SendMessage(Handle(), EM_SETRECTNP, 0, LPARAM(&r));
}

void TFlatSpinEditBase::WMSize(TMessage& m) {
    Inherited(m);
    int minHeight = FontHeight() + 7;
    if (GetHeight() < minHeight) SetHeight(minHeight);
    else SetEditRect();
}

void TFlatSpinEditBase::StepUp() {
    if (GetReadOnly()) MessageBeep(0);
    else Step(+1);
}

void TFlatSpinEditBase::StepDown() {
    if (GetReadOnly()) MessageBeep(0);
    else Step(-1);
}

void TFlatSpinEditBase::UpClick(TObject*) { StepUp(); }
void TFlatSpinEditBase::DownClick(TObject*) { StepDown(); }

void TFlatSpinEditBase::KeyDown(WORD& key, TShiftState shift) {
    if (key == VK_UP) StepUp();
    else if (key == VK_DOWN) StepDown();
    // The layer's edit cuts and pastes by these keys itself, not through WM_CUT and WM_PASTE, so the
    // keys are refused here under the same condition as those messages.
    bool ctrl = shift.Contains(ssCtrl), shifted = shift.Contains(ssShift);
    bool cutOrPaste = (ctrl && !shifted && (key == 'X' || key == 'V')) ||
                      (shifted && !ctrl && (key == VK_DELETE || key == VK_INSERT));
    if (cutOrPaste && (!editorEnabled_ || GetReadOnly())) key = 0;
    // A paste goes through PasteNumber, so that it is cut as WM_PASTE's is.
    bool paste = (ctrl && !shifted && key == 'V') || (shifted && !ctrl && key == VK_INSERT);
    if (paste && GetKeyState(VK_MENU) >= 0) {
        PasteNumber();
        key = 0;
    }
    TCustomFlatEdit::KeyDown(key, shift);
}

void TFlatSpinEditBase::KeyPress(char32_t& key) {
    bool accepted;
    if (key == '+' || key == '-' || (key >= '0' && key <= '9') || key == char32_t(plat::DecimalSeparator()))
        accepted = editorEnabled_;
    else if (key < 0x20 && key != '\r')
        accepted = editorEnabled_ || key != '\b';
    else
        accepted = false;
    if (!accepted) {
        key = 0;
        MessageBeep(0);
    }
    if (key != 0) TCustomFlatEdit::KeyPress(key);
}

void TFlatSpinEditBase::WMPasteCut(TMessage& m) {
    if (!editorEnabled_ || GetReadOnly()) return;
    if (m.Msg == WM_PASTE) PasteNumber();
    else Inherited(m);
}

// The window is multi-line, so the edit itself would take a copied cell's line break ("42" CR LF, or
// "12.5" TAB CR LF from a grid) and the box would show an empty second line that reads as MinValue.
// A paste takes what comes before the first line break or tab, as a single-line edit takes its first
// line; the value is then what the box shows.
void TFlatSpinEditBase::PasteNumber() {
    std::optional<std::string> text = plat::ClipboardText();
    if (!text || !HandleAllocated()) return;
    const std::string first = text->substr(0, text->find_first_of("\r\n\t"));
    SendMessage(Handle(), EM_REPLACESEL, 1, LPARAM(first.c_str()));
}

// The window is multi-line only so that its edit rectangle can be narrowed: it holds one line and has
// nothing to scroll, so a wheel the control does not take goes on to the parent as a one-line edit's does,
// instead of ending in the multi-line edit's scrolling.
void TFlatSpinEditBase::WMMouseWheel(TMessage& m) {
    const int delta = static_cast<std::int16_t>(HIWORD(m.WParam));
    if (DoMouseWheel(MouseKeysToShiftState(LOWORD(m.WParam)), delta, {GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)})) {
        m.Result = 1;
        return;
    }
    m.Result = win::DefWindowProc(Handle(), m.Msg, m.WParam, m.LParam);
}

void TFlatSpinEditBase::CMEnter(TMessage& m) {
    if (GetAutoSelect() && !(GetKeyState(VK_LBUTTON) < 0)) SelectAll();
    Inherited(m);
}

void TFlatSpinEditBase::CMExit(TMessage& m) {
    Inherited(m);
    Reclamp();
}

// ---- TFlatSpinEditInteger ------------------------------------------------------------------------

TFlatSpinEditInteger::TFlatSpinEditInteger(TComponent* owner) : TFlatSpinEditBase(owner) { SetValue(0); }

void TFlatSpinEditInteger::Describe(ClassBuilder<TFlatSpinEditInteger>& c) {
    c.Property("Increment", &TFlatSpinEditInteger::GetIncrement, &TFlatSpinEditInteger::SetIncrement).Default(1);
    c.Property("MaxValue", &TFlatSpinEditInteger::GetMaxValue, &TFlatSpinEditInteger::SetMaxValue).Default(0);
    c.Property("MinValue", &TFlatSpinEditInteger::GetMinValue, &TFlatSpinEditInteger::SetMinValue).Default(0);
    c.Property("Value", &TFlatSpinEditInteger::GetValue, &TFlatSpinEditInteger::SetValue).NoDefault();
}

int TFlatSpinEditInteger::GetValue() { return SpinTextToInt(GetText()).value_or(minValue_); }

void TFlatSpinEditInteger::SetValue(int v) { SetText(std::to_string(CheckValue(v))); }

void TFlatSpinEditInteger::Step(int direction) {
    // Saturated at the integer's range instead of wrapping round to the other end.
    long long next = static_cast<long long>(GetValue()) + static_cast<long long>(direction) * increment_;
    if (next > INT_MAX) next = INT_MAX;
    if (next < INT_MIN) next = INT_MIN;
    SetValue(static_cast<int>(next));
}

void TFlatSpinEditInteger::Reclamp() {
    int v = GetValue();
    if (CheckValue(v) != v) SetValue(v);
}

// ---- TFlatSpinEditFloat --------------------------------------------------------------------------

TFlatSpinEditFloat::TFlatSpinEditFloat(TComponent* owner) : TFlatSpinEditBase(owner) {
    SetText(std::string("0") + plat::DecimalSeparator() + "00");
}

void TFlatSpinEditFloat::Describe(ClassBuilder<TFlatSpinEditFloat>& c) {
    c.Property("Digits", &TFlatSpinEditFloat::GetDigits, &TFlatSpinEditFloat::SetDigits).NoDefault();
    c.Property("Precision", &TFlatSpinEditFloat::GetPrecision, &TFlatSpinEditFloat::SetPrecision).NoDefault();
    c.Property("FloatFormat", &TFlatSpinEditFloat::GetFloatFormat, &TFlatSpinEditFloat::SetFloatFormat)
        .Enum({"ffGeneral", "ffExponent", "ffFixed", "ffNumber", "ffCurrency"})
        .Default(ffGeneral);
    c.Property("Increment", &TFlatSpinEditFloat::GetIncrement, &TFlatSpinEditFloat::SetIncrement).NoDefault();
    c.Property("MaxValue", &TFlatSpinEditFloat::GetMaxValue, &TFlatSpinEditFloat::SetMaxValue).Default(0.0L);
    c.Property("MinValue", &TFlatSpinEditFloat::GetMinValue, &TFlatSpinEditFloat::SetMinValue).Default(0.0L);
    c.Property("Value", &TFlatSpinEditFloat::GetValue, &TFlatSpinEditFloat::SetValue).NoDefault();
}

long double TFlatSpinEditFloat::GetValue() { return SpinTextToFloat(GetText()).value_or(minValue_); }

void TFlatSpinEditFloat::SetValue(long double v) {
    SetText(FloatToStrF(CheckValue(v), floatFormat_, precision_, digits_));
}

void TFlatSpinEditFloat::SetDigits(int v) {
    digits_ = v;
    SetValue(GetValue());
}
void TFlatSpinEditFloat::SetPrecision(int v) {
    precision_ = v;
    SetValue(GetValue());
}
void TFlatSpinEditFloat::SetFloatFormat(TFloatFormat v) {
    floatFormat_ = v;
    SetValue(GetValue());
}

void TFlatSpinEditFloat::Step(int direction) { SetValue(GetValue() + direction * increment_); }

void TFlatSpinEditFloat::Reclamp() {
    long double v = GetValue();
    if (CheckValue(v) != v) SetValue(v);
}

// ---- registration --------------------------------------------------------------------------------

void RegisterFlatClasses() {
    RegisterClass<TCustomFlatEdit>();
    RegisterClass<TFlatEdit>();
    RegisterClass<TFlatSpeedButton>();
    RegisterClass<TTimerSpeedButton>();
    RegisterClass<TSpinButton>();
    RegisterClass<TFlatSpinEditBase>();
    RegisterClass<TFlatSpinEditInteger>();
    RegisterClass<TFlatSpinEditFloat>();
}

}  // namespace kit::flat
