// The critical-error prompt on the virtual console: its texts by device and
// error type, the choices each device offers, the highlighted letters, the
// cursor, and its use through the device-operation retry loop.
#include "runtime/core/critical_prompt.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/console/console_ops.h"
#include "runtime/console/key_codes.h"
#include "runtime/console/keyboard_break.h"
#include "runtime/console/virtual_device.h"
#include "runtime/core/keyboard_break_poll.h"
#include "runtime/core/runtime_screens.h"
#include "runtime/platform/clock.h"

namespace taldo::core {
namespace {

// Thrown when the prompt asks for keys after the script is used up, so a prompt that waits too
// often ends the test with an error.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("key script exhausted") {}
};

// What the screen showed at one key read: all 25 rows of 80 columns, the attributes of the first
// choice row's columns 30 to 32, and the cursor.
struct Seen {
  std::vector<std::string> rows;
  std::vector<uint8_t> choice_attributes;  // row 11, columns 30..32
  int cursor_row = 0;
  int cursor_column = 0;
};

// Builds a disk error. The writing flag picks the read or write wording of the where-line.
CriticalError Disk(char drive, bool writing, int type) {
  CriticalError e;
  e.device = CriticalDevice::kDisk;
  e.drive = drive;
  e.writing = writing;
  e.type = type;
  return e;
}

// Builds a character-device error that carries the printer's device name.
CriticalError Printer(int type) {
  CriticalError e;
  e.device = CriticalDevice::kCharacter;
  e.device_name = kPrinterDeviceName;
  e.type = type;
  return e;
}

class CriticalPromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each install here is undone in TearDown, together with the critical error handler that some
    // tests set, so no test leaves a clock, console or handler behind.
    platform::SetClock(&clock_);
    device_.SetIdleLimitMs(1);
    // Whenever the device runs out of keys, the next scripted batch is typed. The prompt therefore
    // only ever sees keys that were typed once it was waiting.
    device_.SetExhaustedHandler([this] { TypeNext(); });
    console::SetConsole(&console_);
    // Takes a snapshot at each real key read. Reads made only to flush the buffer are skipped, so
    // seen_[0] is the screen at the first wait.
    console_.SetPreReadHook([this](int why) -> console::KeyCode {
      if (why == console::kPreReadForFlush) return 0;  // not a key read
      Seen seen;
      for (int row = 1; row <= 25; ++row) {
        seen.rows.push_back(console_.screen().Text(row, 1, 80));
      }
      for (int c = 30; c <= 32; ++c) {
        seen.choice_attributes.push_back(console_.ReadAttribute(11, c));
      }
      seen.cursor_row = console_.cursor_row();
      seen.cursor_column = console_.cursor_column();
      seen_.push_back(seen);
      return 0;
    });
    console::ClearKeyboardBreak();
  }
  void TearDown() override {
    RemoveKeyboardBreakPoll(console_);
    console::SetConsole(nullptr);
    platform::SetClock(nullptr);
    SetCriticalErrorHandler(nullptr);
    console::ClearKeyboardBreak();
  }

  // Text at (row, column) as the prompt showed it at the first key read.
  std::string At(int row, int column, size_t length) const {
    // Gives a marker string when no key was read, so the comparison fails plainly instead of
    // indexing an empty vector.
    if (seen_.empty()) return "<no key read>";
    return seen_[0].rows[static_cast<size_t>(row - 1)].substr(
        static_cast<size_t>(column - 1), length);
  }

  // Keys the user types once the program waits for them (after the window
  // has dropped what was typed before it appeared), one batch per wait.
  void Typed(console::KeyCode code) {
    // The keys are held in a closure and reach the device only when TypeNext runs, which is after
    // the prompt has flushed earlier input.
    typed_.push_back([this, code] { device_.PushCode(code); });
  }
  void TypedText(std::string text) {
    typed_.push_back([this, text] { device_.PushText(text); });
  }
  void TypeNext() {
    // Batches run in the order they were scripted. An empty queue means the prompt waited more
    // often than the test typed.
    if (typed_.empty()) throw ScriptExhausted();
    const std::function<void()> type = typed_.front();
    typed_.pop_front();
    type();
  }

  std::deque<std::function<void()>> typed_;
  platform::FakeClock clock_;
  console::VirtualDevice device_;
  console::Console console_{&device_};
  CriticalPrompt prompt_;
  std::vector<Seen> seen_;
};

