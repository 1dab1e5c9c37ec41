/*
 * Tests conversion between clock parts and standard time, a count of hundredths since midnight
 * plus one in which 0 marks an invalid time. It also tests TimeOfDay, which reads the clock
 * installed through platform::SetClock.
 */
#include <cstdint>

#include "gtest/gtest.h"
#include "runtime/core/standard_time.h"
#include "runtime/platform/clock.h"

namespace taldo::core {
namespace {

struct TimeCase {
  int hour;
  int minute;
  int second;
  int hundredths;
  int32_t standard;  // 0: invalid
};

// For example, 1:02:03.04 gives 1*360000 + 2*6000 + 3*100 + 4 + 1 = 372305. Any part out of range
// gives 0, and every valid value converts back to the same parts.
TEST(StandardTimeTest, PartsGiveHundredthsSinceMidnightPlusOne) {
  const TimeCase cases[] = {
      {0, 0, 0, 0, 1},      {23, 59, 59, 99, 8640000}, {12, 0, 0, 0, 4320001},
      {1, 2, 3, 4, 372305}, {24, 0, 0, 0, 0},          {0, 60, 0, 0, 0},
      {0, 0, 60, 0, 0},     {0, 0, 0, 100, 0},         {-1, 0, 0, 0, 0},
  };
  for (const TimeCase& c : cases) {
    EXPECT_EQ(StandardTime(c.hour, c.minute, c.second, c.hundredths),
              c.standard)
        << c.hour << ":" << c.minute << ":" << c.second << "." << c.hundredths;
    if (c.standard == 0) continue;
    const auto parts = TimeParts(c.standard);
    ASSERT_TRUE(parts.has_value()) << c.standard;
    EXPECT_EQ(parts->hour, c.hour);
    EXPECT_EQ(parts->minute, c.minute);
    EXPECT_EQ(parts->second, c.second);
    EXPECT_EQ(parts->hundredths, c.hundredths);
  }
}

// Valid values run from 1 to 8640000; anything outside has no parts.
TEST(StandardTimeTest, ValuesOutsideTheDayHaveNoTime) {
  for (int32_t t : {0, -1, 8640001}) {
    EXPECT_FALSE(TimeParts(t).has_value()) << t;
  }
}

// The expected value is 4680000 + 270000 + 3000 + 25 + 1 = 4953026. The clock is set back to
// nullptr so later tests do not see the fake clock.
TEST(StandardTimeTest, TimeOfDayComesFromTheInstalledClock) {
  platform::FakeClock clock;
  platform::LocalDateTime now;
  now.hour = 13;
  now.minute = 45;
  now.second = 30;
  now.hundredths = 25;
  clock.SetNow(now);
  platform::SetClock(&clock);
  EXPECT_EQ(TimeOfDay(), 13 * 360000 + 45 * 6000 + 30 * 100 + 25 + 1);
  platform::SetClock(nullptr);
}

}  // namespace
}  // namespace taldo::core
