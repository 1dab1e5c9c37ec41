/*
 * Builds the Picture for each kind of edit template and converts values to and from its text. Each
 * builder fills in the kind, the options and a position list with one PicturePosition per shown
 * character, then sets width to the number of positions. FormatPicture passes the value text to
 * the formatter of the picture's kind, reading dates and times as integers through
 * ReadPictureInteger, and pads or cuts the result to the width. DeformatPicture reads shown text
 * back into value text.
 */
#include "runtime/core/picture.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "runtime/core/date_format.h"
#include "runtime/core/numeric_picture.h"
#include "runtime/core/time_format.h"

namespace taldo::core {
namespace {

// These layout characters become digit positions; every other layout character is kept as a
// literal.
constexpr char kLayoutDigit = '#';
constexpr char kLayoutZeroSuppressedDigit = '<';

// Keeps a string width within 1..kMaxPictureWidth, so a width of 0 or below becomes 1.
int ClampWidth(int width) { return std::clamp(width, 1, kMaxPictureWidth); }

PicturePosition Digit(bool zero_suppressed = false) {
  PicturePosition p;
  p.type = PositionType::kDigit;
  p.zero_suppressed = zero_suppressed;
  return p;
}

PicturePosition Mark(PositionType type, char ch) {
  PicturePosition p;
  p.type = type;
  p.ch = ch;
  return p;
}

// Positions from a layout: "#" digit, "<" zero-suppressed digit, anything
// else a literal.  Cut to 255.
std::vector<PicturePosition> PositionsFromLayout(std::string_view layout) {
  std::vector<PicturePosition> positions;
  // A layout longer than kMaxPictureWidth is cut, so a layout picture's width never exceeds it.
  for (char c : layout.substr(0, kMaxPictureWidth)) {
    if (c == kLayoutDigit) {
      positions.push_back(Digit());
    } else if (c == kLayoutZeroSuppressedDigit) {
      positions.push_back(Digit(true));
    } else {
      positions.push_back(Mark(PositionType::kLiteral, c));
    }
  }
  return positions;
}

// The standard layouts of the date formats; "/" stands for the separator,
// blanks for the places of month names, "<" for the tens of the first number
// shown, which has no leading zero.
std::string DateLayout(int format, char separator) {
  const std::string s(1, separator);
  switch (format) {
    case 1:
    case 5:
      return "<#" + s + "##" + s + "##";
    case 3:
      return "    <#,####";
    case 4:
      return "          <#, ####";
    case 7:
      return "<#" + s + "   " + s + "##";
    case 8:
      return "<#" + s + "   " + s + "####";
    case 9:
      return "##" + s + "##" + s + "##";
    case 10:
      return "####" + s + "##" + s + "##";
    case 11:
      return "######";
    case 12:
      return "########";
    case 2:
    case 6:
    default:
      // Formats 2 and 6, and any format number not handled above, share this layout.
      return "<#" + s + "##" + s + "####";
  }
}

std::string TimeLayout(int format) {
  switch (format) {
    case 2:
      return "##:##";
    case 3:
      return "<#:##  ";
    case 4:
      return "<#:##:##";
    default:
      // Format 1 and any other format number use this layout.
      return "<#:##";
  }
}

// Pads with blanks or cuts to width; a negative width gives an empty string.
std::string FitToWidth(std::string text, int width) {
  text.resize(static_cast<size_t>(std::max(width, 0)), ' ');
  return text;
}

}  // namespace

Picture DatePictureWithLayout(int format, std::string_view layout,
                              bool blank_when_zero) {
  Picture picture;
  picture.kind = PictureKind::kDate;
  // A format outside 1..12 falls back to 2, the same fallback DatePicture uses.
  picture.format = (format >= 1 && format <= 12) ? format : 2;
  picture.blank_when_zero = blank_when_zero;
  picture.positions = PositionsFromLayout(layout);
  // An empty layout still gets one digit position, so width is at least 1.
  if (picture.positions.empty()) picture.positions.push_back(Digit());
  picture.width = static_cast<int>(picture.positions.size());
  // The separator is the first literal between digit positions, if any.
  for (const PicturePosition& p : picture.positions) {
    // Blank literals are skipped; in the standard layouts they mark the places of month names.
    if (p.type == PositionType::kLiteral && p.ch != ' ') {
      picture.separator = p.ch;
      break;
    }
  }
  return picture;
}

Picture DatePicture(int format, char separator, bool blank_when_zero) {
  if (format < 1 || format > 12) format = 2;
  Picture picture = DatePictureWithLayout(format, DateLayout(format, separator),
                                          blank_when_zero);
  // The given separator wins over the one found in the layout. It is set even for formats 11 and
  // 12, whose layouts have no literal at all.
  picture.separator = separator;
  return picture;
}

Picture TimePicture(int format, bool blank_when_zero) {
  // A format outside 1..4 becomes 1.
  if (format < 1 || format > 4) format = 1;
  Picture picture;
  picture.kind = PictureKind::kTime;
  picture.format = format;
  picture.blank_when_zero = blank_when_zero;
  picture.separator = ':';
  picture.positions = PositionsFromLayout(TimeLayout(format));
  picture.width = static_cast<int>(picture.positions.size());
  return picture;
}

Picture StringPicture(int width) {
  Picture picture;
  picture.kind = PictureKind::kString;
  picture.width = ClampWidth(width);
  return picture;
}

Picture NumericPicture(int integer_digits, int decimals,
                       NumericOptions options) {
  // Negative counts count as 0. If there are neither integer digits nor decimals, one integer
  // digit is added so the picture has a digit position.
  integer_digits = std::max(integer_digits, 0);
  decimals = std::max(decimals, 0);
  if (integer_digits == 0 && decimals == 0) integer_digits = 1;
  Picture picture;
  picture.kind = PictureKind::kNumeric;
  picture.blank_when_zero = options.blank_when_zero;
  picture.decimals = decimals;
  std::vector<PicturePosition>& out = picture.positions;
  if (options.sign) out.push_back(Mark(PositionType::kSign, '-'));
  for (int i = 0; i < integer_digits; ++i) {
    // Example with 4 integer digits, 2 decimals, sign and grouping: sign, digit, comma (three
    // digits to its right), three digits, point, two digits, for a width of 9. Unless zero_fill is
    // set, every integer digit except the last is zero-suppressed.
    const int digits_right = integer_digits - i - 1;  // after this one
    // The units digit always shows, so that 0.5 reads "0.50".
    out.push_back(Digit(!options.zero_fill && digits_right > 0));
    if (options.grouping && digits_right > 0 && digits_right % 3 == 0)
      out.push_back(Mark(PositionType::kGrouping, ','));
  }
  if (decimals > 0) {
    out.push_back(Mark(PositionType::kDecimalPoint, '.'));
    for (int i = 0; i < decimals; ++i) out.push_back(Digit());
  }
  // Cutting to kMaxPictureWidth drops positions from the right end.
  if (out.size() > static_cast<size_t>(kMaxPictureWidth))
    out.resize(kMaxPictureWidth);
  picture.width = static_cast<int>(out.size());
  return picture;
}

Picture ScientificPicture(int decimals, int exponent_digits,
                          bool blank_when_zero) {
  // Example with decimals 2 and exponent_digits 2: sign, digit, point, two digits, E, exponent
  // sign, two digits, for a width of 9.
  decimals = std::clamp(decimals, 0, 15);
  exponent_digits = std::clamp(exponent_digits, 1, 3);
  Picture picture;
  picture.kind = PictureKind::kScientific;
  picture.blank_when_zero = blank_when_zero;
  picture.decimals = decimals;
  std::vector<PicturePosition>& out = picture.positions;
  out.push_back(Mark(PositionType::kSign, '-'));
  out.push_back(Digit());
  if (decimals > 0) {
    out.push_back(Mark(PositionType::kDecimalPoint, '.'));
    for (int i = 0; i < decimals; ++i) out.push_back(Digit());
  }
  out.push_back(Mark(PositionType::kExponent, 'E'));
  out.push_back(Mark(PositionType::kSign, '+'));
  for (int i = 0; i < exponent_digits; ++i) out.push_back(Digit());
  picture.width = static_cast<int>(out.size());
  return picture;
}

Picture PatternPicture(std::string_view pattern, bool blank_when_zero) {
  Picture picture;
  picture.kind = PictureKind::kPattern;
  picture.blank_when_zero = blank_when_zero;
  picture.positions = PositionsFromLayout(pattern);
  // An empty pattern gets one digit position, just as an empty date layout does.
  if (picture.positions.empty()) picture.positions.push_back(Digit());
  picture.width = static_cast<int>(picture.positions.size());
  return picture;
}

std::string BareTemplate(const Picture& picture) {
  // Only literal positions are copied; digit, sign, grouping, point and exponent positions stay
  // blank.
  std::string text(static_cast<size_t>(std::max(picture.width, 0)), ' ');
  const size_t n = std::min(text.size(), picture.positions.size());
  for (size_t i = 0; i < n; ++i) {
    if (picture.positions[i].type == PositionType::kLiteral)
      text[i] = picture.positions[i].ch;
  }
  return text;
}

std::string PlaceDigits(const Picture& picture, std::string_view digits) {
  std::string text = BareTemplate(picture);
  size_t next = digits.size();
  const size_t n = std::min(text.size(), picture.positions.size());
  // Fills digit positions from the right end, last digit first. For example, positions "##-##"
  // with digits "123" give " 1-23". Digits beyond the number of digit positions are left out at
  // the left end.
  for (size_t i = n; i-- > 0 && next > 0;) {
    if (picture.positions[i].type == PositionType::kDigit)
      text[i] = digits[--next];
  }
  return text;
}

int64_t ReadPictureInteger(std::string_view value_text) {
  size_t i = 0;
  while (i < value_text.size() && value_text[i] == ' ') ++i;
  bool negative = false;
  if (i < value_text.size() && (value_text[i] == '-' || value_text[i] == '+'))
    negative = value_text[i++] == '-';
  // Accumulation stops at one past the int32 maximum, so the int64 never overflows: "99999999999"
  // reads 2147483647 and "-99999999999" reads -2147483648. Reading stops at the first non-digit,
  // and text with no digits reads 0.
  constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  for (; i < value_text.size() && value_text[i] >= '0' && value_text[i] <= '9';
       ++i) {
    value = std::min<int64_t>(value * 10 + (value_text[i] - '0'), kLimit + 1);
  }
  return negative ? -value : std::min(value, kLimit);
}

std::string FormatPicture(const Picture& picture, std::string_view value_text) {
  std::string text;
  switch (picture.kind) {
    case PictureKind::kString:
      // A string value is cut to width here; FitToWidth below pads a shorter one with blanks.
      text = std::string(value_text.substr(
          0, static_cast<size_t>(std::max(picture.width, 0))));
      break;
    case PictureKind::kDate:
      text = FormatDate(picture, ReadPictureInteger(value_text));
      break;
    case PictureKind::kTime:
      text = FormatTime(picture, ReadPictureInteger(value_text));
      break;
    case PictureKind::kNumeric:
      text = FormatNumeric(picture, value_text);
      break;
    case PictureKind::kScientific:
      text = FormatScientific(picture, value_text);
      break;
    case PictureKind::kPattern:
      text = FormatPattern(picture, value_text);
      break;
  }
  // Every kind passes through FitToWidth, so the result is exactly width characters whatever its
  // formatter returned.
  return FitToWidth(std::move(text), picture.width);
}

std::string DeformatPicture(const Picture& picture, std::string_view text) {
  switch (picture.kind) {
    case PictureKind::kString:
      return std::string(
          text.substr(0, static_cast<size_t>(std::max(picture.width, 0))));
    case PictureKind::kDate:
      // Dates and times come back as the decimal text of their integer value.
      return std::to_string(DeformatDate(picture, text));
    case PictureKind::kTime:
      return std::to_string(DeformatTime(picture, text));
    case PictureKind::kPattern:
      return DeformatPattern(picture, text);
    case PictureKind::kNumeric:
    // Numeric and scientific text fall out of the switch into DeformatPlainNumber. It keeps
    // digits, a leading minus, the first point and an exponent, and drops leading integer zeros.
    case PictureKind::kScientific:
      break;
  }
  return DeformatPlainNumber(text);
}

}  // namespace taldo::core
