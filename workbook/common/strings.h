// Text helpers of the workbook library: the conversions between 8-bit text,
// UTF-16 text and the raw byte images that BIFF8 records hold; row and column
// validators.
//
// Conventions: an "8-bit string" is a byte string (std::string) in the library
// code page; a UTF-16 string is std::u16string; "raw UTF-16 bytes" are a
// std::string holding UTF-16LE code units, two bytes each.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xls {

// ---- Validators ------------------------------------------------------------

constexpr bool IsValidRowIndex(long long row) { return row >= 0 && row <= 65535; }
constexpr bool IsValidColIndex(long long col) { return col >= 0 && col <= 255; }

// ---- Conversions -----------------------------------------------------------

// UTF-16 of an 8-bit string (one unit per byte in the supported code pages).
std::u16string AnsiToWideCP(std::string_view text);
// Raw UTF-16 bytes of an 8-bit string: 2 x length bytes.
std::string AnsiToRawUtf16(std::string_view text);
// 8-bit string of raw UTF-16 bytes (length div 2 units); a character the code
// page cannot hold becomes "?".
std::string RawUtf16ToAnsi(std::string_view bytes);
// UTF-16 units to raw bytes and back, with no conversion.
std::string WideToRawBytes(std::u16string_view text);
std::u16string RawBytesToWide(std::string_view bytes);
// Every byte followed by a zero byte.
std::string PadCharsWithZeroBytes(std::string_view text);
// BIFF8 string body of an 8-bit string: flag 0 and one Latin-1 byte per
// character when every character is below U+0100, else flag 1 and UTF-16LE.
std::string AnsiToBiffStringBody(std::string_view text);
// The UTF-16 text of a body whose flag byte is 1; `result` is left unchanged
// for any other body.
void BiffUtf16BodyToWide(std::string_view body, std::u16string& result);
// Every occurrence of `oldText` replaced by `newText`, left to right; replaced
// text is not searched again.
std::u16string WideReplaceAll(std::u16string_view text, std::u16string_view oldText, std::u16string_view newText);
// Lower-cased text, used to compare texts with ASCII words.
std::u16string WideLowerCaseBytes(std::u16string_view text);
// An 8-bit string upper-cased character by character (platform ANSI code page).
std::string UpperCaseEachChar(std::string_view text);

}  // namespace xls
