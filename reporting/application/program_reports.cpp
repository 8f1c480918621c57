// A program's use of the tracing and report libraries (see program_reports.h).
#include "reporting/application/program_reports.h"

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/base/date_time.h"

#include "platform/base/services.h"
#include "platform/ui/actions/actions.h"
#include "platform/ui/controls/forms.h"
#include "platform/win/gui_thread.h"
#include "platform/win/host.h"
#include "platform/win/messages.h"
#include "platform/win/win.h"
#include "reporting/artefacts/report_files.h"
#include "reporting/assembler/assembler_listing.h"
#include "reporting/delivery/mail_client.h"
#include "reporting/delivery/report_delivery.h"
#include "reporting/dialogs/dialog_services.h"
#include "reporting/dialogs/exception_dialog.h"
#include "reporting/dialogs/reproduce_dialog.h"
#include "reporting/dialogs/send_progress_dialog.h"
#include "reporting/report/live_input.h"
#include "reporting/report/report_builder.h"
#include "reporting/report/report_data.h"
#include "reporting/system/system_info.h"
#include "tracing/exceptions/application_hooks.h"
#include "tracing/modules/module_info.h"
#include "tracing/modules/processes.h"
#include "tracing/pipeline/events.h"
#include "tracing/pipeline/gui_services.h"
#include "tracing/pipeline/record.h"
#include "tracing/pipeline/services.h"
#include "tracing/pipeline/warnings.h"
#include "tracing/util/text_helpers.h"

namespace reporting {

namespace {

std::atomic<bool> gMainWindowShown{false};

// Local date-time as days since 30 December 1899.
double NowDays() { return plat::LocalDaysOfUnixTime(std::time(nullptr)); }

const double gStartTime = NowDays();

// The report text, log and delivery of the report library; the dialogs, the steps question and the
// screen picture of its dialog services (a GUI thread that does not take a dialog within the program's
// time counts as not answering: no dialog comes up and the report goes on to the log and the mail; a GUI
// thread the hang watchdog reports gets its dialog from the dialog program).
class TProgramReportServices final : public reporting::dialogs::TDialogReportServices {
public:
    explicit TProgramReportServices(const TProgramReportValues& values)
        : TDialogReportServices(values.dialogTimeoutMs),
          dialogTimeoutMs_(values.dialogTimeoutMs),
          mailReplySilenceMs_(values.mailReplySilenceMs),
          mailSessionTimeoutMs_(values.mailSessionTimeoutMs) {}

    std::string BuildBugReport(const tracing::TReportContext& context) override {
        reporting::TReportInput input;
        input.StartTime = gStartTime;
        input.ExceptionTime = context.ExceptionTime != 0 ? context.ExceptionTime : NowDays();
        input.UtcOffsetMinutes = tracing::UtcOffsetMinutes();
        input.BugId = context.BugIdentifier;
        reporting::FillLiveReportInput(context, input.UtcOffsetMinutes, input);
        reporting::AddLiveAssemblerListing(*context.Options, input);
        input.System.ExceptionType = context.ExceptionClass;
        input.System.ExceptionMessage = context.ExceptionMessage;
        const tracing::TFocusedControl focus = FocusedControlOfGui();
        input.ControlClass = focus.ClassName;
        input.ControlText = focus.Text;
        input.UserEmail = reporting::dialogs::UserMailAddress();
        reporting::TReportTexts texts = reporting::BuildBugReport(*context.Options, input);
        // The processing owns the report text from here. What follows its general part (the stacks, lists,
        // assembler and CPU sections) stays as built while the processing adds sections and the user's
        // address to the general part: that tail's length marks where the general part ends.
        tailLength_ = texts.ReportText.size() - texts.GeneralSectionText.size();
        assemblerText_ = std::move(texts.AssemblerSectionText);
        cpuText_ = std::move(texts.CpuSectionText);
        // A new report: the whole log chosen for the last one must not stand in for it (the log may be off
        // or skip a duplicate).
        wholeLog_.clear();
        return std::move(texts.ReportText);
    }

