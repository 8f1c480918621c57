// The button edit and its button pair. The pair is a child window of the edit at its right edge; the
// edit's right margin (EM_SETMARGINS) keeps the text clear of it. Shortcuts are matched on key down, and
// the character the same key would type is dropped.
#include "kit/edits/button_edit.h"

#include <array>
#include <memory>

#include "kit/services/frame_controller.h"
#include "kit/services/system.h"
#include "kit/services/themes.h"
#include "platform/objects/classbuilder.h"
#include "platform/objects/filer.h"
#include "platform/win/messages.h"
#include "platform/objects/resources.h"
#include "platform/objects/typinfo.h"
#include "platform/win/win.h"

namespace kit {

using namespace ui;
using namespace ui::win;

namespace {

// Indexed by the numeric value of TButtonKind, so the order must follow the enum: bkCustom is 0
// and has no resource, bkLookup is 1, bkSearch is 8. A new kind needs an entry here, a larger
// KindCache, a higher bound in ButtonKindBitmap and a name in kButtonKindNames.
const char* const kKindResources[] = {
    nullptr,
    "kit/resources/edits/QZBTNEDT_LOOKUP.png",
    "kit/resources/edits/QZBTNEDT_DROPDOWN.png",
    "kit/resources/edits/QZBTNEDT_CALENDAR.png",
    "kit/resources/edits/QZBTNEDT_ACCEPT.png",
    "kit/resources/edits/QZBTNEDT_REJECT.png",
    "kit/resources/edits/QZBTNEDT_FOLDER.png",
    "kit/resources/edits/QZBTNEDT_FIND.png",
    "kit/resources/edits/QZBTNEDT_SEARCH.png",
};

// The module-wide cache of the built-in glyphs, shared by every button edit and freed at exit.
std::array<std::unique_ptr<TBitmap>, 9>& KindCache() {
    static std::array<std::unique_ptr<TBitmap>, 9> cache;
    return cache;
}

}  // namespace

// The cache keeps ownership of the returned bitmap, so callers must not free it. Two edits that
// ask for the same kind get the same object.
TBitmap* ButtonKindBitmap(TButtonKind kind) {
    // Values 0 to 8 pass through the modulo unchanged, while 130, for example, folds to 2, the
    // drop-down kind. What falls outside 1 to 8 afterwards, including 0 for bkCustom, yields null.
    int index = int(kind) % 128;
    if (index <= 0 || index >= 9) return nullptr;
    auto& slot = KindCache()[std::size_t(index)];
    // The slot is filled before the resource is looked up. If the resource is not found, an empty
    // bitmap stays cached, so later requests do not search again and the result for kinds 1 to 8
    // is not null.
    if (!slot) {
        slot = std::make_unique<TBitmap>();
        if (auto bytes = FindResource(kKindResources[index]))
            slot->LoadFromBytes(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
    }
    return slot.get();
}

// ---- TQzButtonPair -----------------------------------------------------------------------------------

TQzButtonPair::TQzButtonPair(TComponent* owner) : TWinControl(owner) {
    controlStyle_.Exclude(csAcceptsControls);
    controlStyle_.Exclude(csSetCaption);
    SetColor(gdi::clBtnFace);
    SetParentColor(true);
    SetDefaultTabStop(false);
    // This runs inside the constructor, so the virtual call reaches TQzButtonPair::CreateButton
    // even when a derived class overrides it.
    altButton_ = CreateButton();
    button_ = CreateButton();
    // CreateButton leaves its button hidden; only the main one starts visible.
    button_->SetVisible(true);
    // Comes after both buttons exist, because SetBounds arranges them only then. A height of 21
    // gives a button height of 20.
    SetBounds(0, 0, 34, 21);
}

TQzButtonPair::~TQzButtonPair() = default;

void TQzButtonPair::Describe(ClassBuilder<TQzButtonPair>& c) {
    c.Property("Flat", &TQzButtonPair::GetFlat, &TQzButtonPair::SetFlat).Default(false);
    c.Property("FocusControl", &TQzButtonPair::GetFocusControl, &TQzButtonPair::SetFocusControl);
    c.Event("OnAltBtnClick", &TQzButtonPair::OnAltBtnClick);
    c.Event("OnButtonClick", &TQzButtonPair::OnButtonClick);
    c.Message(CM_COLORCHANGED, &TQzButtonPair::CMColorChangedPair);
}

// Creates a hidden, enabled button owned by the pair and parented to it. Both buttons report to
// the same two handlers, so ButtonClicked has to tell them apart by the sender. The initial width
// is 15 with themes and 17 without.
TQzControlButton* TQzButtonPair::CreateButton() {
    auto* b = NewComponent<TQzControlButton>(this);
    b->SetParent(this);
    b->OnClick = TNotifyEvent::Of(this, &TQzButtonPair::ButtonClicked);
    b->OnMouseDown = TMouseEvent::Of(this, &TQzButtonPair::ButtonMouseDown);
    b->SetVisible(false);
    b->SetEnabled(true);
    b->SetWidth(Themes().ThemesEnabled() ? 15 : 17);
    return b;
}

// First hop of a click: the button's OnClick arrives here and is passed on through the pair's own
// event. The listener receives the pair as sender, not the button that was pressed.
void TQzButtonPair::ButtonClicked(TObject* button) {
    if (button == button_) {
        if (OnButtonClick) OnButtonClick(this);
    } else if (OnAltBtnClick) {
        OnAltBtnClick(this);
    }
}

// Moves the focus on a left press, before the click is delivered, so that the exit handlers of the
// previously focused control have run by the time the button's action starts.
void TQzButtonPair::ButtonMouseDown(TObject*, TMouseButton button, TShiftState, int, int) {
    if (button != mbLeft) return;
    // The handle comparison skips the focus change when the control already has the focus. A focus
    // control without a tab stop is never given the focus by a button press.
    if (focusControl_ != nullptr && focusControl_->GetTabStop() && focusControl_->CanFocus() &&
        GetFocus() != focusControl_->Handle()) {
        focusControl_->SetFocus();
        // A control that refuses the focus (its exit handler kept it elsewhere) gets no click.
        if (GetFocus() != focusControl_->Handle()) Abort();
    } else if (GetTabStop() && !Focused() && CanFocus()) {
        SetFocus();
        if (!Focused()) Abort();
    }
}

// Lays the visible buttons out from the left, main first. With both visible and a main button 17
// wide, the alternate one starts at x = 17; with the main one hidden it starts at 0. Widths are
// kept, only position and height are set.
void TQzButtonPair::ArrangeButtons() {
    if (ComponentState() & csLoading) return;
    const int h = GetHeight() - 1;
    if (button_->GetVisible()) button_->SetBounds(0, 0, button_->GetWidth(), h);
    if (altButton_->GetVisible()) {
        int left = button_->GetVisible() ? button_->GetWidth() : 0;
        altButton_->SetBounds(left, 0, altButton_->GetWidth(), h);
    }
}

// Every change of the pair's bounds also places its buttons, which is how the edit's
// ArrangeButtons reaches them. The null test covers a call that arrives before the constructor has
// created both.
void TQzButtonPair::SetBounds(int left, int top, int width, int height) {
    TWinControl::SetBounds(left, top, width, height);
    if (button_ != nullptr && altButton_ != nullptr) ArrangeButtons();
}

// Each button is a control with its own enabled flag, so the state is copied to both of them. This
// happens only when the pair's own flag really changes.
void TQzButtonPair::SetEnabled(bool v) {
    if (v == GetEnabled()) return;
    TWinControl::SetEnabled(v);
    button_->SetEnabled(v);
    altButton_->SetEnabled(v);
}

void TQzButtonPair::CMColorChangedPair(TMessage& m) {
    Inherited(m);
    // The constructor sets the colour before it creates the buttons, hence the null test.
    for (TQzControlButton* b : {button_, altButton_})
        if (b != nullptr) b->SetColor(GetColor());
}

void TQzButtonPair::SetFlat(bool v) {
    if (v == flat_) return;
    flat_ = v;
    button_->SetFlat(v);
    altButton_->SetFlat(v);
}

void TQzButtonPair::SetFocusControl(TWinControl* v) {
    focusControl_ = v;
    // Asks to be told when the control is destroyed, so that Notification can clear the pointer,
    // which is not owned. A control replaced earlier may still notify; the comparison there
    // ignores it.
    if (v != nullptr) v->FreeNotification(this);
}

void TQzButtonPair::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == focusControl_) focusControl_ = nullptr;
}

