// The "Program Halt" window on the virtual console: where the report goes,
// how the text area scrolls, the pause after eight lines and the showing at
// exit.
#include "runtime/core/program_halt.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/console/key_codes.h"
#include "runtime/console/virtual_device.h"
#include "runtime/core/fatal.h"
#include "runtime/core/runtime_screens.h"
#include "runtime/platform/clock.h"

namespace taldo::core {
namespace {

struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("key script exhausted") {}
};

class ProgramHaltTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClock(&clock_);  // beeps and waits pass no real time
    device_.SetIdleLimitMs(1);
    device_.SetExhaustedHandler([] { throw ScriptExhausted(); });
    console::SetConsole(&console_);
    // Remember what row 18 and the text area looked like at every key read.
    console_.SetPreReadHook([this](int) -> console::KeyCode {
      prompts_at_reads_.push_back(Row(kErrorWindowPromptRow, 11, 61));
      bottom_lines_at_reads_.push_back(Row(kErrorWindowTextBottom, 12, 59));
      return 0;
    });
    ResetErrorWindowForTest();
    SetRuntimeScreenOptions({});
    SetKeyboardAvailable(true);
  }
  void TearDown() override {
    platform::SetClock(nullptr);
    console::SetConsole(nullptr);
    ResetErrorWindowForTest();
    SetRuntimeScreenOptions({});
  }

  std::string Row(int row, int column, int length) const {
    return console_.screen().Text(row, column, length);
  }
  // The text area row without its trailing blanks.
  std::string Line(int row) const {
    std::string text = Row(row, kErrorWindowTextLeft, kErrorWindowTextWidth);
    return text.erase(text.find_last_not_of(' ') + 1);
  }
  static std::string Numbered(int from, int to) {
    std::string report;
    for (int i = from; i <= to; ++i)
      report += "LINE " + std::to_string(i) + "\r\n";
    return report;
  }

  platform::FakeClock clock_;
  console::VirtualDevice device_;
  console::Console console_{&device_};
  std::vector<std::string> prompts_at_reads_;
  std::vector<std::string> bottom_lines_at_reads_;
};

const std::string kPrompt =
    std::string(18, ' ') + "Press any key to continue" + std::string(18, ' ');

TEST_F(ProgramHaltTest, ReportStandsInTheBoxedWindowBottomAligned) {
  platform::LocalDateTime now;
  now.year = 2026;
  now.month = 3;
  now.day = 7;
  now.hour = 14;
  now.minute = 5;
  ShowFatalReport(FormatFatalReport(35, "ERROR FROM GET", 35, 35, now));

  const auto& cell = [this](int r, int c) {
    return console_.screen().At(r, c);
  };
  EXPECT_EQ(cell(8, 10).ch, 0xC9);
  EXPECT_EQ(cell(8, 72).ch, 0xBB);
  EXPECT_EQ(cell(19, 10).ch, 0xC8);
  EXPECT_EQ(cell(19, 72).ch, 0xBC);
  EXPECT_EQ(cell(12, 10).ch, 0xBA);
  EXPECT_EQ(cell(12, 72).ch, 0xBA);
  EXPECT_EQ(cell(8, 9).ch, ' ');
  EXPECT_EQ(cell(20, 10).ch, ' ');
  EXPECT_EQ(cell(8, 10).attr, kErrorWindowAttribute);
  EXPECT_EQ(Row(9, 35, 12), "Program Halt");
  EXPECT_EQ(cell(9, 34).ch, ' ');

  for (int row = 10; row <= 13; ++row) EXPECT_EQ(Line(row), "") << row;
  EXPECT_EQ(Line(14), "KORVANE Version 2.1 Release 218A  3/07/26  2:05 PM");
  EXPECT_EQ(Line(15), "ERROR FROM GET");
  EXPECT_EQ(Line(16), "ERROR CODE:35 RECORD NOT FOUND");
  EXPECT_EQ(Line(17), "DOS ERROR :0");
  EXPECT_EQ(cell(17, 12).attr, kErrorWindowAttribute);
  // Four lines: no pause, nothing acknowledged, the screen shown.
  EXPECT_TRUE(prompts_at_reads_.empty());
  EXPECT_TRUE(ErrorWindowUnacknowledged());
  EXPECT_EQ(device_.shown_cells()[(17 - 1) * 80 + 11].ch, 'D');
}

