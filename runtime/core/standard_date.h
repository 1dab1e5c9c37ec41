// Standard dates: a LONG count of days since 28 December 1800, so that
// 1 January 1801 is 4, 1 January 1900 is 36163 and 31 December 2099 is
// 109211.  0 means no date.
//
// The calendar has a leap year in every year divisible by 4 except 1900, so
// dates are made only for the years 1801 to 2099 and turned back only for
// the counts 4 to 109211.  Stored files hold these counts: the rule must not
// change.
#ifndef TALDO_RUNTIME_CORE_STANDARD_DATE_H_
#define TALDO_RUNTIME_CORE_STANDARD_DATE_H_

#include <cstdint>
#include <optional>

namespace taldo::core {

// Valid standard dates (fixed).
inline constexpr int32_t kFirstStandardDate = 4;      // 1 January 1801
inline constexpr int32_t kLastStandardDate = 109211;  // 31 December 2099
inline constexpr int32_t kFirstDateOf1901 = 36528;

struct CalendarDate {
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int year = 0;   // 1801..2099
};

// True for the years with 29 days in February: divisible by 4, not 1900.
bool IsLeapYear(int year);
// Days in `month` (1..12) of `year`; 0 for a month outside 1..12.
int DaysInMonth(int month, int year);

// The standard date of month, day, year, or 0 when they make no valid date.
// A year below 100 means 1900 plus the year (never 2000 and up).
int32_t StandardDate(int month, int day, int year);

// Month, day and year of a standard date; nullopt outside 4..109211.
std::optional<CalendarDate> DateParts(int32_t standard_date);

// The standard date of the system date of the current clock (0 should the
// clock report a date outside 1801..2099).
int32_t TodayStandardDate();

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_STANDARD_DATE_H_
