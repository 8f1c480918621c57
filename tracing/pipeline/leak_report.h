// The library's side of the leak tracker (tracing/leaks): the routines the
// library's start-up puts into the tracker's handler slots. At the very end
// of the run, after the program's units have finalised and the library has
// shut down, the tracker hands over the leaks one by one; these routines
// bring back what naming them needs, keep the leaks whose allocation has a
// source line, report them together as one EMemoryLeak (processed in the
// calling thread, to the log or the console: no window is left by then) and
// tear it down again. The tracker's findings at a release (overrun, double
// release) are reported as EMemoryOverrun and EMultiFree.
#pragma once

#include <cstdint>
#include <string>

#include "tracing/leaks/leak_tracker.h"

namespace tracing {

class TTelvanStackList;

// Fills the tracker's slots with the routines below. The library's start-up
// calls it when IsLeakTrackingActive().
void InstallLeakReportCallbacks();

// Leaks-begin: clears the totals and the leak lines, and, when the library
// is no longer active, makes it active again on the main program's options
// (with the module list the naming needs). Failures are internal errors.
void Internal_ResetLeaks();
// One leak: its addresses become lines (lines that name nothing or only a
// module are left out); a leak whose first remaining line has no source line
// is dropped as a whole. Kept lines carry the type name (at most 64
// characters), the count and the total size.
void Internal_AddLeak(const TLeakInfo& leak);
// Leaks-end: when leaks were kept, dispatches one EMemoryLeak "<text 105>:
// <text 108>=<total size> - <text 109>=<count>" with the leak lines as its
// stack, inline, with the callbacks in the raising thread off and without
// the assembler and CPU log sections; then frees what the reset created and
// leaves the library inactive when the reset activated it.
void Internal_ShowLeaks();

// The routines of the two findings: an EMemoryOverrun or EMultiFree with the
// current message is dispatched as an unhandled exception raised at the
// release's caller. They report instead of throwing: operator delete cannot
// throw (a throw out of it ends the program through std::terminate).
void RaiseMemoryOverrun(const void* block, const void* caller);
void RaiseMultiFree(const void* block, const void* caller);
// The two messages; each processing refreshes them from the options' texts
// 155 and 154. Before the first they are "Memory Overrun leak" and "Multi
// Free memory leak".
void SetLeakFindingMessages(const std::string& overrun, const std::string& multiFree);

// What the leak report collected (for checks): the lines, the totals and the
// address common to all leaks.
const TTelvanStackList* LeakStackList();
struct TLeakTotals {
    std::uint64_t size = 0;
    std::uint64_t count = 0;  // leaked blocks
    const void* reportAddress = nullptr;
    int leaks = 0;            // leaks kept
};
TLeakTotals LeakReportTotals();

}  // namespace tracing
