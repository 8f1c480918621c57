// Probe of the exception processing: runs one scenario named on the command
// line with the library started from the program's data block. Reports go to
// stdout (a console program); the probe prints what it observes with a "probe:"
// prefix. Environment: KV_PROBE_LOG_DIR (log folder), KV_PROBE_MARKER (file the
// restarted instance writes).
#include <execinfo.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/exceptions.h"
#include "platform/base/folders.h"
#include "tracing/debuginfo/line_table.h"
#include "tracing/exceptions/raise_hooks.h"
#include "tracing/leaks/leak_tracker.h"
#include "tracing/modules/module_info.h"
#include "tracing/modules/processes.h"
#include "tracing/options/module_options.h"
#include "tracing/pipeline/events.h"
#include "tracing/pipeline/library_exceptions.h"
#include "tracing/pipeline/gui_services.h"
#include "tracing/pipeline/pipeline.h"
#include "tracing/pipeline/services.h"
#include "tracing/pipeline/warnings.h"
#include "tracing/pipeline/leak_report.h"
#include "tracing/startup/library.h"
#include "tracing/startup/unit_registry.h"
#include "tracing/watchdog/freeze_watchdog.h"

#if KV_SECOND_MODULE
extern "C" void SecondModuleRaise(int n);
#endif

