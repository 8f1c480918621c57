// The toolbar (see toolbar.h): layout through the control list, chevron management, alignment style,
// text-option presets and the pushes to the tool buttons.
#include "kit/toolbar/toolbar.h"

#include <algorithm>

#include "kit/graphics/colors.h"
#include "kit/graphics/frames.h"
#include "kit/panels/groupbox.h"
#include "kit/services/themes.h"
#include "kit/toolbar/tool_button.h"
#include "platform/base/text.h"
#include "platform/ui/controls/forms.h"
#include "platform/win/messages.h"

namespace kit {

using namespace ui;
using namespace ui::win;

namespace {
bool RightToLeft(const TControl& c) { return c.GetBiDiMode() == bdRightToLeft; }
enum : int { RP_BACKGROUND = 6 };
}  // namespace

TQzToolbar::TQzToolbar(TComponent* owner) : TQzCustomPanel(owner) {
    // The frame's fields are set directly: the writers would turn AutoStyle off.
    TQzCustomPanel::SetBorderInner(fsNone);
    // Outer groove, no inner frame and the top side are what ApplyAlignStyle gives an alTop bar
    // with a divider. IsAutoStyleStored compares against the same three values, so they must be
    // changed together.
    TQzCustomPanel::SetBorderOuter(fsGroove);
    TQzCustomPanel::SetBorderSides(TSides{sdTop});
    SetBorderWidth(0);
    SetAlign(alTop);
    // The same 32 by 32 that Describe declares as the default; a form leaves out values equal to
    // the default, so the two must agree.
    SetBounds(GetLeft(), GetTop(), 32, 32);
    SetShowDockClientCaptions(false);
    SetFullRepaint(false);
    controls_ = std::make_unique<TQzToolbarControlList>(this);
    background_ = std::make_unique<TBitmap>();
    background_->OnChange = TNotifyEvent::Of(this, &TQzToolbar::BackgroundChanged);
    imageChangeLink_ = std::make_unique<TChangeLink>();
    imageChangeLink_->OnChange = TNotifyEvent::Of(this, &TQzToolbar::ImagesChanged);
    customizeCaptions_ = std::make_unique<TQzCustomizeCaptions>();
}

TQzToolbar::~TQzToolbar() {
    // The image list may outlive the toolbar and would keep a pointer to the link that is about to
    // be freed.
    if (images_) images_->UnRegisterChanges(imageChangeLink_.get());
}

void TQzToolbar::Describe(ClassBuilder<TQzToolbar>& c) {
    c.Property("Align", &TQzToolbar::GetToolbarAlign, &TQzToolbar::SetToolbarAlign).Enum(
         {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"}).Default(alTop);
    c.Property("AutoResize", &TQzToolbar::GetAutoResize, &TQzToolbar::SetAutoResize).Default(true);
    // There is no fixed default to compare with; IsAutoStyleStored alone decides whether the value
    // is written.
    c.Property("AutoStyle", &TQzToolbar::GetAutoStyle, &TQzToolbar::SetAutoStyle)
        .NoDefault()
        .Stored(&TQzToolbar::IsAutoStyleStored);
    c.Property("Background", &TQzToolbar::GetBackground, &TQzToolbar::SetBackground);
    c.Property("BiDiMode", &TQzToolbar::GetToolbarBiDiMode, &TQzToolbar::SetToolbarBiDiMode)
        .Enum({"bdLeftToRight", "bdRightToLeft", "bdRightToLeftNoAlign", "bdRightToLeftReadingOnly"})
        .Stored(&TControl::IsBiDiModeStored);
    c.Property("ButtonHeight", &TQzToolbar::GetButtonHeight, &TQzToolbar::SetButtonHeight).Default(25);
    c.Property("ButtonWidth", &TQzToolbar::GetButtonWidth, &TQzToolbar::SetButtonWidth).Default(25);
    c.Property("ButtonLayout", &TQzToolbar::GetButtonLayout, &TQzToolbar::SetButtonLayout)
        .Enum(kButtonLayoutNames)
        .Default(blGlyphLeft);
    c.Property("CustomizeCaptions", &TQzToolbar::GetCustomizeCaptions, &TQzToolbar::SetCustomizeCaptions);
    c.Property("Images", &TQzToolbar::GetImages, &TQzToolbar::SetImages);
    c.Property("RegIniFile", &TQzToolbar::GetRegIniFile, &TQzToolbar::SetRegIniFile);
    c.Property("Margin", &TQzToolbar::GetMargin, &TQzToolbar::SetMargin).Default(4);
    c.Property("TopMargin", &TQzToolbar::GetTopMargin, &TQzToolbar::SetTopMargin).Default(2);
    c.Property("Orientation", &TQzToolbar::GetOrientation, &TQzToolbar::SetOrientation)
        .Enum(kOrientationNames)
        .Default(orHorizontal);
    c.Property("RowHeight", &TQzToolbar::GetRowHeight, &TQzToolbar::SetRowHeight).Default(25);
    c.Property("ShowButtonCaptions", &TQzToolbar::GetShowButtonCaptions, &TQzToolbar::SetShowButtonCaptions)
        .Default(false);
    c.Property("ShowDivider", &TQzToolbar::GetShowDivider, &TQzToolbar::SetShowDivider).Default(true);
    c.Property("TextOptions", &TQzToolbar::GetTextOptions, &TQzToolbar::SetTextOptions)
        .Enum(kToolbarTextOptionsNames)
        .Default(ttoNoTextLabels);
    c.Property("WrapControls", &TQzToolbar::GetWrapControls, &TQzToolbar::SetWrapControls).Default(true);
    c.Property("Height", &TControl::GetHeight, &TControl::SetHeight).Default(32);
    c.Property("Width", &TControl::GetWidth, &TControl::SetWidth).Default(32);
    c.Property("FullRepaint", &TCustomPanel::GetFullRepaint, &TCustomPanel::SetFullRepaint).Default(false);
    c.Property("ShowDockClientCaptions", &TQzCustomPanel::GetShowDockClientCaptions,
               &TQzCustomPanel::SetShowDockClientCaptions)
        .Default(false);
    // The frame is always written: the constructed values differ from the panel's declared defaults.
    c.Property("BorderInner", &TQzCustomPanel::GetBorderInner, &TQzToolbar::SetBorderInner)
        .Enum(kFrameStyleExNames)
        .NoDefault();
    c.Property("BorderOuter", &TQzCustomPanel::GetBorderOuter, &TQzToolbar::SetBorderOuter)
        .Enum(kFrameStyleExNames)
        .NoDefault();
    c.Property("BorderSides", &TQzCustomPanel::GetBorderSides, &TQzToolbar::SetBorderSides)
        .Enum(kSideNames)
        .NoDefault();
    // Goes straight to the panel's writer, so unlike the three frame properties above it does not
    // turn AutoStyle off.
    c.Property("BorderWidth", &TCustomPanel::GetBorderWidth, &TCustomPanel::SetBorderWidth).NoDefault();
    // This writer and the one for VisualStyle are the toolbar's own because a change must also be
    // passed on to the buttons.
    c.Property("GradientColorStyle", &TQzCustomPanel::GetGradientColorStyle, &TQzToolbar::SetGradientColorStyle)
        .Enum(kGradientColorStyleNames)
        .Default(gcsSystem);
    c.Property("VisualStyle", &TQzCustomPanel::GetVisualStyle, &TQzToolbar::SetVisualStyle)
        .Enum(kVisualStyleNames)
        .Default(vsWinXP);
    c.Event("OnVisibleChanged", &TQzToolbar::OnVisibleChanged);
    c.Message(CM_VISIBLECHANGED, &TQzToolbar::CMVisibleChanged);
    c.Message(CM_CONTROLCHANGE, &TQzToolbar::CMControlChange);
}

// ---- streaming ----------------------------------------------------------------------------------------

void TQzToolbar::DefineProperties(TFiler& filer) {
    TQzCustomPanel::DefineProperties(filer);
    // Writes the order of the controls as a block of its own, left out when the list is empty.
    // What is read back is tied to real controls later, in Loaded.
    filer.DefineProperty(
        "ToolbarControls", [this](TReader& r) { controls_->ReadControls(r); },
        [this](TWriter& w) { controls_->WriteControls(w); }, controls_->Count() > 0);
}

void TQzToolbar::Loaded() {
    TQzCustomPanel::Loaded();
    // The names can be resolved only now, when the owner's components exist. This must come before
    // PositionControls, which works on the control pointers, and placement was held back by
    // AlignControls during loading.
    if (Owner()) controls_->ResolveNames(Owner());
    PositionControls();
    // Applied at the end of loading because SetAutoStyle does nothing to the frame while the form
    // is being read.
    if (autoStyle_) ApplyAlignStyle(GetAlign());
}

void TQzToolbar::Notification(TComponent* component, TOperation operation) {
    TQzCustomPanel::Notification(component, operation);
    if (operation != opRemove) return;
    // Compared by identity: a control is told of late in its destruction, when it is a control no more.
    if (cutLast_ && static_cast<TComponent*>(cutLast_->control) == component) cutLast_.reset();
    // A layout pass follows only if the component really was in the list. It is skipped while the
    // toolbar itself is being destroyed.
    if (!(ComponentState() & csDestroying) && component != this && controls_->RemoveComponent(component) >= 0)
        PositionControls();
    // These pointers belong to other components and must be dropped now, or later painting and
    // writers would use freed objects.
    if (component == images_) SetImages(nullptr);
    if (component == regIniFile_) regIniFile_ = nullptr;
    if (component == chevron_) chevron_ = nullptr;
}

// ---- layout -------------------------------------------------------------------------------------------

void TQzToolbar::CMControlChange(TMessage& m) {
    // A control inserted into the toolbar is aligned as one (appended to the list and placed).
    if (m.LParam == 0) return;
    // A nonzero LParam means insertion. The rectangle is there just to satisfy the signature;
    // AlignControls does not read it.
    TRect r = GetClientRect();
    AlignControls(reinterpret_cast<TControl*>(m.WParam), r);
}

// Replaces the usual alignment of child controls with the toolbar's own list and layout. During
// loading the list is left alone, because its order comes from the form and is resolved in Loaded.
void TQzToolbar::AlignControls(TControl* control, TRect&) {
    if (!(ComponentState() & csLoading)) {
        // The chevron is a child too but must stay out of the list: it is docked by
        // UpdateChevronBounds and would otherwise be laid out as a button.
        if (control && control->GetParent() == this && control != chevron_) controls_->AddControl(control);
        PositionControls();
    }
    UpdateChevronBounds();
}

// Runs in three steps: collect the state of the bar and its controls, let LayoutToolbar work out
// the places, then apply chevron, bounds and new size in that order.
void TQzToolbar::PositionControls() {
    // Placing a control or resizing the toolbar realigns it again; the pass in progress finishes the work.
    if (positioning_) return;
    // The destructor clears the flag on every way out; left set, it would stop all later layout.
    struct Guard {
        bool& flag;
        explicit Guard(bool& f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
    } guard(positioning_);

    ToolbarLayoutInput in;
    in.orientation = orientation_;
    in.width = GetWidth();
    in.height = GetHeight();
    in.margin = margin_;
    in.topMargin = topMargin_;
    in.rowHeight = rowHeight_;
    in.wrapControls = wrapControls_;
    in.autoResize = autoResize_;
    in.align = GetAlign();
    for (int i = 0; i < controls_->Count(); ++i) {
        TControl* c = controls_->Items(i)->Control;
        ToolbarLayoutItem item;
        // A null or dying control is reported as absent but still gets an item, so the indexes of
        // the list, the input and the result stay the same.
        item.hasControl = c != nullptr && !(c->ComponentState() & csDestroying);
        if (c) {
            // At design time hidden controls count as visible, so they keep a place where they can
            // be selected.
            item.visible = c->GetVisible() || (ComponentState() & csDesigning);
            item.rightToLeft = RightToLeft(*c);
            item.left = c->GetLeft();
            item.top = c->GetTop();
            item.width = c->GetWidth();
            item.height = c->GetHeight();
            // The chevron test reads the last control where the layout put it; a control cut off behind
            // the chevron stands past the edge instead, and read from there it would keep the chevron
            // after the bar has grown wide enough.
            if (cutLast_ && cutLast_->control == c && c->GetLeft() == cutLast_->cutLeft && c->GetTop() == cutLast_->top)
                item.left = cutLast_->laidLeft;
        }
        // Outside the test for a null control on purpose: exactly one item per list entry, as
        // out.bounds is read with the list's index.
        in.items.push_back(item);
    }
    // The record serves one pass. It has been used above and is made again below if the last
    // control is cut off once more.
    cutLast_.reset();
    const ToolbarLayoutResult out = LayoutToolbar(in);
    // No value means the chevron stays as it is. This must come before chevronCuts, which reads
    // the showChevron_ set here.
    if (out.showChevron) SetShowChevron(*out.showChevron);
    // Behind a shown chevron a control is either whole or not shown at all: one that would reach under
    // the chevron is placed past the toolbar's right edge, where nothing of it is drawn and the
    // chevron's popup offers it.
    const bool chevronCuts = showChevron_ && orientation_ == orHorizontal && !wrapControls_;
    const int visibleRight = GetWidth() - kChevronWidth;
    for (int i = 0; i < controls_->Count(); ++i) {
        // An entry without bounds was given no place by the layout, and its control is not
        // touched.
        if (!out.bounds[static_cast<std::size_t>(i)]) continue;
        TRect b = *out.bounds[static_cast<std::size_t>(i)];
        TControl* c = controls_->Items(i)->Control;
        // In a bar 200 wide, a 25-pixel button laid out at 190 would reach under the chevron and
        // goes to 200..225 instead. One laid out at 200 or beyond is already out of sight and
        // keeps its place.
        if (chevronCuts && b.right > visibleRight && b.left < GetWidth()) {
            // Only the last control is remembered, as the chevron test reads no other. This must
            // happen before b is overwritten, since b.left is still the place the layout chose.
            if (i + 1 == controls_->Count()) cutLast_ = CutControl{c, GetWidth(), b.top, b.left};
            b = {GetWidth(), b.top, GetWidth() + b.Width(), b.bottom};
        }
        c->SetBounds(b.left, b.top, b.Width(), b.Height());
    }
    // A direction in which the layout asks for no change keeps its present size.
    const int w = out.newWidth.value_or(GetWidth());
    const int h = out.newHeight.value_or(GetHeight());
    // Only a real change is told to the parent: its WM_SIZE realigns the toolbar, which lays out again.
    if (w != GetWidth() || h != GetHeight()) {
        Invalidate();
        // Any realign this causes returns at once, because the guard is still set.
        SetBounds(GetLeft(), GetTop(), w, h);
        NotifyParentResize();
    }
}

// Tells the parent that the toolbar's size has changed, by way of a WM_SIZE carrying the parent's
// own unchanged size.
void TQzToolbar::NotifyParentResize() {
    TWinControl* parent = GetParent();
    if (!parent || !parent->GetVisible()) return;
    // WM_SIZE carries the window state in its first parameter. A maximized form has to be told so
    // again, or it would take the message for a restore.
    WPARAM kind = SIZE_RESTORED;
    if (auto* form = dynamic_cast<TCustomForm*>(parent)) {
        if (form->GetWindowState() == wsMaximized) kind = SIZE_MAXIMIZED;
        else if (form->GetWindowState() == wsMinimized) kind = SIZE_MINIMIZED;
    }
    // Posted, not sent, so the parent handles it after the present layout pass is over and the
    // guard is released.
    PostMessage(parent->Handle(), WM_SIZE, kind, MAKELPARAM(parent->GetWidth(), parent->GetHeight()));
}

// ---- the chevron --------------------------------------------------------------------------------------

void TQzToolbar::SetShowChevron(bool v) {
    if (showChevron_ == v) return;
    showChevron_ = v;
    // The chevron is made at the first change, so a bar that never overflows has none. Other
    // methods must therefore test chevron_ for null.
    if (!chevron_) {
        chevron_ = NewComponent<TQzToolbarPopupButton>(this);
        chevron_->SetControlStyle(chevron_->ControlStyle() | TControlStyle{csNoDesignVisible});
        // The colour is taken from the panel once, when the button is made.
        chevron_->SetFrameColor(ShiftLightness(GetFlatColor(), GetFlatColorAdjustment()));
        chevron_->SetParent(this);
    }
    chevron_->SetVisible(v);
    // The realign a newly visible control causes places it; without a window there is none.
    UpdateChevronBounds();
    Invalidate();
}

// Docks the chevron at the right edge over the full height. Called on every realign, so it follows
// the width; a wrapping or vertical bar has no use for it and is left out.
void TQzToolbar::UpdateChevronBounds() {
    if (ComponentState() & (csLoading | csReading)) return;
    if (!showChevron_ || wrapControls_ || orientation_ == orVertical || !chevron_) return;
    chevron_->SetBounds(GetWidth() - kChevronWidth, 0, kChevronWidth, GetHeight());
    chevron_->SetVisible(true);
}

TPoint TQzToolbar::GetInvalidationMargin() {
    // The same conditions under which the chevron is docked at the right edge; in other cases the
    // panel's margin applies.
    if (orientation_ == orHorizontal && !wrapControls_ && showChevron_) return {15, 1};
    return TQzCustomPanel::GetInvalidationMargin();
}

// ---- alignment style ----------------------------------------------------------------------------------

void TQzToolbar::ApplyAlignStyle(TAlign align) {
    // The panel's writers are named explicitly: the toolbar's own would clear autoStyle_, the very
    // setting being carried out.
    TQzCustomPanel::SetBorderInner(fsNone);
    TQzCustomPanel::SetBorderOuter(showDivider_ ? fsGroove : fsNone);
    TSides sides{sdTop};
    if (align == alLeft) sides = TSides{sdLeft};
    else if (align == alRight) sides = TSides{sdRight};
    else if (align == alBottom) sides = TSides{sdBottom};
    TQzCustomPanel::SetBorderSides(sides);
    Invalidate();
}

// An alBottom bar with AutoStyle on has its divider at the bottom, which differs from the
// constructed top side, so True is written for it.
bool TQzToolbar::IsAutoStyleStored() const {
    // True is written too when the frame is not the constructed one: the frame is read first, and its
    // writers turn AutoStyle off on every value that differs from what the reader has at that moment.
    return !autoStyle_ || GetBorderInner() != fsNone || GetBorderOuter() != fsGroove ||
           !(GetBorderSides() == TSides{sdTop});
}

void TQzToolbar::SetAutoStyle(bool v) {
    if (autoStyle_ == v) return;
    autoStyle_ = v;
    // Turning the style off leaves the frame as it stands. While loading, the work is left to
    // Loaded, when the alignment is known.
    if (v && !(ComponentState() & csLoading)) ApplyAlignStyle(GetAlign());
}

void TQzToolbar::SetToolbarAlign(TAlign v) {
    if (autoStyle_) ApplyAlignStyle(v);
    SetAlign(v);
    // The thickness goes back to 32, from where automatic sizing takes over: the width for a bar
    // at the left or right, the height for the rest.
    if (autoResize_) {
        if (v == alLeft || v == alRight) SetWidth(32);
        else SetHeight(32);
    }
}

// A frame set by hand turns AutoStyle off, so that a later change of alignment does not overwrite
// it. Writing the value already in place changes nothing and keeps AutoStyle on; the two writers
// below follow the same rule.
void TQzToolbar::SetBorderInner(TFrameStyleEx v) {
    if (v == GetBorderInner()) return;
    TQzCustomPanel::SetBorderInner(v);
    autoStyle_ = false;
}
void TQzToolbar::SetBorderOuter(TFrameStyleEx v) {
    if (v == GetBorderOuter()) return;
    TQzCustomPanel::SetBorderOuter(v);
    autoStyle_ = false;
}
void TQzToolbar::SetBorderSides(TSides v) {
    if (v == GetBorderSides()) return;
    TQzCustomPanel::SetBorderSides(v);
    autoStyle_ = false;
}

void TQzToolbar::SetShowDivider(bool v) {
    if (showDivider_ == v) return;
    showDivider_ = v;
    // Uses the panel's writer, so switching the divider keeps AutoStyle on. The outer frame
    // changes even when AutoStyle is off.
    TQzCustomPanel::SetBorderOuter(v ? fsGroove : fsNone);
    Invalidate();
}

// ---- button styles ------------------------------------------------------------------------------------

void TQzToolbar::ButtonStyleChanged(std::uint32_t msg) {
    NotifyControls(msg);
    if (!updatingTextOptions_) textOptions_ = ttoCustom;
}

void TQzToolbar::SetShowButtonCaptions(bool v) {
    if (showButtonCaptions_ == v) return;
    // The field is written before the message goes out: the message carries no value, so a button
    // can learn the new one only from the toolbar. The next three writers keep the same order.
    showButtonCaptions_ = v;
    ButtonStyleChanged(CM_TOOLBARSHOWCAPTIONCHANGED);
}
void TQzToolbar::SetButtonLayout(TButtonLayout v) {
    if (buttonLayout_ == v) return;
    buttonLayout_ = v;
    ButtonStyleChanged(CM_TOOLBARBUTTONLAYOUTCHANGED);
}
void TQzToolbar::SetButtonWidth(int v) {
    if (buttonWidth_ == v) return;
    buttonWidth_ = v;
    ButtonStyleChanged(CM_TOOLBARBUTTONSIZECHANGED);
}
void TQzToolbar::SetButtonHeight(int v) {
    if (buttonHeight_ == v) return;
    buttonHeight_ = v;
    ButtonStyleChanged(CM_TOOLBARBUTTONSIZECHANGED);
}

void TQzToolbar::SetButtonSizes(int width, int height, bool showCaptions) {
    SetShowButtonCaptions(showCaptions);
    SetButtonWidth(width);
    SetButtonHeight(height);
    // A row is as thick as a button across the bar: for buttons of 60 by 25 that is 25 in a
    // horizontal bar and 60 in a vertical one.
    SetRowHeight(orientation_ == orVertical ? width : height);
}

void TQzToolbar::SetTextOptions(TQzToolbarTextOptions v) {
    if (textOptions_ == v) return;
    // Holds updatingTextOptions_ for the whole method, so the writers called below do not turn the
    // option just chosen into ttoCustom.
    struct Updating {
        bool& flag;
        explicit Updating(bool& f) : flag(f) { flag = true; }
        ~Updating() { flag = false; }
    } updating(updatingTextOptions_);
    textOptions_ = v;
    struct Preset {
        TButtonLayout layout;
        int width, height;
        bool captions;
        int rowHorizontal, rowVertical;
    };
    // Indexed by the option's value, so the rows must stay in the order of the enumeration. The
    // second one, for instance, gives 60 by 40 buttons with the image on top and a caption, in
    // rows of 40, or 60 when vertical.
    static const Preset presets[] = {
        {blGlyphLeft, 25, 25, false, 25, 25},
        {blGlyphTop, 60, 40, true, 40, 60},
        {blGlyphLeft, 60, 25, true, 25, 60},
    };
    // Custom has no row in the table; it keeps the present sizes and must return before the table
    // is indexed.
    if (v == ttoCustom) return;
    const Preset& p = presets[v];
    SetButtonLayout(p.layout);
    SetButtonSizes(p.width, p.height, p.captions);
    SetRowHeight(orientation_ == orVertical ? p.rowVertical : p.rowHorizontal);
}

void TQzToolbar::SetVisualStyle(TQzVisualStyle v) {
    if (v == GetVisualStyle()) return;
    TQzCustomPanel::SetVisualStyle(v);
    // Goes out through NotifyControls directly, as the style is no part of the text presets and
    // must not make them custom.
    NotifyControls(CM_TOOLBARVISUALSTYLECHANGED);
}
void TQzToolbar::SetGradientColorStyle(TQzGradientColorStyle v) {
    if (v == GetGradientColorStyle()) return;
    TQzCustomPanel::SetGradientColorStyle(v);
    // Shares the message of the visual style, so one handler in the button serves both changes.
    NotifyControls(CM_TOOLBARVISUALSTYLECHANGED);
}

// ---- other writers ------------------------------------------------------------------------------------

void TQzToolbar::SetMargin(int v) {
    if (margin_ == v) return;
    margin_ = v;
    PositionControls();
}
void TQzToolbar::SetTopMargin(int v) {
    if (topMargin_ == v) return;
    topMargin_ = v;
    PositionControls();
}
void TQzToolbar::SetRowHeight(int v) {
    if (rowHeight_ == v) return;
    rowHeight_ = v;
    PositionControls();
}
void TQzToolbar::SetWrapControls(bool v) {
    if (wrapControls_ == v) return;
    wrapControls_ = v;
    // May also show or hide the chevron, because the layout decides on it from this setting.
    PositionControls();
}

void TQzToolbar::SetOrientation(TOrientation v) {
    if (orientation_ == v) return;
    orientation_ = v;
    // Spacers are turned before the layout runs, since it reads the size each control has at that
    // moment.
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* spacer = dynamic_cast<TQzSpacer*>(Controls(i))) spacer->SetOrientation(v);
    PositionControls();
}

void TQzToolbar::SetToolbarBiDiMode(TBiDiMode v) {
    if (v == GetBiDiMode()) return;
    SetBiDiMode(v);
    PositionControls();
}

// Forces automatic sizing off through the reference when the parent is a page scroller or another
// toolbar, told by class name without regard to case. Without a parent the value stands.
void TQzToolbar::CheckAutoResize(bool& value) {
    if (!value || !GetParent()) return;
    const std::string& cls = GetParent()->ClassName();
    if (plat::SameText(cls, "TPageScroller") || plat::SameText(cls, "TToolbar")) value = false;
}

void TQzToolbar::SetAutoResize(bool v) {
    // Checked before the comparison: a request for true inside such a parent becomes false and, if
    // sizing is already off, ends here.
    CheckAutoResize(v);
    if (v == autoResize_) return;
    autoResize_ = v;
    PositionControls();
}

void TQzToolbar::SetParent(TWinControl* parent) {
    TQzCustomPanel::SetParent(parent);
    // Checked again after the parent is set, because the property may have been given before there
    // was a parent to judge by. The field itself is passed and may be changed.
    CheckAutoResize(autoResize_);
}

// The toolbar keeps its own bitmap object, and with it the OnChange handler set in the
// constructor.
void TQzToolbar::SetBackground(TBitmap* v) { background_->Assign(v); }

void TQzToolbar::SetRegIniFile(TQzRegIniFile* v) {
    if (regIniFile_ == v) return;
    // The old component is released from notifying before the new one is asked; Notification then
    // clears the pointer when the new one is freed.
    if (regIniFile_) regIniFile_->RemoveFreeNotification(this);
    regIniFile_ = v;
    if (v) v->FreeNotification(this);
}

void TQzToolbar::SetImages(TCustomImageList* v) {
    // The helper exchanges the list together with its change link and reports whether anything
    // changed, so setting the same list does not repaint.
    if (ui::SwapImageList(images_, v, *imageChangeLink_, *this)) Invalidate();
}

void TQzToolbar::ImagesChanged(TObject* sender) {
    if (sender == images_) Update();
}

void TQzToolbar::ChangeScale(int m, int d) {
    TQzCustomPanel::ChangeScale(m, d);
    // Scales with rounding, in 64 bits so that the product cannot overflow: 25 at 144 to 96 gives
    // (3600 + 48) / 96 = 38. A zero divisor keeps the height.
    rowHeight_ = d == 0 ? rowHeight_ : static_cast<int>((static_cast<long long>(rowHeight_) * m + d / 2) / d);
}

void TQzToolbar::CMVisibleChanged(TMessage& m) {
    // The inherited handling comes first, so OnVisibleChanged runs after the change has been dealt
    // with.
    Inherited(m);
    DoVisibleChanged();
}

void TQzToolbar::DoVisibleChanged() {
    if (OnVisibleChanged) OnVisibleChanged(this);
}

// ---- painting -----------------------------------------------------------------------------------------

void TQzToolbar::DrawCaption(TRect) {}

void TQzToolbar::Paint() {
    TCanvas& canvas = *Canvas();
    // With themes on, the rebar background is drawn and the Background bitmap is not used; tiling
    // belongs to the other branch.
    if (GetVisualStyle() == vsWinXP && Themes().ThemesEnabled()) {
        TColor fc;
        int fa;
        GetFlatColors(fc, fa);
        PaintPanelBorders(canvas, GetOuterRect(), GetBorderOuter(), GetBorderInner(), GetBorderWidth(),
                          GetBorderSides(), GetBevelWidth(), GetBorderColor(), GetBorderHighlight(),
                          GetBorderShadow(), fc, fa, GetColor(), GetParent() ? GetParent()->GetColor() : GetColor(),
                          GetTransparent(), false);
        Themes().DrawThemeBackground(canvas.GetHandle(), kThemeRebar, RP_BACKGROUND, 0, GetClientRect());
    } else {
        TQzCustomPanel::Paint();
        // An empty bitmap is left out, which also keeps the divisions below from dividing by zero.
        if (background_->GetWidth() > 0 && background_->GetHeight() > 0) {
            const TRect r = ShrinkForBorders(GetClientRect(), true);
            const int bw = background_->GetWidth(), bh = background_->GetHeight();
            const int cw = GetClientWidth(), ch = GetClientHeight();
            // Rounded up so that a partial tile fills the rest: a client width of 100 with tiles
            // of 32 needs 3 + 1 = 4 columns.
            const int cols = cw / bw + (cw % bw ? 1 : 0);
            const int rows = ch / bh + (ch % bh ? 1 : 0);
            // The clip goes back to what it was whatever the drawing does.
            const gdi::HDC dc = canvas.GetHandle();
            const int saved = gdi::SaveDC(dc);
            struct Restore {
                gdi::HDC dc;
                int saved;
                ~Restore() { gdi::RestoreDC(dc, saved); }
            } restore{dc, saved};
            // The tiles start inside the frame and may run past its far side; the clip keeps them
            // off the border.
            gdi::IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
            for (int row = 0; row < rows; ++row)
                for (int col = 0; col < cols; ++col)
                    canvas.Draw(r.left + col * bw, r.top + row * bh, background_.get());
        }
    }
    // The background may just have been painted where the chevron stands, so it is asked to draw
    // itself again.
    if (showChevron_ && chevron_) chevron_->Invalidate();
}

// Makes both classes known by name; it has to run before a form that contains them is read.
void RegisterToolbarClasses() {
    RegisterClass<TQzToolbar>();
    RegisterClass<TQzToolButton>();
}

}  // namespace kit
