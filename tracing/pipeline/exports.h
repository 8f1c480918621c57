// The library's exported entry points, through which copies of the library in
// several modules of one process talk: the host fires an event of a module
// that carries its own copy through that module's export, and a copy in a
// library module forwards whole exceptions and thread events to the host.
// ELF has no ordinals: the exports are found by name with dlsym, and a program
// exports exactly these names through its version script (exports.map).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tracing/options/module_options.h"

namespace tracing {

struct TTelvanExceptionRecord;

enum TExportedEvent {
    kExportCustomButtonClick = 1,
    kExportCustomWebFieldsRequest = 2,
    kExportAttachedFilesRequest = 3,
    kExportCustomDataRequest = 4,
    kExportExceptionErrorNotify = 5,
    kExportExceptionActionNotify = 6,
    kExportHandledExceptionNotify = 7,
    kExportExceptionNotify = 8,
};
// The export's name of an event (1..17), "" for another number.
const char* ExportName(int ordinal);

// Step 1 of firing an event: when the module holding the record's exception
// address is not this library's own and carries a library data block of a
// compatible version, its export of the event runs with the record. True when
// an export was called.
bool CallModuleExportFlag(TTelvanExceptionRecord& record, TExportedEvent event, bool& flag);
bool CallModuleExportAction(TTelvanExceptionRecord& record, TExportedEvent event, TVnNotifyAction action, bool& flag);
bool CallModuleExportList(TTelvanExceptionRecord& record, TExportedEvent event, std::vector<std::string>& lines);

// The module whose export would receive an event of this address, or nullptr:
// another module than the library's, with a compatible library data block.
const void* EventModuleOfAddress(const void* address);

// The string lists cross modules as one text of lines ended by LF.
std::string JoinLines(const std::vector<std::string>& lines);
std::vector<std::string> SplitLines(const char* text);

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
void TelvanLog_FreeText(char* text);
}
