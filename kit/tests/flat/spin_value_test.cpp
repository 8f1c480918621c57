// The spin edits' number rules without a window: the general format against Python's '%.9g' in its
// non-exponent range (an outside formatter), the other formats worked by hand, reading text back with
// the process number settings (the thousands-separator guard included), and clamping. The same rules
// are run again in a child process under LANG=ru_RU.UTF-8 with the C library's locale switched to it,
// whose decimal point is ",": nothing here may follow the C locale.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "kit/flat/spin_value.h"
#include "platform/base/number_text.h"
#include "tools/testsupport/testsupport.h"

namespace {

using namespace kit::flat;

std::string Python() {
    const char* p = std::getenv("KV_ORACLE_PYTHON");
    return p != nullptr && *p ? p : "/usr/bin/python3";
}

// The settings a test changes go back afterwards.
struct SettingsGuard {
    kvtest::ScopedRestore decimal{plat::DecimalSeparator, plat::SetDecimalSeparator};
    kvtest::ScopedRestore thousands{plat::ThousandSeparator, plat::SetThousandSeparator};
    kvtest::ScopedRestore currency{plat::CurrencyString, plat::SetCurrencyString};
};

TEST(KitFlatSpinValue, GeneralFormatAgreesWithPythonInTheFixedRange) {
    const char* script = R"(
import random
random.seed(7)
vals = [0.1 * k for k in range(1, 40)] + [1.0, 4.0, 9.0, 1000000.0, 1000.0, 0.001, 123456789.0, 0.5, 2.675,
        1e-4, 0.00012345678912, 99999999.95, 12.5, 3.14159265358979]
vals += [random.uniform(-1, 1) * 10 ** random.randint(-4, 8) for _ in range(400)]
for v in vals:
    print(repr(v), '%.9g' % v)
)";
    auto res = kvtest::RunProcess({Python(), "-c", script});
    ASSERT_EQ(res.exitCode, 0) << res.err;
    std::istringstream in(res.out);
    int count = 0;
    for (std::string value, want; in >> value >> want; ++count) {
        double v = std::stod(value);  // repr text of a double: "." in the C locale of this process
        // Python's 'g' switches to an exponent at 1e9 and keeps 0.0001 fixed, as the general format does
        // with 9 digits; both drop trailing zeros.
        if (want.find('e') != std::string::npos) continue;
        EXPECT_EQ(FloatToStrF(v, ffGeneral, 9, 2), want) << value;
    }
    EXPECT_GT(count, 400);
}

