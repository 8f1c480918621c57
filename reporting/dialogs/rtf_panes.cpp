// The RTF documents of the report pages (see rtf_panes.h). The lines are transformed as code points, so
// column positions count characters whatever the UTF-8 length; the document is encoded at the end.
#include "reporting/dialogs/rtf_panes.h"

#include <string_view>
#include <vector>

#include "platform/win/dialogs/common_controls.h"
#include "platform/win/messages.h"

namespace reporting::dialogs {

using namespace ui::win;

namespace {

// The lead byte gives the sequence length and its low bits start the code point; each further byte
// adds six bits. The bytes C3 A9 give 3, then 3 * 64 + 0x29 = 0xE9. Continuation bytes are not
// checked for their form, only that the sequence fits into the text; one cut off at the end is
// taken byte by byte.
std::u32string Decode(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) {  // a stray byte stands for itself
            out += char32_t(c);
            ++i;
            continue;
        }
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += cp;
        i += n;
    }
    return out;
}

// ASCII as it stands; every other character as \uN? (N signed 16-bit, UTF-16 pairs above the BMP).
std::string EncodeRtf(const std::u32string& s) {
    std::string out;
    auto unit = [&](int v) { out += "\\u" + std::to_string(static_cast<std::int16_t>(v)) + "?"; };
    for (char32_t c : s) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x10000) {
            unit(int(c));
        } else {
            const char32_t v = c - 0x10000;
            unit(int(0xD800 + (v >> 10)));
            unit(int(0xDC00 + (v & 0x3FF)));
        }
    }
    return out;
}

// Widens byte by byte without decoding, so it is meant for RTF codes and other ASCII text only.
std::u32string U(std::string_view ascii) { return std::u32string(ascii.begin(), ascii.end()); }

// Insert and delete with 1-based positions; past the end an insert appends and a delete does nothing.
void Insert(std::u32string& line, std::string_view text, int pos) {
    const std::size_t at = pos < 1 ? 0 : std::min(line.size(), std::size_t(pos - 1));
    line.insert(at, U(text));
}
void Delete(std::u32string& line, int pos, int count) {
    if (pos < 1 || std::size_t(pos - 1) >= line.size()) return;
    line.erase(std::size_t(pos - 1), std::size_t(count));
}

// The escaped text in lines; each line keeps its trailing "\par" (an unterminated last line has none).
std::vector<std::u32string> EscapedLines(const std::string& text) {
    const std::u32string escaped = Decode(EscapeRtfText(text));
    std::vector<std::u32string> lines;
    std::size_t start = 0;
    while (start < escaped.size()) {
        const auto end = escaped.find(U("\r\n"), start);
        if (end == std::u32string::npos) {
            lines.push_back(escaped.substr(start));
            break;
        }
        lines.push_back(escaped.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string Document(const std::vector<std::u32string>& lines, const TRtfFont& font) {
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1040{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset" +
                      std::to_string(font.charset) + " " + font.face + ";}}\r\n";
    // The leading semicolon leaves entry 0 as the default colour, so the seven entries are \cf1 to
    // \cf7 in this order. The builders refer to them by number, so a new colour belongs at the
    // end.
    out += "{\\colortbl ;\\red0\\green100\\blue100;\\red0\\green0\\blue0;\\red40\\green40\\blue40;"
           "\\red0\\green0\\blue160;\\red160\\green0\\blue0;\\red80\\green80\\blue80;\\red0\\green100\\blue0;}\r\n";
    // RTF counts font sizes in half points, so 8 points are written as \fs16.
    out += "\\f0\\fs" + std::to_string(2 * font.points) + "\r\n";
    // The line breaks written here only divide the source; a reader ignores them, and the visible
    // breaks come from each line's \par.
    for (const auto& line : lines) out += EncodeRtf(line) + "\r\n";
    return out + "}";
}

bool StartsWith(const std::u32string& s, std::string_view p) { return s.compare(0, p.size(), U(p)) == 0; }

std::u32string Trimmed(const std::u32string& s) {
    const auto first = s.find_first_not_of(U(" \t"));
    if (first == std::u32string::npos) return {};
    return s.substr(first, s.find_last_not_of(U(" \t")) - first + 1);
}

}  // namespace

// The pages depend on aligned columns, so both choices are fixed-pitch fonts. A charset other than
// 0 is passed on into the document's font table.
TRtfFont RtfFontFor(int defaultAnsiCharset) {
    if (defaultAnsiCharset == 0) return TRtfFont{0, "Lucida Console", 8};
    return TRtfFont{defaultAnsiCharset, "Courier New", 10};
}

// Works on the raw UTF-8 bytes, which is possible because the bytes of a multi-byte character are
// all above the ASCII range and never match these characters. One pass handles each input
// character once, so added backslashes are not doubled. A lone CR or LF passes through and makes
// no paragraph.
std::string EscapeRtfText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') out += "\\\\";
        else if (c == '{') out += "\\{";
        else if (c == '}') out += "\\}";
        else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\\par\r\n";
            ++i;
        } else out += c;
    }
    return out;
}

