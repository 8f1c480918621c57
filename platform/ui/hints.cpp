// Hints: see hints.h.
#include "platform/ui/hints.h"

#include <algorithm>

#include "platform/win/messages.h"

namespace ui {

// Shows the short part of a control's hint in a popup near the pointer. The application's message
// hook feeds a manager object: a mouse move picks the control and starts a timer, and when that
// fires the control and the application are asked, the window is sized, placed and shown, and a
// second timer is set to hide it. The control, the shown flag and the two timer ids are the state
// between these steps, and cancelling resets them. Until InstallHints has run, CancelHints does
// nothing and ShownHint returns null.
std::string GetShortHint(const std::string& hint) {
    std::size_t bar = hint.find('|');
    return bar == std::string::npos ? hint : hint.substr(0, bar);
}

// Cuts at the first bar only: "a|b|c" gives "b|c" and "Save|" gives an empty text.
std::string GetLongHint(const std::string& hint) {
    std::size_t bar = hint.find('|');
    return bar == std::string::npos ? hint : hint.substr(bar + 1);
}

// ---- THintWindow -----------------------------------------------------------------------------------

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
    SetVisibleFlag(false);
    SetColor(gdi::clInfoBk);
}

void THintWindow::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    // A borderd popup without caption: an overlay, never activated; WS_BORDER is the clWindowFrame line.
    params.style = win::WS_POPUP | win::WS_BORDER;
    params.exStyle = win::WS_EX_TOOLWINDOW | win::WS_EX_TOPMOST;
    params.wndParent = 0;
}

// A memory DC is enough to measure, so no window is needed yet. A text measured at 120 by 13 gives
// 126 by 19; Paint must use the same font and inset, or the lines would wrap differently.
TRect THintWindow::CalcHintRect(int maxWidth, const std::string& text) {
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    gdi::HGDIOBJ old = gdi::SelectObject(dc, Screen().HintFont()->Handle());
    TRect r{0, 0, maxWidth, 0};
    gdi::DrawText(dc, text, -1, r, gdi::DT_CALCRECT | gdi::DT_WORDBREAK | gdi::DT_NOPREFIX | gdi::DT_LEFT);
    gdi::SelectObject(dc, old);
    gdi::DeleteDC(dc);
    // 2 pixels around the text, then the one-pixel border.
    return {0, 0, r.Width() + 2 * 2 + 2, r.Height() + 2 * 2 + 2};
}

