// The control classes of the class library (platform/docs/gui-layer.md §4.1, §5.3, §5.4): TControl with
// geometry, alignment and anchors, the change notifications and mouse handling; TWinControl with a
// window made lazily from CreateParams by subclassing a window class, re-creation that keeps text and
// state, children, alignment, tab order and focus, the key messages; TGraphicControl painted on its
// parent's DC; TCustomControl with its own canvas. Messages reach a control through WndProc → Dispatch
// (the message tables) → DefaultHandler, which for a windowed control is the subclassed procedure.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls/graphics.h"
#include "platform/win/messages.h"
#include "platform/objects/object.h"
#include "platform/win/win.h"

namespace ui {

using win::HWND;
using WORD = std::uint16_t;
using TPoint = gdi::POINT;
using TRect = gdi::RECT;

class TWinControl;
class TControl;
class TCustomForm;
class TWinControl;
class IParentForm;
class TControlCanvas;
class TDragDockObject;
class IDockManager;

// ---- enumerations and sets -------------------------------------------------------------------------
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = Set<TAnchorKind>;
enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = Set<TShiftStateFlag>;
enum TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };
// The input-method settings of a windowed control: kept for form files, the input method of this
// platform is the desktop's.
enum TImeMode { imDisable, imClose, imOpen, imDontCare, imSAlpha, imAlpha, imHira, imSKata, imKata, imChinese,
                imSHanguel, imHanguel };
inline const std::vector<std::string> kImeModeNames{"imDisable", "imClose",  "imOpen",    "imDontCare",
                                                    "imSAlpha",  "imAlpha",  "imHira",    "imSKata",
                                                    "imKata",    "imChinese", "imSHanguel", "imHanguel"};
enum TDragMode { dmManual, dmAutomatic };
enum TDragKind { dkDrag, dkDock };
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };

enum TControlStyleFlag {
    csAcceptsControls, csCaptureMouse, csDesignInteractive, csClickEvents, csFramed, csSetCaption, csOpaque,
    csDoubleClicks, csFixedWidth, csFixedHeight, csNoDesignVisible, csReplicatable, csNoStdEvents,
    csDisplayDragImage, csReflector, csActionClient, csMenuEvents,
};
using TControlStyle = Set<TControlStyleFlag>;
enum TControlStateFlag {
    csLButtonDown, csClicked, csPalette, csReadingState, csAlignmentNeeded, csFocusing, csCreating,
    csPaintCopy, csCustomPaint, csDestroyingHandle, csDocking,
};
using TControlState = Set<TControlStateFlag>;

// Cursor identifiers (§4.4).
enum : int {
    crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSize = -22, crSizeNESW = -6,
    crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11, crDrag = -12,
    crNoDrop = -13, crHSplit = -14, crVSplit = -15, crMultiDrag = -16, crSQLWait = -17, crNo = -18,
    crAppStart = -19, crHelp = -20, crHandPoint = -21, crSizeAll = -22,
};

// ---- events ----------------------------------------------------------------------------------------
using TMouseEvent = Delegate<void(TObject*, TMouseButton, TShiftState, int, int)>;
using TMouseMoveEvent = Delegate<void(TObject*, TShiftState, int, int)>;
using TMouseWheelEvent = Delegate<void(TObject*, TShiftState, int wheelDelta, TPoint mousePos, bool& handled)>;
using TKeyEvent = Delegate<void(TObject*, WORD& key, TShiftState)>;
// The character is a Unicode code point; a handler may replace it or set it to 0.
using TKeyPressEvent = Delegate<void(TObject*, char32_t& key)>;
using TDragOverEvent = Delegate<void(TObject* sender, TObject* source, int x, int y, TDragState, bool& accept)>;
using TDragDropEvent = Delegate<void(TObject* sender, TObject* source, int x, int y)>;
using TEndDragEvent = Delegate<void(TObject* sender, TObject* target, int x, int y)>;
using TStartDragEvent = Delegate<void(TObject* sender, TObject*& dragObject)>;
using TCanResizeEvent = Delegate<void(TObject*, int& newWidth, int& newHeight, bool& resize)>;
using TConstrainedResizeEvent =
    Delegate<void(TObject*, int& minWidth, int& minHeight, int& maxWidth, int& maxHeight)>;
using TContextPopupEvent = Delegate<void(TObject*, TPoint mousePos, bool& handled)>;
// Docking (docking.h): the drag object of a dock drag and the events of clients and dock sites.
using TStartDockEvent = Delegate<void(TObject* sender, TDragDockObject*& dragObject)>;
using TDockDropEvent = Delegate<void(TObject* sender, TDragDockObject* source, int x, int y)>;
using TDockOverEvent =
    Delegate<void(TObject* sender, TDragDockObject* source, int x, int y, TDragState state, bool& accept)>;
using TGetSiteInfoEvent = Delegate<void(TObject* sender, TControl* dockClient, TRect& influenceRect,
                                        TPoint mousePos, bool& canDock)>;
