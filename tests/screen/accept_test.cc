/*
 * Tests the field-entry loop of a screen form. Each test builds a form with ScreenBuilder, opens
 * it, queues keys or a paste on the fake device, then calls Accept and checks the field number
 * returned, the bound variables, the cells shown, the attributes and the bells. Fields with no
 * picture complete without reading a key. KeyTrap, GoField, TakeFields and finish-all change where
 * the next Accept goes, so tests call them between Accepts in a set order. The console pre-read
 * hook and the device's exhausted handler let a test look at the screen partway through an Accept.
 */
#include "runtime/screen/accept.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/console/key_codes.h"
#include "runtime/core/picture.h"
#include "runtime/core/value.h"
#include "runtime/screen/display.h"
#include "runtime/screen/field_handler.h"
#include "runtime/screen/screen_def.h"
#include "tests/screen/screen_test_support.h"

namespace taldo::screen {
namespace {

using namespace console;  // NOLINT key codes

// A form of `count` string fields, each a STRING(8) at row n + 1, column 5
// of a window at the top left of the screen, with fields 1 and 2 optionally
// passed over (no picture).
class FormTest : public ScreenTest {
 protected:
  // Every field and variable is 8 bytes, so Value and Shown compare against 8-character strings
  // padded with blanks.
  static constexpr int kLength = 8;

  // Variables are blanked first, so an untouched field reads eight spaces. Fields numbered up to
  // passed_over get no picture or binding. The extra callback runs on every field after the
  // defaults, so its Options or Backward calls add to them. Build also opens the screen, so def_
  // must outlive the test's Accepts.
  void Build(int count, int passed_over = 0,
             std::function<void(ScreenBuilder&, int, RecordRef&)> extra = {}) {
    std::memset(vars_, ' ', sizeof vars_);
    ScreenBuilder b = ScreenBuilder::Window(20, 40, 0x1B);
    // row_ and col_ hold 1 and 1, so field n at window row n + 1 lands on screen row n + 1, which
    // is what Shown reads.
    b.PositionFrom(core::Descriptor::Byte(row_), core::Descriptor::Byte(col_));
    for (int n = 1; n <= count; ++n) {
      RecordRef f = b.Entry(n + 1, 5, 0x1F);
      f.Highlight(0x70);
      if (n > passed_over) {
        f.Picture(&picture_).Bind(Var(n));
      }
      if (extra) extra(b, n, f);
    }
    def_ = b.Build();
    OpenScreen(def_);
  }
  core::Descriptor Var(int n) {
    return core::Descriptor::String(vars_[n - 1], kLength);
  }
  std::string Value(int n) {
    return std::string(reinterpret_cast<char*>(vars_[n - 1]), kLength);
  }
  void Set(int n, std::string_view text) {
    core::Assign(core::Operand(text), Var(n));
  }
  // Field n's cells: row n + 1, column 5 of the screen.
  std::string Shown(int n) { return Text(n + 1, 5, kLength); }
  // The entered mark is set as a field is completed and is cleared again by a forward GoField over
  // it.
  bool Entered(int n) { return CurrentScreenContext()->field(n)->entered; }

