// The processing state, the active flag and the handed-over callback slot
// (see processing_state.h).
#include "tracing/pipeline/processing_state.h"

#include <unistd.h>

#include <atomic>

namespace tracing {

namespace {
std::atomic<bool> gActive{false};
std::atomic<pid_t> gMainThreadId{0};
}  // namespace

TProcessingState& ProcessingState() {
    static TProcessingState state;
    return state;
}

bool LibraryActive() { return gActive.load(); }
void SetLibraryActive(bool active) { gActive.store(active); }

pid_t MainThreadId() {
    // Zero means no id was set; the process id then serves, as on Linux the initial thread's id
    // equals it.
    const pid_t id = gMainThreadId.load();
    return id != 0 ? id : getpid();
}
void SetMainThreadId(pid_t id) { gMainThreadId.store(id); }

void RunHandedOverCallback() {
    TProcessingState& s = ProcessingState();
    const std::function<void()>* callback = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.slotLock);
        callback = s.handedOver;
    }
    if (callback == nullptr) return;
    // slotLock is released by now, so the callback can take it without deadlocking.
    try {
        (*callback)();
    } catch (...) {
    }
    std::lock_guard<std::mutex> lock(s.slotLock);
    // Cleared only after the call returned or threw, so the slot's return to null means finished,
    // not merely picked up; the function must stay alive until then.
    s.handedOver = nullptr;
    s.slotChanged.notify_all();
}

}  // namespace tracing
