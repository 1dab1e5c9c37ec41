// Operands and reading an operand in a given class (the source side of the
// assignment rules).
#include "runtime/core/value.h"

#include <algorithm>
#include <cstring>

#include "runtime/core/byte_order.h"
#include "runtime/core/convert.h"
#include "runtime/core/decimal.h"
#include "runtime/core/error.h"
#include "runtime/core/picture.h"
#include "runtime/core/screen_field_hook.h"

namespace taldo::core {
namespace {

// The kinds whose characters must be de-formatted before use (rule 6).
bool IsPictureKind(Kind kind) {
  return kind == Kind::kPictureString || kind == Kind::kPictureValue;
}

// The operand's own characters (strings, and the raw text of pictures).
std::string_view RawText(const Operand& value) {
  // Uses bytes(), so it covers both descriptor data and a temporary's buffer.
  return std::string_view(reinterpret_cast<const char*>(value.bytes()),
                          static_cast<size_t>(value.width()));
}

// The plain text of a picture operand (rule 6).
std::string PictureText(const Operand& value) {
  // A picture kind with no picture falls back to its raw characters.
  if (value.picture() == nullptr) return std::string(RawText(value));
  return DeformatPicture(*value.picture(), RawText(value));
}

// The integer value of a BYTE, SHORT or LONG operand.
int64_t IntegerValue(const Operand& value) {
  // A BYTE reads as 0..255 and a SHORT as signed 16 bits. Every other kind is read as 32 bits, so
  // callers pass only integer kinds.
  switch (value.kind()) {
    case Kind::kByte:
      return value.bytes()[0];
    case Kind::kShort:
      return GetI16(value.bytes());
    default:
      return GetI32(value.bytes());
  }
}

}  // namespace

Operand::Operand(const Descriptor& d)
    : kind_(d.kind),
      width_(d.width),
      digits_(d.digits),
      places_(d.places),
      picture_(d.picture),
      field_(d.field) {
  // Checked before anything is read, so an array without subscripts never resolves.
  if (d.rank > 0) FatalError(kErrorSubscriptCount);
  // Field text is copied into temp_ and data_ stays null, so bytes() reads the copy. The text is
  // cut to kMaxStringLength.
  if (d.kind == Kind::kScreenField || d.kind == Kind::kPictureValue) {
    const std::string text = ReadScreenField(d.field);
    width_ = static_cast<int>(std::min<size_t>(text.size(), kMaxStringLength));
    std::memcpy(temp_, text.data(), static_cast<size_t>(width_));
    return;
  }
  data_ = ResolveData(d);
  // With no data, bytes() falls back to the zeroed temp_, and a width of 0 makes it read as empty
  // text.
  if (data_ == nullptr || width_ < 0) {
    // A descriptor of no bytes (an empty constant) reads as an empty text.
    width_ = 0;
  }
}

// Temporaries keep data_ null, so a copied Operand reads its own temp_.
Operand::Operand(int32_t value) : kind_(Kind::kLong), width_(kLongWidth) {
  PutI32(temp_, value);
}

Operand::Operand(double value) : kind_(Kind::kReal), width_(kRealWidth) {
  PutF64(temp_, value);
}

Operand::Operand(std::string_view text) : kind_(Kind::kString) {
  // Longer text is cut: 300 characters keep the first kMaxStringLength.
  width_ = static_cast<int>(std::min<size_t>(text.size(), kMaxStringLength));
  if (width_ > 0) std::memcpy(temp_, text.data(), static_cast<size_t>(width_));
}

// A null pointer gives an empty STRING.
Operand::Operand(const char* text)
    : Operand(text ? std::string_view(text) : std::string_view()) {}

Operand::Operand(const std::string& text) : Operand(std::string_view(text)) {}

bool IsNumeric(const Operand& value) {
  if (IsNumericKind(value.kind())) return true;
  // Numeric pictures count as numbers; a picture kind with no picture does not.
  return IsPictureKind(value.kind()) && value.picture() != nullptr &&
         value.picture()->kind != PictureKind::kString;
}

int32_t ToLong(const Operand& value) {
  switch (value.kind()) {
    case Kind::kByte:
    case Kind::kShort:
    case Kind::kLong:
      return static_cast<int32_t>(IntegerValue(value));
    case Kind::kReal:
    case Kind::kDecimal:
      return LongFromReal(ToReal(value));
    default:
      // Strings, screen fields and pictures go through ToText, so pictures are de-formatted first,
      // then read by rule 4.
      return LongFromInteger(IntegerFromText(ToText(value)));
  }
}

int16_t ToShort(const Operand& value) {
  switch (value.kind()) {
    case Kind::kByte:
    case Kind::kShort:  // exact, -32768 included
      // A SHORT is copied exactly; only a LONG goes through ShortFromInteger.
      return static_cast<int16_t>(IntegerValue(value));
    case Kind::kLong:
      return ShortFromInteger(IntegerValue(value));
    case Kind::kReal:
    case Kind::kDecimal:
      return ShortFromReal(ToReal(value));
    default:
      return ShortFromInteger(IntegerFromText(ToText(value)));
  }
}

uint8_t ToByte(const Operand& value) {
  switch (value.kind()) {
    case Kind::kByte:
    case Kind::kShort:
    case Kind::kLong:
      // Every integer kind, BYTE included, goes through ByteFromInteger.
      return ByteFromInteger(IntegerValue(value));
    case Kind::kReal:
    case Kind::kDecimal:
      return ByteFromReal(ToReal(value));
    default:
      return ByteFromInteger(IntegerFromText(ToText(value)));
  }
}

double ToReal(const Operand& value) {
  switch (value.kind()) {
    case Kind::kByte:
    case Kind::kShort:
    case Kind::kLong:
      return static_cast<double>(IntegerValue(value));
    case Kind::kReal:
      return GetF64(value.bytes());
    case Kind::kDecimal:
      // The DECIMAL's own digits and places give its scale.
      return DecimalToReal(value.bytes(), value.digits(), value.places());
    default:
      return RealFromText(ToText(value));
  }
}

std::string ToText(const Operand& value) {
  switch (value.kind()) {
    case Kind::kByte:
    case Kind::kShort:
    case Kind::kLong:
      return IntegerText(IntegerValue(value));
    case Kind::kReal:
    case Kind::kDecimal:
      return RealText(ToReal(value));
    case Kind::kPictureString:
    case Kind::kPictureValue:
      // Pictures give de-formatted text; every other kind falls through to its raw bytes, cut to
      // its width.
      return PictureText(value);
    default:
      return std::string(RawText(value));
  }
}

}  // namespace taldo::core
