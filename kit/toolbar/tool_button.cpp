// The tool button's properties, toolbar pick-up, groups, action link and mouse handling (painting is in
// tool_button_paint.cpp).
#include "kit/toolbar/tool_button.h"

#include <algorithm>

#include "platform/ui/controls/forms.h"
#include "platform/objects/filer.h"
#include "platform/win/messages.h"
#include "platform/objects/typinfo.h"

namespace kit {

using namespace ui;
using namespace ui::win;

namespace {
// Holds the state of a toolbar button and changes it in answer to the mouse, accelerator keys, a
// linked action, its group and its toolbar. Values such as size, layout and style are copied from
// the parent toolbar while the matching use flag is set, and several writers clear that flag so an
// explicit value stays. Buttons of one group keep in step through a message broadcast by their
// parent. A mouse press sets tracking_, moves adjust state_, and the release decides whether Click
// runs. Drop-down buttons leave this path to show a menu, with treatAsNormal_ and a tick count
// deciding how the next press is taken.
bool InClient(TControl& c, int x, int y) { return x >= 0 && y >= 0 && x < c.GetWidth() && y < c.GetHeight(); }
// Only bdRightToLeft itself counts; every other mode is laid out from left to right.
bool RightToLeft(const TControl& c) { return c.GetBiDiMode() == bdRightToLeft; }

// The width of a caption in a font, measured on a memory canvas.
int CaptionWidth(TFont* font, const std::string& caption) {
    // A bitmap's canvas needs no window, so a caption can be measured while the button has no
    // parent handle yet. One pixel is enough, as nothing is drawn.
    TBitmap bitmap;
    bitmap.SetSize(1, 1);
    bitmap.Canvas()->SetFont(font);
    return bitmap.Canvas()->TextWidth(caption);
}
}  // namespace

// ---- content layout -----------------------------------------------------------------------------------

ToolButtonContent LayoutToolButtonContent(const TRect& r, int w, int h, int tw, int th, bool showCaption,
                                          TButtonLayout layout, TAlignment alignment) {
    // First the image and caption are centred as one block with 4 pixels between them, then
    // alignment moves both by shift, the distance that brings the block to a 4-pixel margin.
    // Example: r is 100 by 30 from 0, the image 16 wide, the caption 40, glyph left. The image
    // starts at 20, the caption at 40 and shift is 16, so left justify gives 4 and 24, and right
    // justify gives 36 and 56, ending at 96.
    ToolButtonContent out;
    const int rw = r.right - r.left, rh = r.bottom - r.top;
    int il = 0, it = 0, cl = 0, ct = 0, shift = 0;
    if (showCaption) {
        switch (layout) {
        case blGlyphLeft:
            il = r.left + (rw - (w + 4 + tw)) / 2;
            it = r.top + (rh - h) / 2;
            cl = il + w + 4;
            ct = r.top + (rh - th) / 2;
            // Without an image the caption still starts 4 right of il, so the full il is taken off
            // to leave it at 4. With a 40-pixel caption in 100 pixels, il is 28, the caption
            // starts at 32 and moves to 4.
            shift = w > 0 ? il - 4 : il;
            break;
        case blGlyphRight: {
            // f is the spare room on each side. With the sizes above it is 20, so the image starts
            // at 64 and the caption fills 20 to 60. The caption is now the leftmost part, so shift
            // is measured from it.
            const int f = (rw - (w + 4 + tw)) / 2;
            il = r.right - w - f;
            it = r.top + (rh - h) / 2;
            cl = il - tw - 4;
            ct = r.top + (rh - th) / 2;
            shift = cl - 4;
            break;
        }
        case blGlyphTop:
            il = r.left + (rw - w) / 2;
            // Here the stacked heights are centred. In a height of 60, an image 16 high over a
            // caption 12 high needs 32, so the image starts at 14 and the caption at 34.
            it = r.top + (rh - (h + 4 + th)) / 2;
            cl = r.left + (rw - tw) / 2;
            ct = it + h + 4;
            // The wider of the two has the smaller left edge, so it is the one that stops at the
            // margin.
            shift = std::min(il, cl) - 4;
            break;
        case blGlyphBottom:
            il = r.left + (rw - w) / 2;
            // Measured up from the bottom edge: with the same heights the image starts at 30 and
            // the caption at 14.
            it = r.bottom - h - (rh - (h + 4 + th)) / 2;
            cl = r.left + (rw - tw) / 2;
            ct = it - th - 4;
            shift = std::min(il, cl) - 4;
            break;
        }
        out.image = {il, it, il + w, it + h};
        out.caption = {cl, ct, cl + tw, ct + th};
    } else {
        // Centred as CenteredBounds centres: half the spare room on each side, truncated.
        il = r.left + (rw - w) / 2;
        it = r.top + (rh - h) / 2;
        out.image = {il, it, il + w, it + h};
        out.caption = {0, 0, 0, 0};
        shift = il - 4;
    }
    int dx = 0;
    if (alignment == taLeftJustify) dx = -shift;
    else if (alignment == taRightJustify) dx = shift;
    out.image.left += dx;
    out.image.right += dx;
    // Without a caption its rectangle stays all zero instead of being moved along with the image.
    if (showCaption) {
        out.caption.left += dx;
        out.caption.right += dx;
    }
    return out;
}

// ---- construction and publishing ----------------------------------------------------------------------

TQzToolButton::TQzToolButton(TComponent* owner) : TGraphicControl(owner) {
    // With capture the button still gets moves and the release when the pointer has left it, which
    // tracking_ depends on.
    controlStyle_ = TControlStyle{csCaptureMouse};
    SetBounds(0, 0, 25, 25);
    InitColor(gdi::clBtnFace);
    SetDragMode(dmManual);
    imageChangeLink_ = std::make_unique<TChangeLink>();
    imageChangeLink_->OnChange = TNotifyEvent::Of(this, &TQzToolButton::ImageListChange);
}

TQzToolButton::~TQzToolButton() = default;

void TQzToolButton::Describe(ClassBuilder<TQzToolButton>& c) {
    c.Property("Action", &TControl::GetAction, &TControl::SetAction);
    c.Property("Caption", &TControl::GetCaption, &TControl::SetCaption);
    c.Property("AllowAllUp", &TQzToolButton::GetAllowAllUp, &TQzToolButton::SetAllowAllUp).Default(false);
    c.Property("Alignment", &TQzToolButton::GetAlignment, &TQzToolButton::SetAlignment)
        .Enum(kAlignmentNames)
        .Default(taCenter);
    c.Property("DisabledIndex", &TQzToolButton::GetDisabledIndex, &TQzToolButton::SetDisabledIndex).Default(-1);
    c.Property("GradientColorStyle", &TQzToolButton::GetGradientColorStyle, &TQzToolButton::SetGradientColorStyle)
        .Enum(kGradientColorStyleNames)
        .NoDefault()
        .Stored(&TQzToolButton::IsVisualStyleStored);
    c.Property("SelectionColorStart", &TQzToolButton::GetSelectionColorStart,
               &TQzToolButton::SetSelectionColorStart)
        .Color()
        .Default(gdi::clBtnFace);
    c.Property("SelectionColorStop", &TQzToolButton::GetSelectionColorStop, &TQzToolButton::SetSelectionColorStop)
        .Color()
        .Default(gdi::clBtnShadow);
    c.Property("SelectionFrameColor", &TQzToolButton::GetSelectionFrameColor,
               &TQzToolButton::SetSelectionFrameColor)
        .Color()
        .Default(gdi::cl3DDkShadow);
    // GroupIndex has to be set before Down, since SetDown turns true into false while the group is
    // 0.
    c.Property("GroupIndex", &TQzToolButton::GetGroupIndex, &TQzToolButton::SetGroupIndex).Default(0);
    c.Property("Down", &TQzToolButton::GetDown, &TQzToolButton::SetDown)
        .Default(false)
        .Stored(&TQzToolButton::IsDownStored);
    c.Property("DownIndex", &TQzToolButton::GetDownIndex, &TQzToolButton::SetDownIndex).Default(-1);
    c.Property("DropDownMenu", &TQzToolButton::GetDropDownMenu, &TQzToolButton::SetDropDownMenu);
    c.Property("Flat", &TQzToolButton::GetFlat, &TQzToolButton::SetFlat).Default(true);
    // Height and Width go through the button's own writers, so that a size set outside loading
    // also stops the button following the toolbar's size.
    c.Property("Height", &TQzToolButton::GetButtonHeight, &TQzToolButton::SetButtonHeight)
        .Default(25)
        .Stored(&TQzToolButton::IsHeightStored);
    c.Property("Width", &TQzToolButton::GetButtonWidth, &TQzToolButton::SetButtonWidth)
        .Default(25)
        .Stored(&TQzToolButton::IsWidthStored);
    c.Property("HotIndex", &TQzToolButton::GetHotIndex, &TQzToolButton::SetHotIndex).Default(-1);
    c.Property("ImageIndex", &TQzToolButton::GetImageIndex, &TQzToolButton::SetImageIndex)
        .Default(-1)
        .Stored(&TQzToolButton::IsImageIndexStored);
    c.Property("Images", &TQzToolButton::GetImages, &TQzToolButton::SetImages);
    c.Property("Layout", &TQzToolButton::GetLayout, &TQzToolButton::SetLayout)
        .Enum(kButtonLayoutNames)
        .Default(blGlyphLeft);
    c.Property("ShowCaption", &TQzToolButton::GetShowCaption, &TQzToolButton::SetShowCaption)
        .NoDefault()
        .Stored(&TQzToolButton::IsShowCaptionStored);
    c.Property("Transparent", &TQzToolButton::GetTransparent, &TQzToolButton::SetTransparent).Default(true);
    c.Property("UseToolbarButtonLayout", &TQzToolButton::GetUseToolbarButtonLayout,
               &TQzToolButton::SetUseToolbarButtonLayout)
        .Default(true);
    c.Property("UseToolbarButtonSize", &TQzToolButton::GetUseToolbarButtonSize,
               &TQzToolButton::SetUseToolbarButtonSize)
        .Default(true);
    c.Property("UseToolbarShowCaption", &TQzToolButton::GetUseToolbarShowCaption,
               &TQzToolButton::SetUseToolbarShowCaption)
        .Default(true);
    c.Property("UseToolbarVisualStyle", &TQzToolButton::GetUseToolbarVisualStyle,
               &TQzToolButton::SetUseToolbarVisualStyle)
        .Default(true);
    c.Property("ToolStyle", &TQzToolButton::GetToolStyle, &TQzToolButton::SetToolStyle)
        .Enum(kToolStyleNames)
        .Default(tsButton);
    c.Property("VisualStyle", &TQzToolButton::GetVisualStyle, &TQzToolButton::SetVisualStyle)
        .Enum(kVisualStyleNames)
        .NoDefault()
        .Stored(&TQzToolButton::IsVisualStyleStored);
    c.Event("OnDropDown", &TQzToolButton::OnDropDown);
    // The toolbar messages below are not only sent from outside: UpdateToolbarStyles and the
    // use-flag writers perform them on the button itself to pick up current values.
    c.Message(CM_DIALOGCHAR, &TQzToolButton::CMDialogChar);
    c.Message(CM_MOUSEENTER, &TQzToolButton::CMMouseEnter);
    c.Message(CM_MOUSELEAVE, &TQzToolButton::CMMouseLeave);
    c.Message(CM_TEXTCHANGED, &TQzToolButton::CMTextChanged);
    c.Message(CM_BUTTONPRESSED, &TQzToolButton::CMButtonPressed);
    c.Message(CM_TOOLBARSHOWCAPTIONCHANGED, &TQzToolButton::CMToolbarShowCaptionChanged);
    c.Message(CM_TOOLBARBUTTONLAYOUTCHANGED, &TQzToolButton::CMToolbarButtonLayoutChanged);
    c.Message(CM_TOOLBARBUTTONSIZECHANGED, &TQzToolButton::CMToolbarButtonSizeChanged);
    c.Message(CM_TOOLBARVISUALSTYLECHANGED, &TQzToolButton::CMToolbarVisualStyleChanged);
}

// Obsolete properties of older forms: read, converted where they still mean something, never written.
void TQzToolButton::DefineProperties(TFiler& filer) {
    TGraphicControl::DefineProperties(filer);
    // The value has to be read even though it is dropped, or the reader would not stand at the
    // next property.
    auto skipBool = [](TReader& r) { r.ReadBoolean(); };
    filer.DefineProperty("GradientColorDefault", skipBool, nullptr, false);
    filer.DefineProperty("ThemeAware", skipBool, nullptr, false);
    filer.DefineProperty(
        "GradientColorStart", [this](TReader& r) { ReadLegacyColor(r, selectionColorStart_); }, nullptr, false);
    filer.DefineProperty(
        "GradientColorStop", [this](TReader& r) { ReadLegacyColor(r, selectionColorStop_); }, nullptr, false);
    filer.DefineProperty(
        "FrameColor", [this](TReader& r) { ReadLegacyColor(r, selectionFrameColor_); }, nullptr, false);
    filer.DefineProperty(
        "UseGradients",
        [this](TReader& r) {
            // False leaves the style alone. True goes through the writer because it also clears
            // useToolbarVisualStyle_; otherwise the pick-up in Loaded would replace the gradient
            // style with the toolbar's.
            if (r.ReadBoolean()) SetVisualStyle(vsGradient);
        },
        nullptr, false);
}

void TQzToolButton::ReadLegacyColor(TReader& reader, TColor& target) {
    // A colour may be stored as a name or as a number, and the kind of the next value decides
    // which read is used.
    if (reader.NextValue() == vaIdent) {
        const std::string ident = reader.ReadIdent();
        auto colour = IdentToColor(ident);
        // The next line dereferences colour, so Error must leave by an exception and not return.
        if (!colour) reader.Error("Invalid property value");
        target = static_cast<TColor>(*colour);
    } else {
        target = static_cast<TColor>(reader.ReadInteger());
    }
    Invalidate();
}

// ---- the toolbar --------------------------------------------------------------------------------------

IToolbarStyle* TQzToolButton::Toolbar() const { return dynamic_cast<IToolbarStyle*>(GetParent()); }

TCustomImageList* TQzToolButton::ImageListInUse() const {
    // The button's own list wins over the toolbar's. Null means that there are no images at all.
    if (images_) return images_;
    if (auto* bar = Toolbar()) return bar->GetImages();
    return nullptr;
}

void TQzToolButton::UpdateToolbarStyles() {
    if (GetParent() == nullptr) return;
    // The order matters: the size handler reads showCaption_ and layout_, so both must be current
    // before the width is worked out.
    Perform(CM_TOOLBARSHOWCAPTIONCHANGED);
    Perform(CM_TOOLBARBUTTONLAYOUTCHANGED);
    Perform(CM_TOOLBARBUTTONSIZECHANGED);
    Perform(CM_TOOLBARVISUALSTYLECHANGED);
}

void TQzToolButton::CMToolbarShowCaptionChanged(TMessage&) {
    auto* bar = Toolbar();
    if (!useToolbarShowCaption_ || !bar) return;
    // The field is written directly because SetShowCaption would clear the flag that allows this
    // pick-up. The other toolbar handlers avoid their writers for the same reason.
    showCaption_ = bar->GetShowButtonCaptions();
    Invalidate();
}

void TQzToolButton::CMToolbarButtonLayoutChanged(TMessage&) {
    auto* bar = Toolbar();
    if (!useToolbarButtonLayout_ || !bar) return;
    layout_ = bar->GetButtonLayout();
    Invalidate();
}

void TQzToolButton::CMToolbarButtonSizeChanged(TMessage&) {
    auto* bar = Toolbar();
    if (!useToolbarButtonSize_ || !bar) return;
    int width = bar->GetButtonWidth();
    // The toolbar's width is a minimum that a caption can exceed. With a toolbar width of 23, an
    // image of 16 and a caption of 40, a side-by-side layout needs 16 + 40 + 12 = 68, which leaves
    // 4 pixels at each end and 4 between. Stacked, it needs 40 + 8 = 48.
    if (showCaption_) {
        const int tw = CaptionWidth(GetFont(), GetCaption());
        int imageWidth = 0;
        if (auto* list = ImageListInUse(); list && imageIndex_ != -1) imageWidth = list->GetWidth();
        if (layout_ == blGlyphLeft || layout_ == blGlyphRight) width = std::max(width, imageWidth + tw + 12);
        else width = std::max(width, tw + 8);
    }
    // The arrow part is added after the maximum, so the space for the content is not reduced by
    // it.
    if (toolStyle_ == tsDropDown) width += kDropDownArrowWidth;
    SetBounds(GetLeft(), GetTop(), width, bar->GetButtonHeight());
}

void TQzToolButton::CMToolbarVisualStyleChanged(TMessage&) {
    auto* bar = Toolbar();
    if (!useToolbarVisualStyle_ || !bar) return;
    visualStyle_ = bar->GetVisualStyle();
    // The gradient scheme shares the visual style's flag, so both come from the toolbar together.
    gradientColorStyle_ = bar->GetGradientColorStyle();
    Invalidate();
}

void TQzToolButton::SetUseToolbarButtonLayout(bool v) {
    useToolbarButtonLayout_ = v;
    // Nothing is picked up while properties are being read, as the remaining ones may still
    // change; Loaded does it at the end. Turning the flag off also performs the message, but the
    // handler then returns and the present value stays. The three writers below work alike.
    if (GetParent() && !(ComponentState() & csReading)) Perform(CM_TOOLBARBUTTONLAYOUTCHANGED);
}
void TQzToolButton::SetUseToolbarButtonSize(bool v) {
    useToolbarButtonSize_ = v;
    if (GetParent() && !(ComponentState() & csReading)) Perform(CM_TOOLBARBUTTONSIZECHANGED);
}
void TQzToolButton::SetUseToolbarShowCaption(bool v) {
    useToolbarShowCaption_ = v;
    if (GetParent() && !(ComponentState() & csReading)) Perform(CM_TOOLBARSHOWCAPTIONCHANGED);
}
void TQzToolButton::SetUseToolbarVisualStyle(bool v) {
    useToolbarVisualStyle_ = v;
    if (GetParent() && !(ComponentState() & csReading)) Perform(CM_TOOLBARVISUALSTYLECHANGED);
}

void TQzToolButton::SetParent(TWinControl* parent) {
    TGraphicControl::SetParent(parent);
    // During loading the toolbar may not have its own properties yet, so the pick-up is left to
    // Loaded.
    if (!(ComponentState() & csLoading)) UpdateToolbarStyles();
}

void TQzToolButton::Loaded() {
    TGraphicControl::Loaded();
    UpdateToolbarStyles();
}

void TQzToolButton::CMTextChanged(TMessage&) {
    // A new caption can change the width the button needs, so the size is worked out again.
    UpdateToolbarStyles();
    Invalidate();
}

// ---- property writers ---------------------------------------------------------------------------------

void TQzToolButton::SetAllowAllUp(bool v) {
    if (allowAllUp_ == v) return;
    allowAllUp_ = v;
    // AllowAllUp belongs to the whole group: each member that receives the message copies it from
    // the sender.
    BroadcastButtonPressed();
}

void TQzToolButton::SetAlignment(TAlignment v) {
    if (alignment_ == v) return;
    alignment_ = v;
    Invalidate();
}

void TQzToolButton::SetGroupIndex(int v) {
    // A drop-down button cannot belong to a group, whatever index is asked for.
    if (toolStyle_ == tsDropDown) v = 0;
    if (groupIndex_ == v) return;
    groupIndex_ = v;
    // A button without a group cannot stay down (the Down writer refuses it): left down, it would show
    // a state no form could hold, since Down is read before the style that takes the group away.
    if (v == 0 && down_) {
        down_ = false;
        state_ = stUp;
        Invalidate();
    }
    // Sent with the new index, so it reaches the group just joined. Members there take this
    // button's AllowAllUp, and one that is down goes up if this button is down too.
    BroadcastButtonPressed();
}

void TQzToolButton::BroadcastButtonPressed() {
    // Ungrouped buttons share GroupIndex 0: telling them would hand AllowAllUp around among strangers.
    if (groupIndex_ == 0 || GetParent() == nullptr) return;
    TMessage m;
    m.Msg = CM_BUTTONPRESSED;
    m.WParam = static_cast<std::uintptr_t>(groupIndex_);
    // The receiver reads the sender's state through this pointer, so the button must stay alive
    // while the message is handled.
    m.LParam = reinterpret_cast<std::intptr_t>(this);
    GetParent()->Broadcast(m);
}

void TQzToolButton::SetDown(bool v) {
    // The order of these tests sets the rules: without a group the button can only be up, an
    // unchanged value does nothing, and a button that is down goes up only if the group allows all
    // to be up.
    if (groupIndex_ == 0) v = false;
    if (v == down_) return;
    if (down_ && !allowAllUp_) return;
    down_ = v;
    if (v) {
        // When the change comes from a mouse press, state_ is already stPressed and MouseUp
        // repaints, so only a button that looks up needs it here.
        if (state_ == stUp) Invalidate();
        state_ = stDown;
        BroadcastButtonPressed();
    } else {
        state_ = stUp;
        Repaint();
    }
}

void TQzToolButton::CMButtonPressed(TMessage& m) {
    if (static_cast<int>(m.WParam) != groupIndex_) return;
    auto* sender = reinterpret_cast<TObject*>(m.LParam);
    auto* button = dynamic_cast<TQzToolButton*>(sender);
    // The broadcast also reaches its sender, which must not react to its own message.
    if (button == nullptr || button == this) return;
    if (button->down_ && down_) {
        // The fields are set directly, since SetDown would refuse to release a button while
        // AllowAllUp is false and the group would end with two buttons down.
        down_ = false;
        state_ = stUp;
        Invalidate();
    }
    allowAllUp_ = button->allowAllUp_;
}

void TQzToolButton::SetFlat(bool v) {
    if (flat_ == v) return;
    flat_ = v;
    Invalidate();
}

void TQzToolButton::SetImageIndex(int v) {
    if (imageIndex_ == v) return;
    imageIndex_ = v;
    Invalidate();
}
void TQzToolButton::SetDownIndex(int v) {
    if (downIndex_ == v) return;
    downIndex_ = v;
    Invalidate();
}
void TQzToolButton::SetDisabledIndex(int v) {
    if (disabledIndex_ == v) return;
    disabledIndex_ = v;
    Invalidate();
}
void TQzToolButton::SetHotIndex(int v) {
    if (hotIndex_ == v) return;
    hotIndex_ = v;
    Invalidate();
}

void TQzToolButton::SetImages(TCustomImageList* v) {
    if (!ui::SwapImageList(images_, v, *imageChangeLink_, *this)) return;
    if (images_) GrowToImages();
    Invalidate();
}

void TQzToolButton::GrowToImages() {
    if (!images_) return;
    // The button grows to fit but never shrinks here: 25 by 25 with images 32 by 16 becomes 32 by
    // 25.
    const int w = std::max(GetWidth(), images_->GetWidth());
    const int h = std::max(GetHeight(), images_->GetHeight());
    if (w != GetWidth() || h != GetHeight()) SetBounds(GetLeft(), GetTop(), w, h);
}

void TQzToolButton::ImageListChange(TObject* sender) {
    // Only the button's own list counts; a change reported for another list is ignored.
    if (sender != images_) return;
    GrowToImages();
    Invalidate();
}

void TQzToolButton::SetLayout(TButtonLayout v) {
    // The flag is cleared before the equality test, so setting the value the toolbar already gave
    // still fixes it. While reading, the flag is left alone and UseToolbarButtonLayout decides.
    if (!(ComponentState() & csReading)) useToolbarButtonLayout_ = false;
    if (layout_ == v) return;
    layout_ = v;
    Invalidate();
}

void TQzToolButton::SetDropDownMenu(TPopupMenu* v) {
    if (dropDownMenu_ == v) return;
    // Free notification makes the menu report its destruction, on which Notification clears the
    // pointer. The old menu is released first so that it no longer reports to this button.
    if (dropDownMenu_) dropDownMenu_->RemoveFreeNotification(this);
    dropDownMenu_ = v;
    if (v) v->FreeNotification(this);
    Invalidate();
}

void TQzToolButton::SetToolStyle(TQzToolStyle v) {
    if (toolStyle_ == v) return;
    toolStyle_ = v;
    // Changing the style in either direction takes the button out of its group. It follows the
    // assignment, so SetGroupIndex already sees the new style.
    SetGroupIndex(0);
    // A width read from a form already includes the arrow, so nothing is added while loading.
    if (!(ComponentState() & csLoading)) {
        // The arrow part widens or narrows the button without telling the size flag.
        const int w = GetWidth() + (v == tsDropDown ? kDropDownArrowWidth : -kDropDownArrowWidth);
        SetBounds(GetLeft(), GetTop(), w, GetHeight());
    }
    Invalidate();
}

void TQzToolButton::SetShowCaption(bool v) {
    // Cleared even while loading, unlike the layout flag, so a caption setting read from a form is
    // not overwritten by the pick-up in Loaded unless the flag is set again.
    useToolbarShowCaption_ = false;
    if (showCaption_ == v) return;
    showCaption_ = v;
    Invalidate();
}

void TQzToolButton::SetTransparent(bool v) {
    if (transparent_ == v) return;
    transparent_ = v;
    Invalidate();
}

void TQzToolButton::SetVisualStyle(TQzVisualStyle v) {
    useToolbarVisualStyle_ = false;
    if (visualStyle_ == v) return;
    visualStyle_ = v;
    Invalidate();
}

void TQzToolButton::SetGradientColorStyle(TQzGradientColorStyle v) {
    // The use flag is untouched here, so while it is set the next pick-up from the toolbar
    // replaces this value.
    if (gradientColorStyle_ == v) return;
    gradientColorStyle_ = v;
    Invalidate();
}

void TQzToolButton::SetSelectionColorStart(TColor v) {
    if (selectionColorStart_ == v) return;
    selectionColorStart_ = v;
    Invalidate();
}
void TQzToolButton::SetSelectionColorStop(TColor v) {
    if (selectionColorStop_ == v) return;
    selectionColorStop_ = v;
    Invalidate();
}
void TQzToolButton::SetSelectionFrameColor(TColor v) {
    if (selectionFrameColor_ == v) return;
    selectionFrameColor_ = v;
    Invalidate();
}

void TQzToolButton::SetButtonWidth(int v) {
    // Sizes read while loading leave the flag as it is; at any other time an explicit size ends
    // the link to the toolbar's size. The height writer follows the same rule.
    if (!(ComponentState() & csLoading)) useToolbarButtonSize_ = false;
    SetBounds(GetLeft(), GetTop(), v, GetHeight());
}
void TQzToolButton::SetButtonHeight(int v) {
    if (!(ComponentState() & csLoading)) useToolbarButtonSize_ = false;
    SetBounds(GetLeft(), GetTop(), GetWidth(), v);
}

// ---- stored rules -------------------------------------------------------------------------------------

TCustomAction* TQzToolButton::LinkedAction() const { return dynamic_cast<TCustomAction*>(GetAction()); }

bool TQzToolButton::IsDownStored() const {
    auto* a = LinkedAction();
    // A value the linked action already supplies is not written, as the action will set it again.
    // A value that differs from the action's, or has no action, may be stored.
    return !(a && a->GetChecked() == down_);
}
bool TQzToolButton::IsImageIndexStored() const {
    auto* a = LinkedAction();
    return !(a && a->GetImageIndex() == imageIndex_);
}
bool TQzToolButton::IsWidthStored() const {
    auto* bar = Toolbar();
    // A button widened for its caption differs from the toolbar's width and is therefore stored
    // even while it follows the toolbar.
    return !(useToolbarButtonSize_ && bar && bar->GetButtonWidth() == GetWidth());
}
bool TQzToolButton::IsHeightStored() const {
    auto* bar = Toolbar();
    return !(useToolbarButtonSize_ && bar && bar->GetButtonHeight() == GetHeight());
}

// ---- actions ------------------------------------------------------------------------------------------

void TQzToolButton::ActionChange(TObject* sender, bool checkDefaults) {
    TGraphicControl::ActionChange(sender, checkDefaults);
    auto* a = dynamic_cast<TCustomAction*>(sender);
    if (a == nullptr) return;
    // With checkDefaults, only values still at their initial state are filled in: a button that is
    // up, or an image index of -1. Otherwise the action overwrites both. SetDown keeps its group
    // rules, so a checked action does not press a button without a group.
    if (!checkDefaults || !down_) SetDown(a->GetChecked());
    if (!checkDefaults || imageIndex_ == -1) SetImageIndex(a->GetImageIndex());
}

void TQzToolButton::AssignTo(TPersistent* dest) const {
    if (auto* a = dynamic_cast<TCustomAction*>(dest)) {
        a->SetChecked(down_);
        a->SetImageIndex(imageIndex_);
        return;
    }
    TGraphicControl::AssignTo(dest);
}

void TQzToolButton::Notification(TComponent* component, TOperation operation) {
    TGraphicControl::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == images_) {
        // The component is going away, so the pointer must not outlive it. ImageListInUse then
        // falls back to the toolbar's list.
        images_ = nullptr;
        Invalidate();
    }
    if (component == dropDownMenu_) dropDownMenu_ = nullptr;
}

