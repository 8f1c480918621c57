// Number text of the flat spin edits: see spin_value.h.
#include "kit/flat/spin_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/base/number_text.h"

namespace kit::flat {

namespace {

// The value as its significant decimal digits d1 d2 … dn (no trailing zeros, at least one digit) and
// the exponent e of the point: value = 0.d1d2… × 10^e. Rounded to `precision` significant digits.
struct Decimal {
    bool negative = false;
    std::string digits;  // "0" for zero
    // 12.5 is "125" with exponent 2, and 0.05 is "5" with exponent −1.
    int exponent = 0;
};

// The value's decimal digits, correctly rounded to far more places than a long double holds, so the
// rounding below sees the exact halves.
Decimal ExactDigits(long double value) {
    Decimal d;
    d.negative = std::signbit(value);
    long double magnitude = std::fabs(value);
    if (magnitude == 0) {
        d.digits = "0";
        // Negative zero loses its sign here, so it never prints as "-0".
        d.negative = false;
        return d;
    }
    char buffer[128];
    // The value must be finite: "inf" and "nan" have no exponent part to split off below. The 29
    // places give 30 significant digits, trailing zeros included, which RoundTo strips.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 29);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    std::size_t e = text.find('e');  // "d.dddde±xx"
    std::string mantissa = text.substr(0, e);
    mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
    d.digits = mantissa;
    // The + 1 moves the point from behind the first digit to before it: 12.5 is written 1.25…e+01,
    // so the exponent becomes 2.
    d.exponent = std::atoi(text.c_str() + e + 1) + 1;
    return d;
}

// Keeps n significant digits, rounding halves away from zero as the run time's decimal conversion
// does; n ≤ 0 leaves zero or, when the first dropped digit is 5 or more, one unit of the last place.
Decimal RoundTo(Decimal d, int n) {
    if (d.digits == "0") return d;
    // Here the value is below a tenth of the last kept place, so it cannot round up: 0.006 to one
    // decimal has n = −1 and gives zero.
    if (n < 0) {
        d.digits = "0";
        d.exponent = 0;
        d.negative = false;
        return d;
    }
    // The sign is kept apart, so rounding the magnitude up is rounding away from zero. With n = 0
    // the first digit decides: 0.06 to one decimal becomes 0.1.
    bool up = n < static_cast<int>(d.digits.size()) && d.digits[static_cast<std::size_t>(n)] >= '5';
    d.digits.resize(static_cast<std::size_t>(std::min<int>(n, static_cast<int>(d.digits.size()))));
    if (up) {
        int i = n - 1;
        while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') d.digits[static_cast<std::size_t>(i--)] = '0';
        if (i >= 0) ++d.digits[static_cast<std::size_t>(i)];
        else {
            // The carry ran off the front, or n was 0. 9.96 to two digits goes from "99" to "100"
            // with exponent 2, and the zeros are then stripped, leaving "1", which is 10.
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    // Nothing was kept and nothing rounded up; clearing the sign makes −0.04 to one decimal a
    // plain zero.
    if (d.digits.empty()) {
        d.digits = "0";
        d.exponent = 0;
        d.negative = false;
    }
    return d;
}

Decimal ToDecimal(long double value, int precision) { return RoundTo(ExactDigits(value), precision); }

std::string ExponentText(int exponent, int minDigits, bool plusSign) {
    std::string digits = std::to_string(std::abs(exponent));
    while (static_cast<int>(digits.size()) < minDigits) digits.insert(digits.begin(), '0');
    std::string sign = exponent < 0 ? "-" : (plusSign ? "+" : "");
    return "E" + sign + digits;
}

// Here digits is only the least number of exponent digits, not of decimals: 12.5 stays "12.5"
// whatever it is.
std::string General(const Decimal& d, int precision, int digits) {
    char point = plat::DecimalSeparator();
    std::string out = d.negative ? "-" : "";
    if (d.digits == "0") return "0";
    int n = static_cast<int>(d.digits.size());
    // With precision 9 and digits 2, 123456789 (exponent 9) is written out, while 1000000000
    // (exponent 10) becomes "1E09".
    if (d.exponent > precision || d.exponent < -4) {
        out += d.digits[0];
        if (n > 1) out += point + d.digits.substr(1);
        return out + ExponentText(d.exponent - 1, std::clamp(digits, 0, 4), false);
    }
    if (d.exponent <= 0) {
        out += '0';
        out += point;
        out += std::string(static_cast<std::size_t>(-d.exponent), '0') + d.digits;
    } else if (d.exponent >= n) {
        out += d.digits + std::string(static_cast<std::size_t>(d.exponent - n), '0');
    } else {
        out += d.digits.substr(0, static_cast<std::size_t>(d.exponent)) + point +
               d.digits.substr(static_cast<std::size_t>(d.exponent));
    }
    return out;
}

// Takes bare digits, since the caller adds the sign afterwards. Counting from the right turns
// "1234567" into 1, 234 and 567 with separators between them.
std::string Grouped(const std::string& integer) {
    char sep = plat::ThousandSeparator();
    std::string out;
    int count = 0;
    for (auto it = integer.rbegin(); it != integer.rend(); ++it) {
        if (count > 0 && count % 3 == 0) out.insert(out.begin(), sep);
        out.insert(out.begin(), *it);
        ++count;
    }
    return out;
}

}  // namespace

std::string FloatToStrF(long double value, TFloatFormat format, int precision, int digits) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    // At least one digit is kept, so mantissa[0] below exists.
    precision = std::clamp(precision, 1, 18);
    char point = plat::DecimalSeparator();
    Decimal d = ToDecimal(value, precision);
    switch (format) {
        case ffGeneral: return General(d, precision, digits);
        case ffExponent: {
            std::string mantissa = d.digits;
            mantissa.resize(static_cast<std::size_t>(precision), '0');
            std::string out = d.negative ? "-" : "";
            out += mantissa[0];
            if (precision > 1) out += point + mantissa.substr(1);
            // Zero is stored with exponent 0, which the − 1 would turn into E-1.
            int exponent = d.digits == "0" ? 0 : d.exponent - 1;
            return out + ExponentText(exponent, std::clamp(digits, 0, 4), true);
        }
        case ffFixed:
        case ffNumber:
        case ffCurrency: {
            // Too large for the precision, so it takes the scientific form. Past this test
            // precision − d.exponent is not negative.
            if (d.exponent > precision) return General(d, precision, digits);
            digits = std::clamp(digits, 0, 18);
            // No more decimals than the significant digits allow; zeros fill up to `digits`.
            int decimals = std::min(digits, precision - d.exponent);
            Decimal exact = ExactDigits(value);
            // Rounds the exact digits, not d, because rounding twice can go wrong: with precision
            // 3 and two decimals, 0.1246 would become 0.125 and then 0.13 instead of 0.12. The
            // exponent turns decimals into a count of significant digits.
            Decimal r = RoundTo(exact, exact.exponent + decimals);
            std::string integer, fraction;
            int n = static_cast<int>(r.digits.size());
            if (r.digits == "0") {
                integer = "0";
            } else if (r.exponent <= 0) {
                integer = "0";
                fraction = std::string(static_cast<std::size_t>(-r.exponent), '0') + r.digits;
            } else if (r.exponent >= n) {
                integer = r.digits + std::string(static_cast<std::size_t>(r.exponent - n), '0');
            } else {
                integer = r.digits.substr(0, static_cast<std::size_t>(r.exponent));
                fraction = r.digits.substr(static_cast<std::size_t>(r.exponent));
            }
            // The fraction has at most `decimals` places, so this only adds zeros: "5" becomes
            // "50" for two digits.
            fraction.resize(static_cast<std::size_t>(digits), '0');
            bool negative = r.negative && r.digits != "0";
            if (format != ffFixed) integer = Grouped(integer);
            std::string number = integer + (digits > 0 ? std::string(1, point) + fraction : "");
            if (format == ffCurrency) {
                number = plat::CurrencyString() + number;
                return negative ? "(" + number + ")" : number;
            }
            return negative ? "-" + number : number;
        }
    }
    return General(d, precision, digits);
}

// Leading blanks are skipped, but a trailing one fails the digit check, so "42 " does not convert.
std::optional<int> SpinTextToInt(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == text.size()) return std::nullopt;
    for (std::size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return std::nullopt;
    return plat::TryStrToInt(std::string_view(text).substr(start));
}

std::optional<long double> SpinTextToFloat(const std::string& text) {
    std::string s = text;
    auto eraseAll = [&s](const std::string& what) {
        // An empty string is found at every position, so the loop below would never end.
        if (what.empty()) return;
        for (std::size_t at; (at = s.find(what)) != std::string::npos;) s.erase(at, what.size());
    };
    // The currency string goes before the blanks: if it contains a space, it would no longer match
    // once they are removed.
    eraseAll(plat::CurrencyString());
    eraseAll(" ");
    eraseAll("\t");
    // A thousands separator equal to the decimal separator would turn "12.5" into 125.
    if (plat::ThousandSeparator() != plat::DecimalSeparator()) eraseAll(std::string(1, plat::ThousandSeparator()));
    bool negate = false;
    // Undoes the brackets that ffCurrency puts round a negative number. They flip the sign of what
    // is inside, so "(-5)" reads as 5.
    if (std::size_t open = s.find('('); open != std::string::npos) {
        s.erase(open, 1);
        if (std::size_t close = s.find(')'); close != std::string::npos) s.erase(close, 1);
        negate = true;
    }
    // The text is read as a double, so the long double result carries no more than double
    // precision.
    std::optional<double> v = plat::TryStrToFloat(s);
    if (!v) return std::nullopt;
    long double out = *v;
    return negate ? -out : out;
}

}  // namespace kit::flat
