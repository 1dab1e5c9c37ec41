/*
 * Tests two things: the run-length expansion used for screen text, and the record layout
 * ScreenBuilder produces. The layout checks cover field numbering, a repeat group's first and last
 * fields and member count, menu item counts with colour inheritance, and the run-length line that
 * forms a box's sides.
 */
#include "runtime/screen/screen_def.h"

#include <gtest/gtest.h>

#include <string>

namespace taldo::screen {
namespace {

// A 0xFF byte followed by a value and a count expands to that value repeated count times (0xCD
// three times in the second case), and a zero value works too. A run missing its count is dropped,
// and a zero count gives nothing. RunOf must round-trip 300 copies, a count above 255.
TEST(RunLengthTest, ExpandsRunsAndKeepsOtherBytes) {
  struct Case {
    std::string coded;
    std::string expanded;
  };
  const Case cases[] = {
      {"ABC", "ABC"},
      {std::string("\xC9\xFF\xCD\x03\xBB"),
       std::string("\xC9\xCD\xCD\xCD\xBB")},
      {std::string("\xBA\xFF\x00\x02\xBA", 5), std::string("\xBA\0\0\xBA", 4)},
      {std::string("A\xFF\x41"), "A"},  // a run cut short is dropped
      {std::string("\xFF\x41\x00", 3), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpandRunLength(c.coded), c.expanded) << c.coded;
  }
  EXPECT_EQ(ExpandRunLength(RunOf('x', 300)), std::string(300, 'x'));
}

// The group holds three members but covers only fields 2 and 3, so the variable counts as a member
// but not as a field. The record after the group's own record points back to it through group.
TEST(ScreenBuilderTest, NumbersFieldsAndGroupsTheirRecords) {
  uint8_t index[1] = {0};
  ScreenBuilder b = ScreenBuilder::Window(10, 20, 0x1B);
  b.Box(0x1F);  // top line, a repeat group of sides, bottom line
  b.Entry(2, 2);
  RecordRef group = b.BeginRepeat(4, 2, 1, 10);
  group.Index(core::Descriptor::Byte(index));
  b.Variable(3, 2, 5);
  b.Entry(3, 8);
  b.Entry(3, 9);
  b.EndRepeat();
  RecordRef menu = b.Menu(8, 2);
  b.Item(8, 2, "One");
  b.Item(9, 2, "Two").Colour(0x1E);
  b.Pause(10, 2);
  ScreenDef def = b.Build();

  EXPECT_EQ(def.FieldCount(), 5);
  const ScreenRecord& g = def.records[group.index()];
  EXPECT_EQ(g.first_field, 2);
  EXPECT_EQ(g.last_field, 3);
  EXPECT_EQ(g.member_count, 3);
  EXPECT_EQ(def.records[group.index() + 1].group, group.index());
  EXPECT_EQ(def.records[menu.index()].item_count, 2);
  const ScreenRecord& two = def.records[menu.index() + 2];
  EXPECT_EQ(two.colour, 0x1E);
  EXPECT_FALSE(two.flags & kRecordInheritColour);
  // An item given its own Colour loses kRecordInheritColour, while the first item keeps it.
  EXPECT_TRUE(def.records[menu.index() + 1].flags & kRecordInheritColour);
  // The box's sides are one run-length line repeated down the window.
  const ScreenRecord& sides = def.records[2];
  EXPECT_EQ(sides.group, 1);
  EXPECT_EQ(def.records[1].rows, 8);
  EXPECT_EQ(ExpandRunLength(sides.text),
            "\xBA" + std::string(18, '\0') + "\xBA");
}

}  // namespace
}  // namespace taldo::screen
