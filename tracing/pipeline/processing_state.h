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

#include "tracing/options/module_options.h"
#include "tracing/pipeline/dialog_outcome.h"
#include "tracing/pipeline/library_state.h"
#include "tracing/pipeline/record.h"
#include "tracing/stacks/stack_list.h"

namespace tracing {

// What a processing shares beyond its run (TProcessingRun, pipeline.cpp): what
// outlives it (the crash times, the count, the call stack until the next
// exception), and what the events, the warnings and the exported functions
// read while it runs.
struct TProcessingState {
    const std::type_info* type = nullptr;  // of the exception last processed (the internal-error report)
    pid_t raisingThreadId = 0;  // the thread waiting in the dispatch (runs the events)
    bool processing = false;
    TTelvanExceptionRecord record;
    TTelvanExceptionRecord* current = nullptr;  // &record while a processing runs
    std::unique_ptr<TTelvanModuleOptionsEx> working;
    std::unique_ptr<TTelvanStackList> callStack;
    std::string reportText;  // changed through SetReportText only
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
