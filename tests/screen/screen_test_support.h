// Shared fixture of the screen engine tests: a virtual console, a fake
// clock and a fresh screen engine and call stack for every test.
#ifndef TALDO_TESTS_SCREEN_SCREEN_TEST_SUPPORT_H_
#define TALDO_TESTS_SCREEN_SCREEN_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <string>

#include "runtime/console/console.h"
#include "runtime/console/virtual_device.h"
#include "runtime/core/call.h"
#include "runtime/core/error.h"
#include "runtime/platform/clock.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/open_screen.h"

namespace taldo::screen {

// Every screen test derives from this fixture. SetUp installs the fake clock and the virtual
// console, makes an empty key queue throw, and resets the call stack, screen engine and error
// code. TearDown undoes this in reverse order and removes both globals, so no test sees another
// test's state.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClock(&clock_);
    console::SetConsole(&console_);
    // Running out of keys throws, so a test that queues too few keys fails instead of waiting.
    // Tests replace this handler when they need to act while the handler is waiting.
    device_.SetExhaustedHandler([] { throw std::runtime_error("no keys"); });
    core::ResetCallStackForTest();
    ResetScreenEngineForTest();
    core::SetErrorCode(0);
  }
  void TearDown() override {
    ResetScreenEngineForTest();
    core::ResetCallStackForTest();
    console::SetConsole(nullptr);
    platform::SetClock(nullptr);
  }

  const console::ScreenBuffer& screen() const { return console_.screen(); }
  std::string Text(int row, int column, int length) const {
    return screen().Text(row, column, length);
  }
  uint8_t Ch(int row, int column) const { return screen().At(row, column).ch; }
  uint8_t Attr(int row, int column) const {
    return screen().At(row, column).attr;
  }
  // Copies every cell, so a later comparison sees the screen as it was at this moment.
  std::vector<console::Cell> Snapshot() const {
    auto cells = screen().cells();
    return std::vector<console::Cell>(cells.begin(), cells.end());
  }
  void Keys(std::initializer_list<console::KeyCode> codes) {
    for (console::KeyCode c : codes) device_.PushCode(c);
  }
  void Type(std::string_view text) {
    for (char c : text) device_.PushCode(static_cast<uint8_t>(c));
  }

  platform::FakeClock clock_;
  console::VirtualDevice device_;
  // Members are built in declaration order, so device_ exists before console_ is constructed with
  // its address.
  console::Console console_{&device_};
};

}  // namespace taldo::screen

#endif  // TALDO_TESTS_SCREEN_SCREEN_TEST_SUPPORT_H_
