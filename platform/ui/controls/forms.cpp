// Forms and frames, the application object with its message processing and exception handling, the
// screen, the mouse and the drag manager.
#include "platform/ui/controls/forms.h"

#include <algorithm>
#include <cstdlib>

#include "platform/base/services.h"
#include "platform/base/ui_language.h"
#include "platform/ui/controls/timer.h"
#include "platform/objects/filer.h"
#include "platform/win/host.h"

namespace ui {

using namespace win;

namespace {
// Gives the pointer without creating the object. Code that may run during shutdown tests this one
// for null, whereas Application() would build a fresh application there.
std::unique_ptr<TApplication>& AppPtr() {
    static std::unique_ptr<TApplication> app;
    return app;
}
std::unique_ptr<TScreen>& ScreenPtr() {
    static std::unique_ptr<TScreen> screen;
    return screen;
}

// The drag in progress (one at a time, in-process).
struct DragState {
    // The control BeginDrag was called on. Non-null means a drag is pending or running, which is
    // the test used by DragMsg, CancelDrag and BeginDrag.
    TControl* control = nullptr;
    // Filled by OnStartDrag if its handler gives an object; while it is null the source control
    // itself is passed to the targets. Not owned here.
    TObject* dragObject = nullptr;
    TPoint start;
    int threshold = 5;
    // False from the button press until the pointer has passed the threshold. Drag events are sent
    // to targets and sources after it has turned true.
    bool active = false;
    TControl* target = nullptr;
    // The answer of the last move over the target or site, which EndDrag relies on when the button
    // is released.
    bool accepted = false;
    TPoint last;  // the pointer's last screen position during the drag
    // A dock drag (the source's DragKind is dkDock): its drag object (the manager's own, or one that
    // OnStartDock gave in its place, which stays its giver's), the dock site under the pointer, where
    // the pointer holds the control, and the inverted frame of the dock rectangle now drawn.
    std::unique_ptr<TDragDockObject> ownDock;
    TDragDockObject* dock = nullptr;
    TWinControl* site = nullptr;
    TPoint grab;
    HWND frameWindow = 0;
    TRect frame{};
};
DragState g_drag;

// The dock rectangle's frame, 3 pixels wide, inverted into the top-level window under it so that
// drawing it again removes it.
void InvertDockFrame(HWND h, const TRect& screen) {
    // The window may have been destroyed since the frame was drawn, and its frame went with it.
    if (h == 0 || !IsWindow(h)) return;
    POINT a{screen.left, screen.top};
    win::ScreenToClient(h, a);
    const int w = screen.Width(), ht = screen.Height(), t = 3;
    HDC dc = GetDCEx(h, nullptr, DCX_CACHE | DCX_LOCKWINDOWUPDATE);
    if (dc == 0) return;
    gdi::PatBlt(dc, a.x, a.y, w, t, gdi::DSTINVERT);
    gdi::PatBlt(dc, a.x, a.y + ht - t, w, t, gdi::DSTINVERT);
    // The side bars leave out the corners the top and bottom bars have covered, because a pixel
    // inverted twice looks untouched. For a frame 100 by 50 the bars lie at 0..3 and 47..50, and
    // the sides run from 3 to 47.
    gdi::PatBlt(dc, a.x, a.y + t, t, ht - 2 * t, gdi::DSTINVERT);
    gdi::PatBlt(dc, a.x + w - t, a.y + t, t, ht - 2 * t, gdi::DSTINVERT);
    ReleaseDC(h, dc);
}

void EraseDockFrame() {
    // Inverts the very rectangle that was drawn, in the same window. Setting the window to 0
    // afterwards makes a second call do nothing instead of drawing the frame again.
    if (g_drag.frameWindow != 0) InvertDockFrame(g_drag.frameWindow, g_drag.frame);
    g_drag.frameWindow = 0;
}

void ShowDockFrame(const TRect& screen) {
    TPoint centre{(screen.left + screen.right) / 2, (screen.top + screen.bottom) / 2};
    // The window under the pointer decides, or the one under the rectangle's centre if there is
    // none. Climbing to the outermost parent gives the top-level window to draw in.
    HWND h = WindowFromPoint(g_drag.last);
    if (h == 0) h = WindowFromPoint(centre);
    TWinControl* w = TWinControl::FindOwnerControl(h);
    while (w != nullptr && w->GetParent() != nullptr) w = w->GetParent();
    HWND top = w != nullptr && w->HandleAllocated() ? w->Handle() : 0;
    // A move that changes nothing returns here, which avoids flicker. Otherwise the old frame has
    // to be erased before the stored window and rectangle are replaced, since they are what the
    // erasing needs.
    if (top == g_drag.frameWindow && screen == g_drag.frame) return;
    EraseDockFrame();
    g_drag.frameWindow = top;
    g_drag.frame = screen;
    InvertDockFrame(top, screen);
}

// Erasing comes first because the reset forgets where the frame is. The reset also destroys the
// manager's own dock object, so CancelDrag and EndDrag move it into a local before they call this,
// and they copy whatever else they need.
void EndDragState() {
    EraseDockFrame();
    g_drag = DragState{};
    ReleaseCapture();
}
}  // namespace

namespace detail {
// Removes a dying control from the application and the drag. Losing the source, or the control
// being docked, ends the drag without further events; losing a target or site clears just that
// reference, so the next move can find another. DragTarget is cleared with the site because the
// dock object holds its own copy.
void ControlDestroyed(TControl* control) {
    if (AppPtr()) AppPtr()->ControlDestroyed(control);
    if (g_drag.control == control || (g_drag.dock != nullptr && g_drag.dock->Control() == control))
        EndDragState();
    if (g_drag.target == control) g_drag.target = nullptr;
    if (g_drag.site == control) {
        g_drag.site = nullptr;
        if (g_drag.dock) g_drag.dock->DragTarget = nullptr;
    }
}
}  // namespace detail

TApplication& Application() {
    auto& app = AppPtr();
    if (!app) app = std::make_unique<TApplication>();
    return *app;
}

TScreen& Screen() {
    auto& s = ScreenPtr();
    if (!s) s = std::make_unique<TScreen>();
    return *s;
}

TMouse& Mouse() {
    static TMouse mouse;
    return mouse;
}

// The drag ends first, while the window holding its frame still exists. reset() empties the
// pointer before it destroys the application, so AppPtr() is already null while the forms are
// being torn down and the tests for it skip the application. The screen object stays.
void DestroyApplication() {
    EndDragState();
    AppPtr().reset();
    if (ScreenPtr()) ScreenPtr()->SetCursor(crDefault);
    Mouse().ClearCursorPos();
}

// ---- TCustomForm ------------------------------------------------------------------------------------

void TCustomForm::Describe(ClassBuilder<TCustomForm>& c) {
    c.Property("Visible", &TControl::GetVisible, &TControl::SetVisible).Default(false);
    c.Property("ParentFont", &TControl::GetParentFont, &TControl::SetParentFont).Default(false);
    c.Property("ActiveControl", &TCustomForm::GetActiveControl, &TCustomForm::SetActiveControl);
    c.Property("BorderIcons", &TCustomForm::GetBorderIcons, &TCustomForm::SetBorderIcons)
        .Enum({"biSystemMenu", "biMinimize", "biMaximize", "biHelp"})
        .Default(TBorderIcons{biSystemMenu, biMinimize, biMaximize});
    c.Property("BorderStyle", &TCustomForm::GetBorderStyle, &TCustomForm::SetBorderStyle)
        .Enum({"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"})
        .Default(bsSizeable);
    c.Property("Caption", &TControl::GetCaption, &TControl::SetCaption);
    c.Property("ClientHeight", &TCustomForm::GetClientHeightProp, &TCustomForm::SetClientHeightProp).NoDefault();
    c.Property("ClientWidth", &TCustomForm::GetClientWidthProp, &TCustomForm::SetClientWidthProp).NoDefault();
    c.Property("FormStyle", &TCustomForm::GetFormStyle, &TCustomForm::SetFormStyle)
        .Enum({"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"})
        .Default(fsNormal);
    c.Property("KeyPreview", &TCustomForm::GetKeyPreview, &TCustomForm::SetKeyPreview).Default(false);
    c.Property("Menu", &TCustomForm::GetMenu, &TCustomForm::SetMenu);
    c.Property("Position", &TCustomForm::GetPosition, &TCustomForm::SetPosition)
        .Enum({"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter",
               "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"})
        .Default(poDesigned);
    c.Property("WindowState", &TCustomForm::GetWindowState, &TCustomForm::SetWindowState)
        .Enum({"wsNormal", "wsMinimized", "wsMaximized"})
        .Default(wsNormal);
    c.Event("OnActivate", &TCustomForm::OnActivate);
    c.Event("OnClose", &TCustomForm::OnClose);
    c.Event("OnCloseQuery", &TCustomForm::OnCloseQuery);
    c.Event("OnCreate", &TCustomForm::OnCreate);
    c.Event("OnDeactivate", &TCustomForm::OnDeactivate);
    c.Event("OnDestroy", &TCustomForm::OnDestroy);
    c.Event("OnHide", &TCustomForm::OnHide);
    c.Event("OnShortCut", &TCustomForm::OnShortCut);
    c.Event("OnShow", &TCustomForm::OnShow);

    // WMSizeForm hands its message on to the inherited handler, and CMDialogKeyForm does so for
    // keys it does not use. The handlers for activation, closing, release and showing do not, so
    // what they do is the whole treatment of those messages for a form.
    c.Message(WM_ACTIVATE, &TCustomForm::WMActivate);
    c.Message(WM_CLOSE, &TCustomForm::WMClose);
    c.Message(WM_SIZE, &TCustomForm::WMSizeForm);
    c.Message(CM_RELEASE, &TCustomForm::CMRelease);
    c.Message(CM_DIALOGKEY, &TCustomForm::CMDialogKeyForm);
    c.Message(CM_SHOWINGCHANGED, &TCustomForm::CMShowingChangedForm);
}

// A form starts hidden, with its own font and a size of 320 by 240. It enters the screen's list
// last, once it is set up; the destructor takes it out again.
TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
    controlStyle_ = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csAcceptsControls};
    SetVisibleFlag(false);
    SetParentFont(false);
    InitColor(gdi::clBtnFace);
    SetSizeFromClient(true);
    SetBounds(0, 0, 320, 240);
    Screen().AddForm(this);
}

