// TQzCustomTabControl as a control: construction and published properties, the selection with its veto,
// mouse clicks, hot tracking with tab hints (a 60 ms poll notices the mouse leaving), the keyboard and
// accelerators, colours and fonts, and the streaming of FixedDimension. Layout: tab_geometry.cpp;
// painting: tab_paint.cpp.
#include <algorithm>

#include "kit/graphics/colors.h"
#include "kit/tabs/tab_control.h"
#include "platform/base/text.h"
#include "platform/ui/controls/forms.h"
#include "platform/objects/filer.h"

namespace kit {

using namespace ui::win;

namespace {
// The hot-track poll's timer id on the control's window.
constexpr std::uintptr_t kHotTrackTimer = 1;
constexpr unsigned kHotTrackInterval = 60;
// The drag-scroll timer: a first delay, then a repeat interval.
constexpr std::uintptr_t kDragScrollTimer = 2;
constexpr unsigned kDragScrollFirstDelay = 400;
constexpr unsigned kDragScrollInterval = 300;
}  // namespace

TQzCustomTabControl::TQzCustomTabControl(ui::TComponent* owner)
    : TCustomControl(owner),
      bitmap_(std::make_unique<ui::TBitmap>()),
      drawFont_(std::make_unique<ui::TFont>()),
      tabColors_(std::make_unique<TQzTabColors>()),
      textColors_(std::make_unique<TQzTextColors>()) {
    // Both colour sets report to the same handler, so a change inside either object reaches the
    // control without a property setter being called.
    tabColors_->OnChange = ui::TNotifyEvent::Of(this, &TQzCustomTabControl::ColorsChanged);
    textColors_->OnChange = ui::TNotifyEvent::Of(this, &TQzCustomTabControl::ColorsChanged);
    controlStyle_ = ui::TControlStyle{ui::csAcceptsControls, ui::csCaptureMouse, ui::csClickEvents, ui::csDoubleClicks};
    SetBounds(0, 0, 300, 100);
    SetDefaultTabStop(true);
    // The face colour, as the forms around it: the selected tab is filled with it.
    InitColor(gdi::clBtnFace);
    // The bitmap starts at the size just given to SetBounds, so the two pairs of numbers belong
    // together.
    bitmap_->SetSize(300, 100);
    drawFont_->Assign(GetFont());
    // The link only carries the notice; which list it listens to is decided in SetImages, and the
    // destructor takes it off that list again.
    imageLink_.OnChange = ui::TNotifyEvent::Of(this, &TQzCustomTabControl::ImageListChange);
}

TQzCustomTabControl::~TQzCustomTabControl() {
    // Both stop methods test their own flag first, so they do nothing when the timer was never
    // started.
    StopHotTimer();
    StopDragScrollTimer();
    // The image list is a separate component that can outlive this control, while the link is a
    // member that dies with it. Left registered, the list would later notify a link that no longer
    // exists.
    if (images_ != nullptr) images_->UnRegisterChanges(&imageLink_);
    // Zero means that there is no measuring context to give back.
    if (measureDC_ != 0) gdi::DeleteDC(measureDC_);
}

void TQzCustomTabControl::Describe(ui::ClassBuilder<TQzCustomTabControl>& c) {
    using T = TQzCustomTabControl;
    c.Property("AlignTabs", &T::GetAlignTabs, &T::SetAlignTabs).Default(false);
    c.Property("AllowTabDragging", &T::GetAllowTabDragging, &T::SetAllowTabDragging).Default(false);
    // The setter of BackgroundColor clears the parent flag and the setter of ParentBackgroundColor
    // sets it afresh, so of the two properties the one assigned last decides whether the colour
    // follows the parent.
    c.Property("BackgroundColor", &T::GetBackgroundColor, &T::SetBackgroundColor)
        .Color()
        .Default(gdi::clBtnFace)
        .Stored(&T::IsBackgroundColorStored);
    c.Property("BoldCurrentTab", &T::GetBoldCurrentTab, &T::SetBoldCurrentTab).Default(false);
    c.Property("ButtonColor", &T::GetButtonColor, &T::SetButtonColor).Color().Default(gdi::clBtnFace);
    c.Property("CutCornerSize", &T::GetCutCornerSize, &T::SetCutCornerSize).Default(6);
    c.Property("DragIndicatorColor", &T::GetDragIndicatorColor, &T::SetDragIndicatorColor).Color().Default(0x505050);
    c.Property("FlatColor", &T::GetFlatColor, &T::SetFlatColor).Color().Default(gdi::clBtnShadow);
    c.Property("FlatColorAdjustment", &T::GetFlatColorAdjustment, &T::SetFlatColorAdjustment).Default(0);
    c.Property("HotTrack", &T::GetHotTrack, &T::SetHotTrack).Default(true);
    c.Property("HotTrackColor", &T::GetHotTrackColor, &T::SetHotTrackColor).Color().Default(0x149BF0);
    c.Property("HotTrackColorSource", &T::GetHotTrackColorSource, &T::SetHotTrackColorSource)
        .Enum({"htcsTabColor", "htcsHotTrackColorProp"})
        .Default(htcsTabColor);
    c.Property("HotTrackColorType", &T::GetHotTrackColorType, &T::SetHotTrackColorType)
        .Enum({"htctComplement", "htctActual"})
        .Default(TQzTabHotTrackColorType::htctActual);
    c.Property("HotTrackStyle", &T::GetHotTrackStyle, &T::SetHotTrackStyle)
        .Enum({"htsTab", "htsText", "htsTabBar"})
        .Default(htsTab);
    c.Property("ImageAlignment", &T::GetImageAlignment, &T::SetImageAlignment)
        .Enum({"haLeft", "haCenter", "haRight"})
        .Default(TQzTabHAlign::haCenter);
    c.Property("ImageAlignmentVertical", &T::GetImageAlignmentVertical, &T::SetImageAlignmentVertical)
        .Enum({"vaTop", "vaCenter", "vaBottom"})
        .Default(TQzTabVAlign::vaCenter);
    c.Property("ImageMargin", &T::GetImageMargin, &T::SetImageMargin).Default(2);
    c.Property("ImagePosition", &T::GetImagePosition, &T::SetImagePosition)
        .Enum({"ipLeft", "ipTop", "ipRight", "ipBottom", "ipBack", "ipStretch"})
        .Default(ipLeft);
    c.Property("Images", &T::GetImages, &T::SetImages);
    c.Property("Margin", &T::GetMargin, &T::SetMargin).Default(0);
    c.Property("MultiLine", &T::GetMultiLine, &T::SetMultiLine).Default(false);
    c.Property("ParentBackgroundColor", &T::GetParentBackgroundColor, &T::SetParentBackgroundColor).Default(true);
    c.Property("RowIndent", &T::GetRowIndent, &T::SetRowIndent).Default(5);
    c.Property("RowOverlap", &T::GetRowOverlap, &T::SetRowOverlap).Default(5);
    c.Property("ShowCardFrame", &T::GetShowCardFrame, &T::SetShowCardFrame).Default(true);
    c.Property("ShowCloseButton", &T::GetShowCloseButton, &T::SetShowCloseButton).Default(false);
    c.Property("ShowCloseButtonOnActiveTab", &T::GetShowCloseButtonOnActiveTab, &T::SetShowCloseButtonOnActiveTab)
        .Default(false);
    c.Property("ShowFocusRect", &T::GetShowFocusRect, &T::SetShowFocusRect).Default(true);
    c.Property("ShowFullFrame", &T::GetShowFullFrame, &T::SetShowFullFrame).Default(true);
    c.Property("ShowMenuButton", &T::GetShowMenuButton, &T::SetShowMenuButton).Default(false);
    c.Property("ShowShadow", &T::GetShowShadow, &T::SetShowShadow).Default(true);
    c.Property("SoftCorners", &T::GetSoftCorners, &T::SetSoftCorners).Default(false);
    c.Property("SortTabMenu", &T::GetSortTabMenu, &T::SetSortTabMenu).Default(true);
    c.Property("TabColors", &T::GetTabColors, &T::SetTabColors);
    c.Property("TabHeight", &T::GetTabHeight, &T::SetTabHeight).Default(0);
    c.Property("TabHints", &T::GetTabHints, &T::SetTabHints).Default(false);
    // An index assigned during loading does not survive it: Loaded puts the selection on tab 0, or
    // on -1 when there are no tabs.
    c.Property("TabIndex", &T::GetTabIndex, &T::SetTabIndex).Default(-1);
    c.Property("TabOrientation", &T::GetTabOrientation, &T::SetTabOrientation)
        .Enum({"toTop", "toLeft", "toBottom", "toRight"})
        .Default(toTop);
    c.Property("TabOverlap", &T::GetTabOverlap, &T::SetTabOverlap).Default(-1);
    c.Property("TabSequence", &T::GetTabSequence, &T::SetTabSequence).Enum({"tsStandard", "tsReverse"}).Default(tsStandard);
    c.Property("TabStyle", &T::GetTabStyle, &T::SetTabStyle)
        .Enum({"tsSingleSlant", "tsDoubleSlant", "tsCutCorner", "tsRoundCorners", "tsBackSlant", "tsSquareCorners"})
        .Default(tsSingleSlant);
    c.Property("TabWidth", &T::GetTabWidth, &T::SetTabWidth).Default(0);
    c.Property("TextAlignment", &T::GetTextAlignment, &T::SetTextAlignment)
        .Enum({"haLeft", "haCenter", "haRight"})
        .Default(TQzTabHAlign::haCenter);
    c.Property("TextAlignmentVertical", &T::GetTextAlignmentVertical, &T::SetTextAlignmentVertical)
        .Enum({"vaTop", "vaCenter", "vaBottom"})
        .Default(TQzTabVAlign::vaCenter);
    c.Property("TextColors", &T::GetTextColors, &T::SetTextColors);
    c.Property("TextOrientation", &T::GetTextOrientation, &T::SetTextOrientation)
        .Enum({"orHorizontal", "orVertical"})
        .Default(TQzTabTextOrientation::orHorizontal);
    c.Property("Transparent", &T::GetTransparent, &T::SetTransparent).Default(false);
    c.Property("UseColoredTabs", &T::GetUseColoredTabs, &T::SetUseColoredTabs).Default(false);
    c.Property("UseGradients", &T::GetUseGradients, &T::SetUseGradients).Default(true);
    c.Event("OnChange", &T::OnChange);
    c.Event("OnChanging", &T::OnChanging);
    c.Event("OnClose", &T::OnClose);
    c.Event("OnGetTextColor", &T::OnGetTextColor);
    c.Event("OnPageChange", &T::OnPageChange);
    c.Event("OnPaintBackground", &T::OnPaintBackground);
    c.Event("OnPaintCardBackground", &T::OnPaintCardBackground);
    c.Event("OnPaintTabBackground", &T::OnPaintTabBackground);
    c.Event("OnScrolledTabs", &T::OnScrolledTabs);
    c.Event("OnTabClick", &T::OnTabClick);
    c.Event("OnTabOrderChange", &T::OnTabOrderChange);
    c.Message(WM_TIMER, &T::WMTimer);
    c.Message(WM_GETDLGCODE, &T::WMGetDlgCode);
    c.Message(WM_SIZE, &T::WMSize);
    c.Message(WM_ERASEBKGND, &T::WMEraseBkgnd);
    // Gaining and losing the focus share one handler, since both just need the strip drawn again.
    c.Message(WM_SETFOCUS, &T::WMFocus);
    c.Message(WM_KILLFOCUS, &T::WMFocus);
    c.Message(CM_DIALOGCHAR, &T::CMDialogChar);
    c.Message(CM_FONTCHANGED, &T::CMFontChanged);
    c.Message(CM_COLORCHANGED, &T::CMColorChanged);
    c.Message(CM_PARENTCOLORCHANGED, &T::CMParentColorChanged);
    c.Message(CM_MOUSELEAVE, &T::CMMouseLeave);
}

// Reading counts as loading too, so property setters called by the stream take the same short
// paths as those called before Loaded.
bool TQzCustomTabControl::Loading() const {
    return (ComponentState() & (ui::csLoading | ui::csReading)) != 0;
}

// The owner is looked at as well as the control: when a form goes down, its event handlers may
// refer to objects that are already gone. The change, click and order events are held back in that
// state.
bool TQzCustomTabControl::Going() const {
    if ((ComponentState() & ui::csDestroying) != 0) return true;
    return Owner() != nullptr && (Owner()->ComponentState() & ui::csDestroying) != 0;
}

void TQzCustomTabControl::CreateParams(ui::TCreateParams& params) {
    TCustomControl::CreateParams(params);
    // Without these two styles Windows does not invalidate the whole window at each change of
    // size. WMSize requests the new layout and its repaint instead.
    params.windowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

// ---- layout and repaint requests --------------------------------------------------------------------------

void TQzCustomTabControl::InvalidateLayout() {
    // The flag is both the request and the guard. While a layout is pending, further calls do
    // nothing, so a run of setter calls costs one repaint request. A setter that must have a
    // repaint even then calls InvalidateTabs as well.
    if (!layoutDirty_) {
        layoutDirty_ = true;
        InvalidateTabs();
    }
}

void TQzCustomTabControl::InvalidateTabs() {
    if (HandleAllocated()) Invalidate();
}

// The card takes part in the layout, so switching it asks for a new layout and not just for a
// repaint.
void TQzCustomTabControl::SetShowCard(bool v) {
    if (showCard_ == v) return;
    showCard_ = v;
    InvalidateLayout();
}

// ---- selection -------------------------------------------------------------------------------------------

bool TQzCustomTabControl::CanChangeTab(int index) {
    // Any index outside the list is refused here, so the item access below needs no check of its
    // own.
    if (tabs_.Count() == 0 || index < 0 || index >= tabs_.Count()) return false;
    const TQzTabData& tab = *tabs_.Items(index);
    // In the designer a disabled tab can still be selected, but a hidden one cannot.
    bool designing = (ComponentState() & ui::csDesigning) != 0;
    if (!tab.Visible || !(tab.Enabled || designing)) return false;
    bool allow = true;
    // The handler is asked only about a tab other than the current one. With no handler attached,
    // or while the control is going away, the answer stays true.
    if (index != tabIndex_) DoChanging(index, allow);
    return allow;
}

void TQzCustomTabControl::SetTabIndex(int index) {
    // The index is stored unchecked here, because the tabs it refers to may not have been read
    // yet. No event fires and nothing is scrolled.
    if (Loading() || DeferTabIndex()) {
        tabIndex_ = index;
        return;
    }
    // An index out of range means no selection. This path asks no veto and raises no change event,
    // unlike the move to a real tab.
    if (index < 0 || index >= tabs_.Count()) {
        tabIndex_ = -1;
        InvalidateTabs();
        return;
    }
    // The order of the tests matters: CanChangeTab runs the user's handler, so it comes last and
    // is skipped for the current tab and for a caller that has already asked. Choosing the current
    // tab again still goes on below, which brings it back into view.
    bool allowed = index == tabIndex_ || suppressChanging_ || CanChangeTab(index);
    if (!allowed) return;
    int oldIndex = tabIndex_, oldFirst = firstVisibleTab_;
    tabIndex_ = index;
    // With no scrolling needed, the row holding the tab is dealt with; otherwise the first visible
    // tab is moved until the chosen one can be seen.
    if (!scrollNeeded_) {
        RotateRows(index);
    } else if (index < firstVisibleTab_) {
        // A tab scrolled off at the start becomes the first visible one.
        firstVisibleTab_ = index;
    } else {
        // Forward, the first visible tab advances one at a time until the chosen tab fits. With
        // tabs 2 to 4 showing and tab 5 chosen, it tries 3, then 4, and so on. The bound at the
        // last tab ends the loop even when a tab is wider than the strip.
        int count = tabs_.Count();
        while (firstVisibleTab_ < count - 1 && !TabFullyVisible(index)) ++firstVisibleTab_;
    }
    // With several rows the repaint is made even if neither number changed, because rotating the
    // rows can alter the picture by itself.
    if (tabIndex_ != oldIndex || firstVisibleTab_ != oldFirst || multiLine_) {
        InvalidateTabs();
        if (scroller_ != nullptr) scroller_->Invalidate();
    }
    // The events come after the index and the scroll position are settled, so a handler that reads
    // TabIndex sees the new tab. OnChange runs before OnPageChange, and neither runs when the same
    // tab is chosen again.
    if (tabIndex_ != oldIndex) {
        DoChange();
        DoPageChange();
    }
    if (showCloseButton_ && closeButton_ != nullptr) closeButton_->Invalidate();
    // The button on the active tab depends on both the selection and the scroll position, so it is
    // brought up to date after both.
    UpdateActiveCloseVisibility();
    if (showMenuButton_ && menuButton_ != nullptr) menuButton_->Invalidate();
}

// The button shows only while its tab is selected and fully in view; a tab cut off by the end of
// the strip has none.
void TQzCustomTabControl::UpdateActiveCloseVisibility() {
    if (activeCloseButton_ == nullptr) return;
    activeCloseButton_->SetVisible(showCloseButtonOnActiveTab_ && tabIndex_ >= 0 && tabIndex_ < tabs_.Count() &&
                                   TabFullyVisible(tabIndex_));
}

// ---- the strip's buttons -----------------------------------------------------------------------------------

bool TQzCustomTabControl::ScrollsForwardUpRight() const {
    // Tells whether the up/right arrow moves towards the last tab. It does for the standard
    // sequence, except with tabs on the right, where the answer is turned round: toTop with
    // tsStandard gives true, toRight with tsStandard gives false.
    bool standard = tabSequence_ == tsStandard;
    return tabOrientation_ == toRight ? !standard : standard;
}

// The two arrows are exact opposites; ScrollTabs takes true for forward, towards the last tab.
void TQzCustomTabControl::ScrollerUpRight(ui::TObject*) { ScrollTabs(ScrollsForwardUpRight()); }
void TQzCustomTabControl::ScrollerDownLeft(ui::TObject*) { ScrollTabs(!ScrollsForwardUpRight()); }
void TQzCustomTabControl::CloseClicked(ui::TObject*) { CloseRequest(); }

bool TQzCustomTabControl::ScrollHalfEnabled(int half) const {
    // Being at the start needs just the first index, but being at the end means that the last
    // visible tab is wholly in view. With no visible tab at all both ends count as reached at
    // index 0, and both halves are disabled.
    bool atStart = firstVisibleTab_ <= 0;
    int last = LastVisibleIndex();
    bool atEnd = last < 0 || TabFullyVisible(last);
    // The first half scrolls towards the first tab, except where the scroller runs the other way.
    bool exchanged = (tabOrientation_ == toRight) == (tabSequence_ == tsStandard);
    // The exchanged flag is the exact negation of ScrollsForwardUpRight, and the two have to stay
    // so, or a half would be greyed by the wrong end. For toTop with tsStandard it is false, so
    // half 0 goes towards the first tab; for toRight with tsStandard it is true, and half 0 goes
    // forward.
    bool towardsFirst = (half == 0) != exchanged;
    return towardsFirst ? !atStart : !atEnd;
}

// Puts one button at the end of the strip where the tabs run out; k is the length already taken by
// the buttons placed before it. For standard tabs on top with a shadow, no margin, a strip ending
// at 300 and a button 17 wide, k = 0 gives left 282 and k = 19 gives 263.
void TQzCustomTabControl::PlaceButton(ui::TControl* button, int w, int h, int k) {
    TRect a = TabStripRect();
    // The shadow correction moves the button two pixels between its two states, and is used only
    // for tabs on top in the standard order.
    int m = margin_, e = showShadow_ ? -1 : 1;
    bool standard = tabSequence_ == tsStandard;
    int left = 0, top = 0;
    switch (tabOrientation_) {
    case toTop:
        left = standard ? a.right + e - w - m - k : a.left + m + k;
        top = a.bottom - h - 2;
        break;
    case toBottom:
        left = standard ? a.right - w - m + 1 - k : a.left + m + k;
        top = a.top + 2;
        break;
    case toLeft:
        left = a.right - w - 2;
        // Tabs on the left run upwards in the standard order, so their free end is the top, while
        // tabs on the right run downwards and end at the bottom. The reverse sequence swaps the
        // ends.
        top = standard ? a.top + m + k : a.bottom - h - m + 1 - k;
        break;
    case toRight:
        left = a.left + 2;
        top = standard ? a.bottom - h - m + 1 - k : a.top + m + k;
        break;
    }
    button->SetBounds(left, top, w, h);
}

void TQzCustomTabControl::PlaceButtons() {
    // While loading, sizes and flags are still arriving; the buttons are placed at a later
    // alignment.
    if (Loading()) return;
    // The scroller is made the first time the tabs do not fit and then kept, so later code tests
    // scrollNeeded_ and not just the pointer.
    if (scroller_ == nullptr && scrollNeeded_) {
        scroller_ = ui::NewComponent<TQzTabScroller>(this);
        scroller_->SetFrameColor(FrameColor());
        scroller_->OnUpRightClick = ui::TNotifyEvent::Of(this, &TQzCustomTabControl::ScrollerUpRight);
        scroller_->OnDownLeftClick = ui::TNotifyEvent::Of(this, &TQzCustomTabControl::ScrollerDownLeft);
        scroller_->SetParent(this);
    }
    if (closeButton_ == nullptr && menuButton_ == nullptr && scroller_ == nullptr) return;
    int along = ButtonAlongSize(), across = ButtonAcrossSize();
    // Sizes are kept as along and across the strip; vertical tabs exchange the two to get width
    // and height.
    bool vertical = VerticalTabs();
    int w = vertical ? across : along, h = vertical ? along : across;
    // The room follows the Show flag, not the pointer: a button switched off still exists but
    // takes no length. The 2 is the gap to the next button.
    int closeRoom = showCloseButton_ ? CloseButtonSize() + 2 : 0;
    int menuRoom = showMenuButton_ ? MenuButtonSize() + 2 : 0;
    // The order counts from the end of the strip inwards: close button, menu button, scroller.
    // Each one is moved in by the room of those before it.
    if (closeButton_ != nullptr) PlaceButton(closeButton_, w, h, 0);
    if (menuButton_ != nullptr) {
        PlaceButton(menuButton_, w, h, closeRoom);
        menuButton_->Invalidate();
    }
    if (scroller_ != nullptr) {
        scroller_->SetHorizontal(!vertical);
        // The two halves of the scroller share one pixel line, hence the minus one: a button 17
        // long gives a scroller of 33.
        int sw = vertical ? across : 2 * along - 1, sh = vertical ? 2 * along - 1 : across;
        // A scroller that is not needed is not hidden but parked just beyond the top left corner,
        // where its whole area lies outside the client area.
        if (scrollNeeded_) PlaceButton(scroller_, sw, sh, closeRoom + menuRoom);
        else scroller_->SetBounds(-sw, -sh, sw, sh);
        scroller_->Invalidate();
    }
    if (closeButton_ != nullptr) closeButton_->Invalidate();
}

void TQzCustomTabControl::DoChanging(int index, bool& allow) {
    // Leaving out the call keeps allow as the caller set it, so a control being destroyed is not
    // vetoed.
    if (OnChanging && !Going()) OnChanging(this, index, allow);
}

void TQzCustomTabControl::DoChange() {
    if (OnChange && !Going()) OnChange(this);
}

void TQzCustomTabControl::DoPageChange() {
    if (OnPageChange && !Going()) OnPageChange(this);
}

void TQzCustomTabControl::DoTabClick() {
    if (OnTabClick && !Going()) OnTabClick(this);
}

void TQzCustomTabControl::DoTabOrderChange(int oldIndex, int newIndex) {
    if (OnTabOrderChange && !Going()) OnTabOrderChange(this, oldIndex, newIndex);
}

bool TQzCustomTabControl::DoClose() {
    // Closing has to be permitted by a handler: with none attached the answer is false and the tab
    // stays.
    bool allow = false;
    if (OnClose) OnClose(this, allow);
    return allow;
}

void TQzCustomTabControl::CloseRequest() {
    // The index is tested first, so OnClose is not raised when there is no active tab to close.
    if (tabIndex_ >= 0 && DoClose()) CloseActiveTab();
}

void TQzCustomTabControl::DoGetTextColor(int index, TQzTextStyle style, bool& handled, TColor& color) {
    // The event takes the colour before the handled flag, the other way round from this method.
    // Without a handler both keep what the caller put in them.
    if (OnGetTextColor) OnGetTextColor(this, index, style, color, handled);
}

void TQzCustomTabControl::DoPaintBackground(ui::TCanvas* canvas, const TRect& rect, bool& handled) {
    if (OnPaintBackground) OnPaintBackground(this, canvas, rect, handled);
}

void TQzCustomTabControl::DoPaintCardBackground(ui::TCanvas* canvas, int row, bool& handled, const TRect& rect) {
    // Here too the rectangle and the handled flag change places between the method and the event,
    // as they do for the tab background.
    if (OnPaintCardBackground) OnPaintCardBackground(this, canvas, row, rect, handled);
}

void TQzCustomTabControl::DoPaintTabBackground(ui::TCanvas* canvas, int index, bool& handled, const TRect& rect) {
    if (OnPaintTabBackground) OnPaintTabBackground(this, canvas, index, rect, handled);
}

// ---- mouse -----------------------------------------------------------------------------------------------

void TQzCustomTabControl::MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (!GetEnabled()) return;
    int hit = TabAtPos(x, y);
    // The tab is noted before the checks that follow, even when it is -1 or disabled, so that
    // MouseMove does not start a drag from an earlier press.
    mouseDownTab_ = hit;
    if (hit < 0 || !tabs_.Items(hit)->Enabled) return;
    // A click on the tab that is already selected moves the focus into the control; a click on
    // another tab only selects. If the focus cannot be had, the click is not reported.
    if (GetTabStop() && hit == tabIndex_) {
        if (CanFocus()) SetFocus();
        if (!Focused()) return;
    }
    SetTabIndex(hit);
    // A veto leaves the old index in place, so the click event is raised only when the clicked tab
    // is really the current one.
    if (tabIndex_ == hit) DoTabClick();
}

void TQzCustomTabControl::MouseMove(ui::TShiftState shift, int x, int y) {
    if (hotTrack_ || tabHints_) {
        int hit = TabAtPos(x, y);
        if (hit < 0) {
            // Leaving a tab for a place without one ends the hot state here at once, without
            // waiting for the timer.
            if (hotTab_ >= 0) ClearHotTrack();
            else if (tabHints_) {
                // Over the bare strip the control's own hint is held back.
                TRect strip = TabStripRect();
                bool overStrip = x >= strip.left && x < strip.right && y >= strip.top && y < strip.bottom;
                // Once the empty hint is in place nothing more is done, so the hint is not
                // cancelled anew for every mouse message over the bare strip.
                if (overStrip && !(hintReplaced_ && GetHint().empty())) {
                    ui::Application().CancelHint();
                    ReplaceHint("");
                } else if (!overStrip && hintReplaced_) {
                    RestoreHint();
                }
            }
        } else if (hit != hotTab_) {
            // Everything in this branch runs once per tab entered, not once per mouse message.
            hotTab_ = hit;
            if (hotTrack_ && HandleAllocated()) {
                // The flag goes with an invalidation of just the strip: a change of the hot tab
                // does not touch the page below it.
                tabsOnly_ = true;
                TRect strip = TabStripRect();
                // The right and bottom edges of an update rectangle are not part of it, so it is
                // made one pixel larger to take in the line at those coordinates.
                strip.right += 1;
                strip.bottom += 1;
                InvalidateRect(Handle(), &strip, false);
            }
            if (tabHints_) {
                ui::Application().CancelHint();
                ReplaceHint(tabs_.Items(hit)->Hint);
            }
            // One timer serves as long as some tab is hot. Going from tab to tab leaves it
            // running, and ClearHotTrack stops it.
            if (!hotTimer_ && HandleAllocated()) {
                SetTimer(Handle(), kHotTrackTimer, kHotTrackInterval);
                hotTimer_ = true;
            }
        }
    }
    // The inherited handler runs after the hint has been exchanged, so a user handler already
    // finds the hint of the tab under the mouse.
    TCustomControl::MouseMove(shift, x, y);
    // A drag needs a press that began on an enabled tab. The remembered index is checked against
    // the count again, because tabs may have been removed since the press.
    if (allowTabDragging_ && shift.Contains(ui::ssLeft) && !Dragging() && mouseDownTab_ >= 0 &&
        mouseDownTab_ < tabs_.Count() && tabs_.Items(mouseDownTab_)->Enabled)
        BeginDrag(false);
}

void TQzCustomTabControl::ClearHotTrack() {
    if (tabHints_) ui::Application().CancelHint();
    // Stopping the timer here also ends the poll that may have made this call; it starts again
    // when the mouse enters a tab.
    StopHotTimer();
    hotTab_ = -1;
    if (HandleAllocated()) {
        tabsOnly_ = true;
        TRect strip = TabStripRect();
        strip.right += 1;
        strip.bottom += 1;
        InvalidateRect(Handle(), &strip, false);
    }
    if (tabHints_) {
        // Over the bare strip no hint shows; elsewhere the control's own hint is back.
        TPoint p{};
        bool overStrip = false;
        // The mouse position is asked for afresh, since the timer calls this method without
        // coordinates. If it cannot be had, the control's own hint is restored.
        if (HandleAllocated() && GetCursorPos(p)) {
            p = ScreenToClient(p);
            TRect strip = TabStripRect();
            overStrip = p.x >= strip.left && p.x < strip.right && p.y >= strip.top && p.y < strip.bottom;
        }
        if (overStrip) ReplaceHint("");
        else RestoreHint();
    }
}

void TQzCustomTabControl::ReplaceHint(const std::string& text) {
    // The hint is saved only at the first replacement. With the control's own hint "Pages" and a
    // mouse going over tabs hinted "A" and "B", the saved text stays "Pages"; saving each time
    // would keep "A" and lose it.
    if (!hintReplaced_) savedHint_ = GetHint();
    hintReplaced_ = true;
    SetHint(text);
}

void TQzCustomTabControl::RestoreHint() {
    // Without this test a call with nothing replaced would overwrite a hint set since with an old
    // saved one.
    if (!hintReplaced_) return;
    hintReplaced_ = false;
    SetHint(savedHint_);
}

void TQzCustomTabControl::StopHotTimer() {
    if (!hotTimer_) return;
    // The flag is cleared even when there is no window: a timer ends with the window it belongs
    // to, and a flag left set would keep MouseMove from starting a new one.
    hotTimer_ = false;
    if (HandleAllocated()) KillTimer(Handle(), kHotTrackTimer);
}

void TQzCustomTabControl::WMTimer(ui::TMessage& m) {
    if (m.WParam == kDragScrollTimer) {
        // A tick that throws takes its timer with it; otherwise the same error would come back at
        // every interval.
        try {
            DragScrollTick();
        } catch (...) {
            StopDragScrollTimer();
            throw;
        }
        return;
    }
    if (m.WParam != kHotTrackTimer) {
        // Timers with other ids belong to someone else and are passed on.
        Inherited(m);
        return;
    }
    TPoint p{};
    if (!GetCursorPos(p)) return;
    p = ScreenToClient(p);
    // The poll does nothing while the mouse is over some tab, as MouseMove handles a change
    // between tabs. The first tick that finds none ends the hot state and the timer.
    if (TabAtPos(p.x, p.y) < 0) ClearHotTrack();
}

// ---- tab dragging ---------------------------------------------------------------------------------------

TRect TQzCustomTabControl::IndicatorRect(int target) const {
    // The result is in the control's own coordinates and 15 by 8 pixels, with the long side along
    // the strip, to match the picture made in DrawDragIndicator. For a target whose left edge is
    // 100 and a gap before it, the bar spans 92 to 107.
    const TRect t = ScreenTabRect(target);
    // On a slanted edge the gap is taken at half the thickness of the row: with a thickness of 20
    // the indicator moves 10 pixels into the tab.
    const int half = fixedDimension_ / 2;
    // The gap lies on the far side of the target as seen from the active tab, since the moved tab
    // takes the target's place. The reverse sequence turns the comparison round.
    const bool before = tabSequence_ == tsStandard ? target < tabIndex_ : target > tabIndex_;
    const bool slantBefore = tabStyle_ == tsDoubleSlant || tabStyle_ == tsBackSlant;
    const bool slantAfter = tabStyle_ == tsSingleSlant || tabStyle_ == tsDoubleSlant;
    const bool square = tabStyle_ == tsCutCorner || RoundOrSquare();
    TRect r{};
    if (!VerticalTabs()) {
        if (tabOrientation_ == toTop) r.top = t.top - 2, r.bottom = t.top + 6;
        else r.top = t.bottom - 6, r.bottom = t.bottom + 2;
        int shift = 0;
        if (before) {
            r.left = t.left - 8, r.right = t.left + 7;
            if (slantBefore) shift = half;
        } else {
            r.left = t.right - 7, r.right = t.right + 8;
            if (slantAfter) shift = -half;
            else if (square) shift = 1;
        }
        r.left += shift, r.right += shift;
        return r;
    }
    int shift = 0;
    if (tabOrientation_ == toLeft) {
        r.left = t.left - 2, r.right = t.left + 6;
        // Tabs on the left run upwards, so the side before a tab is its bottom edge; for tabs on
        // the right it is the top edge.
        if (before) {
            r.top = t.bottom - 7, r.bottom = t.bottom + 8;
            if (slantBefore) shift = -half;
            else if (square) shift = 1;
        } else {
            r.top = t.top - 8, r.bottom = t.top + 7;
            if (slantAfter) shift = half;
        }
    } else {
        r.left = t.right - 5, r.right = t.right + 3;
        if (before) {
            r.top = t.top - 8, r.bottom = t.top + 7;
            if (slantBefore) shift = half + 1;
        } else {
            r.top = t.bottom - 7, r.bottom = t.bottom + 8;
            if (slantAfter) shift = -half;
            else if (square) shift = 1;
        }
    }
    r.top += shift, r.bottom += shift;
    return r;
}

void TQzCustomTabControl::DrawDragIndicator(const TRect& rect) {
    ui::TWinControl* parent = GetParent();
    // The indicator is painted on the parent, because it can stick out beyond this control.
    // Without a parent window there is nothing to paint on.
    if (parent == nullptr || !parent->HandleAllocated() || rect.Empty()) return;
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    ui::TBitmap picture;
    picture.SetSize(w, h);
    ui::TCanvas* c = picture.Canvas();
    // The colour is combined with the parent's beforehand, so that the inverting copy gives the
    // wanted one over the parent's background. With an indicator of 0x505050 on 0xC0C0C0 the brush
    // is 0x909090, and 0xC0 xor 0x90 is 0x50 again.
    c->GetBrush()->SetColor(XorRgb(dragIndicatorColor_, parent->GetColor()));
    c->FillRect({0, 0, w, h});
    // Two black triangles cut the bar into an arrow pointing at the gap between two tabs.
    std::vector<TPoint> a, b;
    switch (tabOrientation_) {
    case toTop: a = {{0, 0}, {8, 8}, {0, 8}}, b = {{7, 8}, {15, 0}, {15, 8}}; break;
    case toLeft: a = {{1, 0}, {8, 0}, {8, 8}}, b = {{-1, 15}, {8, 7}, {8, 15}}; break;
    case toBottom: a = {{-1, 8}, {-1, -1}, {8, -1}}, b = {{7, -1}, {15, 0}, {15, 8}}; break;
    case toRight: a = {{0, 0}, {7, 0}, {0, 7}}, b = {{0, 7}, {8, 15}, {0, 15}}; break;
    }
    // Black is zero and leaves the pixels below unchanged in an inverting copy, so the corners cut
    // off here stay invisible.
    c->GetBrush()->SetColor(gdi::clBlack);
    // With no pen the polygons are filled without an outline, which would otherwise eat into the
    // arrow.
    c->GetPen()->SetStyle(ui::psClear);
    c->Polygon(a);
    c->Polygon(b);
    // Inverting: drawn twice, the indicator is gone and the window's pixels are back.
    HDC dc = GetDCEx(parent->Handle(), nullptr, DCX_CACHE | DCX_CLIPSIBLINGS | DCX_LOCKWINDOWUPDATE);
    if (dc == 0) return;
    gdi::BitBlt(dc, rect.left, rect.top, w, h, c->GetHandle(), 0, 0, gdi::SRCINVERT);
    ReleaseDC(parent->Handle(), dc);
}

void TQzCustomTabControl::RemoveDragIndicator() {
    // The flag tells whether the inverted picture is on the screen. Drawing once more without it
    // would put an indicator there instead of removing one, and dragRect_ must still be the
    // rectangle it was drawn with.
    if (!indicatorShown_) return;
    indicatorShown_ = false;
    DrawDragIndicator(dragRect_);
}

void TQzCustomTabControl::StopDragScrollTimer() {
    if (!dragScrollTimer_) return;
    dragScrollTimer_ = false;
    if (HandleAllocated()) KillTimer(Handle(), kDragScrollTimer);
}

void TQzCustomTabControl::DragOver(ui::TObject* source, int x, int y, ui::TDragState state, bool& accept) {
    TCustomControl::DragOver(source, x, y, state, accept);
    // Only tabs of this same control can be dragged here; for any other source the inherited
    // answer in accept stands.
    if (source != this || !allowTabDragging_) return;
    // The indicator goes, but the scroll timer is left running: scrolling takes place just when
    // the mouse is beyond the ends of the control.
    if (state == ui::dsDragLeave) {
        RemoveDragIndicator();
        dropTarget_ = -1;
        return;
    }
    const int hit = TabAtPos(x, y);
    // The timer starts when the mouse is over no tab, and a running one is left alone, so moving
    // about does not restart its first delay.
    if (hit < 0 && !dragScrollTimer_ && HandleAllocated()) {
        SetTimer(Handle(), kDragScrollTimer, kDragScrollFirstDelay);
        dragScrollTimer_ = true;
    }
    // Dropping the active tab on itself would move nothing, so it is refused like the bare strip.
    accept = hit >= 0 && hit != tabIndex_;
    const int target = accept ? hit : -1;
    // Drag messages come for every small movement; without this test the indicator would be erased
    // and redrawn each time and flicker.
    if (target == dropTarget_) return;
    dropTarget_ = target;
    // The old indicator has to go before dragRect_ is overwritten, as removal needs the old
    // rectangle.
    RemoveDragIndicator();
    if (accept) {
        dragRect_ = IndicatorRect(target);
        // From the control's coordinates to those of its parent, on which the indicator is drawn.
        dragRect_.left += GetLeft(), dragRect_.right += GetLeft();
        dragRect_.top += GetTop(), dragRect_.bottom += GetTop();
        indicatorShown_ = true;
        DrawDragIndicator(dragRect_);
    }
}

void TQzCustomTabControl::DragDrop(ui::TObject* source, int x, int y) {
    if (source == this && allowTabDragging_) {
        StopDragScrollTimer();
        // The indicator is removed before the tab moves, while the pixels it was inverted over are
        // still the same.
        RemoveDragIndicator();
        dropTarget_ = -1;
        const int hit = TabAtPos(x, y);
        if (hit >= 0) MoveActiveTab(hit);
    }
    TCustomControl::DragDrop(source, x, y);
}

void TQzCustomTabControl::DoEndDrag(ui::TObject* target, int x, int y) {
    // A cancelled drag (Esc, right button, a drop elsewhere) leaves no indicator and no timer behind.
    StopDragScrollTimer();
    // After a normal drop DragDrop has already done this, and the flag makes the second call do
    // nothing.
    RemoveDragIndicator();
    dropTarget_ = -1;
    TCustomControl::DoEndDrag(target, x, y);
}

void TQzCustomTabControl::DragScrollTick() {
    // Setting a timer with the same id replaces the running one, which is how the long first delay
    // turns into the shorter repeat interval at the first tick.
    if (HandleAllocated()) SetTimer(Handle(), kDragScrollTimer, kDragScrollInterval);
    // The timer is stopped by DragDrop or DoEndDrag; a tick outside a drag just scrolls nothing.
    if (!Dragging()) return;
    TPoint p{};
    if (!GetCursorPos(p)) return;
    p = ScreenToClient(p);
    int direction = 0;  // 1 forward, -1 backward
    if (!VerticalTabs()) {
        if (p.x < 0) direction = -1;
        else if (p.x >= GetWidth()) direction = 1;
    } else if (tabOrientation_ == toLeft) {
        // Tabs on the left run upwards, so being above the control means forward there and
        // backward for tabs on the right.
        if (p.y < 0) direction = 1;
        else if (p.y >= GetHeight()) direction = -1;
    } else {
        if (p.y < 0) direction = -1;
        else if (p.y >= GetHeight()) direction = 1;
    }
    // The direction so far is that of the standard sequence. With reversed tabs on top, a mouse
    // left of the control gives -1 and then 1, forward.
    if (tabSequence_ == tsReverse) direction = -direction;
    if (direction != 0) ScrollTabs(direction > 0);
}

void TQzCustomTabControl::CMMouseLeave(ui::TMessage& m) {
    Inherited(m);
    // If a tab is still hot, its timer restores the hint through ClearHotTrack. This covers
    // leaving straight from the bare strip, when no timer is running.
    if (tabHints_ && hotTab_ < 0) RestoreHint();
}

// ---- keyboard --------------------------------------------------------------------------------------------

int TQzCustomTabControl::StepTab(int from, bool forward) const {
    int count = tabs_.Count();
    // Wraps at both ends: with 5 tabs, 4 goes forward to 0 and 0 goes back to 4. It needs at least
    // one tab, since the count is the divisor.
    return forward ? (from + 1) % count : (from - 1 + count) % count;
}

void TQzCustomTabControl::KeyDown(ui::WORD& key, ui::TShiftState shift) {
    TCustomControl::KeyDown(key, shift);
    int count = tabs_.Count();
    if (count == 0) return;
    bool left = tabOrientation_ == toLeft, standard = tabSequence_ == tsStandard;
    int result = tabIndex_;
    if (key == VK_HOME || key == VK_END) {
        // Home means the top or left end on the screen. For standard tabs on the left and for
        // reversed tabs elsewhere that end holds the last tab, so Home and End change places.
        bool flipped = (left && standard) || (!left && !standard);
        bool fromStart = (key == VK_HOME) != flipped;
        int i = fromStart ? 0 : count - 1;
        int step = fromStart ? 1 : -1;
        result = tabIndex_;
        for (; i >= 0 && i < count; i += step) {
            // Reaching the current tab means that nothing nearer to that end can be selected, so
            // the selection stays.
            if (i == tabIndex_) break;
            // CanChangeTab raises OnChanging for each enabled, visible candidate, so one key press
            // can ask the handler several times until a tab is allowed.
            if (CanChangeTab(i)) {
                result = i;
                break;
            }
        }
    } else if (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) {
        bool nextKey;
        // For tabs on the left, up is forward in the standard order. Left and up act alike, as do
        // right and down, whatever the orientation.
        if (left) nextKey = standard ? (key == VK_LEFT || key == VK_UP) : (key == VK_RIGHT || key == VK_DOWN);
        else nextKey = standard ? (key == VK_RIGHT || key == VK_DOWN) : (key == VK_LEFT || key == VK_UP);
        // Without a selection the search starts just outside the list, so that the first step
        // lands on tab 0 or on the last tab.
        int i = tabIndex_ < 0 ? (nextKey ? -1 : count) : tabIndex_;
        // At most one full round is made, which ends the search when no tab can be selected and
        // none is current.
        for (int n = 0; n < count; ++n) {
            i = nextKey ? i + 1 : i - 1;
            // The count is added before the second remainder because the first can be negative:
            // with 4 tabs, -1 becomes 3.
            i = (i % count + count) % count;
            if (i == tabIndex_) break;
            if (CanChangeTab(i)) {
                result = i;
                break;
            }
        }
    } else {
        return;
    }
    if (result != tabIndex_) {
        // The veto was asked while stepping.
        suppressChanging_ = true;
        try {
            SetTabIndex(result);
        } catch (...) {
            // Left set, the flag would switch off the veto for every later selection.
            suppressChanging_ = false;
            throw;
        }
        suppressChanging_ = false;
        DoTabClick();
    }
}

// Without this answer a dialog would use the arrow keys to move the focus to another control, and
// KeyDown would not see them.
void TQzCustomTabControl::WMGetDlgCode(ui::TMessage& m) { m.Result = DLGC_WANTARROWS; }

void TQzCustomTabControl::CMDialogChar(ui::TMessage& m) {
    if (CanFocus()) {
        // Both letters are compared in lower case, so the accelerator works with either.
        char32_t want = plat::LowerCaseChar(static_cast<char32_t>(m.WParam));
        for (int i = 0; i < tabs_.Count(); ++i) {
            const TQzTabData& tab = *tabs_.Items(i);
            char32_t accel = CaptionAccel(tab.Caption);
            // Disabled and hidden tabs are passed over, so a later tab with the same letter can
            // still answer. Among several usable tabs the first one wins.
            if (accel == 0 || plat::LowerCaseChar(accel) != want || !tab.Enabled || !tab.Visible) continue;
            // The key counts as handled from here on, even if the focus is refused or the change
            // vetoed, and is not offered to the inherited handler.
            m.Result = 1;
            SetFocus();
            // Taking the focus can fail, for instance when the control that has it keeps it; the
            // tab is then not changed.
            if (Focused()) {
                SetTabIndex(i);
                if (tabIndex_ == i) DoTabClick();
            }
            return;
        }
    }
    Inherited(m);
}

// ---- messages --------------------------------------------------------------------------------------------

void TQzCustomTabControl::WMSize(ui::TMessage& m) {
    Inherited(m);
    // Asked for after the inherited handler, so that the new size is already known when the layout
    // is made.
    InvalidateLayout();
}

// Reports the background as erased, so Windows does not clear it before each paint and the strip
// does not flicker.
void TQzCustomTabControl::WMEraseBkgnd(ui::TMessage& m) { m.Result = 1; }

void TQzCustomTabControl::WMFocus(ui::TMessage& m) {
    InvalidateTabs();
    Inherited(m);
}

void TQzCustomTabControl::CMFontChanged(ui::TMessage& m) {
    // The drawing font is a copy and has to be refreshed before the layout, which measures
    // captions.
    drawFont_->Assign(GetFont());
    InvalidateLayout();
    Inherited(m);
}

void TQzCustomTabControl::CMColorChanged(ui::TMessage& m) {
    // With coloured tabs the control's own colour matters just to the children, so they are told
    // and the strip is not repainted.
    if (useColoredTabs_) {
        NotifyControls(CM_PARENTCOLORCHANGED);
        return;
    }
    Inherited(m);
    InvalidateTabs();
}

void TQzCustomTabControl::CMParentColorChanged(ui::TMessage& m) {
    Inherited(m);
    if (parentBackgroundColor_ && GetParent() != nullptr) {
        SetBackgroundColor(GetParent()->GetColor());
        // SetBackgroundColor takes any new colour as the user's own and clears this flag. It is
        // set again here, or the control would follow its parent only once.
        parentBackgroundColor_ = true;
    }
}

void TQzCustomTabControl::ImageListChange(ui::TObject*) { InvalidateLayout(); }

void TQzCustomTabControl::Notification(ui::TComponent* component, ui::TOperation operation) {
    TCustomControl::Notification(component, operation);
    // The list is being destroyed by someone else, so the pointer must be dropped before anything
    // draws with it.
    if (operation == ui::opRemove && component == images_) SetImages(nullptr);
}

void TQzCustomTabControl::AdjustClientRect(TRect& r) { r = DisplayRect(); }

void TQzCustomTabControl::AlignControls(ui::TControl* control, TRect& r) {
    // The buttons come first, as this may create the scroller; the rectangle left for the child
    // controls is worked out afterwards.
    PlaceButtons();
    r = DisplayRect();
    lastDisplayRect_ = r;
    TCustomControl::AlignControls(control, r);
}

// ---- streaming and loading ---------------------------------------------------------------------------------

void TQzCustomTabControl::DefineProperties(ui::TFiler& filer) {
    TCustomControl::DefineProperties(filer);
    filer.DefineProperty(
        "FixedDimension", [this](ui::TReader& r) { fixedDimension_ = r.ReadInteger(); },
        [this](ui::TWriter& w) {
            // The row thickness of the present tabs: a layout pending since the last change (a hidden
            // control is laid out only when it paints) is done first, as loading will do it.
            UpdateLayout();
            w.WriteInteger(fixedDimension_);
        },
        true);
}

void TQzCustomTabControl::Loaded() {
    TCustomControl::Loaded();
    // The hint from the stream is known only now, and it becomes the one to go back to.
    savedHint_ = GetHint();
    InvalidateLayout();
    // Setting the field first makes SetTabIndex see no change, so loading asks no veto and raises
    // no change event. The call is still needed to bring the tab into view, or to set -1 when
    // there are no tabs.
    tabIndex_ = 0;
    SetTabIndex(0);
    // SetTextOrientation leaves the font alone while loading, since the font may not have been
    // read yet, so the check is made up for here.
    if (textOrientation_ == TQzTabTextOrientation::orVertical) ApplyVerdanaIfNeeded();
}

void TQzCustomTabControl::ApplyVerdanaIfNeeded() {
    gdi::HDC dc = MeasureDC();
    gdi::HGDIOBJ old = gdi::SelectObject(dc, GetFont()->Handle());
    gdi::TEXTMETRIC tm;
    // If the metrics cannot be read, the font counts as unsuitable and is replaced as well.
    bool trueType = gdi::GetTextMetrics(dc, tm) && (tm.tmPitchAndFamily & gdi::TMPF_TRUETYPE) != 0;
    // The previous object goes back before the font is renamed, so the context no longer holds a
    // font that is about to change.
    gdi::SelectObject(dc, old);
    // Rotated text needs an outline font.
    if (!trueType) GetFont()->SetName("Verdana");
}

// ---- property setters ---------------------------------------------------------------------------------------

namespace {
// Stores the value and tells whether it was new, so that a setter called with the present value
// causes no layout or repaint.
template <class V> bool Change(V& field, V value) {
    if (field == value) return false;
    field = value;
    return true;
}
}  // namespace

void TQzCustomTabControl::SetAlignTabs(bool v) {
    // Change has to stand first in the condition: the value must be stored even with a single row,
    // where it has no effect on the layout yet.
    if (Change(alignTabs_, v) && multiLine_) InvalidateLayout();
}
void TQzCustomTabControl::SetBackgroundColor(TColor v) {
    parentBackgroundColor_ = false;
    if (Change(backgroundColor_, v)) InvalidateTabs();
}
void TQzCustomTabControl::SetBoldCurrentTab(bool v) {
    if (Change(boldCurrentTab_, v)) InvalidateLayout();
}
void TQzCustomTabControl::SetButtonColor(TColor v) {
    if (Change(buttonColor_, v)) InvalidateTabs();
}
void TQzCustomTabControl::SetCutCornerSize(int v) {
    if (v < 0) return;
    if (Change(cutCornerSize_, v) && tabStyle_ == tsCutCorner) InvalidateLayout();
}
void TQzCustomTabControl::SetFlatColor(TColor v) {
    if (!Change(flatColor_, v)) return;
    // The buttons hold their own copy of the frame colour, so those that exist are told; the
    // others get it when they are created.
    if (scroller_ != nullptr) scroller_->SetFrameColor(FrameColor());
    if (closeButton_ != nullptr) closeButton_->SetFrameColor(FrameColor());
    if (activeCloseButton_ != nullptr) activeCloseButton_->SetFrameColor(FrameColor());
    if (menuButton_ != nullptr) menuButton_->SetFrameColor(FrameColor());
    InvalidateTabs();
}
void TQzCustomTabControl::SetFlatColorAdjustment(int v) {
    if (!Change(flatColorAdjustment_, v)) return;
    if (scroller_ != nullptr) scroller_->SetFrameColor(FrameColor());
    if (closeButton_ != nullptr) closeButton_->SetFrameColor(FrameColor());
    if (activeCloseButton_ != nullptr) activeCloseButton_->SetFrameColor(FrameColor());
    if (menuButton_ != nullptr) menuButton_->SetFrameColor(FrameColor());
    InvalidateTabs();
}
void TQzCustomTabControl::SetHotTrack(bool v) {
    // Hot tracking and tab hints share the poll, so it stops only when both are off.
    if (Change(hotTrack_, v) && !v && !tabHints_) StopHotTimer();
}
void TQzCustomTabControl::SetHotTrackColor(TColor v) {
    if (Change(hotTrackColor_, v)) InvalidateTabs();
}
void TQzCustomTabControl::SetHotTrackColorSource(TQzTabHotTrackColorSource v) {
    if (Change(hotTrackColorSource_, v)) InvalidateTabs();
}
void TQzCustomTabControl::SetHotTrackColorType(TQzTabHotTrackColorType v) {
    if (Change(hotTrackColorType_, v)) InvalidateTabs();
}
void TQzCustomTabControl::SetHotTrackStyle(TQzTabHotTrackStyle v) {
    if (Change(hotTrackStyle_, v)) InvalidateTabs();
}
void TQzCustomTabControl::SetImageAlignment(TQzTabHAlign v) {
    if (Change(imageAlignment_, v)) InvalidateLayout();
}
void TQzCustomTabControl::SetImageAlignmentVertical(TQzTabVAlign v) {
    if (Change(imageAlignmentVertical_, v)) InvalidateLayout();
}
void TQzCustomTabControl::SetImageMargin(int v) {
    // Negative sizes are ignored, not clamped: the test comes before Change, so the field keeps
    // its old value.
    if (v >= 0 && Change(imageMargin_, v)) InvalidateLayout();
}
void TQzCustomTabControl::SetImagePosition(TQzImagePosition v) {
    if (Change(imagePosition_, v)) InvalidateLayout();
}
void TQzCustomTabControl::SetImages(ui::TCustomImageList* v) {
    if (ui::SwapImageList(images_, v, imageLink_, *this)) InvalidateLayout();
}
void TQzCustomTabControl::SetMargin(int v) {
    if (v >= 0 && Change(margin_, v)) InvalidateLayout();
}
void TQzCustomTabControl::SetMultiLine(bool v) {
    if (Change(multiLine_, v)) InvalidateLayout();
}
void TQzCustomTabControl::SetParentBackgroundColor(bool v) {
    parentBackgroundColor_ = v;
    // The control sends itself the message its parent would send, so the colour is fetched at once
    // and not at the parent's next change.
    if (v && GetParent() != nullptr) Perform(CM_PARENTCOLORCHANGED);
}
void TQzCustomTabControl::SetRowIndent(int v) {
    if (v >= 0 && Change(rowIndent_, v)) InvalidateLayout();
}
void TQzCustomTabControl::SetRowOverlap(int v) {
    if (v >= 0 && Change(rowOverlap_, v)) InvalidateLayout();
}
void TQzCustomTabControl::SetShowCardFrame(bool v) {
    if (Change(showCardFrame_, v)) InvalidateLayout();
}
void TQzCustomTabControl::SetShowCloseButton(bool v) {
    if (!Change(showCloseButton_, v)) return;
    // Made at the first use and kept afterwards; switching the button off just hides it.
    if (v && closeButton_ == nullptr) {
        closeButton_ = ui::NewComponent<TQzTabControlCloseButton>(this);
        closeButton_->SetFrameColor(FrameColor());
        closeButton_->OnClose = ui::TNotifyEvent::Of(this, &TQzCustomTabControl::CloseClicked);
        closeButton_->SetParent(this);
    }
    if (closeButton_ != nullptr) closeButton_->SetVisible(v);
    InvalidateLayout();
    // InvalidateLayout asks for no repaint when a layout is already pending, so the repaint is
    // requested separately.
    InvalidateTabs();
}
void TQzCustomTabControl::SetShowCloseButtonOnActiveTab(bool v) {
    if (!Change(showCloseButtonOnActiveTab_, v)) return;
    if (v && activeCloseButton_ == nullptr) {
        activeCloseButton_ = ui::NewComponent<TQzActiveTabCloseButton>(this);
        activeCloseButton_->SetFrameColor(FrameColor());
        activeCloseButton_->OnClose = ui::TNotifyEvent::Of(this, &TQzCustomTabControl::CloseClicked);
        activeCloseButton_->SetParent(this);
    }
    // Not simply made visible: the active tab may be missing or scrolled partly out of view.
    UpdateActiveCloseVisibility();
    InvalidateLayout();
    InvalidateTabs();
}
void TQzCustomTabControl::SetShowFocusRect(bool v) {
    if (Change(showFocusRect_, v) && HandleAllocated()) Invalidate();
}
void TQzCustomTabControl::SetShowFullFrame(bool v) {
    if (!Change(showFullFrame_, v)) return;
    // A shadow needs the full frame, so the two setters keep the pair consistent: dropping the
    // frame drops the shadow, and switching the shadow on brings the frame back. The fields are
    // written directly, so neither setter calls the other.
    if (!v) showShadow_ = false;
    InvalidateLayout();
}
void TQzCustomTabControl::SetShowMenuButton(bool v) {
    if (!Change(showMenuButton_, v)) return;
    if (v && menuButton_ == nullptr) {
        menuButton_ = ui::NewComponent<TQzTabMenuButton>(this);
        menuButton_->SetFrameColor(FrameColor());
        menuButton_->SetParent(this);
    }
    if (menuButton_ != nullptr) menuButton_->SetVisible(v);
    InvalidateLayout();
    InvalidateTabs();
}
void TQzCustomTabControl::SetShowShadow(bool v) {
    if (!Change(showShadow_, v)) return;
    if (v) showFullFrame_ = true;
    InvalidateLayout();
    InvalidateTabs();
}
void TQzCustomTabControl::SetSoftCorners(bool v) {
    if (Change(softCorners_, v)) InvalidateLayout();
}
void TQzCustomTabControl::SetTabHeight(int v) {
    if (v >= 0 && Change(tabHeight_, v)) InvalidateLayout();
}
void TQzCustomTabControl::SetTabHints(bool v) {
    if (Change(tabHints_, v) && !v && !hotTrack_) StopHotTimer();
}
void TQzCustomTabControl::SetTabOrientation(TQzTabOrientation v) {
    // While loading no layout is asked for here; Loaded requests one for all the properties
    // together.
    if (Change(tabOrientation_, v) && !Loading()) InvalidateLayout();
}
void TQzCustomTabControl::SetTabOverlap(int v) {
    // Unlike the other sizes this one may be negative, and its default is -1.
    if (Change(tabOverlap_, v)) InvalidateLayout();
}
void TQzCustomTabControl::SetTabSequence(TQzTabSequence v) {
    if (Change(tabSequence_, v)) InvalidateLayout();
}
void TQzCustomTabControl::SetTabStyle(TQzTabStyle v) {
    if (Change(tabStyle_, v)) InvalidateLayout();
}
void TQzCustomTabControl::SetTabWidth(int v) {
    if (v >= 0 && Change(tabWidth_, v)) InvalidateLayout();
}
void TQzCustomTabControl::SetTextAlignment(TQzTabHAlign v) {
    if (Change(textAlignment_, v)) InvalidateLayout();
}
void TQzCustomTabControl::SetTextAlignmentVertical(TQzTabVAlign v) {
    if (Change(textAlignmentVertical_, v)) InvalidateLayout();
}
void TQzCustomTabControl::SetTextOrientation(TQzTabTextOrientation v) {
    if (!Loading()) ApplyVerdanaIfNeeded();
    if (Change(textOrientation_, v)) InvalidateLayout();
}
void TQzCustomTabControl::SetTransparent(bool v) {
    if (Change(transparent_, v)) InvalidateTabs();
}
void TQzCustomTabControl::SetUseColoredTabs(bool v) {
    if (Change(useColoredTabs_, v)) InvalidateTabs();
}
void TQzCustomTabControl::SetUseGradients(bool v) {
    if (Change(useGradients_, v)) InvalidateTabs();
}

}  // namespace kit
