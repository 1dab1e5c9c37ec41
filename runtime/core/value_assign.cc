// Assignment (the target side of the conversion rules), concatenation and
// the value stack statements that convert on the way in or out.
#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/core/byte_order.h"
#include "runtime/core/decimal.h"
#include "runtime/core/error.h"
#include "runtime/core/picture.h"
#include "runtime/core/screen_field_hook.h"
#include "runtime/core/value.h"
#include "runtime/core/value_internal.h"

namespace taldo::core {
namespace internal {

// Copies at most `width` bytes of `text` and blank-fills the rest, so "AB" stored at width 5
// becomes "AB" followed by three blanks, and a text of 7 characters keeps its first 5. memmove is
// used because the text may overlap `out`; a width of zero or less writes nothing.
void StoreText(std::string_view text, uint8_t* out, int width) {
  if (width <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(width));
  if (n > 0) std::memmove(out, text.data(), n);
  std::memset(out + n, ' ', static_cast<size_t>(width) - n);
}

// Writability is checked before the rank, so a read-only array reports error 1001 and not 1012.
void CheckWritable(const Descriptor& target) {
  if (!target.writable) FatalError(kErrorUnwritable);
  if (target.rank > 0) FatalError(kErrorSubscriptCount);
}

}  // namespace internal

using internal::CheckWritable;
using internal::StoreText;

// Screen fields and picture values are not written as bytes: they receive the source's text,
// formatted first when the target has a picture. Every other kind is converted to its own
// representation and stored at the resolved address.
void Assign(const Operand& source, const Descriptor& target) {
  CheckWritable(target);
  if (target.kind == Kind::kScreenField) {
    WriteScreenField(target.field, ToText(source));
    return;
  }
  if (target.kind == Kind::kPictureValue) {
    const std::string text = ToText(source);
    WriteScreenField(target.field, target.picture
                                       ? FormatPicture(*target.picture, text)
                                       : text);
    return;
  }
  uint8_t* out = ResolveData(target);
  // Nothing is written and no error is raised when the target resolves to no data.
  if (out == nullptr) return;  // a target of no bytes
  switch (target.kind) {
    case Kind::kByte:
      out[0] = ToByte(source);
      break;
    case Kind::kShort:
      PutI16(out, ToShort(source));
      break;
    case Kind::kLong:
      PutI32(out, ToLong(source));
      break;
    case Kind::kReal:
      PutF64(out, ToReal(source));
      break;
    case Kind::kDecimal:
      // A DECIMAL source with the same digits and places is copied byte for byte, so its packed
      // digits do not pass through a double.
      if (source.kind() == Kind::kDecimal && source.digits() == target.digits &&
          source.places() == target.places) {
        std::memmove(out, source.bytes(), static_cast<size_t>(target.width));
      } else {
        PackDecimal(ToReal(source), target.digits, target.places, out);
      }
      break;
    case Kind::kPictureString:
      // A picture string stores the formatted text when it has a picture and the plain text
      // otherwise, blank-filled or cut to its width like a STRING.
      StoreText(target.picture ? FormatPicture(*target.picture, ToText(source))
                               : ToText(source),
                out, target.width);
      break;
    default:  // STRING, GROUP
      StoreText(ToText(source), out, target.width);
      break;
  }
}

void AssignInteger(int32_t k, const Descriptor& target) {
  Assign(Operand(k), target);
}

// `b` is converted only while `a` is under the maximum string length (255), and the joined text is
// then cut to that length. For example, 250 characters joined with 10 give 260, which are cut to
// 255.
std::string ConcatenateText(const Operand& a, const Operand& b) {
  std::string text = ToText(a);
  if (text.size() < static_cast<size_t>(kMaxStringLength)) {
    text += ToText(b);
  }
  if (text.size() > static_cast<size_t>(kMaxStringLength)) {
    text.resize(kMaxStringLength);
  }
  return text;
}

void Concatenate(const Operand& a, const Operand& b, const Descriptor& target) {
  Assign(Operand(ConcatenateText(a, b)), target);
}

// The result replaces the top string entry: the popped top becomes the head and `d` is appended to
// it.
void ConcatenateTop(const Operand& d) {
  // Read d before the top is popped: d may be the top entry itself.
  const std::string tail = ToText(d);
  std::string head = PopString();
  PushString(ConcatenateText(Operand(head), Operand(tail)));
}

// Values go onto the LONG stack only after conversion by ToLong.
void Push(const Operand& d) { PushLong(ToLong(d)); }

// The popped LONG is assigned by the full assignment rules, so the target converts it to its own
// kind.
void PopInto(const Descriptor& d) { Assign(Operand(PopLong()), d); }

void PushText(const Operand& d) { PushString(ToText(d)); }

void PopTextInto(const Descriptor& d) {
  const std::string text = PopString();
  Assign(Operand(text), d);
}

void PushRealOf(const Operand& d) { PushReal(ToReal(d)); }

void PopRealInto(const Descriptor& d) { Assign(Operand(PopReal()), d); }

}  // namespace taldo::core
