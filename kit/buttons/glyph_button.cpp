// TQzCustomGlyphButton, TQzRadioButton and TQzCustomCheckBox: see glyph_button.h.
#include "kit/buttons/glyph_button.h"

#include <algorithm>

#include "kit/graphics/colors.h"
#include "kit/graphics/frames.h"
#include "kit/services/themes.h"
#include "platform/gdi/colors.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/actions/actions.h"
#include "platform/objects/filer.h"

namespace kit {

using namespace ui;
using namespace ui::win;

namespace {
// Theme parts and states of the visual styles' check box and radio button.
constexpr int BP_RADIOBUTTON = 2, BP_CHECKBOX = 3;

// True while the component is being streamed in. SetChecked of the radio button and SetState of
// the check box test it, so that values read from a form change the mark without raising Click.
bool Loading(const TComponent& c) { return (c.ComponentState() & (csLoading | csReading)) != 0; }

// Themed state of a check or radio element: 1 normal, 2 hot, 3 pressed, 4 disabled, plus 4 per step of
// the checked level (0 unchecked, 1 checked, 2 mixed).
int ElementState(int level, bool enabled, bool pressed, bool hot) {
    // Disabled outranks pressed, and pressed outranks hot. A checked, pressed element gives 1 * 4
    // + 3 = 7; a mixed, disabled one gives 2 * 4 + 4 = 12.
    int s = !enabled ? 4 : pressed ? 3 : hot ? 2 : 1;
    return level * 4 + s;
}

// Leaves the canvas brush solid and in the given colour, so a caller that needs another brush
// afterwards must set it again.
void Fill(TCanvas& canvas, const TRect& r, TColor color) {
    canvas.GetBrush()->SetStyle(bsSolid);
    canvas.GetBrush()->SetColor(color);
    canvas.FillRect(r);
}
}  // namespace

// ---- TQzCustomGlyphButton -------------------------------------------------------------------------------

TQzCustomGlyphButton::TQzCustomGlyphButton(TComponent* owner)
    : TQzCustomButton(owner),
      frameColor_(gdi::clBtnShadow),
      customGlyphs_(std::make_unique<TBitmap>()),
      transparentColor_(gdi::clTeal),
      winMaskColor_(gdi::clLime),
      fillColor_(gdi::clWindow),
      focusColor_(gdi::clWindow),
      disabledColor_(gdi::clBtnFace),
      readOnlyColor_(gdi::clInfoBk),
      imagesLink_(std::make_unique<TChangeLink>()),
      background_(std::make_unique<TBitmap>()) {
    InitColor(gdi::clWindow);
    SetParentColor(true);  // drawn on the parent's colour unless the form sets its own
    SetAlignmentVertical(avTop);
    // The qualified call bypasses this class's SetAutoSize, which ends in AdjustBounds, so no
    // measuring is started from the constructor.
    TControl::SetAutoSize(true);
    // Both glyph sources report through change events: a change to the strip bitmap or to the
    // linked image list ends in GlyphSourceChanged, which picks the source again and takes over
    // its cell size.
    customGlyphs_->OnChange = TNotifyEvent::Of(this, &TQzCustomGlyphButton::StripChanged);
    imagesLink_->OnChange = TNotifyEvent::Of(this, &TQzCustomGlyphButton::ImagesChanged);
}

// The image list and the frame controller are not owned here and may outlive the button. Both must
// drop their reference to it first; imagesLink_ itself is freed only after this body, when the
// members are destroyed.
TQzCustomGlyphButton::~TQzCustomGlyphButton() {
    if (customGlyphImages_ != nullptr) customGlyphImages_->UnRegisterChanges(imagesLink_.get());
    if (frameController_ != nullptr) frameController_->Unlink(this);
}

// The colour defaults given here for FillColor, FocusColor, DisabledColor, FrameColor,
// ReadOnlyColor, TransparentColor and WinMaskColor repeat the constructor's initialisers. Change
// them in both places together, or the declared default no longer matches what a new button holds.
void TQzCustomGlyphButton::Describe(ClassBuilder<TQzCustomGlyphButton>& c) {
    c.Property("Action", &TQzCustomGlyphButton::GetAction, &TQzCustomGlyphButton::SetAction);
    c.Property("Caption", &TQzCustomGlyphButton::GetCaption, &TQzCustomGlyphButton::SetCaption);
    c.Property("ParentColor", &TControl::GetParentColor, &TControl::SetParentColor).Default(true);
    c.Property("Alignment", &TQzCustomGlyphButton::GetAlignment, &TQzCustomGlyphButton::SetAlignment)
        .Enum({"taLeftJustify", "taRightJustify"})
        .Default(taRightJustify);
    c.Property("AlignmentVertical", &TQzCustomGlyphButton::GetAlignmentVertical,
               &TQzCustomGlyphButton::SetAlignmentVertical)
        .Enum(kAlignmentVerticalNames)
        .Default(avTop);
    c.Property("AutoSize", &TQzCustomGlyphButton::GetAutoSize, &TQzCustomGlyphButton::SetAutoSize).Default(true);
    // Whether Checked is stored also depends on the linked action; see IsCheckedStored.
    c.Property("Checked", &TQzCustomGlyphButton::GetChecked, &TQzCustomGlyphButton::SetChecked)
        .Default(false)
        .Stored(&TQzCustomGlyphButton::IsCheckedStored);
    c.Property("CustomGlyphs", &TQzCustomGlyphButton::GetCustomGlyphs, &TQzCustomGlyphButton::SetCustomGlyphs);
    c.Property("CustomGlyphImages", &TQzCustomGlyphButton::GetCustomGlyphImages,
               &TQzCustomGlyphButton::SetCustomGlyphImages);
    c.Property("DisabledColor", &TQzCustomGlyphButton::GetDisabledColor, &TQzCustomGlyphButton::SetDisabledColor)
        .Color()
        .Default(gdi::clBtnFace);
    c.Property("FillColor", &TQzCustomGlyphButton::GetFillColor, &TQzCustomGlyphButton::SetFillColor)
        .Color()
        .Default(gdi::clWindow);
    c.Property("FocusColor", &TQzCustomGlyphButton::GetFocusColor, &TQzCustomGlyphButton::SetFocusColor)
        .Color()
        .Default(gdi::clWindow);
    c.Property("FrameColor", &TQzCustomGlyphButton::GetFrameColor, &TQzCustomGlyphButton::SetFrameColor)
        .Color()
        .Default(gdi::clBtnShadow);
    c.Property("FrameController", &TQzCustomGlyphButton::GetFrameController,
               &TQzCustomGlyphButton::SetFrameController);
    c.Property("FrameControllerNotifications", &TQzCustomGlyphButton::GetFrameControllerNotifications,
               &TQzCustomGlyphButton::SetFrameControllerNotifications)
        .Enum(kFrameControllerPropertyNames)
        .Default(kAllFrameControllerNotifications);
    c.Property("HighlightColor", &TQzCustomGlyphButton::GetHighlightColor, &TQzCustomGlyphButton::SetHighlightColor)
        .Color()
        .Default(gdi::clHighlight);
    c.Property("HotTrack", &TQzCustomGlyphButton::GetHotTrack, &TQzCustomGlyphButton::SetHotTrack).Default(false);
    c.Property("HotTrackColor", &TQzCustomGlyphButton::GetHotTrackColor, &TQzCustomGlyphButton::SetHotTrackColor)
        .Color()
        .Default(0x149BF0);
    c.Property("HotTrackColorType", &TQzCustomGlyphButton::GetHotTrackColorType,
               &TQzCustomGlyphButton::SetHotTrackColorType)
        .Enum(kHotTrackColorTypeNames)
        .Default(htctActual);
    c.Property("HotTrackStyle", &TQzCustomGlyphButton::GetHotTrackStyle, &TQzCustomGlyphButton::SetHotTrackStyle)
        .Enum(kButtonHotTrackStyleNames)
        .Default(htsInterior);
    c.Property("LightTextStyle", &TQzCustomGlyphButton::GetLightTextStyle, &TQzCustomGlyphButton::SetLightTextStyle)
        .Default(false);
    c.Property("ReadOnly", &TQzCustomGlyphButton::GetReadOnly, &TQzCustomGlyphButton::SetReadOnly).Default(false);
    c.Property("ReadOnlyColor", &TQzCustomGlyphButton::GetReadOnlyColor, &TQzCustomGlyphButton::SetReadOnlyColor)
        .Color()
        .Default(gdi::clInfoBk);
    c.Property("ReadOnlyColorOnFocus", &TQzCustomGlyphButton::GetReadOnlyColorOnFocus,
               &TQzCustomGlyphButton::SetReadOnlyColorOnFocus)
        .Default(false);
    c.Property("TabOnEnter", &TQzCustomGlyphButton::GetTabOnEnter, &TQzCustomGlyphButton::SetTabOnEnter)
        .Default(false);
    c.Property("TextHighlightColor", &TQzCustomGlyphButton::GetTextHighlightColor,
               &TQzCustomGlyphButton::SetTextHighlightColor)
        .Color()
        .Default(gdi::clBtnHighlight);
    c.Property("TextShadowColor", &TQzCustomGlyphButton::GetTextShadowColor,
               &TQzCustomGlyphButton::SetTextShadowColor)
        .Color()
        .Default(gdi::clBtnShadow);
    c.Property("TextShadowDepth", &TQzCustomGlyphButton::GetTextShadowDepth,
               &TQzCustomGlyphButton::SetTextShadowDepth)
        .Default(2);
    c.Property("TextStyle", &TQzCustomGlyphButton::GetTextStyle, &TQzCustomGlyphButton::SetTextStyle)
        .Enum(kTextStyleNames)
        .Default(tsNormal);
    c.Property("ThemeAware", &TQzCustomGlyphButton::GetThemeAware, &TQzCustomGlyphButton::SetThemeAware)
        .Default(true);
    c.Property("Transparent", &TQzCustomGlyphButton::GetTransparent, &TQzCustomGlyphButton::SetTransparent)
        .Default(false);
    c.Property("TransparentColor", &TQzCustomGlyphButton::GetTransparentColor,
               &TQzCustomGlyphButton::SetTransparentColor)
        .Color()
        .Default(gdi::clTeal);
    c.Property("UseCustomGlyphs", &TQzCustomGlyphButton::GetUseCustomGlyphs, &TQzCustomGlyphButton::SetUseCustomGlyphs)
        .Default(false);
    c.Property("WinMaskColor", &TQzCustomGlyphButton::GetWinMaskColor, &TQzCustomGlyphButton::SetWinMaskColor)
        .Color()
        .Default(gdi::clLime);
    c.Message(WM_ERASEBKGND, &TQzCustomGlyphButton::WMEraseBkgndGlyph);
    c.Message(WM_SIZE, &TQzCustomGlyphButton::WMSize);
    c.Message(CM_ENABLEDCHANGED, &TQzCustomGlyphButton::CMEnabledChangedGlyph);
    c.Message(CM_COLORCHANGED, &TQzCustomGlyphButton::CMColorChanged);
    c.Message(CM_PARENTCOLORCHANGED, &TQzCustomGlyphButton::CMParentColorChanged);
    c.Message(CM_TEXTCHANGED, &TQzCustomGlyphButton::CMTextChangedGlyph);
    c.Message(CM_FONTCHANGED, &TQzCustomGlyphButton::CMFontChanged);
}

void TQzCustomGlyphButton::DefineProperties(TFiler& filer) {
    TQzCustomButton::DefineProperties(filer);
    // Older forms called hot tracking "Flat"; it is read and never written.
    filer.DefineProperty(
        "Flat", [this](TReader& r) { SetHotTrack(r.ReadBoolean()); }, [](TWriter&) {}, false);
}

// Stores the value and repaints only on a real change. The macro expands to several statements
// with a return that leaves the calling setter, so it has to be the whole body of that setter and
// must not follow an unbraced if.
#define KIT_STORE_AND_INVALIDATE(field, v) \
    if (field == v) return;                \
    field = v;                             \
    Invalidate();

void TQzCustomGlyphButton::SetFrameColor(TColor v) { KIT_STORE_AND_INVALIDATE(frameColor_, v) }
void TQzCustomGlyphButton::SetFillColor(TColor v) { KIT_STORE_AND_INVALIDATE(fillColor_, v) }
void TQzCustomGlyphButton::SetFocusColor(TColor v) { KIT_STORE_AND_INVALIDATE(focusColor_, v) }
void TQzCustomGlyphButton::SetDisabledColor(TColor v) { KIT_STORE_AND_INVALIDATE(disabledColor_, v) }
void TQzCustomGlyphButton::SetReadOnly(bool v) { KIT_STORE_AND_INVALIDATE(readOnly_, v) }
void TQzCustomGlyphButton::SetReadOnlyColorOnFocus(bool v) { KIT_STORE_AND_INVALIDATE(readOnlyColorOnFocus_, v) }
void TQzCustomGlyphButton::SetReadOnlyColor(TColor v) { KIT_STORE_AND_INVALIDATE(readOnlyColor_, v) }
void TQzCustomGlyphButton::SetTransparentColor(TColor v) { KIT_STORE_AND_INVALIDATE(transparentColor_, v) }
void TQzCustomGlyphButton::SetWinMaskColor(TColor v) { KIT_STORE_AND_INVALIDATE(winMaskColor_, v) }
void TQzCustomGlyphButton::SetHotTrackStyle(TQzButtonHotTrackStyle v) { KIT_STORE_AND_INVALIDATE(hotTrackStyle_, v) }

void TQzCustomGlyphButton::SetAlignment(TLeftRight v) {
    if (alignment_ == v) return;
    alignment_ = v;
    Invalidate();
}

void TQzCustomGlyphButton::SetTransparent(bool v) {
    if (transparent_ == v) return;
    transparent_ = v;
    // The cached background is built differently for the two modes, a copy of the canvas or a
    // plain fill, so Paint has to rebuild it after a switch.
    backgroundOutdated_ = true;
    Invalidate();
}

void TQzCustomGlyphButton::SetAutoSize(bool v) {
    TQzCustomButton::SetAutoSize(v);
    // AdjustBounds does nothing while the flag is off, so switching auto size off leaves the
    // present bounds alone.
    AdjustBounds();
}

// With a linked action that holds the same value, Checked is left out of the form, because the
// action supplies it. It is stored when there is no such action or when the two differ.
bool TQzCustomGlyphButton::IsCheckedStored() const {
    auto* action = dynamic_cast<TCustomAction*>(GetAction());
    return action == nullptr || action->GetChecked() != GetChecked();
}

void TQzCustomGlyphButton::ActionChange(TObject* sender, bool checkDefaults) {
    TQzCustomButton::ActionChange(sender, checkDefaults);
    // The action drives Checked as its link would: without a click.
    if (auto* action = dynamic_cast<TCustomAction*>(sender)) {
        // When only defaults are to be filled in, a button that is already checked keeps its mark
        // whatever the action says.
        if (checkDefaults && GetChecked()) return;
        // The old value is put back rather than false, so a call made while clicks are already
        // disabled leaves them disabled. The catch block does the same when SetChecked throws;
        // otherwise the button would stay silent from then on.
        const bool saved = clicksDisabled_;
        clicksDisabled_ = true;
        try {
            SetChecked(action->GetChecked());
        } catch (...) {
            clicksDisabled_ = saved;
            throw;
        }
        clicksDisabled_ = saved;
    }
}

// ---- glyph source -----------------------------------------------------------------------------------

void TQzCustomGlyphButton::SetCustomGlyphs(TBitmap* v) { customGlyphs_->Assign(v); }

void TQzCustomGlyphButton::SetCustomGlyphImages(TCustomImageList* v) {
    // The source is worked out again only when SwapImageList reports a change.
    if (ui::SwapImageList(customGlyphImages_, v, *imagesLink_, *this)) GlyphSourceChanged();
}

// Runs when another component goes away. The pointers are cleared here so that neither painting
// nor the destructor touches a freed object. Losing the image list also selects the glyph source
// again: the strip if it has a picture, else the built-in drawing.
void TQzCustomGlyphButton::Notification(TComponent* component, TOperation operation) {
    TQzCustomButton::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == customGlyphImages_) {
        customGlyphImages_ = nullptr;
        GlyphSourceChanged();
    }
    if (component == frameController_) frameController_ = nullptr;
}