TCustomForm::~TCustomForm() {
    // Still set if Destroying did not run first, so OnDestroy gets its call here. An exception may
    // not leave a destructor, hence the catch: it goes to the application if there still is one
    // and is dropped otherwise.
    if (created_) {
        try {
            DoDestroy();
        } catch (...) {
            if (AppPtr()) AppPtr()->HandleException(std::current_exception(), this);
        }
    }
    if (ScreenPtr()) ScreenPtr()->RemoveForm(this);
    if (AppPtr() && AppPtr()->MainForm() == this) AppPtr()->SetMainForm(nullptr);
}

void TCustomForm::Destroying() {
    if (created_) {
        // Cleared before the handler runs so that the destructor does not fire OnDestroy a second
        // time.
        created_ = false;
        DoDestroy();
    }
    TWinControl::Destroying();
}

// Reads the form from its resource, then fires OnCreate, then shows it. SetVisible holds back a
// Visible read during loading in fsVisible, so OnCreate finds the components read and the window
// not yet shown. The flag is taken out before the real SetVisible.
void TCustomForm::InitForm(std::string_view resourceName) {
    InitInheritedComponent(*this, resourceName);
    DoCreate();
    if (formState_.Contains(fsVisible)) {
        formState_.Exclude(fsVisible);
        SetVisible(true);
    }
}

void TCustomForm::DoCreate() {
    created_ = true;
    if (OnCreate) OnCreate(this);
}
void TCustomForm::DoDestroy() {
    if (OnDestroy) OnDestroy(this);
}
void TCustomForm::DoShow() {
    if (OnShow) OnShow(this);
}
void TCustomForm::DoHide() {
    if (OnHide) OnHide(this);
}
void TCustomForm::DoClose(TCloseAction& action) {
    if (OnClose) OnClose(this, action);
}
void TCustomForm::Activate() {
    if (OnActivate) OnActivate(this);
}
void TCustomForm::Deactivate() {
    if (OnDeactivate) OnDeactivate(this);
}

void TCustomForm::Loaded() {
    TWinControl::Loaded();
    // Client sizes read from the resource wait here because the border may be read after them and
    // would change the frame. A value of -1 means not read: with a ClientWidth of 400 alone, the
    // height stays what it is. Both are applied in one step and reset, so they count once.
    if (clientWidth_ >= 0 || clientHeight_ >= 0) {
        int w = clientWidth_ >= 0 ? clientWidth_ : GetClientWidth();
        int h = clientHeight_ >= 0 ? clientHeight_ : GetClientHeight();
        clientWidth_ = clientHeight_ = -1;
        SetClientSize(w, h);
    }
    Realign();
}

void TCustomForm::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation != opRemove) return;
    // Drops references to a component being removed. For the menu this works because SetMenu asked
    // for the notification.
    if (component == menu_) menu_ = nullptr;
    if (component == activeControl_) activeControl_ = nullptr;
    if (component == focusedControl_) focusedControl_ = nullptr;
}

// Turns the child window of the base class into a top-level one and derives its styles from the
// border properties. WS_VISIBLE is removed because CMShowingChangedForm shows the window itself,
// after placing it.
void TCustomForm::CreateParams(TCreateParams& p) {
    TWinControl::CreateParams(p);
    p.style &= ~(WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VISIBLE);
    p.style |= WS_CLIPCHILDREN;
    p.wndParent = 0;
    switch (borderStyle_) {
        case bsNone: p.style |= WS_POPUP; break;
        case bsSingle: p.style |= WS_CAPTION | WS_BORDER; break;
        case bsSizeable: p.style |= WS_CAPTION | WS_THICKFRAME; break;
        case bsDialog:
            p.style |= WS_POPUP | WS_CAPTION;
            p.exStyle |= WS_EX_DLGMODALFRAME;
            break;
        case bsToolWindow:
            p.style |= WS_CAPTION;
            p.exStyle |= WS_EX_TOOLWINDOW;
            break;
        case bsSizeToolWin:
            p.style |= WS_CAPTION | WS_THICKFRAME;
            p.exStyle |= WS_EX_TOOLWINDOW;
            break;
    }
    if (borderStyle_ != bsNone && borderIcons_.Contains(biSystemMenu)) {
        p.style |= WS_SYSMENU;
        // The minimize and maximize boxes need a single or sizeable border as well as the system
        // menu: a bsDialog form with biMinimize in its icons gets the system menu and no minimize
        // box.
        if (borderStyle_ == bsSingle || borderStyle_ == bsSizeable) {
            if (borderIcons_.Contains(biMinimize)) p.style |= WS_MINIMIZEBOX;
            if (borderIcons_.Contains(biMaximize)) p.style |= WS_MAXIMIZEBOX;
        }
    }
    if (formStyle_ == fsStayOnTop) p.exStyle |= WS_EX_TOPMOST;
    p.windowClass.background = gdi::clNone;
}

void TCustomForm::CreateWnd() {
    TWinControl::CreateWnd();
    // A form is a managed window whatever its border (a bsNone form is frameless, still activated).
    SetHostKind(Handle(), HostKind::Managed);
    // A window created anew, as after a border change, has a new handle, which the menu bar must
    // be told.
    if (auto* bar = dynamic_cast<IFormMenu*>(menu_)) bar->SetWindowHandle(Handle());
}

