// The arithmetic of the equivalent-span window, apart from the window: which cell texts are spans, the
// equivalent span of a list, and the two-decimal text the window shows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace span {

// The span length a cell text holds: a decimal number with a point (blanks around it allowed, a comma,
// "inf", "nan" and trailing text not), greater than zero and with a cube that is a finite double (at most
// about 5.6e102). An empty text, a text that does not convert, a zero or negative length and a length
// whose cube overflows are no span.
std::optional<double> SpanOfText(std::string_view text);

// Why a row is left out of the calculation.
enum class TLeftOut {
    Comma,        // a number written with a decimal comma ("75,5"): the point is the separator
    NotANumber,   // any other text that does not convert
    NotPositive,  // zero or a negative length
    TooLarge,     // a length whose cube is no double
};

struct TLeftOutRow {
    int row = 0;  // from 0
    TLeftOut why = TLeftOut::NotANumber;
};

// Why a cell text is no span; nothing for a span and for a row left empty (or holding only blanks), which
// the user did not mean as one.
std::optional<TLeftOut> LeftOutOfText(std::string_view text);

// The rows whose text is not empty and still no span, in row order.
std::vector<TLeftOutRow> LeftOutRows(const std::vector<std::string>& texts);

// The grid's rows: a pasted column stops at the last of them and a span list read from a file fills no
// more, so that Save never writes a list Open would not read whole.
inline constexpr int kSpanRows = 4000;
// The longest line of a span list that is read: no span text comes near it.
inline constexpr std::size_t kMaxSpanLineBytes = 4096;

struct TSpanListFile {
    std::vector<std::string> lines;  // the first kSpanRows lines
    bool more = false;               // the file goes on after them (unread)
};

// The first kSpanRows lines of a span list (CR LF, LF or CR line ends; the ANSI code page), read as a
// stream that stops after the last of them, so a file of any size opens. plat::EInOutError when it cannot
// be read or a line is longer than kMaxSpanLineBytes (which keeps the rows held to 16 MB).
TSpanListFile ReadSpanList(const std::string& path);

// The lines of text pasted into the span list, each one row: the text ends at its first NUL; CR LF, LF and
// CR end lines, and a line break at the end opens no further line (a spreadsheet ends its copy with one).
std::vector<std::string> PastedLines(std::string_view text);

struct TSpanSums {
    double sum = 0;  // of the spans
    // The sum of the cubes of the spans divided by 2^(3 * scaleExponent), with 2^scaleExponent near the
    // largest span: scaling by a power of two is exact, so the equivalent span is the same double as the
    // unscaled sums give wherever those do not overflow, and a finite one where they would.
    double scaledSum3 = 0;
    int scaleExponent = 0;
    int count = 0;
};

// Sums over the texts that are spans (others are skipped).
TSpanSums SumSpans(const std::vector<std::string>& texts);

// sqrt(sum of cubes / sum); only for a list with at least one span. Never larger than the largest span.
double EquivalentSpan(const TSpanSums& sums);

// The value with two decimals and a point, rounded half away from zero on its decimal digits (the value's
// shortest text of 15 significant digits): 100.125 gives "100.13", 244.948974278318 gives "244.95".
// Infinity and NaN are no number to show: they give "" (an empty result box, never letters).
std::string TwoDecimalsText(double value);

}  // namespace span