void TQzCustomGlyphButton::StripChanged(TObject*) { GlyphSourceChanged(); }
void TQzCustomGlyphButton::ImagesChanged(TObject*) { GlyphSourceChanged(); }

// Chooses between custom and built-in glyphs whenever a source changes. An image list counts if it
// has a size and at least one image; failing that, a strip that is not empty counts. The result
// overwrites whatever UseCustomGlyphs held before.
void TQzCustomGlyphButton::GlyphSourceChanged() {
    bool use;
    if (customGlyphImages_ != nullptr && customGlyphImages_->GetWidth() > 0 && customGlyphImages_->GetHeight() > 0 &&
        customGlyphImages_->Count() > 0)
        use = true;
    else
        use = !customGlyphs_->Empty();
    backgroundOutdated_ = true;
    // The writer runs even when the flag stays: the glyph size may have changed.
    useCustomGlyphs_ = !use;
    SetUseCustomGlyphs(use);
}

// Sets the flag and derives the glyph cell from the source. An image list goes before the strip. A
// strip is divided by numGlyphs_, so a radio button's strip 96 pixels wide gives 96 / 6 = 16 per
// cell, while a check box would divide by 9. With no usable source the cell is 13 by 13.
void TQzCustomGlyphButton::SetUseCustomGlyphs(bool v) {
    if (useCustomGlyphs_ == v) return;
    useCustomGlyphs_ = v;
    const bool list = customGlyphImages_ != nullptr && customGlyphImages_->Count() > 0;
    if (v && list) {
        glyphWidth_ = customGlyphImages_->GetWidth();
        glyphHeight_ = customGlyphImages_->GetHeight();
    } else if (v && !customGlyphs_->Empty()) {
        glyphWidth_ = customGlyphs_->GetWidth() / numGlyphs_;
        glyphHeight_ = customGlyphs_->GetHeight();
    } else {
        glyphWidth_ = glyphHeight_ = 13;
    }
    // Toggled twice, auto size runs again for the new glyph.
    const bool autoSize = GetAutoSize();
    SetAutoSize(!autoSize);
    SetAutoSize(autoSize);
    Invalidate();
}

