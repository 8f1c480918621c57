// The arithmetic of the equivalent-span window, apart from the window: which cell texts are spans, the
// equivalent span of a list, and the two-decimal text the window shows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace span {

// The span length a cell text holds: a decimal number with a point (blanks around it allowed, a comma,
// "inf", "nan" and trailing text not), greater than zero. An empty text, a text that does not convert and
// a zero or negative length are no span.
std::optional<double> SpanOfText(std::string_view text);

struct TSpanSums {
    double sum = 0;   // of the spans
    double sum3 = 0;  // of their cubes
    int count = 0;
};

// Sums over the texts that are spans (others are skipped).
TSpanSums SumSpans(const std::vector<std::string>& texts);

// sqrt(sum3 / sum); only for a list with at least one span.
double EquivalentSpan(const TSpanSums& sums);

// The value with two decimals and a point, rounded half away from zero on its decimal digits (the value's
// shortest text of 15 significant digits): 100.125 gives "100.13", 244.948974278318 gives "244.95".
std::string TwoDecimalsText(double value);

}  // namespace span
