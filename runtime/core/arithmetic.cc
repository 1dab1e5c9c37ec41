// Adding to and subtracting from variables and the LONG stack top.
#include <cstdint>

#include "runtime/core/byte_order.h"
#include "runtime/core/value.h"
#include "runtime/core/value_internal.h"

namespace taldo::core {
namespace {

using internal::CheckWritable;

// Two's-complement wrapping sums, computed without signed overflow.
int32_t WrapLong(int64_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}
int16_t WrapShort(int64_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(value));
}

// t = t + sign * d in t's class.
void AddSigned(const Descriptor& t, const Operand& d, int sign) {
  const Operand current(t);
  switch (t.kind) {
    case Kind::kLong: {
      const int64_t sum = static_cast<int64_t>(ToLong(current)) +
                          sign * static_cast<int64_t>(ToLong(d));
      Assign(Operand(WrapLong(sum)), t);
      break;
    }
    case Kind::kShort:
    case Kind::kByte: {
      // 16-bit arithmetic.  The result is already a SHORT and is stored
      // as it is; a BYTE keeps its low 8 bits.
      const int64_t sum = static_cast<int64_t>(ToLong(current)) +
                          sign * static_cast<int64_t>(ToLong(d));
      CheckWritable(t);
      uint8_t* out = ResolveData(t);
      if (t.kind == Kind::kShort) {
        PutI16(out, WrapShort(sum));
      } else {
        out[0] = static_cast<uint8_t>(WrapShort(sum) & 0xFF);
      }
      break;
    }
    default:
      Assign(Operand(ToReal(current) + sign * ToReal(d)), t);
      break;
  }
}

void ReplaceTop(int64_t value) {
  PopLong();
  PushLong(WrapLong(value));
}

int64_t Top() {
  const int32_t top = PopLong();
  PushLong(top);
  return top;
}

}  // namespace

void Add(const Descriptor& t, const Operand& d) { AddSigned(t, d, 1); }
void Subtract(const Descriptor& t, const Operand& d) { AddSigned(t, d, -1); }
void Increment(const Descriptor& t) { AddSigned(t, Operand(1), 1); }
void Decrement(const Descriptor& t) { AddSigned(t, Operand(1), -1); }

void AddToTop(const Operand& d) {
  const int64_t value = ToLong(d);  // read before the top moves
  ReplaceTop(Top() + value);
}
void AddIntegerToTop(int32_t k) { ReplaceTop(Top() + k); }
void SubtractFromTop(const Operand& d) {
  const int64_t value = ToLong(d);
  ReplaceTop(Top() - value);
}
void IncrementTop() { ReplaceTop(Top() + 1); }
void DecrementTop() { ReplaceTop(Top() - 1); }
void NegateTop() { ReplaceTop(-Top()); }

}  // namespace taldo::core
