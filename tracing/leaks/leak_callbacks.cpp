// The library's leak-report routines and the findings' routines, as the
// tracker calls them. The report runs with tracking off, so everything made
// here comes from the saved manager and is no leak itself.
#include "tracing/leaks/leak_callbacks.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "tracing/debuginfo/line_table.h"
#include "tracing/debuginfo/module_data.h"
#include "tracing/exceptions/dispatch.h"
#include "tracing/modules/module_info.h"
#include "tracing/options/custom_texts.h"
#include "tracing/stacks/stack_list.h"

namespace tracing {

namespace {

constexpr std::size_t kMaxLeakTypeName = 64;

// Made by the reset, freed by the show; never touched by two threads at once
// (the report runs in one thread).
std::unique_ptr<TTelvanStackList> gLeakStack;
// Internal_ShowLeaks does not clear these, so LeakReportTotals still answers after the lines are
// gone; the next reset does.
TLeakTotals gTotals;
bool gCommonAddressLost = false;
// True only when the reset made the module list itself; a list that was already there is left
// alone by the show.
bool gCreatedModulesList = false;

// Guards both texts below: a release in one thread can read them while a processing in another
// replaces them.
std::mutex gMessageLock;
std::string& OverrunMessage() {
    static auto* text = new std::string("Memory Overrun leak");  // immortal: used at the very end of the run
    return *text;
}
std::string& MultiFreeMessage() {
    static auto* text = new std::string("Multi Free memory leak");
    return *text;
}

pid_t ThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// The exception is a local that is never thrown, so the request's pointers to it hold only until
// DispatchException returns.
template <class E>
void DispatchFinding(const std::string& message, const void* caller) {
    const E exception(message);
    TDispatchRequest request;
    request.object = &exception;
    request.type = &typeid(E);
    request.address = caller;
    request.language = true;
    DispatchException(request);
}

}  // namespace

void Internal_ResetLeaks() {
    gTotals = TLeakTotals{};
    gCommonAddressLost = false;
    InstallLibraryDataSteps();
    if (ModulesList() == nullptr) {
        CreateModulesList();
        gCreatedModulesList = true;
    }
    // Made last: a non-null list tells Internal_AddLeak that the steps above went through. If one
    // of them throws, the tracker calls this routine again before the next leak.
    gLeakStack = std::make_unique<TTelvanStackList>();
}

void Internal_AddLeak(const TLeakInfo& leak) {
    if (!gLeakStack) return;
    const pid_t tid = ThreadId();
    std::vector<std::unique_ptr<TTelvanStackEntry>> lines;
    for (std::uintptr_t address : leak.stack) {
        // The tracker fills the unused tail of the stack with zeros.
        if (address == 0) continue;
        auto entry = std::make_unique<TTelvanStackEntry>();
        FillCallStackEntry(reinterpret_cast<const void*>(address), tid, *entry, true, false);
        if (entry->Level <= 1) continue;
        lines.push_back(std::move(entry));
    }
    // Allocations made by code without line information (system libraries at
    // exit, for instance) are not the program's leaks.
    if (lines.empty() || lines.front()->Level < 4) return;
    const auto first = reinterpret_cast<const void*>(lines.front()->Address);
    // First addresses A, A, B, A give a report address of A, A, null, null: once lost, it stays
    // lost until the next reset.
    if (gTotals.leaks == 0)
        gTotals.reportAddress = first;
    else if (gTotals.reportAddress != first || gCommonAddressLost) {
        gTotals.reportAddress = nullptr;
        gCommonAddressLost = true;
    }
    for (auto& line : lines) {
        line->IsLeakRow = true;
        line->LeakTypeName = leak.typeName.substr(0, kMaxLeakTypeName);
        line->LeakCount = leak.count;
        // The row's field has 32 bits, the totals 64: a 5 GiB leak shows 4294967295 here but adds
        // its full size to gTotals.size.
        line->LeakTotalSize = static_cast<std::uint32_t>(std::min<std::size_t>(leak.size, UINT32_MAX));
        gLeakStack->Add(std::move(line));
    }
    // Added once per leak, not per line: three blocks of 40 bytes from one place add 120 to size,
    // 3 to count and 1 to leaks.
    gTotals.size += leak.size;
    gTotals.count += leak.count;
    ++gTotals.leaks;
}

void Internal_ShowLeaks() {
    if (gLeakStack && gTotals.leaks > 0) {
        char message[512];
        std::snprintf(message, sizeof message, "%s: %s=%llu - %s=%llu", std::string(DefaultCustomText(105)).c_str(),
                      std::string(DefaultCustomText(108)).c_str(), static_cast<unsigned long long>(gTotals.size),
                      std::string(DefaultCustomText(109)).c_str(), static_cast<unsigned long long>(gTotals.count));
        const EMemoryLeak exception(message);
        TDispatchRequest request;
        request.object = &exception;
        request.type = &typeid(EMemoryLeak);
        request.address = gTotals.reportAddress;
        request.language = true;
        // Only lent: gLeakStack keeps ownership and may be reset only after the dispatch has
        // returned.
        request.preparedStack = gLeakStack.get();
        request.processInline = true;
        DispatchException(request);
    }
    gLeakStack.reset();
    if (gCreatedModulesList) {
        FreeModulesList();
        gCreatedModulesList = false;
    }
}

// Null outside the span from reset to the end of the show.
const TTelvanStackList* LeakStackList() { return gLeakStack.get(); }
TLeakTotals LeakReportTotals() { return gTotals; }

void SetLeakFindingMessages(const std::string& overrun, const std::string& multiFree) {
    std::lock_guard<std::mutex> lock(gMessageLock);
    OverrunMessage() = overrun;
    MultiFreeMessage() = multiFree;
}

void RaiseMemoryOverrun(const void*, const void* caller) {
    std::string message;
    {
        // Copied under the lock and dispatched after it is let go: processing calls
        // SetLeakFindingMessages, which takes this same non-recursive lock.
        std::lock_guard<std::mutex> lock(gMessageLock);
        message = OverrunMessage();
    }
    DispatchFinding<EMemoryOverrun>(message, caller);
}

void RaiseMultiFree(const void*, const void* caller) {
    std::string message;
    {
        std::lock_guard<std::mutex> lock(gMessageLock);
        message = MultiFreeMessage();
    }
    DispatchFinding<EMultiFree>(message, caller);
}

void InstallLeakReportCallbacks() {
    // Starts from the current handlers, so a slot not set here, such as trackerDone, keeps its
    // routine. InstallLeakTracker empties the slots, so this must run after it.
    TLeakHandlers handlers = LeakHandlers();
    handlers.leaksBegin = &Internal_ResetLeaks;
    handlers.oneLeak = &Internal_AddLeak;
    handlers.leaksEnd = &Internal_ShowLeaks;
    handlers.overrun = &RaiseMemoryOverrun;
    handlers.doubleRelease = &RaiseMultiFree;
    SetLeakHandlers(handlers);
}

void RegisterLeakReportAtExit() {
    static std::once_flag once;
    // A second pass would move the baseline forward and hide the leaks made since the first.
    std::call_once(once, [] {
        MarkLeakTrackingBaseline();
        std::atexit(&LeakTrackerShutDown);
    });
}

}  // namespace tracing
