/*
 * Keeps two settings in file-local globals, so a change reaches every later reader in the process.
 */
#include "workbook/common/library_settings.h"

#include <string>

#include "platform/base/codepage.h"
#include "platform/base/exceptions.h"

namespace xls {

namespace {
std::uint32_t gCodePage = 0;
char gArgumentSeparator = ',';
}  // namespace

std::uint32_t LibraryCodePage() { return gCodePage; }

void SetLibraryCodePage(std::uint32_t codePage) {
    // The check comes before the assignment, so a rejected code page leaves the old setting in
    // force; 0 bypasses the lookup.
    if (codePage != 0 && !plat::IsSupportedCodePage(static_cast<int>(codePage)))
        throw plat::ERangeError("Unsupported code page: " + std::to_string(codePage));
    gCodePage = codePage;
}

int EffectiveCodePage() { return gCodePage == 0 ? plat::AnsiCodePage() : static_cast<int>(gCodePage); }

char ArgumentSeparator() { return gArgumentSeparator; }
void SetArgumentSeparator(char separator) { gArgumentSeparator = separator; }

void ResetLibrarySettings() {
    gCodePage = 0;
    gArgumentSeparator = ',';
}

}  // namespace xls
