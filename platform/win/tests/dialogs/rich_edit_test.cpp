// The RTF subset and the rich edit: the report panes' documents, written here as their builders produce
// them (the common header with its seven-colour table, the general part's heading, rule and item-line
// colouring, the assembler line's bold mnemonic and green operands, the CPU heading with its tab stop),
// load with the runs and colours their description states; escapes, code pages and Unicode escapes; the
// control's stream-in, background, selection and copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/services.h"
#include "platform/gdi/gdi.h"
#include "platform/win/dialogs/common_controls.h"
#include "platform/win/test_support/harness.h"

namespace {

using namespace ui::win;
using gdi::RGB;

const std::string kHeader =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1040{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset0 Lucida Console;}}\r\n"
    "{\\colortbl ;\\red0\\green100\\blue100;\\red0\\green0\\blue0;\\red40\\green40\\blue40;\\red0\\green0\\blue160;"
    "\\red160\\green0\\blue0;\\red80\\green80\\blue80;\\red0\\green100\\blue0;}\r\n";

const gdi::COLORREF kTeal = RGB(0, 100, 100), kBlack = RGB(0, 0, 0), kDarkGrey = RGB(40, 40, 40),
                    kBlue = RGB(0, 0, 160), kDarkRed = RGB(160, 0, 0), kGrey = RGB(80, 80, 80),
                    kGreen = RGB(0, 100, 0);

// The general part: banner, a section heading, a dash rule, an item line "  1.2 Name: value".
std::string GeneralDoc() {
    return kHeader + "\\f0\\fs16\r\n" + "\\cf1\\b Telvan report\\par\\b0\r\n" + "\\cf3\\b General:\\par\\b0\r\n" +
           "\\cf3 --------\\par\r\n" + "\\cf5   1.2\\cf2  Name:\\cf4  value\\par\r\n" + "}";
}

struct Expect {
    std::string text;
    gdi::COLORREF color;
    bool bold;
};

void ExpectRuns(const RtfDocument& d, const std::vector<Expect>& want) {
    ASSERT_EQ(d.runs.size(), want.size()) << d.PlainText();
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(d.runs[i].text, want[i].text) << "run " << i;
        EXPECT_EQ(d.runs[i].color, want[i].color) << "run " << i << " " << d.runs[i].text;
        EXPECT_EQ(d.runs[i].bold, want[i].bold) << "run " << i << " " << d.runs[i].text;
    }
}

TEST(Rtf, TheGeneralPaneShowsNumberNameAndValueInTheirColours) {
    RtfDocument d = ParseRtf(GeneralDoc());
    ASSERT_EQ(d.colors.size(), 8u);
    EXPECT_EQ(d.colors[5], kDarkRed);
    EXPECT_EQ(d.colors[7], kGreen);
    ASSERT_EQ(d.fonts.size(), 1u);
    EXPECT_EQ(d.fonts[0], "Lucida Console");
    ExpectRuns(d, {{"Telvan report\n", kTeal, true},
                   {"General:\n", kDarkGrey, true},
                   {"--------\n", kDarkGrey, false},
                   {"  1.2", kDarkRed, false},
                   {" Name:", kBlack, false},
                   {" value\n", kBlue, false}});
    for (const RtfRun& r : d.runs) EXPECT_EQ(r.halfPoints, 16);
}

TEST(Rtf, TheAssemblerAndCpuPanes) {
    RtfDocument a = ParseRtf(kHeader + "\\f0\\fs20\r\n" + "\\cf6 ; procedure\\par\r\n" +
                             "\\cf5 0040100A  8BEC\\cf4\\b mov\\b0\\cf7  ebp, esp\\cf6 ; frame\\par\r\n" + "}");
    ExpectRuns(a, {{"; procedure\n", kGrey, false},
                   {"0040100A  8BEC", kDarkRed, false},
                   {"mov", kBlue, true},
                   {" ebp, esp", kGreen, false},
                   {"; frame\n", kGrey, false}});
    EXPECT_EQ(a.runs[0].halfPoints, 20);
    // Line 8 of the CPU section: a tab stop at 21 dashes of 7 pixels, 15 twips a pixel.
    RtfDocument c = ParseRtf(kHeader + "\\f0\\fs16\r\n" + "\\cf3 --------\\cf2\\par\r\n" +
                             "\\pard\\tx2205\\cf3\\b Stack\\tab Memory\\cf2\\b0\\par\r\n" + "}");
    EXPECT_EQ(c.tabStops, std::vector<int>{2205});
    ExpectRuns(c, {{"--------", kDarkGrey, false},
                   {"\n", kBlack, false},
                   {"Stack\tMemory", kDarkGrey, true},
                   {"\n", kBlack, false}});
}

