// The hook points the platform application object calls first in its
// HandleException and ShowException: the library reports the exception
// (ExceptionManager, output selector 1) and says whether the application's
// own code should still run. ShowException called from inside HandleException
// does not report the same exception again.
#pragma once

#include <typeinfo>

namespace tracing {

bool ApplicationHandleException(const void* object, const std::type_info* type, const void* address);
bool ApplicationShowException(const void* object, const std::type_info* type, const void* address);
// The application's HandleException runs its own code inside this mark.
void EnterApplicationHandleException();
void LeaveApplicationHandleException();

}  // namespace tracing
