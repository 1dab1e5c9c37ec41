// The value stacks: LONG, REAL and STRING stacks on which expressions keep
// intermediate values and functions return results, the reference stack of
// variables (array elements, bound parameters) and the condition stack.
//
// They are fixed for the whole run.  Pushing onto a full stack is fatal
// error 8 "INSUFFICIENT MEMORY"; popping an empty one is a fatal internal
// error (1002 LONG, 1003 REAL, 1004 STRING, 1005 reference, 1007 condition).
//
// Entries have stable storage while they are on the stack, so a descriptor
// of a top entry (LongStackTop, ...) can stand for a variable: a constant
// argument bound to a reference parameter lives there until the call
// returns.
#ifndef TALDO_RUNTIME_CORE_VALUE_STACK_H_
#define TALDO_RUNTIME_CORE_VALUE_STACK_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/core/descriptor.h"

namespace taldo::core {

// Capacities (entries).  LONG and condition are the program's fixed sizes;
// the others are chosen large enough for every expression of the program.
inline constexpr int kLongStackCapacity = 10;
inline constexpr int kRealStackCapacity = 10;
inline constexpr int kStringStackCapacity = 10;
inline constexpr int kReferenceStackCapacity = 10;
inline constexpr int kConditionStackCapacity = 20;

// Fatal internal errors of an empty stack popped (fixed numbers).
inline constexpr int kErrorLongStackEmpty = 1002;
inline constexpr int kErrorRealStackEmpty = 1003;
inline constexpr int kErrorStringStackEmpty = 1004;
inline constexpr int kErrorReferenceStackEmpty = 1005;
inline constexpr int kErrorConditionStackEmpty = 1007;

// Empties every stack (start-up, tests).
void ResetValueStacks();

void PushLong(int32_t value);
int32_t PopLong();
int LongStackDepth();
// The top entry as a writable LONG variable.  Empty stack: 1002.
Descriptor LongStackTop();

void PushReal(double value);
double PopReal();
int RealStackDepth();
Descriptor RealStackTop();

// Texts longer than 255 characters are cut.
void PushString(std::string_view text);
std::string PopString();
int StringStackDepth();
// The top entry as a writable STRING variable of the entry's length.
Descriptor StringStackTop();

void PushReference(const Descriptor& d);
Descriptor PopReference();
int ReferenceStackDepth();

void PushCondition(bool value);
bool PopCondition();
int ConditionStackDepth();

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_VALUE_STACK_H_
