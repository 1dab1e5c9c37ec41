// Standard times: a LONG of hundredths of a second since midnight plus one,
// so that 1 is 00:00:00.00 and 8640000 is 23:59:59.99.  0 means no time.
#ifndef TALDO_RUNTIME_CORE_STANDARD_TIME_H_
#define TALDO_RUNTIME_CORE_STANDARD_TIME_H_

#include <cstdint>
#include <optional>

namespace taldo::core {

// Valid standard times (fixed).
inline constexpr int32_t kFirstStandardTime = 1;
inline constexpr int32_t kLastStandardTime = 8640000;

struct ClockTime {
  int hour = 0;        // 0..23
  int minute = 0;      // 0..59
  int second = 0;      // 0..59
  int hundredths = 0;  // 0..99
};

// The standard time of hour, minute, second and hundredths, or 0 when one of
// them is out of range.
int32_t StandardTime(int hour, int minute, int second = 0, int hundredths = 0);

// Hour, minute, second and hundredths of a standard time; nullopt outside
// 1..8640000.
std::optional<ClockTime> TimeParts(int32_t standard_time);

// The standard time of the current clock's time of day.
int32_t TimeOfDay();

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_STANDARD_TIME_H_
