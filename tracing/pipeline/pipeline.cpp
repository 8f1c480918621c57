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
    TProcessingState& s = ProcessingState();
    s.crashTimes.clear();
    s.exceptionCount = 0;
    s.callStack.reset();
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

int ChooseOutputKind(int outputSelector) {
    const bool gui = ProgramKind() == TProgramKind::Gui;
    switch (outputSelector) {
        case 0:
            if (ReportServices().IsWebProgram()) return 2;
            return gui ? 0 : 1;
        case 1: return gui ? 0 : 1;
        case 2: return 2;
        default: return 0;
    }
}

bool MustSendReport() {
    TProcessingState& s = ProcessingState();
    const TTelvanModuleOptions* options = s.working.get();
    if (options == nullptr) return false;
    if (options->MailMode() == mmNone && options->WebMode() == wmNone) return false;
    if (s.duplicate) return false;
    if (s.dialogKind != dkNone && !s.outcome.SendReport) return false;
    return true;
}

int FindExceptionFilter(const TTelvanModuleOptions& options, const std::type_info* type, bool handled) {
    const TTelvanExceptionsFilters& filters = options.ExceptionFilters();
    for (int i = 0; i < filters.Count(); ++i) {
        const TTelvanExceptionFilter& f = filters.Item(i);
        if (!f.Active) continue;
        if (f.ExceptionScope == 1 && !handled) continue;
        if (f.ExceptionScope == 2 && handled) continue;
        if (type != nullptr && IsValidClass(type) && TypeInheritsFromClassName(type, f.ExceptionClassName)) return i;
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

void PublishEnvironment(const TProcessRequest& p, const std::string& reportText) {
    const TTelvanModuleInfo* mainInfo = GetModuleInfo(MainModuleHandle());
    const TTelvanModuleInfo* exceptInfo = GetModuleInfoOfAddress(p.request.address);
    PublishVariable("_MainModuleName", BaseName(GetProgramFileName()));
    PublishVariable("_MainModuleDesc", mainInfo ? mainInfo->Description : "");
    PublishVariable("_MainModuleVer", mainInfo ? mainInfo->Version : "");
    PublishVariable("_ExceptModuleName", exceptInfo ? BaseName(exceptInfo->FileName) : "");
    PublishVariable("_ExceptModuleDesc", exceptInfo ? exceptInfo->Description : "");
    PublishVariable("_ExceptModuleVer", exceptInfo ? exceptInfo->Version : "");
    PublishVariable("_ExceptMsg", MessageOf(p.request.object, p.request.type));
    PublishVariable("_BugReport", reportText);
    PublishVariable("_LineBreak", "\r\n");
}

// The options in force: the module holding the address, else the Module
// argument, else the fallback (the main program, or the library's own module).
void ChooseOptions(TProcessingState& s, const TProcessRequest& p) {
    SetProgressCode(101);
    auto usable = [](TTelvanModuleInfo* info) {
        return info != nullptr && info->Options != nullptr && (info->DebugData || info->DebugIndex || info->AltDebugSource);
    };
    TTelvanModuleInfo* info = GetModuleInfoOfAddress(p.request.address);
    SetProgressCode(102);
    if (!usable(info) && p.request.module != nullptr) info = GetModuleInfo(p.request.module);
    SetProgressCode(103);
    TTelvanModuleInfo* fallback = GetModuleInfo(MainModuleHandle());
    if (!usable(info)) info = fallback;
    const TTelvanModuleOptions* source = nullptr;
    if (info != nullptr && info->Options) source = info->Options.get();
    if (source != nullptr && fallback != nullptr && fallback->Options && fallback != info &&
        (source->BehaviourFlags() & behaviour_flags::kMainModuleOptions) && usable(fallback))
        info = fallback, source = fallback->Options.get();
    if (source == nullptr) source = TTelvanModuleOptionsEx::CurrentOptions();
    s.working = std::make_unique<TTelvanModuleOptionsEx>();
    if (source != nullptr) s.working->Assign(source);
    if (info != nullptr) {
        s.working->SetOwnerModuleName(info->FileName);
        s.working->SetOwnerModuleHandle(info->Handle);
    }
    s.working->SetReproduceText("");
    // The leak tracker's findings take their messages from these options.
    SetLeakFindingMessages(s.working->GetCustomText(155), s.working->GetCustomText(154));
}

// The raising thread's lines, from the stack already collected, the
// raise-time frames, or a raw walk of its stack.
void CollectRaisingStack(TProcessingState& s, const TProcessRequest& p, const std::string& threadName) {
    auto list = std::make_unique<TTelvanStackList>();
    const TDispatchRequest& r = p.request;
    const auto address = reinterpret_cast<std::uintptr_t>(r.address);
    const std::uintptr_t exceptionLine =
        address != 0 && r.addressAfterCall ? CallOfReturnAddress(address) : address;
    if (r.preparedStack != nullptr) {
        AppendStack(*list, *r.preparedStack, threadName);
    } else if (r.stack != nullptr && r.stackCount > 0) {
        // The unwinder's frames from the raise: the frames before the raising
        // one are the throw's own (the run time, a fault handler).
        int from = 0;
        for (int i = 0; i < r.stackCount; ++i) {
            if (reinterpret_cast<std::uintptr_t>(r.stack[i]) == address) {
                from = i + 1;
                break;
            }
        }
        if (address != 0) AddEntry(*list, exceptionLine, p.threadId, true, true, threadName);
        for (int i = from; i < r.stackCount; ++i)
            AddEntry(*list, CallOfReturnAddress(reinterpret_cast<std::uintptr_t>(r.stack[i])), p.threadId, true,
                     false, threadName);
    } else {
        WalkInto(*list, exceptionLine ? reinterpret_cast<const void*>(exceptionLine) : nullptr, p.stackPointer,
                 p.stackTop, p.threadId, true, threadName);
    }
    s.callStack = std::move(list);
}

bool ReportedThread(const TTelvanThreadEntry& e, const TTelvanModuleOptions& options) {
    const bool runtime = e.ThreadId == MainThreadId() || e.ThreadObject != nullptr;
    const std::uint8_t flags = options.StackFlags();
    return runtime ? (flags & stack_flags::kRuntimeThreads) != 0 : (flags & stack_flags::kSystemThreads) != 0;
}

bool SuspendedThread(const TTelvanThreadEntry& e, const TTelvanModuleOptions& options) {
    const std::uint16_t b = options.BehaviourFlags();
    const bool main = e.ThreadId == MainThreadId();
    const bool runtime = main || e.ThreadObject != nullptr;
    if (!runtime) return (b & behaviour_flags::kSuspendSystemThreads) != 0;
    return (b & behaviour_flags::kSuspendRuntimeThreads) != 0 &&
           ((b & behaviour_flags::kKeepMainThreadRunning) == 0 || !main);
}

std::string ThreadLabel(pid_t tid) { return ThreadNameText(tid) + ", " + ThreadStateText(tid); }

// Stops another thread, copies its stack and appends its block: where it stood, then the scan of the copy.
// The thread that dispatched the report for another one (the hang watchdog, for the hung GUI thread) waits
// for this worker in the dispatch, where its unwinder can meet no lock of its own: it also walks its own
// frames as it is stopped, and each of them is a line of its block, which the scan alone may miss or hide.
// Any other thread could be stopped holding the unwinder's lock, and is only scanned. False when the
// thread could not be stopped or gave no position.
bool AppendStoppedThread(TProcessingState& s, const TProcessRequest& p, pid_t tid, const void* stackTop,
                         const std::string& label) {
    const bool dispatching = tid == p.callingThreadId;
    TStackCopy stack;
    if (!StopAndCopy(tid, stackTop, stack, dispatching ? &WalkFromSignalContext : nullptr)) return false;
    const std::uintptr_t ip = stack.context.InstructionPointer();
    if (ip == 0 || stack.context.StackPointer() == 0) return false;
    const int first = s.callStack->Count();
    // Where the thread stood is its first line, not an exception line.
    WalkInto(*s.callStack, reinterpret_cast<const void*>(ip), stack.bytes.data(), stack.bytes.data() + stack.size,
             tid, true, label, false);
    if (stack.context.frameCount > 0) {
        KeepFrames(*s.callStack, first, stack.context.frames, stack.context.frameCount, tid, true,
                   &FillCallStackEntry);
        for (int i = first; i < s.callStack->Count(); ++i) s.callStack->GetEntry(i)->ThreadName = label;
    }
    return true;
}

void CollectOtherThreads(TProcessingState& s, const TProcessRequest& p) {
    if (!s.registryCopy) return;
    TTelvanThreadsList& copy = *s.registryCopy;
    for (int i = 0; i < copy.Count(); ++i) {
        TTelvanThreadEntry* e = copy.GetEntry(i);
        if (e == nullptr || e->ThreadId == 0 || e->ThreadId == p.threadId) continue;
        // The library's own threads are listed too; only the worker processing
        // this exception is not (it did not exist at the raise).
        if (e->ThreadId == CurrentThreadId() || !IsThreadAlive(e->ThreadId) || !ReportedThread(*e, *s.working))
            continue;
        if (!AppendStoppedThread(s, p, e->ThreadId, e->StackTop, ThreadLabel(e->ThreadId))) continue;
        if (e->CallerStack && e->CallerStackSize > 0)
            WalkInto(*s.callStack, nullptr, e->CallerStack.get(), e->CallerStack.get() + e->CallerStackSize,
                     e->CallerThreadId, false, ThreadNameText(e->CallerThreadId));
    }
    // The threads the program did not create through the hooks (a toolkit's
    // event and bus threads, threads of libraries): no creator, no object,
    // reported as system threads are.
    const std::uint8_t flags = s.working->StackFlags();
    for (const pid_t tid : UnregisteredThreadIds(copy)) {
        // The library's own threads that were there are listed too (the hang
        // watchdog); the worker processing this exception is not.
        if (tid == p.threadId || tid == CurrentThreadId()) continue;
        const bool runtime = tid == MainThreadId();
        if (!(flags & (runtime ? stack_flags::kRuntimeThreads : stack_flags::kSystemThreads))) continue;
        AppendStoppedThread(s, p, tid, nullptr, ThreadLabel(tid));
    }
}

void SuspendForLockedStage(TProcessingState& s, const TProcessRequest& p) {
    if (!s.registryCopy) return;
    for (int i = 0; i < s.registryCopy->Count(); ++i) {
        TTelvanThreadEntry* e = s.registryCopy->GetEntry(i);
        if (e == nullptr || e->ThreadId == 0 || e->ThreadId == p.threadId || e->ThreadId == p.callingThreadId) continue;
        if (!SuspendedThread(*e, *s.working)) continue;
        TThreadContext context;
        if (SuspendThread(e->ThreadId, kSuspendTimeout, context)) s.suspended.push_back(e->ThreadId);
    }
}

void ResumeSuspended(TProcessingState& s) {
    for (pid_t tid : s.suspended) ResumeThread(tid);
    s.suspended.clear();
}

// The message of the web error page: the custom error text, else the exception's message.
std::string PageMessage(const TReportContext& context) {
    const std::string message = CurrentErrorMessage();
    return message.empty() ? context.ExceptionMessage : message;
}

void ShowDialogStage(TProcessingState& s, const TProcessRequest& p, const TReportContext& context) {
    const int kind = ChooseOutputKind(p.request.outputSelector);
    if (kind == 0) {
        bool beep = true;
        s.outcome.RequestedKind = s.dialogKind;
        try {
            while (s.outcome.RequestedKind != dkNone) {
                const TVnDialogKind before = s.outcome.RequestedKind;
                if (!ReportServices().ShowExceptionDialog(context, beep)) throw plat::Exception("The dialog cannot be shown");
                beep = false;
                if (s.outcome.RequestedKind != dkNone) s.outcome.DialogShownOnce = true;
                if (s.outcome.RequestedKind == before && !s.outcome.DialogShownOnce) break;
            }
        } catch (...) {
            s.dialogStage = 0;
            s.outcome.DialogFailed = true;
            s.outcome.RequestedKind = dkNone;
            ReportLibraryFailure(eeShowError, "GUI", std::current_exception());
        }
    } else if (kind == 1) {
        const std::string text = s.working->GetCustomText(4) + "\n\n" + s.reportText + "\n";
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            s.dialogStage = 0;
            ReportLibraryFailure(eeShowError, "Console", nullptr);
        }
    } else if (!ReportServices().SendWebErrorPage(context, PageMessage(context))) {
        // The services reported why; the processing goes on as after a failed dialog.
        s.dialogStage = 0;
    }
}

void RunCrashLoopCheck(TProcessingState& s) {
    const TTelvanModuleOptions& o = *s.working;
    if (o.CrashLoopAction() == 0 || o.CrashLoopCount() <= 0) return;
    if (static_cast<int>(s.crashTimes.size()) != o.CrashLoopCount()) return;
    if (s.crashTimes.back() - s.crashTimes.front() <= o.CrashLoopMinutes() / 1440.0)
        RequestTermination(o.CrashLoopAction());
}

// Inserts a section after the general section (the report's first block).
void InsertSectionAfterGeneral(std::string& report, const std::string& section) {
    const auto end = report.find("\r\n\r\n");
    if (end == std::string::npos)
        report += "\r\n" + section;
    else
        report.insert(end + 4, section + "\r\n");
}

std::string SectionText(const std::string& caption, const std::vector<std::string>& lines) {
    std::string text = caption + ":\r\n" + std::string(caption.size() + 1, '-') + "\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

bool ProcessException(const TProcessRequest& p) {
    TProcessingState& s = ProcessingState();
    bool result = false;
    TThreadRecord* raisingRecord = nullptr;
    const TDispatchRequest& r = p.request;
    bool lockedStage = false;
    try {
        SetProgressCode(1);
        s.exceptionTime = NowDays();
        s.object = r.object;
        s.type = r.type;
        s.threadId = p.threadId;
        if (p.callingThreadId == CurrentThreadId()) raisingRecord = &CurrentThreadRecord();
        if (raisingRecord) raisingRecord->processingHere = 1;
        if (auto registry = ThreadRegistry()) s.registryCopy = std::make_unique<TTelvanThreadsList>(*registry);
        s.record = TTelvanExceptionRecord{};
        s.record.ExceptionObject = r.object;
        s.record.ExceptionType = r.type;
        // A throw or a program's abort is reported at its call, the line the stack and the listing show.
        s.record.ExceptionAddress = r.address != nullptr && r.addressAfterCall
                                        ? reinterpret_cast<const void*>(
                                              CallOfReturnAddress(reinterpret_cast<std::uintptr_t>(r.address)))
                                        : r.address;
        s.record.ExceptionThreadId = static_cast<std::uint64_t>(p.threadId);
        s.record.Context = r.context;
        s.record.StackWords = r.context != nullptr ? r.stackWords : nullptr;

        ChooseOptions(s, p);
        s.record.ModuleOptions = s.working.get();

        SetProgressCode(2);
        AssignCustomErrorText("");
        PublishEnvironment(p, "");
        int handlerChoice = 2, afterAction = 0;
        s.dialogKind = s.working->DialogKind();
        s.kindFromFilter = false;
        if (r.mode != kModeThreadWrapper && s.working->FiltersEnabled()) {
            const int index = FindExceptionFilter(*s.working, r.type, p.handled);
            SetProgressCode(201);
            if (index >= 0) {
                const TTelvanExceptionFilter& f = s.working->ExceptionFilters().Item(index);
                afterAction = f.AfterAction;
                handlerChoice = f.HandlerChoice;
                switch (f.DialogChoice) {
                    case 0: s.dialogKind = dkNone; break;
                    case 1: s.dialogKind = s.working->DialogKind(); break;
                    case 2: s.dialogKind = dkMessageBox; break;
                    case 3: s.dialogKind = dkMsStyle; break;
                    default: s.dialogKind = dkDetailed; break;
                }
                s.kindFromFilter = true;
                const std::string replacement = ExpandPercentNames(f.ReplacementMessage);
                if (!replacement.empty()) AssignCustomErrorText(replacement);
            }
        }
        SetProgressCode(3);
        s.duplicate = false;
        s.mustSend = MustSendReport();
        if (handlerChoice == 0 || handlerChoice == 1) {
            result = handlerChoice == 1;
            SetProgressCode(18);
            s.registryCopy.reset();
            if (raisingRecord) raisingRecord->processingHere = 0;
            return result;
        }

        SetProgressCode(4);
        // The threads' stacks share most of their lines: each address is named once.
        std::optional<TLookupCacheScope> lookups(std::in_place);
        const std::string raisingLabel = ThreadLabel(p.threadId);
        CollectRaisingStack(s, p, raisingLabel);
        const TTelvanModuleInfo* exceptInfo = GetModuleInfoOfAddress(r.address);
        const std::string typeName = r.type ? SafeClassNameOfType(r.type) : std::string();
        s.bugIdentifier = BugIdentifier(BugIdentifierText(BaseName(GetProgramFileName()),
                                                          exceptInfo ? BaseName(exceptInfo->FileName) : "", typeName,
                                                          *s.callStack));
        if (s.registryCopy) {
            const int own = s.registryCopy->IndexOfThreadId(p.threadId);
            TTelvanThreadEntry* e = own >= 0 ? s.registryCopy->GetEntry(own) : nullptr;
            if (e != nullptr && e->CallerStack && e->CallerStackSize > 0)
                WalkInto(*s.callStack, nullptr, e->CallerStack.get(), e->CallerStack.get() + e->CallerStackSize,
                         e->CallerThreadId, false, ThreadNameText(e->CallerThreadId));
        }
        if (!IsClass(r.type, "EMemoryLeak")) CollectOtherThreads(s, p);
        lookups.reset();

        SetProgressCode(5);
        if (r.mode == kModeThreadWrapper) {
            SetProgressCode(17);
            if (s.working->BehaviourFlags() & behaviour_flags::kAllHandled) result = true;
            s.registryCopy.reset();
            if (raisingRecord) raisingRecord->processingHere = 0;
            return result;
        }
        lockedStage = true;
        SuspendForLockedStage(s, p);

        SetProgressCode(6);
        s.continueFlag = true;
        if (s.working->LogFlags() & log_flags::kModulesAndProcesses) RefreshModulesList();

        SetProgressCode(7);
        s.record.CallStack = s.callStack.get();
        s.record.ModulesList = ModulesList();
        s.record.SystemRecord = r.systemRecord;

        ++s.exceptionCount;
        TReportContext context;
        context.Record = &s.record;
        context.Options = s.working.get();
        context.ExceptionClass = typeName;
        context.ExceptionMessage = MessageOf(r.object, r.type);
        context.BugIdentifier = s.bugIdentifier;
        context.Handled = p.handled;
        context.ExceptionTime = s.exceptionTime;
        context.ExceptionCount = s.exceptionCount;

        SetProgressCode(702);
        s.reportText = ReportServices().BuildBugReport(context);
        SetProgressCode(703);
        s.record.BugReport = s.reportText.c_str();
        SetProgressCode(704);
        s.current = &s.record;
        s.duplicate = ReportServices().CheckDuplicate(context, true);
        SetProgressCode(705);
        ClearLibraryWarning();
        SetProgressCode(706);
        PublishEnvironment(p, s.reportText);
        const bool guiOutput = p.request.outputSelector == 1 ||
                               (p.request.outputSelector == 0 && ProgramKind() == TProgramKind::Gui);
        if (guiOutput && (s.dialogKind != dkNone || (s.mustSend && (s.working->SendFlags() & 0x11)))) {
            if (GuiServices().RestoreMainWindow) CallInRaisingThread(GuiServices().RestoreMainWindow);
        }
        bool continueFlag = true;
        FireExceptionNotify(p.handled, continueFlag);
        s.continueFlag = continueFlag;

        SetProgressCode(8);
        if (!s.continueFlag) {
            result = true;
        } else {
            ReportServices().CaptureScreenshot(context);
            if (s.working->CrashLoopAction() != 0) {
                s.crashTimes.push_back(s.exceptionTime);
                while (static_cast<int>(s.crashTimes.size()) > s.working->CrashLoopCount()) s.crashTimes.pop_front();
            }
            std::vector<std::string> custom;
            FireCustomDataRequest(custom);
            if (!custom.empty() && s.working->ReportFields().test(47)) {
                InsertSectionAfterGeneral(s.reportText, SectionText(s.working->GetCustomText(91), custom));
                s.record.BugReport = s.reportText.c_str();
            }
            SetProgressCode(9);
            SetProgressCode(10);
            SetLastExceptionMessage(SingleLineText(context.ExceptionMessage));
            SetProgressCode(11);
            bool askReproduce = false;
            if (!s.kindFromFilter) s.dialogKind = s.working->DialogKind();
            SetProgressCode(12);
            s.outcome.SendReport = s.working->MailMode() != mmNone || s.working->WebMode() != wmNone;
            s.outcome.AttachScreenshot = (s.working->SendFlags() & send_flags::kScreenshot) != 0;
            s.outcome.Cancelled = false;
            s.outcome.CopyToClipboard = false;
            s.outcome.DialogFailed = false;
            s.outcome.DialogShownOnce = false;
            if (s.dialogKind != dkNone) {
                s.dialogStage = 1;
                ClearLibraryWarning();
                bool execute = true;
                FireActionNotify(naBeforeDialog, execute);
                if (!execute) s.dialogStage = 0;
                SetProgressCode(13);
                if (s.dialogStage) {
                    askReproduce = s.dialogKind == dkDetailed;
                    ShowDialogStage(s, p, context);
                }
                SetProgressCode(14);
                bool after = s.dialogStage != 0;
                FireActionNotify(naAfterDialog, after);
            } else if (ChooseOutputKind(p.request.outputSelector) == 2) {
                // No dialog: a web program still answers with the error page.
                ReportServices().SendWebErrorPage(context, PageMessage(context));
            }
            if (askReproduce) ReportServices().AskReproduceSteps(context);
            if (s.working->LogFlags() & log_flags::kAskReproduceText) {
                InsertSectionAfterGeneral(s.reportText, SectionText(s.working->GetCustomText(123),
                                                                    {s.working->ReproduceText()}));
                s.record.BugReport = s.reportText.c_str();
            }
            s.mustSend = MustSendReport();
            if (s.mustSend) ReportServices().SaveScreenshot(context);
            ReportServices().ReleaseScreenshot();

            SetProgressCode(15);
            if (s.working->LogFlags() & log_flags::kDeleteOnNewVersion) {
                const std::string logged = ReportServices().NewestLoggedVersion(context);
                const TTelvanModuleInfo* mainInfo = GetModuleInfo(MainModuleHandle());
                if (!logged.empty() && mainInfo != nullptr && logged != mainInfo->Version)
                    ReportServices().DeleteLog(context);
            }
            s.mustSend = MustSendReport();
            if (s.working->KeepLogFile() && !s.duplicate) {
                if (!ReportServices().SaveToLog(context, s.reportText))
                    ReportLibraryWarning(eeLogError, "The report log cannot be written");
            }
            if (s.outcome.CopyToClipboard) CopyTextToClipboard(s.reportText);

            SetProgressCode(16);
            if (s.mustSend) ReportServices().SendBugReport(context);
            RunCrashLoopCheck(s);
        }
        ResumeSuspended(s);
        lockedStage = false;

        SetProgressCode(17);
        if (!s.outcome.TerminateRequested && (afterAction == 1 || afterAction == 2)) RequestTermination(afterAction);
        if (s.working->BehaviourFlags() & behaviour_flags::kAllHandled) result = true;

        SetProgressCode(18);
        s.current = nullptr;
        s.registryCopy.reset();
        if (raisingRecord) raisingRecord->processingHere = 0;
        if (s.outcome.TerminateRequested) TerminateOrRestart(s.working->TerminateButtonMode() == 2);
    } catch (...) {
        if (lockedStage) ResumeSuspended(s);
        s.current = nullptr;
        s.registryCopy.reset();
        if (raisingRecord) raisingRecord->processingHere = 0;
        ReportInternalError(std::to_string(ProgressCode()), std::current_exception());
    }
    return result;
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
    const pid_t guiThreadId = GuiServices().GuiThreadId ? GuiServices().GuiThreadId : MainThreadId();
    const TGuiThreadInsideScope guiInside(CurrentThreadId() == guiThreadId);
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
            TProcessRequest p;
            p.request = request;
            p.handled = request.handled;
            p.callingThreadId = CurrentThreadId();
            p.stackTop = request.stackTop ? request.stackTop : ThreadStackBase();
            p.stackPointer = request.stackPointer
                                 ? request.stackPointer
                                 : reinterpret_cast<const void*>(record.savedStackPointer);
            if (p.stackPointer == nullptr) p.stackPointer = __builtin_frame_address(0);
            p.threadId = request.threadId ? request.threadId : p.callingThreadId;
            const TGuiServices& gui = GuiServices();
            const pid_t guiThread = gui.GuiThreadId ? gui.GuiThreadId : MainThreadId();
            const bool onGuiThread = ProgramKind() == TProgramKind::Gui && p.callingThreadId == guiThread;
            if (onGuiThread && gui.FocusedControl) {
                try {
                    p.focused = gui.FocusedControl();
                    p.focused.ClassName = p.focused.ClassName.substr(0, 256);
                    p.focused.Text = FocusedText(p.focused);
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
                request.processInline || (p.threadId == p.callingThreadId &&
                                           StackRunsThroughDynamicLoader(request.stack, request.stackCount));
            TProcessingState& s = ProcessingState();
            if (inlineProcessing) {
                s.raisingThreadId = p.callingThreadId;
                s.processing = true;
                result = ProcessException(p);
                s.processing = false;
            } else {
                s.raisingThreadId = p.callingThreadId;
                s.processing = true;
                {
                    std::lock_guard<std::mutex> lock(s.slotLock);
                    s.workerDone = false;
                }
                bool workerResult = false;
                std::thread thread;
                try {
                    OwnThreadCreation own;
                    thread = std::thread([&s, &workerResult, p] {
                        const TUntrackedAllocations untracked;
                        const long tid = CurrentThreadId();
                        IgnoreThread(tid);
                        bool r = false;
                        try {
                            r = ProcessException(p);
                        } catch (...) {
                        }
                        UnignoreThread(tid);
                        std::lock_guard<std::mutex> lock(s.slotLock);
                        workerResult = r;
                        s.workerDone = true;
                        s.slotChanged.notify_all();
                    });
                } catch (...) {
                    // No thread could be made: process here.
                    workerResult = ProcessException(p);
                    std::lock_guard<std::mutex> lock(s.slotLock);
                    s.workerDone = true;
                }
                bool pumping = pumpingAllowed && onGuiThread && static_cast<bool>(gui.PumpOnce);
                for (;;) {
                    if (pumping && s.outcome.DialogVisible) {
                        try {
                            if (!gui.PumpOnce()) pumping = false;
                        } catch (...) {
                            pumping = false;
                        }
                    }
                    RunHandedOverCallback();
                    std::unique_lock<std::mutex> lock(s.slotLock);
                    if (s.workerDone && s.handedOver == nullptr) break;
                    s.slotChanged.wait_for(lock, std::chrono::milliseconds(10),
                                           [&] { return s.workerDone || s.handedOver != nullptr; });
                }
                if (thread.joinable()) thread.join();
                result = workerResult;
                s.processing = false;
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
