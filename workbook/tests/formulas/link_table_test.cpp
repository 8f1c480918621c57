/*
 * Tests the link table, data validations and hyperlinks of a workbook by building record bodies,
 * reading them back and comparing bytes as hex. One TXLSLinkTable carries state through a link
 * test: sheets, names and documents are registered first, since resolving text both depends on
 * them and may add entries. Validation rules are compiled and decoded against one such table, so a
 * rule can be turned into a body, loaded and rebuilt. Hyperlink functions keep no table and are
 * checked from target to data and back. Damaged input is cut or hand-written, and the code of the
 * resulting EXLSError is compared.
 */
#include <gtest/gtest.h>

#include "workbook/common/errors.h"
#include "workbook/common/strings.h"
#include "workbook/formulas/compiler.h"
#include "workbook/formulas/decoder.h"
#include "workbook/formulas/link_table.h"
#include "workbook/model/hyperlinks.h"
#include "workbook/model/validations.h"
#include "workbook/tests/fixture.h"
#include "workbook/tests/formulas/expression_bytes.h"

namespace xls {
namespace {

using kvtest::XlsTest;
using kvtest::Hex;
using kvtest::ToHex;

// Turns a throw into a value that can be compared. 0 means that nothing was thrown, so a test for
// failure compares with a nonzero code; an exception outside EXLSError passes through and fails
// the test by itself.
template <class F>
std::uint8_t ErrorCodeOf(F&& f) {
    try {
        f();
    } catch (const EXLSError& e) {
        return e.Code();
    }
    return 0;
}

// ---- Link table --------------------------------------------------------------

class LinkTableTest : public XlsTest {
protected:
    // The expectation inside is not fatal: after a failed lookup p is still returned and the
    // caller's checks run on it. Resolving may also register documents, names and entries in
    // links, so the order of calls within a test affects later counts and indexes.
    TXLSLinkParameters Resolve(std::u16string text) {
        TXLSLinkParameters p;
        p.Text = std::move(text);
        EXPECT_TRUE(links.ResolveReference(p));
        return p;
    }
    // GoogleTest constructs a new fixture for each test, so entries added in one test are not seen
    // by the next.
    TXLSLinkTable links;
};

TEST_F(LinkTableTest, ResolvesReferencesOfEveryKind) {
    // These become sheets 0 to 3 of document 0. They must be known before resolving, because an
    // unknown sheet name is taken for an external document.
    for (const char16_t* s : {u"Sheet1", u"Sheet2", u"Sheet3", u"My Sheet"}) links.OwnDocument().AddSheetName(s);

    auto p = Resolve(u"A1");
    EXPECT_EQ(p.Kind, rkCell);
    p = Resolve(u"$A$1:B2");
    EXPECT_EQ(p.Kind, rkArea);
    EXPECT_TRUE(p.FirstRowAbs && p.FirstColAbs && !p.LastRowAbs && !p.LastColAbs);
    // Rows and columns count from 0, so B2 is row 1, column 1.
    EXPECT_EQ(p.LastRow, 1);
    EXPECT_EQ(p.LastCol, 1);

    p = Resolve(u"Sheet2!C3");
    EXPECT_EQ(p.Kind, rkCell3D);
    // The triple is document, first sheet, last sheet: Sheet2 is sheet 1 of document 0, and a
    // single sheet has equal ends.
    EXPECT_EQ(links.GetExternSheet(p.ExternSheet), (TXLSExternSheet{0, 1, 1}));
    auto quoted = Resolve(u"'My Sheet'!A1:C3");
    auto bare = Resolve(u"My Sheet!A1:C3");
    EXPECT_EQ(quoted.Kind, rkArea3D);
    EXPECT_EQ(bare.Kind, rkArea3D);
    EXPECT_EQ(quoted.ExternSheet, bare.ExternSheet);
    p = Resolve(u"Sheet1:Sheet3!B2");
    EXPECT_EQ(p.Kind, rkCell3DRange);
    // A sheet range takes one entry with both ends: Sheet1 to Sheet3 gives 0 and 2.
    EXPECT_EQ(links.GetExternSheet(p.ExternSheet), (TXLSExternSheet{0, 0, 2}));

    // A sheet the workbook lacks names an external document.
    p = Resolve(u"Nowhere!A1");
    EXPECT_EQ(p.Kind, rkExternName);
    EXPECT_EQ(links.GetDocument(1).Path, u"Nowhere");
    // NameIndex counts from 1 while GetName counts from 0, hence the subtraction.
    EXPECT_EQ(links.GetDocument(1).GetName(p.NameIndex - 1).Name, u"A1");

    // Taken before the first mention of Book.xls. The two spellings that follow, bare and quoted,
    // must share one document and together add a single entry.
    int entries = links.ExternSheetCount();
    p = Resolve(u"[C:\\x\\Book.xls]Data!A1");
    EXPECT_EQ(p.Kind, rkExternCell3D);
    int docs = links.DocumentCount();
    EXPECT_EQ(links.GetDocument(docs - 1).Path, u"C:\\x\\Book.xls");
    Resolve(u"'[C:\\x\\Book.xls]Data'!A1");
    EXPECT_EQ(links.DocumentCount(), docs);
    EXPECT_EQ(links.ExternSheetCount(), entries + 1);
    EXPECT_EQ(Resolve(u"[C:\\x\\Book.xls]Data!A1:B5").Kind, rkExternArea3D);

    // A lone word that is neither a reference nor a known name is registered as a function of an
    // add-in document. Its entry points to no real sheet and carries 0xFFFE instead.
    p = Resolve(u"MYFUNC");
    EXPECT_EQ(p.Kind, rkExternName);
    EXPECT_EQ(p.NameIndex, 1);
    const auto& e = links.GetExternSheet(p.ExternSheet);
    EXPECT_TRUE(links.GetDocument(e.Document).AddIn);
    EXPECT_EQ(e.FirstSheet, 0xFFFE);

    // Without this definition Rate would be an unknown word and take the same path as MYFUNC.
    links.OwnDocument().AddName(u"Rate", nullptr, 0, 0);
    p = Resolve(u"Rate");
    EXPECT_EQ(p.Kind, rkDefinedName);
    EXPECT_EQ(p.NameIndex, 1);

    // Missing text, or a sheet with no reference after it, is reported by a false result and not
    // by an exception. The helper is bypassed because it expects success.
    TXLSLinkParameters bad;
    EXPECT_FALSE(links.ResolveReference(bad));
    bad.Text = u"Sheet1!";
    EXPECT_FALSE(links.ResolveReference(bad));
}

TEST_F(LinkTableTest, ReferenceTexts) {
    links.OwnDocument().AddSheetName(u"Sheet1");
    links.OwnDocument().AddSheetName(u"Sheet3");
    links.OwnDocument().AddSheetName(u"O'Brien");
    links.OwnDocument().AddName(u"My Name", nullptr, 0, 0);
    auto doc = links.FindOrAddDocument(u"C:\\dir\\Book.xls");
    links.GetDocument(doc).AddSheetName(u"Sheet1");
    links.GetDocument(doc).AddName(u"Name", nullptr, 0, 0);
    // The arguments are document, first sheet, last sheet and whether to add a missing entry.
    auto own1 = links.FindOrAddExternSheet(0, 0, 0, 1);
    auto own13 = links.FindOrAddExternSheet(0, 0, 1, 1);
    auto quote = links.FindOrAddExternSheet(0, 2, 2, 1);
    auto ext = links.FindOrAddExternSheet(doc, 0, 0, 1);
    auto extName = links.FindOrAddExternSheet(doc, 0xFFFE, 0xFFFE, 1);
    // With 0 as the last argument the table is only searched: the existing entry is found again,
    // and a missing one gives 0xFFFF instead of being created.
    EXPECT_EQ(links.FindOrAddExternSheet(doc, 0, 0, 0), ext);
    EXPECT_EQ(links.FindOrAddExternSheet(doc, 5, 5, 0), 0xFFFF);

    // NameIndex counts from 0 for ReferenceText, so name 0 is the first one. An index obtained
    // from ResolveReference counts from 1 and can't be passed here unchanged.
    auto text = [&](std::uint8_t kind, std::uint16_t entry, std::uint16_t name) {
        TXLSLinkParameters p;
        p.Kind = kind;
        p.ExternSheet = entry;
        p.NameIndex = name;
        return links.ReferenceText(p);
    };
    // The prefix is quoted even where the sheet name has no special characters, and one pair of
    // quotes encloses a whole sheet range.
    EXPECT_EQ(text(rkSheetPrefix, own1, 0), u"'Sheet1'");
    EXPECT_EQ(text(rkSheetPrefix, own13, 0), u"'Sheet1:Sheet3'");
    // A sheet of another workbook puts only the file name in brackets, after the directory; the
    // name of such a workbook, checked next, has no brackets.
    EXPECT_EQ(text(rkSheetPrefix, ext, 0), u"'C:\\dir\\[Book.xls]Sheet1'");
    EXPECT_EQ(text(rkExternName, extName, 0), u"'C:\\dir\\Book.xls'!Name");
    EXPECT_EQ(text(rkDefinedName, 0, 0), u"'My Name'");
    // An apostrophe inside a quoted sheet is doubled, and reads back.
    EXPECT_EQ(text(rkSheetPrefix, quote, 0), u"'O''Brien'");
    TXLSLinkParameters p;
    p.Text = u"'O''Brien'!B2";
    ASSERT_TRUE(links.ResolveReference(p));
    EXPECT_EQ(p.Kind, rkCell3D);
    EXPECT_EQ(p.ExternSheet, quote);

    // A "!" inside a quoted sheet name is part of the name: the text of the
    // entry reads back to the same entry.
    links.OwnDocument().AddSheetName(u"Line!2");
    auto bang = links.FindOrAddExternSheet(0, 3, 3, 1);
    EXPECT_EQ(text(rkSheetPrefix, bang, 0), u"'Line!2'");
    // p is reused from the lookup above, so the checks below also show that its fields are filled
    // anew: row 3 comes from C4, not from B2.
    p.Text = u"'Line!2'!C4";
    ASSERT_TRUE(links.ResolveReference(p));
    EXPECT_EQ(p.Kind, rkCell3D);
    EXPECT_EQ(p.ExternSheet, bang);
    EXPECT_EQ(p.FirstRow, 3);

    // Entry 99 and name 5 lie beyond their tables, and name 1 is one past the single name of the
    // external document.
    EXPECT_EQ(ErrorCodeOf([&] { text(rkSheetPrefix, 99, 0); }), xeLinkTable);
    EXPECT_EQ(ErrorCodeOf([&] { text(rkDefinedName, 0, 5); }), xeLinkTable);
    EXPECT_EQ(ErrorCodeOf([&] { text(rkExternName, extName, 1); }), xeLinkTable);
    EXPECT_EQ(ErrorCodeOf([&] { text(rkSheetPrefix, extName, 0); }), xeLinkTable);  // no sheet 0xFFFE
}

TEST_F(LinkTableTest, SupBookBodies) {
    auto doc = links.FindOrAddDocument(u"C:\\x\\Book.xls");
    links.GetDocument(doc).AddSheetName(u"Data");
    std::string body = links.BuildSupBook(doc);
    // one sheet; path of 13 characters: 01 01 C x 03 Book.xls
    EXPECT_EQ(ToHex(body.substr(0, 5)), "01 00 0D 00 01");
    // 13 characters of two bytes make 26 bytes, so the sheet name starts at 5 + 26 = 31. The
    // literals are split because a hex escape takes every hex digit after it: joined, \x01 and C
    // would become the single character \x1C.
    EXPECT_EQ(RawBytesToWide(body.substr(5, 26)), std::u16string(u"\x01\x01" u"Cx\x03" u"Book.xls"));
    EXPECT_EQ(ToHex(body.substr(31)), "04 00 01 44 00 61 00 74 00 61 00");

    TXLSLinkTable read;
    // ReadSupBook appends a document per body, so the order of these three calls fixes the indexes
    // 0, 1 and 2 that entries use to name a document.
    read.ReadSupBook(Hex("0300 0104"));  // own workbook first in the file
    read.ReadSupBook(body);
    read.ReadSupBook(Hex("0100 013A"));  // add-in
    ASSERT_EQ(read.DocumentCount(), 3);
    EXPECT_EQ(read.OwnDocumentIndex(), 0);
    EXPECT_EQ(read.GetDocument(1).Path, u"C:\\x\\Book.xls");
    EXPECT_EQ(read.GetDocument(1).GetSheetName(0), u"Data");
    EXPECT_TRUE(read.GetDocument(2).AddIn);
    EXPECT_EQ(read.BuildSupBook(1), body);  // kept as read
    EXPECT_EQ(ToHex(read.BuildSupBook(2)), "01 00 01 3A");

    // Own workbook last: the document positions follow the file.
    TXLSLinkTable late;
    late.ReadSupBook(body);
    late.ReadSupBook(Hex("0200 0104"));
    EXPECT_EQ(late.OwnDocumentIndex(), 1);

    // Encoding and decoding must be inverse for a drive path, a network share, a relative
    // directory and a bare file name, which show different forms of path.
    for (const char16_t* path : {u"C:\\x\\Book.xls", u"\\\\server\\share\\a.xls", u"dir\\a.xls", u"a.xls"})
        EXPECT_EQ(DecodeSupBookPath(EncodeSupBookPath(path)), path);

    // The body announces five UTF-16 characters, ten bytes, but holds only two; the next one lacks
    // even the second byte of its sheet count.
    EXPECT_EQ(ErrorCodeOf([&] { late.ReadSupBook(Hex("0100 0500 01 4100")); }), xeLinkTable);  // truncated path
    EXPECT_EQ(ErrorCodeOf([&] { late.ReadSupBook(Hex("01")); }), xeLinkTable);
}

TEST_F(LinkTableTest, ExternSheetAndExternNameBodies) {
    // The body is a two-byte count followed by six bytes per entry.
    links.ReadExternSheet(Hex("0000"));
    EXPECT_EQ(links.ExternSheetCount(), 0);
    links.ReadExternSheet(Hex("01"));  // too short to count: ignored
    // A count of 2 needs 2 + 2 * 6 = 14 bytes and only 8 are there. After the good read below the
    // count is exactly 2, so nothing of this attempt is left in the table.
    EXPECT_EQ(ErrorCodeOf([&] { links.ReadExternSheet(Hex("0200 0000 0100 0100")); }), xeLinkTable);
    links.ReadExternSheet(Hex("0200 0000 0000 0000 0100 0200 0300"));
    ASSERT_EQ(links.ExternSheetCount(), 2);
    EXPECT_EQ(links.GetExternSheet(1), (TXLSExternSheet{1, 2, 3}));
    EXPECT_EQ(ToHex(links.BuildExternSheet()), "02 00 00 00 00 00 00 00 01 00 02 00 03 00");

    EXPECT_EQ(ErrorCodeOf([&] { links.ReadExternName(Hex("0000 0000 0000 01 00 41")); }), xeLinkTable);
    // Gives the name read next a place to go: it is expected in document 1, behind the own
    // workbook at 0.
    links.FindOrAddDocument(u"");
    // In order: flags, sheet index 3, two zero bytes, length 3, the 8-bit marker, ABC, then an
    // expression size of 2 and its bytes 1C 17. An unchanged name must be written back as exactly
    // this body.
    std::string body = Hex("0000 0300 0000 03 00 414243 0200 1C17");
    links.ReadExternName(body);
    const auto& n = links.GetDocument(1).GetName(0);
    EXPECT_EQ(n.Name, u"ABC");
    EXPECT_EQ(n.SheetIndex, 3);
    EXPECT_EQ(links.BuildExternName(1, 0), body);
    // Nine UTF-16 characters are announced and one is present.
    EXPECT_EQ(ErrorCodeOf([&] { links.ReadExternName(Hex("0000 0300 0000 09 01 4100")); }), xeLinkTable);

    // A name the compiler registered: an add-in function has no expression
    // (cb 0), a name of another workbook the #REF! error (cb 2, 1C 17).
    links.GetDocument(1).AddName(u"'F X'", nullptr, 0, 0);
    // The apostrophes around F X are left out of the body: its length is 3, for F, the space and
    // X.
    EXPECT_EQ(ToHex(links.BuildExternName(1, 1)), "00 00 00 00 00 00 03 01 46 00 20 00 58 00 00 00");
    const auto other = links.FindOrAddDocument(u"C:\\b.xls");
    links.GetDocument(other).AddName(u"N", nullptr, 0, 0);
    EXPECT_EQ(ToHex(links.BuildExternName(other, 0)), "00 00 00 00 00 00 01 01 4E 00 02 00 1C 17");
}

TEST_F(LinkTableTest, NameBodiesBothWays) {
    links.OwnDocument().AddSheetName(u"S1");
    links.OwnDocument().AddSheetName(u"S2");
    TRangeRects rects;
    // The order is first row, last row, first column, last column: this is A1:C10, and the next is
    // the single cell F5.
    rects.AddRect(0, 9, 0, 2);
    rects.AddRect(4, 4, 5, 5);
    // The last two arguments are the sheet index and the built-in code, 0 for an ordinary name.
    links.OwnDocument().AddName(u"Data", &rects, 1, 0);
    links.OwnDocument().AddName(u"", &rects, 0, 7);  // Print_Area of the first sheet
    std::string named = links.BuildName(0);
    std::string printArea = links.BuildName(1);
    // 22 bytes of expression: the memory token (3), the area (11), the one cell as a cell reference (7), the list.
    EXPECT_EQ(ToHex(printArea.substr(0, 17)), "20 00 00 01 16 00 01 00 01 00 00 00 00 00 00 06 29");

    TXLSLinkTable read;
    // The references inside the name bodies point to extern sheet entries by number, so that table
    // has to be loaded before the names are read.
    read.ReadExternSheet(links.BuildExternSheet());
    int i = read.ReadName(named);
    int j = read.ReadName(printArea);
    const auto& a = read.OwnDocument().GetName(i);
    EXPECT_EQ(a.Name, u"Data");
    EXPECT_EQ(a.SheetIndex, 1);
    ASSERT_EQ(a.Rects.Count(), 2);
    EXPECT_EQ(a.Rects.GetRect(0).Row2, 9);
    EXPECT_EQ(a.Rects.GetRect(0).Col2, 2);
    EXPECT_EQ(a.Rects.GetRect(1).Row1, 4);
    EXPECT_EQ(a.Rects.GetRect(1).Col1, 5);
    const auto& b = read.OwnDocument().GetName(j);
    // The body holds just the one-byte code, so the readable text is supplied while reading.
    EXPECT_EQ(b.Name, u"Print_Area");
    EXPECT_EQ(b.BuiltIn, 7);
    EXPECT_EQ(b.SheetIndex, 0);

    // A 200-character UTF-16 name is read whole.
    std::string longName = Hex("0000 00 C8 0000 0000 0000 00000000 01");
    for (int k = 0; k < 200; ++k) longName += Hex("5A00");
    EXPECT_EQ(read.OwnDocument().GetName(read.ReadName(longName)).Name, std::u16string(200, u'Z'));
    // Damaged bodies: a name running past the body, an entry beyond the table.
    EXPECT_EQ(ErrorCodeOf([&] { read.ReadName(Hex("0000 00 09 0000 0000 0000 00000000 01 4100")); }), xeLinkTable);
    EXPECT_EQ(ErrorCodeOf([&] { read.ReadName(Hex("0000 00 01 0700 0000 0000 00000000 00 41 3A 0900 0000 0000")); }),
              xeLinkTable);
}

// Which names are only areas (a sheet's named range, print area or titles)
// and which are formulas kept as read: only references joined by the list
// operator alone, in the form the writer writes them.
TEST_F(LinkTableTest, ANameIsOnlyAreasWhenItsReferencesAreJoinedByTheListOperatorAlone) {
    links.ReadExternSheet(Hex("0100 0000 0000 0000"));  // entry 0: sheet 0 of this workbook
    // A cell token is 3A, a two-byte entry, row and column: 7 bytes. An area token is 3B with an
    // entry, two rows and two columns: 11 bytes.
    const std::string cellA1 = "3A 0000 0000 0000", cellB1 = "3A 0000 0000 0100";
    const std::string areaA = "3B 0000 0000 0100 0000 0000", areaB = "3B 0000 0000 0100 0100 0100";
    // The formula is written as hex text, and the label names the failing row in the test output.
    struct Case {
        const char* what;
        std::string formula;
        bool onlyAreas;
    };
    // 10 is the list operator, and 29 is the memory token followed by the size of the expression
    // it covers. A list of two cells has 7 + 7 + 1 = 15 bytes, 0F 00; the list of three has 11 + 7
    // + 1 + 7 + 1 = 27, 1B 00. In the last case the column word C000 has its two relative bits
    // set.
    const Case cases[] = {
        {"one cell", cellA1, true},
        {"one area", areaA, true},
        {"a list of two", "29 0F00 " + cellA1 + cellB1 + "10", true},
        {"a list of three", "29 1B00 " + areaA + cellB1 + "10" + cellA1 + "10", true},
        {"two cells multiplied", cellA1 + cellB1 + "05", false},
        {"two cells added", cellA1 + cellB1 + "03", false},
        {"two cells joined as text", cellA1 + cellB1 + "08", false},
        {"two cells compared", cellA1 + cellB1 + "09", false},
        {"two areas divided", areaA + areaB + "06", false},
        {"two areas as a range", areaA + areaB + "11", false},
        {"two areas intersected", "29 1700 " + areaA + areaB + "0F", false},
        {"a list and an operator", "29 1700 " + cellA1 + cellB1 + "10" + cellA1 + "03", false},
        {"a list in parentheses", "29 0F00 " + cellA1 + cellB1 + "10 15", false},
        {"a list without its memory token", cellA1 + cellB1 + "10", false},
        {"one cell as an area", "3B 0000 0000 0000 0000 0000", false},
        {"a value-class reference", "5A 0000 0000 0000", false},
        {"a relative cell", "3A 0000 0000 00C0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string formula = Hex(c.formula);
        // The size is a two-byte number whose low byte is built here and whose high byte is the 00
        // opening the next piece, so a formula in this table must stay below 256 bytes. The
        // longest has 30.
        std::string body = Hex("0000 00 01") + std::string(1, static_cast<char>(formula.size())) +
                           Hex("00 0000 0000 00000000 00 41") + formula;
        const TXLSLinkName& name = links.OwnDocument().GetName(links.ReadName(body));
        EXPECT_EQ(name.OnlyAreas, c.onlyAreas);
        // The expression is kept in both cases, also when the name was recognized as areas.
        EXPECT_EQ(name.Formula, formula);
    }
}

// A formula sees its own sheet's local names, then the workbook's; a name that
// only other sheets hold locally is no name of the workbook there.
TEST_F(LinkTableTest, AFormulaSeesItsSheetsLocalNamesThenTheWorkbooks) {
    for (const char16_t* s : {u"S1", u"S2", u"S3"}) links.OwnDocument().AddSheetName(s);
    TXLSLinkDocument& own = links.OwnDocument();
    // AddName returns an index from 0, used here to mark the name as local to a sheet. Equal texts
    // for different sheets must stay separate names: in order of adding, NameIndex is 1 and 2 for
    // the two Amounts, then 3 and 4 for the two Totals.
    own.GetName(own.AddName(u"Amount", nullptr, 0, 0)).LocalSheet = 0;
    own.GetName(own.AddName(u"Amount", nullptr, 1, 0)).LocalSheet = 1;
    own.AddName(u"Total", nullptr, 0, 0);
    own.GetName(own.AddName(u"Total", nullptr, 2, 0)).LocalSheet = 2;
    // Defined names count from 1, which leaves 0 free to mean that the text resolved to something
    // else. The lookup itself still succeeds then, because an unknown word is registered as an
    // external name.
    auto resolve = [&](const char16_t* text, std::uint16_t scope) {
        TXLSLinkParameters p;
        p.Text = text;
        p.ScopeSheet = scope;
        EXPECT_TRUE(links.ResolveReference(p));
        return p.Kind == rkDefinedName ? p.NameIndex : std::uint16_t{0};
    };
    EXPECT_EQ(resolve(u"Amount", 0), 1);
    EXPECT_EQ(resolve(u"Amount", 1), 2);
    EXPECT_EQ(resolve(u"Amount", 2), 0);        // not S3's: an unknown name, as any other
    EXPECT_EQ(resolve(u"Amount", kNoIndex), 0);  // nor the workbook's
    EXPECT_EQ(resolve(u"Nothing", 2), 0);
    EXPECT_EQ(resolve(u"Total", 0), 3);
    // On sheet 2 the local Total, the fourth name, hides the workbook's Total, the third.
    EXPECT_EQ(resolve(u"Total", 2), 4);
    EXPECT_EQ(resolve(u"Total", kNoIndex), 3);
}

TEST_F(LinkTableTest, OwnSheetRefsAndReset) {
    links.AddOwnSheetRefs();
    EXPECT_EQ(links.ExternSheetCount(), 0);  // no sheets, no entries
    links.OwnDocument().AddSheetName(u"A");
    links.OwnDocument().AddSheetName(u"B");
    links.OwnDocument().AddSheetName(u"A");  // no duplicates
    // Entries are made for the sheets known at the time of the call, so it is repeated after the
    // sheets are added. The second A added no sheet, which leaves two entries.
    links.AddOwnSheetRefs();
    EXPECT_EQ(links.ExternSheetCount(), 2);
    EXPECT_EQ(ToHex(links.BuildSupBook(0)), "02 00 01 04");
    // The reset drops the sheets but must keep the mark of the own workbook, or the document would
    // lose its role.
    links.ResetOwnDocument();
    EXPECT_EQ(links.OwnDocument().SheetCount(), 0);
    EXPECT_TRUE(links.OwnDocument().OwnWorkbook);
    // 0x87 is 7 with the high bit set and gives the text that code 7 has.
    EXPECT_EQ(BuiltInNameText(0x87), u"Print_Area");
    EXPECT_EQ(BuiltInNameCode(15), 255);
}

// ---- Data validations --------------------------------------------------------

class ValidationTest : public XlsTest {
protected:
    // Must stay declared before compiler and decoder, because members are initialized in order of
    // declaration and both are built from it. Sharing one table also lets the decoder look up
    // entries the compiler used.
    TXLSLinkTable links;
    TXLSFormulaParser compiler{links};
    TPtgParser decoder{links};
};

TEST_F(ValidationTest, DefaultRuleBody) {
    TCellValidation v;
    v.Ranges.AddRect(0, 0, 0, 0);
    // The body holds four bytes of options, four texts, two formulas and the ranges. An unset text
    // is not empty in the file but one zero character, 01 00 00 00; an absent formula is four zero
    // bytes. One range follows, cell A1.
    EXPECT_EQ(ToHex(v.BuildDV(compiler)),
              ToHex(Hex("00010C00 01000000 01000000 01000000 01000000 00000000 00000000 0100 0000 0000 0000 0000")));
    v.Operator = voBetween;
    // An explicit voBetween gives the same option bytes as the default operator, so the two can't
    // be told apart after reading.
    EXPECT_EQ(ToHex(v.BuildDV(compiler).substr(0, 4)), "00 01 0C 00");
}

TEST_F(ValidationTest, RulesMakeTheRoundTripImageBodyImage) {
    std::vector<TCellValidation> rules(4);
    {
        auto& v = rules[0];  // whole number between 1 and 10 on B2:B9
        v.Type = vtWhole;
        v.Operator = voBetween;
        v.Formula1 = "1";
        v.Formula2 = "B2*10";
        v.PromptTitle = u"Число";
        v.ErrorText = u"Out of range";
        v.Ranges.AddRect(1, 8, 1, 1);
    }
    {
        auto& v = rules[1];  // explicit list, separator inside the one string
        v.Type = vtList;
        v.Formula1 = "a;b;c";
        v.ErrorStyle = veWarning;
        v.ShowDropDown = false;
        v.Ranges.AddRect(0, 3, 0, 0);
        v.Ranges.AddRect(5, 5, 2, 4);
    }
    {
        auto& v = rules[2];
        v.Type = vtCustom;
        v.Operator = voLessOrEqual;
        v.Formula1 = "AND(A1>0,$C$1<>\"x\")";
        v.ErrorStyle = veInformation;
        v.AllowBlank = false;
        v.ShowInput = false;
        v.ShowError = false;
        v.Ranges.AddRect(9, 20, 3, 3);
    }
    {
        auto& v = rules[3];  // no ranges: compiled at A1
        v.Type = vtTextLength;
        v.Operator = voGreater;
        v.Formula1 = "5";
    }
    // Each rule is built, loaded strictly, compared field by field and built again. Strict loading
    // matters: otherwise a formula that can't be decoded would come back as empty text without an
    // error.
    for (auto& v : rules) {
        std::string body = v.BuildDV(compiler);
        TCellValidation back;
        back.LoadDV(body, decoder, true, 0);
        EXPECT_EQ(back.Type, v.Type);
        // The default operator is written as voBetween and therefore comes back as that.
        EXPECT_EQ(back.Operator, v.Operator == voDefault ? std::uint8_t{voBetween} : v.Operator);
        EXPECT_EQ(back.ErrorStyle, v.ErrorStyle);
        EXPECT_EQ(back.ShowInput, v.ShowInput);
        EXPECT_EQ(back.ShowError, v.ShowError);
        EXPECT_EQ(back.AllowBlank, v.AllowBlank);
        EXPECT_EQ(back.ShowDropDown, v.ShowDropDown);
        EXPECT_EQ(back.PromptTitle, v.PromptTitle);
        EXPECT_EQ(back.ErrorText, v.ErrorText);
        EXPECT_EQ(back.Formula1, v.Formula1);
        EXPECT_EQ(back.Formula2, v.Formula2);
        ASSERT_EQ(back.Ranges.Count(), v.Ranges.Count());
        for (int i = 0; i < v.Ranges.Count(); ++i) {
            EXPECT_EQ(back.Ranges.GetRect(i).Row1, v.Ranges.GetRect(i).Row1);
            EXPECT_EQ(back.Ranges.GetRect(i).Col2, v.Ranges.GetRect(i).Col2);
        }
        // Comparing the rebuilt body covers what the field checks leave out, such as Row2 and Col1
        // of the ranges.
        EXPECT_EQ(back.BuildDV(compiler), body);
    }
    // The whole-number rule's B2 is relative to its base cell B2: offsets 0.
    std::string body = rules[0].BuildDV(compiler);
    // 4C is followed by a row offset of 0 and a column word whose high byte C0 holds the relative
    // bits. The base cell is the top left cell of the rule's first range.
    EXPECT_NE(body.find(Hex("4C 0000 00 C0")), std::string::npos);
    // The list is one string constant.
    EXPECT_NE(rules[1].BuildDV(compiler).find(Hex("17 05 01 6100 3B00 6200 3B00 6300")), std::string::npos);
}

TEST_F(ValidationTest, DamagedAndUndecodableBodies) {
    TCellValidation v;
    v.Type = vtDecimal;
    v.Formula1 = "1.5";
    v.Ranges.AddRect(0, 0, 0, 0);
    std::string body = v.BuildDV(compiler);
    TCellValidation untouched;
    // An empty body is accepted and leaves the rule as it was, which is why the loop below starts
    // at one byte.
    untouched.LoadDV("", decoder, true, 0);
    EXPECT_EQ(untouched.Type, vtAny);
    // Every proper prefix must fail although loading is not strict: leniency covers formulas that
    // can't be decoded, not a body that ends early.
    for (std::size_t n = 1; n < body.size(); ++n) {
        TCellValidation t;
        EXPECT_NE(ErrorCodeOf([&] { t.LoadDV(body.substr(0, n), decoder, false, 0); }), 0) << n;
    }
    // A formula with an error code the format does not have: empty text, or EXLSError 13 when strict.
    std::string power = Hex("00000C00 01000000 01000000 01000000 01000000") + Hex("0200 0000") +
                        Hex("1C 08") + Hex("0000 0000 0000");
    TCellValidation lax;
    lax.LoadDV(power, decoder, false, 0);
    EXPECT_EQ(lax.Formula1, "");
    EXPECT_EQ(ErrorCodeOf([&] { TCellValidation s; s.LoadDV(power, decoder, true, 0); }), xeFormulaNotRecognized);
    // A formula that does not compile fails the build.
    v.Formula1 = "1+";
    EXPECT_EQ(ErrorCodeOf([&] { v.BuildDV(compiler); }), xeInvalidFormula);
    // The list owns its rules.
    TCellValidations list;
    // Add takes over the pointer and returns the index of the new rule. With one rule only index 0
    // is valid, so 1 is just past the end.
    EXPECT_EQ(list.Add(std::make_unique<TCellValidation>()), 0);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_THROW(list.Get(1), plat::EListError);
}

// ---- Hyperlinks --------------------------------------------------------------

TEST(Hyperlink, KindOfTarget) {
    // A bare a.xls counts as a URL, while the same file behind a directory and a backslash is a
    // file. The upper-case HTTP shows that the scheme's case does not matter.
    struct { const char16_t* target; std::uint8_t kind; } cases[] = {
        {u"Sheet2!A1", hkLocation}, {u"\\\\server\\share\\a.xls", hkUNC}, {u"HTTP://x.org", hkURL},
        {u"name@host", hkURL},      {u"www.example.com", hkURL},        {u"C:\\dir\\a.xls", hkFile},
        {u"a.xls", hkURL},          {u"dir\\a.xls", hkFile},
    };
    // The failing target is printed as hex bytes because standard streams don't print UTF-16
    // strings as text.
    for (const auto& c : cases) EXPECT_EQ(HyperlinkKindOfTarget(c.target), c.kind) << ToHex(WideToRawBytes(c.target));
}

TEST(Hyperlink, BodiesMakeTheRoundTrip) {
    // First row 3, last row 4, first column 1, last column 2, as two-byte numbers. The record is
    // this range followed by the hyperlink data.
    std::string head = Hex("0300 0400 0100 0200");
    // The flags depend on kind and target: an absolute file path has 0x03, a relative one 0x01, a
    // share 0x103 and a location 0x08.
    struct { const char16_t* target; std::uint8_t kind; std::uint32_t flags; } cases[] = {
        {u"http://x.org/ä", hkURL, 0x03},  {u"C:\\dir\\Отчёт.xls", hkFile, 0x03}, {u"dir\\a.xls", hkFile, 0x01},
        {u"\\\\srv\\share\\b.xls", hkUNC, 0x103}, {u"Sheet2!B7", hkLocation, 0x08}, {u"abc", hkAuto, 0x03},
    };
    for (const auto& c : cases) {
        std::string data = BuildHyperlinkData(c.target, c.kind);
        EXPECT_EQ(ToHex(data.substr(0, 16)), "D0 C9 EA 79 F9 BA CE 11 8C 82 00 AA 00 4B A9 0B");
        // After the 16 fixed bytes come the number 2 and the flags, both four bytes with the low
        // byte first, so 0x103 is written as 03 01 00 00.
        EXPECT_EQ(ToHex(data.substr(16, 8)), ToHex(Hex("02000000") + std::string{static_cast<char>(c.flags & 0xFF),
                                                                               static_cast<char>(c.flags >> 8), 0, 0}));
        THyperlinkRecord h = ParseHyperlinkRecord(head + data);
        EXPECT_EQ(h.FirstRow, 3);
        EXPECT_EQ(h.LastCol, 2);
        // hkAuto is settled while building, so the record returns the concrete kind. Building
        // again with that kind must give the same bytes as hkAuto did.
        EXPECT_EQ(h.Kind, c.kind == hkAuto ? HyperlinkKindOfTarget(c.target) : c.kind);
        EXPECT_EQ(h.Target, c.target);
        EXPECT_EQ(BuildHyperlinkData(h.Target, h.Kind), data);
        // Cuts the record at each length from 0 to one byte short. A cut inside the range, the
        // flags or the target must end in xeHyperlink and never in a shortened target.
        for (std::size_t n = 0; n < head.size() + data.size(); ++n) {
            std::string cut = (head + data).substr(0, n);
            EXPECT_EQ(ErrorCodeOf([&] { ParseHyperlinkRecord(cut); }), xeHyperlink) << n;
        }
    }
    // URL data for a 3-character target: 16 + 4 + 6 + 2 bytes after the head.
    EXPECT_EQ(BuildHyperlinkData(u"a@b", hkURL).size(), 24u + 28u);
}

TEST(Hyperlink, ForeignBodies) {
    // 8 bytes of range, 16 fixed bytes and the number 2 make 28 bytes; each case below appends its
    // own flags.
    std::string head = Hex("0000 0000 0000 0000") + Hex("D0C9EA79F9BACE118C8200AA004BA90B 02000000");
    // URL with a description (0x14) and a target frame (0x80) before the moniker.
    std::string url = head + Hex("97000000") + Hex("03000000 6400 6500 0000") + Hex("02000000 5F00 0000") +
                      Hex("E0C9EA79F9BACE118C8200AA004BA90B 08000000 7800 0000 7900 7A00");
    EXPECT_EQ(ParseHyperlinkRecord(url).Target, u"x");
    // File moniker without the UTF-16 extension: the 8-bit path.
    std::string file = head + Hex("01000000") + Hex("0303000000000000C000000000000046 0000 06000000") +
                       "a.xls" + std::string(1, '\0') + Hex("FFFFADDE") + std::string(20, '\0') + Hex("00000000");
    auto h = ParseHyperlinkRecord(file);
    EXPECT_EQ(h.Kind, hkFile);
    EXPECT_EQ(h.Target, u"a.xls");
    // Another moniker class is not read.
    std::string other = head + Hex("01000000") + std::string(16, '\x11') + Hex("00000000");
    EXPECT_EQ(ErrorCodeOf([&] { ParseHyperlinkRecord(other); }), xeHyperlink);
    // A location without its flag leaves the target empty; 31 bytes fail.
    EXPECT_EQ(ParseHyperlinkRecord(head + Hex("00000000")).Target, u"");
    // The shortest complete record is 28 bytes and the four bytes of flags, 32 in all.
    EXPECT_EQ(ErrorCodeOf([&] { ParseHyperlinkRecord(std::string(31, '\0')); }), xeHyperlink);
    // A count far beyond the body.
    EXPECT_EQ(ErrorCodeOf([&] { ParseHyperlinkRecord(head + Hex("03010000 FFFFFFFF 4100")); }), xeHyperlink);
}

}  // namespace
}  // namespace xls