TEST(Rtf, EscapesCodePagesAndSkippedGroups) {
    struct Case {
        std::string rtf;
        std::string plain;
    };
    const Case cases[] = {
        {"{\\rtf1 a\\{b\\}\\\\c}", "a{b}\\c"},  // the escaping rule's own example, read back
        {"{\\rtf1\\ansi\\ansicpg1252 caf\\'e9}", "café"},
        {"{\\rtf1\\ansi\\ansicpg1251 \\'c0\\'e1}", "Аб"},
        {"{\\rtf1 \\u1040?\\u-3913?x}", "А\xEF\x82\xB7x"},  // a negative value counts from 65536
        {"{\\rtf1\\uc0 \\u1041 y}", "Бy"},
        {"{\\rtf1{\\*\\generator Foo 1.0;}{\\info{\\title T}}text\\tab end}", "text\tend"},
        {"{\\rtf1 unbalanced {\\b group", "unbalanced group"},
        {"{\\rtf1 line\r\nbreaks\\line x}", "linebreaks\nx"},
        {kHeader + "\\f0\\fs16\r\n}", ""},  // an empty section is a valid document
    };
    for (const Case& c : cases) EXPECT_EQ(ParseRtf(c.rtf).PlainText(), c.plain) << c.rtf;
    // \pard clears the tab stops; \b0 and a closed group end bold.
    RtfDocument d = ParseRtf("{\\rtf1\\tx100\\tx200 a\\pard b{\\b c}d\\b e\\b0 f}");
    EXPECT_TRUE(d.tabStops.empty());
    // The stops after the last \pard, in order, those of a group included.
    EXPECT_EQ(ParseRtf("{\\rtf1\\tx5\\pard\\tx100{\\tx300}\\tx200 a}").tabStops, (std::vector<int>{100, 300, 200}));
    ExpectRuns(d, {{"ab", d.runs[0].color, false}, {"c", d.runs[0].color, true}, {"d", d.runs[0].color, false},
                   {"e", d.runs[0].color, true}, {"f", d.runs[0].color, false}});
    // \cf beyond the table and \cf0 are the default text colour.
    RtfDocument e = ParseRtf("{\\rtf1{\\colortbl ;\\red1\\green2\\blue3;}\\cf1 a\\cf9 b\\cf0 c}");
    EXPECT_EQ(e.runs[0].color, RGB(1, 2, 3));
    EXPECT_EQ(e.runs[1].color, gdi::GetSysColor(gdi::COLOR_WINDOWTEXT));
    EXPECT_EQ(e.runs[2].color, gdi::GetSysColor(gdi::COLOR_WINDOWTEXT));
}

// ---- the control -------------------------------------------------------------------------------------

struct Source {
    std::string data;
    std::size_t pos = 0;
    std::size_t chunk = 7;
    int failAt = -1;  // call number that fails
    int calls = 0;
};

DWORD ReadSource(std::uintptr_t cookie, std::uint8_t* buf, int cb, int* pcb) {
    auto* s = reinterpret_cast<Source*>(cookie);
    if (s->calls++ == s->failAt) return 1;
    std::size_t n = std::min({s->chunk, std::size_t(cb), s->data.size() - s->pos});
    std::copy_n(s->data.data() + s->pos, n, buf);
    s->pos += n;
    *pcb = int(n);
    return 0;
}

class RichEdit : public ::testing::Test {
protected:
    void SetUp() override {
        top = CreateWindowEx(0, "#32770", "", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 420, 300, 0);
        // The report panes' style: 0x543108C4 with a client edge.
        edit = CreateWindowEx(WS_EX_CLIENTEDGE, RICHEDIT_CLASS, "", 0x543108C4, 4, 4, 400, 200, top, 103);
        ASSERT_NE(edit, 0u);
    }
    LRESULT Stream(Source& s) {
        EDITSTREAM es;
        es.dwCookie = std::uintptr_t(&s);
        es.pfnCallback = ReadSource;
        LRESULT n = SendMessage(edit, EM_STREAMIN, SF_RTF, LPARAM(&es));
        lastError = es.dwError;
        return n;
    }
    ui::test::Harness harness;
    HWND top = 0, edit = 0;
    DWORD lastError = 0;
};

