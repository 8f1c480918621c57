// The spin button and the auto-repeat button: see flat_spin_button.h.
#include "kit/flat/flat_spin_button.h"

#include <map>
#include <string>
#include <vector>

#include "platform/gdi/image_codec.h"
#include "platform/objects/resources.h"

namespace kit::flat {

using namespace ui;
using namespace ui::win;

namespace {

// The pixels of a flat glyph, decoded once: every spin edit shows the same two glyphs, and the windows
// of a program hold dozens of spin edits. Only a decoding that worked is kept (the image codec may be
// installed after a first try). Controls live on the GUI thread, and so does this.
const gdi::Surface* DecodedFlatGlyph(const std::string& path) {
    // Map entries do not move when others are added, so the returned pointers stay valid for the
    // rest of the program.
    static std::map<std::string, gdi::Surface> decoded;
    if (auto it = decoded.find(path); it != decoded.end()) return &it->second;
    gdi::ImageCodec* codec = gdi::CurrentImageCodec();
    auto bytes = FindResource(path);
    // Null when there is no codec or no such resource. Nothing is stored, so the next call tries
    // again.
    if (codec == nullptr || !bytes) return nullptr;
    gdi::Surface pixels;
    if (!codec->Decode(std::vector<std::uint8_t>(bytes->begin(), bytes->end()), pixels)) return nullptr;
    return &decoded.emplace(path, std::move(pixels)).first->second;
}

}  // namespace

// The name has neither folder nor extension: "FlatUp" becomes "kit/resources/flat/FlatUp.png". The
// result is never null, and each caller gets a bitmap of its own.
std::unique_ptr<TBitmap> LoadFlatGlyph(const char* name) {
    auto bitmap = std::make_unique<TBitmap>();
    if (const gdi::Surface* pixels = DecodedFlatGlyph(std::string("kit/resources/flat/") + name + ".png"))
        bitmap->LoadFromPixels(*pixels);
    return bitmap;
}

// ---- TTimerSpeedButton ---------------------------------------------------------------------------

TTimerSpeedButton::TTimerSpeedButton(TComponent* owner) : TFlatSpeedButton(owner) {}

TTimerSpeedButton::~TTimerSpeedButton() = default;

void TTimerSpeedButton::SetFocused(bool v) {
    if (focused_ == v) return;
    focused_ = v;
    Invalidate();
}

void TTimerSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // The base goes first, as it sets the bsDown state and the dragging flag that TimerExpired
    // tests. Another mouse button also starts the timer, but sets no drag and so brings no
    // repeats.
    TFlatSpeedButton::MouseDown(button, shift, x, y);
    if (!autoRepeat_) return;
    if (!repeatTimer_) {
        // Created at the first press that needs it. It has no owner component because the
        // unique_ptr frees it.
        repeatTimer_ = std::make_unique<TTimer>(nullptr);
        repeatTimer_->OnTimer = TNotifyEvent::Of(this, &TTimerSpeedButton::TimerExpired);
    }
    // Restarted from now: the first repeat comes 400 ms after the press.
    repeatTimer_->SetEnabled(false);
    repeatTimer_->SetInterval(400);
    repeatTimer_->SetEnabled(true);
}

void TTimerSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // The base fires the click of the release before the timer stops. Ticks that arrive during
    // that click do nothing, because the base has already cleared the dragging flag.
    TFlatSpeedButton::MouseUp(button, shift, x, y);
    if (repeatTimer_) repeatTimer_->SetEnabled(false);
}

void TTimerSpeedButton::TimerExpired(TObject*) {
    // Shortens the 400 ms of the first wait. A button held for 750 ms repeats at about 400, 500,
    // 600 and 700 ms, and the release over it adds a fifth click.
    repeatTimer_->SetInterval(100);
    // Only while held down over the button: a pointer dragged off changes the state and the ticks wait.
    bool captured = GetParent() != nullptr && GetParent()->HandleAllocated() && GetCapture() == GetParent()->Handle();
    // The button has no window, so its parent's window holds the mouse capture. If that is lost
    // the repeats pause, even though no release was seen.
    if (GetState() == bsDown && captured && Dragging()) {
        try {
            Click();
        } catch (...) {
            // Without this, a failing click handler would raise its error again every 100 ms while
            // the button is held.
            repeatTimer_->SetEnabled(false);
            throw;
        }
    }
}

