// Calls onto the GUI thread from other threads (platform/docs/gui-layer.md §6). Post queues a function;
// Invoke waits until the GUI thread has run it. The GUI thread serves calls first in every PeekMessage,
// GetMessage and WaitMessage, in the self-drain pump, and in ServiceCalls.
#pragma once

#include <exception>
#include <functional>

namespace ui {

class GuiThread {
public:
    enum class Status { Done, TimedOut, NoGui, Threw };
    struct Result {
        Status status = Status::Done;
        std::exception_ptr error;  // Threw
    };

    // Any thread. False when there is no GUI thread.
    static bool Post(std::function<void()> fn);
    // Any thread. The time-out (ms, negative: none) applies to the start: a call not started in time is
    // withdrawn (TimedOut); a started one is always waited for. On the GUI thread fn runs at once.
    static Result Invoke(const std::function<void()>& fn, int timeoutMs = -1);
    // GUI thread: runs every waiting call now.
    static void ServiceCalls();
    static bool IsGuiThread();
    // The kernel's id of the GUI thread (0 when there is none), for those that name threads by it.
    static long ThreadId();
    // True when calls are waiting (any thread).
    static bool HasCalls();
};

}  // namespace ui
