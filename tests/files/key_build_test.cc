/*
 * Exercises BuildKey, IsBlankKey and IsBlankKeyValue on one- and two-component key declarations.
 * The tests check both the exact encoded bytes and that comparing keys as unsigned bytes orders
 * them the same way as the values. OneComponent builds a one-field declaration at record offset 0,
 * so a test record is just the field's own bytes, and Hex turns keys into uppercase hex for
 * readable failure messages. Numeric fields are supplied in the record's little-endian layout and
 * come back most significant byte first.
 */
#include "runtime/files/key_build.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/byte_order.h"

namespace taldo::files {
namespace {

// Flags default to 0x10, which the case-folding test contrasts with 0x30. Every kind other than a
// string gets the type code kTypeLong.
KeyDeclaration OneComponent(ValueKind kind, uint8_t length,
                            uint8_t flags = 0x10) {
  KeyDeclaration key;
  key.name = "T:KEY";
  key.flags = flags;
  KeyComponent c;
  c.kind = kind;
  c.type_code = kind == ValueKind::kString ? kTypeString : kTypeLong;
  c.field_number = 1;
  c.offset = 0;
  c.length = length;
  key.components.push_back(c);
  return key;
}

// Writes two uppercase digits per byte, high nibble first: {0x9A, 0x05} gives "9A05".
std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (uint8_t b : bytes) {
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

// Integers are reversed to big-endian and their top bit flipped: the short 0x1234 becomes 12 34,
// then 92 34, and -1 (FFFF) becomes 7FFF. Positive reals have their sign bit flipped, so 1.0 gives
// BFF0..., while negative reals have every bit inverted, so -1.0 (BFF0...) gives 400F...FF. Packed
// decimals follow the same pattern: +12.5 (01 25) gets its top bit set, and -12.5 (81 25) is fully
// inverted to 7E DA.
TEST(BuildKeyTest, NumbersAreEncodedMostSignificantFirstWithSignFlipped) {
  struct Case {
    ValueKind kind;
    std::vector<uint8_t> field;  // as the record holds it
    std::string expected;
  };
  std::vector<Case> cases = {
      {ValueKind::kByte, {0x7F}, "7F"},
      {ValueKind::kShort, {0x34, 0x12}, "9234"},
      {ValueKind::kShort, {0xFF, 0xFF}, "7FFF"},  // -1
      {ValueKind::kLong, {0x04, 0x03, 0x02, 0x01}, "81020304"},
      {ValueKind::kLong, {0, 0, 0, 0}, "80000000"},
      {ValueKind::kLong, {0xFE, 0xFF, 0xFF, 0xFF}, "7FFFFFFE"},  // -2
      // 1.0 = 3FF0000000000000; -1.0 = BFF0... inverted.
      {ValueKind::kReal, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, "BFF0000000000000"},
      {ValueKind::kReal, {0, 0, 0, 0, 0, 0, 0xF0, 0xBF}, "400FFFFFFFFFFFFF"},
      // DECIMAL: +12.5 packed 0x01 0x25; -12.5 0x81 0x25.
      {ValueKind::kDecimal, {0x01, 0x25}, "8125"},
      {ValueKind::kDecimal, {0x81, 0x25}, "7EDA"},
  };
  // The field length comes from the case, so each kind is given exactly its stored width.
  for (const Case& c : cases) {
    const KeyDeclaration key =
        OneComponent(c.kind, static_cast<uint8_t>(c.field.size()));
    EXPECT_EQ(Hex(BuildKey(key, c.field.data())), c.expected)
        << "field " << Hex(c.field);
  }
}

// Encodes each value and checks that the byte order of the keys follows the
// order of the values.
template <typename T, typename Put>
void ExpectSortsAsBytes(ValueKind kind, uint8_t size,
                        const std::vector<T>& ascending, Put put) {
  // std::vector's operator< compares lexicographically as unsigned bytes, which is the order the
  // encoding must make agree with the values. Each key is compared only with the one before it, so
  // the list has to be strictly ascending.
  const KeyDeclaration key = OneComponent(kind, size);
  std::vector<uint8_t> previous;
  for (size_t i = 0; i < ascending.size(); ++i) {
    std::vector<uint8_t> field(size);
    put(field.data(), ascending[i]);
    std::vector<uint8_t> k = BuildKey(key, field.data());
    if (i > 0) {
      EXPECT_LT(previous, k)
          << "value " << ascending[i - 1] << " vs " << ascending[i];
    }
    previous = k;
  }
}

// The lists cross zero and include both extremes, where a raw two's-complement or IEEE byte image
// would place negatives after positives.
TEST(BuildKeyTest, NegativeAndPositiveNumbersSortCorrectlyAsBytes) {
  ExpectSortsAsBytes<int16_t>(ValueKind::kShort, 2,
                              {-32768, -300, -1, 0, 1, 255, 256, 32767},
                              core::PutI16);
  ExpectSortsAsBytes<int32_t>(
      ValueKind::kLong, 4,
      {INT32_MIN, -70000, -256, -1, 0, 1, 4, 109211, INT32_MAX}, core::PutI32);
  ExpectSortsAsBytes<double>(
      ValueKind::kReal, 8,
      {-1e300, -2.5, -1.0, -1e-300, 0.0, 1e-300, 0.5, 1.0, 2.5, 1e300},
      core::PutF64);
}

// A high nibble of 8 in the first byte marks a negative, so the list is -999, -100, -5, 0, 5, 100,
// 999. The larger negative magnitude must give the smaller key.
TEST(BuildKeyTest, PackedDecimalsSortCorrectlyAsBytes) {
  // DECIMAL(3,0): sign nibble then three digits, two bytes.
  const std::vector<std::vector<uint8_t>> ascending = {
      {0x89, 0x99}, {0x81, 0x00}, {0x80, 0x05}, {0x00, 0x00},
      {0x00, 0x05}, {0x01, 0x00}, {0x09, 0x99}};
  const KeyDeclaration key = OneComponent(ValueKind::kDecimal, 2);
  for (size_t i = 1; i < ascending.size(); ++i) {
    EXPECT_LT(BuildKey(key, ascending[i - 1].data()),
              BuildKey(key, ascending[i].data()))
        << Hex(ascending[i - 1]) << " vs " << Hex(ascending[i]);
  }
}

// The two declarations differ only in the 0x20 flag bit. With it set, a and m are uppercased,
// while the digit, the byte 0x84 and the space pass through unchanged.
TEST(BuildKeyTest, CaseInsensitiveKeysUpperCaseOnlyLettersAToZ) {
  const KeyDeclaration folded = OneComponent(ValueKind::kString, 6, 0x30);
  const KeyDeclaration exact = OneComponent(ValueKind::kString, 6, 0x10);
  const uint8_t record[] = {'a', 'Z', 'm', '1', 0x84, ' '};  // 0x84 is a-umlaut
  EXPECT_EQ(BuildKey(folded, record),
            (std::vector<uint8_t>{'A', 'Z', 'M', '1', 0x84, ' '}));
  EXPECT_EQ(BuildKey(exact, record),
            (std::vector<uint8_t>{'a', 'Z', 'm', '1', 0x84, ' '}));
}

TEST(BuildKeyTest, ComponentsAreConcatenatedInDeclarationOrder) {
  // CAS:DATE_KEY: the LONG date at 40, then the 12-byte case number at 0.
  KeyDeclaration key;
  key.flags = 0x30;
  key.components.push_back({kTypeLong, ValueKind::kLong, 5, 40, 4});
  key.components.push_back({kTypeString, ValueKind::kString, 1, 0, 12});
  std::vector<uint8_t> record(62, ' ');
  std::memcpy(record.data(), "cv-12       ", 12);
  core::PutI32(record.data() + 40, 0x00010203);
  const std::vector<uint8_t> k = BuildKey(key, record.data());
  // The 4-byte LONG plus the 12-byte string give 16 bytes. The date 0x00010203 encodes as
  // 80010203, and the 0x30 flags fold "cv-12" to "CV-12".
  ASSERT_EQ(k.size(), 16u);
  EXPECT_EQ(Hex(std::vector<uint8_t>(k.begin(), k.begin() + 4)), "80010203");
  EXPECT_EQ(std::string(k.begin() + 4, k.end()), "CV-12       ");
}

// A string component is blank only when it is all spaces, so three zero bytes are not blank.
// Numeric components are blank at zero, including -0.0 (only the sign bit set) and a packed
// decimal with only its sign nibble set. Each case is checked on the raw field and again, through
// IsBlankKeyValue, on its encoded key, so the two functions must agree.
TEST(BuildKeyTest, BlankKeysAreAllSpacesOrZerosInEveryComponent) {
  struct Case {
    ValueKind kind;
    std::vector<uint8_t> field;
    bool blank;
  };
  const std::vector<Case> cases = {
      {ValueKind::kString, {' ', ' ', ' '}, true},
      {ValueKind::kString, {' ', 'x', ' '}, false},
      {ValueKind::kString, {0, 0, 0}, false},
      {ValueKind::kByte, {0}, true},
      {ValueKind::kShort, {0, 0}, true},
      {ValueKind::kShort, {1, 0}, false},
      {ValueKind::kLong, {0, 0, 0, 0}, true},
      {ValueKind::kLong, {0, 0, 0, 0x80}, false},
      {ValueKind::kReal, {0, 0, 0, 0, 0, 0, 0, 0}, true},
      {ValueKind::kReal, {0, 0, 0, 0, 0, 0, 0, 0x80}, true},  // -0.0
      {ValueKind::kReal, {1, 0, 0, 0, 0, 0, 0, 0}, false},
      {ValueKind::kDecimal, {0x00, 0x00}, true},
      {ValueKind::kDecimal, {0x80, 0x00}, true},
      {ValueKind::kDecimal, {0x00, 0x01}, false},
  };
  for (const Case& c : cases) {
    const KeyDeclaration key =
        OneComponent(c.kind, static_cast<uint8_t>(c.field.size()));
    EXPECT_EQ(IsBlankKey(key, c.field.data()), c.blank) << Hex(c.field);
    const std::vector<uint8_t> value = BuildKey(key, c.field.data());
    EXPECT_EQ(IsBlankKeyValue(key, value.data()), c.blank)
        << "encoded " << Hex(value);
  }
}

// The string at offset 0 and the LONG at offset 3 are both blank only in the starting record.
// Making either one non-blank, whether the long's low byte or the middle letter, makes the whole
// key non-blank.
TEST(BuildKeyTest, KeyIsBlankOnlyWhenEveryComponentIsBlank) {
  KeyDeclaration key;
  key.flags = 0x30;
  key.components.push_back({kTypeString, ValueKind::kString, 1, 0, 3});
  key.components.push_back({kTypeLong, ValueKind::kLong, 2, 3, 4});
  uint8_t record[7] = {' ', ' ', ' ', 0, 0, 0, 0};
  EXPECT_TRUE(IsBlankKey(key, record));
  record[3] = 1;
  EXPECT_FALSE(IsBlankKey(key, record));
  EXPECT_FALSE(IsBlankKeyValue(key, BuildKey(key, record).data()));
  record[3] = 0;
  record[1] = 'Q';
  EXPECT_FALSE(IsBlankKey(key, record));
}

}  // namespace
}  // namespace taldo::files
