/*
 * Checks that the cases file set matches its declaration: the field and key table, the 377-byte
 * declaration image, and the bytes written to disk. The first two tests read only the declaration.
 * The fixture tests build CASES.DAT, CASES.MEM and five key files in a temporary folder under a
 * fixed clock. The last test then writes two records with memos through the same FileControlBlock,
 * so its data file and memo file must be opened after CreateFileSet and closed at the end.
 */
#include "app/cases_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/files/create_file_set.h"
#include "runtime/files/data_file.h"
#include "runtime/files/file_name.h"
#include "runtime/files/key_file.h"
#include "runtime/files/memo.h"
#include "runtime/platform/clock.h"
#include "tests/support/temp_folder.h"

namespace taldo::app {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads the whole file into memory; a file that cannot be opened gives an empty vector, so size
// checks also fail when a file is missing.
Bytes FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Append the raw bytes or the characters of a text, so expected images can be built from numbers
// and padded names in order.
void Append(Bytes* out, std::initializer_list<uint8_t> bytes) {
  out->insert(out->end(), bytes);
}
void Append(Bytes* out, const std::string& text) {
  out->insert(out->end(), text.begin(), text.end());
}

TEST(CasesFileTest, DeclarationHasTheCaseFileLayout) {
  const files::FileDeclaration& d = CasesDeclaration();
  EXPECT_TRUE(files::IsValidDeclaration(d));
  EXPECT_EQ(d.attributes, 0x00A8);
  EXPECT_EQ(d.record_length, 62);
  EXPECT_EQ(d.memo_length, 40);
  struct Field {
    const char* name;
    uint8_t type;
    uint16_t offset, length;
  };
  // The fields lie end to end, so the record length is the last offset plus its length: 60 + 2 =
  // 62.
  const Field fields[] = {
      {"CAS:CASE_NO", 3, 0, 12}, {"CAS:CAPTION", 3, 12, 15},
      {"CAS:JUDGE", 3, 27, 10},  {"CAS:STATUS", 3, 37, 3},
      {"CAS:DATE", 1, 40, 4},    {"CAS:ATTY", 3, 44, 3},
      {"CAS:ACCT", 3, 47, 13},   {"CAS:ACTION_CODE", 3, 60, 2},
  };
  ASSERT_EQ(d.fields.size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(fields[i].name);
    EXPECT_EQ(d.fields[i].name, fields[i].name);
    EXPECT_EQ(d.fields[i].type_code, fields[i].type);
    EXPECT_EQ(d.fields[i].offset, fields[i].offset);
    EXPECT_EQ(d.fields[i].length, fields[i].length);
  }
  struct Key {
    const char* name;
    uint8_t flags;
    size_t length;
    std::vector<uint16_t> fields;
  };
  // A key's length is the sum of its fields' lengths, e.g. CAS:ATTY_KEY is fields 6, 5 and 2: 3 +
  // 4 + 15 = 22, and CAS:CASE_NO_KEY is 12 + 4 = 16.
  const Key keys[] = {
      {"CAS:CASE_NO_KEY", 0x30, 16, {1, 5}},
      {"CAS:CAPTION_KEY", 0x30, 19, {2, 5}},
      {"CAS:DATE_KEY", 0x30, 16, {5, 1}},
      {"CAS:ATTY_KEY", 0x70, 22, {6, 5, 2}},
      {"CAS:ACCT_KEY", 0x70, 17, {7, 5}},
  };
  ASSERT_EQ(d.keys.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(keys[i].name);
    EXPECT_EQ(d.keys[i].name, keys[i].name);
    EXPECT_EQ(d.keys[i].flags, keys[i].flags);
    EXPECT_EQ(d.keys[i].length(), keys[i].length);
    std::vector<uint16_t> numbers;
    for (const auto& c : d.keys[i].components)
      numbers.push_back(c.field_number);
    EXPECT_EQ(numbers, keys[i].fields);
  }
}

TEST(CasesFileTest, DeclarationImageIs377Bytes) {
  const Bytes image = CasesDeclarationImage();
  ASSERT_EQ(image.size(), 377u);
  // Each field entry is 1 + 16 + 10 = 27 bytes, so the eight fields take 216 bytes and the key
  // entries start at 216.
  Bytes first_field;
  Append(&first_field, {3});
  Append(&first_field, "CAS:CASE_NO     ");
  Append(&first_field, {0, 0, 12, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Bytes(image.begin(), image.begin() + 27), first_field);
  // A key entry is 19 bytes plus 6 per component and begins with its component count: 31 bytes for
  // two components, 37 for three.
  Bytes first_key;
  Append(&first_key, {2});
  Append(&first_key, "CAS:CASE_NO_KEY ");
  Append(&first_key, {0x30, 16, 3, 1, 0, 0, 0, 12, 1, 5, 0, 40, 0, 4});
  EXPECT_EQ(Bytes(image.begin() + 216, image.begin() + 216 + 31), first_key);
  // CAS:ATTY_KEY follows three two-component keys, so it starts at 216 + 3 * 31; the total is 216
  // + 4 * 31 + 37 = 377.
  Bytes atty_key;
  Append(&atty_key, {3});
  Append(&atty_key, "CAS:ATTY_KEY    ");
  Append(&atty_key,
         {0x70, 22, 3, 6, 0, 44, 0, 3, 1, 5, 0, 40, 0, 4, 3, 2, 0, 12, 0, 15});
  EXPECT_EQ(
      Bytes(image.begin() + 216 + 3 * 31, image.begin() + 216 + 3 * 31 + 37),
      atty_key);
}

class CasesFileSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    // A fixed clock makes any time the file code reads the same on every run; TearDown clears it
    // so later tests do not see it.
    clock_.SetNow({2026, 12, 13, 10, 30, 15, 50});
    platform::SetClock(&clock_);
    ASSERT_EQ(files::BuildFileNameIn(CasesDeclaration().name, dir_, &path_), 0);
  }
  void TearDown() override { platform::SetClock(nullptr); }