// ---- frame controller -------------------------------------------------------------------------------

void TQzCustomGlyphButton::SetFrameController(TQzFrameController* v) {
    // The same controller again is a no-op, so the button is never linked twice. The old
    // controller is let go before the new one is stored; FreeNotification makes sure Notification
    // hears of the new one's removal and clears the pointer.
    if (frameController_ == v) return;
    if (frameController_ != nullptr) {
        frameController_->Unlink(this);
        frameController_->RemoveFreeNotification(this);
    }
    frameController_ = v;
    if (v != nullptr) {
        v->FreeNotification(this);
        v->Link(this);
    }
}

// Copies the controller's settings into the button's own properties, each one only if
// notifications_ contains its flag. Nothing is taken over while the controller's frame is not
// visible. Hot tracking is switched on in any case, outside the flags.
void TQzCustomGlyphButton::ApplyFrameController() {
    if (frameController_ == nullptr || !frameController_->GetFrameVisible()) return;
    SetHotTrack(true);
    const auto n = notifications_;
    if (n.Contains(fcpColor)) SetFillColor(frameController_->GetColor());
    if (n.Contains(fcpFrameColor)) SetFrameColor(frameController_->GetFrameColor());
    if (n.Contains(fcpFocusColor)) SetFocusColor(frameController_->GetFocusColor());
    if (n.Contains(fcpDisabledColor)) SetDisabledColor(frameController_->GetDisabledColor());
    if (n.Contains(fcpReadOnlyColor)) SetReadOnlyColor(frameController_->GetReadOnlyColor());
    if (n.Contains(fcpReadOnlyColorOnFocus)) SetReadOnlyColorOnFocus(frameController_->GetReadOnlyColorOnFocus());
    // This has to come before the hot colour: the next line tests hotTrackStyle_ and takes the
    // colour only for the frame style, so it must see the style just set. Without the
    // fcpFrameHotTrack flag the button's existing style decides.
    if (n.Contains(fcpFrameHotTrack)) SetHotTrackStyle(frameController_->GetFrameHotTrack() ? htsFrame : htsInterior);
    if (n.Contains(fcpFrameHotColor) && hotTrackStyle_ == htsFrame) SetHotTrackColor(frameController_->GetFrameHotColor());
    Invalidate();
}