// ---- TQzCustomButtonEdit -----------------------------------------------------------------------------

TQzCustomButtonEdit::TQzCustomButtonEdit(TComponent* owner) : TQzEdit(owner) {
    pair_ = NewComponent<TQzButtonPair>(this);
    pair_->SetBounds(0, 0, 17, 10);
    pair_->SetVisible(true);
    // A press on either button therefore brings the focus to the edit first, through the pair's
    // ButtonMouseDown.
    pair_->SetFocusControl(this);
    pair_->OnButtonClick = TNotifyEvent::Of(this, &TQzCustomButtonEdit::ButtonClick);
    pair_->OnAltBtnClick = TNotifyEvent::Of(this, &TQzCustomButtonEdit::AltBtnClick);
    pair_->SetParent(this);
    controlStyle_.Exclude(csSetCaption);
    SetFlatButtonColor(gdi::clBtnFace);
    SetWidth(121);
    pair_->AltButton()->SetVisible(false);
    for (int index : {kAlt, kMain}) {
        // Sets the glyph on the button directly, because the edit's own SetGlyph would turn the
        // kind into bkCustom. It has to be loaded here: both kinds start as bkLookup, and SetKind
        // returns early when asked for the kind already set.
        GetButton(index)->SetGlyph(ButtonKindBitmap(TButtonKind::bkLookup));
        GetButton(index)->SetNumGlyphs(2);
    }
}

