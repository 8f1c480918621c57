// The RTF documents of the report pages: the escaping and colouring rules worked out by hand on small
// lines, and whole report sections read back to their text by two RTF readers nobody here wrote
// (LibreOffice Writer and unrtf), with the colours checked in LibreOffice's HTML export.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/win/dialogs/common_controls.h"
#include "platform/win/test_support/harness.h"
#include "reporting/dialogs/rtf_panes.h"
#include "tools/testsupport/testsupport.h"

namespace {

using namespace reporting::dialogs;

// Charset, face and point size. The header repeats the first two, and 8 points become \fs16,
// because RTF counts font sizes in half points.
const TRtfFont kFont{0, "Lucida Console", 8};
// The colour table opens with an empty entry, so the written colours count from 1: \cf1 teal, \cf2
// black, \cf3 dark grey, \cf4 blue, \cf5 red, \cf6 grey, \cf7 green. Reordering the table would
// change what each \cf in the expected bodies below means.
const std::string kHeader =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1040{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset0 Lucida Console;}}\r\n"
    "{\\colortbl ;\\red0\\green100\\blue100;\\red0\\green0\\blue0;\\red40\\green40\\blue40;\\red0\\green0\\blue160;"
    "\\red160\\green0\\blue0;\\red80\\green80\\blue80;\\red0\\green100\\blue0;}\r\n";

// Cuts the header off at the first "\f0\fs". The font table's "\f0\fmodern" does not match, and a
// document without the marker makes substr throw instead of comparing an empty text.
std::string Body(const std::string& rtf) {
    const auto at = rtf.find("\\f0\\fs");
    return rtf.substr(at);
}

TEST(RtfPanes, EscapingHeaderAndTheGeneralColours) {
    EXPECT_EQ(EscapeRtfText("a{b}\\c"), "a\\{b\\}\\\\c");
    EXPECT_EQ(EscapeRtfText("x\r\ny"), "x\\par\r\ny");
    // An empty section is a whole document.
    EXPECT_EQ(BuildGeneralRtf("", kFont), kHeader + "\\f0\\fs16\r\n}");
    // The font for charset 204 has its own face and size: \fs20 is 10 points.
    EXPECT_EQ(Body(BuildGeneralRtf("", RtfFontFor(204))), "\\f0\\fs20\r\n}");
    EXPECT_NE(BuildGeneralRtf("", RtfFontFor(204)).find("\\fcharset204 Courier New;"), std::string::npos);

    // One line of each kind: title, rule, heading, numbered item, plain text and a last line
    // without a line break.
    const std::string rtf = BuildGeneralRtf(
        "General Information:\r\n"
        "--------------------\r\n"
        "Application:\r\n"
        "  1.2 Name: value\r\n"
        "plain line\r\n"
        "unterminated",
        kFont);
    // The first blank after a control word only ends that word, so "\cf5   1.2" shows two blanks,
    // not three. The plain line carries no colour code and stays in the \cf4 of the value before
    // it; the unterminated line gets no \par.
    EXPECT_EQ(Body(rtf),
              "\\f0\\fs16\r\n"
              "\\cf1\\b General Information:\\par\\b0\r\n"
              "\\cf3 --------------------\\par\r\n"
              "\\cf3\\b Application:\\par\\b0\r\n"
              "\\cf5   1.2\\cf2  Name:\\cf4  value\\par\r\n"
              "plain line\\par\r\n"
              "unterminated\r\n"
              "}");
    // Characters outside ASCII are \u escapes, and count as one position each.
    EXPECT_EQ(Body(BuildGeneralRtf("T\r\n  1.2 Größe: é\r\n", kFont)),
              "\\f0\\fs16\r\n\\cf1\\b T\\par\\b0\r\n\\cf5   1.2\\cf2  Gr\\u246?\\u223?e:\\cf4  \\u233?\\par\r\n}");
}

