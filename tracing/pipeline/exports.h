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
#include "tracing/threads/thread_registry.h"  // TTelvanThreadEntryData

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
// The password of this module's debug data: the buffer holds a length byte and the characters (at most 255);
// the handlers get its text and their answer goes back into it, cut at maxLength characters.
void TelvanLog_PasswordRequestEventEx(tracing::TTelvanExceptionRecord* record, std::uint8_t* password,
                                      std::int32_t maxLength);
// The same without the record (the current one of this copy, if any).
void TelvanLog_PasswordRequestEvent(std::uint8_t* password, std::int32_t maxLength);
std::uint8_t TelvanLog_ExceptionManager(const void* object, const std::type_info* type, const void* address,
                                        std::uint8_t outputSelector, const void* module);
std::uint8_t TelvanLog_LastVelderException();
// A thread of another module ends: its entry (the calling thread's) is deleted, and the registry is purged of
// ended threads.
void TelvanLog_CallExitThread();
// A thread another module created: the registry is purged of ended threads, then the entry is added.
void TelvanLog_CallCreateThread(const tracing::TTelvanThreadEntryData* entry);
// A thread another module resumed: the entry of that thread handle takes the data, marked as handed over
// (ForeignStack). Ignored while the calling thread's own exception is being processed, and for a handle
// the registry does not know.
void TelvanLog_CallResumeThread(std::uint64_t threadHandle, const tracing::TTelvanThreadEntryData* entry);
void TelvanLog_FreeText(char* text);
}
