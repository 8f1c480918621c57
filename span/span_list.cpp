// The arithmetic of the equivalent-span window (see span_list.h).
#include "span/span_list.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/base/number_text.h"
#include "platform/base/text_file.h"

namespace span {

std::optional<double> SpanOfText(std::string_view text) {
    // The platform's conversion takes the process decimal separator, which the window sets to a point.
    const std::optional<double> value = plat::TryStrToFloat(text);
    if (!value || !std::isfinite(*value) || *value <= 0) return std::nullopt;
    // A length whose cube is no number can enter no equivalent span.
    if (!std::isfinite(*value * *value * *value)) return std::nullopt;
    return value;
}

std::optional<TLeftOut> LeftOutOfText(std::string_view text) {
    if (text.find_first_not_of(" \t") == std::string_view::npos) return std::nullopt;
    if (const std::optional<double> value = plat::TryStrToFloat(text)) {
        if (!std::isfinite(*value) || *value <= 0) return TLeftOut::NotPositive;
        if (!SpanOfText(text)) return TLeftOut::TooLarge;
        return std::nullopt;
    }
    // A number with a decimal comma where the point belongs, as typed on a keyboard set up for Russian.
    if (text.find(',') != std::string_view::npos) {
        std::string pointed(text);
        std::replace(pointed.begin(), pointed.end(), ',', '.');
        if (plat::TryStrToFloat(pointed)) return TLeftOut::Comma;
    }
    return TLeftOut::NotANumber;
}

std::vector<TLeftOutRow> LeftOutRows(const std::vector<std::string>& texts) {
    std::vector<TLeftOutRow> rows;
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (const std::optional<TLeftOut> why = LeftOutOfText(texts[i])) rows.push_back({static_cast<int>(i), *why});
    return rows;
}

TSpanListFile ReadSpanList(const std::string& path) {
    plat::TextFileReader file(path, 0, {0, kMaxSpanLineBytes});
    TSpanListFile list;
    while (!file.Eof() && static_cast<int>(list.lines.size()) < kSpanRows) list.lines.push_back(file.ReadLine());
    list.more = !file.Eof();
    return list;
}

std::vector<std::string> PastedLines(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t stop = text.find_first_of("\r\n", start);
        if (stop == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, stop - start));
        start = stop + (text.compare(stop, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

TSpanSums SumSpans(const std::vector<std::string>& texts) {
    std::vector<double> spans;
    for (const std::string& text : texts)
        if (const std::optional<double> v = SpanOfText(text)) spans.push_back(*v);
    TSpanSums s;
    if (spans.empty()) return s;
    // Cubes are summed over 2^e with 2^(e-1) <= largest span < 2^e: each scaled cube is at most 1, so no
    // list of spans overflows the sum of cubes, and the scaling loses no bit (spans far below the largest
    // ones may underflow, adding nothing the sum could show).
    double largest = 0;
    for (double v : spans) largest = std::max(largest, v);
    std::frexp(largest, &s.scaleExponent);
    for (double v : spans) {
        const double scaled = std::ldexp(v, -s.scaleExponent);
        s.sum += v;  // at most 4000 * 5.7e102 for a window's list: finite
        s.scaledSum3 += scaled * scaled * scaled;
        ++s.count;
    }
    return s;
}

double EquivalentSpan(const TSpanSums& sums) {
    const double scaledSum = std::ldexp(sums.sum, -sums.scaleExponent);
    return std::ldexp(std::sqrt(sums.scaledSum3 / scaledSum), sums.scaleExponent);
}

std::string TwoDecimalsText(double value) {
    if (!std::isfinite(value)) return std::string();
    const bool negative = value < 0;
    // The decimal digits of the value as the run time sees them: 15 significant digits, scientific form.
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 14);
    const std::string sci(buffer, r.ptr);  // d.dddddddddddddde[+-]xx
    const auto e = sci.find('e');
    std::string digits = sci.substr(0, 1) + sci.substr(2, e - 2);  // 15 digits
    const int exponent = std::atoi(sci.c_str() + e + 1);
    // Digits before the point: exponent + 1. Keep those and two more.
    const int keep = exponent + 1 + 2;
    std::string kept;
    bool roundUp = false;
    if (keep <= 0) {
        // Below 0.005 in magnitude unless exactly a half at the cut.
        roundUp = keep == 0 && digits[0] >= '5';
        kept = "";
    } else if (keep >= static_cast<int>(digits.size())) {
        kept = digits + std::string(static_cast<std::size_t>(keep) - digits.size(), '0');
    } else {
        kept = digits.substr(0, static_cast<std::size_t>(keep));
        roundUp = digits[static_cast<std::size_t>(keep)] >= '5';
    }
    // The integer number of hundredths, as decimal text.
    std::string hundredths = kept.empty() ? "0" : kept;
    if (roundUp) {
        int i = static_cast<int>(hundredths.size()) - 1;
        while (i >= 0 && hundredths[static_cast<std::size_t>(i)] == '9') hundredths[static_cast<std::size_t>(i--)] = '0';
        if (i < 0) hundredths.insert(hundredths.begin(), '1');
        else ++hundredths[static_cast<std::size_t>(i)];
    }
    while (hundredths.size() < 3) hundredths.insert(hundredths.begin(), '0');
    std::string text = hundredths.substr(0, hundredths.size() - 2) + "." + hundredths.substr(hundredths.size() - 2);
    // Strip leading zeros of the integer part, keeping one.
    std::size_t first = 0;
    while (first + 1 < text.find('.') && text[first] == '0') ++first;
    text = text.substr(first);
    if (negative && text != "0.00") text.insert(text.begin(), '-');
    return text;
}

}  // namespace span
