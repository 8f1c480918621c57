// Guarded start-up and shut-down of the library's units: a failure inside them
// is turned into one text naming the section, handed to the critical-error
// handler when start-up installed one.
#pragma once

#include <functional>
#include <string>

#include "platform/base/exceptions.h"

namespace tracing {

// The silent abort: processed by nobody, shown to nobody.
class EAbort : public plat::Exception {
public:
    EAbort() : plat::Exception("Operation aborted") {}
};

using CriticalErrorHandlerProc = void (*)(const std::string& text);
void SetCriticalErrorHandler(CriticalErrorHandlerProc handler);
CriticalErrorHandlerProc CriticalErrorHandler();

// Runs procedure. When it throws: with a handler installed the handler receives
// "<section> (Address: <procedure address, 16 hex digits>)" and EAbort follows;
// without one plat::Exception "Critical error at: "<section>"\r\nError: "<message>"."
// is raised ("General internal error." for a thrown value that is no std::exception).
void RunGuardedSection(void (*procedure)(), const std::string& sectionName);

// The core unit's life cycle: the first start and the last stop act, each
// through RunGuardedSection ("ECore.Init" / "ECore.Done").
void CoreUnitStart();
void CoreUnitStop();
// The development environment never hosts the program on Linux: always false.
bool IsInsideIde();

}  // namespace tracing
