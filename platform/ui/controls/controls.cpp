// TControl, TWinControl, TGraphicControl and TCustomControl: geometry and alignment, the change
// notifications, mouse routing to graphic children, lazy windows made by subclassing a window class,
// re-creation, tab order, focus and the key messages of §5.4.
#include "platform/ui/controls/controls.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "platform/base/text.h"
#include "platform/objects/filer.h"

namespace ui {

using namespace win;

namespace {
// The controls of the windows made by the class library.
std::unordered_map<HWND, TWinControl*>& ControlMap() {
    // InitWndProc adds an entry when a window sends its first message; WMNCDestroy, DestroyWnd and
    // the destructor take it out. ControlWndProc finds the object of each message here, so an
    // entry must not outlive its control.
    static std::unordered_map<HWND, TWinControl*> map;
    return map;
}
// The native procedure each registered control class subclasses (lower-case class names).
std::unordered_map<std::string, WNDPROC>& NativeProcs() {
    // CreateWnd fills this when it registers a class and copies the entry to defWndProc_, the
    // procedure DefaultHandler calls for whatever the control does not handle itself.
    static std::unordered_map<std::string, WNDPROC> map;
    return map;
}
// The control whose window is being made (InitWndProc binds it to the new handle).
TWinControl* g_creating = nullptr;
// A graphic control holding the mouse through its parent's capture.
TControl* g_captureControl = nullptr;
// Canvases that got a DC outside painting (released after each message).
std::vector<TControlCanvas*>& OpenCanvases() {
    static std::vector<TControlCanvas*> list;
    return list;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// The right and bottom edges are outside: a rectangle from 0 to 10 holds 9 but not 10, and an
// empty one holds no point.
bool InRect(const TRect& r, TPoint p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Only a window can hold the mouse. A graphic control therefore takes it through its parent's
// window and is remembered in g_captureControl, which IsControlMouseMsg reads to route the
// messages back to it. Null gives the mouse up.
void SetCaptureControl(TControl* control) {
    if (control == nullptr) {
        g_captureControl = nullptr;
        ReleaseCapture();
        return;
    }
    auto* win = dynamic_cast<TWinControl*>(control);
    TControl* graphic = nullptr;
    if (win == nullptr) {
        // Without a parent there is no window to take the mouse with, so the present capture is
        // left alone.
        if (control->GetParent() == nullptr) return;
        graphic = control;
        win = control->GetParent();
    }
    // A window that holds the capture already (a native control takes it on its press) keeps it: taking
    // it again would tell the native control its capture was lost.
    HWND h = win->Handle();
    if (GetCapture() != h) {
        g_captureControl = nullptr;
        ReleaseCapture();
        SetCapture(h);
    }
    // Set last, because a WM_CAPTURECHANGED handled during the switch can clear it in
    // TWinControl::WndProc. For a windowed control it becomes null, so the window itself gets the
    // messages.
    g_captureControl = graphic;
}

TControl* GetCaptureControl() {
    HWND c = GetCapture();
    if (c == 0) return nullptr;
    // The graphic control counts only while its parent's window really holds the capture.
    // HandleAllocated is asked first because Handle would create a missing window.
    if (g_captureControl && g_captureControl->GetParent() && g_captureControl->GetParent()->HandleAllocated() &&
        g_captureControl->GetParent()->Handle() == c)
        return g_captureControl;
    return TWinControl::FindControl(c);
}
}  // namespace

namespace detail {
// Called by a control going away: every process-wide reference to it is dropped.
void ControlDestroyed(TControl* control);
}  // namespace detail

// A negative GetKeyState means the key is down. Alt is taken from bit 29 of the message's own key
// data, so it belongs to this key press and not to a later keyboard state.
TShiftState KeyDataToShiftState(std::intptr_t keyData) {
    TShiftState s;
    if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
    if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
    if (keyData & (1 << 29)) s.Include(ssAlt);
    return s;
}

TShiftState KeyboardStateToShiftState() {
    TShiftState s;
    if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
    if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
    if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
    if (GetKeyState(VK_LBUTTON) < 0) s.Include(ssLeft);
    if (GetKeyState(VK_RBUTTON) < 0) s.Include(ssRight);
    if (GetKeyState(VK_MBUTTON) < 0) s.Include(ssMiddle);
    return s;
}

TShiftState MouseKeysToShiftState(std::uintptr_t keys) {
    TShiftState s;
    if (keys & MK_SHIFT) s.Include(ssShift);
    if (keys & MK_CONTROL) s.Include(ssCtrl);
    if (keys & MK_LBUTTON) s.Include(ssLeft);
    if (keys & MK_RBUTTON) s.Include(ssRight);
    if (keys & MK_MBUTTON) s.Include(ssMiddle);
    // The mouse message's key flags have no bit for Alt, so it is read from the keyboard.
    if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
    return s;
}

// ---- TSizeConstraints ------------------------------------------------------------------------------

void TSizeConstraints::Describe(ClassBuilder<TSizeConstraints>& c) {
    c.Property("MaxHeight", &TSizeConstraints::GetMaxHeight, &TSizeConstraints::SetMaxHeight).Default(0);
    c.Property("MaxWidth", &TSizeConstraints::GetMaxWidth, &TSizeConstraints::SetMaxWidth).Default(0);
    c.Property("MinHeight", &TSizeConstraints::GetMinHeight, &TSizeConstraints::SetMinHeight).Default(0);
    c.Property("MinWidth", &TSizeConstraints::GetMinWidth, &TSizeConstraints::SetMinWidth).Default(0);
}

// Copies the fields directly and not through the setters, so no half-copied pair of limits is
// adjusted on the way and OnChange runs once for all four.
void TSizeConstraints::Assign(const TPersistent* source) {
    if (auto* s = dynamic_cast<const TSizeConstraints*>(source)) {
        maxHeight_ = s->maxHeight_;
        maxWidth_ = s->maxWidth_;
        minHeight_ = s->minHeight_;
        minWidth_ = s->minWidth_;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

void TSizeConstraints::Changed() {
    if (OnChange) OnChange(this);
}
// Zero means no limit, and negative values become zero. A maximum below the minimum pulls the
// minimum down: with a minimum of 50, setting 30 leaves both at 30, while setting 0 leaves the
// minimum at 50.
void TSizeConstraints::SetMaxHeight(int v) {
    maxHeight_ = std::max(v, 0);
    if (maxHeight_ && maxHeight_ < minHeight_) minHeight_ = maxHeight_;
    Changed();
}
void TSizeConstraints::SetMaxWidth(int v) {
    maxWidth_ = std::max(v, 0);
    if (maxWidth_ && maxWidth_ < minWidth_) minWidth_ = maxWidth_;
    Changed();
}
// Here the value just set wins again: with a maximum of 60, a minimum of 80 raises the maximum to
// 80. A maximum of 0 stays unlimited.
void TSizeConstraints::SetMinHeight(int v) {
    minHeight_ = std::max(v, 0);
    if (maxHeight_ && minHeight_ > maxHeight_) maxHeight_ = minHeight_;
    Changed();
}
void TSizeConstraints::SetMinWidth(int v) {
    minWidth_ = std::max(v, 0);
    if (maxWidth_ && minWidth_ > maxWidth_) maxWidth_ = minWidth_;
    Changed();
}

// ---- TControl -------------------------------------------------------------------------------------

namespace {
const std::vector<std::string> kAlignNames{"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"};
const std::vector<std::string> kAnchorNames{"akLeft", "akTop", "akRight", "akBottom"};
const std::vector<std::string> kBiDiNames{"bdLeftToRight", "bdRightToLeft", "bdRightToLeftNoAlign",
                                          "bdRightToLeftReadingOnly"};
}  // namespace

void TControl::Describe(ClassBuilder<TControl>& c) {
    c.Property("Left", &TControl::GetLeft, &TControl::SetLeft).NoDefault();
    c.Property("Top", &TControl::GetTop, &TControl::SetTop).NoDefault();
    c.Property("Width", &TControl::GetWidth, &TControl::SetWidth).NoDefault().Stored(&TControl::IsSizeStored);
    c.Property("Height", &TControl::GetHeight, &TControl::SetHeight).NoDefault().Stored(&TControl::IsSizeStored);
    c.Property("Align", &TControl::GetAlign, &TControl::SetAlign).Enum(kAlignNames).Default(alNone);
    c.Property("Anchors", &TControl::GetAnchors, &TControl::SetAnchors)
        .Enum(kAnchorNames)
        .Default(TAnchors{akLeft, akTop});
    c.Property("BiDiMode", &TControl::GetBiDiMode, &TControl::SetBiDiMode)
        .Enum(kBiDiNames)
        .Stored(&TControl::IsBiDiModeStored);
    c.Property("Constraints", &TControl::GetConstraints, &TControl::SetConstraints);
    c.Property("Color", &TControl::GetColor, &TControl::SetColor).Color().NoDefault().Stored(&TControl::IsColorStored);
    c.Property("Ctl3D", &TControl::GetCtl3D, &TControl::SetCtl3D).Default(true);
    c.Property("Cursor", &TControl::GetCursor, &TControl::SetCursor).Cursor().Default(0);
    c.Property("DragCursor", &TControl::GetDragCursor, &TControl::SetDragCursor).Cursor().Default(int(crDrag));
    c.Property("DragKind", &TControl::GetDragKind, &TControl::SetDragKind).Enum({"dkDrag", "dkDock"}).Default(dkDrag);
    c.Property("DragMode", &TControl::GetDragMode, &TControl::SetDragMode)
        .Enum({"dmManual", "dmAutomatic"})
        .Default(dmManual);
    c.Property("Enabled", &TControl::GetEnabled, &TControl::SetEnabled).Default(true);
    c.Property("Font", &TControl::GetFont, &TControl::SetFont).Stored(&TControl::IsFontStored);
    c.Property("HelpContext", &TControl::GetHelpContext, &TControl::SetHelpContext).Default(0);
    c.Property("Hint", &TControl::GetHint, &TControl::SetHint);
    c.Property("ParentBiDiMode", &TControl::GetParentBiDiMode, &TControl::SetParentBiDiMode).Default(true);
    c.Property("ParentColor", &TControl::GetParentColor, &TControl::SetParentColor).Default(false);
    c.Property("ParentFont", &TControl::GetParentFont, &TControl::SetParentFont).Default(true);
    c.Property("ParentShowHint", &TControl::GetParentShowHint, &TControl::SetParentShowHint).Default(true);
    c.Property("PopupMenu", &TControl::GetPopupMenu, &TControl::SetPopupMenu);
    c.Property("ShowHint", &TControl::GetShowHint, &TControl::SetShowHint).Stored(&TControl::IsShowHintStored);
    c.Property("Visible", &TControl::GetVisible, &TControl::SetVisible).Default(true);
    c.Event("OnClick", &TControl::OnClick);
    c.Event("OnDblClick", &TControl::OnDblClick);
    c.Event("OnDragDrop", &TControl::OnDragDrop);
    c.Event("OnDragOver", &TControl::OnDragOver);
    c.Event("OnEndDrag", &TControl::OnEndDrag);
    c.Event("OnMouseDown", &TControl::OnMouseDown);
    c.Event("OnMouseEnter", &TControl::OnMouseEnter);
    c.Event("OnMouseLeave", &TControl::OnMouseLeave);
    c.Event("OnMouseMove", &TControl::OnMouseMove);
    c.Event("OnMouseUp", &TControl::OnMouseUp);
    c.Event("OnMouseWheel", &TControl::OnMouseWheel);
    c.Event("OnResize", &TControl::OnResize);
    c.Event("OnStartDrag", &TControl::OnStartDrag);

    // One handler serves all nine button messages and tells them apart by Msg. The wheel is not
    // among them: TWinControl handles it.
    for (UINT m : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK,
                   WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK})
        c.Message(m, &TControl::WMMouse);
    c.Message(WM_MOUSEMOVE, &TControl::WMMouseMove);
    c.Message(CM_MOUSEENTER, &TControl::CMMouseEnter);
    c.Message(CM_MOUSELEAVE, &TControl::CMMouseLeave);
    c.Message(CM_PARENTCOLORCHANGED, &TControl::CMParentColorChanged);
    c.Message(CM_PARENTFONTCHANGED, &TControl::CMParentFontChanged);
    c.Message(CM_PARENTSHOWHINTCHANGED, &TControl::CMParentShowHintChanged);
    c.Message(CM_PARENTBIDIMODECHANGED, &TControl::CMParentBiDiModeChanged);
    c.Message(CM_COLORCHANGED, &TControl::CMColorChanged);
    c.Message(CM_FONTCHANGED, &TControl::CMFontChanged);
    c.Message(CM_VISIBLECHANGED, &TControl::CMVisibleChanged);
    c.Message(CM_ENABLEDCHANGED, &TControl::CMEnabledChanged);
    c.Message(CM_HITTEST, &TControl::CMHitTest);
    c.Message(CM_FLOAT, &TControl::CMFloat);
    c.Message(WM_CANCELMODE, &TControl::WMCancelMode);
}

TControl::TControl(TComponent* owner)
    : TComponent(owner), constraints_(std::make_unique<TSizeConstraints>()), font_(std::make_unique<TFont>()) {
    // These flags steer WMMouse and WndProc: whether a press takes the mouse, whether clicks are
    // made, and whether a double click arrives as such or as a second press. A descendant changes
    // its behaviour by changing the set.
    controlStyle_ = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    // The font and the constraints belong to the control but can be edited directly. Their
    // OnChange brings such an edit back here, so that the control repaints or takes a size within
    // the new limits.
    font_->OnChange = TNotifyEvent::Of(this, &TControl::FontChanged);
    constraints_->OnChange = TNotifyEvent::Of(this, &TControl::ConstraintsChanged);
}

// Outside references go first, then the dock site, the mouse and the parent, while this object can
// still answer them. A windowed control has already left its parent in its own destructor, so
// parent_ is null for it here.
TControl::~TControl() {
    detail::ControlDestroyed(this);
    if (hostDockSite_ != nullptr) detail_RemoveDockClient(hostDockSite_, this);
    if (g_captureControl == this) SetCaptureControl(nullptr);
    if (parent_ != nullptr) parent_->RemoveControl(this);
}

// Leaves the parent before any destructor runs, while virtual calls still reach the descendant's
// overrides. RemoveControl clears parent_, so the destructor does not repeat it.
void TControl::Destroying() {
    TComponent::Destroying();
    if (parent_ != nullptr) parent_->RemoveControl(this);
}

TComponent* TControl::GetParentComponent() const { return parent_; }

void TControl::SetParentComponent(TComponent* parent) {
    // A component that is not a windowed control, or null, is ignored and the present parent
    // stays.
    if (auto* w = dynamic_cast<TWinControl*>(parent)) SetParent(w);
}

void TControl::SetParent(TWinControl* parent) {
    if (parent_ == parent) return;
    if (parent == this) throw EInvalidOperation("A control cannot have itself as its parent");
    // The old parent lets go before the new one takes the control, so it is never in two child
    // lists. RemoveControl and InsertControl keep parent_ in step with those lists; nothing is
    // assigned here.
    if (parent_ != nullptr) parent_->RemoveControl(this);
    if (parent != nullptr) parent->InsertControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    // CanResize changes width and height in place to fit the limits. When it refuses, the old size
    // stays but the new position is still applied.
    if (!CanResize(width, height)) {
        width = width_;
        height = height_;
    }
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    bool wasVisible = visible_;
    // The old area is invalidated before the fields change and the new area after it; otherwise
    // the control's former picture would stay on the parent.
    if (wasVisible) Invalidate();
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    // Must come before RequestAlign: the parent's alignment works from these rules, and old ones
    // would move an anchored control back from where it was just put.
    UpdateAnchorRules();
    Invalidate();
    RequestAlign();
    if (!(ComponentState() & csLoading)) Resize();
}

void TControl::SetAlignedBounds(int left, int top, int width, int height) {
    // The anchors' distances stay those the control was placed with.
    TPoint rules = anchorRules_, size = originalParentSize_;
    // SetBounds takes new anchor rules from the result, which would lose the placement. Example: a
    // control 100 wide with akLeft and akRight in a parent of 200 gets width 0 when the parent
    // shrinks to 50. With the rules restored it is 100 again when the parent returns to 200.
    SetBounds(left, top, width, height);
    if (align_ == alNone) {
        anchorRules_ = rules;
        originalParentSize_ = size;
    }
}

bool TControl::CanResize(int& newWidth, int& newHeight) {
    newWidth = std::max(newWidth, 0);
    newHeight = std::max(newHeight, 0);
    int minWidth = constraints_->GetMinWidth(), maxWidth = constraints_->GetMaxWidth();
    int minHeight = constraints_->GetMinHeight(), maxHeight = constraints_->GetMaxHeight();
    // The handler may tighten or loosen the limits for this one resize.
    if (OnConstrainedResize) OnConstrainedResize(this, minWidth, minHeight, maxWidth, maxHeight);
    // The maximum is applied after the minimum, so it wins if the handler leaves them crossed:
    // with minimum 50 and maximum 40, a width of 30 becomes 50 and then 40. Zero or less switches
    // a limit off.
    if (minWidth > 0 && newWidth < minWidth) newWidth = minWidth;
    if (maxWidth > 0 && newWidth > maxWidth) newWidth = maxWidth;
    if (minHeight > 0 && newHeight < minHeight) newHeight = minHeight;
    if (maxHeight > 0 && newHeight > maxHeight) newHeight = maxHeight;
    bool resize = true;
    // Runs last, on the limited size. It may change that size, which is not limited again, or
    // refuse the resize through the flag.
    if (OnCanResize) OnCanResize(this, newWidth, newHeight, resize);
    return resize;
}

// Sends the present bounds through CanResize again, so the size changes only where it breaks a new
// limit.
void TControl::ConstraintsChanged(TObject*) { SetBounds(left_, top_, width_, height_); }

TRect TControl::GetClientRect() { return {0, 0, width_, height_}; }

void TControl::SetClientSize(int width, int height) {
    TRect client = GetClientRect();
    // The frame is what the outer size has beyond the client size, and it is kept. With width 200
    // and client width 196, asking for a client width of 300 sets 304.
    SetBounds(left_, top_, width_ - client.Width() + width, height_ - client.Height() + height);
}
void TControl::SetClientWidth(int v) { SetClientSize(v, GetClientHeight()); }
void TControl::SetClientHeight(int v) { SetClientSize(GetClientWidth(), v); }

// Goes up the parents until one is windowed and can ask its window for the screen position, then
// adds the offsets on the way back. Without a parent there is no screen position, hence the
// exception.
TPoint TControl::ClientOrigin() {
    if (parent_ == nullptr) throw EInvalidOperation("Control '" + GetName() + "' has no parent window");
    TPoint p = parent_->ClientOrigin();
    return {p.x + left_, p.y + top_};
}

TPoint TControl::ClientToScreen(TPoint p) {
    TPoint o = ClientOrigin();
    return {p.x + o.x, p.y + o.y};
}

TPoint TControl::ScreenToClient(TPoint p) {
    TPoint o = ClientOrigin();
    return {p.x - o.x, p.y - o.y};
}

TPoint TControl::ClientToParent(TPoint p, TWinControl* parent) {
    if (parent == nullptr) parent = parent_;
    TControl* c = this;
    // Each level adds its offset within its parent. The point (1,1) of a control at (10,5) in a
    // panel at (20,30) is (31,36) in the panel's parent. Running off the top means the given
    // control is no ancestor.
    while (c != nullptr && c != parent) {
        p.x += c->left_;
        p.y += c->top_;
        c = c->parent_;
    }
    if (c == nullptr) throw EInvalidOperation("Control '" + parent->GetName() + "' is not a parent of '" + GetName() + "'");
    return p;
}

void TControl::SetAlign(TAlign v) {
    if (align_ == v) return;
    TAlign old = align_;
    align_ = v;
    anchors_ = v == alNone ? TAnchors{akLeft, akTop} : anchors_;
    // An aligned control is anchored to the edges it touches, so its anchors always agree with its
    // alignment; going back to alNone gives the default left and top.
    switch (v) {
        case alTop: anchors_ = {akLeft, akTop, akRight}; break;
        case alBottom: anchors_ = {akLeft, akRight, akBottom}; break;
        case alLeft: anchors_ = {akLeft, akTop, akBottom}; break;
        case alRight: anchors_ = {akRight, akTop, akBottom}; break;
        case alClient: anchors_ = {akLeft, akTop, akRight, akBottom}; break;
        default: break;
    }
    if (old != alNone || v != alNone) RequestAlign();
}

void TControl::SetAnchors(TAnchors v) {
    if (anchors_ == v) return;
    anchors_ = v;
    // The distances are taken from the present bounds, so changing the anchors does not move the
    // control; they show at the next resize of the parent.
    UpdateAnchorRules();
}

void TControl::UpdateAnchorRules() {
    if (parent_ == nullptr || (ComponentState() & csLoading)) {
        // Taken again when the parent aligns after loading.
        originalParentSize_ = {0, 0};
        return;
    }
    // Without a window the parent's outer size stands in for its client area, since GetClientRect
    // could create the window here. CreateHandle takes the rules again once the real client area
    // is known.
    TRect client = parent_->HandleAllocated() ? parent_->GetClientRect()
                                              : TRect{0, 0, parent_->width_, parent_->height_};
    // What is kept depends on the anchors. With akLeft and akRight it is the width, with akRight
    // alone the left edge, and without akRight the middle of the control. AnchorControl reads the
    // value by the same cases, so both must change together.
    if (anchors_.Contains(akRight)) anchorRules_.x = anchors_.Contains(akLeft) ? width_ : left_;
    else anchorRules_.x = left_ + width_ / 2;
    if (anchors_.Contains(akBottom)) anchorRules_.y = anchors_.Contains(akTop) ? height_ : top_;
    else anchorRules_.y = top_ + height_ / 2;
    originalParentSize_ = {client.Width(), client.Height()};
}

void TControl::RequestAlign() {
    // Goes through the parent because one control's new size or visibility can move all its
    // aligned siblings.
    if (parent_ != nullptr) parent_->Realign();
}

void TControl::SetAutoSize(bool v) {
    if (autoSize_ == v) return;
    autoSize_ = v;
    if (v) {
        int w = width_, h = height_;
        // CanAutoSize changes w and h to the wanted size and returns whether to use it; the base
        // class always declines. Switching AutoSize off leaves the size as it is.
        if (CanAutoSize(w, h)) SetBounds(left_, top_, w, h);
    }
}

bool TControl::CanAutoSize(int&, int&) { return false; }
void TControl::ChangeScale(int, int) {}

void TControl::SetVisible(bool v) {
    if (visible_ == v) return;
    VisibleChanging();
    visible_ = v;
    // The handler runs before the alignment, so focus and window state are settled when the
    // siblings move. The alignment passes over hidden controls, so they close the gap or make
    // room.
    Perform(CM_VISIBLECHANGED, v ? 1 : 0);
    RequestAlign();
}

void TControl::SetEnabled(bool v) {
    if (enabled_ == v) return;
    enabled_ = v;
    Perform(CM_ENABLEDCHANGED);
}

void TControl::SetColor(TColor v) {
    if (color_ != v) {
        color_ = v;
        // Setting a colour, even the one already shown, ends following the parent. Code that
        // copies the parent's colour must therefore set parentColor_ again afterwards, as
        // CMParentColorChanged does.
        parentColor_ = false;
        Perform(CM_COLORCHANGED);
    } else {
        parentColor_ = false;
    }
}

void TControl::SetParentColor(bool v) {
    if (parentColor_ == v) return;
    parentColor_ = v;
    // While reading, the parent's own values may not be there yet, so Loaded asks for them later.
    // Switching the property off keeps the present colour.
    if (parent_ != nullptr && v && !(ComponentState() & csReading)) Perform(CM_PARENTCOLORCHANGED);
}

void TControl::SetParentFont(bool v) {
    if (parentFont_ == v) return;
    parentFont_ = v;
    if (parent_ != nullptr && v && !(ComponentState() & csReading)) Perform(CM_PARENTFONTCHANGED);
}

void TControl::FontChanged(TObject*) {
    // A font edited by anyone but the parent stops following the parent's. The flag tells the two
    // apart, because CMParentFontChanged changes the same font object and lands here as well.
    if (!changingFontFromParent_) parentFont_ = false;
    Perform(CM_FONTCHANGED);
}

void TControl::SetShowHint(bool v) {
    if (showHint_ != v) {
        showHint_ = v;
        parentShowHint_ = false;
        Perform(CM_SHOWHINTCHANGED);
    } else {
        parentShowHint_ = false;
    }
}

void TControl::SetParentShowHint(bool v) {
    if (parentShowHint_ == v) return;
    parentShowHint_ = v;
    if (parent_ != nullptr && v && !(ComponentState() & csReading)) Perform(CM_PARENTSHOWHINTCHANGED);
}

void TControl::SetBiDiMode(TBiDiMode v) {
    if (biDiMode_ != v) {
        biDiMode_ = v;
        parentBiDiMode_ = false;
        Perform(CM_BIDIMODECHANGED);
    } else {
        parentBiDiMode_ = false;
    }
}

void TControl::SetParentBiDiMode(bool v) {
    if (parentBiDiMode_ == v) return;
    parentBiDiMode_ = v;
    if (parent_ != nullptr && v && !(ComponentState() & csReading)) Perform(CM_PARENTBIDIMODECHANGED);
}

void TControl::SetCursor(int v) {
    if (cursor_ == v) return;
    cursor_ = v;
    Perform(CM_CURSORCHANGED);
}

void TControl::SetCtl3D(bool v) {
    if (ctl3D_ == v) return;
    ctl3D_ = v;
    Perform(CM_CTL3DCHANGED);
}

void TControl::SetPopupMenu(TComponent* v) {
    if (popupMenu_ == v) return;
    // The free notification lets Notification clear popupMenu_ when the menu is freed first. The
    // old menu is released from it before the new one is registered.
    if (popupMenu_) popupMenu_->RemoveFreeNotification(this);
    popupMenu_ = v;
    if (v) v->FreeNotification(this);
}

namespace {
// The actions layer supplies this function, so that the controls need not know its link classes.
// While it is null, an action can be assigned but no link is made, and Click goes straight to
// OnClick.
ControlActionLinkMaker& LinkMaker() {
    static ControlActionLinkMaker maker = nullptr;
    return maker;
}
}  // namespace

void SetControlActionLinkMaker(ControlActionLinkMaker maker) { LinkMaker() = maker; }

void TControl::SetAction(TComponent* v) {
    if (action_ == v) return;
    if (action_) action_->RemoveFreeNotification(this);
    // The old link goes while its action is still the assigned one, before the new action replaces
    // it.
    actionLink_.reset();
    action_ = v;
    if (v) v->FreeNotification(this);
    if (v && LinkMaker()) actionLink_ = LinkMaker()(*this, *v);
}

void TControl::ActionChange(TObject*, bool) {}

void TControl::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove) {
        if (component == popupMenu_) popupMenu_ = nullptr;
        if (component == action_) {
            // The link refers to the action being freed, so it goes together with the pointer.
            actionLink_.reset();
            action_ = nullptr;
        }
    }
}

void TControl::Loaded() {
    TComponent::Loaded();
    // Parent-derived values read before the parent was known are taken now.
    if (parent_ != nullptr) {
        if (parentColor_) Perform(CM_PARENTCOLORCHANGED);
        if (parentFont_) Perform(CM_PARENTFONTCHANGED);
        if (parentShowHint_) Perform(CM_PARENTSHOWHINTCHANGED);
        if (parentBiDiMode_) Perform(CM_PARENTBIDIMODECHANGED);
    }
    // While csLoading was set, UpdateAnchorRules only marked the rules as not taken, so it is
    // asked again here.
    UpdateAnchorRules();
}

// The window holds the current text while it exists, as the user may have typed into it; otherwise
// text_ does. Asking never creates the window.
std::string TControl::GetText() const {
    if (auto* w = dynamic_cast<const TWinControl*>(this); w && w->HandleAllocated())
        return GetWindowText(w->handle_);
    return text_;
}

void TControl::SetText(const std::string& v) {
    // Compared with the live text, so setting what is already shown sends no CM_TEXTCHANGED.
    if (GetText() == v) return;
    SetTextBuf(v);
    Perform(CM_TEXTCHANGED);
}

void TControl::SetTextBuf(const std::string& text) {
    // The field is kept in step even when a window holds the text, because the dock notice in
    // WndProc passes on text_ itself.
    text_ = text;
    if (auto* w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated()) SetWindowText(w->handle_, text);
}

// ---- messages -------------------------------------------------------------------------------------

std::intptr_t TControl::Perform(std::uint32_t msg, std::uintptr_t w, std::intptr_t l) {
    TMessage m;
    m.Msg = msg;
    m.WParam = w;
    m.LParam = l;
    WndProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& m) {
    // The wheel lies within the mouse range but is left out: it has its own handler and is neither
    // a click nor a drag.
    if (m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST && m.Msg != WM_MOUSEWHEEL) {
        if (!controlStyle_.Contains(csDoubleClicks)) {
            // A control without double clicks sees a second press.
            if (m.Msg == WM_LBUTTONDBLCLK) m.Msg = WM_LBUTTONDOWN;
            else if (m.Msg == WM_RBUTTONDBLCLK) m.Msg = WM_RBUTTONDOWN;
            else if (m.Msg == WM_MBUTTONDBLCLK) m.Msg = WM_MBUTTONDOWN;
        }
        // With automatic dragging the press starts the drag and goes no further: WMMouse does not
        // see it, so no OnMouseDown and no click follow from it.
        if ((m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) && dragMode_ == dmAutomatic && !Dragging()) {
            BeginDrag(false);
            return;
        }
        if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) controlState_.Include(csLButtonDown);
        else if (m.Msg == WM_LBUTTONUP) controlState_.Exclude(csLButtonDown);
    }
    // Read before the dispatch: a message such as CM_RELEASE frees the control, which is not touched after it.
    const bool dockNotice = m.Msg == CM_TEXTCHANGED || m.Msg == CM_VISIBLECHANGED;
    Dispatch(m);
    if (!dockNotice) return;
    // A docked control tells its dock site of its caption and visibility (a page control's tab follows).
    if (hostDockSite_ != nullptr) {
        // The record is on the stack and its text pointer leads into text_, so the dock site must
        // copy what it wants to keep past this call.
        TDockNotifyRec rec;
        if (m.Msg == CM_TEXTCHANGED) {
            rec.ClientMsg = WM_SETTEXT;
            rec.MsgLParam = reinterpret_cast<std::intptr_t>(text_.c_str());
        } else {
            rec.ClientMsg = CM_VISIBLECHANGED;
            rec.MsgWParam = visible_ ? 1 : 0;
        }
        hostDockSite_->Perform(CM_DOCKNOTIFICATION, reinterpret_cast<std::uintptr_t>(this),
                               reinterpret_cast<std::intptr_t>(&rec));
    }
}

// Reached when no message handler took the message. For a windowed control it is used only while
// there is no window; otherwise the window's native procedure answers.
void TControl::DefaultHandler(TMessage& m) {
    // A graphic control's own default: the text messages on its caption.
    switch (m.Msg) {
        case WM_GETTEXTLENGTH: m.Result = static_cast<std::intptr_t>(text_.size()); break;
        default: break;
    }
}

void TControl::WMMouse(TMessage& m) {
    // First, so that a wrapped native control has already acted on the press, and taken the mouse
    // if it wants it, when the events run.
    Inherited(m);
    int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
    TShiftState shift = MouseKeysToShiftState(m.WParam);
    switch (m.Msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // With the mouse captured, the release arrives here even when the pointer has left the
            // control; without it, csClicked would be left set.
            if (controlStyle_.Contains(csCaptureMouse)) SetCaptureControl(this);
            if (m.Msg == WM_LBUTTONDBLCLK) {
                // The second press of a double click gives OnDblClick before OnMouseDown and does
                // not set csClicked, so its release makes no second OnClick.
                if (controlStyle_.Contains(csClickEvents)) DblClick();
                shift.Include(ssDouble);
            } else if (controlStyle_.Contains(csClickEvents)) {
                controlState_.Include(csClicked);
            }
            MouseDown(mbLeft, shift, x, y);
            break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
            if (m.Msg == WM_RBUTTONDBLCLK) shift.Include(ssDouble);
            MouseDown(mbRight, shift, x, y);
            break;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
            if (m.Msg == WM_MBUTTONDBLCLK) shift.Include(ssDouble);
            MouseDown(mbMiddle, shift, x, y);
            break;
        case WM_LBUTTONUP:
            // The mouse is given up before Click runs, so a handler that opens a window does not
            // find it still held by this control.
            if (controlStyle_.Contains(csCaptureMouse) && GetCaptureControl() == this) SetCaptureControl(nullptr);
            if (controlState_.Contains(csClicked)) {
                // Cleared before Click so that one press gives one click, whatever the handler
                // does. A release outside the client area makes no click, but OnMouseUp still
                // runs.
                controlState_.Exclude(csClicked);
                if (InRect(GetClientRect(), {x, y})) Click();
            }
            MouseUp(mbLeft, shift, x, y);
            break;
        case WM_RBUTTONUP: MouseUp(mbRight, shift, x, y); break;
        case WM_MBUTTONUP: MouseUp(mbMiddle, shift, x, y); break;
        default: break;
    }
}

void TControl::WMMouseMove(TMessage& m) {
    Inherited(m);
    MouseMove(MouseKeysToShiftState(m.WParam), GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
}

void TControl::WMCancelMode(TMessage& m) {
    Inherited(m);
    if (GetCaptureControl() == this) SetCaptureControl(nullptr);
    // Forgets the pending press, so a release that comes later is not taken for a click.
    controlState_.Exclude(csClicked);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}
void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
}
void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

bool TControl::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
    bool handled = false;
    if (OnMouseWheel) OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
    if (handled) return true;
    // Small turns add up until they make a full step of WHEEL_DELTA (120). Three turns of 50 reach
    // 150, which gives one step up and leaves 30. Several steps can come from one message; the
    // result is that of the last one, and false when no step was full.
    wheelAccumulator_ += wheelDelta;
    while (std::abs(wheelAccumulator_) >= WHEEL_DELTA) {
        const bool down = wheelAccumulator_ < 0;
        wheelAccumulator_ += down ? WHEEL_DELTA : -WHEEL_DELTA;
        handled = down ? DoMouseWheelDown(shift, mousePos) : DoMouseWheelUp(shift, mousePos);
    }
    return handled;
}

