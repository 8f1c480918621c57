// Tarvel's configuration of the library, written into its data block by the
// build: the library's default options with hang detection switched on (so a
// main window that stops answering for FreezeSeconds, 60 by default, is
// reported). Leak tracking stays off, as the defaults have it.
#pragma once

#include <memory>
#include <string>

#include "tracing/options/module_options.h"

namespace tracing {

inline constexpr const char* kTarvelConfigurationName = "tarvel";

void ApplyTarvelConfiguration(TTelvanModuleOptions& options);
// The options of a named configuration ("tarvel"); nullptr for another name.
std::unique_ptr<TTelvanModuleOptions> NamedConfiguration(const std::string& name);

}  // namespace tracing