void THintWindow::ActivateHint(TRect rect, const std::string& text) {
    SetCaption(text);
    // Kept in the work area of the monitor at its top-left.
    TRect work = Screen().MonitorFromPoint({rect.left, rect.top}).WorkareaRect;
    int w = rect.Width(), h = rect.Height();
    // The inner min pulls the window in from the right: with a work area of 0 to 1920, left 1850
    // and width 126 become x 1794. The outer max comes last, so a window wider than the area keeps
    // its left edge in view.
    int x = std::max(work.left, std::min(rect.left, work.right - w));
    int y = std::max(work.top, std::min(rect.top, work.bottom - h));
    SetBounds(x, y, w, h);
    win::HWND hw = Handle();
    win::SetWindowPos(hw, 0, x, y, w, h, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    win::InvalidateRect(hw, nullptr, true);
    win::ShowWindow(hw, win::SW_SHOWNOACTIVATE);
}

bool THintWindow::Showing() { return HandleAllocated() && win::IsWindowVisible(Handle()); }

void THintWindow::Paint() {
    TCanvas* c = Canvas();
    c->GetBrush()->SetColor(GetColor());
    TRect client = GetClientRect();
    c->FillRect(client);
    gdi::HDC dc = c->GetHandle();
    gdi::HGDIOBJ old = gdi::SelectObject(dc, Screen().HintFont()->Handle());
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    gdi::SetTextColor(dc, gdi::ColorToRGB(gdi::clInfoText));
    TRect text{client.left + 2, client.top + 2, client.right - 2, client.bottom - 2};
    gdi::DrawText(dc, GetCaption(), -1, text, gdi::DT_WORDBREAK | gdi::DT_NOPREFIX | gdi::DT_LEFT);
    gdi::SelectObject(dc, old);
}

// ---- the hint manager ------------------------------------------------------------------------------

namespace {

class THintManager;
// A timer callback carries no object pointer, so TimerProc reaches the manager through this.
THintManager* g_manager = nullptr;

// One per application object, owned by it, so it goes with it.
class THintManager : public TComponent {
    KV_OBJECT(THintManager, TComponent)
public:
    THintManager(TComponent* owner, TApplication* app) : TComponent(owner), app_(app) {
        SetName("KvHints");
        window_ = NewComponent<THintWindow>(this);
        hook_ = app_->AddMessageHook([this](win::MSG& m) { return Message(m); }, TApplication::HookStage::BeforeKeys);
        g_manager = this;
    }
    ~THintManager() override {
        StopTimers();
        app_->RemoveHook(hook_);
        if (g_manager == this) g_manager = nullptr;
    }

    // Clearing control_ makes the next move over the same control count as new, so its pause
    // starts again.
    void Cancel() {
        StopTimers();
        if (window_->Showing()) win::ShowWindow(window_->Handle(), win::SW_HIDE);
        shown_ = false;
        control_ = nullptr;
    }
    THintWindow* Shown() { return shown_ && window_->Showing() ? window_ : nullptr; }
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        // control_ is not owned; the FreeNotification call in Moved brings us here before it
        // dangles.
        if (operation == opRemove && component == control_) Cancel();
    }

private:
    static void TimerProc(win::HWND, win::UINT, win::UINT_PTR id, win::DWORD) {
        if (!g_manager) return;
        if (id == g_manager->showTimer_) g_manager->ShowNow();
        else if (id == g_manager->hideTimer_) g_manager->Cancel();
    }

    bool Message(win::MSG& m) {
        switch (m.message) {
            case win::WM_MOUSEMOVE: Moved(); break;
            case win::WM_KEYDOWN:
            case win::WM_SYSKEYDOWN:
            case win::WM_LBUTTONDOWN:
            case win::WM_RBUTTONDOWN:
            case win::WM_MBUTTONDOWN:
            case win::WM_NCLBUTTONDOWN:
            case win::WM_NCRBUTTONDOWN:
            case win::WM_MOUSEWHEEL: Cancel(); break;
            default: break;
        }
        return false;  // the message goes on
    }

    // The control whose hint applies at the pointer: the nearest with a hint, when hints show there.
    TControl* Source(TControl* under) const {
        if (!app_->GetShowHint()) return nullptr;
        // A button with an empty hint on a panel with a hint yields the panel. Whether it shows is
        // then read from the first control upwards that does not inherit ShowHint.
        TControl* c = under;
        while (c && c->GetHint().empty()) c = c->GetParent();
        if (!c) return nullptr;
        // ShowHint as inherited through ParentShowHint.
        for (TControl* p = c; p; p = p->GetParent())
            if (!p->GetParentShowHint() || !p->GetParent()) return p->GetShowHint() ? c : nullptr;
        return nullptr;
    }

    void Moved() {
        TControl* c = Source(app_->MouseControl());
        // Moves within one control do not restart the pause.
        if (c == control_) return;
        // Read before Cancel, which clears it; it chooses the short pause when going straight from
        // one hint to the next.
        bool wasShown = Shown() != nullptr;
        Cancel();
        if (!c) return;
        control_ = c;
        c->FreeNotification(this);
        showTimer_ = win::SetTimer(0, 0, unsigned(wasShown ? app_->GetHintShortPause() : app_->GetHintPause()), &TimerProc);
    }

    void ShowNow() {
        // Windows timers repeat, so the show timer is killed at its first tick.
        StopTimers();
        if (!control_) return;
        win::POINT cursor;
        win::GetCursorPos(cursor);
        THintInfo info;
        info.HintControl = control_;
        info.HintPos = {cursor.x, cursor.y + 20};
        info.HintMaxWidth = 300;
        info.HintColor = app_->GetHintColor();
        info.CursorRect = control_->GetClientRect();
        info.CursorPos = control_->ScreenToClient(cursor);
        info.HintStr = GetShortHint(control_->GetHint());
        // The control gets the record by pointer and may alter it; a nonzero answer vetoes the
        // hint, and then OnShowHint is not called.
        bool canShow = control_->Perform(win::CM_HINTSHOW, 0, reinterpret_cast<win::LPARAM>(&info)) == 0;
        if (canShow && app_->OnShowHint) app_->OnShowHint(info.HintStr, canShow, info);
        // A hint such as "|long" ends here with an empty text. control_ stays set, so the same
        // control is not asked again until a cancel or a move elsewhere.
        if (!canShow || info.HintStr.empty()) return;
        window_->SetColor(info.HintColor);
        TRect r = window_->CalcHintRect(info.HintMaxWidth, info.HintStr);
        r = {info.HintPos.x, info.HintPos.y, info.HintPos.x + r.Width(), info.HintPos.y + r.Height()};
        window_->ActivateHint(r, info.HintStr);
        shown_ = true;
        hideTimer_ = win::SetTimer(0, 0, unsigned(app_->GetHintHidePause()), &TimerProc);
    }

    void StopTimers() {
        if (!win::Initialized()) return;
        if (showTimer_) win::KillTimer(0, showTimer_);
        if (hideTimer_) win::KillTimer(0, hideTimer_);
        showTimer_ = hideTimer_ = 0;
    }

    TApplication* app_;
    THintWindow* window_ = nullptr;
    int hook_ = 0;
    TControl* control_ = nullptr;
    bool shown_ = false;
    win::UINT_PTR showTimer_ = 0, hideTimer_ = 0;
};

}  // namespace

void InstallHints() {
    TApplication& app = Application();
    // The name set in the constructor is the mark that this application already has its manager.
    if (!app.FindComponent("KvHints")) NewComponent<THintManager>(&app, &app);
}

void CancelHints() {
    if (g_manager) g_manager->Cancel();
}

THintWindow* ShownHint() { return g_manager ? g_manager->Shown() : nullptr; }

}  // namespace ui