    // The extra sections as the report library lays them out: numbered after the general section's seven,
    // right behind the general part, a later one behind an earlier one.
    std::string AddFieldsSection(const tracing::TReportContext&, const std::string& reportText,
                                 const std::string& title, const std::vector<std::string>& lines) override {
        reporting::dialogs::TReportWithGeneralPart report{reportText, GeneralLength(reportText)};
        reporting::dialogs::AddFieldsSection(report, kExtraSectionBase, title, lines);
        return std::move(report.text);
    }

    std::string AddTextSection(const tracing::TReportContext&, const std::string& reportText,
                               const std::string& title, const std::string& text) override {
        reporting::dialogs::TReportWithGeneralPart report{reportText, GeneralLength(reportText)};
        reporting::dialogs::AddTextSection(report, kExtraSectionBase, title, text);
        return std::move(report.text);
    }

    bool CheckDuplicate(const tracing::TReportContext& context, bool count) override {
        if (context.Options == nullptr || !(context.Options->LogFlags() & tracing::log_flags::kNoDuplicates))
            return false;
        reporting::TReportFiles& f = Files(context);
        f.BugId = context.BugIdentifier;
        f.CheckDuplicateReport(count);
        return f.IsDuplicate();
    }

    bool SaveToLog(const tracing::TReportContext& context, const std::string& reportText) override {
        if (context.Options == nullptr) return false;
        reporting::TReportFiles& f = Files(context);
        f.BugId = context.BugIdentifier;
        f.ExceptionTime = context.ExceptionTime;
        reporting::TLogSaveHooks hooks;
        bool failed = false;
        hooks.ReportLogError = [&](const std::string& message) {
            failed = true;
            tracing::ReportLibraryWarning(tracing::eeLogError, message);
        };
        hooks.ClearWarning = [] { tracing::ClearLibraryWarning(); };
        wholeLog_.clear();
        reporting::SaveReportToLog(f, reportText, wholeLog_, hooks);
        return !failed;
    }

