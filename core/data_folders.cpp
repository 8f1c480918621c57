#include "core/data_folders.h"

#include "platform/base/folders.h"

namespace core {

std::string GetSpecialFolderPath(int folder) {
    if (folder == CSIDL_COMMON_APPDATA) return plat::CommonAppDataFolder();
    return {};
}

std::string GetCommonAppDataFolder() { return GetSpecialFolderPath(CSIDL_COMMON_APPDATA); }

std::string GetFamilyDataFolder() { return GetCommonAppDataFolder() + "/Orvane/Morvel/"; }

}  // namespace core
