// Key files on disk: the exact bytes of a new file, the checks of opening,
// byte-identical trees on disk and in memory, and two stations on one file.
#include "runtime/files/key_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/core/byte_order.h"
#include "runtime/files/key_build.h"
#include "runtime/files/key_check.h"
#include "runtime/platform/dos_file.h"
#include "tests/support/temp_folder.h"

namespace taldo::files {
namespace {

namespace fs = std::filesystem;

// Declares a 12-byte string at offset 0 followed by a LONG at offset 40, with flags 0x30. The
// encoded value is 16 bytes, and the header test shows an entry length of 20.
KeyDeclaration CaseNoKey() {
  KeyDeclaration key;
  key.name = "CAS:CASE_NO_KEY";
  key.flags = 0x30;
  key.components.push_back({kTypeString, ValueKind::kString, 1, 0, 12});
  key.components.push_back({kTypeLong, ValueKind::kLong, 5, 40, 4});
  return key;
}

// 7919 mod 1000 is 919, which shares no factor with 1000, so n * 919 mod 1000 differs for every n
// from 1 to 1000. The 300 records used here therefore have distinct strings; n = 1 gives "cv-919"
// with date 70001. The rest of the 62-byte record stays spaces.
std::vector<uint8_t> CaseRecord(uint32_t n) {
  std::vector<uint8_t> record(62, ' ');
  const std::string text = "cv-" + std::to_string(n * 7919 % 1000);
  std::memcpy(record.data(), text.data(), text.size());
  core::PutI32(record.data() + 40, static_cast<int32_t>(70000 + n % 3));
  return record;
}

class KeyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    path_ = dir_ + "/CASES.K01";
  }
  // Reads the whole key file as bytes.
  std::vector<uint8_t> Bytes() {
    std::ifstream in(path_, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // Truncates first, so a shorter image, as in the short-header cases, really shortens the file.
  void WriteBytes(const std::vector<uint8_t>& bytes) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  // folder_ must be declared before dir_, because dir_ is initialized from its path and members
  // initialize in declaration order.
  test_support::TempFolder folder_{"key_file_test"};
  std::string dir_ = folder_.path();
  std::string path_;
};

// A new file is one 512-byte header block plus one all-zero node, 1024 bytes in all. The fan-out
// of 24 matches 20-byte entries after 13 leading node bytes: 24 * 20 + 13 is 493 of 512, while 25
// entries would need 513.
TEST_F(KeyFileTest, NewKeyFileIsAHeaderBlockAndAZeroNode) {
  ASSERT_EQ(KeyFile::Create(path_, CaseNoKey()), 0);
  const std::vector<uint8_t> bytes = Bytes();
  ASSERT_EQ(bytes.size(), 1024u);
  std::vector<uint8_t> expected(1024, 0);
  expected[0] = 1;      // root
  expected[8] = 1;      // nodes
  expected[12] = 1;     // last leaf
  expected[28] = 0x30;  // flags
  expected[29] = 24;    // fan-out
  expected[30] = 2;     // components
  expected[31] = 20;    // entry length
  expected[33] = 1;     // height
  EXPECT_EQ(bytes, expected);
}

// Called with the data file's path and key ordinal 1, it writes CASES.K01, the path the fixture
// reads back.
TEST_F(KeyFileTest, CreateKeyFileNamesTheFileByKeyOrdinal) {
  ASSERT_TRUE(CreateKeyFile(dir_ + "/CASES.DAT", CaseNoKey(), 1));
  EXPECT_EQ(Bytes().size(), 1024u);
}

// By the same arithmetic, a 245-byte key makes 249-byte entries, and two of them plus 13 bytes
// take 511 of 512 bytes. A 246-byte key would need 513.
TEST_F(KeyFileTest, KeyTooLongForTwoEntriesPerNodeIsRefused) {
  KeyDeclaration key;
  key.flags = 0x10;
  key.components.push_back({kTypeString, ValueKind::kString, 1, 0, 246});
  EXPECT_EQ(KeyFile::Create(path_, key), kKeyErrorDeclaration);
  key.components[0].length = 245;
  EXPECT_EQ(KeyFile::Create(path_, key), 0);
}

TEST_F(KeyFileTest, OpenChecksTheFileAgainstTheDeclaration) {
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>*, KeyDeclaration*);
    int expected;
  };
  // A changed entry length gives kKeyErrorMismatch. Changing the 0x10 or 0x40 flag bit gives
  // kKeyErrorDeclaration, while the 0x01 bit is ignored. Damaged header or root bytes give
  // kKeyErrorInvalid.
  const Case cases[] = {
      {"sound file", [](std::vector<uint8_t>*, KeyDeclaration*) {}, 0},
      {"entry length differs",
       [](std::vector<uint8_t>*, KeyDeclaration* k) {
         k->components[0].length = 11;
       },
       kKeyErrorMismatch},
      {"duplicates flag differs",
       [](std::vector<uint8_t>*, KeyDeclaration* k) { k->flags = 0x20; },
       kKeyErrorDeclaration},
      {"blanks flag differs",
       [](std::vector<uint8_t>*, KeyDeclaration* k) { k->flags = 0x70; },
       kKeyErrorDeclaration},
      {"index bit alone does not matter",
       [](std::vector<uint8_t>*, KeyDeclaration* k) { k->flags = 0x31; }, 0},
      {"short header",
       [](std::vector<uint8_t>* b, KeyDeclaration*) { b->resize(20); },
       kKeyErrorInvalid},
      {"root beyond the node count",
       [](std::vector<uint8_t>* b, KeyDeclaration*) { (*b)[0] = 9; },
       kKeyErrorInvalid},
      {"fan-out too big",
       [](std::vector<uint8_t>* b, KeyDeclaration*) { (*b)[29] = 25; },
       kKeyErrorInvalid},
      {"root node missing",
       [](std::vector<uint8_t>* b, KeyDeclaration*) { b->resize(600); },
       kKeyErrorInvalid},
      {"root count above fan-out",
       [](std::vector<uint8_t>* b, KeyDeclaration*) { (*b)[512] = 25; },
       kKeyErrorInvalid},
  };
  // Each case starts from a freshly created file, so one case's damage never carries into the
  // next. The file must stay closed whenever Open fails.
  for (const Case& c : cases) {
    ASSERT_EQ(KeyFile::Create(path_, CaseNoKey()), 0);
    std::vector<uint8_t> bytes = Bytes();
    KeyDeclaration key = CaseNoKey();
    c.damage(&bytes, &key);
    WriteBytes(bytes);
    KeyFile file;
    EXPECT_EQ(file.Open(path_, platform::kModeShared, key), c.expected)
        << c.what;
    EXPECT_EQ(file.is_open(), c.expected == 0) << c.what;
  }
}

