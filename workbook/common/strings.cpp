#include "workbook/common/strings.h"

#include "platform/base/codepage.h"
#include "platform/base/exceptions.h"
#include "platform/base/text.h"
#include "workbook/model/palette.h"

namespace xls {

namespace {
std::uint32_t gCodePage = 0;
char gArgumentSeparator = ',';

char16_t ByteToUnit(unsigned char byte, int codePage) {
    // Every byte of the supported single-byte code pages has a BMP character
    // (undefined bytes map to the C1 control of the same value).
    return static_cast<char16_t>(plat::CodePageCharToUnicode(byte, codePage));
}

void AppendUnitLE(std::string& out, char16_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
}

char16_t UnitAt(std::string_view bytes, std::size_t i) {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                 (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
}
}  // namespace

std::uint32_t LibraryCodePage() { return gCodePage; }

void SetLibraryCodePage(std::uint32_t codePage) {
    if (codePage != 0 && !plat::IsSupportedCodePage(static_cast<int>(codePage)))
        throw plat::ERangeError("Unsupported code page: " + std::to_string(codePage));
    gCodePage = codePage;
}

int EffectiveCodePage() { return gCodePage == 0 ? plat::AnsiCodePage() : static_cast<int>(gCodePage); }

char ArgumentSeparator() { return gArgumentSeparator; }
void SetArgumentSeparator(char separator) { gArgumentSeparator = separator; }

void ResetLibraryGlobals() {
    gCodePage = 0;
    gArgumentSeparator = ',';
    ResetPalette();
    SetScreenPixelsPerInch(96);
}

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
        int b = (c >= 0xD800 && c <= 0xDFFF) ? -1 : plat::UnicodeToCodePageChar(c, cp);
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

std::string WideToRawBytes(std::u16string_view text) {
    std::string out;
    out.reserve(2 * text.size());
    for (char16_t u : text) AppendUnitLE(out, u);
    return out;
}

std::u16string RawBytesToWide(std::string_view bytes) {
    std::u16string out;
    const std::size_t n = bytes.size() / 2;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out += UnitAt(bytes, i);
    return out;
}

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
    if (oldText.empty()) return std::u16string(text);
    std::u16string out;
    std::size_t pos = 0;
    while (true) {
        std::size_t hit = text.find(oldText, pos);
        if (hit == std::u16string_view::npos) break;
        out.append(text.substr(pos, hit - pos));
        out.append(newText);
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
        if (upper > 0) c = static_cast<char>(upper);
    }
    return out;
}

std::string SetTaggedValue(std::string_view attributes, std::string_view tag, std::string_view value) {
    std::string entry;
    if (!value.empty()) {
        entry.reserve(3 * kTagDelimiter.size() + tag.size() + value.size());
        entry.append(kTagDelimiter).append(tag).append(kTagDelimiter).append(value).append(kTagDelimiter);
    }
    std::string marker;
    marker.append(kTagDelimiter).append(tag).append(kTagDelimiter);
    const std::size_t p = attributes.find(marker);
    if (p == std::string_view::npos) return std::string(attributes).append(entry);
    const std::size_t valueStart = p + marker.size();
    const std::size_t close = attributes.find(kTagDelimiter, valueStart);
    std::string result(attributes.substr(0, p));
    result += entry;
    // A damaged entry (no closing delimiter) runs to the end of the string:
    // it is replaced, and the entries before it are kept.
    if (close != std::string_view::npos) result.append(attributes.substr(close + kTagDelimiter.size()));
    return result;
}

std::string GetTaggedValue(std::string_view attributes, std::string_view tag) {
    std::string marker;
    marker.append(kTagDelimiter).append(tag).append(kTagDelimiter);
    const std::size_t p = attributes.find(marker);
    if (p == std::string_view::npos) return {};
    const std::size_t valueStart = p + marker.size();
    const std::size_t close = attributes.find(kTagDelimiter, valueStart);
    if (close == std::string_view::npos) return {};
    return std::string(attributes.substr(valueStart, close - valueStart));
}

}  // namespace xls
