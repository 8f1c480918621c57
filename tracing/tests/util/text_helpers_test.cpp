// Version, text, float and report-text helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "platform/base/exceptions.h"
#include "platform/base/number_text.h"
#include "tools/testsupport/testsupport.h"
#include "tracing/util/text_helpers.h"

namespace {

using tracing::MakeCharSet;

// Parts are split at the dots, the digits that open each part are zero-padded to five, and missing
// parts are filled up to four. A part longer than five digits stays whole, a fifth part is kept,
// and empty text stays empty rather than becoming four zero parts.
TEST(Versions, NormalizeTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"1.2", "00001.00002.00000.00000"},
        {"7.2.32", "00007.00002.00032.00000"},
        {"1.2.3.4.5", "00001.00002.00003.00004.00005"},
        {"6.4 beta", "00006.00004 beta.00000.00000"},
        {"123456.1", "123456.00001.00000.00000"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(tracing::NormalizeVersionText(in), out) << in;
}

// The second argument is the one tested for being above the first. 7.2.32 is above 7.2.4 because
// parts compare as numbers; as plain text "32" would sort before "4". An empty version on either
// side gives false, and so do versions that differ only in missing zero parts.
TEST(Versions, IsVersionAbove) {
    EXPECT_FALSE(tracing::IsVersionAbove("7.2.32", "7.2.4"));
    EXPECT_TRUE(tracing::IsVersionAbove("7.2.4", "7.2.32"));
    EXPECT_FALSE(tracing::IsVersionAbove("", "1.0"));
    EXPECT_FALSE(tracing::IsVersionAbove("1.0", ""));
    EXPECT_FALSE(tracing::IsVersionAbove("1.0", "1.0.0.0"));
}

TEST(Texts, PosFromAndReplaceAll) {
    // Positions count from 1 and 0 means not found: "ab" stands at 3 and 5 in "xxabab", so a
    // search from 4 finds 5 and one from 6 sees only the last "b".
    EXPECT_EQ(tracing::PosFrom("ab", "xxabab", 1), 3u);
    EXPECT_EQ(tracing::PosFrom("ab", "xxabab", 4), 5u);
    EXPECT_EQ(tracing::PosFrom("ab", "xxabab", 6), 0u);
    // Matches are taken from the left and do not overlap: the first two letters become "b" and the
    // third is left over.
    EXPECT_EQ(tracing::ReplaceAllText("aaa", "aa", "b"), "ba");
    EXPECT_EQ(tracing::ReplaceAllText("a.b.c", ".", ".."), "a..b..c");  // inserted text is not searched again
    EXPECT_EQ(tracing::ReplaceAllText("Aa", "a", "x"), "Ax");
    EXPECT_EQ(tracing::StripVsHost("Prog.vshost.exe"), "Prog.exe");
}

TEST(Texts, SplitTrimmed) {
    std::vector<std::string> list;
    tracing::SplitTrimmed(MakeCharSet(";"), ";;a; ;b;", list);
    // A piece with nothing between two delimiters is dropped, but the single space between "a;"
    // and ";b" is kept and trimmed to an empty item.
    EXPECT_EQ(list, (std::vector<std::string>{"a", "", "b"}));
    list.clear();
    tracing::SplitTrimmed(MakeCharSet(";"), "", list);
    EXPECT_TRUE(list.empty());
    tracing::SplitTrimmed(MakeCharSet(";,"), " x ,y;  ", list);
    // Unlike a blank piece between delimiters, the blank tail after the last one adds no item.
    EXPECT_EQ(list, (std::vector<std::string>{"x", "y"}));
}

TEST(Texts, SplitByChars) {
    struct Case {
        const char* text;
        bool keepDelimiters, keepEmpty;
        // With keepDelimiters each delimiter stays at the end of its piece, so the empty piece in
        // "a;b;;c" survives as ";" even though keepEmpty is false. A blank tail after the last
        // delimiter gives no item even with keepEmpty, as the last row shows.
        std::vector<std::string> items;
    } cases[] = {
        {" a; b;;c ", false, false, {"a", "b", "c"}},
        {" a; b;;c ", false, true, {"a", "b", "", "c"}},
        {"a;b;;c", true, false, {"a;", "b;", ";", "c"}},
        {"a;b;", true, false, {"a;", "b;"}},
        {"a;b; ", false, true, {"a", "b"}},
    };
    for (const auto& c : cases) {
        // The list starts with an item so that the check also proves that SplitByChars appends and
        // does not clear.
        std::vector<std::string> list{"keep"};
        tracing::SplitByChars(c.text, list, MakeCharSet(";"), c.keepDelimiters, c.keepEmpty);
        std::vector<std::string> expected{"keep"};
        expected.insert(expected.end(), c.items.begin(), c.items.end());
        EXPECT_EQ(list, expected) << c.text;
    }
}

// The sample holds one character of each UTF-8 length, from one byte to four.
TEST(Texts, Utf8TextKeepsEveryCharacterWhole) {
    const std::string text = "a\xD0\xAF\xE2\x82\xAC\xF0\x9F\x98\x80";  // a, Я, €, one emoji
    EXPECT_EQ(tracing::Utf8Text(text), text);
    EXPECT_EQ(tracing::Utf8Text(""), "");
}

TEST(Floats, DotTextWhateverTheSeparator) {
    const char saved = plat::DecimalSeparator();
    // The comma is in force for the next three checks only; a failed EXPECT does not leave the
    // test, so the saved separator is still put back after one.
    plat::SetDecimalSeparator(',');
    EXPECT_EQ(tracing::FloatToDotText(1.5), "1.5");
    EXPECT_EQ(tracing::FloatToDotText(1e-7), "1E-7");
    EXPECT_DOUBLE_EQ(tracing::DotTextToFloat("2.25"), 2.25);
    plat::SetDecimalSeparator(saved);
    EXPECT_EQ(tracing::FloatToDotText(-0.125), "-0.125");
    EXPECT_THROW(tracing::DotTextToFloat("x"), plat::EConvertError);
}

TEST(ReportTexts, SingleLineAndPadding) {
    // The run of line breaks and tab becomes one space, not three. The literal is split because a
    // hex escape takes every hex digit after it and would swallow the "c".
    EXPECT_EQ(tracing::SingleLineText("a\r\n\tb\x01" "c"), "a b c");
    EXPECT_EQ(tracing::PadRightText("ab", 4), "ab  ");
    EXPECT_EQ(tracing::PadRightText("abcde", 4), "abcde");
    EXPECT_EQ(tracing::PadRightText("\xD0\xAF\xD0\xAF", 3), "\xD0\xAF\xD0\xAF ");  // two characters, four bytes
    EXPECT_EQ(tracing::TextIf(false, "x"), "");
    EXPECT_EQ(tracing::TextIfElse(false, "x", "y"), "y");
}

TEST(ReportTexts, HexTextAgreesWithPrintf) {
    // The C library's "%0*llX" is the outside reference.
    const std::uint64_t values[] = {0, 9, 0xABC, 0x7FFFF7800000ull, 0x8000000000000000ull, ~std::uint64_t{0}};
    // The digit count is a minimum width and never cuts: all 64 bits set still give sixteen digits
    // when two are asked for.
    for (std::uint64_t value : values)
        for (int digits : {0, 1, 2, 8, 16, 20}) {
            // The longest text is 20 characters, from the largest width, plus the terminating
            // zero.
            char expected[32];
            std::snprintf(expected, sizeof expected, "%0*llX", digits, static_cast<unsigned long long>(value));
            EXPECT_EQ(tracing::HexText(value, digits), expected) << value << " " << digits;
        }
}

TEST(ReportTexts, CalendarOfDays) {
    // Hand-counted: day 0 is 30 December 1899, day 25569 the Unix epoch.
    struct Case {
        double days;
        int year, month, day, hour, minute, second;
    };
    // The third row's fraction has no exact double, so the last second of the day must not slip
    // back to 58. In the last row 0.4 of a second still reads as second 0.
    const Case cases[] = {{0.0, 1899, 12, 30, 0, 0, 0},
                          {25569.5, 1970, 1, 1, 12, 0, 0},
                          {45322.0 + 86399.0 / 86400.0, 2024, 1, 31, 23, 59, 59},
                          {45351.0 + 0.4 / 86400.0, 2024, 2, 29, 0, 0, 0}};
    for (const Case& c : cases) {
        const std::tm tm = tracing::CalendarOfDays(c.days);
        EXPECT_EQ(std::vector<int>({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec}),
                  std::vector<int>({c.year, c.month, c.day, c.hour, c.minute, c.second}))
            << c.days;
    }
}

TEST(ReportTexts, ElapsedTime) {
    // Days, hours and minutes are left out when zero, while seconds are always shown, and zero
    // takes the singular. The quarter second is dropped, and the added 1e-9 day keeps 150 seconds
    // from falling just short of 30 in the last part.
    const std::pair<double, const char*> cases[] = {
        {1.5, "1 day, 12 hours, 0 second"},
        {2.0, "2 days, 0 second"},
        {0.0, "0 second"},
        {(1 + 2 * 60 + 3 * 3600) / 86400.0 + 0.25 / 86400.0, "3 hours, 2 minutes, 1 second"},
        {(2 * 60 + 30) / 86400.0 + 1e-9, "2 minutes, 30 seconds"},
    };
    for (const auto& [days, text] : cases) EXPECT_EQ(tracing::ElapsedTimeText(days), text) << days;
}

}  // namespace

