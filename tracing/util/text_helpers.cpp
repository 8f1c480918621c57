// Text, version and float helpers.
#include "tracing/util/text_helpers.h"

#include <cmath>
#include <ctime>

#include "platform/base/date_time.h"
#include "platform/base/number_text.h"
#include "platform/base/text.h"

namespace tracing {

// The bytes are read as unsigned char because a plain char above 127 may be negative and would
// index outside the 256 flags.
CharSet MakeCharSet(std::string_view chars) {
    CharSet set{};
    for (unsigned char c : chars) set[c] = true;
    return set;
}

namespace {

// "12" gets three zeros and becomes "00012". A part of five or more characters passes unchanged,
// and an empty part becomes "00000", so "1..2" keeps its middle position.
std::string PadNumber(std::string_view part) {
    std::string out;
    if (part.size() < 5) out.assign(5 - part.size(), '0');
    out += part;
    return out;
}

}  // namespace

// Cuts the text at each dot, pads the parts through PadNumber, then fills up the missing groups.
std::string NormalizeVersionText(std::string_view text) {
    if (text.empty()) return {};
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '.';
        std::string_view part = parts[i];
        if (i + 1 == parts.size()) {
            // Only the last part is searched for a blank. In an earlier part a blank is padded
            // along with the rest of the text.
            const std::size_t blank = part.find(' ');
            if (blank != std::string_view::npos) {
                // The text after the blank follows the padded number of the last part.
                out += PadNumber(part.substr(0, blank));
                out += part.substr(blank);
                continue;
            }
        }
        out += PadNumber(part);
    }
    // "3" has one part and gets three zero groups; a text with more than four parts keeps them
    // all.
    for (std::size_t n = parts.size(); n < 4; ++n) out += ".00000";
    return out;
}

bool IsVersionAbove(std::string_view first, std::string_view second) {
    const std::string a = NormalizeVersionText(first), b = NormalizeVersionText(second);
    // Fixed-width groups let a plain string comparison follow the numbers, for parts of up to five
    // digits: "1.10" sorts above "1.9" because "00010" is above "00009".
    return !a.empty() && !b.empty() && b > a;
}

// Positions are converted to 0-based for find and back again: "b" in "abcb" from 3 searches from
// index 2, finds index 3 and returns 4. A start below 1 or past the end gives 0, as does an empty
// part.
std::size_t PosFrom(std::string_view part, std::string_view text, std::size_t start) {
    if (start < 1 || part.empty() || start > text.size()) return 0;
    const std::size_t at = text.find(part, start - 1);
    return at == std::string_view::npos ? 0 : at + 1;
}

std::string ReplaceAllText(std::string_view text, std::string_view oldText, std::string_view newText) {
    // An empty oldText would be found at every position without moving pos, so the loop would
    // never end.
    if (oldText.empty()) return std::string(text);
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t at = text.find(oldText, pos);
        if (at == std::string_view::npos) break;
        out.append(text.substr(pos, at - pos));
        out.append(newText);
        // Searching goes on behind the match in the source, so inserted text is never matched:
        // "aaa" with "aa" replaced by "a" gives "aa".
        pos = at + oldText.size();
    }
    out.append(text.substr(pos));
    return out;
}

void SplitByChars(std::string_view text, std::vector<std::string>& list, const CharSet& delimiters,
                  bool keepDelimiters, bool keepEmpty) {
    std::string work = keepDelimiters ? std::string(text) : plat::Trim(text);
    std::size_t start = 0;
    for (std::size_t i = 0; i < work.size(); ++i) {
        if (!delimiters[static_cast<unsigned char>(work[i])]) continue;
        std::string item = keepDelimiters ? work.substr(start, i + 1 - start) : plat::Trim(work.substr(start, i - start));
        // With keepDelimiters an item holds at least its delimiter, so keepEmpty matters only for
        // trimmed items.
        if (!item.empty() || keepEmpty) list.push_back(std::move(item));
        start = i + 1;
    }
    std::string rest = keepDelimiters ? work.substr(start) : plat::Trim(work.substr(start));
    // An empty remainder is dropped even with keepEmpty: "a;;" split at ";" then gives "a" and one
    // empty item, not two.
    if (!rest.empty()) list.push_back(std::move(rest));
}

