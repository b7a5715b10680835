// US-English text of an automation date, as the automation runtime prints it
// for locale 1033: "12/20/2026 10:44:12 PM", "12/20/2026", "10:44:12 PM".
#include <cmath>
#include <cstdio>

#include "gv/platform/variant.h"

namespace gv::platform {

namespace {

// Day 0 is 30 December 1899; day 25569 is 1 January 1970.
constexpr long long kUnixEpochDay = 25569;
// 1 January 100 and 31 December 9999, the dates the automation world has.
constexpr long long kFirstDay = -657434;
constexpr long long kLastDay = 2958465;
constexpr long long kSecondsPerDay = 86400;

struct CivilDate {
  long long year;
  unsigned month;
  unsigned day;
};

// Proleptic Gregorian date of a day count from 1 January 1970 (H. Hinnant,
// "chrono-Compatible Low-Level Date Algorithms").
CivilDate civilFromDays(long long z) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<long long>(yoe) + era * 400 + (month <= 2), month, day};
}

}  // namespace

std::string dateToText(DATE date) {
  // NaN fails both comparisons.
  if (!(date > double(kFirstDay - 1) && date < double(kLastDay + 1))) return {};

  // The whole part counts days from day 0 and the fraction is the time of
  // that day, measured away from zero: -1.25 is 29 December 1899, 6 AM.
  const double whole = std::trunc(date);
  long long days = static_cast<long long>(whole);
  long long seconds = std::llround(std::fabs(date - whole) * kSecondsPerDay);
  if (seconds >= kSecondsPerDay) {
    seconds -= kSecondsPerDay;
    days += date < 0 ? -1 : 1;
  }
  if (days < kFirstDay || days > kLastDay) return {};

  char text[48];
  int length = 0;
  if (days != 0) {
    const CivilDate civil = civilFromDays(days - kUnixEpochDay);
    length = std::snprintf(text, sizeof text, "%u/%u/%lld", civil.month, civil.day, civil.year);
  }
  // Midnight of a real date prints as the date alone; day 0 always shows its
  // time, even midnight ("12:00:00 AM").
  if (days == 0 || seconds != 0) {
    const long long hour = seconds / 3600;
    const long long hour12 = hour % 12 == 0 ? 12 : hour % 12;
    length += std::snprintf(text + length, sizeof text - length, "%s%lld:%02lld:%02lld %s", days != 0 ? " " : "",
                            hour12, seconds / 60 % 60, seconds % 60, hour < 12 ? "AM" : "PM");
  }
  return std::string(text, length);
}

}  // namespace gv::platform
