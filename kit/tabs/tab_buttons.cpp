// The tab strip's scroller, close buttons and tab-menu button: see tab_control.h.

#include <algorithm>
#include <vector>

#include "kit/graphics/colors.h"
#include "kit/graphics/frames.h"
#include "kit/tabs/tab_control.h"
#include "platform/base/text.h"

namespace kit {

using namespace ui::win;

namespace {
// One timer id serves both phases of the auto-repeat: setting it again under the same id replaces
// the running timer, so the long first delay turns into the short interval without a second timer.
constexpr std::uintptr_t kRepeatTimer = 1;
constexpr unsigned kFirstDelay = 400;
constexpr unsigned kRepeatInterval = 100;

// The right and bottom edges are excluded, as in window rectangles: a button 16 wide accepts x
// from 0 to 15.
bool Inside(const TRect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
}  // namespace

// The brush is left solid on every path, so callers can go on painting glyphs. When both flags are
// set, down wins over hot.
void PaintTabButtonFace(ui::TCanvas& canvas, const TRect& rect, const TQzCustomTabControl& tabControl, bool enabled,
                        TColor penColor, bool hot, bool down) {
    TColor b = tabControl.GetButtonColor();
    canvas.GetPen()->SetStyle(ui::psSolid);
    canvas.GetPen()->SetColor(penColor);
    // The disabled face returns before hot and down are looked at, so a disabled half looks the
    // same under the mouse or while held.
    if (!enabled) {
        canvas.GetBrush()->SetStyle(ui::bsSolid);
        canvas.GetBrush()->SetColor(LightenColor(gdi::clBtnShadow, 30));
        canvas.Rectangle(rect);
        return;
    }
    if (tabControl.GetUseGradients()) {
        TColor light = LightenColor(b, 20), dark = DarkenColor(b, 20);
        if (down) {
            light = DarkenColor(light, 30);
            dark = DarkenColor(dark, 30);
        } else if (hot) {
            light = LightenColor(light, 30);
            dark = LightenColor(dark, 30);
        }
        // The gradient stays one pixel inside the rectangle, leaving the border to the outline
        // drawn after it.
        TRect inner{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
        PaintGradientRect(canvas, inner, gdHorizontalEnd, light, dark, 1);
        // With a clear brush Rectangle draws the outline alone; a solid one would fill over the
        // gradient just painted.
        canvas.GetBrush()->SetStyle(ui::bsClear);
        canvas.Rectangle(rect);
        canvas.GetBrush()->SetStyle(ui::bsSolid);
        return;
    }
    if (down) b = DarkenColor(b, 30);
    else if (hot) b = LightenColor(b, 30);
    canvas.GetBrush()->SetStyle(ui::bsSolid);
    canvas.GetBrush()->SetColor(b);
    canvas.Rectangle(rect);
}

// ---- press tracking ------------------------------------------------------------------------------------

void TQzTabButtonPress::RedrawButton() {
    // Repaint shows the new state at once, while Invalidate leaves it to the next paint message;
    // each button picks one through redraw_.
    if (redraw_ == Redraw::Repaint) button_.Repaint();
    else button_.Invalidate();
}

// A press starts on the button itself, so the pointer counts as inside until Track reports
// otherwise.
void TQzTabButtonPress::Press() {
    pressed_ = true;
    inside_ = true;
    RedrawButton();
}

// Callers may forward each mouse move: without a press, or while the pointer stays on the same
// side of the edge, nothing changes and nothing is redrawn.
void TQzTabButtonPress::Track(bool inside) {
    if (!pressed_ || inside == inside_) return;
    inside_ = inside;
    RedrawButton();
}

// Ends the press and tells whether it was a click. The result is false both when no press was
// running and when the pointer had been dragged off the button.
bool TQzTabButtonPress::Release() {
    if (!pressed_) return false;
    // Taken before the state is reset, because inside_ is cleared along with pressed_. The redraw
    // comes after the reset so that the button is painted released.
    const bool click = inside_;
    pressed_ = false;
    inside_ = false;
    RedrawButton();
    return click;
}

void TQzTabButtonPress::SetHot(bool hot) {
    hot_ = hot;
    RedrawButton();
}

// ---- scroller ----------------------------------------------------------------------------------------

TQzTabScroller::TQzTabScroller(ui::TComponent* owner) : TCustomControl(owner) {
    controlStyle_.Include(ui::csNoDesignVisible);
    // 31 wide gives two halves of 16 that share a column: 0 to 15 and 15 to 30.
    SetBounds(0, 0, 31, 16);
}

TQzTabScroller::~TQzTabScroller() { StopTimer(); }

void TQzTabScroller::Describe(ui::ClassBuilder<TQzTabScroller>& c) {
    // The default matches the initial value of frameColor_; change the two together.
    c.Property("FrameColor", &TQzTabScroller::GetFrameColor, &TQzTabScroller::SetFrameColor)
        .Color()
        .Default(gdi::clBtnShadow);
    c.Event("OnUpRightClick", &TQzTabScroller::OnUpRightClick);
    c.Event("OnDownLeftClick", &TQzTabScroller::OnDownLeftClick);
    c.Message(WM_TIMER, &TQzTabScroller::WMTimer);
    c.Message(WM_ERASEBKGND, &TQzTabScroller::WMEraseBkgnd);
    c.Message(CM_MOUSELEAVE, &TQzTabScroller::CMMouseLeave);
}

void TQzTabScroller::SetFrameColor(TColor v) {
    if (frameColor_ == v) return;
    frameColor_ = v;
    Invalidate();
}

void TQzTabScroller::SetHorizontal(bool v) {
    if (horizontal_ == v) return;
    horizontal_ = v;
    Invalidate();
}

// Half 0 is the left or lower one, half 1 the right or upper one, so in the vertical layout half 0
// starts at the middle and runs down.
TRect TQzTabScroller::HalfRect(int half) const {
    int w = GetWidth(), h = GetHeight();
    // Each half is one pixel wider than half, so that the two share the middle line.
    if (horizontal_) return half == 0 ? TRect{0, 0, w / 2 + 1, h} : TRect{w / 2, 0, w, h};
    return half == 0 ? TRect{0, h / 2, w, h} : TRect{0, 0, w, h / 2 + 1};
}

// The shared middle line belongs to half 1 in both layouts. At width 31, x = 15 gives half 1 and x
// = 14 half 0; at height 16 in the vertical layout, y = 8 still gives half 1 and y = 9 half 0.
int TQzTabScroller::HalfAt(int x, int y) const {
    if (horizontal_) return x >= GetWidth() / 2 ? 1 : 0;
    return y <= GetHeight() / 2 ? 1 : 0;
}

// Reports one step for the half that was pressed, which need not be the half now under the
// pointer. Both the timer and the final release come through here.
void TQzTabScroller::Fire() {
    if (pressedHalf_ == 1) {
        if (OnUpRightClick) OnUpRightClick(this);
    } else if (OnDownLeftClick) {
        OnDownLeftClick(this);
    }
}

void TQzTabScroller::StopTimer() {
    // The flag makes repeated calls harmless, so mouse up, a failed handler and the destructor can
    // each call this.
    if (!timer_) return;
    timer_ = false;
    // Asking for Handle() could create a window just to stop a timer in it, which matters during
    // destruction; without a window there is no timer to kill.
    if (HandleAllocated()) KillTimer(Handle(), kRepeatTimer);
}

// Nothing fires on the press itself. Held inside for about 650 ms, the half fires near 400, 500
// and 600 ms and once more on release, four steps in all; a click shorter than the first delay
// gives one.
void TQzTabScroller::MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    pressedHalf_ = HalfAt(x, y);
    press_.Press();
    SetTimer(Handle(), kRepeatTimer, kFirstDelay);
    timer_ = true;
}

void TQzTabScroller::MouseMove(ui::TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    // While a half is held, only that half is tracked and the hot half stays frozen, so dragging
    // onto the other half neither presses nor highlights it.
    if (press_.Pressed()) {
        press_.Track(Inside(HalfRect(pressedHalf_), x, y));
        return;
    }
    // A point outside the control gives -1, no hot half. The repaint below happens only when the
    // half changes, not on each move.
    int half = Inside({0, 0, GetWidth(), GetHeight()}, x, y) ? HalfAt(x, y) : -1;
    if (half != hotHalf_) {
        hotHalf_ = half;
        Invalidate();
    }
}

void TQzTabScroller::MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) {
    TCustomControl::MouseUp(button, shift, x, y);
    if (!press_.Pressed()) return;
    // The timer stops before the last step fires, so no tick can add another step while the
    // handler runs.
    StopTimer();
    if (press_.Release()) Fire();
}

void TQzTabScroller::WMTimer(ui::TMessage& m) {
    // Timers with other ids are passed on to the base class.
    if (m.WParam != kRepeatTimer) {
        Inherited(m);
        return;
    }
    // After the first delay the half repeats at the shorter interval.
    SetTimer(Handle(), kRepeatTimer, kRepeatInterval);
    // The timer keeps running when the pointer is dragged off the half, so the steps pause and
    // resume once it comes back. Requiring the mouse capture stops the steps if another window has
    // taken the mouse during the press.
    if (!press_.ShownDown() || GetCapture() != Handle()) return;
    try {
        Fire();
    } catch (...) {
        // Without this, a handler that throws would be called again by each following tick. The
        // exception still travels on to the caller.
        StopTimer();
        throw;
    }
}

// A result of 1 tells Windows that the background is done. The two halves cover the whole control,
// so erasing first would only add flicker.
void TQzTabScroller::WMEraseBkgnd(ui::TMessage& m) { m.Result = 1; }

void TQzTabScroller::CMMouseLeave(ui::TMessage& m) {
    Inherited(m);
    if (hotHalf_ != -1) {
        hotHalf_ = -1;
        Invalidate();
    }
}

void TQzTabScroller::Paint() {
    // The colours, the gradient setting and the enabled state come from the parent, so nothing is
    // painted under a parent of another kind.
    auto* tabs = dynamic_cast<TQzCustomTabControl*>(GetParent());
    if (tabs == nullptr) return;
    ui::TCanvas& c = *Canvas();
    TColor pen = LightenColor(frameColor_, 30);
    // Half 1 is painted second, so its outline is the one seen on the shared middle line.
    for (int half = 0; half < 2; ++half) {
        TRect r = HalfRect(half);
        bool enabled = tabs->ScrollHalfEnabled(half);
        bool down = press_.ShownDown() && pressedHalf_ == half;
        PaintTabButtonFace(c, r, *tabs, enabled, pen, hotHalf_ == half, down);
        // Left and right (horizontal) or down and up (vertical); direction 0 up, 1 down, 2 left, 3 right.
        int direction = horizontal_ ? (half == 0 ? 2 : 3) : (half == 0 ? 1 : 0);
        PaintDirectionGlyph(c, r, 0, direction, enabled);
    }
}

// ---- close button of the strip ------------------------------------------------------------------------

TQzTabControlCloseButton::TQzTabControlCloseButton(ui::TComponent* owner) : TCustomControl(owner) {
    controlStyle_.Include(ui::csNoDesignVisible);
    SetBounds(0, 0, 16, 16);
}

void TQzTabControlCloseButton::Describe(ui::ClassBuilder<TQzTabControlCloseButton>& c) {
    c.Property("FrameColor", &TQzTabControlCloseButton::GetFrameColor, &TQzTabControlCloseButton::SetFrameColor)
        .Color()
        .Default(gdi::clBtnShadow);
    c.Event("OnClose", &TQzTabControlCloseButton::OnClose);
    c.Message(CM_MOUSEENTER, &TQzTabControlCloseButton::CMMouseEnter);
    c.Message(CM_MOUSELEAVE, &TQzTabControlCloseButton::CMMouseLeave);
    c.Message(WM_ERASEBKGND, &TQzTabControlCloseButton::WMEraseBkgnd);
}

void TQzTabControlCloseButton::SetFrameColor(TColor v) {
    if (frameColor_ == v) return;
    frameColor_ = v;
    Invalidate();
}

void TQzTabControlCloseButton::MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    press_.Press();
}