// With ";" as delimiter, ";;a;;b;" gives "a", an empty item and "b": the leading run is skipped,
// the inner gap is kept, and nothing remains after the last delimiter.
void SplitTrimmed(const CharSet& delimiters, std::string_view text, std::vector<std::string>& list) {
    std::size_t i = 0;
    while (i < text.size() && delimiters[static_cast<unsigned char>(text[i])]) ++i;
    std::size_t start = i;
    for (; i < text.size(); ++i) {
        if (!delimiters[static_cast<unsigned char>(text[i])]) continue;
        list.push_back(plat::Trim(text.substr(start, i - start)));
        start = i + 1;
    }
    if (start < text.size()) {
        std::string last = plat::Trim(text.substr(start));
        if (!last.empty()) list.push_back(std::move(last));
    }
}

std::string Utf8Text(std::string_view text) { return std::string(text); }

std::string FloatToDotText(double value) {
    std::string text = plat::FloatToStr(value);
    const char separator = plat::DecimalSeparator();
    if (separator != '.')
        for (char& c : text)
            if (c == separator) c = '.';
    return text;
}

// The reverse of FloatToDotText: under a decimal comma "1.5" is turned into "1,5" before parsing.
double DotTextToFloat(std::string_view text) {
    std::string work(text);
    const char separator = plat::DecimalSeparator();
    for (char& c : work)
        if (c == '.') c = separator;
    return plat::StrToFloat(work);
}

// The match is case-sensitive: "app.vshost.exe" becomes "app.exe".
std::string StripVsHost(std::string_view text) { return ReplaceAllText(text, ".vshost", ""); }

int UtcOffsetMinutes() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff holds seconds east of UTC with daylight saving time included, so 7200 gives 120.
    return static_cast<int>(local.tm_gmtoff / 60);
}

std::string SingleLineText(std::string_view text) {
    std::string out;
    bool inRun = false;
    for (char c : text) {
        // Without the cast, UTF-8 bytes above 127 could be negative and would count as control
        // characters.
        if (static_cast<unsigned char>(c) < 32) {
            // Only the first character of a run writes a blank: "a\r\n\tb" becomes "a b". Ordinary
            // blanks beside a run are not merged with it.
            if (!inRun) out += ' ';
            inRun = true;
        } else {
            out += c;
            inRun = false;
        }
    }
    return out;
}

std::tm CalendarOfDays(double days) {
    const std::time_t t = plat::UnixTimeOfDays(days);
    std::tm tm{};
    // gmtime_r applies no zone, whereas localtime_r would shift the fields by the local offset.
    gmtime_r(&t, &tm);
    return tm;
}

std::string HexText(std::uint64_t value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // The body runs at least once, so zero gives "0" and not an empty text.
    do {
        text.insert(text.begin(), kDigits[value & 15]);
        value >>= 4;
    } while (value != 0);
    // The size is compared as int, so a negative digits adds nothing. 0x1AB with 6 digits becomes
    // "0001AB"; longer numbers are never cut.
    if (static_cast<int>(text.size()) < digits) text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    return text;
}

std::string PadRightText(std::string_view text, std::size_t width) {
    std::string out(text);
    // Counting characters instead of bytes keeps columns aligned: a two-byte "é" padded to width 3
    // gets two blanks.
    const std::size_t length = plat::Utf8Length(text);
    if (length < width) out.append(width - length, ' ');
    return out;
}

std::string ElapsedTimeText(double days) {
    auto unit = [](double whole, const char* word) {
        std::string text = std::to_string(static_cast<long long>(whole)) + " " + word;
        if (whole > 1) text += 's';
        return text;
    };
    const double d = std::floor(days);
    // Each step turns the fraction left by the larger unit into the next smaller one: 0.0625 days
    // is 1.5 hours, then 1 hour and 30 minutes, giving "1 hour, 30 minutes, 0 second".
    double rest = (days - d) * 24;
    const double h = std::floor(rest);
    rest = (rest - h) * 60;
    const double m = std::floor(rest);
    rest = (rest - m) * 60;
    const double s = std::floor(rest);
    std::string out;
    if (d != 0) out += unit(d, "day") + ", ";
    if (h != 0) out += unit(h, "hour") + ", ";
    if (m != 0) out += unit(m, "minute") + ", ";
    out += unit(s, "second");
    return out;
}

}  // namespace tracing
