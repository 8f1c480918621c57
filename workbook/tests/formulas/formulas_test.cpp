#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "workbook/common/errors.h"
#include "workbook/common/library_settings.h"
#include "workbook/formulas/compiler.h"
#include "workbook/formulas/decoder.h"
#include "workbook/formulas/link_table.h"
#include "workbook/tests/fixture.h"
#include "workbook/tests/formulas/expression_bytes.h"

namespace xls {
namespace {

using kvtest::XlsTest;
using kvtest::Hex;
using kvtest::Num;
using kvtest::ToHex;

class FormulaTest : public XlsTest {
protected:
    void SetUp() override {
        XlsTest::SetUp();
        links.OwnDocument().AddSheetName(u"Sheet1");
        links.OwnDocument().AddSheetName(u"Sheet2");
        links.OwnDocument().AddSheetName(u"My Sheet");
        links.AddOwnSheetRefs();  // entries 0, 1, 2
        links.OwnDocument().AddName(u"Total", nullptr, 0, 0);
    }
    std::string Compile(std::string_view text) { return compiler.Compile(text); }
    std::string Decode(std::string_view bytes) { return decoder.Decode(bytes); }

    TXLSLinkTable links;
    TXLSFormulaParser compiler{links};
    TPtgParser decoder{links};
};

struct Case {
    const char* text;     // formula as typed
    std::string bytes;    // what the compiler must produce
    const char* decoded;  // what the decoder gives back for those bytes
    std::string again{};  // bytes of the decoded text when not the same (same meaning)
};

TEST_F(FormulaTest, TableOfFormulasCompilesToTheirBytesAndDecodesBack) {
    const std::string A1 = Hex("44 00 00 00 C0"), B1 = Hex("44 00 00 01 C0"), C1 = Hex("44 00 00 02 C0");
    const std::vector<Case> cases = {
        {"1", Num(1), "1"},
        {"=1", Num(1), "1"},
        {"2.5E-3", Num(0.0025), "0.0025"},
        {"1E-6", Num(1e-6), "1E-6"},
        {"-A1", A1 + Hex("13"), "-A1"},
        {"+A1", A1 + Hex("12"), "+A1"},
        {"SUM(A1:B2)", Hex("25 0000 0100 00 C0 01 C0  42 01 0400"), "SUM(A1:B2)"},
        {"sum( $A$1:b$2 )", Hex("25 0000 0100 00 00 01 40  42 01 0400"), "SUM($A$1:B$2)"},
        {"NOW()", Hex("42 00 4A00"), "NOW()"},
        {"IF(A1,,2)", A1 + Hex("16") + Num(2) + Hex("42 03 0100"), "IF(A1,,2)"},
        {"IF(,1,2)", Hex("16") + Num(1) + Num(2) + Hex("42 03 0100"), "IF(,1,2)"},  // omitted first argument
        {"IF(A1,1,)", A1 + Num(1) + Hex("16 42 03 0100"), "IF(A1,1,)"},
        {"(1+2)*3", Num(1) + Num(2) + Hex("03 15") + Num(3) + Hex("05"), "(1+2)*3"},
        {"1-2+3", Num(1) + Num(2) + Hex("04") + Num(3) + Hex("03"), "1-2+3"},
        {"8/2/2", Num(8) + Num(2) + Hex("06") + Num(2) + Hex("06"), "8/2/2"},
        {"2*3/4", Num(2) + Num(3) + Num(4) + Hex("06 05"), "2*3/4"},
        {"A1&B1+C1", A1 + B1 + Hex("08") + C1 + Hex("03"), "A1&B1+C1"},
        {"A1<B1", A1 + B1 + Hex("09"), "A1<B1"},
        {"A1<=B1", A1 + B1 + Hex("0A"), "A1<=B1"},
        {"A1=B1", A1 + B1 + Hex("0B"), "A1=B1"},
        {"A1>=B1", A1 + B1 + Hex("0C"), "A1>=B1"},
        {"A1>B1", A1 + B1 + Hex("0D"), "A1>B1"},
        {"A1<>B1", A1 + B1 + Hex("0E"), "A1<>B1"},
        {"1+2=3", Num(1) + Num(2) + Hex("03") + Num(3) + Hex("0B"), "1+2=3"},
        {" true ", Hex("1D 01"), "TRUE"},
        {"False", Hex("1D 00"), "FALSE"},
        {"\"TRUE\"", Hex("17 04 01 5400 5200 5500 4500"), "\"TRUE\""},
        {"\"a\"\"b\"", Hex("17 03 01 6100 2200 6200"), "\"a\"\"b\""},
        {"\"\"", Hex("17 00 01"), "\"\""},
        {"\"it's\"&A1", Hex("17 04 01 6900 7400 2700 7300") + A1 + Hex("08"), "\"it's\"&A1"},
        {"$B$10", Hex("44 0900 01 00"), "$B$10"},
        {"$B10+B$10", Hex("44 0900 01 80  44 0900 01 40  03"), "$B10+B$10"},
        {"A1:A1", Hex("44 0000 00 C0"), "A1"},  // one cell, written as A1 alone is
        {"IV65536", Hex("44 FFFF FF C0"), "IV65536"},
        {"Sheet2!B3", Hex("5A 0100 0200 01 C0"), "Sheet2!B3"},
        {"'My Sheet'!$A$1:B2", Hex("3B 0200 0000 0100 00 00 01 C0"), "'My Sheet'!$A$1:B2"},
        {"My Sheet!C1+1", Hex("5A 0200 0000 02 C0") + Num(1) + Hex("03"), "'My Sheet'!C1+1"},
        {"Sheet1:Sheet2!C1", Hex("3A 0300 0000 02 C0"), "Sheet1:Sheet2!C1"},
        {"Total*2", Hex("23 0100 0000") + Num(2) + Hex("05"), "Total*2"},
        {"MAX(1,ABS(-2),ROUND(A1,2))",
         Num(1) + Num(2) + Hex("13 42 01 1800") + A1 + Num(2) + Hex("42 02 1B00  42 03 0700"),
         "MAX(1,ABS(-2),ROUND(A1,2))"},
        {"CONCATENATE(\"x\",LEFT(A1,2))",
         Hex("17 01 01 7800") + A1 + Num(2) + Hex("42 02 7300 42 02 5001"), "CONCATENATE(\"x\",LEFT(A1,2))"},
        {"VLOOKUP(A1,Sheet2!A1:B9,2,FALSE)",
         A1 + Hex("3B 0100 0000 0800 00 C0 01 C0") + Num(2) + Hex("1D 00 42 04 6600"),
         "VLOOKUP(A1,Sheet2!A1:B9,2,FALSE)"},
        {"COUNTBLANK(A1:A3)+TODAY()", Hex("25 0000 0200 00 C0 00 C0 42 01 5B01 42 00 DD00 03"),
         "COUNTBLANK(A1:A3)+TODAY()"},
        {"(A1):B2", Hex("24 0000 00 C0 15 24 0100 01 C0 11"), "(A1):B2"},
        {"SUM((A1):B2)", Hex("29 0C00 24 0000 00 C0 15 24 0100 01 C0 11 42 01 0400"), "SUM((A1):B2)"},
        {"1-(2-3)", Num(1) + Num(2) + Num(3) + Hex("04 15 04"), "1-(2-3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string bytes = Compile(c.text);
        EXPECT_EQ(ToHex(bytes), ToHex(c.bytes));
        std::string text = Decode(bytes);
        EXPECT_EQ(text, c.decoded);
        EXPECT_EQ(ToHex(Compile(text)), ToHex(c.again.empty() ? bytes : c.again)) << "decoded text " << text;
    }
}

TEST_F(FormulaTest, EmptyTextsGiveNoBytes) {
    EXPECT_EQ(Compile(""), "");
    EXPECT_EQ(Compile("="), "");
    EXPECT_EQ(Compile("   "), "");
}

TEST_F(FormulaTest, ArgumentSeparatorIsTheLibrarys) {
    SetArgumentSeparator(';');
    std::string bytes = Compile("IF(A1>0;1;2)");
    EXPECT_EQ(ToHex(bytes), ToHex(Hex("44 0000 00 C0") + Num(0) + Hex("0D") + Num(1) + Num(2) + Hex("42 03 0100")));
    EXPECT_EQ(Decode(bytes), "IF(A1>0;1;2)");
    // A comma is then an ordinary character of a token: "1,5" is a name, not two arguments.
    EXPECT_EQ(static_cast<unsigned char>(Compile("SUM(1,5)")[0]), 0x39);
}

TEST_F(FormulaTest, DataValidationFormulasAreRelativeToTheirBaseCell) {
    EXPECT_EQ(ToHex(compiler.CompileAt("B10", 9, 1)), "4C 00 00 00 C0");
    EXPECT_EQ(ToHex(compiler.CompileAt("$B$10", 9, 1)), "44 09 00 01 00");
    EXPECT_EQ(ToHex(compiler.CompileAt("$B9", 9, 1)), "4C FF FF 01 80");
    EXPECT_EQ(ToHex(compiler.CompileAt("A9:C11", 9, 1)), "2D FF FF 01 00 FF C0 01 C0");
    EXPECT_EQ(ToHex(compiler.CompileAt("B10:B10", 9, 1)), "4C 00 00 00 C0");
    // An offset that happens to equal an absolute part is no single cell:
    // B10:$A$1 at B10 stays an area.
    std::string area = compiler.CompileAt("B10:$A$1", 9, 1);
    EXPECT_EQ(ToHex(area), "2D 00 00 00 00 00 C0 00 00");
    EXPECT_EQ(decoder.DecodeFormula(0, 9, area, 0, 1), 0);
    EXPECT_EQ(decoder.ResultText(), "B10:$A$1");
    // The decoder makes relative parts absolute again at the same base.
    EXPECT_EQ(decoder.DecodeFormula(0, 9, Hex("4C FFFF 00 C0"), 0, 1), 0);
    EXPECT_EQ(decoder.ResultText(), "B9");
    EXPECT_EQ(decoder.DecodeFormula(0, 9, Hex("2D FFFF 0100 FF C0 01 C0"), 0, 1), 0);
    EXPECT_EQ(decoder.ResultText(), "A9:C11");
    EXPECT_EQ(decoder.DecodeFormula(0, 9, Hex("4C FFFF 01 80"), 0, 1), 0);
    EXPECT_EQ(decoder.ResultText(), "$B9");
    // Compile keeps absolute mode: the same text is no longer relative.
    EXPECT_EQ(ToHex(Compile("B10")), "44 09 00 01 C0");
}

// An area whose corners name one cell stays an area unless their "$" flags are the same too:
// SUM(B$9:B9) is a running total that grows as it is copied down.
TEST_F(FormulaTest, AreaOfOneCellKeepsItsFlags) {
    // The tokens of IF($A9="","",SUM(B$9:B9)) as a real workbook holds them (with attribute tokens).
    const std::string real = Hex("44 0800 00 80 17 00 00 0B 19 02 0700 17 00 00 19 08 1400 "
                                 "25 0800 0800 01 40 01 C0 19 10 0028 19 08 0300 42 03 0100");
    const std::string text = Decode(real);
    EXPECT_EQ(text, "IF($A9=\"\",\"\",SUM(B$9:B9))");
    EXPECT_NE(ToHex(Compile(text)).find("25 08 00 08 00 01 40 01 C0 42 01 04 00"), std::string::npos)
        << ToHex(Compile(text));
    const struct {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"SUM(B$9:B9)", Hex("25 0800 0800 01 40 01 C0 42 01 0400")},
        {"$A$1:A1", Hex("25 0000 0000 00 00 00 C0")},
        {"A1:$A1", Hex("25 0000 0000 00 C0 00 80")},
        {"A1:A1+1", Hex("44 0000 00 C0") + Num(1) + Hex("03")},  // the same flags: the cell, as A1+1
        {"SUM($B$2:$B$2)", Hex("44 0100 01 00 42 01 0400")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string bytes = Compile(c.text);
        EXPECT_EQ(ToHex(bytes), ToHex(c.bytes));
        EXPECT_EQ(ToHex(Compile(Decode(bytes))), ToHex(bytes));
    }
    // Relative to a base cell (data validation), the flags decide too.
    EXPECT_EQ(ToHex(compiler.CompileAt("B$10:B10", 9, 1)), "2D 09 00 00 00 00 40 00 C0");
}

TEST_F(FormulaTest, StringConstantsUpTo255Characters) {
    std::string s255(255, 'x');
    std::string bytes = Compile("\"" + s255 + "\"");
    ASSERT_EQ(bytes.size(), 3u + 510u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 255);
    EXPECT_EQ(Decode(bytes), "\"" + s255 + "\"");
    try {
        Compile("\"" + s255 + "x\"");
        FAIL() << "256 characters compiled";
    } catch (const EXLSError& e) {
        EXPECT_EQ(e.Code(), xeInvalidFormula);
        EXPECT_EQ(e.Message(), "Invalid formula. \"" + s255 + "x\"");
    }
}

TEST_F(FormulaTest, FormulasThatAreNoExpressionAreRejected) {
    // Written as they stand they would give token strings that no reader can evaluate.
    for (const char* text : {"1+", "*2", "2*-3", "SUM(1,)+", "(1)(2)",
                             // unbalanced parentheses
                             "1)", "(1", "1)(", "SUM(1))", "SUM(1", "MYFUNC(1", "((1)", "SUM((1)", ")",
                             // separators outside the parentheses of a call
                             ",1", "1,", ",,>B1", ",,-,", "(1,2)", "1+(2,3)",
                             // a parenthesised list inside a call would be flattened into its arguments
                             "SUM((A1,B1),C1)", "INDEX((A1:B2,C1:D2),1,1,2)", "IF((A1,),1,2)",
                             // a #REF! reference on a sheet, as the decoder shows it, names no other workbook
                             "Sheet1!#REF!", "'My Sheet'!#REF!+1",
                             // an intersection or a string beside a reference is no external name
                             "A1 B1", "$A2057 \"\"&\"x\""}) {
        SCOPED_TRACE(text);
        try {
            Compile(text);
            FAIL() << "compiled";
        } catch (const EXLSError& e) {
            EXPECT_EQ(e.Code(), xeInvalidFormula);
            EXPECT_EQ(e.Message(), std::string("Invalid formula. ") + text);
        }
    }
    // Separators and parentheses where they belong still compile.
    for (const char* text : {"SUM((A1),(B1:B2),((3)))", "IF(,1,2)", "IF(A1,,)", "MAX(1,(2+3)*4,ABS(-(5)))",
                             "MYFUNC((1),2)", "((SUM(1,2)))"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Decode(Compile(text)), text);
    }
    // References outside the sheet are not silently wrapped: A0 and IW1 are
    // names (of an add-in), as a cell parser with wrap-around would give row
    // 65535 or column A.
    EXPECT_EQ(static_cast<unsigned char>(Compile("A0")[0]), 0x39);
    EXPECT_EQ(static_cast<unsigned char>(Compile("IW1")[0]), 0x39);
}

TEST_F(FormulaTest, AddInAndExternalReferences) {
    std::string bytes = Compile("MYFUNC(1,2)");
    // <UDF>(MYFUNC,1,2): the name first, then the arguments, then function 255 with 3 arguments.
    int addIn = links.DocumentCount() - 1;
    EXPECT_TRUE(links.GetDocument(addIn).AddIn);
    EXPECT_EQ(links.GetExternSheet(3), (TXLSExternSheet{static_cast<std::uint16_t>(addIn), 0xFFFE, 0xFFFE}));
    EXPECT_EQ(ToHex(bytes), ToHex(Hex("39 0300 0100 0000") + Num(1) + Num(2) + Hex("42 03 FF00")));
    EXPECT_EQ(Decode(bytes), "MYFUNC(1,2)");
    EXPECT_EQ(ToHex(Compile("MYFUNC()")), "39 03 00 01 00 00 00 42 01 FF 00");
    EXPECT_EQ(Decode(Compile("MYFUNC()")), "MYFUNC()");
    // A call of a name of the workbook itself (a macro function), as a file may
    // hold it with either name token: the text read back compiles again, to
    // the call with the workbook's own name token.
    const std::string ownCall = Hex("23 0100 0000") + Num(1) + Hex("42 02 FF00");
    for (const std::string& call : {ownCall, Hex("39 0200 0100 0000") + Num(1) + Hex("42 02 FF00")}) {
        SCOPED_TRACE(ToHex(call));
        const std::string text = Decode(call);
        EXPECT_EQ(text, "Total(1)");
        EXPECT_EQ(ToHex(Compile(text)), ToHex(ownCall));
    }

    bytes = Compile("[C:\\x\\Book.xls]Data!A1");
    int docs = links.DocumentCount();
    EXPECT_EQ(links.GetDocument(docs - 1).Path, u"C:\\x\\Book.xls");
    EXPECT_EQ(links.GetDocument(docs - 1).GetSheetName(0), u"Data");
    EXPECT_EQ(ToHex(bytes), "5A 04 00 00 00 00 C0");
    std::string text = Decode(bytes);
    EXPECT_EQ(text, "'C:\\x\\[Book.xls]Data'!A1");
    EXPECT_EQ(Compile(text), bytes);
    EXPECT_EQ(links.DocumentCount(), docs);  // resolving again adds nothing
    EXPECT_EQ(links.ExternSheetCount(), 5);
}

TEST_F(FormulaTest, DecodesTheTokensOfTheFileFormat) {
    EXPECT_EQ(Decode(Hex("44 0000 00 C0")), "A1");
    EXPECT_EQ(Decode(Hex("44 0000 00 00")), "$A$1");
    EXPECT_EQ(Decode(Hex("44 0000 00 40")), "A$1");
    EXPECT_EQ(Decode(Hex("64 0000 00 80")), "$A1");  // array class reads alike
    EXPECT_EQ(Decode(Num(1) + Num(2) + Hex("03 15")), "(1+2)");
    EXPECT_EQ(Decode(Hex("1E 2A00")), "42");
    EXPECT_EQ(Decode(Num(-2) + Hex("21 1800")), "ABS(-2)");  // fixed-argument function
    EXPECT_EQ(Decode(Hex("44 0000 00 C0 19 10 00 00")), "SUM(A1)");             // attribute sum
    EXPECT_EQ(Decode(Hex("19 40 00 01 44 0000 00 C0")), "A1");                  // attribute space skipped
    SetLibraryCodePage(1252);
    EXPECT_EQ(Decode(Hex("17 02 00 E9 22")), "\"\xE9\"\"\"");  // compressed characters are Latin-1
    EXPECT_EQ(Decode(""), "");
}

TEST_F(FormulaTest, SharedFormulasDecodeRelativeToTheCell) {
    // A shared formula over B2:B10 whose tokens refer one row up.
    std::string body = Hex("0100 0900 01 01 00 00 0500") + Hex("4C FFFF 00 C0");
    decoder.SharedFormulas().Add(0, body);
    EXPECT_EQ(decoder.DecodeFormula(0, 5, Hex("01 0100 01 00"), 0x08, 1), 0);
    EXPECT_EQ(decoder.ResultText(), "B5");
    // Another sheet has no shared formula there: the cell's own bytes (a
    // shared-formula pointer) are not readable.
    EXPECT_EQ(decoder.DecodeFormula(1, 5, Hex("01 0100 01 00"), 0x08, 1), -1);
    EXPECT_EQ(decoder.ResultText(), "");
    EXPECT_THROW(decoder.SharedFormulas().Add(0, Hex("0100 0900 01")), EXLSError);
}

// Every token kind of the format that a formula of another program holds, with
// the text the format's conventions give it (the texts SheetJS shows for the
// same tokens in LibreOffice's files).
TEST_F(FormulaTest, OperatorsConstantsAndReferencesOfEveryKindDecode) {
    // Entry 3: a sheet deleted since (FFFF); entry 4: sheets 0 to 1.
    links.FindOrAddExternSheet(links.OwnDocumentIndex(), 0xFFFF, 0xFFFF, 1);
    links.FindOrAddExternSheet(links.OwnDocumentIndex(), 0, 1, 1);
    const std::string A1 = Hex("44 0000 00 C0"), B1 = Hex("44 0000 01 C0");
    const std::string areaA = Hex("25 0000 0100 00 C0 01 C0"), areaB = Hex("25 0000 0200 01 C0 02 C0");
    struct Row { std::string bytes; const char* text; std::string extra{}; };
    const std::vector<Row> rows = {
        {Num(2) + Num(3) + Hex("07"), "2^3"},
        {A1 + Hex("13") + Num(2) + Hex("07"), "-A1^2"},       // the sign first: (-A1)^2
        {A1 + Num(2) + Hex("07 13"), "-(A1^2)"},
        {A1 + Hex("14") + Num(3) + Hex("05"), "A1%*3"},
        {A1 + Num(1) + Hex("03 14"), "(A1+1)%"},
        {A1 + B1 + Hex("10"), "A1,B1"},                          // union
        {A1 + B1 + Hex("10 42 01 0400"), "SUM((A1,B1))"},
        {areaA + areaB + Hex("0F"), "A1:B2 B1:C3"},               // intersection
        {A1 + B1 + Hex("08"), "A1&B1"},
        {Hex("1C 00"), "#NULL!"}, {Hex("1C 07"), "#DIV/0!"}, {Hex("1C 0F"), "#VALUE!"}, {Hex("1C 17"), "#REF!"},
        {Hex("1C 1D"), "#NAME?"}, {Hex("1C 24"), "#NUM!"},   {Hex("1C 2A"), "#N/A"},
        {Hex("2A 0000 0000"), "#REF!"},                           // tRefErr
        {Hex("4B 0000 0000 0000 0000"), "#REF!"},                 // tAreaErr
        {Hex("3C 0100 0000 0000"), "Sheet2!#REF!"},               // tRefErr3d
        {Hex("3D 0200 0000 0000 0000 0000"), "'My Sheet'!#REF!"},
        {Hex("3A 0300 0000 00 C0"), "#REF!A1"},                   // a deleted sheet
        {Hex("3B 0400 0000 0100 00 00 01 00"), "Sheet1:Sheet2!$A$1:$B$2"},
        {Num(1) + Num(2) + Num(3) + Hex("42 03 3B00"), "PMT(1,2,3)"},
        {A1 + Num(1) + Hex("41 5A01"), "COUNTIF(A1,1)"},          // fixed-argument form
        {A1 + Hex("17 04 00 30 2E 30 30 41 3000"), "TEXT(A1,\"0.00\")"},
        {A1 + Num(1) + Num(2) + Hex("42 03 4E00"), "OFFSET(A1,1,2)"},
        // CHOOSE(2,A1,B1): the choose attribute with its jump table of 3 offsets, a goto after each value.
        {Hex("1E 0200 19 04 0200 0800 0C00 1000") + A1 + Hex("19 08 0900") + B1 + Hex("19 08 0300 42 03 6400"),
         "CHOOSE(2,A1,B1)"},
        // IF(1,2,3) with its if and goto attributes, and a volatile attribute first.
        {Hex("19 01 0000 1E 0100 19 02 0700 1E 0200 19 08 0700 1E 0300 19 08 0300 42 03 0100"), "IF(1,2,3)"},
        // A memory area: its rectangles follow the tokens; the sub-expression is the reference.
        {Hex("26 00000000 0900") + areaA + Hex("42 01 0400"), "SUM(A1:B2)", Hex("0100 0000 0100 0000 0100")},
        // {1,2;3,4}: columns - 1, rows - 1, then four numbers.
        {Hex("60 00000000000000 42 01 0400"), "SUM({1,2;3,4})",
         Hex("01 0100") + Hex("01") + Num(1).substr(1) + Hex("01") + Num(2).substr(1) + Hex("01") +
             Num(3).substr(1) + Hex("01") + Num(4).substr(1)},
        {Hex("40 00000000000000"), "{TRUE,#N/A,\"ab\"}",
         Hex("02 0000 04 01 00000000000000 10 2A 00000000000000 02 0200 00 61 62")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        ASSERT_EQ(decoder.DecodeFormula(0, 0, r.bytes, 0, 0, r.extra), 0) << ToHex(r.bytes);
        EXPECT_EQ(decoder.ResultText(), r.text);
    }
    // Array data cut short is no formula.
    EXPECT_EQ(decoder.DecodeFormula(0, 0, Hex("40 00000000000000"), 0, 0, Hex("01 0000 01 00")), -1);
    // Text the code page lacks: the 8-bit text marks what it lost, the UTF-16 text keeps it.
    SetLibraryCodePage(1252);
    ASSERT_EQ(decoder.DecodeFormula(0, 0, Hex("17 02 01 22 6F AC 20"), 0, 0), 0);
    EXPECT_EQ(decoder.ResultWide(), u"\"漢€\"");
    EXPECT_TRUE(decoder.ResultLossy());
    EXPECT_EQ(decoder.ResultText(), "\"?\x80\"");
}

TEST_F(FormulaTest, CompilerWritesPowerPercentErrorsAndUnicodeAndChecksArgumentCounts) {
    const std::string A1 = Hex("44 0000 00 C0");
    EXPECT_EQ(ToHex(Compile("2^3")), ToHex(Num(2) + Num(3) + Hex("07")));
    EXPECT_EQ(ToHex(Compile("-2^2")), ToHex(Num(2) + Hex("13") + Num(2) + Hex("07")));  // (-2)^2, as others read it
    EXPECT_EQ(ToHex(Compile("A1%*3")), ToHex(A1 + Hex("14") + Num(3) + Hex("05")));
    EXPECT_EQ(ToHex(Compile("IF(A1,#DIV/0!,#n/a)")), ToHex(A1 + Hex("1C 07 1C 2A 42 03 0100")));
    EXPECT_EQ(ToHex(Compile("PMT(1,2,3)")), ToHex(Num(1) + Num(2) + Num(3) + Hex("42 03 3B00")));
    EXPECT_EQ(ToHex(Compile("COUNTIF(A1,1)")), ToHex(A1 + Num(1) + Hex("42 02 5A01")));
    // T and N are functions only where a call follows.
    links.OwnDocument().AddName(u"N", nullptr, 0, 0);
    EXPECT_EQ(ToHex(Compile("N+T(A1)")), ToHex(Hex("23 0200 0000") + A1 + Hex("42 01 8200 03")));
    EXPECT_EQ(ToHex(compiler.CompileWide(u"\"漢\"&A1")), ToHex(Hex("17 01 01 22 6F") + A1 + Hex("08")));
    for (const char* bad : {"ROUND(1)", "PMT(1,2)", "NOW(1)", "TEXT(A1,1,2)"}) {
        SCOPED_TRACE(bad);
        try {
            Compile(bad);
            ADD_FAILURE() << "compiled";
        } catch (const EXLSError& e) {
            EXPECT_EQ(e.Code(), xeInvalidFormula);
        }
    }
    // What the compiler writes the decoder reads back to the same text.
    for (const char* text : {"2^3", "-A1^2", "A1%*3", "IF(A1,#DIV/0!,#N/A)", "PMT(1,2,3)", "Sheet1:Sheet2!C1"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Decode(Compile(text)), text);
    }
}

TEST_F(FormulaTest, StringOf200WideCharacters) {
    std::string bytes = Hex("17 C8 01");
    std::string expected = "\"";
    for (int i = 0; i < 200; ++i) {
        bytes += Hex("41 00");
        expected += 'A';
    }
    expected += '"';
    EXPECT_EQ(Decode(bytes), expected);
}

TEST_F(FormulaTest, UnreadableTokensGiveMinusOne) {
    const std::vector<std::string> bad = {
        Hex("1C 08"),                   // an error code the format does not have
        Hex("18 01"),                   // an extended token
        Hex("44 0000 01 C1"),           // column beyond IV
        Hex("42 01 7B01"),              // function number not in the table
        Hex("21 0400"),                 // SUM as a fixed-argument function
        Hex("19 04 02 00 04 00 06 00"), // choose attribute
        Hex("49 0200 44"),              // memory function in the value class
        Hex("FF"),
        Hex("1F 00 00 00 00 00 00 F0 7F"),  // an infinity
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(ToHex(b));
        EXPECT_EQ(decoder.DecodeFormula(0, 0, b, 0, 0), -1);
        EXPECT_EQ(decoder.ResultText(), "");
        EXPECT_THROW(Decode(b), EXLSError);
    }
    // Sequences that are no single expression, and indexes outside the link table.
    for (const auto& b : {Num(1) + Num(2), Hex("03"), Hex("42 02 0400") , Hex("23 0900 0000"),
                          Hex("3A 0900 0000 00 C0"), Hex("39 0900 0100 0000"), Hex("23 0000 0000")}) {
        SCOPED_TRACE(ToHex(b));
        EXPECT_THROW(Decode(b), EXLSError);
    }
    // Missing arguments are arguments of a call only: an operator, a sign or a parenthesis
    // around one has no text to show ("16 16 06" would read as "/"), nor has a formula of one.
    for (const auto& b : {Hex("16 16 06"), Num(1) + Hex("16 03"), Hex("16 13"),
                          Hex("16 15"), Hex("16"), Hex("16 16 0D"), Hex("16") + Num(1) + Hex("42 02 FF00")}) {
        SCOPED_TRACE(ToHex(b));
        try {
            Decode(b);
            ADD_FAILURE() << "decoded as " << decoder.ResultText();
        } catch (const EXLSError& e) {
            EXPECT_EQ(e.Code(), xeFormulaNotRecognized);
        }
    }
    EXPECT_EQ(Decode(Hex("16 16") + Num(2) + Hex("42 03 0100")), "IF(,,2)");
    // A single missing argument shows as an empty call, the way other programs show
    // it; as text that is too few arguments, which the compiler refuses (the file's
    // own tokens are what a save writes back).
    for (const auto& [b, shown] : std::vector<std::pair<std::string, std::string>>{
             {Hex("16 42 01 1000"), "COS()"}, {Hex("16 41 1000"), "COS()"}, {Hex("16 42 01 2400"), "AND()"}}) {
        SCOPED_TRACE(ToHex(b));
        EXPECT_EQ(Decode(b), shown);
        EXPECT_THROW(Compile(shown), EXLSError);
    }
    // An add-in call takes its name from a name token, not from any value: a call
    // whose "name" is SQRT(3) would read as SQRT(3)(2), which no compiler takes back.
    try {
        Decode(Num(3) + Hex("42 01 1400") + Num(2) + Hex("42 02 FF00"));
        ADD_FAILURE() << "decoded as " << decoder.ResultText();
    } catch (const EXLSError& e) {
        EXPECT_EQ(e.Code(), xeFormulaNotRecognized);
    }
}

// Every prefix of every formula of a set stays inside its bytes: the decoder
// gives -1, raises EXLSError or decodes a shorter valid formula.
TEST_F(FormulaTest, TruncationSweepStaysInsideTheBytes) {
    std::vector<std::string> formulas = {
        "SUM(A1:B2)+Sheet2!B3*'My Sheet'!$A$1:B2", "IF(A1<>\"abc\",Total,-3.5E-7)", "MYFUNC(1,\"x\")&Sheet1:Sheet2!C1",
        "SUM((A1):B2)", "CONCATENATE(\"" + std::string(100, 'q') + "\",TRUE)"};
    for (const auto& f : formulas) {
        std::string bytes = Compile(f);
        for (std::size_t n = 0; n <= bytes.size(); ++n) {
            // Copy into an exact-size heap buffer so that AddressSanitizer sees any overread.
            std::unique_ptr<char[]> buf(new char[n == 0 ? 1 : n]);
            std::memcpy(buf.get(), bytes.data(), n);
            try {
                int rc = decoder.DecodeFormula(0, 0, std::string_view(buf.get(), n), 0, 0);
                EXPECT_TRUE(rc == 0 || rc == -1);
                if (n == bytes.size()) {
                    EXPECT_EQ(rc, 0);
                }
            } catch (const EXLSError&) {
                EXPECT_LT(n, bytes.size());
            }
        }
    }
    // Random bytes never escape as anything but EXLSError.
    std::mt19937 rng(12345);
    for (int round = 0; round < 3000; ++round) {
        std::size_t n = rng() % 24;
        std::unique_ptr<char[]> buf(new char[n == 0 ? 1 : n]);
        for (std::size_t i = 0; i < n; ++i) buf[i] = static_cast<char>(rng() % 3 == 0 ? rng() % 0x80 : rng());
        try {
            decoder.DecodeFormula(0, 7, std::string_view(buf.get(), n), 0, 3);
        } catch (const EXLSError&) {
        }
    }
}

// A tiny evaluator of numeric token strings: +, -, *, /, unary minus and plus,
// parentheses, comparisons. Used to check that decoded text means the same.
double Evaluate(const std::string& bytes) {
    std::vector<double> st;
    std::size_t i = 0;
    auto pop = [&] { double v = st.back(); st.pop_back(); return v; };
    while (i < bytes.size()) {
        auto t = static_cast<unsigned char>(bytes[i++]);
        if (t == 0x1F) {
            double v;
            std::memcpy(&v, bytes.data() + i, 8);
            i += 8;
            st.push_back(v);
        } else if (t == 0x15 || t == 0x12) {
        } else if (t == 0x13) {
            st.back() = -st.back();
        } else {
            double r = pop(), l = pop();
            switch (t) {
                case 0x03: st.push_back(l + r); break;
                case 0x04: st.push_back(l - r); break;
                case 0x05: st.push_back(l * r); break;
                case 0x06: st.push_back(l / r); break;
                case 0x09: st.push_back(l < r); break;
                case 0x0B: st.push_back(l == r); break;
                case 0x0E: st.push_back(l != r); break;
                default: ADD_FAILURE() << "token " << t; return 0;
            }
        }
    }
    EXPECT_EQ(st.size(), 1u);
    return st.empty() ? 0 : st.back();
}

// Token strings as other programs write them (no parenthesis tokens, the
// usual priorities where "*" and "/" are equal and the sign binds tightest)
// decode to text that, compiled again, computes the same value.
TEST_F(FormulaTest, DecodedTextKeepsTheMeaningOfForeignTokenStrings) {
    struct Fixed { std::string bytes; const char* text; };
    const std::vector<Fixed> fixed = {
        {Num(1) + Num(2) + Num(3) + Hex("04 04"), "1-(2-3)"},
        {Num(2) + Num(3) + Hex("05") + Num(4) + Hex("06"), "(2*3)/4"},
        {Num(8) + Num(2) + Num(2) + Hex("06 06"), "8/(2/2)"},
        {Num(1) + Hex("13") + Num(2) + Hex("05"), "-1*2"},
        {Num(2) + Num(1) + Hex("13 05"), "2*(-1)"},
        {Num(2) + Num(-1) + Hex("04"), "2-(-1)"},
        {Num(1) + Num(2) + Hex("03 13"), "-(1+2)"},
        {Num(1) + Hex("13 13"), "-(-1)"},
        {Num(1) + Num(2) + Num(3) + Hex("0B 0B"), "1=(2=3)"},
    };
    for (const auto& f : fixed) {
        SCOPED_TRACE(f.text);
        std::string text = Decode(f.bytes);
        EXPECT_EQ(text, f.text);
        EXPECT_EQ(Evaluate(Compile(text)), Evaluate(f.bytes));
    }
    // Random trees.
    std::mt19937 rng(7);
    std::function<std::string(int)> tree = [&](int depth) -> std::string {
        if (depth == 0 || rng() % 4 == 0) return Num(static_cast<double>(static_cast<int>(rng() % 9) + 1));
        unsigned pick = rng() % 8;
        if (pick == 0) return tree(depth - 1) + Hex("13");
        static const unsigned char ops[] = {0x03, 0x04, 0x05, 0x06, 0x09, 0x0B, 0x0E};
        return tree(depth - 1) + tree(depth - 1) + std::string(1, static_cast<char>(ops[rng() % 7]));
    };
    for (int round = 0; round < 500; ++round) {
        std::string bytes = tree(5);
        std::string text = Decode(bytes);
        SCOPED_TRACE(text);
        double expected = Evaluate(bytes);
        double got = Evaluate(Compile(text));
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(got));
        else
            EXPECT_EQ(got, expected);
    }
}

// A token string is at most 65,535 bytes (its size is a 16-bit field): the compiler makes no
// longer one and the decoder reads none. Within that bound the work is linear in the length and
// nothing recurses, so the deepest nesting the bound allows reads and compiles back.
TEST_F(FormulaTest, LongAndDeeplyNestedFormulas) {
    auto expectInvalid = [&](const std::string& text) {
        try {
            Compile(text);
            ADD_FAILURE() << "compiled " << text.size() << " characters";
        } catch (const EXLSError& e) {
            EXPECT_EQ(e.Code(), xeInvalidFormula);
        }
    };
    // 100,000 nested parentheses would be 100,009 bytes; a sum of 8,000 numbers 71,991.
    expectInvalid(std::string(100000, '(') + "1" + std::string(100000, ')'));
    std::string sum = "1";
    for (int i = 1; i < 8000; ++i) sum += "+1";
    expectInvalid(sum);
    // Longer token strings are not read; 1 MB of "1+1+..." as a caller might pass it.
    std::string chain = Num(1);
    while (chain.size() < (1u << 20)) chain += Num(1) + Hex("03");
    EXPECT_EQ(decoder.DecodeFormula(0, 0, chain, 0, 0), -1);
    EXPECT_THROW(Decode(chain), EXLSError);

    // The deepest nesting of parentheses that fits: 65,535 bytes. (Long strings are compared
    // with == so that a failure does not print them.)
    const std::string deepest = Num(1) + std::string(65535 - 9, '\x15');
    const std::string text = Decode(deepest);
    EXPECT_TRUE(text == std::string(65526, '(') + "1" + std::string(65526, ')'));
    EXPECT_TRUE(Compile(text) == deepest);
    // A long chain of additions, nested calls and nested ranges keep their bytes too.
    std::string adds = Num(1);
    while (adds.size() + 10 <= 65535) adds += Num(1) + Hex("03");
    EXPECT_TRUE(Compile(Decode(adds)) == adds);
    std::string calls = Num(1) + Hex("13");
    for (int i = 0; i < 16000; ++i) calls += Hex("42 01 1800");  // ABS(ABS(...(-1)...))
    const std::string callText = Decode(calls);
    EXPECT_EQ(callText.size(), 16000u * 5 + 2);
    EXPECT_EQ(callText.substr(4 * 15999, 10), "ABS(-1))))");
    EXPECT_TRUE(Compile(callText) == calls);
    std::string ranges = "A1";
    for (int i = 0; i < 3000; ++i) ranges = "(" + ranges + "):B2";
    const std::string rangeBytes = Compile("SUM(" + ranges + ")");
    EXPECT_EQ(static_cast<unsigned char>(rangeBytes[0]), 0x29);  // one reference subexpression
    EXPECT_TRUE(Compile(Decode(rangeBytes)) == rangeBytes);
}

TEST_F(FormulaTest, NumbersKeepEveryDigit) {
    for (double v : {0.1 + 0.2, 1.0 / 3.0, 123456789012345678.0, 1e-300, 2.5e300, 0.0}) {
        std::string bytes = Num(v);
        EXPECT_EQ(Compile(Decode(bytes)), bytes) << Decode(bytes);
    }
}

}  // namespace
}  // namespace xls