TQzCustomButtonEdit::~TQzCustomButtonEdit() = default;

void TQzCustomButtonEdit::Describe(ClassBuilder<TQzCustomButtonEdit>& c) {
    c.Property("AllowKeyEdit", &TQzCustomButtonEdit::GetAllowKeyEdit, &TQzCustomButtonEdit::SetAllowKeyEdit)
        .Default(true);
    // The glyph is stored only for bkCustom. For the built-in kinds it is derived from the kind
    // again, in SetKind or Loaded.
    c.Property("AltBtnGlyph", &TQzCustomButtonEdit::GetAltBtnGlyph, &TQzCustomButtonEdit::SetAltBtnGlyph)
        .Stored(&TQzCustomButtonEdit::IsAltBtnGlyphStored);
    c.Property("ButtonGlyph", &TQzCustomButtonEdit::GetButtonGlyph, &TQzCustomButtonEdit::SetButtonGlyph)
        .Stored(&TQzCustomButtonEdit::IsButtonGlyphStored);
    c.Property("AltBtnNumGlyphs", &TQzCustomButtonEdit::GetAltBtnNumGlyphs, &TQzCustomButtonEdit::SetAltBtnNumGlyphs)
        .Default(2);
    c.Property("ButtonNumGlyphs", &TQzCustomButtonEdit::GetButtonNumGlyphs, &TQzCustomButtonEdit::SetButtonNumGlyphs)
        .Default(2);
    c.Property("AltBtnHint", &TQzCustomButtonEdit::GetAltBtnHint, &TQzCustomButtonEdit::SetAltBtnHint).Default("");
    c.Property("ButtonHint", &TQzCustomButtonEdit::GetButtonHint, &TQzCustomButtonEdit::SetButtonHint).Default("");
    c.Property("AltBtnKind", &TQzCustomButtonEdit::GetAltBtnKind, &TQzCustomButtonEdit::SetAltBtnKind)
        .Enum(kButtonKindNames)
        .Default(TButtonKind::bkLookup);
    c.Property("ButtonKind", &TQzCustomButtonEdit::GetButtonKind, &TQzCustomButtonEdit::SetButtonKind)
        .Enum(kButtonKindNames)
        .Default(TButtonKind::bkLookup);
    c.Property("AltBtnShortCut", &TQzCustomButtonEdit::GetAltBtnShortCut, &TQzCustomButtonEdit::SetAltBtnShortCut)
        .ShortCut()
        .Default(0);
    // Must stay equal to the initial value of the main button's slot in shortCuts_.
    c.Property("ButtonShortCut", &TQzCustomButtonEdit::GetButtonShortCut, &TQzCustomButtonEdit::SetButtonShortCut)
        .ShortCut()
        .Default(115);
    c.Property("AltBtnVisible", &TQzCustomButtonEdit::GetAltBtnVisible, &TQzCustomButtonEdit::SetAltBtnVisible)
        .Default(false);
    c.Property("ButtonVisible", &TQzCustomButtonEdit::GetButtonVisible, &TQzCustomButtonEdit::SetButtonVisible)
        .Default(true);
    c.Property("AltBtnWidth", &TQzCustomButtonEdit::GetAltBtnWidth, &TQzCustomButtonEdit::SetAltBtnWidth).Default(17);
    c.Property("ButtonWidth", &TQzCustomButtonEdit::GetButtonWidth, &TQzCustomButtonEdit::SetButtonWidth).Default(17);
    c.Property("FlatButtons", &TQzCustomButtonEdit::GetFlatButtons, &TQzCustomButtonEdit::SetFlatButtons)
        .Default(false)
        .Stored(&TQzCustomButtonEdit::IsFlatButtonsStored);
    c.Property("FlatButtonColor", &TQzCustomButtonEdit::GetFlatButtonColor, &TQzCustomButtonEdit::SetFlatButtonColor)
        .Color()
        .Default(gdi::clBtnFace)
        .Stored(&TQzCustomButtonEdit::IsFlatButtonColorStored);
    c.Property("HideButtonsOnReadOnly", &TQzCustomButtonEdit::GetHideButtonsOnReadOnly,
               &TQzCustomButtonEdit::SetHideButtonsOnReadOnly)
        .Default(true);
    c.Event("OnAltBtnClick", &TQzCustomButtonEdit::OnAltBtnClick);
    c.Event("OnButtonClick", &TQzCustomButtonEdit::OnButtonClick);
    c.Message(WM_SIZE, &TQzCustomButtonEdit::WMSizeButtonEdit);
    c.Message(WM_PASTE, &TQzCustomButtonEdit::WMClipboard);
    c.Message(WM_CUT, &TQzCustomButtonEdit::WMClipboard);
    c.Message(CM_ENTER, &TQzCustomButtonEdit::CMEnterButtonEdit);
    c.Message(CM_EXIT, &TQzCustomButtonEdit::CMExitButtonEdit);
    c.Message(CM_ENABLEDCHANGED, &TQzCustomButtonEdit::CMEnabledChangedButtonEdit);
    c.Message(CM_FONTCHANGED, &TQzCustomButtonEdit::CMFontChangedButtonEdit);
    c.Message(CM_COLORCHANGED, &TQzCustomButtonEdit::CMColorChangedButtonEdit);
}

