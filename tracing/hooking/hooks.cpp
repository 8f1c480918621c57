// The hooking unit: its restore lists, virtual-slot patching, detours with
// relocated trampolines, and GOT patching by symbol name.
#include "tracing/hooking/hooks.h"

#include <dlfcn.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

#include "tracing/hooking/code_memory.h"
#include "tracing/modules/elf_image.h"
#include "tracing/modules/module_info.h"
#include "tracing/options/module_options.h"  // ModuleHandleOfName
#include "tracing/util/guarded.h"
#include "tracing/util/memory.h"
#include "tracing/hooking/instruction_length.h"

namespace tracing {

EProcNull::EProcNull(const std::string& name) : EHookError("Cannot hook a null procedure (\"" + name + "\").") {}
EHookingError::EHookingError(const std::string& name) : EHookError("Cannot hook the procedure \"" + name + "\".") {}

namespace {

struct SlotRecord {
    void* vtable;
    void* previous;
    std::size_t index;
};

struct GotWrite {
    std::uintptr_t slot;
    std::uintptr_t previous;
};

struct ImportRecord {
    const void* module;  // handle, to find the module again (it may be gone by then)
    std::string symbol;
    void* realAddress;
    void* written;
    std::vector<GotWrite> slots;
};

// The trampoline's pages are released explicitly (never by a destructor): a
// detour left in place at exit must keep its trampoline while static objects
// are destroyed.
struct DetourRecord {
    std::uint8_t* target;
    std::uint8_t* trampoline;
    std::size_t trampolineSize;
    std::size_t mappedSize;
    std::vector<std::uint8_t> saved;
};

struct HookState {
    // Guards every list: the virtual slots can be patched from any thread
    // (thread start-up); GOT patches and detours come from start-up and shut-down.
    std::recursive_mutex lock;
    int starts = 0;
    std::vector<SlotRecord> slots;
    std::vector<ImportRecord> imports;
    std::vector<DetourRecord> detours;
};

// Process-wide: the unit's lists.
HookState& State() {
    static HookState state;
    return state;
}

bool InsideLoadedModule(const void* address) { return ModuleOfAddress(address) != nullptr; }

void WriteSlot(void** slot, void* value) {
    if (InsideLoadedModule(slot)) WriteCodeBytes(slot, &value, sizeof value);
}

// --- trampolines ----------------------------------------------------------------------------

constexpr std::uintptr_t kPage = 4096;
// Farthest a trampoline may lie from its target, with a margin for the
// displacements the moved instructions carry themselves.
constexpr std::uint64_t kReach = (std::uint64_t{1} << 31) - (std::uint64_t{64} << 20);
// Room left free above the heap and below the main stack, which grow into it.
constexpr std::uint64_t kGrowthRoom = std::uint64_t{256} << 20;
constexpr std::uintptr_t kLowest = 0x10000;            // mmap_min_addr
constexpr std::uintptr_t kHighest = 0x7FFFFFFFF000;    // end of the user address space (47 bits)

std::uint8_t* AllocateNear(std::uintptr_t target, std::size_t size) {
    const std::vector<MemoryRegion> regions = ReadMemoryRegions();
    struct Candidate {
        std::uintptr_t at;
        std::uint64_t distance;
    };
    std::vector<Candidate> candidates;
    std::uintptr_t previousEnd = kLowest;
    bool previousIsHeap = false;
    for (std::size_t i = 0; i <= regions.size(); ++i) {
        const bool last = i == regions.size();
        std::uintptr_t gapStart = previousEnd + (previousIsHeap ? kGrowthRoom : 0);
        std::uintptr_t gapEnd = last ? kHighest : std::min(regions[i].start, kHighest);
        if (!last && regions[i].name == "[stack]") gapEnd = gapEnd > kGrowthRoom ? gapEnd - kGrowthRoom : 0;
        if (gapEnd > gapStart && gapEnd - gapStart >= size) {
            if (gapEnd <= target) {
                const std::uintptr_t at = gapEnd - size;
                if (target - at <= kReach) candidates.push_back({at, target - at});
            } else if (gapStart >= target) {
                if (gapStart + size - target <= kReach) candidates.push_back({gapStart, gapStart - target});
            }
        }
        if (last) break;
        previousEnd = std::max(previousEnd, regions[i].end);
        previousIsHeap = regions[i].name == "[heap]";
    }
    std::sort(candidates.begin(), candidates.end(), [](auto& a, auto& b) { return a.distance < b.distance; });
    for (const Candidate& c : candidates) {
        void* p = mmap(reinterpret_cast<void*>(c.at), size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (p == MAP_FAILED) continue;
        if (reinterpret_cast<std::uintptr_t>(p) == c.at) return static_cast<std::uint8_t*>(p);
        munmap(p, size);  // a kernel without MAP_FIXED_NOREPLACE took it as a hint
    }
    return nullptr;
}

void PutRel32(std::uint8_t* at, std::int64_t value) {
    const auto v = static_cast<std::int32_t>(value);
    std::memcpy(at, &v, 4);
}

std::int32_t GetRel32(const std::uint8_t* at) {
    std::int32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

// Builds the detour of `target`. Layout of the trampoline:
//   [moved instructions, relocated][E9 back to target + n][E9 per short jump leaving the moved bytes]
//   [FF 25 relay to the replacement, when it lies beyond rel32 reach of the target]
DetourRecord BuildDetour(std::uint8_t* target, std::uint8_t* replacement, const std::string& name) {
    std::uint8_t code[32];
    const std::size_t readable = ReadMemoryPrefix(target, code, sizeof code);
    struct Moved {
        std::size_t offset;
        InstructionInfo info;
    };
    std::vector<Moved> moved;
    std::size_t n = 0;
    while (n < 5) {
        InstructionInfo info;
        // An undecodable instruction cannot be moved: refuse rather than copy a fragment.
        if (!DecodeInstruction(code + n, readable - n, CodeMode::Bits64, info)) throw EHookingError(name);
        moved.push_back({n, info});
        n += info.length;
    }
    auto leaves = [&](const Moved& m) {
        const std::int64_t rel = m.info.branch == RelativeBranch::Short
                                     ? static_cast<std::int8_t>(code[m.offset + m.info.branchOffset])
                                     : GetRel32(code + m.offset + m.info.branchOffset);
        const std::int64_t dest = static_cast<std::int64_t>(m.offset + m.info.length) + rel;  // relative to target
        return std::pair<bool, std::int64_t>{dest < 0 || dest >= static_cast<std::int64_t>(n), dest};
    };
    std::size_t fixups = 0;
    for (const Moved& m : moved)
        if (m.info.branch == RelativeBranch::Short && leaves(m).first) ++fixups;
    const bool relay = !FitsRel32(reinterpret_cast<std::intptr_t>(replacement) - (reinterpret_cast<std::intptr_t>(target) + 5));
    const std::size_t size = n + 5 + 5 * fixups + (relay ? 14 : 0);
    const std::size_t mapped = (size + kPage - 1) & ~(kPage - 1);
    std::uint8_t* tramp = AllocateNear(reinterpret_cast<std::uintptr_t>(target), mapped);
    if (tramp == nullptr) throw EHookingError(name);

    auto fail = [&]() {
        munmap(tramp, mapped);
        throw EHookingError(name);
    };
    const std::int64_t shift = reinterpret_cast<std::intptr_t>(target) - reinterpret_cast<std::intptr_t>(tramp);
    std::memcpy(tramp, code, n);
    std::size_t nextFixup = n + 5;
    for (const Moved& m : moved) {
        std::uint8_t* at = tramp + m.offset;
        if (m.info.ripDisplacementOffset >= 0) {
            const std::int64_t disp = GetRel32(at + m.info.ripDisplacementOffset) + shift;
            if (!FitsRel32(disp)) fail();
            PutRel32(at + m.info.ripDisplacementOffset, disp);
        }
        if (m.info.branch == RelativeBranch::None) continue;
        const auto [outside, dest] = leaves(m);
        if (!outside) continue;  // a jump within the moved bytes keeps its displacement
        const std::int64_t absolute = reinterpret_cast<std::intptr_t>(target) + dest;
        if (m.info.branch == RelativeBranch::Near) {
            const std::int64_t disp = absolute - reinterpret_cast<std::intptr_t>(at + m.info.length);
            if (!FitsRel32(disp)) fail();
            PutRel32(at + m.info.branchOffset, disp);
        } else {
            // Point the short jump at a new near jump to its true destination.
            std::uint8_t* fix = tramp + nextFixup;
            nextFixup += 5;
            const std::int64_t far = absolute - reinterpret_cast<std::intptr_t>(fix + 5);
            const std::int64_t near = fix - (at + m.info.length);
            if (!FitsRel32(far) || near > 127) fail();
            fix[0] = 0xE9;
            PutRel32(fix + 1, far);
            at[m.info.branchOffset] = static_cast<std::uint8_t>(near);
        }
    }
    tramp[n] = 0xE9;
    PutRel32(tramp + n + 1, (reinterpret_cast<std::intptr_t>(target) + static_cast<std::intptr_t>(n)) -
                                reinterpret_cast<std::intptr_t>(tramp + n + 5));
    std::uint8_t* jumpTo = replacement;
    if (relay) {
        std::uint8_t* r = tramp + nextFixup;
        const std::uint8_t jmpIndirect[6] = {0xFF, 0x25, 0, 0, 0, 0};  // jmp [rip+0], then the address
        std::memcpy(r, jmpIndirect, sizeof jmpIndirect);
        std::memcpy(r + 6, &replacement, 8);
        jumpTo = r;
    }
    if (mprotect(tramp, mapped, PROT_READ | PROT_EXEC) != 0) fail();
    if (!WriteJumpAt(target, jumpTo)) fail();
    return {target, tramp, size, mapped, std::vector<std::uint8_t>(code, code + n)};
}

void UndoDetour(const DetourRecord& d) {
    WriteCodeBytes(d.target, d.saved.data(), d.saved.size());
    munmap(d.trampoline, d.mappedSize);
}

void UndoImport(const ImportRecord& record) {
    // The module may have been unloaded since; then there is nothing to restore.
    // A handle lies in its module's first segment, so it names a loaded module
    // exactly when the module of that address starts there.
    if (ModuleOfAddress(record.module) != record.module) return;
    for (auto it = record.slots.rbegin(); it != record.slots.rend(); ++it) {
        void* current = nullptr;
        const auto* slot = reinterpret_cast<void*>(it->slot);
        if (ReadMemoryPrefix(slot, &current, sizeof current) != sizeof current) continue;
        // Only a slot that still holds what was written goes back.
        if (current == record.written) WriteCodeBytes(reinterpret_cast<void*>(it->slot), &it->previous, sizeof it->previous);
    }
}

}  // namespace

namespace {

// The unit's stop: every GOT patch, then every virtual slot, then every
// detour, each list newest first.
void UndoEverything() {
    HookState& s = State();
    std::lock_guard guard(s.lock);
    while (!s.imports.empty()) {
        UndoImport(s.imports.back());
        s.imports.pop_back();
    }
    while (!s.slots.empty()) {
        const SlotRecord& r = s.slots.back();
        WriteSlot(static_cast<void**>(r.vtable) + r.index, r.previous);
        s.slots.pop_back();
    }
    while (!s.detours.empty()) {
        UndoDetour(s.detours.back());
        s.detours.pop_back();
    }
}

// The lists exist from the first start on (as empty containers); nothing else to prepare.
void NothingToPrepare() {}

}  // namespace

void HookingStart() {
    HookState& s = State();
    std::lock_guard guard(s.lock);
    if (s.starts++ == 0) RunGuardedSection(NothingToPrepare, "EHook.Init");
}

void HookingStop() {
    HookState& s = State();
    std::lock_guard guard(s.lock);
    if (s.starts == 0 || --s.starts > 0) return;
    RunGuardedSection(UndoEverything, "EHook.Done");
}

bool HookingActive() {
    HookState& s = State();
    std::lock_guard guard(s.lock);
    return s.starts > 0;
}

void* PatchVirtualSlot(void* vtable, std::size_t index, void* newPointer) {
    HookState& s = State();
    std::lock_guard guard(s.lock);
    if (s.starts == 0 || vtable == nullptr) return nullptr;
    void** slot = static_cast<void**>(vtable) + index;
    void* previous = nullptr;
    if (ReadMemoryPrefix(slot, &previous, sizeof previous) != sizeof previous) return nullptr;
    if (newPointer != previous) {
        if (InsideLoadedModule(slot) && !WriteCodeBytes(slot, &newPointer, sizeof newPointer)) return nullptr;
        s.slots.push_back({vtable, previous, index});
        return previous;
    }
    // Already patched with this pointer: hand out what the slot held before.
    for (auto it = s.slots.rbegin(); it != s.slots.rend(); ++it)
        if (it->vtable == vtable && it->index == index) return it->previous;
    return previous;
}

bool RestoreVirtualSlot(void* vtable, std::size_t index) {
    HookState& s = State();
    std::lock_guard guard(s.lock);
    for (auto it = s.slots.rbegin(); it != s.slots.rend(); ++it) {
        if (it->vtable != vtable || it->index != index) continue;
        WriteSlot(static_cast<void**>(vtable) + index, it->previous);
        s.slots.erase(std::next(it).base());
        return true;
    }
    return false;
}

void* DetourProcedure(void* target, void* replacement, const std::string& name) {
    auto* from = static_cast<std::uint8_t*>(const_cast<void*>(SkipImportJump(target)));
    auto* to = static_cast<std::uint8_t*>(const_cast<void*>(SkipImportJump(replacement)));
    if (from == nullptr) throw EProcNull(name);
    HookState& s = State();
    std::lock_guard guard(s.lock);
    if (s.starts == 0 || to == nullptr) throw EHookingError(name);
    for (const DetourRecord& d : s.detours)
        if (d.target == from) return d.trampoline;
    s.detours.push_back(BuildDetour(from, to, name));
    return s.detours.back().trampoline;
}

bool RemoveDetour(void* address) {
    HookState& s = State();
    std::lock_guard guard(s.lock);
    const void* followed = SkipImportJump(address);
    bool found = false;
    for (auto it = s.detours.begin(); it != s.detours.end();) {
        if (it->target == address || it->trampoline == address || it->target == followed) {
            UndoDetour(*it);
            it = s.detours.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    return found;
}

std::optional<DetourView> FindDetour(const void* address) {
    HookState& s = State();
    std::lock_guard guard(s.lock);
    for (const DetourRecord& d : s.detours)
        if (d.target == address || d.trampoline == address) return DetourView{d.target, d.trampoline, d.trampolineSize, d.saved};
    return std::nullopt;
}

std::vector<bool> PatchImportsOfModule(const void* module, const std::vector<TImportPatch>& imports, bool quiet,
                                       const std::vector<MemoryRegion>* given) {
    std::vector<bool> patched(imports.size(), false);
    if (imports.empty()) return patched;
    for (const TImportPatch& import : imports)
        if (import.realAddress == nullptr) throw EProcNull(import.displayName);
    // The module is held (a loader reference, taken under the loader's lock) before the hooks' lock is
    // taken: a thread in the loader that meets a hook never waits for this one while it waits for the loader.
    std::optional<ElfImage> image;
    try {
        image.emplace(ElfImage::OfHeldModule(module));
    } catch (const EElfFormatError&) {
        // A module whose tables cannot be read cannot be hooked.
    }
    HookState& s = State();
    std::lock_guard guard(s.lock);
    std::vector<GotSlot> slots;
    try {
        if (s.starts == 0 || !image) throw EHookingError(imports.front().displayName);
        std::vector<std::string> symbols;
        for (const TImportPatch& import : imports) symbols.push_back(import.symbol);
        slots = image->GotSlots(symbols);
    } catch (const EHookError&) {
        if (quiet) return patched;
        throw EHookingError(imports.front().displayName);
    } catch (const EElfFormatError&) {
        // A module whose tables cannot be read cannot be hooked: the same answer.
        if (quiet) return patched;
        throw EHookingError(imports.front().displayName);
    }
    std::optional<std::vector<MemoryRegion>> read;  // read at the first write, unless given
    const std::vector<MemoryRegion>* regions = given;
    for (std::size_t i = 0; i < imports.size(); ++i) {
        const TImportPatch& import = imports[i];
        ImportRecord record{module, import.symbol, import.realAddress, import.newAddress, {}};
        for (const GotSlot& slot : slots) {
            if (slot.symbol != import.symbol) continue;
            std::uintptr_t current = 0;
            auto* at = reinterpret_cast<void*>(slot.address);
            if (ReadMemoryPrefix(at, &current, sizeof current) != sizeof current) continue;
            if (current == reinterpret_cast<std::uintptr_t>(import.newAddress)) continue;
            if (!regions) regions = &read.emplace(ReadMemoryRegions());
            if (WriteCodeBytes(at, &import.newAddress, sizeof import.newAddress, *regions))
                record.slots.push_back({slot.address, current});
        }
        if (record.slots.empty()) continue;
        s.imports.push_back(std::move(record));
        patched[i] = true;
    }
    return patched;
}

void* PatchImportOfModule(const void* module, const std::string& symbol, void* realAddress, void* newAddress,
                          const std::string& displayName, bool quiet) {
    const std::vector<bool> patched =
        PatchImportsOfModule(module, {{symbol, realAddress, newAddress, displayName}}, quiet);
    if (patched.front()) return realAddress;
    if (!quiet) throw EHookingError(displayName);
    return nullptr;
}

bool PatchImportsOfModules(const std::vector<std::string>& moduleNames, const std::string& symbol, void* newAddress,
                           void*& realAddress, bool quiet) {
    realAddress = dlsym(RTLD_DEFAULT, symbol.c_str());
    bool any = false;
    for (const std::string& name : moduleNames) {
        const void* module = name.empty() ? MainModuleHandle() : ModuleHandleOfName(name);
        if (!module) continue;
        if (PatchImportOfModule(module, symbol, realAddress, newAddress, symbol, quiet) != nullptr) any = true;
    }
    return any;
}

std::vector<bool> PatchImportsOfModules(const std::vector<std::string>& moduleNames,
                                        const std::vector<TImportHook>& hooks, bool quiet,
                                        const std::vector<MemoryRegion>* regions) {
    std::vector<TImportPatch> imports;
    for (const TImportHook& hook : hooks)
        imports.push_back({hook.symbol, dlsym(RTLD_DEFAULT, hook.symbol.c_str()), hook.newAddress, hook.symbol});
    std::vector<bool> any(hooks.size(), false);
    // The writes put each page's protection back: one reading serves every module.
    std::optional<std::vector<MemoryRegion>> read;
    for (const std::string& name : moduleNames) {
        const void* module = name.empty() ? MainModuleHandle() : ModuleHandleOfName(name);
        if (!module) continue;
        if (!regions) regions = &read.emplace(ReadMemoryRegions());
        const std::vector<bool> patched = PatchImportsOfModule(module, imports, quiet, regions);
        for (std::size_t i = 0; i < patched.size(); ++i)
            if (patched[i]) any[i] = true;
    }
    return any;
}

}  // namespace tracing
