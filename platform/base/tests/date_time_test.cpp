// Date-times as days since 30 December 1899 against Python's datetime
// ((datetime.fromtimestamp(s, utc) - datetime(1899, 12, 30, tzinfo=utc)) / one day).
#include "platform/base/date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace plat {
namespace {

TEST(DateTime, UnixTimesAndDaysSince1899BothWays) {
    const struct {
        double seconds;
        double days;
    } cases[] = {
        {0, 25569},                          // 1970-01-01 00:00
        {946684800, 36526},                  // 2000-01-01 00:00
        {946728000, 36526.5},                // 2000-01-01 12:00
        {-2209161600, 0},                    // 1899-12-30 00:00
        {1700000000, 45244.92592592593},     // 2023-11-14 22:13:20
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(DaysOfUnixTime(c.seconds), c.days) << c.seconds;
        EXPECT_EQ(UnixTimeOfDays(c.days), static_cast<std::time_t>(c.seconds)) << c.days;
    }
    // Back to the nearest second.
    EXPECT_EQ(UnixTimeOfDays(25569 + 0.4 / 86400), 0);
    EXPECT_EQ(UnixTimeOfDays(25569 + 0.6 / 86400), 1);
    EXPECT_EQ(UnixTimeOfDays(25569 - 0.6 / 86400), -1);
}

// The local date-time is the calendar of the zone set: three hours east of UTC adds an eighth of a day.
TEST(DateTime, LocalDaysFollowTheZone) {
    const char* before = std::getenv("TZ");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("TZ", "<+03>-3", 1);
    tzset();
    EXPECT_DOUBLE_EQ(LocalDaysOfUnixTime(0), 25569.125);
    EXPECT_DOUBLE_EQ(LocalDaysOfUnixTime(946728000), 36526.625);
    setenv("TZ", "<-05>5", 1);
    tzset();
    EXPECT_DOUBLE_EQ(LocalDaysOfUnixTime(946684800), 36526 - 5.0 / 24);
    if (saved) setenv("TZ", saved->c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace plat