void TCustomForm::SetBorderStyle(TFormBorderStyle v) {
    if (borderStyle_ == v) return;
    borderStyle_ = v;
    // The border goes into the window's styles in CreateParams, so a change takes a new window.
    // The same holds for the border icons and the form style.
    RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons v) {
    if (borderIcons_ == v) return;
    borderIcons_ = v;
    RecreateWnd();
}

void TCustomForm::SetFormStyle(TFormStyle v) {
    if (formStyle_ == v) return;
    formStyle_ = v;
    RecreateWnd();
}

void TCustomForm::SetWindowState(TWindowState v) { windowState_ = v; }

void TCustomForm::SetMenu(TComponent* menu) {
    if (menu_ == menu) return;
    // The old menu gives up its notification and its window before the new one takes over. Without
    // a window yet, the new menu is just stored and CreateWnd attaches it later.
    if (menu_) menu_->RemoveFreeNotification(this);
    if (auto* bar = dynamic_cast<IFormMenu*>(menu_)) bar->SetWindowHandle(0);
    menu_ = menu;
    if (menu) menu->FreeNotification(this);
    if (auto* bar = dynamic_cast<IFormMenu*>(menu_); bar && HandleAllocated()) bar->SetWindowHandle(Handle());
}

void TCustomForm::SetClientWidthProp(int v) {
    // During reading the value is kept for Loaded; at other times it takes effect at once.
    if (ComponentState() & csReading) clientWidth_ = v;
    else SetClientWidth(v);
}

void TCustomForm::SetClientHeightProp(int v) {
    if (ComponentState() & csReading) clientHeight_ = v;
    else SetClientHeight(v);
}

// ---- showing and closing -----------------------------------------------------------------------

void TCustomForm::SetVisible(bool v) {
    if (ComponentState() & csLoading) {
        // Shown once the form is read and created.
        if (v) formState_.Include(fsVisible);
        else formState_.Exclude(fsVisible);
        return;
    }
    TWinControl::SetVisible(v);
}

void TCustomForm::Show() {
    SetVisible(true);
    if (HandleAllocated()) SetActiveWindow(Handle());
}

void TCustomForm::Hide() { SetVisible(false); }

void TCustomForm::ApplyPosition() {
    if (positioned_) return;
    // Set before the position is looked at, so placing happens on the first showing and a form the
    // user has moved stays there when it is hidden and shown again.
    positioned_ = true;
    TScreen& screen = Screen();
    TRect me = BoundsRect();
    int w = me.Width(), h = me.Height();
    TRect centreOn;
    switch (position_) {
        case poScreenCenter: centreOn = screen.WorkAreaRect(); break;
        case poDesktopCenter: centreOn = screen.DesktopRect(); break;
        case poMainFormCenter:
        case poOwnerFormCenter: {
            TCustomForm* other = nullptr;
            // The owner counts if it is a form, then the main form stands in. If neither exists,
            // or the form would be centred on itself, the work area is used.
            if (position_ == poOwnerFormCenter) other = dynamic_cast<TCustomForm*>(Owner());
            if (other == nullptr && AppPtr()) other = AppPtr()->MainForm();
            if (other == this || other == nullptr) centreOn = screen.WorkAreaRect();
            else centreOn = other->BoundsRect();
            break;
        }
        default: return;
    }
    // A form of 320 by 240 in a work area of 1024 by 738 lands at left 352 and top 249.
    int left = centreOn.left + (centreOn.Width() - w) / 2;
    int top = centreOn.top + (centreOn.Height() - h) / 2;
    // Kept inside the work area of the monitor it lands on.
    TRect work = screen.MonitorFromRect({left, top, left + w, top + h}).WorkareaRect;
    // The outer max lets the left and top edges win when the form is too large: 1200 wide in a
    // work area of 0..1024 gives -88, then -176 from the min, then 0, so the title bar's start
    // stays reachable.
    left = std::max(work.left, std::min(left, work.right - w));
    top = std::max(work.top, std::min(top, work.bottom - h));
    SetBounds(left, top, w, h);
}

void TCustomForm::CMShowingChangedForm(TMessage&) {
    // Position and active control are settled before OnShow, and the window appears after it, so
    // what the handler changes is there from the first sight. On hiding, OnHide likewise runs
    // while the window is still up.
    if (Showing()) {
        ApplyPosition();
        if (activeControl_ == nullptr) {
            // A form shown without an active control starts on its first tab stop.
            if (TWinControl* first = FindNextControl(nullptr, true, true, false)) activeControl_ = first;
        }
        DoShow();
        win::ShowWindow(Handle(), SW_SHOW);
    } else {
        DoHide();
        if (HandleAllocated()) win::ShowWindow(Handle(), SW_HIDE);
    }
}

bool TCustomForm::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    return canClose;
}

void TCustomForm::Close() {
    if (formState_.Contains(fsModal)) {
        // A modal form is not closed here. The result ends a round of ShowModal's loop, which then
        // calls CloseModal, and the questions are asked there.
        modalResult_ = mrCancel;
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone) return;
    // For the main form, whatever action other than caNone the handler chose ends the application,
    // caHide included.
    if (AppPtr() && AppPtr()->MainForm() == this) AppPtr()->Terminate();
    else if (action == caHide) Hide();
    else if (action == caMinimize) SetWindowState(wsMinimized);
    else Release();
}

// Called by ShowModal once a result is set. A refusal by CloseQuery, or caNone from OnClose, puts
// the result back to mrNone and the loop goes on; otherwise the result stands and ends it. caFree
// posts the release, so the form is still alive while ShowModal unwinds and returns its result.
void TCustomForm::CloseModal() {
    TCloseAction action = caNone;
    if (CloseQuery()) {
        action = caHide;
        DoClose(action);
    }
    switch (action) {
        case caNone: modalResult_ = mrNone; break;
        case caFree: Release(); break;
        default: break;
    }
}

// Posted rather than done at once: the request often comes from one of the form's own handlers,
// which must return before the object goes.
void TCustomForm::Release() { PostMessage(Handle(), CM_RELEASE, 0, 0); }

void TCustomForm::CMRelease(TMessage&) {
    if (Owner() != nullptr) Owner()->DestroyComponent(this);
    else Hide();  // a form nobody owns is freed by whoever holds it
}

void TCustomForm::WMClose(TMessage&) { Close(); }

// The window's show state, whoever set it (the window manager's buttons included), is the form's.
void TCustomForm::WMSizeForm(TMessage& m) {
    Inherited(m);
    switch (m.WParam) {
        case SIZE_MAXIMIZED: windowState_ = wsMaximized; break;
        case SIZE_MINIMIZED: windowState_ = wsMinimized; break;
        case SIZE_RESTORED: windowState_ = wsNormal; break;
        default: break;
    }
}

