// The dialog and screenshot services of the exception processing (see dialog_services.h). This file is the
// report library's one adapter to the processing's state: the dialogs get what they need through their
// context, filled here from the report context (the working options read only), and everything they
// changed goes back as the services' answer, for the processing to apply; only which thread waits in the
// processing is read from the processing itself.
#include "reporting/dialogs/dialog_services.h"

#include <cstdio>
#include <optional>

#include "platform/win/gui_thread.h"
#include "platform/win/win.h"
#include "reporting/dialogs/dialog_process.h"
#include "reporting/dialogs/exception_dialog.h"
#include "reporting/dialogs/live_pages.h"
#include "reporting/dialogs/reproduce_dialog.h"
#include "reporting/screenshot/screenshot.h"
#include "reporting/web/web_program.h"
#include "tracing/pipeline/events.h"
#include "tracing/pipeline/gui_services.h"
#include "tracing/pipeline/processing_state.h"
#include "tracing/pipeline/record.h"
#include "tracing/pipeline/warnings.h"
#include "tracing/threads/thread_hooks.h"

namespace reporting::dialogs {

namespace {

void CountAsNotShown(TDialogOutcome& out) {
    tracing::ReportLibraryWarning(tracing::eeShowError, "Cannot show the DialogBox window.");
    out.RequestedKind = tracing::dkNone;
    out.DialogFailed = true;
    SetLibraryDialogVisible(false);
}

// What the dialogs read and call for the exception being processed: the working options of the processing
// (read only: what the dialogs change of them comes back in their result), its report text and outcome.
TExceptionDialogContext DialogContextOf(const tracing::TReportContext& context) {
    TExceptionDialogContext ctx;
    ctx.options = context.Options ? context.Options : (context.Record ? context.Record->ModuleOptions : nullptr);
    // The message the processing published for the dialogs (a custom error text first); the exception's
    // own message when none was published.
    ctx.errorMessage = tracing::CurrentErrorMessage();
    if (ctx.errorMessage.empty()) ctx.errorMessage = context.ExceptionMessage;
    ctx.duplicate = context.Duplicate;
    ctx.exceptionsProcessed = context.ExceptionCount;
    if (context.Outcome) ctx.outcome = *context.Outcome;
    if (context.ReportText) ctx.reportText = *context.ReportText;
    ctx.callInRaisingThread = [](const std::function<void()>& fn) { tracing::CallInRaisingThread(fn); };
    ctx.customButtonClick = [] {
        bool close = false;
        tracing::FireCustomButtonClick(close);
        return close;
    };
    ctx.beforeTermination = [](bool& terminate) { tracing::FireActionNotify(tracing::naBeforeTermination, terminate); };
    ctx.reportWarning = [](const std::string& text) { tracing::ReportLibraryWarning(tracing::eeShowError, text); };
    ctx.clearWarning = [] { tracing::ClearLibraryWarning(); };
    return ctx;
}

}  // namespace

TDetailedPages LiveDetailedPages(const tracing::TReportContext& context) {
    TDetailedPages pages;
    const tracing::TTelvanModuleOptions* options =
        context.Options ? context.Options : (context.Record ? context.Record->ModuleOptions : nullptr);
    if (context.Record && context.Record->BugReport) pages.generalText = context.Record->BugReport;
    if (!options) return pages;
    if (context.Record && context.Record->CallStack) {
        const auto registry = tracing::ThreadRegistry();
        pages.callStack = CallStackRows(*options, *context.Record->CallStack, registry.get());
    }
    if (options->LogFlags() & tracing::log_flags::kModulesAndProcesses) {
        if (tracing::TTelvanModulesList* modules = context.Record ? context.Record->ModulesList : nullptr)
            pages.modules = ModuleRows(*modules);
        // The processes the report lists, as the processing read them for it; else as they are now, read as
        // the report reads them, in a list of this dialog's own.
        if (context.Processes != nullptr) {
            pages.processes = ProcessRows(*context.Processes);
        } else {
            tracing::TTelvanProcessesList processes;
            tracing::RefreshProcessesList(processes);
            pages.processes = ProcessRows(processes);
        }
    }
    return pages;
}

TDialogReportServices::TDialogReportServices(int guiTimeoutMs, int captureTimeoutMs)
    : guiTimeoutMs_(guiTimeoutMs), captureTimeoutMs_(captureTimeoutMs) {
    KeepLastHtmlPages();
}

TDetailedPages TDialogReportServices::Pages(const tracing::TReportContext& context) {
    return LiveDetailedPages(context);
}

TReportFiles& TDialogReportServices::Files(const tracing::TReportContext& context) {
    if (!files_ || filesOptions_ != context.Options) {
        files_ = std::make_unique<TReportFiles>(*context.Options);
        filesOptions_ = context.Options;
    }
    files_->LastHtmlPage = LastHtmlPage();
    return *files_;
}

bool GuiThreadIsReportSubject(const tracing::TReportContext& context) {
    const pid_t gui = tracing::GuiThread();
    const tracing::TProcessingState& processing = tracing::ProcessingState();
    return context.Record && gui != 0 && static_cast<pid_t>(context.Record->ExceptionThreadId) == gui &&
           processing.processing && processing.raisingThreadId != gui;
}

bool RunOnReportGuiThread(const std::function<void()>& fn, int timeoutMs) {
    if (ui::GuiThread::IsGuiThread()) {
        fn();
        return true;
    }
    // A raising thread that is the GUI thread waits in the processing's loop, which runs handed-over calls.
    const tracing::TProcessingState& processing = tracing::ProcessingState();
    const pid_t gui = tracing::GuiThread();
    if (processing.processing && gui != 0 && processing.raisingThreadId == gui) {
        bool ran = false;
        tracing::CallInRaisingThread([&] {
            fn();
            ran = true;
        });
        return ran;
    }
    const auto result = ui::GuiThread::Invoke(fn, timeoutMs);
    if (result.status == ui::GuiThread::Status::Threw) std::rethrow_exception(result.error);
    return result.status == ui::GuiThread::Status::Done;
}

std::optional<tracing::TDialogResult> TDialogReportServices::ShowExceptionDialog(const tracing::TReportContext& context,
                                                                                 bool beep) {
    TExceptionDialogContext ctx = DialogContextOf(context);
    if (!ctx.options) return std::nullopt;
    // The lists are read here, on the processing's thread, before the dialog takes the GUI thread.
    const TDetailedPages pages = Pages(context);
    bool ran = false;
    bool screenshotWithdrawn = false;
    std::optional<tracing::TTelvanModuleOptions> shown;  // the options the dialog program's dialog shows
    if (GuiThreadIsReportSubject(context)) {
        // A hung GUI thread cannot run the dialog: the dialog program shows it instead. Nor can it be
        // pictured (see CaptureScreenshot): this report has no screenshot, so the dialog offers none.
        shown.emplace();
        shown->BeginOptionsUpdate();  // a copy for the dialog: it publishes nothing
        shown->Assign(ctx.options);
        shown->SetSendFlags(static_cast<std::uint16_t>(shown->SendFlags() & ~tracing::send_flags::kScreenshot));
        screenshotWithdrawn = (ctx.options->SendFlags() & tracing::send_flags::kScreenshot) != 0;
        ctx.options = &*shown;
        ran = ShowDialogInOwnProcess(ctx, pages, TProcessDialog::Exception, beep, true, dialogProgram_);
    } else {
        InstallDetailedDialog(ctx, pages);
        ran = RunOnReportGuiThread([&] { reporting::dialogs::ShowExceptionDialog(ctx, beep); }, guiTimeoutMs_);
    }
    // No GUI thread took the dialog: as a dialog that did not come up.
    if (!ran) CountAsNotShown(ctx.outcome);
    tracing::TDialogResult result = DialogResultOf(ctx);
    result.ScreenshotWithdrawn = screenshotWithdrawn;
    return result;
}

bool TDialogReportServices::DialogVisible() { return LibraryDialogVisible(); }

tracing::TDialogResult TDialogReportServices::AskReproduceSteps(const tracing::TReportContext& context) {
    TExceptionDialogContext ctx = DialogContextOf(context);
    if (!ctx.options) return {};
    // The question changes the options' reproduce text only: that is all of its result.
    const bool gui = tracing::ProgramKind() == tracing::TProgramKind::Gui;
    if (GuiThreadIsReportSubject(context))
        ShowDialogInOwnProcess(ctx, TDetailedPages{}, TProcessDialog::ReproduceSteps, false, gui, dialogProgram_);
    else
        RunOnReportGuiThread([&] { reporting::dialogs::AskReproduceSteps(ctx, gui); }, guiTimeoutMs_);
    tracing::TDialogResult result;
    result.ReproduceText = ctx.reproduceText;
    return result;
}

void TDialogReportServices::CaptureScreenshot(const tracing::TReportContext& context) {
    reporting::ReleaseScreenshot();
    const tracing::TTelvanModuleOptions* options = context.Options;
    if (options == nullptr || !(options->SendFlags() & tracing::send_flags::kScreenshot)) return;
    // Nobody can take the picture of a GUI thread that does not answer.
    if (GuiThreadIsReportSubject(context)) return;
    TCaptureRequest request;
    request.ForegroundWindowOnly = (options->SendFlags() & tracing::send_flags::kForegroundWindowOnly) != 0;
    try {
        // On the GUI thread the focus is still where the exception found it: the dialogs come later.
        RunOnReportGuiThread([&] {
            request.FocusWindow = ui::win::GetFocus();
            reporting::CaptureScreenshot(request);
        }, captureTimeoutMs_);
    } catch (...) {
        // No picture: the report goes without one.
        reporting::ReleaseScreenshot();
    }
}

void TDialogReportServices::SaveScreenshot(const tracing::TReportContext& context) {
    if (context.Options == nullptr) return;
    const std::string path = Files(context).GetScreenshotFileName();
    if (path.empty()) return;
    std::remove(path.c_str());
    reporting::SaveScreenshotPng(path);
}

void TDialogReportServices::ReleaseScreenshot() { reporting::ReleaseScreenshot(); }

bool TDialogReportServices::IsWebProgram() { return IsWebApplication(); }

bool TDialogReportServices::SendWebErrorPage(const tracing::TReportContext& context, const std::string& text) {
    if (context.Options == nullptr) return false;
    return reporting::SendWebErrorPage(text, *context.Options, [](tracing::TTelvanLogErrorCode code, const std::string& m) {
        tracing::ReportLibraryWarning(code, m);
    });
}

}  // namespace reporting::dialogs
