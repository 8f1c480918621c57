// Hardware faults turned into exceptions, and the last-chance handlers. A
// synchronous SIGSEGV, SIGBUS, SIGFPE or SIGILL runs its handler on the
// thread's alternative signal stack, which throws the platform's exception
// class (EAccessViolation, EDivByZero, EExternal) from the faulting
// instruction: code built with -fnon-call-exceptions catches it like any other
// throw. The raise entry decides it; when nothing catches it, it is reported and
// the process ends by the same signal with its default action. SIGABRT and
// SIGTRAP, any signal sent by raise, kill or abort, and a fault inside the
// library's own processing, go to the last-chance path: report once, from the
// stack walked from the signal's saved context, then end by the signal.
// Either way the thread record keeps the saved registers and siginfo, which
// the dispatch hands to the report (record Context and SystemRecord).
#pragma once

#include <cstdint>
#include <string>

namespace tracing {

// What the faulting access was: a read, a write (bit 1 of the page-fault error code) or the fetch of an
// instruction (bit 4).
enum class TAccessKind { Read, Write, Execute };

// The message of an access violation: the faulting instruction's address, the file name of the module that
// holds it (the module part only when there is one), the kind of access ("Read", "Write" or "Execution")
// and the address accessed, each address with 16 hex digits.
std::string AccessViolationText(std::uint64_t faultAddress, const std::string& moduleFile, TAccessKind kind,
                                std::uint64_t accessedAddress);

// Installs the handlers and an alternative signal stack for the calling
// thread; false when a handler could not be installed.
bool InstallFaultHandlers();
// Puts back the previous handlers.
void RemoveFaultHandlers();
// Gives the calling thread its alternative signal stack (once per thread; it
// is freed when the thread ends). The thread wrapper calls it for new threads.
void EnsureSignalStack();

}  // namespace tracing
