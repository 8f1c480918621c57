// TQzLabel and TQzURLLabel: see label.h.
#include "kit/labels/label.h"

#include <cmath>

#include "kit/graphics/colors.h"
#include "kit/graphics/frames.h"
#include "kit/services/blinking.h"
#include "kit/services/system.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/base/ui_language.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls/forms.h"
#include "platform/objects/filer.h"
#include "platform/win/messages.h"

namespace kit {

using namespace ui;
using namespace ui::win;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The width a frame style takes from each side it is drawn on. fsFlatBold and fsFlatRounded are two
// pixels wide when painted, and auto size reserves the same so the measured text fits (kit.md §5).
int FrameWidth(TFrameStyleEx style, int bevelWidth) {
    switch (style) {
        case fsNone: return 0;
        case fsFlat: return 1;
        // Only these two styles follow BevelWidth: with a bevel of 3 they take 3 pixels a side,
        // while fsFlat still takes 1 and the default group 2.
        case fsStatus:
        case fsPopup: return bevelWidth;
        default: return 2;
    }
}

void MoveRect(TRect& r, int dx, int dy) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

// Rounds to the nearest pixel with halves going away from zero (2.5 gives 3, -2.5 gives -3), so
// offsets on both sides of a centre point stay symmetrical; a plain cast would pull both towards
// zero.
int Round(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

// ---- TQzLabel ----------------------------------------------------------------------------------------

TQzLabel::TQzLabel(TComponent* owner) : TLabel(owner) {
    // The label announces that it covers its own area, then joins the shared blink list. It joins
    // whether or not it blinks: CMIsBlinking and CMBlinkState check blinking_ when the messages
    // arrive.
    controlStyle_.Include(csOpaque);
    AcquireBlinkingControls().Attach(this);
    // While the flag is set, CMParentColorChangedLabel drops the message, so the two calls below
    // cannot pull in a parent's colour halfway through construction. ParentColor is switched on
    // after the colour is set, so the label ends up following its parent.
    colorInitializing_ = true;
    SetColor(gdi::clBtnFace);
    SetParentColor(true);
    colorInitializing_ = false;
    // A label made in code shows its font's colour until a font change or the form's Loaded copies it.
    normalColor_ = currentColor_ = GetFont()->GetColor();
}

// Both outside holders of a pointer to this label, the frame controller and the blink list, are
// told to drop it before the object goes. BlinkingControls() may give null, hence the test. The
// last call comes after the detach, so that this label no longer counts as an entry.
TQzLabel::~TQzLabel() {
    if (frameController_) frameController_->Unlink(this);
    if (auto* list = BlinkingControls()) list->Detach(this);
    ReleaseBlinkListWhenEmpty();
}

// The defaults decide what a form file leaves out, so each has to agree with the value a new label
// starts with. Changing a default here alone would change how forms that omit the property look
// once loaded.
void TQzLabel::Describe(ClassBuilder<TQzLabel>& c) {
    c.Property("Angle", &TQzLabel::GetAngle, &TQzLabel::SetAngle).Default(0);
    c.Property("Blinking", &TQzLabel::GetBlinking, &TQzLabel::SetBlinking).Default(false);
    c.Property("BlinkColor", &TQzLabel::GetBlinkColor, &TQzLabel::SetBlinkColor).Color().Default(gdi::clHighlight);
    c.Property("BlinkIntervalOff", &TQzLabel::GetBlinkIntervalOff, &TQzLabel::SetBlinkIntervalOff).Default(500);
    c.Property("BlinkIntervalOn", &TQzLabel::GetBlinkIntervalOn, &TQzLabel::SetBlinkIntervalOn).Default(500);
    c.Property("BevelWidth", &TQzLabel::GetBevelWidth, &TQzLabel::SetBevelWidth).Default(1);
    c.Property("BorderInner", &TQzLabel::GetBorderInner, &TQzLabel::SetBorderInner)
        .Enum(kFrameStyleExNames)
        .Default(fsNone);
    c.Property("BorderOuter", &TQzLabel::GetBorderOuter, &TQzLabel::SetBorderOuter)
        .Enum(kFrameStyleExNames)
        .Default(fsNone);
    c.Property("BorderSides", &TQzLabel::GetBorderSides, &TQzLabel::SetBorderSides).Enum(kSideNames).Default(kAllSides);
    c.Property("BorderColor", &TQzLabel::GetBorderColor, &TQzLabel::SetBorderColor).Color().Default(gdi::clBtnFace);
    c.Property("BorderHighlight", &TQzLabel::GetBorderHighlight, &TQzLabel::SetBorderHighlight)
        .Color()
        .Default(gdi::clBtnHighlight);
    c.Property("BorderShadow", &TQzLabel::GetBorderShadow, &TQzLabel::SetBorderShadow)
        .Color()
        .Default(gdi::clBtnShadow);
    c.Property("BorderWidth", &TQzLabel::GetBorderWidth, &TQzLabel::SetBorderWidth).Default(0);
    c.Property("CondenseCaption", &TQzLabel::GetCondenseCaption, &TQzLabel::SetCondenseCaption)
        .Enum(kCondenseCaptionNames)
        .Default(ccNone);
    c.Property("FlatColor", &TQzLabel::GetFlatColor, &TQzLabel::SetFlatColor).Color().Default(gdi::clBtnShadow);
    c.Property("FlatColorAdjustment", &TQzLabel::GetFlatColorAdjustment, &TQzLabel::SetFlatColorAdjustment)
        .Default(30);
    c.Property("FrameController", &TQzLabel::GetFrameController, &TQzLabel::SetFrameController);
    c.Property("FrameControllerNotifications", &TQzLabel::GetFrameControllerNotifications,
               &TQzLabel::SetFrameControllerNotifications)
        .Enum(kFrameControllerPropertyNames)
        .Default(kAllFrameControllerNotifications);
    c.Property("CenterPoint", &TQzLabel::GetCenterPoint, &TQzLabel::SetCenterPoint)
        .Enum(kCenterPointNames)
        .Default(cpCenter);
    c.Property("FlyByColor", &TQzLabel::GetFlyByColor, &TQzLabel::SetFlyByColor).Color().Default(gdi::clHighlight);
    c.Property("FlyByEnabled", &TQzLabel::GetFlyByEnabled, &TQzLabel::SetFlyByEnabled).Default(false);
    c.Property("LightTextStyle", &TQzLabel::GetLightTextStyle, &TQzLabel::SetLightTextStyle).Default(false);
    c.Property("Rotation", &TQzLabel::GetRotation, &TQzLabel::SetRotation).Enum(kRotationNames).Default(roNone);
    c.Property("HighlightColor", &TQzLabel::GetHighlightColor, &TQzLabel::SetHighlightColor)
        .Color()
        .Default(gdi::clBtnHighlight);
    c.Property("ShadowColor", &TQzLabel::GetShadowColor, &TQzLabel::SetShadowColor).Color().Default(gdi::clBtnShadow);
    c.Property("ShadowDepth", &TQzLabel::GetShadowDepth, &TQzLabel::SetShadowDepth).Default(2);
    c.Property("TextMargin", &TQzLabel::GetTextMargin, &TQzLabel::SetTextMargin).Default(0);
    c.Property("TextStyle", &TQzLabel::GetTextStyle, &TQzLabel::SetTextStyle).Enum(kTextStyleNames).Default(tsNormal);
    // Re-published with the label's own default (a colour equal to it is not written).
    c.Property("Color", &TQzLabel::GetColor, &TQzLabel::SetColor)
        .Color()
        .Default(gdi::clBtnFace)
        .Stored(&TQzLabel::IsLabelColorStored);
    // The label takes its parent's colour unless told otherwise.
    c.Property("ParentColor", &TQzLabel::GetParentColor, &TQzLabel::SetParentColor).Default(true);
    // The message entries connect the label to the blink list (the first two), to changes of font,
    // text and parent colour, and to the mouse entering and leaving.
    c.Message(CM_ISBLINKING, &TQzLabel::CMIsBlinking);
    c.Message(CM_BLINKSTATE, &TQzLabel::CMBlinkState);
    c.Message(CM_FONTCHANGED, &TQzLabel::CMFontChangedLabel);
    c.Message(CM_TEXTCHANGED, &TQzLabel::CMTextChangedLabel);
    c.Message(CM_MOUSEENTER, &TQzLabel::CMMouseEnterLabel);
    c.Message(CM_MOUSELEAVE, &TQzLabel::CMMouseLeaveLabel);
    c.Message(CM_PARENTCOLORCHANGED, &TQzLabel::CMParentColorChangedLabel);
}

bool TQzLabel::Loading() const { return (ComponentState() & csLoading) != 0; }

void TQzLabel::DefineProperties(TFiler& filer) {
    TLabel::DefineProperties(filer);
    // An older version's "FrameSides" is read and dropped; nothing is written.
    filer.DefineProperty("FrameSides", [](TReader& r) { TQzOldPropReader::SkipOldSet(r); }, nullptr, false);
}

// Clears the pointer when the controller is destroyed before the label. This relies on the
// FreeNotification call in SetFrameController; without it the destructor would call Unlink on a
// dead object.
void TQzLabel::Notification(TComponent* component, TOperation operation) {
    TLabel::Notification(component, operation);
    if (operation == opRemove && component == frameController_) frameController_ = nullptr;
}

// The setters and CMFontChangedLabel hold back their font work while the form loads, because the
// font may not have its final values yet. It is made up for here: first the font is made rotatable
// if the label is rotated, then its colour is copied into the two colours that blinking and
// painting use.
void TQzLabel::Loaded() {
    TLabel::Loaded();
    if (rotation_ == roNone && angle_ != 0) rotation_ = roFlat;
    if (rotation_ != roNone) EnsureRotatableFont();
    normalColor_ = currentColor_ = GetFont()->GetColor();
}

// Rotation needs an outline font, so another kind is replaced by Verdana. Only the name is set
// here. CMFontChangedLabel handles the opposite case: when a font that cannot be rotated is
// assigned later, the angle gives way instead.
void TQzLabel::EnsureRotatableFont() {
    if (!FontIsTrueType(*GetFont())) GetFont()->SetName("Verdana");
}

// Copies the controller's values into the label, but only those the notification set names, and
// nothing while the controller's frame is not visible. Most go straight into the fields, so a
// single Invalidate at the end covers them.
void TQzLabel::ApplyFrameController() {
    if (frameController_ == nullptr || !frameController_->GetFrameVisible()) return;
    if (notifications_.Contains(fcpFrameStyle)) borderOuter_ = frameController_->GetFrameStyle();
    if (notifications_.Contains(fcpFrameSides)) borderSides_ = frameController_->GetFrameSides();
    if (notifications_.Contains(fcpFrameColor)) {
        flatColor_ = frameController_->GetFrameColor();
        // With the adjustment at zero the controller's frame colour is used as given rather than
        // shifted by the label's own FlatColorAdjustment.
        flatColorAdjustment_ = 0;
    }
    if (notifications_.Contains(fcpColor)) SetColor(frameController_->GetColor());
    if (notifications_.Contains(fcpParentColor)) SetParentColor(frameController_->GetParentColor());
    // The second test of fcpColor is deliberately after the ParentColor step: that step may change
    // the colour again, and the highlight and shadow have to be derived from the colour the label
    // ends up with.
    if (notifications_.Contains(fcpColor)) {
        borderHighlight_ = LightenColor(GetColor(), 100);
        borderShadow_ = DarkenColor(GetColor(), 50);
    }
    Invalidate();
}

// ---- property writers --------------------------------------------------------------------------------

void TQzLabel::SetAngle(int v) {
    // Any whole number of turns is dropped, so negative angles land in 0..359 as well.
    v = ((v % 360) + 360) % 360;
    // The comparison uses the reduced angle: -90 arrives here as 270 and 360 as 0, so setting 360
    // on an unrotated label changes nothing.
    if (angle_ == v) return;
    angle_ = v;
    if (!Loading() && v != 0) EnsureRotatableFont();
    // DrawFlatText ignores the angle while the rotation is roNone, so a non-zero angle switches to
    // roFlat. An existing roCurve is kept, where the angle is the starting point on the curve.
    // Going back to 0 leaves the rotation as it is.
    if (v != 0 && rotation_ == roNone) rotation_ = roFlat;
    AdjustBounds();
    Repaint();
}

void TQzLabel::SetBlinking(bool v) {
    if (blinking_ == v) return;
    blinking_ = v;
    // Switching off has to restore the normal colour at once, since CMBlinkState ignores a label
    // that is not blinking and the blink colour could otherwise stay. Switching on needs no work:
    // the next phase message sets the colour.
    if (!v) {
        blinkPhase_ = 1;
        currentColor_ = normalColor_;
        Repaint();
    }
}

void TQzLabel::SetBlinkColor(TColor v) {
    if (blinkColor_ == v) return;
    blinkColor_ = v;
    Invalidate();
}

// The shared timer runs IntervalA in the off phase (state 0) and IntervalB in the on phase.
unsigned short TQzLabel::GetBlinkIntervalOff() const {
    return static_cast<unsigned short>(AcquireBlinkingControls().IntervalA());
}
// The interval lives in the shared list, not in this label, so setting it here changes the rhythm
// of the other controls on the list too. When labels with different values are set one after
// another, the last one decides.
void TQzLabel::SetBlinkIntervalOff(unsigned short v) { AcquireBlinkingControls().SetIntervalA(v); }
unsigned short TQzLabel::GetBlinkIntervalOn() const {
    return static_cast<unsigned short>(AcquireBlinkingControls().IntervalB());
}
void TQzLabel::SetBlinkIntervalOn(unsigned short v) { AcquireBlinkingControls().SetIntervalB(v); }

void TQzLabel::SetBevelWidth(int v) {
    if (bevelWidth_ == v) return;
    bevelWidth_ = v;
    // The bevel is part of the frame width that GrowTextRect adds, so an auto-sized label has to
    // be measured again before it is repainted. The border setters below do the same for the same
    // reason.
    AdjustBounds();
    Invalidate();
}

void TQzLabel::SetBorderInner(TFrameStyleEx v) {
    if (borderInner_ == v) return;
    borderInner_ = v;
    AdjustBounds();
    Invalidate();
}

void TQzLabel::SetBorderOuter(TFrameStyleEx v) {
    if (borderOuter_ == v) return;
    borderOuter_ = v;
    AdjustBounds();
    Invalidate();
}

void TQzLabel::SetBorderSides(TSides v) {
    if (borderSides_ == v) return;
    borderSides_ = v;
    AdjustBounds();
    Invalidate();
}

void TQzLabel::SetBorderWidth(int v) {
    if (borderWidth_ == v) return;
    borderWidth_ = v;
    AdjustBounds();
    Invalidate();
}

// Generates a setter that returns on an unchanged value, stores a new one and asks for a repaint.
// Setters with a further step, such as the AdjustBounds call in SetBevelWidth, are written out
// instead.
#define KIT_LABEL_PLAIN_WRITER(Name, Type, field) \
    void TQzLabel::Set##Name(Type v) {            \
        if (field == v) return;                   \
        field = v;                                \
        Invalidate();                             \
    }
KIT_LABEL_PLAIN_WRITER(BorderColor, TColor, borderColor_)
KIT_LABEL_PLAIN_WRITER(BorderHighlight, TColor, borderHighlight_)
KIT_LABEL_PLAIN_WRITER(BorderShadow, TColor, borderShadow_)
KIT_LABEL_PLAIN_WRITER(FlatColor, TColor, flatColor_)
KIT_LABEL_PLAIN_WRITER(FlatColorAdjustment, int, flatColorAdjustment_)
KIT_LABEL_PLAIN_WRITER(CenterPoint, TCenterPoint, centerPoint_)
KIT_LABEL_PLAIN_WRITER(FlyByColor, TColor, flyByColor_)
KIT_LABEL_PLAIN_WRITER(LightTextStyle, bool, lightTextStyle_)
KIT_LABEL_PLAIN_WRITER(HighlightColor, TColor, highlightColor_)
KIT_LABEL_PLAIN_WRITER(ShadowColor, TColor, shadowColor_)
KIT_LABEL_PLAIN_WRITER(ShadowDepth, int, shadowDepth_)
KIT_LABEL_PLAIN_WRITER(TextMargin, int, textMargin_)
KIT_LABEL_PLAIN_WRITER(TextStyle, TTextStyle, textStyle_)
#undef KIT_LABEL_PLAIN_WRITER

void TQzLabel::SetCondenseCaption(TQzCondenseCaption v) {
    if (condenseCaption_ == v) return;
    condenseCaption_ = v;
    // A shortened caption needs a fixed width to be shortened to.
    if (v != ccNone) SetAutoSize(false);
    Invalidate();
}

void TQzLabel::SetFrameController(TQzFrameController* v) {
    if (frameController_ == v) return;
    // The old controller is unlinked and its notification withdrawn before the pointer is
    // replaced; afterwards there would be no way to reach it, and it would still hold this label.
    // Null is accepted and just detaches: the frame values taken from the old controller are not
    // reset here.
    if (frameController_) {
        frameController_->Unlink(this);
        frameController_->RemoveFreeNotification(this);
    }
    frameController_ = v;
    if (v) {
        v->FreeNotification(this);
        v->Link(this);
    }
}

void TQzLabel::SetFlyByEnabled(bool v) {
    if (flyByEnabled_ == v) return;
    flyByEnabled_ = v;
    // Only a fly-by colour actually shown is taken back; a label never entered keeps its font colour.
    if (!v && flyByActive_) {
        flyByActive_ = false;
        GetFont()->SetColor(colorBeforeFlyBy_);
    }
}

void TQzLabel::SetRotation(TRotation v) {
    // This return also protects the angle when both properties are set. SetAngle(45) has already
    // made the rotation roFlat, so a following SetRotation(roFlat) ends here; otherwise the reset
    // below would put the angle back to 0.
    if (rotation_ == v) return;
    rotation_ = v;
    if (!Loading() && v != roNone) EnsureRotatableFont();
    // Only roCurve keeps the current angle. A real change to roFlat starts at 0, so code that
    // wants turned text sets the angle after the rotation, or the angle alone.
    if (v == roNone || v == roFlat) angle_ = 0;
    if (v == roFlat) centerPoint_ = cpCenter;
    Invalidate();
}

// ---- messages ----------------------------------------------------------------------------------------

void TQzLabel::CMIsBlinking(TMessage& m) { m.Result = blinking_ ? 1 : 0; }

// The shared list sends the phase in the low byte of WParam, non-zero for the on phase. Labels
// that do not blink return before touching their colours.
void TQzLabel::CMBlinkState(TMessage& m) {
    if (!blinking_) return;
    SetBlinkPhase((m.WParam & 0xFF) != 0);
    Refresh();
}

void TQzLabel::SetBlinkPhase(bool on) {
    // The stored phase is the inverse of the argument: 0 while the blink colour shows, 1 while the
    // normal colour does. SetBlinking(false) stores 1 to match.
    blinkPhase_ = on ? 0 : 1;
    currentColor_ = on ? blinkColor_ : normalColor_;
}

void TQzLabel::CMFontChangedLabel(TMessage& m) {
    Inherited(m);
    if (Loading()) return;
    // Painting takes its text colour from currentColor_, not from the font, so this copy is what
    // makes a new font colour visible, including the fly-by colour and the link colours. A
    // blinking label is left out, because currentColor_ then belongs to the blink phase.
    if (!blinking_) normalColor_ = currentColor_ = GetFont()->GetColor();
    // A font that cannot be rotated drops the angle rather than being replaced, so a font chosen
    // by the user wins over an earlier angle.
    if (angle_ != 0 && !FontIsTrueType(*GetFont())) angle_ = 0;
}

void TQzLabel::CMTextChangedLabel(TMessage& m) {
    Inherited(m);
    Repaint();
}

void TQzLabel::CMMouseEnterLabel(TMessage& m) {
    if (flyByEnabled_) {
        // The font's colour has to be saved before the fly-by colour overwrites it, since the font
        // is the only place it is taken from when the mouse leaves.
        colorBeforeFlyBy_ = GetFont()->GetColor();
        flyByActive_ = true;
        GetFont()->SetColor(flyByColor_);
    }
    Inherited(m);
}

void TQzLabel::CMMouseLeaveLabel(TMessage& m) {
    // FlyByEnabled may have been switched on while the mouse was already over the label. Then no
    // colour was saved on entry, and flyByActive_ keeps this from restoring one that was not set.
    if (flyByEnabled_ && flyByActive_) {
        flyByActive_ = false;
        GetFont()->SetColor(colorBeforeFlyBy_);
    }
    Inherited(m);
}

void TQzLabel::CMParentColorChangedLabel(TMessage& m) {
    if (colorInitializing_) return;
    Inherited(m);
}

// ---- geometry ----------------------------------------------------------------------------------------

void TQzLabel::TextArea(TRect& r, bool deflateBorderWidth) {
    // The border-width band is drawn on BorderSides only, so only those sides give it room (kit.md §5).
    auto take = [&](int w) {
        // Each width is taken from the chosen sides only. With all sides on, a border width of 3,
        // an outer fsFlat (1) and an inner style 2 wide, a 100 by 40 label loses 6 on each side
        // and leaves 6, 6, 94, 34.
        if (borderSides_.Contains(sdLeft)) r.left += w;
        if (borderSides_.Contains(sdTop)) r.top += w;
        if (borderSides_.Contains(sdRight)) r.right -= w;
        if (borderSides_.Contains(sdBottom)) r.bottom -= w;
    };
    if (deflateBorderWidth) take(borderWidth_);
    take(FrameWidth(borderOuter_, bevelWidth_));
    take(FrameWidth(borderInner_, bevelWidth_));
}

// The counterpart of TextArea for auto size: turns the measured text into the label's outer size.
// Only right and bottom move, so the rectangle keeps its origin and its far corner gives the size.
// Text of 50 by 13 with a frame of 6 on all four sides and a text margin of 2 becomes 66 by 29.
void TQzLabel::GrowTextRect(TRect& r) {
    auto add = [&](int w) {
        if (borderSides_.Contains(sdLeft)) r.right += w;
        if (borderSides_.Contains(sdRight)) r.right += w;
        if (borderSides_.Contains(sdTop)) r.bottom += w;
        if (borderSides_.Contains(sdBottom)) r.bottom += w;
    };
    add(FrameWidth(borderOuter_, bevelWidth_));
    add(borderWidth_);
    // Painting keeps TextMargin free on all four sides, so auto size does too.
    r.right += 2 * textMargin_;
    r.bottom += 2 * textMargin_;
    add(FrameWidth(borderInner_, bevelWidth_));
    // Unrotated text is painted at its own place and the shadow ShadowDepth pixels to the right
    // and below, so the label grows by the full depth in both directions.
    if (rotation_ == roNone && textStyle_ == tsShadow) {
        r.right += shadowDepth_;
        r.bottom += shadowDepth_;
    }
    // At 0 and 180 degrees the text needs the same width and height as when level, so the size
    // stays as it is.
    if (rotation_ == roFlat && angle_ != 0 && angle_ != 180) {
        if (textStyle_ == tsShadow) {
            r.right += shadowDepth_ / 2;
            r.bottom += shadowDepth_ / 2;
        }
        int w = r.right - r.left, h = r.bottom - r.top;
        if (angle_ == 90 || angle_ == 270) {
            std::swap(w, h);
        } else {
            // The box around the text turned by the angle: for the second and fourth quarter the
            // text's width and height trade places before the same formula applies.
            if ((angle_ > 90 && angle_ < 180) || angle_ > 270) std::swap(w, h);
            // Only the angle within its quarter counts. A 100 by 20 box at 30 degrees gives 87 +
            // 10 = 97 wide and 50 + 17 = 67 high. At 120 degrees the sides were swapped to 20 by
            // 100 first, and the same 30 degrees gives 67 by 97.
            double d = (angle_ % 90) * kPi / 180.0;
            int nw = Round(std::cos(d) * w + std::sin(d) * h);
            int nh = Round(std::sin(d) * w + std::cos(d) * h);
            w = nw;
            h = nh;
        }
        r.right = r.left + w;
        r.bottom = r.top + h;
    }
}

// Used both for measuring in AdjustBounds and for painting in DrawFlatText, so both lay the text
// out under the same shortening rule.
unsigned TQzLabel::EllipsisFlags() const {
    switch (condenseCaption_) {
        case ccAtEnd: return gdi::DT_END_ELLIPSIS;
        case ccWithinPath: return gdi::DT_PATH_ELLIPSIS;
        default: return 0;
    }
}

ui::TAlignment TQzLabel::MirroredAlignment() const {
    const TAlignment a = GetAlignment();
    if (!UseRightToLeftAlignment()) return a;
    // Left and right trade places in a right-to-left label; centred text stays centred.
    return a == taLeftJustify ? taRightJustify : a == taRightJustify ? taLeftJustify : a;
}

void TQzLabel::AdjustBounds() {
    // While a form is being read the properties arrive one by one, so measuring waits. Without
    // auto size the bounds belong to whoever set them and are left alone.
    if ((ComponentState() & (csReading | csLoading)) || !GetAutoSize()) return;
    TRect r{0, 0, GetWidth(), GetHeight()};
    // Measuring starts from the room inside the frame, moved to the origin. The width matters for
    // word wrap: lines break at the label's present inner width, and only the height follows from
    // the text.
    TextArea(r, true);
    MoveRect(r, -r.left, -r.top);
    // A memory device context is enough to measure with, so this works before the label has a
    // window to paint on. It is deleted as soon as the size is known.
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    unsigned flags = gdi::DT_CALCRECT | gdi::DT_EXPANDTABS | (GetWordWrap() ? gdi::DT_WORDBREAK : 0u) | EllipsisFlags();
    DoDrawText(dc, r, flags);
    gdi::DeleteDC(dc);
    GrowTextRect(r);
    int left = GetLeft();
    // Right-aligned text keeps its right edge when the width changes: a label at 10 that shrinks
    // from 100 to 60 wide moves to 50, and its right edge stays at 110. The mirrored alignment is
    // used, so this also holds for a left-justified label in right-to-left mode.
    if (MirroredAlignment() == taRightJustify) left += GetWidth() - (r.right - r.left);
    SetBounds(left, GetTop(), r.right - r.left, r.bottom - r.top);
}

// ---- painting ----------------------------------------------------------------------------------------

void TQzLabel::Paint() {
    TCanvas& canvas = *Canvas();
    TColor parentColor = GetParent() ? GetParent()->GetColor() : GetColor();
    // The borders are painted first, and the rectangle they return is what is left inside them;
    // only that part is filled, so the fill does not cover the frame. Without a parent the label's
    // own colour stands in for the parent's.
    TRect r = PaintPanelBorders(canvas, TRect{0, 0, GetWidth(), GetHeight()}, borderOuter_, borderInner_, borderWidth_,
                                borderSides_, bevelWidth_, borderColor_, borderHighlight_, borderShadow_, flatColor_,
                                flatColorAdjustment_, GetColor(), parentColor, GetTransparent(), false);
    if (!GetTransparent()) {
        canvas.GetBrush()->SetStyle(bsSolid);
        canvas.GetBrush()->SetColor(GetColor());
        canvas.FillRect(r);
    }
    // A clear brush keeps the text passes from filling their background, which would wipe out the
    // shadow or edges drawn beneath. It is set back to solid at the end for whatever paints next.
    canvas.GetBrush()->SetStyle(bsClear);
    if (rotation_ == roCurve) DrawCurvedText(canvas);
    else DrawFlatText(canvas);
    canvas.GetBrush()->SetStyle(bsSolid);
}

void TQzLabel::DrawFlatText(TCanvas& canvas) {
    TRect area{0, 0, GetWidth(), GetHeight()};
    TextArea(area, true);
    area.left += textMargin_;
    area.top += textMargin_;
    area.right -= textMargin_;
    area.bottom -= textMargin_;
    // Right-to-left placement mirrors the alignment; the glyphs themselves run left to right
    // (gui-layer.md §9), the reading flag is passed on all the same.
    const TAlignment alignment = MirroredAlignment();
    unsigned flags = AlignmentFormat(alignment) | gdi::DT_EXPANDTABS;
    if (UseRightToLeftReading()) flags |= gdi::DT_RTLREADING;
    if (GetWordWrap()) flags |= gdi::DT_WORDBREAK;
    if (!GetShowAccelChar()) flags |= gdi::DT_NOPREFIX;
    flags |= EllipsisFlags();
    canvas.SetFont(GetFont());
    const std::string text = GetLabelText();
    const bool shadow = textStyle_ == tsShadow;

    if (rotation_ == roNone) {
        // The laid-out rectangle; every pass starts from it.
        TRect base = area;
        if (GetLayout() != tlTop) {
            TRect calc = base;
            canvas.DrawText(text, calc, flags | gdi::DT_CALCRECT);
            // The spare height decides the shift: text 13 high in an area of 40 leaves 27, so it
            // moves down 27 for bottom and 13 for centre. Text taller than the area gives a
            // negative value and moves up.
            int free = (base.bottom - base.top) - (calc.bottom - calc.top);
            int dy = GetLayout() == tlBottom ? free : free / 2;
            MoveRect(base, 0, dy);
        }
        // The shadow falls to the right and below. Text that sits against the right or bottom edge
        // is therefore moved back by the depth, so that the shadow ends at the edge instead of
        // being pushed past it.
        if ((flags & gdi::DT_RIGHT) && shadow) MoveRect(base, -shadowDepth_, 0);
        if (GetLayout() == tlBottom && shadow) MoveRect(base, 0, -shadowDepth_);
        auto pass = [&](TColor colour, int dx, int dy) {
            TRect r = base;
            MoveRect(r, dx, dy);
            canvas.GetFont()->SetColor(colour);
            canvas.DrawText(text, r, flags);
        };
        // A disabled label is drawn once in grey: edges, shadow and the blink or fly-by colour do
        // not apply.
        if (!GetEnabled()) {
            pass(gdi::clGrayText, 0, 0);
            return;
        }
        if (textStyle_ == tsRaised || textStyle_ == tsRecessed) {
            // The first colour goes one pixel right and down, the second one pixel left and up.
            // Raised text has its highlight at the upper left, recessed text at the lower right.
            // LightTextStyle leaves out the shadow-coloured pass in both cases and keeps the
            // highlight.
            TColor c1 = textStyle_ == tsRaised ? shadowColor_ : highlightColor_;
            TColor c2 = textStyle_ == tsRaised ? highlightColor_ : shadowColor_;
            if (textStyle_ == tsRecessed || !lightTextStyle_) pass(c1, 1, 1);
            if (textStyle_ == tsRaised || !lightTextStyle_) pass(c2, -1, -1);
        } else if (shadow) {
            pass(shadowColor_, shadowDepth_, shadowDepth_);
        }
        // The text itself comes last so that it covers the edge or shadow passes where they
        // overlap.
        pass(currentColor_, 0, 0);
        return;
    }

    // Rotated about the reference point, the label's centre.
    const int L = area.left, T = area.top, R = area.right, B = area.bottom;
    // From here on the text is one unwrapped line placed by hand: the format flags gathered above
    // and the Layout property play no part in this branch.
    int x = GetWidth() / 2, y = GetHeight() / 2;
    // The direction at right angles to the text, along which the baseline is moved a quarter of
    // the text height so the glyphs sit around the centre and not on top of it. With a height of
    // 16 the move is 4: at 90 degrees x grows by 4, at 270 it shrinks by 4, and at 45 both x and y
    // grow by 3.
    const double a = angle_ * kPi / 180.0 + kPi / 2.0;
    const double q = canvas.TextHeight("Pp") / 4.0;
    const int e = shadow ? shadowDepth_ / 2 : 0;
    const int W = canvas.TextWidth(text) + e;
    const int H = canvas.TextHeight("Pp") + e;
    unsigned align = gdi::TA_TOP | gdi::TA_LEFT;
    const bool centred = alignment == taCenter, right = alignment == taRightJustify;
    switch (angle_) {
        case 0:
            if (centred) align = gdi::TA_CENTER;
            else if (right) x = R - W - e;
            else x = L + e;
            y -= H / 2;
            break;
        case 90:
            x -= Round(std::cos(a) * q);
            // The text runs upwards, so its start is at the bottom: left alignment begins at the
            // lower edge and right alignment lets the text end at the top. Centred text 40 long
            // with B at 100 starts at 70 and ends near 30.
            y = centred ? B - (B - W) / 2 : right ? T + W + e : B - e;
            align = gdi::TA_BASELINE;
            break;
        case 180:
            // Upside down the text runs from right to left, so x is its right-hand start, and left
            // and right alignment are measured from the opposite edges compared with angle 0.
            x = centred ? R - (R - W) / 2 : right ? L + W : R - e;
            y -= H / 4;
            align = gdi::TA_BASELINE;
            break;
        case 270:
            x -= Round(std::cos(a) * q);
            y = centred ? (B - W) / 2 : right ? B - W - e : T + e;
            align = gdi::TA_BASELINE;
            break;
        // At other angles the alignment is not used: the text is centred on the label's middle and
        // only the baseline correction moves it.
        default:
            x -= Round(std::cos(a) * q);
            y += Round(std::sin(a) * q);
            align = gdi::TA_CENTER | gdi::TA_BASELINE;
            break;
    }
    gdi::HDC dc = canvas.GetHandle();
    gdi::HFONT rotated = CreateRotatedFont(*GetFont(), angle_);
    // The rotated font and the settings below go straight into the device context, so the previous
    // values are kept and put back after the passes.
    gdi::HGDIOBJ oldFont = gdi::SelectObject(dc, rotated);
    unsigned oldAlign = gdi::SetTextAlign(dc, align);
    int oldMode = gdi::SetBkMode(dc, gdi::TRANSPARENT);
    auto pass = [&](TColor colour, int dx, int dy) {
        // The clipping rectangle moves together with the text, so a shifted shadow or edge pass is
        // cut off at the same place in the text as the main one.
        TRect r = area;
        MoveRect(r, dx, dy);
        gdi::SetTextColor(dc, gdi::ColorToRGB(colour));
        gdi::ExtTextOut(dc, x + dx, y + dy, gdi::ETO_CLIPPED, &r, text);
    };
    if (!GetEnabled()) {
        pass(gdi::clGrayText, 0, 0);
    } else {
        if (textStyle_ == tsRaised || textStyle_ == tsRecessed) {
            TColor c1 = textStyle_ == tsRaised ? shadowColor_ : highlightColor_;
            TColor c2 = textStyle_ == tsRaised ? highlightColor_ : shadowColor_;
            if (textStyle_ == tsRecessed || !lightTextStyle_) pass(c1, 1, 1);
            if (textStyle_ == tsRaised || !lightTextStyle_) pass(c2, -1, -1);
        } else if (shadow) {
            // The depth is split around the reference point: with a depth of 4 the shadow goes 2
            // pixels right and down and the text 2 left and up, so the pair stays centred on it.
            pass(shadowColor_, e, e);
        }
        pass(currentColor_, shadow ? -e : 0, shadow ? -e : 0);
    }
    gdi::SetBkMode(dc, oldMode);
    gdi::SetTextAlign(dc, oldAlign);
    // The old font goes back in before the rotated one is deleted, because GDI does not free an
    // object that is still selected. The Refresh after it makes the canvas select its own objects
    // anew, since the context was changed behind its back.
    gdi::SelectObject(dc, oldFont);
    gdi::DeleteObject(rotated);
    canvas.Refresh();
}

// Places the characters one at a time on an ellipse, each with a font turned to its position.
// First the centre is chosen from CenterPoint, then the radii that fit it, then the angle walks
// along the curve from the Angle property.
void TQzLabel::DrawCurvedText(TCanvas& canvas) {
    const int b = borderWidth_, d = 2 * b;
    const int w = GetWidth(), h = GetHeight();
    int cx = w / 2, cy = h / 2, rx = w / 2 - d, ry = h / 2 - d;
    switch (centerPoint_) {
        case cpUpperLeft: cx = b; cy = b; break;
        case cpUpperCenter: cx = w / 2; cy = b; break;
        case cpUpperRight: cx = w - b; cy = b; break;
        case cpLeftCenter: cx = b; cy = h / 2; break;
        case cpCenter: break;
        case cpRightCenter: cx = w - b; cy = h / 2; break;
        case cpLowerLeft: cx = b; cy = h - b; break;
        case cpLowerCenter: cx = w / 2; cy = h - b; break;
        case cpLowerRight: cx = w - b; cy = h - b; break;
    }
    // Along a direction where the centre lies in the middle the radius is half the label's size;
    // where the centre lies on an edge it is the full size. For 200 by 100 without a border,
    // cpCenter gives radii 100 and 50, cpUpperCenter 100 and 100, and a corner 200 and 100.
    switch (centerPoint_) {
        case cpUpperCenter:
        case cpLowerCenter: rx = w / 2 - d; ry = h - d; break;
        case cpLeftCenter:
        case cpRightCenter: rx = w - d; ry = h / 2 - d; break;
        case cpCenter: break;
        default: rx = w - d; ry = h - d; break;
    }
    canvas.SetFont(GetFont());
    double r = angle_ * kPi / 180.0;
    gdi::HDC dc = canvas.GetHandle();
    unsigned oldAlign = gdi::SetTextAlign(dc, gdi::TA_CENTER | gdi::TA_BASELINE);
    int oldMode = gdi::SetBkMode(dc, gdi::TRANSPARENT);
    gdi::LOGFONT lf = GetFont()->LogFont();
    // The step is the same for narrow and wide characters. With a "w" 9 pixels wide the advance is
    // 11, which at a horizontal radius of 100 turns each character by 0.11 radians, about 6
    // degrees. A zero radius leaves the angle unchanged instead of dividing by it.
    const int advance = canvas.TextWidth("w") + 2;
    const int lineHeight = canvas.TextHeight("Yy");
    // The loop goes by code point, so a letter of several UTF-8 bytes is drawn whole.
    for (char32_t ch : plat::Utf8ToUtf32(GetLabelText())) {
        const std::string s = plat::Utf32ToUtf8(std::u32string(1, ch));
        // Angle 0 is the top of the ellipse and 90 its left end, so text starting at 90 degrees
        // climbs over the top to the right. The line height is taken off the radius to leave room
        // for the glyphs, which stand outwards from the baseline.
        int x = cx - Round(std::sin(r) * (rx - lineHeight));
        int y = cy - Round(std::cos(r) * (ry - lineHeight));
        // GDI wants the escapement in tenths of a degree: a quarter turn becomes 900. The same
        // angle places the character and turns it, which keeps it upright on the curve.
        lf.lfEscapement = Round(r * 1800.0 / kPi);
        gdi::HFONT font = gdi::CreateFontIndirect(lf);
        gdi::HGDIOBJ oldFont = gdi::SelectObject(dc, font);
        auto out = [&](TColor colour, int px, int py) {
            gdi::SetTextColor(dc, gdi::ColorToRGB(colour));
            gdi::TextOut(dc, px, py, s);
        };
        if (!GetEnabled()) {
            // Disabled curved text is embossed, a highlight one pixel lower right under the shadow
            // colour, unlike the single grey pass of flat text.
            out(gdi::clBtnHighlight, x + 1, y + 1);
            out(gdi::clBtnShadow, x, y);
        } else {
            if (textStyle_ == tsRaised || textStyle_ == tsRecessed) {
                TColor c1 = textStyle_ == tsRaised ? shadowColor_ : highlightColor_;
                TColor c2 = textStyle_ == tsRaised ? highlightColor_ : shadowColor_;
                if (textStyle_ == tsRecessed || !lightTextStyle_) out(c1, x + 1, y + 1);
                if (textStyle_ == tsRaised || !lightTextStyle_) out(c2, x - 1, y - 1);
            } else if (textStyle_ == tsShadow) {
                out(shadowColor_, x + shadowDepth_, y + shadowDepth_);
            }
            out(currentColor_, x, y);
        }
        gdi::SelectObject(dc, oldFont);
        gdi::DeleteObject(font);
        // Every character advances by the width of "w" and two pixels, clockwise.
        if (rx != 0) r -= static_cast<double>(advance) / rx;
    }
    gdi::SetBkMode(dc, oldMode);
    gdi::SetTextAlign(dc, oldAlign);
    canvas.Refresh();
}

// ---- TQzURLLabel -------------------------------------------------------------------------------------

TQzURLLabel::TQzURLLabel(TComponent* owner) : TQzLabel(owner) {
    // The link hand: the host's pointing hand stands for the program's cursor resource.
    Screen().SetCursors(crQzHandPoint, crHandPoint);
    SetCursor(crQzHandPoint);
    SetTextStyle(tsNormal);
    // The link look is set on the font itself, and KeepAsDefaults follows once colour and
    // underline are both in place, so it sees the finished font.
    GetFont()->SetColor(gdi::clHighlight);
    GetFont()->SetStyle(TFontStyles{fsUnderline});
    GetFont()->KeepAsDefaults();
}

void TQzURLLabel::Describe(ClassBuilder<TQzURLLabel>& c) {
    c.Property("URL", &TQzURLLabel::GetURL, &TQzURLLabel::SetURL);
    c.Property("UnvisitedColor", &TQzURLLabel::GetUnvisitedColor, &TQzURLLabel::SetUnvisitedColor)
        .Color()
        .Default(gdi::clHighlight);
    c.Property("Visited", &TQzURLLabel::GetVisited, &TQzURLLabel::SetVisited).Default(false);
    c.Property("VisitedColor", &TQzURLLabel::GetVisitedColor, &TQzURLLabel::SetVisitedColor)
        .Color()
        .Default(gdi::clPurple);
    // Published again so that the hand is the default of this class rather than the cursor of an
    // ordinary label.
    c.Property("Cursor", &TQzURLLabel::GetCursor, &TQzURLLabel::SetCursor).Cursor().Default(crQzHandPoint);
}

void TQzURLLabel::SetFontColorFromVisited() {
    // The colour is set through the font, and CMFontChangedLabel passes it on to the colour that
    // painting uses.
    GetFont()->SetColor(visited_ ? visitedColor_ : unvisitedColor_);
    Invalidate();
}

void TQzURLLabel::SetVisited(bool v) {
    // There is no early return for an equal value: setting Visited again puts the link colour back
    // on a font whose colour was changed in between.
    visited_ = v;
    SetFontColorFromVisited();
}

void TQzURLLabel::SetVisitedColor(TColor v) {
    visitedColor_ = v;
    SetFontColorFromVisited();
}

void TQzURLLabel::SetUnvisitedColor(TColor v) {
    unvisitedColor_ = v;
    SetFontColorFromVisited();
}

void TQzURLLabel::Click() {
    // The inherited click runs first, so a change it makes to the URL or the caption already
    // counts for the target opened below.
    TQzLabel::Click();
    // A URL that is empty or only blanks falls back to the caption, so a label whose text is the
    // address needs no URL. Trimming serves only the tests; the target is passed on as written.
    // When both are blank, the click opens nothing.
    std::string target = plat::Trim(url_).empty() ? GetCaption() : url_;
    if (plat::Trim(target).empty()) return;
    if (plat::Shell().Open(target)) {
        SetVisited(true);
        return;
    }
    // A web page may still open through the desktop's "open with" chooser when it has one; otherwise,
    // and for any other failure, the user is told: a click that does nothing looks like a dead link.
    std::string ext;
    // The text from the last dot on, in upper case: "page.htm" gives ".HTM" and matches,
    // "page.html" gives ".HTML" and does not. A target without a dot leaves it empty and goes on
    // to the message.
    if (auto dot = target.find_last_of('.'); dot != std::string::npos) ext = plat::UpperCase(target.substr(dot));
    // Opening through the chooser ends the click without setting Visited; only a successful direct
    // open changes the link's colour.
    if (ext == ".HTM" && plat::Shell().OpenWith("*.htm")) return;
    // In the language the program set for the platform's own boxes, as the box's title and buttons are.
    const bool russian = plat::CurrentUiLanguage() == plat::UiLanguage::Russian;
    plat::ShowMessage(russian ? "Не удаётся открыть \"" + target + "\": не найдена программа, которая его открывает."
                              : "Cannot open \"" + target + "\": no program to open it was found.",
                      plat::UiText("Error"), plat::MsgIcon::Error);
}

void RegisterLabelClasses() {
    RegisterClass<TQzLabel>();
    RegisterClass<TQzURLLabel>();
}

}  // namespace kit
