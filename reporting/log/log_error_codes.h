// The failure codes under which the report's display, log and delivery steps
// hand their warnings to the library, and the default warning output.
#pragma once

#include <functional>
#include <string>

#include "tracing/pipeline/error_codes.h"

namespace reporting {

// The library's codes (one enumeration with the exception processing's).
using tracing::TTelvanLogErrorCode;
using tracing::eeNone;
using tracing::eeShowError;
using tracing::eeLogError;
using tracing::eeEmailMAPIError;
using tracing::eeEmailShellError;
using tracing::eeEmailSMTPError;
using tracing::eeWebHTTPError;
using tracing::eeWebHTTPSError;
using tracing::eeWebFTPError;
using tracing::eeWebTrakerError;

// Where a warning goes: the library's warning routine, or standard error by default.
using TWarningSink = std::function<void(TTelvanLogErrorCode code, const std::string& message)>;
// "[WARNING] - Code: <name> - Message: "<message>"" on standard error.
void DefaultWarning(TTelvanLogErrorCode code, const std::string& message);
inline void Warn(const TWarningSink& sink, TTelvanLogErrorCode code, const std::string& message) {
    if (sink) sink(code, message);
    else DefaultWarning(code, message);
}

}  // namespace reporting
