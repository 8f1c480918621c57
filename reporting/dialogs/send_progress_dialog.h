// The send-progress window: a small modeless dialog with a status line and a bar that lives on the GUI
// thread while a report goes out. Senders on any thread reach it only through queued calls (status text,
// bar position, close); starting it waits a bounded time for the GUI thread and goes on without a window
// when none comes up.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/win/dialogs/dialogs.h"
#include "platform/win/win.h"
#include "reporting/delivery/send_progress.h"
#include "reporting/dialogs/exception_dialog.h"
#include "tracing/options/module_options.h"

namespace reporting::dialogs {

inline constexpr ui::win::UINT kCloseSendProgressMessage = 0x0400 + 1234;  // WM_USER + 1234

class TSendProgressDialog : public TSendProgressWindow {
public:
    ~TSendProgressDialog() override;
    // Any thread.
    void SetStatusText(const std::string& text) override;
    void SetBarPosition(int position) override;
    void Close() override;
    // On the GUI thread: handles the waiting window messages; elsewhere the GUI thread does that itself.
    void PumpMessages() override;

    // The window (0 once closed); for tests and the warning routine.
    ui::win::HWND Window() const;
};

// The send-dialog state: one window at a time for the process. Queued calls read the window from here, so
// a call that runs after the window (or its handle object) is gone does nothing.
ui::win::HWND SendProgressWindow();

// Whether a delivery shows a send-progress window at all: the options ask for it, there is a mail or web
// channel, and the exception dialog did not fail.
bool SendProgressWanted(const tracing::TTelvanModuleOptions& options, const TDialogOutcome& outcome);

// Shows the window when the options want one: SendFlags bit 0, a mail or web mode, a program with a GUI and
// a main dialog that came up (else LibraryDialogVisible becomes true and nothing is shown: null). Centred: in the
// middle of the work area and top-most; otherwise at its bottom-right corner. From a thread other than the
// GUI thread it waits at most waitMs for the GUI thread and answers null when the window did not come up.
// LibraryDialogVisible is raised before the window is asked for (a raising GUI thread that waits for the
// processing pumps for it); the caller lowers it when its delivery is over. No window after a failed
// exception dialog (the outcome's DialogFailed); the window takes the look of the outcome's dialog kind. Once the
// window is up, the library's mail and web failures show their message box (tracing::SetSendDialogVisible) until the
// next start.
std::unique_ptr<TSendProgressDialog> StartSendProgress(const tracing::TTelvanModuleOptions& options,
                                                       const TDialogOutcome& outcome, bool centred, bool guiProgram,
                                                       int waitMs = 5000);

ui::win::INT_PTR SendProgressDialogProc(ui::win::HWND dlg, ui::win::UINT msg, ui::win::WPARAM w, ui::win::LPARAM l);

}  // namespace reporting::dialogs
