// The stop screen and the keyboard-break poll on the virtual console.
#include "runtime/core/stop_screen.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/console/key_codes.h"
#include "runtime/console/keyboard_break.h"
#include "runtime/console/virtual_device.h"
#include "runtime/core/condition.h"
#include "runtime/core/error.h"
#include "runtime/core/keyboard_break_poll.h"
#include "runtime/core/runtime_screens.h"
#include "runtime/platform/clock.h"

namespace taldo::core {
namespace {

// Thrown when a test's queued keystrokes run out while the program is still waiting.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("key script exhausted") {}
};
// The program-end hook throws this in place of ending the process, so a test can catch the exit
// status.
struct ProgramEnded {
  int exit_status;
};

class StopScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClock(&clock_);  // beeps and waits pass no real time
    // A one-millisecond idle limit makes an empty device report exhaustion at once. The handler
    // then types the next queued batch, so keys arrive only once the program is waiting for them.
    device_.SetIdleLimitMs(1);
    device_.SetExhaustedHandler([this] { TypeNext(); });
    console::SetConsole(&console_);
    console_.SetPreReadHook([this](int why) -> console::KeyCode {
      // Reads made to flush typed-ahead keys are not recorded, so each snapshot marks a real wait
      // for a key.
      if (why == console::kPreReadForFlush) return 0;  // not a key read
      screens_at_reads_.push_back(Snapshot());
      return 0;
    });
    // The poll is installed so key waits answer a pending break. TearDown removes it before
    // detaching the console.
    InstallKeyboardBreakPoll(console_);
    SetProgramEndHookForTest([](int status) { throw ProgramEnded{status}; });
    SetRuntimeScreenOptions({});
    console::ClearKeyboardBreak();
    SetErrorCode(0);
  }
  void TearDown() override {
    platform::SetClock(nullptr);
    RemoveKeyboardBreakPoll(console_);
    console::SetConsole(nullptr);
    SetProgramEndHookForTest(nullptr);
    SetRuntimeScreenOptions({});
    console::ClearKeyboardBreak();
  }

  std::vector<std::string> Snapshot() const {
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row) {
      rows.push_back(console_.screen().Text(row, 1, 80));
    }
    return rows;
  }
  // The message row as the window showed it at the first key read.
  std::string MessageShown() const {
    if (screens_at_reads_.empty()) return "<no key read>";
    // Columns 18 to 63 of kStopMessageRow hold the 46-place message field.
    return screens_at_reads_[0][kStopMessageRow - 1].substr(17, 46);
  }
  static std::string Centred(std::string_view text) {
    // An odd leftover blank goes on the right. For "Ctrl-Break", 10 characters, there are 18
    // blanks on each side; for "'DISK FULL'", 11 characters, there are 17 on the left and 18 on
    // the right.
    const size_t left = (46 - text.size()) / 2;
    return std::string(left, ' ') + std::string(text) +
           std::string(46 - left - text.size(), ' ');
  }

  // Keys the user types once the program waits for them (after the window
  // has dropped what was typed before it appeared), one batch per wait.
  void Typed(console::KeyCode code) {
    typed_.push_back([this, code] { device_.PushCode(code); });
  }
  void TypedText(std::string text) {
    typed_.push_back([this, text] { device_.PushText(text); });
  }
  // Each exhausted wait types one batch. An empty queue throws, so an unexpected extra wait fails
  // the test.
  void TypeNext() {
    if (typed_.empty()) throw ScriptExhausted();
    const std::function<void()> type = typed_.front();
    typed_.pop_front();
    type();
  }

  std::deque<std::function<void()>> typed_;
  platform::FakeClock clock_;
  console::VirtualDevice device_;
  console::Console console_{&device_};
  std::vector<std::vector<std::string>> screens_at_reads_;
};

