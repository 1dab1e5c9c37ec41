// Clearing variables to blank, lowest and highest values.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/picture.h"
#include "runtime/core/value.h"
#include "runtime/core/value_vars.h"

namespace taldo::core {
namespace {

// Each byte becomes two upper-case hex digits and a blank; the 4-byte buffer holds "FF " plus its
// terminator.
std::string Hex(const uint8_t* bytes, int n) {
  std::string text;
  char buffer[4];
  for (int i = 0; i < n; ++i) {
    std::snprintf(buffer, sizeof buffer, "%02X ", bytes[i]);
    text += buffer;
  }
  return text;
}

// Expected bytes are written in the same form Hex produces, so a failure shows both sides
// readably.
std::string Bytes(std::initializer_list<uint8_t> list) {
  std::vector<uint8_t> v(list);
  return Hex(v.data(), static_cast<int>(v.size()));
}

// The buffer is prefilled with 0x5A so any byte Clear skips or overruns stays visible. BLANK
// writes blanks only for STRING; numeric kinds get zero bytes. The comparison reads d.width bytes,
// and the DECIMAL(5,2) case expects 4, so for DECIMAL the descriptor's width is its byte count,
// not the digit count given in the case.
TEST(ClearTest, WritesTheExactBytesOfEachKind) {
  const struct {
    const char* label;
    Kind kind;
    int width;  // STRING length or DECIMAL digits
    ClearMode mode;
    std::string bytes;
  } cases[] = {
      {"STRING blank", Kind::kString, 3, ClearMode::kBlank,
       Bytes({0x20, 0x20, 0x20})},
      {"STRING lowest", Kind::kString, 3, ClearMode::kLowest, Bytes({0, 0, 0})},
      {"STRING highest", Kind::kString, 3, ClearMode::kHighest,
       Bytes({0xFF, 0xFF, 0xFF})},
      {"BYTE blank", Kind::kByte, 1, ClearMode::kBlank, Bytes({0})},
      {"BYTE lowest", Kind::kByte, 1, ClearMode::kLowest, Bytes({0})},
      {"BYTE highest", Kind::kByte, 1, ClearMode::kHighest, Bytes({0xFF})},
      {"SHORT blank", Kind::kShort, 2, ClearMode::kBlank, Bytes({0, 0})},
      {"SHORT lowest", Kind::kShort, 2, ClearMode::kLowest,
       Bytes({0x01, 0x80})},
      {"SHORT highest", Kind::kShort, 2, ClearMode::kHighest,
       Bytes({0xFF, 0x7F})},
      {"LONG blank", Kind::kLong, 4, ClearMode::kBlank, Bytes({0, 0, 0, 0})},
      {"LONG lowest", Kind::kLong, 4, ClearMode::kLowest,
       Bytes({0x01, 0, 0, 0x80})},
      {"LONG highest", Kind::kLong, 4, ClearMode::kHighest,
       Bytes({0xFF, 0xFF, 0xFF, 0x7F})},
      {"REAL blank", Kind::kReal, 8, ClearMode::kBlank,
       Bytes({0, 0, 0, 0, 0, 0, 0, 0})},
      {"REAL lowest", Kind::kReal, 8, ClearMode::kLowest,
       Bytes({0xB0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0xFF})},
      {"REAL highest", Kind::kReal, 8, ClearMode::kHighest,
       Bytes({0xB0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0x7F})},
      {"DECIMAL(5,2) blank", Kind::kDecimal, 5, ClearMode::kBlank,
       Bytes({0, 0, 0, 0})},
      {"DECIMAL(5,2) lowest", Kind::kDecimal, 5, ClearMode::kLowest,
       Bytes({0x89, 0x99, 0x99, 0x99})},
      {"DECIMAL(5,2) highest", Kind::kDecimal, 5, ClearMode::kHighest,
       Bytes({0x09, 0x99, 0x99, 0x99})},
  };
  for (const auto& c : cases) {
    uint8_t bytes[16];
    std::memset(bytes, 0x5A, sizeof bytes);
    Descriptor d;
    switch (c.kind) {
      case Kind::kString:
        d = Descriptor::String(bytes, c.width);
        break;
      case Kind::kDecimal:
        d = Descriptor::Decimal(bytes, c.width, 2);
        break;
      // A LONG descriptor is reused with its kind and width replaced, giving BYTE, SHORT and REAL
      // targets of the right size.
      default:
        d = Descriptor::Long(bytes);
        d.kind = c.kind;
        d.width = c.width;
        break;
    }
    Clear(d, c.mode);
    EXPECT_EQ(Hex(bytes, d.width), c.bytes) << c.label;
    EXPECT_EQ(bytes[d.width], 0x5A) << c.label << ": wrote past the end";
  }
}

// The extremes written for REAL read back as the largest finite double, shown to 14 significant
// digits.
TEST(ClearTest, ExtremeRealsAreTheLargestFiniteValuesShown) {
  uint8_t bytes[8];
  const Descriptor d = Descriptor::Real(bytes);
  Clear(d, ClearMode::kHighest);
  EXPECT_EQ(ToText(d), "1.7976931348623e+308");
  Clear(d, ClearMode::kLowest);
  EXPECT_EQ(ToText(d), "-1.7976931348623e+308");
}

// Only the sign of the direction counts: zero is blank, negative is lowest, positive is highest.
TEST(ClearTest, DirectionValueChoosesTheMode) {
  EXPECT_EQ(ClearModeFromDirection(0), ClearMode::kBlank);
  EXPECT_EQ(ClearModeFromDirection(-3), ClearMode::kLowest);
  EXPECT_EQ(ClearModeFromDirection(1), ClearMode::kHighest);
}

// A record of a STRING(4), a LONG and a nested group of a SHORT and a
// STRING(2), with one filler byte the fields do not cover.
struct Record {
  // The record covers bytes 0-11: STRING(4) at 0, LONG at 4, and the nested group at 8 (SHORT at
  // 8, STRING(2) at 10). Byte 12 lies outside it. The members refer to earlier ones, so their
  // declaration order matters.
  uint8_t bytes[13] = {};
  Descriptor inner_fields[2] = {Descriptor::Short(bytes + 8),
                                Descriptor::String(bytes + 10, 2)};
  Descriptor fields[3] = {Descriptor::String(bytes, 4),
                          Descriptor::Long(bytes + 4),
                          Descriptor::Group(bytes + 8, 4, inner_fields, 2)};
  GroupVar record{bytes, 12, fields, 3};
};

// Each field gets its own kind's value, nested fields included, and byte 12 keeps its 0x5A.
// Clear() with no mode blanks: strings become spaces and numbers become zero.
TEST(ClearTest, GroupIsClearedFieldByFieldInNestedGroupsToo) {
  Record r;
  std::memset(r.bytes, 0x5A, sizeof r.bytes);
  r.record.Clear(ClearMode::kLowest);
  EXPECT_EQ(Hex(r.bytes, 13),
            Bytes({0, 0, 0, 0, 0x01, 0, 0, 0x80, 0x01, 0x80, 0, 0, 0x5A}));
  r.record.Clear(ClearMode::kHighest);
  EXPECT_EQ(Hex(r.bytes, 12), Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0x7F, 0xFF, 0x7F, 0xFF, 0xFF}));
  r.record.Clear();
  EXPECT_EQ(Hex(r.bytes, 12),
            Bytes({0x20, 0x20, 0x20, 0x20, 0, 0, 0, 0, 0, 0, 0x20, 0x20}));
}