void TControl::Click() {
    // The click rule (§4.5): the link runs the action unless OnClick is assigned and unlike its OnExecute.
    if (actionLink_ && actionLink_->Click()) return;
    if (OnClick) OnClick(this);
}
void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}
void TControl::Resize() {
    if (OnResize) OnResize(this);
}
void TControl::DoMouseEnter() {
    if (OnMouseEnter) OnMouseEnter(this);
}
void TControl::DoMouseLeave() {
    if (OnMouseLeave) OnMouseLeave(this);
}

void TControl::CMMouseEnter(TMessage& m) {
    Inherited(m);
    DoMouseEnter();
}
void TControl::CMMouseLeave(TMessage& m) {
    Inherited(m);
    DoMouseLeave();
}

void TControl::CMParentColorChanged(TMessage&) {
    if (!parentColor_ || parent_ == nullptr) return;
    // An equal colour sends no CM_COLORCHANGED, so the wave through the children stops there.
    // SetColor also ends following the parent, which the next line takes back.
    SetColor(parent_->color_);
    parentColor_ = true;
}

void TControl::CMParentFontChanged(TMessage&) {
    if (!parentFont_ || parent_ == nullptr) return;
    // Assign reaches FontChanged through the font's OnChange; the flag keeps it from clearing
    // parentFont_. It is reset on an exception too, or later edits of the font would pass for the
    // parent's.
    changingFontFromParent_ = true;
    try {
        font_->Assign(parent_->font_.get());
    } catch (...) {
        changingFontFromParent_ = false;
        throw;
    }
    changingFontFromParent_ = false;
}

