#include "core/data_folders.h"

#include "platform/base/folders.h"

namespace core {

std::string GetSpecialFolderPath(int folder) {
    if (folder == CSIDL_COMMON_APPDATA) return plat::CommonAppDataFolder();
    return {};
}

std::string GetCommonAppDataFolder() { return GetSpecialFolderPath(CSIDL_COMMON_APPDATA); }

std::string GetFamilyDataFolder() {
    const std::string common = GetCommonAppDataFolder();
    // Without a data folder there is none below it either (not one at the root of the file system).
    return common.empty() ? std::string() : common + "/Orvane/Morvel/";
}

}  // namespace core
