// Exception entries and the handled decision. Every C++ throw reaches the
// library at the moment it is raised (hooks on __cxa_throw and on
// _Unwind_RaiseException, put into the GOT slots of every loaded module), and
// the library decides there, with the stack still intact, whether a handler of
// the program will catch it: it runs the unwinder's search phase ahead of the
// unwinder, calling each frame's own personality routine. An exception nobody
// catches goes to DispatchException; a caught one does not.
#pragma once

#include <signal.h>

#include <cstdint>
#include <typeinfo>
#include <vector>

#include "tracing/hooking/code_memory.h"

namespace tracing {

// Kinds of the first catching frame.
inline constexpr std::uint8_t kHandlerCatchAll = 1;  // catch (...)
inline constexpr std::uint8_t kHandlerTyped = 2;     // a catch of a type (the personality matched it)

// Modes of the decision handed to the dispatch.
inline constexpr int kModeNormal = 0;
inline constexpr int kModeThreadWrapper = 2;  // only the thread wrapper catches: keep the stack, no report

// How many words at a fault's stack pointer the fault handler keeps (the report's stack dump).
inline constexpr int kFaultStackWords = 16;

// The raise-time stack copy: the return addresses of the raising thread, innermost first.
inline constexpr int kRaiseStackFrames = 256;

// What the thread's own record keeps about the last raise (plain data: the
// fault handlers read and write it, and the pipeline reads it while the
// raising thread waits).
struct TThreadRecord {
    std::uint8_t insideDispatch;
    std::uint8_t processingHere;
    std::uint8_t raiseHandler;      // guards the raise handler against re-entry
    // The exception this thread last dispatched as unhandled.
    const void* lastDispatchedObject;
    const void* lastDispatchedAddress;
    // Set by the __cxa_throw hook, consumed by the raise hook of the same throw.
    const void* throwObject;
    const void* throwAddress;
    // Set by the hooks on __cxa_rethrow and std::rethrow_exception (the
    // program's call that raises an exception again), consumed likewise.
    const void* rethrowObject;
    const void* rethrowAddress;
    // Set by the fault handler before it throws: the raise comes from this signal.
    int faultSignal;
    const void* faultAddress;        // faulting instruction
    const void* faultDataAddress;    // address accessed
    // A fault at an address with no code (a call through a null pointer, a
    // call into data) is unwound from the return address its call left at the
    // stack pointer: that return address, and the instruction pointer the
    // unwinder was given for the caller's frame (its call). Null otherwise.
    const void* faultReturnAddress;
    const void* faultUnwindAddress;
    std::uintptr_t faultRegisters[23];  // the signal context's general registers (REG_R8 .. REG_CR2 order)
    siginfo_t faultInfo;                // what the kernel said about the signal
    // The words at the fault's stack pointer as they were then (a caught
    // fault is reported after its frames were unwound and the stack reused);
    // a word that could not be read is 0.
    std::uint64_t faultStackWords[kFaultStackWords];
    bool faultContextSaved;             // faultRegisters, faultInfo and faultStackWords hold the last fatal signal's
    // Stack position of the raise (the canonical frame address of the raising frame).
    std::uintptr_t savedStackPointer;
    int lastError;
};
TThreadRecord& CurrentThreadRecord();

// Options of the entries; the pipeline will read them from the module options.
struct TExceptionHookOptions {
    bool reportHandled = false;  // behaviour bit 8: report a caught exception when its catch ends
    // The process's mappings when the caller read them already (read here otherwise).
    const std::vector<MemoryRegion>* regions = nullptr;
};

// Puts the raise hooks (with those on the program's calls that raise an
// exception again), the end-of-catch hook and the terminate handler in
// place (the hooking unit must be running) and marks the library working.
// Returns false when no raise hook could be placed.
bool InstallExceptionHooks(const TExceptionHookOptions& options);
// Marks the library not working and restores the terminate handler; the GOT
// slots come back when the hooking unit stops.
void RemoveExceptionHooks();
bool LibraryWorking();
// True once std::terminate was handed on to the previous terminate handler:
// the program ends as it would without the library, and the abort that
// follows is no new fault.
bool TerminatePassedOn();
void SetExceptionHookOptions(const TExceptionHookOptions& options);

// Threads the library must ignore (its own worker threads), by kernel thread id.
void IgnoreThread(long tid);
void UnignoreThread(long tid);
bool ThreadIgnored(long tid);

// The platform layer's thread wrapper: a function whose own catch (...) ends a
// thread whose body raised. A handler inside it means "caught only by the
// thread wrapper" (mode 2). At most eight are kept.
void RegisterThreadWrapper(const void* function);

// The result of the handled decision.
struct THandledDecision {
    bool handled = false;
    int mode = kModeNormal;
    int handlerCount = 0;
    std::uint8_t firstHandlerKind = 0;
    bool fromCache = false;
};

// The raise-time core behind the hooks: `exception` is the unwinder's header
// of the raised exception, `hookReturn` the return address of the hook (the
// search starts at that frame).
void HandleRaisedException(void* exception, const void* hookReturn);

// The last decision taken on this thread (for tests and the pipeline).
THandledDecision LastDecision();

// The raise-time stack copies: each thread keeps its own raises, one for
// each exception object it raised (the few last ones), so that an exception
// is reported with its own raise whatever this thread or others raised and
// caught since. A copy holds the return addresses of the raise, innermost
// first, and the raise address. A handled exception's copy is saved partial,
// up to its catching frame or a little beyond; asked for while that frame is
// still live (in the catch, at its end), it is completed from the live stack
// first. An exception raised again (`throw;`, std::rethrow_exception) keeps
// the raise where it was thrown first, when this thread threw it; otherwise
// its raise is the program's call that raised it again.
struct TRaiseStackCopy {
    long threadId = 0;             // the calling thread's id; 0 when it saw no such raise
    const void* object = nullptr;
    const std::type_info* type = nullptr;
    const void* address = nullptr;
    bool language = false;         // raised by a throw (the address is a return address), not a fault
    int count = 0;
    bool partial = false;          // the outer frames are still to be added
    std::uintptr_t lastCfa = 0;    // canonical frame address of the last frame held
    const void* frames[kRaiseStackFrames] = {};
};
// The calling thread's last raise.
TRaiseStackCopy RaiseStackCopy();
// The calling thread's raise of the exception object (of that type, when
// given); threadId 0 when this thread saw none.
TRaiseStackCopy RaiseStackCopyOf(const void* object, const std::type_info* type);

// The last exception seen by the hooks (process-wide).
struct TLastException {
    const void* object = nullptr;
    const std::type_info* type = nullptr;
    const void* address = nullptr;
    bool language = false;  // raised by a throw (not a fault)
};
TLastException LastException();
void RememberLastException(const void* object, const std::type_info* type, const void* address, bool language);

// Entry of the platform application object's handlers and of other modules:
// dispatches the exception when the library works and the thread is not
// ignored; true when the caller should run its own code. A copy in a shared
// library that forwards (ForwardingModule) hands it to the program's copy.
// Without an object (a catch (...) hands over what it caught), the exception
// is the one the calling thread's innermost catch holds; with no catch
// running, nothing is reported. Without an address, the exception's raise as
// this thread saw it gives the address and the frames.
bool ExceptionManager(const void* object, const std::type_info* type, const void* address, int outputSelector,
                      const void* module);
struct TDispatchRequest;
// Used by the last-chance handlers: dispatches when the library works (in
// the calling thread); false otherwise. The request carries the object, its
// type and address, and what the caller knows of the stack and context.
bool NotifyException(const TDispatchRequest& request);

}  // namespace tracing
