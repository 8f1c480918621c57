// Loading libdw by its run-time name and binding its functions.
#include "tracing/debuginfo/libdw_functions.h"

#include <dlfcn.h>

#include <atomic>
#include <string>

namespace tracing {

namespace {

struct LoadedLibDw {
    LibDwFunctions functions;
    bool bound = false;
    std::string failure;
};

LoadedLibDw Load() {
    LoadedLibDw loaded;
    // Never closed: the sources keep libdw's sessions, and its functions, for the process's life.
    void* library = dlopen(KV_LIBDW_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* error = dlerror();
        loaded.failure = error != nullptr ? error : KV_LIBDW_SONAME " cannot be loaded";
        return loaded;
    }
    loaded.bound = loaded.functions.Bind(library);
    if (!loaded.bound) loaded.failure = KV_LIBDW_SONAME " lacks functions the library needs";
    return loaded;
}

// Set once libdw was asked for: a report asks why it could not be loaded without loading it.
std::atomic<const LoadedLibDw*>& Published() {
    static std::atomic<const LoadedLibDw*> loaded{nullptr};
    return loaded;
}

const LoadedLibDw& Loaded() {
    static const LoadedLibDw loaded = Load();
    Published().store(&loaded, std::memory_order_release);
    return loaded;
}

}  // namespace

const LibDwFunctions* LibDw() {
    const LoadedLibDw& loaded = Loaded();
    return loaded.bound ? &loaded.functions : nullptr;
}

std::string LibDwLoadFailure() {
    const LoadedLibDw* loaded = Published().load(std::memory_order_acquire);
    return loaded != nullptr ? loaded->failure : std::string();
}

}  // namespace tracing
