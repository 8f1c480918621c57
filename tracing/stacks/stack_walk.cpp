// The raw stack scan, its line rules and clean-up, and the frame-pointer walk.
#include "tracing/stacks/stack_walk.h"

#include <link.h>
#include <sys/auxv.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "tracing/modules/module_info.h"
#include "tracing/options/module_options.h"
#include "tracing/stacks/call_sites.h"
#include "tracing/util/guarded.h"
#include "tracing/util/memory.h"
#include "tracing/util/process_helpers.h"

namespace tracing {

namespace {

// Readability is tested once per window of this many bytes.
constexpr std::size_t kReadableWindow = 400;
constexpr std::size_t kWord = sizeof(std::uintptr_t);

bool Named(const TTelvanStackEntry& entry) { return entry.Level >= 2 && entry.Level <= 4; }

// A named line without a line number at its procedure's first byte, as the
// symbol gives it: the target of a followed call.
bool SymbolEntry(const TTelvanStackEntry& entry) {
    return Named(entry) && entry.Line == 0 && entry.ProcAddress != 0 && entry.Address == entry.ProcAddress &&
           !entry.IsExceptionEntry;
}

const void* ModuleHandleOf(const TTelvanStackEntry& entry) { return entry.Module ? entry.Module->Handle : nullptr; }

bool SameModule(const TTelvanStackEntry& a, const TTelvanStackEntry& b) {
    if (a.Module == b.Module) return true;
    return a.Module && b.Module && ModuleHandleOf(a) == ModuleHandleOf(b);
}

bool SameProcedure(const TTelvanStackEntry& a, const TTelvanStackEntry& b) {
    return a.UnitName == b.UnitName && a.ClassName == b.ClassName && a.ProcName == b.ProcName;
}

// The next named line after index in the same module as the reference line; -1 when none.
int NextNamedInModule(const TTelvanStackList& list, int index, const TTelvanStackEntry& reference) {
    for (int m = index + 1; m < list.Count(); ++m) {
        const TTelvanStackEntry& candidate = *list.GetEntry(m);
        if (Named(candidate) && SameModule(candidate, reference)) return m;
    }
    return -1;
}

// The procedures a thread's stack starts in: what lies on the stack beyond
// their frames was never part of the thread's calls.
bool IsThreadStartProcedure(const std::string& name) {
    const std::string plain = name.substr(0, name.find('@'));
    for (const char* start : {"start_thread", "clone", "__clone", "clone3", "__clone3", "__libc_start_main",
                              "__libc_start_main_impl", "__libc_start_call_main", "_start"})
        if (plain == start) return true;
    return false;
}

// Notes a call line just added: a call from a start procedure marks the
// stack's bottom, a named call line beyond it ends the scan. Targets of
// followed calls do not count: a thread inside pthread_create has a call
// to clone3 on its stack, but does not start there.
void NoteCallLine(TStackWalk& walk, int countBefore, std::uintptr_t callAddress) {
    if (!walk.useDebugInfo || walk.list->Count() <= countBefore) return;
    const TTelvanStackEntry& line = *walk.list->GetEntry(walk.list->Count() - 1);
    if (line.Address != callAddress || !Named(line)) return;
    if (IsThreadStartProcedure(line.ProcName))
        walk.bottom = walk.list->Count();
    else if (walk.bottom >= 0)
        walk.pastStart = true;
}

// The loaded modules' segments, to tell their code from their data: a value in a module's data is no
// return address, however the bytes before it read (a stale pointer into a library's data, whose
// neighbouring bytes change with the addresses the process was given, now and then read as a call). A value
// in no module (generated code) is judged by its bytes alone.
class ModuleSegments {
public:
    ModuleSegments() {
        dl_iterate_phdr(&Collect, &segments_);
        std::sort(segments_.begin(), segments_.end(),
                  [](const Segment& a, const Segment& b) { return a.start < b.start; });
    }
    // Whether the return address's call would lie in a module's data.
    bool InData(std::uintptr_t returnAddress) const {
        const std::uintptr_t at = returnAddress - 1;  // the call's last byte
        auto it = std::upper_bound(segments_.begin(), segments_.end(), at,
                                   [](std::uintptr_t a, const Segment& segment) { return a < segment.start; });
        if (it == segments_.begin()) return false;
        --it;
        return at - it->start < it->size && !it->code;
    }

private:
    struct Segment {
        std::uintptr_t start = 0, size = 0;
        bool code = false;
    };
    static int Collect(dl_phdr_info* info, std::size_t, void* data) {
        auto& segments = *static_cast<std::vector<Segment>*>(data);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr)& p = info->dlpi_phdr[i];
            if (p.p_type == PT_LOAD) segments.push_back({info->dlpi_addr + p.p_vaddr, p.p_memsz, (p.p_flags & PF_X) != 0});
        }
        return 0;
    }
    std::vector<Segment> segments_;
};

