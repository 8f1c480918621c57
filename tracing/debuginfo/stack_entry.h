// One call-stack line as the debug-information lookup fills it. The stack
// walk (tracing/stacks, being built) owns the full line record; this is the
// part the lookup fills, kept here until the walk's record replaces it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace tracing {

struct TTelvanModuleInfo;

struct TTelvanStackEntry {
    // 0 address only, 1 module, 2 procedure, 3 unit and procedure, 4 line.
    std::uint8_t Level = 0;
    TTelvanModuleInfo* Module = nullptr;
    pid_t ThreadId = 0;
    bool LiveStack = false;
    bool IsExceptionEntry = false;
    bool IsLeakRow = false;
    std::uintptr_t Address = 0;
    std::string UnitName;
    std::string ClassName;
    std::string ProcName;
    std::int32_t Line = 0;
    std::int32_t LineOffset = 0;
};

}  // namespace tracing