void TControl::CMParentShowHintChanged(TMessage&) {
    if (!parentShowHint_ || parent_ == nullptr) return;
    // As with the colour, SetShowHint ends following the parent, so the flag is set again
    // afterwards.
    SetShowHint(parent_->showHint_);
    parentShowHint_ = true;
}

void TControl::CMParentBiDiModeChanged(TMessage&) {
    if (!parentBiDiMode_ || parent_ == nullptr) return;
    SetBiDiMode(parent_->biDiMode_);
    parentBiDiMode_ = true;
}

void TControl::CMColorChanged(TMessage&) { Invalidate(); }
void TControl::CMFontChanged(TMessage&) { Invalidate(); }

void TControl::CMVisibleChanged(TMessage&) {
    // A graphic control's area in its parent is painted again, shown or not.
    if (parent_ != nullptr && parent_->HandleAllocated()) {
        // Invalidate is no use here, since it returns at once for a control that has just been
        // hidden.
        TRect r = BoundsRect();
        InvalidateRect(parent_->Handle(), &r, true);
    }
}

void TControl::CMEnabledChanged(TMessage&) { Invalidate(); }

// The whole rectangle counts as the control. A descendant that answers 0 lets the mouse through to
// whatever lies below, because ControlAtPos then passes over it.
void TControl::CMHitTest(TMessage& m) { m.Result = HTCLIENT; }

// ---- painting -------------------------------------------------------------------------------------

void TControl::Invalidate() {
    // A graphic control has no window, so its part of the parent's is marked. HandleAllocated
    // keeps a repaint request from creating that window.
    if (!visible_ || parent_ == nullptr || !parent_->HandleAllocated()) return;
    TRect r = BoundsRect();
    // An opaque control covers its whole area, so erasing the background under it first would only
    // flicker.
    InvalidateRect(parent_->Handle(), &r, !controlStyle_.Contains(csOpaque));
}

void TControl::Repaint() {
    Invalidate();
    Update();
}

void TControl::Update() {
    // Makes the parent's window paint everything pending in it, not this control alone.
    if (parent_ != nullptr) parent_->Update();
}

bool TControl::Showing() const { return visible_ && parent_ != nullptr && parent_->Showing(); }

