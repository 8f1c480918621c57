// The default warning output.
#include "reporting/log/log_error_codes.h"

#include <iostream>

namespace reporting {

void DefaultWarning(TTelvanLogErrorCode code, const std::string& message) {
    std::cerr << "[WARNING] - Code: " << tracing::ErrorCodeName(code) << " - Message: \"" << message << "\"" << std::endl;
}

}  // namespace reporting
