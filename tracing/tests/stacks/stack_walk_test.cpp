// The raw stack walk on synthetic stacks (words pointing into a code buffer
// with crafted call bytes), its caps and counts, the clean-up on hand-made
// lists, and the walk of the test's own live stack through a chain of probe
// functions, named by addr2line.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/testsupport/testsupport.h"
#include "tracing/modules/module_info.h"
#include "tracing/options/module_options.h"
#include "tracing/stacks/stack_walk.h"
#include "tracing/util/process_helpers.h"

namespace {

using tracing::TStackWalk;
using tracing::TTelvanStackEntry;
using tracing::TTelvanStackList;

// A code buffer with call sites at known places (heap memory: readable, in no module).
struct Code {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(4096, 0xCC);
    std::uintptr_t At(std::size_t offset) const { return reinterpret_cast<std::uintptr_t>(bytes.data()) + offset; }
    // Puts the instruction so that it ends at offset; returns the return address.
    std::uintptr_t Place(std::size_t end, const std::vector<std::uint8_t>& code) {
        std::copy(code.begin(), code.end(), bytes.begin() + static_cast<long>(end - code.size()));
        return At(end);
    }
    void PutRel32(std::size_t at, std::int64_t value) {
        const auto v = static_cast<std::int32_t>(value);
        std::memcpy(bytes.data() + at, &v, 4);
    }
};

std::vector<std::uintptr_t> Addresses(const TTelvanStackList& list, bool visibleOnly = false) {
    std::vector<std::uintptr_t> out;
    for (int i = 0; i < list.Count(); ++i)
        if (!visibleOnly || list.GetEntry(i)->Level != 0) out.push_back(list.GetEntry(i)->Address);
    return out;
}

TStackWalk MinimalWalk(TTelvanStackList& list, const void* from, const void* to) {
    TStackWalk walk;
    walk.list = &list;
    walk.stackPosition = from;
    walk.stackEnd = to;
    walk.threadId = 42;
    walk.useDebugInfo = false;
    return walk;
}

TEST(StackWalk, SyntheticStackGivesLinesPerPattern) {
    Code code;
    // A direct call whose target is an import jump (jmp [rip+cell]) to a final procedure.
    const std::size_t stub = 0x100, finalProc = 0x200, cellAt = 0x300;
    code.bytes[stub] = 0xFF;
    code.bytes[stub + 1] = 0x25;
    code.PutRel32(stub + 2, static_cast<std::int64_t>(cellAt) - static_cast<std::int64_t>(stub + 6));
    const std::uintptr_t finalAddress = code.At(finalProc);
    std::memcpy(code.bytes.data() + cellAt, &finalAddress, 8);
    code.bytes[finalProc] = 0x55;  // push rbp: not a call
    const std::size_t callEnd = 0x400;
    code.bytes[callEnd - 5] = 0xE8;
    code.PutRel32(callEnd - 4, static_cast<std::int64_t>(stub) - static_cast<std::int64_t>(callEnd));
    const std::uintptr_t viaImport = code.At(callEnd);
    const std::uintptr_t noMove = code.Place(0x500, {0x90, 0x90, 0x90, 0xFF, 0x50, 0x10});
    const std::uintptr_t withMove = code.Place(0x600, {0x48, 0x8B, 0x07, 0xFF, 0x50, 0x10});
    const std::uintptr_t viaRegister = code.Place(0x700, {0x41, 0xFF, 0xD3});

    std::vector<std::uintptr_t> stack = {0, 12345, viaImport, noMove, 0xDEADBEEF, withMove, viaRegister, 7};
    TTelvanStackList list;
    TStackWalk walk = MinimalWalk(list, stack.data(), stack.data() + stack.size());
    walk.startAddress = reinterpret_cast<const void*>(code.At(0x10));
    tracing::WalkStackRaw(walk);

    const std::vector<std::uintptr_t> expected = {code.At(0x10), finalAddress, viaImport - 5, withMove - 3,
                                                  viaRegister - 2};
    EXPECT_EQ(Addresses(list), expected);
    ASSERT_EQ(list.Count(), 5);
    EXPECT_TRUE(list.GetEntry(0)->IsExceptionEntry);
    for (int i = 0; i < list.Count(); ++i) {
        const TTelvanStackEntry& e = *list.GetEntry(i);
        EXPECT_EQ(e.Level, 1);
        EXPECT_EQ(e.ThreadId, 42);
        EXPECT_TRUE(e.LiveStack);
        EXPECT_EQ(e.IsExceptionEntry, i == 0);
        // Minimal lines carry a record of their own; heap code lies in no module.
        ASSERT_NE(e.Module, nullptr);
        EXPECT_EQ(e.Module, e.OwnModule.get());
        EXPECT_EQ(e.Module->Handle, nullptr);
    }

    // Without following call targets, the final procedure is not added.
    TTelvanStackList plain;
    TStackWalk noFollow = MinimalWalk(plain, stack.data(), stack.data() + stack.size());
    noFollow.followCallTargets = false;
    tracing::WalkStackRaw(noFollow);
    EXPECT_EQ(Addresses(plain), (std::vector<std::uintptr_t>{viaImport - 5, withMove - 3, viaRegister - 2}));
}

// Bytes that read as a call through a register (FF D0), in this test program's writable data.
std::uint8_t gCallBytesInData[8] = {0x90, 0xFF, 0xD0, 0x90, 0x90, 0x90, 0x90, 0x90};

// A value in a module's data is no return address, whatever the bytes before it read (a stale pointer into a
// library's data whose neighbours happen to read as a call); the same bytes in memory of no module (generated
// code, the heap buffers of these tests) and a return address into the module's code still are.
TEST(StackWalk, AValueInAModulesDataIsNoReturnAddress) {
    Code code;
    const std::uintptr_t inHeap = code.Place(0x100, {0xFF, 0xD0});
    const auto inData = reinterpret_cast<std::uintptr_t>(&gCallBytesInData[3]);
    ASSERT_NE(tracing::ModuleOfAddress(&gCallBytesInData[3]), nullptr) << "the data lies in this program";
    // A return address into code: where this test returns to.
    const auto inCode = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    std::vector<std::uintptr_t> stack = {inData, inHeap, inData, inCode};
    TTelvanStackList list;
    TStackWalk walk = MinimalWalk(list, stack.data(), stack.data() + stack.size());
    walk.followCallTargets = false;
    tracing::WalkStackRaw(walk);
    const std::vector<std::uintptr_t> lines = Addresses(list);
    ASSERT_EQ(lines.size(), 2u) << "the data's value was taken for a return address";
    EXPECT_EQ(lines[0], inHeap - 2);
    EXPECT_LT(lines[1], inCode);
    EXPECT_GE(lines[1], inCode - 7);
}

TEST(StackWalk, ScanStopsAfterTheCapAndSkipsUnreadablePages) {
    Code code;
    const std::uintptr_t ret = code.Place(0x100, {0xFF, 0xD0});  // call rax
    const std::uintptr_t ret2 = code.Place(0x200, {0xFF, 0xD1});
    const std::uintptr_t ret3 = code.Place(0x300, {0xFF, 0xD2});
    // 200 KB of stack: values at the last word inside the cap, the first word
    // past it, and far beyond.
    std::vector<std::uintptr_t> stack(200 * 1024 / 8, 0);
    stack[tracing::kMaxScannedStack / 8 - 1] = ret;
    stack[tracing::kMaxScannedStack / 8] = ret2;
    stack[150000 / 8] = ret3;
    TTelvanStackList list;
    TStackWalk walk = MinimalWalk(list, stack.data(), stack.data() + stack.size());
    tracing::WalkStackRaw(walk);
    EXPECT_EQ(Addresses(list), (std::vector<std::uintptr_t>{ret - 2}));

    // A stack with an unreadable page in the middle: the values after it are still found.
    const std::size_t page = static_cast<std::size_t>(getpagesize());
    auto* map = static_cast<std::uintptr_t*>(mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(map, MAP_FAILED);
    const std::size_t perPage = page / 8;
    map[3] = ret;
    map[2 * perPage + 5] = ret2;
    ASSERT_EQ(mprotect(map + perPage, page, PROT_NONE), 0);
    TTelvanStackList holed;
    TStackWalk walk2 = MinimalWalk(holed, map, map + 3 * perPage);
    tracing::WalkStackRaw(walk2);
    EXPECT_EQ(Addresses(holed), (std::vector<std::uintptr_t>{ret - 2, ret2 - 2}));
    munmap(map, 3 * page);
}

TEST(StackWalk, ListCapAndSkipAndMaximumCounts) {
    Code code;
    std::vector<std::uintptr_t> returns;
    for (std::size_t i = 0; i < 8; ++i) returns.push_back(code.Place(0x100 + i * 0x10, {0xFF, static_cast<std::uint8_t>(0xD0 + i)}));
    std::vector<std::uintptr_t> stack;
    for (int i = 0; i < 2000; ++i) stack.push_back(returns[static_cast<std::size_t>(i) % 8]);
    // 2000 candidates (16,000 bytes, inside the scan cap): the list stops at 1025 lines.
    TTelvanStackList list;
    TStackWalk walk = MinimalWalk(list, stack.data(), stack.data() + stack.size());
    tracing::WalkStackRaw(walk);
    EXPECT_EQ(list.Count(), tracing::kMaxStackLines + 1);
    // A list that already holds 1025 lines takes no more, not even an exception line.
    TStackWalk more = MinimalWalk(list, stack.data(), stack.data() + 4);
    more.startAddress = reinterpret_cast<const void*>(returns[0]);
    tracing::WalkStackRaw(more);
    EXPECT_EQ(list.Count(), tracing::kMaxStackLines + 1);

    // Skip 2 candidates, then add at most 3.
    TTelvanStackList counted;
    TStackWalk skip = MinimalWalk(counted, stack.data(), stack.data() + 8);
    skip.skipCount = 2;
    skip.maxCount = 3;
    tracing::WalkStackRaw(skip);
    EXPECT_EQ(Addresses(counted), (std::vector<std::uintptr_t>{returns[2] - 2, returns[3] - 2, returns[4] - 2}));
    EXPECT_EQ(skip.seen, 8);
    EXPECT_EQ(skip.added, 3);
}

// A naming for tests: levels and names by address from a table.
std::map<std::uintptr_t, TTelvanStackEntry>& NameTable() {
    static std::map<std::uintptr_t, TTelvanStackEntry> table;
    return table;
}
void FillFromTable(const void* address, pid_t threadId, TTelvanStackEntry& entry, bool liveStack, bool isException) {
    const auto it = NameTable().find(reinterpret_cast<std::uintptr_t>(address));
    if (it != NameTable().end()) entry = it->second;
    entry.Address = reinterpret_cast<std::uintptr_t>(address);
    entry.ThreadId = threadId;
    entry.LiveStack = liveStack;
    entry.IsExceptionEntry = isException;
}

// Places a call line through a register in the named procedure at `next` (and moves `next` on); returns
// the return address, the frame a walk gives for it.
std::uintptr_t CallLineIn(Code& code, std::size_t& next, const char* proc) {
    const std::uintptr_t ret = code.Place(next, {0xFF, 0xD0});
    TTelvanStackEntry line;
    line.Level = 2;
    line.ProcName = proc;
    NameTable()[ret - 2] = line;
    next += 0x40;
    return ret;
}

TEST(StackWalk, LevelSetKeepsTheExceptionLine) {
    Code code;
    const std::uintptr_t named = code.Place(0x100, {0xFF, 0xD0});
    const std::uintptr_t bare = code.Place(0x200, {0xFF, 0xD1});
    NameTable().clear();
    TTelvanStackEntry line;
    line.Level = 4;
    line.ProcName = "Named";
    line.Line = 10;
    line.LineOffset = 2;
    NameTable()[named - 2] = line;
    std::vector<std::uintptr_t> stack = {named, bare};
    auto list = tracing::CreateRawCallStack(reinterpret_cast<const void*>(code.At(0x300)), stack.data(),
                                            stack.data() + stack.size(), 7, true, true, -1, -1,
                                            tracing::StackLevelBit(4), &FillFromTable);
    // The exception line (level 0 here) stays; the unnamed call line is dropped.
    EXPECT_EQ(Addresses(*list), (std::vector<std::uintptr_t>{code.At(0x300), named - 2}));
    EXPECT_EQ(list->GetEntry(0)->Level, 0);
    EXPECT_EQ(list->GetEntry(1)->ProcName, "Named");
}

// A thread's stack ends at its start procedures: words further up (the
// thread's descriptor, values of an earlier thread on the same memory) give
// no lines. A followed call into clone3 (a thread inside pthread_create) is
// not a start.
TEST(StackWalk, ThreadStackEndsAtItsStart) {
    Code code;
    NameTable().clear();
    std::size_t next = 0x100;
    const auto callIn = [&](const char* proc) { return CallLineIn(code, next, proc); };
    const std::uintptr_t work = callIn("Work"), entry = callIn("ThreadEntry"), start = callIn("start_thread"),
                         clone = callIn("__clone3"), stale = callIn("QMetaObject::activate"),
                         stale2 = callIn("start_thread"), mainFn = callIn("main"),
                         callMain = callIn("__libc_start_call_main"), startMain = callIn("__libc_start_main@@GLIBC_2.34"),
                         entryPoint = callIn("_start"), environ = callIn("Environment");
    // pthread_create calling clone3 directly: the target is a clone3 line, then pthread_create's.
    const std::size_t cloneProc = 0x800, createCall = 0x900;
    code.bytes[cloneProc] = 0x55;
    code.bytes[createCall - 5] = 0xE8;
    code.PutRel32(createCall - 4, static_cast<std::int64_t>(cloneProc) - static_cast<std::int64_t>(createCall));
    TTelvanStackEntry named;
    named.Level = 2;
    named.ProcName = "__clone3";
    NameTable()[code.At(cloneProc)] = named;
    named.ProcName = "pthread_create";
    NameTable()[code.At(createCall - 5)] = named;
    const std::uintptr_t create = code.At(createCall);

    const struct {
        const char* what;
        std::vector<std::uintptr_t> stack;
        std::vector<std::uintptr_t> lines;
    } table[] = {
        {"thread", {work, 0, entry, start, 99, clone, 0, stale, stale2, work},
         {work - 2, entry - 2, start - 2, clone - 2}},
        {"main thread", {mainFn, callMain, startMain, entryPoint, environ},
         {mainFn - 2, callMain - 2, startMain - 2, entryPoint - 2}},
        {"inside pthread_create", {create, entry, start, clone, stale},
         {code.At(cloneProc), code.At(createCall - 5), entry - 2, start - 2, clone - 2}},
        {"no start on the stack", {work, stale}, {work - 2, stale - 2}},
    };
    for (const auto& row : table) {
        auto list = tracing::CreateRawCallStack(nullptr, row.stack.data(), row.stack.data() + row.stack.size(), 7,
                                                true, true, -1, -1, tracing::kAllStackLevels, &FillFromTable);
        EXPECT_EQ(Addresses(*list), row.lines) << row.what;
    }
}

// The unwinder's frames made lines of a scanned block: a frame the clean-up hid is named again, one the scan
// missed gets a line in its place, the scan's other lines stay, but none beyond a frame that is the thread's
// start (another thread's frames kept in a local variable give the scan a stale start before the real one).
// The search starts at the block's first line: an earlier block with the same lines is not touched.
TEST(StackWalk, KeptFramesAreVisibleLinesInTheirOrder) {
    Code code;
    NameTable().clear();
    std::size_t next = 0x100;
    const auto callIn = [&](const char* proc) { return CallLineIn(code, next, proc); };
    const std::uintptr_t stop = code.At(0x40);
    TTelvanStackEntry stopLine;
    stopLine.Level = 2;
    stopLine.ProcName = "Wait";
    NameTable()[stop] = stopLine;
    const std::uintptr_t a = callIn("Dispatch"), b = callIn("Report"), c = callIn("Execute"), stale = callIn("Stale"),
                         startThread = callIn("start_thread"), clone = callIn("__clone3"), main = callIn("main"),
                         startMain = callIn("__libc_start_call_main");
    struct Scanned {
        std::uintptr_t line;
        int level = 2;
    };
    const struct {
        const char* what;
        std::vector<Scanned> block;
        std::vector<std::uintptr_t> frames;
        std::vector<std::uintptr_t> lines;
    } table[] = {
        {"a hidden frame named again, a missed one put in its place",
         {{stop}, {a - 2, 0}, {stale - 2}, {c - 2}},
         {stop, a, b, c},
         {stop, a - 2, b - 2, stale - 2, c - 2}},
        {"the lines beyond the thread's start: another thread's frames",
         {{stop}, {a - 2}, {main - 2}, {startMain - 2}},
         {stop, a, startThread, clone},
         {stop, a - 2, startThread - 2, clone - 2}},
        {"an outermost frame that is no start keeps the lines after it",
         {{stop}, {a - 2}, {stale - 2}, {main - 2}},
         {stop, a},
         {stop, a - 2, stale - 2, main - 2}},
        {"no frames: the scan's lines as they were", {{stop}, {a - 2, 0}, {stale - 2}}, {}, {stop, a - 2, stale - 2}},
    };
    for (const auto& row : table) {
        TTelvanStackList list;
        // An earlier block of another thread with the same lines.
        auto earlier = std::make_unique<TTelvanStackEntry>();
        FillFromTable(reinterpret_cast<const void*>(a - 2), 9, *earlier, true, false);
        earlier->Level = 0;
        list.Add(std::move(earlier));
        for (const Scanned& l : row.block) {
            auto e = std::make_unique<TTelvanStackEntry>();
            FillFromTable(reinterpret_cast<const void*>(l.line), 7, *e, true, false);
            e->Level = static_cast<std::uint8_t>(l.level);
            list.Add(std::move(e));
        }
        std::vector<const void*> frames;
        for (const std::uintptr_t f : row.frames) frames.push_back(reinterpret_cast<const void*>(f));
        tracing::KeepFrames(list, 1, frames.data(), static_cast<int>(frames.size()), 7, true, &FillFromTable);
        std::vector<std::uintptr_t> expected{a - 2};
        expected.insert(expected.end(), row.lines.begin(), row.lines.end());
        EXPECT_EQ(Addresses(list), expected) << row.what;
        EXPECT_EQ(list.GetEntry(0)->Level, 0) << row.what << ": the earlier block was touched";
        // Every frame's line is visible and belongs to the walked thread.
        for (std::size_t f = 0; f < row.frames.size(); ++f) {
            const std::uintptr_t line = f == 0 ? row.frames[f] : row.frames[f] - 2;
            for (int i = 1; i < list.Count(); ++i)
                if (list.GetEntry(i)->Address == line) {
                    EXPECT_NE(list.GetEntry(i)->Level, 0) << row.what << ": frame " << f;
                    EXPECT_EQ(list.GetEntry(i)->ThreadId, 7) << row.what << ": frame " << f;
                }
        }
    }
}

TEST(StackWalk, VisibleKindsFollowTheStackFlags) {
    tracing::TTelvanModuleOptions options;
    const struct {
        std::uint8_t flags;
        tracing::TStackLevelSet levels;
    } table[] = {{0, 0x10}, {1, 0x14}, {2, 0x18}, {3, 0x1C}, {0xFC, 0x10}};
    for (const auto& row : table) {
        options.SetStackFlags(row.flags);
        EXPECT_EQ(tracing::VisibleStackEntryKinds(options), row.levels) << int(row.flags);
    }
}

// Lines for the clean-up tests: level 4 in module m, procedure p.
std::unique_ptr<TTelvanStackEntry> Line(std::uintptr_t address, tracing::TTelvanModuleInfo* module, const char* proc,
                                        int lineOffset, pid_t thread = 1, std::uint8_t level = 4) {
    auto e = std::make_unique<TTelvanStackEntry>();
    e->Level = level;
    e->Module = module;
    e->Address = address;
    e->ProcName = proc;
    e->UnitName = "unit";
    e->LineOffset = lineOffset;
    e->ThreadId = thread;
    e->LiveStack = true;
    return e;
}

std::vector<int> Levels(const TTelvanStackList& list) {
    std::vector<int> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.GetEntry(i)->Level);
    return out;
}

TEST(StackCleanUp, DuplicatesWithinTheNextTwoLinesOfTheModule) {
    tracing::TTelvanModuleInfo m1, m2;
    m1.Handle = reinterpret_cast<const void*>(0x1000);
    m2.Handle = reinterpret_cast<const void*>(0x2000);
    TTelvanStackList list;
    list.Add(Line(0xA, &m1, "a", 1));  // 0: again at 1 -> hidden
    list.Add(Line(0xA, &m1, "a", 1));  // 1: again at 3 (the next two of m1 are 3, 4) -> hidden
    list.Add(Line(0xB, &m2, "b", 1));  // 2: other module, not counted
    list.Add(Line(0xC, &m1, "c", 1));  // 3
    list.Add(Line(0xA, &m1, "a", 1));  // 4: again at 7, but 5 and 6 come first -> kept
    list.Add(Line(0xD, &m1, "d", 1));  // 5
    list.Add(Line(0xE, &m1, "e", 1, 1, 1));  // 6: level 1, not a named line
    list.Add(Line(0xF, &m1, "f", 1));  // 7
    list.Add(Line(0xA, &m1, "a", 1));  // 8: far: kept
    tracing::CleanUpStackLines(list, 0, true);
    EXPECT_EQ(Levels(list), (std::vector<int>{0, 0, 4, 4, 4, 4, 1, 4, 4}));
}

TEST(StackCleanUp, StaleValuesBetweenTheActiveLineAndTheEntry) {
    tracing::TTelvanModuleInfo m;
    TTelvanStackList list;
    list.Add(Line(0x10, &m, "c", 3));  // 0: c's active line
    list.Add(Line(0x20, &m, "x", 5));  // 1: stale
    list.Add(Line(0x30, &m, "y", 2));  // 2: stale
    list.Add(Line(0x40, &m, "c", 0));  // 3: c's first line (a followed call target)
    list.Add(Line(0x50, &m, "b", 4));  // 4: the call in b
    // Another thread's block: its backward search stops at the first line of thread 1.
    list.Add(Line(0x60, &m, "z", 1, 2));  // 5
    list.Add(Line(0x70, &m, "b", 0, 2));  // 6: b's first line; "b" exists only in thread 1
    tracing::CleanUpStackLines(list, 0, true);
    EXPECT_EQ(Levels(list), (std::vector<int>{4, 0, 0, 4, 4, 4, 4}));
}

// A later walk's clean-up leaves the blocks before it as they are: a frame the unwinder kept in an earlier
// block between a stale active line and an entry line of one procedure stays visible when the next
// thread's block is cleaned up.
TEST(StackCleanUp, ALaterWalkLeavesTheEarlierBlocksKeptFramesVisible) {
    tracing::TTelvanModuleInfo m;
    TTelvanStackList list;
    list.Add(Line(0x10, &m, "c", 3));  // 0: a stale value that reads as c's active line
    list.Add(Line(0x20, &m, "x", 5));  // 1: a frame the unwinder kept
    list.Add(Line(0x40, &m, "c", 0));  // 2: c's first line
    const int second = list.Count();
    list.Add(Line(0x60, &m, "z", 1, 2));  // 3: the next thread's block
    list.Add(Line(0x70, &m, "w", 0, 2));  // 4
    tracing::CleanUpStackLines(list, second, true);
    EXPECT_EQ(Levels(list), (std::vector<int>{4, 4, 4, 4, 4}));
    // The block's own clean-up still hides the stale value's span.
    tracing::CleanUpStackLines(list, 0, true);
    EXPECT_EQ(Levels(list), (std::vector<int>{4, 0, 4, 4, 4}));
}

// Procedures known by symbol only (level 2, no line number, the symbol's start
// known): the stale values between the procedure's active line and its entry
// line (which a followed call adds at the symbol's start) are hidden, and the
// entry line stays, as a line-numbered procedure's first line does. Procedures at 0x100 (X and
// an overload of it at 0x300), 0x200 (Y), 0x400 (W), 0x500 (S, stale), 0x600
// (Z); line-numbered c at 0x700 and b at 0x800.
TEST(StackCleanUp, EntryLinesOfProceduresKnownBySymbolOnly) {
    struct L {
        std::uintptr_t address;
        std::uintptr_t start;
        const char* proc;
        int line = 0;  // 0: named by symbol only (level 2)
        int lineOffset = 0;
        pid_t thread = 1;
        bool live = true;
        bool exception = false;
        int level = -1;  // -1: 4 with a line number or for the exception line, else 2
    };
    const L xActive{0x120, 0x100, "X"}, xActive2{0x140, 0x100, "X"}, xEntry{0x100, 0x100, "X"},
        yEntry{0x200, 0x200, "Y"}, w{0x420, 0x400, "W"}, stale{0x510, 0x500, "S"}, staleNumbered{0x900, 0, "z", 40, 3},
        z{0x620, 0x600, "Z"};
    const L overloadEntry{0x300, 0x300, "X"};
    L otherThreadEntry = xEntry, savedStackEntry = xEntry, exceptionInX{0x130, 0x100, "X"}, unnamedCall{0xA20, 0, ""};
    unnamedCall.level = 1;
    otherThreadEntry.thread = 2;
    savedStackEntry.live = false;
    exceptionInX.exception = true;
    const struct {
        const char* what;
        std::vector<L> lines;
        std::vector<int> levels;
    } table[] = {
        {"the entry and the stale values after the active line",
         {yEntry, xActive, stale, staleNumbered, xEntry, w},
         {2, 2, 0, 0, 2, 2}},
        {"the entry right after the active line", {xActive, xEntry, w}, {2, 2, 2}},
        {"recursion: both activations stay",
         {yEntry, xActive, stale, xEntry, xActive2, stale, xEntry, w},
         {2, 2, 0, 2, 2, 0, 2, 2}},
        {"running in the procedure itself: no active line, the entry stays", {xEntry, w}, {2, 2}},
        {"recursion whose inner activation has no active line", {xEntry, xActive2, xEntry, w}, {2, 2, 2, 2}},
        {"an active line beyond another entry of the procedure belongs to the inner activation",
         {xActive, stale, xEntry, z, xEntry, w},
         {2, 0, 2, 2, 2, 2}},
        // A call found twice: its second copy, with the target line before it, is hidden as a duplicate.
        {"a stale copy of the call that entered the procedure", {xActive, xEntry, w, xEntry, w}, {2, 0, 0, 2, 2}},
        {"a stale copy of a call from unnamed code", {xEntry, unnamedCall, xEntry, unnamedCall}, {0, 1, 2, 1}},
        // Lines hidden as stale values of a line-numbered frame are no active lines.
        {"an active line hidden inside another frame",
         {{0x720, 0x700, "c", 12, 3}, xActive, {0x700, 0x700, "c", 10, 0}, w, xEntry, z},
         {4, 0, 4, 2, 2, 2}},
        {"an overload (same name, another start) is another procedure", {xActive, overloadEntry, w}, {2, 2, 2}},
        {"another thread's block", {xActive, otherThreadEntry}, {2, 2}},
        {"the saved stack of the calling thread", {xActive, savedStackEntry}, {2, 2}},
        {"the exception line inside the procedure is its active line", {exceptionInX, stale, xEntry, w}, {4, 0, 2, 2}},
        // Line-numbered procedures keep their entry line (it shows the procedure's first line), whatever
        // else is known of them.
        {"line-numbered lines as before",
         {{0x720, 0x700, "c", 12, 3}, yEntry, {0x700, 0x700, "c", 10, 0}, {0x820, 0x800, "b", 5, 2}},
         {4, 0, 4, 4}},
    };
    tracing::TTelvanModuleInfo m;
    for (const auto& row : table) {
        TTelvanStackList list;
        for (const L& l : row.lines) {
            const int level = l.level >= 0 ? l.level : l.line != 0 || l.exception ? 4 : 2;
            auto e = Line(l.address, &m, l.proc, l.lineOffset, l.thread, static_cast<std::uint8_t>(level));
            e->UnitName = l.line != 0 ? "unit" : "";
            e->Line = l.line;
            e->ProcAddress = l.start;
            e->LiveStack = l.live;
            e->IsExceptionEntry = l.exception;
            list.Add(std::move(e));
        }
        tracing::CleanUpStackLines(list, 0, true);
        EXPECT_EQ(Levels(list), row.levels) << row.what;
    }
}

// The probe chain: frame pointers kept and no tail calls, whatever the build's
// optimisation, so that each level's return address lies on the stack.
#define PROBE __attribute__((noinline, optimize("no-omit-frame-pointer", "no-optimize-sibling-calls")))

struct ChainResult {
    std::vector<std::uintptr_t> rawLines;
    std::uintptr_t frames[8] = {};
    int frameCount = 0;
};

PROBE void ProbeC(ChainResult& result) {
    const auto* frame = static_cast<const std::uintptr_t*>(__builtin_frame_address(0));
    // The scan starts at the return address into ProbeB, the word above this frame's saved frame
    // pointer. The raw scan takes any value whose preceding bytes read as a call, and the saved pointer
    // points just past a word of ProbeB's frame (this call's return address when optimised, a pointer
    // at -O0), whose upper bytes move with the load addresses: one run in about 256 they hold an E8, and
    // the saved pointer would give a line ahead of ProbeC's entry.
    TTelvanStackList list;
    TStackWalk walk = MinimalWalk(list, frame + 1, tracing::ThreadStackBase());
    walk.threadId = 1;
    tracing::WalkStackRaw(walk);
    result.rawLines = Addresses(list);
    result.frameCount = tracing::WalkFrameChain(frame, tracing::ThreadStackBase(), 0, result.frames, 8);
    asm volatile("" ::: "memory");
}
PROBE void ProbeB(ChainResult& result) {
    ProbeC(result);
    asm volatile("" ::: "memory");
}
PROBE void ProbeA(ChainResult& result) {
    ProbeB(result);
    asm volatile("" ::: "memory");
}

// Function names of code addresses of this program, by addr2line.
std::vector<std::string> FunctionNames(const std::vector<std::uintptr_t>& addresses) {
    Dl_info info{};
    dladdr(reinterpret_cast<const void*>(&FunctionNames), &info);
    const auto base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    std::vector<std::string> argv = {"addr2line", "-f", "-C", "-e", "/proc/self/exe"};
    argv[4] = tracing::GetModuleFullName(nullptr);
    for (const auto a : addresses) {
        std::ostringstream hex;
        hex << std::hex << "0x" << (a - base);
        argv.push_back(hex.str());
    }
    const auto result = kvtest::RunProcess(argv);
    std::vector<std::string> names;
    std::istringstream in(result.out);
    std::string function, location;
    while (std::getline(in, function) && std::getline(in, location)) names.push_back(function);
    return names;
}

// Index of the first name after from that contains the text; -1 when none.
int Find(const std::vector<std::string>& names, const std::string& text, int from = 0) {
    for (int i = std::max(from, 0); i < static_cast<int>(names.size()); ++i)
        if (names[static_cast<std::size_t>(i)].find(text) != std::string::npos) return i;
    return -1;
}

TEST(StackWalk, LiveChainAppearsInOrder) {
    KV_REQUIRE_PROGRAM("addr2line");
    ChainResult result;
    ProbeA(result);
    ASSERT_FALSE(result.rawLines.empty());
    const auto names = FunctionNames(result.rawLines);
    ASSERT_EQ(names.size(), result.rawLines.size());
    const int c = Find(names, "ProbeC");
    const int b = Find(names, "ProbeB", c + 1);
    const int a = Find(names, "ProbeA", b + 1);
    const int body = Find(names, "LiveChainAppearsInOrder", a + 1);
    EXPECT_EQ(c, 0) << "the first line is the entry of ProbeC, the target of B's call";
    EXPECT_GT(b, c);
    EXPECT_GT(a, b);
    EXPECT_GT(body, a);

    // The frame chain: B, A, the test body, in that order from the first frame.
    ASSERT_GE(result.frameCount, 3);
    const auto frameNames = FunctionNames({result.frames[0] - 1, result.frames[1] - 1, result.frames[2] - 1});
    ASSERT_EQ(frameNames.size(), 3u);
    EXPECT_NE(frameNames[0].find("ProbeB"), std::string::npos) << frameNames[0];
    EXPECT_NE(frameNames[1].find("ProbeA"), std::string::npos) << frameNames[1];
    EXPECT_NE(frameNames[2].find("LiveChainAppearsInOrder"), std::string::npos) << frameNames[2];
    for (int i = result.frameCount; i < 8; ++i) EXPECT_EQ(result.frames[i], 0u);
}

TEST(StackWalk, FrameChainStopsAtAFramePointerThatDoesNotRise) {
    // Hand-made frames: [next, return] pairs; the third points back down.
    std::uintptr_t frames[8] = {};
    frames[0] = reinterpret_cast<std::uintptr_t>(&frames[2]);
    frames[1] = 0x111;
    frames[2] = reinterpret_cast<std::uintptr_t>(&frames[4]);
    frames[3] = 0x222;
    frames[4] = reinterpret_cast<std::uintptr_t>(&frames[0]);  // not above: the chain ends after this frame
    frames[5] = 0x333;
    std::uintptr_t out[5];
    std::fill(std::begin(out), std::end(out), 0xFF);
    EXPECT_EQ(tracing::WalkFrameChain(frames, frames + 8, 0, out, 5), 3);
    EXPECT_EQ(std::vector<std::uintptr_t>(out, out + 5), (std::vector<std::uintptr_t>{0x111, 0x222, 0x333, 0, 0}));
    EXPECT_EQ(tracing::WalkFrameChain(frames, frames + 8, 1, out, 5), 2);
    EXPECT_EQ(out[0], 0x222u);
    // The top bounds the chain: a frame at or above it is not followed.
    EXPECT_EQ(tracing::WalkFrameChain(frames, frames + 4, 0, out, 5), 2);
}

}  // namespace

// Only the unwinder's frames say that a thread runs inside the dynamic loader: the test's own stack
// (whose unused words still hold the start-up's return addresses into the loader) does not, a frame in
// the loader's code does.
TEST(StackWalk, OnlyAFrameInTheLoadersCodeMeansTheThreadRunsInsideIt) {
    void* frames[64];
    const int count = backtrace(frames, 64);
    ASSERT_GT(count, 3);
    EXPECT_FALSE(tracing::StackRunsThroughDynamicLoader(const_cast<const void* const*>(frames), count));

    // The loader's entry point, from its ELF header in memory, lies in its code.
    const auto base = getauxval(AT_BASE);
    ASSERT_NE(base, 0u);
    const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(base);
    std::vector<const void*> withLoader(frames, frames + count);
    withLoader.insert(withLoader.begin() + 2, reinterpret_cast<const void*>(base + header->e_entry + 1));
    EXPECT_TRUE(tracing::StackRunsThroughDynamicLoader(withLoader.data(), int(withLoader.size())));
    EXPECT_FALSE(tracing::StackRunsThroughDynamicLoader(nullptr, 0));
}