// ---- TSpinButton ---------------------------------------------------------------------------------

TSpinButton::TSpinButton(TComponent* owner) : TWinControl(owner) {
    controlStyle_ = TControlStyle{csFramed, csOpaque} | (controlStyle_ - TControlStyle{csAcceptsControls});
    // Both buttons must exist before the glyph setters and SetBounds below, which reach into them.
    upButton_ = CreateButton();
    downButton_ = CreateButton();
    SetUpGlyph(nullptr);
    SetDownGlyph(nullptr);
    // A width of 21 holds two buttons of 11 pixels that share one column.
    SetBounds(0, 0, 21, 10);
    // From here on focusedButton_ is never null; WMFocus, SetFocusBtn and KeyDown use it without a
    // test.
    focusedButton_ = upButton_;
}

TSpinButton::~TSpinButton() = default;

void TSpinButton::Describe(ClassBuilder<TSpinButton>& c) {
    c.Property("DownGlyph", &TSpinButton::GetDownGlyph, &TSpinButton::SetDownGlyph);
    c.Property("DownNumGlyphs", &TSpinButton::GetDownNumGlyphs, &TSpinButton::SetDownNumGlyphs).Default(1);
    c.Property("FocusControl", &TSpinButton::GetFocusControl, &TSpinButton::SetFocusControl);
    c.Property("UpGlyph", &TSpinButton::GetUpGlyph, &TSpinButton::SetUpGlyph);
    c.Property("UpNumGlyphs", &TSpinButton::GetUpNumGlyphs, &TSpinButton::SetUpNumGlyphs).Default(1);
    c.Event("OnUpClick", &TSpinButton::OnUpClick);
    c.Event("OnDownClick", &TSpinButton::OnDownClick);
    c.Message(WM_SIZE, &TSpinButton::WMSize);
    c.Message(WM_GETDLGCODE, &TSpinButton::WMGetDlgCode);
    c.Message(WM_SETFOCUS, &TSpinButton::WMFocus);
    c.Message(WM_KILLFOCUS, &TSpinButton::WMFocus);
}

TTimerSpeedButton* TSpinButton::CreateButton() {
    // The spin button owns the new button and frees it, so the members keep plain pointers.
    auto* b = NewComponent<TTimerSpeedButton>(this);
    b->OnClick = TNotifyEvent::Of(this, &TSpinButton::BtnClick);
    b->OnMouseDown = TMouseEvent::Of(this, &TSpinButton::BtnMouseDown);
    b->SetAutoRepeat(true);
    b->SetVisible(true);
    b->SetEnabled(true);
    b->SetParent(this);
    return b;
}

void TSpinButton::SetUpGlyph(TBitmap* v) {
    // A given bitmap replaces only the image; margin and layout keep their values, and NumGlyphs
    // follows the rule of SetGlyph.
    if (v != nullptr) {
        upButton_->SetGlyph(v);
        return;
    }
    auto glyph = LoadFlatGlyph("FlatUp");
    upButton_->SetGlyph(glyph.get());
    // Set after the glyph, because SetGlyph may derive another number from the bitmap's
    // proportions.
    upButton_->SetNumGlyphs(1);
    upButton_->SetMargin(2);
    upButton_->SetLayout(blGlyphTop);
}

void TSpinButton::SetDownGlyph(TBitmap* v) {
    if (v != nullptr) {
        downButton_->SetGlyph(v);
        return;
    }
    auto glyph = LoadFlatGlyph("FlatDown");
    downButton_->SetGlyph(glyph.get());
    downButton_->SetNumGlyphs(1);
    downButton_->SetMargin(2);
    downButton_->SetLayout(blGlyphBottom);
}

