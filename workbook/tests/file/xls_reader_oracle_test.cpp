// The reader against workbooks that LibreOffice wrote (from .fods text made
// by tools/oracles/xls_lo_fixtures.py), compared value for value with what
// python3-xlrd reads from the same file, and with the .fods source where
// xlrd does not look (formulas, hidden rows and columns, validations).
#include <gtest/gtest.h>

#include "tools/testsupport/testsupport.h"
#include "workbook/file/xls_reader.h"
#include "workbook/tests/file/xls_model_dump.h"
#include "workbook/tests/fixture.h"
#include "workbook/common/library_settings.h"
#include "workbook/model/screen_metrics.h"
#include "workbook/model/page_setup.h"
#include "workbook/model/rows_columns.h"
#include "workbook/model/validations.h"

namespace xls {
namespace {

// Serials below 61 are the format's leap-day quirk: 60 (a 29 February 1900
// that never was) and 61 both mean 1 March 1900 in the model.
double DateView(const std::string& key, double value) { return key.back() == 'd' ? DateSerialToDate(value) : value; }

void ExpectSameFacts(const ftest::Facts& expected, const ftest::Facts& actual) {
    ftest::ExpectSameFacts(expected, actual, DateView);
}

class ReaderOracle : public kvtest::XlsTest {};

TEST_F(ReaderOracle, LibreOfficeWorkbookReadsAsXlrdReadsIt) {
    KV_REQUIRE_PROGRAM("soffice");
    KV_REQUIRE_PYTHON_MODULE("xlrd");
    kvtest::TempDir dir;
    auto made = kvtest::RunOracle("xls_lo_fixtures.py", {"rich", dir.Path()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string file = dir.File("rich.xls");
    auto dump = kvtest::RunOracle("xls_xlrd_dump.py", {file});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    const ftest::Facts expected = ftest::ParseXlrdDump(dump.out);
    ASSERT_GT(expected.text.size(), 300u);  // the shared strings are there

    SetLibraryCodePage(1251);  // compressed strings must not pass through the code page
    TWorkbook wb(1);
    TXLSReader reader(wb, {});
    reader.ReadFile(file, u"");
    ExpectSameFacts(expected, ftest::ModelFacts(wb));

    // What xlrd does not report, checked against the .fods source.
    TSheet& data = wb.Sheets().GetSheet(0);
    EXPECT_EQ(data.Cells().FindCell(2, 0)->GetFormula(), "A1*2+B1");
    EXPECT_EQ(data.Cells().FindCell(2, 1)->GetFormula(), "SUM(A1:B1)");
    EXPECT_EQ(data.Cells().FindCell(2, 3)->GetFormula(), "Second!A1");
    EXPECT_TRUE(data.Rows().FindItem(2)->Hidden());
    EXPECT_TRUE(data.Columns().FindItem(2)->Hidden());
    EXPECT_NEAR(data.Rows().FindItem(0)->Height(), 28.35, 0.1);  // 1 cm
    EXPECT_GT(data.Columns().FindItem(0)->Width(), 2 * data.Columns().FindItem(1)->Width());  // 5 cm and 2 cm
    ASSERT_EQ(data.Validations().Count(), 1);
    const TCellValidation& rule = data.Validations().Get(0);
    EXPECT_EQ(rule.Type, vtWhole);
    EXPECT_EQ(rule.Operator, voBetween);
    EXPECT_EQ(rule.Formula1, "1");
    EXPECT_EQ(rule.Formula2, "10");
    EXPECT_EQ(rule.ErrorText, u"Between 1 and 10");
    EXPECT_TRUE(data.Cells().FindCell(0, 3)->GetFontBold());
    EXPECT_EQ(data.Cells().FindCell(0, 3)->GetFontSize(), 14);
    EXPECT_FALSE(wb.Sheets().GetSheet(1).Visible);
    EXPECT_EQ(data.Cells().FindCell(3, 3)->GetHyperlink(), u"https://example.org/page");
}

TEST_F(ReaderOracle, EncryptedLibreOfficeWorkbookOpensOnlyWithItsPassword) {
    KV_REQUIRE_PROGRAM("soffice");
    KV_REQUIRE_PYTHON_MODULE("uno");
    KV_REQUIRE_PYTHON_MODULE("msoffcrypto");
    kvtest::TempDir dir;
    auto made = kvtest::RunOracle("xls_lo_fixtures.py", {"encrypted", dir.Path(), "Geheim-42"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string file = dir.File("encrypted.xls");

    TWorkbook wrong(1);
    try {
        TXLSReader(wrong, {}).ReadFile(file, u"geheim-42");
        ADD_FAILURE() << "opened with a wrong password";
    } catch (const plat::Exception& e) {
        EXPECT_STREQ(e.what(), "Error: file is protected, and password is invalid!");
    }
    EXPECT_EQ(wrong.Sheets().Count(), 0);

    TWorkbook wb(1);
    TXLSReader(wb, {}).ReadFile(file, u"Geheim-42");
    // msoffcrypto (another program) decrypts it; xlrd then reads the clear file.
    auto dump = kvtest::RunOracle("xls_xlrd_dump.py", {file, "Geheim-42"});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    ExpectSameFacts(ftest::ParseXlrdDump(dump.out), ftest::ModelFacts(wb));
}

}  // namespace
}  // namespace xls