TEST_F(CriticalPromptTest, DiskPromptOffersRetryAndAbortOnly) {
  TypedText("fi");            // not offered on a disk: ignored, no beep
  Typed(console::kKeyEnter);  // not a choice: beeps
  TypedText("a");
  EXPECT_EQ(prompt_.Decide(Disk('C', true, critical_type::kWriteProtected)),
            CriticalAction::kAbort);
  EXPECT_EQ(device_.bells(), 1);
  EXPECT_EQ(device_.keys_pending(), 0u);

  // Rows 7 and 15 bound the window from column 12 across 54 columns: an edge byte, 52 fill bytes
  // and a closing edge byte.
  EXPECT_EQ(At(7, 12, 54), "\xC9" + std::string(52, '\xCD') + "\xBB");
  EXPECT_EQ(At(15, 12, 54), "\xC8" + std::string(52, '\xCD') + "\xBC");
  EXPECT_EQ(At(9, 14, 29), "Error on disk C: during write");
  EXPECT_EQ(At(10, 14, 29), "Write to write protected disk");
  EXPECT_EQ(At(11, 14, 7), "Action:");
  EXPECT_EQ(At(11, 30, 33), "(R)etry  - After correcting error");
  EXPECT_EQ(At(12, 30, 28), "(A)bort  - End this program!");
  // The rows for the two choices a disk does not offer stay blank.
  EXPECT_EQ(At(13, 30, 35), std::string(35, ' '));
  EXPECT_EQ(At(14, 30, 35), std::string(35, ' '));
  // The cursor waits on the Action row at column 21. The label starts at column 14 and is 7
  // characters long, so it ends at 20.
  EXPECT_EQ(seen_[0].cursor_row, 11);
  EXPECT_EQ(seen_[0].cursor_column, 21);
  // Of the three columns, only the letter inside the parentheses, column 31, carries the letter
  // attribute.
  EXPECT_EQ(seen_[0].choice_attributes,
            (std::vector<uint8_t>{kPromptAttribute, kPromptLetterAttribute,
                                  kPromptAttribute}));
}

TEST_F(CriticalPromptTest, PrinterPromptOffersAllFourChoices) {
  const struct {
    const char* key;
    CriticalAction action;
  } cases[] = {
      {"r", CriticalAction::kRetry}, {"R", CriticalAction::kRetry},
      {"a", CriticalAction::kAbort}, {"i", CriticalAction::kIgnore},
      {"F", CriticalAction::kFail},
  };
  // Each pass clears the snapshots, so after the loop At reads the screen of the last prompt.
  // Letters are accepted in either case.
  for (const auto& c : cases) {
    seen_.clear();
    TypedText(c.key);
    EXPECT_EQ(prompt_.Decide(Printer(critical_type::kOutOfPaper)), c.action)
        << "key " << c.key;
  }
  // Every key was a valid choice for the printer, so no bell rang in any pass.
  EXPECT_EQ(device_.bells(), 0);
  EXPECT_EQ(At(9, 14, 17), "Error on Printer ");
  EXPECT_EQ(At(10, 14, 20), "Printer out of paper");
  EXPECT_EQ(At(13, 30, 34), "(F)ail   - Return error to program");
  EXPECT_EQ(At(14, 30, 33), "(I)gnore - Error is not important");
  // Once answered, the prompt puts back what was under its choice rows.
  EXPECT_EQ(console_.screen().At(13, 31).ch, ' ');  // put back afterwards
}

TEST_F(CriticalPromptTest, HighlightsEveryChoiceLetter) {
  TypedText("r");
  // Replaces the snapshot hook with one that checks, at the key read, every choice row from 11 to
  // 14. Column 31 must be highlighted and columns 30 and 32 must be plain.
  console_.SetPreReadHook([this](int why) -> console::KeyCode {
    if (why == console::kPreReadForFlush) return 0;  // not a key read
    for (int row = 11; row <= 14; ++row) {
      for (int column = 30; column <= 32; ++column) {
        const bool letter = column == 31;
        EXPECT_EQ(console_.ReadAttribute(row, column),
                  letter ? kPromptLetterAttribute : kPromptAttribute)
            << "row " << row << " column " << column;
      }
    }
    return 0;
  });
  prompt_.Decide(Printer(critical_type::kNotReady));
}

TEST_F(CriticalPromptTest, TextsFollowTheDeviceAndTheErrorType) {
  const struct {
    CriticalError error;
    const char* where;
    const char* what;
  } cases[] = {
      {Disk('A', false, critical_type::kNotReady),
       "Error on disk A: during read", "Device not ready"},
      {Disk('B', true, critical_type::kCrcError),
       "Error on disk B: during write", "CRC data error"},
      {Disk('C', true, critical_type::kSectorNotFound),
       "Error on disk C: during write", "Sector not found"},
      {Disk('C', true, critical_type::kSeekError),
       "Error on disk C: during write", "General failure"},
      {Printer(critical_type::kNotReady), "Error on Printer ",
       "Printer off-line"},
      {Printer(critical_type::kOutOfPaper), "Error on Printer ",
       "Printer out of paper"},
      {Printer(critical_type::kGeneralFailure), "Error on Printer ",
       "Printer off-line"},
  };
  // Disk texts name the drive and the direction, and a seek error reads as General failure. For
  // the printer, not-ready and general failure both read as off-line.
  for (const auto& c : cases) {
    EXPECT_EQ(CriticalWhereText(c.error), c.where)
        << c.where << " / " << c.what;
    EXPECT_EQ(CriticalWhatText(c.error), c.what) << c.where << " / " << c.what;
  }
  // A character device other than the printer keeps its padded name in the where-line, and its
  // general failure keeps the plain General failure text.
  CriticalError aux = Printer(critical_type::kGeneralFailure);
  aux.device_name = "AUX     ";
  EXPECT_EQ(CriticalWhereText(aux), "Error on AUX     ");
  EXPECT_EQ(CriticalWhatText(aux), "General failure");
}

