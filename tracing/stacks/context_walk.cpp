// Walks from a saved context (see context_walk.h), on the unwinder of the C++
// run time: it knows the kernel's signal restorer, so a walk started inside a
// handler continues into the interrupted frame with its instruction pointer
// marked as "before the instruction" (not a return address).
#include "tracing/stacks/context_walk.h"

#include <dlfcn.h>
#include <sys/ucontext.h>
#include <unwind.h>

#include <cstring>
#include <initializer_list>

namespace tracing {

namespace {

struct TContextWalk {
    std::uintptr_t interrupted = 0;  // the context's instruction pointer
    bool inRuntime = false;  // the walk has reached the run time's frames
    bool started = false;
    const void** frames = nullptr;
    int capacity = 0;
    int count = 0;
};

_Unwind_Reason_Code VisitFromContext(_Unwind_Context* context, void* argument) {
    auto& walk = *static_cast<TContextWalk*>(argument);
    int beforeInsn = 0;
    const std::uintptr_t ip = _Unwind_GetIPInfo(context, &beforeInsn);
    if (ip == 0) return _URC_END_OF_STACK;
    // The interrupted frame is the one after the signal frame: its address is
    // the context's own, flagged as not being a return address.
    if (!walk.started) {
        if (beforeInsn == 0 || ip != walk.interrupted) return _URC_NO_REASON;
        walk.started = true;
    }
    if (walk.count >= walk.capacity) return _URC_END_OF_STACK;
    walk.frames[walk.count++] = reinterpret_cast<const void*>(ip);
    return _URC_NO_REASON;
}

_Unwind_Reason_Code VisitCallers(_Unwind_Context* context, void* argument) {
    auto& walk = *static_cast<TContextWalk*>(argument);
    int beforeInsn = 0;
    const std::uintptr_t ip = _Unwind_GetIPInfo(context, &beforeInsn);
    if (ip == 0) return _URC_END_OF_STACK;
    if (!walk.started) {
        const bool runtime = IsRuntimeLibraryAddress(reinterpret_cast<const void*>(ip - (beforeInsn ? 0 : 1)));
        if (!walk.inRuntime) {
            walk.inRuntime = runtime;
            return _URC_NO_REASON;
        }
        if (runtime) return _URC_NO_REASON;
        walk.started = true;
    }
    if (walk.count >= walk.capacity) return _URC_END_OF_STACK;
    walk.frames[walk.count++] = reinterpret_cast<const void*>(ip);
    return _URC_NO_REASON;
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

int WalkFromSignalContext(const void* ucontext, const void** frames, int capacity) {
    if (ucontext == nullptr || frames == nullptr || capacity <= 0) return 0;
    TContextWalk walk;
    walk.interrupted =
        static_cast<std::uintptr_t>(static_cast<const ucontext_t*>(ucontext)->uc_mcontext.gregs[REG_RIP]);
    walk.frames = frames;
    walk.capacity = capacity;
    _Unwind_Backtrace(VisitFromContext, &walk);
    return walk.count;
}

int WalkRuntimeCallers(const void** frames, int capacity) {
    if (frames == nullptr || capacity <= 0) return 0;
    TContextWalk walk;
    walk.frames = frames;
    walk.capacity = capacity;
    _Unwind_Backtrace(VisitCallers, &walk);
    return walk.count;
}

bool IsRuntimeLibraryAddress(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return false;
    const char* slash = std::strrchr(info.dli_fname, '/');
    const char* name = slash != nullptr ? slash + 1 : info.dli_fname;
    for (const char* runtime : {"libc.so", "libc-", "libpthread.so", "ld-linux", "libstdc++.so", "libgcc_s.so", "libm.so"})
        if (StartsWith(name, runtime)) return true;
    return false;
}

int FirstProgramFrame(const void* const* frames, int count) {
    for (int i = 0; i < count; ++i) {
        // A return address names the call before it.
        const auto* inside = static_cast<const char*>(frames[i]) - (i > 0 ? 1 : 0);
        if (!IsRuntimeLibraryAddress(inside)) return i;
    }
    return 0;
}

}  // namespace tracing