// The child list runs from bottom to top, with the graphic controls before the windowed ones. From
// g1, g2, w1, w2, sending w2 to the back gives g1, g2, w2, w1, and bringing g1 to the front gives
// g2, g1, w1, w2.
void TControl::SetZOrder(bool topMost) {
    if (parent_ == nullptr) return;
    auto& list = parent_->controls_;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    // Taken out before the first windowed sibling is looked up, since erasing makes iterators into
    // the list invalid.
    list.erase(it);
    bool windowed = dynamic_cast<TWinControl*>(this) != nullptr;
    // Graphic controls stay below every windowed sibling.
    auto firstWin = std::find_if(list.begin(), list.end(), [](TControl* c) { return dynamic_cast<TWinControl*>(c) != nullptr; });
    if (windowed) {
        list.insert(topMost ? list.end() : firstWin, this);
        // The window's own order must follow the list: ControlAtPos goes by the list, while the
        // screen goes by the windows.
        auto* w = static_cast<TWinControl*>(this);
        if (w->HandleAllocated())
            SetWindowPos(w->handle_, topMost ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    } else {
        list.insert(topMost ? firstWin : list.begin(), this);
        Invalidate();
    }
}

void TControl::BringToFront() { SetZOrder(true); }
void TControl::SendToBack() { SetZOrder(false); }

// ---- TWinControl ----------------------------------------------------------------------------------

void TWinControl::Describe(ClassBuilder<TWinControl>& c) {
    c.Property("TabOrder", &TWinControl::GetTabOrder, &TWinControl::SetTabOrder).Default(-1);
    c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Stored(&TWinControl::IsTabStopStored);
    c.Event("OnEnter", &TWinControl::OnEnter);
    c.Event("OnExit", &TWinControl::OnExit);
    c.Event("OnKeyDown", &TWinControl::OnKeyDown);
    c.Event("OnKeyPress", &TWinControl::OnKeyPress);
    c.Event("OnKeyUp", &TWinControl::OnKeyUp);

    c.Message(WM_PAINT, &TWinControl::WMPaint);
    c.Message(CM_DOCKCLIENT, &TWinControl::CMDockClient);
    c.Message(CM_UNDOCKCLIENT, &TWinControl::CMUnDockClient);
    c.Message(CM_DOCKNOTIFICATION, &TWinControl::CMDockNotification);
    c.Message(WM_ERASEBKGND, &TWinControl::WMEraseBkgnd);
    c.Message(WM_PRINTCLIENT, &TWinControl::WMPrintClient);
    c.Message(WM_SIZE, &TWinControl::WMSize);
    c.Message(WM_MOVE, &TWinControl::WMMove);
    c.Message(WM_SETFOCUS, &TWinControl::WMSetFocus);
    c.Message(WM_KILLFOCUS, &TWinControl::WMKillFocus);
    c.Message(WM_SETCURSOR, &TWinControl::WMSetCursor);
    // The system keys, pressed with Alt, share these handlers, so OnKeyDown and OnKeyUp see them
    // as well.
    c.Message(WM_KEYDOWN, &TWinControl::WMKeyDown);
    c.Message(WM_SYSKEYDOWN, &TWinControl::WMKeyDown);
    c.Message(WM_KEYUP, &TWinControl::WMKeyUp);
    c.Message(WM_SYSKEYUP, &TWinControl::WMKeyUp);
    c.Message(WM_CHAR, &TWinControl::WMChar);
    c.Message(WM_MOUSEWHEEL, &TWinControl::WMMouseWheel);
    c.Message(WM_NCDESTROY, &TWinControl::WMNCDestroy);
    c.Message(CN_KEYDOWN, &TWinControl::CNKeyDown);
    c.Message(CN_KEYUP, &TWinControl::CNKeyUp);
    c.Message(CN_CHAR, &TWinControl::CNChar);
    c.Message(CN_SYSKEYDOWN, &TWinControl::CNSysKeyDown);
    c.Message(CN_SYSCHAR, &TWinControl::CNSysChar);
    c.Message(WM_CONTEXTMENU, &TWinControl::WMContextMenu);
    c.Message(CM_DIALOGKEY, &TWinControl::CMDialogKey);
    c.Message(CM_DIALOGCHAR, &TWinControl::CMDialogChar);
    c.Message(CM_ENTER, &TWinControl::CMEnter);
    c.Message(CM_EXIT, &TWinControl::CMExit);
    c.Message(CM_FOCUSCHANGED, &TWinControl::CMFocusChanged);
    c.Message(CM_FONTCHANGED, &TWinControl::CMFontChangedWin);
    c.Message(CM_COLORCHANGED, &TWinControl::CMColorChangedWin);
    c.Message(CM_TEXTCHANGED, &TWinControl::CMTextChanged);
    c.Message(CM_VISIBLECHANGED, &TWinControl::CMVisibleChangedWin);
    c.Message(CM_ENABLEDCHANGED, &TWinControl::CMEnabledChangedWin);
    c.Message(CM_SHOWINGCHANGED, &TWinControl::CMShowingChanged);
    c.Message(CM_RECREATEWND, &TWinControl::CMRecreateWnd);
    // Native controls send these to their parent window; WMReflect returns them to the control
    // concerned as CN_BASE plus the message, where that control can handle them itself.
    for (UINT m : std::initializer_list<UINT>{WM_COMMAND, WM_NOTIFY, WM_HSCROLL, WM_VSCROLL, WM_DRAWITEM, WM_MEASUREITEM, WM_DELETEITEM,
                   WM_CTLCOLOREDIT, WM_CTLCOLORLISTBOX, WM_CTLCOLORBTN, WM_CTLCOLORDLG, WM_CTLCOLORSCROLLBAR,
                   WM_CTLCOLORSTATIC})
        c.Message(m, &TWinControl::WMReflect);
    for (UINT m : std::initializer_list<UINT>{CN_CTLCOLOREDIT, CN_CTLCOLORLISTBOX, CN_CTLCOLORBTN, CN_CTLCOLORDLG, CN_CTLCOLORSCROLLBAR,
                   CN_CTLCOLORSTATIC})
        c.Message(m, &TWinControl::CNCtlColor);
    c.Message(CM_SHOWHINTCHANGED, &TWinControl::CMShowHintChangedWin);
    c.Message(CM_BIDIMODECHANGED, &TWinControl::CMBiDiModeChangedWin);
    c.Message(CM_INVALIDATE, &TWinControl::CMInvalidate);
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner), brush_(std::make_unique<TBrush>()) {
    // The brush starts with the control's colour; CMColorChangedWin and Brush keep it so.
    brush_->SetColor(GetColor());
}

TWinControl::~TWinControl() {
    // Docked clients outlive their site when someone else owns them.
    dockManager_.reset();
    if (dockSite_) SetDockSite(false);
    for (TControl* c : dockClients_) c->hostDockSite_ = nullptr;
    dockClients_.clear();
    // Leaves the parent while still a windowed control (its tab list and focus bookkeeping).
    if (parent_ != nullptr) parent_->RemoveControl(this);
    // Children whose owner is someone else stay alive without a parent.
    for (TControl* c : controls_) c->parent_ = nullptr;
    // The lists are emptied before the window goes, so nothing that runs during its destruction
    // reaches a child through them.
    controls_.clear();
    tabList_.clear();
    if (handle_ != 0) {
        // The object is half gone: the window goes back to its native procedure, which sees its own
        // destruction; the children's controls still get theirs.
        HWND h = handle_;
        // The entry goes before DestroyWindow, so no message sent while the window is destroyed
        // can be handed to this object.
        ControlMap().erase(h);
        handle_ = 0;
        SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(defWndProc_ ? defWndProc_ : &win::DefWindowProc));
        DestroyWindow(h);
    }
}

void TWinControl::Destroying() {
    TControl::Destroying();
    // Leaving the parent has already destroyed the window of a child control. This covers one
    // without a parent, such as a form or a control in a foreign window.
    DestroyHandle();
}

TBrush* TWinControl::Brush() {
    brush_->SetColor(GetColor());
    return brush_.get();
}

TWinControl* TWinControl::FindControl(HWND h) {
    if (h == 0) return nullptr;
    auto& map = ControlMap();
    auto it = map.find(h);
    return it == map.end() ? nullptr : it->second;
}

// Goes up the native window parents, so a window that a native control made inside itself leads to
// the control around it.
TWinControl* TWinControl::FindOwnerControl(HWND h) {
    while (h != 0) {
        if (TWinControl* c = FindControl(h)) return c;
        h = win::GetParent(h);
    }
    return nullptr;
}

void TWinControl::SetParentWindow(HWND h) {
    if (parentWindow_ == h) return;
    // A window made under the old parent window must be made again. When there is a parent
    // control, its window is the one used, so nothing is destroyed.
    if (parent_ == nullptr && HandleAllocated()) DestroyHandle();
    parentWindow_ = h;
    // Creates and shows the window under its new parent if the control ought to be visible.
    UpdateControlState();
}

// ---- the window -----------------------------------------------------------------------------------

HWND TWinControl::Handle() {
    HandleNeeded();
    return handle_;
}

void TWinControl::HandleNeeded() {
    if (handle_ != 0) return;
    // The parent comes first, since a child window cannot be made without its parent's handle;
    // this goes up the whole chain.
    if (parent_ != nullptr) parent_->HandleNeeded();
    CreateHandle();
}

// Describes the window CreateWnd will make; overrides change the record before it is used.
// WS_VISIBLE is absent on purpose: the window starts hidden and CMShowingChanged shows it once its
// children are ready.
void TWinControl::CreateParams(TCreateParams& p) {
    p.caption = GetTextBuf();
    p.style = WS_CHILD | WS_CLIPSIBLINGS;
    // A container does not paint over its children's windows.
    if (controlStyle_.Contains(csAcceptsControls)) p.style |= WS_CLIPCHILDREN;
    if (tabStop_) p.style |= WS_TABSTOP;
    if (!GetEnabled()) p.style |= WS_DISABLED;
    p.x = GetLeft();
    p.y = GetTop();
    p.width = GetWidth();
    p.height = GetHeight();
    // Handle creates the parent's window if it is missing. Without a parent control, the foreign
    // window from SetParentWindow is used, which may be 0; CreateWnd refuses that for a child
    // window.
    if (parent_ != nullptr) p.wndParent = parent_->Handle();
    else p.wndParent = parentWindow_;
    p.windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    p.windowClass.cursor = crDefault;
    p.windowClass.background = gdi::clNone;  // the control erases with its own colour
    // Each control class gets a window class of its own name; nativeClass, when an override sets
    // it, names the class whose behaviour is wrapped.
    p.winClassName = ClassName();
}

// Registers the window class on first use and makes the window. InitWndProc takes the window's
// first message and binds it to this control, so handlers already run, with handle_ set, while
// CreateWindowEx has not yet returned.
void TWinControl::CreateWnd() {
    TCreateParams p;
    CreateParams(p);
    if ((p.style & WS_CHILD) && p.wndParent == 0)
        throw EInvalidOperation("Control '" + GetName() + "' has no parent window");
    // Window class names ignore case, so the key does too.
    std::string key = Lower(p.winClassName);
    auto& procs = NativeProcs();
    auto found = procs.find(key);
    WNDCLASS registered;
    // The window system forgets its classes when it shuts down (between tests): registered again then.
    if (found == procs.end() || !GetClassInfo(p.winClassName, registered)) {
        WNDPROC native = &win::DefWindowProc;
        WNDCLASS cls = p.windowClass;
        if (!p.nativeClass.empty()) {
            WNDCLASS nc;
            if (!GetClassInfo(p.nativeClass, nc))
                throw EOutOfResources("Window class " + p.nativeClass + " is not registered");
            // The native procedure is what DefaultHandler will call, so the control still behaves
            // as the wrapped one. Its class styles are added, and its cursor is taken only when
            // none was chosen.
            native = nc.lpfnWndProc;
            cls.style |= nc.style;
            if (cls.cursor == crDefault) cls.cursor = nc.cursor;
        }
        cls.lpszClassName = p.winClassName;
        // The class starts with InitWndProc, because no control belongs to the handle until the
        // first message has come.
        cls.lpfnWndProc = &TWinControl::InitWndProc;
        WNDCLASS existing;
        // A class the window system already knows is not registered twice; only the table entry is
        // written again.
        if (!GetClassInfo(p.winClassName, existing) && !RegisterClass(cls))
            throw EOutOfResources("Error creating window class " + p.winClassName);
        found = procs.insert_or_assign(key, native).first;
    }
    defWndProc_ = found->second;
    // Making one window can make another within it, for example from a handler, so the outer
    // control is remembered and put back afterwards, on an exception too.
    TWinControl* outer = g_creating;
    g_creating = this;
    creating_ = true;
    HWND h = 0;
    try {
        h = CreateWindowEx(p.exStyle, p.winClassName, p.caption, p.style, p.x, p.y, p.width, p.height,
                           p.wndParent, 0, p.param);
    } catch (...) {
        g_creating = outer;
        creating_ = false;
        throw;
    }
    g_creating = outer;
    creating_ = false;
    if (h == 0) {
        // InitWndProc may already have stored a handle for a window that was then refused.
        handle_ = 0;
        throw EOutOfResources("Error creating window");
    }
    handle_ = h;
    // A new window knows nothing of the control's font. The 1 asks it to redraw with it.
    Perform(WM_SETFONT, GetFont()->Handle(), 1);
}

void TWinControl::CreateHandle() {
    if (handle_ != 0) return;
    CreateWnd();
    // The window takes its place in the z-order of its siblings: directly below the nearest later
    // windowed sibling that has a window.
    if (parent_ != nullptr) {
        auto& list = parent_->controls_;
        auto it = std::find(list.begin(), list.end(), this);
        // Starts as "no later sibling has a window", in which case the window stays where it was
        // created. With children a, b, c and a window for c, making b puts it directly below c.
        HWND above = HWND_TOP;
        if (it != list.end())
            for (++it; it != list.end(); ++it)
                if (auto* w = dynamic_cast<TWinControl*>(*it); w && w->handle_) {
                    above = w->handle_;
                    break;
                }
        if (above != HWND_TOP) SetWindowPos(handle_, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // The window may have taken another size than it was asked for; its real bounds are read back.
    UpdateBounds();
    // The children's rules were measured against the outer size while there was no window; now the
    // client area is known.
    for (TControl* c : controls_) c->UpdateAnchorRules();
}

// Runs once for each window, for its first message: stores the handle, enters it in the map,
// switches the window to ControlWndProc and passes that same message on, so the control misses
// nothing.
LRESULT TWinControl::InitWndProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    TWinControl* c = g_creating;
    if (c == nullptr) return DefWindowProc(h, msg, w, l);
    // Cleared at once, so that windows made while this message is handled are not bound to the
    // same control.
    g_creating = nullptr;
    c->handle_ = h;
    ControlMap()[h] = c;
    SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TWinControl::ControlWndProc));
    return ControlWndProc(h, msg, w, l);
}

