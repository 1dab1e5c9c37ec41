// Runs application procedures on the virtual console with a script of keys
// and probes: whenever the program waits for a key and none is left, the
// next step runs (a probe looks at the screen, a key step types).  A test
// fixture derives from ProcedureScriptTest.
#ifndef TALDO_TESTS_APP_PROCEDURE_SCRIPT_H_
#define TALDO_TESTS_APP_PROCEDURE_SCRIPT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/globals.h"
#include "app/procedure_table.h"
#include "runtime/console/console.h"
#include "runtime/console/key_codes.h"
#include "runtime/console/virtual_device.h"
#include "runtime/core/call.h"
#include "runtime/core/error.h"
#include "runtime/platform/clock.h"
#include "runtime/screen/open_screen.h"
#include "tests/support/temp_folder.h"

namespace taldo::app {

// Thrown out of the key wait when the script has no step left: the
// procedure under test waited for more keys than the test gave.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("script exhausted") {}
};

// A fresh folder under $TMPDIR that is the current folder while it lives,
// so that the program makes its file set there.  At the end the former
// current folder comes back and the folder is removed (close the files
// first).
class WorkFolder {
 public:
  explicit WorkFolder(std::string_view prefix)
      : folder_(prefix), current_(folder_.path()) {}

  bool ok() const { return current_.ok(); }

 private:
  test_support::TempFolder folder_;
  test_support::CurrentFolder current_;  // leaves before the folder goes
};

class ProcedureScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClock(&clock_);
    console::SetConsole(&console_);
    console_.SetBlankDelayTicks(0);
    device_.SetIdleLimitMs(1000);
    device_.SetExhaustedHandler([this] { NextStep(); });
    core::ResetCallStackForTest();
    screen::ResetScreenEngineForTest();
    core::SetErrorCode(0);
    Globals().Reset();
  }
  void TearDown() override {
    screen::ResetScreenEngineForTest();
    core::ResetCallStackForTest();
    console::SetConsole(nullptr);
    platform::SetClock(nullptr);
  }

  void Keys(std::vector<console::KeyCode> codes) {
    steps_.push_back([this, codes] {
      for (console::KeyCode c : codes) device_.PushCode(c);
    });
  }
  void Probe(std::function<void()> probe) { steps_.push_back(probe); }

  void NextStep() {
    while (!steps_.empty() && device_.keys_pending() == 0) {
      std::function<void()> step = steps_.front();
      steps_.pop_front();
      step();
    }
    if (device_.keys_pending() == 0) throw ScriptExhausted();
  }

  // Calls `procedure` and runs the script; false when the script ran out
  // before the procedure returned, or steps were left over.
  bool Run(ProcedureIndex procedure) {
    try {
      core::Call(Procedure(procedure));
    } catch (const ScriptExhausted&) {
      return false;
    }
    return steps_.empty();
  }

  std::string Text(int row, int column, int length) const {
    return console_.screen().Text(row, column, length);
  }
  uint8_t Ch(int row, int column) const {
    return console_.screen().At(row, column).ch;
  }
  uint8_t Attr(int row, int column) const {
    return console_.screen().At(row, column).attr;
  }
  // Cells of the window on top, by their position inside it.
  std::string WindowText(int row, int column, int length) const {
    const screen::ScreenContext* s = screen::CurrentScreenContext();
    return Text(s->top + row - 1, s->left + column - 1, length);
  }
  uint8_t WindowAttr(int row, int column) const {
    const screen::ScreenContext* s = screen::CurrentScreenContext();
    return Attr(s->top + row - 1, s->left + column - 1);
  }
  int16_t UpdateRequest() const { return Globals().UPDATE_REQUEST.value(); }

  platform::FakeClock clock_;
  console::VirtualDevice device_;
  console::Console console_{&device_};
  std::deque<std::function<void()>> steps_;
};

}  // namespace taldo::app

#endif  // TALDO_TESTS_APP_PROCEDURE_SCRIPT_H_
