// The leak-report callbacks (see leak_report.h).
#include "tracing/startup/leak_report.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "tracing/debuginfo/line_table.h"
#include "tracing/debuginfo/module_data.h"
#include "tracing/exceptions/dispatch.h"
#include "tracing/modules/module_info.h"
#include "tracing/options/module_options.h"
#include "tracing/pipeline/events.h"
#include "tracing/pipeline/library_exceptions.h"
#include "tracing/pipeline/processing_state.h"
#include "tracing/pipeline/warnings.h"
#include "tracing/stacks/call_sites.h"
#include "tracing/stacks/stack_list.h"

namespace tracing {

namespace {

// Turns leaked blocks into a single EMemoryLeak report at the end of the run. Internal_ResetLeaks
// makes an empty list and, if the library is inactive, switches it on again; Internal_AddLeak
// turns raw stacks into list rows; Internal_ShowLeaks takes the list away, dispatches it and
// undoes the activation. The calls must come in that order, because leaks added while there is no
// list are dropped. The list and the two totals change under gLeakLock.
std::atomic<LeakTrackerHookup> gHookup{nullptr};
std::mutex gLeakLock;
std::unique_ptr<TTelvanStackList> gLeaks;
std::uint64_t gTotalSize = 0;
std::uint64_t gTotalCount = 0;
// Set when the reset itself switched the library on. It stays false when the library was already
// active, so the report then leaves that state standing.
bool gWeActivated = false;

// The fallback serves only when no options are in force; a text from the options is used as it is.
std::string OptionText(int index, const char* fallback) {
    const TTelvanModuleOptions* options = TTelvanModuleOptionsEx::CurrentOptions();
    return options != nullptr ? options->GetCustomText(index) : std::string(fallback);
}

// Moves from a return address back to its call, so that the line found is the calling one and not
// the statement after it. When no call is recognised it steps back one byte: 0x401005 becomes
// 0x401004, which still lies inside the preceding instruction.
std::uintptr_t CallOf(const void* returnAddress) {
    const auto address = reinterpret_cast<std::uintptr_t>(returnAddress);
    const CallSite site = MatchCallSite64(OwnProcessReader(), address);
    return site.kind != CallKind::None && site.callAddress != 0 ? static_cast<std::uintptr_t>(site.callAddress)
                                                                : address - 1;
}

void RaiseOverrunProc() { throw EMemoryOverrun(OptionText(155, "Memory Overrun leak")); }
void RaiseMultiFreeProc() { throw EMultiFree(OptionText(154, "Multi Free memory leak")); }

}  // namespace

TLeakReportCallbacks LibraryLeakReportCallbacks() {
    TLeakReportCallbacks callbacks;
    callbacks.Reset = &Internal_ResetLeaks;
    callbacks.AddLeak = &Internal_AddLeak;
    callbacks.ShowLeaks = &Internal_ShowLeaks;
    callbacks.RaiseOverrun = &RaiseOverrunProc;
    callbacks.RaiseMultiFree = &RaiseMultiFreeProc;
    return callbacks;
}

void SetLeakTrackerHookup(LeakTrackerHookup hookup) { gHookup.store(hookup); }
LeakTrackerHookup LeakTrackerHookupInForce() { return gHookup.load(); }

void Internal_ResetLeaks() {
    try {
        std::lock_guard<std::mutex> lock(gLeakLock);
        // A fresh list also discards rows of an earlier round that were never shown.
        gLeaks = std::make_unique<TTelvanStackList>();
        gTotalSize = gTotalCount = 0;
        gWeActivated = false;
        if (!LibraryActive()) {
            InstallLibraryDataSteps();
            CreateModulesList();
            TTelvanModuleInfo* main = GetModuleInfo(MainModuleHandle());
            // Without options for the main module the library stays inactive. Leaks can still be
            // added then, but Internal_ShowLeaks reports nothing.
            if (main == nullptr || !main->Options) return;
            TTelvanModuleOptionsEx::SetCurrentOptions(main->Options.get());
            SetMainThreadId(static_cast<pid_t>(syscall(SYS_gettid)));
            SetLibraryActive(true);
            gWeActivated = true;
        }
    } catch (...) {
        ReportInternalError("Internal_ResetLeaks", std::current_exception());
    }
}

void Internal_AddLeak(const void* const* stack, int depth, std::size_t size, int count, const char* typeName) {
    try {
        std::lock_guard<std::mutex> lock(gLeakLock);
        if (!gLeaks) return;
        std::vector<std::unique_ptr<TTelvanStackEntry>> lines;
        for (int i = 0; i < depth; ++i) {
            // Empty slots are skipped; the other frames keep their order, innermost first.
            if (stack[i] == nullptr) continue;
            auto entry = std::make_unique<TTelvanStackEntry>();
            FillCallStackEntry(reinterpret_cast<const void*>(CallOf(stack[i])), 0, *entry, true, false);
            if (entry->Level <= 1) continue;  // nothing, or only the module, is known
            lines.push_back(std::move(entry));
        }
        // A leak whose first known line has no line number is not the program's.
        if (lines.empty() || lines.front()->Level < 4) return;
        const std::string type = std::string(typeName != nullptr ? typeName : "").substr(0, 64);
        // Each line of the stack becomes a row with the same type, count and size, so one leak
        // with four known lines adds four rows.
        for (auto& line : lines) {
            line->IsLeakRow = true;
            line->LeakTypeName = type;
            line->LeakCount = static_cast<std::uint32_t>(count);
            line->LeakTotalSize = static_cast<std::uint32_t>(size);
            gLeaks->Add(std::move(line));
        }
        // The size is already that of the whole group and is not multiplied: size 96 with count 3
        // adds 96 and 3. Leaks dropped above never reach the totals.
        gTotalSize += size;
        gTotalCount += static_cast<std::uint64_t>(count);
    } catch (...) {
        ReportInternalError("Internal_AddLeak", std::current_exception());
    }
}

void Internal_ShowLeaks() {
    std::unique_ptr<TTelvanStackList> leaks;
    std::uint64_t size = 0, count = 0;
    {
        std::lock_guard<std::mutex> lock(gLeakLock);
        // Moving the list out lets the dispatch run without holding gLeakLock. From here on
        // PendingLeakLines gives 0 and further leaks are ignored until the next reset.
        leaks = std::move(gLeaks);
        size = gTotalSize;
        count = gTotalCount;
    }
    if (leaks && leaks->Count() > 0 && LibraryActive()) {
        SetCallbacksOff(true);
        if (auto* options = const_cast<TTelvanModuleOptions*>(TTelvanModuleOptionsEx::CurrentOptions()))
            options->SetLogFlags(options->LogFlags() & ~log_flags::kAssemblerAndCpu);
        char message[512];
        // With the fallback texts, 96 bytes in 3 blocks read "Memory Leak: Total size=96 -
        // Count=3". Long custom texts are cut to fit the buffer.
        std::snprintf(message, sizeof message, "%s: %s=%llu - %s=%llu", OptionText(105, "Memory Leak").c_str(),
                      OptionText(108, "Total size").c_str(), static_cast<unsigned long long>(size),
                      OptionText(109, "Count").c_str(), static_cast<unsigned long long>(count));
        EMemoryLeak leak(message);
        TDispatchRequest request;
        request.object = &leak;
        request.type = &typeid(leak);
        request.address = reinterpret_cast<const void*>(leaks->GetEntry(0)->Address);
        // The request only borrows the list; the local pointer keeps it alive until the dispatch
        // returns.
        request.preparedStack = leaks.get();
        request.language = true;
        DispatchException(request);
        SetCallbacksOff(false);
    }
    // Runs even when there was nothing to report. The library goes inactive first, and the current
    // options are cleared before the module list is freed, since they belong to the main module's
    // entry.
    if (gWeActivated) {
        SetLibraryActive(false);
        TTelvanModuleOptionsEx::SetCurrentOptions(nullptr);
        FreeModulesList();
        gWeActivated = false;
    }
}

int PendingLeakLines() {
    std::lock_guard<std::mutex> lock(gLeakLock);
    return gLeaks ? gLeaks->Count() : 0;
}

}  // namespace tracing
