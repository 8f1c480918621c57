// Probe of the library's fatal paths: runs the situation named on the command
// line with the library started from the program's data block. Reports go to
// stdout (a console program). Each place a row expects as the report's first
// line carries a "row: NAME" comment, which the test finds by reading this
// file.
#undef NDEBUG
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "tracing/debuginfo/debug_source.h"
#include "tracing/modules/module_info.h"
#include "tracing/pipeline/events.h"
#include "tracing/pipeline/record.h"
#include "tracing/startup/library.h"

extern "C" void FatalProbeLibraryThrow(int n);

// The rows do on purpose what these warn of.
#pragma GCC diagnostic ignored "-Wterminate"
#pragma GCC diagnostic ignored "-Wcatch-value"

namespace {

void Say(const std::string& text) {
    std::printf("probe: %s\n", text.c_str());
    std::fflush(stdout);
}

struct EProbe : std::runtime_error {
    using std::runtime_error::runtime_error;
};

volatile int gZero = 0;
int* volatile gNull = nullptr;

__attribute__((noinline)) void Thrower(int n) {
    if (n > 0) throw EProbe("probe exception");  // row: terminate_in_catch
}

__attribute__((noinline)) void NoexceptThrower(int n) noexcept {
    if (n > 0) throw EProbe("escapes a noexcept function");  // row: noexcept_escape
}

struct Bomb {
    ~Bomb() noexcept(false) {
        if (gZero == 0) throw EProbe("thrown by a destructor during unwinding");  // row: destructor_unwinding
    }
};

__attribute__((noinline)) void ThreadBody(int n) {
    if (n > 0) throw EProbe("escapes a thread's body");  // row: thread_body
}

__attribute__((noinline)) void NullWrite() {
    *gNull = 1;  // row: null_write
}

__attribute__((noinline)) int DivideByZero(int n) {
    return n / gZero;  // row: division_by_zero
}

__attribute__((noinline)) void Aborter() {
    std::abort();  // row: abort
}

__attribute__((noinline)) void Asserter(int n) {
    assert(n == 0);  // row: assert
}

__attribute__((noinline)) void Raiser() {
    raise(SIGSEGV);  // row: raise_segv
}

// Waits for a signal from another process: a child reads the ready byte,
// waits until this thread sleeps, and sends SIGSEGV.
__attribute__((noinline)) void WaitForKill() {
    int ready[2];
    if (pipe(ready) != 0) return;
    const pid_t parent = getpid();
    if (fork() == 0) {
        char byte = 0;
        if (read(ready[0], &byte, 1) != 1) _exit(1);
        const std::string stat = "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/stat";
        for (;;) {
            std::ifstream in(stat);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const auto close = text.rfind(')');
            if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S') break;
            usleep(1000);
        }
        kill(parent, SIGSEGV);
        _exit(0);
    }
    if (write(ready[1], "r", 1) != 1) return;
    pause();  // row: kill_segv
}

__attribute__((noinline)) void Terminator() {
    std::terminate();  // row: terminate
}

__attribute__((noinline)) void DropJoinableThread() {
    std::thread thread([] { pause(); });
}  // row: joinable_thread

struct Base;
void Use(Base* base);
struct Base {
    Base() { Use(this); }
    virtual ~Base() = default;
    virtual void Run() = 0;
};
struct Derived : Base {
    void Run() override {}
};
__attribute__((noinline)) void Use(Base* base) {
    base->Run();  // row: pure_virtual
}

// Whether the thread sleeps in the kernel (state "S" in its stat file).
bool Sleeps(pid_t thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

// Threads that wait in the C library (a condition variable, a join, a pause) while another thread
// writes through a null pointer once they all sleep: every thread's stack ends in the C library's
// thread start.
__attribute__((noinline)) void ThreadFault() {
    std::mutex lock;
    std::condition_variable wake;
    bool never = false;
    std::atomic<pid_t> ids[3] = {0, 0, 0};
    std::thread waiter([&] {
        ids[0] = gettid();
        std::unique_lock<std::mutex> held(lock);
        wake.wait(held, [&] { return never; });
    });
    std::thread sleeper([&] {
        ids[1] = gettid();
        for (;;) pause();
    });
    std::thread joiner([&] {
        ids[2] = gettid();
        waiter.join();
    });
    for (const auto& id : ids)
        while (id == 0 || !Sleeps(id)) usleep(1000);
    std::thread faulting([] { NullWrite(); });
    faulting.join();
}

std::map<std::string, std::function<void()>> Rows() {
    return {
        {"caught_by_value", [] {
             try {
                 Thrower(1);
             } catch (EProbe e) {
                 Say(std::string("caught ") + e.what());
             }
         }},
        {"caught_by_base", [] {
             try {
                 Thrower(1);
             } catch (const std::exception& e) {
                 Say(std::string("caught ") + e.what());
             }
         }},
        {"caught_by_ellipsis", [] {
             try {
                 Thrower(1);
             } catch (...) {
                 Say("caught");
             }
         }},
        {"rethrown", [] {
             try {
                 try {
                     Thrower(1);
                 } catch (...) {
                     throw;
                 }
             } catch (const EProbe& e) {
                 Say(std::string("caught again ") + e.what());
             }
         }},
        {"nested", [] {
             try {
                 try {
                     Thrower(1);
                 } catch (...) {
                     std::throw_with_nested(std::runtime_error("outer"));
                 }
             } catch (const std::exception& outer) {
                 try {
                     std::rethrow_if_nested(outer);
                 } catch (const EProbe& inner) {
                     Say(std::string("caught nested ") + inner.what());
                 }
             }
         }},
        {"noexcept_escape", [] { NoexceptThrower(1); }},
        {"destructor_unwinding", [] {
             try {
                 Bomb bomb;
                 Thrower(1);
             } catch (...) {
                 Say("not reached");
             }
         }},
        {"thread_body", [] {
             std::thread thread(ThreadBody, 1);
             thread.join();
         }},
        {"shared_library", [] { FatalProbeLibraryThrow(1); }},
        {"null_write", [] { NullWrite(); }},
        {"division_by_zero", [] { Say(std::to_string(DivideByZero(1))); }},
        {"abort", [] { Aborter(); }},
        {"assert", [] { Asserter(1); }},
        {"raise_segv", [] { Raiser(); }},
        {"kill_segv", [] { WaitForKill(); }},
        {"terminate", [] { Terminator(); }},
        {"terminate_in_catch", [] {
             try {
                 Thrower(1);
             } catch (...) {
                 std::terminate();
             }
         }},
        {"joinable_thread", [] { DropJoinableThread(); }},
        {"pure_virtual", [] { Derived derived; }},
        {"thread_fault", [] { ThreadFault(); }},
        {"constructor_fault", [] {
             if (dlopen(FATAL_PROBE_CONSTRUCTOR_LIB, RTLD_NOW) == nullptr) Say(dlerror());
         }},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const auto rows = Rows();
    const auto found = rows.find(argv[1]);
    if (found == rows.end()) return 2;
    // Without the library (the reference run): the same row as plain C++.
    const bool bare = argc > 2 && std::strcmp(argv[2], "bare") == 0;
    // "nodebug": no debug file is looked for (modules without a data block named from their exports).
    const bool noDebug = argc > 2 && std::strcmp(argv[2], "nodebug") == 0;
    if (noDebug) tracing::SetDebugFileSearchPath("");
    if (!bare) {
        if (!tracing::LibraryInit()) return 3;
        char base[32];
        std::snprintf(base, sizeof base, "%lx", reinterpret_cast<unsigned long>(tracing::MainModuleHandle()));
        Say(std::string("base ") + base);
        Dl_info library{};
        if (dladdr(reinterpret_cast<void*>(&FatalProbeLibraryThrow), &library) != 0) {
            std::snprintf(base, sizeof base, "%lx", reinterpret_cast<unsigned long>(library.dli_fbase));
            Say(std::string("library base ") + base);
        }
        // What the report's sections see of the signal's saved context.
        tracing::GlobalEventHandlers().OnExceptionNotify = [](tracing::TTelvanExceptionRecord& record, bool&) {
            if (record.Context == nullptr || record.SystemRecord == nullptr) return Say("context none");
            const auto* registers = static_cast<const std::uintptr_t*>(record.Context);
            const auto* info = static_cast<const siginfo_t*>(record.SystemRecord);
            char text[96];
            std::snprintf(text, sizeof text, "context rip %lx rsp %lx signal %d", static_cast<unsigned long>(registers[REG_RIP]),
                          static_cast<unsigned long>(registers[REG_RSP]), info->si_signo);
            Say(text);
        };
    }
    found->second();
    Say("returned");
    if (!bare) tracing::LibraryDone();
    return 0;
}