// ---- mouse --------------------------------------------------------------------------------------------

bool TQzToolButton::IsSplitButton() const {
    // A drop-down button with a click of its own is split: the main part clicks and the arrow
    // drops the menu. Without one, the whole button drops it.
    return toolStyle_ == tsDropDown && (static_cast<bool>(OnClick) || GetAction() != nullptr);
}

bool TQzToolButton::InArrowPart(int x) const {
    // From right to left the arrow is on the left and one column wider. DropDown builds its
    // exclusion rectangle with the same limits, so the two must change together.
    return RightToLeft(*this) ? x < kDropDownArrowWidth + 1 : x >= GetWidth() - kDropDownArrowWidth;
}

void TQzToolButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != mbLeft || !GetEnabled()) return;
    // The shift state must be exactly the left button, so a press with a modifier key does not
    // drop the menu.
    if (toolStyle_ == tsDropDown && dropDownMenu_ && shift == TShiftState{ssLeft} &&
        (!IsSplitButton() || InArrowPart(x))) {
        const std::uint32_t now = GetTickCount();
        // Zero means that no drop is remembered. Unsigned subtraction keeps the interval right
        // when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 32.
        if (lastDropDownTick_ != 0 && now - lastDropDownTick_ < 100) {
            // The press that closed the menu over the button: no second drop.
            treatAsNormal_ = true;
            lastDropDownTick_ = 0;
            ReleaseCapture();
        } else {
            // The dropped look is painted at once because DropDown holds this call until the menu
            // has closed.
            state_ = stMenuDropped;
            Repaint();
            DropDown();
            treatAsNormal_ = false;
            // Taken after the menu has closed, so the 100 milliseconds run from the closing and
            // not from the opening.
            lastDropDownTick_ = GetTickCount();
        }
        // The press is finished here by hand. tracking_ is not set on this path, so the call makes
        // no click of its own and goes on to the drop-down part, which puts the button up again.
        MouseUp(button, shift, x, y);
        return;
    }
    // After a menu drop, the first press that gets this far only sets treatAsNormal_ again.
    // Tracking does not start, so no click follows from it.
    if (toolStyle_ == tsDropDown && !treatAsNormal_) {
        treatAsNormal_ = true;
        return;
    }
    if (!(down_ && state_ != stDown)) {
        state_ = stPressed;
        Invalidate();
    }
    tracking_ = true;
}