using TUnDockEvent = Delegate<void(TObject* sender, TControl* client, TWinControl* newTarget, bool& allow)>;

// The shift state of a key message's key data (as of the message being processed).
TShiftState KeyDataToShiftState(std::intptr_t keyData);
TShiftState KeyboardStateToShiftState();
// The shift state of a mouse message's MK_ flags.
TShiftState MouseKeysToShiftState(std::uintptr_t keys);

// Size limits of a control (0: none).
class TSizeConstraints : public TPersistent {
    KV_OBJECT(TSizeConstraints, TPersistent)
public:
    static void Describe(ClassBuilder<TSizeConstraints>& c);
    void Assign(const TPersistent* source) override;
    int GetMaxHeight() const { return maxHeight_; }
    void SetMaxHeight(int v);
    int GetMaxWidth() const { return maxWidth_; }
    void SetMaxWidth(int v);
    int GetMinHeight() const { return minHeight_; }
    void SetMinHeight(int v);
    int GetMinWidth() const { return minWidth_; }
    void SetMinWidth(int v);
    TNotifyEvent OnChange;

private:
    void Changed();
    int maxHeight_ = 0, maxWidth_ = 0, minHeight_ = 0, minWidth_ = 0;
};

// Answers short cuts for a form: its main menu and action lists implement this (§5.4 1.1).
class IShortCutHandler {
public:
    virtual ~IShortCutHandler() = default;
    virtual bool HandleShortCut(WORD key, TShiftState shift) = 0;
};

// The parts ctl-menus builds beside the core, seen through interfaces (the core does not include them).
// A main menu shown as a form's bar: the form hands it its window (0 when it goes), Alt + character, F10
// and Alt alone.
class IFormMenu {
public:
    virtual ~IFormMenu() = default;
    virtual void SetWindowHandle(HWND h) = 0;
    virtual bool DispatchAccel(char32_t ch) = 0;
    // Opens a bar item; from the keyboard its menu shows with the first item highlighted.
    virtual void OpenBarItem(int index, bool fromKeyboard) = 0;
    // Every key message of the form's windows before anything else sees it: Alt pressed and released
    // with nothing between selects the bar. True when the message was the bar's.
    virtual bool BarKey(win::UINT message, win::WPARAM key, win::LPARAM flags) = 0;
};
// What a control asks of the form it sits on (TCustomForm implements it, forms.h): focus hand-over,
// short cuts, key preview and the main menu. Through it the controls need nothing of the forms' header.
class IParentForm {
public:
    virtual ~IParentForm() = default;
    virtual TWinControl* FormControl() = 0;  // the form itself
    virtual bool SetFocusedControl(TWinControl* control) = 0;
    virtual void DefocusControl(TWinControl* control, bool removing) = 0;
    virtual void FocusControl(TWinControl* control) = 0;
    virtual bool IsShortCut(WORD key, TShiftState shift) = 0;
    virtual bool GetKeyPreview() const = 0;
    virtual TComponent* GetMenu() const = 0;
};
// The screen's cursor as the controls see it (TScreen implements it, forms.h).
class IScreenCursors {
public:
    virtual ~IScreenCursors() = default;
    // crDefault, or the cursor that overrides every control's own.
    virtual int GetCursor() const = 0;
    // The host shape of a cursor id.
    virtual int Cursors(int id) const = 0;
};
// The screen's (forms.cpp).
IScreenCursors& ScreenCursors();
// A popup menu a control shows on WM_CONTEXTMENU.
class IPopupMenu {
public:
    virtual ~IPopupMenu() = default;
    virtual bool GetAutoPopup() const = 0;
    // Sets PopupComponent and pops up at the screen point.
    virtual void PopupFor(TComponent* component, int x, int y) = 0;
};
// A control's link to its action: it follows the action's properties and decides the click rule.
class IControlActionLink {
public:
    virtual ~IControlActionLink() = default;
    // True when the link ran the action instead of OnClick.
    virtual bool Click() = 0;
};
// Makes the link of a control to a component (null when it is no action); the actions install it.
using ControlActionLinkMaker = std::unique_ptr<IControlActionLink> (*)(TControl& control, TComponent& action);
void SetControlActionLinkMaker(ControlActionLinkMaker maker);

// ---- TControl --------------------------------------------------------------------------------------
class TControl : public TComponent {
    KV_OBJECT(TControl, TComponent)
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;
    static void Describe(ClassBuilder<TControl>& c);

