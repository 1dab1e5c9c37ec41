// Picture STRING variables and screen fields: rules 5, 6 and 7.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "runtime/core/condition.h"
#include "runtime/core/picture.h"
#include "runtime/core/screen_field_hook.h"
#include "runtime/core/value.h"
#include "runtime/core/value_vars.h"

namespace taldo::core {
namespace {

// An open screen whose fields hold text.
class FakeScreen : public ScreenFieldAccess {
 public:
  // A field missing from the map reports false, and such a field reads as empty text (last test).
  bool ReadFieldText(int field, std::string* text) override {
    auto it = fields.find(field);
    if (it == fields.end()) return false;
    *text = it->second;
    return true;
  }
  // Writing a field that does not exist yet creates it.
  void WriteFieldText(int field, std::string_view text) override {
    fields[field] = std::string(text);
  }
  std::map<int, std::string> fields;
};

class PictureValueTest : public ::testing::Test {
 protected:
  // Detaches the screen so the global hook never points at a test's local FakeScreen after it is
  // gone.
  void TearDown() override { SetScreenFieldAccess(nullptr); }
  // Formats to 10 characters, which is the size of the buffers the tests give it.
  const Picture date_ = DatePicture(2);
};

TEST_F(PictureValueTest, StandardDateIsStoredAsItsFormattedText) {
  uint8_t bytes[10] = {};
  const PictureStringVar date(bytes, date_);
  // A day number is stored as the picture's formatted text. Zero gives only the separators, padded
  // with blanks.
  date.Set(72746);
  EXPECT_EQ(date.value(), " 2/29/2000");
  date.Set(0);
  EXPECT_EQ(date.value(), "  /  /    ");
}

TEST_F(PictureValueTest, PictureStringReadsBackAsTheStandardDate) {
  uint8_t bytes[10] = {};
  uint8_t long_bytes[4] = {};
  const PictureStringVar date(bytes, date_);
  const LongVar day(long_bytes);
  date.Set(69404);
  // Reading the picture string as a LONG gives back the day number, and Text() gives that number's
  // digits.
  day.Set(date);
  EXPECT_EQ(day.value(), 69404);
  EXPECT_EQ(date.Text(), "69404");
  // Compared as a number, not as the text " 1/05/1991".
  EXPECT_EQ(Compare(date, 69404), 0);
  EXPECT_EQ(Compare(date, 100000), -1);
}

TEST_F(PictureValueTest, TypedTextIsDeformattedOnAssignment) {
  uint8_t bytes[10];
  std::string typed = "1/5/91    ";
  std::copy(typed.begin(), typed.end(), bytes);
  uint8_t long_bytes[4] = {};
  // All 10 bytes are filled with the typed, unpadded date. Deformatting it through the picture
  // yields the same day as 1/05/1991 above.
  Assign(Descriptor::PictureString(bytes, date_), Descriptor::Long(long_bytes));
  EXPECT_EQ(ToLong(Descriptor::Long(long_bytes)), 69404);
}

TEST_F(PictureValueTest, StringPictureKeepsTheCharacters) {
  const Picture picture = StringPicture(10);
  uint8_t bytes[10] = {};
  const PictureStringVar name(bytes, picture);
  name.Set("ABC");
  // Padded with blanks to the picture's width of 10, yet it still compares equal to "ABC".
  EXPECT_EQ(name.value(), "ABC       ");
  EXPECT_EQ(Compare(name, "ABC"), 0);  // compared as a string
}

TEST_F(PictureValueTest, ScreenFieldReadsAndWritesThroughTheHook) {
  FakeScreen screen;
  screen.fields[3] = " 42.7 ";
  SetScreenFieldAccess(&screen);
  const Descriptor field = Descriptor::ScreenField(3);
  // The text " 42.7 " reads as the LONG 42, with the fraction dropped. In the next line the
  // field's trailing blank does not make it differ from " 42.7".
  EXPECT_EQ(ToLong(field), 42);
  EXPECT_EQ(Compare(field, " 42.7"), 0);  // a string against a string
  Assign(-12, field);
  EXPECT_EQ(screen.fields[3], "-12");
  // kHighest fills the field with 255 bytes of 0xFF.
  Clear(field, ClearMode::kHighest);
  EXPECT_EQ(screen.fields[3], std::string(255, '\xFF'));
}

TEST_F(PictureValueTest, PictureValueIsFormattedOnTheScreen) {
  FakeScreen screen;
  screen.fields[1] = "";
  SetScreenFieldAccess(&screen);
  const Descriptor field = Descriptor::PictureValue(1, date_);
  // Writes go out formatted through the date picture, and reads deformat back to the same number.
  Assign(36163, field);
  EXPECT_EQ(screen.fields[1], " 1/01/1900");
  EXPECT_EQ(ToLong(field), 36163);
}

TEST_F(PictureValueTest, WithoutAnOpenScreenFieldsReadEmptyAndIgnoreWrites) {
  // No screen is attached here, since every TearDown clears the hook. Reads give 0 and "", and the
  // write is dropped.
  const Descriptor field = Descriptor::ScreenField(1);
  EXPECT_EQ(ToLong(field), 0);
  EXPECT_EQ(ToText(field), "");
  Assign("X", field);  // nothing happens
  FakeScreen screen;   // a screen with no field 1
  SetScreenFieldAccess(&screen);
  EXPECT_EQ(ToText(field), "");
}

}  // namespace
}  // namespace taldo::core
