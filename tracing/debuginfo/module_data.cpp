// The library data steps of the module records.
#include "tracing/debuginfo/module_data.h"

#include "tracing/debuginfo/data_block.h"
#include "tracing/debuginfo/debug_source.h"
#include "tracing/options/module_options.h"

namespace tracing {

void LoadModuleData(TTelvanModuleInfo& info, bool full) {
    // The record names its module: resolving the file name among the loaded modules (a real path of each,
    // for every record of a report) would find the same one.
    info.Options = std::make_unique<TTelvanModuleOptionsEx>(info.FileName, info.Handle);
    if (full && LoadLibraryData(info)) return;
    info.DataVersion = kLibraryVersion;
    info.DataBuildTime = 0;
    info.DebugData.reset();
    if (full && !ReducedModuleInfo()) CreateDebugInfoSource(info.Handle, info.FileName, info.AltDebugSource);
}

void InstallLibraryDataSteps() { SetModuleDataSteps(&LoadModuleData); }

}  // namespace tracing
