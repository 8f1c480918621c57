// Stopping another thread of the process to read its registers: the thread is
// sent a real-time signal; its handler copies the interrupted context and
// waits until it is let go. A thread that does not answer within the time-out
// (the signal blocked, an uninterruptible sleep) is given up: when the signal
// reaches it later, its handler returns at once.
#pragma once

#include <sys/types.h>
#include <sys/ucontext.h>

#include <chrono>
#include <cstdint>

namespace tracing {

inline constexpr int kMaxUnwoundFrames = 256;

// The registers of a stopped thread.
struct TThreadContext {
    gregset_t gregs{};
    struct _libc_fpstate fpregs{};
    bool hasFpRegs = false;
    // Asked for by SuspendThread's walk: the thread's frames as the unwinder follows them from its signal
    // handler, innermost first (the stopped instruction, then return addresses); none when not asked for or
    // when the stopped code has no unwind data.
    const void* frames[kMaxUnwoundFrames]{};
    int frameCount = 0;

    std::uintptr_t InstructionPointer() const { return static_cast<std::uintptr_t>(gregs[REG_RIP]); }
    std::uintptr_t StackPointer() const { return static_cast<std::uintptr_t>(gregs[REG_RSP]); }
    std::uintptr_t FramePointer() const { return static_cast<std::uintptr_t>(gregs[REG_RBP]); }
};

// The signal the suspension uses.
int SuspendSignal();
// Installs the signal's handler (once; later calls do nothing). False when it
// could not be installed.
bool InstallSuspendHandler();

// A walk of a thread's frames from the context its signal handler received (WalkFromSignalContext of
// tracing/stacks/context_walk.h); the number of frames stored.
using TContextFrameWalk = int (*)(const void* ucontext, const void** frames, int capacity);

// Stops the thread of this process and copies its context. False for the
// calling thread, a thread that does not exist or is already stopped, and one
// that did not answer within the time-out. With a walk the stopped thread
// also walks its own frames before it answers: the unwinder's frames, which a
// scan of the stack bytes can only guess at.
bool SuspendThread(pid_t threadId, std::chrono::milliseconds timeout, TThreadContext& context,
                   TContextFrameWalk walkFrames = nullptr);
// Lets a thread stopped by SuspendThread go on; false when it was not stopped.
bool ResumeThread(pid_t threadId);

}  // namespace tracing