void TQzTabControlCloseButton::MouseMove(ui::TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    // Forwarded without testing for a press, since Track ignores moves outside one.
    press_.Track(Inside({0, 0, GetWidth(), GetHeight()}, x, y));
}

void TQzTabControlCloseButton::MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) {
    TCustomControl::MouseUp(button, shift, x, y);
    // Release stands first so that the press ends and the button is redrawn even when no OnClose
    // handler is set.
    if (press_.Release() && OnClose) OnClose(this);
}

void TQzTabControlCloseButton::CMMouseEnter(ui::TMessage& m) {
    Inherited(m);
    press_.SetHot(true);
}

void TQzTabControlCloseButton::CMMouseLeave(ui::TMessage& m) {
    Inherited(m);
    press_.SetHot(false);
}

void TQzTabControlCloseButton::WMEraseBkgnd(ui::TMessage& m) { m.Result = 1; }

void TQzTabControlCloseButton::Paint() {
    auto* tabs = dynamic_cast<TQzCustomTabControl*>(GetParent());
    if (tabs == nullptr) return;
    TRect r{0, 0, GetWidth(), GetHeight()};
    PaintTabButtonFace(*Canvas(), r, *tabs, true, LightenColor(frameColor_, 30), press_.Hot(), press_.ShownDown());
    PaintCloseGlyph(*Canvas(), r, 0, true);
}

