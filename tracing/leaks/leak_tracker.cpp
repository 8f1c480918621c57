// The leak tracker's allocation, release and resize paths, its list and spin
// lock, its start-up from the data block's leak bytes and the leak report.
// The allocation path allocates nothing besides the block and reads the
// stack without system calls: a raw copy above the allocating frame and a
// frame-pointer walk, both bounded by the thread's stack top (cached per
// thread), so every word read lies on the thread's mapped stack.
#include "tracing/leaks/leak_tracker.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <unordered_map>

#include "tracing/debuginfo/data_block.h"
#include "tracing/hooking/instruction_length.h"
#include "tracing/modules/rtti.h"
#include "tracing/stacks/call_sites.h"
#include "tracing/util/guarded.h"
#include "tracing/util/memory.h"
#include "tracing/util/process_helpers.h"

// The stack copy and the frame walk cross other frames, and the magic test
// reads the word before a pointer: under AddressSanitizer these are red zones
// by design, so those reads are not instrumented.
#define KV_RAW_MEMORY_READS __attribute__((no_sanitize_address))

namespace tracing {

namespace {

void* SystemAllocate(std::size_t size) { return std::malloc(size); }
void SystemRelease(void* block) { std::free(block); }
void* SystemResize(void* block, std::size_t size) { return std::realloc(block, size); }
void* SystemAllocateAligned(std::size_t alignment, std::size_t size) {
    void* block = nullptr;
    return posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}

// Process-wide state. All of it is constant-initialised: the tracker works
// before any constructor of the program has run and after every destructor.
TSavedMemoryManager gSaved{&SystemAllocate, &SystemRelease, &SystemResize, &SystemAllocateAligned};
TLeakBlockHeader* gOldest = nullptr;
TLeakBlockHeader* gNewest = nullptr;
std::atomic<std::uint8_t> gListLock{0};
std::atomic<pid_t> gLockHolder{0};
std::atomic<bool> gTracking{false};
std::atomic<bool> gReportRunning{false};
bool gInstalled = false;
std::uint8_t gOptions = 0;
TLeakHandlers gHandlers;

// The saved manager's allocate and release, called directly when they are
// the system's (the usual case: one indirect call less on every request).
inline void* SavedAllocate(std::size_t size) {
    return gSaved.allocate == &SystemAllocate ? std::malloc(size) : gSaved.allocate(size);
}
inline void SavedRelease(void* block) {
    if (gSaved.release == &SystemRelease)
        std::free(block);
    else
        gSaved.release(block);
}

thread_local pid_t tThreadId = 0;
thread_local std::uintptr_t tStackTop = 0;

constexpr std::uint8_t kReportMisuse = 1 << 4, kFoldOwned = 1 << 1, kDropKnownFalse = 1 << 2,
                       kFreeAtEnd = 1 << 3, kTrackingWanted = 1 << 0;

// Never destroyed: the report reads it after every static destructor ran.
std::vector<TKnownFalseLeak>& KnownFalseLeaks() {
    static auto* list = new std::vector<TKnownFalseLeak>();  // deliberately immortal
    return *list;
}

pid_t CurrentThreadId() {
    if (tThreadId == 0) tThreadId = static_cast<pid_t>(syscall(SYS_gettid));
    return tThreadId;
}

std::uintptr_t CurrentStackTop() {
    if (tStackTop == 0) tStackTop = reinterpret_cast<std::uintptr_t>(ThreadStackBase());
    return tStackTop;
}

bool HoldsListLock() { return gLockHolder.load(std::memory_order_relaxed) == CurrentThreadId(); }

// One locked compare-and-exchange to take the byte; on failure give up the
// time slice and try again; on a further failure sleep 10 ms and repeat.
void LockList() {
    for (;;) {
        std::uint8_t expected = 0;
        if (gListLock.compare_exchange_strong(expected, 1, std::memory_order_acquire)) break;
        sched_yield();
        expected = 0;
        if (gListLock.compare_exchange_strong(expected, 1, std::memory_order_acquire)) break;
        const timespec pause{0, 10'000'000};
        nanosleep(&pause, nullptr);
    }
    gLockHolder.store(CurrentThreadId(), std::memory_order_relaxed);
}

void UnlockList() {
    gLockHolder.store(0, std::memory_order_relaxed);
    gListLock.store(0, std::memory_order_release);
}

// Both under the lock.
void AppendBlock(TLeakBlockHeader* block) {
    block->OlderBlock = gNewest;
    block->NewerBlock = nullptr;
    if (gNewest != nullptr)
        gNewest->NewerBlock = block;
    else
        gOldest = block;
    gNewest = block;
    block->Linked = 1;
}

void UnlinkBlock(TLeakBlockHeader* block) {
    if (!block->Linked) return;  // detached by the report, or never linked
    if (block->OlderBlock != nullptr)
        block->OlderBlock->NewerBlock = block->NewerBlock;
    else
        gOldest = block->NewerBlock;
    if (block->NewerBlock != nullptr)
        block->NewerBlock->OlderBlock = block->OlderBlock;
    else
        gNewest = block->OlderBlock;
    block->Linked = 0;
}

std::uint8_t* UserPointer(TLeakBlockHeader* block) { return reinterpret_cast<std::uint8_t*>(block) + kBlockOverHead; }
TLeakBlockHeader* HeaderOf(void* pointer) {
    return reinterpret_cast<TLeakBlockHeader*>(static_cast<std::uint8_t*>(pointer) - kBlockOverHead);
}
void* RealStart(TLeakBlockHeader* block) { return reinterpret_cast<std::uint8_t*>(block) - block->Padding; }

void WriteMagic(void* at) { std::memcpy(at, &kLeakMagic, 4); }
KV_RAW_MEMORY_READS std::uint32_t ReadWord32(const void* at) {
    std::uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

// The frame-pointer chain from framePointer: each frame holds the caller's
// frame pointer and the return address. Every frame must lie above the
// previous one and below the stack's top, so only the mapped stack is read.
KV_RAW_MEMORY_READS int WalkFrames(const void* framePointer, std::uintptr_t top, std::uintptr_t* out) {
    int stored = 0;
    auto frame = reinterpret_cast<std::uintptr_t>(framePointer);
    std::uintptr_t previous = reinterpret_cast<std::uintptr_t>(&stored);
    while (stored < kLeakStackDepth) {
        if (frame <= previous || frame % sizeof(void*) != 0 || frame >= top || top - frame < 2 * sizeof(void*)) break;
        const auto* words = reinterpret_cast<const std::uintptr_t*>(frame);
        out[stored++] = words[1];
        previous = frame;
        frame = words[0];
    }
    return stored;
}

// Words of the stack, other frames included. The sanitizer intercepts memcpy
// (and would check the red zones between frames): there a plain word loop.
KV_RAW_MEMORY_READS void CopyStackWords(std::uintptr_t* out, const void* from, std::size_t words) {
#if defined(__SANITIZE_ADDRESS__)
    const volatile std::uintptr_t* in = static_cast<const volatile std::uintptr_t*>(from);
    for (std::size_t i = 0; i < words; ++i) out[i] = in[i];
#else
    if (words > 0) std::memcpy(out, from, words * sizeof(std::uintptr_t));
#endif
}

#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
// The fixed-size copy of every allocation: the compiler turns a 280-byte
// memcpy into "rep movsq", whose start-up alone costs more than the copy.
// Nine 32-byte moves where the processor has them, else 16-byte ones.
static_assert(kLeakStackDepth == 35, "the moves below copy 35 words");

__attribute__((target("avx2"))) void CopyFullStackAvx2(std::uintptr_t* out, const void* from) {
    const auto* in = static_cast<const __m256i_u*>(from);
    auto* to = reinterpret_cast<__m256i_u*>(out);
    for (int i = 0; i < 8; ++i) _mm256_storeu_si256(to + i, _mm256_loadu_si256(in + i));
    _mm_storeu_si128(reinterpret_cast<__m128i_u*>(out + 32),
                     _mm_loadu_si128(reinterpret_cast<const __m128i_u*>(static_cast<const std::uintptr_t*>(from) + 32)));
    out[34] = static_cast<const std::uintptr_t*>(from)[34];
}

void CopyFullStackSse2(std::uintptr_t* out, const void* from) {
    const auto* in = static_cast<const __m128i_u*>(from);
    auto* to = reinterpret_cast<__m128i_u*>(out);
    for (int i = 0; i < 17; ++i) _mm_storeu_si128(to + i, _mm_loadu_si128(in + i));
    out[34] = static_cast<const std::uintptr_t*>(from)[34];
}

// 0 not asked yet, 1 with AVX2, 2 without. Asked at the first allocation,
// which may come before any constructor ran: the feature table is filled
// here (without allocating) rather than trusted to be filled already.
std::atomic<int> gWideMoves{0};

void CopyFullStack(std::uintptr_t* out, const void* from) {
    int wide = gWideMoves.load(std::memory_order_relaxed);
    if (wide == 0) {
        __builtin_cpu_init();
        wide = __builtin_cpu_supports("avx2") ? 1 : 2;
        gWideMoves.store(wide, std::memory_order_relaxed);
    }
    if (wide == 1)
        CopyFullStackAvx2(out, from);
    else
        CopyFullStackSse2(out, from);
}
#else
void CopyFullStack(std::uintptr_t* out, const void* from) { CopyStackWords(out, from, kLeakStackDepth); }
#endif

KV_RAW_MEMORY_READS void* RegisterBlock(void* real, std::size_t padding, std::size_t userSize, const void* returnSlot,
                    const void* framePointer) {
    if (real == nullptr) return nullptr;
    auto* block = reinterpret_cast<TLeakBlockHeader*>(static_cast<std::uint8_t*>(real) + padding);
    block->State = kBlockLive;
    block->Kind = 0;
    block->Linked = 0;
    block->Padding = static_cast<std::uint32_t>(padding);
    block->UserSize = userSize;
    const std::uintptr_t top = CurrentStackTop();
    const auto slot = reinterpret_cast<std::uintptr_t>(returnSlot);
    const bool onStack = returnSlot != nullptr && slot < top && slot >= reinterpret_cast<std::uintptr_t>(&top);
    if (onStack && top - slot >= sizeof block->ScannedStack) {
        // The usual case, with a fixed size: a few vector moves.
        CopyFullStack(block->ScannedStack, returnSlot);
    } else {
        // Cut at the stack's top; zeros beyond it cannot pass for return addresses.
        const std::size_t copied = onStack ? (top - slot) / sizeof(std::uintptr_t) * sizeof(std::uintptr_t) : 0;
        CopyStackWords(block->ScannedStack, returnSlot, copied / sizeof(std::uintptr_t));
        std::memset(reinterpret_cast<std::uint8_t*>(block->ScannedStack) + copied, 0,
                    sizeof block->ScannedStack - copied);
    }
    block->FrameCount =
        static_cast<std::uint8_t>(framePointer != nullptr ? WalkFrames(framePointer, top, block->FrameStack) : 0);
    block->Magic = kLeakMagic;
    WriteMagic(UserPointer(block) + userSize);
    LockList();
    AppendBlock(block);
    UnlockList();
    return UserPointer(block);
}

// Nesting depth of TUntrackedAllocations in this thread.
thread_local int tUntracked = 0;

bool Tracking() { return gTracking.load(std::memory_order_relaxed) && tUntracked == 0 && !HoldsListLock(); }

// The magic word before a pointer. A glibc block that the system mapped for
// itself lies at offset 16 of its first page, so a tracked one lies at
// 16 + header; once released, such a mapping is gone: that one position is
// read through the fault-free path (large blocks only, so the system call
// costs nothing that matters). Every other position lies inside a heap chunk.
KV_RAW_MEMORY_READS bool ReadMagicBefore(const void* pointer, std::uint32_t& magic) {
    const auto at = reinterpret_cast<std::uintptr_t>(pointer);
    constexpr std::uintptr_t kMappedUserOffset = (16 + kBlockOverHead) % 4096;
    if ((at & 0xFFF) == kMappedUserOffset || (at & 0xFFF) == 16)
        return SafeReadMemory(static_cast<const std::uint8_t*>(pointer) - 4, &magic, 4);
    magic = ReadWord32(static_cast<const std::uint8_t*>(pointer) - 4);
    return true;
}

struct ReleaseFinding {
    bool tracked = false;
    bool overrun = false;
    bool doubleRelease = false;
    bool wasLinked = false;
    TLeakBlockHeader* block = nullptr;
};

// A second release reads the header of a block already given back: by
// design, so not instrumented either.
KV_RAW_MEMORY_READS ReleaseFinding ReleaseCheck(void* pointer) {
    ReleaseFinding finding;
    std::uint32_t magic = 0;
    if (pointer == nullptr || !ReadMagicBefore(pointer, magic) || magic != kLeakMagic) return finding;
    finding.tracked = true;
    finding.block = HeaderOf(pointer);
    TLeakBlockHeader* block = finding.block;
    if (block->State == kBlockReleased) {
        finding.doubleRelease = true;
        return finding;
    }
    block->State = kBlockReleased;
    finding.overrun = ReadWord32(static_cast<std::uint8_t*>(pointer) + block->UserSize) != kLeakMagic;
    if (!HoldsListLock()) {
        LockList();
        finding.wasLinked = block->Linked != 0;
        UnlinkBlock(block);
        UnlockList();
    }
    return finding;
}

// Only with option bit 4, and only to a filled slot. True when the finding
// was reported (the release then stops: the block is kept).
bool ReportFinding(const ReleaseFinding& finding, void* pointer, const void* caller) {
    if ((gOptions & kReportMisuse) == 0) return false;
    if (finding.doubleRelease && gHandlers.doubleRelease != nullptr) {
        gHandlers.doubleRelease(pointer, caller);
        return true;
    }
    if (finding.overrun && gHandlers.overrun != nullptr) {
        gHandlers.overrun(pointer, caller);
        return true;
    }
    return false;
}

void Message(const std::string& text) {
    const std::string line = "Error: " + text + "\n";
    (void)!write(2, line.data(), line.size());
}

}  // namespace

TSavedMemoryManager SystemMemoryManager() {
    return TSavedMemoryManager{&SystemAllocate, &SystemRelease, &SystemResize, &SystemAllocateAligned};
}

void* TrackedAllocate(std::size_t size, const void* returnSlot, const void* framePointer) {
    if (!Tracking()) return SavedAllocate(size);
    if (size > SIZE_MAX - kBlockOverHead - kBlockOverFoot) return nullptr;
    return RegisterBlock(SavedAllocate(size + kBlockOverHead + kBlockOverFoot), 0, size, returnSlot, framePointer);
}

void* TrackedAllocateAligned(std::size_t size, std::size_t alignment, const void* returnSlot,
                             const void* framePointer) {
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
    if (!Tracking()) return gSaved.allocateAligned(alignment, size);
    // The header ends on an aligned address: the space in front of it is padding.
    const std::size_t front = (kBlockOverHead + alignment - 1) / alignment * alignment;
    if (size > SIZE_MAX - front - kBlockOverFoot) return nullptr;
    return RegisterBlock(gSaved.allocateAligned(alignment, front + size + kBlockOverFoot), front - kBlockOverHead,
                         size, returnSlot, framePointer);
}

void TrackedRelease(void* pointer, const void* caller) {
    const ReleaseFinding finding = ReleaseCheck(pointer);
    if (!finding.tracked) {
        SavedRelease(pointer);
        return;
    }
    if (ReportFinding(finding, pointer, caller)) return;
    // A second release never reaches the allocator: it would abort the program
    // or corrupt its heap.
    if (finding.doubleRelease) return;
    // A block the report holds is released by the report when it ends.
    if (!finding.wasLinked && gReportRunning.load(std::memory_order_acquire)) return;
    SavedRelease(RealStart(finding.block));
}

void* TrackedResize(void* pointer, std::size_t size, const void* returnSlot, const void* framePointer,
                    const void* caller) {
    const ReleaseFinding finding = ReleaseCheck(pointer);
    if (!finding.tracked) return gSaved.resize(pointer, size);
    const bool reported = ReportFinding(finding, pointer, caller);
    if (finding.doubleRelease) return nullptr;  // the block is gone: nothing to resize
    TLeakBlockHeader* block = finding.block;
    if (reported && finding.overrun) {
        // The finding was reported; the program's data is still whole, so the
        // resize goes on (and writes a new footer).
    }
    if (block->Padding == 0 && Tracking() && size <= SIZE_MAX - kBlockOverHead - kBlockOverFoot) {
        const std::size_t oldSize = block->UserSize;
        void* real = gSaved.resize(block, size + kBlockOverHead + kBlockOverFoot);
        if (real == nullptr) {
            // The old block is still valid: it stays tracked and live.
            block->State = kBlockLive;
            WriteMagic(UserPointer(block) + oldSize);
            if (finding.wasLinked) {
                LockList();
                AppendBlock(block);
                UnlockList();
            }
            return nullptr;
        }
        return RegisterBlock(real, 0, size, returnSlot, framePointer);
    }
    // Tracking is off (the report runs) or the caller holds the list lock: the
    // data moves into a block of the saved manager, and the tracked block is
    // released, so no header is left for a later release to misread.
    void* copy = gSaved.allocate(size == 0 ? 1 : size);
    if (copy == nullptr) {
        block->State = kBlockLive;
        if (finding.wasLinked) {
            LockList();
            AppendBlock(block);
            UnlockList();
        }
        return nullptr;
    }
    std::memcpy(copy, pointer, std::min<std::size_t>(size, block->UserSize));
    if (finding.wasLinked || !gReportRunning.load(std::memory_order_acquire)) gSaved.release(RealStart(block));
    return copy;
}

void MarkLeakTrackingBaseline() {
    LockList();
    for (TLeakBlockHeader* b = gOldest; b != nullptr; b = b->NewerBlock) b->Linked = 0;
    gOldest = gNewest = nullptr;
    UnlockList();
}

TUntrackedAllocations::TUntrackedAllocations() { ++tUntracked; }
TUntrackedAllocations::~TUntrackedAllocations() { --tUntracked; }

std::size_t LiveLeakBlockCount() {
    LockList();
    std::size_t n = 0;
    for (TLeakBlockHeader* b = gOldest; b != nullptr; b = b->NewerBlock) ++n;
    UnlockList();
    return n;
}

void SetKnownFalseLeaks(std::vector<TKnownFalseLeak> list) { KnownFalseLeaks() = std::move(list); }

bool IsLeakTrackingActive() { return gInstalled; }
std::uint8_t LeakOptions() { return gOptions; }
void SetLeakHandlers(const TLeakHandlers& handlers) { gHandlers = handlers; }
TLeakHandlers LeakHandlers() { return gHandlers; }

void InstallLeakTracker(std::uint8_t options, const TSavedMemoryManager& saved) {
    gOptions = options;
    gSaved = saved;
    LockList();
    gOldest = gNewest = nullptr;
    UnlockList();
    gHandlers = TLeakHandlers{};
    gInstalled = true;
    CurrentStackTop();  // the main thread's top is read before the first tracked allocation
    gTracking.store(true, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// The report.

namespace {

// Answers readability per 4096-byte page from a cache filled on first use.
class PageCacheReader : public CodeReader {
public:
    bool Readable(std::uint64_t address, std::size_t size) const {
        if (size == 0) return true;
        const std::uint64_t first = address / 4096, last = (address + size - 1) / 4096;
        if (first != last) return IsMemoryReadable(reinterpret_cast<const void*>(address), size);
        auto [it, added] = pages_.try_emplace(first, 0);
        if (added) it->second = IsMemoryReadable(reinterpret_cast<const void*>(first * 4096), 4096) ? 1 : 2;
        return it->second == 1;
    }
    KV_RAW_MEMORY_READS bool Read(std::uint64_t address, void* out, std::size_t size) const override {
        if (!Readable(address, size)) return false;
        // Any readable page, the sanitizer's own included: no intercepted memcpy.
        const volatile std::uint8_t* in = reinterpret_cast<const volatile std::uint8_t*>(address);
        auto* to = static_cast<std::uint8_t*>(out);
        for (std::size_t i = 0; i < size; ++i) to[i] = in[i];
        return true;
    }

private:
    mutable std::unordered_map<std::uint64_t, std::uint8_t> pages_;
};

// Keeps the entries that follow a call instruction, moved back to the call,
// in their order at the front.
void ReduceToCallSites(const PageCacheReader& reader, std::uintptr_t* stack) {
    int kept = 0;
    for (int i = 0; i < kLeakStackDepth; ++i) {
        if (stack[i] == 0) continue;
        const CallSite site = MatchCallSite64(reader, stack[i]);
        if (site.kind != CallKind::None) stack[kept++] = static_cast<std::uintptr_t>(site.callAddress);
    }
    for (int i = kept; i < kLeakStackDepth; ++i) stack[i] = 0;
}

// The creation call of a block. A C++ new-expression calls operator new and
// then the constructor, so for an object the call that follows the
// allocation's call within a few instructions is the creation call and
// replaces the first entry; when the constructor was inlined, the
// allocation's call stands for it. For data the allocation's call is it.
bool FindCreationCall(const PageCacheReader& reader, TLeakBlockHeader& block, std::uintptr_t* stack) {
    if (stack[0] == 0) return false;
    if (block.Kind != 1) return true;
    std::uint8_t code[16];
    std::uintptr_t at = stack[0];
    for (int n = 0; n < 8; ++n) {
        if (!reader.Read(at, code, sizeof code)) break;
        InstructionInfo info;
        if (!DecodeInstruction(code, sizeof code, CodeMode::Bits64, info)) break;
        if (n > 0 && info.map == 0 && info.opcode == 0xE8 && !info.vex) {
            stack[0] = at;
            return true;
        }
        if (n > 0 && info.map == 0 && (info.opcode == 0xC3 || info.opcode == 0xE9 || info.opcode == 0xEB)) break;
        at += info.length;
    }
    return true;
}

void DropOne(std::vector<TLeakBlockHeader*>& blocks, const std::vector<std::string>& classes,
             const std::string& name) {
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i]->State != kBlockDropped && blocks[i]->Kind == 1 && classes[i] == name) {
            blocks[i]->State = kBlockDropped;
            return;
        }
}

struct Group {
    std::uint64_t size = 0;
    std::uint32_t count = 0;
};

bool HoldsPairAt(const std::uintptr_t* stack, std::uintptr_t first, std::uintptr_t second) {
    for (int d = 1; d <= 33; ++d)
        if (stack[d] == first && stack[d + 1] == second) return true;
    return false;
}

// Folds the blocks allocated below the owner's creation call into it (later
// blocks only, each after its own sons).
void FoldSons(std::vector<TLeakBlockHeader*>& blocks, std::vector<Group>& groups, std::size_t owner, int depth) {
    TLeakBlockHeader& o = *blocks[owner];
    const bool byFrames = o.ScannedStack[0] == o.FrameStack[0];
    const std::uintptr_t* key = byFrames ? o.FrameStack : o.ScannedStack;
    if (key[0] == 0 || depth > 2048) return;
    for (std::size_t j = owner + 1; j < blocks.size(); ++j) {
        TLeakBlockHeader& b = *blocks[j];
        if (b.State == kBlockDropped) continue;
        if (!HoldsPairAt(byFrames ? b.FrameStack : b.ScannedStack, key[0], key[1])) continue;
        FoldSons(blocks, groups, j, depth + 1);
        groups[owner].size += groups[j].size;
        b.State = kBlockDropped;
    }
}

void RunLeakReport() {
    const char* step = "Initialize the Memory Pages Cache";
    std::unique_ptr<PageCacheReader> cache;
    std::vector<TLeakBlockHeader*> blocks;
    try {
        cache = std::make_unique<PageCacheReader>();
        step = "Lock AllocatedList_Lock";
        LockList();
        TLeakBlockHeader* oldest = gOldest;
        gOldest = gNewest = nullptr;
        gReportRunning.store(true, std::memory_order_release);
        for (TLeakBlockHeader* b = oldest; b != nullptr; b = b->NewerBlock) b->Linked = 0;
        step = "Unlock AllocatedList_Lock";
        UnlockList();
        if (oldest == nullptr) {
            gReportRunning.store(false, std::memory_order_release);
            return;
        }
        if (!cache->Readable(reinterpret_cast<std::uintptr_t>(oldest), kBlockOverHead)) {
            if (DebuggerPresent())
                Message("The application contains some memory leaks but it's impossible to show them because "
                        "another Memory Manager has already freed them.\r\nTry to replaced the Memory Manager "
                        "used with the last FastMM4 Memory Manager.");
        } else {
            for (TLeakBlockHeader* b = oldest; b != nullptr; b = b->NewerBlock) blocks.push_back(b);
            std::vector<std::string> classes(blocks.size());
            step = "PurgeInvalidLeaks";
            for (std::size_t i = 0; i < blocks.size(); ++i) {
                blocks[i]->Kind = IsValidObject(UserPointer(blocks[i])) ? 1 : 0;
                if (blocks[i]->Kind == 1) classes[i] = SafeClassName(UserPointer(blocks[i]));
            }
            if (gOptions & kDropKnownFalse) {
                for (const TKnownFalseLeak& known : KnownFalseLeaks()) {
                    if (known.all) {
                        for (std::size_t i = 0; i < blocks.size(); ++i)
                            if (blocks[i]->Kind == 1 && classes[i] == known.className)
                                blocks[i]->State = kBlockDropped;
                        continue;
                    }
                    bool present = false;
                    for (std::size_t i = 0; i < blocks.size(); ++i)
                        present = present || (blocks[i]->State != kBlockDropped && blocks[i]->Kind == 1 &&
                                               classes[i] == known.className);
                    DropOne(blocks, classes, present || known.alternative.empty() ? known.className : known.alternative);
                }
            }
            step = "RemoveExtraLeaks";
            int counted = 0;
            for (TLeakBlockHeader* b : blocks)
                if (b->State != kBlockDropped && ++counted > kMaxReportedLeaks + 1) b->State = kBlockDropped;
            step = "PurgeCallStacks";
            for (TLeakBlockHeader* b : blocks) {
                for (int i = b->FrameCount; i < kLeakStackDepth; ++i) b->FrameStack[i] = 0;
                ReduceToCallSites(*cache, b->ScannedStack);
                ReduceToCallSites(*cache, b->FrameStack);
                if (!FindCreationCall(*cache, *b, b->ScannedStack)) {
                    std::memcpy(b->ScannedStack, b->FrameStack, sizeof b->ScannedStack);
                    if (!FindCreationCall(*cache, *b, b->ScannedStack))
                        std::memset(b->FrameStack, 0, sizeof b->FrameStack);
                }
            }
            // Group totals and counts live beside the blocks, so that a block
            // released while the report runs still has a true header.
            step = "CountAllLeaks";
            std::vector<Group> groups(blocks.size());
            for (std::size_t i = 0; i < blocks.size(); ++i) {
                TLeakBlockHeader& a = *blocks[i];
                if (a.State == kBlockDropped) continue;
                groups[i] = Group{a.UserSize, 1};
                for (std::size_t j = i + 1; j < blocks.size(); ++j) {
                    TLeakBlockHeader& b = *blocks[j];
                    if (b.State == kBlockDropped || b.UserSize != a.UserSize || b.ScannedStack[0] != a.ScannedStack[0])
                        continue;
                    b.State = kBlockDropped;
                    groups[i].size += b.UserSize;
                    ++groups[i].count;
                }
            }
            step = "RemovdOriraSons";
            if (gOptions & kFoldOwned)
                for (std::size_t i = 0; i < blocks.size(); ++i)
                    if (blocks[i]->Kind == 1) FoldSons(blocks, groups, i, 0);
            step = "HandleAnyLeak";
            bool any = false;
            for (std::size_t i = 0; i < blocks.size(); ++i) {
                TLeakBlockHeader& b = *blocks[i];
                if (b.State == kBlockDropped || b.ScannedStack[0] == 0) continue;
                try {
                    if (!any && gHandlers.leaksBegin != nullptr) gHandlers.leaksBegin();
                    any = true;
                    if (gHandlers.oneLeak != nullptr) {
                        TLeakInfo leak;
                        leak.typeName = b.Kind == 1 && b.State == kBlockLive ? classes[i] : std::string("Data");
                        leak.size = groups[i].size;
                        leak.count = groups[i].count;
                        std::memcpy(leak.stack, b.ScannedStack, sizeof leak.stack);
                        gHandlers.oneLeak(leak);
                    }
                } catch (...) {
                }
            }
            if (any && gHandlers.leaksEnd != nullptr) {
                try {
                    gHandlers.leaksEnd();
                } catch (...) {
                }
            }
            step = "FreeAllLeaks";
            // Blocks the program released while the report ran are released now.
            const bool freeAll = (gOptions & kFreeAtEnd) != 0;
            for (TLeakBlockHeader* b : blocks) {
                if (b->State == kBlockReleased) {
                    gSaved.release(RealStart(b));
                } else if (freeAll) {
                    // Marked released first: a later release of it is a double release, never a second free.
                    b->State = kBlockReleased;
                    gSaved.release(RealStart(b));
                }
            }
        }
        step = "Free The Memory Pages Cache";
        cache.reset();
    } catch (...) {
        cache.reset();
        Message(std::string("Error in DOrira \"") + step + "\" section.");
    }
    gReportRunning.store(false, std::memory_order_release);
}

}  // namespace

void UninstallLeakTracker() {
    if (!gInstalled) return;
    gTracking.store(false, std::memory_order_release);
    RunLeakReport();
    // The tracking entry points stay in place (a C++ program cannot put the
    // system's operator new back); with tracking off they pass every request
    // to the saved manager and still recognise the tracked blocks they free.
    gInstalled = false;
}

int LeakOptionsOfSection(const std::vector<std::uint8_t>& section, std::uint8_t* second) {
    if (section.size() < 16 || !IsVnDataMagic(ReadWord32(section.data()))) return -1;
    const auto version = NormalizeDataVersion(static_cast<std::uint16_t>(section[4] | (section[5] << 8)));
    if (version < 6000) return -1;
    if (second != nullptr) *second = section[15];
    return section[14];
}

void LeakTrackerStartUp() {
    try {
        if (!IsInsideIde()) {
            const std::string own = CurrentModuleFileName();
            const std::string main = GetModuleFullName(nullptr);
            int options = -1;
            std::uint8_t second = 0;
            if (auto section = LoadModuleResourceStart(own, 16)) options = LeakOptionsOfSection(*section, &second);
            if (own != main && options >= 0 && second != 0) {
                options = -1;
                if (auto section = LoadModuleResourceStart(main, 16)) options = LeakOptionsOfSection(*section);
            }
            if (options >= 0 && (options & kTrackingWanted)) InstallLeakTracker(static_cast<std::uint8_t>(options));
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::srand(static_cast<unsigned>(now.tv_nsec ^ now.tv_sec));
    } catch (...) {
        Message("Error in DOrira Initialization.");
    }
}

void LeakTrackerShutDown() {
    try {
        UninstallLeakTracker();
        if (gHandlers.trackerDone != nullptr) gHandlers.trackerDone();
    } catch (...) {
        Message("Error in DOrira Finalization.");
    }
}

}  // namespace tracing