// ---- geometry -----------------------------------------------------------------------------------------

TPoint TQzCustomGlyphButton::GlyphPos() {
    // The alignment names the side of the text, so taRightJustify puts the glyph at the left, and
    // right-to-left reading mirrors that. In a button 100 wide with a 13 pixel glyph, x is 0 for
    // taRightJustify read left to right and 100 - 13 = 87 once either of the two is reversed.
    const bool rtl = GetBiDiMode() == bdRightToLeft;
    const int x = rtl == (alignment_ == taRightJustify) ? GetWidth() - glyphWidth_ : 0;
    int y = 2;
    if (GetAlignmentVertical() == avCenter) y = (GetHeight() - glyphHeight_) / 2;
    else if (GetAlignmentVertical() == avBottom) y = GetHeight() - glyphHeight_ - 2;
    return {x, y};
}

TRect TQzCustomGlyphButton::TextRect() {
    // The client area less one pixel on each side, less the glyph column and a gap of 4. At 100
    // wide with a 13 pixel glyph on the left, the text runs from 1 + 13 + 4 = 18 to 99. The side
    // test must stay the same as in GlyphPos, or text and glyph overlap.
    TRect r = GetClientRect();
    r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    const bool rtl = GetBiDiMode() == bdRightToLeft;
    // The glyph column is on the right when the glyph sits at the right.
    if (rtl == (alignment_ == taRightJustify)) r.right -= glyphWidth_ + 4;
    else r.left += glyphWidth_ + 4;
    return r;
}

// The area of the glyph alone, without the caption.
TRect TQzCustomGlyphButton::HotRect() {
    TPoint p = GlyphPos();
    return {p.x, p.y, p.x + glyphWidth_, p.y + glyphHeight_};
}

// Fits the control to its glyph and caption. It needs a window and finished reading, and returns
// quietly otherwise; CreateWnd and Loaded call it again once those conditions can hold.
void TQzCustomGlyphButton::AdjustBounds() {
    if (!GetAutoSize() || !HandleAllocated() || (ComponentState() & csReading) != 0) return;
    TRect r = GetClientRect();
    r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    // The caption wraps within the present width less the glyph column. The lower limit keeps the
    // rectangle 2 pixels wide, so a very narrow control does not hand DrawText a negative width.
    r.right = std::max(r.right - (glyphWidth_ + 4), r.left + 2);
    // Measured on a screen context in the control's font.
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    // The context's former font is selected back before the context is deleted, so the control's
    // font is not left selected in it.
    gdi::HGDIOBJ old = gdi::SelectObject(dc, GetFont()->Handle());
    gdi::DrawText(dc, GetCaption(), -1, r, gdi::DT_CALCRECT | gdi::DT_EXPANDTABS | gdi::DT_WORDBREAK);
    gdi::SelectObject(dc, old);
    gdi::DeleteDC(dc);
    // The 6 is the gap of 4 plus a pixel on either side, matching TextRect. A caption measured at
    // 50 by 13 with a 13 pixel glyph gives 50 + 13 + 6 = 69 wide and max(15, 15) = 15 high, and
    // TextRect then yields 50 pixels again.
    const int width = r.Width() + glyphWidth_ + 6;
    const int height = std::max(glyphHeight_ + 2, r.Height() + 2);
    const bool rtl = GetBiDiMode() == bdRightToLeft;
    int left = GetLeft();
    // With the glyph at the right the right edge stays in place. A control at 10 that shrinks from
    // 100 to 69 moves to 10 + 100 - 69 = 41, and its right edge remains at 110.
    if (rtl == (alignment_ == taRightJustify)) left = GetLeft() + GetWidth() - width;
    SetBounds(left, GetTop(), width, height);
}