// ---- close button on the selected tab ---------------------------------------------------------------------

TQzActiveTabCloseButton::TQzActiveTabCloseButton(ui::TComponent* owner) : TGraphicControl(owner) {
    controlStyle_.Include(ui::csNoDesignVisible);
    SetBounds(0, 0, 15, 13);
}

void TQzActiveTabCloseButton::Describe(ui::ClassBuilder<TQzActiveTabCloseButton>& c) {
    c.Property("FrameColor", &TQzActiveTabCloseButton::GetFrameColor, &TQzActiveTabCloseButton::SetFrameColor)
        .Color()
        .Default(gdi::clBtnShadow);
    c.Event("OnClose", &TQzActiveTabCloseButton::OnClose);
    c.Message(CM_MOUSEENTER, &TQzActiveTabCloseButton::CMMouseEnter);
    c.Message(CM_MOUSELEAVE, &TQzActiveTabCloseButton::CMMouseLeave);
}

void TQzActiveTabCloseButton::SetFrameColor(TColor v) {
    if (frameColor_ == v) return;
    frameColor_ = v;
    Invalidate();
}

void TQzActiveTabCloseButton::MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    // MouseUp makes the same test, so releasing another button during a left press does not end
    // it.
    if (button == ui::mbLeft) press_.Press();
}

