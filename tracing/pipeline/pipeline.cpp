// The exception processing (see pipeline.h): the gate, the worker thread and
// the waiting loop, and the processing steps with their progress codes.
//
// Other threads' stacks are copied while the thread is stopped and named
// after it runs again: naming allocates, and a thread stopped inside the
// allocator would otherwise hold its lock for as long as the report takes.
#include "tracing/pipeline/pipeline.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "platform/base/date_time.h"
#include "tracing/debuginfo/line_table.h"
#include "tracing/exceptions/raise_hooks.h"
#include "tracing/leaks/leak_tracker.h"
#include "tracing/modules/module_info.h"
#include "tracing/modules/rtti.h"
#include "tracing/util/variables.h"
#include "tracing/pipeline/events.h"
#include "tracing/pipeline/library_exceptions.h"
#include "tracing/pipeline/processing_state.h"
#include "tracing/pipeline/services.h"
#include "tracing/pipeline/warnings.h"
#include "tracing/stacks/call_sites.h"
#include "tracing/stacks/context_walk.h"
#include "tracing/stacks/stack_walk.h"
#include "tracing/pipeline/leak_report.h"
#include "tracing/threads/thread_hooks.h"
#include "tracing/threads/thread_registry.h"
#include "tracing/threads/thread_suspend.h"
#include "tracing/util/codecs.h"
#include "tracing/util/files.h"
#include "tracing/util/memory.h"
#include "tracing/util/process_helpers.h"
#include "tracing/util/text_helpers.h"

namespace tracing {

namespace {

std::atomic<int> gProgressCode{0};
// How deep the GUI thread is in DispatchException (a nested dispatch on it counts twice).
std::atomic<int> gGuiThreadInside{0};

// Marks the GUI thread's stay in DispatchException; other threads leave the mark alone.
class TGuiThreadInsideScope {
public:
    explicit TGuiThreadInsideScope(bool guiThread) : counted_(guiThread) {
        if (counted_) gGuiThreadInside.fetch_add(1);
    }
    ~TGuiThreadInsideScope() {
        if (counted_) gGuiThreadInside.fetch_sub(1);
    }
    TGuiThreadInsideScope(const TGuiThreadInsideScope&) = delete;
    TGuiThreadInsideScope& operator=(const TGuiThreadInsideScope&) = delete;

private:
    bool counted_;
};

constexpr const char* kSafecallPrefix = "[SafeCall Exception]: ";
// How long a thread may take to stop for its stack to be copied.
constexpr auto kSuspendTimeout = std::chrono::milliseconds(250);

pid_t CurrentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// Days since 30 December 1899, local time.
double NowDays() { return plat::LocalDaysOfUnixTime(std::time(nullptr)); }

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The what() text when the thrown type derives from std::exception.
std::string MessageOf(const void* object, const std::type_info* type) {
    if (object == nullptr || type == nullptr || !IsValidClass(type)) return "";
    void* adjusted = const_cast<void*>(object);
    if (!typeid(std::exception).__do_catch(type, &adjusted, 1)) return "";
    return static_cast<const std::exception*>(adjusted)->what();
}

bool IsClass(const std::type_info* type, const char* name) {
    return type != nullptr && IsValidClass(type) && TypeInheritsFromClassName(type, name);
}

void AddEntry(TTelvanStackList& list, std::uintptr_t address, pid_t tid, bool live, bool exceptionEntry,
              const std::string& threadName) {
    if (list.Count() >= kMaxStackLines) return;
    auto entry = std::make_unique<TTelvanStackEntry>();
    FillCallStackEntry(reinterpret_cast<const void*>(address), tid, *entry, live, exceptionEntry);
    if (entry->Address == 0) entry->Address = address;
    entry->ThreadName = threadName;
    list.Add(std::move(entry));
}

void AppendStack(TTelvanStackList& to, const TTelvanStackList& from, const std::string& threadName) {
    for (int i = 0; i < from.Count() && to.Count() < kMaxStackLines; ++i) {
        auto copy = std::make_unique<TTelvanStackEntry>(*from.GetEntry(i));
        if (copy->ThreadName.empty()) copy->ThreadName = threadName;
        to.Add(std::move(copy));
    }
}

// Walks a stack copy (or a live stack) with the debug information.
// start is the exception's line, or with startIsException false where a stopped thread stood.
void WalkInto(TTelvanStackList& list, const void* start, const void* position, const void* end, pid_t tid,
              bool live, const std::string& threadName, bool startIsException = true) {
    if (position == nullptr || end == nullptr || position >= end) {
        if (start != nullptr)
            AddEntry(list, reinterpret_cast<std::uintptr_t>(start), tid, live, startIsException, threadName);
        return;
    }
    TStackWalk walk;
    walk.list = &list;
    walk.startAddress = start;
    walk.startIsException = startIsException;
    walk.stackPosition = position;
    walk.stackEnd = end;
    walk.threadId = tid;
    walk.liveStack = live;
    walk.fill = &FillCallStackEntry;
    const int first = list.Count();
    WalkStackRaw(walk);
    for (int i = first; i < list.Count(); ++i) list.GetEntry(i)->ThreadName = threadName;
}

// The stack bytes of a stopped thread, copied into memory taken beforehand.
struct TStackCopy {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kMaxScannedStack);
    std::size_t size = 0;
    TThreadContext context;
};

// With a frame walk the stopped thread also walks its own frames (into copy.context.frames).
bool StopAndCopy(pid_t tid, const void* stackTop, TStackCopy& copy, TContextFrameWalk walkFrames = nullptr) {
    if (!SuspendThread(tid, kSuspendTimeout, copy.context, walkFrames)) return false;
    const std::uintptr_t sp = copy.context.StackPointer();
    // A thread the registry does not know: its stack ends where the mapping
    // holding its stack pointer ends.
    if (stackTop == nullptr && sp != 0) stackTop = MappingEndOf(sp);
    const auto top = reinterpret_cast<std::uintptr_t>(stackTop);
    if (sp != 0 && top > sp) {
        const std::size_t want = std::min<std::size_t>(top - sp, copy.bytes.size());
        copy.size = ReadMemoryPrefix(reinterpret_cast<const void*>(sp), copy.bytes.data(), want);
    }
    ResumeThread(tid);
    return true;
}

}  // namespace

