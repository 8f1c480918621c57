// Hook points of the platform application object (see application_hooks.h).
#include "tracing/exceptions/application_hooks.h"

#include "tracing/exceptions/raise_hooks.h"

namespace tracing {

namespace {
// Both hooks hand the exception to ExceptionManager and return its answer unchanged, while a
// nesting count kept per thread, raised and lowered by the Enter and Leave pair, makes the show
// hook answer true without a report.
thread_local int tInsideHandleException = 0;
constexpr int kSelectorApplication = 1;
}  // namespace

bool ApplicationHandleException(const void* object, const std::type_info* type, const void* address) {
    return ExceptionManager(object, type, address, kSelectorApplication, nullptr);
}

bool ApplicationShowException(const void* object, const std::type_info* type, const void* address) {
    if (tInsideHandleException > 0) return true;
    return ExceptionManager(object, type, address, kSelectorApplication, nullptr);
}

// Each call needs its matching Leave on the same thread, or later shows there stay unreported.
void EnterApplicationHandleException() { ++tInsideHandleException; }
void LeaveApplicationHandleException() { --tInsideHandleException; }

}  // namespace tracing
