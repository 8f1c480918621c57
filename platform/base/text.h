// UTF-8 text helpers. Every string in memory is UTF-8; where the programs count
// characters (padding, name limits, column widths) they count code points.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Number of code points. Malformed bytes count as one character each.
std::size_t Utf8Length(std::string_view text);
// The first `count` code points of text.
std::string Utf8Left(std::string_view text, std::size_t count);
// Code points of text; a malformed byte becomes U+FFFD.
std::u32string Utf8ToUtf32(std::string_view text);
std::string Utf32ToUtf8(std::u32string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
void AppendUtf8(std::string& out, char32_t codePoint);

// Case mapping of Latin (ASCII, Latin-1, Latin Extended-A) and Cyrillic letters.
char32_t UpperCaseChar(char32_t c);
char32_t LowerCaseChar(char32_t c);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
// Equality without regard to letter case.
bool SameTextWhole(std::string_view a, std::string_view b);
inline bool SameText(std::string_view a, std::string_view b) {
    // Names looked up in a list mostly differ in their first character: two ASCII characters that differ
    // in more than the case bit tell it without a call (the property and caption lookups of a form's load).
    if (!a.empty() && !b.empty()) {
        const unsigned ca = static_cast<unsigned char>(a[0]), cb = static_cast<unsigned char>(b[0]);
        if (ca < 0x80 && cb < 0x80 && (ca | 0x20u) != (cb | 0x20u)) return false;
    }
    return SameTextWhole(a, b);
}

// Leading and trailing characters up to and including the blank removed (control characters too).
std::string Trim(std::string_view text);

// Text from a file made fit to quote in a message: control characters (a zero byte would end the
// message where it is shown) and malformed bytes become "\xNN", the rest stays as it is.
std::string Displayable(std::string_view text);

}  // namespace plat
