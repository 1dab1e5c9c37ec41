// Clearing a variable to its blank, lowest or highest value.
#include <cstring>
#include <string>

#include "runtime/core/byte_order.h"
#include "runtime/core/picture.h"
#include "runtime/core/screen_field_hook.h"
#include "runtime/core/value.h"
#include "runtime/core/value_internal.h"

namespace taldo::core {
namespace {

// Fixed values of the lowest and highest numbers.  SHORT and LONG stop one
// above their most negative value.
constexpr int16_t kShortLowest = -32767;
constexpr int16_t kShortHighest = 32767;
constexpr int32_t kLongLowest = -2147483647;
constexpr int32_t kLongHighest = 2147483647;
// The REAL extremes as stored: B0 FF FF FF FF FF EF FF / ... 7F.
constexpr uint8_t kRealLowest[kRealWidth] = {0xB0, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0xFF, 0xEF, 0xFF};
constexpr uint8_t kRealHighest[kRealWidth] = {0xB0, 0xFF, 0xFF, 0xFF,
                                              0xFF, 0xFF, 0xEF, 0x7F};
// DECIMAL: sign nibble and first digit in the first byte, 9s after it.
constexpr uint8_t kDecimalLowestFirst = 0x89;
constexpr uint8_t kDecimalHighestFirst = 0x09;
constexpr uint8_t kDecimalNines = 0x99;

char FillCharacter(ClearMode mode) {
  switch (mode) {
    case ClearMode::kLowest:
      return '\x00';
    case ClearMode::kHighest:
      return '\xFF';
    default:
      return ' ';
  }
}

void ClearScalar(const Descriptor& d, ClearMode mode) {
  // String kinds take a 255-character text of the fill character through
  // their own assignment rule; a picture STRING thus formats it.
  const std::string fill(kMaxStringLength, FillCharacter(mode));
  if (d.kind == Kind::kScreenField || d.kind == Kind::kPictureValue) {
    Assign(Operand(fill), d);
    return;
  }
  uint8_t* out = ResolveData(d);
  if (out == nullptr) return;
  switch (d.kind) {
    case Kind::kByte:
      out[0] = mode == ClearMode::kHighest ? 255 : 0;
      break;
    case Kind::kShort:
      PutI16(out, mode == ClearMode::kBlank    ? 0
                  : mode == ClearMode::kLowest ? kShortLowest
                                               : kShortHighest);
      break;
    case Kind::kLong:
      PutI32(out, mode == ClearMode::kBlank    ? 0
                  : mode == ClearMode::kLowest ? kLongLowest
                                               : kLongHighest);
      break;
    case Kind::kReal:
      if (mode == ClearMode::kBlank) {
        PutF64(out, 0.0);
      } else {
        std::memcpy(out,
                    mode == ClearMode::kLowest ? kRealLowest : kRealHighest,
                    kRealWidth);
      }
      break;
    case Kind::kDecimal:
      if (d.width <= 0) break;
      if (mode == ClearMode::kBlank) {
        std::memset(out, 0, static_cast<size_t>(d.width));
      } else {
        out[0] = mode == ClearMode::kLowest ? kDecimalLowestFirst
                                            : kDecimalHighestFirst;
        std::memset(out + 1, kDecimalNines, static_cast<size_t>(d.width) - 1);
      }
      break;
    case Kind::kPictureString:
      Assign(Operand(fill), d);
      break;
    default:  // STRING, and a GROUP without field descriptors
      if (d.width <= 0) break;
      std::memset(out, static_cast<uint8_t>(FillCharacter(mode)),
                  static_cast<size_t>(d.width));
      break;
  }
}

// Every element of `d` from dimension `dim` on.
void ClearElements(Descriptor d, int dim, ClearMode mode);

void ClearOne(const Descriptor& d, ClearMode mode) {
  if (d.kind == Kind::kGroup && d.fields != nullptr && d.field_count > 0) {
    for (int i = 0; i < d.field_count; ++i) Clear(d.fields[i], mode);
    return;
  }
  ClearScalar(d, mode);
}

void ClearElements(Descriptor d, int dim, ClearMode mode) {
  if (dim == d.rank) {
    Descriptor element = d;
    element.rank = 0;
    ClearOne(element, mode);
    return;
  }
  const ArrayDimension extent = d.dims[dim];
  for (int i = 0; i < extent.count; ++i) {
    Descriptor slice = d;
    const size_t step =
        static_cast<size_t>(i) * static_cast<size_t>(extent.stride);
    if (slice.scope == Scope::kGlobal) {
      slice.data += step;
    } else {
      slice.offset += static_cast<uint32_t>(step);
    }
    ClearElements(slice, dim + 1, mode);
  }
}

}  // namespace

ClearMode ClearModeFromDirection(int32_t direction) {
  if (direction < 0) return ClearMode::kLowest;
  if (direction > 0) return ClearMode::kHighest;
  return ClearMode::kBlank;
}

void Clear(const Descriptor& d, ClearMode mode) {
  if (!d.writable) internal::CheckWritable(d);
  if (d.rank > 0) {
    ClearElements(d, 0, mode);
    return;
  }
  ClearOne(d, mode);
}

}  // namespace taldo::core
