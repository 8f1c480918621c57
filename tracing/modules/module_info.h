// The modules loaded in the process: one record per module (its file, version
// texts, kind, exported functions and its library data: options, build time,
// debug data or an alternative debug source) in the process-wide module list,
// and the lookups the report, the stack walk and the debug lookup make on it.
//
// The library data steps of a new record (reading the data block, finding a
// debug source) live in tracing/debuginfo, which sits above this folder and
// installs them here (SetModuleDataSteps): this folder never includes it.
//
// A module is named by its handle: the address of its ELF header (load bias plus
// the lowest PT_LOAD address), as the dynamic loader's list gives it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tracing/modules/record_list.h"
#include "tracing/util/process_helpers.h"  // kLibraryVersion

namespace tracing {

struct TTelvanFunctionInfo {
    std::string Name;           // as exported (a C++ name mangled)
    std::uintptr_t Address = 0;
    std::uint64_t CodeLength = 0;  // the symbol's size; 0 when the module does not give it
};
// Sorted by address; owned by its module's record.
using TTelvanFunctionsList = TTelvanRecordList<TTelvanFunctionInfo>;

enum TModuleKind : std::uint8_t { mkNotExamined = 0, mkExecutable = 1, mkPackage = 2, mkLibrary = 3 };

class TTelvanModuleOptionsEx;
class TVnDebugInfoSource;
class TDebugDataIndex;
// Deletes a debug source. Defined with the sources in tracing/debuginfo, so that
// a record can own one while this folder knows only its name.
struct TVnDebugInfoSourceDeleter {
    TVnDebugInfoSourceDeleter() = default;
    template <class Source>
    TVnDebugInfoSourceDeleter(const std::default_delete<Source>&) {}  // from std::make_unique of a source
    void operator()(TVnDebugInfoSource* source) const;
};
using TVnDebugInfoSourcePtr = std::unique_ptr<TVnDebugInfoSource, TVnDebugInfoSourceDeleter>;

struct TTelvanModuleInfo {
    TTelvanModuleInfo();
    ~TTelvanModuleInfo();
    TTelvanModuleInfo(const TTelvanModuleInfo&) = delete;
    TTelvanModuleInfo& operator=(const TTelvanModuleInfo&) = delete;

    const void* Handle = nullptr;  // where the module's ELF header is mapped
    std::string FileName;
    std::string Description;
    std::string Version;
    std::uint64_t FileSize = 0;
    // Listed at the first look through ExportedFunctions, not with the record: most frames are named from
    // debug information, and a large library's list costs milliseconds of a first report.
    std::unique_ptr<TTelvanFunctionsList> Exports;
    bool ExportsPending = false;
    std::once_flag ExportsListed;
    std::uint8_t Kind = mkNotExamined;
    std::uint16_t DataVersion = kLibraryVersion;  // of the library data block; the library's own without one
    double DataBuildTime = 0;
    std::unique_ptr<TTelvanModuleOptionsEx> Options;  // from the block; none without data steps
    // The debug data of the block; none without a block (or while reduced).
    std::optional<std::vector<std::uint8_t>> DebugData;
    // In place of DebugData for a block whose file carries the lookup index (tracing/debuginfo/debug_index.h):
    // the debug data is read from the mapped file, one piece per lookup, and never inflated whole.
    std::shared_ptr<const TDebugDataIndex> DebugIndex;
    TVnDebugInfoSourcePtr AltDebugSource;  // without a block: the module's DWARF, when found
    double FileTime = 0;  // last write, local time, days since 30 December 1899
    std::string DebugPassword;
    std::uint8_t DebugUnlocked = 1;
};
// Sorted by handle after each refresh.
using TTelvanModulesList = TTelvanRecordList<TTelvanModuleInfo>;

// While raised, new records are cheap: no exports, no kind (process-wide).
bool ReducedModuleInfo();
void SetReducedModuleInfo(bool raised);

// The library data steps of a new record. With full, the module's data block
// is read into the record (reduced: without debug data and password tries), or,
// without a block, an alternative debug source is sought; without full the
// record keeps the library's own data version. Installed by tracing/debuginfo
// (InstallLibraryDataSteps); nullptr (the default) leaves every record so.
using ModuleDataSteps = void (*)(TTelvanModuleInfo& info, bool full);
void SetModuleDataSteps(ModuleDataSteps steps);

// The process-wide module list: created at start-up with the main module's
// record, freed at shut-down; nullptr outside that time.
TTelvanModulesList* ModulesList();
void CreateModulesList();
void FreeModulesList();

// The module whose loaded segments hold the address; nullptr when none.
const void* ModuleOfAddress(const void* address);
// The program's own module (the first in the dynamic loader's list).
const void* MainModuleHandle();

// Set by the start-up of a copy of the library that lives in a shared library
// while the program carries a usable library data block of its own: the
// program's copy is the one that reports, and this copy hands its thread
// events to it through the program's exports.
bool ForwardingModule();
void SetForwardingModule(bool forwarding);
// The program's own export of that name (its definition in the program, not
// one of a library's), nullptr when the program does not export it. Looked up
// anew on every call.
void* MainProgramExport(const char* name);
// The handles of every loaded module, the program's first.
std::vector<const void*> LoadedModuleHandles();

// Creates and adds to the list the record of a module. With full (and reduced
// information not raised) the exports of a module other than the main one and
// the kind are filled; otherwise the kind stays 0. The data steps run with full.
TTelvanModuleInfo* CreateModuleInfo(TTelvanModulesList& list, const void* module, const std::string& fileName, bool full);
// The same, full, with the module's own file name; nullptr when it has none.
TTelvanModuleInfo* CreateModuleInfoOfHandle(TTelvanModulesList& list, const void* module);

// The module's record: a record made with reduced information is made anew with
// full information once reduced information is lowered. nullptr for no module,
// no list or a module without a file name.
TTelvanModuleInfo* GetModuleInfo(TTelvanModulesList& list, const void* module);
TTelvanModuleInfo* GetModuleInfo(const void* module);  // of the process-wide list
TTelvanModuleInfo* GetModuleInfoOfAddress(const void* address);

// True for a shared library (ET_DYN and not a position-independent executable).
// When the headers cannot be read: whether the library itself lives in a shared library.
bool IsModuleLibrary(const void* module);
// mkExecutable (ET_EXEC, or ET_DYN marked DF_1_PIE), mkLibrary (other ET_DYN),
// mkNotExamined when the headers cannot be read. A run-time package never occurs.
std::uint8_t GetModuleKind(const void* module);

// Drops the records of modules no longer loaded (or whose address now holds
// another file), adds a reduced record for every loaded module not listed, and
// sorts by handle.
void RefreshModulesList(TTelvanModulesList& list);
void RefreshModulesList();  // the process-wide list

// Fills the list with the module's exported functions (named as exported,
// sorted by address; an indirect function at the address the dynamic loader
// resolves it to). False when nothing was added or the module's tables cannot
// be read.
bool BuildExportedFunctionsList(const void* module, TTelvanFunctionsList* list);
// Binary search of the module's exports for the function whose code holds the
// address. The index where the search ended (the match when found).
bool FindExportedFunction(std::uintptr_t address, TTelvanModuleInfo& info, int& index);
// The record's export list, filled at the first call for a record made full (thread-safe).
TTelvanFunctionsList& ExportedFunctions(TTelvanModuleInfo& info);

}  // namespace tracing
