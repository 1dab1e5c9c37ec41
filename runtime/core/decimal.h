// Packed decimal numbers.
//
// DECIMAL(n, m) holds n integer digits and m fraction digits in
// (n + m + 2) / 2 bytes:
//
//   NIBBLE        MEANING
//   0 (byte 0 hi) sign: 8 negative, 0 positive
//   1 .. n        integer digits, most significant first
//   n+1 .. n+m    fraction digits
//   n+m+1         pad nibble when the nibble count is odd (written 0, ignored)
//
// Nibbles go high nibble first within each byte.
#ifndef TALDO_RUNTIME_CORE_DECIMAL_H_
#define TALDO_RUNTIME_CORE_DECIMAL_H_

#include <cstdint>
#include <string>

namespace taldo::core {

// Fixed nibble values of the sign.
inline constexpr uint8_t kDecimalPositive = 0x0;
inline constexpr uint8_t kDecimalNegative = 0x8;

// Packs `value` into DECIMAL(digits, places) at `out`: rounded to `places`
// fraction digits as "%+#0*.*f" does.  When the integer part has more than
// `digits` digits, its lowest `digits` digits are kept.  A zero result is
// stored positive.  Non-finite values store 0.
void PackDecimal(double value, int digits, int places, uint8_t* out);

// The value's text: "-" when negative, the integer digits without leading
// zeros ("0" when none), and "." with the fraction digits when places > 0:
// "-12.50", "0.07", "300".  Nibbles above 9 read as 9.
std::string DecimalText(const uint8_t* in, int digits, int places);

// The value as a REAL (through its text).
double DecimalToReal(const uint8_t* in, int digits, int places);

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_DECIMAL_H_
