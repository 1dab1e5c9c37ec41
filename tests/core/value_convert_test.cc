// Assignment between the storage kinds: rules 1 to 4.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/convert.h"
#include "runtime/core/value.h"

namespace taldo::core {
namespace {

// A target variable of a given shape over its own bytes.
struct TargetShape {
  // width is used only for STRING, digits and places only for DECIMAL.
  Kind kind;
  int width = 0;  // STRING length
  int digits = 0;
  int places = 0;
};

// Holds 64 zeroed bytes and a descriptor pointing into them. Copying is deleted because a copy's
// descriptor would still point at the original's bytes.
class Target {
 public:
  explicit Target(TargetShape shape) {
    switch (shape.kind) {
      case Kind::kByte:
        d_ = Descriptor::Byte(bytes_);
        break;
      case Kind::kShort:
        d_ = Descriptor::Short(bytes_);
        break;
      case Kind::kLong:
        d_ = Descriptor::Long(bytes_);
        break;
      case Kind::kReal:
        d_ = Descriptor::Real(bytes_);
        break;
      case Kind::kDecimal:
        d_ = Descriptor::Decimal(bytes_, shape.digits, shape.places);
        break;
      // STRING and any kind not listed fall here.
      default:
        d_ = Descriptor::String(bytes_, shape.width);
        break;
    }
  }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
  const Descriptor& d() const { return d_; }