void TQzCustomGlyphButton::CreateWnd() {
    TQzCustomButton::CreateWnd();
    // Earlier calls returned for want of a window, so the size is worked out now.
    AdjustBounds();
}

void TQzCustomGlyphButton::Loaded() {
    TQzCustomButton::Loaded();
    // Changes made during reading did not resize the control, so the caption, font and glyph as
    // read are measured here together.
    AdjustBounds();
}

// ---- messages -----------------------------------------------------------------------------------------

void TQzCustomGlyphButton::WMEraseBkgndGlyph(TMessage& m) {
    Inherited(m);
    // The erase has just repainted what lies under the control. A transparent button copies that
    // image in Paint, so its cached copy is stale.
    backgroundOutdated_ = true;
}

void TQzCustomGlyphButton::WMSize(TMessage& m) {
    Inherited(m);
    backgroundOutdated_ = true;
}

void TQzCustomGlyphButton::CMEnabledChangedGlyph(TMessage& m) {
    Inherited(m);
    backgroundOutdated_ = true;
    Invalidate();
}

void TQzCustomGlyphButton::CMColorChanged(TMessage& m) {
    Inherited(m);
    backgroundOutdated_ = true;
    Invalidate();
}

void TQzCustomGlyphButton::CMParentColorChanged(TMessage& m) {
    Inherited(m);
    backgroundOutdated_ = true;
    Invalidate();
}

// A new caption can change the wrapped size, as can a new font, so both messages measure again.
void TQzCustomGlyphButton::CMTextChangedGlyph(TMessage& m) {
    Inherited(m);
    AdjustBounds();
}

void TQzCustomGlyphButton::CMFontChanged(TMessage& m) {
    Inherited(m);
    AdjustBounds();
}

void TQzCustomGlyphButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // Set before the press takes the focus, so a radio button is checked by the release, not the focus.
    if (button == mbLeft) pressedWithMouse_ = true;
    TQzCustomButton::MouseDown(button, shift, x, y);
}

void TQzCustomGlyphButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TQzCustomButton::MouseUp(button, shift, x, y);
    // Cleared after the inherited release, so whatever that release triggers still sees
    // PressedWithMouse. ButtonClick of the check box relies on it to refuse the mouse when
    // read-only.
    if (button == mbLeft) pressedWithMouse_ = false;
}

void TQzCustomGlyphButton::KeyPress(char32_t& key) {
    TQzCustomButton::KeyPress(key);
    if (tabOnEnter_ && key == U'\r') {
        // Enter is consumed, and a Tab key press takes its place. It is posted, not sent, so it is
        // handled after the current key message is finished.
        key = 0;
        PostMessage(Handle(), WM_KEYDOWN, VK_TAB, 0);
    }
}

// ---- painting -----------------------------------------------------------------------------------------

int TQzCustomGlyphButton::GlyphKind() const {
    // The drawing state for PaintRadioGlyph and PaintCheckGlyph: 0 normal, 1 pressed, 2 hot, 3
    // disabled. The numbering differs from that of ElementState, so the two must not be exchanged.
    if (!GetEnabled()) return 3;
    if (pressed_) return 1;
    if (mouseInControl_) return 2;
    return 0;
}

void TQzCustomGlyphButton::HotColors(TColor& start, TColor& stop) const {
    // Supplies the two hot tracking colours. In the actual mode stop is the chosen colour and
    // start a mix of it with white; otherwise start comes from the opposite hue and stop is a
    // darker form of start.
    if (GetHotTrackColorType() == htctActual) {
        stop = GetHotTrackColor();
        start = MixColors(gdi::clWhite, GetHotTrackColor(), 190);
    } else {
        start = OppositeHueColor(GetHotTrackColor(), 180);
        stop = DarkenColor(start, 30);
    }
}

void TQzCustomGlyphButton::CopyCell(TCanvas& canvas, int index) {
    // Cells lie side by side from the left. With 13 pixel cells, index 3 covers x from 39 up to
    // 52.
    TRect source{index * glyphWidth_, 0, (index + 1) * glyphWidth_, glyphHeight_};
    canvas.CopyRect({0, 0, glyphWidth_, glyphHeight_}, customGlyphs_->Canvas(), source);
}

void TQzCustomGlyphButton::PaintBackground(gdi::HDC dc) {
    if (transparent_) PaintParentBackgroundDC(*this, dc, false);
}

void TQzCustomGlyphButton::PaintGlyph(TCanvas& canvas, TPoint at) {
    // Builds the glyph off screen in steps: first takes the raw drawing from RenderGlyph, second
    // holds it combined with the background, and third, for custom glyphs only, has its mask
    // colour replaced. Only the finished cell is drawn on the canvas, at the given point.
    const TRect cell{0, 0, glyphWidth_, glyphHeight_};
    const bool themed = UseThemes();
    TBitmap first, second;
    first.SetSize(glyphWidth_, glyphHeight_);
    second.SetSize(glyphWidth_, glyphHeight_);
    const TRect under{at.x, at.y, at.x + glyphWidth_, at.y + glyphHeight_};
    if (transparent_ && themed) {
        // Themed parts are drawn straight over the background, so the cell is seeded with what is
        // already under the glyph before RenderGlyph runs.
        first.Canvas()->CopyRect(cell, &canvas, under);
        RenderGlyph(*first.Canvas());
        second.Canvas()->CopyRect(cell, first.Canvas(), cell);
    } else if (transparent_) {
        // Without themes the glyph is drawn apart and then laid over the background, with
        // transparentColor_ marking the pixels that let it show through.
        second.Canvas()->CopyRect(cell, &canvas, under);
        RenderGlyph(*first.Canvas());
        StretchBitmapTransparent(*second.Canvas(), first, cell, transparentColor_, cell);
    } else {
        RenderGlyph(*first.Canvas());
        // BrushCopy replaces the pixels of the given colour with the destination's brush, so this
        // colour has to be set first. Here it turns transparentColor_ into the control's own
        // colour.
        second.Canvas()->GetBrush()->SetColor(GetColor());
        gdi::BrushCopy(second.Canvas()->GetHandle(), cell, first.Canvas()->GetHandle(), cell,
                       gdi::ColorToRGB(transparentColor_));
    }
    TBitmap* shown = &second;
    // Declared outside the block below because shown may point to it when the cell is drawn.
    TBitmap third;
    if (useCustomGlyphs_) {
        third.SetSize(glyphWidth_, glyphHeight_);
        // Pixels of winMaskColor_ in a custom glyph become the system's window colour, so the
        // picture follows the user's colour scheme.
        third.Canvas()->GetBrush()->SetColor(gdi::clWindow);
        gdi::BrushCopy(third.Canvas()->GetHandle(), cell, second.Canvas()->GetHandle(), cell,
                       gdi::ColorToRGB(winMaskColor_));
        shown = &third;
    } else if (transparent_ && !themed) {
        FinishGlyph(*second.Canvas());
    }
    canvas.Draw(at.x, at.y, shown);
}