TQzControlButton* TQzCustomButtonEdit::GetButton(int index) const {
    return index == kAlt ? pair_->AltButton() : pair_->MainButton();
}

// Restores all that a custom glyph or the drop-down kind may have changed: the bitmap, its two
// cells (normal and disabled) and the plain style. It reads the kind from kinds_, so the kind must
// be stored before the call.
void TQzCustomButtonEdit::ApplyKindBitmap(int index) {
    TQzControlButton* b = GetButton(index);
    b->SetGlyph(ButtonKindBitmap(GetKind(index)));
    b->SetNumGlyphs(2);
    b->SetStyle(cbsNone);
}

// The drop-down kind takes effect at once, even while loading: the glyph is emptied and the
// button's style draws the arrow. Other built-in kinds wait for Loaded while the form is being
// read. Choosing bkCustom only records the kind and leaves the glyph as it is.
void TQzCustomButtonEdit::SetKind(int index, TButtonKind v) {
    if (v == kinds_[Slot(index)]) return;
    kinds_[Slot(index)] = v;
    if (v == TButtonKind::bkDropDown) {
        TBitmap none;
        GetButton(index)->SetGlyph(&none);
        GetButton(index)->SetStyle(cbsDropDown);
    } else if (v != TButtonKind::bkCustom && !IsLoading()) {
        ApplyKindBitmap(index);
    }
}

