// Packed decimal layout and round trips.
#include "runtime/core/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/value.h"

namespace taldo::core {
namespace {

// Writes each byte as two upper-case hex digits and a blank, so a failing case prints readable
// bytes.
std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char buffer[4];
  for (uint8_t b : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02X ", b);
    text += buffer;
  }
  return text;
}

TEST(DecimalTest, PacksSignNibbleThenDigitsHighNibbleFirst) {
  const struct {
    double value;
    int digits, places;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {12.5, 5, 2, {0x00, 0x00, 0x12, 0x50}},
      {-12.5, 5, 2, {0x80, 0x00, 0x12, 0x50}},
      {7, 2, 0, {0x00, 0x70}},  // odd nibble count: pad last
      {-7, 2, 0, {0x80, 0x70}},
      {0.126, 3, 2, {0x00, 0x00, 0x13}},   // rounded to the places
      {-0.001, 3, 2, {0x00, 0x00, 0x00}},  // rounds to zero: stored positive
      {1234, 2, 0, {0x03, 0x40}},          // too wide: the low digits stay
      {99999.99, 5, 2, {0x09, 0x99, 0x99, 0x99}},
      {1.0 / 0.0, 3, 0, {0x00, 0x00}},  // not finite: zero
  };
  for (const auto& c : cases) {
    // Each byte starts as 0xEE, so any byte PackDecimal leaves unwritten, pad nibble included,
    // shows up in the compare.
    std::vector<uint8_t> out(c.bytes.size(), 0xEE);
    ASSERT_EQ(static_cast<int>(out.size()), DecimalWidth(c.digits, c.places));
    PackDecimal(c.value, c.digits, c.places, out.data());
    EXPECT_EQ(Hex(out), Hex(c.bytes))
        << c.value << " as DECIMAL(" << c.digits << "," << c.places << ")";
  }
}

TEST(DecimalTest, TextReadsBackWhatWasPacked) {
  const struct {
    double value;
    int digits, places;
    const char* text;
  } cases[] = {
      {12.5, 5, 2, "12.50"},
      {-12.5, 5, 2, "-12.50"},
      {0, 5, 2, "0.00"},
      {0.07, 3, 2, "0.07"},
      {300, 4, 0, "300"},
      {-1, 1, 0, "-1"},
      {123456789.123, 9, 3, "123456789.123"},
  };
  for (const auto& c : cases) {
    uint8_t bytes[16] = {};
    PackDecimal(c.value, c.digits, c.places, bytes);
    // The text always shows all of the places, so 0 as (5,2) reads 0.00.
    EXPECT_EQ(DecimalText(bytes, c.digits, c.places), c.text) << c.value;
    // For each case, the value read back as a real must equal the value that was packed.
    EXPECT_DOUBLE_EQ(DecimalToReal(bytes, c.digits, c.places), c.value)
        << c.value;
  }
}

TEST(DecimalTest, AssignmentBetweenShapesRoundTrips) {
  uint8_t narrow[4] = {};
  uint8_t wide[6] = {};
  const Descriptor d52 = Descriptor::Decimal(narrow, 5, 2);
  const Descriptor d73 = Descriptor::Decimal(wide, 7, 3);
  // Text goes into a (5,2) field, widens to (7,3) with a trailing zero, then narrows back with
  // nothing lost.
  Assign("-123.45", d52);
  Assign(d52, d73);
  EXPECT_EQ(DecimalText(wide, 7, 3), "-123.450");
  Assign(d73, d52);
  EXPECT_EQ(DecimalText(narrow, 5, 2), "-123.45");
  EXPECT_EQ(ToText(d52), "-123.45");
}

TEST(DecimalTest, DamagedNibblesReadAsNine) {
  const uint8_t bytes[2] = {0x0A, 0xF0};  // digits A and F
  // Each nibble above 9 reads as the digit 9, so the damaged bytes still give text.
  EXPECT_EQ(DecimalText(bytes, 2, 0), "99");
}

}  // namespace
}  // namespace taldo::core
