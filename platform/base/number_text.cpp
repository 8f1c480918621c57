#include "platform/base/number_text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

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

constexpr std::uint64_t kIntegerPowersOfTen[] = {1,
                                                  10,
                                                  100,
                                                  1000,
                                                  10000,
                                                  100000,
                                                  1000000,
                                                  10000000,
                                                  100000000,
                                                  1000000000,
                                                  10000000000,
                                                  100000000000,
                                                  1000000000000,
                                                  10000000000000,
                                                  100000000000000,
                                                  1000000000000000};

// A magnitude rounded to 15 significant digits: the digits as one integer without trailing zeros, their
// number, and the decimal exponent of the first.
struct Digits {
    std::uint64_t value = 0;
    int count = 0;
    int exponent = 0;
};

// The digits of a magnitude in [1e-5, 1e15) that is a decimal of at most 15 significant digits, the kind a
// project holds, found with integer arithmetic: N = round(magnitude * 10^k) with N of 15 digits, taken
// when N / 10^k reads back as the magnitude. Such a decimal is the magnitude rounded to 15 digits, as two
// decimals of 15 digits lie further apart than two neighbouring doubles: only one of them can read back
// as a given double. N and 10^k (k <= 19) are exact doubles and their quotient is correctly rounded, so
// the check is exact. False for a value that needs more digits.
bool ShortDecimalDigits(double magnitude, Digits& digits) {
    if (!(magnitude >= 1e-5 && magnitude < 1e15)) return false;
    // The decimal exponent; an estimate off by one only sends the value the exact way.
    int decimal = 0;
    if (magnitude >= 1) {
        while (decimal < 14 && magnitude >= kPowersOfTen[decimal + 1]) ++decimal;
    } else {
        while (decimal > -5 && magnitude * kPowersOfTen[-decimal] < 1) --decimal;
    }
    const int scale = 14 - decimal;  // 0 to 19
    const double product = magnitude * kPowersOfTen[scale];
    if (!(product < 2e15)) return false;
    // Below 2^51 adding one half is exact: the sum cut to an integer is the product rounded.
    auto n = static_cast<std::uint64_t>(product + 0.5);
    if (n < 1 || n > kIntegerPowersOfTen[15]) return false;
    if (static_cast<double>(n) / kPowersOfTen[scale] != magnitude) return false;
    // Up to 15 trailing zeros, dropped in steps of 8, 4, 2 and 1 by constant divisors (multiplications).
    int zeros = 0;
    if (n % 100000000 == 0) n /= 100000000, zeros += 8;
    if (n % 10000 == 0) n /= 10000, zeros += 4;
    if (n % 100 == 0) n /= 100, zeros += 2;
    if (n % 10 == 0) n /= 10, zeros += 1;
    int count = 1;
    while (count < 16 && n >= kIntegerPowersOfTen[count]) ++count;
    digits = {n, count, count + zeros - 1 - scale};
    return true;
}

// Any finite, non-zero magnitude, rounded exactly.
Digits ExactDigits(double magnitude) {
    char text[40];
    const char* end = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, 14).ptr;
    Digits digits;
    const char* p = text;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits.value = digits.value * 10 + static_cast<std::uint64_t>(*p - '0'), ++digits.count;
    while (digits.count > 1 && digits.value % 10 == 0) digits.value /= 10, --digits.count;
    ++p;  // 'e'
    const bool negative = *p == '-';
    ++p;  // the exponent's sign, always written
    int exponent = 0;
    for (; p < end; ++p) exponent = exponent * 10 + (*p - '0');
    digits.exponent = negative ? -exponent : exponent;
    return digits;
}

// Writes the last `width` decimal digits of n into out[0, width), leading zeros included, and returns
// the digits before them (n / 10^width).
std::uint64_t PutLastDigits(char* out, std::uint64_t n, int width) {
    for (char* p = out + width; p != out; n /= 10) *--p = static_cast<char>('0' + n % 10);
    return n;
}

char* PutZeros(char* out, int count) {
    for (int i = 0; i < count; ++i) *out++ = '0';
    return out;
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
    const double magnitude = std::fabs(value);
    Digits digits;
    if (!ShortDecimalDigits(magnitude, digits)) digits = ExactDigits(magnitude);
    const auto [n, count, exponent] = digits;

    if (exponent < -5 || exponent >= 15) {
        if (count > 1) {
            out[0] = static_cast<char>('0' + PutLastDigits(out + 2, n, count - 1));
            out[1] = g_decimalSeparator;
            out += count + 1;
        } else {
            *out++ = static_cast<char>('0' + n);
        }
        *out++ = 'E';
        return AppendExponent(out, exponent);
    }
    if (exponent >= 0) {
        const int intDigits = exponent + 1;
        if (count <= intDigits) {
            PutLastDigits(out, n, count);
            return PutZeros(out + count, intDigits - count);
        }
        char* separator = out + intDigits;
        PutLastDigits(out, PutLastDigits(separator + 1, n, count - intDigits), intDigits);
        *separator = g_decimalSeparator;
        return out + count + 1;
    }
    *out++ = '0';
    *out++ = g_decimalSeparator;
    out = PutZeros(out, -exponent - 1);
    PutLastDigits(out, n, count);
    return out + count;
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