void TQzCustomButtonEdit::SetGlyph(int index, TBitmap* v) {
    GetButton(index)->SetGlyph(v);
    // Written directly instead of through SetKind, since the glyph is already in place. The kind
    // becomes bkCustom whatever bitmap is passed, null included.
    kinds_[Slot(index)] = TButtonKind::bkCustom;
}

void TQzCustomButtonEdit::SetVisibleOf(int index, bool v) {
    // The pair is as wide as its visible buttons together, so showing or hiding one changes the
    // pair's bounds and the text margin as well.
    GetButton(index)->SetVisible(v);
    ArrangeButtons();
}

void TQzCustomButtonEdit::SetWidthOf(int index, int v) {
    GetButton(index)->SetWidth(v);
    ArrangeButtons();
}

void TQzCustomButtonEdit::SetHideButtonsOnReadOnly(bool v) {
    if (v == hideButtonsOnReadOnly_) return;
    hideButtonsOnReadOnly_ = v;
    // The read-only state itself has not changed, but ButtonsHidden depends on both flags, so the
    // same update has to run.
    ReadOnlyChanged();
}

// ---- arrangement -------------------------------------------------------------------------------------

void TQzCustomButtonEdit::ArrangeButtons() {
    // Skipped while loading, when widths and visibility may still change; Loaded calls it again at
    // the end.
    if (IsLoading() || pair_ == nullptr) return;
    int lineHeight = FontLineHeight(*GetFont());
    if (GetHeight() < lineHeight) {
        // The resize arranges again.
        SetHeight(lineHeight);
        return;
    }
    // With the defaults, a framed edit 121 wide and one visible button 17 wide, the pair starts at
    // 121 - 17 - 4 = 100. Without frame and Ctl3D it starts at 103, one pixel from the edge and
    // one down. Right-to-left layout puts it at 0.
    int width = 0;
    for (int index : {kAlt, kMain})
        if (GetButton(index)->GetVisible()) width += GetButton(index)->GetWidth();
    const int height = GetHeight() - 3;
    if (GetBiDiMode() != bdLeftToRight) pair_->SetBounds(0, 0, width, height);
    else if (GetFrameVisible() || GetCtl3D()) pair_->SetBounds(GetWidth() - width - 4, 0, width, height);
    else pair_->SetBounds(GetWidth() - width - 1, 1, width, height);
    // Must follow SetBounds, because the margins are computed from the pair's new width.
    UpdateMargins();
    Invalidate();
}

// Reserves the pair's width plus a gap of 2 on the side where the pair sits, so a pair 17 wide
// gives a margin of 19. Both margins are sent each time, so a change of layout direction or hiding
// the buttons also resets the other side to 0. Without a window handle nothing happens.
void TQzCustomButtonEdit::UpdateMargins() {
    if (!HandleAllocated() || pair_ == nullptr) return;
    int left = 0, right = 0;
    if (!ButtonsHidden()) {
        if (GetBiDiMode() != bdLeftToRight) left = pair_->GetWidth() + 2;
        else right = pair_->GetWidth() + 2;
    }
    SendMessage(Handle(), EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(left, right));
}

TRect TQzCustomButtonEdit::GetEditRect() {
    TRect r = GetClientRect();
    // Uses the same width plus 2 as the margin: a client area 117 wide with a pair of 17 ends at
    // 98. When the buttons are hidden, the whole client area remains.
    if (!ButtonsHidden()) r.right -= pair_->GetWidth() + 2;
    return r;
}

