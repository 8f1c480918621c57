// Which cell texts are spans and how the window writes two decimals: tables of cases, expected values by
// hand (the rounding rule counts the value's decimal digits, not its binary value).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/base/number_text.h"
#include "span/span_list.h"

namespace span::test {
namespace {

TEST(SpanText, WhatIsASpan) {
    plat::SetDecimalSeparator('.');
    struct Case {
        const char* text;
        std::optional<double> span;
    } cases[] = {
        {"100", 100},    {" 150 ", 150},  {"\t75.5", 75.5}, {"1e2", 100},  {"0.25", 0.25},
        {"1,5", {}},     {"", {}},        {"   ", {}},      {"abc", {}},   {"12abc", {}},
        {"0", {}},       {"-3", {}},      {"-0", {}},       {"inf", {}},   {"nan", {}},
        {"0x10", {}},    {"1e400", {}},   {"1.2.3", {}},
        // The cube of 5.6e102 is 1.76e308, still a double; that of 5.7e102 (1.85e308) is not.
        {"5.6e102", 5.6e102}, {"5.7e102", {}}, {"1e200", {}}, {"1.7e308", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        EXPECT_EQ(SpanOfText(c.text), c.span);
    }
}

// Why a row is left out: a decimal comma is told apart from other text, so the user learns what to type.
TEST(SpanText, WhyATextIsNoSpan) {
    plat::SetDecimalSeparator('.');
    using W = TLeftOut;
    struct Case {
        const char* text;
        std::optional<TLeftOut> why;
    } cases[] = {
        {"100", {}},        {" 150 ", {}},           {"", {}},           {" \t ", {}},
        {"75,5", W::Comma}, {" -7,25 ", W::Comma},   {"1,5e3", W::Comma},
        {"1,000.5", W::NotANumber}, {"1,2,3", W::NotANumber}, {",", W::NotANumber},
        {"abc", W::NotANumber},     {"100 m", W::NotANumber}, {"−50", W::NotANumber},  // a typographic minus
        {"0", W::NotPositive},      {"-50", W::NotPositive},  {"-0.0", W::NotPositive},
        {"1e200", W::TooLarge},     {"5.7e102", W::TooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        EXPECT_EQ(LeftOutOfText(c.text), c.why);
        // Exactly the texts that are neither spans nor empty are left out.
        const bool empty = std::string(c.text).find_first_not_of(" \t") == std::string::npos;
        EXPECT_EQ(c.why.has_value(), !empty && !SpanOfText(c.text).has_value());
    }
    const std::vector<TLeftOutRow> rows = LeftOutRows({"100", "75,5", "", "-50", "x"});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].row, 1);
    EXPECT_EQ(rows[0].why, W::Comma);
    EXPECT_EQ(rows[1].row, 3);
    EXPECT_EQ(rows[1].why, W::NotPositive);
    EXPECT_EQ(rows[2].row, 4);
    EXPECT_EQ(rows[2].why, W::NotANumber);
}

TEST(SpanText, SumsSkipWhatIsNoSpan) {
    plat::SetDecimalSeparator('.');
    const TSpanSums s = SumSpans({"100", "", "1,5", " 200 ", "x", "-50", "0", "300"});
    EXPECT_EQ(s.count, 3);
    EXPECT_EQ(s.sum, 600);
    // By hand: sqrt(36 000 000 / 600) = sqrt(60 000) = 244.9489742783178...
    EXPECT_NEAR(EquivalentSpan(s), 244.9489742783178, 1e-12);
    EXPECT_EQ(EquivalentSpan(s), std::sqrt(36000000.0 / 600.0));
}

// Spans whose cubes are doubles but whose sum of cubes is not (2 * 1.76e308): the equivalent span is
// still the right number. Equal spans give that span, by hand; 4000 of them, too.
TEST(SpanText, SumsOfCubesThatOverflowADoubleStillGiveTheEquivalentSpan) {
    plat::SetDecimalSeparator('.');
    struct Case {
        std::vector<std::string> texts;
        double sum, span;
    } cases[] = {
        {{"5e102", "5e102"}, 1e103, 5e102},
        {std::vector<std::string>(4000, "5.6e102"), 4000 * 5.6e102, 5.6e102},
        // sqrt((8e306 + 64e306) / 6e102) = sqrt(1.2e205) = 3.46410161513775e102.
        {{"2e102", "4e102"}, 6e102, std::sqrt(1.2e205)},
        // A tiny span beside a large one.
        {{"1e-300", "3e100"}, 3e100, 3e100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texts.front());
        const TSpanSums s = SumSpans(c.texts);
        // 4000 additions in list order round a little on the way.
        EXPECT_NEAR(s.sum, c.sum, c.sum * 1e-12);
        EXPECT_NEAR(EquivalentSpan(s), c.span, c.span * 1e-12);
    }
    EXPECT_EQ(TwoDecimalsText(EquivalentSpan(SumSpans({"5e102", "5e102"}))), "5" + std::string(102, '0') + ".00");
}

TEST(SpanText, TwoDecimalsRoundHalfAwayFromZeroOnTheDecimalDigits) {
    struct Case {
        double value;
        std::string text;
    } cases[] = {
        {244.9489742783178, "244.95"}, {600, "600.00"},   {0, "0.00"},        {100.125, "100.13"},
        {2.675, "2.68"},               {1.005, "1.01"},   {0.005, "0.01"},    {0.004999, "0.00"},
        {99.995, "100.00"},            {999.999, "1000.00"}, {12345.6, "12345.60"}, {0.1, "0.10"},
        {1e20, "100000000000000000000.00"}, {-2.675, "-2.68"}, {-0.001, "0.00"},
        // Every double: the largest ones in full, the smallest as zero, infinity and NaN as nothing.
        {1e308, "1" + std::string(308, '0') + ".00"}, {-1e308, "-1" + std::string(308, '0') + ".00"},
        {1.7976931348623157e308, "179769313486232" + std::string(294, '0') + ".00"},
        {4.9e-324, "0.00"}, {-0.0, "0.00"},
        {HUGE_VAL, ""}, {-HUGE_VAL, ""}, {std::nan(""), ""}, {-std::nan(""), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TwoDecimalsText(c.value), c.text);
    }
}

}  // namespace
}  // namespace span::test
