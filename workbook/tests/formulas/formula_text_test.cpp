#include <gtest/gtest.h>

#include <string>

#include "platform/base/text.h"
#include "workbook/formulas/formula_text.h"

namespace xls {
namespace {

// References to one sheet sent to another, as copying a sheet does to the
// names it copies: only a prefix naming exactly that one sheet changes.
TEST(FormulaText, OnlyPrefixesOfTheOneSheetAreRedirected) {
    struct Case {
        const char* formula;
        const char* from;
        const char* expected;
    };
    const Case cases[] = {
        {"'Source'!$B$1*2", "Source", "'Copy A'!$B$1*2"},
        {"Source!B1+Other!A1", "Source", "'Copy A'!B1+Other!A1"},
        {"SUM('Source'!A1:B2,Source!$C$3)", "Source", "SUM('Copy A'!A1:B2,'Copy A'!$C$3)"},
        // A string, a range of sheets, a longer sheet name and a name of the
        // sheet's text stay as they are.
        {"\"Source!A1\"&'Source'!A1", "Source", "\"Source!A1\"&'Copy A'!A1"},
        {"'Source:Other'!A1+Source:Other!B2", "Source", "'Source:Other'!A1+Source:Other!B2"},
        {"SourceX!A1+Source", "Source", "SourceX!A1+Source"},
        // Apostrophes inside a quoted sheet name are doubled.
        {"'It''s'!A1*'Its'!A1", "It's", "'Copy A'!A1*'Its'!A1"},
        {"'Лист 1'!A1", "Лист 1", "'Copy A'!A1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::Utf16ToUtf8(RedirectSheetReferences(plat::Utf8ToUtf16(c.formula), plat::Utf8ToUtf16(c.from),
                                                            u"Copy A")),
                  c.expected)
            << c.formula;
    }
    EXPECT_EQ(plat::Utf16ToUtf8(RedirectSheetReferences(u"'S'!A1", u"S", u"Bob's")), "'Bob''s'!A1");
}

// The words of a formula that may be names: not function calls, numbers,
// strings or the cells after a sheet prefix.
TEST(FormulaText, WordsAreTheNamesAFormulaMayUse) {
    std::string seen;
    for (const TFormulaTextPart& part : FormulaTextParts(u"SUM(Base, Tax)*2.5+'Other'!Total+\"Rate\"+Rate_2"))
        seen += (part.Kind == TFormulaTextPart::Sheet ? "sheet:" : "word:") + plat::Utf16ToUtf8(part.Text) + " ";
    EXPECT_EQ(seen, "word:Base word:Tax sheet:Other word:Rate_2 ");
}

}  // namespace
}  // namespace xls