    bool SendBugReport(const tracing::TReportContext& context) override {
        if (context.Options == nullptr) return false;
        reporting::TReportFiles& f = Files(context);
        f.BugId = context.BugIdentifier;
        f.ExceptionTime = context.ExceptionTime;
        // The report text as the processing holds it, or the whole log when the log chose to send that.
        const std::string reportText = context.ReportText ? *context.ReportText : std::string();
        f.LogText = wholeLog_.empty() ? reportText : wholeLog_;
        // The picture goes with the report when the dialog left "Attach a Screenshot" ticked (the options'
        // preset when no dialog asked); SaveScreenshot wrote it before.
        const tracing::TDialogOutcome outcome = context.Outcome ? *context.Outcome : tracing::TDialogOutcome{};
        f.AttachScreenshot = outcome.AttachScreenshot;
        reporting::TDeliveryHooks hooks;
        // The send-progress window: the report library's own on the GUI thread; one that does not come up
        // within the program's time leaves the delivery without a window. While it is up, the library's mail
        // and web failures show their message box. A hung GUI thread can show neither: for its report the
        // dialog program, which showed the report's dialog, shows the window and the failures over it.
        std::unique_ptr<reporting::TSendProgressWindow> progressWindow;
        reporting::dialogs::TSendProgressInOwnProcess* dialogProgramWindow = nullptr;
        const bool hungGui = reporting::dialogs::GuiThreadIsReportSubject(context);
        hooks.StartProgressWindow = [&](bool centred) -> reporting::TSendProgressWindow* {
            progressWindow.reset();
            dialogProgramWindow = nullptr;
            if (hungGui) {
                auto window = reporting::dialogs::TSendProgressInOwnProcess::Start(*context.Options, outcome, centred,
                                                                                   DialogProgram());
                dialogProgramWindow = window.get();
                progressWindow = std::move(window);
            } else {
                progressWindow = reporting::dialogs::StartSendProgress(
                    *context.Options, outcome, centred, tracing::ProgramKind() == tracing::TProgramKind::Gui,
                    dialogTimeoutMs_);
            }
            return progressWindow.get();
        };
        hooks.Warning = [&](tracing::TTelvanLogErrorCode code, const std::string& m) {
            tracing::ReportLibraryWarning(code, m);
            if (dialogProgramWindow != nullptr && tracing::IsDeliveryFailure(code))
                dialogProgramWindow->ShowMessageBox("Error.", m);
        };
        if (hungGui) {
            // The delivery's other boxes too (the result box, a tracker's "already closed"): over the
            // dialog program's window while it is up, else in a dialog program of their own.
            hooks.ShowMessage = [&](const std::string& text, const std::string& caption, plat::MsgIcon icon) {
                if (dialogProgramWindow != nullptr && dialogProgramWindow->IsOpen())
                    dialogProgramWindow->ShowMessageBox(caption, text, icon);
                else
                    reporting::dialogs::ShowMessageBoxInOwnProcess(caption, text, icon, DialogProgram());
            };
        }
        hooks.ClearLibraryWarning = [] { tracing::ClearLibraryWarning(); };
        hooks.CopyTextToClipboard = [](const std::string& text) { tracing::CopyTextToClipboard(text); };
        hooks.RequestTermination = [](std::uint8_t operation) { tracing::RequestTermination(operation); };
        hooks.ExceptionActionNotify = [](tracing::TVnNotifyAction a, bool& go) { tracing::FireActionNotify(a, go); };
        hooks.ExceptionErrorNotify = [](tracing::TVnNotifyAction a, bool& retry) { tracing::FireErrorNotify(a, retry); };
        hooks.AttachedFilesRequest = [](std::vector<std::string>& files) { tracing::FireAttachedFilesRequest(files); };
        reporting::TDeliveryReport report;
        report.ReportText = f.LogText;
        report.ExceptionClass = context.ExceptionClass;
        report.ExceptionMessage = context.ExceptionMessage;
        report.OsType = reporting::GetOsNameText();
        report.OsBuild = reporting::GetOsBuildText();
        // The window belongs to the delivering thread when that is the GUI thread: the senders pump it.
        report.InlineProcessing = ui::GuiThread::IsGuiThread();
        // Delivered in the raising thread's processing: the report is out before the program goes on,
        // restarts or ends.
        reporting::TDeliveryTransport transport;
        if (mailReplySilenceMs_ > 0) transport.Mail.Timings.SilenceMs = mailReplySilenceMs_;
        if (mailSessionTimeoutMs_ > 0) transport.Mail.SessionTimeoutMs = mailSessionTimeoutMs_;
        {
            reporting::TReportDelivery delivery(f, hooks, std::move(transport));
            delivery.DeliverReport(report);
            delivery.WaitForSendThread();
        }
        // Nothing of the delivery is on the screen any more: the program's windows take input again, and a
        // later warning shows no box of a window that is gone.
        progressWindow.reset();
        tracing::SetSendDialogVisible(false);
        reporting::dialogs::SetLibraryDialogVisible(false);
        return true;
    }

    std::string NewestLoggedVersion(const tracing::TReportContext&) override { return ""; }

    void DeleteLog(const tracing::TReportContext& context) override {
        reporting::TReportFiles& f = Files(context);
        f.CloseLogFile();
        std::remove(f.LogPath().c_str());
    }

protected:
    // The General, Assembler and CPU pages from the sections of the report built here; the general page is
    // the general part of the report text as the processing holds it now (with the address the user typed).
    reporting::dialogs::TDetailedPages Pages(const tracing::TReportContext& context) override {
        reporting::dialogs::TDetailedPages pages = reporting::dialogs::LiveDetailedPages(context);
        if (context.ReportText && tailLength_ < context.ReportText->size())
            pages.generalText = context.ReportText->substr(0, context.ReportText->size() - tailLength_);
        pages.assemblerText = assemblerText_;
        pages.cpuText = cpuText_;
        return pages;
    }

private:
    static tracing::TFocusedControl FocusedControlOfGui() {
        const auto& gui = tracing::GuiServices();
        return gui.FocusedControl ? gui.FocusedControl() : tracing::TFocusedControl{};
    }

