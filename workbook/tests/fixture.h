// Every workbook test starts from the library's start values (code page,
// argument separator, palette, screen metrics), whatever ran before it.
#pragma once

#include <gtest/gtest.h>

#include "workbook/common/strings.h"
#include "workbook/model/library_reset.h"

namespace xls {

class XlsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetLibraryGlobals(); }
    void TearDown() override { ResetLibraryGlobals(); }
};

}  // namespace xls
