// The library's exported entry points, through which copies of the library in
// several modules of one process talk: the host fires an event of a module
// that carries its own copy through that module's export (the sending side is
// in events.h), and a copy in a library module hands whole exceptions to the
// host.
// ELF has no ordinals: the exports are found by name with dlsym, and a program
// exports exactly these names through its version script (exports.map).
#pragma once

#include <cstdint>
#include <typeinfo>

#include "tracing/pipeline/record.h"

namespace tracing {

// A thread registry entry as the thread exports hand it between modules: the entry's first twelve fields,
// each at the natural width of an address (the priority sign-extended), packed. The caller's stack copy is
// only lent for the call: the receiving side keeps bytes of its own.
struct __attribute__((packed)) TTelvanThreadEntryData {
    std::uint64_t ThreadId;
    std::uint64_t ThreadHandle;
    std::uint64_t CallerThreadId;
    std::int64_t Priority;
    std::uint64_t ThreadObject;
    std::uint64_t StackTop;
    std::uint64_t OriginalExecute;
    std::uint64_t ObjectStartRoutine;
    std::uint64_t StartRoutine;
    std::uint64_t StartParameter;
    std::uint64_t CallerStackSize;
    std::uint64_t CallerStack;
};
static_assert(sizeof(TTelvanThreadEntryData) == 96);

}  // namespace tracing

// The exports (C names). Flags are bytes; lists travel as LF-joined texts in a
// buffer the callee may replace (the caller frees what the callee returns with
// TelvanLog_FreeText).
extern "C" {
void TelvanLog_CustomButtonClickEvent(tracing::TTelvanExceptionRecord* record, std::uint8_t* closeDialog);
char* TelvanLog_CustomWebFieldsRequestEvent(tracing::TTelvanExceptionRecord* record, const char* fields);
char* TelvanLog_AttachedFilesRequestEvent(tracing::TTelvanExceptionRecord* record, const char* files);
char* TelvanLog_CustomDataRequestEventEx(tracing::TTelvanExceptionRecord* record, const char* lines);
void TelvanLog_ExceptionErrorNotifyEvent(tracing::TTelvanExceptionRecord* record, std::uint8_t action,
                                         std::uint8_t* retry);
void TelvanLog_ExceptionActionNotifyEvent(tracing::TTelvanExceptionRecord* record, std::uint8_t action,
                                          std::uint8_t* execute);
void TelvanLog_HandledExceptionNotifyEvent(tracing::TTelvanExceptionRecord* record, std::uint8_t* continueFlag);
void TelvanLog_ExceptionNotifyEvent(tracing::TTelvanExceptionRecord* record, std::uint8_t* continueFlag);
std::uint8_t TelvanLog_ExceptionManager(const void* object, const std::type_info* type, const void* address,
                                        std::uint8_t outputSelector, const void* module);
std::uint8_t TelvanLog_LastVelderException();
void TelvanLog_CallExitThread();
// A thread another module created: the registry is purged of ended threads, then the entry is added.
void TelvanLog_CallCreateThread(const tracing::TTelvanThreadEntryData* entry);
// A thread another module resumed: the entry of that thread handle takes the data, marked as handed over
// (ForeignStack). Ignored while the calling thread's own exception is being processed, and for a handle
// the registry does not know.
void TelvanLog_CallResumeThread(std::uint64_t threadHandle, const tracing::TTelvanThreadEntryData* entry);
void TelvanLog_FreeText(char* text);
}
