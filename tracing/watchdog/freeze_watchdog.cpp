// The hang watchdog (see freeze_watchdog.h).
//
// The GUI thread is stopped only for as long as its registers and stack bytes
// take to copy; the report is built from the copy while the thread runs on. A
// thread kept stopped for the whole report could hold the allocator's lock
// the report itself needs.
#include "tracing/watchdog/freeze_watchdog.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tracing/debuginfo/line_table.h"
#include "tracing/exceptions/dispatch.h"
#include "tracing/exceptions/raise_hooks.h"
#include "tracing/modules/module_info.h"
#include "tracing/options/module_options.h"
#include "tracing/pipeline/library_exceptions.h"
#include "tracing/pipeline/pipeline.h"
#include "tracing/pipeline/services.h"
#include "tracing/stacks/context_walk.h"
#include "tracing/stacks/stack_walk.h"
#include "tracing/threads/thread_hooks.h"
#include "tracing/threads/thread_suspend.h"
#include "tracing/util/memory.h"

namespace tracing {

namespace {

using Clock = std::chrono::steady_clock;

std::mutex gLock;
std::condition_variable gWake;
bool gStop = false;
std::thread gThread;
std::atomic<bool> gRunning{false};
TWatchdogTiming gTiming;

// Waits up to the time; false when asked to stop meanwhile.
bool Pause(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> lock(gLock);
    return !gWake.wait_for(lock, time, [] { return gStop; });
}

bool Stopping() {
    std::lock_guard<std::mutex> lock(gLock);
    return gStop;
}

const void* MainStackTop(pid_t mainId) {
    if (auto registry = ThreadRegistry()) {
        registry->LockRead();
        const int index = registry->IndexOfThreadId(mainId);
        const void* top = index >= 0 ? registry->GetEntry(index)->StackTop : nullptr;
        registry->UnlockRead();
        return top;
    }
    return nullptr;
}

// Stops the GUI thread, copies its registers and stack, lets it go, and
// reports the hang from the copy.
void ReportHang() {
    const pid_t mainId = GuiThread();
    const void* top = MainStackTop(mainId);
    std::vector<std::uint8_t> bytes(kMaxScannedStack);
    std::size_t size = 0;
    // On the heap: the hung thread's frames on this thread's stack would be scanned as this thread's own
    // when its block is listed in the report.
    const auto held = std::make_unique<TThreadContext>();
    TThreadContext& context = *held;
    CurrentThreadRecord().processingHere = 1;
    // The stopped thread walks its own frames too: the scan of the copy finds return addresses among stale
    // values by their look alone, and hides a nested loop's frames as copies of the outer one's.
    if (!SuspendThread(mainId, std::chrono::milliseconds(1000), context, &WalkFromSignalContext)) {
        CurrentThreadRecord().processingHere = 0;
        return;
    }
    const std::uintptr_t ip = context.InstructionPointer();
    const std::uintptr_t sp = context.StackPointer();
    if (sp != 0 && top != nullptr && reinterpret_cast<std::uintptr_t>(top) > sp)
        size = ReadMemoryPrefix(reinterpret_cast<const void*>(sp), bytes.data(),
                                std::min<std::size_t>(reinterpret_cast<std::uintptr_t>(top) - sp, bytes.size()));
    ResumeThread(mainId);
    if (ip != 0 && sp != 0) {
        auto stack = CreateRawCallStack(reinterpret_cast<const void*>(ip), bytes.data(), bytes.data() + size, mainId,
                                        true, true, -1, -1, kAllStackLevels, &FillCallStackEntry);
        KeepFrames(*stack, 0, context.frames, context.frameCount, mainId, true, &FillCallStackEntry);
        const TTelvanModuleOptions* options = TTelvanModuleOptionsEx::CurrentOptions();
        EFrozenApplication frozen(options != nullptr ? options->GetCustomText(ctFrozenMessage)
                                                     : std::string("The application seems to be frozen."));
        TDispatchRequest request;
        request.object = &frozen;
        request.type = &typeid(frozen);
        request.address = reinterpret_cast<const void*>(ip);
        request.language = false;
        request.stackTop = top;
        request.stackPointer = reinterpret_cast<const void*>(sp);
        request.context = reinterpret_cast<const std::uintptr_t*>(context.gregs);
        request.threadId = mainId;
        request.outputSelector = kSelectDialogOrConsole;
        request.preparedStack = stack.get();
        DispatchException(request);
    }
    CurrentThreadRecord().processingHere = 0;
}

void Execute() {
    IgnoreThread(static_cast<long>(syscall(SYS_gettid)));
    while (!Stopping()) {
        // The main window first.
        const TGuiServices& gui = GuiServices();
        const bool window = gui.Heartbeat && (!gui.MainWindowExists || gui.MainWindowExists());
        if (!window) {
            if (!Pause(gTiming.windowSearchPause)) break;
            continue;
        }
        Clock::time_point silentSince{};
        bool silent = false;
        // One report per hang: after a report, silence counts again only once
        // the GUI thread has answered (the hang has ended).
        bool reported = false;
        while (!Stopping()) {
            const TTelvanModuleOptions* options = TTelvanModuleOptionsEx::CurrentOptions();
            const auto limit = std::chrono::milliseconds(
                1000LL * std::max<std::int32_t>(1, options != nullptr ? options->FreezeSeconds() : 60));
            const Clock::time_point asked = Clock::now();
            // The GUI thread waiting in the exception processing (its dialog,
            // log and delivery) is busy with a report, not hung: that wait
            // counts as an answer, before or after the heartbeat.
            bool answered = GuiThreadInsideDispatch();
            try {
                answered = gui.Heartbeat(gTiming.heartbeatTimeout) || answered;
            } catch (...) {
            }
            answered = answered || GuiThreadInsideDispatch();
            if (answered) {
                silent = false;
                reported = false;
                if (!Pause(gTiming.pauseAfterAnswer)) break;
                continue;
            }
            if (!silent) {
                silent = true;
                silentSince = asked;
            }
            // A heartbeat that failed at once still waits its time.
            const auto spent = Clock::now() - asked;
            if (spent < gTiming.heartbeatTimeout &&
                !Pause(std::chrono::duration_cast<std::chrono::milliseconds>(gTiming.heartbeatTimeout - spent)))
                break;
            if (!reported && Clock::now() - silentSince >= limit) {
                if (Stopping()) break;
                ReportHang();
                reported = true;
                silent = false;
            }
        }
    }
    UnignoreThread(static_cast<long>(syscall(SYS_gettid)));
}

}  // namespace

void StartFreezeWatchdog() {
    // A copy of the library in a shared library that hands its work to the program's copy watches nothing:
    // the program's copy has the one watchdog of the process.
    if (ForwardingModule()) return;
    const TTelvanModuleOptions* options = TTelvanModuleOptionsEx::CurrentOptions();
    if (options == nullptr || !options->FreezeDetection() || !options->Enabled()) return;
    std::lock_guard<std::mutex> lock(gLock);
    if (gRunning.load()) return;
    gStop = false;
    SetReducedModuleInfo(true);
    {
        OwnThreadCreation own;
        gThread = std::thread(&Execute);
    }
    SetReducedModuleInfo(false);
    gRunning.store(true);
}

void StopFreezeWatchdog() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(gLock);
        if (!gRunning.load()) return;
        gStop = true;
        gWake.notify_all();
        thread = std::move(gThread);
        gRunning.store(false);
    }
    if (thread.joinable()) {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
}

bool FreezeWatchdogRunning() { return gRunning.load(); }

void SetWatchdogTiming(const TWatchdogTiming& timing) { gTiming = timing; }

}  // namespace tracing
