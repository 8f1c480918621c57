// The send-progress window (see send_progress_dialog.h).
#include "reporting/dialogs/send_progress_dialog.h"

#include "platform/win/dialogs/common_controls.h"
#include "platform/win/dialogs/dialogs.h"
#include "platform/win/gui_thread.h"
#include "platform/win/messages.h"
#include "reporting/dialogs/dialog_frame.h"
#include "reporting/dialogs/exception_dialog.h"
#include "tracing/pipeline/warnings.h"

namespace reporting::dialogs {

using namespace ui::win;

namespace {

constexpr int kStatus = 100, kBar = 101;

DialogTemplate ServerTemplate() {
    DialogTemplate t;
    t.style = 0x90C008C4;
    t.exStyle = 0x00000181;
    t.cx = 174, t.cy = 34;
    t.items = {
        {kBar, PROGRESS_CLASS, "", 31, 16, 136, 10, 0x50000000, 0x4},
        {kStatus, "STATIC", "...", 31, 6, 136, 10, 0x50020000, 0x4},
    };
    return t;
}

struct SendDialogState {
    std::atomic<HWND> window{0};
    bool centred = true;
    std::string caption;
    std::uint16_t dialogFlags = 0;  // the options' dialog flags when the window was asked for
    tracing::TVnDialogKind dialogKind = tracing::dkNone;  // the dialog kind the outcome named then
} g_state;

// Runs fn on the GUI thread without waiting (at once when called there).
void OnGuiThread(std::function<void()> fn) {
    if (ui::GuiThread::IsGuiThread()) fn();
    else ui::GuiThread::Post(std::move(fn));
}

}  // namespace

INT_PTR SendProgressDialogProc(HWND dlg, UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
        case WM_INITDIALOG: {
            // A window in the corner gets the small caption; the own look is painted here and shown frameless.
            PrepareDialogWindow(dlg, g_state.dialogFlags, g_state.dialogKind, l == 0);
            if (OwnLook(g_state.dialogFlags)) SetHostFrame(dlg, HostFrame::Drawn);
            SetWindowText(dlg, g_state.caption);
            RECT window;
            GetWindowRect(dlg, window);
            const int w = window.right - window.left, h = window.bottom - window.top;
            const RECT area{0, 0, gdi::GetSystemMetrics(gdi::SM_CXSCREEN), gdi::GetSystemMetrics(gdi::SM_CYSCREEN)};
            if (l != 0) {  // centred
                SetWindowPos(dlg, HWND_TOPMOST, area.left + (area.right - area.left - w) / 2,
                             area.top + (area.bottom - area.top - h) / 2, 0, 0, SWP_NOSIZE);
                StartTopMostTimer(dlg, g_state.dialogFlags);
            } else {
                SetWindowPos(dlg, 0, area.right - w, area.bottom - h, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            }
            return 1;
        }
        case WM_ACTIVATE:
        case WM_PAINT:
            SetLibraryDialogVisible(true);
            return 0;
        case WM_NCPAINT:
        case WM_NCACTIVATE:
            SetLibraryDialogVisible(true);
            if (!PaintOwnLookFrame(msg, w, g_state.caption, dlg, g_state.dialogFlags)) return 0;
            SetDlgMsgResult(dlg, 1);
            return 1;
        case WM_TIMER:
            if (w == kIdTopMostTimer) TopMostTick(dlg);
            return 1;
        case kCloseSendProgressMessage:
            DestroyWindow(dlg);
            return 1;
        case WM_DESTROY:
            // A window in the corner never started the top-most timer; stopping it there changes nothing.
            StopTopMostTimer(dlg);
            if (g_state.window.load() == dlg) g_state.window.store(0);
            return 0;
        default: return 0;
    }
}

HWND SendProgressWindow() { return g_state.window.load(); }

HWND TSendProgressDialog::Window() const { return g_state.window.load(); }

// The handle closes the window when it goes (queued: it never waits for the GUI thread).
TSendProgressDialog::~TSendProgressDialog() { Close(); }

void TSendProgressDialog::SetStatusText(const std::string& text) {
    OnGuiThread([text] {
        if (HWND h = g_state.window.load()) SetDlgItemText(h, kStatus, text);
    });
}

void TSendProgressDialog::SetBarPosition(int position) {
    OnGuiThread([position] {
        if (HWND h = g_state.window.load()) SendDlgItemMessage(h, kBar, PBM_SETPOS, WPARAM(position), 0);
    });
}

void TSendProgressDialog::Close() {
    OnGuiThread([] {
        if (HWND h = g_state.window.load()) SendMessage(h, kCloseSendProgressMessage, 0, 0);
    });
}

void TSendProgressDialog::PumpMessages() {
    if (!ui::GuiThread::IsGuiThread()) return;
    MSG m;
    while (PeekMessage(m, 0, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) break;
        try {
            TranslateMessage(m);
            DispatchMessage(m);
        } catch (...) {
            // A failing paint must not stop the delivery.
        }
    }
}

bool SendProgressWanted(const tracing::TTelvanModuleOptions& options, const TDialogOutcome& outcome) {
    return (options.SendFlags() & tracing::send_flags::kSendDialog) != 0 &&
           (options.MailMode() != tracing::mmNone || options.WebMode() != tracing::wmNone) && !outcome.DialogFailed;
}

std::unique_ptr<TSendProgressDialog> StartSendProgress(const tracing::TTelvanModuleOptions& options,
                                                       const TDialogOutcome& outcome, bool centred, bool guiProgram,
                                                       int waitMs) {
    // A new send-dialog state: the warnings show their box only once this delivery's window is up.
    tracing::SetSendDialogVisible(false);
    if (!SendProgressWanted(options, outcome) || !guiProgram) {
        SetLibraryDialogVisible(true);
        return nullptr;
    }
    const std::string caption = options.GetCustomText(tracing::ctSendCaption);
    // A library window is coming: a raising GUI thread that waits for the processing pumps for it (and its
    // program's windows take no input meanwhile) until the delivery is over.
    SetLibraryDialogVisible(true);
    const auto result = ui::GuiThread::Invoke(
        [caption, centred, flags = options.DialogFlags(), kind = outcome.RequestedKind] {
            if (HWND old = g_state.window.load()) DestroyWindow(old);
            g_state.caption = caption;
            g_state.dialogFlags = flags;
            g_state.dialogKind = kind;
            g_state.centred = centred;
            DialogTemplate t = ServerTemplate();
            t.style |= WS_VISIBLE;
            g_state.window.store(CreateDialogParam(t, 0, SendProgressDialogProc, centred ? 1 : 0));
        },
        waitMs);
    // The wait is bounded: a GUI thread that does not answer leaves the delivery without a window.
    if (result.status != ui::GuiThread::Status::Done || !g_state.window.load()) return nullptr;
    tracing::SetSendDialogVisible(true);
    return std::make_unique<TSendProgressDialog>();
}

}  // namespace reporting::dialogs