LRESULT TWinControl::ControlWndProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    TWinControl* c = FindControl(h);
    // A window no longer in the map, such as one whose control is gone, gets the default
    // behaviour.
    if (c == nullptr) return DefWindowProc(h, msg, w, l);
    TMessage m;
    m.Msg = msg;
    m.WParam = w;
    m.LParam = l;
    c->WndProc(m);
    return m.Result;
}

void TWinControl::DefaultHandler(TMessage& m) {
    // The end of the chain for a control with a window: the wrapped native procedure, or
    // DefWindowProc when nothing is wrapped. This is how Inherited in a message handler finally
    // reaches the native control.
    if (handle_ != 0 && defWndProc_ != nullptr) {
        m.Result = CallWindowProc(defWndProc_, handle_, m.Msg, m.WParam, m.LParam);
        return;
    }
    TControl::DefaultHandler(m);
}

void TWinControl::WMNCDestroy(TMessage& m) {
    // The native procedure comes first, because DefaultHandler needs the handle that is forgotten
    // below. This also covers a window destroyed from outside, together with its parent for
    // example.
    Inherited(m);
    if (handle_ != 0) {
        ControlMap().erase(handle_);
        handle_ = 0;
        showing_ = false;
    }
}

void TWinControl::DestroyWnd() {
    // The text lives in the window while it exists; it survives in the control.
    std::string text = GetWindowText(handle_);
    HWND h = handle_;
    // Needs the text read beforehand, as it cannot be asked for once the window is gone.
    DestroyWindow(h);  // WM_NCDESTROY forgets the handle
    ControlMap().erase(h);
    handle_ = 0;
    showing_ = false;
    // GetText answers from this field until a window exists again.
    text_ = text;
}

void TWinControl::DestroyHandle() {
    if (handle_ == 0) return;
    controlState_.Include(csDestroyingHandle);
    try {
        // The children go first, each through its own DestroyWnd, which saves its text. Destroying
        // this window first would take theirs along without that.
        for (TControl* c : controls_)
            if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
        // Asked again, because destroying the children may have ended with this window gone too.
        if (handle_ != 0) DestroyWnd();
    } catch (...) {
        controlState_.Exclude(csDestroyingHandle);
        throw;
    }
    controlState_.Exclude(csDestroyingHandle);
}

void TWinControl::RecreateWnd() {
    if (handle_ == 0) return;
    // Must be read before the window goes, since its focus goes with it.
    bool hadFocus = Focused();
    DestroyHandle();
    // Makes the window at once if the control should be showing. A hidden control gets its new
    // window from the next line, provided its parent has one or it has no parent.
    UpdateControlState();
    if (handle_ == 0 && (parent_ == nullptr || parent_->HandleAllocated())) CreateHandle();
    if (hadFocus && CanFocus()) win::SetFocus(handle_);
}

void TWinControl::CMRecreateWnd(TMessage&) { RecreateWnd(); }

void TWinControl::UpdateBounds() {
    if (handle_ == 0) return;
    RECT r;
    GetWindowRect(handle_, r);
    HWND parentH = win::GetParent(handle_);
    // A child window's bounds are kept relative to its parent's client area, while a top-level
    // window keeps screen coordinates.
    if (parentH != 0 && (GetWindowLongPtr(handle_, GWL_STYLE) & WS_CHILD)) {
        POINT tl{r.left, r.top};
        win::ScreenToClient(parentH, tl);
        r = {tl.x, tl.y, tl.x + r.Width(), tl.y + r.Height()};
    }
    bool sized = r.Width() != width_ || r.Height() != height_;
    // The fields are set directly: going through SetBounds would move the window again and send
    // further size messages.
    left_ = r.left;
    top_ = r.top;
    width_ = r.Width();
    height_ = r.Height();
    (void)sized;
    UpdateAnchorRules();
}

void TWinControl::WMSize(TMessage& m) {
    // The fields must be right before the native handling, the alignment of the children and
    // OnResize, which all read them.
    UpdateBounds();
    Inherited(m);
    Realign();
    if (!(ComponentState() & csLoading)) Resize();
}

void TWinControl::WMMove(TMessage& m) {
    UpdateBounds();
    Inherited(m);
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
    if (!CanResize(width, height)) {
        width = width_;
        height = height_;
    }
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    if (handle_ != 0) {
        // The window answers with WM_SIZE, where WMSize aligns the children and runs Resize; so
        // Resize is called directly only in the branch without a window.
        SetWindowPos(handle_, 0, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        // The window may refuse or change the size (minimum client area): it tells its bounds.
        UpdateBounds();
    } else {
        left_ = left;
        top_ = top;
        width_ = width;
        height_ = height;
        UpdateAnchorRules();
        if (!(ComponentState() & csLoading)) Resize();
    }
    RequestAlign();
}

TRect TWinControl::GetClientRect() {
    if (handle_ == 0) {
        // A control that can have its window now gets it, so the client area counts its frame.
        bool canCreate = false;
        // Looks for an ancestor, or the control itself, that has a window or could have one
        // without a parent. If there is none, creating would throw, so the outer size is returned.
        // Otherwise this question creates the window.
        for (const TWinControl* c = this; c != nullptr; c = c->parent_) {
            if (c->handle_ != 0 || c->IsTopLevel() || c->parentWindow_ != 0) {
                canCreate = true;
                break;
            }
        }
        if (!canCreate) return {0, 0, width_, height_};
        HandleNeeded();
    }
    RECT r;
    win::GetClientRect(handle_, r);
    return r;
}

TPoint TWinControl::ClientOrigin() {
    POINT p{0, 0};
    // Asks the window rather than adding offsets, so frames are counted. Handle creates the window
    // if needed.
    win::ClientToScreen(Handle(), p);
    return p;
}

bool TWinControl::Showing() const { return showing_; }

// Brings the window in line with what ought to be visible, for the control and its windowed
// children. The window is created before the children's, which need it, and is shown after them,
// so it appears complete.
void TWinControl::UpdateShowing() {
    bool show = GetVisible() && (parent_ != nullptr || parentWindow_ != 0 || IsTopLevel()) &&
                !controlState_.Contains(csReadingState) && !(ComponentState() & csReading);
    if (show) {
        if (handle_ == 0) CreateHandle();
        // A copy: showing a child may change the list (a handler that adds controls).
        std::vector<TWinControl*> children = tabList_;
        for (TWinControl* c : children) c->UpdateShowing();
    }
    // Nothing is sent when the state is already right, so repeated calls cost little. Without a
    // window there is nothing to show or hide.
    if (handle_ != 0 && showing_ != show) {
        showing_ = show;
        try {
            Perform(CM_SHOWINGCHANGED);
        } catch (...) {
            // If showing failed, the old state comes back, so a later call tries again.
            showing_ = !show;
            throw;
        }
    }
}

void TWinControl::UpdateControlState() {
    TWinControl* c = this;
    while (c->parent_ != nullptr) {
        c = c->parent_;
        // Under an ancestor that is not showing there is nothing to do yet: that ancestor's
        // UpdateShowing comes down to this control when it appears.
        if (!c->Showing()) return;
    }
    // c is now the top of the chain. Unless it is a top-level control or sits in a foreign window,
    // no window can be made and nothing happens.
    if (c->IsTopLevel() || c->parentWindow_ != 0) UpdateShowing();
}

void TWinControl::CMShowingChanged(TMessage&) {
    // The flags keep place, size, order and activation, so only the visibility changes.
    SetWindowPos(handle_, 0, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (showing_ ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void TWinControl::CMVisibleChangedWin(TMessage& m) {
    // The focus moves on before the window is hidden, so it is never left in a window the user
    // cannot see.
    if (!GetVisible() && parent_ != nullptr) RemoveFocus(false);
    UpdateControlState();
    (void)m;
}

void TWinControl::CMEnabledChangedWin(TMessage& m) {
    // As with hiding: the focus leaves before the window is disabled and can no longer take keys.
    if (!GetEnabled() && parent_ != nullptr) RemoveFocus(false);
    if (handle_ != 0) EnableWindow(handle_, GetEnabled());
    Inherited(m);
}

void TWinControl::RemoveFocus(bool removing) {
    // The form chooses where the focus goes. It does not defocus itself. The flag is true only
    // from RemoveControl, when the control is leaving its parent, and false when it is hidden or
    // disabled.
    if (IParentForm* form = ParentFormOf(this); form != nullptr && form->FormControl() != this)
        form->DefocusControl(this, removing);
}

void TWinControl::CMFontChangedWin(TMessage& m) {
    Inherited(m);
    if (handle_ != 0) Perform(WM_SETFONT, GetFont()->Handle(), 0);
    // Children with ParentFont take the font and, being changed by it, tell their own children; so
    // it travels down the tree and stops where a child has its own font.
    NotifyControls(CM_PARENTFONTCHANGED);
}

void TWinControl::CMColorChangedWin(TMessage& m) {
    Inherited(m);
    brush_->SetColor(GetColor());
    // Comes after the change here, since the children read the colour from this control.
    NotifyControls(CM_PARENTCOLORCHANGED);
}

void TWinControl::CMTextChanged(TMessage& m) { Inherited(m); }

void TWinControl::CMShowHintChangedWin(TMessage& m) {
    Inherited(m);
    NotifyControls(CM_PARENTSHOWHINTCHANGED);
}

void TWinControl::CMBiDiModeChangedWin(TMessage& m) {
    Inherited(m);
    NotifyControls(CM_PARENTBIDIMODECHANGED);
}

void TWinControl::CMInvalidate(TMessage&) { Invalidate(); }

// ---- children ---------------------------------------------------------------------------------------

void TWinControl::InsertControl(TControl* control) {
    // Set first: the notifications, the anchor rules and the painting below all work through
    // parent_.
    control->parent_ = this;
    if (auto* w = dynamic_cast<TWinControl*>(control)) {
        // A windowed control goes on top of its siblings and last in the tab order.
        controls_.push_back(control);
        tabList_.push_back(w);
    } else {
        auto firstWin = std::find_if(controls_.begin(), controls_.end(),
                                     [](TControl* c) { return dynamic_cast<TWinControl*>(c) != nullptr; });
        // Placed just below the first windowed sibling, so a graphic control is on top of the
        // graphic ones and the list keeps its two groups.
        controls_.insert(firstWin, control);
    }
    // A control being read gets its parent's values in Loaded instead, once all of them have been
    // read.
    if (!(control->ComponentState() & csReading)) {
        control->Perform(CM_PARENTCOLORCHANGED);
        control->Perform(CM_PARENTFONTCHANGED);
        control->Perform(CM_PARENTSHOWHINTCHANGED);
        control->Perform(CM_PARENTBIDIMODECHANGED);
    }
    control->UpdateAnchorRules();
    if (auto* w = dynamic_cast<TWinControl*>(control)) {
        // The window is made now only under a parent that shows; otherwise it comes with the
        // parent's own UpdateShowing.
        if (handle_ != 0 && showing_) w->UpdateControlState();
    } else {
        control->Invalidate();
    }
    if (control->align_ != alNone) Realign();
    // The container hears of its new control (a toolbar lists it), wParam the control, lParam 1: inserted.
    Perform(CM_CONTROLCHANGE, reinterpret_cast<std::uintptr_t>(control), 1);
}

void TWinControl::RemoveControl(TControl* control) {
    auto* w = dynamic_cast<TWinControl*>(control);
    if (w != nullptr) {
        // Comes while parent_ is still set, as the form is found through it. For the same reason
        // the window goes, or the graphic area is invalidated, before the pointer is cleared.
        w->RemoveFocus(true);
        if (!(ComponentState() & csDestroying)) w->DestroyHandle();
        else if (w->handle_ != 0) w->DestroyHandle();
        tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), w), tabList_.end());
    } else {
        control->Invalidate();
    }
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
    control->parent_ = nullptr;
    // The siblings take over the space only after the control has left the list, or it would still
    // be given its part.
    if (control->align_ != alNone) Realign();
}

TControl* TWinControl::ControlAtPos(TPoint p, bool allowDisabled, bool allowWinControls, bool allLevels) {
    // Runs from the top of the z-order down, so of overlapping controls the one seen is found.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        TControl* c = *it;
        bool windowed = dynamic_cast<TWinControl*>(c) != nullptr;
        if (windowed && !allowWinControls) continue;
        // Unless disabled controls are allowed, one is passed over and a control below it can be
        // found.
        if (!c->visible_ || (!c->enabled_ && !allowDisabled)) continue;
        if (!InRect(c->BoundsRect(), p)) continue;
        TPoint local{p.x - c->left_, p.y - c->top_};
        if (c->Perform(CM_HITTEST, 0, MAKELPARAM(local.x, local.y)) == 0) continue;
        if (windowed && allLevels) {
            auto* w = static_cast<TWinControl*>(c);
            TPoint inner = local;
            // The child's client area may start inside a frame, so with windows the point goes by
            // way of the screen. Without them, subtracting the child's position has to do.
            if (w->HandleAllocated() && handle_ != 0) {
                POINT sp{p.x, p.y};
                win::ClientToScreen(handle_, sp);
                win::ScreenToClient(w->handle_, sp);
                inner = sp;
            }
            // The deepest control wins; if none lies inside, the container itself is the answer.
            if (TControl* deeper = w->ControlAtPos(inner, allowDisabled, true, true)) return deeper;
        }
        return c;
    }
    return nullptr;
}