void TQzCustomGlyphButton::Paint() {
    if ((ComponentState() & csDestroying) != 0) return;
    const int w = GetWidth(), h = GetHeight();
    const TRect all{0, 0, w, h};
    // Everything is composed in this bitmap and reaches the screen in the single Draw at the end,
    // which avoids flicker.
    TBitmap bitmap;
    bitmap.SetSize(w, h);
    TCanvas& bc = *bitmap.Canvas();
    bc.SetFont(GetFont());
    bc.GetBrush()->SetColor(GetColor());
    // The background is kept between paints and rebuilt only when flagged or when the size
    // differs. For a transparent control the copy is taken from the live canvas, so it must happen
    // before anything of the button is drawn there.
    if (backgroundOutdated_ || background_->GetWidth() != w || background_->GetHeight() != h) {
        background_->SetSize(w, h);
        // A transparent control keeps what the erase painted under it: the parent's image.
        if (transparent_) background_->Canvas()->CopyRect(all, Canvas(), all);
        else Fill(*background_->Canvas(), all, GetColor());
        backgroundOutdated_ = false;
    }
    bc.CopyRect(all, background_->Canvas(), all);
    PaintGlyph(bc, GlyphPos());
    const TRect text = TextRect();
    PaintCaption(bc, text,
                 gdi::DT_WORDBREAK | gdi::DT_EXPANDTABS | (GetBiDiMode() == bdRightToLeft ? gdi::DT_RIGHT : 0u));
    // The outline lies one pixel outside the text area, within the margin that TextRect leaves. An
    // empty caption gets none.
    if (Focused() && !GetCaption().empty())
        PaintDottedOutline(bc, {text.left - 1, text.top - 1, text.right + 1, text.bottom + 1});
    Canvas()->Draw(0, 0, &bitmap);
}

// ---- TQzRadioButton -------------------------------------------------------------------------------------

TQzRadioButton::TQzRadioButton(TComponent* owner) : TQzCustomGlyphButton(owner) {
    // Strip cells and images go in pairs, unchecked then checked: 0 and 1 normal, 2 and 3 pressed,
    // 4 and 5 disabled.
    numGlyphs_ = 6;
    // A new radio button is unchecked, and SetChecked gives the tab stop only to the checked one,
    // so Tab enters the group at its selection.
    SetDefaultTabStop(false);
}

void TQzRadioButton::Describe(ClassBuilder<TQzRadioButton>& c) {
    c.Message(CM_DIALOGKEY, &TQzRadioButton::CMDialogKey);
    c.Message(CM_DIALOGCHAR, &TQzRadioButton::CMDialogChar);
    c.Message(WM_SETFOCUS, &TQzRadioButton::WMSetFocusRadio);
    c.Message(WM_LBUTTONDBLCLK, &TQzRadioButton::WMLButtonDblClk);
    c.Message(BM_GETCHECK, &TQzRadioButton::BMGetCheck);
}

// The radio buttons that share a direct parent form the group, and checking one unchecks the rest.
// The recursion is one level deep, as a call with false returns before the loop. Click comes last,
// so a handler finds the whole group settled, and unchecking raises no click.
void TQzRadioButton::SetChecked(bool v) {
    if (checked_ == v) return;
    checked_ = v;
    SetTabStop(v);
    Invalidate();
    if (!v) return;
    if (TWinControl* parent = GetParent())
        for (int i = 0; i < parent->ControlCount(); ++i)
            if (auto* sibling = dynamic_cast<TQzRadioButton*>(parent->Controls(i)); sibling && sibling != this)
                sibling->SetChecked(false);
    // No click while the form is read: handlers are not yet bound and nothing was clicked.
    if (!ClicksDisabled() && !Loading(*this)) Click();
}

void TQzRadioButton::SetReadOnly(bool v) {
    if (readOnly_ == v) return;
    // Stored before the loop on purpose. Each sibling runs the same loop over the group, and the
    // equality test at the top ends the recursion at buttons that already have the value.
    readOnly_ = v;
    Invalidate();
    if (TWinControl* parent = GetParent())
        for (int i = 0; i < parent->ControlCount(); ++i)
            if (auto* sibling = dynamic_cast<TQzRadioButton*>(parent->Controls(i)); sibling && sibling != this)
                sibling->SetReadOnly(v);
}

void TQzRadioButton::ButtonClick() {
    // A click on the checked button changes nothing; it is cleared only through a sibling or by
    // code.
    if (!checked_ && !readOnly_) SetChecked(true);
}

void TQzRadioButton::WMSetFocusRadio(TMessage& m) {
    Inherited(m);
    // Moving in with the keyboard selects it.
    if (!PressedWithMouse() && !readOnly_) SetChecked(true);
}