namespace {

// TZ for the scope; the C library reads it again when it is set and when it is
// put back.
class ScopedTimeZone {
public:
    ScopedTimeZone()
        : env_(std::make_unique<kvtest::ScopedEnv>(
              std::initializer_list<std::pair<const char*, const char*>>{{"TZ", nullptr}})) {}
    ~ScopedTimeZone() {
        // The variable has to be back before tzset reads it. A plain member would be destroyed
        // only after this body, too late for that call, hence the pointer.
        env_.reset();
        tzset();
    }
    void Set(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    std::unique_ptr<kvtest::ScopedEnv> env_;
};

// POSIX zones give the offset west of UTC: "XST-5:45" is five hours and three quarters east.
TEST(TimeZones, UtcOffsetIsTheZonesOwnInMinutes) {
    ScopedTimeZone timeZone;
    // The sign flips between zone text and result: "XST+3:30" is 210 minutes west and gives -210.
    // No zone here has a summer time rule, so the results do not depend on the date of the run.
    const std::pair<const char*, int> cases[] = {{"UTC0", 0},           {"XST-3", 180},       {"XST+5", -300},
                                                 {"XST-5:30", 330},     {"XST+3:30", -210},   {"XST-5:45", 345},
                                                 {"XST-12:45", 765},    {"XST+9:30", -570}};
    for (const auto& [zone, minutes] : cases) {
        timeZone.Set(zone);
        EXPECT_EQ(tracing::UtcOffsetMinutes(), minutes) << zone;
    }
}

}  // namespace