    // Parentage (display); a control is removed from its parent when it goes.
    TWinControl* GetParent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* parent) override;

    // ---- geometry -------------------------------------------------------------------------------
    int GetLeft() const { return left_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    int GetTop() const { return top_; }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    int GetWidth() const { return width_; }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    int GetHeight() const { return height_; }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }
    void SetBoundsRect(const TRect& r) { SetBounds(r.left, r.top, r.Width(), r.Height()); }
    virtual TRect GetClientRect();
    int GetClientWidth() { return GetClientRect().Width(); }
    void SetClientWidth(int v);
    int GetClientHeight() { return GetClientRect().Height(); }
    void SetClientHeight(int v);
    void SetClientSize(int width, int height);
    // Screen point of the client area's (0, 0).
    virtual TPoint ClientOrigin();
    TPoint ClientToScreen(TPoint p);
    TPoint ScreenToClient(TPoint p);
    TPoint ClientToParent(TPoint p, TWinControl* parent = nullptr);
    bool IsSizeStored() const { return !sizeFromClient_; }

    TAlign GetAlign() const { return align_; }
    void SetAlign(TAlign v);
    TAnchors GetAnchors() const { return anchors_; }
    void SetAnchors(TAnchors v);
    TSizeConstraints* GetConstraints() const { return constraints_.get(); }
    void SetConstraints(TSizeConstraints* v) { constraints_->Assign(v); }
    bool GetAutoSize() const { return autoSize_; }
    virtual void SetAutoSize(bool v);
    // The size the content needs; false keeps the size.
    virtual bool CanAutoSize(int& newWidth, int& newHeight);
    virtual bool CanResize(int& newWidth, int& newHeight);
    // Forms load at 96 dpi: never called by the layer.
    virtual void ChangeScale(int m, int d);

    // ---- state ----------------------------------------------------------------------------------
    bool GetVisible() const { return visible_; }
    virtual void SetVisible(bool v);
    // Makes the control visible, and asks its parents to bring it into view first (a page control shows
    // the sheet the control lies on).
    void Show();
    void Hide() { SetVisible(false); }
    bool GetEnabled() const { return enabled_; }
    virtual void SetEnabled(bool v);
    virtual bool IsEnabled() const { return enabled_; }
    TColor GetColor() const { return color_; }
    void SetColor(TColor v);
    bool GetParentColor() const { return parentColor_; }
    void SetParentColor(bool v);
    bool IsColorStored() const { return !parentColor_ && color_ != defaultColor_; }
    TFont* GetFont() const { return font_.get(); }
    void SetFont(TFont* v) { font_->Assign(v); }
    bool GetParentFont() const { return parentFont_; }
    void SetParentFont(bool v);
    bool IsFontStored() const { return !parentFont_; }
    // Caption and Text are one string; a windowed control with a handle keeps it in its window.
    std::string GetText() const;
    void SetText(const std::string& v);
    std::string GetCaption() const { return GetText(); }
    void SetCaption(const std::string& v) { SetText(v); }
    std::string GetHint() const { return hint_; }
    void SetHint(const std::string& v) { hint_ = v; }
    bool GetShowHint() const { return showHint_; }
    void SetShowHint(bool v);
    bool GetParentShowHint() const { return parentShowHint_; }
    void SetParentShowHint(bool v);
    bool IsShowHintStored() const { return !parentShowHint_; }
    int GetCursor() const { return cursor_; }
    void SetCursor(int v);
    TBiDiMode GetBiDiMode() const { return biDiMode_; }
    // Right-to-left placement mirrors left and right alignment; right-to-left reading sets the text's
    // reading order (the layer still draws the glyphs left to right).
    bool UseRightToLeftAlignment() const { return biDiMode_ == bdRightToLeft; }
    bool UseRightToLeftReading() const { return biDiMode_ != bdLeftToRight; }
    void SetBiDiMode(TBiDiMode v);
    bool GetParentBiDiMode() const { return parentBiDiMode_; }
    void SetParentBiDiMode(bool v);
    bool IsBiDiModeStored() const { return !parentBiDiMode_; }
    // The popup menu and the action are components of ctl-menus; the control only holds them.
    TComponent* GetPopupMenu() const { return popupMenu_; }
    virtual void SetPopupMenu(TComponent* v);
    TComponent* GetAction() const { return action_; }
    virtual void SetAction(TComponent* v);
    // Called by an action link when the action changed (ctl-menus).
    virtual void ActionChange(TObject* sender, bool checkDefaults);
    TDragMode GetDragMode() const { return dragMode_; }
    void SetDragMode(TDragMode v) { dragMode_ = v; }
    TDragKind GetDragKind() const { return dragKind_; }
    void SetDragKind(TDragKind v) { dragKind_ = v; }
    int GetDragCursor() const { return dragCursor_; }
    void SetDragCursor(int v) { dragCursor_ = v; }
    int GetHelpContext() const { return helpContext_; }
    void SetHelpContext(int v) { helpContext_ = v; }
    bool GetCtl3D() const { return ctl3D_; }
    virtual void SetCtl3D(bool v);
    // Kept for form files: every control here draws its own edge from Ctl3D.
    bool GetParentCtl3D() const { return parentCtl3D_; }
    void SetParentCtl3D(bool v) { parentCtl3D_ = v; }

    TControlStyle ControlStyle() const { return controlStyle_; }
    void SetControlStyle(TControlStyle v) { controlStyle_ = v; }
    TControlState ControlState() const { return controlState_; }
    void SetControlState(TControlState v) { controlState_ = v; }

    // ---- messages ---------------------------------------------------------------------------------
    virtual void WndProc(TMessage& m);
    std::intptr_t Perform(std::uint32_t msg, std::uintptr_t w = 0, std::intptr_t l = 0);
    void DefaultHandler(TMessage& m) override;

    // ---- painting -------------------------------------------------------------------------------
    virtual void Invalidate();
    virtual void Repaint();
    void Refresh() { Repaint(); }
    virtual void Update();
    void BringToFront();
    void SendToBack();
    // Visible and, up the parents, showing.
    virtual bool Showing() const;

    // ---- actions of the user ------------------------------------------------------------------
    virtual void Click();
    virtual void DblClick();
    // Drag manager.
    void BeginDrag(bool immediate, int threshold = -1);
    void EndDrag(bool drop);
    bool Dragging() const;
    virtual void DragDrop(TObject* source, int x, int y);
    virtual void DragOver(TObject* source, int x, int y, TDragState state, bool& accept);
    virtual void DoEndDrag(TObject* target, int x, int y);
    virtual void DoStartDrag(TObject*& dragObject);

    // ---- docking (docking.cpp) ------------------------------------------------------------------
    // The dock site the control is docked in (a floating form made by undocking counts), or null.
    TWinControl* HostDockSite() const { return hostDockSite_; }
    // Docked in a floating form of its own, made when it was undocked.
    bool Floating() const;
    // Docks the control into a dock site; a null site floats it at its present screen place. False
    // when the old site or the new one refused.
    bool ManualDock(TWinControl* site, TAlign align = alNone);
    // Undocks into a floating form whose client area is the screen rectangle.
    bool ManualFloat(const TRect& screenRect);
    virtual void DoStartDock(TDragDockObject*& dragObject);
    virtual void DoEndDock(TObject* target, int x, int y);
    // CM_FLOAT (LParam the TDragDockObject whose DockRect is the screen rectangle asked for), sent to a
    // control that is to float: a drop away from every dock site, ManualDock(nullptr), a double click on
    // its grabber. The default floats it there (ManualFloat: a floating form, or the one it floats in
    // moved); the result is 1 when it floats.
    void CMFloat(TMessage& m);
    // The drag manager's start of a drag that passed its threshold (OnStartDrag or OnStartDock).
    void StartDragNow();

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TMouseWheelEvent OnMouseWheel;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TNotifyEvent OnResize;
    TCanResizeEvent OnCanResize;
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;
    TEndDragEvent OnEndDrag;
    TStartDragEvent OnStartDrag;
    TStartDockEvent OnStartDock;
    TEndDragEvent OnEndDock;
    TContextPopupEvent OnContextPopup;
    TConstrainedResizeEvent OnConstrainedResize;

    void Notification(TComponent* component, TOperation operation) override;
    void Loaded() override;