namespace {

using namespace std::chrono_literals;

pid_t Tid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

void Say(const std::string& text) {
    std::printf("probe: %s\n", text.c_str());
    std::fflush(stdout);
}

tracing::TTelvanModuleOptions& Options() { return tracing::CurrentTelvanLogOptions(); }

// --- a chain of three calls that raises ---

__attribute__((noinline)) void ConvertLevel3(int n) {
    if (n > 0) throw plat::EConvertError("'abc' is not a valid integer value");
    std::puts("not reached");
}
__attribute__((noinline)) void ConvertLevel2(int n) {
    ConvertLevel3(n);
    std::puts("not reached");
}
__attribute__((noinline)) void ConvertLevel1(int n) {
    ConvertLevel2(n);
    std::puts("not reached");
}

// Raises from one site and hands the caught exception to the library, as
// the application object's handler does; prints the dispatch's result.
__attribute__((noinline)) void RaiseAndManage() {
    try {
        ConvertLevel1(1);
    } catch (const std::exception& e) {
        const bool result = tracing::ExceptionManager(&e, &typeid(e), nullptr, 0, nullptr);
        Say(std::string("result ") + (result ? "true" : "false"));
    }
}

void AddFilter(std::uint8_t handlerChoice, std::uint8_t afterAction) {
    tracing::TTelvanExceptionFilter f;
    f.Active = true;
    f.ExceptionClassName = "EConvertError";
    f.HandlerChoice = handlerChoice;
    f.AfterAction = afterAction;
    f.DialogChoice = 1;
    Options().ExceptionFilters().Add(f);
}

// Report services that say what the report and the dialog are built from: whether the lookups of the report
// are remembered, and the processes each is given (this process among them, and the same list for both).
class ProcessListServices : public tracing::TReportServices {
public:
    std::string BuildBugReport(const tracing::TReportContext& context) override {
        built_ = context.Processes;
        Say("report cache " + std::to_string(tracing::LookupCacheOpen()) + " processes " + Holding(context));
        return tracing::TReportServices::BuildBugReport(context);
    }
    std::optional<tracing::TDialogResult> ShowExceptionDialog(const tracing::TReportContext& context,
                                                              bool) override {
        Say("dialog processes " + Holding(context) + " same " +
            std::to_string(context.Processes != nullptr && context.Processes == built_));
        tracing::TDialogResult result;
        result.Outcome = *context.Outcome;
        result.ReportText = *context.ReportText;
        result.Outcome.RequestedKind = tracing::dkNone;
        return result;
    }

private:
    static std::string Holding(const tracing::TReportContext& context) {
        if (context.Processes == nullptr) return "none";
        for (int i = 0; i < context.Processes->Count(); ++i)
            if (context.Processes->GetInfo(i)->ProcessId == getpid()) return "with-self";
        return "without-self";
    }
    const tracing::TTelvanProcessesList* built_ = nullptr;
};

// Report services that record which thread builds the report.
std::atomic<pid_t> gBuilderThread{0};
class RecordingServices : public tracing::TReportServices {
public:
    std::string BuildBugReport(const tracing::TReportContext& context) override {
        gBuilderThread = Tid();
        return tracing::TReportServices::BuildBugReport(context);
    }
};
class FailingServices : public tracing::TReportServices {
public:
    std::string BuildBugReport(const tracing::TReportContext&) override {
        throw std::runtime_error("report builder failed");
    }
};

// Report services whose log takes longer than the hang limit, as a slow
// delivery does, while the raising thread waits in the dispatch.
class SlowLogServices : public tracing::TReportServices {
public:
    bool SaveToLog(const tracing::TReportContext& context, const std::string& reportText) override {
        std::this_thread::sleep_for(1800ms);
        return tracing::TReportServices::SaveToLog(context, reportText);
    }
};

// Report services with two dialogs in a row: the short one asks for the
// detailed one, each adds a line to the report text and the first clears the
// send choice. Each says what it started from, and the log what it got.
class TwoDialogServices : public tracing::TReportServices {
public:
    std::optional<tracing::TDialogResult> ShowExceptionDialog(const tracing::TReportContext& context,
                                                              bool beep) override {
        const tracing::TDialogOutcome& preset = *context.Outcome;
        const std::string& text = *context.ReportText;
        Say("dialog " + std::to_string(preset.RequestedKind) + " send " + std::to_string(preset.SendReport) +
            " shown " + std::to_string(preset.DialogShownOnce) + " beep " + std::to_string(beep) + " marks " +
            std::to_string(Marks(text)) + " record " + std::to_string(context.Record->BugReport == text.c_str()));
        tracing::TDialogResult result;
        result.Outcome = preset;
        result.ReportText = text + "dialog mark\r\n";
        result.Outcome.SendReport = false;
        result.Outcome.RequestedKind =
            preset.RequestedKind == tracing::dkMsStyle ? tracing::dkDetailed : tracing::dkNone;
        return result;
    }
    bool SaveToLog(const tracing::TReportContext& context, const std::string& reportText) override {
        Say("log marks " + std::to_string(Marks(reportText)) + " record " +
            std::to_string(context.Record->BugReport == reportText.c_str()));
        return true;
    }
    bool SendBugReport(const tracing::TReportContext&) override {
        Say("sent");
        return true;
    }

private:
    static int Marks(const std::string& text) {
        int n = 0;
        for (auto at = text.find("dialog mark"); at != std::string::npos; at = text.find("dialog mark", at + 1)) ++n;
        return n;
    }
};

// Report services whose dialogs change the options: the first dialog returns a typed address, steps and
// dialog flags, withdraws the screenshot and asks to be shown again; the second returns nothing of its own,
// and the steps question returns other steps. Each says what the options it was given hold, and the log what it got.
class ChangingDialogServices : public tracing::TReportServices {
public:
    std::optional<tracing::TDialogResult> ShowExceptionDialog(const tracing::TReportContext& context,
                                                              bool) override {
        const tracing::TDialogOutcome& preset = *context.Outcome;
        Say("dialog " + std::to_string(preset.RequestedKind) + " " + OptionsText(*context.Options));
        tracing::TDialogResult result;
        result.Outcome = preset;
        result.ReportText = *context.ReportText;
        if (!preset.DialogShownOnce) {
            result.Outcome.RequestedKind = tracing::dkDetailed;
            result.MailSenderAddress = "user@example.org";
            result.ReproduceText = "typed in the short dialog";
            result.DialogFlags = 0x0123;
            result.ScreenshotWithdrawn = true;
        } else {
            result.Outcome.RequestedKind = tracing::dkNone;
        }
        return result;
    }
    tracing::TDialogResult AskReproduceSteps(const tracing::TReportContext& context) override {
        Say("question " + OptionsText(*context.Options));
        tracing::TDialogResult result;
        result.ReproduceText = "1. open a file";
        return result;
    }
    bool SaveToLog(const tracing::TReportContext& context, const std::string& reportText) override {
        Say("log " + OptionsText(*context.Options) + " request " +
            std::to_string(reportText.find("1. open a file") != std::string::npos));
        return true;
    }
    bool SendBugReport(const tracing::TReportContext&) override { return true; }

private:
    static std::string OptionsText(const tracing::TTelvanModuleOptions& o) {
        char flags[8];
        std::snprintf(flags, sizeof flags, "%04X", static_cast<unsigned>(o.DialogFlags()));
        return "sender '" + o.MailSenderAddress() + "' steps '" + o.ReproduceText() + "' flags " + flags +
               " screenshot " + std::to_string((o.SendFlags() & tracing::send_flags::kScreenshot) != 0);
    }
};

// Threads that wait until the probe ends.
std::mutex gParkLock;
std::condition_variable gPark;
std::condition_variable gParkedChanged;
std::vector<pid_t> gParked;  // the threads that took the lock to wait
bool gRelease = false;
void Parked(const std::string& name) {
    pthread_setname_np(pthread_self(), name.c_str());
    std::unique_lock<std::mutex> lock(gParkLock);
    gParked.push_back(Tid());
    gParkedChanged.notify_all();
    gPark.wait(lock, [] { return gRelease; });
}

// The state letter of one of the process's threads ('S' sleeping), or 0 when it cannot be read.
char ThreadState(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');  // the name in parentheses may hold anything
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

// Waits until `count` parked threads are asleep in their wait: each took the lock (so holding it here
// means each let it go again inside the wait), then the system shows it sleeping. False after 10 s.
bool WaitParked(std::size_t count) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    std::vector<pid_t> parked;
    {
        std::unique_lock<std::mutex> lock(gParkLock);
        if (!gParkedChanged.wait_until(lock, end, [&] { return gParked.size() >= count; })) return false;
        parked = gParked;
    }
    for (pid_t tid : parked)
        while (ThreadState(tid) != 'S') {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::yield();
        }
    return true;
}

// The allocation stack of a leaked block, as the leak tracker records it.
__attribute__((noinline)) int LeakSite(void** stack, int capacity) {
    const int depth = backtrace(stack, capacity);
    // Without this function's own frame: the first line is its caller's.
    for (int i = 1; i < depth; ++i) stack[i - 1] = stack[i];
    return depth - 1;
}

// --- a GUI thread stand-in: the main thread serves heartbeats between its work ---

std::mutex gBeatLock;
std::condition_variable gBeat;
std::uint64_t gAsked = 0, gAnswered = 0;

bool Heartbeat(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(gBeatLock);
    const std::uint64_t ticket = ++gAsked;
    return gBeat.wait_for(lock, timeout, [&] { return gAnswered >= ticket; });
}

void ServeHeartbeats() {
    std::lock_guard<std::mutex> lock(gBeatLock);
    gAnswered = gAsked;
    gBeat.notify_all();
}

__attribute__((noinline)) void SpinFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    volatile std::uint64_t n = 0;
    while (std::chrono::steady_clock::now() < end) n = n + 1;
}