void TQzActiveTabCloseButton::MouseMove(ui::TShiftState shift, int x, int y) {
    TGraphicControl::MouseMove(shift, x, y);
    press_.Track(Inside({0, 0, GetWidth(), GetHeight()}, x, y));
}

void TQzActiveTabCloseButton::MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) {
    TGraphicControl::MouseUp(button, shift, x, y);
    if (button == ui::mbLeft && press_.Release() && OnClose) OnClose(this);
}

void TQzActiveTabCloseButton::CMMouseEnter(ui::TMessage& m) {
    Inherited(m);
    press_.SetHot(true);
}

void TQzActiveTabCloseButton::CMMouseLeave(ui::TMessage& m) {
    Inherited(m);
    press_.SetHot(false);
}

void TQzActiveTabCloseButton::Paint() {
    auto* tabs = dynamic_cast<TQzCustomTabControl*>(GetParent());
    if (tabs == nullptr) return;
    TRect r{0, 0, GetWidth(), GetHeight()};
    // Only under the mouse does the button get a face, with the cross in the highlight colour of
    // the tab colours. Otherwise the cross alone is drawn in the frame colour and the tab shows
    // through around it.
    if (press_.Hot()) {
        PaintTabButtonFace(*Canvas(), r, *tabs, true, frameColor_, true, press_.ShownDown());
        PaintCloseCross(*Canvas(), r, tabs->GetTabColors()->GetHighlightBar());
    } else {
        PaintCloseCross(*Canvas(), r, frameColor_);
    }
}

