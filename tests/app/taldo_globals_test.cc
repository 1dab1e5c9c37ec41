// The program-wide variables and the memo seen as two lines.
#include <gtest/gtest.h>

#include <string>

#include "app/globals.h"
#include "runtime/core/value.h"

namespace taldo::app {
namespace {

// Each variable set here is first given a value other than its start value, so the checks show
// that Reset overwrites what is there. PAGE_NO, LINE_NO and START_DATE are checked without being
// set. FORM_MESSAGE comes back as 30 blanks, not as an empty string.
TEST(GlobalsTest, VariablesStartAtZeroAndBlank) {
  ProgramVariables& g = Globals();
  g.UPDATE_REQUEST.Set(3);
  g.FORM_MESSAGE.Set("CHANGED BY ANOTHER STATION");
  g.END_DATE.Set(109211);
  g.Reset();
  EXPECT_EQ(g.UPDATE_REQUEST.value(), 0);
  EXPECT_EQ(g.FORM_MESSAGE.value(), std::string(30, ' '));
  EXPECT_EQ(g.PAGE_NO.value(), 0);
  EXPECT_EQ(g.LINE_NO.value(), 0);
  EXPECT_EQ(g.START_DATE.value(), 0);
  EXPECT_EQ(g.END_DATE.value(), 0);
}

TEST(GlobalsTest, RemarksLinesAreTheTwoHalvesOfTheMemo) {
  std::vector<uint8_t>& memo = CASES().memo();
  ASSERT_EQ(memo.size(), 40u);
  const std::string text = "first line of twenty second line of 20!!";
  memo.assign(text.begin(), text.end());
  EXPECT_EQ(core::ToText(core::Operand(RemarksLine(1))), text.substr(0, 20));
  EXPECT_EQ(core::ToText(core::Operand(RemarksLine(2))), text.substr(20, 20));
  core::Assign(core::Operand("new"), RemarksLine(2));
  EXPECT_EQ(std::string(memo.begin() + 20, memo.end()),
            "new" + std::string(17, ' '));
  // The memo belongs to the program-wide CASES file, so it is blanked again to keep later tests
  // from seeing this text.
  memo.assign(40, ' ');
}

}  // namespace
}  // namespace taldo::app