std::string BuildGeneralRtf(const std::string& text, const TRtfFont& font) {
    auto lines = EscapedLines(text);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        auto& line = lines[n];
        if (n == 0) {
            // The blank that ends a code is its delimiter and is not displayed, but it does count
            // when later positions are worked out.
            line = U("\\cf1\\b ") + line + U("\\b0");
            continue;
        }
        const auto colon = line.find(U':');
        // Four characters after the first colon are just the "\par", so the line ends with its
        // colon: "Modules:\par" has 12 characters with the colon at 7. Such an unindented line is
        // a heading and turns bold.
        if (colon != std::u32string::npos && line.size() - colon - 1 == 4 && !StartsWith(line, " ")) {
            line = U("\\cf3\\b ") + line + U("\\b0");
        } else if (StartsWith(line, "-")) {
            line = U("\\cf3 ") + line;
        } else if (const auto p = line.find(U(": ")); p != std::u32string::npos) {
            // The search starts behind the two-character indent and runs on the bare line. The
            // insert position then adds 1 for counting from 1 and 5 for the "\cf5 " put in front.
            // In "  3.3 Mail: x" the blank is at 5 and the code goes in at 11, so the number is
            // red, the name black and the value blue.
            const auto space = line.size() > 2 ? line.find(U' ', 2) : std::u32string::npos;
            line = U("\\cf5 ") + line.substr(0, p + 1) + U("\\cf4 ") + line.substr(p + 1);
            if (space != std::u32string::npos) Insert(line, "\\cf2 ", int(space) + 1 + 5);
        }
    }
    return Document(lines, font);
}

std::string BuildAssemblerRtf(const std::string& text, const TRtfFont& font, int addressDigits) {
    const int shift = addressDigits - 8;  // the columns move with the width of the address
    auto lines = EscapedLines(text);
    for (auto& line : lines) {
        if (!StartsWith(line, ";")) {
            line = U("\\cf5 ") + line;
            // Position 15 is the tenth character of the bare line plus the 5 of the "\cf5 " in
            // front. With a 16-digit address the shift is 8 and the position 23.
            Insert(line, "\\cf4\\b ", 15 + shift);
            // The inserted code is 7 characters long, so this index is one past the first bold
            // character. The next blank from there ends the bold part.
            const std::size_t from = std::size_t(23 + shift - 1);
            const auto space = from < line.size() ? line.find(U' ', from) : std::u32string::npos;
            if (space != std::u32string::npos) Insert(line, "\\b0\\cf7 ", int(space) + 1);
            else line += U("\\b0");
        }
        // Searched after the other inserts, so the position already includes their codes. A line
        // that starts with a semicolon is grey from its first character.
        if (const auto semi = line.find(U';'); semi != std::u32string::npos) Insert(line, "\\cf6 ", int(semi) + 1);
    }
    return Document(lines, font);
}