protected:
    friend class TWinControl;
    // Mouse handling (§5.3).
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    // Offers the wheel to OnMouseWheel, then, not handled, to the control's own wheel action a notch
    // (120) at a time (DoMouseWheelDown / DoMouseWheelUp; smaller deltas add up); true when handled.
    // The parents are not asked here: the window's default handling passes an unhandled wheel to the
    // parent window, so each control up the chain sees a notch once.
    virtual bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos);
    // The control's own action for one notch towards / away from the user; true when it took it.
    virtual bool DoMouseWheelDown(TShiftState, TPoint) { return false; }
    virtual bool DoMouseWheelUp(TShiftState, TPoint) { return false; }
    virtual void Resize();
    virtual void DoMouseEnter();
    virtual void DoMouseLeave();
    // The parent's alignment runs again for this control (nothing while disabled or loading).
    void RequestAlign();
    // The anchors' distances are taken from the current place in the parent.
    void UpdateAnchorRules();
    // Bounds set by alignment: no anchor rules are taken.
    void SetAlignedBounds(int left, int top, int width, int height);
    virtual void VisibleChanging() {}
    // Default colour when ParentColor is off and nothing is set.
    void SetTextBuf(const std::string& text);
    std::string GetTextBuf() const { return text_; }
    // Forms write ClientWidth/ClientHeight instead of Width/Height.
    void SetSizeFromClient(bool v) { sizeFromClient_ = v; }
    void SetZOrder(bool topMost);
    void Destroying() override;
    // The class's own colour (set in its constructor): not written to form files.
    void InitColor(TColor c) {
        color_ = c;
        defaultColor_ = c;
    }
    // Sets Visible without the notifications (a form starts hidden).
    void SetVisibleFlag(bool v) { visible_ = v; }

    TControlStyle controlStyle_;
    TControlState controlState_;