TEST_F(CriticalPromptTest, AllocationTableFailureHasItsOwnLines) {
  // When the allocation table flag is set, rows 8 and 9 show their own two lines in place of the
  // usual texts.
  CriticalError e = Disk('C', true, critical_type::kGeneralFailure);
  e.allocation_table = true;
  TypedText("r");
  prompt_.Decide(e);
  EXPECT_EQ(At(8, 14, 21), "File allocation table");
  EXPECT_EQ(At(9, 14, 20), "Memory image corrupt");
}

TEST_F(CriticalPromptTest, KeysTypedBeforeThePromptAppearedAreDropped) {
  // If this "a" were read it would abort. The retry result and the lack of a bell show that it was
  // dropped before the prompt read its answer.
  device_.PushText("a");  // typed ahead for the program, not an answer
  TypedText("r");
  EXPECT_EQ(prompt_.Decide(Printer(critical_type::kNotReady)),
            CriticalAction::kRetry);
  EXPECT_EQ(device_.bells(), 0);
}

TEST_F(CriticalPromptTest, ScreenCursorAndBlankDelayArePutBack) {
  // Paints "under" with attribute 0x1E on row 10, moves the cursor and sets a blank delay. After
  // the answer, the row text, its attribute, the cursor and the delay must all be as they were.
  console_.ClearWindow(0x07, 80, 25, 1, 1);
  console::write_run(0x0001, 0x1E, 5, 20, 10, "under");
  const std::string before = console_.screen().Text(10, 1, 80);
  console_.SetCursor(3, 4);
  console_.SetBlankDelayTicks(500);
  TypedText("i");
  prompt_.Decide(Printer(critical_type::kNotReady));
  EXPECT_EQ(console_.screen().Text(10, 1, 80), before);
  EXPECT_EQ(console_.ReadAttribute(10, 20), 0x1E);
  EXPECT_EQ(console_.cursor_row(), 3);
  EXPECT_EQ(console_.cursor_column(), 4);
  EXPECT_EQ(console_.blank_delay_ticks(), 500u);
}

TEST_F(CriticalPromptTest, BreakPollIsOffWhileThePromptWaits) {
  InstallKeyboardBreakPoll(console_);
  int turns = 0;
  // At the first wait, the handler sets a keyboard break and types r. A second wait would throw.
  device_.SetExhaustedHandler([&] {
    if (++turns > 1) throw ScriptExhausted();
    console::SetKeyboardBreak();  // typed while the prompt waits
    device_.PushText("r");
  });
  EXPECT_EQ(prompt_.Decide(Printer(critical_type::kNotReady)),
            CriticalAction::kRetry);
  // The break is still pending after Decide, so the poll did not take it while the prompt was
  // waiting.
  EXPECT_TRUE(console::KeyboardBreakPending());  // answered later
}

TEST_F(CriticalPromptTest, RetryRepeatsTheOperationThroughThePrompt) {
  SetCriticalErrorHandler(&prompt_);
  int calls = 0;
  TypedText("r");
  // The first call fails and the prompt answers retry, so the operation runs twice and then
  // succeeds.
  const platform::DosError result = RunDeviceOperation(
      Printer(critical_type::kGeneralFailure), [&]() -> platform::DosError {
        if (++calls == 1) {
          return CriticalDosError(31, critical_type::kOutOfPaper);
        }
        return platform::DosError::Ok();
      });
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(calls, 2);
  // The prompt shows the error type returned by the failing call, out of paper, not the general
  // failure that was passed in.
  EXPECT_EQ(At(10, 14, 20), "Printer out of paper");
}

TEST_F(CriticalPromptTest, FailReturnsTheErrorAndIgnoreCarriesOn) {
  SetCriticalErrorHandler(&prompt_);
  // This operation always fails, so each RunDeviceOperation below needs exactly one answer from
  // the prompt.
  const auto failing = []() { return CriticalDosError(31, 2); };
  TypedText("f");
  // Fail passes the operation's own error code back to the caller.
  EXPECT_EQ(RunDeviceOperation(Printer(2), failing).code, 31);
  TypedText("i");
  // Ignore makes the result ok even though the operation failed.
  EXPECT_TRUE(RunDeviceOperation(Printer(2), failing).ok());
}

}  // namespace
}  // namespace taldo::core
