/*
 * Checks PictureEditor, mostly on the application's zero-suppressed date picture, with one numeric
 * and one time picture as well. Each test builds an editor from a picture and two flags (insert
 * mode and leave-at-end, as the test names show) and calls Start with a stored value. It then
 * drives the editor with HandleKey and inspects text, cursor, beeps, changed state and Deformat.
 * Feed is the shared driver: it adds up beeps after every key and stops at the first outcome other
 * than kContinue, so keys after a completing key are never handled.
 */
#include "runtime/screen/picture_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/console/key_codes.h"
#include "runtime/core/picture.h"
#include "runtime/core/standard_date.h"

namespace taldo::screen {
namespace {

using console::KeyCode;

// The application's date picture: "mm/dd/yyyy", the month's tens position
// zero-suppressed.
const core::Picture& AppDate() {
  // The static keeps one picture for the whole run, so every editor in these tests is built on the
  // same object.
  static const core::Picture picture = core::DatePicture(2);
  return picture;
}

// Gives the stored form that Start takes and Deformat returns: the decimal text of
// core::StandardDate's result for that date.
std::string DateText(int month, int day, int year) {
  return std::to_string(core::StandardDate(month, day, year));
}

// Each character becomes the KeyCode of its byte; the uint8_t cast keeps bytes above 0x7F from
// becoming negative codes.
std::vector<KeyCode> Typed(const std::string& s) {
  std::vector<KeyCode> keys;
  for (char c : s) keys.push_back(static_cast<uint8_t>(c));
  return keys;
}

// Returns the outcome of the last key handled; beeps, when given, receives the sum of e.beeps()
// read after each key.
EditOutcome Feed(PictureEditor& e, const std::vector<KeyCode>& keys,
                 int* beeps = nullptr) {
  EditOutcome last = EditOutcome::kContinue;
  int total = 0;
  for (KeyCode k : keys) {
    last = e.HandleKey(k);
    total += e.beeps();
    // A completing or leaving outcome ends the feed, so any later keys in the list are dropped.
    if (last != EditOutcome::kContinue) break;
  }
  if (beeps) *beeps = total;
  return last;
}

// The month's leading digit is stored as 0 but shown blank once the cursor has moved past it; Home
// brings the 0 back, so the suppression depends on where the cursor is.
TEST(PictureEditorTest, ZeroSuppressedMonthShowsBlankOnlyBehindTheCursor) {
  PictureEditor e(AppDate(), false, false);
  e.Start(DateText(1, 5, 1991));
  EXPECT_EQ(e.cursor(), 0);
  EXPECT_EQ(e.text(), "01/05/1991");
  e.HandleKey(console::kKeyRight);
  e.HandleKey(console::kKeyRight);
  // Two Right presses from 0 land on 3 because the '/' at 2 is stepped over.
  EXPECT_EQ(e.cursor(), 3);
  EXPECT_EQ(e.text(), " 1/05/1991");
  e.HandleKey(console::kKeyHome);
  EXPECT_EQ(e.text(), "01/05/1991");
}

TEST(PictureEditorTest, EightDigitsFillMonthDayAndYearOverTheLiterals) {
  PictureEditor e(AppDate(), false, false);
  // From the value "0", the eight digits go into the eight digit positions, the cursor skipping
  // both slashes and ending at 10, one past the last position.
  e.Start("0");
  EXPECT_EQ(Feed(e, Typed("02151992")), EditOutcome::kContinue);
  EXPECT_EQ(e.text(), " 2/15/1992");
  EXPECT_EQ(e.cursor(), 10);
  EXPECT_TRUE(e.changed());
  // Enter completes, and Deformat then yields the same stored form that DateText builds.
  EXPECT_EQ(Feed(e, {console::kKeyEnter}), EditOutcome::kForward);
  EXPECT_EQ(e.Deformat(), DateText(2, 15, 1992));
}

TEST(PictureEditorTest, LiteralMovesTypedDigitsRightAndJumpsToNextGroup) {
  PictureEditor e(AppDate(), false, false);
  e.Start("0");
  // A '/' after a single month digit right-aligns that digit in its group and jumps to the day's
  // first position, 3.
  Feed(e, Typed("2/"));
  EXPECT_EQ(e.cursor(), 3);
  EXPECT_EQ(e.text().substr(0, 3), " 2/");
  // A full month followed by "/" stays on the day: the literal is already
  // just before the cursor.
  PictureEditor f(AppDate(), false, false);
  f.Start("0");
  int beeps = 0;
  Feed(f, Typed("12/"), &beeps);
  EXPECT_EQ(f.cursor(), 3);
  EXPECT_EQ(beeps, 0);
  // "5/" right-aligns the day as 05, but "91" fills only the first two year positions, so the last
  // two stay 00.
  Feed(f, Typed("5/91"));
  EXPECT_EQ(f.text(), "12/05/9100");
}

// Each case starts at 01/05/1991 with the cursor at 0. End goes to 9, the last digit, and one
// Right reaches 10 without a beep; any further Right, digit or literal there beeps.
TEST(PictureEditorTest, KeysBeepWhereTheTableSays) {
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;
    int beeps;
    int cursor;
  };
  // A control byte such as 0x07 is ignored silently while a letter beeps. Shift-Tab from the year
  // (6) lands on 4, the day's second position.
  const std::vector<Case> cases = {
      {"left at first", {console::kKeyLeft}, 1, 0},
      {"letter", {'x'}, 1, 0},
      {"control char ignored", {0x07}, 0, 0},
      {"digit past the end",
       {console::kKeyEnd, console::kKeyRight, '1'},
       1,
       10},
      {"right past the end",
       {console::kKeyEnd, console::kKeyRight, console::kKeyRight},
       1,
       10},
      {"literal with no later group",
       {console::kKeyEnd, console::kKeyRight, '/'},
       1,
       10},
      {"tab to next group", {console::kKeyTab}, 0, 3},
      {"tab from the last group", {console::kKeyEnd, console::kKeyTab}, 1, 9},
      {"shift-tab to previous group",
       {console::kKeyTab, console::kKeyTab, console::kKeyShiftTab},
       0,
       4},
      {"shift-tab in first group", {console::kKeyShiftTab}, 1, 0},
      {"backspace at first", {console::kKeyBackspace}, 1, 0},
      {"function key", {console::kKeyF1}, 1, 0},
  };
  for (const Case& c : cases) {
    PictureEditor e(AppDate(), false, false);
    e.Start(DateText(1, 5, 1991));
    int beeps = 0;
    Feed(e, c.keys, &beeps);
    EXPECT_EQ(beeps, c.beeps) << c.name;
    EXPECT_EQ(e.cursor(), c.cursor) << c.name;
  }
}

// With leave-at-end set, the digit that fills the last position completes with kForward instead of
// leaving the cursor at 10.
TEST(PictureEditorTest, LastDigitCompletesWithLeaveAtEnd) {
  PictureEditor e(AppDate(), false, true);
  e.Start("0");
  EXPECT_EQ(Feed(e, Typed("0215199")), EditOutcome::kContinue);
  EXPECT_EQ(Feed(e, Typed("2")), EditOutcome::kForward);
  EXPECT_EQ(e.Deformat(), DateText(2, 15, 1992));
}

// The first Esc restores the starting text and clears changed; a second Esc, with nothing changed,
// leaves backwards. Up leaves backwards straight away, even after a typed digit.
TEST(PictureEditorTest, EscDropsChangesThenLeavesBackwards) {
  PictureEditor e(AppDate(), false, false);
  e.Start(DateText(1, 5, 1991));
  Feed(e, Typed("12"));
  EXPECT_EQ(e.text(), "12/05/1991");
  EXPECT_EQ(Feed(e, {console::kKeyEsc}), EditOutcome::kContinue);
  EXPECT_EQ(e.text(), "01/05/1991");
  EXPECT_FALSE(e.changed());
  EXPECT_EQ(Feed(e, {console::kKeyEsc}), EditOutcome::kBackward);
  PictureEditor f(AppDate(), false, false);
  f.Start("0");
  EXPECT_EQ(Feed(f, {'1', console::kKeyUp}), EditOutcome::kBackward);
}

TEST(PictureEditorTest, CompletingKeys) {
  // Enter, Down and keypad plus and minus each complete at once on a freshly started field.
  for (KeyCode k : {console::kKeyEnter, console::kKeyDown, console::kKeyPadPlus,
                    console::kKeyPadMinus}) {
    PictureEditor e(AppDate(), false, false);
    e.Start("0");
    EXPECT_EQ(e.HandleKey(k), EditOutcome::kForward) << std::hex << k;
  }
}

// Tab goes from 0 to 3 and Right to 4; Backspace in overwrite mode steps back to 3 and sets that
// digit to 0, so 25 becomes 05.
TEST(PictureEditorTest, OverwriteBackspaceZeroesThePreviousDigit) {
  PictureEditor e(AppDate(), false, false);
  e.Start(DateText(12, 25, 1991));
  Feed(e, {console::kKeyTab, console::kKeyRight, console::kKeyBackspace});
  EXPECT_EQ(e.cursor(), 3);
  EXPECT_EQ(e.text(), "12/05/1991");
  EXPECT_TRUE(e.changed());
}

TEST(PictureEditorTest, InsertModeTakesDigitsAsOnACalculator) {
  PictureEditor e(AppDate(), true, false);
  e.Start(DateText(1, 5, 1991));
  // In insert mode the cursor starts on the last digit position, 9.
  EXPECT_EQ(e.cursor(), 9);
  Feed(e, Typed("12"));
  // The first change zeroes the field; digits come in from the right.
  EXPECT_EQ(e.text(), " 0/00/0012");
  // Each new digit shifts the earlier ones left through all eight positions, across the slashes.
  Feed(e, Typed("1519"));
  EXPECT_EQ(e.text(), " 0/12/1519");
  Feed(e, Typed("91"));
  EXPECT_EQ(e.text(), "12/15/1991");
  int beeps = 0;
  Feed(e, Typed("7"), &beeps);  // full, insertion at the last position
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(e.text(), "12/15/1991");
  // Backspace drops the last digit and shifts the rest right, so 12151991 becomes 01215199 and a
  // zero goes in at the front.
  Feed(e, {console::kKeyBackspace});
  EXPECT_EQ(e.text(), " 1/21/5199");
}

// In insert mode with leave-at-end, the eighth digit that fills the field completes.
TEST(PictureEditorTest, InsertModeCompletesWhenFullWithLeaveAtEnd) {
  PictureEditor e(AppDate(), true, true);
  e.Start("0");
  EXPECT_EQ(Feed(e, Typed("1215199")), EditOutcome::kContinue);
  EXPECT_EQ(Feed(e, Typed("1")), EditOutcome::kForward);
  EXPECT_EQ(e.Deformat(), DateText(12, 15, 1991));
}

// Ins switches to insert mode and moves the cursor to 9; a second Ins switches back and moves it
// to 0. Ctrl-End zeroes from the cursor (3) to the end. Ctrl-Home zeroes everything and returns
// the cursor to 0, and an all-zero date deformats to "0".
TEST(PictureEditorTest, InsToggleAndCtrlKeys) {
  PictureEditor e(AppDate(), false, false);
  e.Start(DateText(12, 25, 1991));
  e.HandleKey(console::kKeyIns);
  EXPECT_TRUE(e.insert());
  EXPECT_EQ(e.cursor(), 9);
  e.HandleKey(console::kKeyIns);
  EXPECT_EQ(e.cursor(), 0);
  Feed(e, {console::kKeyTab, console::kKeyCtrlEnd});
  EXPECT_EQ(e.text(), "12/00/0000");
  e.HandleKey(console::kKeyCtrlHome);
  EXPECT_EQ(e.text(), "00/00/0000");
  EXPECT_EQ(e.cursor(), 0);
  EXPECT_EQ(e.Deformat(), "0");
}

// A value with more digits than the three positions can hold starts as zero, with the insertion
// point on the last position, 2.
TEST(PictureEditorTest, ValueTooLargeForThePictureStartsAsZero) {
  core::Picture numeric = core::NumericPicture(3, 0);
  PictureEditor e(numeric, false, false);
  e.Start("123456");
  EXPECT_EQ(e.text(), "000");
  EXPECT_EQ(e.insertion(), 2);
}

// The literal jump works the same on a time picture: "9:" right-aligns the hour, and "5:" makes
// the minutes 05 and moves the cursor to 6.
TEST(PictureEditorTest, TimePictureJumpsOverItsColon) {
  core::Picture time = core::TimePicture(4);  // "hh:mm:ss"
  PictureEditor e(time, false, false);
  e.Start("0");
  Feed(e, Typed("9:5:"));
  EXPECT_EQ(e.cursor(), 6);
  EXPECT_EQ(e.text().substr(0, 6), " 9:05:");  // the hour is zero-suppressed
}

}  // namespace
}  // namespace taldo::screen
