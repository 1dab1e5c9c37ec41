// The value stacks, conditions, execute and loop steps.
#include "runtime/core/value_stack.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>

#include "runtime/core/condition.h"
#include "runtime/core/fatal.h"
#include "runtime/core/value.h"
#include "runtime/core/value_vars.h"
#include "tests/support/temp_folder.h"

namespace taldo::core {
namespace {

// Lets a test continue past a fatal error by throwing its code back to FatalCodeOf.
struct FatalStop {
  int code;
};

// Runs in a temporary folder (a fatal error appends to the dump file in the
// current directory) with a fatal handler that throws instead of ending.
class ValueStackTest : public ::testing::Test {
 protected:
  // The stacks are reset both before and after each test, so every test starts empty and leaves
  // nothing behind.
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    ASSERT_TRUE(in_folder_.ok());
    SetFatalScreenHook([](std::string_view) {});
    SetFatalHandler(
        [](const FatalReport& report) { throw FatalStop{report.code}; });
    ResetValueStacks();
  }
  void TearDown() override {
    ResetValueStacks();
    SetBreakPollHook(nullptr);
    SetFatalHandler(nullptr);
    SetFatalScreenHook(nullptr);
  }

  // The fatal error code `action` ends with, or -1 when it returns.
  static int FatalCodeOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const FatalStop& stop) {
      return stop.code;
    }
    return -1;
  }

  test_support::TempFolder folder_{"value_stack_test"};
  // Constructed after folder_ by declaration order, so the folder exists when it becomes current.
  test_support::CurrentFolder in_folder_{folder_.path()};
};

// Each stack takes exactly its capacity of pushes, and one more gives fatal 8. The stacks are not
// reset between entries, so the depth checks at the end see the LONG and condition stacks as this
// loop left them.
TEST_F(ValueStackTest, EachStackOverflowsAtItsCapacityWithError8) {
  const struct {
    const char* name;
    int capacity;
    std::function<void()> push;
  } stacks[] = {
      {"LONG", kLongStackCapacity, [] { PushLong(1); }},
      {"REAL", kRealStackCapacity, [] { PushReal(1.0); }},
      {"STRING", kStringStackCapacity, [] { PushString("x"); }},
      {"reference", kReferenceStackCapacity,
       [] { PushReference(Descriptor()); }},
      {"condition", kConditionStackCapacity, [] { PushCondition(true); }},
  };
  for (const auto& s : stacks) {
    for (int i = 0; i < s.capacity; ++i) {
      // ASSERT stops at the first unexpected fatal error and names the stack and the 1-based
      // entry.
      ASSERT_EQ(FatalCodeOf(s.push), -1) << s.name << " entry " << i + 1;
    }
    EXPECT_EQ(FatalCodeOf(s.push), 8) << s.name;
  }
  EXPECT_EQ(LongStackDepth(), 10);
  EXPECT_EQ(ConditionStackDepth(), 20);
}

// Each stack underflows with its own code. Reading the LONG top fails like popping it, and If
// takes a condition, so on an empty stack it fails with the condition code 1007.
TEST_F(ValueStackTest, PoppingAnEmptyStackIsItsInternalError) {
  const struct {
    const char* name;
    int code;
    std::function<void()> pop;
  } stacks[] = {
      {"LONG", 1002, [] { PopLong(); }},
      {"LONG top", 1002, [] { LongStackTop(); }},
      {"REAL", 1003, [] { PopReal(); }},
      {"STRING", 1004, [] { PopString(); }},
      {"reference", 1005, [] { PopReference(); }},
      {"condition", 1007, [] { PopCondition(); }},
      {"branch", 1007, [] { If(); }},
  };
  for (const auto& s : stacks) {
    EXPECT_EQ(FatalCodeOf(s.pop), s.code) << s.name;
  }
}

TEST_F(ValueStackTest, StacksAreLastInFirstOut) {
  PushLong(1);
  PushLong(2);
  PushReal(0.5);
  // Strings longer than 255 characters are cut on push.
  PushString(std::string(300, 'z'));  // cut to 255
  uint8_t bytes[4] = {};
  PushReference(Descriptor::Long(bytes));
  // A popped reference keeps the data pointer it was pushed with.
  EXPECT_EQ(PopReference().data, bytes);
  EXPECT_EQ(PopString(), std::string(255, 'z'));
  EXPECT_EQ(PopReal(), 0.5);
  EXPECT_EQ(PopLong(), 2);
  EXPECT_EQ(PopLong(), 1);
}

