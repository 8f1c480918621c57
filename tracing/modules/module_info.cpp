// Module records, the process-wide module list and the lookups on it.
#include "tracing/modules/module_info.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <atomic>
#include <climits>
#include <vector>

#include "tracing/modules/elf_image.h"
#include "tracing/modules/file_info.h"
#include "tracing/options/module_options.h"  // LibraryModuleHandle
#include "tracing/util/files.h"

namespace tracing {

namespace {

std::atomic<bool> gReducedModuleInfo{false};
std::atomic<bool> gForwardingModule{false};
std::atomic<ModuleDataSteps> gModuleDataSteps{nullptr};
std::unique_ptr<TTelvanModulesList> gModulesList;

struct LoadedModule {
    const void* base = nullptr;
    std::string loaderName;  // as the dynamic loader lists it ("" for the program)
    std::string path;        // full path of the file
};

std::uintptr_t LowestLoadAddress(const dl_phdr_info* info) {
    std::uintptr_t lowest = UINTPTR_MAX;
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest) lowest = info->dlpi_phdr[i].p_vaddr;
    return lowest;
}

int CollectModule(dl_phdr_info* info, std::size_t, void* data) {
    const std::uintptr_t lowest = LowestLoadAddress(info);
    if (lowest == UINTPTR_MAX) return 0;
    auto* modules = static_cast<std::vector<LoadedModule>*>(data);
    modules->push_back({reinterpret_cast<const void*>(info->dlpi_addr + lowest), info->dlpi_name ? info->dlpi_name : "", {}});
    return 0;
}

// Every loaded module as the dynamic loader lists it, its path not yet resolved. The dynamic loader's
// lock is held only while the list is copied.
std::vector<LoadedModule> ListedModules() {
    std::vector<LoadedModule> modules;
    dl_iterate_phdr(&CollectModule, &modules);
    return modules;
}

// Every loaded module with its full path.
std::vector<LoadedModule> LoadedModules() {
    std::vector<LoadedModule> modules = ListedModules();
    for (std::size_t i = 0; i < modules.size(); ++i) {
        LoadedModule& m = modules[i];
        if (i == 0 || m.loaderName.empty()) {
            m.path = GetProgramFileName();  // the program is listed first, without a name
            continue;
        }
        char resolved[PATH_MAX];
        m.path = realpath(m.loaderName.c_str(), resolved) ? resolved : m.loaderName;
    }
    return modules;
}

struct AddressQuery {
    std::uintptr_t address;
    const void* module = nullptr;
};

int FindModuleOfAddress(dl_phdr_info* info, std::size_t, void* data) {
    auto* query = static_cast<AddressQuery*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& p = info->dlpi_phdr[i];
        if (p.p_type != PT_LOAD) continue;
        const std::uintptr_t start = info->dlpi_addr + p.p_vaddr;
        if (query->address >= start && query->address - start < p.p_memsz) {
            query->module = reinterpret_cast<const void*>(info->dlpi_addr + LowestLoadAddress(info));
            return 1;
        }
    }
    return 0;
}

int FirstModule(dl_phdr_info* info, std::size_t, void* data) {
    const std::uintptr_t lowest = LowestLoadAddress(info);
    *static_cast<const void**>(data) = lowest == UINTPTR_MAX ? nullptr : reinterpret_cast<const void*>(info->dlpi_addr + lowest);
    return 1;
}

TTelvanModuleInfo* CreateRecord(TTelvanModulesList& list, const void* module, const std::string& fileName, bool full,
                                bool reduced) {
    auto info = std::make_unique<TTelvanModuleInfo>();
    info->Handle = module;
    info->FileName = fileName;
    info->FileTime = FileModifiedTime(fileName);
    const FileVersionTexts texts = GetFileVersionTexts(fileName);
    info->Description = texts.description;
    info->Version = texts.version;
    info->FileSize = FileSizeOf(fileName);
    info->Exports = std::make_unique<TTelvanFunctionsList>();
    if (full && !reduced) {
        info->ExportsPending = module != MainModuleHandle();
        info->Kind = GetModuleKind(module);
    }
    // Without a library data block the module counts as the library's own version.
    info->DataVersion = kLibraryVersion;
    info->DataBuildTime = 0;
    // A refresh makes cheap records that GetModuleInfo makes anew later: the
    // block is read only when the reduced state is the process's own.
    if (const ModuleDataSteps steps = gModuleDataSteps.load())
        steps(*info, full && (!reduced || ReducedModuleInfo()));
    return list.Add(std::move(info));
}