 private:
  uint8_t bytes_[64] = {};
  Descriptor d_;
};

constexpr TargetShape kByte{Kind::kByte};
constexpr TargetShape kShort{Kind::kShort};
constexpr TargetShape kLong{Kind::kLong};
constexpr TargetShape kReal{Kind::kReal};
// Only the width is set; digits and places stay 0.
constexpr TargetShape String(int n) { return TargetShape{Kind::kString, n}; }
constexpr TargetShape Decimal(int n, int m) {
  return TargetShape{Kind::kDecimal, 0, n, m};
}

// source takes text, integers or doubles through Operand's implicit constructors.
struct AssignCase {
  std::string label;
  Operand source;
  TargetShape target;
  std::string expected;  // the target's text afterwards
};

// Each case gets a fresh Target. Text is read by skipping leading blanks, taking an optional sign
// and digits, and stopping at the first other character. A blank after the sign gives 0, and only
// the first 32 characters are read. LONG saturates at 2147483647, and a huge negative REAL gives
// -2147483647. SHORT keeps the sign and the low 15 bits of the magnitude: 40000 - 32768 = 7232.
// BYTE keeps 8 bits: 300 gives 44 and -1 gives 255. REAL text uses 14 significant digits, so 0.1 +
// 0.2 shows as 0.3.
TEST(AssignmentTest, ConvertsEveryPairByTheRules) {
  const std::vector<AssignCase> cases = {
      // Rule 4: text to integers.
      {"blanks around 12.9", "  12.9 ", kLong, "12"},
      {"sign then junk", "-7x", kLong, "-7"},
      {"empty text", "", kLong, "0"},
      {"plus sign", "+42", kLong, "42"},
      {"no digits", "abc", kLong, "0"},
      {"blank after sign", "- 5", kLong, "0"},
      {"only the first 32 characters", std::string(32, ' ') + "5", kLong, "0"},
      {"beyond LONG stops at the limit", "99999999999", kLong, "2147483647"},
      {"text to SHORT", "40000", kShort, "7232"},
      {"text to BYTE", "300", kByte, "44"},
      // Rule 1: integers.
      {"LONG 40000 to SHORT", Operand(40000), kShort, "7232"},
      {"LONG -5 to SHORT", Operand(-5), kShort, "-5"},
      {"LONG -40000 to SHORT", Operand(-40000), kShort, "-7232"},
      {"LONG 32767 to SHORT", Operand(32767), kShort, "32767"},
      {"LONG 300 to BYTE", Operand(300), kByte, "44"},
      {"LONG -1 to BYTE", Operand(-1), kByte, "255"},
      {"REAL truncates toward zero", Operand(3.99), kLong, "3"},
      {"negative REAL truncates toward zero", Operand(-3.99), kLong, "-3"},
      {"huge REAL keeps its sign", Operand(-1e12), kLong, "-2147483647"},
      {"REAL to SHORT truncates then wraps", Operand(40000.7), kShort, "7232"},
      {"REAL to BYTE", Operand(300.9), kByte, "44"},
      {"LONG to REAL", Operand(12), kReal, "12"},
      {"LONG to DECIMAL", Operand(-42), Decimal(5, 2), "-42"},
      {"REAL to DECIMAL rounds to the places", Operand(2.345678), Decimal(5, 2),
       "2.35"},
      // Rule 2: numbers to strings.
      {"REAL sum keeps 14 digits", Operand(0.1 + 0.2), String(20),
       "0.3" + std::string(17, ' ')},
      {"large REAL in exponent form", Operand(1e20), String(8), "1e+20   "},
      {"small REAL in exponent form", Operand(1e-20), String(5), "1e-20"},
      {"negative REAL", Operand(-2.5), String(4), "-2.5"},
      {"negative zero REAL", Operand(-0.0), String(2), "0 "},
      {"LONG to STRING", Operand(-123), String(6), "-123  "},
      {"LONG cut by a short STRING", Operand(123456), String(3), "123"},
      // Rule 3: strings.
      {"long text is cut", "ABCDEFG", String(5), "ABCDE"},
      {"short text is filled", "AB", String(5), "AB   "},
      {"empty text gives blanks", "", String(3), "   "},
      // Rule 4: text to REAL and DECIMAL.
      {"exponent text", "1.5e3", kReal, "1500"},
      {"blanks and fraction", " -2.25 ", kReal, "-2.25"},
      {"leading point", ".5", kReal, "0.5"},
      {"junk after digits", "12abc", kReal, "12"},
      {"exponent mark without digits", "1e", kReal, "1"},
      {"words are not numbers", "inf", kReal, "0"},
      {"hex is not read", "0x10", kReal, "0"},
      {"text to DECIMAL", "12.345", Decimal(5, 2), "12.35"},
  };
  for (const AssignCase& c : cases) {
    Target target(c.target);
    Assign(c.source, target.d());
    EXPECT_EQ(ToText(target.d()), c.expected) << c.label;
  }
}

// BYTE is read unsigned, so 200 stays 200 in SHORT and LONG.
TEST(AssignmentTest, ByteReadsUnsignedIntoWiderKinds) {
  uint8_t byte = 200;
  uint8_t out[4] = {};
  Assign(Descriptor::Byte(&byte), Descriptor::Short(out));
  EXPECT_EQ(ToLong(Descriptor::Short(out)), 200);
  Assign(Descriptor::Byte(&byte), Descriptor::Long(out));
  EXPECT_EQ(ToLong(Descriptor::Long(out)), 200);
}

// -32768 is copied exactly, although ShortFromInteger(-32768) gives 0, so a SHORT-to-SHORT copy
// does not go through that conversion.
TEST(AssignmentTest, ShortToShortIsExactEvenAtItsMostNegative) {
  uint8_t source[2] = {0x00, 0x80};  // -32768
  uint8_t target[2] = {};
  Assign(Descriptor::Short(source), Descriptor::Short(target));
  EXPECT_EQ(target[0], 0x00);
  EXPECT_EQ(target[1], 0x80);
  EXPECT_EQ(ToLong(Descriptor::Short(target)), -32768);
}

// The bytes are copied as they are, pad nibble included, rather than being rebuilt from the value.
TEST(AssignmentTest, DecimalOfTheSameShapeIsCopiedUnchanged) {
  // A pad nibble that is not 0 survives a same-shape copy.
  uint8_t source[2] = {0x01, 0x27};  // DECIMAL(2,0) 12, pad nibble 7
  uint8_t target[2] = {};
  Assign(Descriptor::Decimal(source, 2, 0), Descriptor::Decimal(target, 2, 0));
  EXPECT_EQ(target[0], 0x01);
  EXPECT_EQ(target[1], 0x27);
}

// 300 shows with no point, 12.5 keeps one place, and ToLong truncates -12.75 to -12.
TEST(AssignmentTest, DecimalTextHasNoPointWhenTheFractionIsZero) {
  uint8_t bytes[4] = {};
  const Descriptor d = Descriptor::Decimal(bytes, 5, 2);
  Assign(300, d);
  EXPECT_EQ(ToText(d), "300");
  Assign(12.5, d);
  EXPECT_EQ(ToText(d), "12.5");
  Assign(-12.75, d);
  EXPECT_EQ(ToLong(d), -12);
}

// A group with no fields takes text like a STRING of its 6 bytes, blank-padded.
TEST(AssignmentTest, GroupIsAssignedAsAStringOfItsLength) {
  uint8_t bytes[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
  const Descriptor group = Descriptor::Group(bytes, 6);
  Assign("ABC", group);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 6), "ABC   ");
  EXPECT_EQ(ToText(group), "ABC   ");
}

// The result is as if the source were read before the target was written: ABCDEF lands at offset
// 2, giving "ABABCDEF".
TEST(AssignmentTest, OverlappingSourceAndTargetAreSafe) {
  uint8_t bytes[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
  Assign(Descriptor::String(bytes, 6), Descriptor::String(bytes + 2, 6));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 8), "ABABCDEF");
}

// The cases match C's %.14g formatting: 1e14 switches to exponent form, 0.00001 shows as 1e-05,
// and thirds are rounded at 14 digits.
TEST(ConvertTest, RealTextUsesFourteenSignificantDigits) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.1 + 0.2, "0.3"},
      {1e20, "1e+20"},
      {123456789012.5, "123456789012.5"},
      {1.0 / 3.0, "0.33333333333333"},
      {2.0 / 3.0, "0.66666666666667"},
      {1e14, "1e+14"},
      {-7.0, "-7"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RealText(c.value), c.text) << c.value;
  }
}

// The result is the magnitude modulo 32768 with the sign kept: 65537 gives 1, and both 32768 and
// -32768 give 0.
TEST(ConvertTest, ShortKeepsLowFifteenBitsOfTheMagnitude) {
  const struct {
    int64_t value;
    int16_t expected;
  } cases[] = {{40000, 7232}, {-5, -5},   {-32767, -32767}, {32768, 0},
               {-32768, 0},   {65537, 1}, {-40000, -7232}};
  for (const auto& c : cases) {
    EXPECT_EQ(ShortFromInteger(c.value), c.expected) << c.value;
  }
}

}  // namespace
}  // namespace taldo::core
