/*
 * Table-tests StringEditor. Each Case builds an editor from a start text, buffer length, shown
 * width, entry options and insert flag, with the numeric-only argument false. It moves the cursor
 * with Right presses, feeds the keys, and compares the text, cursor, beep count and last outcome.
 * Separate tests cover numeric-only input, sideways scrolling when the length exceeds the width,
 * and the Ins toggle.
 */
#include "runtime/screen/string_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/screen/screen_def.h"

namespace taldo::screen {
namespace {

using namespace console;  // NOLINT key codes

// cursor counts Right presses made before the keys, so the starting position also goes through the
// editor's own movement. outcome defaults to kContinue so that most rows can leave it out.
struct Case {
  const char* name;
  std::string start;
  int length;
  int width;
  uint16_t options;
  bool insert;
  int cursor;  // moved to with Right before the keys
  std::vector<KeyCode> keys;
  std::string text;  // expected
  int u;             // expected cursor
  int beeps;
  EditOutcome outcome = EditOutcome::kContinue;
};

// Lets gtest print a failing parameter by its name.
std::ostream& operator<<(std::ostream& os, const Case& c) {
  return os << c.name;
}

class StringEditorTable : public ::testing::TestWithParam<Case> {};

// Only the last key's outcome is compared, so a row ending in a key that does not leave expects
// kContinue.
TEST_P(StringEditorTable, KeysGiveTextCursorAndOutcome) {
  const Case& c = GetParam();
  StringEditor e(c.start, c.length, c.width, c.options, false, c.insert);
  bool beep = false;
  // Beeps from these setup presses are not counted.
  for (int i = 0; i < c.cursor; ++i) e.HandleKey(kKeyRight, &beep);
  int beeps = 0;
  EditOutcome outcome = EditOutcome::kContinue;
  for (KeyCode k : c.keys) {
    outcome = e.HandleKey(k, &beep);
    // beep is set for each key, so adding it up counts the keys that beeped.
    beeps += beep;
  }
  EXPECT_EQ(e.text(), c.text);
  EXPECT_EQ(e.cursor(), c.u);
  EXPECT_EQ(beeps, c.beeps);
  EXPECT_EQ(outcome, c.outcome);
}

// Tab stops fall every eight positions (3 to 8; Shift-Tab 17 to 16 and 8 to 0) and stop at the
// length, where kEntryAutoExit also completes. End goes after the last non-blank; when the text is
// longer than the width it goes first to the last shown position (3) and then to the end (10).
// Backspace closes the gap in insert mode but blanks in overwrite mode. Ctrl-Backslash flips one
// letter's case and steps on. Up drops the edits and leaves backwards.
const Case kCases[] = {
    {"OverwriteTypes", "ABCD", 4, 4, 0, false, 0, {'x', 'y'}, "xyCD", 2, 0},
    {"InsertMovesRest", "AB  ", 4, 4, 0, true, 0, {'x'}, "xAB ", 1, 0},
    {"InsertFullBeeps", "ABCD", 4, 4, 0, true, 0, {'x'}, "ABCD", 0, 1},
    {"TypingAtEndBeeps", "AB", 2, 2, 0, false, 2, {'x'}, "AB", 2, 1},
    {"UpperCaseOption",
     "    ",
     4,
     4,
     kEntryUpperCase,
     false,
     0,
     {'a'},
     "A   ",
     1,
     0},
    {"RightAtEndBeeps", "AB", 2, 2, 0, false, 2, {kKeyRight}, "AB", 2, 1},
    {"AutoExitAtEnd",
     "AB",
     2,
     2,
     kEntryAutoExit,
     false,
     1,
     {'z'},
     "Az",
     2,
     0,
     EditOutcome::kForward},
    {"LeftAtStartBeeps", "AB", 2, 2, 0, false, 0, {kKeyLeft}, "AB", 0, 1},
    {"HomeGoesToStart", "ABCD", 4, 4, 0, false, 3, {kKeyHome}, "ABCD", 0, 0},
    {"EndAfterLastNonBlank",
     "AB      ",
     8,
     8,
     0,
     false,
     0,
     {kKeyEnd},
     "AB      ",
     2,
     0},
    {"EndOnLastShownGoesToEnd",
     "ABCDEFGHIJ",
     10,
     4,
     0,
     false,
     3,
     {kKeyEnd},
     "ABCDEFGHIJ",
     10,
     0},
    {"EndScrolledGoesToLastShown",
     "ABCDEFGHIJ",
     10,
     4,
     0,
     false,
     0,
     {kKeyEnd},
     "ABCDEFGHIJ",
     3,
     0},
    {"TabToNextStop",
     std::string(20, ' '),
     20,
     20,
     0,
     false,
     3,
     {kKeyTab},
     std::string(20, ' '),
     8,
     0},
    {"TabPastEndGoesToEnd",
     std::string(10, ' '),
     10,
     10,
     0,
     false,
     9,
     {kKeyTab},
     std::string(10, ' '),
     10,
     0},
    {"TabPastEndAutoExits",
     std::string(10, ' '),
     10,
     10,
     kEntryAutoExit,
     false,
     9,
     {kKeyTab},
     std::string(10, ' '),
     10,
     0,
     EditOutcome::kForward},
    {"TabAtEndBeeps", "AB", 2, 2, 0, false, 2, {kKeyTab}, "AB", 2, 1},
    {"ShiftTabBack",
     std::string(20, ' '),
     20,
     20,
     0,
     false,
     17,
     {kKeyShiftTab},
     std::string(20, ' '),
     16,
     0},
    {"ShiftTabBelowEightIsZero",
     std::string(20, ' '),
     20,
     20,
     0,
     false,
     8,
     {kKeyShiftTab},
     std::string(20, ' '),
     0,
     0},
    {"ShiftTabAtZeroBeeps",
     "AB",
     2,
     2,
     0,
     false,
     0,
     {kKeyShiftTab},
     "AB",
     0,
     1},
    {"BackspaceInsertCloses",
     "ABCD",
     4,
     4,
     0,
     true,
     2,
     {kKeyBackspace},
     "ACD ",
     1,
     0},
    {"BackspaceOverwriteBlanks",
     "ABCD",
     4,
     4,
     0,
     false,
     2,
     {kKeyBackspace},
     "A CD",
     1,
     0},
    {"BackspaceAtStartNothing",
     "ABCD",
     4,
     4,
     0,
     false,
     0,
     {kKeyBackspace},
     "ABCD",
     0,
     0},
    {"DelCloses", "ABCD", 4, 4, 0, false, 1, {kKeyDel}, "ACD ", 1, 0},
    {"DelAtEndBeeps", "AB", 2, 2, 0, false, 2, {kKeyDel}, "AB", 2, 1},
    {"PadStarOpensBlank",
     "AB  ",
     4,
     4,
     0,
     false,
     1,
     {kKeyPadStar},
     "A B ",
     1,
     0},
    {"PadStarFullBeeps",
     "ABCD",
     4,
     4,
     0,
     false,
     1,
     {kKeyPadStar},
     "ABCD",
     1,
     1},
    {"CtrlHomeBlanksAll",
     "ABCD",
     4,
     4,
     0,
     false,
     2,
     {kKeyCtrlHome},
     "    ",
     0,
     0},
    {"CtrlEndBlanksRest",
     "ABCD",
     4,
     4,
     0,
     false,
     2,
     {kKeyCtrlEnd},
     "AB  ",
     2,
     0},
    {"CtrlBackslashSwitchesCase",
     "aBc",
     3,
     3,
     0,
     false,
     0,
     {kKeyCtrlBackslash, kKeyCtrlBackslash},
     "Abc",
     2,
     0},
    {"CtrlBackslashRefusedInUpperField",
     "ABC",
     3,
     3,
     kEntryUpperCase,
     false,
     0,
     {kKeyCtrlBackslash},
     "ABC",
     0,
     1},
    {"PadPlusTypesPlus",
     "  ",
     2,
     2,
     0,
     false,
     0,
     {kKeyPadPlus, kKeyPadMinus},
     "+-",
     2,
     0},
    {"CtrlRightToNextWord",
     "AB CD   ",
     8,
     8,
     0,
     false,
     0,
     {kKeyCtrlRight},
     "AB CD   ",
     3,
     0},
    {"CtrlRightFromLastWordStopsAtEnd",
     "AB CD   ",
     8,
     8,
     0,
     false,
     3,
     {kKeyCtrlRight},
     "AB CD   ",
     7,
     0},
    {"CtrlLeftFromBlankAfterWord",
     "AB CD   ",
     8,
     8,
     0,
     false,
     2,
     {kKeyCtrlLeft},
     "AB CD   ",
     0,
     0},
    {"EnterCompletes",
     "AB",
     2,
     2,
     0,
     false,
     0,
     {kKeyEnter},
     "AB",
     0,
     0,
     EditOutcome::kForward},
    {"DownCompletes",
     "AB",
     2,
     2,
     0,
     false,
     0,
     {kKeyDown},
     "AB",
     0,
     0,
     EditOutcome::kForward},
    {"EscRestoresChangedText",
     "AB",
     2,
     2,
     0,
     false,
     0,
     {'x', 'y', kKeyEsc},
     "AB",
     0,
     0},
    {"SecondEscLeaves",
     "AB",
     2,
     2,
     0,
     false,
     0,
     {'x', kKeyEsc, kKeyEsc},
     "AB",
     0,
     0,
     EditOutcome::kBackward},
    {"UpDiscards",
     "AB",
     2,
     2,
     0,
     false,
     0,
     {'x', kKeyUp},
     "AB",
     1,
     0,
     EditOutcome::kBackward},
    {"OtherKeyBeeps", "AB", 2, 2, 0, false, 0, {kKeyF1}, "AB", 0, 1},
};

// Each row becomes its own test named after it, so names must stay unique and valid gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(Keys, StringEditorTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           return std::string(info.param.name);
                         });

