// The number and text conversions under assignment: reading numbers from
// text (rule 4), writing numbers as text (rule 2) and narrowing numbers to
// the integer kinds (rule 1).  Pure functions.
#ifndef TALDO_RUNTIME_CORE_CONVERT_H_
#define TALDO_RUNTIME_CORE_CONVERT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace taldo::core {

// Characters of a text that a number is read from (fixed).
inline constexpr size_t kNumberTextLimit = 32;
// Significant digits of REAL and DECIMAL text (fixed).
inline constexpr int kRealTextDigits = 14;

// Rule 4 toward an integer kind: the first 32 characters without leading and
// trailing blanks, cut at the first "."; an optional sign and the decimal
// digits up to the first other character ("-7x" is -7, "" is 0).  Values
// beyond 64 bits stop growing.
int64_t IntegerFromText(std::string_view text);
// Rule 4 toward REAL or DECIMAL: the first 32 characters without outer
// blanks read as a floating-point number (sign, digits, fraction, exponent);
// the longest readable start counts, nothing readable gives 0.
double RealFromText(std::string_view text);

// Rule 2: the decimal digits, "-" in front when negative.
std::string IntegerText(int64_t value);
// Rule 2: the shortest text with 14 significant digits ("0.3", "1e+20",
// "-2.5"); negative zero is "0".
std::string RealText(double value);

// Rule 1 narrowings.
// Truncated toward zero; beyond the LONG range the sign survives and the
// value stops at +-2147483647; NaN gives 0.
int32_t LongFromReal(double value);
int32_t LongFromInteger(int64_t value);  // stops at +-2147483647
// The low 15 bits of the magnitude with the sign of the value: 40000 gives
// 7232, -5 gives -5.
int16_t ShortFromInteger(int64_t value);
int16_t ShortFromReal(double value);  // truncated first
// The low 8 bits: 300 gives 44, -1 gives 255.
uint8_t ByteFromInteger(int64_t value);
uint8_t ByteFromReal(double value);  // truncated first

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_CONVERT_H_
