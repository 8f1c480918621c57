// The hook on the write routine (see output_hook.h).
#include "tracing/pipeline/output_hook.h"

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "tracing/hooking/hooks.h"

namespace tracing {

namespace {

using WriteProc = ssize_t (*)(int, const void*, size_t);

std::atomic<WriteProc> gRealWrite{nullptr};
std::mutex gObserverLock;
TOutputObserver gObserver;
// The observer may write (a file of its own): those writes are not observed again.
thread_local bool tObserving = false;

ssize_t WriteHook(int fd, const void* buffer, size_t count) {
    if (fd == STDOUT_FILENO && !tObserving) {
        // A write from a signal handler that interrupted this thread inside the observer's lock is not
        // observed: it never waits for the lock.
        std::unique_lock<std::mutex> lock(gObserverLock, std::try_to_lock);
        if (lock.owns_lock() && gObserver) {
            tObserving = true;
            try {
                gObserver(std::string_view(static_cast<const char*>(buffer), count));
            } catch (...) {
            }
            tObserving = false;
        }
    }
    // A write in the moment between the detour and the store of its trampoline goes to the kernel itself.
    if (const WriteProc real = gRealWrite.load()) return real(fd, buffer, count);
    return static_cast<ssize_t>(syscall(SYS_write, fd, buffer, count));
}

}  // namespace

void SetStandardOutputObserver(TOutputObserver observer) {
    std::lock_guard<std::mutex> lock(gObserverLock);
    gObserver = std::move(observer);
}

void* CLibraryWrite() {
    if (void* library = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD)) {
        void* own = dlsym(library, "write");
        dlclose(library);
        if (own != nullptr) return own;
    }
    return dlsym(RTLD_DEFAULT, "write");
}

bool InstallStandardOutputHook() {
    void* target = CLibraryWrite();
    if (target == nullptr) return false;
    try {
        void* trampoline = DetourProcedure(target, reinterpret_cast<void*>(&WriteHook), "write");
        gRealWrite.store(reinterpret_cast<WriteProc>(trampoline));
        return true;
    } catch (...) {
        return false;
    }
}

bool StartedForWebRequest() { return std::getenv("REQUEST_METHOD") != nullptr; }

}  // namespace tracing
