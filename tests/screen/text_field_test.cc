/*
 * Drives HandleTextField on a form built by ScreenBuilder: an entry at field 1 and a 2-row by
 * 20-column text field at field 2, bound to a blank string variable. Keys come from the test
 * device, either queued before Run or pushed by an exhausted handler once the queue is empty,
 * which lets a test capture the screen in the middle of editing. The tests check the rows and
 * attributes on screen, the bytes stored in the variable, and the code Run returns. In these tests
 * that code is 1 for leaving backwards with Esc and 3 for completing, including through a trapped
 * key. They also cover required fields, TakeFields and pasted text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/screen/display.h"
#include "runtime/screen/engine_state.h"
#include "runtime/screen/field_handler.h"
#include "runtime/screen/screen_def.h"
#include "runtime/screen/text_field_model.h"
#include "tests/screen/screen_test_support.h"

namespace taldo::screen {
namespace {

using console::KeyCode;

constexpr uint8_t kColour = 0x1E;
constexpr uint8_t kHighlight = 0x70;
constexpr int kRow = 10;
constexpr int kColumn = 20;

// A form with the remarks: a text field of 2 rows x 20 columns over a
// string variable (field 2 after a passed-over field 1).
class TextFieldTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    console_.SetBlankDelayTicks(0);
    device_.SetIdleLimitMs(1000);
    // Every case starts from a blank variable; 60 bytes cover the longest length used.
    std::memset(remarks_, ' ', sizeof remarks_);
  }

  // The text field is bound to the first `length` bytes of remarks_, and field_ points at it,
  // field 2.
  void Open(int length, uint16_t options) {
    ScreenBuilder b = ScreenBuilder::FullScreen(0x17);
    b.Entry(1, 1);
    b.TextField(kRow, kColumn, 2, 20, kColour)
        .Bind(core::Descriptor::String(remarks_, length))
        .Highlight(kHighlight)
        .Options(options);
    def_ = b.Build();
    OpenScreen(def_);
    screen_ = CurrentScreenContext();
    ASSERT_NE(screen_, nullptr);
    field_ = screen_->field(2);
  }

  std::string Remarks(int length) const {
    return std::string(reinterpret_cast<const char*>(remarks_), length);
  }
  int Run() { return HandleTextField(*screen_, *field_); }

  uint8_t remarks_[60];
  ScreenDef def_;
  ScreenContext* screen_ = nullptr;
  Field* field_ = nullptr;
};

TEST_F(TextFieldTest, FortyCharacterStringFillsTwoRowsWithoutFiller) {
  // Exactly 40 characters fill both rows, so no filler shows.
  std::memcpy(remarks_, "Hearing moved to the third floor, room 4", 40);
  Open(40, kEntryOverwrite | kEntryLeftJustify);
  std::string row1, row2;
  uint8_t attr = 0;
  // This runs once the queued keys are used up: it captures the screen while the field is still
  // being edited, then pushes Esc so Run returns.
  device_.SetExhaustedHandler([&] {
    row1 = Text(kRow, kColumn, 20);
    row2 = Text(kRow + 1, kColumn, 20);
    attr = Attr(kRow + 1, kColumn + 19);
    device_.PushCode(console::kKeyEsc);
  });
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(row1, "Hearing moved to the");
  EXPECT_EQ(row2, " third floor, room 4");
  EXPECT_EQ(attr, kHighlight);
  // The highlight applies only while editing; once the field is left, the cell is back in the
  // field colour.
  EXPECT_EQ(Attr(kRow + 1, kColumn + 19), kColour);
}

TEST_F(TextFieldTest, ShorterStringShowsTheFillerPastItsEnd) {
  Open(30, kEntryOverwrite);
  // Before editing, the cells past the 30 characters show blanks; the filler appears only while
  // the field is being edited.
  EXPECT_EQ(Text(kRow + 1, kColumn + 10, 10), std::string(10, ' '));
  std::string row2;
  device_.SetExhaustedHandler([&] {
    row2 = Text(kRow + 1, kColumn, 20);
    device_.PushCode(console::kKeyEsc);
  });
  Run();
  EXPECT_EQ(row2, std::string(10, ' ') + std::string(10, kTextFiller));
}

TEST_F(TextFieldTest, TypedTextIsStoredWhenTheFieldCompletes) {
  Open(40, kEntryOverwrite | kEntryUpperCase);
  Type("late");
  Keys({console::kKeyEnter, console::kKeyEnter});
  EXPECT_EQ(Run(), 3);
  EXPECT_EQ(Remarks(40), "LATE" + std::string(36, ' '));
  EXPECT_TRUE(Changed());
  EXPECT_EQ(Text(kRow, kColumn, 4), "LATE");
  // After completion the text is redrawn in the field colour, not the highlight.
  EXPECT_EQ(Attr(kRow, kColumn), kColour);
}

TEST_F(TextFieldTest, TrappedKeyCompletesWithoutStoring) {
  Open(40, kEntryOverwrite);
  KeyTrap(console::kKeyCtrlEnter);
  Type("x");
  Keys({console::kKeyCtrlEnter});
  // The trapped Ctrl-Enter completes with 3 but stores nothing, so the variable keeps its blanks.
  EXPECT_EQ(Run(), 3);
  EXPECT_EQ(Remarks(40), std::string(40, ' '));
  EXPECT_EQ(LastKey(), console::kKeyCtrlEnter);
}

// The procedure takes what a trapped key left in the field: every line of
// the text, also those scrolled out of view.
TEST_F(TextFieldTest, TakeFieldsStoresTheTextATrappedKeyLeft) {
  const struct {
    const char* what;
    int length;
    std::vector<KeyCode> keys;
    std::string expected;
  } kCases[] = {
      {"typed on the first line",
       40,
       {'n', 'e', 'w'},
       "new" + std::string(37, ' ')},
      {"typed on the third line, the first scrolled away",
       60,
       {console::kKeyDown, console::kKeyDown, 'z'},
       "old" + std::string(37, ' ') + "z" + std::string(19, ' ')},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::memset(remarks_, ' ', sizeof remarks_);
    std::memcpy(remarks_, "old", 3);
    Open(c.length, kEntryOverwrite);
    KeyTrap();
    KeyTrap(console::kKeyCtrlEnter);
    for (KeyCode k : c.keys) device_.PushCode(k);
    Keys({console::kKeyCtrlEnter});
    EXPECT_EQ(Run(), 3);
    EXPECT_EQ(Remarks(3), "old");  // the handler itself stores nothing
    // TakeFields writes the text the trapped key left into the variable, lines out of view
    // included.
    TakeFields();
    EXPECT_EQ(Remarks(c.length), c.expected);
    // Closing the screen lets the next case open a fresh one.
    CloseTopScreen();
  }
}

TEST_F(TextFieldTest, RequiredBlankTextFlashesAndEntryRestarts) {
  Open(40, kEntryOverwrite | kEntryRequired);
  int bells = device_.bells();
  // Enter twice on blank required text rings the bell once and starts the entry again instead of
  // completing.
  Keys({console::kKeyEnter, console::kKeyEnter});
  // The flash waits for a key and leaves it for the entry that follows.
  Type("A");
  Keys({console::kKeyEnter, console::kKeyEnter});
  EXPECT_EQ(Run(), 3);
  EXPECT_EQ(device_.bells() - bells, 1);
  EXPECT_EQ(Remarks(40), "A" + std::string(39, ' '));
}

TEST_F(TextFieldTest, UnchangedEscLeavesBackwards) {
  Open(40, kEntryOverwrite);
  Type("b");
  // The first Esc undoes the typed b and the second leaves, so nothing is stored and Changed()
  // stays false.
  Keys({console::kKeyEsc, console::kKeyEsc});
  EXPECT_EQ(Run(), 1);
  EXPECT_FALSE(Changed());
  EXPECT_EQ(Remarks(40), std::string(40, ' '));
}

TEST_F(TextFieldTest, PasteFillsTheLinesAndNeverCompletesTheField) {
  const std::string blanks(20, ' ');
  const struct {
    const char* name;
    std::string paste;
    std::string row1, row2;
    int bells;
  } cases[] = {
      {"a line break starts the next line", "Call client\r\nre hearing moved",
       "Call client" + blanks.substr(11),
       "re hearing moved" + blanks.substr(16), 0},
      {"a full line runs on without an empty line", "12345678901234567890\nabc",
       "12345678901234567890", "abc" + blanks.substr(3), 0},
      {"a third line is dropped", "one\ntwo\nthree", "one" + blanks.substr(3),
       "two" + blanks.substr(3), 1},
      {"cut at the end of the text", std::string(45, 'x'), std::string(20, 'x'),
       std::string(20, 'x'), 1},
      {"a line break at the end is no loss", std::string(40, 'y') + "\r\n",
       std::string(20, 'y'), std::string(20, 'y'), 0},
      {"a tab is a blank", "a\tb", "a b" + blanks.substr(3), blanks, 0},
  };
  // One trap serves every case, because the same Ctrl-Enter ends each field.
  KeyTrap(console::kKeyCtrlEnter);
  for (const auto& c : cases) {
    std::memset(remarks_, ' ', sizeof remarks_);
    Open(40, kEntryOverwrite | kEntryLeftJustify);
    // A baseline for each case, so only the bells of this paste are counted.
    const int bells = device_.bells();
    device_.PushPaste(c.paste);
    Keys({console::kKeyCtrlEnter});
    EXPECT_EQ(Run(), 3) << c.name;
    EXPECT_EQ(LastKey(), console::kKeyCtrlEnter) << c.name;
    EXPECT_EQ(Text(kRow, kColumn, 20), c.row1) << c.name;
    EXPECT_EQ(Text(kRow + 1, kColumn, 20), c.row2) << c.name;
    // No keys left pending shows the whole paste was taken in without completing the field; only
    // the queued Ctrl-Enter ended it.
    EXPECT_EQ(device_.keys_pending(), 0u) << c.name;
    EXPECT_EQ(device_.bells() - bells, c.bells) << c.name;
    CloseTopScreen();
  }
  KeyTrap();
}

}  // namespace
}  // namespace taldo::screen
