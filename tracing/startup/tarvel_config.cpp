// Tarvel's configuration (see tarvel_config.h).
#include "tracing/startup/tarvel_config.h"

namespace tracing {

// Builds a configuration by restoring the defaults first and then switching on freeze detection,
// an order that keeps the defaults from undoing the switch; the named lookup applies it to new
// options.
void ApplyTarvelConfiguration(TTelvanModuleOptions& options) {
    options.BeginOptionsUpdate();
    options.SetDefaults();
    options.SetFreezeDetection(true);
    options.EndOptionsUpdate();
    options.Changed();
}

std::unique_ptr<TTelvanModuleOptions> NamedConfiguration(const std::string& name) {
    if (name != kTarvelConfigurationName) return nullptr;
    auto options = std::make_unique<TTelvanModuleOptions>();
    ApplyTarvelConfiguration(*options);
    return options;
}

}  // namespace tracing