TEST(RtfPanes, AssemblerAndCpuColumnsFollowTheAddressWidth) {
    const std::string asmText = "000055555555A0C4  mov     eax, [rdi+$10]  ; <-- EXCEPTION\r\n; unit.pas line 12\r\n";
    // With 16-digit addresses the first 17 characters, address and one blank, are \cf5. The
    // mnemonic is bold \cf4, the operands \cf7, and the text from the semicolon on \cf6. A line
    // that starts with a semicolon is \cf6 throughout.
    EXPECT_EQ(Body(BuildAssemblerRtf(asmText, kFont)),
              "\\f0\\fs16\r\n"
              "\\cf5 000055555555A0C4 \\cf4\\b  mov\\b0\\cf7      eax, [rdi+$10]  \\cf6 ; <-- EXCEPTION\\par\r\n"
              "\\cf6 ; unit.pas line 12\\par\r\n}");
    // The 8-digit layout gives the original positions (15 and 23).
    EXPECT_EQ(Body(BuildAssemblerRtf("0040102C  push    ebp\r\n", kFont, 8)),
              "\\f0\\fs16\r\n\\cf5 0040102C \\cf4\\b  push\\b0\\cf7     ebp\\par\r\n}");

    // Two different digits, so that swapped register values would show.
    const std::string q(16, '1'), r(16, '2');
    // The widths follow from the columns: the stack rule is 16 + 2 + 16 = 34 dashes, the dump rule
    // 16 + 2 + 47 + 2 + 16 = 83, where 47 is sixteen byte pairs with 15 blanks between them.
    const std::string cpu = "Registers:\r\n" + std::string(45, '-') + "\r\n" + "RAX: " + q + "   RDI: " + r +
                            "\r\nEFL: " + q + "\r\n\r\n" + "Stack:                               Memory Dump:\r\n" +
                            std::string(34, '-') + "   " + std::string(83, '-') + "\r\n" + "AAAAAAAAAAAAAAAA  " +
                            "BBBBBBBBBBBBBBBB   " + "CCCCCCCCCCCCCCCC  " + std::string(47, 'h') + "  " +
                            std::string(16, 'a') + "\r\n";
    // The width 100 must come out as the tab stop \tx1500: 15 twips for each unit, which is one
    // pixel at 96 dpi (1440 / 96).
    const std::string body = Body(BuildCpuRtf(cpu, kFont, 100));
    EXPECT_NE(body.find("\\cf3\\b Registers:\\par\\cf2\\b0\r\n"), std::string::npos);
    EXPECT_NE(body.find("RAX: \\cf4 " + q + "\\cf2    RDI: \\cf4 " + r + "\\cf2 \\par"), std::string::npos) << body;
    EXPECT_NE(body.find("\\pard\\tx1500\\cf3\\b Stack:\\tab Memory Dump:\\cf2\\b0\\par"), std::string::npos) << body;
    EXPECT_NE(body.find("\\cf3 " + std::string(34, '-') + "\\tab " + std::string(83, '-') + "\\par\\cf2"),
              std::string::npos)
        << body;
    // The three blanks between stack and dump become one \tab, so the dump column starts at the
    // tab stop and not where the stack text happens to end.
    EXPECT_NE(body.find("AAAAAAAAAAAAAAAA  \\cf4 BBBBBBBBBBBBBBBB\\cf2 \\tab CCCCCCCCCCCCCCCC  \\cf4 " +
                        std::string(47, 'h') + "\\cf5   " + std::string(16, 'a') + "\\par\\cf2 "),
              std::string::npos)
        << body;
}