private:
    int wheelAccumulator_ = 0;  // wheel delta short of a notch, kept for the next one
    void WMMouse(TMessage& m);
    void WMMouseMove(TMessage& m);
    void CMMouseEnter(TMessage& m);
    void CMMouseLeave(TMessage& m);
    void CMParentColorChanged(TMessage& m);
    void CMParentFontChanged(TMessage& m);
    void CMParentShowHintChanged(TMessage& m);
    void CMParentBiDiModeChanged(TMessage& m);
    void CMColorChanged(TMessage& m);
    void CMFontChanged(TMessage& m);
    void CMVisibleChanged(TMessage& m);
    void CMEnabledChanged(TMessage& m);
    void CMHitTest(TMessage& m);
    void WMCancelMode(TMessage& m);
    void FontChanged(TObject*);
    void ConstraintsChanged(TObject*);

    friend void detail_RemoveDockClient(TWinControl*, TControl*);
    TWinControl* parent_ = nullptr;
    TWinControl* hostDockSite_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    TAlign align_ = alNone;
    TAnchors anchors_{akLeft, akTop};
    // Anchor rules: the distances kept on a parent resize, with the parent's client size they belong to.
    TPoint anchorRules_;
    TPoint originalParentSize_;
    std::unique_ptr<TSizeConstraints> constraints_;
    bool autoSize_ = false;
    bool visible_ = true;
    bool enabled_ = true;
    TColor color_ = gdi::clWindow;
    TColor defaultColor_ = gdi::clWindow;
    bool parentColor_ = false;
    std::unique_ptr<TFont> font_;
    bool parentFont_ = true;
    bool changingFontFromParent_ = false;
    std::string text_;
    std::string hint_;
    bool showHint_ = false;
    bool parentShowHint_ = true;
    int cursor_ = crDefault;
    TBiDiMode biDiMode_ = bdLeftToRight;
    bool parentBiDiMode_ = true;
    TComponent* popupMenu_ = nullptr;
    TComponent* action_ = nullptr;
    std::unique_ptr<IControlActionLink> actionLink_;
    TDragMode dragMode_ = dmManual;
    TDragKind dragKind_ = dkDrag;
    int dragCursor_ = crDrag;
    int helpContext_ = 0;
    bool ctl3D_ = true;
    bool parentCtl3D_ = true;
    bool sizeFromClient_ = false;
};

// ---- creation parameters --------------------------------------------------------------------------
struct TCreateParams {
    std::string caption;
    win::DWORD style = 0;
    win::DWORD exStyle = 0;
    int x = 0, y = 0, width = 0, height = 0;
    HWND wndParent = 0;
    void* param = nullptr;
    // The class registered for the control (its name is winClassName); lpfnWndProc is ignored.
    win::WNDCLASS windowClass;
    std::string winClassName;
    // The native class whose procedure the control subclasses ("" for none: DefWindowProc).
    std::string nativeClass;
};

// ---- TWinControl -----------------------------------------------------------------------------------
class TWinControl : public TControl {
    KV_OBJECT(TWinControl, TControl)
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;
    static void Describe(ClassBuilder<TWinControl>& c);

    // A control whose window is made in another window (no parent control).
    static TWinControl* CreateParented(HWND parentWindow);
    HWND GetParentWindow() const { return parentWindow_; }
    void SetParentWindow(HWND h);

    // ---- the window -----------------------------------------------------------------------------
    // Made on first use (§4.1).
    HWND Handle();
    bool HandleAllocated() const { return handle_ != 0; }
    void HandleNeeded();
    void DestroyHandle();
    // Destroys and makes the window again; text and (through DestroyWnd/CreateWnd) state survive.
    void RecreateWnd();
    // The control of a window made by the class library (null for any other window).
    static TWinControl* FindControl(HWND h);
    // The control of h or of its nearest ancestor that has one.
    static TWinControl* FindOwnerControl(HWND h);

    // ---- children -------------------------------------------------------------------------------
    int ControlCount() const { return static_cast<int>(controls_.size()); }
    // Children in z-order from the bottom: graphic controls first, then windowed ones.
    TControl* Controls(int index) const { return controls_.at(static_cast<std::size_t>(index)); }
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    // The topmost visible (allowDisabled: or disabled) control at a client point; graphic children only
    // unless allLevels, which also returns windowed children and searches into them.
    TControl* ControlAtPos(TPoint p, bool allowDisabled, bool allowWinControls = false, bool allLevels = false);
    TControl* FindChildControl(const std::string& name) const;
    // Sends m to each child until one answers non-zero.
    void Broadcast(TMessage& m);
    void NotifyControls(std::uint32_t msg);
    bool ContainsControl(const TControl* control) const;
    // ---- docking (docking.cpp) --------------------------------------------------------------------
    // A dock site takes controls dragged with DragKind dkDock; with UseDockManager its dock manager
    // lays them out and draws their grabbers.
    TImeMode GetImeMode() const { return imeMode_; }
    void SetImeMode(TImeMode v) { imeMode_ = v; }
    const std::string& GetImeName() const { return imeName_; }
    void SetImeName(const std::string& v) { imeName_ = v; }