// With numeric-only set, a letter beeps, while minus, a digit, the point and E are accepted and
// fill all four positions as "-1.E".
TEST(StringEditorTest, NumericOnlyRefusesLetters) {
  StringEditor e("    ", 4, 4, 0, true, false);
  bool beep = false;
  e.HandleKey('a', &beep);
  EXPECT_TRUE(beep);
  for (KeyCode k : {'-', '1', '.', 'E'}) {
    e.HandleKey(k, &beep);
    EXPECT_FALSE(beep) << static_cast<char>(k);
  }
  EXPECT_EQ(e.text(), "-1.E");
}

// Six letters typed into a 4-wide view of a 10-long buffer scroll the view so the cursor at 6 is
// the last shown column: first_shown 3 shows "DEF ". Home goes first to the first shown character
// and only then to the start.
TEST(StringEditorTest, LongTextScrollsSideways) {
  StringEditor e(std::string(10, ' '), 10, 4, 0, false, false);
  bool beep = false;
  for (char c : std::string("ABCDEF")) e.HandleKey(c, &beep);
  EXPECT_EQ(e.cursor(), 6);
  EXPECT_EQ(e.first_shown(), 3);
  EXPECT_EQ(e.ShownText(), "DEF ");
  e.HandleKey(kKeyHome, &beep);  // to the first shown character
  EXPECT_EQ(e.cursor(), 3);
  e.HandleKey(kKeyHome, &beep);  // then to the start
  EXPECT_EQ(e.cursor(), 0);
  EXPECT_EQ(e.ShownText(), "ABCD");
  for (int i = 0; i < 10; ++i) e.HandleKey(kKeyRight, &beep);
  EXPECT_EQ(e.cursor(), 10);
  EXPECT_EQ(e.first_shown(), 6);  // the last W characters shown
}

// Ins switches an overwrite editor into insert mode, so the next letter pushes "AB" to the right.
TEST(StringEditorTest, InsKeyTogglesMode) {
  StringEditor e("AB  ", 4, 4, 0, false, false);
  bool beep = false;
  e.HandleKey(kKeyIns, &beep);
  EXPECT_TRUE(e.insert_mode());
  e.HandleKey('x', &beep);
  EXPECT_EQ(e.text(), "xAB ");
}

}  // namespace
}  // namespace taldo::screen
