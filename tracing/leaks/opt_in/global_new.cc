// The program-wide switch of the leak tracker: every form of the global
// operator new and delete goes through the tracker's entry points, and the
// tracker starts before any other static object of the program is built (so
// that nothing it should watch is allocated before it). Only programs that
// link the kv_tracing_leaks target get this file; it is kept out of the
// library's archive, where any program's first operator new would pull it in.
// Built with frame pointers: each entry point's frame is where the
// allocation's call stack starts.
#include <cstddef>
#include <new>

#include "tracing/leaks/leak_tracker.h"

namespace {

// The allocating routine's return address lies just above its saved frame pointer.
#define KV_RETURN_SLOT (static_cast<void* const*>(__builtin_frame_address(0)) + 1)

__attribute__((noinline)) void* Allocate(std::size_t size, const void* slot, const void* frame) {
    void* block = tracing::TrackedAllocate(size == 0 ? 1 : size, slot, frame);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

__attribute__((noinline)) void* AllocateAligned(std::size_t size, std::align_val_t alignment, const void* slot,
                                                const void* frame) {
    void* block = tracing::TrackedAllocateAligned(size == 0 ? 1 : size, static_cast<std::size_t>(alignment), slot, frame);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

struct LeakTrackerStart {
    LeakTrackerStart() { tracing::LeakTrackerStartUp(); }
};
__attribute__((init_priority(101))) LeakTrackerStart gStart;

}  // namespace

__attribute__((noinline)) void* operator new(std::size_t size) {
    return Allocate(size, KV_RETURN_SLOT, __builtin_frame_address(0));
}
__attribute__((noinline)) void* operator new[](std::size_t size) {
    return Allocate(size, KV_RETURN_SLOT, __builtin_frame_address(0));
}
__attribute__((noinline)) void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return tracing::TrackedAllocate(size == 0 ? 1 : size, KV_RETURN_SLOT, __builtin_frame_address(0));
}
__attribute__((noinline)) void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return tracing::TrackedAllocate(size == 0 ? 1 : size, KV_RETURN_SLOT, __builtin_frame_address(0));
}
__attribute__((noinline)) void* operator new(std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment, KV_RETURN_SLOT, __builtin_frame_address(0));
}
__attribute__((noinline)) void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment, KV_RETURN_SLOT, __builtin_frame_address(0));
}
__attribute__((noinline)) void* operator new(std::size_t size, std::align_val_t alignment,
                                             const std::nothrow_t&) noexcept {
    return tracing::TrackedAllocateAligned(size == 0 ? 1 : size, static_cast<std::size_t>(alignment), KV_RETURN_SLOT,
                                           __builtin_frame_address(0));
}
__attribute__((noinline)) void* operator new[](std::size_t size, std::align_val_t alignment,
                                               const std::nothrow_t&) noexcept {
    return tracing::TrackedAllocateAligned(size == 0 ? 1 : size, static_cast<std::size_t>(alignment), KV_RETURN_SLOT,
                                           __builtin_frame_address(0));
}

#define KV_CALLER __builtin_return_address(0)
__attribute__((noinline)) void operator delete(void* p) noexcept { tracing::TrackedRelease(p, KV_CALLER); }
__attribute__((noinline)) void operator delete[](void* p) noexcept { tracing::TrackedRelease(p, KV_CALLER); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { tracing::TrackedRelease(p, KV_CALLER); }
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept { tracing::TrackedRelease(p, KV_CALLER); }
__attribute__((noinline)) void operator delete(void* p, const std::nothrow_t&) noexcept {
    tracing::TrackedRelease(p, KV_CALLER);
}
__attribute__((noinline)) void operator delete[](void* p, const std::nothrow_t&) noexcept {
    tracing::TrackedRelease(p, KV_CALLER);
}
__attribute__((noinline)) void operator delete(void* p, std::align_val_t) noexcept { tracing::TrackedRelease(p, KV_CALLER); }
__attribute__((noinline)) void operator delete[](void* p, std::align_val_t) noexcept {
    tracing::TrackedRelease(p, KV_CALLER);
}
__attribute__((noinline)) void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    tracing::TrackedRelease(p, KV_CALLER);
}
__attribute__((noinline)) void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    tracing::TrackedRelease(p, KV_CALLER);
}
__attribute__((noinline)) void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    tracing::TrackedRelease(p, KV_CALLER);
}
__attribute__((noinline)) void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    tracing::TrackedRelease(p, KV_CALLER);
}
