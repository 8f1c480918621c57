// The record every event of the library receives and that crosses modules
// by address: the exception being processed and what the report is made of.
#pragma once

#include <cstdint>
#include <typeinfo>

#include "tracing/modules/module_info.h"
#include "tracing/options/module_options.h"
#include "tracing/stacks/stack_list.h"

namespace tracing {

// Handed to every event and, across modules, by address. Pointers are 64-bit
// (the fields keep their order; the type of the object follows at the end,
// since a C++ object alone does not name its class).
struct TTelvanExceptionRecord {
    const void* ExceptionObject = nullptr;
    const void* ExceptionAddress = nullptr;
    std::uint64_t ExceptionThreadId = 0;
    const void* SystemRecord = nullptr;  // the fault's siginfo, or nullptr
    const void* Context = nullptr;       // the raise's registers (gregset_t), or nullptr
    const char* BugReport = nullptr;     // the report text (NUL-terminated), or nullptr
    TTelvanModulesList* ModulesList = nullptr;
    TTelvanStackList* CallStack = nullptr;
    TTelvanModuleOptions* ModuleOptions = nullptr;
    const std::type_info* ExceptionType = nullptr;
    // With Context from a fault: the words at its stack pointer at the fault
    // (the stack may have been reused since), kFaultStackWords of them.
    const std::uint64_t* StackWords = nullptr;
};

}  // namespace tracing