    // Painting off screen and showing the result at once. Every window of this layer already does so
    // (it paints into its top-level's back buffer, which reaches the screen after the dispatch), so the
    // flag changes no pixel; it is kept for the controls that ask for it.
    bool GetDoubleBuffered() const { return doubleBuffered_; }
    void SetDoubleBuffered(bool v) { doubleBuffered_ = v; }

    bool GetDockSite() const { return dockSite_; }
    void SetDockSite(bool v);
    bool GetUseDockManager() const { return useDockManager_; }
    void SetUseDockManager(bool v);
    IDockManager* DockManager() const { return dockManager_.get(); }
    int DockClientCount() const { return static_cast<int>(dockClients_.size()); }
    TControl* DockClients(int index) const { return dockClients_.at(static_cast<std::size_t>(index)); }
    virtual void DockOver(TDragDockObject& source, int x, int y, TDragState state, bool& accept);
    virtual void DockDrop(TDragDockObject& source, int x, int y);
    // Whether a client may dock here, and the screen rectangle in which the pointer docks it.
    virtual void GetSiteInfo(TControl* client, TRect& influenceRect, TPoint mousePos, bool& canDock);
    // Called once a client that left this site has its new parent (DoRemoveDockClient).
    void DockClientRemoved(TControl* client) { DoRemoveDockClient(client); }
    TDockDropEvent OnDockDrop;
    TDockOverEvent OnDockOver;
    TGetSiteInfoEvent OnGetSiteInfo;
    TUnDockEvent OnUnDock;

    // Brings a child into view: the base asks the parent to show this control in turn; containers that
    // show one child of several (a page control) make the child the shown one.
    virtual void ShowControl(TControl* control);
    void PaintControls(gdi::HDC dc, TControl* first);
    // Paints the control and its graphic children into dc (WM_PRINTCLIENT), without validating.
    void PaintTo(gdi::HDC dc, int x, int y);

    // ---- alignment ------------------------------------------------------------------------------
    void DisableAlign();
    void EnableAlign();
    void Realign();
    bool AlignDisabled() const { return alignLevel_ > 0; }
    virtual void AdjustClientRect(TRect& r);
    virtual void AlignControls(TControl* control, TRect& r);
    TRect GetClientRect() override;
    TPoint ClientOrigin() override;

    // ---- focus and tab order ----------------------------------------------------------------------
    int GetTabOrder() const;
    void SetTabOrder(int v);
    bool GetTabStop() const { return tabStop_; }
    void SetTabStop(bool v);
    bool IsTabStopStored() const { return tabStop_ != defaultTabStop_; }
    virtual bool CanFocus();
    bool Focused();
    virtual void SetFocus();
    void SelectFirst();
    void SelectNext(TWinControl* current, bool goForward, bool checkTabStop);
    TWinControl* FindNextControl(TWinControl* current, bool goForward, bool checkTabStop, bool checkParent);
    // Windowed descendants in tab order (depth first).
    void GetTabOrderList(std::vector<TWinControl*>& list);

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;

