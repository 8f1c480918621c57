/*
 * Pins down the exact text, the accepted input and the error types of the number, UTF-8, code page
 * and checked arithmetic helpers. FloatToStr is held to a fixed table, to reading its text back
 * through StrToFloat, and to PlainGeneralText over the values GeneralTextProbeValues gathers. The
 * code page tables are compared byte by byte with what a Python script prints. The decimal
 * separator and the ANSI code page are settings shared by the whole process, so a test that
 * changes the separator holds a ScopedRestore.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/exceptions.h"
#include "platform/base/number_text.h"
#include "platform/base/text.h"
#include "tools/testsupport/testsupport.h"

using namespace plat;

TEST(FloatToStr, GeneralFormatTable) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {1.0, "1"},
        {-1.5, "-1.5"},
        {0.1, "0.1"},
        {12.5, "12.5"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {0.00001, "0.00001"},      // exponent -5: still fixed
        {0.000123, "0.000123"},
        {1e-6, "1E-6"},            // exponent -6: scientific
        {1.92e-5, "0.0000192"},
        {1.92e-6, "1.92E-6"},
        {123456789012345.0, "123456789012345"},  // exponent 14: fixed
        {1e15, "1E15"},
        {1.5e20, "1.5E20"},
        {-2.5e-7, "-2.5E-7"},
        {8250.0, "8250"},
        {0.1 + 0.2, "0.3"},       // 15 digits hide the binary noise
        {1234567.891, "1234567.891"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << c.value;
}

TEST(FloatToStr, NonFiniteValuesAreMathErrors) {
    EXPECT_THROW(FloatToStr(std::nan("")), EInvalidOp);
    EXPECT_THROW(FloatToStr(HUGE_VAL), EOverflow);
    EXPECT_THROW(FloatToStr(-HUGE_VAL), EOverflow);
}

TEST(FloatToStr, RoundTripsThroughStrToFloatWithinFifteenDigits) {
    unsigned seed = 12345;
    for (int i = 0; i < 2000; ++i) {
        seed = seed * 1103515245u + 12345u;
        double mantissa = (seed % 1000000007u) / 1000000007.0 + 0.1;
        double value = std::ldexp(mantissa, static_cast<int>(seed % 200) - 100) * ((seed & 1) ? -1 : 1);
        double back = StrToFloat(FloatToStr(value));
        // Rounding to 15 significant digits moves a value by at most half a unit of the last
        // digit, 5e-15 of a value just above a power of ten, so 1e-14 leaves room for the
        // conversion back.
        EXPECT_NEAR(back, value, std::fabs(value) * 1e-14) << FloatToStr(value);
    }
}

// The general float text made the plain way: the value rounded exactly to 15 significant digits, the
// digits taken apart and laid out again. The formatter must write the very same bytes for every value.
std::string PlainGeneralText(double value, char separator) {
    // Minus zero compares equal to zero as well, so it is written without a sign.
    if (value == 0.0) return "0";
    char buffer[64];
    // One digit before the point and 14 after it make the 15 significant digits, rounded from the
    // exact binary value.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    std::string text(buffer, result.ptr);
    const bool negative = text[0] == '-';
    if (negative) text.erase(0, 1);
    const auto ePos = text.find('e');
    // The exponent comes as "e+14" or "e-05"; atoi takes the sign and the leading zero.
    const int exponent = std::atoi(text.c_str() + ePos + 1);
    // The point is dropped and trailing zeros are cut, but one digit stays: 8250 comes as
    // 8.25000000000000e+03 and leaves "825" with exponent 3.
    std::string digits;
    for (std::size_t i = 0; i < ePos; ++i)
        if (text[i] != '.') digits += text[i];
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out = negative ? "-" : "";
    // Exponents -5 to 14 are laid out in fixed form, others in scientific form: 1.92e-6 has the
    // digits "192" and exponent -6 and becomes "1.92E-6".
    if (exponent < -5 || exponent >= 15) {
        out += digits[0];
        if (digits.size() > 1) out += separator + digits.substr(1);
        out += 'E' + std::to_string(exponent);
    } else if (exponent >= 0) {
        // The digits before the point number one more than the exponent. "825" with exponent 3
        // needs four, so a zero is appended; "125" with exponent 1 is split after two into "12.5".
        const std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= intDigits)
            out += digits + std::string(intDigits - digits.size(), '0');
        else
            out += digits.substr(0, intDigits) + separator + digits.substr(intDigits);
    } else {
        // The first digit stands at decimal place -exponent, so one zero fewer goes before it:
        // 0.000123 has exponent -4, three zeros and then "123".
        out += "0" + std::string(1, separator) + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    return out;
}

double FromBits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Values where the two ways could part: decimals of 1 to 17 digits at every scale (the short ones are
// the ones a project holds), the neighbours of powers of ten and of ties at the 15th digit, the ends
// of the range, subnormals, and doubles of random bits.
std::vector<double> GeneralTextProbeValues() {
    // 999999999999999.5 is a tie at the 15th digit: rounded up it becomes 1E15 and changes to
    // scientific form, while 999999999999999.4 keeps its 15 nines in fixed form.
    std::vector<double> values = {std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::epsilon(),
                                  -0.0, 0.1 + 0.2, 1.0 / 3.0, 999999999999999.5, 999999999999999.4,
                                  99999.99999999995, 0.000009999999999999995, 1e-5, 9.99999999999999e14,
                                  2.5e-308, 123456789012345.67};
    for (int e = -324; e <= 308; ++e) {
        double p = std::pow(10.0, e);
        // Powers below the smallest subnormal come out as zero and are passed over. At the top the
        // multiples can still overflow to infinity, which the comparing test leaves out.
        if (p == 0 || !std::isfinite(p)) continue;
        for (double v : {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL), 5 * p, 9.99999999999999 * p,
                         9.999999999999995 * p, 1.000000000000005 * p})
            values.push_back(v);
    }
    std::mt19937_64 random(20261213);
    for (int i = 0; i < 200000; ++i) {
        const int digitCount = 1 + static_cast<int>(random() % 17);
        std::string text;
        for (int d = 0; d < digitCount; ++d) text += static_cast<char>('0' + random() % 10);
        text += "e" + std::to_string(static_cast<int>(random() % 660) - 340);
        // from_chars leaves the value untouched when the number is out of range, so such texts
        // count as zero.
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        values.push_back(random() % 2 ? value : -value);
    }
    for (int i = 0; i < 200000; ++i) values.push_back(FromBits(random()));
    // Keeping the low 52 bits leaves the sign and exponent bits zero.
    for (int i = 0; i < 20000; ++i) values.push_back(FromBits(random() % (std::uint64_t{1} << 52)));  // subnormal
    return values;
}

TEST(FloatToStr, WritesTheSameTextAsExactRoundingForEveryProbedValue) {
    kvtest::ScopedRestore separator(DecimalSeparator, SetDecimalSeparator);
    const std::vector<double> values = GeneralTextProbeValues();
    for (char sep : {'.', ','}) {
        SetDecimalSeparator(sep);
        int mismatches = 0;
        for (double value : values) {
            if (!std::isfinite(value)) continue;
            const std::string expected = PlainGeneralText(value, sep);
            const std::string text = FloatToStr(value);
            char chars[kFloatTextBytes];
            const std::string viaChars(chars, FloatToChars(chars, value));
            if (text != expected || viaChars != expected) {
                ADD_FAILURE() << std::hexfloat << value << ": " << text << " / " << viaChars << ", expected "
                              << expected;
                // Twenty mismatches are enough to see a pattern; a broken formatter could
                // otherwise report hundreds of thousands.
                if (++mismatches == 20) return;
            }
        }
    }
}

TEST(StrToFloat, AcceptsDecimalTextOnly) {
    EXPECT_DOUBLE_EQ(StrToFloat("12.5"), 12.5);
    EXPECT_DOUBLE_EQ(StrToFloat("  1e3 "), 1000.0);
    EXPECT_DOUBLE_EQ(StrToFloat(".5"), 0.5);
    EXPECT_DOUBLE_EQ(StrToFloat("5."), 5.0);
    EXPECT_DOUBLE_EQ(StrToFloat("+7"), 7.0);
    EXPECT_DOUBLE_EQ(StrToFloat("-1.92E-5"), -1.92e-5);
    // Too small for a double reads as zero, whereas "1e400" in the list below is refused.
    EXPECT_EQ(StrToFloat("1e-400"), 0.0);
    for (const char* bad : {"", " ", "abc", "1,5", "1e", "e5", "inf", "nan", "1e400", "1.2.3", "0x10", "--1", "."})
        EXPECT_FALSE(TryStrToFloat(bad).has_value()) << bad;
    try {
        StrToFloat("12a");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'12a' is not a valid floating point value");
    }
}

// Out of range is decided by the value, not by the sign of its exponent: "1" with 400 zeros
// and "e-1" is 1e399, too large for a double; 0.000...1 with an exponent is tiny, read as zero.
TEST(StrToFloat, OutOfRangeIsDecidedByTheValueNotTheExponentSign) {
    const std::string zeros400(400, '0');
    // "1", 400 zeros and ".5e-91" make about 1e309, and "0.001e312" is 1e309 too: both just above
    // the largest double, near 1.8e308. The last exponent does not fit in 64 bits.
    for (const std::string& tooLarge : std::vector<std::string>{"1" + zeros400 + "e-1", "-1" + zeros400 + "e-1", "1" + zeros400 + ".5e-91",
                                        "1e309", "0.001e312", "1e99999999999999999999"}) {
        SCOPED_TRACE(tooLarge.size() > 30 ? tooLarge.substr(0, 12) + "..." + tooLarge.substr(tooLarge.size() - 8) : tooLarge);
        EXPECT_FALSE(TryStrToFloat(tooLarge).has_value());
        EXPECT_THROW(StrToFloat(tooLarge), EConvertError);
    }
    // The same long digits are accepted once the exponent brings the value back in range: 1e400
    // times 1e-100 is 1e300, and 1e-401 times 1e401 is 1.
    EXPECT_DOUBLE_EQ(StrToFloat("1" + zeros400 + "e-100"), 1e300);
    EXPECT_DOUBLE_EQ(StrToFloat("0." + zeros400 + "1e401"), 1.0);
    for (const std::string& tiny : std::vector<std::string>{"0." + zeros400 + "1", "1e-400", "-1e-400", "1" + zeros400 + "e-800",
                                    "1e-99999999999999999999"}) {
        SCOPED_TRACE(tiny.substr(0, 12));
        auto v = TryStrToFloat(tiny);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(*v, 0.0);
    }
}

TEST(StrToFloat, FollowsTheProcessDecimalSeparator) {
    kvtest::ScopedRestore separator(DecimalSeparator, SetDecimalSeparator);
    SetDecimalSeparator(',');
    EXPECT_DOUBLE_EQ(StrToFloat("1,5"), 1.5);
    // The separator replaces the point and is not added to it: with a comma set, "1.5" is no
    // number.
    EXPECT_FALSE(TryStrToFloat("1.5").has_value());
    EXPECT_EQ(FloatToStr(1.5), "1,5");
    SetDecimalSeparator('.');
    EXPECT_EQ(FloatToStr(1.5), "1.5");
}

TEST(StrToInt, DecimalAndHexadecimal) {
    EXPECT_EQ(StrToInt("12"), 12);
    // Blanks are allowed before the number but not after it, as "12 " in the refused list shows,
    // while StrToFloat takes both.
    EXPECT_EQ(StrToInt("  -5"), -5);
    EXPECT_EQ(StrToInt("$FF"), 255);
    EXPECT_EQ(StrToInt("2147483647"), 2147483647);
    EXPECT_EQ(StrToInt("-2147483648"), -2147483647 - 1);
    for (const char* bad : {"", "12 ", "abc", "1.0", "2147483648", "-2147483649", "+", "$"})
        EXPECT_FALSE(TryStrToInt(bad).has_value()) << bad;
    EXPECT_EQ(StrToIntDef("abc", 7), 7);
    try {
        StrToInt("x1");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'x1' is not a valid integer value");
    }
}

TEST(Utf8, CountsCharactersNotBytes) {
    EXPECT_EQ(Utf8Length("Провод"), 6u);
    EXPECT_EQ(Utf8Length("AC 70/11"), 8u);
    EXPECT_EQ(Utf8Left("Провод АС", 3), "Про");
    EXPECT_EQ(Utf8Left("ab", 5), "ab");
    EXPECT_EQ(Utf8Length("\xFF\xFE"), 2u);  // malformed bytes count one each
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("Ж€😀")), "Ж€😀");
    EXPECT_EQ(Utf8ToUtf16("😀").size(), 2u);
}

TEST(Utf8, DisplayableEscapesControlAndMalformedBytes) {
    // The texts are std::string so that the one with a zero byte keeps its full length of three.
    const struct {
        std::string text, shown;
    } cases[] = {
        {"plain Текст №5", "plain Текст №5"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"tab\there\r\n", "tab\\x09here\\x0D\\x0A"},
        {"\x7F", "\\x7F"},
        {"\xC2\x85", "\\xC2\\x85"},           // U+0085, a C1 control
        {"\xD0", "\\xD0"},                    // a sequence cut short
        {"\xFF\xD0\x96", "\\xFF\xD0\x96"},    // a stray byte, then "Ж"
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},  // a surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(Displayable(c.text), c.shown) << c.shown;
}

TEST(Utf8, CaseInsensitiveComparison) {
    EXPECT_TRUE(SameText("KEY", "key"));
    EXPECT_TRUE(SameText("Ключ Ёж", "кЛЮЧ ёЖ"));
    EXPECT_TRUE(SameText("ÄÖÜ", "äöü"));
    EXPECT_FALSE(SameText("key", "keys"));
    EXPECT_FALSE(SameText("Width", "Widths"));
    EXPECT_FALSE(SameText("Left", "Lift"));
    EXPECT_TRUE(SameText("Caption", "cAPTION"));
    EXPECT_FALSE(SameText("[", "{"));  // 0x5B and 0x7B: not letters, a case-folding bit apart
    // An ASCII character against another that is not and whose upper case is ASCII (dotless i).
    EXPECT_TRUE(SameText("\u0131d", "ID"));
    EXPECT_TRUE(SameText("Id", "\u0131D"));
    EXPECT_EQ(UpperCase("абв xyz"), "АБВ XYZ");
    EXPECT_EQ(LowerCase("ПРОВОД"), "провод");
}

TEST(CodePage, EveryByteAgreesWithPythonCodecs) {
    KV_REQUIRE_PYTHON_MODULE("codecs");
    for (int cp : {1250, 1251, 1252}) {
        // The script is expected to print 256 numbers, one for each byte; a negative one marks a
        // byte the codec leaves undefined.
        auto result = kvtest::RunOracle("codepage_table.py", {std::to_string(cp)});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        std::istringstream lines(result.out);
        for (int b = 0; b < 256; ++b) {
            long expected = 0;
            ASSERT_TRUE(lines >> expected);
            char32_t ours = CodePageCharToUnicode(static_cast<unsigned char>(b), cp);
            // Bytes the codec leaves undefined map to the same-valued control character.
            EXPECT_EQ(static_cast<long>(ours), expected < 0 ? b : expected) << "cp" << cp << " byte " << b;
            // The way back must give the same byte, for the undefined ones as well, so no two
            // bytes may share a character.
            EXPECT_EQ(UnicodeToCodePageChar(ours, cp), b) << "cp" << cp << " byte " << b;
        }
    }
}

TEST(CodePage, ConversionsAndTheAnsiDefault) {
    EXPECT_EQ(AnsiCodePage(), 1251);
    EXPECT_EQ(Utf8ToAnsi("Провод"), "\xCF\xF0\xEE\xE2\xEE\xE4");
    EXPECT_EQ(AnsiToUtf8("\xC5"), "Е");
    EXPECT_EQ(Utf8ToCodePage("Zürich Ж", 1252), "Z\xFCrich ?");  // Cyrillic is not in 1252
    EXPECT_EQ(Utf8ToCodePage("😀", 1251), "?");
    EXPECT_EQ(CodePageToUtf8("\x80", 1252), "€");
    EXPECT_THROW(SetAnsiCodePage(437), ERangeError);
    SetAnsiCodePage(1250);
    // The "d" is written as \x64 because a hexadecimal escape takes in all the hexadecimal digits
    // after it: \xF3d would be read as one escape.
    EXPECT_EQ(Utf8ToAnsi("Łódź"), "\xA3\xF3\x64\x9F");
}

TEST(CheckedArithmetic, RaisesInsteadOfNonFiniteResults) {
    EXPECT_DOUBLE_EQ(CheckedDivide(1, 4), 0.25);
    EXPECT_THROW(CheckedDivide(1, 0), EZeroDivide);
    // Zero by zero has no defined result and raises a different error than a nonzero value divided
    // by zero.
    EXPECT_THROW(CheckedDivide(0, 0), EInvalidOp);
    EXPECT_THROW(CheckedDivide(1e308, 1e-308), EOverflow);
    EXPECT_THROW(CheckedSqrt(-1), EInvalidOp);
    EXPECT_DOUBLE_EQ(CheckedSqrt(9), 3);
    EXPECT_STREQ(EListError::IndexOutOfBounds(5).what(), "List index out of bounds (5)");
}
