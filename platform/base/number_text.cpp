#include "platform/base/number_text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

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

std::string FloatToStr(double value) {
    CheckFinite(value);
    if (value == 0.0) return "0";
    // Round to 15 significant digits, then drop trailing zeros.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    std::string text(buffer, result.ptr);
    const bool negative = text[0] == '-';
    if (negative) text.erase(0, 1);
    const auto ePos = text.find('e');
    const int exponent = std::atoi(text.c_str() + ePos + 1);
    std::string digits;
    for (std::size_t i = 0; i < ePos; ++i)
        if (text[i] != '.') digits += text[i];
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string out = negative ? "-" : "";
    if (exponent < -5 || exponent >= 15) {
        out += digits[0];
        if (digits.size() > 1) {
            out += g_decimalSeparator;
            out.append(digits, 1);
        }
        out += 'E';
        out += std::to_string(exponent);
    } else if (exponent >= 0) {
        const std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= intDigits) {
            out += digits;
            out.append(intDigits - digits.size(), '0');
        } else {
            out.append(digits, 0, intDigits);
            out += g_decimalSeparator;
            out.append(digits, intDigits);
        }
    } else {
        out += '0';
        out += g_decimalSeparator;
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    }
    return out;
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
