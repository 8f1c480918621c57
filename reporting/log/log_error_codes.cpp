// Names of the failure codes and the default warning output.
#include "reporting/log/log_error_codes.h"

#include <iostream>

namespace reporting {

const char* LogErrorCodeName(int code) {
    static const char* const kNames[] = {"eeNone",           "eeShowError",      "eeLogError",     "eeEmailMAPIError",
                                         "eeEmailShellError", "eeEmailSMTPError", "eeWebHTTPError", "eeWebHTTPSError",
                                         "eeWebFTPError",    "eeWebTrakerError"};
    // The code is the index into the table, so the names must keep the order of the enum: 5 gives
    // "eeEmailSMTPError". Codes outside 0 to 9, such as -1 or 10, come out as "eeNone".
    return code >= 0 && code < 10 ? kNames[code] : "eeNone";
}

void DefaultWarning(int code, const std::string& message) {
    std::cerr << "[WARNING] - Code: " << LogErrorCodeName(code) << " - Message: \"" << message << "\"" << std::endl;
}

}  // namespace reporting
