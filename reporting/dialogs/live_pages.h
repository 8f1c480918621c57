// The detailed dialog's list rows made from the tracing library's live data: the call-stack lines of the
// exception being processed (with their threads' captions from the thread registry), the module list and
// the process list, each read under its lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reporting/dialogs/detailed_dialog.h"
#include "tracing/modules/module_info.h"
#include "tracing/modules/processes.h"
#include "tracing/options/module_options.h"
#include "tracing/stacks/stack_list.h"
#include "tracing/threads/thread_registry.h"

namespace reporting::dialogs {

// The Call Stack page's rows: a group row (the thread's caption) before each thread's block, an empty row
// before each further thread of its own, and a row per line at a visible level. threads may be null (no
// thread facts: priority "??").
std::vector<TDetailedListRow> CallStackRows(const tracing::TTelvanModuleOptions& options,
                                            const tracing::TTelvanStackList& stack,
                                            tracing::TTelvanThreadsList* threads);
// The caption of a thread's group row (marked: as the report text marks the exception's thread). A
// thread whose priority is not known yet gets it read now and stored back in the list.
std::string CallStackThreadCaption(const tracing::TTelvanModuleOptions& options,
                                   const tracing::TTelvanStackEntry& entry, bool marked,
                                   tracing::TTelvanThreadsList* threads);
std::vector<TDetailedListRow> ModuleRows(tracing::TTelvanModulesList& modules);
std::vector<TDetailedListRow> ProcessRows(tracing::TTelvanProcessesList& processes);

// Cell texts: the version cut to its first two parts and "x" when it has at least two dots ("1.2.x");
// bytes as rounded kilobytes with " Kb", empty for 0.
std::string ShortVersionText(const std::string& version);
std::string KilobytesText(std::uint64_t bytes);

}  // namespace reporting::dialogs
