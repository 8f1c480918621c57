// The system folders both programs use: the common application-data folder
// and the folder of the wire catalogue below it.
#pragma once

#include <string>

namespace core {

// Folder ids understood by GetSpecialFolderPath.
inline constexpr int CSIDL_COMMON_APPDATA = 35;
// The path of a system folder; "" when the folder is unknown or unavailable.
std::string GetSpecialFolderPath(int folder);
std::string GetCommonAppDataFolder();
// The folder of the wire catalogue: common application data + "/Orvane/Morvel/"; "" without the former.
std::string GetFamilyDataFolder();

}  // namespace core