void TQzToolButton::MouseMove(TShiftState shift, int x, int y) {
    TGraphicControl::MouseMove(shift, x, y);
    if (tracking_) {
        // A button that is down keeps its look wherever the pointer goes; one that is up looks
        // pressed only while the pointer is inside.
        State s = down_ ? stDown : (InClient(*this, x, y) ? stPressed : stUp);
        if (s != state_) {
            state_ = s;
            Invalidate();
        }
    } else if (!mouseInControl_) {
        HoverSync();
    }
}

void TQzToolButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseUp(button, shift, x, y);
    if (tracking_) {
        // Ended before Click runs, so moves that arrive during a handler are not taken as part of
        // this press.
        tracking_ = false;
        const bool inside = InClient(*this, x, y);
        bool doClick = inside;
        if (groupIndex_ == 0) {
            state_ = stUp;
            mouseInControl_ = false;
            if (inside) Repaint();
        } else if (inside) {
            const bool was = down_;
            SetDown(!down_);
            if (down_) state_ = stDown;
            // SetDown may refuse the change. Pressing the button that is already down in a group
            // without AllowAllUp leaves down_ as it was, so no click follows.
            doClick = down_ != was;
            if (down_) Repaint();
        } else {
            if (down_) state_ = stDown;
            Repaint();
        }
        if (doClick) Click();
        HoverSync();
    }
    if (toolStyle_ == tsDropDown) {
        // The position is read afresh because MouseDown passes the coordinates of the press, and
        // the pointer may have moved while the menu was open. If it is now outside, the next press
        // counts as an ordinary one.
        const TPoint p = ScreenToClient(Mouse().GetCursorPos());
        if (!InClient(*this, p.x, p.y)) treatAsNormal_ = true;
        state_ = stUp;
        Repaint();
        HoverSync();
    }
}