std::string BuildCpuRtf(const std::string& text, const TRtfFont& font, int dashRulePixels, int addressDigits) {
    const int d = addressDigits;
    const int stackColumn = 2 * d + 5;  // "address  value" and the three spaces before the dump
    auto lines = EscapedLines(text);
    // Register lines run from the third line to the blank line; then the headings, the rules and the rows.
    std::size_t blank = 2;
    while (blank < lines.size() && lines[blank] != U("\\par") && !lines[blank].empty()) ++blank;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        auto& line = lines[n];
        if (n == 0) {
            line = U("\\cf3\\b ") + line + U("\\cf2\\b0");
        } else if (n == 1) {
            line = U("\\cf3 ") + line + U("\\cf2");
        } else if (n < blank) {
            // Each position counts the 5-character codes inserted before it, so the order must
            // stay from left to right. For 8 digits the positions are 6, 19, 32 and 45, which are
            // columns 6, 14, 22 and 30 of the bare line: two values of 8 digits each.
            Insert(line, "\\cf4 ", 6);
            Insert(line, "\\cf2 ", d + 11);
            Insert(line, "\\cf4 ", d + 24);
            Insert(line, "\\cf2 ", 2 * d + 29);
        } else if (n == blank) {
            // stays
        } else if (n == blank + 1) {
            std::u32string body = line;
            std::u32string par;
            // The \par is taken off and put back last, so that the closing codes come before the
            // paragraph ends.
            if (body.size() >= 4 && body.compare(body.size() - 4, 4, U("\\par")) == 0) {
                par = U("\\par");
                body.resize(body.size() - 4);
            }
            const std::u32string left = Trimmed(body.substr(0, std::min(body.size(), std::size_t(stackColumn))));
            const std::u32string right =
                body.size() > std::size_t(stackColumn) ? Trimmed(body.substr(std::size_t(stackColumn))) : U("");
            // RTF measures tab stops in twips, 15 to a pixel at 96 dots per inch, so 168 pixels
            // give \tx2520. The stop stays in force for the following paragraphs, and the \tab
            // codes in the rule line and the rows rely on it.
            line = U("\\pard\\tx" + std::to_string(dashRulePixels * 15) + "\\cf3\\b ") + left + U("\\tab ") + right +
                   U("\\cf2\\b0") + par;
        } else if (n == blank + 2) {
            // The three blanks between the stack and the dump give way to a tab. The colour code
            // is put in front only afterwards, so these positions count from the bare line.
            Delete(line, 2 * d + 3, 3);
            Insert(line, "\\tab ", 2 * d + 3);
            line = U("\\cf3 ") + line + U("\\cf2");
        } else {
            // Here too the positions include the earlier changes. For 8 digits the codes go in at
            // 11 and 24, and the three blanks at 29 become a tab. Two codes, a tab code and three
            // removed blanks shift the rest by 12, so 44 is column 32 of the bare row; with the
            // next code 96 is column 79. On a shorter row the inserts append.
            Insert(line, "\\cf4 ", d + 3);
            Insert(line, "\\cf2 ", 2 * d + 8);
            Delete(line, 2 * d + 13, 3);
            Insert(line, "\\tab ", 2 * d + 13);
            Insert(line, "\\cf4 ", 3 * d + 20);
            Insert(line, "\\cf5 ", 3 * d + 72);
            line += U("\\cf2 ");
        }
    }
    return Document(lines, font);
}

// Measures as many dashes as stackColumn in BuildCpuRtf has characters, 21 for an 8-digit address,
// so the width fits its tab stop only if the font is the one the page uses. The previous font is
// selected back before the device context is released.
int MeasureStackRuleWidth(HWND window, gdi::HFONT fixedFont, int addressDigits) {
    HDC dc = GetDC(window);
    auto old = gdi::SelectObject(dc, fixedFont);
    gdi::SIZE size;
    gdi::GetTextExtentPoint32(dc, std::string(std::size_t(2 * addressDigits + 5), '-'), size);
    gdi::SelectObject(dc, old);
    ReleaseDC(window, dc);
    return size.cx;
}

namespace {

struct StreamSource {
    const std::string* text = nullptr;
    std::size_t at = 0;
};

// The control calls this repeatedly, and source->at remembers how far it got. With 10000 bytes and
// a buffer of 4096 it delivers 4096, 4096 and 1808. A further call delivers 0, which marks the
// end; the return value 0 means no error.
DWORD ReadStream(std::uintptr_t cookie, std::uint8_t* buf, int cb, int* pcb) {
    auto* source = reinterpret_cast<StreamSource*>(cookie);
    const std::size_t n = std::min<std::size_t>(std::size_t(cb), source->text->size() - source->at);
    std::copy_n(source->text->data() + source->at, n, buf);
    source->at += n;
    *pcb = int(n);
    return 0;
}

}  // namespace

void LoadRtfIntoRichEdit(HWND control, const std::string& rtf) {
    // Both structures can live on the stack because EM_STREAMIN runs the callback to the end
    // before SendMessage returns.
    StreamSource source{&rtf, 0};
    EDITSTREAM stream;
    stream.dwCookie = reinterpret_cast<std::uintptr_t>(&source);
    stream.pfnCallback = ReadStream;
    SendMessage(control, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
}

void SetRichEditBackground(HWND control, long colour) {
    // A negative value names a system colour by its low byte: -16777211 has the low byte 5 and so
    // asks for system colour 5. Other values are used as the colour itself.
    const gdi::COLORREF c = colour < 0 ? gdi::GetSysColor(int(colour & 0xFF)) : gdi::COLORREF(colour);
    SendMessage(control, EM_SETBKGNDCOLOR, 0, LPARAM(c));
}

}  // namespace reporting::dialogs
