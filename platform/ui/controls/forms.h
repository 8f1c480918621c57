// Forms, frames, the application object, the screen and the mouse (platform/docs/gui-layer.md §1.7,
// §4.4): TCustomForm/TForm with Show, Close, Release and ShowModal, the focus bookkeeping of a form
// (SetFocusedControl with CM_ENTER/CM_EXIT along the chain), the form's dialog keys (Tab, arrows, the
// broadcast of Enter and Esc); TFrame; TApplication, whose ProcessMessage is the one place every message
// of every loop goes through (key pipeline, drag, dispatch) and whose HandleException is the one catch
// point; TScreen with monitors from the host; TMouse.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/clock.h"
#include "platform/ui/controls/controls.h"

namespace ui {

class Host;
class TApplication;

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = Set<TBorderIcon>;
enum TPosition {
    poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
    poMainFormCenter, poOwnerFormCenter,
};
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormStateFlag { fsCreating, fsVisible, fsShowing, fsModal, fsCreatedMDIChild, fsActivated };
using TFormState = Set<TFormStateFlag>;

using TModalResult = int;
enum : int {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7, mrAll = 8,
};

using TCloseEvent = Delegate<void(TObject*, TCloseAction&)>;
using TCloseQueryEvent = Delegate<void(TObject*, bool& canClose)>;
using TShortCutEvent = Delegate<void(WORD key, TShiftState shift, bool& handled)>;

// ---- TCustomForm ---------------------------------------------------------------------------------
class TCustomForm : public TWinControl, public IParentForm {
    KV_OBJECT(TCustomForm, TWinControl)
public:
    TWinControl* FormControl() override { return this; }
    explicit TCustomForm(TComponent* owner);
    ~TCustomForm() override;
    static void Describe(ClassBuilder<TCustomForm>& c);

    // Reads the form's own form file (a resource name) and then runs OnCreate; called by a form class's
    // constructor, whose fields then hold the components read.
    void InitForm(std::string_view resourceName);

    TFormBorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle v);
    TBorderIcons GetBorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons v);
    TPosition GetPosition() const { return position_; }
    void SetPosition(TPosition v) { position_ = v; }
    TWindowState GetWindowState() const { return windowState_; }
    void SetWindowState(TWindowState v);
    TFormStyle GetFormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle v);
    bool GetKeyPreview() const override { return keyPreview_; }
    void SetKeyPreview(bool v) { keyPreview_ = v; }
    TWinControl* GetActiveControl() const { return activeControl_; }
    void SetActiveControl(TWinControl* control);
    // The main menu (ctl-menus); asked first for short cuts when it implements IShortCutHandler.
    TComponent* GetMenu() const override { return menu_; }
    virtual void SetMenu(TComponent* menu);
    TModalResult GetModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult v) { modalResult_ = v; }
    TFormState FormState() const { return formState_; }
    bool Active() const { return active_; }
    int GetClientWidthProp() { return GetClientWidth(); }
    void SetClientWidthProp(int v);
    int GetClientHeightProp() { return GetClientHeight(); }
    void SetClientHeightProp(int v);

    void Show();
    void Hide();
    void SetVisible(bool v) override;
    void Close();
    // Frees the form once the messages now pending are processed (posts CM_RELEASE).
    void Release();
    // Runs a modal loop until ModalResult is set (§1.7); EInvalidOperation for a visible, disabled or
    // modal form.
    virtual TModalResult ShowModal();
    bool CloseQuery();
    // The control that got the focus (from its WM_SETFOCUS); false when the form refused it.
    bool SetFocusedControl(TWinControl* control) override;
    void DefocusControl(TWinControl* control, bool removing) override;
    void FocusControl(TWinControl* control) override;
    void SetFocus() override;
    bool CanFocus() override;
    void DisableAutoRange() { ++autoRangeCount_; }
    void EnableAutoRange() {
        if (autoRangeCount_ > 0) --autoRangeCount_;
    }
    int AutoRangeCount() const { return autoRangeCount_; }
    // Short cuts: OnShortCut, the main menu, then every component of the form that handles short cuts.
    bool IsShortCut(WORD key, TShiftState shift) override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TCloseQueryEvent OnCloseQuery;
    TCloseEvent OnClose;
    TShortCutEvent OnShortCut;

    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    bool IsTopLevel() const override { return GetParent() == nullptr && GetParentWindow() == 0; }
    void Destroying() override;
    virtual void DoCreate();
    virtual void DoDestroy();
    virtual void DoShow();
    virtual void DoHide();
    virtual void DoClose(TCloseAction& action);
    virtual void Activate();
    virtual void Deactivate();
    void CloseModal();
    // Places the window as Position asks (§4.4), before it is first shown.
    void ApplyPosition();