TEST_F(StopScreenTest, WindowShowsTitleMessageAndPromptAndIsRemovedAfter) {
  console_.ClearWindow(0x07, 80, 25, 1, 1);
  const std::vector<std::string> before = Snapshot();
  console_.SetCursor(5, 7);
  Typed(console::kKeyEnter);
  // The window is drawn over a cleared screen with the cursor at row 5, column 7. Enter answers
  // it, and the screen and cursor must afterwards be as they were.
  EXPECT_EQ(AskStop("Ctrl-Break"), StopAnswer::kContinue);

  ASSERT_FALSE(screens_at_reads_.empty());
  const std::vector<std::string>& shown = screens_at_reads_[0];
  const std::string top =
      std::string("\xC9") + std::string(48, '\xCD') + "\xBB";
  const std::string bottom =
      std::string("\xC8") + std::string(48, '\xCD') + "\xBC";
  // Indices are zero-based. The frame spans screen rows 10 to 16 and columns 16 to 65, with the
  // title on row 11 and the prompt on row 15.
  EXPECT_EQ(shown[9].substr(15, 50), top);
  EXPECT_EQ(shown[15].substr(15, 50), bottom);
  EXPECT_EQ(shown[11].substr(15, 1), "\xBA");
  EXPECT_EQ(shown[11].substr(64, 1), "\xBA");
  EXPECT_EQ(shown[10].substr(21, 38), "Program Stop  Version 2.1 Release 218A");
  EXPECT_EQ(shown[12].substr(35, 10), "Ctrl-Break");
  EXPECT_EQ(MessageShown(), Centred("Ctrl-Break"));
  EXPECT_EQ(shown[14].substr(18, 44),
            "Press Esc to quit program, Enter to continue");
  EXPECT_EQ(console_.screen().At(10, 16).attr, 0x07);  // put back
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(console_.cursor_row(), 5);
  EXPECT_EQ(console_.cursor_column(), 7);
}

TEST_F(StopScreenTest, KeysQuitOrContinueAndOthersBeep) {
  const struct {
    console::KeyCode key;
    StopAnswer answer;
  } cases[] = {
      {console::kKeyEsc, StopAnswer::kQuit},
      {console::kKeyCtrlEsc, StopAnswer::kQuit},
      {console::kKeyCtrlQ, StopAnswer::kQuit},
      {console::kKeyEnter, StopAnswer::kContinue},
      {console::kKeyCtrlEnter, StopAnswer::kContinue},
  };
  for (const auto& c : cases) {
    // Keys that do neither beep and the wait goes on.
    Typed('q');
    // Shift-Esc is not one of the quit keys. It beeps along with 'q' and F1, so each case expects
    // three bells before the answering key.
    Typed(console::kKeyShiftEsc);
    Typed(console::kKeyF1);
    Typed(c.key);
    const int bells = device_.bells();
    EXPECT_EQ(AskStop("x"), c.answer) << "key 0x" << std::hex << c.key;
    EXPECT_EQ(device_.bells() - bells, 3) << "key 0x" << std::hex << c.key;
    EXPECT_EQ(device_.keys_pending(), 0u);
  }
}

TEST_F(StopScreenTest, KeysTypedBeforeTheWindowAppearedAreDropped) {
  // An Esc typed ahead for the program must not quit unseen.
  device_.PushCode(console::kKeyEsc);
  device_.PushCode('x');
  Typed(console::kKeyEnter);
  EXPECT_EQ(AskStop("typed ahead"), StopAnswer::kContinue);
  EXPECT_EQ(device_.bells(), 0);
  EXPECT_EQ(MessageShown(), Centred("typed ahead"));
}

TEST_F(StopScreenTest, MessageIsCutToFortySixThenTrimmed) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {std::string(60, 'M'), std::string(46, 'M')},
      {"  padded  ", "padded"},
      {std::string(40, ' ') + "LATE WORDS", "LATE W"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // The text is cut to 46 places before trimming. Forty blanks and then "LATE WORDS" therefore
    // keep only "LATE W".
    EXPECT_EQ(StopMessageText(c.in), c.out) << '"' << c.in << '"';
  }
}

TEST_F(StopScreenTest, QuitEndsTheProgramWithStatusZero) {
  Typed(console::kKeyEsc);
  try {
    // Esc ends the program through the hook with status 0. The showing flag is cleared even though
    // the exit comes out as an exception.
    StopScreen("done");
    FAIL() << "the program did not end";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.exit_status, 0);
  }
  EXPECT_FALSE(StopScreenShowing());
}

TEST_F(StopScreenTest, SwitchCSuppressesTheStopScreen) {
  RuntimeScreenOptions options;
  options.stop_screen = false;
  SetRuntimeScreenOptions(options);
  // With stop_screen off, neither StopScreen nor Stop waits for a key, which would throw here.
  StopScreen("not shown");  // no key scripted: a wait would throw
  Stop("not shown either");
  EXPECT_TRUE(screens_at_reads_.empty());
}

