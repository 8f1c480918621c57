// The HTML form reader on small pages worked out by hand, its entity decoding
// against Python's html.unescape, and the connection's form-field operations
// on a page held as the last answer.
#include <gtest/gtest.h>

#include <sstream>

#include "reporting/tests/web/web_peers.h"
#include "reporting/web/html_form.h"
#include "reporting/web/http_connection.h"
#include "tools/testsupport/testsupport.h"

namespace {

using namespace reporting;

std::string Decoded(std::string text) {
    DecodeHtmlEntities(text);
    return text;
}

TEST(HtmlForm, EntityDecodingTable) {
    EXPECT_EQ(Decoded("&amp;lt;"), "<");   // decoded twice, on purpose
    EXPECT_EQ(Decoded("&#65;&#66;"), "AB");
    EXPECT_EQ(Decoded("&#321;"), "A");   // the low byte of 0x141
    EXPECT_EQ(Decoded("a &#x41; &#; &#12 b"), "a &#x41; &#; &#12 b");
    EXPECT_EQ(Decoded("&quot;&gt;&nbsp;&apos;&AMP;"), "\"> '&AMP;");
    EXPECT_EQ(Decoded("&#38;#65;"), "&#65;");   // the search goes on after the character it put in
}

TEST(HtmlForm, EntityDecodingAgreesWithPython) {
    // Without double encoding, with codes below 256, with every reference closed by ";" and
    // without "&nbsp;" (a blank here, U+00A0 there) the two agree.
    const std::vector<std::string> cases = {"plain", "a &amp; b", "&lt;tag&gt; &quot;q&quot;", "&#65;&#66;&#67;",
                                            "x&#32;y", "caf&#233;", "&apos;s", "no ; end &amp;", "&#38;&#59;"};
    kvtest::TempDir dir;
    std::string joined;
    for (std::size_t i = 0; i < cases.size(); ++i) joined += (i ? std::string(1, '\0') : "") + cases[i];
    webtest::WriteAll(dir.File("in"), joined);
    const auto result = kvtest::RunOracle("html_unescape.py", {dir.File("in")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream lines(result.out);
    for (const auto& c : cases) {
        std::string hex;
        ASSERT_TRUE(std::getline(lines, hex));
        std::string want;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) want += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        EXPECT_EQ(Decoded(c), want) << c;
    }
}

TEST(HtmlForm, TagsAttributesAndValues) {
    const std::string page =
        "<form><INPUT type=\"hidden\" name = \"token\" value=\"a>b &amp; c\" />"
        "<input value=\"early\" name=\"swapped\">"
        "<input name=\"empty\" value=\"\"><input name=\"empty\" value=\"second\">"
        "<input name='single' value='it'/>"
        "<textarea name=\"desc\" rows=\"3\">  some <b>text</b> </textarea>"
        "<textarea name=\"none\"/>"
        "<select name=\"prio\"><option value=\"10\">low</option><option value=\"30\" SELECTED>high</option></select>"
        "<select name=\"cat\"><option value=\"1\">a&amp;b</option><option value=\"2\">General</option></select>"
        "<select name=\"unset\"><option value=\"5\">five</option></select>"
        "<a href=\"show_bug.cgi?id=123\">Bug</a></form>";
    std::string v;
    EXPECT_TRUE(FindInputValue(page, "TOKEN", v));
    EXPECT_EQ(v, "a>b & c");   // ">" in quotes does not end the tag
    EXPECT_FALSE(FindInputValue(page, "swapped", v));   // value before name is not found
    EXPECT_TRUE(FindInputValue(page, "empty", v));
    EXPECT_EQ(v, "second");
    EXPECT_TRUE(FindInputValue(page, "single", v));
    EXPECT_EQ(v, "it");
    EXPECT_TRUE(FindTextAreaValue(page, "desc", v));
    EXPECT_EQ(v, "some <b>text</b>");
    v = "x";
    EXPECT_FALSE(FindTextAreaValue(page, "none", v));
    EXPECT_TRUE(FindSelectValue(page, "prio", v));
    EXPECT_EQ(v, "30");
    EXPECT_TRUE(FindSelectValue(page, "unset", v));
    EXPECT_EQ(v, "");
    EXPECT_FALSE(FindSelectValue(page, "missing", v));
    EXPECT_TRUE(FindSelectOptionByLabel(page, "cat", "A", v));   // "a&b" reads as "a"
    EXPECT_EQ(v, "1");
    EXPECT_TRUE(FindSelectOptionByLabel(page, "cat", "general", v));
    EXPECT_EQ(v, "2");
    EXPECT_TRUE(FindSelectOptionByLabel(page, "cat", "nothing", v));
    EXPECT_EQ(v, "");
    EXPECT_EQ(TextAfterMarker(page, "show_bug.cgi?id="), "123");
    EXPECT_EQ(TextAfterMarker(page, "no marker"), "");
    EXPECT_EQ(TextAfterMarker("x=AB<y x=Cd\"", "x=", 2), "cd");
    // A marker with capitals is found in the lowered page (a case number after "ixBug=").
    EXPECT_EQ(TextAfterMarker("<a href=\"default.asp?pg=pgEditBug&amp;ixBug=55\">", "ixBug="), "55");

    std::string text;
    std::size_t position = 0;
    EXPECT_TRUE(FindTagText("ab<TD x = '1>2'>rest", "<td ", kInputTerminators, text, position));
    EXPECT_EQ(text, "x='1>2'");
    EXPECT_EQ(position, 16u);   // 1-based: the ">" after the quotes
    EXPECT_FALSE(FindTagText("ab<TD x>", "<td ", kInputTerminators, text, position));
    EXPECT_EQ(position, 16u);   // not found: unchanged
    EXPECT_EQ(StripQuotes("\"q'"), "q");
    EXPECT_EQ(ValueOfLine({"a=1", "b=x=y"}, 1), "x=y");
    EXPECT_EQ(ValueOfLine({"a=1"}, -1), "");
    EXPECT_EQ(AppendReproduceText("T", ""), "T");
    EXPECT_EQ(AppendReproduceText("T", "s"), "T\r\n\r\n---\r\n\r\ns");
}

TEST(HtmlForm, ConnectionFormOperations) {
    THTTPConnection c;
    c.LastResponse.Body =
        "<input name=\"summary\" value=\"[v1.2 - 41]: 0A1F (EAccessViolation)\">"
        "<input name=\"top\" value=\"[v1.2 - 9999]: 0A1F (E)\">"
        "<input name=\"plain\" value=\"no counter\">"
        "<input name=\"sid\" value=\"s1\">"
        "<select name=\"prio\"><option value=\"30\" selected>high</option></select>"
        "<select name=\"blank\"><option value=\"\" selected>-</option></select>"
        "<select name=\"cat\"><option value=\"7\">Crash</option></select>";
    c.LastResponse.DocumentName = "view.php";
    EXPECT_TRUE(c.IncrementCounterField("summary"));
    EXPECT_FALSE(c.IncrementCounterField("top"));
    EXPECT_TRUE(c.IncrementCounterField("plain"));
    EXPECT_TRUE(c.IncrementCounterField("absent"));
    c.AddInputField("sid");
    c.AddInputField("nothing");
    c.AddSelectField("prio");
    c.AddSelectField("sid");      // no select: the input
    c.AddSelectFieldIfSet("blank");
    c.AddSelectField("blank");
    c.AddSelectFieldByLabel("cat", "crash");
    c.AddSelectFieldByLabel("nosuch", "crash");
    c.AddSummaryField("s", "2.0", "0A1F", "EFoo");
    c.AddSearchField("q", "2.0", "0A1F", "EFoo");
    const std::vector<std::string> want = {
        "summary=[v1.2 - 42]: 0A1F (EAccessViolation)", "plain=no counter", "absent=", "sid=s1", "prio=30",
        "sid=s1", "blank=", "cat=7", "s=[v2.0 - 1]: 0A1F (EFoo)", "q=0A1F (EFoo)"};
    EXPECT_EQ(c.FormFields, want);

    c.FormFields = {"a=1", "b=2"};
    c.AddExtraFields({"x=1", "y=2", "z=3", "w=4"});
    EXPECT_EQ(c.FormFields, (std::vector<std::string>{"a=1", "b=2"}));
    c.AddExtraFields({"b=9", "c=3", "T=", "O=", "B=", "R="});
    EXPECT_EQ(c.FormFields, (std::vector<std::string>{"a=1", "b=9", "c=3"}));

    EXPECT_TRUE(c.ResponseMatches("VIEW.php", "Crash", "error"));
    EXPECT_FALSE(c.ResponseMatches("login.php", "", ""));
    EXPECT_FALSE(c.ResponseMatches("", "", "CRASH"));
    EXPECT_TRUE(c.ResponseMatches("", "", ""));
}

}  // namespace
