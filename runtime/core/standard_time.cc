/*
 * Packs hour, minute, second and hundredths into one count of hundredths since midnight plus one,
 * so that 0 stays free to mean no time. TimeParts undoes this by division, and TimeOfDay reads the
 * clock through StandardTime.
 */
#include "runtime/core/standard_time.h"

#include "runtime/platform/clock.h"

namespace taldo::core {
namespace {

constexpr int32_t kHundredthsPerHour = 360000;
constexpr int32_t kHundredthsPerMinute = 6000;
constexpr int32_t kHundredthsPerSecond = 100;

}  // namespace

int32_t StandardTime(int hour, int minute, int second, int hundredths) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
      second > 59 || hundredths < 0 || hundredths > 99)
    return 0;
  // 23:59:59.99 gives 8280000 + 354000 + 5900 + 99 + 1 = 8640000, the last valid time.
  return hour * kHundredthsPerHour + minute * kHundredthsPerMinute +
         second * kHundredthsPerSecond + hundredths + 1;
}

std::optional<ClockTime> TimeParts(int32_t standard_time) {
  if (standard_time < kFirstStandardTime || standard_time > kLastStandardTime)
    return std::nullopt;
  const int32_t t = standard_time - 1;
  ClockTime time;
  time.hour = t / kHundredthsPerHour;
  time.minute = (t % kHundredthsPerHour) / kHundredthsPerMinute;
  time.second = (t % kHundredthsPerMinute) / kHundredthsPerSecond;
  time.hundredths = t % kHundredthsPerSecond;
  return time;
}

int32_t TimeOfDay() {
  const platform::LocalDateTime now = platform::CurrentClock().Now();
  // A clock field out of range gives 0.
  return StandardTime(now.hour, now.minute, now.second, now.hundredths);
}

}  // namespace taldo::core
