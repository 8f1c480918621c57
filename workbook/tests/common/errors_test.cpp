/*
 * Pins the exact message texts the library gives for its error codes, both by direct lookup and
 * through the exception built in three ways: plain, with a value set inside the sentence, and with
 * a detail after it.
 */
#include "workbook/common/errors.h"

#include <gtest/gtest.h>

namespace xls {
namespace {

TEST(XLSError, MessagesComeFromTheFixedTable) {
    EXLSError e(xeInvalidCellValue);
    EXPECT_EQ(e.Code(), 3);
    EXPECT_EQ(e.Message(), "Invalid cell value or type.");
    EXPECT_EQ(EXLSError(xeHyperlink).Message(), "Invalid data. Error in hyperlink.");
    EXPECT_EQ(XLSErrorMessage(0), "");
    EXPECT_EQ(XLSErrorMessage(17), "Invalid data. Error in workbook stream.");
    // One past code 17; like 0, it yields an empty text instead of an error.
    EXPECT_EQ(XLSErrorMessage(18), "");

    auto f = EXLSError::Formatted(xeStreamNotFound, {"Workbook"});
    EXPECT_EQ(f.Code(), 2);
    EXPECT_EQ(f.Message(), "Stream not found: Workbook. File format is not Excel 97 or higher.");
    EXPECT_EQ(EXLSError::Formatted(xeInvalidFunction, {"FOO"}).Message(), "Invalid function in formula: FOO.");

    auto t = EXLSError::WithText(xeInvalidFormula, "=1+");
    // The detail follows the fixed sentence after one space.
    EXPECT_EQ(t.Message(), "Invalid formula. =1+");

    // Caught as the platform's exception, as every user of the library does.
    try {
        throw EXLSError(xeNoSheets);
    } catch (const plat::Exception& ex) {
        EXPECT_STREQ(ex.what(), "There are no sheets in the workbook.");
    }
}

}  // namespace
}  // namespace xls
