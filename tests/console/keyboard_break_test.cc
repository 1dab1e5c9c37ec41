/*
 * Tests the keyboard break flag, which is process-wide state. SetKeyboardBreak sets it, and so
 * does SIGINT once terminal signals are installed. KeyboardBreakPending reads it without clearing
 * it, and TakeKeyboardBreak reads and clears it. The last test checks that the console operations
 * reach the Console made current by SetConsole. Each test restores the clock, pump and console it
 * changed.
 */
#include "runtime/console/keyboard_break.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "runtime/console/console_ops.h"
#include "runtime/console/key_translation.h"
#include "runtime/console/virtual_device.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/signals.h"

namespace taldo::console {
namespace {

TEST(KeyboardBreakTest, FlagStaysUntilTaken) {
  ClearKeyboardBreak();
  EXPECT_FALSE(KeyboardBreakPending());
  SetKeyboardBreak();
  EXPECT_TRUE(KeyboardBreakPending());
  EXPECT_TRUE(KeyboardBreakPending());
  EXPECT_TRUE(TakeKeyboardBreak());
  EXPECT_FALSE(TakeKeyboardBreak());
}

TEST(KeyboardBreakTest, SigintFromOutsideIsABreak) {
  platform::InstallTerminalSignals("", 0);
  ClearKeyboardBreak();
  raise(SIGINT);
  EXPECT_TRUE(TakeKeyboardBreak());
  platform::RemoveTerminalSignals();
}

// The pump runs only on the first check within a tick, so the second Pending call does not call
// it. The break it sets on its second call appears only after the clock advances.
TEST(KeyboardBreakTest, PumpReadsInputAtMostOncePerTick) {
  platform::FakeClock clock;
  platform::SetClock(&clock);
  int pumps = 0;
  SetKeyboardBreakPump([&] {
    if (++pumps == 2) SetKeyboardBreak();
  });
  EXPECT_FALSE(KeyboardBreakPending());
  EXPECT_FALSE(KeyboardBreakPending());
  EXPECT_EQ(pumps, 1);
  clock.AdvanceTicks(1);
  EXPECT_TRUE(TakeKeyboardBreak());
  EXPECT_EQ(pumps, 2);
  SetKeyboardBreakPump(nullptr);
  platform::SetClock(nullptr);
}

// clear_window with all-zero sizes covers the whole screen. The run at column 79 is cut to two
// cells, leaving columns 1 to 78 blank. key_waiting must not consume the key, since read_key then
// returns the same one.
TEST(ConsoleOpsTest, OperationsReachTheCurrentConsole) {
  VirtualDevice device;
  Console console(&device);
  SetConsole(&console);
  clear_window(0x1F, 0, 0, 0, 0);
  write_run(kRunSetAttribute, 0x1E, 0, 79, 1, "Hello");
  EXPECT_EQ(read_attribute(1, 80), 0x1E);
  EXPECT_EQ(read_attribute(2, 1), 0x1F);
  EXPECT_EQ(area_is_blank(1, 1, 78), 0);
  EXPECT_EQ(area_is_blank(1, 79, 2), 1);
  device.PushKey(0x011B, kShiftCtrl);
  EXPECT_EQ(key_waiting(), kKeyCtrlEsc);
  EXPECT_EQ(read_key(), kKeyCtrlEsc);
  EXPECT_EQ(console.last_key(), kKeyCtrlEsc);
  SetConsole(nullptr);
}

}  // namespace
}  // namespace taldo::console
