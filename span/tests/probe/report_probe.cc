// Probe of Tarvel's bug reports for a real exception: the tracing library started from the probe's data
// block (Tarvel's configuration), Tarvel's report and GUI services installed as the program installs them,
// the application on the test harness with a host whose screen is a known picture (left half blue, right
// half orange), and delivery to the mail relay TARVEL_TEST_SMTP names. The probe raises an exception and
// hands it to the library, then answers the library's dialogs as a user would and says what it saw
// ("probe: ..." lines). Scenarios (the first argument):
//   details-shot    the GUI thread raises; the short dialog's details link; the detailed dialog's OK with
//                   "Attach a Screenshot" left ticked
//   details-noshot  the same with the box unticked
//   steps           the options ask for the detailed dialog and the steps; OK, then the steps typed
//   hung            a worker thread raises while the GUI thread is blocked until that report is done
//   twice           two exceptions with different messages and no dialog: the first kept in the report
//                   log, the second after the log was turned off
//   report          one exception and no dialog: the report text is printed between "probe: report" and
//                   "probe: end of report"
//   sections        as "steps", with the program's custom information (two name=value lines); the report
//                   is printed as for "report"
//   abort           the program calls abort(); no dialog (the process ends by the signal after the report)
//   unanswered      one exception and no dialog, mailed to a relay that never answers (a short session
//                   time-out): every message box is answered with OK and said with what the send-progress
//                   window showed at that moment
//   action-throw    one of the program's actions, guarded as the program guards its actions, raises in
//                   a procedure that goes on after the throw (its clean-up); no dialog; the report is
//                   printed as for "report", and every message box is said and answered with OK
//   action-throw-at-end  the same with a throw that is the raising procedure's last instruction
//   action-forced   the same with the fault TARVEL_TEST_FAULT names (span/forced_faults.h) as the
//                   action's body, as in the program's Calculate; "probe: action returned" when the
//                   action's guard caught it
//   action-destructor-catch  the action's exception passes a destructor that throws and catches one of
//                   its own
//   action-other-thread  another thread throws and catches its own exceptions all the time; the
//                   action's exception passes a clean-up that waits until that thread has raised again
//   action-rethrow  the action's exception is caught on its way and raised again with `throw;`
//   action-rethrow-stored  the exception is kept in its catch and raised again after the catch ended
//   action-rethrow-from-thread  the action raises again an exception another thread raised and kept
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/exceptions.h"
#include "platform/base/services.h"
#include "platform/ui/actions/actions.h"
#include "platform/win/dialogs/dialogs.h"
#include "platform/win/host.h"
#include "platform/ui/test_support/app_harness.h"
#include "reporting/application/program_reports.h"
#include "reporting/dialogs/detailed_dialog.h"
#include "reporting/dialogs/send_progress_dialog.h"
#include "span/forced_faults.h"
#include "span/startup.h"
#include "tracing/exceptions/raise_hooks.h"
#include "tracing/pipeline/events.h"
#include "tracing/pipeline/processing_state.h"
#include "tracing/pipeline/services.h"
#include "tracing/startup/library.h"

