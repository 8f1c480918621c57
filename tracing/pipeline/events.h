// The record every event of the library receives, the events themselves and
// the way they run: in the thread whose exception is being processed, never in
// the processing's worker thread (CallInRaisingThread). Handlers are a global
// handler per event plus the registered components (fired from the last
// registered to the first, then the global handler).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "tracing/options/module_options.h"
#include "tracing/pipeline/record.h"

namespace tracing {

// The handlers of one component (or the global ones). Flags are in/out.
struct TTelvanLogEvents {
    std::function<void(TTelvanExceptionRecord&, bool& closeDialog)> OnCustomButtonClick;
    std::function<void(TTelvanExceptionRecord&, std::vector<std::string>& fields)> OnCustomWebFieldsRequest;
    std::function<void(TTelvanExceptionRecord&, std::vector<std::string>& files)> OnAttachedFilesRequest;
    std::function<void(TTelvanExceptionRecord&, std::vector<std::string>& lines)> OnCustomDataRequest;
    std::function<void(TTelvanExceptionRecord&, TVnNotifyAction action, bool& retry)> OnExceptionErrorNotify;
    std::function<void(TTelvanExceptionRecord&, TVnNotifyAction action, bool& execute)> OnExceptionActionNotify;
    std::function<void(TTelvanExceptionRecord&, bool& continueProcessing)> OnHandledExceptionNotify;
    std::function<void(TTelvanExceptionRecord&, bool& continueProcessing)> OnExceptionNotify;
    std::function<void(TTelvanExceptionRecord&, std::string& password)> OnPasswordRequest;
};

// The global handlers (one per event).
TTelvanLogEvents& GlobalEventHandlers();
// Registered components; a component stays registered until unregistered.
void RegisterEventComponent(TTelvanLogEvents* component);
void UnregisterEventComponent(TTelvanLogEvents* component);

// Runs the callback in the raising thread: handed to it from another thread
// while a processing runs (polled every 10 ms), at once otherwise. Its
// exceptions are swallowed. Nothing runs while callbacks are switched off.
void CallInRaisingThread(const std::function<void()>& callback);
void SetCallbacksOff(bool off);
bool CallbacksOff();

// Firing one event for the current record: the exports of the module holding
// the exception address (when it carries a compatible copy of the library),
// the components from the last to the first, then the global handler. Each
// runs in the raising thread; a handler's exception does not stop the others.
void FireExceptionNotify(bool handled, bool& continueProcessing);
void FireActionNotify(TVnNotifyAction action, bool& execute);
void FireErrorNotify(TVnNotifyAction action, bool& retry);
void FireCustomDataRequest(std::vector<std::string>& lines);
void FireAttachedFilesRequest(std::vector<std::string>& files);
void FireCustomWebFieldsRequest(std::vector<std::string>& fields);
void FireCustomButtonClick(bool& closeDialog);
// The password request of a module's debug data: the components' and the
// global handlers (the module's own exports are asked by the data block's
// loading before). The password goes in and comes back.
void FirePasswordRequest(std::string& password);
// Has the data block's loading ask the password of a module in the raising
// thread (with the current record) and, when that fails, through
// FirePasswordRequest; with off, the loading asks on its own again.
void RouteDebugPasswordRequests(bool on);

// The current record: valid (non-null) only while a processing runs.
TTelvanExceptionRecord* CurrentExceptionRecord();

// The options of the module that holds the library; plat::Exception with the
// activation message when the library is not active.
TTelvanModuleOptions& CurrentTelvanLogOptions();

// Asks for the program to end (1) or restart (2) once the processing ends;
// false when the library is not active.
bool RequestTermination(std::uint8_t operation);

// --- the sending side of the exports (the exports themselves: exports.h) ---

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
// compatible version, its export of the event runs with the record (in the
// raising thread). True when an export was called.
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