void TSpinButton::SetFocusControl(TWinControl* v) {
    // The notification makes the control report its destruction, so that Notification can clear
    // the pointer. The old control is signed off first, as it no longer matters here.
    if (focusControl_ != nullptr) focusControl_->RemoveFreeNotification(this);
    focusControl_ = v;
    if (v != nullptr) v->FreeNotification(this);
}

void TSpinButton::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == focusControl_) focusControl_ = nullptr;
}

void TSpinButton::AdjustSize(int, int height) {
    // Sizes can arrive before the buttons exist or while a form is loading; Loaded does the layout
    // afterwards.
    if (upButton_ == nullptr || (ComponentState() & csLoading)) return;
    // The two buttons overlap by one pixel; the control's own width stays as it is.
    upButton_->SetBounds(0, 0, 11, height);
    // The up button covers columns 0 to 10 and this one 10 to 20.
    downButton_->SetBounds(10, 0, 11, height);
}

void TSpinButton::SetBounds(int left, int top, int width, int height) {
    TWinControl::SetBounds(left, top, width, height);
    AdjustSize(GetWidth(), GetHeight());
}

void TSpinButton::Loaded() {
    TWinControl::Loaded();
    AdjustSize(GetWidth(), GetHeight());
}

void TSpinButton::WMSize(TMessage& m) {
    Inherited(m);
    AdjustSize(GetWidth(), GetHeight());
}

// Asks for the arrow keys, which a dialog would otherwise use to move the focus before KeyDown
// sees them.
void TSpinButton::WMGetDlgCode(TMessage& m) { m.Result = DLGC_WANTARROWS; }

void TSpinButton::WMFocus(TMessage& m) {
    Inherited(m);
    // One handler serves both messages: the mark is set on gaining the focus and cleared on losing
    // it.
    focusedButton_->SetFocused(m.Msg == WM_SETFOCUS);
}

void TSpinButton::SetFocusBtn(TTimerSpeedButton* button) {
    if (!GetTabStop() || !CanFocus() || button == focusedButton_) return;
    focusedButton_->SetFocused(false);
    focusedButton_ = button;
    // Without the focus only the choice is remembered; WMFocus sets the mark later.
    if (Focused()) focusedButton_->SetFocused(true);
}

// Clicks the button directly, so no pressed look appears and no repeat timer starts. The arrows
// click even when SetFocusBtn leaves the mark where it is, and the key still goes on to the base
// class.
void TSpinButton::KeyDown(WORD& key, TShiftState shift) {
    switch (key) {
        case VK_UP:
            SetFocusBtn(upButton_);
            upButton_->Click();
            break;
        case VK_DOWN:
            SetFocusBtn(downButton_);
            downButton_->Click();
            break;
        case VK_SPACE: focusedButton_->Click(); break;
        default: break;
    }
    TWinControl::KeyDown(key, shift);
}

void TSpinButton::BtnClick(TObject* sender) {
    if (sender == upButton_) {
        // Handlers receive the spin button as sender, not the inner button.
        if (OnUpClick) OnUpClick(this);
    } else if (OnDownClick) {
        OnDownClick(this);
    }
}

void TSpinButton::BtnMouseDown(TObject* sender, TMouseButton button, TShiftState, int, int) {
    if (button != mbLeft) return;
    // The cast holds because CreateButton attaches this handler only to TTimerSpeedButton objects.
    SetFocusBtn(static_cast<TTimerSpeedButton*>(sender));
    // FocusControl comes first, so pressing an arrow can put the focus in the edit it belongs to.
    // Both branches demand a tab stop and the ability to take the focus.
    if (focusControl_ != nullptr && focusControl_->GetTabStop() && focusControl_->CanFocus() &&
        !focusControl_->Focused()) {
        focusControl_->SetFocus();
    } else if (GetTabStop() && !Focused() && CanFocus()) {
        SetFocus();
    }
}

}  // namespace kit::flat