// Opening a key file that does not exist asks for a rebuild rather than reporting the file
// invalid.
TEST_F(KeyFileTest, MissingKeyFileMustBeRebuilt) {
  KeyFile file;
  EXPECT_EQ(file.Open(path_, platform::kModeShared, CaseNoKey()),
            kKeyErrorRebuild);
}

TEST_F(KeyFileTest, TreeOnDiskIsByteForByteTheTreeInMemory) {
  const KeyDeclaration key = CaseNoKey();
  ASSERT_EQ(KeyFile::Create(path_, key), 0);
  KeyFile file;
  ASSERT_EQ(file.Open(path_, platform::kModeExclusive, key), 0);
  MemoryNodeStore memory;
  KeyTree tree(&memory);
  // Formats the memory tree with the file's key length (16), flags, two components and fan-out 24,
  // so the two images can be compared byte for byte.
  ASSERT_EQ(tree.Format(16, key.flags, 2, 24), 0);
  for (uint32_t n = 1; n <= 300; ++n) {
    const std::vector<uint8_t> r = CaseRecord(n);
    ASSERT_EQ(file.Add(r.data(), n), 0);
    ASSERT_EQ(AddKeyEntry(&tree, key, r.data(), n), 0);
  }
  // Deletes every third record (1, 4, 7 up to 298), building each value from its record just as
  // the stored entry was built.
  for (uint32_t n = 1; n <= 300; n += 3) {
    const std::vector<uint8_t> v = BuildKey(key, CaseRecord(n).data());
    ASSERT_EQ(file.Delete(v.data(), n), 0);
    ASSERT_EQ(DeleteKeyEntry(&tree, key, v.data(), n), 0);
  }
  ASSERT_EQ(file.Commit(), 0);
  const KeyCheckResult r = CheckKeyTree(&file.tree());
  EXPECT_TRUE(r.ok()) << r.Describe();
  // The memory image may be shorter than the header block, so it is padded with zeros to 512 bytes
  // before comparing.
  std::vector<uint8_t> image = memory.image();
  image.resize(std::max<size_t>(image.size(), 512), 0);
  EXPECT_EQ(Bytes(), image);
}

