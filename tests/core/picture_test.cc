/*
 * Tests the non-date picture kinds through FormatPicture and DeformatPicture. String pictures cut
 * or pad text, numeric and scientific pictures round a decimal value into fixed digit positions,
 * and pattern pictures fill '#' and '<' slots from the right. Formatting gives exactly the
 * picture's width, and a number that does not fit shows as asterisks. DeformatPlainNumber keeps
 * only digits, a sign, a point and an exponent.
 */
#include "runtime/core/picture.h"

#include <string>

#include "gtest/gtest.h"

namespace taldo::core {
namespace {

TEST(StringPictureTest, ValueIsCutOrBlankFilledToTheWidth) {
  EXPECT_EQ(FormatPicture(StringPicture(10), "ABC"), "ABC       ");
  EXPECT_EQ(FormatPicture(StringPicture(3), "ABCDEF"), "ABC");
  EXPECT_EQ(FormatPicture(StringPicture(12), ""), std::string(12, ' '));
  EXPECT_EQ(DeformatPicture(StringPicture(3), "ABCDEF"), "ABC");
  // Widths are clamped between 1 and kMaxPictureWidth.
  EXPECT_EQ(StringPicture(0).width, 1);
  EXPECT_EQ(StringPicture(1000).width, kMaxPictureWidth);
}

// Width is integer digits + 1 for the point + decimals, plus 1 for a sign and 1 per thousands
// comma. For example, (7, 2, grouped) gives 7 + 1 + 2 + 1 + 2 = 13. Rounding is half away from
// zero on the decimal text, so 1.005 gives 1.01. 99999.995 rounds to a sixth integer digit and
// overflows, and without the sign option a negative number has no room.
TEST(NumericPictureTest, DigitsArePlacedAroundThePoint) {
  const NumericOptions plain;
  NumericOptions sign;
  sign.sign = true;
  NumericOptions grouped;
  grouped.sign = true;
  grouped.grouping = true;
  NumericOptions zeros;
  zeros.zero_fill = true;
  const struct {
    Picture picture;
    const char* value;
    const char* shown;
  } cases[] = {
      {NumericPicture(5, 2, plain), "12.5", "   12.50"},
      {NumericPicture(5, 2, plain), "0.5", "    0.50"},
      {NumericPicture(5, 2, plain), "0", "    0.00"},
      {NumericPicture(5, 2, plain), "1.005", "    1.01"},  // half away
      {NumericPicture(5, 2, plain), "99999.994", "99999.99"},
      {NumericPicture(5, 2, plain), "99999.995", "********"},
      {NumericPicture(5, 2, plain), "-3", "********"},  // no room for "-"
      {NumericPicture(5, 2, plain), "1e+3", " 1000.00"},
      {NumericPicture(5, 2, plain), "1e+20", "********"},
      {NumericPicture(5, 2, plain), "1e-20", "    0.00"},
      {NumericPicture(5, 0, plain), "42", "   42"},
      {NumericPicture(5, 0, plain), "42.7", "   43"},
      {NumericPicture(4, 0, sign), "-7", "   -7"},
      {NumericPicture(4, 0, sign), "-1234", "-1234"},
      {NumericPicture(4, 0, sign), "-0.2", "    0"},  // rounds to zero
      {NumericPicture(7, 2, grouped), "-1234567.891", "-1,234,567.89"},
      {NumericPicture(7, 2, grouped), "1234.5", "     1,234.50"},
      {NumericPicture(7, 2, grouped), "-12", "       -12.00"},
      {NumericPicture(4, 1, zeros), "7.25", "0007.3"},
      {NumericPicture(0, 2, plain), "0.5", ".50"},
      {NumericPicture(3, 0, plain), "abc", "  0"},
  };
  for (const auto& c : cases) {
    const std::string shown = FormatPicture(c.picture, c.value);
    EXPECT_EQ(shown, c.shown) << "value \"" << c.value << "\"";
    EXPECT_EQ(static_cast<int>(shown.size()), c.picture.width);
  }
}

TEST(NumericPictureTest, BlankWhenZeroShowsBlanks) {
  NumericOptions options;
  options.blank_when_zero = true;
  const Picture picture = NumericPicture(4, 2, options);
  // The width is 4 + 1 + 2 = 7; only an exact zero is blanked.
  EXPECT_EQ(FormatPicture(picture, "0"), "       ");
  EXPECT_EQ(FormatPicture(picture, "0.01"), "   0.01");
  EXPECT_EQ(DeformatPicture(picture, "       "), "0");
}

TEST(NumericPictureTest, ShownTextReadsBackAsThePlainNumber) {
  NumericOptions options;
  options.sign = true;
  options.grouping = true;
  const Picture picture = NumericPicture(7, 2, options);
  // Reading back drops the commas and leading blanks but keeps the decimals as shown.
  EXPECT_EQ(DeformatPicture(picture, "-1,234,567.89"), "-1234567.89");
  EXPECT_EQ(DeformatPicture(picture, "        12.00"), "12.00");
}

TEST(ScientificPictureTest, MantissaAndExponentFillTheirPositions) {
  // Three mantissa decimals, two exponent digits and a sign column give a width of 10. 9.9996
  // rounds to 10.000 and is renormalized to 1.000E+01. 1e+100 would need three exponent digits, so
  // it shows asterisks.
  const Picture picture = ScientificPicture(3, 2);
  const struct {
    const char* value;
    const char* shown;
  } cases[] = {
      {"1234.5", " 1.235E+03"}, {"-0.000123", "-1.230E-04"},
      {"9.9996", " 1.000E+01"}, {"0", " 0.000E+00"},
      {"1e+100", "**********"}, {"5", " 5.000E+00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatPicture(picture, c.value), c.shown)
        << "value \"" << c.value << "\"";
  }
  EXPECT_EQ(DeformatPicture(picture, "-1.230E-04"), "-1.230E-04");
}

// Integer digits of the value fill the slots from the right, and the fraction is dropped, not
// rounded ("10.9" shows 10). Unfilled '#' slots show 0 and '<' slots a blank, and too many digits
// give all asterisks. The second argument of PatternPicture blanks a zero value.
TEST(PatternPictureTest, DigitsFillFromTheRight) {
  const struct {
    const char* pattern;
    const char* value;
    const char* shown;
  } cases[] = {
      {"###-##-####", "123456789", "123-45-6789"},
      {"###-##-####", "12345678", "012-34-5678"},
      {"(<<<)###-####", "5551234", "(   )555-1234"},
      {"(<<<)###-####", "2125551234", "(212)555-1234"},
      {"<<<<#", "0", "    0"},
      {"<<<<#", "10.9", "   10"},
      {"##-##", "123456", "*****"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatPicture(PatternPicture(c.pattern), c.value), c.shown)
        << c.pattern << " value \"" << c.value << "\"";
  }
  EXPECT_EQ(FormatPicture(PatternPicture("##-##", true), "0"), "     ");
}

// Digits are collected left to right, skipping literals and blanks, with a non-digit in a digit
// slot counting as 0 ("1x3" gives 103). Leading zeros drop, and text shorter than the pattern is
// read as far as it goes.
TEST(PatternPictureTest, DigitPositionsAreCollected) {
  const struct {
    const char* pattern;
    const char* text;
    const char* value;
  } cases[] = {
      {"###-##-####", "123-45-6789", "123456789"},
      {"(<<<)###-####", "(   )555-1234", "5551234"},
      {"(<<<)###-####", "(   )   -    ", "0"},
      {"###-##-####", "000-00-0000", "0"},
      {"###-##-####", "1x3-45-67  ", "1034567"},
      {"###-##-####", "12", "12"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeformatPicture(PatternPicture(c.pattern), c.text), c.value)
        << c.pattern << " text \"" << c.text << "\"";
  }
}

// Only the first minus (when it leads), the first point and the first E are kept. Later points and
// E's are dropped but their digits are not ("1E2E3" gives 1E23). An E with no digits on one side
// is dropped. Leading zeros go ("0.5" gives .5), and any zero, even "-0.00", gives "0".
TEST(PlainNumberTest, OnlyTheNumberSurvives) {
  const struct {
    const char* typed;
    const char* value;
  } cases[] = {
      {"123", "123"},
      {"007", "7"},
      {"-12.50", "-12.50"},
      {"$1,234.56", "1234.56"},
      {"12-3", "123"},
      {"--5", "-5"},
      {"1.2.3", "1.23"},
      {"1.5e-3", "1.5E-3"},
      {"e5", "5"},
      {"2E", "2"},
      {"", "0"},
      {"abc", "0"},
      {"0", "0"},
      {"-0.00", "0"},
      {"0.5", ".5"},
      {"1E2E3", "1E23"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeformatPlainNumber(c.typed), c.value)
        << "typed \"" << c.typed << "\"";
  }
}

// Each kind gets empty, zero, negative, overlong, date-like and non-numeric input; the output
// width must never change.
TEST(PictureTest, EveryKindGivesExactlyItsWidth) {
  const Picture pictures[] = {
      StringPicture(13),    DatePicture(4, '/'),  TimePicture(3),
      NumericPicture(3, 1), ScientificPicture(2), PatternPicture("##/##"),
  };
  for (const Picture& picture : pictures) {
    for (const char* value :
         {"", "0", "-1", "123456789012345678901234567890", "72746", "abc"}) {
      EXPECT_EQ(static_cast<int>(FormatPicture(picture, value).size()),
                picture.width)
          << "kind " << static_cast<int>(picture.kind) << " value \"" << value
          << "\"";
    }
  }
}

}  // namespace
}  // namespace taldo::core