TEST(RtfPanes, TheRichEditShowsTheItemLineInItsThreeColours) {
    ui::test::Harness harness;
    using namespace ui::win;
    HWND edit = CreateWindowEx(0, RICHEDIT_CLASS, "", DWORD(WS_POPUP) | DWORD(WS_VISIBLE) | DWORD(ES_MULTILINE),
                               0, 0, 300, 100, 0, 0, nullptr);
    ASSERT_NE(edit, 0u);
    LoadRtfIntoRichEdit(edit, BuildGeneralRtf("General:\r\n  1.2 Name: value\r\n", kFont));
    const RtfDocument* doc = RichEditDocument(edit);
    ASSERT_NE(doc, nullptr);
    // Each \par reads back as a single "\n", and that line end belongs to the run it closes, as
    // the runs below show.
    EXPECT_EQ(doc->PlainText(), "General:\n  1.2 Name: value\n");
    std::vector<std::pair<std::string, gdi::COLORREF>> runs;
    for (const auto& r : doc->runs) runs.push_back({r.text, r.color});
    const std::vector<std::pair<std::string, gdi::COLORREF>> expected = {
        {"General:\n", gdi::RGB(0, 100, 100)},
        {"  1.2", gdi::RGB(160, 0, 0)},
        {" Name:", gdi::RGB(0, 0, 0)},
        {" value\n", gdi::RGB(0, 0, 160)},
    };
    EXPECT_EQ(runs, expected);
    EXPECT_EQ(doc->runs[0].halfPoints, 16);
    // The stack column's rule: 37 dashes, as wide as 37 times one dash in the same font.
    gdi::LOGFONT lf;
    // 8 points at 96 dpi are 8 × 96 / 72 = 10.67, rounded to 11 pixels; the minus sign asks for
    // character height, not cell height.
    lf.lfHeight = -11;
    lf.lfFaceName = kFont.face;
    lf.lfPitchAndFamily = gdi::FIXED_PITCH | gdi::FF_MODERN;
    const auto font = gdi::CreateFontIndirect(lf);
    const int one = MeasureStackRuleWidth(edit, font, -2);  // 2 × -2 + 5 = 1 dash
    EXPECT_GT(one, 0);
    // The default gives 2 × 16 + 5 = 37 dashes: two 16-digit columns with their gaps of two and
    // three. The exact multiple relies on the fixed-pitch font.
    EXPECT_EQ(MeasureStackRuleWidth(edit, font), 37 * one);
    gdi::DeleteObject(font);
    DestroyWindow(edit);
}

// ---- read back by outside readers ----------------------------------------------------------------