void ScanValue(TStackWalk& walk, const CodeReader& memory, const ModuleSegments& modules, std::uintptr_t value) {
    if (value == 0 || modules.InData(value)) return;
    const CallSite site = MatchCallSite64(memory, value);
    if (site.kind == CallKind::None) return;
    if (site.kind == CallKind::Relative && site.target != 0 && walk.followCallTargets) {
        const auto target = reinterpret_cast<std::uintptr_t>(SkipImportJump(reinterpret_cast<const void*>(site.target)));
        std::uint8_t code[5];
        if (memory.Read(target, code, sizeof code) && code[0] != 0xE8) AddStackLine(walk, target, false);
    }
    const int before = walk.list->Count();
    AddStackLine(walk, static_cast<std::uintptr_t>(site.callAddress), false);
    NoteCallLine(walk, before, static_cast<std::uintptr_t>(site.callAddress));
}

}  // namespace

void FillStackEntryFromModule(const void* address, pid_t threadId, TTelvanStackEntry& entry, bool liveStack,
                              bool isExceptionEntry) {
    entry.Address = reinterpret_cast<std::uintptr_t>(address);
    entry.ThreadId = threadId;
    entry.LiveStack = liveStack;
    entry.IsExceptionEntry = isExceptionEntry;
    entry.Module = GetModuleInfoOfAddress(address);
    entry.Level = entry.Module ? 1 : 0;
}

void AddStackLine(TStackWalk& walk, std::uintptr_t address, bool isExceptionEntry) {
    if (!walk.list || walk.list->Count() > kMaxStackLines) return;
    auto entry = std::make_unique<TTelvanStackEntry>();
    const auto* code = reinterpret_cast<const void*>(address);
    if (walk.useDebugInfo && walk.fill) {
        walk.fill(code, walk.threadId, *entry, walk.liveStack, isExceptionEntry);
    } else {
        entry->Level = 1;
        entry->LiveStack = walk.liveStack;
        entry->IsExceptionEntry = isExceptionEntry;
        entry->ThreadId = walk.threadId;
        entry->Address = address;
        entry->OwnModule = std::make_shared<TTelvanModuleInfo>();
        entry->OwnModule->Handle = ModuleOfAddress(code);
        if (entry->OwnModule->Handle) entry->OwnModule->FileName = GetModuleFullName(entry->OwnModule->Handle);
        entry->Module = entry->OwnModule.get();
    }
    if (!isExceptionEntry && (entry->Level > 7 || !(walk.levelSet & StackLevelBit(entry->Level)))) return;
    if (walk.skipCount != -1) {
        const bool take = walk.seen >= walk.skipCount && walk.added < walk.maxCount;
        ++walk.seen;
        if (!take) return;
        ++walk.added;
    }
    walk.list->Add(std::move(entry));
}

void WalkStackRaw(TStackWalk& walk) {
    if (!walk.list) return;
    const int first = walk.list->Count();
    if (walk.startAddress)
        AddStackLine(walk, reinterpret_cast<std::uintptr_t>(walk.startAddress), walk.startIsException);

    const auto position = reinterpret_cast<std::uintptr_t>(walk.stackPosition);
    auto end = reinterpret_cast<std::uintptr_t>(walk.stackEnd);
    if (position < end && end - position > kMaxScannedStack) end = position + kMaxScannedStack;

    // The window holds the readable bytes from windowStart; readable counts
    // down the bytes still known to be readable.
    // The code before each value is read from page copies: most values point
    // into a few pages, and a fault-free read of each would cost a system call.
    walk.bottom = -1;
    walk.pastStart = false;
    const PageCopyReader memory;
    const ModuleSegments modules;
    std::uint8_t window[kReadableWindow];
    std::uintptr_t windowStart = 0;
    std::ptrdiff_t readable = 0;
    // Whole words only: a word that straddles the end would be read past it.
    for (std::uintptr_t at = position; at >= position && end - at >= kWord && at < end; at += kWord) {
        if (readable <= 0) {
            const std::size_t got = ReadMemoryPrefix(reinterpret_cast<const void*>(at), window, kReadableWindow);
            windowStart = at;
            readable = got >= kReadableWindow ? static_cast<std::ptrdiff_t>(kReadableWindow)
                                              : got >= kWord ? static_cast<std::ptrdiff_t>(kWord) : 0;
        }
        if (readable > 0) {
            std::uintptr_t value;
            std::memcpy(&value, window + (at - windowStart), kWord);
            ScanValue(walk, memory, modules, value);
        }
        readable -= static_cast<std::ptrdiff_t>(kWord);
        if (walk.pastStart) break;
    }
    // The lines the scan took beyond the thread's start.
    if (walk.bottom >= 0)
        for (int i = walk.list->Count() - 1; i >= walk.bottom; --i) walk.list->Delete(i);
    CleanUpStackLines(*walk.list, first, walk.useDebugInfo);
}

