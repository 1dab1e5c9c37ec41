/*
 * Builds key values from records so that comparing two values byte by byte orders them as the
 * declared fields order. It also tells whether a key is blank, both in a record and in an encoded
 * value. Each component is encoded most significant byte first from its record offset and placed
 * right after the previous one. The blank tests list, for each kind, the bytes a blank field has
 * before and after encoding.
 */
#include "runtime/files/key_build.h"

#include <algorithm>

#include "runtime/core/byte_order.h"
#include "runtime/core/text_table.h"

namespace taldo::files {

namespace {

constexpr uint8_t kSignBit = 0x80;
constexpr uint8_t kBlank = ' ';

// Copies `size` little-endian bytes to `out` most significant first.
void ReverseBytes(const uint8_t* in, int size, uint8_t* out) {
  for (int i = 0; i < size; ++i) out[i] = in[size - 1 - i];
}

// `weights` gives each byte's weight in a STRING, a-z upper-cased first when
// the key is case-insensitive (core::CollatingWeights, fetched once per key
// value).
void EncodeComponent(const KeyComponent& c, const uint8_t* weights,
                     const uint8_t* field, uint8_t* out) {
  const int length = c.length;
  switch (c.kind) {
    case ValueKind::kString:
      for (int i = 0; i < length; ++i) out[i] = weights[field[i]];
      return;
    case ValueKind::kByte:
      std::copy_n(field, length, out);
      return;
    case ValueKind::kShort:
    case ValueKind::kLong:
      // Reversing puts the most significant byte first; flipping the sign bit puts negatives below
      // positives: SHORT -1 (FF FF) becomes 7F FF and 1 (01 00) becomes 80 01.
      ReverseBytes(field, length, out);
      if (length > 0) out[0] ^= kSignBit;
      return;
    case ValueKind::kReal:
      ReverseBytes(field, length, out);
      if (length == 0) return;
      // A negative sign-and-magnitude value has every byte inverted, so a larger magnitude sorts
      // lower; a positive one gets the sign bit set, so it sorts above every negative.
      if (out[0] & kSignBit) {
        for (int i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(~out[i]);
      } else {
        out[0] ^= kSignBit;
      }
      return;
    case ValueKind::kDecimal:
      std::copy_n(field, length, out);
      if (length == 0) return;
      if (out[0] & kSignBit) {
        for (int i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(~out[i]);
      } else {
        out[0] |= kSignBit;
      }
      return;
  }
}

bool AllBytes(const uint8_t* p, int size, uint8_t value) {
  return std::all_of(p, p + size, [value](uint8_t b) { return b == value; });
}

// A numeric zero whose first byte may carry the sign (REAL -0.0, DECIMAL -0).
bool IsZeroIgnoringSign(const uint8_t* first_byte_first, int size) {
  if (size == 0) return true;
  return (first_byte_first[0] & ~kSignBit) == 0 &&
         AllBytes(first_byte_first + 1, size - 1, 0);
}

bool IsBlankComponent(const KeyComponent& c, const uint8_t* field) {
  const int length = c.length;
  switch (c.kind) {
    case ValueKind::kString:
      return AllBytes(field, length, kBlank);
    case ValueKind::kByte:
    case ValueKind::kShort:
    case ValueKind::kLong:
      return AllBytes(field, length, 0);
    case ValueKind::kReal: {
      uint8_t msb_first[8] = {};
      // At most 8 bytes are reversed, the size of the local buffer.
      const int size = std::min(length, 8);
      ReverseBytes(field, size, msb_first);
      return IsZeroIgnoringSign(msb_first, size);
    }
    case ValueKind::kDecimal:
      return IsZeroIgnoringSign(field, length);
  }
  return false;
}

// The encoded forms of a blank component: the encoding of the blank field,
// and for REAL and DECIMAL also that of the negative zero.
bool IsBlankEncoded(const KeyComponent& c, const uint8_t* value) {
  const int length = c.length;
  // A zero-length component is blank, and its first byte is never read.
  if (length == 0) return true;
  switch (c.kind) {
    case ValueKind::kString:
      return AllBytes(value, length, core::CollatingWeight(kBlank));
    case ValueKind::kByte:
      return AllBytes(value, length, 0);
    case ValueKind::kShort:
    case ValueKind::kLong:
      // The zero of SHORT or LONG encodes as 80 followed by zeros.
      return value[0] == kSignBit && AllBytes(value + 1, length - 1, 0);
    case ValueKind::kReal:
    case ValueKind::kDecimal:
      // +0 encodes as 80 followed by zeros, and -0 (sign bit alone) is inverted to 7F followed by
      // FF bytes.
      return (value[0] == kSignBit && AllBytes(value + 1, length - 1, 0)) ||
             (value[0] == 0x7F && AllBytes(value + 1, length - 1, 0xFF));
  }
  return false;
}

}  // namespace

void BuildKey(const KeyDeclaration& key, const uint8_t* record, uint8_t* out) {
  // The weights are fetched once for the whole key.
  const uint8_t* weights = core::CollatingWeights(key.case_insensitive());
  for (const KeyComponent& c : key.components) {
    EncodeComponent(c, weights, record + c.offset, out);
    // out must have room for the lengths of all components together.
    out += c.length;
  }
}

std::vector<uint8_t> BuildKey(const KeyDeclaration& key,
                              const uint8_t* record) {
  std::vector<uint8_t> out(key.length());
  BuildKey(key, record, out.data());
  return out;
}

// A key with no components counts as blank.
bool IsBlankKey(const KeyDeclaration& key, const uint8_t* record) {
  return std::all_of(key.components.begin(), key.components.end(),
                     [record](const KeyComponent& c) {
                       return IsBlankComponent(c, record + c.offset);
                     });
}

// value advances by each component's length, as BuildKey laid the components out; a key with no
// components is blank here too.
bool IsBlankKeyValue(const KeyDeclaration& key, const uint8_t* value) {
  for (const KeyComponent& c : key.components) {
    if (!IsBlankEncoded(c, value)) return false;
    value += c.length;
  }
  return true;
}

}  // namespace taldo::files