TEST_F(ProgramHaltTest, TextAreaScrollsAndPausesAfterEightLinesWithS) {
  device_.PushCode(console::kKeyEnter);
  ShowFatalReport(Numbered(1, 10));

  // One wait, after the eighth line, with the prompt centred on row 18.
  ASSERT_EQ(prompts_at_reads_.size(), 1u);
  EXPECT_EQ(prompts_at_reads_[0], kPrompt);
  EXPECT_EQ(bottom_lines_at_reads_[0].substr(0, 6), "LINE 8");
  EXPECT_EQ(device_.keys_pending(), 0u);
  // The prompt is gone and the area scrolled on to the last eight lines.
  EXPECT_EQ(Row(18, 11, 61), std::string(61, ' '));
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(Line(10 + i), "LINE " + std::to_string(3 + i))
        << "row " << 10 + i;
  }
  EXPECT_EQ(ErrorWindowText().size(), 8u);
  // Lines 9 and 10 came after the acknowledgement.
  EXPECT_TRUE(ErrorWindowUnacknowledged());
}

TEST_F(ProgramHaltTest, WithoutSThePromptIsShownButNoKeyIsAwaited) {
  RuntimeScreenOptions options;
  options.pause_fatal_text = false;
  SetRuntimeScreenOptions(options);
  ShowFatalReport(Numbered(1, 9));  // no key scripted: a wait would throw
  EXPECT_TRUE(prompts_at_reads_.empty());
  EXPECT_EQ(Line(17), "LINE 9");
  EXPECT_EQ(Row(18, 11, 61), std::string(61, ' '));
  EXPECT_TRUE(ErrorWindowUnacknowledged());
}

TEST_F(ProgramHaltTest, KeyAtThePauseAfterTheLastLineAcknowledgesTheText) {
  device_.PushCode('x');
  ShowFatalReport(Numbered(1, 8));
  EXPECT_EQ(prompts_at_reads_.size(), 1u);
  EXPECT_FALSE(ErrorWindowUnacknowledged());
  ShowErrorWindowAtExit();  // nothing to show: no second wait
  EXPECT_EQ(prompts_at_reads_.size(), 1u);
}

TEST_F(ProgramHaltTest, WindowKeepsItsTextBetweenUses) {
  ShowFatalReport("FIRST A\r\nFIRST B\r\n");
  console_.ClearWindow(0x07, 80, 25, 1, 1);
  ShowFatalReport("SECOND\r\n");
  EXPECT_EQ(Line(15), "FIRST A");
  EXPECT_EQ(Line(16), "FIRST B");
  EXPECT_EQ(Line(17), "SECOND");
  // The pause counts lines across uses: five more make eight.
  device_.PushCode(console::kKeyEnter);
  ShowFatalReport(Numbered(1, 5));
  EXPECT_EQ(prompts_at_reads_.size(), 1u);
}

TEST_F(ProgramHaltTest, UnacknowledgedTextIsShownAgainAtExitAndAwaitsAKey) {
  ShowFatalReport("ERROR CODE:8 INSUFFICIENT MEMORY\r\n");
  console_.ClearWindow(0x07, 80, 25, 1, 1);
  device_.PushCode('q');
  ShowErrorWindowAtExit();
  ASSERT_EQ(prompts_at_reads_.size(), 1u);
  EXPECT_EQ(prompts_at_reads_[0], kPrompt);
  EXPECT_EQ(bottom_lines_at_reads_[0].substr(0, 32),
            "ERROR CODE:8 INSUFFICIENT MEMORY");
  EXPECT_EQ(Row(9, 35, 12), "Program Halt");
  EXPECT_EQ(device_.keys_pending(), 0u);
  EXPECT_FALSE(ErrorWindowUnacknowledged());
  ShowErrorWindowAtExit();  // shown once only
  EXPECT_EQ(prompts_at_reads_.size(), 1u);
}

TEST_F(ProgramHaltTest, WithoutAKeyboardNothingWaits) {
  SetKeyboardAvailable(false);
  ShowFatalReport(Numbered(1, 8));
  ShowErrorWindowAtExit();
  EXPECT_TRUE(prompts_at_reads_.empty());
  EXPECT_EQ(Line(17), "LINE 8");
  EXPECT_EQ(device_.shown_cells()[(17 - 1) * 80 + 11].ch, 'L');
}

}  // namespace
}  // namespace taldo::core
