// Text, version and float helpers of the tracing library, and the small text
// helpers of the report. Texts are UTF-8; widths count characters (code points).
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace tracing {

// A set of delimiter bytes (one flag per byte value).
using CharSet = std::array<bool, 256>;
CharSet MakeCharSet(std::string_view chars);

// "1.2" → "00001.00002.00000.00000": every part padded to 5 digits, a blank in
// the last part ends its number (the rest follows), at least 4 parts. "" → "".
std::string NormalizeVersionText(std::string_view text);
// True when both normalized texts are non-empty and the second sorts above the first.
bool IsVersionAbove(std::string_view first, std::string_view second);

// 1-based position of part at or after start; 0 when absent.
std::size_t PosFrom(std::string_view part, std::string_view text, std::size_t start);
// Every occurrence of oldText (never empty) replaced, left to right, without rescanning.
std::string ReplaceAllText(std::string_view text, std::string_view oldText, std::string_view newText);
// Appends the items of text split at the delimiter bytes. Without keepDelimiters the
// text and every item are trimmed; with it every item ends with its delimiter.
void SplitByChars(std::string_view text, std::vector<std::string>& list, const CharSet& delimiters,
                  bool keepDelimiters, bool keepEmpty);
// Skips leading delimiters, then adds every item trimmed (also empty ones); the
// last item only when it is not empty after trimming.
void SplitTrimmed(const CharSet& delimiters, std::string_view text, std::vector<std::string>& list);

// Texts are already UTF-8 in memory, so this is the identity: characters outside
// the 16-bit range stay single 4-byte sequences (never two encoded surrogates).
std::string Utf8Text(std::string_view text);
// The general float text with "." whatever the decimal separator in force.
std::string FloatToDotText(double value);
// "." read as the decimal separator; plat::EConvertError for a bad text.
double DotTextToFloat(std::string_view text);
// Every ".vshost" removed.
std::string StripVsHost(std::string_view text);
// Local time minus UTC in minutes, the zone's real offset (345 in Nepal, -210 in Newfoundland): a date
// written with a rounded zone would name another moment than its clock says.
int UtcOffsetMinutes();

// Report text helpers.
inline std::string TextIf(bool condition, std::string_view text) { return condition ? std::string(text) : std::string(); }
inline std::string TextIfElse(bool condition, std::string_view a, std::string_view b) {
    return std::string(condition ? a : b);
}
// Every run of characters below 32 becomes one blank.
std::string SingleLineText(std::string_view text);
// The calendar fields of a date-time given in days since 30 December 1899,
// to the nearest second and taken as they stand (no time zone is applied).
std::tm CalendarOfDays(double days);
// Upper-case hex digits of the value, zero-padded to at least `digits` digits.
std::string HexText(std::uint64_t value, int digits);
// Blanks added until the text is width characters long.
std::string PadRightText(std::string_view text, std::size_t width);
// "1 day, 12 hours, 0 second" for 1.5 days: days, hours and minutes when not 0,
// the seconds always; "s" only when the count is above 1.
std::string ElapsedTimeText(double days);

}  // namespace tracing
