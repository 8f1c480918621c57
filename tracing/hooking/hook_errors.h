// Errors of the code hooking: every failure is one of these, raised to the caller.
#pragma once

#include <string>

#include "platform/base/exceptions.h"

namespace tracing {

class EHookError : public plat::Exception {
public:
    using plat::Exception::Exception;
};

// "Cannot hook a null procedure ("%s")."
class EProcNull : public EHookError {
public:
    explicit EProcNull(const std::string& name);
};

// "Cannot hook the procedure "%s"."
class EHookingError : public EHookError {
public:
    explicit EHookingError(const std::string& name);
};

}  // namespace tracing