private:
    void SetWindowFocus();
    void SetActive(bool active);
    void WMActivate(TMessage& m);
    void WMClose(TMessage& m);
    void WMSizeForm(TMessage& m);
    void CMRelease(TMessage& m);
    void CMDialogKeyForm(TMessage& m);
    void CMShowingChangedForm(TMessage& m);

    TFormBorderStyle borderStyle_ = bsSizeable;
    TBorderIcons borderIcons_{biSystemMenu, biMinimize, biMaximize};
    TPosition position_ = poDesigned;
    TWindowState windowState_ = wsNormal;
    TFormStyle formStyle_ = fsNormal;
    bool keyPreview_ = false;
    TWinControl* activeControl_ = nullptr;
    TWinControl* focusedControl_ = nullptr;
    TComponent* menu_ = nullptr;
    TModalResult modalResult_ = mrNone;
    TFormState formState_;
    bool active_ = false;
    bool created_ = false;
    bool positioned_ = false;
    int autoRangeCount_ = 0;
    int clientWidth_ = -1, clientHeight_ = -1;  // read from the form file, applied when loaded
};

class TForm : public TCustomForm {
    KV_OBJECT(TForm, TCustomForm)
public:
    using TCustomForm::TCustomForm;
};

// A windowed control read from its own form file and placed on a form inline or by code.
class TCustomFrame : public TWinControl {
    KV_OBJECT(TCustomFrame, TWinControl)
public:
    explicit TCustomFrame(TComponent* owner);
    static void Describe(ClassBuilder<TCustomFrame>& c);
    // Reads the frame's own form file (a resource name); the frame class's constructor calls it.
    // The frame's own components are owned by the frame, so a form placing it writes none of them.
    void InitFrame(std::string_view resourceName);
};

class TFrame : public TCustomFrame {
    KV_OBJECT(TFrame, TCustomFrame)
public:
    using TCustomFrame::TCustomFrame;
};

// ---- TApplication ----------------------------------------------------------------------------------
// What a hint will show (§4.5): OnShowHint may change any of it or refuse the hint.
struct THintInfo {
    TControl* HintControl = nullptr;
    TPoint HintPos;         // screen: the window's top-left
    int HintMaxWidth = 300;
    TColor HintColor = gdi::clInfoBk;
    TRect CursorRect;       // client coordinates of HintControl: the hint goes when the pointer leaves it
    TPoint CursorPos;       // client coordinates of HintControl
    std::string HintStr;
};
using TShowHintEvent = Delegate<void(std::string& hintStr, bool& canShow, THintInfo& hintInfo)>;
using TExceptionEvent = Delegate<void(TObject* sender, std::exception_ptr e)>;
using TIdleEvent = Delegate<void(TObject* sender, bool& done)>;
using TMessageEvent = Delegate<void(win::MSG& msg, bool& handled)>;

class TApplication : public TComponent {
    KV_OBJECT(TApplication, TComponent)
public:
    explicit TApplication(TComponent* owner = nullptr);
    ~TApplication() override;

