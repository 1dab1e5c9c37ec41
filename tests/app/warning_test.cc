// WARNING, the printer notice, on the virtual console.
#include "app/warning.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/globals.h"
#include "app/menus.h"
#include "app/procedure_table.h"
#include "runtime/console/console.h"
#include "runtime/console/key_codes.h"
#include "runtime/console/virtual_device.h"
#include "runtime/core/call.h"
#include "runtime/core/error.h"
#include "runtime/platform/clock.h"
#include "runtime/screen/open_screen.h"

namespace taldo::app {
namespace {

using console::KeyCode;

struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("script exhausted") {}
};

class WarningTest : public ::testing::Test {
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
    Globals().UPDATE_REQUEST.Set(kRequestChange);
  }
  void TearDown() override {
    screen::ResetScreenEngineForTest();
    core::ResetCallStackForTest();
    console::SetConsole(nullptr);
    platform::SetClock(nullptr);
  }

  void Keys(std::vector<KeyCode> codes) {
    steps_.push_back([this, codes] {
      for (KeyCode c : codes) device_.PushCode(c);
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
  // True when WARNING returned with the whole script used.
  bool Run() {
    try {
      core::Call(Procedure(ProcedureIndex::WARNING));
    } catch (const ScriptExhausted&) {
      return false;
    }
    return steps_.empty();
  }

  std::string Text(int row, int column, int length) const {
    return console_.screen().Text(row, column, length);
  }
  uint8_t Attr(int row, int column) const {
    return console_.screen().At(row, column).attr;
  }
  // A cell of the window, by its position inside it.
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

constexpr std::string_view kPrompt = "Press ENTER to continue...";

TEST_F(WarningTest, ShowsTheNoticeAndItsBlinkingPrompt) {
  Probe([this] {
    const screen::ScreenContext* s = screen::CurrentScreenContext();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->height, 14);
    EXPECT_EQ(s->width, 50);
    EXPECT_EQ(WindowText(3, 19, 15), "Action Schedule");
    EXPECT_EQ(WindowText(6, 7, 39), "You are about to print a report. Before");
    EXPECT_EQ(WindowText(7, 5, 43),
              "continuing, be sure your printer is on, and");
    EXPECT_EQ(WindowText(8, 15, 22), "there is paper loaded.");
    EXPECT_EQ(WindowAttr(3, 19), kWindowColour);
    EXPECT_EQ(WindowAttr(1, 1), kFrameColour);
    EXPECT_EQ(WindowText(11, 13, static_cast<int>(kPrompt.size())), kPrompt);
    for (int i = 0; i < static_cast<int>(kPrompt.size()); ++i) {
      EXPECT_EQ(WindowAttr(11, 13 + i), 0x9E) << i;
    }
  });
  Keys({console::kKeyEnter});
  EXPECT_TRUE(Run());
  EXPECT_EQ(UpdateRequest(), kRequestNone);
  EXPECT_EQ(screen::OpenScreenCount(), 0);
}

TEST_F(WarningTest, OtherKeysBeepAndKeepThePrompt) {
  Keys({'x'});
  Probe([this] {
    EXPECT_EQ(device_.bells(), 1);
    EXPECT_EQ(WindowText(11, 13, static_cast<int>(kPrompt.size())), kPrompt);
    EXPECT_EQ(WindowAttr(11, 13), 0x9E);
  });
  Keys({console::kKeyF1, console::kKeyDown});
  Probe([this] { EXPECT_EQ(device_.bells(), 3); });
  Keys({console::kKeyEnter});
  EXPECT_TRUE(Run());
  EXPECT_EQ(UpdateRequest(), kRequestNone);
}

TEST_F(WarningTest, LeavingWithoutEnterKeepsUpdateRequest) {
  for (KeyCode key : {console::kKeyEsc, console::kKeyCtrlEsc}) {
    SCOPED_TRACE(key);
    SetUp();
    Keys({key});
    EXPECT_TRUE(Run());
    EXPECT_EQ(UpdateRequest(), kRequestChange);
    EXPECT_EQ(screen::OpenScreenCount(), 0);
    TearDown();
  }
}

TEST_F(WarningTest, CtrlEnterActsAsEnter) {
  Keys({console::kKeyCtrlEnter});
  EXPECT_TRUE(Run());
  EXPECT_EQ(UpdateRequest(), kRequestNone);
  EXPECT_EQ(device_.bells(), 0);
}

}  // namespace
}  // namespace taldo::app
