// The alternate signal stack a thread's fault report is processed on. The
// processing names lines with the debug information and can take hundreds of
// kilobytes of stack; a smaller stack the thread already has (a sanitizer
// gives every thread one of a few dozen kilobytes) would overflow in the
// middle of a report. So the thread gets a large one unless its own is large
// enough already, and gets its previous one back when this one goes.
#pragma once

#include <csignal>
#include <cstddef>

namespace tracing {

class TAlternateSignalStack {
public:
    // The room a report needs, without the guard page.
    static constexpr std::size_t kSize = 1024 * 1024;

    // Installs the stack for the calling thread when its current alternate
    // stack is missing or smaller than kSize; does nothing otherwise.
    TAlternateSignalStack();
    // Puts the previous alternate stack back (must run on the same thread,
    // not on this stack) and frees the memory.
    ~TAlternateSignalStack();
    TAlternateSignalStack(const TAlternateSignalStack&) = delete;
    TAlternateSignalStack& operator=(const TAlternateSignalStack&) = delete;

    // Whether this object installed a stack.
    bool Installed() const { return memory_ != nullptr; }

private:
    void* memory_ = nullptr;  // a guard page, then the stack
    std::size_t mapped_ = 0;
    stack_t previous_{};
};

}  // namespace tracing
