// Conditions and branching: the pushes that turn a compare result into a
// condition, the logic on the condition stack, the branch primitive, the
// execute (computed branch) and the step of counted loops.
//
// Every branch and loop step polls for a pending keyboard break through the
// installed poll hook (the stop screen lives above this layer).
#ifndef TALDO_RUNTIME_CORE_CONDITION_H_
#define TALDO_RUNTIME_CORE_CONDITION_H_

#include <cstdint>

#include "runtime/core/value.h"

namespace taldo::core {

enum class Relation : uint8_t { kEq, kLt, kGt, kNe, kGe, kLe };

// Pushes the condition `relation` of the current compare result: EQ when it
// is 0, LT when -1, GT when 1; NE, GE and LE are their complements.
void PushRelation(Relation relation);
void PushTrue();
// Pop two conditions, push their conjunction / disjunction.
void ConditionAnd();
void ConditionOr();
// Inverts the top condition.
void ConditionNot();

// The branch primitive: pops a condition and returns it (true: enter the
// block).  Polls for a pending keyboard break first.
bool If();

// Execute (d, k): d read as a SHORT; returns d when 1 <= d <= k (continue
// at the d-th branch), otherwise 0 (continue after all of them).
int Execute(const Operand& d, int k);

// One step of a counted loop: counter += step, then true while the counter
// has not passed the limit (counter <= limit for a step of 0 or more,
// counter >= limit for a negative step).  Polls for a keyboard break.
bool LoopStep(const Operand& limit, const Descriptor& counter,
              const Operand& step = Operand(1));

// Called by every branch and loop step; null (the default) polls nothing.
using BreakPollHook = void (*)();
void SetBreakPollHook(BreakPollHook hook);

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_CONDITION_H_