TEST_F(RichEdit, StreamsTheDocumentInAndShowsItsColours) {
    Source s{GeneralDoc()};
    LRESULT n = Stream(s);
    EXPECT_EQ(lastError, 0u);
    EXPECT_GT(s.calls, 10);  // read in pieces of 7 bytes
    const RtfDocument* d = RichEditDocument(edit);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->runs.size(), 6u);
    EXPECT_EQ(d->runs[3].color, kDarkRed);
    std::string plain = "Telvan report\nGeneral:\n--------\n  1.2 Name: value\n";
    EXPECT_EQ(n, LRESULT(plain.size()));
    char buf[128];
    SendMessage(edit, WM_GETTEXT, sizeof buf, LPARAM(buf));
    EXPECT_STREQ(buf, "Telvan report\r\nGeneral:\r\n--------\r\n  1.2 Name: value\r\n");
    // The background colour, and the item line (the fourth, 12 pixels a line at 8 points) drawn with ink
    // of dark red, black and blue: the fixed-metric glyphs are filled boxes.
    EXPECT_EQ(SendMessage(edit, EM_SETBKGNDCOLOR, 0, LPARAM(RGB(255, 255, 225))), LRESULT(gdi::GetSysColor(gdi::COLOR_WINDOW)));
    harness.Drain();
    EXPECT_EQ(harness.Pixel(edit, 300, 150), RGB(255, 255, 225));
    std::vector<gdi::COLORREF> inks;
    for (int x = 0; x < 200; ++x)
        for (int y = 36; y < 48; ++y) {
            gdi::COLORREF c = harness.Pixel(edit, x, y);
            if (c != RGB(255, 255, 225) && std::find(inks.begin(), inks.end(), c) == inks.end()) inks.push_back(c);
        }
    EXPECT_EQ(inks, (std::vector<gdi::COLORREF>{kDarkRed, kBlack, kBlue}));
    // wParam non-zero goes back to the system window colour.
    SendMessage(edit, EM_SETBKGNDCOLOR, 1, 0);
    harness.Drain();
    EXPECT_EQ(harness.Pixel(edit, 300, 150), gdi::GetSysColor(gdi::COLOR_WINDOW));
}

TEST_F(RichEdit, AFailingReadKeepsWhatWasReadBefore) {
    Source s{"{\\rtf1 Hello world}"};
    s.chunk = 12;
    s.failAt = 1;
    Stream(s);
    EXPECT_EQ(lastError, 1u);
    EXPECT_EQ(RichEditDocument(edit)->PlainText(), "Hello");
}

TEST_F(RichEdit, SelectionByMessagesKeysAndMouse) {
    Source s{GeneralDoc()};
    Stream(s);
    char buf[64];
    SendMessage(edit, EM_SETSEL, 0, 6);
    ASSERT_EQ(SendMessage(edit, 0x043E /* EM_GETSELTEXT */, 0, LPARAM(buf)), 6);
    EXPECT_STREQ(buf, "Telvan");
    // A selection across a paragraph end gives CR LF.
    SendMessage(edit, EM_SETSEL, 10, 17);
    SendMessage(edit, 0x043E, 0, LPARAM(buf));
    EXPECT_STREQ(buf, "ort\r\nGen");
    SetFocus(edit);
    harness.Key('A', {ui::test::ssCtrl});
    harness.Drain();
    CHARRANGE r;
    SendMessage(edit, EM_EXGETSEL, 0, LPARAM(&r));
    EXPECT_EQ(r.cpMin, 0);
    EXPECT_EQ(r.cpMax, 50);
    // Drag from the first character to the boundary after the third (7-pixel advances, 1-pixel margin).
    harness.Press(edit, 1, 3);
    harness.Move(edit, 22, 3);
    harness.Release(edit, 22, 3);
    harness.Drain();
    SendMessage(edit, 0x043E, 0, LPARAM(buf));
    EXPECT_STREQ(buf, "Tel");
    // Shift+End extends to the end of the line.
    harness.Key(VK_END, {ui::test::ssShift});
    harness.Drain();
    SendMessage(edit, 0x043E, 0, LPARAM(buf));
    EXPECT_STREQ(buf, "Telvan report");
    // Ctrl+C copies the selection to the clipboard, paragraph ends as CR LF.
    plat::SetClipboardText("before");
    harness.Key('C', {ui::test::ssCtrl});
    harness.Drain();
    EXPECT_EQ(plat::ClipboardText().value_or(""), "Telvan report");
    SendMessage(edit, EM_SETSEL, 10, 17);
    SendMessage(edit, WM_COPY, 0, 0);
    EXPECT_EQ(plat::ClipboardText().value_or(""), "ort\r\nGen");
    // A read-only view: typing changes nothing; it leaves Tab, Enter and Esc to the dialog.
    harness.Type("x");
    harness.Drain();
    EXPECT_EQ(RichEditDocument(edit)->PlainText().substr(0, 6), "Telvan");
    EXPECT_EQ(SendMessage(edit, WM_GETDLGCODE, 0, 0), LRESULT(DLGC_WANTARROWS | DLGC_WANTCHARS));
}

TEST_F(RichEdit, TheVerticalBarCoversTheLines) {
    std::string body;
    for (int i = 0; i < 40; ++i) body += "line " + std::to_string(i) + "\\par\r\n";
    Source s{kHeader + "\\f0\\fs16\r\n" + body + "}"};
    Stream(s);
    SCROLLINFO si;
    ASSERT_TRUE(GetScrollInfo(edit, SB_VERT, si));
    EXPECT_EQ(si.nMax, 40);  // 40 lines and the empty one after the last paragraph end
    // Client height: 200 − 2·2 edge − 17 horizontal bar = 179; 12-pixel lines → 14 whole lines.
    EXPECT_EQ(si.nPage, 14u);
    SendMessage(edit, WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(GetScrollPos(edit, SB_VERT), 14);
    SendMessage(edit, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(GetScrollPos(edit, SB_VERT), 41 - 14);
}

}  // namespace
