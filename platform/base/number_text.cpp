#include "platform/base/number_text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "platform/base/exceptions.h"

namespace plat {

namespace {

char g_decimalSeparator = '.';
char g_thousandSeparator = ',';
std::string& CurrencyText() {
    static std::string currency;
    return currency;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

char DecimalSeparator() { return g_decimalSeparator; }
void SetDecimalSeparator(char separator) { g_decimalSeparator = separator; }
char ThousandSeparator() { return g_thousandSeparator; }
void SetThousandSeparator(char separator) { g_thousandSeparator = separator; }
std::string CurrencyString() { return CurrencyText(); }
void SetCurrencyString(const std::string& currency) { CurrencyText() = currency; }

namespace {

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The digits of a magnitude in [1e-5, 1e15) that is a decimal of at most 15 significant digits, the kind a
// project holds, found with integer arithmetic: N = round(magnitude * 10^k) with N of 15 digits, taken
// when N / 10^k reads back as the magnitude. Such a decimal is the magnitude rounded to 15 digits, as two
// decimals of 15 digits lie further apart than two neighbouring doubles: only one of them can read back
// as a given double. N and 10^k (k <= 19) are exact doubles and their quotient is correctly rounded, so
// the check is exact. False (nothing written) for a value that needs more digits.
bool ShortDecimalDigits(double magnitude, char* digits, int& count, int& exponent) {
    if (!(magnitude >= 1e-5 && magnitude < 1e15)) return false;
    // The decimal exponent; an estimate off by one only sends the value the exact way.
    int decimal = 0;
    if (magnitude >= 1) {
        while (decimal < 14 && magnitude >= kPowersOfTen[decimal + 1]) ++decimal;
    } else {
        while (decimal > -5 && magnitude * kPowersOfTen[-decimal] < 1) --decimal;
    }
    const int scale = 14 - decimal;  // 0 to 19
    const double scaled = std::nearbyint(magnitude * kPowersOfTen[scale]);
    if (scaled < 1 || scaled > 1e15) return false;
    if (scaled / kPowersOfTen[scale] != magnitude) return false;
    auto n = static_cast<std::uint64_t>(scaled);
    // Up to 15 trailing zeros, dropped in steps of 8, 4, 2 and 1 rather than one at a time.
    int zeros = 0;
    for (const auto& [step, power] : {std::pair{8, std::uint64_t{100000000}}, std::pair{4, std::uint64_t{10000}},
                                      std::pair{2, std::uint64_t{100}}, std::pair{1, std::uint64_t{10}}})
        if (n % power == 0) n /= power, zeros += step;
    char* end = std::to_chars(digits, digits + 20, n).ptr;
    count = static_cast<int>(end - digits);
    exponent = count + zeros - 1 - scale;
    return true;
}

// The significant digits of a finite, non-zero magnitude rounded to 15 of them, trailing zeros dropped, and
// the decimal exponent of the first. Returns the number of digits written to `digits` (room for 20).
int FifteenDigits(double magnitude, char* digits, int& exponent) {
    int count = 0;
    if (ShortDecimalDigits(magnitude, digits, count, exponent)) return count;
    char text[40];
    const char* end = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, 14).ptr;
    const char* p = text;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits[count++] = *p;
    while (count > 1 && digits[count - 1] == '0') --count;
    ++p;  // 'e'
    const bool negative = *p == '-';
    ++p;  // the exponent's sign, always written
    int value = 0;
    for (; p < end; ++p) value = value * 10 + (*p - '0');
    exponent = negative ? -value : value;
    return count;
}

char* AppendExponent(char* out, int exponent) {
    if (exponent < 0) {
        *out++ = '-';
        exponent = -exponent;
    }
    return std::to_chars(out, out + 4, exponent).ptr;
}

}  // namespace

char* FloatToChars(char* out, double value) {
    if (!std::isfinite(value)) CheckFinite(value);
    if (value == 0.0) {
        *out++ = '0';
        return out;
    }
    if (value < 0) *out++ = '-';
    char digits[20];
    int exponent = 0;
    const int count = FifteenDigits(std::fabs(value), digits, exponent);

    if (exponent < -5 || exponent >= 15) {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = g_decimalSeparator;
            out = std::copy(digits + 1, digits + count, out);
        }
        *out++ = 'E';
        return AppendExponent(out, exponent);
    }
    if (exponent >= 0) {
        const int intDigits = exponent + 1;
        if (count <= intDigits) {
            out = std::copy(digits, digits + count, out);
            return std::fill_n(out, intDigits - count, '0');
        }
        out = std::copy(digits, digits + intDigits, out);
        *out++ = g_decimalSeparator;
        return std::copy(digits + intDigits, digits + count, out);
    }
    *out++ = '0';
    *out++ = g_decimalSeparator;
    out = std::fill_n(out, -exponent - 1, '0');
    return std::copy(digits, digits + count, out);
}

std::string FloatToStr(double value) {
    char text[kFloatTextBytes];
    return std::string(text, FloatToChars(text, value));
}

std::string IntToStr(long long value) { return std::to_string(value); }

std::optional<int> TryStrToInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size()) return std::nullopt;
    unsigned long long magnitude = 0;
    auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + text.size(), magnitude, base);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    if (base == 16 && !negative && magnitude <= 0xFFFFFFFFull) return static_cast<int>(static_cast<unsigned>(magnitude));
    if (negative ? magnitude > 2147483648ull : magnitude > 2147483647ull) return std::nullopt;
    return negative ? static_cast<int>(-static_cast<long long>(magnitude)) : static_cast<int>(magnitude);
}

