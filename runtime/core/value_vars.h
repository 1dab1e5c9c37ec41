// Typed views: natural C++ names for variables and record fields.
//
// A view is a descriptor of a given kind over bytes it does not own, with
// accessors that read and write through the value model (so every write
// follows the assignment rules).  Application modules declare them as
// members next to the byte area they describe:
//
//   struct CaseRecord {
//     uint8_t bytes[67] = {};
//     core::StringVar case_no{bytes + 0, 12};
//     core::LongVar date{bytes + 40};
//   };
//
// Because a view points into its owner's bytes, an owner that holds views
// must not be copied (delete its copy operations).  Views are descriptors:
// pass them to Assign, Compare, Clear and the other statements directly.
#ifndef TALDO_RUNTIME_CORE_VALUE_VARS_H_
#define TALDO_RUNTIME_CORE_VALUE_VARS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/core/descriptor.h"
#include "runtime/core/value.h"

namespace taldo::core {

// Common part of the views: assignment with conversion and clearing.
class Var : public Descriptor {
 public:
  // this = value, converted by the assignment rules.
  void Set(const Operand& value) const { Assign(value, *this); }
  void Clear(ClearMode mode = ClearMode::kBlank) const {
    core::Clear(*this, mode);
  }
  // The value's text (rule 2, or the de-formatted text of a picture).
  std::string Text() const { return ToText(*this); }

 protected:
  explicit Var(const Descriptor& d) : Descriptor(d) {}
};

class ByteVar : public Var {
 public:
  explicit ByteVar(uint8_t* at) : Var(Descriptor::Byte(at)) {}
  uint8_t value() const { return ToByte(*this); }
};

class ShortVar : public Var {
 public:
  explicit ShortVar(uint8_t* at) : Var(Descriptor::Short(at)) {}
  int16_t value() const { return ToShort(*this); }
};

class LongVar : public Var {
 public:
  explicit LongVar(uint8_t* at) : Var(Descriptor::Long(at)) {}
  int32_t value() const { return ToLong(*this); }
};

class RealVar : public Var {
 public:
  explicit RealVar(uint8_t* at) : Var(Descriptor::Real(at)) {}
  double value() const { return ToReal(*this); }
};

class DecimalVar : public Var {
 public:
  DecimalVar(uint8_t* at, int digits, int places)
      : Var(Descriptor::Decimal(at, digits, places)) {}
  double value() const { return ToReal(*this); }
};

// STRING(n): value() is the stored bytes, blanks included.
class StringVar : public Var {
 public:
  StringVar(uint8_t* at, int length) : Var(Descriptor::String(at, length)) {}
  std::string_view value() const {
    return std::string_view(reinterpret_cast<const char*>(ResolveData(*this)),
                            static_cast<size_t>(width));
  }
};

// A picture STRING: value() is the formatted text as stored; Text() the
// de-formatted plain value (a date picture gives the standard date).
class PictureStringVar : public Var {
 public:
  PictureStringVar(uint8_t* at, const Picture& picture)
      : Var(Descriptor::PictureString(at, picture)) {}
  std::string_view value() const {
    return std::string_view(reinterpret_cast<const char*>(ResolveData(*this)),
                            static_cast<size_t>(width));
  }
};

// A GROUP (also a whole record): read and assigned as a STRING of its
// length; cleared field by field when it lists its fields.
class GroupVar : public Var {
 public:
  GroupVar(uint8_t* at, int length, const Descriptor* fields = nullptr,
           int field_count = 0)
      : Var(Descriptor::Group(at, length, fields, field_count)) {}
  std::string_view value() const {
    return std::string_view(reinterpret_cast<const char*>(ResolveData(*this)),
                            static_cast<size_t>(width));
  }
};

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_VALUE_VARS_H_
