// The record the library keeps for one loaded module: its file, its library
// data block (options, build time, the debug data that names code addresses)
// or, without a block, an alternative debug-information source; and the
// process-wide list of these records, found by address.
//
// The full module list (version texts, export lists, module kinds from the
// ELF headers) belongs to the module-list part of the library; this folder
// holds the minimal registry the lookups need, keyed by the module's base
// address, to be folded into that list.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tracing/options/module_options.h"

namespace tracing {

class TVnDebugInfoSource;

struct TTelvanModuleInfo {
    TTelvanModuleInfo();
    ~TTelvanModuleInfo();
    TTelvanModuleInfo(const TTelvanModuleInfo&) = delete;
    TTelvanModuleInfo& operator=(const TTelvanModuleInfo&) = delete;

    const void* Handle = nullptr;  // base address: where the module's ELF header is mapped
    std::string FileName;
    std::string Description;  // no version resource on Linux: empty
    std::string Version;
    std::uint32_t FileSize = 0;
    std::uint8_t Kind = 0;  // 0 not examined, 1 executable, 3 other library
    std::uint16_t DataVersion = 0;
    double DataBuildTime = 0;
    std::unique_ptr<TTelvanModuleOptionsEx> Options;
    // The D bytes of debug data; none without a block (or while the watchdog starts).
    std::optional<std::vector<std::uint8_t>> DebugData;
    std::unique_ptr<TVnDebugInfoSource> AltDebugSource;
    double FileTime = 0;
    std::string DebugPassword;
    std::uint8_t DebugUnlocked = 1;
};

// Creates the record of a module and adds it to the list (a record already
// listed for the handle is replaced). Full: read the block, or seek an
// alternative source when there is none.
TTelvanModuleInfo& CreateModuleInfo(const void* module, const std::string& fileName, bool full);
// The same with the module's own file name; false when it has none.
bool CreateModuleInfoOfHandle(const void* module);

// The record of the module holding the address, created on first use; nullptr
// outside every loaded module. The record stays valid until ClearModuleInfos.
TTelvanModuleInfo* GetModuleInfoOfAddress(const void* address);
TTelvanModuleInfo* FindModuleInfo(const void* module);
void ClearModuleInfos();
// The lock of the list; lookups that walk a record's data hold it.
std::recursive_mutex& ModuleListLock();

}  // namespace tracing
