/*
 * Converts between doubles and packed DECIMAL bytes by way of text. PackDecimal prints the value
 * with snprintf and copies its digits into nibbles. DecimalText reads the nibbles back into text,
 * and DecimalToReal parses that text. Both directions use the same nibble numbering, where nibble
 * 0 is the high half of byte 0 and holds the sign.
 */
#include "runtime/core/decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace taldo::core {
namespace {

// An even index selects the high half of byte index/2 and an odd index the low half, so nibble 3
// is the low half of byte 1.
int Nibble(const uint8_t* in, int index) {
  const uint8_t byte = in[index / 2];
  return index % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

// Only the addressed half changes and the other half of the byte is kept, so digits can be written
// one at a time into a shared byte.
void SetNibble(uint8_t* out, int index, int value) {
  uint8_t& byte = out[index / 2];
  if (index % 2 == 0) {
    byte = static_cast<uint8_t>((byte & 0x0F) | (value << 4));
  } else {
    byte = static_cast<uint8_t>((byte & 0xF0) | (value & 0x0F));
  }
}

}  // namespace

void PackDecimal(double value, int digits, int places, uint8_t* out) {
  const int width = (digits + places + 2) / 2;
  // Clearing every byte first leaves the pad nibble 0, and means a non-finite value or a failed
  // print leaves a stored 0.
  for (int i = 0; i < width; ++i) out[i] = 0;
  if (!std::isfinite(value)) return;

  // The text "%+#0*.*f": sign, integer digits (zero-padded to at least
  // `digits`), ".", exactly `places` fraction digits.
  // A double has at most 309 integer digits; DECIMAL declarations stay far
  // below 64 digits and places, so 512 bytes always hold the text.
  const int text_width = digits + places + 2;
  char buffer[512];
  const int size = std::snprintf(buffer, sizeof buffer, "%+#0*.*f",
                                 text_width & 0x7F, places & 0x3F, value);
  // A negative result or text that did not fit returns early, leaving the cleared zero value.
  if (size <= 0 || size >= static_cast<int>(sizeof buffer)) return;
  const std::string text(buffer, static_cast<size_t>(size));

  // The '+' flag makes text[0] always a sign, and the '#' flag keeps a '.' even when places is 0,
  // so point is always found.
  const bool negative = text[0] == '-';
  const size_t point = text.find('.');
  const std::string_view integer = std::string_view(text).substr(1, point - 1);
  const std::string_view fraction =
      std::string_view(text).substr(point + 1, static_cast<size_t>(places));

  bool zero = true;
  int nibble = 1;
  // The lowest `digits` digits of the integer part, zeros before a shorter
  // one.
  for (int i = 0; i < digits; ++i) {
    // For example, -12.5 with digits 3 and places 2 prints "-012.50", which fills nibbles
    // 0,1,2,5,0 with sign 8. With 1234 and digits 3, `from` runs 1..3 and keeps "234".
    const int from = static_cast<int>(integer.size()) - digits + i;
    const int digit = from >= 0 ? integer[static_cast<size_t>(from)] - '0' : 0;
    if (digit != 0) zero = false;
    SetNibble(out, nibble++, digit);
  }
  for (int i = 0; i < places; ++i) {
    const int digit = static_cast<size_t>(i) < fraction.size()
                          ? fraction[static_cast<size_t>(i)] - '0'
                          : 0;
    if (digit != 0) zero = false;
    SetNibble(out, nibble++, digit);
  }
  // A value that rounds to all zeros, such as -0.001 with 2 places ("-0.00"), gets the positive
  // sign.
  SetNibble(out, 0, negative && !zero ? kDecimalNegative : kDecimalPositive);
}

std::string DecimalText(const uint8_t* in, int digits, int places) {
  std::string text;
  // Any sign nibble with bit 8 set, 8 through 15, reads as negative.
  if (Nibble(in, 0) & kDecimalNegative) text.push_back('-');
  const size_t sign_end = text.size();
  int nibble = 1;
  for (int i = 0; i < digits; ++i) {
    const int digit = std::min(Nibble(in, nibble++), 9);
    // Zeros are skipped until the first nonzero digit has been written after the sign.
    if (digit == 0 && text.size() == sign_end) continue;
    text.push_back(static_cast<char>('0' + digit));
  }
  if (text.size() == sign_end) text.push_back('0');
  if (places > 0) {
    text.push_back('.');
    for (int i = 0; i < places; ++i) {
      text.push_back(
          static_cast<char>('0' + std::min(Nibble(in, nibble++), 9)));
    }
  }
  return text;
}

double DecimalToReal(const uint8_t* in, int digits, int places) {
  const std::string text = DecimalText(in, digits, places);
  std::string_view digits_text = text;
  const bool negative = !digits_text.empty() && digits_text[0] == '-';
  // The sign is stripped and applied after parsing the digits.
  if (negative) digits_text.remove_prefix(1);
  double value = 0.0;
  std::from_chars(digits_text.data(), digits_text.data() + digits_text.size(),
                  value);
  return negative ? -value : value;
}

}  // namespace taldo::core
