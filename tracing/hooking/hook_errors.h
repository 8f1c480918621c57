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

// An ELF file or a loaded module whose dynamic tables cannot be read: the
// message says which file and what is wrong.
class EElfFormatError : public EHookError {
public:
    using EHookError::EHookError;
};

}  // namespace tracing
