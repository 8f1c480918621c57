// The codes under which the dialog, log and delivery steps report their
// failures as library warnings, and their names in the warning lines. One
// enumeration for the exception processing and the report library.
#pragma once

#include <cstdint>

namespace tracing {

enum TTelvanLogErrorCode : std::uint8_t {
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
// "eeShowError" and so on; "eeNone" for a value outside the enumeration.
const char* ErrorCodeName(TTelvanLogErrorCode code);

}  // namespace tracing
