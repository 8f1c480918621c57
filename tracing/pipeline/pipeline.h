// The exception processing: the one gate every exception to report passes
// (DispatchException, declared in tracing/exceptions/dispatch.h) and the
// processing behind it. The processing runs on a worker thread while the
// raising thread waits, pumping the GUI (when it is the GUI thread and a
// library dialog is up) and running the event calls handed to it every 10 ms;
// it runs inline for a leak report and for the last-chance handlers. One
// exception at a time: a process-wide re-entrant lock is held throughout.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <typeinfo>

#include "tracing/exceptions/dispatch.h"
#include "tracing/options/module_options.h"
#include "tracing/pipeline/processing_state.h"
#include "tracing/stacks/stack_list.h"

namespace tracing {

// The progress code of the step the processing is in (kept after it ends).
int ProgressCode();
void SetProgressCode(int code);

// Output kinds: 0 dialog, 1 console, 2 web page.
int ChooseOutputKind(int outputSelector);
// False when no delivery is configured, the report is a known duplicate, or a
// dialog kind is set and its send box was left unchecked.
bool MustSendReport();

// The first active filter that matches (list order), -1 when none: the scope
// allows it (0 any, 1 handled only, 2 unhandled only) and the class or one of
// its ancestors has the filter's class name.
int FindExceptionFilter(const TTelvanModuleOptions& options, const std::type_info* type, bool handled);

// The text the bug identifier is the checksum of: application, exception
// module and type, then unit, class, procedure and line of every line-level
// entry of the first thread in the list.
std::string BugIdentifierText(const std::string& application, const std::string& exceptionModule,
                              const std::string& exceptionType, const TTelvanStackList& stack);
// CRC-16/XMODEM of that text as 4 upper-case hex digits.
std::string BugIdentifier(const std::string& text);

// True while the GUI thread is inside DispatchException: waiting for the
// dispatch lock, for the worker (dialog, log, delivery) or processing inline.
// It does not serve heartbeats meanwhile, which the hang watchdog must not
// take for a hang.
bool GuiThreadInsideDispatch();

// The number of exceptions processed since start-up.
int ProcessedExceptionCount();

// State and name of a thread of this process, from /proc (for the report).
std::string ThreadStateText(pid_t tid);
std::string ThreadNameText(pid_t tid);

// Clears the crash-time list and the counters (start-up and tests).
void ResetProcessingState();

}  // namespace tracing