TModalResult TCustomForm::ShowModal() {
    // Checked before anything is touched, so a refused call leaves capture, windows and state as
    // they were.
    if (GetVisible() || !GetEnabled() || formState_.Contains(fsModal))
        throw EInvalidOperation("Cannot make a visible window modal");
    // Whoever holds the mouse is told to stop, as the release it waits for may go to the modal
    // form.
    if (HWND c = GetCapture()) SendMessage(c, WM_CANCELMODE, 0, 0);
    ReleaseCapture();
    formState_.Include(fsModal);
    HWND previous = GetActiveWindow();
    // The other top-levels are disabled while the form is modal.
    std::vector<HWND> disabled;
    for (HWND h : GetTopLevels())
        if (h != Handle() && IsWindowVisible(h) && IsWindowEnabled(h)) {
            EnableWindow(h, false);
            // Just the windows disabled here are remembered. One that was already disabled, by an
            // outer modal form for instance, is not enabled by the inner one on its way out.
            disabled.push_back(h);
        }
    struct Restore {
        TCustomForm* form;
        std::vector<HWND>& disabled;
        HWND previous;
        // Runs on a normal return and on an exception alike. Handles are tested first because
        // windows may have been destroyed while the form was modal.
        ~Restore() {
            for (HWND h : disabled)
                if (IsWindow(h)) EnableWindow(h, true);
            if (previous != 0 && IsWindow(previous) && IsWindowVisible(previous)) SetActiveWindow(previous);
            form->formState_.Exclude(fsModal);
            // While the form was modal the pointer's moves over the other windows counted for nothing
            // (and Qt told them it left); the control under it now is found again, however the form
            // closed: by a click of its own, or by a key with the pointer anywhere.
            win::SyncPointer();
        }
    } restore{this, disabled, previous};
    struct HideAfter {
        TCustomForm* form;
        ~HideAfter() {
            try {
                form->Hide();
            } catch (...) {
                if (AppPtr()) AppPtr()->HandleException(std::current_exception(), form);
            }
        }
    };
    Show();
    // Declared after the other guard and therefore run before it: the form is hidden first, then
    // the other windows are enabled and the former one activated. If Show throws, this guard does
    // not exist yet and the first one alone cleans up.
    HideAfter hide{this};
    // A result set earlier does not count; the loop starts with none.
    modalResult_ = mrNone;
    TApplication& app = Application();
    do {
        app.HandleMessage();
        // When the application ends, the result becomes mrCancel without CloseModal, so a form
        // cannot hold up the exit by refusing to close. Since the application's flag stays set,
        // nested modal loops leave one after the other.
        if (app.Terminated()) modalResult_ = mrCancel;
        else if (modalResult_ != mrNone) CloseModal();
    } while (modalResult_ == mrNone);
    return modalResult_;
}

// ---- activation and focus ------------------------------------------------------------------------

void TCustomForm::WMActivate(TMessage& m) { SetActive(LOWORD(m.WParam) != WA_INACTIVE); }

void TCustomForm::SetActive(bool active) {
    active_ = active;
    if (active) {
        formState_.Include(fsActivated);
        // The screen learns of the form before the focus moves, and OnActivate comes last, when
        // the focus is settled. Deactivation does not reset the screen's active form, which stays
        // the last one.
        Screen().SetActive(this, activeControl_);
        SetWindowFocus();
        Activate();
    } else {
        Deactivate();
    }
}

void TCustomForm::SetWindowFocus() {
    HWND target = 0;
    // The active control gets the focus if it can take it, else the form's own window. The test
    // against the present focus avoids a needless round of focus messages.
    if (activeControl_ != nullptr && activeControl_->CanFocus()) target = activeControl_->Handle();
    else if (HandleAllocated()) target = Handle();
    if (target != 0 && win::GetFocus() != target) win::SetFocus(target);
}

bool TCustomForm::CanFocus() { return GetVisible() && GetEnabled(); }

void TCustomForm::SetFocus() {
    if (!active_) {
        if (!(GetVisible() && GetEnabled())) throw EInvalidOperation("Cannot focus a disabled or invisible window");
        SetWindowFocus();
    } else {
        win::SetFocus(Handle());
    }
}

void TCustomForm::SetActiveControl(TWinControl* control) {
    if (activeControl_ == control) return;
    // Null is allowed. Otherwise the control must lie inside this form, and be able to take the
    // focus unless the form is loading, when controls are not yet shown. In an inactive form the
    // choice is just stored, and SetActive applies it later.
    if (control != nullptr &&
        !(control != this && GetParentForm(control) == this && ((ComponentState() & csLoading) || control->CanFocus())))
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    activeControl_ = control;
    if (!(ComponentState() & csLoading) && active_) SetWindowFocus();
}

void TCustomForm::FocusControl(TWinControl* control) {
    bool wasActive = active_;
    SetActiveControl(control);
    if (!wasActive) SetFocus();
}

void TCustomForm::DefocusControl(TWinControl* control, bool removing) {
    // Lifts the focus chain to the parent when the control is being removed, so that a later
    // SetFocusedControl does not send CM_EXIT into a subtree that has gone.
    if (removing && control->ContainsControl(focusedControl_)) focusedControl_ = control->GetParent();
    if (control->ContainsControl(activeControl_)) {
        activeControl_ = nullptr;
        if (active_ && HandleAllocated()) {
            HWND focus = win::GetFocus();
            // The window focus moves to the form if it lies in the control or one of its child
            // windows; focus held elsewhere is left alone.
            if (focus != 0 && control->HandleAllocated() && (focus == control->Handle() || IsChild(control->Handle(), focus)))
                win::SetFocus(Handle());
        }
    }
}

// The focus is in the control: its own window or one of its windows (a combo box's edit part).
static bool HoldsFocus(TWinControl* control) {
    HWND f = win::GetFocus();
    HWND h = control->Handle();
    return f == h || (f != 0 && win::IsChild(h, f));
}

// Brings the form's state in line with a control that has just received the window focus. From an
// edit A in panel P1 to an edit B in panel P2 it sends CM_EXIT to A and P1, then CM_ENTER to P2
// and B. False means the control is not of this form, the form is being destroyed, or a handler
// moved the focus on.
bool TCustomForm::SetFocusedControl(TWinControl* control) {
    if (ComponentState() & csDestroying) return false;
    if (control != this && GetParentForm(control) != this) return false;
    Screen().SetActive(this, control);
    if (control != this) activeControl_ = control;
    Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control));
    if (focusedControl_ == nullptr) focusedControl_ = this;
    // Exits from the old focus up to the common parent, then enters down to the new one. Moving into a
    // control's own child is no exit of it.
    while (focusedControl_ != nullptr && !focusedControl_->ContainsControl(control)) {
        TWinControl* leaving = focusedControl_;
        // Moved up before the message is sent, so a handler that changes the focus, and thereby
        // comes back in here, starts from a consistent place.
        focusedControl_ = leaving->GetParent();
        leaving->Perform(CM_EXIT);
        if (!HoldsFocus(control)) return false;  // a handler moved the focus
    }
    while (focusedControl_ != control) {
        // Searches upward from the new control for the one directly below the current level, so
        // the outer containers are entered first.
        TWinControl* next = control;
        while (next->GetParent() != focusedControl_) next = next->GetParent();
        focusedControl_ = next;
        next->Perform(CM_ENTER);
        if (!HoldsFocus(control)) return false;
    }
    return true;
}

// ---- keys -------------------------------------------------------------------------------------------

void TCustomForm::CMDialogKeyForm(TMessage& m) {
    // A negative key state means the key is down. With Alt held the keys go to the inherited
    // handler, and so does Ctrl+Tab.
    if (GetKeyState(VK_MENU) >= 0) {
        switch (m.WParam) {
            case VK_TAB:
                if (GetKeyState(VK_CONTROL) >= 0) {
                    SelectNext(activeControl_, GetKeyState(VK_SHIFT) >= 0, true);
                    m.Result = 1;
                    return;
                }
                break;
            case VK_LEFT:
            case VK_RIGHT:
            case VK_UP:
            case VK_DOWN:
                if (activeControl_ != nullptr && activeControl_->GetParent() != nullptr) {
                    // Right and down go forward, left and up backward, starting from the active
                    // control within its parent. Without an active control the arrow key ends here
                    // with the result unchanged.
                    activeControl_->GetParent()->SelectNext(activeControl_, m.WParam == VK_RIGHT || m.WParam == VK_DOWN,
                                                            false);
                    m.Result = 1;
                }
                return;
            default: break;
        }
    }
    Inherited(m);
}

