/*
 * Reads integers and reals out of text, writes them back as text, and narrows 64-bit integers and
 * doubles to the LONG, SHORT and BYTE kinds. Both text readers first take a 32-character window
 * and trim its outer blanks in NumberWindow. Every real narrowing truncates through
 * TruncateToInteger and then applies the matching integer narrowing, so a real narrows exactly as
 * its truncated integer does.
 */
#include "runtime/core/convert.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace taldo::core {
namespace {

// The limit is symmetric, so -2147483648 is never produced; lower values stop at -2147483647.
constexpr int32_t kLongLimit = 2147483647;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The first 32 characters without leading and trailing blanks.
std::string_view NumberWindow(std::string_view text) {
  text = text.substr(0, kNumberTextLimit);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

int64_t TruncateToInteger(double value) {
  if (std::isnan(value)) return 0;
  // Clamping before the cast keeps infinities and huge doubles out of an undefined
  // float-to-integer conversion; 9.2e18 lies below the 64-bit maximum of about 9.22e18.
  constexpr double kLimit = 9.2e18;  // inside the 64-bit range
  if (value >= kLimit) return static_cast<int64_t>(kLimit);
  if (value <= -kLimit) return -static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(value);  // truncates toward zero
}

}  // namespace

int64_t IntegerFromText(std::string_view text) {
  text = NumberWindow(text);
  // Cutting at the first '.' makes "12.9" read as 12. Without a '.', find returns npos and substr
  // keeps the whole text.
  text = text.substr(0, text.find('.'));
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Digits after the value reaches kStop are dropped, so value * 10 + 9 never overflows. A long
  // run of nines therefore ends just below kStop * 10.
  constexpr int64_t kStop = std::numeric_limits<int64_t>::max() / 10 - 9;
  int64_t value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    if (value < kStop) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

double RealFromText(std::string_view text) {
  text = NumberWindow(text);
  // Find the longest start of the form [+-]digits[.digits][e[+-]digits].
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const size_t mantissa_start = i;
  int mantissa_digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++mantissa_digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++mantissa_digits;
  }
  // A mantissa without any digit, such as "+", "." or "-.e5", reads as 0.
  if (mantissa_digits == 0) return 0.0;
  size_t end = i;
  // An exponent counts only when a digit follows the 'e' and its optional sign. "1.5e" reads as
  // 1.5 and "2e+" as 2.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) ++j;
      end = j;
    }
  }
  // The sign has already been consumed and is applied at the end, so the text handed to from_chars
  // starts at the first digit or '.'.
  const std::string number(text.substr(mantissa_start, end - mantissa_start));
  double value = 0.0;
  const auto result =
      std::from_chars(number.data(), number.data() + number.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Overflow gives infinity, underflow zero, as the C library reads them.
    value = std::strtod(number.c_str(), nullptr);
  }
  return negative ? -value : value;
}

std::string IntegerText(int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string RealText(double value) {
  // Checked before formatting because %g would write negative zero as "-0".
  if (value == 0.0) return "0";  // also negative zero
  char buffer[40];
  // With 14 significant digits, 0.1 + 0.2 prints as "0.3": the binary error lies beyond the 14th
  // digit, and %g drops the trailing zeros.
  std::snprintf(buffer, sizeof buffer, "%.*g", kRealTextDigits, value);
  return buffer;
}

int32_t LongFromInteger(int64_t value) {
  if (value > kLongLimit) return kLongLimit;
  if (value < -kLongLimit) return -kLongLimit;
  return static_cast<int32_t>(value);
}

int32_t LongFromReal(double value) {
  return LongFromInteger(TruncateToInteger(value));
}

int16_t ShortFromInteger(int64_t value) {
  // The magnitude is taken in unsigned arithmetic, so the most negative 64-bit value negates
  // without overflow. Example: 40000 & 0x7FFF is 7232, and -40000 gives -7232.
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value)
                                       : static_cast<uint64_t>(value);
  const int16_t low = static_cast<int16_t>(magnitude & 0x7FFF);
  return value < 0 ? static_cast<int16_t>(-low) : low;
}

int16_t ShortFromReal(double value) {
  return ShortFromInteger(TruncateToInteger(value));
}

uint8_t ByteFromInteger(int64_t value) {
  // The unsigned cast keeps the two's-complement low byte, so -1 gives 255 and 300 gives 44.
  return static_cast<uint8_t>(static_cast<uint64_t>(value) & 0xFF);
}

uint8_t ByteFromReal(double value) {
  return ByteFromInteger(TruncateToInteger(value));
}

}  // namespace taldo::core