void TQzRadioButton::CMDialogKey(TMessage& m) {
    if (int(m.WParam) == VK_DOWN && KeyDataToShiftState(m.LParam).Empty() && CanFocus()) {
        if (!ClicksDisabled()) Click();
        m.Result = 1;
        return;
    }
    Inherited(m);
}

// The accelerator only moves the focus. The mark follows from WMSetFocusRadio, since no mouse
// press is under way, and it stays put there when the button is read-only.
void TQzRadioButton::CMDialogChar(TMessage& m) {
    if (IsAccel(char32_t(m.WParam), GetCaption()) && CanFocus()) {
        SetFocus();
        m.Result = 1;
        return;
    }
    Inherited(m);
}

void TQzRadioButton::WMLButtonDblClk(TMessage& m) {
    Inherited(m);
    DblClick();
}

void TQzRadioButton::BMGetCheck(TMessage& m) { m.Result = checked_ ? 1 : 0; }

// Draws the raw cell from the first source that applies: image list, strip, theme, the kit's own
// hot tracking look, then the classic system control. PaintGlyph combines the result with the
// background.
void TQzRadioButton::RenderGlyph(TCanvas& canvas) {
    const TRect cell{0, 0, glyphWidth_, glyphHeight_};
    const bool enabled = GetEnabled();
    if (useCustomGlyphs_ && customGlyphImages_ != nullptr && customGlyphImages_->Count() > 0) {
        int index;
        if (!enabled) index = checked_ ? 5 : 4;
        else if (checked_) index = pressed_ ? 3 : (mouseInControl_ && hotTrack_ && customGlyphImages_->Count() > 6) ? 7 : 1;
        else index = pressed_ ? 2 : (mouseInControl_ && hotTrack_ && customGlyphImages_->Count() > 6) ? 6 : 0;
        // Clear parts of the image keep this colour, which PaintGlyph replaces or skips when it
        // does its masking.
        Fill(canvas, cell, transparentColor_);
        customGlyphImages_->Draw(&canvas, 0, 0, index, true);
    } else if (useCustomGlyphs_) {
        int index;
        if (enabled) index = checked_ ? (pressed_ ? 3 : 1) : (pressed_ ? 2 : 0);
        else index = checked_ ? 5 : 4;
        CopyCell(canvas, index);
    } else if (UseThemes()) {
        // In the transparent case the cell already holds the background copied by PaintGlyph, and
        // a fill would wipe it out.
        if (!transparent_) Fill(canvas, cell, GetColor());
        Themes().DrawThemeBackground(canvas.GetHandle(), kThemeButton, BP_RADIOBUTTON,
                                     ElementState(checked_ ? 1 : 0, enabled, pressed_, mouseInControl_), cell);
    } else if (hotTrack_) {
        TColor start, stop;
        HotColors(start, stop);
        PaintRadioGlyph(canvas, cell, checked_, GlyphKind(), Focused(), hotTrackStyle_, frameColor_,
                        GetHighlightColor(), fillColor_, focusColor_, disabledColor_, start, stop, GetColor(),
                        transparent_, gdi::clTeal, readOnly_, readOnlyColorOnFocus_, readOnlyColor_);
    } else {
        Fill(canvas, cell, transparentColor_);
        TRect r = cell;
        // DFCS_TRANSPARENT leaves the area around the round button untouched, so the fill above
        // survives there for the masking step.
        unsigned state = gdi::DFCS_BUTTONRADIO | gdi::DFCS_TRANSPARENT;
        if (checked_) state |= gdi::DFCS_CHECKED;
        if (pressed_) state |= gdi::DFCS_PUSHED;
        if (!enabled) state |= gdi::DFCS_INACTIVE;
        gdi::DrawFrameControl(canvas.GetHandle(), r, gdi::DFC_BUTTON, state);
    }
}

void TQzRadioButton::FinishGlyph(TCanvas& canvas) {
    // The pixel tables below fit only a ring of 13 by 13, so another size is left as it is.
    if (glyphWidth_ != 13 || glyphHeight_ != 13) return;
    // The ring's edge pixels are blended with the frame colour.
    static const int kHalf[][2] = {{4, 0}, {8, 0},  {2, 1},  {10, 1}, {1, 2},  {11, 2},  {0, 4},  {12, 4},
                                   {0, 8}, {12, 8}, {1, 10}, {11, 10}, {2, 11}, {10, 11}, {4, 12}, {8, 12}};
    // Both tables are symmetric about the centre: a point at x or y has its mirror at 12 minus
    // that value. Points added or moved need their mirrors too, or the ring looks lopsided.
    static const int kFaint[][2] = {{3, 0}, {9, 0}, {0, 3}, {12, 3}, {0, 9}, {12, 9}, {3, 12}, {9, 12}};
    for (const auto& p : kHalf)
        canvas.SetPixel(p[0], p[1], MixColors(frameColor_, TColor(canvas.GetPixel(p[0], p[1])), 128));
    for (const auto& p : kFaint)
        canvas.SetPixel(p[0], p[1], MixColors(frameColor_, TColor(canvas.GetPixel(p[0], p[1])), 40));
}

// ---- TQzCustomCheckBox ------------------------------------------------------------------------------------

TQzCustomCheckBox::TQzCustomCheckBox(TComponent* owner) : TQzCustomGlyphButton(owner) {
    // Three groups of three, in the order unchecked, checked, mixed: cells 0 to 2 normal, 3 to 5
    // pressed, 6 to 8 disabled.
    numGlyphs_ = 9;
    SetDefaultTabStop(true);
}

void TQzCustomCheckBox::Describe(ClassBuilder<TQzCustomCheckBox>& c) {
    c.Property("AllowGrayed", &TQzCustomCheckBox::GetAllowGrayed, &TQzCustomCheckBox::SetAllowGrayed).Default(false);
    c.Property("State", &TQzCustomCheckBox::GetState, &TQzCustomCheckBox::SetState)
        .Enum({"cbUnchecked", "cbChecked", "cbGrayed"})
        .NoDefault();
    c.Message(CM_DIALOGCHAR, &TQzCustomCheckBox::CMDialogChar);
    c.Message(BM_GETCHECK, &TQzCustomCheckBox::BMGetCheck);
}

