// The library's leak-report routines and the findings' routines, as the
// tracker calls them (see leak_report.h). The report runs with tracking off,
// so everything made here comes from the saved manager and is no leak
// itself; it runs in one thread, the one that ends the program.
#include "tracing/pipeline/leak_report.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "tracing/debuginfo/line_table.h"
#include "tracing/debuginfo/module_data.h"
#include "tracing/exceptions/dispatch.h"
#include "tracing/modules/module_info.h"
#include "tracing/options/custom_texts.h"
#include "tracing/options/module_options.h"
#include "tracing/pipeline/events.h"
#include "tracing/pipeline/library_exceptions.h"
#include "tracing/pipeline/processing_state.h"
#include "tracing/pipeline/warnings.h"
#include "tracing/stacks/stack_list.h"

namespace tracing {

namespace {

constexpr std::size_t kMaxLeakTypeName = 64;

// Made by the reset, freed by the show.
std::unique_ptr<TTelvanStackList> gLeakStack;
// The leaks field doubles as the test for the first kept leak: while it is 0, no common address
// has been chosen.
TLeakTotals gTotals;
// Set once two kept leaks start at different addresses; the common address then stays null until
// the next reset.
bool gCommonAddressLost = false;
// These two flags record what the reset itself set up, so that TearDown undoes only that and
// leaves a list or an active library it found alone.
bool gCreatedModulesList = false;
bool gWeActivated = false;

// Guards both messages, because a processing replaces them through SetLeakFindingMessages while
// another thread may be reading one for its finding.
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

// Falls back to the built-in text when no options are in force.
std::string OptionText(TCustomText index) {
    const TTelvanModuleOptions* options = TTelvanModuleOptionsEx::CurrentOptions();
    return options != nullptr ? options->GetCustomText(index) : std::string(DefaultCustomText(index));
}

// The exception is never thrown. It lives on this stack frame and the request only points to it,
// which holds because DispatchException returns after the processing has ended, joining its worker
// if it started one.
template <class E>
void DispatchFinding(const std::string& message, const void* caller) {
    const TUntrackedAllocations untracked;
    const E exception(message);
    TDispatchRequest request;
    request.object = &exception;
    request.type = &typeid(E);
    request.address = caller;
    request.language = true;
    DispatchException(request);
}

// Frees what the reset made; the library goes inactive again when the reset
// activated it.
void TearDown() {
    gLeakStack.reset();
    if (gWeActivated) {
        SetLibraryActive(false);
        TTelvanModuleOptionsEx::SetCurrentOptions(nullptr);
        gWeActivated = false;
    }
    if (gCreatedModulesList) {
        FreeModulesList();
        gCreatedModulesList = false;
    }
}

}  // namespace

void Internal_ResetLeaks() {
    try {
        gTotals = TLeakTotals{};
        gCommonAddressLost = false;
        gLeakStack = std::make_unique<TTelvanStackList>();
        InstallLibraryDataSteps();
        // The list must exist before GetModuleInfo below looks up the main program.
        if (ModulesList() == nullptr) {
            CreateModulesList();
            gCreatedModulesList = true;
        }
        if (!LibraryActive()) {
            // The library has shut down: the report runs on the main program's options.
            TTelvanModuleInfo* main = GetModuleInfo(MainModuleHandle());
            // The library stays inactive here, so Internal_ShowLeaks dispatches nothing, but its
            // TearDown still frees the list and a modules list made above.
            if (main == nullptr || !main->Options) return;
            TTelvanModuleOptionsEx::SetCurrentOptions(main->Options.get());
            SetMainThreadId(ThreadId());
            // Without the active flag DispatchException returns at once and the report is lost.
            SetLibraryActive(true);
            gWeActivated = true;
        }
    } catch (...) {
        ReportInternalError("Internal_ResetLeaks", std::current_exception());
    }
}

void Internal_AddLeak(const TLeakInfo& leak) {
    try {
        // There is no list when the reset failed before making it; the leak is then ignored.
        if (!gLeakStack) return;
        const pid_t tid = ThreadId();
        std::vector<std::unique_ptr<TTelvanStackEntry>> lines;
        for (std::uintptr_t address : leak.stack) {
            if (address == 0) continue;
            auto entry = std::make_unique<TTelvanStackEntry>();
            FillCallStackEntry(reinterpret_cast<const void*>(address), tid, *entry, true, false);
            if (entry->Level <= 1) continue;  // nothing, or only the module, is known
            lines.push_back(std::move(entry));
        }
        // Allocations made by code without line information (system libraries at
        // exit, for instance) are not the program's leaks.
        if (lines.empty() || lines.front()->Level < 4) return;
        // The first remaining line stands for the place of the allocation; its address is taken
        // before the lines are moved into the list.
        const auto first = reinterpret_cast<const void*>(lines.front()->Address);
        // For leaks starting at A, A, B and A the address is A after the first two, null after the
        // third, and still null after the fourth.
        if (gTotals.leaks == 0) {
            gTotals.reportAddress = first;
        } else if (gTotals.reportAddress != first || gCommonAddressLost) {
            gTotals.reportAddress = nullptr;
            gCommonAddressLost = true;
        }
        // Each line of the leak repeats the type, count and size, not just the first.
        for (auto& line : lines) {
            line->IsLeakRow = true;
            line->LeakTypeName = leak.typeName.substr(0, kMaxLeakTypeName);
            line->LeakCount = leak.count;
            // The line's field has 32 bits, so a larger size is capped at 4294967295; the totals
            // below add the full size.
            line->LeakTotalSize = static_cast<std::uint32_t>(std::min<std::size_t>(leak.size, UINT32_MAX));
            gLeakStack->Add(std::move(line));
        }
        // A leak of 3 blocks with 96 bytes together adds 96 to size and 3 to count, but only 1 to
        // leaks.
        gTotals.size += leak.size;
        gTotals.count += leak.count;
        ++gTotals.leaks;
    } catch (...) {
        ReportInternalError("Internal_AddLeak", std::current_exception());
    }
}

void Internal_ShowLeaks() {
    try {
        if (gLeakStack && gTotals.leaks > 0 && LibraryActive()) {
            SetCallbacksOff(true);
            // The processing works on a copy of the options it chooses, so the flags have to be
            // cleared before the dispatch.
            if (auto* options = const_cast<TTelvanModuleOptions*>(TTelvanModuleOptionsEx::CurrentOptions()))
                options->SetLogFlags(options->LogFlags() & ~log_flags::kAssemblerAndCpu);
            char message[512];
            // Text beyond 511 characters is cut off, and the result is still terminated.
            std::snprintf(message, sizeof message, "%s: %s=%llu - %s=%llu", OptionText(ctLeakCaption).c_str(),
                          OptionText(ctLeakTotalSize).c_str(), static_cast<unsigned long long>(gTotals.size),
                          OptionText(ctLeakCount).c_str(), static_cast<unsigned long long>(gTotals.count));
            const EMemoryLeak exception(message);
            TDispatchRequest request;
            request.object = &exception;
            request.type = &typeid(EMemoryLeak);
            // Null when the kept leaks do not share one first address.
            request.address = gTotals.reportAddress;
            request.language = true;
            // The processing copies these lines into its own call stack, so the list must live
            // until the dispatch returns; TearDown frees it afterwards.
            request.preparedStack = gLeakStack.get();
            request.processInline = true;
            DispatchException(request);
            SetCallbacksOff(false);
        }
    } catch (...) {
        SetCallbacksOff(false);
        ReportInternalError("Internal_ShowLeaks", std::current_exception());
    }
    // Stands outside the try block so that it also runs after a failure and when nothing was
    // reported.
    TearDown();
}

// Null before the reset and again after the teardown, whereas the totals keep their values until
// the next reset.
const TTelvanStackList* LeakStackList() { return gLeakStack.get(); }
TLeakTotals LeakReportTotals() { return gTotals; }

void SetLeakFindingMessages(const std::string& overrun, const std::string& multiFree) {
    std::lock_guard<std::mutex> lock(gMessageLock);
    OverrunMessage() = overrun;
    MultiFreeMessage() = multiFree;
}

void RaiseMemoryOverrun(const void*, const void* caller) {
    const TUntrackedAllocations untracked;  // the message is made on its first use
    std::string message;
    {
        // The lock covers only the copy. The processing started by the dispatch calls
        // SetLeakFindingMessages, which takes this same non-recursive mutex, usually on a worker
        // this thread waits for; holding it across the dispatch would deadlock.
        std::lock_guard<std::mutex> lock(gMessageLock);
        message = OverrunMessage();
    }
    DispatchFinding<EMemoryOverrun>(message, caller);
}

void RaiseMultiFree(const void*, const void* caller) {
    const TUntrackedAllocations untracked;  // the message is made on its first use
    std::string message;
    {
        // Released before the dispatch for the same reason as in RaiseMemoryOverrun.
        std::lock_guard<std::mutex> lock(gMessageLock);
        message = MultiFreeMessage();
    }
    DispatchFinding<EMultiFree>(message, caller);
}

void InstallLeakReportCallbacks() {
    // Starts from the handlers already installed, so that a slot not assigned below keeps its
    // value.
    TLeakHandlers handlers = LeakHandlers();
    handlers.leaksBegin = &Internal_ResetLeaks;
    handlers.oneLeak = &Internal_AddLeak;
    handlers.leaksEnd = &Internal_ShowLeaks;
    handlers.overrun = &RaiseMemoryOverrun;
    handlers.doubleRelease = &RaiseMultiFree;
    SetLeakHandlers(handlers);
}

}  // namespace tracing
