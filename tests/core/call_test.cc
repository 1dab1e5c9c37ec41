/*
 * Tests Call, which binds arguments to a procedure's parameters and runs its body. It copies and
 * converts value arguments, pushes constants bound to references onto value stacks until return,
 * and leaves function results on the stack of the requested kind. It also switches the current
 * module and screen, and raises numbered fatal errors. A fatal handler that throws Fatal lets
 * CallExpectingFatal capture the code and statement line instead of ending the process. Bodies run
 * RunBody, which calls the g_body each test sets; parameters are global arrays so bodies can
 * inspect bindings and passed flags.
 */
#include "runtime/core/call.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runtime/core/byte_order.h"
#include "runtime/core/error.h"
#include "runtime/core/fatal.h"
#include "tests/support/temp_folder.h"

namespace taldo::core {
namespace {

// A fatal error in a test: thrown by the test handler instead of an exit.
struct Fatal {
  int code;
  // Taken from statement_line, such as "3 DEFINED - 4 PASSED" or "PARAMETER 2" below.
  std::string line;
};

// The body of the procedure under test, set by each test.
std::function<void()> g_body;
void RunBody() {
  // With no body set, a call still goes through its entry and return steps.
  if (g_body) g_body();
}

// Local storage of the two modules; the offsets given to InModule index into these arrays.
uint8_t g_area_a[16];
uint8_t g_area_b[16];
ModuleArea AreaA() { return {g_area_a, sizeof g_area_a}; }
ModuleArea AreaB() { return {g_area_b, sizeof g_area_b}; }

// The file names differ, so the screen-close hook can tell which module was closed.
const ModuleEntry kModuleA{"TEST.PRO", true, &AreaA};
const ModuleEntry kModuleB{"TEST01.PRO", false, &AreaB};

// Goes through ResolveData, so module-relative descriptors such as those made with InModule(0)
// resolve to their storage.
std::string Text(const Descriptor& d) {
  return std::string(reinterpret_cast<const char*>(ResolveData(d)),
                     static_cast<size_t>(d.width));
}

// Runs every test in a fresh folder (a fatal error appends to the dump file
// there) with a fatal handler that throws.
class CallTest : public ::testing::Test {
 protected:
  // Each test starts with empty stacks, error code 0, zeroed module areas and no body; the folder
  // is made current because a fatal error appends to a dump file there.
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    ASSERT_TRUE(in_folder_.ok());
    SetFatalHandler([](const FatalReport& r) {
      throw Fatal{r.code, r.statement_line};
    });
    ResetCallStackForTest();
    ResetValueStacks();
    SetErrorCode(0);
    std::memset(g_area_a, 0, sizeof g_area_a);
    std::memset(g_area_b, 0, sizeof g_area_b);
    g_body = nullptr;
  }
  void TearDown() override {
    // Clears the handler, stacks and body so nothing from this test reaches the next.
    SetFatalHandler(nullptr);
    ResetCallStackForTest();
    ResetValueStacks();
    g_body = nullptr;
  }

  // Calls `p` expecting a fatal error; returns it.
  Fatal CallExpectingFatal(const ProcedureEntry& p,
                           std::initializer_list<Argument> args) {
    // The handler throws out of Call; a normal return records a failure and gives code 0.
    try {
      Call(p, args);
    } catch (const Fatal& f) {
      return f;
    }
    ADD_FAILURE() << "no fatal error";
    return {0, ""};
  }

