// The entry of the exception processing pipeline as the raise entries call it.
// Until the pipeline exists, DispatchException is a narrow stand-in (in
// dispatch_stand_in.cpp) that writes one line per report to stderr; the
// pipeline replaces that file and keeps this declaration.
#pragma once

#include <typeinfo>

namespace tracing {

class TTelvanStackList;

struct TDispatchRequest {
    const void* object = nullptr;
    const std::type_info* type = nullptr;
    const void* address = nullptr;  // raise address (the faulting instruction for a fault)
    bool language = true;           // a throw, not a hardware fault
    int mode = 0;                   // kModeNormal, or kModeThreadWrapper: keep the stack only
    bool handled = false;           // a caught exception reported at the end of its catch
    int outputSelector = 0;
    const void* module = nullptr;
    int signal = 0;                 // the fault's signal, 0 for a throw
    const void* const* stack = nullptr;  // the raise-time stack copy, innermost first
    int stackCount = 0;
    // Lines the caller prepared in place of a stack walk (the leak report's
    // lines); processed in the calling thread when processInline is set.
    const TTelvanStackList* preparedStack = nullptr;
    bool processInline = false;
};

// Processes one exception; true when the caller should run its own code.
bool DispatchException(const TDispatchRequest& request);

}  // namespace tracing
