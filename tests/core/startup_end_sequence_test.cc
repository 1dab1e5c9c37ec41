/*
 * Tests the end sequence. Steps registered with AddEndStep run once, when RunEndSequence is first
 * called. They run in EndStepOrder position, with registration order breaking ties, and a nested
 * call carries on instead of starting over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/end_sequence.h"

namespace taldo::core {
namespace {

class EndSequenceTest : public ::testing::Test {
 protected:
  // The step list and the started flag are global, so they are reset on both sides of each test.
  void SetUp() override { ResetEndSequenceForTest(); }
  void TearDown() override { ResetEndSequenceForTest(); }
};

// The steps are registered out of order, yet the log follows the EndStepOrder positions. Of the
// two kCloseFiles steps, the one registered first runs first.
TEST_F(EndSequenceTest, StepsRunByPositionThenRegistrationOrder) {
  std::vector<std::string> log;
  AddEndStep(EndStepOrder::kCloseFiles, "b", [&] { log.push_back("close1"); });
  AddEndStep(EndStepOrder::kErrorWindow, "a", [&] { log.push_back("window"); });
  AddEndStep(EndStepOrder::kCloseFiles, "c", [&] { log.push_back("close2"); });
  AddEndStep(EndStepOrder::kKeyboard, "d", [&] { log.push_back("keyboard"); });
  RunEndSequence();
  EXPECT_EQ(log, (std::vector<std::string>{"window", "close1", "close2",
                                           "keyboard"}));
}

// The second RunEndSequence does nothing, and the step added from inside a running step is never
// run.
TEST_F(EndSequenceTest, RunsOnlyOnceAndIgnoresStepsAddedWhileRunning) {
  int runs = 0;
  bool late_ran = false;
  AddEndStep(EndStepOrder::kPrinter, "p", [&] {
    ++runs;
    AddEndStep(EndStepOrder::kKeyboard, "late", [&] { late_ran = true; });
  });
  EXPECT_FALSE(EndSequenceStarted());
  RunEndSequence();
  RunEndSequence();
  EXPECT_TRUE(EndSequenceStarted());
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(late_ran);
}

TEST_F(EndSequenceTest, ReentryFromAStepContinuesWithTheNextStep) {
  std::vector<std::string> log;
  AddEndStep(EndStepOrder::kCursorToBottom, "first", [&] {
    log.push_back("first");
    // This nested call does not rerun "first". The outer run then goes on to "second" exactly
    // once.
    RunEndSequence();  // as a step that ends the process would, via atexit
  });
  AddEndStep(EndStepOrder::kCloseFiles, "second",
             [&] { log.push_back("second"); });
  RunEndSequence();
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace taldo::core