  test_support::TempFolder folder_{"call_test"};
  test_support::CurrentFolder in_folder_{folder_.path()};
};

// B's parameters: a STRING(5) and a LONG by value (module-local in B), and a
// reference accepting any kind.
Parameter g_three[] = {
    Parameter::ByValue(Descriptor::String(nullptr, 5).InModule(0)),
    Parameter::ByValue(Descriptor::Long(nullptr).InModule(8)),
    Parameter::ByReference(),
};
// kThree belongs to module B, so its value parameters' InModule offsets point into g_area_b.
const ProcedureEntry kThree{"THREE", &kModuleB, &RunBody, false, g_three, 3};

TEST_F(CallTest, MissingArgumentsGiveBlankValuesAndUnpassedReferences) {
  // The storage is pre-filled so the body can see Call blank the string and zero the LONG when no
  // argument comes.
  PutU32(g_area_b + 8, 77);
  std::memset(g_area_b, 'x', 5);
  bool ran = false;
  g_body = [&] {
    ran = true;
    EXPECT_EQ(Text(g_three[0].variable), "     ");
    EXPECT_EQ(GetI32(g_area_b + 8), 0);
    EXPECT_FALSE(g_three[0].passed);
    EXPECT_FALSE(g_three[1].passed);
    EXPECT_FALSE(g_three[2].passed);
    EXPECT_FALSE(g_three[2].binding.bound);
  };
  Call(kThree);
  EXPECT_TRUE(ran);
}

TEST_F(CallTest, UsingAnUnpassedReferenceIsFatal25) {
  // Only the first argument is passed, so binding the third parameter raises
  // kErrorParameterNotPassed.
  g_body = [] { BoundVariable(g_three[2]); };
  Fatal f = CallExpectingFatal(kThree, {Argument::Value("abc")});
  EXPECT_EQ(f.code, kErrorParameterNotPassed);
}

TEST_F(CallTest, ValueParametersReceiveConvertedCopies) {
  uint8_t caller_long[4];
  PutU32(caller_long, 123);
  g_body = [] {
    // "AB" is padded to width 5, and "  12.9 " is converted to the LONG 12.
    EXPECT_EQ(Text(g_three[0].variable), "AB   ");
    EXPECT_EQ(GetI32(g_area_b + 8), 12);
    EXPECT_TRUE(g_three[0].passed);
    EXPECT_TRUE(g_three[1].passed);
    EXPECT_FALSE(g_three[2].passed);
  };
  Call(kThree,
       {Argument::Value(Operand("AB")), Argument::Value(Operand("  12.9 "))});
  // A variable given to a value parameter is copied, not bound.
  g_body = [] { PutU32(g_area_b + 8, 5); };
  // Argument() skips the first parameter; the caller's LONG is copied into B's storage, so the
  // body's write leaves caller_long at 123.
  Call(kThree, {Argument(), Descriptor::Long(caller_long)});
  EXPECT_EQ(GetI32(caller_long), 123);
}

TEST_F(CallTest, MoreArgumentsThanDeclaredIsFatal22WithCounts) {
  Fatal f = CallExpectingFatal(
      kThree, {Argument::Value(Operand(1)), Argument::Value(Operand(2)),
               Argument::Value(Operand(3)), Argument::Value(Operand(4))});
  EXPECT_EQ(f.code, kErrorParameterCount);
  // The statement line gives the defined count, then the passed count.
  EXPECT_EQ(f.line, "3 DEFINED - 4 PASSED");
}

// A procedure with a LONG-typed reference second and a file-typed third.
Parameter g_typed[] = {
    Parameter::ByReference(),
    Parameter::ByReference(RequiredKind::Value(Kind::kLong)),
    Parameter::ByReference(RequiredKind::Object(ObjectClass::kFile)),
};
const ProcedureEntry kTyped{"TYPED", &kModuleB, &RunBody, false, g_typed, 3};

TEST_F(CallTest, TypedReferenceGivenAnotherKindIsFatal57) {
  uint8_t text[4] = {'a', 'b', 'c', 'd'};
  uint8_t number[4] = {};
  int file = 0;
  // Parameter 2 requires a LONG, so a STRING fails with its number; each fatal leaves a call on
  // the stack, hence the reset before the next call.
  Fatal f =
      CallExpectingFatal(kTyped, {Argument(), Descriptor::String(text, 4)});
  EXPECT_EQ(f.code, kErrorParameterTypeMismatch);
  EXPECT_EQ(f.line, "PARAMETER 2");
  ResetCallStackForTest();
  f = CallExpectingFatal(kTyped,
                         {Argument(), Argument(), Descriptor::Long(number)});
  EXPECT_EQ(f.code, kErrorParameterTypeMismatch);
  EXPECT_EQ(f.line, "PARAMETER 3");
  ResetCallStackForTest();
  // An object given to parameter 2 is also a mismatch, though its class would suit parameter 3.
  f = CallExpectingFatal(
      kTyped, {Argument(), Argument::Object(ObjectClass::kFile, &file)});
  EXPECT_EQ(f.code, kErrorParameterTypeMismatch);
  EXPECT_EQ(f.line, "PARAMETER 2");
}

TEST_F(CallTest, ConstantForTypedReferenceIsFatal61) {
  // A constant, or a descriptor marked AsConstant, cannot bind to a typed reference and gives
  // kErrorParameterExpected rather than a type mismatch.
  Fatal f =
      CallExpectingFatal(kTyped, {Argument(), Argument::Value(Operand(5))});
  EXPECT_EQ(f.code, kErrorParameterExpected);
  EXPECT_EQ(f.line, "PARAMETER 2");
  ResetCallStackForTest();
  uint8_t constant[4];
  PutU32(constant, 9);
  f = CallExpectingFatal(kTyped,
                         {Argument(), Descriptor::Long(constant).AsConstant()});
  EXPECT_EQ(f.code, kErrorParameterExpected);
}

TEST_F(CallTest, MatchingTypedReferencesBind) {
  uint8_t number[4];
  PutU32(number, 41);
  int file = 7;
  g_body = [&] {
    // The write goes through the binding to the caller's bytes, so 41 becomes 42.
    AssignInteger(GetI32(number) + 1, BoundVariable(g_typed[1]));
    EXPECT_EQ(BoundObject(g_typed[2]), &file);
    EXPECT_TRUE(g_typed[1].passed);
    EXPECT_TRUE(g_typed[2].passed);
    EXPECT_FALSE(g_typed[0].passed);
  };
  Call(kTyped, {Argument(), Descriptor::Long(number),
                Argument::Object(ObjectClass::kFile, &file)});
  EXPECT_EQ(GetI32(number), 42);
}

TEST_F(CallTest, ConstantBoundToReferenceLivesOnAStackUntilReturn) {
  const struct {
    Operand value;
    int longs, reals, strings;
  } cases[] = {{Operand(5), 1, 0, 0},
               {Operand(2.5), 0, 1, 0},
               {Operand("hello"), 0, 0, 1}};
  for (const auto& c : cases) {
    // While the body runs, exactly one stack holds the constant, chosen by its kind, and after
    // return all three are empty again.
    g_body = [&] {
      EXPECT_EQ(LongStackDepth(), c.longs);
      EXPECT_EQ(RealStackDepth(), c.reals);
      EXPECT_EQ(StringStackDepth(), c.strings);
      const Descriptor& bound = BoundVariable(g_three[2]);
      EXPECT_EQ(ToText(Operand(bound)), ToText(c.value));
      Assign(Operand("9"), bound);  // writable, like a variable
    };
    Call(kThree, {Argument(), Argument(), Argument::Value(c.value)});
    EXPECT_EQ(LongStackDepth(), 0) << ToText(c.value);
    EXPECT_EQ(RealStackDepth(), 0) << ToText(c.value);
    EXPECT_EQ(StringStackDepth(), 0) << ToText(c.value);
  }
}

// A function of module B: returns the LONG at B's offset 0 plus one.
Parameter g_function_params[] = {Parameter::ByReference()};
const ProcedureEntry kFunction{"FUNC", &kModuleB,         &RunBody,
                               false,  g_function_params, 1};

TEST_F(CallTest, FunctionResultIsLeftOnItsStackAboveNothingElse) {
  // Return converts to the result kind the caller asks for: "  41 " to LONG 41, integer 3 to REAL
  // 3.0, -12 to the string "-12"; only that stack gains an entry.
  g_body = [] { Return(Operand("  41 ")); };
  Call(kFunction, {Argument::Value(Operand(3))}, ResultKind::kLong);
  ASSERT_EQ(LongStackDepth(), 1);
  EXPECT_EQ(PopLong(), 41);

  g_body = [] { Return(Operand(int32_t{3})); };
  Call(kFunction, {Argument::Value(Operand("x"))}, ResultKind::kReal);
  ASSERT_EQ(RealStackDepth(), 1);
  EXPECT_EQ(PopReal(), 3.0);
  EXPECT_EQ(StringStackDepth(), 0);

  g_body = [] { ReturnInteger(-12); };
  Call(kFunction, {}, ResultKind::kString);
  ASSERT_EQ(StringStackDepth(), 1);
  EXPECT_EQ(PopString(), "-12");

  // A value returned from a procedure called without a result is dropped.
  g_body = [] { ReturnInteger(5); };
  Call(kFunction, {});
  EXPECT_EQ(LongStackDepth(), 0);
}

// Module A's procedure calls module B's with a module-local variable of A.
Parameter g_ref_param[] = {Parameter::ByReference()};
void WriteThroughReference() {
  AssignInteger(99, BoundVariable(g_ref_param[0]));
}
const ProcedureEntry kWriter{"WRITER", &kModuleB,   &WriteThroughReference,
                             false,    g_ref_param, 1};

TEST_F(CallTest, ReferenceBindsToTheCallersModuleVariable) {
  // The reference is offset 4 in a module; it is resolved against the calling module A, not the
  // callee's module B, so the write lands in g_area_a.
  const Descriptor local = Descriptor::Long(nullptr).InModule(4);
  const ProcedureEntry outer{"OUTER", &kModuleA, &RunBody};
  g_body = [&] {
    EXPECT_EQ(CurrentModule(), &kModuleA);
    Call(kWriter, {local});
    EXPECT_EQ(CurrentModule(), &kModuleA);
    EXPECT_EQ(CurrentModuleArea().bytes, g_area_a);
  };
  Call(outer);
  EXPECT_EQ(GetI32(g_area_a + 4), 99);
  EXPECT_EQ(GetI32(g_area_b + 4), 0);
}

TEST_F(CallTest, ReturnClosesScreensOfTheModuleAndRestoresTheCallersScreen) {
  std::vector<std::string> closed;
  SetScreenCloseHook(
      [&](const ModuleEntry& m) { closed.emplace_back(m.file_name); });
  int caller_screen = 0;
  int callee_screen = 0;
  // inner clears the current screen, and Call puts the caller's screen back when inner returns.
  const ProcedureEntry inner{"INNER", &kModuleB,
                             [] { SetCurrentScreen(nullptr); }};
  static const ProcedureEntry* inner_ptr = nullptr;
  inner_ptr = &inner;
  const ProcedureEntry outer{"OUTER", &kModuleA, &RunBody};
  g_body = [&] {
    SetCurrentScreen(&caller_screen);
    EXPECT_EQ(CallDepth(), 1);
    Call(*inner_ptr);
    EXPECT_EQ(CurrentScreen(), &caller_screen);
    SetCurrentScreen(&callee_screen);
  };
  Call(outer);
  // Each return reports its module to the hook, innermost first; leaving the outermost call clears
  // both the screen and the module.
  EXPECT_EQ(closed, (std::vector<std::string>{"TEST01.PRO", "TEST.PRO"}));
  EXPECT_EQ(CurrentScreen(), nullptr);
  EXPECT_EQ(CurrentModule(), nullptr);
}

TEST_F(CallTest, ReturnFromTheMainProcedureSetsNormalEnd) {
  const ProcedureEntry main_procedure{"MAINP", &kModuleA, &RunBody};
  int depth_inside = -1;
  g_body = [&] { depth_inside = CallDepth(); };
  // The call depth is 1 inside, and the outermost return sets kErrorNormalEnd.
  Call(main_procedure);
  EXPECT_EQ(depth_inside, 1);
  EXPECT_EQ(CallDepth(), 0);
  EXPECT_EQ(ErrorCode(), kErrorNormalEnd);
}

TEST_F(CallTest, NestedReturnKeepsTheErrorCode) {
  const ProcedureEntry inner{"INNER", &kModuleB, [] {}};
  static const ProcedureEntry* inner_ptr = nullptr;
  inner_ptr = &inner;
  const ProcedureEntry outer{"OUTER", &kModuleA, &RunBody};
  g_body = [] {
    SetErrorCode(35);
    Call(*inner_ptr);
    // A nested return leaves the error code as it was.
    EXPECT_EQ(ErrorCode(), 35);
  };
  Call(outer);
}

// A procedure that calls itself once: the outer call's binding survives.
Parameter g_recursive_params[] = {Parameter::ByReference()};
int g_recursion_level = 0;
void Recurse();
const ProcedureEntry kRecursive{"RECURSE", &kModuleB,          &Recurse,
                                false,     g_recursive_params, 1};
uint8_t g_first[4];
uint8_t g_second[4];
// The first level calls itself with g_second; after that call returns, the outer binding must
// resolve to g_first again.
void Recurse() {
  if (g_recursion_level++ == 0) {
    Call(kRecursive, {Descriptor::Long(g_second)});
    EXPECT_EQ(ResolveData(BoundVariable(g_recursive_params[0])), g_first);
    EXPECT_TRUE(g_recursive_params[0].passed);
  }
}

TEST_F(CallTest, ReentryRestoresTheOuterCallsBindings) {
  g_recursion_level = 0;
  Call(kRecursive, {Descriptor::Long(g_first)});
  // Level 2 shows the body ran once per call.
  EXPECT_EQ(g_recursion_level, 2);
}

TEST_F(CallTest, ProcedureWithoutCodeIsFatal20) {
  // A null body makes Call fail with kErrorProcedureNotFound.
  const ProcedureEntry missing{"NONE", &kModuleB, nullptr};
  EXPECT_EQ(CallExpectingFatal(missing, {}).code, kErrorProcedureNotFound);
}

TEST_F(CallTest, TableLookupFindsMainProcedureAndNames) {
  const ModuleEntry modules[] = {kModuleA, kModuleB};
  const ProcedureEntry procs[] = {{"FIRST", &modules[0], &RunBody},
                                  {"SECOND", &modules[1], &RunBody}};
  const ProcedureTable table{modules, procs};
  // MainProcedure returns the first procedure of this table, and FindProcedure matches names
  // exactly, so lower case finds nothing.
  EXPECT_EQ(MainProcedure(table), &procs[0]);
  EXPECT_EQ(FindProcedure(table, "SECOND"), &procs[1]);
  EXPECT_EQ(FindProcedure(table, "second"), nullptr);
}

}  // namespace
}  // namespace taldo::core
