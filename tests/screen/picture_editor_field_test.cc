/*
 * Drives HandlePictureField on a date field bound to a four-byte LONG standard date and edited
 * through DatePicture(2); field 1 is an entry the handler passes over. Tests type digits or paste
 * on the test device, then end the run with Enter, Up, Esc or a trapped key. They check the
 * returned field number (3 forward, 1 back), the stored date, the cells shown and the bells. While
 * editing, the field shows in the highlight colour, and it returns to its own colour when done.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/picture.h"
#include "runtime/core/standard_date.h"
#include "runtime/screen/engine_state.h"
#include "runtime/screen/field_handler.h"
#include "runtime/screen/screen_def.h"
#include "tests/screen/screen_test_support.h"

namespace taldo::screen {
namespace {

using console::KeyCode;

constexpr uint8_t kFieldColour = 0x1F;
constexpr uint8_t kHighlight = 0x70;
constexpr int kRow = 5;
constexpr int kColumn = 10;

// A case-form-like screen: a passed-over field 1 and the date field 2 over a
// LONG standard date, in the application's date picture.
class PictureFieldTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    console_.SetBlankDelayTicks(0);
    device_.SetIdleLimitMs(1000);
  }

  void Open(uint16_t options) {
    ScreenBuilder b = ScreenBuilder::FullScreen(0x17);
    b.Entry(1, 1);
    b.Entry(kRow, kColumn, kFieldColour)
        .Picture(&picture_)
        .Bind(core::Descriptor::Long(date_))
        .Highlight(kHighlight)
        .Options(options);
    def_ = b.Build();
    OpenScreen(def_);
    screen_ = CurrentScreenContext();
    ASSERT_NE(screen_, nullptr);
    field_ = screen_->field(2);
  }

  int32_t Date() const {
    // Reads the bytes low byte first. The top byte is widened to unsigned before the 24-bit shift,
    // so it is not shifted into the sign bit of an int.
    return static_cast<int32_t>(date_[0] | date_[1] << 8 | date_[2] << 16 |
                                static_cast<uint32_t>(date_[3]) << 24);
  }
  void SetDate(int32_t d) {
    // Stores the value low byte first, the inverse of Date().
    for (int i = 0; i < 4; ++i) date_[i] = static_cast<uint8_t>(d >> 8 * i);
  }
  int Run() { return HandlePictureField(*screen_, *field_); }

  core::Picture picture_ = core::DatePicture(2);
  uint8_t date_[4] = {0, 0, 0, 0};
  ScreenDef def_;
  ScreenContext* screen_ = nullptr;
  Field* field_ = nullptr;
};

TEST_F(PictureFieldTest, EightDigitsAndEnterStoreTheDateAndShowItAgain) {
  Open(kEntryOverwrite);
  std::string during;
  uint8_t during_attr = 0;
  // Eight digits fill the month, day and year in turn, and the typed "02" shows as " 2" in the
  // picture.
  Type("02151992");
  device_.SetExhaustedHandler([&] {
    during = Text(kRow, kColumn, 10);
    during_attr = Attr(kRow, kColumn);
    device_.PushCode(console::kKeyEnter);
  });
  EXPECT_EQ(Run(), 3);
  EXPECT_EQ(during, " 2/15/1992");
  EXPECT_EQ(during_attr, kHighlight);
  EXPECT_EQ(Date(), core::StandardDate(2, 15, 1992));
  EXPECT_EQ(Text(kRow, kColumn, 10), " 2/15/1992");
  EXPECT_EQ(Attr(kRow, kColumn), kFieldColour);
  EXPECT_TRUE(Changed());
}

TEST_F(PictureFieldTest, MonthAndSlashMoveTheCursorToTheDay) {
  Open(kEntryOverwrite);
  int column = 0;
  std::string text;
  // A slash after one month digit closes the month. It shows as " 2/", and the cursor moves to the
  // day's first column, kColumn + 3.
  Type("2/");
  device_.SetExhaustedHandler([&] {
    column = device_.shown_cursor_column();
    text = Text(kRow, kColumn, 3);
    device_.PushCode(console::kKeyUp);
  });
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(text, " 2/");
  EXPECT_EQ(column, kColumn + 3);
  EXPECT_EQ(Date(), 0);  // Up drops the changes
}

TEST_F(PictureFieldTest, RequiredFieldWithoutAValidDateBeepsAndStays) {
  // Month 13 and an empty entry both fail the required check: Enter beeps once and puts the cursor
  // back at the start. The handler then stays for the valid date typed during the first exhausted
  // call.
  for (const char* typed : {"13451991", ""}) {
    ResetScreenEngineForTest();
    SetDate(0);
    Open(kEntryOverwrite | kEntryRequired);
    Type(typed);
    Keys({console::kKeyEnd, console::kKeyEnter});
    int bells = -1, column = 0, calls = 0;
    int bells_before = device_.bells();
    device_.SetExhaustedHandler([&] {
      // Only the first call types the new date; later calls push nothing.
      if (++calls == 1) {
        bells = device_.bells() - bells_before;
        column = device_.shown_cursor_column();
        Type("12251991");
        device_.PushCode(console::kKeyEnter);
      }
    });
    EXPECT_EQ(Run(), 3) << typed;
    EXPECT_EQ(bells, 1) << typed;
    EXPECT_EQ(column, kColumn) << typed;  // back at the start
    EXPECT_EQ(Date(), core::StandardDate(12, 25, 1991)) << typed;
  }
}

TEST_F(PictureFieldTest, InvalidDateInAnOptionalFieldBecomesTheEmptyDate) {
  SetDate(core::StandardDate(1, 5, 1991));
  Open(kEntryOverwrite);
  // An invalid date in an optional field is stored as 0 and shown as the empty picture.
  Type("13451991");
  Keys({console::kKeyEnter});
  EXPECT_EQ(Run(), 3);
  EXPECT_EQ(Date(), 0);
  EXPECT_EQ(Text(kRow, kColumn, 10), "  /  /    ");
}

TEST_F(PictureFieldTest, TrappedKeyLeavesTheVariableAndSkipsTheCheck) {
  SetDate(core::StandardDate(1, 5, 1991));
  Open(kEntryOverwrite | kEntryRequired);
  KeyTrap(console::kKeyCtrlEsc);
  // The variable keeps its earlier date, even with the required flag set, because the trapped key
  // ends the field before any check.
  Keys({console::kKeyCtrlHome, console::kKeyCtrlEsc});
  EXPECT_EQ(Run(), 3);
  EXPECT_EQ(Date(), core::StandardDate(1, 5, 1991));
  EXPECT_EQ(LastKey(), console::kKeyCtrlEsc);
}

TEST_F(PictureFieldTest, EscRestartsThenLeavesBackwards) {
  SetDate(core::StandardDate(1, 5, 1991));
  Open(kEntryOverwrite);
  std::string after_first;
  Type("07");
  Keys({console::kKeyEsc});
  // The first Esc restarts the edit from the stored date, shown in edit form with its leading
  // zero. The second Esc leaves backwards, and the field is redrawn in its display form.
  device_.SetExhaustedHandler([&] {
    after_first = Text(kRow, kColumn, 10);
    device_.PushCode(console::kKeyEsc);
  });
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(after_first, "01/05/1991");
  EXPECT_EQ(Text(kRow, kColumn, 10), " 1/05/1991");
  EXPECT_FALSE(Changed());
}

TEST_F(PictureFieldTest, FinishAllCompletesWithoutWaiting) {
  SetDate(core::StandardDate(1, 5, 1991));
  Open(kEntryOverwrite | kEntryRequired);
  // With finish_all the required field completes at once, and its valid date stays as it was.
  screen_->finish_all = true;
  EXPECT_EQ(Run(), 3);
  EXPECT_EQ(Date(), core::StandardDate(1, 5, 1991));
}

TEST_F(PictureFieldTest, PastedDateIsTypedAndNeverCompletesTheField) {
  const struct {
    const char* name;
    uint16_t options;
    const char* paste;
    int bells;
  } cases[] = {
      {"with its slashes and a line break", kEntryOverwrite, "2/15/1992\r\n",
       0},
      {"digits past the end are cut", kEntryOverwrite, "02151992 1", 1},
      {"filling a field that completes at its end",
       kEntryOverwrite | kEntryAutoExit, "02151992", 0},
      {"a letter is refused", kEntryOverwrite, "02x151992", 1},
  };
  // Each case pastes and then queues an Enter, and only that Enter completes the field. In these
  // cases, extra characters past the end or a letter cost one bell, yet the stored date is still
  // 2/15/1992. CloseTopScreen at the end of each case keeps the opens from stacking.
  for (const auto& c : cases) {
    SetDate(0);
    Open(c.options);
    const int bells = device_.bells();
    device_.PushPaste(c.paste);
    Keys({console::kKeyEnter});
    EXPECT_EQ(Run(), 3) << c.name;
    EXPECT_EQ(LastKey(), console::kKeyEnter) << c.name;
    EXPECT_EQ(Date(), core::StandardDate(2, 15, 1992)) << c.name;
    EXPECT_EQ(device_.keys_pending(), 0u) << c.name;
    EXPECT_EQ(device_.bells() - bells, c.bells) << c.name;
    CloseTopScreen();
  }
}

}  // namespace
}  // namespace taldo::screen
