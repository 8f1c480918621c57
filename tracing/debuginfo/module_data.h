// The library data steps of the module records: a new record of the module
// list (tracing/modules) gets its data block read here, or, without a block,
// an alternative debug-information source. This folder sits above the module
// list and installs the steps into it, so the list never includes this folder.
#pragma once

#include "tracing/modules/module_info.h"

namespace tracing {

// Reads the record's library data (see ModuleDataSteps): the options, and with
// full the block of info.FileName (reduced: without debug data and password
// tries) or, without one and not reduced, the module's DWARF source. Without
// full or without a block the record keeps the library's own data version.
void LoadModuleData(TTelvanModuleInfo& info, bool full);

// Makes the module list run LoadModuleData for every new record. The library's
// start-up calls it before it creates the list; it may be called again.
void InstallLibraryDataSteps();

}  // namespace tracing
