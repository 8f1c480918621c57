// The process-wide state of the exception processing, shared by the steps of
// the pipeline, the events, the warnings and the handed-over callback slot;
// the dialog outcome; the library's active flag and main thread. Touched only
// under the dispatch lock, except the slot and the wake-up (their own lock).
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

#include "tracing/options/module_options.h"
#include "tracing/pipeline/record.h"
#include "tracing/stacks/stack_list.h"
#include "tracing/threads/thread_registry.h"

namespace tracing {

// What the exception dialogs and the processing tell each other: one record
// for the process, written by the dialogs of the report library and read by
// the processing (only one library dialog is up at a time).
struct TDialogOutcome {
    TVnDialogKind RequestedKind = dkNone;  // the dialog shown next; dkNone ends the dialog stage
    bool SendReport = false;
    bool AttachScreenshot = false;
    bool CopyToClipboard = false;
    bool TerminateRequested = false;
    bool Cancelled = false;
    bool DialogVisible = false;
    bool DialogFailed = false;
    bool DialogShownOnce = false;
};
TDialogOutcome& DialogOutcome();

// The library is active between a successful start-up and its shut-down.
bool LibraryActive();
void SetLibraryActive(bool active);

// The main thread (the GUI thread of a GUI program): set by start-up.
pid_t MainThreadId();
void SetMainThreadId(pid_t id);

struct TProcessingState {
    double exceptionTime = 0;
    const void* object = nullptr;
    const std::type_info* type = nullptr;
    pid_t threadId = 0;         // the thread reported as raising
    pid_t raisingThreadId = 0;  // the thread waiting in the dispatch (runs the events)
    bool processing = false;
    TTelvanExceptionRecord record;
    TTelvanExceptionRecord* current = nullptr;  // &record while a processing runs
    std::unique_ptr<TTelvanModuleOptionsEx> working;
    std::unique_ptr<TTelvanThreadsList> registryCopy;
    std::unique_ptr<TTelvanStackList> callStack;
    std::vector<pid_t> suspended;
    TVnDialogKind dialogKind = dkNone;
    bool kindFromFilter = false;
    bool continueFlag = true;
    std::uint8_t dialogStage = 0;
    bool duplicate = false;
    bool mustSend = false;
    std::string reportText;
    std::string bugIdentifier;
    std::deque<double> crashTimes;
    int exceptionCount = 0;
    TDialogOutcome outcome;

    // The handed-over callback slot and the waiting thread's wake-up.
    std::mutex slotLock;
    std::condition_variable slotChanged;
    const std::function<void()>* handedOver = nullptr;
    bool workerDone = false;
};
TProcessingState& ProcessingState();

// Runs the handed-over callback, when one is pending, and clears the slot
// (its exceptions are swallowed). Called by the waiting thread.
void RunHandedOverCallback();

}  // namespace tracing