// ---- tab-menu button ------------------------------------------------------------------------------------

TQzTabMenuButton::TQzTabMenuButton(ui::TComponent* owner) : TCustomControl(owner) {
    controlStyle_.Include(ui::csNoDesignVisible);
    SetBounds(0, 0, 16, 16);
    // The menu is owned by the button and goes away with it; only its items are renewed for each
    // drop.
    menu_ = ui::NewComponent<ui::TPopupMenu>(this);
}

void TQzTabMenuButton::Describe(ui::ClassBuilder<TQzTabMenuButton>& c) {
    c.Property("FrameColor", &TQzTabMenuButton::GetFrameColor, &TQzTabMenuButton::SetFrameColor)
        .Color()
        .Default(gdi::clBtnShadow);
    c.Message(CM_MOUSEENTER, &TQzTabMenuButton::CMMouseEnter);
    c.Message(CM_MOUSELEAVE, &TQzTabMenuButton::CMMouseLeave);
    c.Message(WM_ERASEBKGND, &TQzTabMenuButton::WMEraseBkgnd);
}

void TQzTabMenuButton::SetFrameColor(TColor v) {
    if (frameColor_ == v) return;
    frameColor_ = v;
    Invalidate();
}

void TQzTabMenuButton::MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    press_.Press();
}

void TQzTabMenuButton::MouseMove(ui::TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    press_.Track(Inside({0, 0, GetWidth(), GetHeight()}, x, y));
}

void TQzTabMenuButton::MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) {
    TCustomControl::MouseUp(button, shift, x, y);
    // The press is ended before the list opens, so the button is not left held down while the menu
    // is up.
    if (press_.Release()) DropList();
}