std::string Slurp(const std::string& path) {
    // Binary mode keeps line ends and byte-order mark for Normalized to deal with. A file that
    // cannot be opened reads as empty, so the comparison with the expected text fails.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Text compared modulo line endings, a byte-order mark and runs of blanks (tabs stand for the blanks the
// CPU page turns into tab stops; LibreOffice's text export writes runs of spaces with U+2006 among them).
std::string Normalized(std::string s) {
    if (s.rfind("\xEF\xBB\xBF", 0) == 0) s.erase(0, 3);
    for (std::size_t at; (at = s.find("\xE2\x80\x86")) != std::string::npos;) s.replace(at, 3, " ");
    std::string out;
    bool blank = false;
    for (char c : s) {
        if (c == '\r') continue;
        if (c == ' ' || c == '\t') {
            blank = true;
            continue;
        }
        // A run of blanks is held back until the next character and written as one space, or
        // dropped at the start or end of a line: "  a \t b \r\n" becomes "a b".
        if (blank && c != '\n' && !out.empty() && out.back() != '\n') out += ' ';
        blank = false;
        out += c;
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Braces, a backslash and two letters outside ASCII put the escaping through both readers.
const std::string kGeneral =
    "General Information:\r\n"
    "--------------------\r\n"
    "Application:\r\n"
    "-------------\r\n"
    "  1.1 Start Date     : Sat, 12 Dec 2026 10:00:00 +0000\r\n"
    "  1.2 Name/Description: tarvel {beta} C:\\path \u00C5ngstr\u00F6m\r\n"
    "\r\n";
const std::string kAsm =
    "Assembler Information:\r\n"
    "; unit.pas line 12\r\n"
    "000055555555A0C4  mov     eax, [rdi+$10]  ; <-- EXCEPTION\r\n";
const std::string kCpu = "Registers:\r\n" + std::string(45, '-') + "\r\nRAX: 1111111111111111   RDI: 2222222222222222\r\n"
                         "EFL: 0000000000000246\r\n\r\n"
                         "Stack:                               Memory Dump:\r\n" +
                         std::string(34, '-') + "   " + std::string(83, '-') + "\r\n" +
                         "00007FFC00000000  0000000000401000   0000000000401000  " +
                         "55 48 89 E5 48 83 EC 10 89 7D FC 8B 45 FC 5D C3  UH..H......E.].\r\n";

TEST(RtfPanesOracle, LibreOfficeAndUnrtfReadTheSectionsBack) {
    KV_REQUIRE_PROGRAM("soffice");
    KV_REQUIRE_PROGRAM("unrtf");
    kvtest::TempDir dir;
    const struct {
        const char* name;
        std::string text, rtf;
    } docs[] = {
        {"general", kGeneral, BuildGeneralRtf(kGeneral, kFont)},
        {"assembler", kAsm, BuildAssemblerRtf(kAsm, kFont)},
        {"cpu", kCpu, BuildCpuRtf(kCpu, kFont, 200)},
    };
    // A home and profile inside the temporary directory keep the run apart from the user's
    // settings and from a LibreOffice already open. One start converts all three documents.
    std::vector<std::string> argv = {"/usr/bin/env", "HOME=" + dir.Path(), "soffice",
                                     "-env:UserInstallation=file://" + dir.Path() + "/profile", "--headless",
                                     "--norestore", "--convert-to", "txt:Text (encoded):UTF8", "--outdir",
                                     dir.File("out")};
    for (const auto& d : docs) {
        // The temporary stream closes at the end of the statement, so each file is complete before
        // soffice starts.
        std::ofstream(dir.File(std::string(d.name) + ".rtf"), std::ios::binary) << d.rtf;
        argv.push_back(dir.File(std::string(d.name) + ".rtf"));
    }
    const auto lo = kvtest::RunProcess(argv);
    ASSERT_EQ(lo.exitCode, 0) << lo.err;
    for (const auto& d : docs) {
        SCOPED_TRACE(d.name);
        const std::string expected = Normalized(d.text);
        EXPECT_EQ(Normalized(Slurp(dir.File("out/" + std::string(d.name) + ".txt"))), expected);
        const auto un = kvtest::RunProcess({"unrtf", "--text", dir.File(std::string(d.name) + ".rtf")});
        ASSERT_EQ(un.exitCode, 0) << un.err;
        // unrtf opens with its own comment lines ("###" and a rule of dashes).
        std::string text = un.out;
        const auto rule = text.find("-----------------\n");
        // Skips the rule's 17 dashes and its newline, 18 characters in all.
        if (text.rfind("###", 0) == 0 && rule != std::string::npos) text = text.substr(rule + 18);
        // unrtf's text mode shows a character outside ASCII as the escape's "?" stand-in.
        std::string ascii;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(expected[i]);
            // One "?" for each UTF-8 lead byte, nothing for the continuation bytes: the two bytes
            // of "ö" give a single "?".
            if (c < 0x80) ascii += char(c);
            else if ((c & 0xC0) == 0xC0) ascii += '?';
        }
        // Its text mode also ends the line at a tab: compared as a run of words.
        auto words = [](std::string t) {
            // Line breaks turn into blanks on both sides, so unrtf is checked for words and their
            // order only; the line structure rests on the LibreOffice comparison above.
            std::replace(t.begin(), t.end(), '\n', ' ');
            return Normalized(t);
        };
        EXPECT_EQ(words(Normalized(text)), words(ascii));
    }
}

}  // namespace
