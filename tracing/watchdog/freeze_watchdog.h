// The hang watchdog: a thread that keeps asking the GUI thread for a
// heartbeat (a no-op posted to its event loop, answered within 50 ms) and,
// when it has not answered for the options' FreezeSeconds, reports an
// EFrozenApplication with the GUI thread's stack as it was at that moment.
// Silence is measured on a monotonic clock, so a heartbeat that fails at once
// never shortens the time. A hang is reported once: the watchdog reports again
// only after the GUI thread has answered in between. While the GUI thread waits
// inside the exception processing (a report of its own or another thread's),
// it counts as answering: that wait is the library's, not a hang.
#pragma once

#include <chrono>

namespace tracing {

// Starts the watchdog when the current options want it and none runs; never in a
// forwarding copy of the library (the program's copy watches).
void StartFreezeWatchdog();
// Stops the watchdog and waits for its thread.
void StopFreezeWatchdog();
bool FreezeWatchdogRunning();

// The watchdog's timing (tests shorten the pause after an answer).
struct TWatchdogTiming {
    std::chrono::milliseconds heartbeatTimeout{50};
    std::chrono::milliseconds pauseAfterAnswer{300};
    std::chrono::milliseconds windowSearchPause{50};
};
void SetWatchdogTiming(const TWatchdogTiming& timing);

}  // namespace tracing