void KeepFrames(TTelvanStackList& list, int firstIndex, const void* const* frames, int count, pid_t threadId,
                bool liveStack, FillStackEntryProc fill) {
    int at = std::max(firstIndex, 0);
    int f = 0;
    for (; f < count && list.Count() <= kMaxStackLines; ++f) {
        const auto value = reinterpret_cast<std::uintptr_t>(frames[f]);
        // The scan lists a return address at its call.
        const std::uintptr_t line = f == 0 ? value : CallOfReturnAddress(value);
        int found = -1;
        for (int i = at; i < list.Count() && found < 0; ++i)
            if (list.GetEntry(i)->Address == line) found = i;
        if (found >= 0) {
            TTelvanStackEntry& entry = *list.GetEntry(found);
            if (entry.Level == 0) {
                const bool exception = entry.IsExceptionEntry;
                fill(reinterpret_cast<const void*>(line), threadId, entry, liveStack, exception);
                if (entry.Address == 0) entry.Address = line;
            }
            at = found + 1;
            continue;
        }
        auto entry = std::make_unique<TTelvanStackEntry>();
        fill(reinterpret_cast<const void*>(line), threadId, *entry, liveStack, false);
        if (entry->Address == 0) entry->Address = line;
        list.Insert(at++, std::move(entry));
    }
    // Nothing beyond a thread's start was part of its calls. The scan ends there too, but it knows the start
    // only by a name, and another thread's frames kept in a local variable (the hang watchdog's copy of the
    // hung thread's) give it a stale start before the real one.
    if (f == count && count > 0 && at > firstIndex) {
        const TTelvanStackEntry& outermost = *list.GetEntry(at - 1);
        if (Named(outermost) && IsThreadStartProcedure(outermost.ProcName))
            for (int i = list.Count() - 1; i >= at; --i) list.Delete(i);
    }
}

void CleanUpStackLines(TTelvanStackList& list, int firstIndex, bool useDebugInfo) {
    firstIndex = std::max(firstIndex, 0);
    // Inside the development environment only the named lines of the program are of interest.
    if (IsInsideIde() && useDebugInfo) {
        for (int i = list.Count() - 1; i >= firstIndex; --i) {
            const TTelvanStackEntry& entry = *list.GetEntry(i);
            if (!Named(entry) || entry.ProcName.find("HandleException") != std::string::npos) list.Delete(i);
        }
    }
    // The same return address again within the next two named lines of its module.
    // The entry line of a procedure known by symbol only is no return address
    // but the target of the call on the line after it: two entries of one
    // procedure close together are two calls (recursion) unless the same call
    // follows both.
    for (int j = list.Count() - 2; j >= firstIndex; --j) {
        TTelvanStackEntry& line = *list.GetEntry(j);
        if (!Named(line)) continue;
        const auto again = [&](int twin) {
            if (twin < 0 || list.GetEntry(twin)->Address != line.Address) return false;
            return !SymbolEntry(line) ||
                   (twin + 1 < list.Count() && list.GetEntry(twin + 1)->Address == list.GetEntry(j + 1)->Address);
        };
        const int k = NextNamedInModule(list, j, line);
        if (k < 0) continue;
        if (again(k)) {
            line.Level = 0;
            continue;
        }
        if (again(NextNamedInModule(list, k, line))) line.Level = 0;
    }
    // Stale values: between a procedure's active line and the first line of
    // the same procedure (the target of the call that entered it) lie values
    // the procedure's frame left behind. The backward search ends at a line of
    // another thread or of the other stack kind: blocks never mix. Only this
    // walk's lines are searched: an earlier block is clean already, and a frame
    // the unwinder kept there (KeepFrames) may stand between such a pair.
    for (int n = list.Count() - 1; n > firstIndex; --n) {
        const TTelvanStackEntry& entry = *list.GetEntry(n);
        if (entry.Level != 4 || entry.LineOffset != 0) continue;
        for (int m = n - 1; m >= firstIndex; --m) {
            const TTelvanStackEntry& earlier = *list.GetEntry(m);
            if (earlier.ThreadId != entry.ThreadId || earlier.LiveStack != entry.LiveStack) break;
            if (earlier.LineOffset != 0 && SameProcedure(earlier, entry)) {
                for (int hide = m + 1; hide < n; ++hide) list.GetEntry(hide)->Level = 0;
                break;
            }
        }
    }
    // The same for procedures known by symbol only (no line numbers: libraries
    // without debug information). Their entry line, the target of a followed
    // call, lies at the symbol's start; the procedure's active line is the
    // nearest earlier line with the same symbol start but another address.
    // The stale values between are hidden and the entry line stays, as a
    // line-numbered procedure's first line does: a report lists the same lines
    // with and without the modules' debug files. Symbols are compared by their start, not their name:
    // overloads share a name. The search ends at another entry line of the
    // procedure, since an active line beyond it belongs to an inner activation
    // (recursion); an entry line without its own active line (the thread runs
    // in the procedure itself, or left it by a tail call) stays. Lines already
    // hidden (duplicates, stale values of another frame) are passed over. Only
    // this walk's lines are searched.
    for (int n = list.Count() - 1; n > firstIndex; --n) {
        const TTelvanStackEntry& entry = *list.GetEntry(n);
        if (!SymbolEntry(entry)) continue;
        for (int m = n - 1; m >= firstIndex; --m) {
            const TTelvanStackEntry& earlier = *list.GetEntry(m);
            if (earlier.ThreadId != entry.ThreadId || earlier.LiveStack != entry.LiveStack) break;
            if (earlier.Level == 0 || earlier.ProcAddress != entry.ProcAddress) continue;
            if (earlier.Address != entry.ProcAddress)
                for (int hide = m + 1; hide < n; ++hide) list.GetEntry(hide)->Level = 0;
            break;
        }
    }
}

