// The process-wide state of the exception processing, shared by the steps of
// the pipeline, the events, the warnings and the handed-over callback slot.
// Touched only under the dispatch lock, except the slot and the wake-up
// (their own lock). The report services see what they need of it through the
// report context (services.h).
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
#include "tracing/pipeline/dialog_outcome.h"
#include "tracing/pipeline/library_state.h"
#include "tracing/pipeline/record.h"
#include "tracing/stacks/stack_list.h"
#include "tracing/threads/thread_registry.h"

namespace tracing {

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
    std::string reportText;  // changed through SetReportText only
    std::string bugIdentifier;
    std::deque<double> crashTimes;
    int exceptionCount = 0;
    TDialogOutcome outcome;  // preset by the processing, then as the last dialog returned it

    // The one way to change the report text: the record's pointer follows it.
    void SetReportText(std::string text) {
        reportText = std::move(text);
        record.BugReport = reportText.c_str();
    }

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
