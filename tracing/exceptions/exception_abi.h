// What the raise entries read from the Itanium C++ ABI and the DWARF unwind
// data: the exception header libstdc++ puts before every thrown object, the
// personality routine named by a frame's CIE, and the type table of an LSDA.
#pragma once

#include <cstdint>
#include <typeinfo>
#include <unwind.h>

namespace tracing {

using PersonalityFn = _Unwind_Reason_Code (*)(int, _Unwind_Action, _Unwind_Exception_Class, _Unwind_Exception*,
                                              _Unwind_Context*);

// The personality routine of the function holding `pc` (from the "zP"
// augmentation of its CIE); nullptr when it has none or its data cannot be read.
PersonalityFn PersonalityOfAddress(void* pc);

// The catch type of a positive type filter in an LSDA: nullptr for catch (...).
const std::type_info* CatchTypeOfFilter(const std::uint8_t* lsda, int filter);

// A C++ exception of libstdc++ (primary or dependent).
bool IsCxxException(const _Unwind_Exception* exception);
const void* ThrownObjectOf(const _Unwind_Exception* exception);
const std::type_info* ThrownTypeOf(const _Unwind_Exception* exception);
// The filter the personality stored in the header when it found a handler in
// the search phase: > 0 a catch clause, < 0 a noexcept boundary, 0 terminate
// (no call-site entry).
int HandlerSwitchValueOf(const _Unwind_Exception* exception);
// An exception raised again, not thrown anew: the one a catch raises with
// `throw;` (its handler count is negative while it goes), or one raised from
// an exception_ptr (a dependent exception that shares the thrown object).
bool IsRaisedAgain(const _Unwind_Exception* exception);

// The innermost caught exception of the thread (the one whose catch runs).
struct TCaughtException {
    const void* object = nullptr;
    const std::type_info* type = nullptr;
    const void* adjusted = nullptr;  // the object as the catch's declaration sees it (a base's address)
    int handlerCount = 0;  // negative while it is rethrown
};
TCaughtException CurrentCaughtException();
// How many of the calling thread's active catches hold the thrown object
// (a catch of an exception raised again from an exception_ptr holds it too).
int CatchesOfObject(const void* object);

// Ends the process by the signal with its default action (never returns).
[[noreturn]] void EndByFaultSignal(int signal);

}  // namespace tracing