    // Starts the window system with the host (a null host: the window system must already run, as in
    // tests under the harness) and makes the application window.
    void Initialize(std::unique_ptr<Host> host = nullptr);
    bool Initialized() const { return initialized_; }
    // Creates a form owned by the application; the first becomes MainForm.
    template <class T> T* CreateForm() {
        T* form = NewComponent<T>(this);
        if (mainForm_ == nullptr) mainForm_ = form;
        return form;
    }
    void SetMainForm(TCustomForm* form) { mainForm_ = form; }
    TCustomForm* MainForm() const { return mainForm_; }
    bool GetShowMainForm() const { return showMainForm_; }
    void SetShowMainForm(bool v) { showMainForm_ = v; }
    // Shows the main form and processes messages until Terminate.
    void Run();
    // One message, or the idle handling when there is none.
    void HandleMessage();
    // Everything pending now; returns when the queue is empty.
    void ProcessMessages();
    // Takes one message from the queue and processes it; false when there was none.
    bool ProcessMessage();
    // Processes a message already taken from the queue (the loops of the harness and of the Qt pump use
    // it): drag, key pipeline, dialog messages, translation and dispatch, every exception to
    // HandleException.
    void Process(win::MSG& msg);
    void Idle();
    void Terminate();
    bool Terminated() const { return terminated_; }
    // The one catch point of every dispatch (§4.4): EAbort is silent; OnException when assigned; else a
    // message box with the exception's message.
    void HandleException(std::exception_ptr e, TObject* sender = nullptr);
    void ShowException(const std::exception& e);
    // A message box through the platform's dialog service (MB_ flags, IDOK ... answers).
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags = 0);

    std::string GetTitle() const { return title_; }
    void SetTitle(const std::string& v) { title_ = v; }
    std::string GetHelpFile() const { return helpFile_; }
    void SetHelpFile(const std::string& v) { helpFile_ = v; }
    bool Active() const;
    HWND Handle() const { return handle_; }
    bool GetShowHint() const { return showHint_; }
    void SetShowHint(bool v) { showHint_ = v; }
    TColor GetHintColor() const { return hintColor_; }
    void SetHintColor(TColor v) { hintColor_ = v; }
    int GetHintPause() const { return hintPause_; }
    void SetHintPause(int v) { hintPause_ = v; }
    int GetHintShortPause() const { return hintShortPause_; }
    void SetHintShortPause(int v) { hintShortPause_ = v; }
    int GetHintHidePause() const { return hintHidePause_; }
    void SetHintHidePause(int v) { hintHidePause_ = v; }
    // Hides a hint in progress (the hint manager of ctl-menus hooks it).
    void CancelHint();

    // Hooks of the parts built beside the core: the hint manager sees every message first; the dialog
    // manager's modeless dialogs take their keys (IsDialogMessage); idle work (action updates, hint
    // checks). Each returns an id for RemoveHook.
    // BeforeKeys hooks (hints) see every message first; AfterKeys hooks (modeless dialogs) see what
    // the key pipeline left. A hook answering true ends the message.
    enum class HookStage { BeforeKeys, AfterKeys };
    using MessageHook = std::function<bool(win::MSG&)>;
    int AddMessageHook(MessageHook hook, HookStage stage = HookStage::AfterKeys);
    int AddIdleHook(std::function<void()> hook);
    void RemoveHook(int id);

    TExceptionEvent OnException;
    TIdleEvent OnIdle;
    TMessageEvent OnMessage;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnHint;
    TShowHintEvent OnShowHint;

    // The mouse tracking of enter and leave (§5.3): the control under the pointer.
    TControl* MouseControl() const { return mouseControl_; }
    // Drops every reference to a control that goes.
    void ControlDestroyed(TControl* control);
    void Notification(TComponent* component, TOperation operation) override;

private:
    bool IsKeyMsg(win::MSG& msg);
    bool DragMsg(win::MSG& msg);
    void DockDragMove(TPoint screen);
    void PointerMoved(HWND under, TPoint screen);
    static win::LRESULT AppWndProc(HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l);

    bool initialized_ = false;
    bool ownsWindowSystem_ = false;
    std::unique_ptr<Clock> clock_;
    HWND handle_ = 0;
    TCustomForm* mainForm_ = nullptr;
    bool showMainForm_ = true;
    bool terminated_ = false;
    std::string title_;
    std::string helpFile_;
    bool showHint_ = true;
    TColor hintColor_ = gdi::clInfoBk;
    int hintPause_ = 500, hintShortPause_ = 50, hintHidePause_ = 2500;
    TControl* mouseControl_ = nullptr;
    struct Hook {
        int id;
        HookStage stage;
        MessageHook message;
        std::function<void()> idle;
    };
    std::vector<Hook> hooks_;
    int nextHook_ = 1;
};

// ---- TScreen -----------------------------------------------------------------------------------------
class TMonitor {
public:
    int MonitorNum = 0;
    TRect BoundsRect;
    TRect WorkareaRect;
    bool Primary = false;
    int Left() const { return BoundsRect.left; }
    int Top() const { return BoundsRect.top; }
    int Width() const { return BoundsRect.Width(); }
    int Height() const { return BoundsRect.Height(); }
};

enum TMonitorDefaultTo { mdNearest, mdNull, mdPrimary };

