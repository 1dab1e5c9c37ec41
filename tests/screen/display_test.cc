/*
 * Tests drawing calls that act on the screen directly or on an open screen's fields: wiping,
 * shifting, writing through pictures, the cursor, colours, and moving values between fields and
 * their variables. Each test paints through the fake console, calls one group of functions, and
 * reads back characters with Text and attributes with Attr. Several calls also set the current
 * position area, which the no-argument FieldRow and FieldCols read, and which gives PutText its
 * row when none is passed.
 */
#include "runtime/screen/display.h"

#include <gtest/gtest.h>

#include <cstring>

#include "runtime/core/picture.h"
#include "runtime/screen/field_handler.h"
#include "runtime/screen/screen_def.h"
#include "tests/screen/screen_test_support.h"

namespace taldo::screen {
namespace {

class DisplayTest : public ScreenTest {
 protected:
  // Rows are 1 to 25 and are filled with the letter 'A' + row across all 80 columns, so row 3
  // holds D and row 5 holds F.
  void FillScreen(uint8_t attribute) {
    for (int row = 1; row <= 25; ++row) {
      std::vector<uint8_t> text(80);
      for (int c = 0; c < 80; ++c) text[c] = static_cast<uint8_t>('A' + row);
      console_.WriteRun(console::kRunSetAttribute, attribute, 80, 1, row, text);
    }
  }
};

// Wipe(3, 4, 2, 5) blanks rows 3 to 4 and columns 4 to 8, so columns 3 and 9 still show D.
// Wipe(24, 79) with no size runs to the screen edges: from column 79 that is 2 columns wide.
TEST_F(DisplayTest, WipeBlanksKeepingAttributesAndSetsThePosition) {
  FillScreen(0x2E);
  Wipe(3, 4, 2, 5);
  EXPECT_EQ(Text(3, 3, 7), "D     D");
  EXPECT_EQ(Text(4, 4, 5), "     ");
  EXPECT_EQ(Attr(3, 4), 0x2E);
  EXPECT_EQ(Text(5, 4, 1), "F");
  Area a = CurrentPosition();
  EXPECT_EQ(a.row, 3);
  EXPECT_EQ(a.column, 4);
  EXPECT_EQ(a.height, 2);
  EXPECT_EQ(a.width, 5);
  Wipe(24, 79);  // to the screen edges
  EXPECT_EQ(Text(25, 79, 2), "  ");
  EXPECT_EQ(CurrentPosition().width, 2);
}

// The override has foreground 0x0E on background 1, so the wiped cells take 0x1E. Once UseColour()
// drops it, Wipe() keeps the filled attribute 0x2E.
TEST_F(DisplayTest, WipeUnderOverrideTakesTheOverrideColour) {
  FillScreen(0x2E);
  UseColour(0x0E, 1);
  Wipe(2, 2, 1, 3);
  EXPECT_EQ(Attr(2, 2), 0x1E);
  UseColour();
  Wipe();
  EXPECT_EQ(Text(25, 1, 80), std::string(80, ' '));
  EXPECT_EQ(Attr(25, 1), 0x2E);
}

// Each row has its own attribute, 0x10 + row, so Attr(2, 1) still reading 0x12 after the shift
// shows that only characters moved. The row the shift leaves empty is blanked.
TEST_F(DisplayTest, ShiftAreaMovesCharactersNotAttributes) {
  for (int row = 1; row <= 5; ++row) {
    std::string t = "row" + std::to_string(row);
    std::vector<uint8_t> bytes(t.begin(), t.end());
    console_.WriteRun(console::kRunSetAttribute,
                      static_cast<uint8_t>(0x10 + row), 4, 1, row, bytes);
  }
  ShiftArea(2, 1, 3, 4, 1);  // rows 2..4 up by one
  EXPECT_EQ(Text(2, 1, 4), "row3");
  EXPECT_EQ(Text(3, 1, 4), "row4");
  EXPECT_EQ(Text(4, 1, 4), "    ");
  EXPECT_EQ(Attr(2, 1), 0x12);
  EXPECT_EQ(Text(5, 1, 4), "row5");
  ShiftArea(2, 1, 3, 4, -1);  // and down again
  EXPECT_EQ(Text(2, 1, 4), "    ");
  EXPECT_EQ(Text(3, 1, 4), "row3");
  EXPECT_EQ(Text(4, 1, 4), "row4");
  ShiftArea(1, 1, 2, 4, 40);  // out of range counts as 1
  EXPECT_EQ(Text(1, 1, 4), "    ");
}

// With no row given, PutText uses row 6 from the previous call, and the 6-wide string picture pads
// "ab" with blanks.
TEST_F(DisplayTest, PutTextWritesThroughPictureInTheCurrentColour) {
  ScreenDef def = ScreenBuilder::FullScreen(0x1E).Build();
  OpenScreen(def);
  core::Picture date = core::DatePicture(2);
  PutText(5, 10, core::Operand(int32_t{69462}), &date);  // a day count
  EXPECT_EQ(Attr(5, 10), 0x1E);
  EXPECT_EQ(CurrentPosition().width, 10);
  PutText(6, 10, core::Operand("abc"));
  EXPECT_EQ(Text(6, 10, 3), "abc");
  EXPECT_EQ(CurrentPosition().width, 3);
  core::Picture s = core::StringPicture(6);
  PutText(std::nullopt, 20, core::Operand("ab"), &s);
  EXPECT_EQ(Text(6, 20, 6), "ab    ");
  EXPECT_EQ(CurrentPosition().row, 6);
}

TEST_F(DisplayTest, CursorAtShowsAndHides) {
  CursorAt(4, 7);
  EXPECT_EQ(console_.cursor_row(), 4);
  EXPECT_EQ(console_.cursor_column(), 7);
  EXPECT_EQ(console_.cursor_shape(), console::CursorShape::kNormal);
  CursorAt();
  EXPECT_EQ(console_.cursor_shape(), console::CursorShape::kHidden);
}

// A border of 0x14 shows as 0x04, and a window with its own Border(2) does not replace it.
// UseColour(0x1C) moves bit 4 of the foreground into the blink bit 0x80 and keeps the low nibble
// C, giving 0x8C.
TEST_F(DisplayTest, UseColourBorderAndBlinkBit) {
  UseColour(std::nullopt, std::nullopt, 0x14);
  EXPECT_EQ(console_.border(), 0x04);
  ScreenDef def = ScreenBuilder::Window(3, 3, 0x1B).Border(2).Build();
  OpenScreen(def);
  EXPECT_EQ(console_.border(), 0x04);  // overridden
  UseColour(0x1C);  // blink bit from foreground bit 4, background 0
  EXPECT_EQ(CurrentColour(), 0x8C);
  UseColour();
}

// Three fields bound through pictures (the name picture also over the Long code) and a fourth
// field with no picture or variable. when and code start at zero.
struct FieldsFixture {
  uint8_t name[6];
  uint8_t when[4];
  uint8_t code[4];
  core::Picture name_pic = core::StringPicture(6);
  core::Picture date_pic = core::DatePicture(2);
  ScreenDef def;
  int pause_record = 0;
  FieldsFixture() {
    std::memset(name, ' ', sizeof name);
    std::memset(when, 0, sizeof when);
    std::memset(code, 0, sizeof code);
    ScreenBuilder b = ScreenBuilder::FullScreen(0x1B);
    b.Entry(2, 3, 0x1F)
        .Picture(&name_pic)
        .Bind(core::Descriptor::String(name, 6));
    b.Entry(3, 3, 0x1F).Picture(&date_pic).Bind(core::Descriptor::Long(when));
    b.Entry(4, 3).Picture(&name_pic).Bind(core::Descriptor::Long(code));
    b.Entry(5, 3);
    def = b.Build();
  }
};

// ShowFields writes each variable through its picture in the field colour. TakeFields(1, 3) reads
// the cells back the same way, so "7" becomes the number 7 and the date's value is unchanged.
// ClearFields blanks both the cells and the variables: strings become spaces and Longs become 0.
TEST_F(DisplayTest, ShowClearAndTakeFieldsGoThroughPictures) {
  FieldsFixture f;
  OpenScreen(f.def);
  core::Assign(core::Operand("SMITH"), core::Descriptor::String(f.name, 6));
  core::AssignInteger(69462, core::Descriptor::Long(f.when));
  core::AssignInteger(42, core::Descriptor::Long(f.code));
  ShowFields();
  EXPECT_EQ(Text(2, 3, 6), "SMITH ");
  EXPECT_EQ(Text(3, 3, 10), core::FormatPicture(f.date_pic, "69462"));
  EXPECT_EQ(Text(4, 3, 6), "42    ");
  EXPECT_EQ(Attr(2, 3), 0x1F);

  // What the screen shows is taken back into the variables.
  core::Assign(core::Operand("JONES"), core::Descriptor::ScreenField(1));
  core::Assign(core::Operand("7"), core::Descriptor::ScreenField(3));
  TakeFields(1, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f.name), 6), "JONES ");
  EXPECT_EQ(core::ToLong(core::Operand(core::Descriptor::Long(f.code))), 7);
  EXPECT_EQ(core::ToLong(core::Operand(core::Descriptor::Long(f.when))), 69462);

