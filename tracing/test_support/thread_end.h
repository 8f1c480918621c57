// Waiting for a joined thread to leave the process. pthread_join returns when
// the thread's id word is cleared, which the kernel does before it removes the
// thread from the process: for a short while after the join, the id still
// answers a signal.
#pragma once

#include <sys/types.h>

namespace tracing::test {

// Waits at most five seconds until no thread of this process has the id;
// false on the time-out.
bool WaitThreadGone(pid_t tid);

}  // namespace tracing::test
