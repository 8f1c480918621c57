// The leak-tracking memory manager: a layer over the process's allocator (the
// "saved manager", malloc and free) that gives every block a header with its
// size, its kind and two call stacks taken at the allocation, and a footer
// with a magic word, and keeps the live blocks in one list. Releasing a block
// checks the footer (overrun) and the header (double release). At the end of
// the run the blocks still in the list are the leaks: the report filters,
// caps, groups and folds them and hands them one by one to the handlers the
// library installs.
//
// The functions here do nothing until a program opts in: only programs that
// link the kv_tracing_leaks target route the global operator new and delete
// through them (see opt_in/global_new.cc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tracing {

inline constexpr std::uint32_t kLeakMagic = 0x100FAB10;
// Entries of each allocation stack.
inline constexpr int kLeakStackDepth = 35;
// More leaks than this are dropped from the report (the block that reaches it is kept).
inline constexpr int kMaxReportedLeaks = 1024;

// The header in front of every tracked block. The magic word sits in its last
// four bytes, just before the program's data, so that a release can tell a
// tracked block from one the saved manager handed out directly by reading
// only the word before the pointer: for a glibc block those bytes are the
// upper half of the chunk's size field, which is always mapped and never
// equals the magic.
struct TLeakBlockHeader {
    TLeakBlockHeader* OlderBlock;  // registered before this one; nullptr for the oldest
    TLeakBlockHeader* NewerBlock;  // registered after it; nullptr for the newest
    std::uint8_t State;            // kBlockLive, kBlockReleased, kBlockDropped
    std::uint8_t Kind;             // 1 the block holds an object (known during the report), 0 data
    std::uint8_t Linked;           // 1 while the block is in the live list
    std::uint8_t FrameCount;       // entries of FrameStack written at the allocation (the rest read as 0)
    std::uint32_t Padding;         // bytes between the saved manager's block and the header (aligned forms)
    std::uint64_t UserSize;        // size asked for; during the report the total size of a group
    // Raw copy of the stack above the allocating routine's frame, later reduced to call sites.
    std::uintptr_t ScannedStack[kLeakStackDepth];
    // Return addresses from the frame-pointer chain at the allocation (the
    // first FrameCount; the report clears the rest before it reads them).
    std::uintptr_t FrameStack[kLeakStackDepth];
    std::uint32_t Reserved2[3];    // keeps the program's data 16-byte aligned
    std::uint32_t Magic;           // kLeakMagic while tracked; during the report the group's count
};
inline constexpr std::size_t kBlockOverHead = sizeof(TLeakBlockHeader);
inline constexpr std::size_t kBlockOverFoot = 8;
static_assert(kBlockOverHead % 16 == 0 && kBlockOverHead == 608, "header layout");

inline constexpr std::uint8_t kBlockLive = 0, kBlockReleased = 1, kBlockDropped = 2;

// The allocator the tracker sits on. Tests give one whose resize fails.
struct TSavedMemoryManager {
    void* (*allocate)(std::size_t size) = nullptr;
    void (*release)(void* block) = nullptr;
    void* (*resize)(void* block, std::size_t size) = nullptr;
    void* (*allocateAligned)(std::size_t alignment, std::size_t size) = nullptr;
};
// malloc, free, realloc and aligned_alloc.
TSavedMemoryManager SystemMemoryManager();

// What the report hands over for one leak: its type name ("Data" or the
// object's class), total size, count and allocation stack (call-instruction
// addresses, innermost first, zeros at the end).
struct TLeakInfo {
    std::string typeName;
    std::size_t size = 0;
    std::uint32_t count = 0;
    std::uintptr_t stack[kLeakStackDepth] = {};
};

// The six handler slots, filled by the library (empty at installation). A
// finding handler gets the program's pointer and the address the release was
// called from.
struct TLeakHandlers {
    void (*leaksBegin)() = nullptr;
    void (*oneLeak)(const TLeakInfo& leak) = nullptr;
    void (*leaksEnd)() = nullptr;
    void (*overrun)(const void* block, const void* caller) = nullptr;
    void (*doubleRelease)(const void* block, const void* caller) = nullptr;
    void (*trackerDone)() = nullptr;
};

// Start-up: reads the leak option bytes of the library data block (this
// module's section, or the main program's when this module is a library whose
// second byte asks for it) and installs the tracker when bit 0 of the options
// asks for tracking. Faults are written to stderr ("Error in DOrira
// Initialization.").
void LeakTrackerStartUp();
// Shut-down: tracking off, the report, the saved manager restored, then the
// tracker-done handler.
void LeakTrackerShutDown();

// The leak options of a data block's section bytes: the first option byte, or
// -1 when the bytes are no usable block (another magic, a version below
// 6000). `second` receives the second option byte.
int LeakOptionsOfSection(const std::vector<std::uint8_t>& section, std::uint8_t* second = nullptr);

// Installs the tracker over the given allocator with the given options
// (bits of leak_flags); tracking starts at once. Used by the start-up, and by
// programs and tests that choose their options themselves.
void InstallLeakTracker(std::uint8_t options, const TSavedMemoryManager& saved = SystemMemoryManager());
// Runs the report (when installed) and removes the tracker.
void UninstallLeakTracker();
bool IsLeakTrackingActive();
std::uint8_t LeakOptions();
void SetLeakHandlers(const TLeakHandlers& handlers);
TLeakHandlers LeakHandlers();

// The entry points that replace the allocator. returnSlot is where the
// allocating routine's own return address lies on the stack (the raw stack
// snapshot starts there) and framePointer that routine's frame (the frame walk
// starts there); nullptr for either gives an empty stack.
void* TrackedAllocate(std::size_t size, const void* returnSlot, const void* framePointer);
void* TrackedAllocateAligned(std::size_t size, std::size_t alignment, const void* returnSlot,
                             const void* framePointer);
void TrackedRelease(void* pointer, const void* caller);
void* TrackedResize(void* pointer, std::size_t size, const void* returnSlot, const void* framePointer,
                    const void* caller);

// The blocks registered so far belong to objects built before main (static
// objects), which their destructors free after the report has run: they
// leave the live list (their releases stay checked). Called when main begins.
void MarkLeakTrackingBaseline();

// While an instance lives, this thread's allocations go straight to the saved
// manager: the library's own lists, made and kept by its start-up and its
// exception processing, are not the program's leaks. Their releases pass
// through unchecked, like those of any block the tracker did not make.
class TUntrackedAllocations {
public:
    TUntrackedAllocations();
    ~TUntrackedAllocations();
    TUntrackedAllocations(const TUntrackedAllocations&) = delete;
    TUntrackedAllocations& operator=(const TUntrackedAllocations&) = delete;
};

// The number of blocks in the live list (under the list's lock).
std::size_t LiveLeakBlockCount();

// Classes whose leaked objects are known false leaks, dropped with option
// bit 2: one leak of `className` (or, when none, one of `alternative`), or
// every leak of it with `all`. The project's list is empty.
struct TKnownFalseLeak {
    std::string className;
    std::string alternative;
    bool all = false;
};
void SetKnownFalseLeaks(std::vector<TKnownFalseLeak> list);

}  // namespace tracing
