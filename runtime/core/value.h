// Values: operands, assignment with its conversions, comparison, truth,
// clearing, arithmetic and concatenation.  The chief header of the value
// model; it brings in descriptors and the value stacks.
//
// Assignment rules (by the class of source and target; the form, variable,
// temporary or stack entry, does not matter):
//   1. number to number: integers widen exactly; to BYTE the low 8 bits; to
//      SHORT the low 15 bits of the magnitude with the source's sign; REAL
//      and DECIMAL to integers truncate toward zero; to DECIMAL through the
//      text "%+#0*.*f" (a DECIMAL of the same shape is copied unchanged).
//   2. number to string: integers as decimal digits, REAL and DECIMAL as the
//      shortest text of 14 significant digits ("0.3", "1e+20").
//   3. string to string: cut or filled with blanks; temporaries hold 255.
//   4. string to number: the first 32 characters without outer blanks;
//      integers stop at "." or the first non-digit; REAL and DECIMAL read a
//      floating-point number; nothing readable gives 0.
//   5. anything to a picture STRING: formatted through its picture.
//   6. a picture STRING or picture value to anything: de-formatted through
//      its picture, then assigned by the rules above.
//   7. screen-field text: read as at most 32 characters (rule 4), written
//      as the value's text, through the installed ScreenFieldAccess; with no
//      open screen reading gives 0 / empty and writing does nothing.
#ifndef TALDO_RUNTIME_CORE_VALUE_H_
#define TALDO_RUNTIME_CORE_VALUE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/core/descriptor.h"
#include "runtime/core/value_stack.h"

namespace taldo::core {

// A value a statement reads: a descriptor resolved to its bytes, or a
// temporary that holds the value itself (LONG, REAL, STRING up to 255
// characters).  Operands are short-lived; one made from a descriptor points
// at the descriptor's bytes and must not outlive them.
class Operand {
 public:
  // The conversions are implicit so that statements read naturally:
  // Assign(5, counter), Compare(name, "SMITH").
  //
  // From a descriptor: reads its data in place.  A screen-field text or
  // picture value operand copies the field's characters as they are when it
  // is made.  An array without subscripts is internal error 1012; a
  // module-local descriptor outside the current module's area 1011.
  Operand(const Descriptor& d);      // NOLINT(google-explicit-constructor)
  Operand(int32_t value);            // NOLINT LONG temporary
  Operand(double value);             // NOLINT REAL temporary
  Operand(std::string_view text);    // NOLINT STRING temporary, cut to 255
  Operand(const char* text);         // NOLINT STRING temporary, cut to 255
  Operand(const std::string& text);  // NOLINT STRING temporary, cut to 255

  Kind kind() const { return kind_; }
  // The value's bytes (the temporary's own buffer for temporaries).
  const uint8_t* bytes() const { return data_ ? data_ : temp_; }
  int width() const { return width_; }
  int digits() const { return digits_; }
  int places() const { return places_; }
  const Picture* picture() const { return picture_; }
  int field() const { return field_; }

 private:
  Kind kind_ = Kind::kLong;
  const uint8_t* data_ = nullptr;  // null: the value is in temp_ (so the
                                   // default copy stays correct)
  int width_ = 0;
  int digits_ = 0;
  int places_ = 0;
  const Picture* picture_ = nullptr;
  int field_ = 0;
  uint8_t temp_[kMaxStringLength + 1] = {};
};

// ---- Reading an operand in a given class ------------------------------

// The value as a LONG (rule 1, or rule 4 for strings, rule 6 for pictures).
int32_t ToLong(const Operand& value);
// The value as a SHORT (rule 1: low 15 bits of the magnitude, sign kept).
int16_t ToShort(const Operand& value);
// The value as a BYTE (rule 1: the low 8 bits).
uint8_t ToByte(const Operand& value);
// The value as a REAL.
double ToReal(const Operand& value);
// The value as text (rule 2 for numbers; the bytes of strings; de-formatted
// text for pictures; the field's text for screen fields).
std::string ToText(const Operand& value);
// True when the operand is compared and converted as a number: the numeric
// kinds, and pictures other than string pictures.
bool IsNumeric(const Operand& value);

// ---- Statements --------------------------------------------------------

// target = source, converted by the rules above.  A read-only target is
// internal error 1001.
void Assign(const Operand& source, const Descriptor& target);
// target = k.
void AssignInteger(int32_t k, const Descriptor& target);

// Compares a with b: -1, 0 or 1.  Also stored as the compare result that
// the condition pushes read (condition.h).
int Compare(const Operand& a, const Operand& b);
int CompareInteger(const Operand& a, int32_t k);
// Truth of a: 1 true, 0 false, -1 a negative number.  Also stored as the
// compare result.
int Truth(const Operand& a);
// The last compare result.
int CompareResult();
void SetCompareResult(int result);

enum class ClearMode : uint8_t { kBlank, kLowest, kHighest };
// The mode of a CLEAR statement's direction value: 0 blank, negative lowest,
// positive highest.
ClearMode ClearModeFromDirection(int32_t direction);
// Sets d to its blank, lowest or highest value; groups field by field,
// arrays element by element.
void Clear(const Descriptor& d, ClearMode mode = ClearMode::kBlank);

// t = t + d in t's class: LONG wraps at 32 bits, SHORT and BYTE at 16 bits,
// anything else in REAL; stored back by rule 1.
void Add(const Descriptor& t, const Operand& d);
void Subtract(const Descriptor& t, const Operand& d);
void Increment(const Descriptor& t);
void Decrement(const Descriptor& t);

// The LONG stack top: add, subtract, increment, decrement, negate (32-bit
// wrapping).
void AddToTop(const Operand& d);
void AddIntegerToTop(int32_t k);
void SubtractFromTop(const Operand& d);
void IncrementTop();
void DecrementTop();
void NegateTop();

// Both as strings, a then b, cut to 255 characters.
std::string ConcatenateText(const Operand& a, const Operand& b);
// target = a & b.
void Concatenate(const Operand& a, const Operand& b, const Descriptor& target);
// STRING stack top = top & d.
void ConcatenateTop(const Operand& d);

// ---- Value stacks with conversion ------------------------------------

// LONG stack: d converted to LONG is pushed; the popped LONG is assigned to d.
void Push(const Operand& d);
void PopInto(const Descriptor& d);
// STRING stack: d's text is pushed (cut to 255); the popped text is assigned
// to d.
void PushText(const Operand& d);
void PopTextInto(const Descriptor& d);
// REAL stack.
void PushRealOf(const Operand& d);
void PopRealInto(const Descriptor& d);

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_VALUE_H_