// Asks the event handler, then the form's menu, then the form's other components in order, and
// stops at the first that takes the key. The menu is skipped in the loop because it has had its
// turn.
bool TCustomForm::IsShortCut(WORD key, TShiftState shift) {
    bool handled = false;
    if (OnShortCut) OnShortCut(key, shift, handled);
    if (handled) return true;
    if (auto* h = dynamic_cast<IShortCutHandler*>(menu_); h && h->HandleShortCut(key, shift)) return true;
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        if (c == menu_) continue;
        if (auto* h = dynamic_cast<IShortCutHandler*>(c); h && h->HandleShortCut(key, shift)) return true;
    }
    return false;
}

// ---- TCustomFrame -------------------------------------------------------------------------------------

TCustomFrame::TCustomFrame(TComponent* owner) : TWinControl(owner) {
    controlStyle_ = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    SetParentColor(true);  // a frame embedded in a page shows the page's colour
    SetBounds(0, 0, 320, 240);
}

void TCustomFrame::Describe(ClassBuilder<TCustomFrame>& c) {
    c.Property("ParentColor", &TControl::GetParentColor, &TControl::SetParentColor).Default(true);
}

// Just reads the resource: unlike InitForm it fires no creation event and has no delayed showing
// to make good.
void TCustomFrame::InitFrame(std::string_view resourceName) { InitInheritedComponent(*this, resourceName); }


// ---- TApplication ---------------------------------------------------------------------------------

TApplication::TApplication(TComponent* owner) : TComponent(owner) {}

TApplication::~TApplication() {
    // The forms go first, while the window system still runs.
    mainForm_ = nullptr;
    DestroyComponents();
    // The hooks hold this pointer, so they are taken out before the object is gone. A window
    // system that was running before Initialize is left running; one started there is shut down
    // here, while clock_, which it was given as a plain pointer, still exists.
    if (initialized_ && win::Initialized()) {
        win::SetPointerHook(nullptr);
        win::SetExceptionHandler(nullptr);
        win::SetMessageProcessor(nullptr);
        SetApplicationWindow(0);
        if (handle_ != 0) DestroyWindow(handle_);
        if (ownsWindowSystem_) win::Shutdown();
    }
}

void TApplication::Initialize(std::unique_ptr<Host> host) {
    // Has an effect once. With a host it starts the window system and becomes its owner; without
    // one the system must already run, or it throws. Classes are registered before the
    // application's window is created.
    if (initialized_) return;
    if (host) {
        clock_ = std::make_unique<SteadyClock>();
        win::Initialize(std::move(host), clock_.get());
        ownsWindowSystem_ = true;
    } else if (!win::Initialized()) {
        throw EInvalidOperation("The window system is not running");
    }
    RegisterControlClasses();
    RegisterFormClasses();
    RegisterTimerClass();
    WNDCLASS cls;
    // The window class may be left from an earlier application object on the same window system,
    // so it is registered if it is not found.
    if (!GetClassInfo("TApplication", cls)) {
        cls.lpszClassName = "TApplication";
        cls.lpfnWndProc = &TApplication::AppWndProc;
        cls.background = gdi::clNone;
        RegisterClass(cls);
    }
    handle_ = CreateWindowEx(0, "TApplication", title_, WS_POPUP, 0, 0, 0, 0, 0);
    SetApplicationWindow(handle_);
    win::SetPointerHook([this](HWND under, POINT p) { PointerMoved(under, p); });
    win::SetExceptionHandler([this](std::exception_ptr e) { HandleException(e); });
    win::SetMessageProcessor([this](MSG& m) { Process(m); });
    initialized_ = true;
}

LRESULT TApplication::AppWndProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_ACTIVATEAPP && AppPtr()) {
        TApplication& app = *AppPtr();
        if (w != 0) {
            if (app.OnActivate) app.OnActivate(&app);
        } else {
            // Activation is reported directly, deactivation by way of a posted message, so
            // OnDeactivate runs after the switch to the other application has been dealt with.
            PostMessage(h, CM_DEACTIVATE, 0, 0);
        }
        return 0;
    }
    if (msg == CM_DEACTIVATE && AppPtr()) {
        TApplication& app = *AppPtr();
        if (app.OnDeactivate) app.OnDeactivate(&app);
        return 0;
    }
    return DefWindowProc(h, msg, w, l);
}

bool TApplication::Active() const { return IsApplicationActive(); }

void TApplication::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == mainForm_) mainForm_ = nullptr;
}

void TApplication::ControlDestroyed(TControl* control) {
    if (mouseControl_ == control) mouseControl_ = nullptr;
    // Goes through SetActive, with null in place of whichever pointer matches, so the screen's
    // change events fire for the loss.
    if (ScreenPtr()) ScreenPtr()->SetActive(ScreenPtr()->activeForm_ == control ? nullptr : ScreenPtr()->activeForm_,
                                            ScreenPtr()->activeControl_ == control ? nullptr
                                                                                   : ScreenPtr()->activeControl_);
}

void TApplication::Run() {
    if (mainForm_ != nullptr && showMainForm_) mainForm_->Show();
    while (!terminated_) HandleMessage();
}

void TApplication::HandleMessage() {
    // One message, or an idle round when the queue is empty. Run and ShowModal check their end
    // conditions between these calls.
    if (!ProcessMessage()) Idle();
}

void TApplication::ProcessMessages() {
    // Empties the queue and returns without an idle round, so it does not wait. It also takes
    // WM_QUIT, which sets terminated_ for the loops outside.
    while (ProcessMessage()) {
    }
}

bool TApplication::ProcessMessage() {
    MSG m;
    if (!PeekMessage(m, 0, 0, 0, PM_REMOVE)) return false;
    if (m.message == WM_QUIT) {
        terminated_ = true;
        return true;
    }
    Process(m);
    return true;
}

// The path of each message: hooks before the keys, OnMessage, the drag manager, the key handling,
// hooks after the keys, and last the window itself. The first to claim it ends the journey. An
// exception stops here and is reported, so the loop that called goes on.
void TApplication::Process(MSG& msg) {
    try {
        bool handled = false;
        // Walks a copy, because a hook may add or remove hooks while it runs. The change takes
        // effect with the next walk.
        for (auto& h : std::vector<Hook>(hooks_))
            if (h.message && h.stage == HookStage::BeforeKeys && h.message(msg)) {
                handled = true;
                break;
            }
        if (!handled && OnMessage) OnMessage(msg, handled);
        if (!handled && !DragMsg(msg) && !IsKeyMsg(msg)) {
            for (auto& h : std::vector<Hook>(hooks_))
                if (h.message && h.stage == HookStage::AfterKeys && h.message(msg)) {
                    handled = true;
                    break;
                }
            if (!handled) {
                TranslateMessage(msg);
                DispatchMessage(msg);
            }
        }
    } catch (...) {
        HandleException(std::current_exception());
    }
    // Stands after the catch and so runs for messages that failed as well; canvases keep no
    // handles from one message to the next.
    TControlCanvas::FreeAllHandles();
}

bool TApplication::IsKeyMsg(MSG& msg) {
    // Offers a key to the control before it is dispatched, first to the menu bar of its form and
    // then to the control as CN_BASE plus the message number. A nonzero answer means the key is
    // used up and the window does not see it.
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
    TWinControl* c = TWinControl::FindOwnerControl(msg.hwnd);
    if (c == nullptr) return false;
    // The form's menu bar sees the key first: Alt alone selects it.
    if (IParentForm* form = ParentFormOf(c))
        if (auto* bar = dynamic_cast<IFormMenu*>(form->GetMenu()); bar && bar->BarKey(msg.message, msg.wParam, msg.lParam))
            return true;
    return c->Perform(CN_BASE + msg.message, msg.wParam, msg.lParam) != 0;
}