TControl* TWinControl::FindChildControl(const std::string& name) const {
    for (TControl* c : controls_)
        if (plat::SameText(c->GetName(), name)) return c;
    return nullptr;
}

void TWinControl::Broadcast(TMessage& m) {
    // A copy: a handler may change the children.
    std::vector<TControl*> list = controls_;
    for (TControl* c : list) {
        c->WndProc(m);
        // A child that answers with a nonzero result ends the round. The dialog keys depend on
        // this: the first control that takes the key keeps it from the others.
        if (m.Result != 0) return;
    }
}

void TWinControl::NotifyControls(std::uint32_t msg) {
    TMessage m;
    m.Msg = msg;
    Broadcast(m);
}

// A control contains itself, and null is contained in nothing.
bool TWinControl::ContainsControl(const TControl* control) const {
    for (const TControl* c = control; c != nullptr; c = c->parent_)
        if (c == this) return true;
    return false;
}

void TWinControl::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
    // Controls in child order (z-order from the bottom), then, for the root, its other components.
    for (TControl* c : controls_)
        if (c->Owner() == root) proc(c);
    // Components with a parent are left out here, because they come from that parent's own
    // GetChildren; listing them twice would write them twice.
    if (root == this)
        for (int i = 0; i < ComponentCount(); ++i) {
            TComponent* comp = Components(i);
            if (!comp->HasParent() || comp->GetParentComponent() == nullptr) proc(comp);
        }
}

void TWinControl::SetChildOrder(TComponent* child, int order) {
    auto* c = dynamic_cast<TControl*>(child);
    if (c == nullptr) return;
    auto it = std::find(controls_.begin(), controls_.end(), c);
    if (it == controls_.end()) return;
    controls_.erase(it);
    // Clamped after the removal, so the highest order is the place after the last remaining child.
    order = std::clamp(order, 0, static_cast<int>(controls_.size()));
    controls_.insert(controls_.begin() + order, c);
}

// ---- alignment -------------------------------------------------------------------------------------

void TWinControl::DisableAlign() { ++alignLevel_; }

void TWinControl::EnableAlign() {
    // Aligns only if a request came in meanwhile, so many changes between the pair cost one
    // alignment. An extra EnableAlign does nothing.
    if (alignLevel_ > 0 && --alignLevel_ == 0 && controlState_.Contains(csAlignmentNeeded)) Realign();
}

void TWinControl::Realign() {
    // A request that cannot be met now is remembered and not lost: EnableAlign or Loaded carries
    // it out later.
    if (alignLevel_ > 0 || (ComponentState() & (csLoading | csDestroying)) || handle_ == 0) {
        controlState_.Include(csAlignmentNeeded);
        return;
    }
    // Moving a child asks this parent to align again. With the level raised, such a request only
    // sets the flag, so the alignment cannot call itself without end.
    DisableAlign();
    try {
        TRect r = GetClientRect();
        AdjustClientRect(r);
        AlignControls(nullptr, r);
    } catch (...) {
        --alignLevel_;
        throw;
    }
    // The requests made by the moves above are met by this very pass. The level is then lowered
    // directly, as EnableAlign could start another one.
    controlState_.Exclude(csAlignmentNeeded);
    --alignLevel_;
}

void TWinControl::AdjustClientRect(TRect&) {}

void TWinControl::AlignControls(TControl* control, TRect& r) {
    // Anchors keep their distances to the whole client area, not to what the aligned controls leave.
    TRect whole = r;
    // Each step takes its strip from r and leaves the rest to the next. In an area of 200 by 100,
    // a top control 20 high and a left one 50 wide leave the client control the area from (50,20)
    // to (200,100).
    for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) DoAlign(a, r, control);
    // Works on a copy, since a resize handler may add or remove children.
    for (TControl* c : std::vector<TControl*>(controls_))
        if (c->align_ == alNone && c->visible_) AnchorControl(c, whole);
    if (dockManager_ != nullptr) dockManager_->ResetBounds(false);
}

void TWinControl::DoAlign(TAlign align, TRect& r, TControl*) {
    std::vector<TControl*> list;
    for (TControl* c : controls_)
        if (c->align_ == align && c->visible_) list.push_back(c);
    // Stacked by their position; ties keep the child order (a stable sort).
    auto key = [align](TControl* c) {
        switch (align) {
            case alTop: return c->top_;
            case alBottom: return -(c->top_ + c->height_);
            case alLeft: return c->left_;
            case alRight: return -(c->left_ + c->width_);
            default: return 0;
        }
    };
    // The control nearest its edge comes first. For bottom and right the key is the negated far
    // edge: of bottoms 100 and 80, -100 sorts before -80, so the lower control stays the lower
    // one.
    std::stable_sort(list.begin(), list.end(), [&](TControl* a, TControl* b) { return key(a) < key(b); });
    for (TControl* c : list) {
        int w = c->width_, h = c->height_;
        switch (align) {
            case alTop:
                c->SetAlignedBounds(r.left, r.top, r.Width(), h);
                // Takes the height the control really has now, as its limits may have kept it from
                // the one asked for; the next control then joins without a gap or an overlap.
                r.top += c->height_;
                break;
            case alBottom:
                c->SetAlignedBounds(r.left, r.bottom - h, r.Width(), h);
                r.bottom -= c->height_;
                break;
            case alLeft:
                c->SetAlignedBounds(r.left, r.top, w, r.Height());
                r.left += c->width_;
                break;
            case alRight:
                c->SetAlignedBounds(r.right - w, r.top, w, r.Height());
                r.right -= c->width_;
                break;
            // Takes nothing from r, so several client-aligned controls all get the same area and
            // lie over one another.
            case alClient: c->SetAlignedBounds(r.left, r.top, r.Width(), r.Height()); break;
            default: break;
        }
    }
}

void TWinControl::AnchorControl(TControl* c, const TRect& r) {
    TPoint orig = c->originalParentSize_;
    if (orig.x == 0 && orig.y == 0) {
        // First alignment of this control (after loading): its rules are taken now.
        c->UpdateAnchorRules();
        return;
    }
    TAnchors a = c->anchors_;
    // The parent's top left corner does not move for its children, so a control held only there
    // needs nothing.
    if (a == TAnchors{akLeft, akTop}) return;
    TPoint size{r.Width(), r.Height()};
    int left = c->left_, top = c->top_, width = c->width_, height = c->height_;
    // The distance to the right edge is kept. Say the parent grows from 300 to 400: a control 100
    // wide with both sides anchored becomes 400 - (300 - 100) = 200 wide, and one with akRight
    // alone moves from left 180 to 280.
    if (a.Contains(akRight)) {
        if (a.Contains(akLeft)) width = size.x - (orig.x - c->anchorRules_.x);
        else left = c->anchorRules_.x + (size.x - orig.x);
    } else if (!a.Contains(akLeft) && orig.x > 0) {
        // With neither side anchored, the middle keeps its share of the width: 150 of 300 becomes
        // 200 of 400, and half the width is taken off for the left edge. The wider type keeps the
        // product from overflowing.
        left = static_cast<int>(static_cast<long long>(c->anchorRules_.x) * size.x / orig.x) - width / 2;
    }
    if (a.Contains(akBottom)) {
        if (a.Contains(akTop)) height = size.y - (orig.y - c->anchorRules_.y);
        else top = c->anchorRules_.y + (size.y - orig.y);
    } else if (!a.Contains(akTop) && orig.y > 0) {
        top = static_cast<int>(static_cast<long long>(c->anchorRules_.y) * size.y / orig.y) - height / 2;
    }
    c->SetAlignedBounds(left, top, width, height);
}

// ---- reading --------------------------------------------------------------------------------------

void TWinControl::ReadState(TReader& reader) {
    // Holds back alignment while the children are read one by one, as their sizes and positions
    // are not complete. The level is lowered directly afterwards, so a remembered request waits
    // for Loaded.
    DisableAlign();
    try {
        TControl::ReadState(reader);
    } catch (...) {
        --alignLevel_;
        throw;
    }
    --alignLevel_;
    FixupTabList();
}

void TWinControl::Loaded() {
    TControl::Loaded();
    UpdateDockManager();
    // The tab order read is applied once all siblings exist.
    if (tabOrder_ >= 0 && parent_ != nullptr) {
        // The stored order is cleared once used; from then on the place in the parent's tab list
        // is the only record of it.
        int v = tabOrder_;
        tabOrder_ = -1;
        UpdateTabOrder(v);
    }
    tabOrder_ = -1;
    // Carries out what was put off during loading, before the window is shown by the last step.
    if (controlState_.Contains(csAlignmentNeeded) || handle_ != 0) Realign();
    // Comes last, so the window appears with its final tab order, alignment and properties.
    UpdateControlState();
}

void TWinControl::SetParent(TWinControl* parent) {
    TControl::SetParent(parent);
}

void TWinControl::FixupTabList() {
    // Each child claims the slot of the order it was read with. On a duplicate the first claim
    // holds, and orders out of range are ignored; such children go where the others leave room.
    std::vector<TWinControl*> byOrder(tabList_.size(), nullptr);
    for (TWinControl* c : tabList_)
        if (c->tabOrder_ >= 0 && c->tabOrder_ < static_cast<int>(byOrder.size()) && byOrder[c->tabOrder_] == nullptr)
            byOrder[c->tabOrder_] = c;
    // Working upwards keeps finished places fixed. With a read as 2, b as 0 and c as 1, the list
    // a, b, c becomes b, a, c, then b, c, a, and a is already at 2.
    for (std::size_t i = 0; i < byOrder.size(); ++i)
        if (byOrder[i] != nullptr) {
            byOrder[i]->UpdateTabOrder(static_cast<int>(i));
            // Marks the order as applied, so Loaded does not move the control again.
            byOrder[i]->tabOrder_ = -1;
        }
}

// ---- tab order and focus ------------------------------------------------------------------------

int TWinControl::GetTabOrder() const {
    if (parent_ == nullptr) return -1;
    auto& list = parent_->tabList_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int v) {
    if (ComponentState() & csReading) {
        // The siblings may not exist yet, so the place could not be held; FixupTabList or Loaded
        // applies it.
        tabOrder_ = v;
        return;
    }
    UpdateTabOrder(v);
}

void TWinControl::UpdateTabOrder(int value) {
    if (parent_ == nullptr) return;
    auto& list = parent_->tabList_;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    int count = static_cast<int>(list.size());
    // Any value out of range, negative ones included, means the last place. Inserting after the
    // removal makes value the final index.
    if (value < 0 || value >= count) value = count - 1;
    list.erase(it);
    list.insert(list.begin() + value, this);
}

void TWinControl::SetTabStop(bool v) {
    if (tabStop_ == v) return;
    tabStop_ = v;
    if (handle_ != 0) {
        // A living window needs its style bit changed; one made later gets it from CreateParams.
        LONG_PTR style = GetWindowLongPtr(handle_, GWL_STYLE);
        SetWindowLongPtr(handle_, GWL_STYLE, v ? (style | WS_TABSTOP) : (style & ~LONG_PTR(WS_TABSTOP)));
    }
    Perform(CM_TABSTOPCHANGED);
}

bool TWinControl::CanFocus() {
    IParentForm* form = ParentFormOf(this);
    if (form == nullptr) return false;
    // Every control from this one up to, but not including, the form must be visible and enabled.
    // The form's own state is not asked.
    for (TWinControl* c = this; c != form->FormControl(); c = c->parent_) {
        if (c == nullptr) return false;
        if (!c->GetVisible() || !c->GetEnabled()) return false;
    }
    return true;
}

bool TWinControl::Focused() { return handle_ != 0 && win::GetFocus() == handle_; }

void TWinControl::SetFocus() {
    IParentForm* form = ParentFormOf(this);
    if (form != nullptr) {
        // The form sets the focus, so its record of the active control agrees with the window's. A
        // control in a foreign window has no form and takes it directly.
        form->FocusControl(this);
    } else if (parentWindow_ != 0) {
        win::SetFocus(Handle());
    } else {
        ValidParentForm(this);
    }
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) {
    // Each container is followed by its own children before the next sibling, which is the order
    // Tab moves in.
    for (TWinControl* c : tabList_) {
        list.push_back(c);
        c->GetTabOrderList(list);
    }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop, bool checkParent) {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty()) return nullptr;
    int count = static_cast<int>(list.size());
    auto it = std::find(list.begin(), list.end(), current);
    int start = it == list.end() ? -1 : static_cast<int>(it - list.begin());
    // An unknown or null control starts one step before the wanted end: with three controls,
    // forward starts at 2 and looks at 0 first, backward starts at 0 and looks at 2 first.
    if (start < 0) start = goForward ? count - 1 : 0;
    int i = start;
    // Goes round once, with wrap-around, and looks at the starting place last. The current control
    // is never returned, so null means there is no other candidate.
    do {
        if (goForward) {
            if (++i == count) i = 0;
        } else {
            if (i == 0) i = count;
            --i;
        }
        TWinControl* c = list[i];
        if (c != current && c->CanFocus() && (!checkTabStop || c->tabStop_) && (!checkParent || c->parent_ == this))
            return c;
    } while (i != start);
    return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
    // With tab stops respected, the search enters containers; without, as when moving within a
    // group, it stays among the direct children.
    if (TWinControl* c = FindNextControl(current, goForward, checkTabStop, !checkTabStop)) c->SetFocus();
}

