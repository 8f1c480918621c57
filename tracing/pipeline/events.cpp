// Events and calls in the raising thread (see events.h).
#include "tracing/pipeline/events.h"

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "tracing/modules/module_info.h"
#include "tracing/debuginfo/data_block.h"
#include "tracing/util/process_helpers.h"
#include "tracing/pipeline/processing_state.h"

namespace tracing {

namespace {

// Fires the library's events and carries the callbacks to the thread whose exception is being
// processed. Apart from the password request, a Fire function first calls the export of the module
// holding the exception address, then the registered components and the global handlers; the flag
// or list passes through them in turn, so later ones see earlier answers. Both steps go through
// CallInRaisingThread, which, from another thread during a processing, puts a pointer into the
// slot of ProcessingState and waits until the slot no longer holds it.
std::atomic<bool> gCallbacksOff{false};
std::mutex gComponentsLock;
std::vector<TTelvanLogEvents*> gComponents;

pid_t CurrentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// Runs the handlers of one event in the raising thread: the components from
// the last to the first, then the global handler; a handler that raises does
// not stop the others.
template <class Run>
void FireHandlers(Run run) {
    // The whole round is one callback, so a worker thread hands over once for all the handlers;
    // the export call before it is a separate hand-over.
    CallInRaisingThread([&] {
        std::vector<TTelvanLogEvents*> components;
        {
            // The handlers run from a copy, with the lock released: the mutex is not recursive, so
            // a handler that registers or unregisters a component would otherwise block on it.
            // Such a change takes effect with the next event.
            std::lock_guard<std::mutex> lock(gComponentsLock);
            components = gComponents;
        }
        for (auto it = components.rbegin(); it != components.rend(); ++it) {
            try {
                run(**it);
            } catch (...) {
            }
        }
        try {
            run(GlobalEventHandlers());
        } catch (...) {
        }
    });
}

// Without a current record this falls back to the one stored in the processing state, so handlers
// get a reference in either case.
TTelvanExceptionRecord& Record() {
    TTelvanExceptionRecord* current = CurrentExceptionRecord();
    return current != nullptr ? *current : ProcessingState().record;
}

}  // namespace

TTelvanLogEvents& GlobalEventHandlers() {
    static TTelvanLogEvents handlers;
    return handlers;
}

void RegisterEventComponent(TTelvanLogEvents* component) {
    std::lock_guard<std::mutex> lock(gComponentsLock);
    gComponents.push_back(component);
}

void UnregisterEventComponent(TTelvanLogEvents* component) {
    std::lock_guard<std::mutex> lock(gComponentsLock);
    std::erase(gComponents, component);
}

void SetCallbacksOff(bool off) { gCallbacksOff.store(off); }
bool CallbacksOff() { return gCallbacksOff.load(); }

void CallInRaisingThread(const std::function<void()>& callback) {
    // This return also skips the reading of the shared options at the end, since no handler ran
    // that could have changed them.
    if (CallbacksOff() || !callback) return;
    TProcessingState& s = ProcessingState();
    // The raising thread must take the direct branch even during a processing: if it waited on the
    // slot, it would be waiting for itself.
    if (s.processing && CurrentThreadId() != s.raisingThreadId) {
        std::unique_lock<std::mutex> lock(s.slotLock);
        // One callback at a time: only the worker hands callbacks over.
        s.slotChanged.wait(lock, [&] { return s.handedOver == nullptr; });
        // Only the address is stored. The callback and all it captures by reference stay alive
        // because this function does not return while the slot still holds that address. The wait
        // below looks again after 10 ms at the latest, so it does not depend on a notification.
        s.handedOver = &callback;
        s.slotChanged.notify_all();
        while (s.handedOver == &callback) s.slotChanged.wait_for(lock, std::chrono::milliseconds(10));
    } else {
        try {
            callback();
        } catch (...) {
        }
    }
    // Handlers may have changed the options of the module: read them again.
    if (s.current != nullptr && s.working) {
        // An exception from this reading is swallowed like one from the callback, so it does not
        // reach the code that fired the event.
        try {
            s.working->RestoreShared();
        } catch (...) {
        }
    }
}

void FireExceptionNotify(bool handled, bool& continueProcessing) {
    // The flag runs through the export, the components and the global handler, and the last one to
    // set it wins. If it starts true, the export sets it false and the global handler sets it true
    // again, the caller gets true. With no answer it keeps the caller's value.
    bool flag = continueProcessing;
    CallModuleExportFlag(Record(), handled ? kExportHandledExceptionNotify : kExportExceptionNotify, flag);
    FireHandlers([&](TTelvanLogEvents& e) {
        auto& handler = handled ? e.OnHandledExceptionNotify : e.OnExceptionNotify;
        if (handler) handler(Record(), flag);
    });
    continueProcessing = flag;
}

void FireActionNotify(TVnNotifyAction action, bool& execute) {
    bool flag = execute;
    // The export runs before the handlers here, so a component can still overrule what the module
    // decided about this action.
    CallModuleExportAction(Record(), kExportExceptionActionNotify, action, flag);
    FireHandlers([&](TTelvanLogEvents& e) {
        if (e.OnExceptionActionNotify) e.OnExceptionActionNotify(Record(), action, flag);
    });
    execute = flag;
}

void FireErrorNotify(TVnNotifyAction action, bool& retry) {
    bool flag = retry;
    CallModuleExportAction(Record(), kExportExceptionErrorNotify, action, flag);
    FireHandlers([&](TTelvanLogEvents& e) {
        if (e.OnExceptionErrorNotify) e.OnExceptionErrorNotify(Record(), action, flag);
    });
    retry = flag;
}

void FireCustomDataRequest(std::vector<std::string>& lines) {
    // The text an export returns replaces the whole list; the handlers then edit that same vector
    // in place and can add to or remove from the module's lines.
    CallModuleExportList(Record(), kExportCustomDataRequest, lines);
    FireHandlers([&](TTelvanLogEvents& e) {
        if (e.OnCustomDataRequest) e.OnCustomDataRequest(Record(), lines);
    });
}

void FireAttachedFilesRequest(std::vector<std::string>& files) {
    CallModuleExportList(Record(), kExportAttachedFilesRequest, files);
    FireHandlers([&](TTelvanLogEvents& e) {
        if (e.OnAttachedFilesRequest) e.OnAttachedFilesRequest(Record(), files);
    });
}

void FireCustomWebFieldsRequest(std::vector<std::string>& fields) {
    CallModuleExportList(Record(), kExportCustomWebFieldsRequest, fields);
    FireHandlers([&](TTelvanLogEvents& e) {
        if (e.OnCustomWebFieldsRequest) e.OnCustomWebFieldsRequest(Record(), fields);
    });
}

void FireCustomButtonClick(bool& closeDialog) {
    bool flag = closeDialog;
    CallModuleExportFlag(Record(), kExportCustomButtonClick, flag);
    FireHandlers([&](TTelvanLogEvents& e) {
        if (e.OnCustomButtonClick) e.OnCustomButtonClick(Record(), flag);
    });
    closeDialog = flag;
}

void FirePasswordRequest(std::string& password) {
    // The handlers share one string, so a component registered earlier, which runs later, sees and
    // can replace what the one before it filled in.
    FireHandlers([&](TTelvanLogEvents& e) {
        if (e.OnPasswordRequest) e.OnPasswordRequest(Record(), password);
    });
}

void RouteDebugPasswordRequests(bool on) {
    // The runner and the handler are installed and removed as a pair; changing one alone would
    // leave the two ways of asking out of step.
    if (!on) {
        SetPasswordQuestionRunner(nullptr);
        SetPasswordRequestHandler(nullptr);
        return;
    }
    SetPasswordQuestionRunner([](const PasswordQuestion& ask) {
        // While a processing runs, its record (filled before the stacks, whose lines read the blocks).
        const TTelvanExceptionRecord* record = CurrentExceptionRecord();
        if (record == nullptr && ProcessingState().processing) record = &ProcessingState().record;
        // Capturing by reference works because CallInRaisingThread comes back only after the
        // callback has run or been skipped. The record is still null here when no processing runs.
        CallInRaisingThread([&] { ask(record); });
    });
    SetPasswordRequestHandler([](const TTelvanModuleInfo&) {
        // Starts empty and comes back empty when callbacks are off or no handler fills it in.
        std::string password;
        FirePasswordRequest(password);
        return password;
    });
}

TTelvanExceptionRecord* CurrentExceptionRecord() { return ProcessingState().current; }

TTelvanModuleOptions& CurrentTelvanLogOptions() {
    // Even during a processing this gives the module's options, not the working ones that
    // RequestTermination prefers. The reference is to the object CurrentOptions returns, not to a
    // copy, so a caller's changes act on it directly.
    const TTelvanModuleOptions* options = TTelvanModuleOptionsEx::CurrentOptions();
    if (options == nullptr || ModulesList() == nullptr)
        throw plat::Exception("\r\nCannot use 'CurrentTelvanLogOptions' function in module \"" +
                              GetModuleFullName(nullptr) +
                              "\" without activate TelvanLog.\r\nTo activate TelvanLog use the new IDE "
                              "\"Project/TelvanLog Options...\" menu.");
    return const_cast<TTelvanModuleOptions&>(*options);
}

bool RequestTermination(std::uint8_t operation) {
    if (!LibraryActive()) return false;
    TProcessingState& s = ProcessingState();
    s.outcome.TerminateRequested = true;
    // While a record is current, the request belongs to the working options of that processing;
    // otherwise it goes to the module's options. The outcome is marked and true returned even if
    // neither exists.
    TTelvanModuleOptions* options = s.current != nullptr && s.working ? s.working.get()
                                                                      : const_cast<TTelvanModuleOptions*>(
                                                                            TTelvanModuleOptionsEx::CurrentOptions());
    if (options != nullptr) options->SetTerminationRequest(operation);
    return true;
}

namespace {

// Indexed by ordinal, with an empty entry at 0 so that counting starts at 1. Entries 1 to 8 must
// keep the order of TExportedEvent: kExportCustomDataRequest is 4 and finds
// TelvanLog_CustomDataRequestEventEx. The names must also match the extern "C" functions in
// exports.cpp, because they are looked up as text.
constexpr const char* kExportNames[] = {
    "",
    "TelvanLog_CustomButtonClickEvent",
    "TelvanLog_CustomWebFieldsRequestEvent",
    "TelvanLog_AttachedFilesRequestEvent",
    "TelvanLog_CustomDataRequestEventEx",
    "TelvanLog_ExceptionErrorNotifyEvent",
    "TelvanLog_ExceptionActionNotifyEvent",
    "TelvanLog_HandledExceptionNotifyEvent",
    "TelvanLog_ExceptionNotifyEvent",
    "TelvanLog_PasswordRequestEventEx",
    "TelvanLog_PasswordRequestEvent",
    "TelvanLog_ExceptionManager",
    "TelvanLog_CallGeneralRaise",
    "TelvanLog_CallExceptObject",
    "TelvanLog_CallExitThread",
    "TelvanLog_CallResumeThread",
    "TelvanLog_CallCreateThread",
    "TelvanLog_LastVelderException",
};

// The library's own module: the module holding this code.
const void* OwnModule() { return ModuleOfAddress(reinterpret_cast<const void*>(&OwnModule)); }

void* ExportOf(const void* module, TExportedEvent event) {
    const std::string path = GetModuleFullName(module);
    if (path.empty()) return nullptr;
    // RTLD_NOLOAD yields a handle only for a module that is already loaded, so looking for a
    // handler does not bring in a library. The dlclose below gives back just the reference taken
    // here; the module stays loaded through its earlier ones, and the symbol remains usable.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    void* symbol = dlsym(handle, ExportName(event));
    dlclose(handle);
    // dlsym of a handle also searches the module's dependencies: only the
    // module's own definition counts.
    if (symbol == nullptr || ModuleOfAddress(symbol) != module) return nullptr;
    return symbol;
}

}  // namespace

const char* ExportName(int ordinal) {
    // The upper bound is the last index of kExportNames and has to grow with the table.
    return ordinal >= 1 && ordinal <= 17 ? kExportNames[ordinal] : "";
}

const void* EventModuleOfAddress(const void* address) {
    const void* module = ModuleOfAddress(address);
    // Leaving out the own module also ends the chain between modules. The receiving export fires
    // the same event again with the same exception address; there the address lies in that
    // library's own module, so only its handlers run and no export is called again.
    if (module == nullptr || module == OwnModule()) return nullptr;
    // The version is read only once the module is known to carry library data, and it is
    // normalised before the compatibility test.
    if (!HasLibraryData(module)) return nullptr;
    const int version = NormalizeDataVersion(GetLibraryDataVersion(module));
    return IsCompatibleDataVersion(version) ? module : nullptr;
}

// The closing LF on the last line keeps empty lines countable: a list with one empty line becomes
// a single LF, while an empty list becomes an empty text. A line that itself contains an LF comes
// back from SplitLines as two.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Null gives an empty list. "a", LF, LF, "b" gives three lines, the middle one empty; the last
// needs no LF, and a closing LF adds no extra line.
std::vector<std::string> SplitLines(const char* text) {
    std::vector<std::string> lines;
    if (text == nullptr) return lines;
    std::string line;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += *p;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

bool CallModuleExportFlag(TTelvanExceptionRecord& record, TExportedEvent event, bool& flag) {
    const void* module = EventModuleOfAddress(record.ExceptionAddress);
    if (module == nullptr) return false;
    using Proc = void (*)(TTelvanExceptionRecord*, std::uint8_t*);
    auto proc = reinterpret_cast<Proc>(ExportOf(module, event));
    if (proc == nullptr) return false;
    // The flag crosses the module boundary as a byte, and any value but 0 counts as true on
    // return. With callbacks off the byte keeps its starting value, so the flag comes back
    // unchanged.
    std::uint8_t value = flag ? 1 : 0;
    CallInRaisingThread([&] { proc(&record, &value); });
    flag = value != 0;
    return true;
}

bool CallModuleExportAction(TTelvanExceptionRecord& record, TExportedEvent event, TVnNotifyAction action, bool& flag) {
    const void* module = EventModuleOfAddress(record.ExceptionAddress);
    if (module == nullptr) return false;
    using Proc = void (*)(TTelvanExceptionRecord*, std::uint8_t, std::uint8_t*);
    auto proc = reinterpret_cast<Proc>(ExportOf(module, event));
    if (proc == nullptr) return false;
    std::uint8_t value = flag ? 1 : 0;
    // The action travels as one byte and is cast back to TVnNotifyAction by the receiving export,
    // so its values must fit into 0 to 255.
    CallInRaisingThread([&] { proc(&record, static_cast<std::uint8_t>(action), &value); });
    flag = value != 0;
    return true;
}

bool CallModuleExportList(TTelvanExceptionRecord& record, TExportedEvent event, std::vector<std::string>& lines) {
    const void* module = EventModuleOfAddress(record.ExceptionAddress);
    if (module == nullptr) return false;
    using Proc = char* (*)(TTelvanExceptionRecord*, const char*);
    using FreeProc = void (*)(char*);
    auto proc = reinterpret_cast<Proc>(ExportOf(module, event));
    if (proc == nullptr) return false;
    // The module's own release of the texts it returns (its own heap).
    const std::string path = GetModuleFullName(module);
    FreeProc release = nullptr;
    if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        // Looked up by its literal name, as it has no entry in kExportNames; when it is not found,
        // release stays null and the text is not released here.
        release = reinterpret_cast<FreeProc>(dlsym(handle, "TelvanLog_FreeText"));
        dlclose(handle);
    }
    // Must outlive the call below, because the export receives a pointer into this string.
    const std::string in = JoinLines(lines);
    CallInRaisingThread([&] {
        char* out = proc(&record, in.c_str());
        if (out != nullptr) {
            // The lines are copied out before the text is released. A null answer leaves the list
            // as it was, whereas an empty text clears it.
            lines = SplitLines(out);
            if (release != nullptr) release(out);
        }
    });
    return true;
}


}  // namespace tracing