void TQzToolButton::Click() {
    if (toolStyle_ == tsDropDown && !treatAsNormal_) return;
    TGraphicControl::Click();
}

void TQzToolButton::HoverSync() {
    if (!HotLook() || !GetEnabled()) return;
    // The button counts as hot only if it is the control found under the pointer, so one covered
    // by another control gets the leave message.
    if (FindDragTarget(Mouse().GetCursorPos(), false) == this) Perform(CM_MOUSEENTER);
    else Perform(CM_MOUSELEAVE);
}

void TQzToolButton::CMMouseEnter(TMessage& m) {
    if (ComponentState() & csDesigning) return;
    mouseInControl_ = true;
    Inherited(m);
    if (HotLook()) Repaint();
}

void TQzToolButton::CMMouseLeave(TMessage& m) {
    // The pointer leaves the button for its own menu; the hot state is kept until the menu has
    // closed.
    if (!inDropDown_) mouseInControl_ = false;
    Inherited(m);
    if (HotLook()) Repaint();
}

void TQzToolButton::CMDialogChar(TMessage& m) {
    const auto ch = static_cast<char32_t>(m.WParam);
    if (!IsAccel(ch, GetCaption()) || !GetEnabled() || !GetVisible() || !GetParent() || !GetParent()->Showing())
        return;
    // An ordinary or split button has a click to run, while a pure drop-down button can only open
    // its menu. Result 1 then marks the key as used.
    if (toolStyle_ == tsButton || IsSplitButton()) Click();
    else DropDown();
    m.Result = 1;
}

