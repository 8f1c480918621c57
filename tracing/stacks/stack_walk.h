// The raw call-stack walk: every word of a thread's stack (or of a saved copy
// of it) that looks like a return address becomes a line, named through the
// debug information; a clean-up pass then hides the duplicates and the stale
// values such a scan picks up. Also the frame-pointer walk that cheap stack
// snapshots use.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tracing/stacks/stack_list.h"

namespace tracing {

class TTelvanModuleOptions;

// A set of line levels, bit n for level n (0..7).
using TStackLevelSet = std::uint8_t;
inline constexpr TStackLevelSet kAllStackLevels = 0x1F;  // {0, 1, 2, 3, 4}
constexpr TStackLevelSet StackLevelBit(int level) { return static_cast<TStackLevelSet>(1u << level); }

// Names one line from the debug information: fills Level, Module, the names,
// Line and LineOffset, and the flags and thread id it is given.
using FillStackEntryProc = void (*)(const void* address, pid_t threadId, TTelvanStackEntry& entry, bool liveStack,
                                    bool isExceptionEntry);
// The naming used while no debug lookup is given: the module holding the
// address from the module list (level 1), else nothing (level 0).
void FillStackEntryFromModule(const void* address, pid_t threadId, TTelvanStackEntry& entry, bool liveStack,
                              bool isExceptionEntry);

// Caps of the walk: bytes of stack scanned, and the line count above which a
// list takes no more lines.
inline constexpr std::size_t kMaxScannedStack = 102400;
inline constexpr int kMaxStackLines = 1024;

// The parameters of one walk, passed to its inner steps.
struct TStackWalk {
    TTelvanStackList* list = nullptr;
    const void* startAddress = nullptr;   // added first; nullptr for none
    bool startIsException = true;         // the first line is the exception's (not a stopped thread's position)
    const void* stackPosition = nullptr;  // first word scanned
    const void* stackEnd = nullptr;       // one past the last byte scanned (a stack's top, a copy's end)
    pid_t threadId = 0;
    bool liveStack = true;
    bool useDebugInfo = true;
    bool followCallTargets = true;  // also add the target of a direct call
    int skipCount = -1;             // candidates skipped before adding; -1: none, and no maximum
    int maxCount = -1;
    TStackLevelSet levelSet = kAllStackLevels;
    FillStackEntryProc fill = &FillStackEntryFromModule;  // naming with debug information
    // Counters of the skip and maximum rules.
    int seen = 0;
    int added = 0;
    // The thread's start: the index after the last line of its start
    // procedures (start_thread, clone, the C run time's start), -1 before it
    // was met; the scan ends at the first named call line beyond them.
    int bottom = -1;
    bool pastStart = false;
};

// Appends the thread's lines to the list and cleans up the lines it appended.
void WalkStackRaw(TStackWalk& walk);
// Adds one line by the walk's rules (cap, level set, skip and maximum counts).
void AddStackLine(TStackWalk& walk, std::uintptr_t address, bool isExceptionEntry);
// The clean-up of the lines from firstIndex on (duplicates, stale values).
void CleanUpStackLines(TTelvanStackList& list, int firstIndex, bool useDebugInfo);

// Makes the frames of a real walk (innermost first: where the thread stood, then return addresses) visible
// lines of a scanned list from firstIndex on, in their order: a line of the scan at a frame's call that the
// clean-up hid (a nested loop's second call from the same place looks like a stale copy of the first) is
// named again, and a frame the scan did not meet gets a line of its own. The scan's other lines stay, but
// for those after the last frame when it is the thread's start procedure.
void KeepFrames(TTelvanStackList& list, int firstIndex, const void* const* frames, int count, pid_t threadId,
                bool liveStack, FillStackEntryProc fill = &FillStackEntryFromModule);

// A new list filled by WalkStackRaw with debug information.
std::unique_ptr<TTelvanStackList> CreateRawCallStack(const void* startAddress, const void* stackPosition,
                                                     const void* stackEnd, pid_t threadId, bool liveStack,
                                                     bool followCallTargets, int skipCount, int maxCount,
                                                     TStackLevelSet levelSet,
                                                     FillStackEntryProc fill = &FillStackEntryFromModule);

// The levels the report and the dialog show: 4 always, 2 with bit 0 of the
// options' StackFlags, 3 with bit 1.
TStackLevelSet VisibleStackEntryKinds(const TTelvanModuleOptions& options);

// Whether the frames of a raise (innermost first, as the unwinder walked them) run through the dynamic
// loader: the thread runs inside it (a library's constructor run by dlopen, say), which then holds its
// lock; another thread that asks the loader anything (dladdr, dlopen) waits until it is given back. Only
// the unwinder's frames count: a stale return address into the loader lies on almost every stack (the
// start-up's constructors ran where main's frames are now).
bool StackRunsThroughDynamicLoader(const void* const* frames, int count);

// Follows the frame-pointer chain from framePointer: for each frame stores its
// return address, up to capacity frames after skipping the first skip ones;
// stops at the first frame pointer that is not above the previous one or not
// below the stack's top, and fills the rest of out with 0. The number stored.
int WalkFrameChain(const void* framePointer, const void* stackTop, int skip, std::uintptr_t* out, int capacity);

}  // namespace tracing
