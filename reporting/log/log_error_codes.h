// The failure codes under which the report's display, log and delivery steps
// hand their warnings to the library, and the default warning output.
#pragma once

#include <functional>
#include <string>

namespace reporting {

enum TTelvanLogErrorCode : int {
    eeNone = 0,
    eeShowError = 1,
    eeLogError = 2,
    eeEmailMAPIError = 3,
    eeEmailShellError = 4,
    eeEmailSMTPError = 5,
    eeWebHTTPError = 6,
    eeWebHTTPSError = 7,
    eeWebFTPError = 8,
    eeWebTrakerError = 9,
};

const char* LogErrorCodeName(int code);

// Where a warning goes: the library's warning routine, or standard error by default.
using TWarningSink = std::function<void(int code, const std::string& message)>;
// "[WARNING] - Code: <name> - Message: "<message>"" on standard error.
void DefaultWarning(int code, const std::string& message);
inline void Warn(const TWarningSink& sink, int code, const std::string& message) {
    if (sink) sink(code, message);
    else DefaultWarning(code, message);
}

}  // namespace reporting
