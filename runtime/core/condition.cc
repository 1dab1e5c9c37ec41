/*
 * Turns the shared compare result into boolean conditions on the condition stack, combines them,
 * and consumes them at branches. PushRelation reads whatever the last Compare or Truth left, so it
 * must follow one. If and LoopStep both call the installed break poll hook before their work, so a
 * pending break is seen at every branch and loop step.
 */
#include "runtime/core/condition.h"

namespace taldo::core {
namespace {

BreakPollHook break_poll_hook = nullptr;

void PollBreak() {
  if (break_poll_hook != nullptr) break_poll_hook();
}

}  // namespace

void SetBreakPollHook(BreakPollHook hook) { break_poll_hook = hook; }

void PushRelation(Relation relation) {
  const int r = CompareResult();
  bool value = false;
  switch (relation) {
    case Relation::kEq:
      value = r == 0;
      break;
    case Relation::kLt:
      value = r < 0;
      break;
    case Relation::kGt:
      value = r > 0;
      break;
    case Relation::kNe:
      value = r != 0;
      break;
    case Relation::kGe:
      value = r >= 0;
      break;
    case Relation::kLe:
      value = r <= 0;
      break;
  }
  PushCondition(value);
}

void PushTrue() { PushCondition(true); }

// b is the top condition and is popped first; a is the one below it.
void ConditionAnd() {
  const bool b = PopCondition();
  const bool a = PopCondition();
  PushCondition(a && b);
}

void ConditionOr() {
  const bool b = PopCondition();
  const bool a = PopCondition();
  PushCondition(a || b);
}

void ConditionNot() { PushCondition(!PopCondition()); }

bool If() {
  PollBreak();
  return PopCondition();
}

// Example: with k = 2, a selector of 3, 0 or any negative number gives 0.
int Execute(const Operand& d, int k) {
  const int selector = ToShort(d);
  return selector >= 1 && selector <= k ? selector : 0;
}

bool LoopStep(const Operand& limit, const Descriptor& counter,
              const Operand& step) {
  PollBreak();
  // The direction comes from the step before the add, and a step of 0 counts as upward. The
  // comparison runs on the counter after the increment.
  const bool downward = ToReal(step) < 0;
  Add(counter, step);
  const int c = Compare(counter, limit);
  return downward ? c >= 0 : c <= 0;
}

}  // namespace taldo::core
