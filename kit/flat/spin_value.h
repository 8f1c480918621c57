// The number rules of the flat spin edits: the run time's float formatting with a format, a precision
// and a digit count (FloatToStrF), reading the edits' text back with the process's number settings,
// and clamping to the limits. Nothing here depends on the C locale.
#pragma once

#include <optional>
#include <string>

namespace kit::flat {

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// The value formatted by the run time's rules with the process decimal separator (plat::DecimalSeparator):
// - ffGeneral: the shortest text of at most `precision` significant digits, fixed notation while the
//   value has at most `precision` digits before the point and is at least 0.00001 in magnitude, else
//   "d.dddE[-]x" with at least `digits` (0 … 4) exponent digits;
// - ffExponent: "-d.ddd…E+xxx", precision − 1 decimals, a signed exponent of at least `digits` digits;
// - ffFixed: `digits` decimals (0 … 18) and no more than `precision` significant ones (zeros pad);
//   more than `precision` digits before the point fall back to the general format;
// - ffNumber: ffFixed with the process thousands separator between groups of three;
// - ffCurrency: ffNumber preceded by the process currency string, negative values in parentheses.
// Precision is taken in 1 … 18. NaN and infinities give "NAN", "INF", "-INF".
std::string FloatToStrF(long double value, TFloatFormat format, int precision, int digits);

// The integer edit's text as a decimal integer (blanks before it allowed), none when it does not convert.
std::optional<int> SpinTextToInt(const std::string& text);
// The float edit's text: every occurrence of the currency string, every blank and every thousands
// separator is removed — a thousands separator only while it differs from the decimal separator, so
// "12.5" is twelve and a half whatever the settings; when a "(" remains, the first "(" and the first ")"
// go and the number is negated; then the number is read with the process decimal separator.
std::optional<long double> SpinTextToFloat(const std::string& text);

// Clamping of the spin edits: unchanged when the two limits are equal, else into [min, max].
template <class T> T ClampSpinValue(T value, T min, T max) {
    if (min == max) return value;
    if (value < min) return min;
    if (value > max) return max;
    return value;
}

}  // namespace kit::flat
