// Pictures: the display and entry format of a value.
//
// A picture turns the plain text of a value into the text a screen field, a
// report field or a picture STRING variable shows (formatting), and turns such
// text back into the plain text of the value (de-formatting).  Pictures are
// built once, as C++ data, together with the application; they never change
// while the program runs.
//
// Plain text of a value: the decimal digits of a number (with "-" and "." as
// needed, possibly an exponent "1e+20"), a standard date or standard time as
// its count, the characters of a string.
//
// The position template describes every output position: a digit position
// (blank until a digit is placed), a literal, a decimal point, a sign, a
// grouping mark or an exponent mark.  Date and time templates hold only digit
// positions and literals; the field editor of the screen engine uses the
// template to know where the cursor may type digits.
#ifndef TALDO_RUNTIME_CORE_PICTURE_H_
#define TALDO_RUNTIME_CORE_PICTURE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace taldo::core {

// Widest picture: a formatted text holds 1 to 255 characters.
inline constexpr int kMaxPictureWidth = 255;

enum class PictureKind : uint8_t {
  kNumeric,
  kScientific,
  kDate,
  kTime,
  kPattern,
  kString,
};

enum class PositionType : uint8_t {
  kDigit,         // a digit; blank until one is placed
  kLiteral,       // always shows `ch`
  kDecimalPoint,  // shows `ch` ("." unless the picture says otherwise)
  kSign,          // "-" for a negative value, else blank
  kGrouping,      // shows `ch` (",") only between two shown digits
  kExponent,      // the exponent mark `ch` ("E") of a scientific picture
};

struct PicturePosition {
  PositionType type = PositionType::kDigit;
  // The character of a literal, decimal point, grouping or exponent position.
  char ch = ' ';
  // Digit positions only, zero-suppressed: a leading zero placed here is
  // shown as a blank (numeric and pattern pictures; in date and time
  // pictures the tens position of the first number shown, such as the
  // month's in "mm/dd/yyyy", for the field editor).
  bool zero_suppressed = false;
};

struct Picture {
  PictureKind kind = PictureKind::kString;
  int width = 0;  // display width, 1..255
  // A zero value is shown as blanks and an all-blank entry gives zero.
  bool blank_when_zero = false;
  int format = 0;        // date pictures 1..12, time pictures 1..4, else 0
  char separator = '/';  // date pictures: the character between the parts
  int decimals = 0;      // numeric and scientific: digits after the point
  // One entry per output position (width entries); empty for string
  // pictures, whose every position takes a character of the value.
  std::vector<PicturePosition> positions;
};

// ---- Builders ----------------------------------------------------------

// A date picture in format 1..12 with its standard layout:
//   1 "mm/dd/yy"  2 "mm/dd/yyyy"  3 "MMM dd,yyyy"  4 "Month dd, yyyy" (18)
//   5 "dd/mm/yy"  6 "dd/mm/yyyy"  7 "dd/MMM/yy"    8 "dd/MMM/yyyy"
//   9 "yy/mm/dd"  10 "yyyy/mm/dd" 11 "yymmdd"      12 "yyyymmdd"
// where "/" is `separator`; the month-name positions are blank literals that
// the formatter overwrites.  The first number shown (month or day) has no
// leading zero and its tens position is zero-suppressed; formats 9 to 12 are
// zero-filled.  Typed text is read as numbers (runs of digits) and month
// names in the format's order; formats 11 and 12 read one number yyyymmdd.
// A two-digit year always reads as 19yy, so formats 1, 5, 7, 9 and 11 give
// back a date of 2000 to 2099 a century early.  A format outside 1..12 is
// taken as 2.
Picture DatePicture(int format, char separator = '/',
                    bool blank_when_zero = false);
// A date picture with its own layout: "#" is a digit position, "<" a
// zero-suppressed digit position, any other character a literal (use blanks
// where a month name goes).
Picture DatePictureWithLayout(int format, std::string_view layout,
                              bool blank_when_zero = false);

// A time picture: 1 "hh:mm", 2 "hh:mm" (hour zero-filled), 3 "hh:mmAM",
// 4 "hh:mm:ss".  Midnight shows as hour 24 (12AM in format 3) and reads
// back; a typed time of nothing but zeros is no time (0).  A format outside
// 1..4 is taken as 1.
Picture TimePicture(int format, bool blank_when_zero = false);

// The first `width` characters of the value, blank-filled.
Picture StringPicture(int width);

struct NumericOptions {
  bool sign = false;       // room for a "-" in front
  bool grouping = false;   // "," between groups of three integer digits
  bool zero_fill = false;  // leading zeros shown instead of blanks
  bool blank_when_zero = false;
};
// `integer_digits` digits before the point and `decimals` after it.  The
// units digit always shows (so 0.5 with two decimals is "0.50").
Picture NumericPicture(int integer_digits, int decimals,
                       NumericOptions options = {});

// A sign, one digit, the point, `decimals` digits, "E", the exponent's sign
// and `exponent_digits` digits: "-1.2345E+03".
Picture ScientificPicture(int decimals, int exponent_digits = 2,
                          bool blank_when_zero = false);

// A pattern: "#" a digit position, "<" a digit position whose leading zero
// is shown blank, any other character a literal: "###-##-####".
Picture PatternPicture(std::string_view pattern, bool blank_when_zero = false);

// ---- Operations --------------------------------------------------------

// The value's text as the picture shows it: exactly `picture.width`
// characters.  Invalid dates and times give the bare template (blanks with
// blank when zero and a zero value); a number too large for a numeric
// picture gives the whole width of "*".
std::string FormatPicture(const Picture& picture, std::string_view value_text);

// The plain text of the value shown as `text`: for a date picture the day
// count in decimal digits ("0" for an invalid date), for a time picture the
// standard time ("0" for an invalid time), for numeric pictures the number,
// for a string picture the first `width` characters of the text.
std::string DeformatPicture(const Picture& picture, std::string_view text);

// A number typed as text without a picture: keeps the first "-" (before any
// digit, or right after an exponent mark), the first ".", the digits
// (leading zeros dropped) and one "E" after a digit; "0" when no digit.
std::string DeformatPlainNumber(std::string_view text);

// The picture shown for an invalid value: blanks at the digit positions, the
// literals in place (width characters).
std::string BareTemplate(const Picture& picture);

// The bare template with `digits` placed into the digit positions from right
// to left; digit positions left over stay blank.  Extra digits are dropped.
std::string PlaceDigits(const Picture& picture, std::string_view digits);

// The value text read as an integer, as a date or time picture reads it:
// leading blanks, an optional sign, the digits up to the first other
// character; 0 when there are none.  Clamped to the range of a LONG.
int64_t ReadPictureInteger(std::string_view value_text);

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_PICTURE_H_