    void SetBounds(int left, int top, int width, int height) override;
    void Invalidate() override;
    void Repaint() override;
    void Update() override;
    bool Showing() const override;
    void WndProc(TMessage& m) override;
    void DefaultHandler(TMessage& m) override;
    void ReadState(TReader& reader) override;
    void Loaded() override;
    void SetParent(TWinControl* parent) override;
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
    void SetChildOrder(TComponent* child, int order) override;

protected:
    friend class TControl;
    friend class TCustomForm;
    virtual void CreateParams(TCreateParams& params);
    // Makes the window from CreateParams; overrides call the base, then restore their state.
    virtual void CreateWnd();
    // Destroys the window; overrides save their state first, then call the base.
    virtual void DestroyWnd();
    virtual void CreateHandle();
    // The window should be shown or hidden now (after Visible or the parent's showing changed).
    virtual void UpdateShowing();
    void UpdateControlState();
    // A window of its own without parent control (forms): shown when Visible alone.
    virtual bool IsTopLevel() const { return false; }
    // Takes the focus away from this control or a control inside it (it hides, is disabled or goes).
    void RemoveFocus(bool removing);
    // Painting: the handler of WM_PAINT; PaintWindow draws the control itself.
    void PaintHandler(TMessage& m);
    virtual void PaintWindow(gdi::HDC dc);
    // Key handling (§5.4): true when the key was handled (zeroed by the handler).
    virtual void KeyDown(WORD& key, TShiftState shift);
    virtual void KeyUp(WORD& key, TShiftState shift);
    virtual void KeyPress(char32_t& key);
    bool DoKeyDown(TMessage& m);
    bool DoKeyUp(TMessage& m);
    bool DoKeyPress(TMessage& m);
    virtual void DoEnter();
    virtual void DoExit();
    // The popup menus of the control and its parents, then the form's short cuts.
    virtual bool IsMenuKey(TMessage& m);
    // The window's own idea of its bounds after a move or resize.
    void UpdateBounds();
    void Destroying() override;
    void SetDefaultTabStop(bool v) {
        defaultTabStop_ = v;
        tabStop_ = v;
    }
    // Docking: a client arrives (the base parents it and gives it the rectangle, in client
    // coordinates) or leaves; DoUnDock asks OnUnDock.
    virtual void DoAddDockClient(TControl* client, const TRect& rect);
    virtual void DoRemoveDockClient(TControl* client);
    virtual bool DoUnDock(TWinControl* newTarget, TControl* client);
    // Made when the control is a dock site with UseDockManager: the base makes a TDockTree.
    virtual std::unique_ptr<IDockManager> CreateDockManager();
    // Makes or drops the dock manager after DockSite or UseDockManager changed.
    void UpdateDockManager();
    // The dock messages' default handling.
    void CMDockClient(TMessage& m);
    void CMUnDockClient(TMessage& m);
    void CMDockNotification(TMessage& m);
    // The canvas a graphic child paints on is set by PaintControls.

private:
    friend class TGraphicControl;
    static win::LRESULT InitWndProc(HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l);
    static win::LRESULT ControlWndProc(HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l);
    void DoAlign(TAlign align, TRect& r, TControl* control);
    void AnchorControl(TControl* c, const TRect& r);
    void UpdateTabOrder(int value);
    void FixupTabList();
    bool IsControlMouseMsg(TMessage& m);
    // With the form's KeyPreview on, the form's own key handler (`handler`) sees the key first: true when
    // it consumed the key. The form itself has nothing to preview.
    bool PreviewedByForm(TMessage& m, bool (TWinControl::*handler)(TMessage&));

    void WMPaint(TMessage& m);
    void WMEraseBkgnd(TMessage& m);
    void WMPrintClient(TMessage& m);
    void WMSize(TMessage& m);
    void WMMove(TMessage& m);
    void WMSetFocus(TMessage& m);
    void WMKillFocus(TMessage& m);
    void WMSetCursor(TMessage& m);
    void WMKeyDown(TMessage& m);
    void WMKeyUp(TMessage& m);
    void WMChar(TMessage& m);
    void WMMouseWheel(TMessage& m);
    void WMContextMenu(TMessage& m);
    // Notifications of a child window to its parent come back to the child's control as CN_x.
    void WMReflect(TMessage& m);
    void CNCtlColor(TMessage& m);
    void WMNCDestroy(TMessage& m);
    void CNKeyDown(TMessage& m);
    void CNKeyUp(TMessage& m);
    void CNChar(TMessage& m);
    void CNSysKeyDown(TMessage& m);
    void CNSysChar(TMessage& m);
    void CMDialogKey(TMessage& m);
    void CMDialogChar(TMessage& m);
    void CMEnter(TMessage& m);
    void CMExit(TMessage& m);
    void CMFocusChanged(TMessage& m);
    void CMFontChangedWin(TMessage& m);
    void CMColorChangedWin(TMessage& m);
    void CMTextChanged(TMessage& m);
    void CMShowHintChangedWin(TMessage& m);
    void CMBiDiModeChangedWin(TMessage& m);
    void CMVisibleChangedWin(TMessage& m);
    void CMEnabledChangedWin(TMessage& m);
    void CMShowingChanged(TMessage& m);
    void CMRecreateWnd(TMessage& m);
    void CMInvalidate(TMessage& m);

    HWND handle_ = 0;
    HWND parentWindow_ = 0;
    win::WNDPROC defWndProc_ = nullptr;
    std::vector<TControl*> controls_;    // all children, z-order from the bottom (graphic ones first)
    std::vector<TWinControl*> tabList_;  // windowed children in tab order
    int alignLevel_ = 0;
    int tabOrder_ = -1;                  // while reading: the value read
    bool tabStop_ = false;
    bool defaultTabStop_ = false;
    bool showing_ = false;
    bool creating_ = false;
    std::unique_ptr<TBrush> brush_;
    std::unique_ptr<TCanvas> printCanvas_;
    TImeMode imeMode_ = imDontCare;
    std::string imeName_;
    bool doubleBuffered_ = false;
    bool dockSite_ = false;
    bool useDockManager_ = false;
    std::vector<TControl*> dockClients_;  // in docking order
    std::unique_ptr<IDockManager> dockManager_;
    friend class TDockTree;
    friend void detail_RemoveDockClient(TWinControl*, TControl*);

public:
    // The brush of Color, used to erase the background.
    TBrush* Brush();
};

// ---- docking (docking.cpp) -------------------------------------------------------------------------
// A control dragged with DragKind dkDock (or docked by ManualDock) leaves its dock site and enters
// another, or floats in a small form of its own. The old site hears of it through CM_UNDOCKCLIENT, the
// new one through CM_DOCKCLIENT, and a site of its clients' caption and visibility through
// CM_DOCKNOTIFICATION; with UseDockManager its dock manager lays the clients out and draws a grabber
// beside each one, on which a press drags the client, a double click floats it and the close glyph
// hides it.

