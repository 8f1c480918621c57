// The floor of a first report that names the frames of the system's libraries, measured in a fresh process
// of a benchmark (its switch below): the debug sources of the C library, the C++ run time and the unwinder
// opened by the tracing library (a debug file searched, mapped and read through libdw)
// and one address of each looked up; a library with no source gives its list of exported functions, as a
// report then makes it. No report. Printed in milliseconds.
#pragma once

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "tracing/debuginfo/debug_source.h"
#include "tracing/modules/module_info.h"

namespace kvbench {

inline constexpr const char* kDwarfFloorSwitch = "--fresh-process-dwarf-floor";

inline int FreshProcessDwarfFloor() {
    const auto start = std::chrono::steady_clock::now();
    std::vector<tracing::TVnDebugInfoSourcePtr> sources;
    for (const char* symbol : {"printf", "__cxa_throw", "_Unwind_RaiseException"}) {
        void* address = dlsym(RTLD_DEFAULT, symbol);
        Dl_info info{};
        if (dladdr(address, &info) == 0) return 1;
        sources.emplace_back();
        // A report that names a frame of the library looks at least one address up.
        tracing::TVnLocationInfo location;
        if (tracing::CreateDebugInfoSource(info.dli_fbase, info.dli_fname, sources.back())) {
            sources.back()->GetLocation(address, location);
        } else {
            tracing::TTelvanFunctionsList exports;
            tracing::BuildExportedFunctionsList(info.dli_fbase, &exports);
        }
    }
    std::printf("%.3f\n", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    return 0;
}

}  // namespace kvbench
