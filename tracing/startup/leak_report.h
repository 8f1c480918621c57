// The library's side of the leak report. The leak tracker (tracing/leaks)
// finds the leaked blocks at the very end of the run, after the program's
// units have finalised and the library has shut down; it hands them to the
// library through these callbacks, which rebuild what the report needs,
// report all leaks as one EMemoryLeak (processed in the calling thread, to
// the log or the console: no GUI exists by then) and tear it down again.
//
// Hook point: the tracker registers its hook-up with SetLeakTrackerHookup;
// the library's start-up calls it with the callbacks when the options switch
// leak tracking on (LeakFlags bit 0). The hook-up keeps them and moves the
// tracker's own units to the end of the shut-down
// (ProgramUnits().ReorderFinalization).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tracing {

struct TLeakReportCallbacks {
    // Before the first leak: the library's lists and options, active again.
    void (*Reset)() = nullptr;
    // One leaked block (or a group of blocks of one site): its allocation
    // stack (return addresses, innermost first), its size and count, and its
    // type name ("" when unknown).
    void (*AddLeak)(const void* const* stack, int depth, std::size_t size, int count, const char* typeName) = nullptr;
    // Reports the leaks added since Reset (nothing when there are none) and
    // makes the library inactive again.
    void (*ShowLeaks)() = nullptr;
    // Raise EMemoryOverrun / EMultiFree with the options' texts 155 / 154.
    void (*RaiseOverrun)() = nullptr;
    void (*RaiseMultiFree)() = nullptr;
};
TLeakReportCallbacks LibraryLeakReportCallbacks();

using LeakTrackerHookup = void (*)(const TLeakReportCallbacks& callbacks);
void SetLeakTrackerHookup(LeakTrackerHookup hookup);
LeakTrackerHookup LeakTrackerHookupInForce();

void Internal_ResetLeaks();
void Internal_AddLeak(const void* const* stack, int depth, std::size_t size, int count, const char* typeName);
void Internal_ShowLeaks();
// The number of leak entries added since the last reset (for checks).
int PendingLeakLines();

}  // namespace tracing
