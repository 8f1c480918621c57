// Parsed expressions written by python3-xlwt (a program nobody here wrote),
// taken out of its file by tools/oracles/xls_formula_xlwt.py, decode to the
// text xlwt was given. Conventions of the decoded text, applied to xlwt's input
// to get the expected text: names of functions and references in upper case,
// no blanks, sheet prefixes always in apostrophes, numbers in the general
// format, and parentheses wherever the library's own priorities would group
// the text differently from the bytes ("&" binds like "+", "/" tighter than
// "*", the sign more loosely than "*"): the text means what the bytes mean.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/base/codepage.h"
#include "tools/testsupport/testsupport.h"
#include "workbook/tests/xls_fixture.h"
#include "workbook/tests/xls_formula_bytes_util.h"
#include "workbook/xls_formula_compiler.h"
#include "workbook/xls_formula_decoder.h"
#include "workbook/xls_link_table.h"

namespace xls {
namespace {

struct XlwtCase {
    const char* input;     // text given to xlwt
    const char* expected;  // decoded text; nullptr when the bytes must not decode
};

TEST_F(XlsTest, FormulasWrittenByXlwtDecodeToTheirText) {
    KV_REQUIRE_PYTHON_MODULE("xlwt");
    KV_REQUIRE_PYTHON_MODULE("olefile");
    const std::vector<XlwtCase> cases = {
        {"SUM(A1:B2)", "SUM(A1:B2)"},                       // attribute-sum token
        {"IF(A1>0,1,2)", "IF(A1>0,1,2)"},                   // if/skip attributes, integer tokens
        {"Other!A1+'My Sheet'!B2:C3", "'Other'!A1+'My Sheet'!B2:C3"},
        {"-A1*2", "(-A1)*2"},
        {"2*3/4", "(2*3)/4"},
        {"A1/B1*C1", "A1/B1*C1"},
        {"\"a\"\"b\"&A1", "\"a\"\"b\"&A1"},
        {"ABS(-1.5)", "ABS(-1.5)"},
        {"1-(2-3)", "1-(2-3)"},
        {"A1-B1-C1", "A1-B1-C1"},
        {"A1&B1+C1", "A1&(B1+C1)"},
        {"(A1+B1)*C1", "(A1+B1)*C1"},
        {"NOW()", "NOW()"},
        {"0.000001", "1E-6"},
        {"A2=B2", "A2=B2"},
        {"$B$3+b$4", "$B$3+B$4"},
        {"round(A1, 2)", "ROUND(A1,2)"},
        {"MAX(1,2,3)", "MAX(1,2,3)"},
        {"Other!$A$1:$B$2", "'Other'!$A$1:$B$2"},
        {"SUM(Other!A1:A3)", "SUM('Other'!A1:A3)"},
        {"\"Привет\"&LEN(A1)", "\"Привет\"&LEN(A1)"},
        {"IF(AND(A1>=1,A1<=10),\"ok\",\"no\")", "IF(AND(A1>=1,A1<=10),\"ok\",\"no\")"},
        {"VLOOKUP(A1,Other!A1:B9,2,FALSE)", "VLOOKUP(A1,'Other'!A1:B9,2,FALSE)"},
        {"2^3", nullptr},  // power is not among the library's operators
    };
    kvtest::TempDir dir;
    std::vector<std::string> args = {dir.File("f.xls")};
    for (const auto& c : cases) args.push_back(c.input);
    auto result = kvtest::RunOracle("xls_formula_xlwt.py", args);
    ASSERT_EQ(result.exitCode, 0) << result.err;

    TXLSLinkTable links;
    TPtgParser decoder(links);
    TXLSFormulaParser compiler(links);
    for (const char16_t* s : {u"Data", u"Other", u"My Sheet"}) links.OwnDocument().AddSheetName(s);
    std::istringstream lines(result.out);
    std::string kind;
    std::size_t seen = 0;
    while (lines >> kind) {
        if (kind == "SUPBOOK") {
            std::string hex;
            lines >> hex;
            links.ReadSupBook(ftest::Hex(hex));
        } else if (kind == "EXTERNSHEET") {
            std::string hex;
            lines >> hex;
            links.ReadExternSheet(ftest::Hex(hex));
        } else if (kind == "FORMULA") {
            unsigned row, col, options;
            std::string hex;
            lines >> row >> col >> options >> hex;
            ASSERT_LT(row, cases.size());
            const XlwtCase& c = cases[row];
            SCOPED_TRACE(c.input);
            ++seen;
            int rc = decoder.DecodeFormula(0, static_cast<std::uint16_t>(row), ftest::Hex(hex),
                                           static_cast<std::uint8_t>(options), static_cast<std::uint8_t>(col));
            if (!c.expected) {
                EXPECT_EQ(rc, -1);
                continue;
            }
            ASSERT_EQ(rc, 0) << hex;
            // Formula text is 8-bit text in the library code page (1251 here).
            EXPECT_EQ(plat::CodePageToUtf8(decoder.ResultText(), 1251), c.expected);
            EXPECT_NO_THROW(compiler.Compile(decoder.ResultText()));
        } else {
            std::string rest;
            std::getline(lines, rest);
        }
    }
    EXPECT_EQ(seen, cases.size());
    EXPECT_EQ(links.ExternSheetCount(), 3);
}

}  // namespace
}  // namespace xls