TTelvanModuleInfo* CreateRecordOfHandle(TTelvanModulesList& list, const void* module, bool reduced) {
    const std::string name = GetModuleFullName(module);
    if (name.empty()) return nullptr;
    return CreateRecord(list, module, name, true, reduced);
}

}  // namespace

TTelvanModuleInfo::TTelvanModuleInfo() = default;
TTelvanModuleInfo::~TTelvanModuleInfo() = default;

void SetModuleDataSteps(ModuleDataSteps steps) { gModuleDataSteps.store(steps); }

bool ReducedModuleInfo() { return gReducedModuleInfo.load(); }
void SetReducedModuleInfo(bool raised) { gReducedModuleInfo.store(raised); }

TTelvanModulesList* ModulesList() { return gModulesList.get(); }

void CreateModulesList() {
    if (gModulesList) return;
    gModulesList = std::make_unique<TTelvanModulesList>();
    CreateModuleInfoOfHandle(*gModulesList, MainModuleHandle());
}

void FreeModulesList() { gModulesList.reset(); }

const void* ModuleOfAddress(const void* address) {
    AddressQuery query{reinterpret_cast<std::uintptr_t>(address)};
    if (query.address == 0) return nullptr;
    dl_iterate_phdr(&FindModuleOfAddress, &query);
    return query.module;
}

std::vector<const void*> LoadedModuleHandles() {
    // The handles only: resolving each module's path costs a start some readlink calls per module.
    std::vector<const void*> handles;
    for (const LoadedModule& m : ListedModules()) handles.push_back(m.base);
    return handles;
}

const void* MainModuleHandle() {
    const void* main = nullptr;
    dl_iterate_phdr(&FirstModule, &main);
    return main;
}

bool ForwardingModule() { return gForwardingModule.load(); }
void SetForwardingModule(bool forwarding) { gForwardingModule.store(forwarding); }

void* MainProgramExport(const char* name) {
    void* program = dlopen(nullptr, RTLD_NOW);
    if (program == nullptr) return nullptr;
    void* symbol = dlsym(program, name);
    dlclose(program);
    // The program's handle also searches the libraries loaded with it, this
    // copy's own module among them: only the program's definition counts.
    if (symbol == nullptr || ModuleOfAddress(symbol) != MainModuleHandle()) return nullptr;
    return symbol;
}

TTelvanModuleInfo* CreateModuleInfo(TTelvanModulesList& list, const void* module, const std::string& fileName, bool full) {
    return CreateRecord(list, module, fileName, full, ReducedModuleInfo());
}

TTelvanModuleInfo* CreateModuleInfoOfHandle(TTelvanModulesList& list, const void* module) {
    return CreateRecordOfHandle(list, module, ReducedModuleInfo());
}

TTelvanModuleInfo* GetModuleInfo(TTelvanModulesList& list, const void* module) {
    if (!module) return nullptr;
    std::lock_guard guard(list.Mutex());
    const int index = list.IndexWhere([module](const TTelvanModuleInfo& m) { return m.Handle == module; });
    if (index >= 0) {
        TTelvanModuleInfo* found = list.GetInfo(index);
        if (found->Kind != mkNotExamined || ReducedModuleInfo()) return found;
        list.DeleteInfo(index);  // made with reduced information: made anew
    }
    return CreateModuleInfoOfHandle(list, module);
}

TTelvanModuleInfo* GetModuleInfo(const void* module) {
    TTelvanModulesList* list = ModulesList();
    return list ? GetModuleInfo(*list, module) : nullptr;
}

TTelvanModuleInfo* GetModuleInfoOfAddress(const void* address) { return GetModuleInfo(ModuleOfAddress(address)); }

bool IsModuleLibrary(const void* module) {
    try {
        const ElfImage image = ElfImage::OfLoadedModule(module);
        return image.FileType() == ET_DYN && !image.IsExecutable();
    } catch (const EElfFormatError&) {
        return LibraryModuleHandle() != MainModuleHandle();
    }
}

std::uint8_t GetModuleKind(const void* module) {
    if (!module) return mkNotExamined;
    try {
        const ElfImage image = ElfImage::OfLoadedModule(module);
        if (image.IsExecutable()) return mkExecutable;
        return image.FileType() == ET_DYN ? mkLibrary : mkNotExamined;
    } catch (const EElfFormatError&) {
        return mkNotExamined;
    }
}

