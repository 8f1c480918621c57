/*
 * Polls a thread id about every millisecond until it is gone or a steady-clock deadline passes.
 */
#include "tracing/test_support/thread_end.h"

#include <chrono>
#include <thread>

#include "tracing/util/process_helpers.h"

namespace tracing::test {

bool WaitThreadGone(pid_t tid) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (tracing::IsThreadAlive(tid)) {
        // Reached only while the thread is alive, so one found gone late still gives true.
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace tracing::test