void TApplication::Idle() {
    bool done = true;
    try {
        if (OnIdle) OnIdle(this, done);
        for (auto& h : std::vector<Hook>(hooks_))
            if (h.idle) h.idle();
    } catch (...) {
        HandleException(std::current_exception());
    }
    // Waits for the next message; never spins (a handler that is not done asks to be called again).
    if (done) WaitMessage();
}

// Merely asks. terminated_ turns true when ProcessMessage takes WM_QUIT from the queue, so the
// current handler runs to its end.
void TApplication::Terminate() { PostQuitMessage(0); }

void TApplication::HandleException(std::exception_ptr e, TObject* sender) {
    if (!e) return;
    try {
        // Thrown again just to learn its type: EAbort is a silent way out and is dropped without a
        // report. Anything else goes to OnException if it is set, and to a message box if not.
        std::rethrow_exception(e);
    } catch (const EAbort&) {
        return;
    } catch (...) {
    }
    if (OnException) {
        OnException(sender ? sender : this, e);
        return;
    }
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        ShowException(x);
    } catch (...) {
        plat::ShowMessage("Unknown exception", title_.empty() ? plat::UiText("Error") : title_, plat::MsgIcon::Error);
    }
}

void TApplication::ShowException(const std::exception& e) {
    std::string text = e.what();
    // A message such as "Disk full" is shown as "Disk full.", one that already ends in a full stop
    // stays as it is.
    if (!text.empty() && text.back() != '.') text += ".";
    plat::ShowMessage(text, title_.empty() ? plat::UiText("Error") : title_, plat::MsgIcon::Error);
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    plat::MessageBoxRequest r;
    r.text = text;
    r.caption = caption;
    // The lowest four bits choose the buttons and the next four the icon: MB_YESNO with
    // MB_ICONQUESTION is 0x24, giving 4 and 0x20. Unknown buttons become a lone OK, and higher
    // bits are not looked at.
    switch (flags & 0xF) {
        case MB_OKCANCEL: r.buttons = plat::MsgButtons::OkCancel; break;
        case MB_YESNO: r.buttons = plat::MsgButtons::YesNo; break;
        case MB_YESNOCANCEL: r.buttons = plat::MsgButtons::YesNoCancel; break;
        case MB_RETRYCANCEL: r.buttons = plat::MsgButtons::RetryCancel; break;
        default: r.buttons = plat::MsgButtons::Ok; break;
    }
    switch (flags & 0xF0) {
        case MB_ICONHAND: r.icon = plat::MsgIcon::Error; break;
        case MB_ICONQUESTION: r.icon = plat::MsgIcon::Question; break;
        case MB_ICONEXCLAMATION: r.icon = plat::MsgIcon::Warning; break;
        case MB_ICONASTERISK: r.icon = plat::MsgIcon::Information; break;
        default: break;
    }
    switch (plat::Dialogs().MessageBox(r)) {
        case plat::MsgResult::Ok: return IDOK;
        case plat::MsgResult::Cancel: return IDCANCEL;
        case plat::MsgResult::Yes: return IDYES;
        case plat::MsgResult::No: return IDNO;
        case plat::MsgResult::Retry: return IDRETRY;
    }
    return IDOK;
}

void TApplication::CancelHint() {}

int TApplication::AddMessageHook(MessageHook hook, HookStage stage) {
    // Message and idle hooks draw their numbers from one counter, so RemoveHook needs nothing but
    // the id. An unknown id removes nothing.
    int id = nextHook_++;
    hooks_.push_back({id, stage, std::move(hook), nullptr});
    return id;
}

int TApplication::AddIdleHook(std::function<void()> hook) {
    int id = nextHook_++;
    hooks_.push_back({id, HookStage::AfterKeys, nullptr, std::move(hook)});
    return id;
}

void TApplication::RemoveHook(int id) {
    hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(), [id](const Hook& h) { return h.id == id; }), hooks_.end());
}

void TApplication::PointerMoved(HWND under, TPoint screen) {
    try {
        TControl* c = nullptr;
        if (under != 0) {
            if (TWinControl* w = TWinControl::FindOwnerControl(under)) {
                POINT p = screen;
                win::ScreenToClient(w->Handle(), p);
                TControl* g = w->ControlAtPos(p, false);
                // A control without a window of its own lies inside its parent's window, so the
                // parent is asked what is at the point; if nothing is, the window control itself
                // counts.
                c = g != nullptr ? g : w;
            }
        }
        if (c == mouseControl_) return;
        TControl* old = mouseControl_;
        mouseControl_ = c;
        if (old != nullptr) old->Perform(CM_MOUSELEAVE);
        // The leave handler may destroy the new control or move the pointer on. mouseControl_ was
        // set beforehand and is compared again, so a control that is no longer current gets no
        // enter message.
        if (c != nullptr && mouseControl_ == c) c->Perform(CM_MOUSEENTER);
    } catch (...) {
        HandleException(std::current_exception());
    }
}

// ---- drag manager ---------------------------------------------------------------------------------

TControl* FindDragTarget(TPoint screen, bool allowDisabled) {
    // The innermost control at the point, windowless ones included, or null where no control's
    // window lies.
    HWND h = WindowFromPoint(screen);
    TWinControl* w = TWinControl::FindOwnerControl(h);
    if (w == nullptr) return nullptr;
    POINT p = screen;
    win::ScreenToClient(w->Handle(), p);
    if (TControl* c = w->ControlAtPos(p, allowDisabled)) return c;
    return w;
}

TControl* DragControl() { return g_drag.control; }

void CancelDrag() {
    // Copies what it needs, clears the drag and then tells those involved, so their handlers see
    // no drag running. The target or site gets a leave and the source its end event with a null
    // target; a drag that had not passed the threshold ends without events.
    if (g_drag.control == nullptr) return;
    TControl* source = g_drag.control;
    TControl* target = g_drag.target;
    bool active = g_drag.active;
    TObject* obj = g_drag.dragObject ? g_drag.dragObject : source;
    if (g_drag.dock) {
        // Holds the manager's dock object beyond EndDragState, which would otherwise destroy it
        // before the two calls below use it.
        std::unique_ptr<TDragDockObject> own = std::move(g_drag.ownDock);
        TDragDockObject* dock = g_drag.dock;
        TWinControl* site = g_drag.site;
        EndDragState();
        if (active) {
            if (site != nullptr) {
                bool accept = false;
                site->DockOver(*dock, 0, 0, dsDragLeave, accept);
            }
            dock->Control()->DoEndDock(nullptr, 0, 0);
        }
        return;
    }
    EndDragState();
    if (active) {
        if (target != nullptr) {
            bool accept = false;
            target->DragOver(obj, 0, 0, dsDragLeave, accept);
        }
        source->DoEndDrag(nullptr, 0, 0);
    }
}

void TControl::BeginDrag(bool immediate, int threshold) {
    // One drag at a time: a second request is ignored until the first has ended.
    if (g_drag.control != nullptr) return;
    g_drag = DragState{};
    g_drag.control = this;
    g_drag.start = Mouse().GetCursorPos();
    g_drag.last = g_drag.start;
    // A negative threshold stands for the mouse's own setting.
    g_drag.threshold = threshold < 0 ? Mouse().GetDragThreshold() : threshold;
    // The drag runs on mouse capture: every move and the release come to the drag manager.
    auto* w = dynamic_cast<TWinControl*>(this);
    // A control without a window captures through its parent's window.
    HWND h = w ? w->Handle() : (GetParent() ? GetParent()->Handle() : 0);
    if (h != 0) SetCapture(h);
    if (dragKind_ == dkDock) {
        g_drag.ownDock = std::make_unique<TDragDockObject>(this);
        g_drag.dock = g_drag.ownDock.get();
        // Where the pointer holds the control, in its own coordinates, so that DockDragMove can
        // keep the floating rectangle at the same spot under the pointer.
        g_drag.grab = ScreenToClient(g_drag.start);
    }
    if (immediate) StartDragNow();
}

