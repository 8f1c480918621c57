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
// An internal-error report names the failing step by its number, so the
// values are fixed.
int ProgressCode();
void SetProgressCode(int code);

namespace progress_code {
inline constexpr int kStart = 1;                   // the record and the registry copy
inline constexpr int kOptionsOfAddress = 101;      // options of the module holding the address
inline constexpr int kOptionsOfModuleArgument = 102;
inline constexpr int kOptionsFallback = 103;       // the main program's or the library's options
inline constexpr int kFilters = 2;                 // environment, dialog kind, filter lookup
inline constexpr int kFilterMatched = 201;
inline constexpr int kHandlerChoice = 3;
inline constexpr int kStacks = 4;                  // stacks, names and the bug identifier
inline constexpr int kThreadWrapperCheck = 5;      // then the suspension for the locked stage
inline constexpr int kLockedStage = 6;
inline constexpr int kRecordFilled = 7;
inline constexpr int kBuildReport = 702;
inline constexpr int kReportStored = 703;
inline constexpr int kDuplicateCheck = 704;
inline constexpr int kClearWarning = 705;
inline constexpr int kExceptionNotify = 706;      // environment, main window, the notify event
inline constexpr int kCustomData = 8;             // screenshot, crash times, custom data
inline constexpr int kCountException = 9;
inline constexpr int kLastMessage = 10;
inline constexpr int kDialogKind = 11;
inline constexpr int kDialogPreset = 12;
inline constexpr int kDialog = 13;
inline constexpr int kAfterDialog = 14;
inline constexpr int kLog = 15;
inline constexpr int kDelivery = 16;
inline constexpr int kAfterAction = 17;
inline constexpr int kFinish = 18;
}  // namespace progress_code

enum TOutputKind : int { kOutputDialog = 0, kOutputConsole = 1, kOutputWebPage = 2 };
// The output kind for a TOutputSelector (any other value gives the dialog).
TOutputKind ChooseOutputKind(int outputSelector);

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