class TScreen : public TComponent, public IScreenCursors {
    KV_OBJECT(TScreen, TComponent)
public:
    explicit TScreen(TComponent* owner = nullptr);
    ~TScreen() override;

    // From the host (QScreen in production, the NullHost's list in tests) each time they are asked.
    std::vector<TMonitor> Monitors() const;
    int MonitorCount() const { return static_cast<int>(Monitors().size()); }
    TMonitor PrimaryMonitor() const;
    TMonitor MonitorFromPoint(TPoint p, TMonitorDefaultTo d = mdNearest) const;
    TMonitor MonitorFromRect(const TRect& r, TMonitorDefaultTo d = mdNearest) const;
    TMonitor MonitorFromWindow(HWND h, TMonitorDefaultTo d = mdNearest) const;
    // The union of the monitors' bounds (the desktop) and the primary's rectangles.
    TRect DesktopRect() const;
    TRect BoundsRect() const { return PrimaryMonitor().BoundsRect; }
    TRect WorkAreaRect() const { return PrimaryMonitor().WorkareaRect; }
    int Width() const { return BoundsRect().Width(); }
    int Height() const { return BoundsRect().Height(); }
    int PixelsPerInch() const { return 96; }

    // crDefault: each control's own cursor; anything else overrides every control.
    int GetCursor() const override { return cursor_; }
    void SetCursor(int v);
    // The host maps cursor ids to shapes: a cursor is its id, unless a program registered its own id
    // as another (a custom cursor resource stands for one of the host's shapes).
    int Cursors(int id) const override {
        auto it = cursorAliases_.find(id);
        return it == cursorAliases_.end() ? id : it->second;
    }
    // Registers `id` (a program's own cursor number) as the host shape of `cursor`.
    void SetCursors(int id, int cursor) { cursorAliases_[id] = cursor; }

    TCustomForm* ActiveForm() const { return activeForm_; }
    TCustomForm* ActiveCustomForm() const { return activeForm_; }
    TWinControl* ActiveControl() const { return activeControl_; }
    int FormCount() const { return static_cast<int>(forms_.size()); }
    TCustomForm* Forms(int i) const { return forms_.at(static_cast<std::size_t>(i)); }
    TFont* MenuFont() const { return menuFont_.get(); }
    TFont* HintFont() const { return hintFont_.get(); }
    TFont* IconFont() const { return iconFont_.get(); }

    TNotifyEvent OnActiveControlChange;
    TNotifyEvent OnActiveFormChange;

private:
    friend class TCustomForm;
    friend class TApplication;
    void AddForm(TCustomForm* f);
    void RemoveForm(TCustomForm* f);
    void SetActive(TCustomForm* form, TWinControl* control);

    int cursor_ = crDefault;
    std::map<int, int> cursorAliases_;
    std::vector<TCustomForm*> forms_;
    TCustomForm* activeForm_ = nullptr;
    TWinControl* activeControl_ = nullptr;
    std::unique_ptr<TFont> menuFont_, hintFont_, iconFont_;
};

// ---- TMouse ------------------------------------------------------------------------------------------
class TMouse {
public:
    // The last known pointer position (screen); a test may set it.
    TPoint GetCursorPos() const;
    void SetCursorPos(TPoint p);
    HWND GetCapture() const { return win::GetCapture(); }
    void SetCapture(HWND h);
    int WheelScrollLines() const { return 3; }
    int GetDragThreshold() const { return dragThreshold_; }
    void SetDragThreshold(int v) { dragThreshold_ = v; }
    bool MousePresent() const { return true; }
    void ClearCursorPos() { hasPos_ = false; }

private:
    TPoint pos_;
    bool hasPos_ = false;
    int dragThreshold_ = 5;
};

// The process-wide objects (§4.4). The application is made on first use; DestroyApplication frees its
// forms and windows (programs at exit, tests between cases, before the window system shuts down).
TApplication& Application();
TScreen& Screen();
TMouse& Mouse();
void DestroyApplication();

// ---- drag manager (§4.4) ----------------------------------------------------------------------------
// The deepest visible control at a screen point, graphic controls included (null: none of the layer's).
TControl* FindDragTarget(TPoint screen, bool allowDisabled);
TControl* DragControl();
// Cancels a drag in progress (as Esc does).
void CancelDrag();

// Registers the form and application classes (idempotent).
void RegisterFormClasses();

}  // namespace ui