void EventLoop(std::chrono::milliseconds time, std::chrono::milliseconds stallAfter,
               std::chrono::milliseconds stall) {
    const auto start = std::chrono::steady_clock::now();
    bool stalled = false;
    while (std::chrono::steady_clock::now() - start < time) {
        ServeHeartbeats();
        if (!stalled && std::chrono::steady_clock::now() - start >= stallAfter) {
            stalled = true;
            SpinFor(stall);
        }
        std::this_thread::sleep_for(5ms);
    }
}

int TaskCount() {
    int n = 0;
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Threads:", 0) == 0) n = std::atoi(line.c_str() + 8);
    return n;
}

std::map<std::string, std::function<int()>> Scenarios() {
    return {
        {"unhandled", [] {
             ConvertLevel1(1);
             return 0;
         }},
        {"filter_drop", [] {
             AddFilter(0, 0);
             RaiseAndManage();
             return 0;
         }},
        {"filter_standard", [] {
             AddFilter(1, 0);
             RaiseAndManage();
             return 0;
         }},
        {"filter_restart", [] {
             const char* marker = std::getenv("KV_PROBE_MARKER");
             if (marker != nullptr && access(marker, F_OK) == 0) {
                 // The second instance: its arguments and folder.
                 std::ofstream out(std::string(marker) + ".second");
                 char folder[4096];
                 out << "cwd " << (getcwd(folder, sizeof folder) ? folder : "?") << "\n";
                 out << "pid " << getpid() << "\n";
                 return 0;
             }
             // The private folder the first instance made: the restart removes it before this process ends.
             if (marker != nullptr)
                 std::ofstream(marker) << "first " << getpid() << "\ntemp " << plat::TempFolder() << "\n";
             AddFilter(2, 2);
             RaiseAndManage();
             Say("not ended");
             return 0;
         }},
        {"bug_id_twice", [] {
             Options().SetLogFlags(Options().LogFlags() | tracing::log_flags::kNoDuplicates);
             tracing::GlobalEventHandlers().OnExceptionNotify = [](tracing::TTelvanExceptionRecord& r, bool&) {
                 // The fields the identifier is made of, for an outside checksum.
                 for (int i = 0; r.CallStack && i < r.CallStack->Count(); ++i) {
                     const tracing::TTelvanStackEntry* e = r.CallStack->GetEntry(i);
                     std::printf("probe: entry %d|%d|%s|%s|%s|%d\n", e->Level, static_cast<int>(e->ThreadId),
                                 e->UnitName.c_str(), e->ClassName.c_str(), e->ProcName.c_str(), e->Line);
                 }
                 std::fflush(stdout);
             };
             for (int i = 0; i < 2; ++i) RaiseAndManage();
             return 0;
         }},
        {"two_dialogs", [] {
             tracing::SetReportServices(std::make_unique<TwoDialogServices>());
             tracing::TGuiServices gui;  // a GUI program: the dialog is its output
             gui.PumpOnce = [] { return true; };
             tracing::SetGuiServices(gui);
             Options().SetDialogKind(tracing::dkMsStyle);
             Options().SetMailMode(tracing::mmSmtpClient);
             Options().SetKeepLogFile(true);
             RaiseAndManage();
             tracing::SetGuiServices({});
             return 0;
         }},
        {"process_list", [] {
             tracing::SetReportServices(std::make_unique<ProcessListServices>());
             tracing::TGuiServices gui;  // a GUI program: the dialog is its output
             gui.PumpOnce = [] { return true; };
             tracing::SetGuiServices(gui);
             Options().SetDialogKind(tracing::dkMsStyle);
             RaiseAndManage();
             tracing::SetGuiServices({});
             return 0;
         }},
        {"dialog_changes", [] {
             tracing::SetReportServices(std::make_unique<ChangingDialogServices>());
             tracing::TGuiServices gui;  // a GUI program: the dialog is its output
             gui.PumpOnce = [] { return true; };
             tracing::SetGuiServices(gui);
             Options().SetDialogKind(tracing::dkDetailed);
             Options().SetMailMode(tracing::mmSmtpClient);
             Options().SetMailSenderAddress("");
             Options().SetDialogFlags(0);
             Options().SetSendFlags(tracing::send_flags::kScreenshot);
             Options().SetLogFlags(Options().LogFlags() | tracing::log_flags::kAskReproduceText);
             Options().SetKeepLogFile(true);
             RaiseAndManage();
             // The changes were the working options' of that exception: the module's own stay as they were.
             Say("module sender '" + Options().MailSenderAddress() + "'");
             tracing::SetGuiServices({});
             return 0;
         }},
        {"notify_stops", [] {
             tracing::SetReportServices(std::make_unique<RecordingServices>());
             tracing::GlobalEventHandlers().OnExceptionNotify = [](tracing::TTelvanExceptionRecord&, bool& go) {
                 Say("handler thread " + std::to_string(Tid()));
                 go = false;
             };
             Say("raising thread " + std::to_string(Tid()));
             RaiseAndManage();
             Say("builder thread " + std::to_string(gBuilderThread.load()));
             return 0;
         }},
        {"handler_raises", [] {
             tracing::TTelvanLogEvents component;
             component.OnExceptionNotify = [](tracing::TTelvanExceptionRecord&, bool&) {
                 Say("component handler");
                 throw std::runtime_error("handler failure");
             };
             tracing::RegisterEventComponent(&component);
             tracing::GlobalEventHandlers().OnExceptionNotify = [](tracing::TTelvanExceptionRecord&, bool&) {
                 Say("global handler");
                 // From the raising thread a call in the raising thread runs at once.
                 bool ran = false;
                 tracing::CallInRaisingThread([&] { ran = true; });
                 Say(std::string("nested call ") + (ran ? "ran" : "did not run"));
             };
             RaiseAndManage();
             tracing::UnregisterEventComponent(&component);
             return 0;
         }},
        {"threads10", [] {
             std::vector<std::thread> threads;
             for (int i = 0; i < 10; ++i) threads.emplace_back(Parked, "probe-worker-" + std::to_string(i));
             if (!WaitParked(10)) {
                 Say("the workers did not park");
                 std::_Exit(2);  // the joinable workers may not be left to the vector's end
             }
             ConvertLevel1(1);
             return 0;
         }},
        // A thread waits in std::thread::join (a library procedure known by its symbol only, which
        // calls pthread_join and is entered through a direct call) while the main thread raises.
        {"thread_joins", [] {
             std::thread worker(Parked, "probe-worker");
             if (!WaitParked(1)) {
                 Say("the worker did not park");
                 std::_Exit(2);
             }
             std::atomic<pid_t> joinerTid{0};
             std::thread joiner([&] {
                 pthread_setname_np(pthread_self(), "probe-joiner");
                 joinerTid = Tid();
                 worker.join();
                 Say("joined");  // not a tail call: the lambda's frame stays below the join
             });
             // Sleeping once it runs: nothing else on its way to the join waits.
             const auto end = std::chrono::steady_clock::now() + 10s;
             while (joinerTid == 0 || ThreadState(joinerTid) != 'S') {
                 if (std::chrono::steady_clock::now() > end) {
                     Say("the joiner did not wait");
                     std::_Exit(2);
                 }
                 std::this_thread::yield();
             }
             ConvertLevel1(1);
             return 0;
         }},
        {"internal_error", [] {
             tracing::SetReportServices(std::make_unique<FailingServices>());
             RaiseAndManage();
             return 0;
         }},
        {"internal_error_question", [] {
             // The question's box answers KV_PROBE_ANSWER (6 Yes, 7 No); the mailer succeeds when
             // KV_PROBE_MAIL is "ok".
             const char* answer = std::getenv("KV_PROBE_ANSWER");
             const char* mail = std::getenv("KV_PROBE_MAIL");
             tracing::TGuiServices gui;
             gui.MessageBox = [answer](const std::string& title, const std::string& text, unsigned flags) {
                 char hex[16];
                 std::snprintf(hex, sizeof hex, "%X", flags);
                 // Line breaks written as \r and \n, so that one box is one line.
                 std::string shown;
                 for (char c : text) shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
                 Say("box " + title + "|" + shown + "|" + hex);
                 return answer ? std::atoi(answer) : 0;
             };
             tracing::SetGuiServices(gui);
             tracing::SetInternalErrorMailer(
                 [mail](const std::string& to, const std::string& subject, const std::string& file) {
                     Say("mail " + to + "|" + subject + "|" + file);
                     return mail != nullptr && std::string(mail) == "ok";
                 });
             tracing::SetReportServices(std::make_unique<FailingServices>());
             RaiseAndManage();
             tracing::SetInternalErrorMailer({});
             tracing::SetGuiServices({});
             return 0;
         }},
        {"warning", [] {
             tracing::ReportLibraryWarning(tracing::eeLogError, "The log \"x\" is locked");
             return 0;
         }},
        {"clipboard", [] {
             std::vector<std::string> copied;
             tracing::TGuiServices gui;
             gui.SetClipboardText = [&](const std::string& text) {
                 copied.push_back(text);
                 return true;
             };
             tracing::SetGuiServices(gui);
             tracing::CopyTextToClipboard("");
             tracing::CopyTextToClipboard("report text");
             for (const std::string& t : copied) Say("clipboard " + t);
             Say("copies " + std::to_string(copied.size()));
             tracing::SetGuiServices({});
             return 0;
         }},
        {"inactive_after_done", [] {
             tracing::LibraryDone();
             Say(std::string("active ") + (tracing::LibraryActive() ? "yes" : "no"));
             ConvertLevel1(1);
             return 0;
         }},
        {"crash_loop", [] {
             Options().SetCrashLoopAction(1);
             Options().SetCrashLoopCount(3);
             Options().SetCrashLoopMinutes(1);
             for (int i = 0; i < 5; ++i) {
                 Say("round " + std::to_string(i));
                 RaiseAndManage();
             }
             return 0;
         }},
        {"hang", [] {
             Options().SetFreezeSeconds(1);
             tracing::TGuiServices gui;
             gui.Heartbeat = &Heartbeat;
             tracing::SetGuiServices(gui);
             Options().SetFreezeDetection(true);
             Say(std::string("watchdog ") + (tracing::FreezeWatchdogRunning() ? "running" : "off"));
             Say("pid " + std::to_string(getpid()));
             EventLoop(2800ms, 300ms, 2000ms);
             Options().SetFreezeDetection(false);
             Say("done");
             return 0;
         }},
        {"stall", [] {
             Options().SetFreezeSeconds(1);
             tracing::TGuiServices gui;
             gui.Heartbeat = &Heartbeat;
             tracing::SetGuiServices(gui);
             Options().SetFreezeDetection(true);
             EventLoop(1200ms, 300ms, 400ms);
             Options().SetFreezeDetection(false);
             Say("done");
             return 0;
         }},
        {"slow_processing", [] {
             // The main thread, which serves the heartbeats, reports an exception of its own whose
             // processing outlasts the one-second hang limit; then it serves heartbeats again.
             Options().SetFreezeSeconds(1);
             tracing::TGuiServices gui;
             gui.Heartbeat = &Heartbeat;
             tracing::SetGuiServices(gui);
             tracing::SetReportServices(std::make_unique<SlowLogServices>());
             Options().SetFreezeDetection(true);
             EventLoop(300ms, 300ms, 0ms);
             RaiseAndManage();
             EventLoop(1500ms, 1500ms, 0ms);
             Options().SetFreezeDetection(false);
             Say("done");
             return 0;
         }},
        {"watchdog_switch", [] {
             tracing::TGuiServices gui;
             gui.Heartbeat = &Heartbeat;
             tracing::SetGuiServices(gui);
             const int before = TaskCount();
             Options().SetFreezeDetection(true);
             const int on = TaskCount();
             Options().SetFreezeDetection(false);
             const int off = TaskCount();
             Say("threads " + std::to_string(before) + " " + std::to_string(on) + " " + std::to_string(off));
             return 0;
         }},
        {"leak_report", [] {
             // After the shut-down, as the leak tracker calls the routines in its slots.
             tracing::LibraryDone();
             tracing::InstallLeakReportCallbacks();
             const tracing::TLeakHandlers leaks = tracing::LeakHandlers();
             leaks.leaksBegin();
             leaks.leaksEnd();  // nothing added: nothing reported
             Say("empty shown");
             leaks.leaksBegin();
             void* stack[16];
             const int depth = LeakSite(stack, 16);
             // The tracker hands over call addresses: one inside each call names its line.
             tracing::TLeakInfo known;
             known.typeName = "TWidget";
             known.size = 48;
             known.count = 2;
             for (int i = 0; i < depth && i < tracing::kLeakStackDepth; ++i)
                 known.stack[i] = reinterpret_cast<std::uintptr_t>(stack[i]) - 1;
             leaks.oneLeak(known);
             tracing::TLeakInfo unknown;
             unknown.typeName = "Unknown";
             unknown.size = 1000;
             unknown.count = 1;
             unknown.stack[0] = 0x1234;
             leaks.oneLeak(unknown);  // nothing known: dropped
             leaks.leaksEnd();
             Say(std::string("active ") + (tracing::LibraryActive() ? "yes" : "no"));
             tracing::LibraryInit();  // for the probe's own LibraryDone
             return 0;
         }},
        {"second_module", [] {
#if KV_SECOND_MODULE
             tracing::GlobalEventHandlers().OnExceptionNotify = [](tracing::TTelvanExceptionRecord&, bool&) {
                 Say("host handler");
             };
             try {
                 SecondModuleRaise(1);
             } catch (const std::exception& e) {
                 Say(std::string("result ") +
                     (tracing::ExceptionManager(&e, &typeid(e), nullptr, 0, nullptr) ? "true" : "false"));
             }
#endif
             return 0;
         }},
        {"unit_init_throws", [] {
             tracing::ProgramUnits().Add({"Broken", [] { ConvertLevel1(1); }, [] { Say("broken done"); }});
             tracing::ProgramUnits().Add({"After", [] { Say("after init"); }, [] {}});
             const bool ok = tracing::ProgramUnits().Initialize();
             Say(std::string("units ") + (ok ? "ok" : "failed"));
             return ok ? 0 : 1;
         }},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const auto scenarios = Scenarios();
    const auto found = scenarios.find(argv[1]);
    if (found == scenarios.end()) return 2;
    if (!tracing::LibraryInit()) {
        Say("library inactive");
    } else {
        Options().SetCrashLoopAction(0);
        Options().SetKeepLogFile(false);
        if (const char* dir = std::getenv("KV_PROBE_LOG_DIR")) {
            Options().SetLogLocation(dir);
            Options().SetKeepLogFile(true);
        }
        tracing::SetWatchdogTiming({50ms, 100ms, 50ms});
        char base[32];
        std::snprintf(base, sizeof base, "%lx", reinterpret_cast<unsigned long>(tracing::MainModuleHandle()));
        Say(std::string("base ") + base);
    }
    const int result = found->second();
    {
        std::lock_guard<std::mutex> lock(gParkLock);
        gRelease = true;
        gPark.notify_all();
    }
    tracing::LibraryDone();
    return result;
}
