/*
 * Five stacks (LONG, REAL, STRING, reference and condition) live in one static object of fixed
 * arrays, each stack with its own depth counter. A push first checks the capacity and a pop checks
 * the depth, each failing through FatalError. The Top functions return descriptors that point
 * straight into an entry's bytes. Such a descriptor stays meaningful only until that entry is
 * popped and its slot is reused.
 */
#include "runtime/core/value_stack.h"

#include <algorithm>
#include <cstring>

#include "runtime/core/byte_order.h"
#include "runtime/core/error.h"

namespace taldo::core {
namespace {

// Fixed storage: entries keep their address while they are on a stack, so
// descriptors of them stay valid until they are popped.
struct Stacks {
  // Numeric entries are raw byte rows written through byte_order, laid out the same way as a LONG
  // or REAL variable, so a descriptor can describe them.
  uint8_t longs[kLongStackCapacity][kLongWidth] = {};
  int long_depth = 0;
  uint8_t reals[kRealStackCapacity][kRealWidth] = {};
  int real_depth = 0;
  // String rows have no terminator; the text's length is kept in string_lengths at the same index.
  uint8_t strings[kStringStackCapacity][kMaxStringLength] = {};
  int string_lengths[kStringStackCapacity] = {};
  int string_depth = 0;
  Descriptor references[kReferenceStackCapacity];
  int reference_depth = 0;
  bool conditions[kConditionStackCapacity] = {};
  int condition_depth = 0;
};

// A single instance serves the whole run and is shared by every function below.
Stacks stacks;

// Checks room for one more entry.
void Reserve(int depth, int capacity) {
  // The check runs before the slot is written, so a push onto a full stack never writes past its
  // array.
  if (depth >= capacity) FatalError(kErrorInsufficientMemory);
}

// Each stack passes its own internal error number for the empty case.
void Require(int depth, int empty_error) {
  if (depth <= 0) FatalError(empty_error);
}

}  // namespace

// Assigning a fresh object zeroes every entry and depth. Descriptors obtained earlier from the Top
// functions then describe zeroed slots.
void ResetValueStacks() { stacks = Stacks{}; }

void PushLong(int32_t value) {
  Reserve(stacks.long_depth, kLongStackCapacity);
  PutI32(stacks.longs[stacks.long_depth++], value);
}

int32_t PopLong() {
  Require(stacks.long_depth, kErrorLongStackEmpty);
  return GetI32(stacks.longs[--stacks.long_depth]);
}

int LongStackDepth() { return stacks.long_depth; }

Descriptor LongStackTop() {
  Require(stacks.long_depth, kErrorLongStackEmpty);
  // The descriptor names the slot itself. After a pop, the next push reuses that same slot.
  return Descriptor::Long(stacks.longs[stacks.long_depth - 1]);
}

void PushReal(double value) {
  Reserve(stacks.real_depth, kRealStackCapacity);
  PutF64(stacks.reals[stacks.real_depth++], value);
}

double PopReal() {
  Require(stacks.real_depth, kErrorRealStackEmpty);
  return GetF64(stacks.reals[--stacks.real_depth]);
}

int RealStackDepth() { return stacks.real_depth; }

Descriptor RealStackTop() {
  Require(stacks.real_depth, kErrorRealStackEmpty);
  return Descriptor::Real(stacks.reals[stacks.real_depth - 1]);
}

void PushString(std::string_view text) {
  Reserve(stacks.string_depth, kStringStackCapacity);
  const size_t n = std::min(text.size(), static_cast<size_t>(kMaxStringLength));
  uint8_t* entry = stacks.strings[stacks.string_depth];
  // memmove lets `text` view a stack entry, such as one reached through StringStackTop's
  // descriptor.
  if (n > 0) std::memmove(entry, text.data(), n);
  stacks.string_lengths[stacks.string_depth] = static_cast<int>(n);
  ++stacks.string_depth;
}

std::string PopString() {
  Require(stacks.string_depth, kErrorStringStackEmpty);
  // The depth drops first, and the entry is copied into the returned string before any later push
  // can overwrite it.
  --stacks.string_depth;
  const uint8_t* entry = stacks.strings[stacks.string_depth];
  return std::string(
      reinterpret_cast<const char*>(entry),
      static_cast<size_t>(stacks.string_lengths[stacks.string_depth]));
}

int StringStackDepth() { return stacks.string_depth; }

Descriptor StringStackTop() {
  Require(stacks.string_depth, kErrorStringStackEmpty);
  const int top = stacks.string_depth - 1;
  // The variable's width is the entry's current length, not the row's capacity.
  return Descriptor::String(stacks.strings[top], stacks.string_lengths[top]);
}

void PushReference(const Descriptor& d) {
  Reserve(stacks.reference_depth, kReferenceStackCapacity);
  stacks.references[stacks.reference_depth++] = d;
}

Descriptor PopReference() {
  Require(stacks.reference_depth, kErrorReferenceStackEmpty);
  return stacks.references[--stacks.reference_depth];
}

int ReferenceStackDepth() { return stacks.reference_depth; }

void PushCondition(bool value) {
  Reserve(stacks.condition_depth, kConditionStackCapacity);
  stacks.conditions[stacks.condition_depth++] = value;
}

bool PopCondition() {
  Require(stacks.condition_depth, kErrorConditionStackEmpty);
  return stacks.conditions[--stacks.condition_depth];
}

int ConditionStackDepth() { return stacks.condition_depth; }

}  // namespace taldo::core