  ClearFields(3, 1);  // either order
  EXPECT_EQ(Text(2, 3, 6), "      ");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f.name), 6), "      ");
  EXPECT_EQ(core::ToLong(core::Operand(core::Descriptor::Long(f.code))), 0);
}

// Writing 8 characters to the 6-cell field keeps the first 6, and reading into 4 bytes takes the
// first 4. With no screen open, reading field 1 as a number gives 0.
TEST_F(DisplayTest, ScreenFieldTextReadsAndWritesTheCells) {
  FieldsFixture f;
  OpenScreen(f.def);
  core::Assign(core::Operand("ABCDEFGH"), core::Descriptor::ScreenField(1));
  EXPECT_EQ(Text(2, 3, 7), "ABCDEF ");
  uint8_t out[4];
  core::Assign(core::Operand(core::Descriptor::ScreenField(1)),
               core::Descriptor::String(out, 4));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "ABCD");
  CloseTopScreen();
  core::Assign(core::Operand("X"), core::Descriptor::ScreenField(1));
  EXPECT_EQ(core::ToLong(core::Operand(core::Descriptor::ScreenField(1))), 0);
}

// The window sits at row 5, column 10, so an entry at (2, 4) is on screen row 6, column 13 (5 + 2
// - 1, 10 + 4 - 1). The Point is field 3, 15 columns wide. The last two checks read the area set
// by Wipe.
TEST_F(DisplayTest, FieldPositionsAndSizes) {
  FieldsFixture f;
  uint8_t row[1] = {5}, col[1] = {10};
  ScreenBuilder b = ScreenBuilder::Window(6, 20, 0x1B);
  b.PositionFrom(core::Descriptor::Byte(row), core::Descriptor::Byte(col));
  RecordRef title = b.Text(1, 3, "Title");
  b.Entry(2, 4).Picture(&f.name_pic).Bind(core::Descriptor::String(f.name, 6));
  b.Entry(3, 4);
  b.Point(4, 2, 1, 15);
  ScreenDef def = b.Build();
  OpenScreen(def);
  EXPECT_EQ(FieldRow(ScreenItem::Header()), 5);
  EXPECT_EQ(FieldCol(ScreenItem::Header()), 10);
  EXPECT_EQ(FieldRows(ScreenItem::Header()), 6);
  EXPECT_EQ(FieldCols(ScreenItem::Header()), 20);
  EXPECT_EQ(FieldRow(ScreenItem::Field(1)), 6);
  EXPECT_EQ(FieldCol(ScreenItem::Field(1)), 13);
  EXPECT_EQ(FieldRows(ScreenItem::Field(1)), 1);
  EXPECT_EQ(FieldCols(ScreenItem::Field(1)), 6);
  EXPECT_EQ(FieldRows(ScreenItem::Field(2)), 0);  // no picture
  EXPECT_EQ(FieldCols(ScreenItem::Field(3)), 15);
  EXPECT_EQ(FieldRow(ScreenItem::Record(title.index())), 5);
  EXPECT_EQ(FieldCols(ScreenItem::Record(title.index())), 5);
  Wipe(7, 8, 2, 3);
  EXPECT_EQ(FieldRow(), 7);
  EXPECT_EQ(FieldCols(), 3);
}

// Row 30 is clamped to 25 and column 0 to 1. Only one row is left below row 25, so the height is
// 1, and the width is cut to 80.
TEST_F(DisplayTest, CurrentPositionIsClamped) {
  SetCurrentPosition(30, 0, 9, 100);
  Area a = CurrentPosition();
  EXPECT_EQ(a.row, 25);
  EXPECT_EQ(a.column, 1);
  EXPECT_EQ(a.height, 1);
  EXPECT_EQ(a.width, 80);
}

}  // namespace
}  // namespace taldo::screen
