// Probe of the raise entries: runs one throw/catch scenario named on the
// command line with the library started from the probe's data block. The
// program's own final catch prints "caught" on stdout; the library's reports
// (a console program's) go there too. Built with
// -fnon-call-exceptions so that a fault inside a try block is catchable.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/base/exceptions.h"
#include "tracing/exceptions/application_hooks.h"
#include "tracing/exceptions/fault_signals.h"
#include "tracing/exceptions/raise_hooks.h"
#include "tracing/hooking/hooks.h"
#include "tracing/pipeline/events.h"
#include "tracing/startup/library.h"

// In raise_probe_plain.cc, built without -fnon-call-exceptions.
bool PlainNullWriteInTry(volatile int* p);

namespace {

void Caught() {
    std::fputs("caught\n", stdout);
    std::fflush(stdout);
}

volatile int* NullPointer() {
    static volatile int* volatile p = nullptr;
    return p;
}

__attribute__((noinline)) void Thrower() { throw std::runtime_error("probe"); }
__attribute__((noinline)) void Middle() {
    Thrower();
    std::fputs("not reached\n", stdout);
}
__attribute__((noinline)) void NoexceptThrower() noexcept { Middle(); }

// The same raise site reached with the same stack depth through two callers:
// the first catches, the second does not.
__attribute__((noinline)) void CatchingCaller() {
    try {
        Middle();
    } catch (const std::runtime_error&) {
    }
}
__attribute__((noinline)) void MismatchingCaller() {
    try {
        Middle();
    } catch (const std::logic_error&) {
        Caught();
    }
}

// The platform's thread wrapper as the library sees it: its catch (...) ends
// the thread and hands the exception to ExceptionManager.
__attribute__((noinline)) void ThreadWrapper(void (*body)()) {
    try {
        body();
    } catch (...) {
        std::printf("wrapper mode %d\n", tracing::LastDecision().mode);
        tracing::ExceptionManager(nullptr, nullptr, nullptr, 0, nullptr);
    }
}

// Unbounded recursion with a frame the compiler cannot drop.
__attribute__((noinline)) int Recurse(int depth) {
    if (depth > 1 << 30) return 0;  // never reached: the stack ends long before
    volatile char block[512];
    block[depth % 512] = static_cast<char>(depth);
    return Recurse(depth + 1) + block[(depth + 1) % 512];
}

// A chain of depth frames of one function above Thrower: raises through it
// share their innermost return addresses whoever called the chain.
__attribute__((noinline)) void DeepThrower(int depth) {
    static volatile int after = 0;
    static volatile bool raise = true;  // the base case may return, as far as the compiler knows
    if (depth == 0) {
        if (raise) Thrower();
    } else {
        DeepThrower(depth - 1);
    }
    after = after + 1;  // no tail call: every level keeps its frame
}
__attribute__((noinline)) void DeepCatchingCaller() {
    try {
        DeepThrower(12);
    } catch (const std::runtime_error&) {
    }
}
__attribute__((noinline)) void DeepMismatchingCaller() {
    try {
        DeepThrower(12);
    } catch (const std::logic_error&) {
        Caught();
    }
}

// The return address into the frame that called CopyMarkedCaller: a frame
// far outside the raise's catching frame.
const void* gOuterMark = nullptr;

// Catches near the raise, deep in a chain, and asks for the raise-time stack
// copy inside the catch: 1 when it holds the outer frame marked below.
__attribute__((noinline)) int CopyHoldsMark(int depth) {
    static volatile int after = 0;
    int found = 0;
    if (depth == 0) {
        try {
            Thrower();
        } catch (const std::runtime_error&) {
            const tracing::TRaiseStackCopy copy = tracing::RaiseStackCopy();
            for (int i = 0; i < copy.count; ++i)
                if (copy.frames[i] == gOuterMark) found = 1;
        }
    } else {
        found = CopyHoldsMark(depth - 1);
    }
    after = after + 1;
    return found;
}
__attribute__((noinline)) int CopyMarkedCaller() {
    gOuterMark = __builtin_return_address(0);
    static volatile int after = 0;
    const int found = CopyHoldsMark(10);
    after = after + 1;
    return found;
}

__attribute__((noinline)) int DivideBy(int d) {
    volatile int divisor = d;
    return 100 / divisor;
}

const std::map<std::string, std::function<void()>>& Scenarios() {
    static const std::map<std::string, std::function<void()>> scenarios = {
        {"typed_same", [] { try { Thrower(); } catch (const std::runtime_error&) { Caught(); } }},
        {"typed_base", [] { try { throw std::out_of_range("x"); } catch (const std::logic_error&) { Caught(); } }},
        {"catch_all", [] { try { Thrower(); } catch (...) { Caught(); } }},
        {"int_typed", [] { try { throw 42; } catch (int) { Caught(); } }},
        {"two_frames_up", [] { try { Middle(); } catch (const std::exception&) { Caught(); } }},
        {"mismatch_nested_in_catch_all", [] {
             try {
                 try { Middle(); } catch (const std::logic_error&) { std::fputs("wrong\n", stdout); }
             } catch (...) { Caught(); }
         }},
        {"mismatch_only", [] { try { Middle(); } catch (const std::logic_error&) { Caught(); } }},
        {"uncaught", [] { Thrower(); }},
        {"rethrow_caught", [] {
             try {
                 try { Thrower(); } catch (...) { throw; }
             } catch (const std::runtime_error&) { Caught(); }
         }},
        {"rethrow_uncaught", [] { try { Thrower(); } catch (...) { throw; } }},
        {"rethrow_exception_caught", [] {
             std::exception_ptr p;
             try { Thrower(); } catch (...) { p = std::current_exception(); }
             try { std::rethrow_exception(p); } catch (const std::runtime_error&) { Caught(); }
         }},
        {"rethrow_exception_uncaught", [] {
             std::exception_ptr p;
             try { Thrower(); } catch (...) { p = std::current_exception(); }
             try { std::rethrow_exception(p); } catch (const std::logic_error&) { Caught(); }
         }},
        {"noexcept_boundary", [] { try { NoexceptThrower(); } catch (...) { Caught(); } }},
        {"thread_wrapper", [] { std::thread([] { ThreadWrapper(&Thrower); }).join(); }},
        {"std_thread_escape", [] { std::thread([] { Thrower(); }).join(); }},
        {"same_site_two_callers", [] {
             for (int i = 0; i < 3; ++i) CatchingCaller();
             MismatchingCaller();
         }},
        {"cache_hit", [] {
             // The same caller chain twice, then the same site from another call site.
             int hits[3];
             static volatile int rounds = 2;  // volatile: one call site, not unrolled
             for (int i = 0; i < rounds; i = i + 1) {
                 CatchingCaller();
                 hits[i] = tracing::LastDecision().fromCache ? 1 : 0;
             }
             CatchingCaller();
             hits[2] = tracing::LastDecision().fromCache ? 1 : 0;
             std::printf("cache %d %d %d\n", hits[0], hits[1], hits[2]);
         }},
        {"deep_same_chain", [] {
             // The two callers differ only beyond the frames the raises share.
             for (int i = 0; i < 3; ++i) DeepCatchingCaller();
             DeepMismatchingCaller();
         }},
        {"raise_copy_in_catch", [] {
             // Decided by a search, then from the cache: the copy is whole both times.
             int found[2];
             static volatile int rounds = 2;
             for (int i = 0; i < rounds; i = i + 1) found[i] = CopyMarkedCaller();
             std::printf("copy %d %d %d\n", found[0], found[1], tracing::LastDecision().fromCache ? 1 : 0);
         }},
        {"library_internal_throw", [] { try { std::string().at(5); } catch (const std::out_of_range&) { Caught(); } }},
        // Faults.
        {"null_write_caught", [] {
             try { *NullPointer() = 1; } catch (const plat::EAccessViolation& e) {
                 std::printf("%s\n", e.what());
                 Caught();
             }
         }},
        {"null_write_twice_caught", [] {
             for (int i = 0; i < 2; ++i) {
                 try { *NullPointer() = 1; } catch (const plat::EAccessViolation&) { Caught(); }
             }
         }},
        {"null_write_uncaught", [] { *NullPointer() = 1; }},
        {"null_write_mismatch", [] { try { *NullPointer() = 1; } catch (const plat::EDivByZero&) { Caught(); } }},
        {"divide_by_zero_caught", [] {
             try { std::printf("%d\n", DivideBy(0)); } catch (const plat::EDivByZero&) { Caught(); }
         }},
        {"fault_not_catchable", [] {
             if (PlainNullWriteInTry(NullPointer())) Caught();
         }},
        {"abort", [] { std::abort(); }},
        {"stack_overflow", [] { try { std::printf("%d\n", Recurse(0)); } catch (...) { Caught(); } }},
        // The end-of-catch report (behaviour bit 8).
        {"report_handled", [] { try { Thrower(); } catch (const std::runtime_error&) { Caught(); } }},
        {"report_handled_rethrow", [] {
             try {
                 try { Thrower(); } catch (...) { throw; }
             } catch (const std::runtime_error&) { Caught(); }
         }},
        // The application object's hook points.
        {"application_hooks", [] {
             try { Thrower(); } catch (const std::exception& e) {
                 Caught();
                 if (tracing::ApplicationHandleException(&e, &typeid(e), nullptr)) {
                     tracing::EnterApplicationHandleException();
                     tracing::ApplicationShowException(&e, &typeid(e), nullptr);
                     tracing::LeaveApplicationHandleException();
                 }
             }
         }},
    };
    return scenarios;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        for (const auto& [name, run] : Scenarios()) std::printf("%s\n", name.c_str());
        return 0;
    }
    const std::string name = argv[1];
    const auto found = Scenarios().find(name);
    if (found == Scenarios().end()) return 2;
    if (!tracing::LibraryInit()) return 3;
    tracing::TTelvanModuleOptions& options = tracing::CurrentTelvanLogOptions();
    options.SetCrashLoopAction(0);
    options.SetKeepLogFile(false);
    if (name.rfind("report_handled", 0) == 0) {
        options.SetBehaviourFlags(options.BehaviourFlags() | tracing::behaviour_flags::kProcessCaughtAtCatchEnd);
        tracing::SetExceptionHookOptions({true});
    }
    tracing::RegisterThreadWrapper(reinterpret_cast<const void*>(&ThreadWrapper));
    found->second();
    tracing::LibraryDone();
    return 0;
}
