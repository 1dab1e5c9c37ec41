// The notice of a long wait: when it appears, what it says, how nested waits
// share it, and the bottom row and the keys on the virtual console.
#include "runtime/core/wait_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/console/virtual_device.h"
#include "runtime/core/bottom_line.h"
#include "runtime/platform/clock.h"

namespace taldo::core {
namespace {

// Records what the waits ask for.
class RecordingHandler final : public WaitNoticeHandler {
 public:
  void Show(std::string_view text) override {
    events.push_back("show " + std::string(text));
  }
  void End() override { events.push_back("end"); }
  std::vector<std::string> events;
};

class WaitNoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClock(&clock_);
    SetWaitNoticeHandler(&handler_);
  }
  void TearDown() override {
    SetWaitNoticeHandler(nullptr);
    platform::SetClock(nullptr);
  }

  platform::FakeClock clock_;
  RecordingHandler handler_;
};

TEST_F(WaitNoticeTest, TextNamesTheWaitTheFileAndCtrlC) {
  const struct {
    WaitReason reason;
    std::string name;
    std::string text;
  } kCases[] = {
      {WaitReason::kHeldRecord, "CASES.DAT",
       "Waiting: CASES.DAT record held by another station. Ctrl-C stops the "
       "program"},
      {WaitReason::kHeaderLock, "CASES.DAT",
       "Waiting: CASES.DAT in use by another station. Ctrl-C stops the "
       "program"},
      {WaitReason::kBusyFile, "CASES.DAT",
       "Waiting: CASES.DAT marked busy. Ctrl-C stops the program"},
      // A long name is cut so that the reason and Ctrl-C still fit.
      {WaitReason::kHeldRecord, std::string(60, 'N'),
       "Waiting: " + std::string(14, 'N') +
           " record held by another station. Ctrl-C stops the program"},
  };
  for (const auto& c : kCases) {
    const std::string text = WaitNoticeText(c.reason, c.name);
    EXPECT_EQ(text, c.text);
    EXPECT_LE(text.size(), 80u) << text;
  }
}

TEST_F(WaitNoticeTest, ShowsAfterAboutASecondAndEndsWithTheWait) {
  {
    WaitNotice wait(WaitReason::kHeldRecord, "CASES.DAT");
    wait.Turn();
    clock_.AdvanceTicks(kWaitNoticeDelayTicks - 1);
    wait.Turn();
    EXPECT_TRUE(handler_.events.empty());
    clock_.AdvanceTicks(1);
    wait.Turn();
    wait.Turn();  // shown once
  }
  EXPECT_EQ(handler_.events,
            (std::vector<std::string>{
                "show " + WaitNoticeText(WaitReason::kHeldRecord, "CASES.DAT"),
                "end"}));
  // A short wait shows nothing and ends nothing.
  handler_.events.clear();
  {
    WaitNotice wait(WaitReason::kHeaderLock, "CASES.DAT");
    wait.Turn();
  }
  EXPECT_TRUE(handler_.events.empty());
}

TEST_F(WaitNoticeTest, InnerWaitReplacesTheOuterNoticeWhileItLasts) {
  const std::string held =
      "show " + WaitNoticeText(WaitReason::kHeldRecord, "CASES.DAT");
  const std::string lock =
      "show " + WaitNoticeText(WaitReason::kHeaderLock, "CASES.DAT");
  {
    WaitNotice outer(WaitReason::kHeldRecord, "CASES.DAT");
    clock_.AdvanceTicks(kWaitNoticeDelayTicks);
    outer.Turn();
    {
      WaitNotice inner(WaitReason::kHeaderLock, "CASES.DAT");
      clock_.AdvanceTicks(kWaitNoticeDelayTicks);
      inner.Turn();
    }
    outer.Turn();
  }
  EXPECT_EQ(handler_.events,
            (std::vector<std::string>{held, lock, held, "end"}));
}

// The bottom-row handler: row 25 shows the notice while the wait lasts and
// is given back afterwards, and the keys typed during the wait are dropped.
TEST(BottomLineWaitNoticeTest, RowIsGivenBackAndKeysTypedMeanwhileDropped) {
  platform::FakeClock clock;
  platform::SetClock(&clock);
  console::VirtualDevice device;
  console::Console console(&device);
  console::SetConsole(&console);
  SetWaitNoticeHandler(&BottomLineWaitNotice());
  const std::string help = "F1 Help  Esc Leave";
  console.WriteRun(
      0x0001 | 0x0100, 0x1E, 80, 1, 25,
      {reinterpret_cast<const uint8_t*>(help.c_str()), help.size() + 1});
  const std::string before = console.screen().Text(25, 1, 80);
  {
    WaitNotice wait(WaitReason::kHeldRecord, "CASES.DAT");
    clock.AdvanceTicks(kWaitNoticeDelayTicks);
    wait.Turn();
    const std::string row = console.screen().Text(25, 1, 80);
    EXPECT_NE(row.find(WaitNoticeText(WaitReason::kHeldRecord, "CASES.DAT")),
              std::string::npos)
        << row;
    EXPECT_EQ(console.screen().ReadAttribute(25, 1), kBottomLineAttribute);
    device.PushText("xyz");  // typed at the frozen screen
  }
  EXPECT_EQ(console.screen().Text(25, 1, 80), before);
  EXPECT_EQ(console.screen().ReadAttribute(25, 1), 0x1E);
  EXPECT_EQ(device.keys_pending(), 0u);
  // A wait too short for the notice leaves the keys alone.
  device.PushText("ab");
  {
    WaitNotice wait(WaitReason::kHeldRecord, "CASES.DAT");
    wait.Turn();
  }
  EXPECT_EQ(device.keys_pending(), 2u);
  SetWaitNoticeHandler(nullptr);
  console::SetConsole(nullptr);
  platform::SetClock(nullptr);
}

}  // namespace
}  // namespace taldo::core
