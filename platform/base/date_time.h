// Date-times as days since 30 December 1899 (the whole part the day, the
// fraction the time of day), the form the reports and the library data block
// keep them in, and their conversion from and to Unix time.
#pragma once

#include <ctime>

namespace plat {

// 25569 days lie between 30 December 1899 and 1 January 1970.
inline constexpr double kUnixEpochDays = 25569.0;
inline constexpr double kSecondsPerDay = 86400.0;

// The date-time of a Unix time read as it is (a UTC time gives a UTC date-time).
constexpr double DaysOfUnixTime(double seconds) { return kUnixEpochDays + seconds / kSecondsPerDay; }

// The local calendar date-time of a Unix time, in the zone the C library has set.
double LocalDaysOfUnixTime(std::time_t t);

// The Unix time of a date-time, to the nearest second (the inverse of DaysOfUnixTime).
std::time_t UnixTimeOfDays(double days);

}  // namespace plat
