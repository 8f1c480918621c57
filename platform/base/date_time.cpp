/*
 * Only the conversion from Unix time adds the zone offset.
 */
#include "platform/base/date_time.h"

#include <cmath>

namespace plat {

double LocalDaysOfUnixTime(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return DaysOfUnixTime(static_cast<double>(t) + static_cast<double>(local.tm_gmtoff));
}

std::time_t UnixTimeOfDays(double days) {
    // Rounded, because most seconds are inexact binary fractions of a day.
    return static_cast<std::time_t>(std::llround((days - kUnixEpochDays) * kSecondsPerDay));
}

}  // namespace plat
