// The values of the report's general section that come from the system and the program: what
// FillSystemValues (system_info.h) gathers and the report prints.
#pragma once

#include <array>
#include <string>

namespace reporting {

// Values of the general section that come from the system and the program
// (computed by the system information functions or by tests).
struct TSystemValues {
    std::string ApplicationName, Parameters, CompilationDate;
    std::string ExceptionModule, ExceptionModuleVersion, ExceptionType, ExceptionMessage;
    std::string UserId, UserName, Company, Privileges;
    std::string FormClass, FormText;
    std::string ComputerName, TotalMemory, FreeMemory, TotalDisk, FreeDisk, SystemUpTime, Processor, DisplayMode,
        DisplayDpi, VideoCard, Printer;
    std::string OsType, OsBuild, OsUpdate, Language, Charset;
    // The six network texts: addresses, masks, gateways, DNS 1, DNS 2, DHCP.
    std::array<std::string, 6> Network;
};

}  // namespace reporting
