// The ELF dynamic tables the import patching works on: the loaded modules of
// the process (dl_iterate_phdr) and, per module, the GOT slots bound to a
// symbol by name (R_X86_64_JUMP_SLOT and R_X86_64_GLOB_DAT relocations found
// through PT_DYNAMIC -> DT_JMPREL / DT_RELA with DT_SYMTAB and DT_STRTAB).
// The same reader works on a module file, where every offset is checked
// against the file: a damaged file ends in EElfFormatError, never a fault.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tracing/modules/elf_image.h"  // EElfFormatError

namespace tracing {

struct GotSlot {
    std::string symbol;
    std::uint64_t address = 0;  // the slot: absolute in a loaded module, a link-time address in a file
    std::uint32_t type = 0;     // R_X86_64_JUMP_SLOT or R_X86_64_GLOB_DAT
};

struct LoadedModule {
    std::string path;            // as the dynamic linker names it; the main program's from /proc/self/exe
    std::uintptr_t handle = 0;   // address of the ELF header (load bias + lowest PT_LOAD address)
    std::uintptr_t bias = 0;     // load bias
    const void* phdr = nullptr;  // program headers in memory
    unsigned phnum = 0;
};

std::vector<LoadedModule> LoadedModules();
// By path or by file name; an empty name is the main program.
std::optional<LoadedModule> FindLoadedModule(std::string_view name);
std::optional<LoadedModule> LoadedModuleByHandle(std::uintptr_t handle);
// The module whose loaded segments hold `address`.
std::optional<LoadedModule> LoadedModuleOfAddress(const void* address);

// The GOT slots of a loaded module; raises EElfFormatError when its tables are unreadable.
std::vector<GotSlot> GotSlotsOfModule(const LoadedModule& module);
// The GOT slots named by the relocations of an ELF file; raises EElfFormatError.
std::vector<GotSlot> GotSlotsOfFile(const std::string& path);
// The same over the bytes of a file already read; `name` appears in the error texts.
std::vector<GotSlot> GotSlotsOfElfImage(std::vector<std::uint8_t> bytes, const std::string& name);

}  // namespace tracing
