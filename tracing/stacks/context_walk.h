// Stack walks that start from a saved machine context rather than from the
// caller: the context a signal handler receives (the interrupted
// instruction and its registers), or the caller of a run-time routine that
// ended up in the library. The frames of the handler itself, of the signal
// trampoline and of the alternate signal stack never appear in the result.
#pragma once

#include <cstdint>

namespace tracing {

// The frames of the interrupted code, innermost first: frames[0] is the
// instruction the signal interrupted (the faulting one for a hardware
// fault), the rest are return addresses up to the outermost frame. Must be
// called inside the handler of that signal, on whatever stack it runs; the
// unwinder passes through the kernel's signal frame. The number stored; 0
// when the interrupted frame was not found (no unwind data on the way).
int WalkFromSignalContext(const void* ucontext, const void** frames, int capacity);

// The calling thread's return addresses, innermost first, from the caller of
// the run time on: the caller's own frames (the library's handler) and then
// the run time's frames that called it are left out. For a handler the run
// time calls (a terminate handler) the first frame is the return address of
// the program's call into the run time.
int WalkRuntimeCallers(const void** frames, int capacity);

// True for an address inside the C or C++ run time (the C library, the
// dynamic loader, the C++ standard library and its unwinder): code the
// program calls, not code of the program.
bool IsRuntimeLibraryAddress(const void* address);

// The index of the first frame that is not in the run time, or 0 when all
// are (then the innermost one stays first).
int FirstProgramFrame(const void* const* frames, int count);

}  // namespace tracing