void TWinControl::SelectFirst() {
    IParentForm* form = ParentFormOf(this);
    if (form == nullptr) return;
    if (TWinControl* c = FindNextControl(nullptr, true, true, false)) c->SetFocus();
}

void TWinControl::WMSetFocus(TMessage& m) {
    Inherited(m);
    // The form learns of the focus here however it came, whether by a click, the Tab key or a call
    // from elsewhere.
    if (IParentForm* form = ParentFormOf(this)) form->SetFocusedControl(this);
}

void TWinControl::WMKillFocus(TMessage& m) { Inherited(m); }

void TWinControl::CMEnter(TMessage&) { DoEnter(); }
void TWinControl::CMExit(TMessage&) { DoExit(); }
void TWinControl::DoEnter() {
    if (OnEnter) OnEnter(this);
}
void TWinControl::DoExit() {
    if (OnExit) OnExit(this);
}

// Passed down the tree so that controls can react to the new focus; a child that answers with a
// nonzero result stops it.
void TWinControl::CMFocusChanged(TMessage& m) { Broadcast(m); }

// ---- keys (§5.4) ------------------------------------------------------------------------------------

bool TWinControl::IsMenuKey(TMessage& m) {
    WORD key = static_cast<WORD>(m.WParam);
    TShiftState shift = KeyDataToShiftState(m.LParam);
    // Menus are asked from the inside out: the control's own popup menu, those of its parents,
    // then the form. The first one that takes the short cut ends the search.
    for (TControl* c = this; c != nullptr; c = c->parent_)
        if (auto* h = dynamic_cast<IShortCutHandler*>(c->popupMenu_); h && h->HandleShortCut(key, shift)) return true;
    IParentForm* form = ParentFormOf(this);
    return form != nullptr && form->IsShortCut(key, shift);
}

void TWinControl::CNKeyDown(TMessage& m) {
    // The key counts as taken on every early return below; only running through to the end gives
    // it back with 0.
    m.Result = 1;
    // Short cuts come before everything else, so they work even in a control that wants all keys.
    if (IsMenuKey(m)) return;
    if (Perform(CM_CHILDKEY, m.WParam, reinterpret_cast<LPARAM>(this)) != 0) return;
    // Names the dialog group the key belongs to. For an ordinary key it stays 0, so neither the
    // control nor the form is asked about it.
    unsigned mask = 0;
    switch (m.WParam) {
        case VK_TAB: mask = DLGC_WANTTAB; break;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN: mask = DLGC_WANTARROWS; break;
        case VK_RETURN:
        case VK_ESCAPE: mask = DLGC_WANTALLKEYS; break;
        default: break;
    }
    // The key goes with WM_GETDLGCODE, as the dialog manager sends it: a control may keep some keys of a
    // group and not others (a multi-line edit keeps Enter but not Escape).
    MSG key;
    key.hwnd = Handle();
    key.message = WM_KEYDOWN;
    key.wParam = m.WParam;
    key.lParam = m.LParam;
    // The form gets the key only when the control refuses it both ways. Tab in a control that does
    // not answer DLGC_WANTTAB thus moves the focus, while one that does answer it keeps the key.
    if (mask != 0 && Perform(CM_WANTSPECIALKEY, m.WParam) == 0 &&
        (Perform(WM_GETDLGCODE, m.WParam, reinterpret_cast<LPARAM>(&key)) & mask) == 0) {
        if (IParentForm* form = ParentFormOf(this); form && form->FormControl()->Perform(CM_DIALOGKEY, m.WParam, m.LParam) != 0)
            return;
    }
    m.Result = 0;
}

void TWinControl::CNKeyUp(TMessage& m) { m.Result = 0; }

void TWinControl::CNChar(TMessage& m) {
    m.Result = 1;
    // A control that wants characters keeps them for typing. Otherwise the form may use one as an
    // accelerator, so a letter alone can press a button.
    if ((Perform(WM_GETDLGCODE) & DLGC_WANTCHARS) == 0) {
        if (IParentForm* form = ParentFormOf(this); form && form->FormControl()->Perform(CM_DIALOGCHAR, m.WParam, m.LParam) != 0)
            return;
    }
    m.Result = 0;
}

void TWinControl::CNSysKeyDown(TMessage& m) {
    m.Result = IsMenuKey(m) ? 1 : 0;
    // A short cut assigned to F10 has been tried by now and goes before the menu.
    if (m.Result || m.WParam != VK_F10) return;
    // F10 opens the first item of the form's main menu.
    IParentForm* form = ParentFormOf(this);
    if (auto* menu = form ? dynamic_cast<IFormMenu*>(form->GetMenu()) : nullptr) {
        menu->OpenBarItem(0, true);
        m.Result = 1;
    }
}

void TWinControl::CNSysChar(TMessage& m) {
    IParentForm* form = ParentFormOf(this);
    // The control is not asked whether it wants characters, since with Alt the character is not
    // meant as text. The accelerators of the form's controls go before those of its menu.
    m.Result = form != nullptr && form->FormControl()->Perform(CM_DIALOGCHAR, m.WParam, m.LParam) != 0 ? 1 : 0;
    // Unanswered, Alt + character opens the main-menu item with that accelerator.
    if (!m.Result && form)
        if (auto* menu = dynamic_cast<IFormMenu*>(form->GetMenu()))
            m.Result = menu->DispatchAccel(static_cast<char32_t>(m.WParam)) ? 1 : 0;
}

// The first control that answers ends the round, so the order of the children decides between two
// that want the same key.
void TWinControl::CMDialogKey(TMessage& m) { Broadcast(m); }
void TWinControl::CMDialogChar(TMessage& m) { Broadcast(m); }

bool TWinControl::PreviewedByForm(TMessage& m, bool (TWinControl::*handler)(TMessage&)) {
    IParentForm* form = ParentFormOf(this);
    // Runs the same handler on the form first. The form is left out when it is the receiver
    // itself, or the handler would call itself endlessly. True means the form consumed the key.
    return form != nullptr && form->FormControl() != this && form->GetKeyPreview() &&
           (form->FormControl()->*handler)(m);
}

namespace {

// Hands the message's key to `handle`, which may change it; the message carries the key on, and a key
// set to 0 was consumed.
template <class Key, class Handle>
bool HandKey(TMessage& m, Handle handle) {
    Key key = static_cast<Key>(m.WParam);
    handle(key);
    // The changed key goes on with the message: when a handler turns a into A, the native control
    // receives A.
    m.WParam = key;
    return key == 0;
}

}  // namespace

bool TWinControl::DoKeyDown(TMessage& m) {
    // The form's preview goes first, and what it makes of the key is what this control sees. True
    // keeps the caller from passing the key to the native procedure.
    if (PreviewedByForm(m, &TWinControl::DoKeyDown)) return true;
    // The control's own event is left out with this style, but the form has had its look by now.
    if (controlStyle_.Contains(csNoStdEvents)) return false;
    return HandKey<WORD>(m, [&](WORD& key) { KeyDown(key, KeyDataToShiftState(m.LParam)); });
}

bool TWinControl::DoKeyUp(TMessage& m) {
    if (PreviewedByForm(m, &TWinControl::DoKeyUp)) return true;
    if (controlStyle_.Contains(csNoStdEvents)) return false;
    return HandKey<WORD>(m, [&](WORD& key) { KeyUp(key, KeyDataToShiftState(m.LParam)); });
}

bool TWinControl::DoKeyPress(TMessage& m) {
    if (PreviewedByForm(m, &TWinControl::DoKeyPress)) return true;
    if (controlStyle_.Contains(csNoStdEvents)) return false;
    // A character is a whole code point here and not a key code, so it is not cut to the size of
    // WORD.
    return HandKey<char32_t>(m, [&](char32_t& key) { KeyPress(key); });
}

void TWinControl::KeyDown(WORD& key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
}
void TWinControl::KeyUp(WORD& key, TShiftState shift) {
    if (OnKeyUp) OnKeyUp(this, key, shift);
}
void TWinControl::KeyPress(char32_t& key) {
    if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::WMKeyDown(TMessage& m) {
    if (!DoKeyDown(m)) Inherited(m);
}
void TWinControl::WMKeyUp(TMessage& m) {
    if (!DoKeyUp(m)) Inherited(m);
}
void TWinControl::WMChar(TMessage& m) {
    if (!DoKeyPress(m)) Inherited(m);
}

void TWinControl::WMMouseWheel(TMessage& m) {
    TShiftState shift = MouseKeysToShiftState(LOWORD(m.WParam));
    // The high word is signed: 0xFF88 must become -120 and not 65416, or turning down would count
    // as turning up.
    int delta = static_cast<std::int16_t>(HIWORD(m.WParam));
    TPoint p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    if (DoMouseWheel(shift, delta, p)) {
        m.Result = 1;
        return;
    }
    // Not taken: the window's default handling, where a native control scrolls and DefWindowProc hands
    // the wheel to the parent window, whose control is offered it in turn.
    Inherited(m);
}

void TWinControl::WMContextMenu(TMessage& m) {
    // The popup menu of the graphic child under the point, else the control's own; without one,
    // DefWindowProc hands the message to the parent window.
    TPoint screen{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    // The point arrives in screen coordinates and is turned into this window's for the search.
    TControl* target = ControlAtPos(ScreenToClient(screen), false);
    // OnContextPopup of the control under the point may take the click instead of its menu.
    if (TControl* asked = target ? target : this; asked->OnContextPopup) {
        bool handled = false;
        asked->OnContextPopup(asked, asked->ScreenToClient(screen), handled);
        if (handled) {
            m.Result = 1;
            return;
        }
    }
    // A menu that does not open by itself is passed over as if there were none, so the control's
    // own menu can still answer for the child. PopupFor is told which of the two it opened for.
    for (TControl* c : {target, static_cast<TControl*>(this)}) {
        auto* menu = c ? dynamic_cast<IPopupMenu*>(c->popupMenu_) : nullptr;
        if (menu && menu->GetAutoPopup()) {
            menu->PopupFor(c, screen.x, screen.y);
            m.Result = 1;
            return;
        }
    }
    Inherited(m);
}

// Finds out which child the message is about, each kind naming it in its own place, and gives it
// to that child's control. What concerns no known control takes the ordinary way.
void TWinControl::WMReflect(TMessage& m) {
    HWND child = 0;
    switch (m.Msg) {
        case WM_NOTIFY: child = m.LParam ? reinterpret_cast<const NMHDR*>(m.LParam)->hwndFrom : 0; break;
        case WM_DRAWITEM: child = m.LParam ? reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam)->hwndItem : 0; break;
        case WM_DELETEITEM: child = m.LParam ? reinterpret_cast<const DELETEITEMSTRUCT*>(m.LParam)->hwndItem : 0; break;
        case WM_MEASUREITEM:
            // The layer's controls name themselves; else found by the id among the children.
            child = m.LParam ? reinterpret_cast<const MEASUREITEMSTRUCT*>(m.LParam)->hwndItem : 0;
            if (child == 0 && handle_ != 0)
                for (HWND c : win::GetChildren(handle_))
                    if (static_cast<WPARAM>(GetWindowLongPtr(c, GWLP_ID)) == m.WParam) child = c;
            break;
        default: child = static_cast<HWND>(m.LParam); break;  // WM_COMMAND, WM_xSCROLL, WM_CTLCOLORx
    }
    // A message that names this very window is not reflected, nor is one from a window without a
    // control; a menu command, which names no window, also ends here.
    TWinControl* control = child != handle_ ? FindControl(child) : nullptr;
    // A question asked while the child's window is being made, before the control knows its handle.
    if (control == nullptr && child != 0 && m.Msg == WM_MEASUREITEM && g_creating != nullptr && g_creating != this)
        control = g_creating;
    if (control != nullptr) {
        // The child's answer is returned to the sender, so a control can colour, measure or refuse
        // for itself.
        m.Result = control->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
        return;
    }
    Inherited(m);
}

void TWinControl::CNCtlColor(TMessage& m) {
    // A wrapped native control draws with the control's font colour on its colour.
    gdi::HDC dc = static_cast<gdi::HDC>(m.WParam);
    gdi::SetTextColor(dc, gdi::ColorToRGB(GetFont()->GetColor()));
    gdi::SetBkColor(dc, gdi::ColorToRGB(GetColor()));
    // The window system goes on using the brush after this returns, so it is the control's own
    // lasting one and not a temporary.
    m.Result = static_cast<std::intptr_t>(Brush()->Handle());
}

void TWinControl::WMSetCursor(TMessage& m) {
    // Only for the client area of this window itself; frames keep their resize cursors, and a
    // message handed up by a child window is left to the default.
    if (static_cast<HWND>(m.WParam) == handle_ && static_cast<int>(static_cast<std::int16_t>(LOWORD(m.LParam))) == HTCLIENT) {
        // A cursor set for the whole screen goes before all others. Then comes the graphic child
        // under the mouse, then this control; if all say crDefault, the native window decides.
        int cursor = ScreenCursors().GetCursor();
        if (cursor == crDefault) {
            POINT p;
            GetCursorPos(p);
            win::ScreenToClient(handle_, p);
            TControl* c = ControlAtPos(p, false);
            if (c != nullptr) cursor = c->GetCursor();
            if (cursor == crDefault) cursor = GetCursor();
        }
        if (cursor != crDefault) {
            win::SetCursor(ScreenCursors().Cursors(cursor));
            m.Result = 1;
            return;
        }
    }
    Inherited(m);
}

// ---- mouse routing to graphic children (§5.3) ------------------------------------------------------

bool TWinControl::IsControlMouseMsg(TMessage& m) {
    TControl* control = nullptr;
    // While this window holds the mouse, messages go to the graphic child that took it, wherever
    // the pointer is. If the window took it for itself, no child gets them, even one right under
    // the pointer.
    if (handle_ != 0 && GetCapture() == handle_) {
        if (g_captureControl != nullptr && g_captureControl->parent_ == this) control = g_captureControl;
    } else {
        control = ControlAtPos({GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)}, false);
    }
    if (control == nullptr) return false;
    // The child expects coordinates from its own corner: 30 in the window is 10 for a child whose
    // left is 20. With the mouse captured they may be negative.
    int x = GET_X_LPARAM(m.LParam) - control->left_;
    int y = GET_Y_LPARAM(m.LParam) - control->top_;
    m.Result = control->Perform(m.Msg, m.WParam, MAKELPARAM(x, y));
    return true;
}

