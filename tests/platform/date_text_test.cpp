/*
 * Turns day numbers into US English text and compares the result with fixed strings. Day 0 is 30
 * December 1899, and the fraction is the time of day. The text leaves out a time of midnight and
 * leaves out the date on day 0, except that 0.0 itself prints as midnight.
 */
#include <gtest/gtest.h>

#include <limits>

#include "gv/platform/variant.h"

namespace gv::platform {
namespace {

constexpr double kSecond = 1.0 / 86400.0;
// 20 December 2026 and 2 January 2000 as day numbers.
constexpr double kDay2026 = 46376;
constexpr double kDay2000 = 36527;

TEST(DateText, UsEnglishAsTheAutomationRuntimePrintsIt) {
  struct Case {
    double date;
    const char* text;
  };
  // 81852 seconds are 22 hours, 44 minutes and 12 seconds, hence 10:44:12 PM. Day 61 is 1 March
  // because 1900 had no 29 February. Day -0.5 has a whole part of 0, so only its time is printed.
  const Case cases[] = {
      {kDay2026 + 81852 * kSecond, "12/20/2026 10:44:12 PM"},
      {kDay2026, "12/20/2026"},
      {81852 * kSecond, "10:44:12 PM"},
      {0.0, "12:00:00 AM"},
      {0.5, "12:00:00 PM"},
      {kDay2000 + 0.5, "1/2/2000 12:00:00 PM"},
      {kDay2000 + 1 * kSecond, "1/2/2000 12:00:01 AM"},
      {kDay2000 + 43199 * kSecond, "1/2/2000 11:59:59 AM"},
      {kDay2000 + 46800 * kSecond, "1/2/2000 1:00:00 PM"},
      {kDay2000 + 86399 * kSecond, "1/2/2000 11:59:59 PM"},
      {36585, "2/29/2000"},
      {61, "3/1/1900"},
      {1, "12/31/1899"},
      // Before day 0 the fraction still runs forward from midnight.
      {-1.25, "12/29/1899 6:00:00 AM"},
      {-36338.75, "7/4/1800 6:00:00 PM"},
      {-0.5, "12:00:00 PM"},
      // Rounding to the second may carry into the next day.
      {kDay2000 + 1.6 * kSecond, "1/2/2000 12:00:02 AM"},
      {kDay2000 + 0.4 * kSecond, "1/2/2000"},
      {kDay2000 + 86399.6 * kSecond, "1/3/2000"},
      {-1 - 86399.6 * kSecond, "12/28/1899"},
      {-657434, "1/1/100"},
      {2958465 + 86398 * kSecond, "12/31/9999 11:59:58 PM"},
  };
  for (const Case& c : cases) EXPECT_EQ(dateToText(c.date), c.text) << c.date;
}

TEST(DateText, OutsideTheCalendarIsEmpty) {
  // The third value lies within the last day, but rounding to the second carries it to day
  // 2958466, past the end of 9999.
  const double bad[] = {2958466, -657435, 2958465 + 86399.9 * kSecond, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()};
  for (double date : bad) EXPECT_EQ(dateToText(date), "") << date;
}

}  // namespace
}  // namespace gv::platform