// Every real change of state raises Click, unchecking included, unlike the radio button. The state
// is stored first, so a handler reads the new value.
void TQzCustomCheckBox::SetState(TCheckBoxState v) {
    if (state_ == v) return;
    state_ = v;
    Invalidate();
    if (!ClicksDisabled() && !Loading(*this)) Click();
}

void TQzCustomCheckBox::ButtonClick() {
    // Only the mouse is refused here; the keyboard paths, KeyDown, KeyUp and CMDialogChar, test
    // readOnly_ themselves before they get this far.
    if (readOnly_ && PressedWithMouse()) return;
    switch (state_) {
        // With AllowGrayed the cycle is unchecked, grayed, checked, unchecked. Without it the
        // grayed step is left out, but a box set to grayed by code still goes on to checked.
        case cbUnchecked: SetState(allowGrayed_ ? cbGrayed : cbChecked); break;
        case cbChecked: SetState(cbUnchecked); break;
        case cbGrayed: SetState(cbChecked); break;
    }
}

// Space only shows the box pressed and arms the toggle; the state changes when the key is
// released. Escape disarms it, so the later release of Space has no effect. Auto-repeated presses
// merely set the same values again.
void TQzCustomCheckBox::KeyDown(WORD& key, TShiftState shift) {
    TQzCustomGlyphButton::KeyDown(key, shift);
    if (readOnly_) return;
    if (key == VK_SPACE) {
        SetKeyToggle(true);
        pressed_ = true;
        PressedChanged();
    } else if (key == VK_ESCAPE && (KeyToggle() || pressed_)) {
        SetKeyToggle(false);
        pressed_ = false;
        PressedChanged();
    }
}

void TQzCustomCheckBox::KeyUp(WORD& key, TShiftState shift) {
    TQzCustomGlyphButton::KeyUp(key, shift);
    if (readOnly_ || key != VK_SPACE) return;
    pressed_ = false;
    PressedChanged();
    // Still armed means that neither Escape nor a loss of focus came in between. The flag and the
    // pressed look are cleared before ButtonClick, so a Click handler sees the box already
    // released.
    if (KeyToggle()) {
        SetKeyToggle(false);
        ButtonClick();
    }
}

// Leaving the control cancels a press in progress, so a Space released later does not toggle. This
// is done before the inherited exit code runs.
void TQzCustomCheckBox::DoExit() {
    pressed_ = false;
    SetKeyToggle(false);
    PressedChanged();
    TQzCustomGlyphButton::DoExit();
}

void TQzCustomCheckBox::CMDialogChar(TMessage& m) {
    if (IsAccel(char32_t(m.WParam), GetCaption()) && CanFocus()) {
        SetFocus();
        // The focus is checked again because SetFocus may not have succeeded, for instance when
        // another control's exit handling took it back. The accelerator toggles the box only if it
        // really has the focus.
        if (Focused() && !readOnly_) ButtonClick();
        m.Result = 1;
        return;
    }
    Inherited(m);
}

// The values are those Windows defines for BM_GETCHECK: 0 unchecked, 1 checked, 2 indeterminate.
void TQzCustomCheckBox::BMGetCheck(TMessage& m) { m.Result = state_ == cbUnchecked ? 0 : state_ == cbChecked ? 1 : 2; }

void TQzCustomCheckBox::RenderGlyph(TCanvas& canvas) {
    const TRect cell{0, 0, glyphWidth_, glyphHeight_};
    const bool enabled = GetEnabled();
    // The same level serves as the offset within a group of three images and as the step for
    // ElementState.
    const int level = state_ == cbUnchecked ? 0 : state_ == cbChecked ? 1 : 2;
    if (useCustomGlyphs_ && customGlyphImages_ != nullptr && customGlyphImages_->Count() > 0) {
        int index;
        // A disabled, mixed box uses image 6 + 2 = 8. The hot images start at 9, so a checked box
        // under the pointer uses 9 + 1 = 10, but only with hot tracking on and a list of more than
        // nine images.
        if (!enabled) index = 6 + level;
        else if (pressed_) index = 3 + level;
        else if (mouseInControl_ && hotTrack_ && customGlyphImages_->Count() > 9) index = 9 + level;
        else index = level;
        Fill(canvas, cell, transparentColor_);
        customGlyphImages_->Draw(&canvas, 0, 0, index, true);
    } else if (useCustomGlyphs_) {
        // The strip has no hot cells, so a box under the pointer shows its normal cell.
        CopyCell(canvas, !enabled ? 6 + level : pressed_ ? 3 + level : level);
    } else if (UseThemes()) {
        Fill(canvas, cell, GetColor());
        Themes().DrawThemeBackground(canvas.GetHandle(), kThemeButton, BP_CHECKBOX,
                                     ElementState(level, enabled, pressed_, mouseInControl_), cell);
    } else if (hotTrack_) {
        TColor start, stop;
        HotColors(start, stop);
        PaintCheckGlyph(canvas, cell, state_, GlyphKind(), Focused(), hotTrackStyle_, frameColor_, GetHighlightColor(),
                        fillColor_, focusColor_, disabledColor_, start, stop, readOnly_, readOnlyColorOnFocus_,
                        readOnlyColor_);
    } else {
        Fill(canvas, cell, transparentColor_);
        TRect r = cell;
        unsigned state = gdi::DFCS_BUTTONCHECK;
        if (state_ == cbChecked) state |= gdi::DFCS_CHECKED;
        // DFCS_BUTTONCHECK is zero in Windows, so adding DFCS_BUTTON3STATE is enough to select the
        // three-state box; together with DFCS_CHECKED it shows the mixed mark.
        if (state_ == cbGrayed) state |= gdi::DFCS_CHECKED | gdi::DFCS_BUTTON3STATE;
        if (pressed_) state |= gdi::DFCS_PUSHED;
        if (!enabled) state |= gdi::DFCS_INACTIVE;
        gdi::DrawFrameControl(canvas.GetHandle(), r, gdi::DFC_BUTTON, state);
    }
}

#undef KIT_STORE_AND_INVALIDATE

}  // namespace kit
