/*
 * Keeps the process-wide clock pointer, falling back to a static SystemClock when none is
 * installed. It also implements the time sources of the real and fake clocks.
 */
#include "runtime/platform/clock.h"

#include <time.h>

#include <ctime>

namespace taldo::platform {
namespace {

SystemClock g_system_clock;
Clock* g_clock = nullptr;

}  // namespace

Clock& CurrentClock() { return g_clock ? *g_clock : g_system_clock; }

void SetClock(Clock* clock) { g_clock = clock; }

uint64_t SystemClock::Ticks() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const long double seconds =
      static_cast<long double>(ts.tv_sec) + ts.tv_nsec / 1e9L;
  // Monotonic seconds times kTicksPerSecond, truncated: 10 s gives 182.
  return static_cast<uint64_t>(seconds * kTicksPerSecond);
}

LocalDateTime SystemClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  LocalDateTime now;
  now.year = local.tm_year + 1900;
  now.month = local.tm_mon + 1;
  now.day = local.tm_mday;
  now.hour = local.tm_hour;
  now.minute = local.tm_min;
  // tm_sec can be 60 for a leap second; it is clamped to keep the 0..59 range.
  now.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  now.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
  return now;
}

void SystemClock::SleepMs(int ms) {
  if (ms <= 0) return;
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  // nanosleep writes the time still left into ts when interrupted, so each retry sleeps only the
  // remainder.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

void FakeClock::SleepMs(int ms) {
  if (ms <= 0) return;
  // 1000 ms make kTicksPerSecond ticks; keep the remainder so that many short
  // sleeps add up like one long one.
  sub_tick_ms_ += static_cast<uint64_t>(ms) * 182065;
  const uint64_t per_tick = 10000000;  // ms * 182065 / 1e7 = ticks
  // E.g. 100 ms adds 18206500: one tick is taken and 8206500 carried.
  ticks_ += sub_tick_ms_ / per_tick;
  sub_tick_ms_ %= per_tick;
}

}  // namespace taldo::platform