  test_support::TempFolder folder_{"cases_file_test"};
  platform::FakeClock clock_;
  std::string dir_ = folder_.path();
  std::string path_;
};

TEST_F(CasesFileSetTest, NewCaseFileIs462BytesMatchingTheDeclaration) {
  files::FileControlBlock fcb(&CasesDeclaration());
  files::CreateResult result =
      files::CreateFileSet(&fcb, path_, files::CreateKeyFile);
  ASSERT_EQ(result.code, 0) << result.name;
  EXPECT_EQ(path_, dir_ + "/CASES.DAT");

  Bytes expected;
  Append(&expected, "K3");
  Append(&expected, {0xA8, 0x00, 5});
  Append(&expected, {0, 0, 0, 0, 0, 0, 0, 0});   // records, deleted
  Append(&expected, {8, 0, 0, 0, 0, 0});         // fields, pictures, arrays
  // The record length is the 62 declared bytes plus a 5-byte prefix, and 0xCE, 0x01 is 462
  // little-endian, i.e. 85 header bytes plus the 377-byte image.
  Append(&expected, {67, 0, 0xCE, 0x01, 0, 0});  // record length, offset 462
  Append(&expected, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // live, chain
  Append(&expected, "RECORD      REMARKS     CAS   ");
  Append(&expected, {40, 0, 0, 0, 0, 0, 0, 0});  // memo words, busy mark
  Bytes bytes = FileBytes(path_);
  ASSERT_EQ(bytes.size(), 462u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 75), expected);
  // Bytes 75 to 82 are not compared; the two zero bytes at 83 precede the declaration image, which
  // fills the rest of the file.
  EXPECT_EQ(Bytes(bytes.begin() + 83, bytes.begin() + 85), (Bytes{0, 0}));
  const Bytes image = CasesDeclarationImage();
  EXPECT_EQ(Bytes(bytes.begin() + 85, bytes.end()), image);

  // A new memo file holds only its 6-byte header, and each key file starts at 1024 bytes.
  EXPECT_EQ(FileBytes(dir_ + "/CASES.MEM"), (Bytes{'M', '3', 0, 0, 0, 0}));
  for (int ordinal = 1; ordinal <= 5; ++ordinal) {
    EXPECT_EQ(FileBytes(files::KeyFileName(path_, ordinal)).size(), 1024u)
        << "key " << ordinal;
  }
}

TEST_F(CasesFileSetTest, RecordsAre67BytesFromOffset462) {
  files::FileControlBlock fcb(&CasesDeclaration());
  // No key-file callback is passed here; this test only checks the data and memo files.
  ASSERT_EQ(files::CreateFileSet(&fcb, path_, nullptr).code, 0);
  ASSERT_TRUE(
      platform::DosOpen(path_, platform::kModeExclusive, &fcb.data).ok());
  ASSERT_EQ(files::OpenMemoFile(&fcb.memo, files::MemoFileName(path_),
                                platform::kModeExclusive),
            0);
  EXPECT_EQ(fcb.first_record_offset, 462u);
  EXPECT_EQ(fcb.record_length, 67);
  std::string remarks = "Continued to next term; client notified";
  // The remarks are padded with dots to the full memo length, so every memo block is written in
  // full.
  remarks.resize(kRemarksLength, '.');
  for (int i = 0; i < 2; ++i) {
    // Space-filling first leaves the 11-character case number followed by a blank in its 12-byte
    // field.
    std::fill(fcb.record_buffer.begin(), fcb.record_buffer.end(), ' ');
    std::string case_no = "CV-2026-00" + std::to_string(i + 1);
    std::copy(case_no.begin(), case_no.end(), fcb.record_buffer.begin());
    std::copy(remarks.begin(), remarks.end(), fcb.memo.buffer.begin());
    fcb.record_prefix = {};
    // The memo is written before the record so that the block number it stores in record_prefix is
    // saved with the record.
    ASSERT_EQ(files::WriteMemo(&fcb.memo, &fcb.record_prefix, false), 0);
    uint32_t number = 0;
    // Passing 0 appends, and the record numbers count up from 1.
    ASSERT_EQ(files::WriteRecord(&fcb, 0, &number), 0);
    EXPECT_EQ(number, static_cast<uint32_t>(i + 1));
  }
  Bytes bytes = FileBytes(path_);
  ASSERT_EQ(bytes.size(), 462u + 2 * 67);
  EXPECT_EQ(bytes[462], files::kStatusAdded);
  EXPECT_EQ(bytes[463], 1);  // memo block 1
  // The 5-byte prefix puts field data at 462 + 5 = 467.
  EXPECT_EQ(std::string(bytes.begin() + 467, bytes.begin() + 479),
            "CV-2026-001 ");
  // The second record starts at 462 + 67 = 529, and its memo block number is in the byte after its
  // status byte.
  EXPECT_EQ(bytes[529 + 1], 2);  // memo block 2
  // Each memo takes one 256-byte block after the 6-byte header.
  EXPECT_EQ(FileBytes(dir_ + "/CASES.MEM").size(), 6u + 2 * 256);
  files::CloseMemoFile(&fcb.memo);
  platform::DosClose(&fcb.data);
}

}  // namespace
}  // namespace taldo::app