void TControl::StartDragNow() {
    g_drag.active = true;
    if (g_drag.dock) {
        // OnStartDock may give a drag object of its own (another control to dock, a derived object);
        // the rest of the drag works on it, and its giver keeps it (it must outlive OnEndDock).
        TDragDockObject* dock = g_drag.dock;
        DoStartDock(dock);
        // The handler may have cancelled the drag or started another, so the object is taken over
        // if this control is still the one dragged and the object names a control to dock.
        if (g_drag.control == this && dock != nullptr && dock->Control() != nullptr) g_drag.dock = dock;
    } else {
        DoStartDrag(g_drag.dragObject);
    }
}

void TControl::EndDrag(bool drop) {
    // False for drop takes the way of CancelDrag. A drop clears the drag before it calls handlers,
    // so these can begin a new one.
    if (g_drag.control != this) return;
    if (!drop) {
        CancelDrag();
        return;
    }
    if (g_drag.dock) {
        // Dropped on an accepting dock site the control docks there; anywhere else it floats, which
        // CM_FLOAT asks of the control (its default: a floating form at the dock rectangle).
        std::unique_ptr<TDragDockObject> own = std::move(g_drag.ownDock);
        TDragDockObject* dock = g_drag.dock;
        TControl* client = dock->Control();
        bool accepted = g_drag.accepted && dock->DragTarget != nullptr;
        // Empty when the button was released before any move had set it; the control's present
        // place then serves.
        if (dock->DockRect.Empty()) {
            TPoint o = client->ClientToScreen({0, 0});
            dock->DockRect = {o.x, o.y, o.x + client->GetWidth(), o.y + client->GetHeight()};
        }
        EndDragState();
        TWinControl* target = accepted ? dock->DragTarget : nullptr;
        if (target != nullptr) {
            DockClientTo(client, *dock);
        } else {
            dock->DragTarget = nullptr;
            client->Perform(CM_FLOAT, 0, reinterpret_cast<std::intptr_t>(dock));
        }
        TPoint local = target != nullptr ? target->ScreenToClient(dock->DragPos) : dock->DragPos;
        client->DoEndDock(target, local.x, local.y);
        return;
    }
    TControl* target = g_drag.target;
    TObject* obj = g_drag.dragObject ? g_drag.dragObject : this;
    bool accepted = g_drag.accepted;
    TPoint p = g_drag.last;
    EndDragState();
    TPoint local{0, 0};
    if (target != nullptr && accepted) {
        local = target->ScreenToClient(p);
        target->DragDrop(obj, local.x, local.y);
    }
    // The end event comes after DragDrop, and names a target just when the drop was accepted. Its
    // coordinates are 0, 0 otherwise.
    DoEndDrag(accepted ? target : nullptr, local.x, local.y);
}

bool TControl::Dragging() const { return g_drag.control == this; }

void TControl::DragDrop(TObject* source, int x, int y) {
    if (OnDragDrop) OnDragDrop(this, source, x, y);
}

void TControl::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
    // Without a handler nothing can be dropped here. With one, accept starts as true and the
    // handler has to refuse.
    accept = false;
    if (OnDragOver) {
        accept = true;
        OnDragOver(this, source, x, y, state, accept);
    }
}

void TControl::DoEndDrag(TObject* target, int x, int y) {
    if (OnEndDrag) OnEndDrag(this, target, x, y);
}

void TControl::DoStartDrag(TObject*& dragObject) {
    if (OnStartDrag) OnStartDrag(this, dragObject);
}

void TApplication::DockDragMove(TPoint p) {
    TDragDockObject& dock = *g_drag.dock;
    TControl* source = dock.Control();
    dock.DragPos = p;
    TWinControl* site = FindDockSite(source, p);
    bool accept = false;
    // A change of site sends a leave to the old one and an enter to the new one; staying sends a
    // move. accept is set to true before the enter or move, so a site without a handler accepts,
    // and what the leave put in it does not carry over.
    if (site != g_drag.site) {
        if (g_drag.site != nullptr) {
            TPoint l = g_drag.site->ScreenToClient(p);
            g_drag.site->DockOver(dock, l.x, l.y, dsDragLeave, accept);
        }
        g_drag.site = site;
        if (site != nullptr) {
            accept = true;
            TPoint l = site->ScreenToClient(p);
            site->DockOver(dock, l.x, l.y, dsDragEnter, accept);
        }
    } else if (site != nullptr) {
        accept = true;
        TPoint l = site->ScreenToClient(p);
        site->DockOver(dock, l.x, l.y, dsDragMove, accept);
    }
    g_drag.accepted = site != nullptr && accept;
    dock.DragTarget = g_drag.accepted ? site : nullptr;
    // Nowhere to dock: the control would float where the pointer holds it.
    if (!g_drag.accepted) {
        // With the pointer at 500, 300, a hold point of 20, 10 and a control of 200 by 100, the
        // rectangle is 480, 290 to 680, 390. It replaces what a refusing site may have proposed.
        TPoint a{p.x - g_drag.grab.x, p.y - g_drag.grab.y};
        dock.DockRect = {a.x, a.y, a.x + source->GetWidth(), a.y + source->GetHeight()};
    }
    ShowDockFrame(dock.DockRect);
    win::SetCursor(g_drag.control->GetDragCursor());
}

bool TApplication::DragMsg(MSG& msg) {
    // True keeps the message from its window. While a drag is on that holds for mouse messages and
    // Escape; other keys pass through as usual.
    if (g_drag.control == nullptr) return false;
    bool mouse = msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST;
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
        CancelDrag();
        return true;
    }
    if (!mouse) return false;
    POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    // The wheel message carries screen coordinates already, the other mouse messages those of
    // their window.
    if (msg.message != WM_MOUSEWHEEL) win::ClientToScreen(msg.hwnd, p);
    g_drag.last = p;
    TControl* source = g_drag.control;
    TObject* obj = g_drag.dragObject ? g_drag.dragObject : source;
    switch (msg.message) {
        case WM_MOUSEMOVE: {
            if (!g_drag.active) {
                // The drag starts when either axis reaches the threshold: from 100, 100 with a
                // threshold of 5, the point 104, 96 does not start it and 105, 100 does.
                if (std::abs(p.x - g_drag.start.x) < g_drag.threshold && std::abs(p.y - g_drag.start.y) < g_drag.threshold)
                    return true;
                source->StartDragNow();
                // Read again because the start event may just have supplied the object.
                obj = g_drag.dragObject ? g_drag.dragObject : source;
            }
            if (g_drag.dock) {
                DockDragMove(p);
                return true;
            }
            TControl* target = FindDragTarget(p, false);
            bool accept = false;
            if (target != g_drag.target) {
                if (g_drag.target != nullptr) {
                    TPoint l = g_drag.target->ScreenToClient(p);
                    g_drag.target->DragOver(obj, l.x, l.y, dsDragLeave, accept);
                }
                g_drag.target = target;
                if (target != nullptr) {
                    TPoint l = target->ScreenToClient(p);
                    target->DragOver(obj, l.x, l.y, dsDragEnter, accept);
                }
            } else if (target != nullptr) {
                TPoint l = target->ScreenToClient(p);
                target->DragOver(obj, l.x, l.y, dsDragMove, accept);
            }
            g_drag.accepted = target != nullptr && accept;
            win::SetCursor(g_drag.accepted ? source->GetDragCursor() : int(crNoDrop));
            return true;
        }
        case WM_LBUTTONUP:
            // A release before the threshold was passed was a mere click: the state is dropped
            // without drop or end events.
            if (g_drag.active) source->EndDrag(true);
            else EndDragState();
            return true;
        case WM_RBUTTONDOWN:
            CancelDrag();
            return true;
        default: return true;
    }
}

