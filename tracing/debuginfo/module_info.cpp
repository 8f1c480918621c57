// Module records and the minimal list of them that the lookups need.
#include "tracing/debuginfo/module_info.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <map>

#include "tracing/debuginfo/data_block.h"
#include "tracing/debuginfo/debug_source.h"
#include "tracing/util/files.h"

namespace tracing {

namespace {

// Recursive because GetModuleInfoOfAddress holds it while it calls FindModuleInfo and
// CreateModuleInfo, which take it again on the same thread.
std::recursive_mutex gLock;
// Keyed by base address, the same value dladdr reports as dli_fbase. The map owns the records
// through pointers, so adding another module does not move a record a caller already holds.
std::map<const void*, std::unique_ptr<TTelvanModuleInfo>> gModules;

}  // namespace

// Defined here because the header only forward-declares TVnDebugInfoSource, and destroying its
// unique_ptr needs the complete type.
TTelvanModuleInfo::TTelvanModuleInfo() = default;
TTelvanModuleInfo::~TTelvanModuleInfo() = default;

std::recursive_mutex& ModuleListLock() { return gLock; }

TTelvanModuleInfo& CreateModuleInfo(const void* module, const std::string& fileName, bool full) {
    auto info = std::make_unique<TTelvanModuleInfo>();
    info->Handle = module;
    info->FileName = fileName;
    info->FileTime = FileModifiedTime(fileName);
    struct stat st{};
    if (stat(fileName.c_str(), &st) == 0) info->FileSize = static_cast<std::uint32_t>(st.st_size);
    if (full && !ReducedModuleInfo()) {
        // The main program is the executable; every other module a library.
        info->Kind = fileName == GetModuleFullName(nullptr) ? 1 : 3;
    }
    info->Options = std::make_unique<TTelvanModuleOptionsEx>(fileName);
    // Without full the block is not even tried, and both cases end in the same defaults.
    if (!full || !LoadLibraryData(*info)) {
        info->DataVersion = kLibraryVersion;
        info->DataBuildTime = 0;
        info->DebugData.reset();
        if (full && !ReducedModuleInfo()) CreateDebugInfoSource(module, fileName, info->AltDebugSource);
    }
    std::lock_guard<std::recursive_mutex> lock(gLock);
    auto& slot = gModules[module];
    // Destroys a record listed earlier for this handle, so pointers to that one end here.
    slot = std::move(info);
    return *slot;
}

bool CreateModuleInfoOfHandle(const void* module) {
    const std::string name = GetModuleFullName(module);
    if (name.empty()) return false;
    CreateModuleInfo(module, name, true);
    return true;
}

TTelvanModuleInfo* FindModuleInfo(const void* module) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    const auto it = gModules.find(module);
    return it == gModules.end() ? nullptr : it->second.get();
}

TTelvanModuleInfo* GetModuleInfoOfAddress(const void* address) {
    Dl_info where{};
    if (address == nullptr || dladdr(address, &where) == 0 || where.dli_fbase == nullptr) return nullptr;
    // Held over both the search and the creation, so two threads asking about a new module cannot
    // each create its record and replace the other's.
    std::lock_guard<std::recursive_mutex> lock(gLock);
    if (auto* info = FindModuleInfo(where.dli_fbase)) return info;
    if (!CreateModuleInfoOfHandle(where.dli_fbase)) return nullptr;
    return FindModuleInfo(where.dli_fbase);
}

void ClearModuleInfos() {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    gModules.clear();
}

}  // namespace tracing