// Two handles share one file: a's additions reach the disk, but b's cached header changes only
// after Refresh.
TEST_F(KeyFileTest, AnotherStationsChangeIsSeenAfterRefresh) {
  const KeyDeclaration key = CaseNoKey();
  ASSERT_EQ(KeyFile::Create(path_, key), 0);
  KeyFile a, b;
  ASSERT_EQ(a.Open(path_, platform::kModeShared, key), 0);
  ASSERT_EQ(b.Open(path_, platform::kModeShared, key), 0);
  for (uint32_t n = 1; n <= 30; ++n)
    ASSERT_EQ(a.Add(CaseRecord(n).data(), n), 0);
  EXPECT_EQ(b.tree().header().entries, 0u);
  ASSERT_EQ(b.Refresh(), 0);
  EXPECT_EQ(b.tree().header().entries, 30u);
  EXPECT_EQ(b.tree().header().root, a.tree().header().root);
  const std::vector<uint8_t> v = BuildKey(key, CaseRecord(17).data());
  KeyPosition at;
  ASSERT_EQ(b.tree().Search(v.data(), 17, &at), 0);
  EXPECT_EQ(at.result, kSearchFound);
  // B changes the file in turn; A sees it after its refresh.
  ASSERT_EQ(b.Delete(v.data(), 17), 0);
  ASSERT_EQ(a.Refresh(), 0);
  EXPECT_EQ(a.tree().header().entries, 29u);
  ASSERT_EQ(a.tree().Search(v.data(), 17, &at), 0);
  EXPECT_NE(at.result, kSearchFound);
  EXPECT_TRUE(CheckKeyTree(&a.tree()).ok());
}

TEST_F(KeyFileTest, DeletingTheOnlyEntryLeavesAZeroRootAndNoRecords) {
  const KeyDeclaration key = CaseNoKey();
  ASSERT_EQ(KeyFile::Create(path_, key), 0);
  const std::vector<uint8_t> empty = Bytes();
  KeyFile file;
  ASSERT_EQ(file.Open(path_, platform::kModeExclusive, key), 0);
  ASSERT_EQ(file.Add(CaseRecord(5).data(), 5), 0);
  // SaveValue keeps the record's encoded key, which Delete then takes as its value argument.
  file.SaveValue(CaseRecord(5).data());
  ASSERT_EQ(file.Delete(file.saved_value().data(), 5), 0);
  // After the only entry is deleted, the file must equal the new-file image again, header counts
  // and zero node included.
  EXPECT_EQ(Bytes(), empty);
}

TEST_F(KeyFileTest, ClosedKeyFileRefusesUpdates) {
  KeyFile file;
  const std::vector<uint8_t> r = CaseRecord(1);
  EXPECT_EQ(file.Add(r.data(), 1), kKeyErrorNotOpen);
  EXPECT_EQ(file.Delete(r.data(), 1), kKeyErrorNotOpen);
  // A default-constructed KeyFile has nothing open, so updates and Refresh all return
  // kKeyErrorNotOpen.
  EXPECT_EQ(file.Refresh(), kKeyErrorNotOpen);
}

}  // namespace
}  // namespace taldo::files