// ---- the menu drop ------------------------------------------------------------------------------------

void TQzToolButton::DoDropDown() {
    if (OnDropDown) OnDropDown(dropDownMenu_);
}

void TQzToolButton::DropDown() {
    if (!dropDownMenu_) return;
    // The destructor clears the flag on every way out, including an exception from a handler, so
    // the button cannot stay hot for good.
    struct InDropDown {
        bool& flag;
        explicit InDropDown(bool& f) : flag(f) { flag = true; }
        ~InDropDown() { flag = false; }
    } guard(inDropDown_);
    // The handler runs before the menu is measured, so items it adds or renames count in the width
    // below.
    DoDropDown();
    if (!dropDownMenu_) return;  // the handler may have taken it away
    const bool rtl = RightToLeft(*this);
    int x = 0;
    switch (dropDownMenu_->GetAlignment()) {
    // The anchor is the menu's edge at the button, mirrored from right to left: a left-aligned
    // menu then starts at the button's right side.
    case paLeft: x = rtl ? GetWidth() : 0; break;
    case paRight: x = rtl ? 0 : GetWidth(); break;
    case paCenter: x = GetWidth() / 2; break;
    }
    TPoint p = ClientToScreen({x, GetHeight()});
    // The menu's width: its widest caption in the menu font, plus room for check marks and sub-menu arrows.
    int menuWidth = 0;
    for (int i = 0; i < dropDownMenu_->Items()->Count(); ++i)
        menuWidth = std::max(menuWidth, CaptionWidth(Screen().MenuFont(), dropDownMenu_->Items()->Items(i)->GetCaption()));
    menuWidth += 56;
    // monitor points into this vector, so it must stay in scope until the work area has been read.
    std::vector<TMonitor> monitors = Screen().Monitors();
    const TMonitor* monitor = nullptr;
    for (const TMonitor& m : monitors) {
        const TRect& b = m.BoundsRect;
        if (p.x >= b.left && p.x < b.right && p.y >= b.top && p.y < b.bottom) monitor = &m;
    }
    TRect wa{0, 0, 0, 0};
    // Example for the adjustment below: a widest caption of 100 gives a menu width of 156.
    // Left-aligned at 1850 with the work area ending at 1920, it moves to 1764. Right-aligned at
    // 100 with the area starting at 0, it moves to 156. A centred menu is not moved, and with no
    // area known only the left edge 0 is checked.
    bool haveArea = false;
    if (monitor) {
        wa = monitor->WorkareaRect;
        // The point may lie on no monitor, for instance below a button at the bottom of the
        // screen; the parent's window then decides. Its handle is only used if it exists, not
        // created for this.
        haveArea = true;
    } else if (GetParent() && GetParent()->HandleAllocated()) {
        wa = Screen().MonitorFromWindow(GetParent()->Handle()).WorkareaRect;
        haveArea = true;
    }
    // A menu that would pass the work area's edge is pulled back inside it (not moved to the edge, which
    // would put it wholly outside).
    if (dropDownMenu_->GetAlignment() == paLeft && haveArea && p.x + menuWidth > wa.right)
        p.x = wa.right - menuWidth;
    else if (dropDownMenu_->GetAlignment() == paRight && p.x - menuWidth < (haveArea ? wa.left : 0))
        p.x = (haveArea ? wa.left : 0) + menuWidth;
    // Lets the menu's handlers find out which button opened it, since several buttons can share
    // one menu.
    dropDownMenu_->PopupComponent = this;
    // A press on the part that dropped the menu (the arrow of a split button, else the whole button)
    // while the menu is up only closes the menu.
    TRect from{0, 0, GetWidth(), GetHeight()};
    if (IsSplitButton()) {
        if (rtl) from.right = kDropDownArrowWidth + 1;
        else from.left = GetWidth() - kDropDownArrowWidth;
    }
    // The rectangle is passed in screen coordinates, so its corner is converted and its width and
    // height are added unchanged.
    const TPoint tl = ClientToScreen({from.left, from.top});
    dropDownMenu_->DropDown(p.x, p.y, {tl.x, tl.y, tl.x + from.right - from.left, tl.y + from.bottom - from.top});
}

}  // namespace kit
