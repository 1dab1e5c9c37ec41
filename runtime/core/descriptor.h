// Descriptors: how the run-time sees a variable, record field, constant,
// screen field or stack entry.
//
// A descriptor is a small value type.  It names the storage kind, where the
// bytes lie and the attributes the kind needs (width, decimal digits, the
// picture, group fields, array dimensions).  It never owns the bytes: they
// belong to the global area (the program's variables, record buffers), to a
// module's area, or to a value stack.
//
// Location.  A global descriptor holds a pointer to its bytes.  A
// module-local descriptor holds an offset into the area of the module that is
// current when a statement runs (SetCurrentModuleArea, switched by calls and
// returns), so the same descriptor always means the running module's copy.
#ifndef TALDO_RUNTIME_CORE_DESCRIPTOR_H_
#define TALDO_RUNTIME_CORE_DESCRIPTOR_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace taldo::core {

struct Picture;

// Storage kinds of values.
enum class Kind : uint8_t {
  kByte,           // 1 byte, unsigned
  kShort,          // 2 bytes, little-endian, signed
  kLong,           // 4 bytes, little-endian, signed
  kReal,           // 8 bytes, IEEE double, little-endian
  kDecimal,        // packed decimal, (digits + places + 2) / 2 bytes
  kString,         // fixed length, blank-filled, no terminator
  kPictureString,  // the value as its picture shows it, picture width bytes
  kGroup,          // fields one after another; as a value, a STRING
  kScreenField,    // the text of a field on the open screen
  kPictureValue,   // a value shown through a picture on the open screen
};

enum class Scope : uint8_t {
  kGlobal,  // `data` points at the bytes
  kModule,  // `offset` into the current module's area
};

// Error codes of the value model (fixed numbers of the error table; the
// 1000s are internal errors, always fatal).
inline constexpr int kErrorInsufficientMemory = 8;
inline constexpr int kErrorSubscriptOutOfRange = 21;
inline constexpr int kErrorUnwritable = 1001;
inline constexpr int kErrorMissingDescriptor = 1011;
inline constexpr int kErrorSubscriptCount = 1012;

// Fixed widths of the numeric kinds.
inline constexpr int kByteWidth = 1;
inline constexpr int kShortWidth = 2;
inline constexpr int kLongWidth = 4;
inline constexpr int kRealWidth = 8;
// Longest STRING variable and longest string temporary.
inline constexpr int kMaxStringLength = 255;
// Most dimensions an array descriptor carries.
inline constexpr int kMaxDimensions = 4;

// Bytes of a DECIMAL(digits, places): a sign nibble, then the digits, one per
// nibble, high nibble first; an odd nibble count leaves a pad nibble last.
constexpr int DecimalWidth(int digits, int places) {
  return (digits + places + 2) / 2;
}

struct ArrayDimension {
  int count = 0;   // elements, subscripts 1..count
  int stride = 0;  // bytes from one element to the next
};

struct Descriptor {
  Kind kind = Kind::kString;
  Scope scope = Scope::kGlobal;
  // Constants are read-only; writing one is internal error 1001.
  bool writable = true;
  uint8_t* data = nullptr;  // kGlobal
  uint32_t offset = 0;      // kModule
  // Bytes of one element: STRING and GROUP length, DECIMAL bytes, picture
  // width, 1/2/4/8 for the numeric kinds.  Unused for screen items.
  int width = 0;
  int digits = 0;  // DECIMAL integer digits
  int places = 0;  // DECIMAL fraction digits
  // Picture STRING and picture value: the picture (not owned).
  const Picture* picture = nullptr;
  // Screen-field text and picture value: the field number on the open screen.
  int field = 0;
  // GROUP: its fields, each a descriptor of its own (not owned).  A group
  // without fields is cleared as one STRING.
  const Descriptor* fields = nullptr;
  int field_count = 0;
  // Arrays: number of dimensions (0 for a plain variable) and each dimension.
  int rank = 0;
  ArrayDimension dims[kMaxDimensions] = {};

  // ---- Builders for global descriptors over bytes that outlive them ----
  static Descriptor Byte(uint8_t* at);
  static Descriptor Short(uint8_t* at);
  static Descriptor Long(uint8_t* at);
  static Descriptor Real(uint8_t* at);
  static Descriptor Decimal(uint8_t* at, int digits, int places);
  static Descriptor String(uint8_t* at, int length);
  static Descriptor PictureString(uint8_t* at, const Picture& picture);
  // `fields` may be null (count 0).
  static Descriptor Group(uint8_t* at, int length,
                          const Descriptor* fields = nullptr,
                          int field_count = 0);
  static Descriptor ScreenField(int field);
  static Descriptor PictureValue(int field, const Picture& picture);

  // The same descriptor read-only (a constant).
  Descriptor AsConstant() const;
  // The same descriptor relative to the current module's area: `offset`
  // replaces the pointer.
  Descriptor InModule(uint32_t module_offset) const;
  // The same descriptor as an array with one more dimension (outermost
  // first): `count` elements `stride` bytes apart.  At most kMaxDimensions
  // are kept; declarations never need more.
  Descriptor WithDimension(int count, int stride) const;
};

// True for the kinds whose value is a number (BYTE, SHORT, LONG, REAL,
// DECIMAL).
bool IsNumericKind(Kind kind);
// True for BYTE, SHORT and LONG.
bool IsIntegerKind(Kind kind);

// The area of the module whose procedure runs.  The call machinery switches
// it on every call and return; module-local descriptors resolve against it.
struct ModuleArea {
  uint8_t* bytes = nullptr;
  size_t size = 0;
};
void SetCurrentModuleArea(ModuleArea area);
ModuleArea CurrentModuleArea();

// The first byte of `d`'s data.  A module-local descriptor outside the
// current module's area is internal error 1011 (fatal).  Null for screen
// items.
uint8_t* ResolveData(const Descriptor& d);

// The element of array `array` at the 1-based `subscripts`, one per
// dimension.  A subscript below 1 or above its count is fatal error 21; a
// wrong number of subscripts is internal error 1012.
Descriptor Element(const Descriptor& array,
                   std::initializer_list<int> subscripts);

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_DESCRIPTOR_H_
