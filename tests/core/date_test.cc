/*
 * Checks the day-count calendar. StandardDate turns a month, day and year into a count that starts
 * at 4 for 1 Jan 1801 and ends at 109211 for 31 Dec 2099, and DateParts turns a count back, with 0
 * or an empty result meaning no date. A sweep over the whole range compares each count with the
 * std::chrono civil calendar, and TodayStandardDate reads today's date through the installed
 * platform clock.
 */
#include <chrono>
#include <cstdint>

#include "gtest/gtest.h"
#include "runtime/core/standard_date.h"
#include "runtime/platform/clock.h"

namespace taldo::core {
namespace {

struct DateCase {
  int month;
  int day;
  int year;
  int32_t standard;  // 0: no valid date
};

TEST(StandardDateTest, MonthDayYearGiveTheDayCount) {
  // Two-digit years, 0 included, read as 19xx. For example, 28 Feb 1900 is 36221 and 1 Mar 1900 is
  // the next count, 36222, because 1900 has no leap day. Months or days out of range, and years
  // outside 1801 to 2099, give 0.
  const DateCase cases[] = {
      {1, 1, 1801, 4},        {1, 1, 1900, 36163},   {2, 28, 1900, 36221},
      {3, 1, 1900, 36222},    {12, 31, 1900, 36527}, {1, 1, 1901, 36528},
      {1, 5, 1991, 69404},    {1, 1, 2000, 72687},   {2, 29, 2000, 72746},
      {12, 31, 2099, 109211}, {1, 5, 91, 69404},  // a two-digit year is 19xx
      {1, 1, 0, 36163},                           // "00" is 1900, never 2000
      {2, 29, 1900, 0},                           // 1900 has no leap day
      {2, 29, 1999, 0},       {2, 29, 2096, 107810}, {13, 1, 1991, 0},
      {0, 1, 1991, 0},        {4, 31, 1991, 0},      {1, 0, 1991, 0},
      {12, 31, 1800, 0},      {1, 1, 2100, 0},       {1, 1, 100, 0},
      {1, 1, -5, 0},
  };
  for (const DateCase& c : cases) {
    EXPECT_EQ(StandardDate(c.month, c.day, c.year), c.standard)
        << c.month << "/" << c.day << "/" << c.year;
  }
}

TEST(StandardDateTest, DayCountGivesMonthDayYear) {
  const DateCase cases[] = {
      {1, 1, 1801, 4},      {12, 31, 1900, 36527},  {1, 1, 1901, 36528},
      {2, 28, 1900, 36221}, {3, 1, 1900, 36222},    {2, 29, 2000, 72746},
      {12, 31, 1804, 1464}, {12, 31, 2099, 109211},
  };
  for (const DateCase& c : cases) {
    const auto parts = DateParts(c.standard);
    ASSERT_TRUE(parts.has_value()) << c.standard;
    EXPECT_EQ(parts->month, c.month) << c.standard;
    EXPECT_EQ(parts->day, c.day) << c.standard;
    EXPECT_EQ(parts->year, c.year) << c.standard;
  }
}

TEST(StandardDateTest, CountsOutsideTheCalendarHaveNoDate) {
  // Counts below 4, negative counts, and counts past 109211 decode to nothing, up to the largest
  // int32.
  for (int32_t a : {-1, 0, 1, 3, 109212, 2147483647}) {
    EXPECT_FALSE(DateParts(a).has_value()) << a;
  }
}

// Between 1801 and 2099 the calendar's leap rule agrees with the civil
// calendar, so every day count must match the civil day after 28 Dec 1800.
TEST(StandardDateTest, EveryDayCountAgreesWithTheCivilCalendar) {
  using namespace std::chrono;
  // A count added to this origin gives the civil date, so count 4 lands on 1 Jan 1801.
  const sys_days origin = year{1800} / December / 28;
  for (int32_t a = kFirstStandardDate; a <= kLastStandardDate; ++a) {
    const year_month_day civil{origin + days{a}};
    const auto parts = DateParts(a);
    ASSERT_TRUE(parts.has_value()) << a;
    ASSERT_EQ(parts->year, static_cast<int>(civil.year())) << a;
    ASSERT_EQ(parts->month, static_cast<int>(unsigned{civil.month()})) << a;
    ASSERT_EQ(parts->day, static_cast<int>(unsigned{civil.day()})) << a;
    // Encoding the decoded parts must give back the same count, so the two directions agree on
    // every day.
    ASSERT_EQ(StandardDate(parts->month, parts->day, parts->year), a) << a;
  }
}

TEST(StandardDateTest, LeapYearsAreDivisibleByFourExcept1900) {
  EXPECT_TRUE(IsLeapYear(1804));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(1999));
  EXPECT_EQ(DaysInMonth(2, 2000), 29);
  EXPECT_EQ(DaysInMonth(2, 1900), 28);
  // DaysInMonth gives 0 for a month outside 1 to 12.
  EXPECT_EQ(DaysInMonth(13, 2000), 0);
}

TEST(StandardDateTest, TodayComesFromTheInstalledClock) {
  platform::FakeClock clock;
  platform::LocalDateTime now;
  now.year = 2026;
  now.month = 12;
  now.day = 13;
  clock.SetNow(now);
  platform::SetClock(&clock);
  // 13 Dec 2026 is count 82530. A clock date in 2100 is past the calendar, so today reads 0.
  EXPECT_EQ(TodayStandardDate(), 82530);
  now.year = 2100;  // beyond the calendar
  clock.SetNow(now);
  EXPECT_EQ(TodayStandardDate(), 0);
  // Removes the fake clock, which goes out of scope here, so later tests do not read it.
  platform::SetClock(nullptr);
}

}  // namespace
}  // namespace taldo::core
