// The library's active flag and its main thread, kept by the processing's
// state (processing_state.cpp) and read by the layers above without it.
#pragma once

#include <sys/types.h>

namespace tracing {

// The library is active between a successful start-up and its shut-down.
bool LibraryActive();
void SetLibraryActive(bool active);

// The main thread (the GUI thread of a GUI program): set by start-up.
pid_t MainThreadId();
void SetMainThreadId(pid_t id);

}  // namespace tracing
