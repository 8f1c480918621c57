// Locale-free number text. The decimal separator is a process-wide value, "."
// unless a program sets another; nothing here depends on the C locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

char DecimalSeparator();
void SetDecimalSeparator(char separator);
// The thousands separator and the currency string of the process's number settings (",", and none),
// for the controls that read and write grouped or currency number text. Locale-free like the above.
char ThousandSeparator();
void SetThousandSeparator(char separator);
std::string CurrencyString();
void SetCurrencyString(const std::string& currency);

// The run time's "general" float text: the shortest text of at most 15
// significant digits; fixed notation unless the decimal exponent is below -5
// or not below 15, then "d.dddE[-]x" (1E-6, 1.5E20). Raises EInvalidOp for NaN
// and EOverflow for an infinity: no such value is ever written.
std::string FloatToStr(double value);
// The same text written into `out`, which has room for kFloatTextBytes; returns
// the end of the text. For writers that put out many numbers: no string is made.
inline constexpr std::size_t kFloatTextBytes = 32;
char* FloatToChars(char* out, double value);
std::string IntToStr(long long value);

// Decimal (or "$"/"0x"-prefixed hexadecimal) 32-bit integer with an optional
// sign; leading blanks are allowed, trailing ones are not. Raises EConvertError "'<text>' is not a valid integer value".
int StrToInt(std::string_view text);
std::optional<int> TryStrToInt(std::string_view text);
int StrToIntDef(std::string_view text, int fallback);

// Decimal number with the process decimal separator and an optional exponent;
// blanks around it are allowed. Raises EConvertError
// "'<text>' is not a valid floating point value"; a value out of range of a
// double is a conversion error too.
double StrToFloat(std::string_view text);
std::optional<double> TryStrToFloat(std::string_view text);

}  // namespace plat
