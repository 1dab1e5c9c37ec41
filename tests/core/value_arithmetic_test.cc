// Arithmetic with its wrapping rules, and concatenation.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/core/byte_order.h"
#include "runtime/core/value.h"
#include "runtime/core/value_vars.h"

namespace taldo::core {
namespace {

// All cases share one 8-byte buffer, and Assign sets the start value first, so no case depends on
// the one before. The target's kind decides the arithmetic: 2147483647 + 1 in a LONG gives
// -2147483648, and text " 7 " is read as the number 7. A STRING target adds as REAL, so 1.5 + 2 is
// written back as "3.5" padded to 5.
TEST(ArithmeticTest, AddWrapsInTheClassOfTheTarget) {
  uint8_t bytes[8] = {};
  const struct {
    const char* label;
    Descriptor target;
    Operand start;
    Operand addend;
    std::string expected;
  } cases[] = {
      {"LONG wraps at 32 bits", Descriptor::Long(bytes), 2147483647, Operand(1),
       "-2147483648"},
      {"SHORT wraps at 16 bits", Descriptor::Short(bytes), 32767, Operand(1),
       "-32768"},
      {"BYTE keeps the low 8 bits", Descriptor::Byte(bytes), 255, Operand(1),
       "0"},
      {"text added to LONG", Descriptor::Long(bytes), 5, " 7 ", "12"},
      {"REAL adds in REAL", Descriptor::Real(bytes), 0.5, Operand(0.25),
       "0.75"},
      {"LONG target truncates a REAL addend", Descriptor::Long(bytes), 1,
       Operand(2.9), "3"},
      {"STRING adds as REAL", Descriptor::String(bytes, 5), "1.5", Operand(2),
       "3.5  "},
  };
  for (const auto& c : cases) {
    Assign(c.start, c.target);
    Add(c.target, c.addend);
    EXPECT_EQ(ToText(c.target), c.expected) << c.label;
  }
}

// Decrementing the most negative LONG wraps to the largest.
TEST(ArithmeticTest, SubtractIncrementAndDecrement) {
  uint8_t bytes[4] = {};
  const LongVar n(bytes);
  n.Set(10);
  Subtract(n, 3);
  EXPECT_EQ(n.value(), 7);
  Increment(n);
  EXPECT_EQ(n.value(), 8);
  Decrement(n);
  Decrement(n);
  EXPECT_EQ(n.value(), 6);
  n.Set(-2147483647 - 1);
  Decrement(n);
  EXPECT_EQ(n.value(), 2147483647);
}

// 10.10 + 0.2 gives 10.3, and the text drops the trailing zero.
TEST(ArithmeticTest, DecimalAddsThroughReal) {
  uint8_t bytes[4] = {};
  const DecimalVar amount(bytes, 5, 2);
  amount.Set("10.10");
  Add(amount, 0.2);
  EXPECT_EQ(amount.Text(), "10.3");
}

// The value stacks are global, so they are emptied before and after each test.
class StackArithmeticTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetValueStacks(); }
  void TearDown() override { ResetValueStacks(); }
};

// Trace: 2147483647 + 1 gives -2^31, negating leaves it as is, and decrementing gives 2147483647.
// Then -7 gives 2147483640, adding "3" gives 2147483643, and subtracting 3 gives 2147483640. The
// pop leaves the stack empty.
TEST_F(StackArithmeticTest, TopOfTheLongStackWraps) {
  PushLong(2147483647);
  IncrementTop();
  EXPECT_EQ(ToLong(LongStackTop()), -2147483647 - 1);
  NegateTop();  // -(-2^31) wraps to itself
  EXPECT_EQ(ToLong(LongStackTop()), -2147483647 - 1);
  DecrementTop();
  EXPECT_EQ(ToLong(LongStackTop()), 2147483647);
  AddIntegerToTop(-7);
  AddToTop("3");
  SubtractFromTop(Operand(3));
  EXPECT_EQ(PopLong(), 2147483640);
  EXPECT_EQ(LongStackDepth(), 0);
}

// Passing the top as its own operand gives 21 + 21 = 42, so the operand is read before the top is
// written.
TEST_F(StackArithmeticTest, TopCanBeAddedToItself) {
  PushLong(21);
  AddToTop(LongStackTop());
  EXPECT_EQ(PopLong(), 42);
}

// name holds "AB    ", so joining it with 12 gives "AB    12", which the 6-character target cuts
// to "AB    ".
TEST(ConcatenationTest, JoinsTheTextsOfBothOperands) {
  uint8_t bytes[12] = {};
  const StringVar name(bytes, 6);
  name.Set("AB");
  const StringVar out(bytes + 6, 6);
  Concatenate(name, 12, out);  // the blanks of a STRING variable count
  EXPECT_EQ(out.value(), "AB    ");
  Concatenate(Operand("X"), Operand(1.5), out);
  EXPECT_EQ(out.value(), "X1.5  ");
}

// 200 + 100 characters are cut to 255, keeping 55 of the b's.
TEST(ConcatenationTest, ResultIsCutAt255Characters) {
  const std::string a(200, 'a');
  const std::string b(100, 'b');
  const std::string joined = ConcatenateText(a, b);
  EXPECT_EQ(joined.size(), 255u);
  EXPECT_EQ(joined, a + std::string(55, 'b'));
}

// 250 + 10 characters are cut to 255, so only "12345" is kept. Joining the top with itself gives
// "ABAB", so the operand is read before the top grows.
TEST_F(StackArithmeticTest, ConcatenateOntoTheStringStackTop) {
  PushString(std::string(250, 'x'));
  ConcatenateTop("1234567890");
  const std::string top = PopString();
  EXPECT_EQ(top.size(), 255u);
  EXPECT_EQ(top.substr(250), "12345");
  PushString("AB");
  ConcatenateTop(StringStackTop());  // the top with itself
  EXPECT_EQ(PopString(), "ABAB");
}

}  // namespace
}  // namespace taldo::core