void RefreshModulesList(TTelvanModulesList& list) {
    const std::vector<LoadedModule> loaded = LoadedModules();
    std::lock_guard guard(list.Mutex());
    // A record stays while its module is loaded from the same file.
    for (int i = list.Count() - 1; i >= 0; --i) {
        const TTelvanModuleInfo* info = list.GetInfo(i);
        bool present = false;
        for (const LoadedModule& m : loaded) present = present || (m.base == info->Handle && m.path == info->FileName);
        if (!present) list.DeleteInfo(i);
    }
    for (const LoadedModule& m : loaded) {
        if (list.IndexWhere([&](const TTelvanModuleInfo& info) { return info.Handle == m.base; }) >= 0) continue;
        CreateRecord(list, m.base, m.path, true, /*reduced*/ true);
    }
    list.SortBy([](const TTelvanModuleInfo& info) { return reinterpret_cast<std::uintptr_t>(info.Handle); });
}

void RefreshModulesList() {
    if (TTelvanModulesList* list = ModulesList()) RefreshModulesList(*list);
}

bool BuildExportedFunctionsList(const void* module, TTelvanFunctionsList* list) {
    if (!list || !module) return false;
    // Only the module's own entry is wanted: resolving every module's path costs a first report
    // a millisecond for each list it makes.
    const std::vector<LoadedModule> loaded = ListedModules();
    const LoadedModule* self = nullptr;
    for (const LoadedModule& m : loaded)
        if (m.base == module) self = &m;
    if (!self || (self != &loaded.front() && self->loaderName.empty())) return false;
    // An indirect function is listed where the dynamic loader resolves it, as a
    // call through the module would reach it.
    void* handle = nullptr;
    bool handleOpened = false;
    auto resolve = [&](const ElfSymbolView& f) -> void* {
        if (!handleOpened) {
            handleOpened = true;
            handle = dlopen(self == &loaded.front() ? nullptr : self->loaderName.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        }
        if (handle == nullptr) return nullptr;
        const std::string name(f.name), version(f.version);
        return version.empty() ? dlsym(handle, name.c_str()) : dlvsym(handle, name.c_str(), version.c_str());
    };
    std::vector<std::unique_ptr<TTelvanFunctionInfo>> functions;
    try {
        const ElfImage image = ElfImage::OfHeldModule(module);
        const std::uintptr_t bias = image.LoadBias();
        image.ForEachDefinedFunction([&](const ElfSymbolView& f) {
            auto info = std::make_unique<TTelvanFunctionInfo>();
            // The name as the module exports it: a stack line demangles the one it shows, which costs far
            // less than demangling the thousands a library exports when its list is made.
            info->Name = std::string(f.name);
            info->Address = bias + f.value;
            info->CodeLength = f.size;
            if (f.type == STT_GNU_IFUNC) {
                info->CodeLength = 0;
                if (void* target = resolve(f)) {
                    info->Address = reinterpret_cast<std::uintptr_t>(target);
                    // The length of the function it resolved to, when that is a symbol of its own.
                    Dl_info where{};
                    void* entry = nullptr;
                    if (dladdr1(target, &where, &entry, RTLD_DL_SYMENT) && entry &&
                        reinterpret_cast<std::uintptr_t>(where.dli_saddr) == info->Address)
                        info->CodeLength = static_cast<const ElfW(Sym)*>(entry)->st_size;
                }
            }
            functions.push_back(std::move(info));
        });
    } catch (const EElfFormatError&) {
        if (handle) dlclose(handle);
        return false;
    }

    std::lock_guard guard(list->Mutex());
    const int added = static_cast<int>(functions.size());
    for (auto& f : functions) list->Add(std::move(f));
    if (handle) dlclose(handle);
    list->SortBy([](const TTelvanFunctionInfo& f) { return f.Address; });
    return added > 0;
}

TTelvanFunctionsList& ExportedFunctions(TTelvanModuleInfo& info) {
    std::call_once(info.ExportsListed, [&] {
        if (!info.Exports) info.Exports = std::make_unique<TTelvanFunctionsList>();
        if (info.ExportsPending) BuildExportedFunctionsList(info.Handle, info.Exports.get());
        info.ExportsPending = false;
    });
    return *info.Exports;
}

bool FindExportedFunction(std::uintptr_t address, TTelvanModuleInfo& info, int& index) {
    index = 0;
    if (!info.Exports) return false;
    TTelvanFunctionsList& list = ExportedFunctions(info);
    std::lock_guard guard(list.Mutex());
    int low = 0, high = list.Count() - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const TTelvanFunctionInfo* f = list.GetInfo(middle);
        if (f->Address > address) {
            high = middle - 1;
        } else if (address - f->Address < std::max<std::uint64_t>(f->CodeLength, 1)) {
            index = middle;
            return true;
        } else {
            low = middle + 1;
        }
    }
    index = low;
    return false;
}

}  // namespace tracing