void TQzCustomButtonEdit::CreateWnd() {
    TQzEdit::CreateWnd();
    // A newly created window knows nothing of margins set earlier, and calls made before it
    // existed returned without effect.
    UpdateMargins();
}

void TQzCustomButtonEdit::Loaded() {
    TQzEdit::Loaded();
    // Catches up on the glyphs SetKind put off while loading. A custom glyph must not be
    // overwritten, and the drop-down kind was already applied in SetKind.
    for (int index : {kAlt, kMain})
        if (GetKind(index) != TButtonKind::bkCustom && GetKind(index) != TButtonKind::bkDropDown) ApplyKindBitmap(index);
    ArrangeButtons();
}

void TQzCustomButtonEdit::WMSizeButtonEdit(TMessage& m) {
    Inherited(m);
    ArrangeButtons();
}

void TQzCustomButtonEdit::SetAlignment(TAlignment v) {
    TQzEdit::SetAlignment(v);
    UpdateMargins();
}

void TQzCustomButtonEdit::SetFlatButtons(bool v) {
    TQzEdit::SetFlatButtons(v);
    pair_->SetFlat(v);
    ArrangeButtons();
}

void TQzCustomButtonEdit::SetFrameStyle(TFrameStyle v) {
    TQzEdit::SetFrameStyle(v);
    ArrangeButtons();
}

void TQzCustomButtonEdit::ReadOnlyChanged() {
    TQzEdit::ReadOnlyChanged();
    // Hides the pair as a whole instead of its buttons, so each button's own visibility survives
    // and returns when the edit becomes writable again.
    pair_->SetVisible(!ButtonsHidden());
    ArrangeButtons();
}

// ---- hot state, focus, enabling ----------------------------------------------------------------------

void TQzCustomButtonEdit::UpdateHotState(HotFlag which, bool value) {
    TQzEdit::UpdateHotState(which, value);
    if (!GetFlatButtons() || pair_ == nullptr) return;
    // The buttons stay lit while the edit has the focus, even after the mouse has left. With
    // themes the lit state shows as raised buttons in the edit's colour; without them it shows as
    // FlatButtonColor.
    const bool lit = value || (HandleAllocated() && Focused());
    if (Themes().ThemesEnabled()) {
        pair_->SetFlat(!lit);
        pair_->SetColor(GetColor());
    } else {
        pair_->SetColor(lit ? GetFlatButtonColor() : GetColor());
    }
}

void TQzCustomButtonEdit::CMEnterButtonEdit(TMessage& m) {
    UpdateMargins();
    Inherited(m);
}

void TQzCustomButtonEdit::CMExitButtonEdit(TMessage& m) {
    Inherited(m);
    UpdateMargins();
}

void TQzCustomButtonEdit::CMEnabledChangedButtonEdit(TMessage& m) {
    Inherited(m);
    UpdateMargins();
    // Runs after the inherited handling and takes the edit's resulting state; the pair passes it
    // on to both buttons.
    pair_->SetEnabled(IsEnabled());
    if (GetFlatButtons()) pair_->SetColor(GetColor());
}

void TQzCustomButtonEdit::CMFontChangedButtonEdit(TMessage& m) {
    Inherited(m);
    // A Windows edit control may reset its margins when it receives a new font, so they are set
    // again after the inherited handling.
    UpdateMargins();
    pair_->SetEnabled(IsEnabled());
}

void TQzCustomButtonEdit::CMColorChangedButtonEdit(TMessage& m) {
    Inherited(m);
    // The colour can change before the constructor has created the pair.
    if (pair_ != nullptr) pair_->SetColor(GetColor());
}

// ---- keys and clicks ---------------------------------------------------------------------------------

