/*
 * Turns month, day and year into a day count and back by quarter-day arithmetic over four-year
 * cycles, taking one day off after the non-leap 1900. DateParts inverts StandardDate over the
 * valid range, and TodayStandardDate passes the clock date through StandardDate.
 */
#include "runtime/core/standard_date.h"

#include "runtime/platform/clock.h"

namespace taldo::core {
namespace {

constexpr int kDaysBeforeMonth[12] = {0,   31,  59,  90,  120, 151,
                                      181, 212, 243, 273, 304, 334};
constexpr int kMonthLength[12] = {31, 28, 31, 30, 31, 30,
                                  31, 31, 30, 31, 30, 31};
constexpr int kFirstYear = 1801;
constexpr int kLastYear = 2099;
constexpr int kDaysPerLeapCycle = 1461;  // four years, one of them leap

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && year != 1900; }

int DaysInMonth(int month, int year) {
  if (month < 1 || month > 12) return 0;
  if (month == 2 && IsLeapYear(year)) return 29;
  return kMonthLength[month - 1];
}

int32_t StandardDate(int month, int day, int year) {
  if (year >= 0 && year < 100) {
    year += 1900;
  } else if (year < kFirstYear || year > kLastYear) {
    return 0;
  }
  if (month < 1 || month > 12) return 0;
  if (day < 1 || day > DaysInMonth(month, year)) return 0;
  const int32_t e = ((year - kFirstYear) * kDaysPerLeapCycle) / 4;
  int32_t b = day + e + kDaysBeforeMonth[month - 1];
  // The cycle formula counts a leap day in 1900, so later dates add one less: 1 January 1900 is 1
  // + 36159 + 3 = 36163, and 1 January 1901 is 1 + 36525 + 2 = 36528.
  b += year <= 1900 ? 3 : 2;
  if (month > 2 && IsLeapYear(year)) ++b;
  return b;
}

std::optional<CalendarDate> DateParts(int32_t standard_date) {
  if (standard_date < kFirstStandardDate || standard_date > kLastStandardDate)
    return std::nullopt;
  // One more is taken than was added, so 1 January 1801 is 0 and 1 January 1901 falls on a cycle
  // boundary (36525 = 25 * 1461).
  int32_t a =
      standard_date < kFirstDateOf1901 ? standard_date - 4 : standard_date - 3;
  int year = (a / kDaysPerLeapCycle) * 4 + kFirstYear;
  int32_t c = a % kDaysPerLeapCycle;
  // A cycle's last day is day 366 of its leap year, where c / 365 would give a fifth year: 1464
  // gives a = 1460, so 1804, c = 365, which is 31 December.
  if (c == kDaysPerLeapCycle - 1) {
    year += 3;
    c = 365;
  } else {
    year += c / 365;
    c %= 365;
  }
  CalendarDate date;
  date.year = year;
  // Takes whole months off the zero-based day c until it fits; month 12 takes whatever remains.
  for (int month = 1; month <= 12; ++month) {
    const int length = DaysInMonth(month, year);
    if (c - length < 0 || month == 12) {
      date.month = month;
      date.day = static_cast<int>(c) + 1;
      break;
    }
    c -= length;
  }
  return date;
}

int32_t TodayStandardDate() {
  const platform::LocalDateTime now = platform::CurrentClock().Now();
  // A clock year below 100 is not a two-digit year but a broken clock.
  if (now.year < kFirstYear) return 0;
  return StandardDate(now.month, now.day, now.year);
}

}  // namespace taldo::core