// The drag object of a dock drag.
class TDragDockObject : public TObject {
public:
    explicit TDragDockObject(TControl* control) : control_(control) {}
    TControl* Control() const { return control_; }
    // The screen rectangle the control would take where it is dropped now.
    TRect DockRect;
    TAlign DropAlign = alNone;
    // The dock site under the pointer that accepts the control; null: the control would float.
    TWinControl* DragTarget = nullptr;
    TPoint DragPos;  // the pointer (screen)

private:
    TControl* control_;
};

// CM_DOCKNOTIFICATION's LParam: the message the docked client (WParam) just handled.
struct TDockNotifyRec {
    std::uint32_t ClientMsg = 0;
    std::uintptr_t MsgWParam = 0;
    std::intptr_t MsgLParam = 0;
};

class IDockManager {
public:
    virtual ~IDockManager() = default;
    virtual void InsertControl(TControl* control, TAlign insertAt, TControl* dropControl) = 0;
    virtual void RemoveControl(TControl* control) = 0;
    // Lays the clients out again in the site's client area.
    virtual void ResetBounds(bool force) = 0;
    // Draws the grabbers of the visible clients (after the site painted itself).
    virtual void PaintSite(gdi::HDC dc) = 0;
    // The screen rectangle a client dropped now would take.
    virtual void PositionDockRect(TControl* client, TControl* dropControl, TAlign dropAlign, TRect& dockRect) = 0;
    // A mouse message of the site's own window (client coordinates); true when a grabber used it.
    virtual bool SiteMouseMessage(TMessage& m) = 0;
    // Any other message of the site, before the site handles it.
    virtual void SiteMessage(TMessage&) {}
};

// Docks a client where the drag object says (CM_UNDOCKCLIENT to its old site, CM_DOCKCLIENT to the new
// one); false when the old site refused or there is no target.
bool DockClientTo(TControl* client, TDragDockObject& source);
// The dock site under a screen point that takes the client (the client and what lies inside it, and its
// own floating form, are skipped), or null.
TWinControl* FindDockSite(TControl* client, TPoint screen);
// Removes a client from its dock site's bookkeeping (it leaves or is going).
void detail_RemoveDockClient(TWinControl* site, TControl* client);

// ---- canvases of controls ----------------------------------------------------------------------------
// A control's canvas: the DC of the paint in progress, or one got from the window on first use outside
// painting and released when the current message is done.
class TControlCanvas : public TCanvas {
    KV_OBJECT(TControlCanvas, TCanvas)
public:
    explicit TControlCanvas(TControl* control) : control_(control) {}
    ~TControlCanvas() override;
    TControl* Control() const { return control_; }
    // Releases a DC that the canvas got itself (called after each processed message).
    void FreeHandle();
    static void FreeAllHandles();

protected:
    void CreateHandle() override;

private:
    TControl* control_;
    HWND dcWindow_ = 0;  // the window whose DC the canvas got itself
};

// ---- TGraphicControl ---------------------------------------------------------------------------------
class TGraphicControl : public TControl {
    KV_OBJECT(TGraphicControl, TControl)
public:
    explicit TGraphicControl(TComponent* owner);
    ~TGraphicControl() override;
    static void Describe(ClassBuilder<TGraphicControl>& c);
    TCanvas* Canvas() { return canvas_.get(); }

protected:
    friend class TWinControl;
    virtual void Paint() {}

private:
    void WMPaint(TMessage& m);
    std::unique_ptr<TControlCanvas> canvas_;
};

// ---- TCustomControl ----------------------------------------------------------------------------------
class TCustomControl : public TWinControl {
    KV_OBJECT(TCustomControl, TWinControl)
public:
    explicit TCustomControl(TComponent* owner);
    ~TCustomControl() override;
    TCanvas* Canvas() { return canvas_.get(); }

protected:
    virtual void Paint() {}
    void PaintWindow(gdi::HDC dc) override;

private:
    std::unique_ptr<TControlCanvas> canvas_;
};

// True when the caption marks c as its accelerator: "&" followed by c (compared case-insensitively),
// where "&&" is a literal ampersand (§5.4).
bool IsAccel(char32_t c, const std::string& caption);

// The form holding a control (null when none); defined with the forms (forms.cpp).
TCustomForm* GetParentForm(const TControl* control);
// EInvalidOperation "Control 'X' has no parent form" when none.
TCustomForm& ValidParentForm(const TControl* control);
// The form holding a control as the controls see it (null when none): the top of its parent chain when
// that implements IParentForm.
IParentForm* ParentFormOf(const TControl* control);

// Registers the classes of this header (idempotent).
void RegisterControlClasses();

}  // namespace ui