// ---- TScreen --------------------------------------------------------------------------------------

TScreen::TScreen(TComponent* owner)
    : TComponent(owner), menuFont_(std::make_unique<TFont>()), hintFont_(std::make_unique<TFont>()),
      iconFont_(std::make_unique<TFont>()) {
    menuFont_->SetName("Tahoma");
    hintFont_->SetName("Tahoma");
    hintFont_->SetColor(gdi::clInfoText);
    iconFont_->SetName("Tahoma");
}

TScreen::~TScreen() = default;

std::vector<TMonitor> TScreen::Monitors() const {
    std::vector<Monitor> list;
    if (win::Initialized() && win::GetHost() != nullptr) list = win::GetHost()->Monitors();
    // Without a host, or with a host that names no monitors, one screen of 1024 by 768 is assumed.
    // The list is therefore not empty, which PrimaryMonitor and the searches below depend on.
    if (list.empty()) list.push_back({{0, 0, 1024, 768}, {0, 0, 1024, 738}, true});
    std::vector<TMonitor> out;
    // The primary monitor is number 0.
    std::stable_partition(list.begin(), list.end(), [](const Monitor& m) { return m.primary; });
    for (std::size_t i = 0; i < list.size(); ++i) {
        TMonitor m;
        m.MonitorNum = static_cast<int>(i);
        m.BoundsRect = list[i].bounds;
        m.WorkareaRect = list[i].workArea;
        // Follows the position after the sorting, so there is exactly one primary monitor even if
        // the host marked none.
        m.Primary = i == 0;
        out.push_back(m);
    }
    return out;
}

TMonitor TScreen::PrimaryMonitor() const { return Monitors().front(); }

namespace {
long long DistanceSq(const TRect& r, TPoint p) {
    // Right and bottom are exclusive: for a monitor 0..1024 the point 1023 has distance 0 and 1024
    // has distance 1, so the edge belongs to the neighbour.
    long long dx = p.x < r.left ? r.left - p.x : p.x >= r.right ? p.x - (r.right - 1) : 0;
    long long dy = p.y < r.top ? r.top - p.y : p.y >= r.bottom ? p.y - (r.bottom - 1) : 0;
    return dx * dx + dy * dy;
}
long long Overlap(const TRect& a, const TRect& b) {
    long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
    long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    // Rectangles that merely touch, or lie apart, count as 0. Without the test two negative sides
    // would multiply to a positive area.
    return w > 0 && h > 0 ? w * h : 0;
}
}  // namespace

TMonitor TScreen::MonitorFromPoint(TPoint p, TMonitorDefaultTo d) const {
    auto list = Monitors();
    const TMonitor* best = &list.front();
    long long bestD = -1;
    for (const TMonitor& m : list) {
        long long dist = DistanceSq(m.BoundsRect, p);
        // A point on a monitor settles it whatever the fallback says. Off them, mdPrimary gives
        // the primary one and other values the nearest, the earlier in the list on a tie.
        if (dist == 0) return m;
        if (bestD < 0 || dist < bestD) {
            bestD = dist;
            best = &m;
        }
    }
    if (d == mdPrimary) return list.front();
    return *best;
}

TMonitor TScreen::MonitorFromRect(const TRect& r, TMonitorDefaultTo d) const {
    auto list = Monitors();
    const TMonitor* best = nullptr;
    long long bestArea = 0;
    for (const TMonitor& m : list) {
        long long a = Overlap(m.BoundsRect, r);
        // The largest shared area wins, and on a tie the earlier monitor. A rectangle off all
        // monitors is judged by the fallback or by its centre.
        if (a > bestArea) {
            bestArea = a;
            best = &m;
        }
    }
    if (best != nullptr) return *best;
    if (d == mdPrimary) return list.front();
    return MonitorFromPoint({(r.left + r.right) / 2, (r.top + r.bottom) / 2}, d);
}

TMonitor TScreen::MonitorFromWindow(HWND h, TMonitorDefaultTo d) const {
    RECT r;
    if (!GetWindowRect(h, r)) return PrimaryMonitor();
    return MonitorFromRect(r, d);
}

TRect TScreen::DesktopRect() const {
    auto list = Monitors();
    // The smallest rectangle around the monitors: one at 0..1920 and one to its left at -1280..0
    // give -1280..1920, so the left edge may be negative.
    TRect r = list.front().BoundsRect;
    for (const TMonitor& m : list) {
        r.left = std::min(r.left, m.BoundsRect.left);
        r.top = std::min(r.top, m.BoundsRect.top);
        r.right = std::max(r.right, m.BoundsRect.right);
        r.bottom = std::max(r.bottom, m.BoundsRect.bottom);
    }
    return r;
}

void TScreen::SetCursor(int v) {
    cursor_ = v;
    // The choice is kept even if the window system is not running; crDefault is shown as the
    // arrow.
    if (win::Initialized()) win::SetCursor(v == crDefault ? int(crArrow) : v);
}

void TScreen::AddForm(TCustomForm* f) { forms_.push_back(f); }

void TScreen::RemoveForm(TCustomForm* f) {
    forms_.erase(std::remove(forms_.begin(), forms_.end(), f), forms_.end());
    // Clears the pointers directly, so unlike SetActive it fires no change events for a form on
    // its way out.
    if (activeForm_ == f) activeForm_ = nullptr;
    if (activeControl_ != nullptr && GetParentForm(activeControl_) == f) activeControl_ = nullptr;
}

void TScreen::SetActive(TCustomForm* form, TWinControl* control) {
    bool formChanged = form != activeForm_;
    bool controlChanged = control != activeControl_;
    // Both are stored before either event fires, so a handler of the first already sees the new
    // control. Values that did not change fire nothing.
    activeForm_ = form;
    activeControl_ = control;
    if (formChanged && OnActiveFormChange) OnActiveFormChange(this);
    if (controlChanged && OnActiveControlChange) OnActiveControlChange(this);
}

// ---- TMouse -------------------------------------------------------------------------------------------

TPoint TMouse::GetCursorPos() const {
    // A position given to SetCursorPos answers in place of the system's from then on; the real
    // pointer is not moved by it. DestroyApplication clears it.
    if (hasPos_) return pos_;
    POINT p;
    if (win::Initialized()) win::GetCursorPos(p);
    return p;
}

void TMouse::SetCursorPos(TPoint p) {
    pos_ = p;
    hasPos_ = true;
}

void TMouse::SetCapture(HWND h) {
    if (h == 0) ReleaseCapture();
    else win::SetCapture(h);
}

TCustomForm* GetParentForm(const TControl* control) {
    if (control == nullptr) return nullptr;
    // Climbs to the outermost parent, so for a form docked inside another the outer one is
    // returned. The result is null if the top of the chain is not a form.
    const TControl* c = control;
    while (c->GetParent() != nullptr) c = c->GetParent();
    return dynamic_cast<TCustomForm*>(const_cast<TControl*>(c));
}

TCustomForm& ValidParentForm(const TControl* control) {
    TCustomForm* form = GetParentForm(control);
    // For callers that cannot go on without a form: throws with the control's name where
    // GetParentForm would return null.
    if (form == nullptr) throw EInvalidOperation("Control '" + control->GetName() + "' has no parent form");
    return *form;
}

IScreenCursors& ScreenCursors() { return Screen(); }

void RegisterFormClasses() {
    RegisterClass<TCustomForm>();
    RegisterClass<TForm>();
    RegisterClass<TCustomFrame>();
    RegisterClass<TFrame>();
}

}  // namespace ui
