/*
 * Builds descriptors and turns them into storage addresses. The builders fill kind, pointer and
 * width, and the derived forms copy a descriptor and change one aspect. ResolveData gives global
 * descriptors their own pointer and checks module-local ones against the one shared current module
 * area. SetCurrentModuleArea must therefore be called before module-local descriptors are
 * resolved. Element resolves subscripts to a plain descriptor that ResolveData can then locate.
 */
#include "runtime/core/descriptor.h"

#include "runtime/core/error.h"
#include "runtime/core/picture.h"

namespace taldo::core {
namespace {

// The one area that module-local descriptors resolve against. While its bytes are null, resolving
// any module-local descriptor is fatal.
ModuleArea current_module_area;

Descriptor Make(Kind kind, uint8_t* at, int width) {
  Descriptor d;
  d.kind = kind;
  d.data = at;
  d.width = width;
  return d;
}

}  // namespace

Descriptor Descriptor::Byte(uint8_t* at) {
  return Make(Kind::kByte, at, kByteWidth);
}
Descriptor Descriptor::Short(uint8_t* at) {
  return Make(Kind::kShort, at, kShortWidth);
}
Descriptor Descriptor::Long(uint8_t* at) {
  return Make(Kind::kLong, at, kLongWidth);
}
Descriptor Descriptor::Real(uint8_t* at) {
  return Make(Kind::kReal, at, kRealWidth);
}

Descriptor Descriptor::Decimal(uint8_t* at, int digits, int places) {
  // The width comes from the digit counts; DECIMAL(5, 2) takes (5+2+2)/2 = 4 bytes.
  Descriptor d = Make(Kind::kDecimal, at, DecimalWidth(digits, places));
  d.digits = digits;
  d.places = places;
  return d;
}

Descriptor Descriptor::String(uint8_t* at, int length) {
  return Make(Kind::kString, at, length);
}

Descriptor Descriptor::PictureString(uint8_t* at, const Picture& picture) {
  Descriptor d = Make(Kind::kPictureString, at, picture.width);
  d.picture = &picture;
  return d;
}

Descriptor Descriptor::Group(uint8_t* at, int length, const Descriptor* fields,
                             int field_count) {
  Descriptor d = Make(Kind::kGroup, at, length);
  d.fields = fields;
  // A null field list always carries count 0, whatever count was passed.
  d.field_count = fields ? field_count : 0;
  return d;
}

Descriptor Descriptor::ScreenField(int field) {
  // Screen items have no bytes and no width; only the field number locates them.
  Descriptor d = Make(Kind::kScreenField, nullptr, 0);
  d.field = field;
  return d;
}

Descriptor Descriptor::PictureValue(int field, const Picture& picture) {
  Descriptor d = Make(Kind::kPictureValue, nullptr, picture.width);
  d.field = field;
  d.picture = &picture;
  return d;
}

Descriptor Descriptor::AsConstant() const {
  Descriptor d = *this;
  d.writable = false;
  return d;
}

Descriptor Descriptor::InModule(uint32_t module_offset) const {
  Descriptor d = *this;
  d.scope = Scope::kModule;
  // The pointer is dropped so that only the offset, read against the current area, locates the
  // data.
  d.data = nullptr;
  d.offset = module_offset;
  return d;
}

Descriptor Descriptor::WithDimension(int count, int stride) const {
  Descriptor d = *this;
  // A dimension past kMaxDimensions is not added and the copy comes back unchanged.
  if (d.rank < kMaxDimensions) d.dims[d.rank++] = ArrayDimension{count, stride};
  return d;
}

bool IsNumericKind(Kind kind) {
  switch (kind) {
    case Kind::kByte:
    case Kind::kShort:
    case Kind::kLong:
    case Kind::kReal:
    case Kind::kDecimal:
      return true;
    default:
      return false;
  }
}

bool IsIntegerKind(Kind kind) {
  return kind == Kind::kByte || kind == Kind::kShort || kind == Kind::kLong;
}

void SetCurrentModuleArea(ModuleArea area) { current_module_area = area; }
ModuleArea CurrentModuleArea() { return current_module_area; }

uint8_t* ResolveData(const Descriptor& d) {
  if (d.kind == Kind::kScreenField || d.kind == Kind::kPictureValue) {
    return nullptr;
  }
  if (d.scope == Scope::kGlobal) {
    // A global without a pointer is fatal unless its width is 0, in which case null is returned.
    if (d.data == nullptr && d.width > 0) FatalError(kErrorMissingDescriptor);
    return d.data;
  }
  // The whole extent of the variable (all elements of an array) must lie in
  // the running module's area.
  size_t extent = static_cast<size_t>(d.width);
  // For example, width 4 with one dimension of 10 elements 4 bytes apart gives an extent of 4 +
  // 9*4 = 40 bytes. A dimension with count 0 adds nothing.
  for (int i = 0; i < d.rank; ++i) {
    if (d.dims[i].count > 0) {
      extent += static_cast<size_t>(d.dims[i].count - 1) *
                static_cast<size_t>(d.dims[i].stride);
    }
  }
  const ModuleArea area = current_module_area;
  // Checking offset against size first, then extent against size - offset, never forms offset +
  // extent, so the sum cannot wrap.
  if (area.bytes == nullptr || d.offset > area.size ||
      extent > area.size - d.offset) {
    FatalError(kErrorMissingDescriptor);
  }
  return area.bytes + d.offset;
}

Descriptor Element(const Descriptor& array,
                   std::initializer_list<int> subscripts) {
  if (static_cast<int>(subscripts.size()) != array.rank) {
    FatalError(kErrorSubscriptCount);
  }
  size_t displacement = 0;
  int i = 0;
  for (int s : subscripts) {
    const ArrayDimension& dim = array.dims[i++];
    // A dimension with count 0 rejects every subscript.
    if (s < 1 || s > dim.count) FatalError(kErrorSubscriptOutOfRange);
    displacement +=
        static_cast<size_t>(s - 1) * static_cast<size_t>(dim.stride);
  }
  Descriptor element = array;
  element.rank = 0;
  // The element is a plain variable: rank 0 and cleared dimensions.
  for (ArrayDimension& dim : element.dims) dim = ArrayDimension{};
  // For dimensions {3, 40} and {10, 4}, subscripts {2, 5} move 1*40 + 4*4 = 56 bytes. The move
  // goes into the pointer for a global and into the offset for a module-local descriptor.
  if (element.scope == Scope::kGlobal) {
    element.data += displacement;
  } else {
    element.offset += static_cast<uint32_t>(displacement);
  }
  return element;
}

}  // namespace taldo::core
