#include "runtime/core/numeric_picture.h"

#include <algorithm>
#include <cstdint>

namespace taldo::core {
namespace {

// Digits beyond these cannot fit any picture; they only decide overflow.
constexpr int kMaxShift = 300;
constexpr int kMaxExponent = 10000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number read exactly from its text: (-1)^negative × digits × 10^exponent.
struct Decimal {
  bool negative = false;
  std::string digits;  // no leading zeros; empty for zero
  int exponent = 0;
};

// Reads an optional sign, digits with an optional point and an optional
// exponent, after leading blanks; stops at the first other character.
Decimal ParseDecimal(std::string_view text) {
  Decimal d;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+'))
    d.negative = text[i++] == '-';
  bool point = false;
  bool any_digit = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      any_digit = true;
      if (!(d.digits.empty() && c == '0')) d.digits.push_back(c);
      if (point) --d.exponent;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (any_digit && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    bool exp_negative = false;
    if (j < text.size() && (text[j] == '-' || text[j] == '+'))
      exp_negative = text[j++] == '-';
    int exp = 0;
    bool exp_digit = false;
    for (; j < text.size() && IsDigit(text[j]); ++j) {
      exp = std::min(exp * 10 + (text[j] - '0'), kMaxExponent);
      exp_digit = true;
    }
    if (exp_digit) d.exponent += exp_negative ? -exp : exp;
  }
  if (d.digits.empty()) {
    d.negative = false;
    d.exponent = 0;
  }
  return d;
}

// The digits of round(|value| × 10^places), half away from zero; "" for
// zero, "*" when the result is too long to fit anything.
std::string ScaledDigits(const Decimal& d, int places) {
  if (d.digits.empty()) return "";
  const int shift = d.exponent + places;
  if (shift >= 0) {
    if (shift > kMaxShift) return "*";
    return d.digits + std::string(static_cast<size_t>(shift), '0');
  }
  const size_t drop = static_cast<size_t>(-shift);
  if (drop > d.digits.size()) return "";  // below half a unit: rounds to 0
  std::string kept = d.digits.substr(0, d.digits.size() - drop);
  const bool round_up = drop > 0 && d.digits[d.digits.size() - drop] >= '5';
  if (round_up) {
    size_t k = kept.size();
    while (k > 0 && kept[k - 1] == '9') kept[--k] = '0';
    if (k == 0) {
      kept.insert(kept.begin(), '1');
    } else {
      ++kept[k - 1];
    }
  }
  const size_t first = kept.find_first_not_of('0');
  return first == std::string::npos ? "" : kept.substr(first);
}

std::string Stars(const Picture& picture) {
  return std::string(static_cast<size_t>(std::max(picture.width, 0)), '*');
}

std::string Blanks(const Picture& picture) {
  return std::string(static_cast<size_t>(std::max(picture.width, 0)), ' ');
}

size_t PositionCount(const Picture& picture) {
  return std::min(picture.positions.size(),
                  static_cast<size_t>(std::max(picture.width, 0)));
}

}  // namespace

std::string FormatNumeric(const Picture& picture, std::string_view value_text) {
  const Decimal value = ParseDecimal(value_text);
  if (picture.blank_when_zero && value.digits.empty()) return Blanks(picture);
  const int places = std::max(picture.decimals, 0);
  const std::string scaled = ScaledDigits(value, places);
  if (scaled == "*") return Stars(picture);
  // Integer and fraction digits, the fraction zero-padded to `places`.
  std::string fraction;
  std::string integer;
  if (scaled.size() > static_cast<size_t>(places)) {
    integer = scaled.substr(0, scaled.size() - places);
    fraction = scaled.substr(scaled.size() - places);
  } else {
    fraction = std::string(places - scaled.size(), '0') + scaled;
  }
  const bool negative = value.negative && !scaled.empty();

  const size_t n = PositionCount(picture);
  size_t point = n;  // the decimal point, or the end when there is none
  for (size_t i = 0; i < n; ++i) {
    if (picture.positions[i].type == PositionType::kDecimalPoint) {
      point = i;
      break;
    }
  }
  std::string text = Blanks(picture);
  // Integer digits from the point leftwards.
  size_t next = integer.size();
  for (size_t i = point; i-- > 0;) {
    const PicturePosition& p = picture.positions[i];
    if (p.type != PositionType::kDigit) continue;
    if (next > 0) {
      text[i] = integer[--next];
    } else if (!p.zero_suppressed) {
      text[i] = '0';
    }
  }
  if (next > 0) return Stars(picture);  // digits left over: does not fit
  // Fraction digits from the point rightwards.
  size_t f = 0;
  for (size_t i = point; i < n; ++i) {
    const PicturePosition& p = picture.positions[i];
    if (p.type == PositionType::kDigit)
      text[i] = f < fraction.size() ? fraction[f++] : '0';
  }
  // Marks: the point, and grouping marks with a shown digit to their left.
  bool shown_left = false;
  for (size_t i = 0; i < n; ++i) {
    const PicturePosition& p = picture.positions[i];
    if (p.type == PositionType::kDigit && text[i] != ' ') shown_left = true;
    if (p.type == PositionType::kDecimalPoint) text[i] = p.ch;
    if (p.type == PositionType::kGrouping && shown_left) text[i] = p.ch;
    if (p.type == PositionType::kLiteral) text[i] = p.ch;
  }
  if (negative) {
    size_t sign = n;
    for (size_t i = 0; i < n; ++i) {
      if (picture.positions[i].type == PositionType::kSign) {
        sign = i;
        break;
      }
    }
    if (sign == n) return Stars(picture);  // no room for the "-"
    if (sign < point) {
      // A leading sign floats to the first shown character.
      size_t first = sign + 1;
      while (first < n && text[first] == ' ') ++first;
      text[first - 1] = '-';
    } else {
      text[sign] = '-';
    }
  }
  return text;
}

std::string FormatScientific(const Picture& picture,
                             std::string_view value_text) {
  const Decimal value = ParseDecimal(value_text);
  if (picture.blank_when_zero && value.digits.empty()) return Blanks(picture);
  const size_t n = PositionCount(picture);
  size_t exponent_mark = n;
  for (size_t i = 0; i < n; ++i) {
    if (picture.positions[i].type == PositionType::kExponent) {
      exponent_mark = i;
      break;
    }
  }
  size_t mantissa_digits = 0;
  size_t exponent_digits = 0;
  for (size_t i = 0; i < n; ++i) {
    if (picture.positions[i].type != PositionType::kDigit) continue;
    (i < exponent_mark ? mantissa_digits : exponent_digits) += 1;
  }
  if (mantissa_digits == 0) return Stars(picture);
  // Round to `mantissa_digits` significant digits; the exponent is that of
  // the first digit.
  std::string mantissa(mantissa_digits, '0');
  int exponent = 0;
  if (!value.digits.empty()) {
    Decimal unit = value;
    unit.exponent = -static_cast<int>(value.digits.size() - 1);
    exponent = value.exponent + static_cast<int>(value.digits.size()) - 1;
    std::string rounded =
        ScaledDigits(unit, static_cast<int>(mantissa_digits) - 1);
    if (rounded.size() > mantissa_digits) {  // 9.99 rounded up to 10.0
      rounded.pop_back();
      ++exponent;
    }
    mantissa = rounded;
  }
  std::string exp_text = std::to_string(exponent < 0 ? -exponent : exponent);
  if (exp_text.size() > exponent_digits) return Stars(picture);
  exp_text.insert(0, exponent_digits - exp_text.size(), '0');

  std::string text = Blanks(picture);
  size_t m = 0;
  size_t e = 0;
  for (size_t i = 0; i < n; ++i) {
    const PicturePosition& p = picture.positions[i];
    const bool in_exponent = i > exponent_mark;
    switch (p.type) {
      case PositionType::kDigit:
        text[i] = in_exponent ? exp_text[e++] : mantissa[m++];
        break;
      case PositionType::kSign:
        if (in_exponent) {
          text[i] = exponent < 0 ? '-' : '+';
        } else if (value.negative && !value.digits.empty()) {
          text[i] = '-';
        }
        break;
      case PositionType::kLiteral:
      case PositionType::kDecimalPoint:
      case PositionType::kExponent:
        text[i] = p.ch;
        break;
      case PositionType::kGrouping:
        break;
    }
  }
  if (value.negative && !value.digits.empty()) {
    bool has_sign = false;
    for (size_t i = 0; i < exponent_mark; ++i)
      has_sign = has_sign || picture.positions[i].type == PositionType::kSign;
    if (!has_sign) return Stars(picture);
  }
  return text;
}

std::string FormatPattern(const Picture& picture, std::string_view value_text) {
  // The whole number: sign and fraction have no place in a pattern.
  size_t i = 0;
  while (i < value_text.size() && value_text[i] == ' ') ++i;
  if (i < value_text.size() && (value_text[i] == '-' || value_text[i] == '+'))
    ++i;
  std::string digits;
  for (; i < value_text.size() && IsDigit(value_text[i]); ++i) {
    if (!(digits.empty() && value_text[i] == '0'))
      digits.push_back(value_text[i]);
  }
  if (picture.blank_when_zero && digits.empty()) return Blanks(picture);
  const size_t n = PositionCount(picture);
  size_t slots = 0;
  for (size_t k = 0; k < n; ++k)
    slots += picture.positions[k].type == PositionType::kDigit ? 1 : 0;
  if (digits.size() > slots) return Stars(picture);
  const std::string padded = std::string(slots - digits.size(), '0') + digits;
  std::string text = PlaceDigits(picture, padded);
  // Leading zeros in positions marked for it are shown as blanks.
  size_t d = 0;
  for (size_t k = 0; k < n && d < padded.size(); ++k) {
    const PicturePosition& p = picture.positions[k];
    if (p.type != PositionType::kDigit) continue;
    if (padded[d++] != '0') break;
    if (p.zero_suppressed) text[k] = ' ';
  }
  return text;
}

std::string DeformatPattern(const Picture& picture, std::string_view text) {
  std::string collected;
  const size_t n = PositionCount(picture);
  for (size_t k = 0; k < n; ++k) {
    if (picture.positions[k].type != PositionType::kDigit) continue;
    collected.push_back(k < text.size() ? text[k] : ' ');
  }
  const size_t first = collected.find_first_not_of(' ');
  if (first == std::string::npos) return "0";
  collected =
      collected.substr(first, collected.find_last_not_of(' ') + 1 - first);
  for (char& c : collected) {
    if (!IsDigit(c)) c = '0';
  }
  if (collected.find_first_not_of('0') == std::string::npos) return "0";
  return collected;
}

std::string DeformatPlainNumber(std::string_view text) {
  std::string out;
  bool mantissa_digit = false;  // a digit kept or dropped before the "E"
  bool kept_digit = false;      // a significant mantissa digit was kept
  bool minus = false;
  bool point = false;
  bool exponent = false;
  bool exponent_minus = false;
  for (char c : text) {
    if (IsDigit(c)) {
      if (exponent) {
        out.push_back(c);
        continue;
      }
      mantissa_digit = true;
      // Leading zeros of the integer part are dropped.
      if (c == '0' && !kept_digit && !point) continue;
      kept_digit = true;
      out.push_back(c);
    } else if (c == '-') {
      if (exponent && !exponent_minus && out.back() == 'E') {
        exponent_minus = true;
        out.push_back(c);
      } else if (!exponent && !minus && !mantissa_digit) {
        minus = true;
        out.push_back(c);
      }
    } else if (c == '.') {
      if (!point && !exponent) {
        point = true;
        out.push_back(c);
      }
    } else if (c == 'E' || c == 'e') {
      if (!exponent && mantissa_digit) {
        exponent = true;
        out.push_back('E');
      }
    }
  }
  // An exponent mark with no digits after it says nothing.
  while (!out.empty() &&
         (out.back() == 'E' || (exponent && out.back() == '-' &&
                                out.size() >= 2 && out[out.size() - 2] == 'E')))
    out.pop_back();
  if (!mantissa_digit) return "0";
  // Only zeros typed: the number is 0 (keep a fraction such as ".5").
  if (out.find_first_of("123456789") == std::string::npos) return "0";
  return out;
}

}  // namespace taldo::core
