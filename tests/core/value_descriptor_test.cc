// Descriptors: array elements, module-local locations, read-only constants.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>

#include "runtime/core/descriptor.h"
#include "runtime/core/fatal.h"
#include "runtime/core/value.h"
#include "runtime/core/value_vars.h"
#include "tests/support/temp_folder.h"

namespace taldo::core {
namespace {

// Carries the fatal report's code out of the fatal handler as an exception, so a test can go on
// after a fatal error instead of ending.
struct FatalStop {
  int code;
};

class DescriptorTest : public ::testing::Test {
 protected:
  // The temporary folder must exist and be current before any fatal error can happen; the screen
  // hook is silenced and the handler throws FatalStop.
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    ASSERT_TRUE(in_folder_.ok());
    SetFatalScreenHook([](std::string_view) {});
    SetFatalHandler(
        [](const FatalReport& report) { throw FatalStop{report.code}; });
  }
  // Clears the module area so no later test inherits this one's buffer, and removes both hooks the
  // setup installed.
  void TearDown() override {
    SetCurrentModuleArea({});
    SetFatalHandler(nullptr);
    SetFatalScreenHook(nullptr);
  }

  // Returns the code of the fatal error `action` raises, or -1 when it returns normally; only
  // FatalStop is caught, so any other exception passes through.
  static int FatalCodeOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const FatalStop& stop) {
      return stop.code;
    }
    return -1;
  }

  test_support::TempFolder folder_{"value_descriptor_test"};
  // Declared after folder_, so it is built once the folder exists, because members are constructed
  // in declaration order.
  test_support::CurrentFolder in_folder_{folder_.path()};
};

TEST_F(DescriptorTest, ElementsAreFoundByStride) {
  // STRING(3) names[2][4], rows 12 bytes apart.
  uint8_t bytes[24] = {};
  const Descriptor names =
      Descriptor::String(bytes, 3).WithDimension(2, 12).WithDimension(4, 3);
  Assign("ABC", Element(names, {2, 3}));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 18), 3), "ABC");
  EXPECT_EQ(ToText(Element(names, {2, 3})), "ABC");
}

TEST_F(DescriptorTest, SubscriptOutsideOneToCountIsFatal21) {
  uint8_t bytes[40] = {};
  const Descriptor list = Descriptor::Long(bytes).WithDimension(10, 4);
  const struct {
    int subscript;
    int code;
  } cases[] = {{0, 21}, {11, 21}, {-1, 21}, {1, -1}, {10, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(FatalCodeOf([&] { Element(list, {c.subscript}); }), c.code)
        << "subscript " << c.subscript;
  }
  // Two subscripts for a one-dimension array, and assigning to the whole array, both give fatal
  // 1012.
  EXPECT_EQ(FatalCodeOf([&] { Element(list, {1, 1}); }), 1012);
  EXPECT_EQ(FatalCodeOf([&] { Assign(1, list); }), 1012);
}

TEST_F(DescriptorTest, ModuleLocalDescriptorFollowsTheCurrentModule) {
  uint8_t first[8] = {};
  uint8_t second[8] = {};
  // With null data and offset 4, the address is taken from whichever module area is current at
  // each access. The same descriptor therefore reaches `first` or `second`.
  const Descriptor counter = Descriptor::Long(nullptr).InModule(4);
  SetCurrentModuleArea({first, sizeof first});
  AssignInteger(11, counter);
  SetCurrentModuleArea({second, sizeof second});
  AssignInteger(22, counter);
  EXPECT_EQ(ToLong(counter), 22);
  SetCurrentModuleArea({first, sizeof first});
  EXPECT_EQ(ToLong(counter), 11);
  // The low byte of each value lands at offset 4 of its own area.
  EXPECT_EQ(first[4], 11);
  EXPECT_EQ(second[4], 22);
}

TEST_F(DescriptorTest, ModuleLocalArrayElementUsesItsOffset) {
  uint8_t area[10] = {};
  SetCurrentModuleArea({area, sizeof area});
  const Descriptor shorts =
      Descriptor::Short(nullptr).InModule(2).WithDimension(4, 2);
  AssignInteger(-2, Element(shorts, {4}));
  EXPECT_EQ(area[8], 0xFE);
  EXPECT_EQ(area[9], 0xFF);
}

TEST_F(DescriptorTest, ModuleLocalOutsideTheAreaIsFatal1011) {
  uint8_t area[4] = {};
  SetCurrentModuleArea({area, sizeof area});
  // A 4-byte LONG at offset 2 would need bytes 2..5 of a 4-byte area. With an empty area even
  // offset 0 is outside.
  const Descriptor beyond = Descriptor::Long(nullptr).InModule(2);
  EXPECT_EQ(FatalCodeOf([&] { ToLong(beyond); }), 1011);
  SetCurrentModuleArea({});
  EXPECT_EQ(FatalCodeOf([&] { ToLong(Descriptor::Long(nullptr).InModule(0)); }),
            1011);
}

TEST_F(DescriptorTest, WritingAConstantIsFatal1001) {
  uint8_t bytes[4] = {'A', 'B', 'C', 'D'};
  const Descriptor constant = Descriptor::String(bytes, 4).AsConstant();
  EXPECT_EQ(ToText(constant), "ABCD");
  EXPECT_EQ(FatalCodeOf([&] { Assign("x", constant); }), 1001);
  EXPECT_EQ(FatalCodeOf([&] { Clear(constant); }), 1001);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "ABCD");
}

}  // namespace
}  // namespace taldo::core
