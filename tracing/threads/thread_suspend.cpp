// Signal-based thread suspension. Requests live in a fixed table of slots
// (plain data, so the signal handler may touch them); each slot goes
//   Free -> Claimed -> Requested -> Capturing -> Suspended -> Released -> Free
// or, on a time-out, Requested -> Cancelled -> Free (by the handler, when the
// signal arrives after all). Only compare-and-swap moves a slot out of
// Requested, so the requester and a late handler never both win it.
#include "tracing/threads/thread_suspend.h"

#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "tracing/util/process_helpers.h"

namespace tracing {

namespace {

enum SlotState : int { kFree, kClaimed, kRequested, kCapturing, kSuspended, kReleased, kCancelled };

struct Slot {
    std::atomic<int> state{kFree};
    std::atomic<pid_t> threadId{0};
    std::atomic<TContextFrameWalk> walkFrames{nullptr};
    sem_t answered;  // posted by the handler once the context is copied
    sem_t released;  // posted by ResumeThread
    TThreadContext context;
};

constexpr int kSlots = 64;
Slot slots[kSlots];
std::once_flag installOnce;
bool installed = false;

pid_t CurrentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

void SuspendHandler(int, siginfo_t*, void* raw) {
    const int savedErrno = errno;
    const pid_t self = CurrentThreadId();
    const auto* context = static_cast<const ucontext_t*>(raw);
    for (Slot& slot : slots) {
        if (slot.threadId.load() != self) continue;
        int expected = kCancelled;
        if (slot.state.compare_exchange_strong(expected, kFree)) continue;  // a request given up before we came
        expected = kRequested;
        if (!slot.state.compare_exchange_strong(expected, kCapturing)) continue;
        std::memcpy(slot.context.gregs, context->uc_mcontext.gregs, sizeof slot.context.gregs);
        slot.context.hasFpRegs = context->uc_mcontext.fpregs != nullptr;
        if (slot.context.hasFpRegs) std::memcpy(&slot.context.fpregs, context->uc_mcontext.fpregs, sizeof slot.context.fpregs);
        const TContextFrameWalk walk = slot.walkFrames.load();
        slot.context.frameCount = walk != nullptr ? walk(raw, slot.context.frames, kMaxUnwoundFrames) : 0;
        slot.state.store(kSuspended);
        sem_post(&slot.answered);
        while (slot.state.load() != kReleased) sem_wait(&slot.released);
        slot.threadId.store(0);
        slot.state.store(kFree);
        break;
    }
    errno = savedErrno;
}

bool Busy(pid_t threadId) {
    for (Slot& slot : slots) {
        if (slot.threadId.load() != threadId) continue;
        const int state = slot.state.load();
        if (state == kRequested || state == kCapturing || state == kSuspended) return true;
    }
    return false;
}

Slot* Claim(pid_t threadId) {
    for (Slot& slot : slots) {
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kClaimed)) {
            // A request given up on a thread that has ended since is free again.
            expected = kCancelled;
            const pid_t owner = slot.threadId.load();
            if (IsThreadAlive(owner) || !slot.state.compare_exchange_strong(expected, kClaimed)) continue;
        }
        slot.threadId.store(threadId);
        // Nothing may be left over from an earlier request.
        while (sem_trywait(&slot.answered) == 0) {
        }
        while (sem_trywait(&slot.released) == 0) {
        }
        return &slot;
    }
    return nullptr;
}

}  // namespace

int SuspendSignal() { return SIGRTMIN + 6; }

bool InstallSuspendHandler() {
    std::call_once(installOnce, [] {
        for (Slot& slot : slots) {
            sem_init(&slot.answered, 0, 0);
            sem_init(&slot.released, 0, 0);
        }
        struct sigaction action {};
        action.sa_sigaction = &SuspendHandler;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
        sigemptyset(&action.sa_mask);
        installed = sigaction(SuspendSignal(), &action, nullptr) == 0;
    });
    return installed;
}

bool SuspendThread(pid_t threadId, std::chrono::milliseconds timeout, TThreadContext& context,
                   TContextFrameWalk walkFrames) {
    if (threadId <= 0 || threadId == CurrentThreadId() || !InstallSuspendHandler()) return false;
    if (Busy(threadId)) return false;
    Slot* slot = Claim(threadId);
    if (!slot) return false;
    slot->walkFrames.store(walkFrames);
    slot->state.store(kRequested);
    if (syscall(SYS_tgkill, getpid(), threadId, SuspendSignal()) != 0) {
        slot->threadId.store(0);
        slot->state.store(kFree);
        return false;
    }
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const auto ms = timeout.count() < 0 ? 0 : timeout.count();
    deadline.tv_sec += static_cast<time_t>(ms / 1000);
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    for (;;) {
        if (sem_clockwait(&slot->answered, CLOCK_MONOTONIC, &deadline) == 0) break;
        if (errno == EINTR) continue;
        int expected = kRequested;
        if (slot->state.compare_exchange_strong(expected, kCancelled)) return false;
        // The handler took the request just now: its answer follows at once.
        while (sem_wait(&slot->answered) != 0) {
        }
        break;
    }
    context = slot->context;
    return true;
}

bool ResumeThread(pid_t threadId) {
    for (Slot& slot : slots) {
        if (slot.threadId.load() != threadId) continue;
        int expected = kSuspended;
        if (!slot.state.compare_exchange_strong(expected, kReleased)) continue;
        sem_post(&slot.released);
        return true;
    }
    return false;
}

}  // namespace tracing