// The dock manager sees every message first. Mouse messages then go to a graphic child before
// anything else, so the window's own handlers get only what no child and no docking area took.
void TWinControl::WndProc(TMessage& m) {
    if (dockManager_ != nullptr) dockManager_->SiteMessage(m);
    if (m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST && m.Msg != WM_MOUSEWHEEL) {
        if (IsControlMouseMsg(m)) return;
        if (dockManager_ != nullptr && dockManager_->SiteMouseMessage(m)) return;
    } else if (m.Msg == WM_CAPTURECHANGED) {
        // Another window has taken the mouse, so the graphic child no longer holds it. If the new
        // holder is this same window, the child keeps its claim.
        if (g_captureControl != nullptr && g_captureControl->parent_ == this &&
            static_cast<HWND>(m.LParam) != handle_)
            g_captureControl = nullptr;
    }
    TControl::WndProc(m);
}

// ---- painting -----------------------------------------------------------------------------------------

void TWinControl::Invalidate() {
    if (handle_ != 0) InvalidateRect(handle_, nullptr, !controlStyle_.Contains(csOpaque));
}

void TWinControl::Repaint() {
    Invalidate();
    Update();
}

void TWinControl::Update() {
    if (handle_ != 0) UpdateWindow(handle_);
}

void TWinControl::WMPaint(TMessage& m) {
    bool hasGraphic = std::any_of(controls_.begin(), controls_.end(),
                                  [](TControl* c) { return dynamic_cast<TWinControl*>(c) == nullptr; });
    // A purely native control paints itself. Once there is something to add, or the caller
    // supplies a DC, PaintHandler must draw everything into one DC.
    if (!controlState_.Contains(csCustomPaint) && !hasGraphic && m.WParam == 0 && dockManager_ == nullptr) {
        Inherited(m);
        return;
    }
    PaintHandler(m);
}

void TWinControl::PaintHandler(TMessage& m) {
    gdi::HDC dc = static_cast<gdi::HDC>(m.WParam);
    PAINTSTRUCT ps;
    // A DC in wParam belongs to the caller and is only drawn into; without one, BeginPaint
    // supplies it and the helper below ends the painting, also when a handler throws.
    bool own = dc == 0;
    if (own) dc = BeginPaint(handle_, ps);
    struct End {
        bool own;
        HWND h;
        PAINTSTRUCT& ps;
        ~End() {
            if (own) EndPaint(h, ps);
        }
    } end{own, handle_, ps};
    int saved = gdi::SaveDC(dc);
    // Opaque graphic children paint their own area.
    for (TControl* c : controls_)
        if (dynamic_cast<TWinControl*>(c) == nullptr && c->visible_ && c->controlStyle_.Contains(csOpaque))
            gdi::ExcludeClipRect(dc, c->left_, c->top_, c->left_ + c->width_, c->top_ + c->height_);
    PaintWindow(dc);
    // Takes back the clipping from above; otherwise the opaque children, whose areas were cut out,
    // could not paint in the next step.
    gdi::RestoreDC(dc, saved);
    PaintControls(dc, nullptr);
    if (dockManager_ != nullptr) dockManager_->PaintSite(dc);
}

void TWinControl::PaintWindow(gdi::HDC dc) {
    // A control without painting of its own asks the window's procedure to paint into the DC.
    TMessage m;
    m.Msg = WM_PRINTCLIENT;
    m.WParam = dc;
    m.LParam = PRF_CLIENT;
    // Goes straight to the window's procedure. Through Perform it would reach WMPrintClient, which
    // paints the graphic children as well, and PaintHandler would then paint them twice.
    DefaultHandler(m);
}

void TWinControl::PaintControls(gdi::HDC dc, TControl* first) {
    auto it = controls_.begin();
    if (first != nullptr) it = std::find(controls_.begin(), controls_.end(), first);
    gdi::RECT clip;
    gdi::GetClipBox(dc, clip);
    for (; it != controls_.end(); ++it) {
        auto* g = dynamic_cast<TGraphicControl*>(*it);
        if (g == nullptr || !g->visible_) continue;
        TRect r = g->BoundsRect();
        // A control outside the area being painted is skipped, which spares its handlers the work.
        if (r.right <= clip.left || r.left >= clip.right || r.bottom <= clip.top || r.top >= clip.bottom) continue;
        int saved = gdi::SaveDC(dc);
        // Moves the origin to the control's corner, so it draws from (0,0), and the next line
        // keeps it within its own size. Both are undone before the next control, on an exception
        // too.
        gdi::MoveWindowOrg(dc, g->left_, g->top_);
        gdi::IntersectClipRect(dc, 0, 0, g->width_, g->height_);
        try {
            g->Perform(WM_PAINT, dc, 0);
        } catch (...) {
            gdi::RestoreDC(dc, saved);
            throw;
        }
        gdi::RestoreDC(dc, saved);
    }
}

void TWinControl::WMEraseBkgnd(TMessage& m) {
    gdi::HDC dc = static_cast<gdi::HDC>(m.WParam);
    TRect r = GetClientRect();
    gdi::FillRect(dc, r, Brush()->Handle());
    // Tells the window system that the background is done, so it does not erase again.
    m.Result = 1;
}

void TWinControl::WMPrintClient(TMessage& m) {
    gdi::HDC dc = static_cast<gdi::HDC>(m.WParam);
    if (m.LParam & PRF_ERASEBKGND) Perform(WM_ERASEBKGND, dc);
    if (!(m.LParam & PRF_CLIENT)) return;
    // A control that paints itself has nothing useful in the native procedure, so its own painting
    // is used. Either way the graphic children follow on top.
    if (controlState_.Contains(csCustomPaint)) {
        int saved = gdi::SaveDC(dc);
        PaintWindow(dc);
        gdi::RestoreDC(dc, saved);
    } else {
        Inherited(m);
    }
    PaintControls(dc, nullptr);
}

void TWinControl::PaintTo(gdi::HDC dc, int x, int y) {
    int saved = gdi::SaveDC(dc);
    gdi::MoveWindowOrg(dc, x, y);
    gdi::IntersectClipRect(dc, 0, 0, GetWidth(), GetHeight());
    // Runs the ordinary print path with background, so the picture in a foreign DC matches the one
    // on screen. The origin moved to (x,y) lets the control draw as if at its own place.
    Perform(WM_PRINTCLIENT, dc, PRF_CLIENT | PRF_ERASEBKGND);
    gdi::RestoreDC(dc, saved);
}

// ---- TControlCanvas -----------------------------------------------------------------------------------

TControlCanvas::~TControlCanvas() { FreeHandle(); }

void TControlCanvas::CreateHandle() {
    // A graphic control has no DC of its own: it gets its parent window's, with origin and
    // clipping set to its area, so drawing code is the same for both kinds.
    TWinControl* window = dynamic_cast<TWinControl*>(control_);
    bool graphic = window == nullptr;
    if (graphic) window = control_->GetParent();
    if (window == nullptr) throw EInvalidOperation("Control '" + control_->GetName() + "' has no parent window");
    HWND h = window->Handle();
    gdi::HDC dc = GetDC(h);
    if (graphic) {
        gdi::MoveWindowOrg(dc, control_->GetLeft(), control_->GetTop());
        gdi::IntersectClipRect(dc, 0, 0, control_->GetWidth(), control_->GetHeight());
    }
    dcWindow_ = h;
    SetHandle(dc);
    // Remembered so that FreeAllHandles can give the DC back; it is held only for a short while.
    OpenCanvases().push_back(this);
}

void TControlCanvas::FreeHandle() {
    // Zero means the canvas holds no DC of its own. During painting it carries one lent through
    // SetHandle, which leaves dcWindow_ at 0, so a lent DC is never released here.
    if (dcWindow_ == 0) return;
    gdi::HDC dc = RawHandle();
    SetHandle(0);
    // The window may have been destroyed since, and its DC with it.
    if (IsWindow(dcWindow_)) ReleaseDC(dcWindow_, dc);
    dcWindow_ = 0;
    auto& list = OpenCanvases();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TControlCanvas::FreeAllHandles() {
    // A copy, since each FreeHandle takes its canvas out of the list.
    auto list = OpenCanvases();
    for (TControlCanvas* c : list) c->FreeHandle();
}

// ---- TGraphicControl ------------------------------------------------------------------------------

TGraphicControl::TGraphicControl(TComponent* owner)
    : TControl(owner), canvas_(std::make_unique<TControlCanvas>(this)) {}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::Describe(ClassBuilder<TGraphicControl>& c) { c.Message(WM_PAINT, &TGraphicControl::WMPaint); }

void TGraphicControl::WMPaint(TMessage& m) {
    gdi::HDC dc = static_cast<gdi::HDC>(m.WParam);
    // The DC comes from PaintControls; without one there is nothing to draw on.
    if (dc == 0) return;
    // Gives back a DC the canvas may have fetched outside painting before it takes the lent one,
    // which would otherwise replace it without a release.
    canvas_->FreeHandle();
    canvas_->SetHandle(dc);
    try {
        Paint();
    } catch (...) {
        // The lent DC is no longer ours after this call, so the canvas must let go of it even when
        // Paint throws.
        canvas_->SetHandle(0);
        throw;
    }
    canvas_->SetHandle(0);
}

// ---- TCustomControl -----------------------------------------------------------------------------------

TCustomControl::TCustomControl(TComponent* owner)
    : TWinControl(owner), canvas_(std::make_unique<TControlCanvas>(this)) {
    // Makes WMPaint always use PaintHandler and WMPrintClient call PaintWindow, so that Paint is
    // reached both on screen and when printing into a DC.
    controlState_.Include(csCustomPaint);
}

TCustomControl::~TCustomControl() = default;

void TCustomControl::PaintWindow(gdi::HDC dc) {
    // As for a graphic control: the canvas works on the lent DC during Paint and holds it no
    // longer than that.
    canvas_->FreeHandle();
    canvas_->SetHandle(dc);
    try {
        Paint();
    } catch (...) {
        canvas_->SetHandle(0);
        throw;
    }
    canvas_->SetHandle(0);
}

// ---- helpers ------------------------------------------------------------------------------------------

bool IsAccel(char32_t c, const std::string& caption) {
    std::u32string text = plat::Utf8ToUtf32(caption);
    char32_t want = plat::LowerCaseChar(c);
    // Stops before the last character, since an ampersand at the very end marks nothing.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != U'&') continue;
        if (text[i + 1] == U'&') {
            ++i;  // a literal ampersand
            continue;
        }
        // The first single ampersand decides. In "Save && E&xit" the doubled one is skipped and x
        // is the accelerator, in either case; a later mark is not looked at.
        return plat::LowerCaseChar(text[i + 1]) == want;
    }
    return false;
}

IParentForm* ParentFormOf(const TControl* control) {
    if (control == nullptr) return nullptr;
    const TControl* c = control;
    while (c->GetParent() != nullptr) c = c->GetParent();
    // Only the top of the parent chain can be the form. Null means the control is not placed in
    // one yet, which callers must expect.
    return dynamic_cast<IParentForm*>(const_cast<TControl*>(c));
}

void RegisterControlClasses() {
    RegisterClass<TControl>();
    RegisterClass<TWinControl>();
    RegisterClass<TGraphicControl>();
    RegisterClass<TCustomControl>();
}

// ---- bringing a control into view ------------------------------------------------------------------

void TControl::Show() {
    // The parents come first, so that the page or form around the control is brought up before it
    // is made visible itself.
    if (parent_ != nullptr) parent_->ShowControl(this);
    if (!GetVisible()) SetVisible(true);
}

void TWinControl::ShowControl(TControl*) {
    // Passes itself on and not the control it was given, so each ancestor is asked to show its own
    // direct child. An override can bring that child forward at its level.
    if (GetParent() != nullptr) GetParent()->ShowControl(this);
}

void TWinControl::CMDockNotification(TMessage&) {
    // A docked control changed its caption or visibility, so the manager lays out its area again.
    if (dockManager_ != nullptr) dockManager_->ResetBounds(false);
}

}  // namespace ui