TEST(KitFlatSpinValue, FormatsWorkedByHand) {
    SettingsGuard guard;
    struct Case {
        long double v;
        TFloatFormat f;
        int precision, digits;
        const char* want;
    } cases[] = {
        {0, ffGeneral, 9, 2, "0"},
        {-12.5L, ffGeneral, 9, 2, "-12.5"},
        {1e-5L, ffGeneral, 9, 2, "0.00001"},
        {1e-6L, ffGeneral, 9, 2, "1E-06"},        // below 0.00001: an exponent of at least Digits digits
        {1.5e20L, ffGeneral, 15, 0, "1.5E20"},
        {123456789012.0L, ffGeneral, 9, 2, "1.23456789E11"},  // 12 digits before the point > 9
        {123456789.0L, ffGeneral, 9, 2, "123456789"},
        {1234.5L, ffExponent, 4, 2, "1.235E+03"},
        {-0.00125L, ffExponent, 3, 0, "-1.25E-3"},
        {1234.5678L, ffFixed, 9, 2, "1234.57"},
        {2.0L, ffFixed, 9, 2, "2.00"},
        {-0.001L, ffFixed, 9, 2, "0.00"},         // no minus before a zero
        {1234.5678L, ffFixed, 6, 4, "1234.5700"},  // no more than Precision significant digits
        {123456.789L, ffFixed, 4, 2, "1.235E05"},   // more digits before the point than Precision
        {0.125L, ffFixed, 9, 2, "0.13"},            // an exact half rounds away from zero
        {0.006L, ffFixed, 9, 2, "0.01"},
        {999.996L, ffFixed, 9, 2, "1000.00"},
        {1234567.891L, ffNumber, 12, 2, "1,234,567.89"},
        {-1234.5L, ffCurrency, 9, 2, "(1,234.50)"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToStrF(c.v, c.f, c.precision, c.digits), c.want) << c.want;
    // The process settings, never the C locale.
    plat::SetDecimalSeparator(',');
    plat::SetThousandSeparator(' ');
    plat::SetCurrencyString("р.");
    EXPECT_EQ(FloatToStrF(-12.5L, ffGeneral, 9, 2), "-12,5");
    EXPECT_EQ(FloatToStrF(1234567.891L, ffNumber, 12, 2), "1 234 567,89");
    EXPECT_EQ(FloatToStrF(-1234.5L, ffCurrency, 9, 2), "(р.1 234,50)");
    // What the currency format writes reads back.
    EXPECT_EQ(SpinTextToFloat("(р.1 234,50)"), -1234.5L);
}

// Stepping 0.1 up from 0 ten times shows "1", not a long fraction.
TEST(KitFlatSpinValue, TenSteps0f0Point1ShowOne) {
    long double v = 0;
    for (int i = 0; i < 10; ++i) v = *SpinTextToFloat(FloatToStrF(v + 0.1L, ffGeneral, 9, 2));
    EXPECT_EQ(FloatToStrF(v, ffGeneral, 9, 2), "1");
}

// The value rules, shared by the in-process run and the child under the Russian locale.
void CheckValueRules() {
    SettingsGuard guard;
    // Integers: decimal only; anything else is "no value" (the edit then reads MinValue).
    EXPECT_EQ(SpinTextToInt("15"), 15);
    EXPECT_EQ(SpinTextToInt("-7"), -7);
    EXPECT_EQ(SpinTextToInt("+3"), 3);
    for (const char* bad : {"", "abc", "2.5", "2,5", "$10", "0x10", "1 000", "99999999999", "-"})
        EXPECT_FALSE(SpinTextToInt(bad).has_value()) << bad;
    // Floats with the default settings (decimal ".", thousands ",").
    EXPECT_EQ(SpinTextToFloat("(12.5)"), -12.5L);
    EXPECT_EQ(SpinTextToFloat("1 000.5"), 1000.5L);
    EXPECT_EQ(SpinTextToFloat("1,000.5"), 1000.5L);
    EXPECT_EQ(SpinTextToFloat("12.5"), 12.5L);
    EXPECT_FALSE(SpinTextToFloat("x").has_value());
    EXPECT_FALSE(SpinTextToFloat("").has_value());
    // A thousands separator equal to the decimal separator is not stripped: "12.5" is never 125.
    plat::SetThousandSeparator('.');
    EXPECT_EQ(SpinTextToFloat("12.5"), 12.5L);
    EXPECT_NEAR(double(*SpinTextToFloat("0.001")), 0.001, 1e-15);
    // Decimal comma with a dot for thousands: both are honoured.
    plat::SetDecimalSeparator(',');
    EXPECT_EQ(SpinTextToFloat("12,5"), 12.5L);
    EXPECT_EQ(SpinTextToFloat("1.000,5"), 1000.5L);
    EXPECT_FALSE(SpinTextToFloat("12,5,5").has_value());
    EXPECT_EQ(FloatToStrF(12.5L, ffGeneral, 9, 2), "12,5");
    plat::SetDecimalSeparator('.');
    plat::SetThousandSeparator(',');
    EXPECT_EQ(FloatToStrF(12.5L, ffGeneral, 9, 2), "12.5");
    EXPECT_EQ(FloatToStrF(0.1L + 0.2L, ffGeneral, 9, 2), "0.3");
    // Clamping: none when the limits are equal.
    EXPECT_EQ(ClampSpinValue(15, 1, 10), 10);
    EXPECT_EQ(ClampSpinValue(-3, 1, 10), 1);
    EXPECT_EQ(ClampSpinValue(-7, 0, 0), -7);
    EXPECT_EQ(ClampSpinValue(1e9L, 5.0L, 5.0L), 1e9L);
    EXPECT_EQ(ClampSpinValue(1e9L, -100.0L, 1000.0L), 1000.0L);
}

TEST(KitFlatSpinValue, ValueRulesUnderTheProcessLocale) {
    // The child run below sets LANG; a program may switch the C library's locale to it.
    std::string before = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "");
    if (const char* expect = std::getenv("KV_EXPECT_DECIMAL_POINT")) {
        EXPECT_STREQ(std::localeconv()->decimal_point, expect);
    }
    CheckValueRules();
    std::setlocale(LC_ALL, before.c_str());
}

TEST(KitFlatSpinValue, ValueRulesHoldUnderTheRussianLocale) {
    // The locale is compiled from the system's definitions into a private folder (no root needed).
    KV_REQUIRE_PROGRAM("localedef");
    kvtest::TempDir dir;
    auto made = kvtest::RunProcess({"localedef", "-i", "ru_RU", "-f", "UTF-8", dir.File("ru_RU.UTF-8")});
    KV_REQUIRE(made.exitCode == 0 || made.exitCode == 1, "the ru_RU locale's definitions (locales: " + made.err + ")");
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    auto run = kvtest::RunProcess({"/usr/bin/env", "LOCPATH=" + dir.Path(), "LANG=ru_RU.UTF-8", "LC_ALL=",
                                   "KV_EXPECT_DECIMAL_POINT=,", self,
                                   "--gtest_filter=KitFlatSpinValue.ValueRulesUnderTheProcessLocale:"
                                   "KitFlatControls.*Locale*"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[  PASSED  ] 2 tests"), std::string::npos) << run.out;
}

}  // namespace