namespace {

using namespace ui::win;

constexpr std::uint32_t kLeftColour = 0x2060A0, kRightColour = 0xC04010;  // 0xRRGGBB
constexpr int kDetailsLead = 107, kStepsEdit = 101, kStepsOk = 2;

void Say(const std::string& text) {
    std::printf("probe: %s\n", text.c_str());
    std::fflush(stdout);
}

// A screen of two colours, so that the picture survives the PNG's 256-colour palette unchanged.
class TwoColourHost : public ui::NullHost {
public:
    bool GrabScreen(const gdi::RECT& r, gdi::Surface& out) override {
        out = gdi::Surface(r.right - r.left, r.bottom - r.top);
        for (int y = 0; y < out.Height(); ++y)
            for (int x = 0; x < out.Width(); ++x) out.Row(y)[x] = r.left + x < 512 ? kLeftColour : kRightColour;
        return true;
    }
};

__attribute__((noinline)) void ReadSpanLength(const std::string& text) {
    throw plat::EConvertError("'" + text + "' is not a valid span length");
}

// An exception whose construction cannot raise: nothing follows the call of the run time's throw.
struct ESpanRejected : std::exception {
    const char* what() const noexcept override { return "The span was rejected"; }
};

__attribute__((noinline)) void RejectSpan() {
    throw ESpanRejected();
}

// A clean-up whose destructor throws and catches an exception of its own, as a destructor that tries
// something while the action's exception passes.
__attribute__((noinline)) void CheckSpanIndex(int index) {
    throw std::out_of_range("span index " + std::to_string(index) + " is past the list");
}

struct TSpanListCleanup {
    ~TSpanListCleanup() {
        try {
            CheckSpanIndex(7);
        } catch (const std::out_of_range&) {
        }
    }
};

__attribute__((noinline)) void ReadSpansWithCleanup() {
    TSpanListCleanup cleanup;
    ReadSpanLength("12,5 m");
}

// Another thread that throws and catches its own exceptions until it is stopped, counting them.
class TBusyRaiser {
public:
    TBusyRaiser() : thread_([this] { Run(); }) {}
    ~TBusyRaiser() {
        stop_.store(true);
        thread_.join();
    }
    // Waits until the thread has raised and caught at least two more exceptions: one whole raise from
    // start to end lies after the call.
    void WaitForRaises() const {
        const long from = count_.load();
        while (count_.load() < from + 2) std::this_thread::yield();
    }

private:
    __attribute__((noinline)) static void RaiseOwn(long n) {
        throw std::logic_error("the worker's own exception " + std::to_string(n));
    }
    void Run() {
        while (!stop_.load()) {
            try {
                RaiseOwn(count_.load());
            } catch (const std::logic_error&) {
            }
            count_.fetch_add(1);
        }
    }
    std::atomic<bool> stop_{false};
    std::atomic<long> count_{0};
    std::thread thread_;
};

// A clean-up that takes a moment: the other thread raises while the action's exception passes it.
struct TSlowCleanup {
    const TBusyRaiser& other;
    ~TSlowCleanup() { other.WaitForRaises(); }
};

__attribute__((noinline)) void ReadSpansWhileOthersRaise(const TBusyRaiser& other) {
    TSlowCleanup cleanup{other};
    ReadSpanLength("12,5 m");
}

std::atomic<int> gRethrows{0};

__attribute__((noinline)) void LoadSpansAndRethrow() {
    try {
        ReadSpanLength("12,5 m");
    } catch (const plat::EConvertError&) {
        gRethrows.fetch_add(1);
        throw;
    }
}

__attribute__((noinline)) void LoadSpansAndRethrowLater() {
    std::exception_ptr kept;
    try {
        ReadSpanLength("12,5 m");
    } catch (...) {
        kept = std::current_exception();
    }
    gRethrows.fetch_add(1);
    std::rethrow_exception(kept);
}

__attribute__((noinline)) void RethrowFromThread() {
    std::exception_ptr kept;
    std::thread([&kept] {
        try {
            ReadSpanLength("12,5 m");
        } catch (...) {
            kept = std::current_exception();
        }
    }).join();
    std::rethrow_exception(kept);
}

__attribute__((noinline)) void GiveUp() {
    std::abort();
}

// Raises in the calling thread and hands the exception to the library, as the program's guard does.
__attribute__((noinline)) void RaiseAndReport(const std::string& text = "12,5 m") {
    try {
        ReadSpanLength(text);
    } catch (const std::exception& e) {
        tracing::ExceptionManager(&e, &typeid(e), nullptr, 0, nullptr);
    }
}

// Message boxes answered with their first button, each said with the send-progress window as it stands.
class ProgressWatchingBoxes : public plat::DialogService {
public:
    plat::MsgResult MessageBox(const plat::MessageBoxRequest& request) override {
        const HWND progress = reporting::dialogs::SendProgressWindow();
        std::string seen = "no progress window";
        if (progress != 0)
            seen = std::string("progress window ") + (IsWindowVisible(progress) ? "visible" : "hidden") + " \"" +
                   GetWindowText(progress) + "\" status \"" + GetDlgItemText(progress, 100) + "\"";
        const std::string firstLine = request.text.substr(0, request.text.find('\r'));
        Say("box \"" + request.caption + "\" " + firstLine + " (" + seen + ")");
        return plat::MsgResult::Ok;
    }
};

// Runs the body as the handler of one of the program's actions, in a list the program's guard watches.
class TBodyRunner : public ui::TObject {
public:
    explicit TBodyRunner(std::function<void()> body) : body_(std::move(body)) {}
    void Run(ui::TObject*) { body_(); }

private:
    std::function<void()> body_;
};

void RunGuardedAction(std::function<void()> body) {
    ui::TActionList list(nullptr);
    ui::TAction action(nullptr);
    action.SetActionList(&list);
    reporting::GuardActions(list);
    TBodyRunner runner(std::move(body));
    action.SetOnExecute(ui::TNotifyEvent::Of(&runner, &TBodyRunner::Run));
    action.Execute();
    action.SetActionList(nullptr);
}

void ClickControl(ui::test::Harness& harness, HWND dlg, int id) {
    HWND control = GetDlgItem(dlg, id);
    RECT r;
    GetClientRect(control, r);
    harness.Click(control, r.right / 2, r.bottom / 2);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string scenario = argc > 1 ? argv[1] : "";
    reporting::InstallReportServices(span::TestReportValues());
    if (!tracing::LibraryInit()) {
        Say("library inactive");
        return 1;
    }
    span::ApplyTestOptions();  // the mail relay of TARVEL_TEST_SMTP
    auto& options = tracing::CurrentTelvanLogOptions();
    options.SetDialogAutoCloseSeconds(0);
    if (scenario == "steps" || scenario == "sections") {
        options.SetDialogKind(tracing::dkDetailed);
        options.SetLogFlags(options.LogFlags() | tracing::log_flags::kAskReproduceText);
    }
    if (scenario == "sections") {
        tracing::TReportFields fields = options.ReportFields();
        fields.set(tracing::report_fields::kCustomData);
        options.SetReportFields(fields);
        tracing::GlobalEventHandlers().OnCustomDataRequest = [](tracing::TTelvanExceptionRecord&,
                                                                std::vector<std::string>& lines) {
            lines.push_back(" Build = 42 ");
            lines.push_back("Site=Nørre Å");
        };
    }
    const bool action = scenario.rfind("action-", 0) == 0;
    if (scenario == "twice" || scenario == "report" || scenario == "unanswered" || scenario == "abort" || action)
        options.SetDialogKind(tracing::dkNone);
    // The log in the test's own folder: beside this program it would be one file for every test that runs
    // the probe at the same time, and its copy goes into each mailed archive.
    if (const char* folder = std::getenv("KV_PROBE_LOG_DIR")) options.SetLogLocation(folder);

    auto host = std::make_unique<TwoColourHost>();
    host->SetMonitors({{{0, 0, 1024, 768}, {0, 0, 1024, 738}, true}});
    ui::test::AppHarness harness(std::move(host));
    reporting::InstallGuiServices();
    HWND window = CreateWindowEx(0, "#32770", "Tarvel - probe", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 120, 426,
                                 571, 0);
    HWND edit = CreateWindowEx(0, "EDIT", "12,5", WS_CHILD | WS_VISIBLE, 20, 30, 120, 22, window, 1);
    harness.ActivateApp(true);
    SetForegroundWindow(window);
    SetFocus(edit);
    harness.Drain();

    if (scenario == "details-shot" || scenario == "details-noshot") {
        harness.WhenIdle([&] {
            HWND dlg = GetActiveWindow();
            Say("dialog " + GetWindowText(dlg) + (IsWindowVisible(GetDlgItem(dlg, kDetailsLead)) ? " with details link" : ""));
            RECT lead;
            GetWindowRect(GetDlgItem(dlg, kDetailsLead), lead);
            POINT p{lead.right + 3, lead.top + 3};
            ScreenToClient(dlg, p);
            harness.Move(dlg, p.x, p.y);
            harness.Click(dlg, p.x, p.y);
        });
        harness.WhenIdle([&] {
            HWND dlg = GetActiveWindow();
            const bool detailed = GetDlgItem(dlg, reporting::dialogs::kDetTabs) != 0;
            Say(std::string(detailed ? "detailed dialog" : "no detailed dialog") + " screenshot box " +
                (IsDlgButtonChecked(dlg, reporting::dialogs::kDetScreenshot) == BST_CHECKED ? "ticked" : "clear"));
            if (scenario == "details-noshot") ClickControl(harness, dlg, reporting::dialogs::kDetScreenshot);
            ClickControl(harness, dlg, reporting::dialogs::kDetOk);
        });
        RaiseAndReport();
    } else if (scenario == "steps" || scenario == "sections") {
        harness.WhenIdle([&] {
            HWND dlg = GetActiveWindow();
            Say(std::string(GetDlgItem(dlg, reporting::dialogs::kDetTabs) ? "detailed dialog" : "other dialog"));
            ClickControl(harness, dlg, reporting::dialogs::kDetOk);
        });
        harness.WhenIdle([&] {
            HWND dlg = GetActiveWindow();
            Say("steps dialog " + GetWindowText(dlg));
            SetFocus(GetDlgItem(dlg, kStepsEdit));
            harness.Type("typed 12 then Calculate");
            ClickControl(harness, dlg, kStepsOk);
        });
        RaiseAndReport();
        if (scenario == "sections") {
            Say("report");
            std::printf("%s\n", tracing::ProcessingState().reportText.c_str());
            Say("end of report");
        }
    } else if (scenario == "hung") {
        // The GUI thread takes no call until the report is done (or, should the processing wait for it
        // without end, until the safety limit).
        std::mutex lock;
        std::condition_variable changed;
        bool done = false;
        std::thread raising([&] {
            RaiseAndReport();
            std::lock_guard<std::mutex> guard(lock);
            done = true;
            changed.notify_all();
        });
        bool finishedWhileBlocked = false;
        {
            std::unique_lock<std::mutex> guard(lock);
            finishedWhileBlocked = changed.wait_for(guard, std::chrono::seconds(40), [&] { return done; });
        }
        raising.join();
        Say(finishedWhileBlocked ? "report done while the GUI thread was blocked" : "report waited for the GUI thread");
    } else if (scenario == "twice") {
        RaiseAndReport("first 100 m");
        tracing::CurrentTelvanLogOptions().SetKeepLogFile(false);
        RaiseAndReport("second 200 m");
    } else if (scenario == "report") {
        RaiseAndReport();
        Say("report");
        std::printf("%s\n", tracing::ProcessingState().reportText.c_str());
        Say("end of report");
    } else if (action) {
        auto previous = plat::SetDialogService(std::make_unique<ProgressWatchingBoxes>());
        Say("guard thread " + std::to_string(gettid()));
        if (scenario == "action-throw") {
            RunGuardedAction([] { ReadSpanLength("12,5 m"); });
        } else if (scenario == "action-throw-at-end") {
            RunGuardedAction([] { RejectSpan(); });
        } else if (scenario == "action-destructor-catch") {
            RunGuardedAction([] { ReadSpansWithCleanup(); });
        } else if (scenario == "action-other-thread") {
            TBusyRaiser other;
            RunGuardedAction([&other] { ReadSpansWhileOthersRaise(other); });
        } else if (scenario == "action-rethrow") {
            RunGuardedAction([] { LoadSpansAndRethrow(); });
        } else if (scenario == "action-rethrow-stored") {
            RunGuardedAction([] { LoadSpansAndRethrowLater(); });
        } else if (scenario == "action-rethrow-from-thread") {
            RunGuardedAction([] { RethrowFromThread(); });
        } else {
            RunGuardedAction([] { span::RunForcedFault(); });
        }
        Say("action returned");
        plat::SetDialogService(std::move(previous));
        Say("report");
        std::printf("%s\n", tracing::ProcessingState().reportText.c_str());
        Say("end of report");
    } else if (scenario == "abort") {
        Say("aborting");
        GiveUp();
    } else if (scenario == "unanswered") {
        auto previous = plat::SetDialogService(std::make_unique<ProgressWatchingBoxes>());
        RaiseAndReport();
        plat::SetDialogService(std::move(previous));
        Say(std::string("after the report: progress window ") + (reporting::dialogs::SendProgressWindow() ? "left" : "gone"));
    } else {
        Say("unknown scenario");
    }
    Say("processed");
    reporting::RemoveGuiServices();
    tracing::SetReportServices(nullptr);
    DestroyWindow(window);
    tracing::LibraryDone();
    return 0;
}
