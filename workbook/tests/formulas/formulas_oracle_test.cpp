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
#include "workbook/formulas/compiler.h"
#include "workbook/formulas/decoder.h"
#include "workbook/formulas/link_table.h"
#include "workbook/tests/fixture.h"
#include "workbook/tests/formulas/expression_bytes.h"

namespace xls {
namespace {

using kvtest::XlsTest;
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
        {"Other!A1+'My Sheet'!B2:C3", "Other!A1+'My Sheet'!B2:C3"},
        {"-A1*2", "-A1*2"},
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
        {"Other!$A$1:$B$2", "Other!$A$1:$B$2"},
        {"SUM(Other!A1:A3)", "SUM(Other!A1:A3)"},
        {"\"Привет\"&LEN(A1)", "\"Привет\"&LEN(A1)"},
        {"IF(AND(A1>=1,A1<=10),\"ok\",\"no\")", "IF(AND(A1>=1,A1<=10),\"ok\",\"no\")"},
        {"VLOOKUP(A1,Other!A1:B9,2,FALSE)", "VLOOKUP(A1,Other!A1:B9,2,FALSE)"},
        {"2^3", "2^3"},
        {"-2^2", "-2^2"},                                   // the sign binds tighter than "^"
        {"(1+2)^3", "(1+2)^3"},
        {"PMT(0.05,10,1000)", "PMT(0.05,10,1000)"},
        {"COUNTIF(A1:A9,\">3\")", "COUNTIF(A1:A9,\">3\")"},
        {"TEXT(A1,\"0.00\")", "TEXT(A1,\"0.00\")"},
        {"OFFSET(A1,1,2)", "OFFSET(A1,1,2)"},
        {"A1%", "A1%"},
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
            links.ReadSupBook(kvtest::Hex(hex));
        } else if (kind == "EXTERNSHEET") {
            std::string hex;
            lines >> hex;
            links.ReadExternSheet(kvtest::Hex(hex));
        } else if (kind == "FORMULA") {
            unsigned row, col, options;
            std::string hex;
            lines >> row >> col >> options >> hex;
            ASSERT_LT(row, cases.size());
            const XlwtCase& c = cases[row];
            SCOPED_TRACE(c.input);
            ++seen;
            int rc = decoder.DecodeFormula(0, static_cast<std::uint16_t>(row), kvtest::Hex(hex),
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

// The other way: bytes of the library's compiler, decompiled by python3-xlrd's
// own formula decoder (tools/oracles/xls_formula_xlrd.py). xlrd writes numbers
// with ".0", a 3-D cell as a one-cell range, and parentheses where the bytes
// group differently from its usual priorities: the texts below show how the
// library's priorities group the typed text.
TEST_F(XlsTest, CompiledFormulasDecompileInXlrd) {
    KV_REQUIRE_PYTHON_MODULE("xlrd");
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"1-2+3", "1.0-2.0+3.0"},
        {"(1+2)*3", "(1.0+2.0)*3.0"},
        {"-A1*2", "-A1*2.0"},             // the sign binds tightest, as in other programs
        {"-2^2", "-2.0^2.0"},
        {"A1&B1+C1", "(A1&B1)+C1"},       // "&" binds like "+"
        {"+A1", "+A1"},
        {"A1<=B1", "A1<=B1"},
        {"A1<>B1", "A1<>B1"},
        {"1+2>=3", "1.0+2.0>=3.0"},
        {"$B$10+B$10+$C7", "$B$10+B$10+$C7"},
        {"sum( $A$1:b$2 )", "SUM($A$1:B$2)"},
        {"SUM((A1):B2)", "SUM(A1:B2)"},   // memory-function prefix and range operator
        {"IF(A1,,2)", "IF(A1,,2.0)"},
        {"IF(,1,2)", "IF(,1.0,2.0)"},
        {"MAX(1,ABS(-2),ROUND(A1,2))", "MAX(1.0,ABS(-2.0),ROUND(A1,2.0))"},
        {"CONCATENATE(\"x\",LEFT(A1,2))", "CONCATENATE(\"x\",LEFT(A1,2.0))"},
        {"\"a\"\"b\"&\"\"", "\"a\"\"b\"&\"\""},
        {"TRUE<>false", "TRUE<>FALSE"},
        {"Sheet2!B3*Total", "Sheet2!B3:B3*Total"},
        {"SUMIF(A1:A9,\">0\",B1:B9)", "SUMIF(A1:A9,\">0\",B1:B9)"},
        {"IV65536", "IV65536"},
        {"A1:A1", "A1"},
        {"COUNTBLANK(A1:A3)", "COUNTBLANK(A1:A3)"},
        {"NOW()", "NOW()"},
    };
    TXLSLinkTable links;
    for (const char16_t* s : {u"Sheet1", u"Sheet2", u"My Sheet"}) links.OwnDocument().AddSheetName(s);
    links.AddOwnSheetRefs();
    links.OwnDocument().AddName(u"Total", nullptr, 0, 0);
    TXLSFormulaParser compiler(links);
    std::vector<std::string> args;
    for (const auto& c : cases) {
        std::string hex;
        for (char ch : kvtest::ToHex(compiler.Compile(c.first)))
            if (ch != ' ') hex += ch;
        args.push_back(hex);
    }
    auto result = kvtest::RunOracle("xls_formula_xlrd.py", args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream lines(result.out);
    std::string line;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line, c.second);
    }
}

}  // namespace
}  // namespace xls