TEST_F(ValueStackTest, TopEntryStandsForAVariable) {
  PushString("AB");
  // The descriptor over the top entry has the pushed length as its width, here 2.
  const Descriptor top = StringStackTop();
  EXPECT_EQ(top.width, 2);
  Assign("XYZ", top);  // a fixed-length string: cut to 2
  EXPECT_EQ(PopString(), "XY");
  PushLong(5);
  // The text "17" is converted to a number when it is stored into the LONG entry in place.
  Assign("17", LongStackTop());
  EXPECT_EQ(PopLong(), 17);
}

TEST_F(ValueStackTest, PushAndPopConvert) {
  uint8_t bytes[8] = {};
  const StringVar text(bytes, 4);
  Push(" 42 ");
  // The 4-wide string ends up holding "42" padded with blanks to its width.
  PopInto(text);
  EXPECT_EQ(text.value(), "42  ");
  PushText(Operand(2.5));
  PopTextInto(text);
  EXPECT_EQ(text.value(), "2.5 ");
  // The text "2.5 " is read back as the real 2.5.
  PushRealOf(text);
  EXPECT_EQ(PopReal(), 2.5);
}

// For each relation Compare is called again, so every PushRelation reads a fresh result, and If
// then takes the condition it pushed.
TEST_F(ValueStackTest, RelationsReadTheCompareResult) {
  const struct {
    int a, b;
    bool eq, lt, gt, ne, ge, le;
  } cases[] = {
      {1, 2, false, true, false, true, false, true},
      {2, 2, true, false, false, false, true, true},
      {3, 2, false, false, true, true, true, false},
  };
  for (const auto& c : cases) {
    const Relation relations[] = {Relation::kEq, Relation::kLt, Relation::kGt,
                                  Relation::kNe, Relation::kGe, Relation::kLe};
    const bool expected[] = {c.eq, c.lt, c.gt, c.ne, c.ge, c.le};
    for (int i = 0; i < 6; ++i) {
      Compare(c.a, c.b);
      PushRelation(relations[i]);
      EXPECT_EQ(If(), expected[i]) << c.a << " vs " << c.b << " relation " << i;
    }
  }
}

// And and Or combine the top two conditions into one, and Not replaces the top. The depth of 0 at
// the end shows each step left exactly one entry, which was popped.
TEST_F(ValueStackTest, LogicCombinesTheTopConditions) {
  PushTrue();
  PushCondition(false);
  ConditionAnd();
  EXPECT_FALSE(PopCondition());
  PushTrue();
  PushCondition(false);
  ConditionOr();
  EXPECT_TRUE(PopCondition());
  PushCondition(false);
  ConditionNot();
  EXPECT_TRUE(PopCondition());
  EXPECT_EQ(ConditionStackDepth(), 0);
}

// File-scope counter so that the capture-free hook lambda can reach it.
int polls = 0;

TEST_F(ValueStackTest, BranchesAndLoopStepsPollForABreak) {
  polls = 0;
  SetBreakPollHook([] { ++polls; });
  PushTrue();
  If();
  uint8_t bytes[4] = {};
  LoopStep(10, Descriptor::Long(bytes));
  // One poll comes from If and one from LoopStep.
  EXPECT_EQ(polls, 2);
}

// Execute returns the selector when it lies in 1..3 and 0 otherwise. The text "2" is converted,
// and 65537 keeps only its low 16 bits as a SHORT, giving 1.
TEST_F(ValueStackTest, ExecuteSelectsOnlyInsideTheRange) {
  const struct {
    Operand d;
    int expected;
  } cases[] = {{Operand(1), 1},    {Operand(3), 3},  {Operand(0), 0},
               {Operand(4), 0},    {Operand(-1), 0}, {"2", 2},
               {Operand(65537), 1}};  // read as a SHORT
  for (const auto& c : cases) {
    EXPECT_EQ(Execute(c.d, 3), c.expected) << ToText(c.d);
  }
}

TEST_F(ValueStackTest, LoopStepCountsUpAndDownToTheLimit) {
  uint8_t bytes[4] = {};
  const LongVar i(bytes);
  int runs = 0;
  // LoopStep adds the step to i and reports whether i is still within the limit.
  for (i.Set(1); true; ++runs) {  // for i = 1 to 3
    if (!LoopStep(3, i)) break;
  }
  EXPECT_EQ(runs, 2);  // the steps to 2 and 3 continue, to 4 ends
  EXPECT_EQ(i.value(), 4);
  i.Set(10);
  runs = 0;
  while (LoopStep(4, i, -3)) ++runs;  // 7, 4 continue; 1 ends
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(i.value(), 1);
}

}  // namespace
}  // namespace taldo::core
