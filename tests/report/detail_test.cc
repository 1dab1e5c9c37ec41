// Building detail texts and filling their report fields.
#include <gtest/gtest.h>

#include "runtime/core/picture.h"
#include "runtime/core/value.h"
#include "runtime/report/report.h"

namespace taldo::report {
namespace {

using core::Descriptor;

// At pads with blanks up to a 1-based column counted from the last line break, so At(5, "AB")
// gives four blanks before AB; after "\n\r" the count starts again, and At(3, "C") gives two
// blanks.
TEST(DetailTextTest, ColumnsCountFromTheLastLineBreak) {
  DetailText text;
  text.At(5, "AB").Text("\n\r").At(3, "C").Text("\r\n\r").At(1, "D");
  EXPECT_EQ(text.text(), "    AB\n\r  C\r\n\rD");
}

// After "ABCDEF" the next column is 7, already past 3, so "G" is appended right away, with no
// blanks and without overwriting anything.
TEST(DetailTextTest, ColumnAlreadyPassedAppendsAtTheCurrentColumn) {
  DetailText text;
  text.At(1, "ABCDEF").At(3, "G");
  EXPECT_EQ(text.text(), "ABCDEFG");
}

// line_count counts only the "\n" bytes: "\r\n\r\f\r" has one, "T\n\rC\r\n\n\r" has three, and a
// lone "\r" has none.
TEST(DetailTest, LineCountIsTheNumberOfLineFeeds) {
  struct Case {
    const char* text;
    int lines;
  } cases[] = {
      {"\r", 0},
      {"\r\n\r\f\r", 1},
      {"A\n\rB\r\n\r", 2},
      {"T\n\rC\r\n\n\r", 3},
  };
  for (const Case& c : cases) {
    Detail detail{DetailText(c.text)};
    EXPECT_EQ(detail.line_count(), c.lines)
        << "text " << ::testing::PrintToString(std::string(c.text));
  }
}

// The caption is cut to the field width of 10 ("A CAPTION "), and the plain amount field of 6 is
// left-aligned and blank-filled ("1234  "); the picture field takes its text from FormatPicture.
TEST(DetailTest, FieldsAreFilledPlainByWidthAndPictureByPicture) {
  uint8_t name_bytes[20];
  Descriptor name = Descriptor::String(name_bytes, 20);
  core::Assign("A CAPTION LONGER THAN THE FIELD", name);
  uint8_t amount_bytes[4];
  Descriptor amount = Descriptor::Long(amount_bytes);
  core::AssignInteger(1234, amount);
  static const core::Picture kAmount =
      core::NumericPicture(6, 0, {.grouping = true});

  Detail detail{DetailText()
                    .At(1, "Name:")
                    .Field(7, name, 10)
                    .Field(18, amount, kAmount)
                    .Field(26, amount, 6)
                    .Text("\r\n\r")};
  // FillFields writes the current values of the descriptors into the detail's text in place.
  detail.FillFields();
  EXPECT_EQ(detail.text(), "Name: A CAPTION  " +
                               core::FormatPicture(kAmount, "1234") +
                               " 1234  \r\n\r");

  // Shorter values are blank-filled again on the next fill.
  core::Assign("SHORT", name);
  // The ten bytes at offset 6 become "SHORT" and five blanks, so nothing of the longer caption is
  // left.
  detail.FillFields();
  EXPECT_EQ(detail.text().substr(6, 10), "SHORT     ");
}

// The expected size of 14 means the date picture's text is ten characters; the field at column 2
// leaves one leading blank.
TEST(DetailTest, DateFieldShowsThroughTheDatePicture) {
  static const core::Picture kDate = core::DatePicture(2);
  uint8_t date_bytes[4];
  Descriptor date = Descriptor::Long(date_bytes);
  core::AssignInteger(0, date);
  Detail detail{DetailText().Field(2, date, kDate).Text("\r\n\r")};
  detail.FillFields();
  std::string expected = " ";
  expected += core::FormatPicture(kDate, "0");
  expected += "\r\n\r";
  EXPECT_EQ(detail.text(), expected);
  EXPECT_EQ(detail.text().size(), 1u + 10u + 3u);
}

// FieldAt takes a 0-based offset into the whole text, so offset 6 is the first underscore of
// "Code: __", and XY replaces both underscores.
TEST(DetailTest, FieldAtAnOffsetOfAWholeText) {
  uint8_t code_bytes[2];
  Descriptor code = Descriptor::String(code_bytes, 2);
  core::Assign("XY", code);
  Detail detail{DetailText("Code: __ end\r\n\r").FieldAt(6, code, 2)};
  detail.FillFields();
  EXPECT_EQ(detail.text(), "Code: XY end\r\n\r");
}

}  // namespace
}  // namespace taldo::report
