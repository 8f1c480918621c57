// The entry of the exception processing pipeline as the raise entries, the
// hang watchdog and the leak report call it (the pipeline is in
// tracing/pipeline). Callers give what they know and leave the rest empty.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <typeinfo>

namespace tracing {

class TTelvanStackList;

// Where the caller wants the report shown (see ChooseOutputKind).
enum TOutputSelector : int {
    kSelectAutomatic = 0,        // a web program's page, else a dialog or the console
    kSelectDialogOrConsole = 1,  // a dialog in a GUI program, else the console
    kSelectWebPage = 2,
};

struct TDispatchRequest {
    const void* object = nullptr;
    const std::type_info* type = nullptr;
    const void* address = nullptr;  // raise address (the faulting instruction for a fault)
    bool language = true;           // a throw, not a hardware fault
    int mode = 0;                   // kModeNormal, or kModeThreadWrapper: keep the stack only
    bool handled = false;           // a caught exception reported at the end of its catch
    int outputSelector = kSelectAutomatic;  // a TOutputSelector
    const void* module = nullptr;
    int signal = 0;                 // the fault's signal, 0 for a throw
    const void* const* stack = nullptr;  // the raise-time stack copy, innermost first
    int stackCount = 0;
    bool addressAfterCall = false;  // the address is a return address (moved back to its call)
    // The raising thread's stack: top and the position the walk starts at (0: the thread's own).
    const void* stackTop = nullptr;
    const void* stackPointer = nullptr;
    const std::uintptr_t* context = nullptr;  // the raise's registers (gregset_t order), or nullptr
    const void* systemRecord = nullptr;       // the fault's siginfo_t, or nullptr
    // With a fault's context: the words at its stack pointer at the fault (kFaultStackWords).
    const std::uint64_t* stackWords = nullptr;
    pid_t threadId = 0;                       // the thread to report as raising (0: the caller)
    // Lines the caller prepared in place of a stack walk (the hang watchdog's,
    // the leak report's).
    const TTelvanStackList* preparedStack = nullptr;
    // Processed in the calling thread, not by a worker (the last-chance
    // handler, the leak report at the very end of the run).
    bool processInline = false;
};

// Processes one exception; true when the caller should run its own code.
bool DispatchException(const TDispatchRequest& request);

// The process-wide dispatch lock (re-entrant for its owner): exceptions are
// processed one at a time.
std::recursive_mutex& DispatchLock();

}  // namespace tracing