TEST_F(StopScreenTest, StopStatementQuotesItsReasonOrSaysNoneWasGiven) {
  Typed(console::kKeyEnter);
  // A given reason is shown in single quotes. Stop with no argument shows NO REASON GIVEN.
  Stop("DISK FULL");
  EXPECT_EQ(MessageShown(), Centred("'DISK FULL'"));
  screens_at_reads_.clear();
  Typed(console::kKeyEnter);
  Stop();
  EXPECT_EQ(MessageShown(), Centred("NO REASON GIVEN"));
}

TEST_F(StopScreenTest, PendingBreakShowsCtrlBreakAndEnterCarriesOn) {
  console::SetKeyboardBreak();
  Typed(console::kKeyEnter);
  PushTrue();
  // The branch polls for the pending break and shows the stop screen. After Enter, it still yields
  // the pushed true, and the break is cleared.
  EXPECT_TRUE(If());  // the branch polls, answers the break, then goes on
  EXPECT_EQ(MessageShown(), Centred("Ctrl-Break"));
  EXPECT_FALSE(console::KeyboardBreakPending());
  EXPECT_FALSE(StopScreenShowing());
}

TEST_F(StopScreenTest, BreakDuringAKeyWaitShowsTheStopScreen) {
  // The break arrives while the program waits for a key; the next idle turn
  // of the wait answers it and the wait goes on for the key after.
  int turns = 0;
  // On the first idle turn the break arrives mid-wait. The second turn types Enter for the stop
  // screen and 'a' for the program. Any further turn fails.
  device_.SetExhaustedHandler([&] {
    ++turns;
    if (turns == 1) {
      console::SetKeyboardBreak();
    } else if (turns == 2) {
      device_.PushCode(console::kKeyEnter);  // for the stop screen
      device_.PushCode('a');                 // for the program
    } else {
      throw ScriptExhausted();
    }
  });
  EXPECT_EQ(console_.ReadKey(), 'a');
  // Reads: the program's first turns, then the stop screen's.
  ASSERT_GE(screens_at_reads_.size(), 3u);
  // The message row is blank at the last read, so the window was removed before the program's own
  // key was read.
  EXPECT_EQ(screens_at_reads_.back()[kStopMessageRow - 1].substr(17, 46),
            std::string(46, ' '));  // removed before the program's key
  bool shown = false;
  for (const auto& screen : screens_at_reads_) {
    shown |=
        screen[kStopMessageRow - 1].substr(17, 46) == Centred("Ctrl-Break");
  }
  EXPECT_TRUE(shown);
}

TEST_F(StopScreenTest, BreakWhileTheStopScreenIsUpEndsWithCode70Status0) {
  // Every idle turn raises another break, so a break arrives while the stop screen is up. That
  // ends the program with error code 70 and exit status 0.
  device_.SetExhaustedHandler([] { console::SetKeyboardBreak(); });
  console::SetKeyboardBreak();
  try {
    PollKeyboardBreak();
    FAIL() << "the program did not end";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.exit_status, 0);
  }
  EXPECT_EQ(ErrorCode(), 70);
  EXPECT_FALSE(StopScreenShowing());
}

TEST_F(StopScreenTest, BreakIsClearedWithoutAScreenUnderSwitchC) {
  RuntimeScreenOptions options;
  options.stop_screen = false;
  SetRuntimeScreenOptions(options);
  console::SetKeyboardBreak();
  // Under switch C the pending break is simply cleared, with no window and no key read.
  PollKeyboardBreak();
  EXPECT_FALSE(console::KeyboardBreakPending());
  EXPECT_TRUE(screens_at_reads_.empty());
}

TEST_F(StopScreenTest, PausedPollLeavesTheBreakPending) {
  console::SetKeyboardBreak();
  {
    // While the pause object is in scope, polling leaves the break alone. It is still pending
    // after the scope ends.
    BreakPollPause pause;
    PollKeyboardBreak();
    EXPECT_TRUE(screens_at_reads_.empty());
  }
  EXPECT_TRUE(console::KeyboardBreakPending());
}

}  // namespace
}  // namespace taldo::core
