// Every workbook test starts from the library's start values (code page,
// argument separator, palette, screen metrics), whatever ran before it, and
// leaves them so for the tests after it.
#pragma once

#include <gtest/gtest.h>

#include "workbook/common/strings.h"
#include "workbook/model/library_reset.h"

namespace kvtest {

// Puts every process-wide setting of the workbook library to its start value
// now and again when the scope ends.
class ScopedLibrarySettings {
public:
    ScopedLibrarySettings() { xls::ResetLibraryGlobals(); }
    ~ScopedLibrarySettings() { xls::ResetLibraryGlobals(); }
    ScopedLibrarySettings(const ScopedLibrarySettings&) = delete;
    ScopedLibrarySettings& operator=(const ScopedLibrarySettings&) = delete;
};

class XlsTest : public ::testing::Test {
private:
    ScopedLibrarySettings settings_;
};

}  // namespace kvtest