int StrToInt(std::string_view text) {
    if (auto v = TryStrToInt(text)) return *v;
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

int StrToIntDef(std::string_view text, int fallback) { return TryStrToInt(text).value_or(fallback); }

std::optional<double> TryStrToFloat(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    // Validate the grammar ourselves: sign, digits, separator, digits, exponent.
    std::string normal;
    std::size_t i = begin;
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') normal += '-';
        ++i;
    }
    // The decimal magnitude of the value (10^(magnitude-1) <= |value| < 10^magnitude)
    // tells an underflow from an overflow: the sign of the exponent does not, as
    // "1" with 400 zeros and "e-1" is 1e399.
    int mantissaDigits = 0;
    long long magnitude = 0;
    bool nonZero = false;
    while (i < end && text[i] >= '0' && text[i] <= '9') {
        if (text[i] != '0') nonZero = true;
        if (nonZero) ++magnitude;
        normal += text[i++], ++mantissaDigits;
    }
    if (i < end && text[i] == g_decimalSeparator) {
        normal += '.';
        ++i;
        while (i < end && text[i] >= '0' && text[i] <= '9') {
            if (text[i] != '0') nonZero = true;
            if (!nonZero) --magnitude;
            normal += text[i++], ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0) return std::nullopt;
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        normal += 'e';
        ++i;
        bool negative = false;
        if (i < end && (text[i] == '+' || text[i] == '-')) {
            negative = text[i] == '-';
            normal += text[i++];
        }
        int expDigits = 0;
        long long exponent = 0;
        while (i < end && text[i] >= '0' && text[i] <= '9') {
            exponent = std::min(exponent * 10 + (text[i] - '0'), 1000000000LL);  // saturates far beyond any double
            normal += text[i++], ++expDigits;
        }
        if (expDigits == 0) return std::nullopt;
        magnitude += negative ? -exponent : exponent;
    }
    if (i != end) return std::nullopt;
    double value = 0;
    auto [ptr, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    if (ec == std::errc::result_out_of_range) {
        if (magnitude <= 0) return normal[0] == '-' ? -0.0 : 0.0;  // underflow reads as zero
        return std::nullopt;
    }
    if (ec != std::errc() || ptr != normal.data() + normal.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

double StrToFloat(std::string_view text) {
    if (auto v = TryStrToFloat(text)) return *v;
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
}

}  // namespace plat