    // The length of the general part of a report text built here (as the processing holds it now).
    std::size_t GeneralLength(const std::string& reportText) const {
        return tailLength_ < reportText.size() ? reportText.size() - tailLength_ : reportText.size();
    }
    // The general section's seven sections come before the extra sections.
    static constexpr int kExtraSectionBase = 7;
    std::size_t tailLength_ = 0;  // of the report text built last, after its general part
    std::string assemblerText_, cpuText_;
    std::string wholeLog_;  // the log to send in place of the report, when the log chose that
    int dialogTimeoutMs_;
    std::uint32_t mailReplySilenceMs_;
    std::uint32_t mailSessionTimeoutMs_;
};

int gInputHook = 0;

bool IsInput(unsigned message) {
    using namespace ui::win;
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

// The program's own windows: the top-level of the message's window is one of the application's forms.
bool IsProgramWindow(ui::win::HWND h) {
    auto& app = ui::Application();
    for (int i = 0; i < app.ComponentCount(); ++i) {
        auto* form = dynamic_cast<ui::TCustomForm*>(app.Components(i));
        if (form == nullptr || !form->HandleAllocated()) continue;
        const ui::win::HWND top = form->Handle();
        if (h == top || ui::win::IsChild(top, h)) return true;
    }
    return false;
}

// The application's exception event needs a method of an object.
class TExceptionRouter : public ui::TObject {
public:
    void Handle(ui::TObject* sender, std::exception_ptr e);
};
TExceptionRouter gRouter;

// Reports the exception being handled (the library reports the one it saw raised last, this one) and shows
// the application's message when the library leaves that to it.
void ReportCaughtException(std::exception_ptr e) {
    tracing::EnterApplicationHandleException();
    bool own = true;
    try {
        own = tracing::ApplicationHandleException(nullptr, nullptr, nullptr);
    } catch (...) {
    }
    tracing::LeaveApplicationHandleException();
    if (!own) return;
    try {
        std::rethrow_exception(e);
    } catch (const ui::EAbort&) {
    } catch (const std::exception& x) {
        ui::Application().ShowException(x);
    } catch (...) {
    }
}

class TActionGuard : public ui::TObject {
public:
    void Execute(ui::TBasicAction* action, bool& handled) {
        handled = true;
        const ui::TNotifyEvent& run = action->GetOnExecute();
        if (!run) return;
        try {
            run(action);
        } catch (...) {
            ReportCaughtException(std::current_exception());
        }
    }
};
TActionGuard gActionGuard;

// The layer leaves aborts out before its exception event runs.
void TExceptionRouter::Handle(ui::TObject*, std::exception_ptr e) { ReportCaughtException(e); }

}  // namespace

void InstallReportServices(const TProgramReportValues& values) {
    tracing::SetReportServices(std::make_unique<TProgramReportServices>(values));
    // An internal error of the library goes to its author through the user's mail program.
    tracing::SetInternalErrorMailer([](const std::string& to, const std::string& subject, const std::string& file) {
        return reporting::SendMapiMessage(to, subject, subject, file, reporting::TMailClientEnvironment{});
    });
}

void SetMainWindowShown(bool shown) { gMainWindowShown.store(shown); }

void InstallGuiServices() {
    tracing::TGuiServices s;
    // The class library's GUI thread is the one the processing serves.
    s.GuiThreadId = static_cast<pid_t>(ui::GuiThread::ThreadId());
    s.PumpOnce = [] {
        // The calls handed to the GUI thread (a library dialog among them) and the program's messages; the
        // program's windows take no input meanwhile.
        ui::GuiThread::ServiceCalls();
        ui::Application().ProcessMessages();
        return !ui::Application().Terminated();
    };
    s.FocusedControl = [] {
        tracing::TFocusedControl c;
        try {
            reporting::dialogs::RunOnReportGuiThread(
                [&] {
                    if (ui::TWinControl* w = ui::Screen().ActiveControl()) {
                        c.ClassName = w->ClassName();
                        c.Text = w->GetText();
                    }
                },
                200);
        } catch (...) {
            c = {};  // the report goes without the control
        }
        return c;
    };
    s.ForegroundWindow = [] {
        tracing::TForegroundWindow f;
        try {
            reporting::dialogs::RunOnReportGuiThread(
                [&] {
                    if (const ui::win::HWND h = ui::win::GetForegroundWindow()) {
                        f.ClassName = ui::win::GetClassName(h);
                        f.Text = ui::win::GetWindowText(h);
                    }
                },
                200);
        } catch (...) {
            f = {};  // the report goes without the form
        }
        return f;
    };
    s.Display = [] {
        tracing::TDisplayInfo d;
        try {
            reporting::dialogs::RunOnReportGuiThread(
                [&] {
                    if (!ui::win::Initialized() || ui::win::GetHost() == nullptr) return;
                    for (const ui::Monitor& m : ui::win::GetHost()->Monitors()) {
                        if (!m.primary) continue;
                        d.Width = m.bounds.right - m.bounds.left;
                        d.Height = m.bounds.bottom - m.bounds.top;
                        d.BitsPerPixel = m.bitsPerPixel;
                        d.Dpi = m.dpi;
                    }
                },
                200);
        } catch (...) {
            d = {};
        }
        return d;
    };
    s.Heartbeat = [](std::chrono::milliseconds timeout) {
        return ui::GuiThread::Invoke([] {}, static_cast<int>(timeout.count())).status == ui::GuiThread::Status::Done;
    };
    s.MainWindowExists = [] { return gMainWindowShown.load(); };
    s.SetClipboardText = [](const std::string& text) {
        try {
            return reporting::dialogs::RunOnReportGuiThread([&] { plat::SetClipboardText(text); }, 2000);
        } catch (...) {
            return false;
        }
    };
    s.RestoreMainWindow = [] {
        ui::GuiThread::Post([] {
            if (ui::TCustomForm* f = ui::Application().MainForm()) {
                f->SetWindowState(ui::wsNormal);
                f->BringToFront();
            }
        });
    };
    s.MessageBox = [](const std::string& title, const std::string& text, unsigned flags) {
        int answer = 0;
        ui::GuiThread::Invoke([&] { answer = ui::Application().MessageBox(text, title, flags); }, -1);
        return answer;
    };
    tracing::SetGuiServices(std::move(s));
    gInputHook = ui::Application().AddMessageHook(
        [](ui::win::MSG& m) {
            if (!reporting::dialogs::LibraryDialogVisible() || !IsInput(m.message) || !IsProgramWindow(m.hwnd))
                return false;
            if (m.message == ui::win::WM_KEYDOWN || m.message == ui::win::WM_LBUTTONDOWN) ui::win::MessageBeep(0);
            return true;
        },
        ui::TApplication::HookStage::BeforeKeys);
    ui::Application().OnException = ui::TExceptionEvent::Of(&gRouter, &TExceptionRouter::Handle);
}

void GuardActions(ui::TActionList& list) {
    list.OnExecute = ui::TActionEvent::Of(&gActionGuard, &TActionGuard::Execute);
}

void RemoveGuiServices() {
    gMainWindowShown.store(false);
    tracing::SetGuiServices({});
    if (gInputHook != 0) ui::Application().RemoveHook(gInputHook);
    gInputHook = 0;
    ui::Application().OnException = nullptr;
}

}  // namespace reporting