std::unique_ptr<TTelvanStackList> CreateRawCallStack(const void* startAddress, const void* stackPosition,
                                                     const void* stackEnd, pid_t threadId, bool liveStack,
                                                     bool followCallTargets, int skipCount, int maxCount,
                                                     TStackLevelSet levelSet, FillStackEntryProc fill) {
    auto list = std::make_unique<TTelvanStackList>();
    TStackWalk walk;
    walk.list = list.get();
    walk.startAddress = startAddress;
    walk.stackPosition = stackPosition;
    walk.stackEnd = stackEnd;
    walk.threadId = threadId;
    walk.liveStack = liveStack;
    walk.useDebugInfo = true;
    walk.followCallTargets = followCallTargets;
    walk.skipCount = skipCount;
    walk.maxCount = maxCount;
    walk.levelSet = levelSet;
    walk.fill = fill;
    WalkStackRaw(walk);
    return list;
}

TStackLevelSet VisibleStackEntryKinds(const TTelvanModuleOptions& options) {
    TStackLevelSet levels = StackLevelBit(4);
    if (options.StackFlags() & 0x01) levels |= StackLevelBit(2);
    if (options.StackFlags() & 0x02) levels |= StackLevelBit(3);
    return levels;
}

namespace {

// The dynamic loader's code, from its ELF headers in memory: found without asking the loader.
struct CodeRange {
    std::uintptr_t low = 0, high = 0;
};
CodeRange DynamicLoaderCode() {
    CodeRange range;
    const std::uintptr_t base = getauxval(AT_BASE);
    ElfW(Ehdr) header;
    if (base == 0 || !SafeReadMemory(reinterpret_cast<const void*>(base), &header, sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return range;
    range.low = UINTPTR_MAX;
    for (int i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment;
        if (!SafeReadMemory(reinterpret_cast<const void*>(base + header.e_phoff + i * sizeof segment), &segment,
                            sizeof segment))
            return {};
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
        range.low = std::min<std::uintptr_t>(range.low, base + segment.p_vaddr);
        range.high = std::max<std::uintptr_t>(range.high, base + segment.p_vaddr + segment.p_memsz);
    }
    return range.low < range.high ? range : CodeRange{};
}

}  // namespace

bool StackRunsThroughDynamicLoader(const void* const* frames, int count) {
    static const CodeRange loader = DynamicLoaderCode();
    if (loader.low == 0 || frames == nullptr) return false;
    for (int i = 0; i < count; ++i) {
        // A return address names the call before it.
        const auto at = reinterpret_cast<std::uintptr_t>(frames[i]) - (i > 0 ? 1 : 0);
        if (at >= loader.low && at < loader.high) return true;
    }
    return false;
}

int WalkFrameChain(const void* framePointer, const void* stackTop, int skip, std::uintptr_t* out, int capacity) {
    int stored = 0;
    const auto top = reinterpret_cast<std::uintptr_t>(stackTop);
    std::uintptr_t previous = 0;
    auto frame = reinterpret_cast<std::uintptr_t>(framePointer);
    while (stored < capacity) {
        if (frame <= previous || frame >= top || top - frame < 2 * kWord) break;
        // A frame: the caller's frame pointer, then the return address.
        std::uintptr_t words[2];
        if (!SafeReadMemory(reinterpret_cast<const void*>(frame), words, sizeof words)) break;
        if (skip > 0)
            --skip;
        else
            out[stored++] = words[1];
        previous = frame;
        frame = words[0];
    }
    for (int i = stored; i < capacity; ++i) out[i] = 0;
    return stored;
}

}  // namespace tracing
