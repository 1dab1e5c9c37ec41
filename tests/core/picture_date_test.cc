/*
 * Tests date pictures. DatePicture builds a fixed-width template for one of twelve layouts.
 * FormatPicture turns a day number given as decimal text into that layout, and DeformatPicture
 * reads typed text back to a day number, giving "0" for anything that is not a valid date. Month
 * names come from the current text table, so the test that loads another table restores it at the
 * end.
 */
#include <string>

#include "gtest/gtest.h"
#include "runtime/core/picture.h"
#include "runtime/core/text_table.h"

namespace taldo::core {
namespace {

// Fixtures used by several tests; the cases below show the same values as the dates their names
// give.
constexpr int32_t kJan5th1991 = 69404;
constexpr int32_t kChristmas2024 = 81812;

// The application's date picture: format 2, "/", no blank when zero.
Picture AppDate() { return DatePicture(2, '/'); }

// Values below 4 or above 109211, zero, empty and non-numeric text all show the bare template.
// Blanks around the digits are ignored, so "  69404 " still shows a date.
TEST(DatePictureTest, ApplicationPictureShowsMonthWithoutLeadingZero) {
  const struct {
    const char* value;
    const char* shown;
  } cases[] = {
      {"4", " 1/01/1801"},      {"36163", " 1/01/1900"},
      {"72746", " 2/29/2000"},  {"81812", "12/25/2024"},
      {"109211", "12/31/2099"}, {"0", "  /  /    "},
      {"109212", "  /  /    "}, {"3", "  /  /    "},
      {"-5", "  /  /    "},     {"", "  /  /    "},
      {"abc", "  /  /    "},    {"  69404 ", " 1/05/1991"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatPicture(AppDate(), c.value), c.shown)
        << "value \"" << c.value << "\"";
  }
}

// The twelve layouts cover month-first, day-first and year-first orders with two- or four-digit
// years, abbreviated and full month names, and compact digit-only forms. Format 4 pads the full
// name so every date has the same width.
TEST(DatePictureTest, EveryFormatShowsItsLayout) {
  const struct {
    int format;
    int32_t date;
    const char* shown;
  } cases[] = {
      {1, kJan5th1991, " 1/05/91"},
      {2, kJan5th1991, " 1/05/1991"},
      {3, kJan5th1991, "JAN  5,1991"},
      {4, kJan5th1991, "January 5, 1991   "},
      {5, kJan5th1991, " 5/01/91"},
      {6, kJan5th1991, " 5/01/1991"},
      {7, kJan5th1991, " 5/JAN/91"},
      {8, kJan5th1991, " 5/JAN/1991"},
      {9, kJan5th1991, "91/01/05"},
      {10, kJan5th1991, "1991/01/05"},
      {11, kJan5th1991, "910105"},
      {12, kJan5th1991, "19910105"},
      {2, kChristmas2024, "12/25/2024"},
      {3, kChristmas2024, "DEC 25,2024"},
      {4, kChristmas2024, "December 25, 2024 "},
      {6, kChristmas2024, "25/12/2024"},
      {8, kChristmas2024, "25/DEC/2024"},
      {10, kChristmas2024, "2024/12/25"},
      {12, kChristmas2024, "20241225"},
  };
  for (const auto& c : cases) {
    const Picture picture = DatePicture(c.format, '/');
    const std::string shown = FormatPicture(picture, std::to_string(c.date));
    EXPECT_EQ(shown, c.shown) << "format " << c.format << " date " << c.date;
    EXPECT_EQ(static_cast<int>(shown.size()), picture.width);
    // What a format shows, it reads back.
    EXPECT_EQ(DeformatPicture(picture, shown), std::to_string(c.date))
        << "format " << c.format << " text \"" << shown << "\"";
  }
}

// A two-digit year always reads as 19xx, so a date of 2000 to 2099 shown in
// a two-digit-year format comes back a century early.
TEST(DatePictureTest, TwoDigitYearsReadBackInThe1900s) {
  // 81812 − 45287 = 36525 days, which is the span the two-digit reading loses.
  constexpr int32_t kChristmas1924 = 45287;
  const struct {
    int format;
    const char* shown;
  } cases[] = {
      {1, "12/25/24"}, {5, "25/12/24"}, {7, "25/DEC/24"},
      {9, "24/12/25"}, {11, "241225"},
  };
  for (const auto& c : cases) {
    const Picture picture = DatePicture(c.format, '/');
    EXPECT_EQ(FormatPicture(picture, std::to_string(kChristmas2024)), c.shown)
        << "format " << c.format;
    EXPECT_EQ(DeformatPicture(picture, c.shown), std::to_string(kChristmas1924))
        << "format " << c.format << " text \"" << c.shown << "\"";
  }
}

TEST(DatePictureTest, InvalidDateShowsTheBareTemplate) {
  // The separator given as the second argument is kept; digit and month positions become blanks.
  EXPECT_EQ(FormatPicture(DatePicture(1, '-'), "0"), "  -  -  ");
  EXPECT_EQ(FormatPicture(DatePicture(3, '/'), "0"), "      ,    ");
  EXPECT_EQ(FormatPicture(DatePicture(8, '-'), "0"), "  -   -    ");
  EXPECT_EQ(BareTemplate(AppDate()), "  /  /    ");
}

// Only 0 shows all blanks; an out-of-range value still shows the template with its separators. All
// blanks read back as 0.
TEST(DatePictureTest, BlankWhenZeroShowsBlanksOnlyForZero) {
  const Picture picture = DatePicture(2, '/', /*blank_when_zero=*/true);
  EXPECT_EQ(FormatPicture(picture, "0"), "          ");
  EXPECT_EQ(FormatPicture(picture, "109212"), "  /  /    ");
  EXPECT_EQ(FormatPicture(picture, "72746"), " 2/29/2000");
  EXPECT_EQ(DeformatPicture(picture, "          "), "0");
}

// Reading skips leading blanks and control characters and accepts any non-digit between numbers,
// such as "-", "." or a blank. Month names match in any case, in full or abbreviated. Format 11
// takes six or eight digits. Dates after 2099, impossible days and overlong years give 0.
TEST(DatePictureTest, TypedDatesReadByFormat) {
  const struct {
    int format;
    const char* typed;
    const char* date;
  } cases[] = {
      {2, "1/5/91", "69404"},
      {2, "1 5 91", "69404"},
      {2, " \t\r\n\b1/5/1991", "69404"},
      {2, "01-05-1991", "69404"},
      {2, "13/01/91", "0"},
      {2, "2/29/1900", "0"},
      {2, "2/29/00", "0"},  // "00" is 1900, which has no 29 February
      {2, "2/29/2000", "72746"},
      {2, "2/28/00", "36221"},
      {2, "12/31/2099", "109211"},
      {2, "1/1/2100", "0"},
      {2, "", "0"},
      {2, "  /  /    ", "0"},
      {2, "1/5/99999999999", "0"},
      {1, "1/5/91", "69404"},
      {3, "jan 5 1991", "69404"},
      {3, "Jan 5, 91", "69404"},
      {3, "JANUARY 5, 1991", "69404"},
      {3, "XYZ 5, 1991", "0"},
      {4, "january 5, 1991", "69404"},
      {5, "5/1/91", "69404"},
      {6, "25.12.2024", "81812"},
      {7, "5-jan-91", "69404"},
      {8, "25 Dec 2024", "81812"},
      {9, "91/1/5", "69404"},
      {10, "2024-12-25", "81812"},
      {11, "910105", "69404"},
      {11, "19910105", "69404"},
      {12, "20241225", "81812"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeformatPicture(DatePicture(c.format, '/'), c.typed), c.date)
        << "format " << c.format << " typed \"" << c.typed << "\"";
  }
}

// '#' is a digit position, and '<' is a digit shown blank when it is a leading zero, which gives "
// 1/05/1991". Other characters are literals.
TEST(DatePictureTest, TemplateMarksDigitPositionsForTheEditor) {
  const Picture picture = AppDate();
  ASSERT_EQ(picture.width, 10);
  ASSERT_EQ(picture.positions.size(), 10u);
  // "<": the month's tens, a zero-suppressed digit position.
  const std::string kinds = "<#/##/####";
  for (size_t i = 0; i < kinds.size(); ++i) {
    const PicturePosition& p = picture.positions[i];
    if (kinds[i] == '/') {
      EXPECT_EQ(p.type, PositionType::kLiteral) << i;
      EXPECT_EQ(p.ch, '/') << i;
    } else {
      EXPECT_EQ(p.type, PositionType::kDigit) << i;
      EXPECT_EQ(p.zero_suppressed, kinds[i] == '<') << i;
    }
  }
}

TEST(DatePictureTest, OwnLayoutPlacesDigitsRightToLeft) {
  const Picture picture = DatePictureWithLayout(2, "<#.##.####");
  // The separator is taken from the literal in the layout.
  EXPECT_EQ(picture.separator, '.');
  EXPECT_EQ(FormatPicture(picture, "81812"), "12.25.2024");
  EXPECT_EQ(DeformatPicture(picture, "12.25.2024"), "81812");
}

// The options file may replace the month names; pictures use the table as
// it stands.
TEST(DatePictureTest, MonthNamesComeFromTheTextTable) {
  // January's slots lie one width past each offset, as the expectations below show. The full name
  // is padded to the 12-character slot.
  std::string table(TextTableBytes());
  table.replace(kMonthAbbreviationOffset + kMonthAbbreviationWidth, 3, "ENE");
  table.replace(kMonthNameOffset + kMonthNameWidth, 12, "Enero       ");
  // LoadTextTableBytes takes a four-byte prefix followed by the table.
  const std::string file = std::string("\x86\xA7\0\0", 4) + table;
  ASSERT_TRUE(LoadTextTableBytes(file));
  EXPECT_EQ(FormatPicture(DatePicture(3, '/'), "69404"), "ENE  5,1991");
  EXPECT_EQ(FormatPicture(DatePicture(4, '/'), "69404"), "Enero 5, 1991     ");
  EXPECT_EQ(DeformatPicture(DatePicture(3, '/'), "ene 5 1991"), "69404");
  // The stock abbreviation no longer reads, so parsing uses only the loaded table.
  EXPECT_EQ(DeformatPicture(DatePicture(3, '/'), "jan 5 1991"), "0");
  // The text table is process-wide, so the built-in one is restored before the test ends.
  ResetTextTable();
  EXPECT_EQ(FormatPicture(DatePicture(3, '/'), "69404"), "JAN  5,1991");
}

}  // namespace
}  // namespace taldo::core