void TQzCustomButtonEdit::KeyDown(WORD& key, TShiftState shift) {
    TQzEdit::KeyDown(key, shift);
    if (!allowKeyEdit_) {
        // The layer's edit cuts and pastes on these keys themselves; without key editing they change nothing.
        const bool ctrl = shift.Contains(ssCtrl), sh = shift.Contains(ssShift);
        // Catches Delete in every combination, Shift+Insert, Ctrl+V and Ctrl+X. Ctrl+C and
        // Ctrl+Insert pass, so copying still works. A caught key returns before the shortcut
        // search and cannot press a button.
        const bool clipboardEdit = key == VK_DELETE || (key == VK_INSERT && sh && !ctrl) ||
                                   (ctrl && !sh && (key == 'V' || key == 'X'));
        if (clipboardEdit) {
            key = 0;
            InvalidKeyBeep();
            return;
        }
    }
    if (key == 0) return;
    shortCutHandled_ = false;
    // Builds the value that shortCuts_ holds: the key code in the low byte, modifiers in the top
    // bits. F4 alone is 0x73 (115), Ctrl+Shift+F4 is 0x6073. The comparison is exact, so Shift+F4
    // does not trigger a plain F4 shortcut.
    TShortCut sc = TShortCut(key & 0xFF);
    if (shift.Contains(ssShift)) sc |= 0x2000;
    if (shift.Contains(ssCtrl)) sc |= 0x4000;
    if (shift.Contains(ssAlt)) sc |= 0x8000;
    // The main button is tried first and the loop stops at the first match, so it wins when both
    // share a shortcut. A button that is hidden or disabled cannot be pressed this way, and a
    // shortcut of 0 means none.
    for (int index : {kMain, kAlt}) {
        TQzControlButton* b = GetButton(index);
        if (!ButtonsHidden() && b->GetVisible() && b->GetEnabled() && GetShortCut(index) != 0 &&
            sc == GetShortCut(index)) {
            b->Click();
            shortCutHandled_ = true;
            break;
        }
    }
}

void TQzCustomButtonEdit::KeyPress(char32_t& key) {
    TQzEdit::KeyPress(key);
    // Blocks printable characters and Backspace (8). Other control characters, such as Enter (13)
    // or Ctrl+C (3), go through.
    if (!allowKeyEdit_ && (key >= 32 || key == 8)) {
        key = 0;
        InvalidKeyBeep();
    }
    // The flag is good for one character. A shortcut key that types nothing, such as F4, leaves it
    // set until the next KeyDown that gets as far as its shortcut search clears it.
    if (shortCutHandled_) {
        key = 0;
        shortCutHandled_ = false;
    }
}

void TQzCustomButtonEdit::WMClipboard(TMessage& m) {
    // Paste and cut can also arrive as messages without a key press, for instance from the context
    // menu, so KeyDown alone cannot stop them. The message is dropped silently, without the beep.
    if (allowKeyEdit_ && !GetReadOnly()) Inherited(m);
}

void TQzCustomButtonEdit::ButtonClick(TObject*) {
    // Last hop of a click, whether it began with the mouse or a shortcut: button, pair, then here.
    // Listeners get the edit as sender.
    if (OnButtonClick) OnButtonClick(this);
}

void TQzCustomButtonEdit::AltBtnClick(TObject*) {
    if (OnAltBtnClick) OnAltBtnClick(this);
}

void TQzCustomButtonEdit::DefineProperties(TFiler& filer) {
    TQzEdit::DefineProperties(filer);
    // Properties of older forms: read, never written.
    filer.DefineProperty(
        "ButtonShortCutText", [this](TReader& r) { SetShortCut(kMain, TextToShortCut(r.ReadString())); }, nullptr,
        false);
    filer.DefineProperty(
        "AltBtnShortCutText", [this](TReader& r) { SetShortCut(kAlt, TextToShortCut(r.ReadString())); }, nullptr,
        false);
    // The value is read and discarded, which keeps the reader in step with the stream.
    filer.DefineProperty("FlatButtonParentColor", [](TReader& r) { TQzOldPropReader::SkipOldBoolean(r); }, nullptr,
                         false);
}

}  // namespace kit