// Builds the list anew on each click, so it reflects the current captions, images and visibility.
// It then places the list beside the button according to the tab orientation.
void TQzTabMenuButton::DropList() {
    auto* tabs = dynamic_cast<TQzCustomTabControl*>(GetParent());
    if (tabs == nullptr) return;
    menu_->Items()->Clear();
    menu_->SetImages(tabs->GetImages());
    // Holds tab indexes rather than menu positions; hiding, sorting and dropping duplicates make
    // the two differ.
    std::vector<int> order;
    for (int i = 0; i < tabs->Tabs().Count(); ++i)
        if (tabs->Tabs().Items(i)->Visible) order.push_back(i);
    if (tabs->GetSortTabMenu()) {
        // A sorted list of the captions (compared without case) keeps the first of equal captions.
        auto key = [&](int i) { return plat::LowerCase(tabs->Tabs().Items(i)->Caption); };
        // The stable sort keeps equal captions in tab order, so unique leaves the tab with the
        // lowest index. With visible tabs "b" (0), "A" (2) and "B" (3), the order becomes 2, 0, 3
        // and then 2, 0.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
        order.erase(std::unique(order.begin(), order.end(), [&](int a, int b) { return key(a) == key(b); }),
                    order.end());
    }
    for (int i : order) {
        const TQzTabData& tab = *tabs->Tabs().Items(i);
        auto* item = ui::NewComponent<ui::TMenuItem>(tabs->Owner() != nullptr ? tabs->Owner() : tabs);
        item->SetCaption(tab.Caption);
        item->SetEnabled(tab.Enabled);
        // A disabled tab shows its own disabled image if it has one; -1 means none and falls back
        // to the normal image. With DisabledIndex -1 and ImageIndex 3 the item shows image 3.
        item->SetImageIndex(!tab.Enabled && tab.DisabledIndex != -1 ? tab.DisabledIndex : tab.ImageIndex);
        item->SetChecked(i == tabs->GetTabIndex());
        // ItemClick reads the tab index back from the tag, as the item's position in the menu does
        // not give it.
        item->SetTag(i);
        item->OnClick = ui::TNotifyEvent::Of(this, &TQzTabMenuButton::ItemClick);
        menu_->Items()->Add(item);
    }
    bool standard = tabs->GetTabSequence() == tsStandard;
    // The point is in the button's own coordinates until it is converted below. This start value,
    // the top left corner, is what right tabs use: with right alignment the list opens to the left
    // of the button.
    TPoint p{0, 0};
    ui::TPopupAlignment align = ui::paLeft;
    switch (tabs->GetTabOrientation()) {
    case toTop:
        // In the standard sequence the list hangs from the button's right edge and extends
        // leftwards; otherwise it starts at the left edge and extends rightwards. For a 16 by 16
        // button the points are (15, 16) and (0, 16).
        p = standard ? TPoint{GetWidth() - 1, GetHeight()} : TPoint{0, GetHeight()};
        align = standard ? ui::paRight : ui::paLeft;
        break;
    case toLeft:
        p = {GetWidth(), 0};
        break;
    case toBottom:
        p = standard ? TPoint{GetWidth(), 0} : TPoint{0, 0};
        align = standard ? ui::paRight : ui::paLeft;
        break;
    case toRight:
        align = ui::paRight;
        break;
    }
    menu_->SetAlignment(align);
    p = ClientToScreen(p);
    // A press on the button while its list is up only closes the list.
    const TPoint tl = ClientToScreen({0, 0});
    menu_->DropDown(p.x, p.y, {tl.x, tl.y, tl.x + GetWidth(), tl.y + GetHeight()});
}

// Selects the tab through SetTabIndex, the tab control's own setter. The index dates from when the
// list was filled.
void TQzTabMenuButton::ItemClick(ui::TObject* sender) {
    auto* tabs = dynamic_cast<TQzCustomTabControl*>(GetParent());
    auto* item = dynamic_cast<ui::TMenuItem*>(sender);
    if (tabs != nullptr && item != nullptr) tabs->SetTabIndex(int(item->GetTag()));
}

void TQzTabMenuButton::CMMouseEnter(ui::TMessage& m) {
    Inherited(m);
    press_.SetHot(true);
}

void TQzTabMenuButton::CMMouseLeave(ui::TMessage& m) {
    Inherited(m);
    press_.SetHot(false);
}

void TQzTabMenuButton::WMEraseBkgnd(ui::TMessage& m) { m.Result = 1; }

void TQzTabMenuButton::Paint() {
    auto* tabs = dynamic_cast<TQzCustomTabControl*>(GetParent());
    if (tabs == nullptr) return;
    TRect r{0, 0, GetWidth(), GetHeight()};
    PaintTabButtonFace(*Canvas(), r, *tabs, true, LightenColor(frameColor_, 30), press_.Hot(), press_.ShownDown());
    // Towards the card: down for top tabs, right for left, up for bottom, left for right tabs.
    static const int kDirection[] = {1, 3, 0, 2};
    PaintDirectionGlyph(*Canvas(), r, 0, kDirection[tabs->GetTabOrientation()], true);
}

}  // namespace kit
