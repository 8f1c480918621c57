// Changes to running code: GOT slots redirected by symbol name (the ELF
// counterpart of import-table patching), virtual-table slots replaced, and
// procedures detoured into a jump to a replacement with a callable trampoline
// holding the moved instructions. Every change is recorded while the hooking
// unit runs, and undone in reverse order when it stops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tracing/hooking/code_memory.h"  // MemoryRegion
#include "tracing/hooking/hook_errors.h"

namespace tracing {

// The unit's start and stop are counted: the first start opens the restore
// lists, the last stop undoes every GOT patch, then every virtual slot, then
// every detour (each list newest first) and empties the lists. Both run as the
// guarded sections "EHook.Init" and "EHook.Done".
void HookingStart();
void HookingStop();
bool HookingActive();

// --- virtual-method tables (Itanium C++: `vtable` is the address point an
// object's vptr holds; slot 0 is the first virtual function) ---

// Puts `newPointer` into the slot and returns the slot's previous content.
// Patching again with the pointer already there returns the content from
// before the first patch. A slot outside every loaded module is recorded but
// not written. Without a running unit nothing happens and the result is null.
void* PatchVirtualSlot(void* vtable, std::size_t index, void* newPointer);
// Undoes the newest patch of the slot; false when none is recorded.
bool RestoreVirtualSlot(void* vtable, std::size_t index);

// --- detours ---

// Replaces the start of `target` by a jump to `replacement` and returns the
// trampoline: calling it runs the original procedure. Both addresses are first
// followed through a PLT/import jump. A procedure already detoured gives its
// existing trampoline. Raises EProcNull for a null target and EHookingError
// (with `name`) when the target cannot be detoured: an undecodable instruction
// among the bytes to move, a displacement that no longer reaches from the
// trampoline, no memory for the trampoline within ±2 GB, or no running unit.
void* DetourProcedure(void* target, void* replacement, const std::string& name);
// Removes the detour whose target or trampoline is `address`, writing the
// saved bytes back; false when there is none.
bool RemoveDetour(void* address);

struct DetourView {
    void* target;
    void* trampoline;
    std::size_t trampolineSize;
    std::vector<std::uint8_t> savedBytes;  // the target's first bytes, moved into the trampoline
};
std::optional<DetourView> FindDetour(const void* address);

// --- GOT slots ---

// Points every GOT slot (JUMP_SLOT and GLOB_DAT) of the loaded module
// `module` (its handle, as the module list names it) bound to
// `symbol` at `newAddress`, recording the previous contents for the restore
// list; returns `realAddress` when at least one slot was patched, else null.
// Raises EProcNull (with `displayName`) for a null real address; EHookingError
// (with `displayName`) when the module's tables are unreadable or no slot was
// patched, unless `quiet`.
void* PatchImportOfModule(const void* module, const std::string& symbol, void* realAddress,
                          void* newAddress, const std::string& displayName, bool quiet);
// Several imports of one module patched as PatchImportOfModule patches each,
// from one reading of the module's tables and of the process's mappings: a
// hook on every loaded module would otherwise walk each module's relocations
// once for each symbol. Per import, whether a slot was patched. The module's
// tables unreadable: none patched, or EHookingError with the first import's
// display name unless `quiet`; EProcNull for a null real address.
struct TImportPatch {
    std::string symbol;
    void* realAddress = nullptr;
    void* newAddress = nullptr;
    std::string displayName;
};
// `regions`, when given, stands for the process's mappings (a caller that
// hooks many modules in a row reads them once).
std::vector<bool> PatchImportsOfModule(const void* module, const std::vector<TImportPatch>& imports, bool quiet,
                                       const std::vector<MemoryRegion>* regions = nullptr);
// The real address is the symbol as the dynamic linker resolves it globally;
// each loaded module of `moduleNames` (paths or file names, "" for the main
// program) gets PatchImportOfModule with the symbol as display name. True when
// any module was patched.
bool PatchImportsOfModules(const std::vector<std::string>& moduleNames, const std::string& symbol, void* newAddress,
                           void*& realAddress, bool quiet);
// Several symbols at once, each resolved as above: one walk of each module's
// relocations for all of them. Per symbol, whether any module was patched.
struct TImportHook {
    std::string symbol;
    void* newAddress = nullptr;
};
// `regions` as for PatchImportsOfModule; without them the mappings are read
// once for all the modules.
std::vector<bool> PatchImportsOfModules(const std::vector<std::string>& moduleNames,
                                        const std::vector<TImportHook>& hooks, bool quiet,
                                        const std::vector<MemoryRegion>* regions = nullptr);

}  // namespace tracing
