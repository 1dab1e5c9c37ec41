// Comparison and truth.
#include "runtime/core/compare.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/byte_order.h"
#include "runtime/core/text_table.h"
#include "runtime/core/value.h"

namespace taldo::core {
namespace {

// A labelled pair of operands and the sign Compare must give: -1, 0 or 1.
struct CompareCase {
  std::string label;
  Operand a;
  Operand b;
  int expected;
};

TEST(CompareTest, FollowsTheClassOfBothSides) {
  // The BYTE 200 is set against a SHORT holding -1. Read unsigned, 200 is greater; read signed it
  // would be -56 and less.
  uint8_t byte = 200;
  uint8_t short_bytes[2];
  PutI16(short_bytes, -1);
  // For two texts, the shorter side acts as if padded with blanks, and bytes compare unsigned, so
  // 0x01 sorts below the padding and 0xC8 above it. Once either side is numeric, both compare as
  // numbers, and text that is not a number reads as 0.
  const std::vector<CompareCase> cases = {
      {"trailing blanks do not matter", "ABC", "ABC  ", 0},
      {"greater despite a longer other", "ABD", "ABC   ", 1},
      {"shorter prefix is less", "AB", "ABC", -1},
      {"empty equals blanks", "", "   ", 0},
      {"control byte is below the implied blank", "A\x01", "A", -1},
      {"high byte is above the implied blank", "A\xC8", "A", 1},
      {"bytes compare unsigned", "\xC8", "a", 1},
      {"strings compare as text", "10", "9", -1},
      {"LONG against its digits", Operand(5), "5", 0},
      {"LONG against larger digits", Operand(5), "6", -1},
      {"numbers compare as numbers", Operand(10), "9", 1},
      {"non-numeric text is 0", "x", Operand(0), 0},
      {"REAL against LONG", Operand(2.5), Operand(2), 1},
      {"BYTE is unsigned", Descriptor::Byte(&byte),
       Descriptor::Short(short_bytes), 1},
      {"negative LONGs", Operand(-3), Operand(-2), -1},
  };
  for (const CompareCase& c : cases) {
    EXPECT_EQ(Compare(c.a, c.b), c.expected) << c.label;
    // CompareResult must still hold the sign of the comparison just made.
    EXPECT_EQ(CompareResult(), c.expected) << c.label;
  }
}

TEST(CompareTest, CompareWithIntegerReadsTheOperandAsNumber) {
  // Blanks around the digits still let the text read as 12, and 2.5 keeps its fraction, so it is
  // below 3.
  EXPECT_EQ(CompareInteger("  12 ", 12), 0);
  EXPECT_EQ(CompareInteger(Operand(2.5), 3), -1);
}

TEST(CompareTest, TruthOfNumbersAndStrings) {
  const struct {
    Operand value;
    int expected;
  } cases[] = {
      {Operand(0), 0},   {Operand(7), 1},     {Operand(-7), -1},
      {Operand(0.0), 0}, {Operand(-0.5), -1}, {"   ", 0},
      {"", 0},           {"  x", 1},          {"0", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Truth(c.value), c.expected) << ToText(c.value);
    EXPECT_EQ(CompareResult(), c.expected);
  }
}

class CollatingTest : public ::testing::Test {
 protected:
  // Resets after each test so a loaded collating table never carries into other tests.
  void TearDown() override { ResetTextTable(); }
};

TEST_F(CollatingTest, SuppliedTableDecidesTheOrder) {
  // A table that sorts lower case letters with their upper case.
  std::string file = {'\x86', '\xA7', '\0', '\0'};
  // The loaded bytes are a four-byte prefix followed by a copy of the current text table, with its
  // collating flag set and every byte's weight overwritten.
  std::string table(TextTableBytes());
  table[kCollatingFlagOffset] = 1;
  for (int b = 0; b < 256; ++b) {
    int weight = b;
    if (b >= 'a' && b <= 'z') weight = b - 'a' + 'A';
    table[kCollatingTableOffset + static_cast<size_t>(b)] =
        static_cast<char>(weight);
  }
  ASSERT_TRUE(LoadTextTableBytes(file + table));
  ASSERT_TRUE(HasCollatingTable());
  // With the table, case no longer matters and trailing blanks still do not count. After
  // ResetTextTable, lower case again sorts above upper case.
  EXPECT_EQ(CompareText("abc", "ABC "), 0);
  EXPECT_EQ(CompareText("abd", "ABC"), 1);
  ResetTextTable();
  EXPECT_EQ(CompareText("abc", "ABC"), 1);
}

}  // namespace
}  // namespace taldo::core