// A group with no field list has its bytes cleared as one STRING of its length.
TEST(ClearTest, GroupWithoutFieldsIsClearedAsAString) {
  uint8_t bytes[3] = {1, 2, 3};
  Clear(Descriptor::Group(bytes, 3), ClearMode::kHighest);
  EXPECT_EQ(Hex(bytes, 3), Bytes({0xFF, 0xFF, 0xFF}));
}

// The first WithDimension gives 2 rows 8 bytes apart, the second 3 SHORTs 2 bytes apart. Bytes 6-7
// and 14-15 are never elements and keep 0x5A.
TEST(ClearTest, ArrayIsClearedElementByElement) {
  // Two rows of three SHORTs, each row 8 bytes apart (2 bytes of filler).
  uint8_t bytes[16];
  std::memset(bytes, 0x5A, sizeof bytes);
  const Descriptor array =
      Descriptor::Short(bytes).WithDimension(2, 8).WithDimension(3, 2);
  Clear(array, ClearMode::kHighest);
  EXPECT_EQ(Hex(bytes, 16),
            Bytes({0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0x5A, 0x5A, 0xFF, 0x7F,
                   0xFF, 0x7F, 0xFF, 0x7F, 0x5A, 0x5A}));
}

// A plain string picture clears like a STRING: zero bytes for lowest, blanks for blank.
TEST(ClearTest, StringPictureTakesTheFillCharacter) {
  const Picture picture = StringPicture(4);
  uint8_t bytes[4] = {'a', 'b', 'c', 'd'};
  const Descriptor d = Descriptor::PictureString(bytes, picture);
  Clear(d, ClearMode::kLowest);
  EXPECT_EQ(Hex(bytes, 4), Bytes({0, 0, 0, 0}));
  Clear(d, ClearMode::kBlank);
  EXPECT_EQ(Hex(bytes, 4), Bytes({0x20, 0x20, 0x20, 0x20}));
}

// Clearing through a date picture writes the picture's output for a blank value, its bare
// template, across all 10 bytes.
TEST(ClearTest, DatePictureIsClearedThroughItsPicture) {
  // A blank value formats as the bare template.
  const Picture picture = DatePicture(2);
  uint8_t bytes[10];
  std::memset(bytes, 'x', sizeof bytes);
  Clear(Descriptor::PictureString(bytes, picture));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 10), "  /  /    ");
}

}  // namespace
}  // namespace taldo::core
