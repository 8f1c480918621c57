// The library's side of the leak tracker: the exceptions it reports leaks and
// heap misuse with, and the routines it puts into the tracker's handler slots.
// At the end of the run the tracker hands over the leaks one by one; the
// library names their call stacks, keeps the leaks whose allocation has a
// source line, and reports them together as one EMemoryLeak, processed inline
// in the thread that runs the report (the log and the console: no window is
// left by then).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/exceptions.h"
#include "tracing/leaks/leak_tracker.h"

namespace tracing {

class TTelvanStackList;

class EMemoryLeak : public plat::Exception {
public:
    using plat::Exception::Exception;
};
// A tracked block whose footer was overwritten, found when it is released.
class EMemoryOverrun : public plat::Exception {
public:
    using plat::Exception::Exception;
};
// A tracked block released a second time.
class EMultiFree : public plat::Exception {
public:
    using plat::Exception::Exception;
};

// Fills the tracker's six slots with the routines below. Library start-up
// calls it when IsLeakTrackingActive().
void InstallLeakReportCallbacks();

// Leaks-begin: clears the totals and creates what naming the leaks needs (the
// module list, the leak stack list).
void Internal_ResetLeaks();
// One leak: its addresses become lines (lines that name nothing or only a
// module are left out); a leak whose first remaining line has no source line
// is dropped as a whole. Kept lines carry the type name (at most 64
// characters), the count and the total size.
void Internal_AddLeak(const TLeakInfo& leak);
// Leaks-end: when leaks were added, dispatches one EMemoryLeak "<text 105>:
// <text 108>=<total size> - <text 109>=<count>" with the leak lines as its
// stack, inline; then frees what the reset created.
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

// What the leak report collected, for the processing of the EMemoryLeak (and
// tests): the lines, the totals and the address common to all leaks.
const TTelvanStackList* LeakStackList();
struct TLeakTotals {
    std::uint64_t size = 0;
    std::uint64_t count = 0;  // leaked blocks
    const void* reportAddress = nullptr;
    int leaks = 0;            // leaks kept
};
TLeakTotals LeakReportTotals();

// Registers LeakTrackerShutDown with atexit (once) and marks the blocks
// allocated so far as the static objects' (MarkLeakTrackingBaseline). A
// program without the unit registry calls it first thing in main: the report
// then runs after main's own objects are gone and before the statics (which
// the report itself uses) are destroyed.
void RegisterLeakReportAtExit();

}  // namespace tracing
