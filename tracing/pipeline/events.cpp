// Events and calls in the raising thread (see events.h).
#include "tracing/pipeline/events.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "tracing/modules/module_info.h"
#include "tracing/pipeline/exports.h"
#include "tracing/pipeline/pipeline.h"
#include "tracing/pipeline/processing_state.h"

namespace tracing {

namespace {

std::atomic<bool> gCallbacksOff{false};
std::mutex gComponentsLock;
std::vector<TTelvanLogEvents*> gComponents;

pid_t CurrentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// Runs the handlers of one event in the raising thread: the components from
// the last to the first, then the global handler; a handler that raises does
// not stop the others.
template <class Run>
void FireHandlers(Run run) {
    CallInRaisingThread([&] {
        std::vector<TTelvanLogEvents*> components;
        {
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

void RunHandedOverCallback() {
    TProcessingState& s = ProcessingState();
    const std::function<void()>* callback = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.slotLock);
        callback = s.handedOver;
    }
    if (callback == nullptr) return;
    try {
        (*callback)();
    } catch (...) {
    }
    std::lock_guard<std::mutex> lock(s.slotLock);
    s.handedOver = nullptr;
    s.slotChanged.notify_all();
}

void CallInRaisingThread(const std::function<void()>& callback) {
    if (CallbacksOff() || !callback) return;
    TProcessingState& s = ProcessingState();
    if (s.processing && CurrentThreadId() != s.raisingThreadId) {
        std::unique_lock<std::mutex> lock(s.slotLock);
        // One callback at a time: only the worker hands callbacks over.
        s.slotChanged.wait(lock, [&] { return s.handedOver == nullptr; });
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
        try {
            s.working->RestoreShared();
        } catch (...) {
        }
    }
}

void FireExceptionNotify(bool handled, bool& continueProcessing) {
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

TTelvanExceptionRecord* CurrentExceptionRecord() { return ProcessingState().current; }

TTelvanModuleOptions& CurrentTelvanLogOptions() {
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
    TTelvanModuleOptions* options = s.current != nullptr && s.working ? s.working.get()
                                                                      : const_cast<TTelvanModuleOptions*>(
                                                                            TTelvanModuleOptionsEx::CurrentOptions());
    if (options != nullptr) options->SetTerminationRequest(operation);
    return true;
}

}  // namespace tracing
