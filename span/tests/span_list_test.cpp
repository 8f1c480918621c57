// Which cell texts are spans and how the window writes two decimals: tables of cases, expected values by
// hand (the rounding rule counts the value's decimal digits, not its binary value).
#include <gtest/gtest.h>

#include <cmath>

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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        EXPECT_EQ(SpanOfText(c.text), c.span);
    }
}

TEST(SpanText, SumsSkipWhatIsNoSpan) {
    plat::SetDecimalSeparator('.');
    const TSpanSums s = SumSpans({"100", "", "1,5", " 200 ", "x", "-50", "0", "300"});
    EXPECT_EQ(s.count, 3);
    EXPECT_EQ(s.sum, 600);
    EXPECT_EQ(s.sum3, 36000000);
    // By hand: sqrt(36 000 000 / 600) = sqrt(60 000) = 244.9489742783178...
    EXPECT_NEAR(EquivalentSpan(s), 244.9489742783178, 1e-12);
}

TEST(SpanText, TwoDecimalsRoundHalfAwayFromZeroOnTheDecimalDigits) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {244.9489742783178, "244.95"}, {600, "600.00"},   {0, "0.00"},        {100.125, "100.13"},
        {2.675, "2.68"},               {1.005, "1.01"},   {0.005, "0.01"},    {0.004999, "0.00"},
        {99.995, "100.00"},            {999.999, "1000.00"}, {12345.6, "12345.60"}, {0.1, "0.10"},
        {1e20, "100000000000000000000.00"}, {-2.675, "-2.68"}, {-0.001, "0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TwoDecimalsText(c.value), c.text);
    }
}

}  // namespace
}  // namespace span::test