  uint8_t row_[1] = {1};
  uint8_t col_[1] = {1};
  // Var(n) uses row n - 1, so Build can bind at most 8 fields.
  uint8_t vars_[8][kLength];
  core::Picture picture_ = core::StringPicture(kLength);
  ScreenDef def_;
};

// Fields 1 and 2 have no picture, so the first two Accepts consume no keys; keys_pending of 0
// shows that field 3 alone read the typed text and the Enter.
TEST_F(FormTest, FieldsWithoutPictureCompleteAtOnceInOrder) {
  Build(3, 2);
  EXPECT_EQ(Accept(), 1);
  EXPECT_EQ(FieldNum(), 1);
  EXPECT_EQ(Accept(), 2);
  Type("AB");
  Keys({kKeyEnter});
  EXPECT_EQ(Accept(), 3);
  EXPECT_EQ(Value(3), "AB      ");
  EXPECT_EQ(device_.keys_pending(), 0u);
}

// Going back from field 3 passes field 2 and ends on field 1, which completes without a key, so
// Accept returns 1 with Esc as the last key and no bell.
TEST_F(FormTest, EscOnFirstRealFieldLandsOnFieldOneWithLastKeyEsc) {
  Build(3, 2);
  Accept();
  Accept();
  Keys({kKeyEsc});
  EXPECT_EQ(Accept(), 1);
  EXPECT_EQ(LastKey(), kKeyEsc);
  EXPECT_EQ(device_.bells(), 0);
}

// Esc on field 1 has nowhere to go: one bell, the field stays, and the queued Enter then completes
// it.
TEST_F(FormTest, BackwardFromTheFirstFieldBeeps) {
  Build(2);
  Keys({kKeyEsc, kKeyEnter});
  EXPECT_EQ(Accept(), 1);
  EXPECT_EQ(device_.bells(), 1);
}

// All 8 cells are used, so the inserted X has no room and only beeps.
TEST_F(FormTest, FullFieldInInsertModeBeepsAndKeepsItsText) {
  Build(1, 0,
        [](ScreenBuilder&, int, RecordRef& f) { f.Options(kEntryInsert); });
  Set(1, "ABCDEFGH");
  Type("X");
  Keys({kKeyEnter});
  EXPECT_EQ(Accept(), 1);
  EXPECT_EQ(device_.bells(), 1);
  EXPECT_EQ(Value(1), "ABCDEFGH");
  EXPECT_FALSE(console_.insert_mode());  // put back after the field
}

TEST_F(FormTest, EscRestoresChangedTextAndSecondEscLeaves) {
  Build(2);
  Set(1, "FIRST");
  Set(2, "HELLO");
  Keys({kKeyEnter});
  EXPECT_EQ(Accept(), 1);
  Type("J");
  Keys({kKeyEsc});
  // The first Esc puts the starting text back and stays in the field.
  std::string after_first_esc;
  // The hook captures field 2's cells only once, at a read with exactly one key left in the queue.
  console_.SetPreReadHook([&](int why) -> KeyCode {
    if (why == kPreReadForRead && after_first_esc.empty() &&
        device_.keys_pending() == 1) {
      after_first_esc = Shown(2);
    }
    return 0;
  });
  Keys({kKeyEsc, kKeyEnter});
  EXPECT_EQ(Accept(), 1);  // the second Esc went back to field 1
  EXPECT_EQ(after_first_esc, "HELLO   ");
  EXPECT_EQ(Value(2), "HELLO   ");
  EXPECT_EQ(Shown(2), "HELLO   ");
  console_.SetPreReadHook(nullptr);
}

// Up throws away the typed XY, putting both the variable and the cells back to HELLO, and moves to
// field 1, where Enter completes it.
TEST_F(FormTest, UpDiscardsTheEditAndMovesBack) {
  Build(2);
  Set(2, "HELLO");
  Keys({kKeyEnter});
  Accept();
  Type("XY");
  Keys({kKeyUp, kKeyEnter});
  EXPECT_EQ(Accept(), 1);
  EXPECT_EQ(Value(2), "HELLO   ");
  EXPECT_EQ(Shown(2), "HELLO   ");
}

// The trapped key ends Accept even in a required blank field, without a bell; the typed AB stays
// on screen but is not stored.
TEST_F(FormTest, TrappedCtrlEnterInRequiredBlankFieldStoresNothing) {
  Build(1, 0,
        [](ScreenBuilder&, int, RecordRef& f) { f.Options(kEntryRequired); });
  KeyTrap(kKeyCtrlEnter);
  Type("AB");
  Keys({kKeyCtrlEnter});
  EXPECT_EQ(Accept(), 1);
  EXPECT_EQ(LastKey(), kKeyCtrlEnter);
  EXPECT_EQ(Shown(1), "AB      ");
  EXPECT_EQ(Value(1), "        ");
  EXPECT_EQ(device_.bells(), 0);
}

TEST_F(FormTest, RequiredBlankFieldFlashesAndKeepsTheKey) {
  Build(1, 0,
        [](ScreenBuilder&, int, RecordRef& f) { f.Options(kEntryRequired); });
  std::string flash;
  uint8_t flash_attr = 0;
  Keys({kKeyEnter});
  // The first key read after the flash started: look at the field then.
  console_.SetPreReadHook([&](int why) -> KeyCode {
    if (why == kPreReadForPeek && flash.empty()) {
      flash = Shown(1);
      flash_attr = Attr(2, 5);
      Type("Z");
    }
    return 0;
  });
  device_.SetExhaustedHandler([this] { Keys({kKeyEnter}); });
  EXPECT_EQ(Accept(), 1);
  EXPECT_EQ(flash, std::string(kLength, '\xDB'));
  EXPECT_EQ(flash_attr, 0xF0);  // the highlight with the blink bit
  EXPECT_EQ(device_.bells(), 1);
  EXPECT_EQ(Value(1), "Z       ");
  EXPECT_EQ(Attr(2, 5), 0x1F);
  console_.SetPreReadHook(nullptr);
}

// Field 5's Backward(1) makes Esc there jump straight to field 1, leaving fields 2 to 4 marked as
// entered.
TEST_F(FormTest, GoFieldAheadClearsTheMarksInBetween) {
  // Field 5 goes straight back to field 1, leaving 2..4 marked.
  Build(5, 0, [](ScreenBuilder&, int n, RecordRef& f) {
    if (n == 5) f.Backward(1);
  });
  Keys({kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter});
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(Accept(), n);
  Keys({kKeyEsc, kKeyEnter});
  EXPECT_EQ(Accept(), 1);
  EXPECT_TRUE(Entered(2));
  EXPECT_TRUE(Entered(3));
  // Jumping from field 1 to field 4 clears the marks of fields 2 and 3, so Esc at 4 has no marked
  // field to stop on.
  GoField(4);
  Keys({kKeyEsc, kKeyEnter});  // Esc at 4 skips 3 and 2
  EXPECT_EQ(Accept(), 1);
  EXPECT_FALSE(Entered(2));
  EXPECT_FALSE(Entered(3));
}

// After field 1 is completed, kFieldNext gives 2 and kFieldThis gives 1. 99 is clamped to the last
// field, 3, and -4 is clamped to 1.
TEST_F(FormTest, RelativeGoFieldAndClamping) {
  Build(3);
  Keys({kKeyEnter});
  EXPECT_EQ(Accept(), 1);
  GoField(kFieldNext);  // the field after the one last entered
  EXPECT_EQ(CurrentScreenContext()->current_field, 2);
  GoField(kFieldThis);
  EXPECT_EQ(CurrentScreenContext()->current_field, 1);
  GoField(99);
  EXPECT_EQ(CurrentScreenContext()->current_field, 3);
  GoField(-4);
  EXPECT_EQ(CurrentScreenContext()->current_field, 1);
}

TEST_F(FormTest, FinishAllRunsFieldsAndStopsAtRequiredBlankField) {
  Build(3, 0, [](ScreenBuilder&, int n, RecordRef& f) {
    if (n == 2) f.Options(kEntryRequired);
  });
  KeyTrap(kKeyCtrlEnter);
  Set(1, "ONE");
  Type("UNO");
  Keys({kKeyCtrlEnter});
  EXPECT_EQ(Accept(), 1);
  EXPECT_EQ(Value(1), "ONE     ");  // the trapped key stored nothing
  // The procedure's Ctrl-Enter: take the fields, back to the field, finish.
  TakeFields();
  EXPECT_EQ(Value(1), "UNO     ");
  GoField(kFieldThis);
  // GoField with no argument starts finish-all, with no key read, so the next Accept completes
  // field 1 at once.
  GoField();
  EXPECT_EQ(LastKey(), 0);
  EXPECT_EQ(Accept(), 1);  // completed at once
  EXPECT_TRUE(CurrentScreenContext()->finish_all);
  // Field 2 is required and blank: it flashes, finish-all ends, and the
  // user has to type.
  Type("TWO");
  Keys({kKeyEnter});
  EXPECT_EQ(Accept(), 2);
  EXPECT_FALSE(CurrentScreenContext()->finish_all);
  EXPECT_EQ(device_.bells(), 1);
  EXPECT_EQ(Value(2), "TWO     ");
  // Field 3 waits for the user again.
  Type("3");
  Keys({kKeyEnter});
  EXPECT_EQ(Accept(), 3);
  EXPECT_EQ(Value(3), "3       ");
}

// In finish-all each Accept completes the next field without keys, and the mode is off again once
// the last field is done.
TEST_F(FormTest, FinishAllEndsAfterTheLastField) {
  Build(2);
  GoField();
  EXPECT_EQ(Accept(), 1);
  EXPECT_EQ(Accept(), 2);
  EXPECT_FALSE(CurrentScreenContext()->finish_all);
}

// The group's one entry is bound to three 4-byte cells and counts as field 1. Each Enter stores a
// cell and steps the index 1, 2, 3. The entry after the group is bound to Var(1).
TEST_F(FormTest, RepeatGroupStepsTheIndexThroughItsCells) {
  uint8_t index[1] = {0};
  uint8_t cells[3][4];
  std::memset(cells, ' ', sizeof cells);
  core::Picture pic = core::StringPicture(4);
  ScreenBuilder b = ScreenBuilder::Window(10, 20, 0x1B);
  b.PositionFrom(core::Descriptor::Byte(row_), core::Descriptor::Byte(col_));
  b.BeginRepeat(3, 1, 1, 0).Index(core::Descriptor::Byte(index));
  b.Entry(2, 2).Picture(&pic).Bind(
      core::Descriptor::String(&cells[0][0], 4).WithDimension(3, 4));
  b.EndRepeat();
  b.Entry(6, 2).Picture(&pic).Bind(Var(1));
  def_ = b.Build();
  OpenScreen(def_);
  Type("A");
  Keys({kKeyEnter});
  EXPECT_EQ(Accept(), 1);
  EXPECT_EQ(index[0], 1);
  Type("B");
  Keys({kKeyEnter});
  EXPECT_EQ(Accept(), 1);
  EXPECT_EQ(index[0], 2);
  Type("C");
  Keys({kKeyEnter});
  EXPECT_EQ(Accept(), 1);
  EXPECT_EQ(index[0], 3);
  // The 12 bytes are the three 4-byte cells in order.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(cells), 12), "A   B   C   ");
  EXPECT_EQ(Text(2, 2, 1), "A");  // cells one row apart
  EXPECT_EQ(Text(4, 2, 1), "C");
  // Backwards from the field after the group: into the last cell, then up
  // the cells.
  Keys({kKeyEsc, kKeyEsc, kKeyEnter});
  EXPECT_EQ(Accept(), 1);
  EXPECT_EQ(index[0], 2);
}

// While being edited the field is drawn in its highlight, 0x70; afterwards it is in its own
// colour, 0x1F, and the cursor is hidden.
TEST_F(FormTest, FieldIsEditedInItsHighlightAndShownInItsColourAfter) {
  Build(1);
  Set(1, "AB");
  std::string seen;
  uint8_t seen_attr = 0;
  console_.SetPreReadHook([&](int why) -> KeyCode {
    if (why == kPreReadForRead && seen.empty()) {
      seen = Shown(1);
      seen_attr = Attr(2, 5);
    }
    return 0;
  });
  Keys({kKeyEnd, kKeyEnter});
  EXPECT_EQ(Accept(), 1);
  EXPECT_EQ(seen, "AB      ");
  EXPECT_EQ(seen_attr, 0x70);
  EXPECT_EQ(Attr(2, 5), 0x1F);
  EXPECT_EQ(console_.cursor_shape(), CursorShape::kHidden);
  console_.SetPreReadHook(nullptr);
}

TEST_F(FormTest, LeftJustifyOptionRemovesLeadingBlanks) {
  Build(1, 0, [](ScreenBuilder&, int, RecordRef& f) {
    f.Options(kEntryLeftJustify);
  });
  Type("  AB");
  Keys({kKeyEnter});
  EXPECT_EQ(Accept(), 1);
  EXPECT_EQ(Value(1), "AB      ");
  EXPECT_EQ(Shown(1), "AB      ");
}

// A string picture over a 4-byte Long: the x beeps once and is dropped, so 1x2 stores 12, shown
// left-aligned in the 6 cells.
TEST_F(FormTest, StringPictureOverNumberTakesOnlyNumberCharacters) {
  uint8_t amount[4] = {};
  core::Picture pic = core::StringPicture(6);
  ScreenBuilder b = ScreenBuilder::Window(5, 20, 0x1B);
  b.PositionFrom(core::Descriptor::Byte(row_), core::Descriptor::Byte(col_));
  b.Entry(2, 2).Picture(&pic).Bind(core::Descriptor::Long(amount));
  def_ = b.Build();
  OpenScreen(def_);
  Keys({kKeyCtrlHome});
  Type("1x2");
  Keys({kKeyEnter});
  EXPECT_EQ(Accept(), 1);
  EXPECT_EQ(device_.bells(), 1);
  EXPECT_EQ(core::ToLong(core::Operand(core::Descriptor::Long(amount))), 12);
  EXPECT_EQ(Text(2, 2, 6), "12    ");
}

// With the only screen closed, Accept returns 0, sets error code 58, and leaves FieldNum at 0.
TEST_F(FormTest, AcceptWithoutScreenIsError58) {
  CloseTopScreen();
  EXPECT_EQ(Accept(), 0);
  EXPECT_EQ(core::ErrorCode(), 58);
  EXPECT_EQ(FieldNum(), 0);
}

TEST_F(ScreenTest, KeyTrapTakesSixteenRangesAndEmpties) {
  // Two codes give a range: 0x0801 to 0x080A holds 0x0805. The second range is given high to low
  // and still holds 0x011C. Those two ranges plus 14 of the 20 single traps fill the 16 slots, so
  // 0x0400 + 13 is trapped and 0x0400 + 14 is not. KeyTrap with no arguments empties the list.
  KeyTrap(0x0801, 0x080A);
  EXPECT_TRUE(IsTrapped(0x0805));
  KeyTrap(0x0120, 0x0118);  // either order
  EXPECT_TRUE(IsTrapped(0x011C));
  for (int i = 0; i < 20; ++i) KeyTrap(0x0400 + i);
  EXPECT_TRUE(IsTrapped(0x0400 + 13));
  EXPECT_FALSE(IsTrapped(0x0400 + 14));  // the list was full
  KeyTrap();
  EXPECT_FALSE(IsTrapped(0x0805));
}

// Ask returns the trapped key itself with EndedByTrap set. KeyWaiting only peeks at 'q', since the
// next Ask still returns it and clears the flag.
TEST_F(ScreenTest, AskReturnsTheRealKeyOfATrappedKey) {
  KeyTrap(kKeyCtrlEsc);
  Keys({kKeyCtrlEsc, 'q'});
  EXPECT_EQ(Ask(), kKeyCtrlEsc);
  EXPECT_TRUE(EndedByTrap());
  EXPECT_EQ(KeyWaiting(), 'q');
  EXPECT_EQ(Ask(), 'q');
  EXPECT_FALSE(EndedByTrap());
}

// A paste is text for the field under the cursor: it never completes the
// field, is never trapped and never reaches the next field; what does not
// fit is dropped, with one beep when text is lost.
TEST_F(FormTest, PasteIsTextForTheFieldUnderTheCursor) {
  const struct {
    const char* name;
    uint16_t options;
    const char* start;
    const char* paste;
    const char* value;
    int bells;
  } cases[] = {
      {"line breaks and tabs are blanks", 0, "", "ab\r\ncd\te", "ab cd e ", 0},
      {"cut at the field's end", 0, "", "Call client\r\nre hearing", "Call cli",
       1},
      {"a line break past the end is no loss", 0, "", "12345678\r\n",
       "12345678", 0},
      {"filling a field that completes at its end", kEntryAutoExit, "",
       "ABCDEFGHIJ", "ABCDEFGH", 1},
      {"insert mode up to the last blank", kEntryInsert, "ABCDEF", "xyz",
       "xyABCDEF", 1},
      {"upper case", kEntryUpperCase, "", "ab", "AB      ", 0},
      {"a trapped character is typed", 0, "", "Q", "Q       ", 0},
  };
  // The trap stays set for every case; only the case that pastes Q checks it.
  KeyTrap('Q');
  for (const auto& c : cases) {
    // Each case builds and opens a fresh form and closes it at the end, and counts bells against
    // its own starting count.
    Build(2, 0, [&c](ScreenBuilder&, int n, RecordRef& f) {
      if (n == 1) f.Options(c.options);
    });
    Set(1, c.start);
    const int bells = device_.bells();
    // The paste is followed by one Enter. Field 1 ends with that Enter and field 2 stays blank,
    // which shows the paste neither completed the field nor spilled into the next. In the insert
    // case "ABCDEF" has two trailing blanks, so x and y go in, z is lost, and there is one bell.
    device_.PushPaste(c.paste);
    Keys({kKeyEnter});
    EXPECT_EQ(Accept(), 1) << c.name;
    EXPECT_EQ(LastKey(), kKeyEnter) << c.name;
    EXPECT_FALSE(EndedByTrap()) << c.name;
    EXPECT_EQ(Value(1), c.value) << c.name;
    EXPECT_EQ(Value(2), "        ") << c.name;
    EXPECT_EQ(device_.keys_pending(), 0u) << c.name;
    EXPECT_EQ(device_.bells() - bells, c.bells) << c.name;
    CloseTopScreen();
  }
  KeyTrap();
}

// The pasted "y\r" is dropped as a whole with one bell, and Ask returns the next typed key, n.
TEST_F(ScreenTest, AskDropsAPasteWhole) {
  device_.PushPaste("y\r");
  Keys({'n'});
  EXPECT_EQ(Ask(), 'n');
  EXPECT_EQ(device_.bells(), 1);
}

}  // namespace
}  // namespace taldo::screen
