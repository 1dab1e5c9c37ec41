/*
 * Tests an editing model that wraps a string into rows of a fixed width and edits it one key at a
 * time. Each test builds a model from a row count, a column width and two flags, loads the text
 * with Start, then feeds keys. It checks the text, the cursor's line and column, the top visible
 * line, the rendered rows and the beeps. HandleKey's outcome says whether editing goes on or
 * leaves the field forwards or backwards. In these tests a true third flag makes typed letters
 * upper case, and a true fourth flag makes typing insert rather than overwrite.
 */
#include "runtime/screen/text_field_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace taldo::screen {
namespace {

using console::KeyCode;

const std::string kFill(1, kTextFiller);

// Sums beeps() after every key, so beeps() is read as the count for the latest key only; a
// caller's total is overwritten, not added to.
void Feed(TextFieldModel& m, const std::vector<KeyCode>& keys,
          int* beeps = nullptr) {
  int total = 0;
  for (KeyCode k : keys) {
    m.HandleKey(k);
    total += m.beeps();
  }
  if (beeps) *beeps = total;
}

// Each char goes through uint8_t so a byte above 127 does not reach HandleKey as a negative value.
void Type(TextFieldModel& m, const std::string& s) {
  for (char c : s) m.HandleKey(static_cast<uint8_t>(c));
}

TEST(TextFieldModelTest, FortyCharactersInTwoRowsOfTwentyShowNoFiller) {
  TextFieldModel m(2, 20, false, false);
  m.Start(std::string(40, 'a'));
  EXPECT_EQ(m.line_count(), 2);
  EXPECT_EQ(m.Row(0), std::string(20, 'a'));
  EXPECT_EQ(m.Row(1), std::string(20, 'a'));
}

TEST(TextFieldModelTest, CellsPastTheEndOfTheTextShowTheFiller) {
  TextFieldModel m(3, 20, false, false);
  m.Start(std::string(30, 'b'));
  // Row 1 holds characters 20 to 29 and then 10 filler cells; row 2 lies wholly past the 30
  // characters.
  EXPECT_EQ(m.Row(1), std::string(10, 'b') + std::string(10, kTextFiller));
  EXPECT_EQ(m.Row(2), std::string(20, kTextFiller));
}

TEST(TextFieldModelTest, TypingRunsOnIntoTheNextLine) {
  TextFieldModel m(2, 5, true, false);
  m.Start(std::string(10, ' '));
  Type(m, "abcdefg");
  EXPECT_EQ(m.text(), "ABCDEFG   ");
  EXPECT_EQ(m.line(), 1);
  EXPECT_EQ(m.column(), 2);
  Feed(m, {console::kKeyLeft, console::kKeyLeft, console::kKeyLeft});
  EXPECT_EQ(m.line(), 0);
  EXPECT_EQ(m.column(), 4);
}

TEST(TextFieldModelTest, InsertOpensUpToTheNextDoubleBlank) {
  TextFieldModel m(1, 20, false, true);
  m.Start("ab cd  ef gh ");
  Type(m, "X");
  // X at column 0 shifts the text right as far as the first double blank, which gives up one of
  // its two blanks.
  EXPECT_EQ(m.text(), "Xab cd ef gh ");
  m.HandleKey('Y');  // the end of the text counts as a blank
  EXPECT_EQ(m.beeps(), 0);
  EXPECT_EQ(m.text(), "XYab cd ef gh");
  m.HandleKey('Z');  // no double blank left after the cursor
  EXPECT_EQ(m.beeps(), 1);
  EXPECT_EQ(m.text(), "XYab cd ef gh");
  // A beeped key changes nothing and leaves the cursor where it was.
  EXPECT_EQ(m.column(), 2);
}

TEST(TextFieldModelTest, DelAndBackspaceCloseUpToTheDoubleBlank) {
  TextFieldModel m(1, 20, false, false);
  m.Start("abcd  efgh          ");
  m.HandleKey(console::kKeyDel);
  // Del removes 'a' and closes up only as far as the double blank, which grows to three blanks;
  // the tail "efgh" stays put.
  EXPECT_EQ(m.text(), "bcd   efgh          ");
  Feed(m, {console::kKeyRight, console::kKeyRight, console::kKeyIns,
           console::kKeyBackspace});
  // From column 2 the Backspace removes 'c' at column 1 and moves the cursor there.
  EXPECT_EQ(m.text(), "bd    efgh          ");
  EXPECT_EQ(m.column(), 1);
  TextFieldModel full(1, 4, false, false);
  full.Start("abcd");
  full.HandleKey(console::kKeyDel);
  // With no double blank after the cursor, Del cannot close up and beeps.
  EXPECT_EQ(full.beeps(), 1);
  full.HandleKey(console::kKeyBackspace);
  // beeps() is still 1 after the second beeping key, which shows it counts per key.
  EXPECT_EQ(full.beeps(), 1);  // at the start of the text
}

TEST(TextFieldModelTest, DownAndEnterOnTheLastLine) {
  TextFieldModel m(2, 10, false, false);
  m.Start(std::string(20, 'x'));
  Feed(m, {console::kKeyDown, console::kKeyRight});
  EXPECT_EQ(m.line(), 1);
  EXPECT_EQ(m.HandleKey(console::kKeyDown), EditOutcome::kContinue);
  EXPECT_EQ(m.beeps(), 1);
  // The beeping Down still moves the cursor to column 0 of the last line, and only the next Down
  // leaves forwards.
  EXPECT_EQ(m.column(), 0);
  EXPECT_EQ(m.HandleKey(console::kKeyDown), EditOutcome::kForward);
  TextFieldModel e(2, 10, false, false);
  e.Start(std::string(20, 'x'));
  Feed(e, {console::kKeyRight, console::kKeyEnter});
  EXPECT_EQ(e.line(), 1);
  EXPECT_EQ(e.column(), 0);
  EXPECT_EQ(e.HandleKey(console::kKeyEnter), EditOutcome::kForward);
  EXPECT_EQ(e.HandleKey(console::kKeyUp), EditOutcome::kContinue);
  EXPECT_EQ(e.HandleKey(console::kKeyUp), EditOutcome::kContinue);
  EXPECT_EQ(e.beeps(), 1);  // Up on the first line beeps, never leaves
}

TEST(TextFieldModelTest, ScrollsByLinesAndPages) {
  TextFieldModel m(2, 10, false, false);
  m.Start(std::string(55, 'y'));
  // 55 characters at width 10 make five full lines plus one of 5, so 6 lines.
  EXPECT_EQ(m.line_count(), 6);
  Feed(m, {console::kKeyDown, console::kKeyDown});
  EXPECT_EQ(m.top(), 1);
  Feed(m, {console::kKeyPgDn});
  EXPECT_EQ(m.top(), 3);
  EXPECT_EQ(m.line(), 4);
  int beeps = 0;
  Feed(m, {console::kKeyCtrlPgDn, console::kKeyPgDn}, &beeps);
  // The top stops at 4, that is 6 lines less 2 rows, so one of these two keys beeps.
  EXPECT_EQ(m.top(), 4);
  EXPECT_EQ(m.line(), 5);
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(m.Row(1), std::string(5, 'y') + std::string(5, kTextFiller));
  Feed(m, {console::kKeyCtrlPgUp, console::kKeyPgUp}, &beeps);
  EXPECT_EQ(m.top(), 0);
  EXPECT_EQ(beeps, 1);
}

TEST(TextFieldModelTest, LineKeys) {
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;
    int column;
    const char* text;
  };
  // Every case starts from "  ab cd" in one row of 20 with the cursor at column 0; for example,
  // Ctrl-End at column 3 blanks from the cursor to the end, leaving "  a".
  const std::vector<Case> cases = {
      {"home to first non-blank",
       {console::kKeyEnd, console::kKeyHome},
       2,
       "  ab cd             "},
      {"home on leading blanks",
       {console::kKeyRight, console::kKeyHome},
       0,
       "  ab cd             "},
      {"end after last non-blank",
       {console::kKeyEnd},
       7,
       "  ab cd             "},
      {"tab", {console::kKeyTab, console::kKeyTab}, 10, "  ab cd             "},
      {"shift-tab",
       {console::kKeyEnd, console::kKeyShiftTab},
       0,
       "  ab cd             "},
      {"ctrl-end",
       {console::kKeyRight, console::kKeyRight, console::kKeyRight,
        console::kKeyCtrlEnd},
       3,
       "  a                 "},
      {"ctrl-home",
       {console::kKeyEnd, console::kKeyCtrlHome},
       0,
       "                    "},
      {"ctrl-right", {console::kKeyCtrlRight}, 2, "  ab cd             "},
      {"ctrl-left",
       {console::kKeyEnd, console::kKeyCtrlLeft},
       4,
       "  ab cd             "},
      {"ctrl-backslash",
       {console::kKeyRight, console::kKeyRight, console::kKeyCtrlBackslash},
       3,
       "  Ab cd             "},
  };
  for (const Case& c : cases) {
    // A fresh model for each case keeps the keys of one case from reaching the next.
    TextFieldModel m(1, 20, false, false);
    m.Start("  ab cd             ");
    Feed(m, c.keys);
    EXPECT_EQ(m.column(), c.column) << c.name;
    EXPECT_EQ(m.text(), c.text) << c.name;
  }
}

TEST(TextFieldModelTest, ShiftPadPlusCopiesTheCharacterAbove) {
  TextFieldModel m(2, 4, false, false);
  m.Start("abcd    ");
  Feed(m, {console::kKeyShiftPadPlus, console::kKeyDown,
           console::kKeyShiftPadPlus, console::kKeyShiftPadPlus});
  EXPECT_EQ(m.text(), " bcd bc ");
}

TEST(TextFieldModelTest, EscRestoresChangesThenLeavesBackwards) {
  TextFieldModel m(1, 10, false, false);
  m.Start("hello     ");
  Type(m, "J");
  EXPECT_EQ(m.HandleKey(console::kKeyEsc), EditOutcome::kContinue);
  // The first Esc undoes the typed J, clears changed() and stays in the field; only the second Esc
  // leaves.
  EXPECT_EQ(m.text(), "hello     ");
  EXPECT_FALSE(m.changed());
  EXPECT_EQ(m.HandleKey(console::kKeyEsc), EditOutcome::kBackward);
}

}  // namespace
}  // namespace taldo::screen
