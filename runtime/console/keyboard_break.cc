/*
 * Keeps the break-pending flag as state shared by the functions below. Each query first folds a
 * taken interrupt signal into the flag, then runs the installed pump at most once per clock tick,
 * so frequent polling reads terminal input sparingly.
 */
#include "runtime/console/keyboard_break.h"

#include <cstdint>
#include <utility>

#include "runtime/platform/clock.h"
#include "runtime/platform/signals.h"

namespace taldo::console {
namespace {

bool g_pending = false;
std::function<void()> g_pump;
uint64_t g_last_pump_tick = ~uint64_t{0};

void Poll() {
  if (platform::TakeInterruptSignal()) g_pending = true;
  if (!g_pump) return;
  const uint64_t now = platform::CurrentClock().Ticks();
  if (now == g_last_pump_tick) return;
  g_last_pump_tick = now;
  g_pump();
}

}  // namespace

void SetKeyboardBreak() { g_pending = true; }

bool KeyboardBreakPending() {
  Poll();
  return g_pending;
}

bool TakeKeyboardBreak() {
  Poll();
  const bool was = g_pending;
  g_pending = false;
  return was;
}

void ClearKeyboardBreak() {
  platform::TakeInterruptSignal();
  g_pending = false;
}

void SetKeyboardBreakPump(std::function<void()> pump) {
  g_pump = std::move(pump);
  // Resetting the last tick lets a newly installed pump run on the next poll.
  g_last_pump_tick = ~uint64_t{0};
}

}  // namespace taldo::console
