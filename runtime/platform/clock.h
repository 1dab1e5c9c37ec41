// The one time source of the program.  Waits and the idle blanker count ticks
// of a monotonic clock running at about 18.2 per second; standard dates, times
// of day and change stamps come from the local calendar date and time.  Tests
// install a FakeClock so that they decide what time it is.
#ifndef TALDO_RUNTIME_PLATFORM_CLOCK_H_
#define TALDO_RUNTIME_PLATFORM_CLOCK_H_

#include <cstdint>

namespace taldo::platform {

// Tick rate of the PC timer: 1193180 / 65536 ticks per second (fixed).
inline constexpr double kTicksPerSecond = 18.2065;

// A local calendar date and time of day.
struct LocalDateTime {
  int year = 1801;     // four digits
  int month = 1;       // 1..12
  int day = 1;         // 1..31
  int hour = 0;        // 0..23
  int minute = 0;      // 0..59
  int second = 0;      // 0..59
  int hundredths = 0;  // 0..99
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic ticks since an arbitrary origin (about 18.2 per second).
  virtual uint64_t Ticks() = 0;
  // The local date and time now.
  virtual LocalDateTime Now() = 0;
  // Sleeps for about the given number of milliseconds (a fake clock advances
  // its ticks instead of sleeping).
  virtual void SleepMs(int ms) = 0;
};

// The clock every part of the program uses.  Never null: the system clock
// until a test installs another one.
Clock& CurrentClock();
// Installs `clock` (not owned; must outlive its use).  nullptr puts the system
// clock back.
void SetClock(Clock* clock);

// The real clock: CLOCK_MONOTONIC and localtime.
class SystemClock final : public Clock {
 public:
  uint64_t Ticks() override;
  LocalDateTime Now() override;
  void SleepMs(int ms) override;
};

// A clock that stands still until told to move.  SleepMs advances it.
class FakeClock final : public Clock {
 public:
  uint64_t Ticks() override { return ticks_; }
  LocalDateTime Now() override { return now_; }
  void SleepMs(int ms) override;

  void AdvanceTicks(uint64_t n) { ticks_ += n; }
  void SetNow(const LocalDateTime& now) { now_ = now; }

 private:
  uint64_t ticks_ = 0;
  uint64_t sub_tick_ms_ = 0;  // milliseconds slept that do not yet make a tick
  LocalDateTime now_{};
};

}  // namespace taldo::platform

#endif  // TALDO_RUNTIME_PLATFORM_CLOCK_H_
