/*
 * Converts text between bytes of a single-byte code page, UTF-16 units and little-endian byte
 * images. The wide form is the hub: 8-bit text is widened first, and its UTF-16 image and BIFF8
 * body are built from that. No state is kept here, but the conversions ask for the library code
 * page on each call, while upper-casing uses the platform ANSI page. A character that does not fit
 * becomes a question mark instead of raising an error, and an odd last byte of a raw image is
 * ignored.
 */
#include "workbook/common/strings.h"

#include "platform/base/byte_order.h"
#include "platform/base/codepage.h"
#include "platform/base/exceptions.h"
#include "platform/base/text.h"
#include "workbook/common/library_settings.h"

namespace xls {

namespace {
char16_t ByteToUnit(unsigned char byte, int codePage) {
    // Every byte of the supported single-byte code pages has a BMP character
    // (undefined bytes map to the C1 control of the same value).
    return static_cast<char16_t>(plat::CodePageCharToUnicode(byte, codePage));
}

// The caller keeps i below bytes.size() / 2; nothing is checked here.
char16_t UnitAt(std::string_view bytes, std::size_t i) { return plat::ReadLE16(bytes.data() + 2 * i); }
}  // namespace

std::u16string AnsiToWideCP(std::string_view text) {
    const int cp = EffectiveCodePage();
    std::u16string out;
    out.reserve(text.size());
    // The whole text is converted, zero bytes included (nothing is cut off).
    for (char c : text) out += ByteToUnit(static_cast<unsigned char>(c), cp);
    return out;
}

std::string AnsiToRawUtf16(std::string_view text) {
    return WideToRawBytes(AnsiToWideCP(text));
}

std::string RawUtf16ToAnsi(std::string_view bytes) {
    const int cp = EffectiveCodePage();
    const std::size_t n = bytes.size() / 2;
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        char32_t c = UnitAt(bytes, i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n) {
            char32_t low = UnitAt(bytes, i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // One character outside the BMP: no single-byte code page holds it.
                out += '?';
                ++i;
                continue;
            }
        }
        // An unpaired surrogate is no character, so it skips the code page lookup and ends as "?".
        int b = (c >= 0xD800 && c <= 0xDFFF) ? -1 : plat::UnicodeToCodePageChar(c, cp);
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

std::string WideToRawBytes(std::u16string_view text) {
    std::string out;
    out.reserve(2 * text.size());
    for (char16_t u : text) plat::AppendLE16(out, u);
    return out;
}

std::u16string RawBytesToWide(std::string_view bytes) {
    std::u16string out;
    const std::size_t n = bytes.size() / 2;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out += UnitAt(bytes, i);
    return out;
}

// No code page is involved, unlike AnsiToRawUtf16: byte E9 becomes E9 00 under any setting.
std::string PadCharsWithZeroBytes(std::string_view text) {
    std::string out;
    out.reserve(2 * text.size());
    for (char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

std::string AnsiToBiffStringBody(std::string_view text) {
    const std::string raw = AnsiToRawUtf16(text);
    bool compressed = true;
    // Odd offsets hold the high bytes of the units. "A" is 41 00 and stays compressed; U+0410 is
    // 10 04, and its 04 forces flag 1. Empty text stays compressed and gives the flag byte alone.
    for (std::size_t i = 1; i < raw.size(); i += 2)
        if (raw[i] != '\0') {
            compressed = false;
            break;
        }
    std::string body;
    if (compressed) {
        // BIFF8 8-bit strings are Latin-1: the low byte of every unit.
        body.reserve(1 + text.size());
        body += '\0';
        for (std::size_t i = 0; i < raw.size(); i += 2) body += raw[i];
    } else {
        body.reserve(1 + raw.size());
        body += '\x01';
        body += raw;
    }
    return body;
}

void BiffUtf16BodyToWide(std::string_view body, std::u16string& result) {
    if (!body.empty() && body[0] == '\x01') result = RawBytesToWide(body.substr(1));
}

std::u16string WideReplaceAll(std::u16string_view text, std::u16string_view oldText, std::u16string_view newText) {
    // An empty pattern would match at pos without moving it on, and the loop would not end.
    if (oldText.empty()) return std::u16string(text);
    std::u16string out;
    std::size_t pos = 0;
    while (true) {
        std::size_t hit = text.find(oldText, pos);
        if (hit == std::u16string_view::npos) break;
        out.append(text.substr(pos, hit - pos));
        out.append(newText);
        // The search resumes behind the match, so "aa" replaced by "b" turns "aaa" into "ba".
        pos = hit + oldText.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::u16string WideLowerCaseBytes(std::u16string_view text) {
    // Each character is lower-cased as a whole (lowering the two bytes of a
    // unit separately would turn Cyrillic letters into other characters).
    std::u16string out;
    out.reserve(text.size());
    for (char16_t u : text) {
        if (u >= 0xD800 && u <= 0xDFFF) {
            out += u;
            continue;
        }
        char32_t lower = plat::LowerCaseChar(u);
        // A result above U+FFFF would need two units; the original is kept, so the text keeps its
        // length.
        out += lower <= 0xFFFF ? static_cast<char16_t>(lower) : u;
    }
    return out;
}

std::string UpperCaseEachChar(std::string_view text) {
    const int cp = plat::AnsiCodePage();
    std::string out(text);
    for (char& c : out) {
        auto byte = static_cast<unsigned char>(c);
        if (byte == 0) continue;
        if (byte < 0x80) {
            if (byte >= 'a' && byte <= 'z') c = static_cast<char>(byte - 32);
            continue;
        }
        int upper = plat::UnicodeToCodePageChar(plat::UpperCaseChar(plat::CodePageCharToUnicode(byte, cp)), cp);
        // The byte stays as it is when the code page has no place for the capital, so the length
        // does not change.
        if (upper > 0) c = static_cast<char>(upper);
    }
    return out;
}

}  // namespace xls