// ---------------------------------------------------------------- state


std::recursive_mutex& DispatchLock() {
    static std::recursive_mutex lock;
    return lock;
}

int ProgressCode() { return gProgressCode.load(); }
bool GuiThreadInsideDispatch() { return gGuiThreadInside.load() > 0; }
void SetProgressCode(int code) { gProgressCode.store(code); }


int ProcessedExceptionCount() { return ProcessingState().exceptionCount; }

void ResetProcessingState() {
    TProcessingState& state = ProcessingState();
    state.crashTimes.clear();
    state.exceptionCount = 0;
    state.callStack.reset();
}

std::string ThreadNameText(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

std::string ThreadStateText(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(in, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return "ended";
    switch (line[close + 2]) {
        case 'R': return "running";
        case 'S': return "sleeping";
        case 'D': return "waiting";
        case 'T':
        case 't': return "stopped";
        case 'Z': return "ended";
        default: return std::string(1, line[close + 2]);
    }
}

TOutputKind ChooseOutputKind(int outputSelector) {
    const TOutputKind dialogOrConsole = ProgramKind() == TProgramKind::Gui ? kOutputDialog : kOutputConsole;
    switch (outputSelector) {
        case kSelectAutomatic: return ReportServices().IsWebProgram() ? kOutputWebPage : dialogOrConsole;
        case kSelectDialogOrConsole: return dialogOrConsole;
        case kSelectWebPage: return kOutputWebPage;
        default: return kOutputDialog;
    }
}

int FindExceptionFilter(const TTelvanModuleOptions& options, const std::type_info* type, bool handled) {
    const TTelvanExceptionsFilters& filters = options.ExceptionFilters();
    for (int i = 0; i < filters.Count(); ++i) {
        const TTelvanExceptionFilter& filter = filters.Item(i);
        if (!filter.Active) continue;
        if (filter.ExceptionScope == filter_scope::kHandledOnly && !handled) continue;
        if (filter.ExceptionScope == filter_scope::kUnhandledOnly && handled) continue;
        if (type != nullptr && IsValidClass(type) && TypeInheritsFromClassName(type, filter.ExceptionClassName))
            return i;
    }
    return -1;
}

std::string BugIdentifierText(const std::string& application, const std::string& exceptionModule,
                              const std::string& exceptionType, const TTelvanStackList& stack) {
    std::string text = application + exceptionModule + exceptionType;
    if (stack.Count() == 0) return text;
    const pid_t first = stack.GetEntry(0)->ThreadId;
    for (int i = 0; i < stack.Count(); ++i) {
        const TTelvanStackEntry* e = stack.GetEntry(i);
        if (e->Level != 4 || e->ThreadId != first) continue;
        text += e->UnitName + e->ClassName + e->ProcName + std::to_string(e->Line);
    }
    return text;
}

std::string BugIdentifier(const std::string& text) { return HexText(Crc16OfText(text), 4); }

// ---------------------------------------------------------------- processing

namespace {

struct TProcessRequest {
    TDispatchRequest request;
    bool handled = false;
    const void* stackTop = nullptr;
    const void* stackPointer = nullptr;
    pid_t threadId = 0;
    pid_t callingThreadId = 0;  // the thread that dispatched
    TFocusedControl focused;
};

// One processing: the dispatch's request, the process-wide state it fills
// (what outlives the run or what the events and exported functions read), and
// everything its stages decide on the way.
struct TProcessingRun {
    TProcessingRun(const TProcessRequest& job, TProcessingState& state)
        : job(job), request(job.request), state(state) {}
    const TProcessRequest& job;
    const TDispatchRequest& request;
    TProcessingState& state;
    TThreadRecord* raisingRecord = nullptr;  // set when the raising thread runs the processing itself
    double exceptionTime = 0;                // local, days since 30 December 1899
    std::unique_ptr<TTelvanThreadsList> registryCopy;
    std::vector<pid_t> suspended;  // the threads stopped for the locked stage
    std::uint8_t handlerChoice = filter_handler::kProcess;
    std::uint8_t afterAction = end_action::kNothing;
    TVnDialogKind dialogKind = dkNone;
    bool kindFromFilter = false;
    std::string typeName;
    std::string bugIdentifier;
    TReportContext context;
    TTelvanProcessesList processes;  // read once for the report and the dialog
    bool duplicate = false;      // the log already holds this report
    bool continueFlag = true;    // an ExceptionNotify handler that clears it ends the processing
    bool dialogStage = false;    // the dialog (or console, or web page) output is to run
    bool askReproduce = false;
    bool lockedStage = false;  // other threads stay suspended until the stage ends
    bool result = false;
};

// False when no delivery is configured, the report is a known duplicate, or a
// dialog kind is set and its send box was left unchecked.
bool MustSendReport(const TProcessingRun& run) {
    const TTelvanModuleOptions* options = run.state.working.get();
    if (options == nullptr) return false;
    if (options->MailMode() == mmNone && options->WebMode() == wmNone) return false;
    if (run.duplicate) return false;
    if (run.dialogKind != dkNone && !run.state.outcome.SendReport) return false;
    return true;
}

void PublishEnvironment(const TProcessRequest& job, const std::string& reportText) {
    const TTelvanModuleInfo* mainInfo = GetModuleInfo(MainModuleHandle());
    const TTelvanModuleInfo* exceptInfo = GetModuleInfoOfAddress(job.request.address);
    PublishVariable("_MainModuleName", BaseName(GetProgramFileName()));
    PublishVariable("_MainModuleDesc", mainInfo ? mainInfo->Description : "");
    PublishVariable("_MainModuleVer", mainInfo ? mainInfo->Version : "");
    PublishVariable("_ExceptModuleName", exceptInfo ? BaseName(exceptInfo->FileName) : "");
    PublishVariable("_ExceptModuleDesc", exceptInfo ? exceptInfo->Description : "");
    PublishVariable("_ExceptModuleVer", exceptInfo ? exceptInfo->Version : "");
    PublishVariable("_ExceptMsg", MessageOf(job.request.object, job.request.type));
    PublishVariable("_BugReport", reportText);
    PublishVariable("_LineBreak", "\r\n");
}

// The options in force: the module holding the address, else the Module
// argument, else the fallback (the main program, or the library's own module).
void ChooseOptions(TProcessingState& state, const TProcessRequest& job) {
    SetProgressCode(progress_code::kOptionsOfAddress);
    auto usable = [](TTelvanModuleInfo* info) {
        return info != nullptr && info->Options != nullptr && (info->DebugData || info->DebugIndex || info->AltDebugSource);
    };
    TTelvanModuleInfo* info = GetModuleInfoOfAddress(job.request.address);
    SetProgressCode(progress_code::kOptionsOfModuleArgument);
    if (!usable(info) && job.request.module != nullptr) info = GetModuleInfo(job.request.module);
    SetProgressCode(progress_code::kOptionsFallback);
    TTelvanModuleInfo* fallback = GetModuleInfo(MainModuleHandle());
    if (!usable(info)) info = fallback;
    const TTelvanModuleOptions* source = nullptr;
    if (info != nullptr && info->Options) source = info->Options.get();
    if (source != nullptr && fallback != nullptr && fallback->Options && fallback != info &&
        (source->BehaviourFlags() & behaviour_flags::kMainModuleOptions) && usable(fallback))
        info = fallback, source = fallback->Options.get();
    if (source == nullptr) source = TTelvanModuleOptionsEx::CurrentOptions();
    state.working = std::make_unique<TTelvanModuleOptionsEx>();
    if (source != nullptr) state.working->Assign(source);
    if (info != nullptr) {
        state.working->SetOwnerModuleName(info->FileName);
        state.working->SetOwnerModuleHandle(info->Handle);
    }
    state.working->SetReproduceText("");
    // The leak tracker's findings take their messages from these options.
    SetLeakFindingMessages(state.working->GetCustomText(ctMemoryOverrunLeak),
                           state.working->GetCustomText(ctMultiFreeLeak));
}

// The raising thread's lines, from the stack already collected, the
// raise-time frames, or a raw walk of its stack.
void CollectRaisingStack(TProcessingState& state, const TProcessRequest& job, const std::string& threadName) {
    auto list = std::make_unique<TTelvanStackList>();
    const TDispatchRequest& request = job.request;
    const auto address = reinterpret_cast<std::uintptr_t>(request.address);
    // The record holds the exception's line: the raising call for a throw or an abort.
    const auto exceptionLine = reinterpret_cast<std::uintptr_t>(state.record.ExceptionAddress);
    if (request.preparedStack != nullptr) {
        AppendStack(*list, *request.preparedStack, threadName);
    } else if (request.stack != nullptr && request.stackCount > 0) {
        // The unwinder's frames from the raise: the frames before the raising
        // one are the throw's own (the run time, a fault handler).
        int from = 0;
        for (int i = 0; i < request.stackCount; ++i) {
            if (reinterpret_cast<std::uintptr_t>(request.stack[i]) == address) {
                from = i + 1;
                break;
            }
        }
        // A fault at address zero (a call through a null pointer) has its line there too.
        const bool faultAtZero =
            address == 0 && request.context != nullptr && request.context[REG_RIP] == 0;
        if (address != 0 || faultAtZero) AddEntry(*list, exceptionLine, job.threadId, true, true, threadName);
        for (int i = from; i < request.stackCount; ++i)
            AddEntry(*list, CallOfReturnAddress(reinterpret_cast<std::uintptr_t>(request.stack[i])), job.threadId,
                     true, false, threadName);
    } else {
        WalkInto(*list, exceptionLine ? reinterpret_cast<const void*>(exceptionLine) : nullptr, job.stackPointer,
                 job.stackTop, job.threadId, true, threadName);
    }
    state.callStack = std::move(list);
}

bool ReportedThread(const TTelvanThreadEntry& entry, const TTelvanModuleOptions& options) {
    const bool runtime = entry.ThreadId == MainThreadId() || entry.ThreadObject != nullptr;
    const std::uint8_t flags = options.StackFlags();
    return runtime ? (flags & stack_flags::kRuntimeThreads) != 0 : (flags & stack_flags::kSystemThreads) != 0;
}

bool SuspendedThread(const TTelvanThreadEntry& entry, const TTelvanModuleOptions& options) {
    const std::uint16_t behaviour = options.BehaviourFlags();
    const bool main = entry.ThreadId == MainThreadId();
    const bool runtime = main || entry.ThreadObject != nullptr;
    if (!runtime) return (behaviour & behaviour_flags::kSuspendSystemThreads) != 0;
    return (behaviour & behaviour_flags::kSuspendRuntimeThreads) != 0 &&
           ((behaviour & behaviour_flags::kKeepMainThreadRunning) == 0 || !main);
}

std::string ThreadLabel(pid_t tid) { return ThreadNameText(tid) + ", " + ThreadStateText(tid); }

// Stops another thread, copies its stack and appends its block: where it stood, then the scan of the copy.
// The thread that dispatched the report for another one (the hang watchdog, for the hung GUI thread) waits
// for this worker in the dispatch, where its unwinder can meet no lock of its own: it also walks its own
// frames as it is stopped, and each of them is a line of its block, which the scan alone may miss or hide.
// Any other thread could be stopped holding the unwinder's lock, and is only scanned. False when the
// thread could not be stopped or gave no position.
bool AppendStoppedThread(TProcessingState& state, const TProcessRequest& job, pid_t tid, const void* stackTop,
                         const std::string& label) {
    const bool dispatching = tid == job.callingThreadId;
    TStackCopy stack;
    if (!StopAndCopy(tid, stackTop, stack, dispatching ? &WalkFromSignalContext : nullptr)) return false;
    const std::uintptr_t ip = stack.context.InstructionPointer();
    if (ip == 0 || stack.context.StackPointer() == 0) return false;
    const int first = state.callStack->Count();
    // Where the thread stood is its first line, not an exception line.
    WalkInto(*state.callStack, reinterpret_cast<const void*>(ip), stack.bytes.data(),
             stack.bytes.data() + stack.size, tid, true, label, false);
    if (stack.context.frameCount > 0) {
        KeepFrames(*state.callStack, first, stack.context.frames, stack.context.frameCount, tid, true,
                   &FillCallStackEntry);
        for (int i = first; i < state.callStack->Count(); ++i) state.callStack->GetEntry(i)->ThreadName = label;
    }
    return true;
}

void CollectOtherThreads(TProcessingRun& run) {
    if (!run.registryCopy) return;
    TProcessingState& state = run.state;
    const TProcessRequest& job = run.job;
    TTelvanThreadsList& copy = *run.registryCopy;
    for (int i = 0; i < copy.Count(); ++i) {
        TTelvanThreadEntry* entry = copy.GetEntry(i);
        if (entry == nullptr || entry->ThreadId == 0 || entry->ThreadId == job.threadId) continue;
        // The library's own threads are listed too; only the worker processing
        // this exception is not (it did not exist at the raise).
        if (entry->ThreadId == CurrentThreadId() || !IsThreadAlive(entry->ThreadId) ||
            !ReportedThread(*entry, *state.working))
            continue;
        if (!AppendStoppedThread(state, job, entry->ThreadId, entry->StackTop, ThreadLabel(entry->ThreadId)))
            continue;
        if (entry->CallerStack && entry->CallerStackSize > 0)
            WalkInto(*state.callStack, nullptr, entry->CallerStack.get(),
                     entry->CallerStack.get() + entry->CallerStackSize, entry->CallerThreadId, false,
                     ThreadNameText(entry->CallerThreadId));
    }
    // The threads the program did not create through the hooks (a toolkit's
    // event and bus threads, threads of libraries): no creator, no object,
    // reported as system threads are.
    const std::uint8_t flags = state.working->StackFlags();
    for (const pid_t tid : UnregisteredThreadIds(copy)) {
        // The library's own threads that were there are listed too (the hang
        // watchdog); the worker processing this exception is not.
        if (tid == job.threadId || tid == CurrentThreadId()) continue;
        const bool runtime = tid == MainThreadId();
        if (!(flags & (runtime ? stack_flags::kRuntimeThreads : stack_flags::kSystemThreads))) continue;
        AppendStoppedThread(state, job, tid, nullptr, ThreadLabel(tid));
    }
}

void SuspendForLockedStage(TProcessingRun& run) {
    if (!run.registryCopy) return;
    const TProcessRequest& job = run.job;
    for (int i = 0; i < run.registryCopy->Count(); ++i) {
        TTelvanThreadEntry* entry = run.registryCopy->GetEntry(i);
        if (entry == nullptr || entry->ThreadId == 0 || entry->ThreadId == job.threadId ||
            entry->ThreadId == job.callingThreadId)
            continue;
        if (!SuspendedThread(*entry, *run.state.working)) continue;
        TThreadContext context;
        if (SuspendThread(entry->ThreadId, kSuspendTimeout, context)) run.suspended.push_back(entry->ThreadId);
    }
}

void ResumeSuspended(TProcessingRun& run) {
    for (pid_t tid : run.suspended) ResumeThread(tid);
    run.suspended.clear();
}

// The message of the web error page: the custom error text, else the exception's message.
std::string PageMessage(const TReportContext& context) {
    const std::string message = CurrentErrorMessage();
    return message.empty() ? context.ExceptionMessage : message;
}

// What a dialog returned: its outcome, the report text with the typed address,
// and its changes of the working options.
void ApplyDialogResult(TProcessingState& state, TDialogResult result) {
    state.outcome = result.Outcome;
    state.SetReportText(std::move(result.ReportText));
    ApplyDialogChanges(result, *state.working);
}

void ShowDialogStage(TProcessingRun& run) {
    TProcessingState& state = run.state;
    const TReportContext& context = run.context;
    const TOutputKind kind = ChooseOutputKind(run.request.outputSelector);
    TDialogOutcome& outcome = state.outcome;
    if (kind == kOutputDialog) {
        bool beep = true;
        outcome.RequestedKind = run.dialogKind;
        try {
            while (outcome.RequestedKind != dkNone) {
                const TVnDialogKind before = outcome.RequestedKind;
                std::optional<TDialogResult> shown = ReportServices().ShowExceptionDialog(context, beep);
                if (!shown) throw plat::Exception("The dialog cannot be shown");
                ApplyDialogResult(state, std::move(*shown));
                beep = false;
                if (outcome.RequestedKind != dkNone) outcome.DialogShownOnce = true;
                if (outcome.RequestedKind == before && !outcome.DialogShownOnce) break;
            }
        } catch (...) {
            run.dialogStage = false;
            outcome.DialogFailed = true;
            outcome.RequestedKind = dkNone;
            ReportLibraryFailure(eeShowError, "GUI", std::current_exception());
        }
    } else if (kind == kOutputConsole) {
        const std::string text = state.working->GetCustomText(ctErrorMessage) + "\n\n" + state.reportText + "\n";
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            run.dialogStage = false;
            ReportLibraryFailure(eeShowError, "Console", nullptr);
        }
    } else if (!ReportServices().SendWebErrorPage(context, PageMessage(context))) {
        // The services reported why; the processing goes on as after a failed dialog.
        run.dialogStage = false;
    }
}

void RunCrashLoopCheck(const TProcessingState& state) {
    const TTelvanModuleOptions& options = *state.working;
    if (options.CrashLoopAction() == end_action::kNothing || options.CrashLoopCount() <= 0) return;
    if (static_cast<int>(state.crashTimes.size()) != options.CrashLoopCount()) return;
    if (state.crashTimes.back() - state.crashTimes.front() <= options.CrashLoopMinutes() / 1440.0)
        RequestTermination(options.CrashLoopAction());
}

// ---------------------------------------------------------------- the stages

// Resumes the threads the locked stage suspended (once).
void LeaveLockedStage(TProcessingRun& run) {
    if (!run.lockedStage) return;
    ResumeSuspended(run);
    run.lockedStage = false;
}

// Undoes what a processing set up, on every way out of it: its returns, its
// end and a failure alike.
class TProcessingCleanup {
public:
    explicit TProcessingCleanup(TProcessingRun& run) : run_(run) {}
    ~TProcessingCleanup() {
        LeaveLockedStage(run_);
        run_.state.current = nullptr;
        run_.registryCopy.reset();
        if (run_.raisingRecord != nullptr) run_.raisingRecord->processingHere = 0;
    }
    TProcessingCleanup(const TProcessingCleanup&) = delete;
    TProcessingCleanup& operator=(const TProcessingCleanup&) = delete;

private:
    TProcessingRun& run_;
};

// The exception record, the time and the copy of the thread registry.
void BeginRecord(TProcessingRun& run) {
    SetProgressCode(progress_code::kStart);
    TProcessingState& state = run.state;
    const TDispatchRequest& request = run.request;
    run.exceptionTime = NowDays();
    state.type = request.type;
    if (run.job.callingThreadId == CurrentThreadId()) run.raisingRecord = &CurrentThreadRecord();
    if (run.raisingRecord != nullptr) run.raisingRecord->processingHere = 1;
    if (auto registry = ThreadRegistry()) run.registryCopy = std::make_unique<TTelvanThreadsList>(*registry);
    state.record = TTelvanExceptionRecord{};
    state.record.ExceptionObject = request.object;
    state.record.ExceptionType = request.type;
    // A throw or a program's abort is reported at its call, the line the stack and the listing show.
    state.record.ExceptionAddress =
        request.address != nullptr && request.addressAfterCall
            ? reinterpret_cast<const void*>(CallOfReturnAddress(reinterpret_cast<std::uintptr_t>(request.address)))
            : request.address;
    state.record.ExceptionThreadId = static_cast<std::uint64_t>(run.job.threadId);
    state.record.Context = request.context;
    state.record.StackWords = request.context != nullptr ? request.stackWords : nullptr;
}

TVnDialogKind DialogKindOfFilter(std::uint8_t dialogChoice, const TTelvanModuleOptions& options) {
    switch (dialogChoice) {
        case filter_dialog::kNone: return dkNone;
        case filter_dialog::kOptionsKind: return options.DialogKind();
        case filter_dialog::kMessageBox: return dkMessageBox;
        case filter_dialog::kMsStyle: return dkMsStyle;
        default: return dkDetailed;
    }
}

// The options in force and the first matching exception filter. False when the
// filter's handler choice ends the processing here (run.result is then final).
bool ApplyOptionsAndFilters(TProcessingRun& run) {
    TProcessingState& state = run.state;
    ChooseOptions(state, run.job);
    state.record.ModuleOptions = state.working.get();

    SetProgressCode(progress_code::kFilters);
    AssignCustomErrorText("");
    PublishEnvironment(run.job, "");
    run.dialogKind = state.working->DialogKind();
    run.kindFromFilter = false;
    if (run.request.mode != kModeThreadWrapper && state.working->FiltersEnabled()) {
        const int index = FindExceptionFilter(*state.working, run.request.type, run.job.handled);
        SetProgressCode(progress_code::kFilterMatched);
        if (index >= 0) {
            const TTelvanExceptionFilter& filter = state.working->ExceptionFilters().Item(index);
            run.afterAction = filter.AfterAction;
            run.handlerChoice = filter.HandlerChoice;
            run.dialogKind = DialogKindOfFilter(filter.DialogChoice, *state.working);
            run.kindFromFilter = true;
            const std::string replacement = ExpandPercentNames(filter.ReplacementMessage);
            if (!replacement.empty()) AssignCustomErrorText(replacement);
        }
    }
    SetProgressCode(progress_code::kHandlerChoice);
    if (run.handlerChoice == filter_handler::kDrop || run.handlerChoice == filter_handler::kStandardHandling) {
        run.result = run.handlerChoice == filter_handler::kStandardHandling;
        SetProgressCode(progress_code::kFinish);
        return false;
    }
    return true;
}

// The raising thread's stack (and its creator's), the bug identifier, and the
// stacks of the other threads to report.
void CollectStacks(TProcessingRun& run) {
    SetProgressCode(progress_code::kStacks);
    TProcessingState& state = run.state;
    const TDispatchRequest& request = run.request;
    // The threads' stacks share most of their lines: each address is named once.
    const TLookupCacheScope lookups;
    CollectRaisingStack(state, run.job, ThreadLabel(run.job.threadId));
    const TTelvanModuleInfo* exceptInfo = GetModuleInfoOfAddress(request.address);
    run.typeName = request.type ? SafeClassNameOfType(request.type) : std::string();
    run.bugIdentifier = BugIdentifier(BugIdentifierText(BaseName(GetProgramFileName()),
                                                          exceptInfo ? BaseName(exceptInfo->FileName) : "",
                                                          run.typeName, *state.callStack));
    if (run.registryCopy) {
        const int own = run.registryCopy->IndexOfThreadId(run.job.threadId);
        TTelvanThreadEntry* entry = own >= 0 ? run.registryCopy->GetEntry(own) : nullptr;
        if (entry != nullptr && entry->CallerStack && entry->CallerStackSize > 0)
            WalkInto(*state.callStack, nullptr, entry->CallerStack.get(),
                     entry->CallerStack.get() + entry->CallerStackSize, entry->CallerThreadId, false,
                     ThreadNameText(entry->CallerThreadId));
    }
    if (!IsClass(request.type, "EMemoryLeak")) CollectOtherThreads(run);
}

// A thread wrapper's exception only keeps its stack: true when the processing ends here.
bool KeepsStackOnly(TProcessingRun& run) {
    SetProgressCode(progress_code::kThreadWrapperCheck);
    if (run.request.mode != kModeThreadWrapper) return false;
    SetProgressCode(progress_code::kAfterAction);
    if (run.state.working->BehaviourFlags() & behaviour_flags::kAllHandled) run.result = true;
    return true;
}

// Suspends the threads the options name until LeaveLockedStage.
void EnterLockedStage(TProcessingRun& run) {
    run.lockedStage = true;
    SuspendForLockedStage(run);
    SetProgressCode(progress_code::kLockedStage);
    run.continueFlag = true;
    if (run.state.working->LogFlags() & log_flags::kModulesAndProcesses) RefreshModulesList();
}

// The record's lists, the report context, the report text and the duplicate
// check; then the environment and the notify event, whose handler may stop the
// processing (continueFlag).
void BuildReport(TProcessingRun& run) {
    TProcessingState& state = run.state;
    const TDispatchRequest& request = run.request;
    SetProgressCode(progress_code::kRecordFilled);
    state.record.CallStack = state.callStack.get();
    state.record.ModulesList = ModulesList();
    state.record.SystemRecord = request.systemRecord;

    ++state.exceptionCount;
    TReportContext& context = run.context;
    context.Record = &state.record;
    context.Options = state.working.get();
    context.ExceptionClass = run.typeName;
    context.ExceptionMessage = MessageOf(request.object, request.type);
    context.BugIdentifier = run.bugIdentifier;
    context.Handled = run.job.handled;
    context.ExceptionTime = run.exceptionTime;
    context.ExceptionCount = state.exceptionCount;

    context.ReportText = &state.reportText;
    context.Outcome = &state.outcome;
    RefreshProcessesList(run.processes);
    context.Processes = &run.processes;

    SetProgressCode(progress_code::kBuildReport);
    std::string reportText;
    {
        // The assembler listing names the source line of each of its instructions, mostly in one unit of the
        // debug data: the piece that holds it is inflated once, not once an instruction.
        const TLookupCacheScope lookups;
        reportText = ReportServices().BuildBugReport(context);
    }
    SetProgressCode(progress_code::kReportStored);
    state.SetReportText(std::move(reportText));
    SetProgressCode(progress_code::kDuplicateCheck);
    state.current = &state.record;
    // Whether the report would be sent, as the filters left it: a send window shows the main window below.
    const bool mustSendBeforeCheck = MustSendReport(run);
    run.duplicate = ReportServices().CheckDuplicate(context, true);
    context.Duplicate = run.duplicate;
    SetProgressCode(progress_code::kClearWarning);
    ClearLibraryWarning();
    SetProgressCode(progress_code::kExceptionNotify);
    PublishEnvironment(run.job, state.reportText);
    const bool guiOutput = request.outputSelector == kSelectDialogOrConsole ||
                           (request.outputSelector == kSelectAutomatic && ProgramKind() == TProgramKind::Gui);
    const bool sendShowsWindow = state.working->SendFlags() & (send_flags::kSendDialog | send_flags::kScreenshot);
    if (guiOutput && (run.dialogKind != dkNone || (mustSendBeforeCheck && sendShowsWindow))) {
        if (GuiServices().RestoreMainWindow) CallInRaisingThread(GuiServices().RestoreMainWindow);
    }
    bool continueFlag = true;
    FireExceptionNotify(run.job.handled, continueFlag);
    run.continueFlag = continueFlag;
}

// The screenshot, the crash time, the program's custom data and the last message.
void AddProgramData(TProcessingRun& run) {
    TProcessingState& state = run.state;
    SetProgressCode(progress_code::kCustomData);
    ReportServices().CaptureScreenshot(run.context);
    if (state.working->CrashLoopAction() != end_action::kNothing) {
        state.crashTimes.push_back(run.exceptionTime);
        while (static_cast<int>(state.crashTimes.size()) > state.working->CrashLoopCount())
            state.crashTimes.pop_front();
    }
    std::vector<std::string> custom;
    FireCustomDataRequest(custom);
    if (!custom.empty() && state.working->ReportFields().test(report_fields::kCustomData)) {
        state.SetReportText(ReportServices().AddFieldsSection(
            run.context, state.reportText, state.working->GetCustomText(ctCustomInformationHeader), custom));
    }
    SetProgressCode(progress_code::kCountException);
    SetProgressCode(progress_code::kLastMessage);
    SetLastExceptionMessage(SingleLineText(run.context.ExceptionMessage));
}

// The dialog (or the console text, or the web page) between the action events
// before and after it, with the outcome preset from the options.
void RunDialogStage(TProcessingRun& run) {
    TProcessingState& state = run.state;
    SetProgressCode(progress_code::kDialogKind);
    run.askReproduce = false;
    if (!run.kindFromFilter) run.dialogKind = state.working->DialogKind();
    SetProgressCode(progress_code::kDialogPreset);
    TDialogOutcome& outcome = state.outcome;
    outcome.SendReport = state.working->MailMode() != mmNone || state.working->WebMode() != wmNone;
    outcome.AttachScreenshot = (state.working->SendFlags() & send_flags::kScreenshot) != 0;
    outcome.Cancelled = false;
    outcome.CopyToClipboard = false;
    outcome.DialogFailed = false;
    outcome.DialogShownOnce = false;
    if (run.dialogKind != dkNone) {
        run.dialogStage = true;
        ClearLibraryWarning();
        bool execute = true;
        FireActionNotify(naBeforeDialog, execute);
        if (!execute) run.dialogStage = false;
        SetProgressCode(progress_code::kDialog);
        if (run.dialogStage) {
            run.askReproduce = run.dialogKind == dkDetailed;
            ShowDialogStage(run);
        }
        SetProgressCode(progress_code::kAfterDialog);
        bool after = run.dialogStage;
        FireActionNotify(naAfterDialog, after);
    } else if (ChooseOutputKind(run.request.outputSelector) == kOutputWebPage) {
        // No dialog: a web program still answers with the error page.
        ReportServices().SendWebErrorPage(run.context, PageMessage(run.context));
    }
}

// The steps to reproduce, and the screenshot kept for a report that goes out.
void AddReproduceSteps(TProcessingRun& run) {
    TProcessingState& state = run.state;
    if (run.askReproduce) ApplyDialogChanges(ReportServices().AskReproduceSteps(run.context), *state.working);
    if (state.working->LogFlags() & log_flags::kAskReproduceText) {
        state.SetReportText(ReportServices().AddTextSection(
            run.context, state.reportText, state.working->GetCustomText(ctReproduceCaption),
            state.working->ReproduceText()));
    }
    if (MustSendReport(run)) ReportServices().SaveScreenshot(run.context);
    ReportServices().ReleaseScreenshot();
}

// A report the log could not take is said (its user may count on finding it there): in a box in a program
// with a GUI, else on the standard error. The warning of the log's failure names the log and the reason.
void TellLogFailure() {
    const TLibraryWarning warning = LastLibraryWarning();
    const std::string reason = warning.Code == eeLogError ? warning.Message : std::string("The report log cannot be written");
    if (GuiServices().MessageBox) {
        try {
            GuiServices().MessageBox("Error.", "The report was not kept in the report log.\r\n\r\n" + reason, 0x242010);
        } catch (...) {
        }
        return;
    }
    const std::string program = GetProgramFileName();
    std::fprintf(stderr, "%s: the report was not kept in the report log: %s\n",
                 program.substr(program.rfind('/') + 1).c_str(), reason.c_str());
}

// The report log (emptied first for a new program version) and the clipboard.
void SaveToLog(TProcessingRun& run) {
    TProcessingState& state = run.state;
    SetProgressCode(progress_code::kLog);
    if (state.working->LogFlags() & log_flags::kDeleteOnNewVersion) {
        const std::string logged = ReportServices().NewestLoggedVersion(run.context);
        const TTelvanModuleInfo* mainInfo = GetModuleInfo(MainModuleHandle());
        if (!logged.empty() && mainInfo != nullptr && logged != mainInfo->Version)
            ReportServices().DeleteLog(run.context);
    }
    if (state.working->KeepLogFile() && !run.duplicate) {
        ClearLibraryWarning();
        if (!ReportServices().SaveToLog(run.context, state.reportText)) {
            // The services' own warning, naming the log and the reason, is kept; a general one otherwise.
            if (LastLibraryWarning().Code != eeLogError) ReportLibraryWarning(eeLogError, "The report log cannot be written");
            TellLogFailure();
        }
    }
    if (state.outcome.CopyToClipboard) CopyTextToClipboard(state.reportText);
}

// The delivery and the crash-loop check.
void Deliver(TProcessingRun& run) {
    SetProgressCode(progress_code::kDelivery);
    if (MustSendReport(run)) ReportServices().SendBugReport(run.context);
    RunCrashLoopCheck(run.state);
}

// The filter's after-action and the result.
void Finish(TProcessingRun& run) {
    SetProgressCode(progress_code::kAfterAction);
    if (!run.state.outcome.TerminateRequested &&
        (run.afterAction == end_action::kTerminate || run.afterAction == end_action::kRestart))
        RequestTermination(run.afterAction);
    if (run.state.working->BehaviourFlags() & behaviour_flags::kAllHandled) run.result = true;
    SetProgressCode(progress_code::kFinish);
}

// The processing of one exception, stage by stage (see pipeline.h). The
// progress code in force names the failing stage in an internal-error report.
bool ProcessException(const TProcessRequest& job) {
    TProcessingRun run(job, ProcessingState());
    try {
        {
            const TProcessingCleanup cleanup(run);
            BeginRecord(run);
            if (!ApplyOptionsAndFilters(run)) return run.result;
            CollectStacks(run);
            if (KeepsStackOnly(run)) return run.result;
            EnterLockedStage(run);
            BuildReport(run);
            if (!run.continueFlag) {
                run.result = true;  // an event handler ended the processing
            } else {
                AddProgramData(run);
                RunDialogStage(run);
                AddReproduceSteps(run);
                SaveToLog(run);
                Deliver(run);
            }
            LeaveLockedStage(run);
            Finish(run);
        }
        // After the clean-up: the termination does not come back.
        if (run.state.outcome.TerminateRequested)
            TerminateOrRestart(run.state.working->TerminateButtonMode() == end_action::kRestart);
    } catch (...) {
        ReportInternalError(std::to_string(ProgressCode()), std::current_exception());
    }
    return run.result;
}

// ---------------------------------------------------------------- worker

std::string FocusedText(const TFocusedControl& c) {
    std::string upper;
    for (char ch : c.ClassName) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if ((upper.find("EDIT") != std::string::npos || upper.find("MEMO") != std::string::npos) && c.MultiLine)
        return "";
    std::string text = c.Text.substr(0, 256);
    if (upper.find("EDIT") != std::string::npos && c.Password) text.assign(text.size(), '*');
    return text;
}

}  // namespace

bool DispatchException(const TDispatchRequest& request) {
    bool result = true;
    if (!LibraryActive()) return result;
    // What the processing keeps (its state, the published variables) is no
    // leak of the program.
    const TUntrackedAllocations untracked;
    if (IsClass(request.type, "EAbort")) return result;
    TThreadRecord& record = CurrentThreadRecord();
    const std::uint16_t behaviour = TTelvanModuleOptionsEx::CurrentOptions()
                                        ? TTelvanModuleOptionsEx::CurrentOptions()->BehaviourFlags()
                                        : 0;
    const bool pumpingAllowed =
        !IsClass(request.type, "EStackOverflow") &&
        !((behaviour & behaviour_flags::kSuspendRuntimeThreads) && !(behaviour & behaviour_flags::kKeepMainThreadRunning));

    // Marked before the lock: the GUI thread may wait there for another thread's report.
    const pid_t guiThread = GuiThread();
    const TGuiThreadInsideScope guiInside(CurrentThreadId() == guiThread);
    std::lock_guard<std::recursive_mutex> guard(DispatchLock());
    ReleaseEmergencyAddressSpace();
    if (record.insideDispatch) {
        result = false;
    } else {
        record.insideDispatch = 1;
        const TTelvanModuleOptions* options = TTelvanModuleOptionsEx::CurrentOptions();
        const bool safecallSkip =
            !(behaviour & behaviour_flags::kSafecall) &&
            MessageOf(request.object, request.type).rfind(kSafecallPrefix, 0) == 0;
        if (safecallSkip) {
            result = false;
        } else if (options == nullptr || options->Enabled()) {
            TProcessRequest job;
            job.request = request;
            job.handled = request.handled;
            job.callingThreadId = CurrentThreadId();
            job.stackTop = request.stackTop ? request.stackTop : ThreadStackBase();
            job.stackPointer = request.stackPointer
                                 ? request.stackPointer
                                 : reinterpret_cast<const void*>(record.savedStackPointer);
            if (job.stackPointer == nullptr) job.stackPointer = __builtin_frame_address(0);
            job.threadId = request.threadId ? request.threadId : job.callingThreadId;
            const TGuiServices& gui = GuiServices();
            const bool onGuiThread = ProgramKind() == TProgramKind::Gui && job.callingThreadId == guiThread;
            if (onGuiThread && gui.FocusedControl) {
                try {
                    job.focused = gui.FocusedControl();
                    job.focused.ClassName = job.focused.ClassName.substr(0, 256);
                    job.focused.Text = FocusedText(job.focused);
                } catch (...) {
                }
            }
            if (!request.handled) {
                record.lastDispatchedObject = request.object;
                record.lastDispatchedAddress = request.address;
            }
            // A thread that faults inside the dynamic loader (a constructor that dlopen runs) holds the
            // loader's lock: a worker's first dladdr would wait for it for ever, the thread itself can take
            // it again.
            const bool inlineProcessing =
                request.processInline || (job.threadId == job.callingThreadId &&
                                           StackRunsThroughDynamicLoader(request.stack, request.stackCount));
            TProcessingState& state = ProcessingState();
            if (inlineProcessing) {
                state.raisingThreadId = job.callingThreadId;
                state.processing = true;
                result = ProcessException(job);
                state.processing = false;
            } else {
                state.raisingThreadId = job.callingThreadId;
                state.processing = true;
                {
                    std::lock_guard<std::mutex> lock(state.slotLock);
                    state.workerDone = false;
                }
                bool workerResult = false;
                bool callerWaiting = false;  // this thread has reached its wait below
                std::thread thread;
                try {
                    OwnThreadCreation own;
                    thread = std::thread([&state, &workerResult, &callerWaiting, job] {
                        {
                            // The processing takes this thread's stack: taken while this thread is
                            // still starting the worker, it would show the thread's start rather than
                            // where it waits for the report.
                            std::unique_lock<std::mutex> lock(state.slotLock);
                            state.slotChanged.wait(lock, [&] { return callerWaiting; });
                        }
                        const TUntrackedAllocations untracked;
                        const long tid = CurrentThreadId();
                        IgnoreThread(tid);
                        bool processed = false;
                        try {
                            processed = ProcessException(job);
                        } catch (...) {
                        }
                        UnignoreThread(tid);
                        std::lock_guard<std::mutex> lock(state.slotLock);
                        workerResult = processed;
                        state.workerDone = true;
                        state.slotChanged.notify_all();
                    });
                } catch (...) {
                    // No thread could be made: process here.
                    workerResult = ProcessException(job);
                    std::lock_guard<std::mutex> lock(state.slotLock);
                    state.workerDone = true;
                }
                {
                    std::lock_guard<std::mutex> lock(state.slotLock);
                    callerWaiting = true;
                }
                state.slotChanged.notify_all();
                bool pumping = pumpingAllowed && onGuiThread && static_cast<bool>(gui.PumpOnce);
                for (;;) {
                    if (pumping && ReportServices().DialogVisible()) {
                        try {
                            if (!gui.PumpOnce()) pumping = false;
                        } catch (...) {
                            pumping = false;
                        }
                    }
                    RunHandedOverCallback();
                    std::unique_lock<std::mutex> lock(state.slotLock);
                    if (state.workerDone && state.handedOver == nullptr) break;
                    state.slotChanged.wait_for(lock, std::chrono::milliseconds(10),
                                           [&] { return state.workerDone || state.handedOver != nullptr; });
                }
                if (thread.joinable()) thread.join();
                result = workerResult;
                state.processing = false;
            }
            record.savedStackPointer = 0;
            record.faultContextSaved = false;
        }
        record.insideDispatch = 0;
    }
    ReserveEmergencyAddressSpace();
    return result;
}

}  // namespace tracing
