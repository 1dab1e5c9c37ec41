// Damaged files give error codes, never a crash, a hang or a corrupted file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/core/byte_order.h"
#include "runtime/files/create_file_set.h"
#include "runtime/files/data_file.h"
#include "runtime/files/file_name.h"
#include "runtime/files/memo.h"
#include "tests/support/temp_folder.h"

namespace taldo::files {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads the whole file as bytes; a file that cannot be opened yields an empty vector, since the
// stream iterator starts at its end.
Bytes FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Truncates first, so the damaged bytes replace the file's contents entirely, including when the
// vector is shorter or empty.
void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A minimal set: one 8-byte string field, one key on field 1, and a 300-byte memo, which Build's
// comment says takes two memo blocks per record.
FileDeclaration Declaration() {
  FileDeclaration d;
  d.name = "DAMAGED";
  d.prefix = "DAM";
  d.record_name = "RECORD";
  d.memo_name = "MEMO";
  d.attributes = 0x00A8;
  d.record_length = 8;
  d.memo_length = 300;
  AddField(&d, "DAM:ID", kTypeString, ValueKind::kString, 8);
  AddKey(&d, "DAM:ID_KEY", 0x30, {1});
  return d;
}

// The step Run performs on the damaged set; everything from kOpenMemo on goes through RunMemo.
enum class Operation {
  kReadHeader,
  kCheckHeader,
  kReadRecord2,
  kOpenMemo,
  kReadMemo1,
  kFreeMemo1,
  kWriteMemo
};

// One damage case: which file to alter, how to alter it, the operation that must notice, and the
// code it must return.
struct Damage {
  const char* what;
  bool memo_file;  // damage the memo file instead of the data file
  // Gets the file's bytes and the data file's first-record offset, which the record-level cases
  // need to aim past the header.
  std::function<void(Bytes*, size_t first_record)> apply;
  Operation operation;
  int expected;
};

class CorruptionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.ok()); }

  // A file set with two records whose memos take two blocks each.
  void Build() {
    // Build runs once per case, so the previous case's damaged files are removed before
    // CreateFileSet makes the set again.
    std::filesystem::remove(dir_ + "/DAMAGED.DAT");
    std::filesystem::remove(dir_ + "/DAMAGED.MEM");
    path_ = dir_ + "/DAMAGED.DAT";
    FileControlBlock fcb(&decl_);
    ASSERT_EQ(CreateFileSet(&fcb, path_, nullptr).code, 0);
    ASSERT_TRUE(
        platform::DosOpen(path_, platform::kModeShared, &fcb.data).ok());
    ASSERT_EQ(
        OpenMemoFile(&fcb.memo, MemoFileName(path_), platform::kModeShared), 0);
    // Two records: record 1 and its memo are filled with 'A', record 2 and its memo with 'B'.
    for (char c : std::string("AB")) {
      std::fill(fcb.record_buffer.begin(), fcb.record_buffer.end(), c);
      std::fill(fcb.memo.buffer.begin(), fcb.memo.buffer.end(), c);
      // Each record starts from a zeroed prefix, which WriteMemo is handed before WriteRecord
      // stores the record.
      fcb.record_prefix = {};
      ASSERT_EQ(WriteMemo(&fcb.memo, &fcb.record_prefix, false), 0);
      uint32_t number = 0;
      // WriteRecord reports the number it gave the record, and NoteRecordAdded is told that
      // number.
      ASSERT_EQ(WriteRecord(&fcb, 0, &number), 0);
      NoteRecordAdded(&fcb, number);
    }
    // The header is written after both records, so its counts include them.
    ASSERT_EQ(WriteHeader(&fcb), 0);
    // Kept for the damage lambdas and for Run, whose fresh control block does not read it from the
    // file.
    first_record_ = fcb.first_record_offset;
    CloseMemoFile(&fcb.memo);
    platform::DosClose(&fcb.data);
  }

  // Opens the data file into a fresh control block and sets the open state by hand, so each
  // operation meets the damaged bytes directly. It returns -1 if the data file will not open,
  // otherwise the operation's code, after closing both files.
  int Run(Operation operation) {
    FileControlBlock fcb(&decl_);
    if (!platform::DosOpen(path_, platform::kModeShared, &fcb.data).ok()) {
      return -1;
    }
    fcb.open_state = kOpenShared;
    fcb.state = kStateAfterOpen;
    fcb.first_record_offset = first_record_;
    uint8_t bytes[kFileHeaderSize];
    FileHeader header;
    int code = 0;
    switch (operation) {
      case Operation::kReadHeader:
        // Whatever the header read returns, the header lock must not be left held.
        code = ReadHeader(&fcb, bytes, true, true);
        EXPECT_FALSE(fcb.header_locked);
        break;
      case Operation::kCheckHeader:
        // Each check runs only while the previous ones returned 0, so the first failing check's
        // code is the result.
        code = ReadHeader(&fcb, bytes, true, false);
        if (code == 0) code = DecodeFileHeader(bytes, sizeof bytes, &header);
        if (code == 0) code = CheckHeader(header, decl_);
        if (code == 0) {
          uint64_t size = 0;
          EXPECT_TRUE(platform::DosFileSize(fcb.data, &size).ok());
          // Checked against the real file size, which catches header counts and offsets that point
          // past the file's end.
          code = CheckHeaderAgainstSize(header, size);
        }
        break;
      case Operation::kReadRecord2:
        code = ReadRecord(&fcb, 2);
        break;
      default:
        code = RunMemo(operation, &fcb);
        break;
    }
    CloseMemoFile(&fcb.memo);
    platform::DosClose(&fcb.data);
    return code;
  }

  // The memo file is opened first; for kOpenMemo that alone is the result, and every other memo
  // operation then reads record 1 to get its memo link into record_prefix.
  int RunMemo(Operation operation, FileControlBlock* fcb) {
    int code =
        OpenMemoFile(&fcb->memo, MemoFileName(path_), platform::kModeShared);
    if (code != 0 || operation == Operation::kOpenMemo) return code;
    code = ReadRecord(fcb, 1);
    if (code != 0) return code;
    if (operation == Operation::kReadMemo1) {
      return ReadMemo(&fcb->memo, fcb->record_prefix);
    }
    if (operation == Operation::kFreeMemo1) {
      return FreeMemo(&fcb->memo, &fcb->record_prefix, false);
    }
    // A new memo with an empty prefix, so WriteMemo must find blocks for it; the free-chain cases
    // are met here.
    std::fill(fcb->memo.buffer.begin(), fcb->memo.buffer.end(), 'Z');
    RecordPrefix prefix;
    return WriteMemo(&fcb->memo, &prefix, false);
  }

  // Members initialize in declaration order, so folder_ exists before dir_ asks it for its path.
  FileDeclaration decl_ = Declaration();
  test_support::TempFolder folder_{"corruption_test"};
  std::string dir_ = folder_.path();
  std::string path_;
  size_t first_record_ = 0;
};

TEST_F(CorruptionTest, DamagedBytesGiveTheirErrorCodes) {
  using O = Operation;
  // The record-level cases treat each stored record as 13 bytes from first_record_: first + 2 * 13
  // - 1 drops the last byte of record 2, and first + 13 + 7 leaves only part of it.
  const Damage cases[] = {
      {"signature", false, [](Bytes* b, size_t) { (*b)[0] = 'X'; },
       O::kReadHeader, 36},
      {"short header", false, [](Bytes* b, size_t) { b->resize(84); },
       O::kReadHeader, 36},
      {"empty file", false, [](Bytes* b, size_t) { b->clear(); },
       O::kReadHeader, 36},
      {"enciphered header bit", false,
       [](Bytes* b, size_t) { (*b)[2] |= 0x02; }, O::kReadHeader, 47},
      {"enciphered records bit", false,
       [](Bytes* b, size_t) { (*b)[2] |= 0x04; }, O::kReadHeader, 47},
      {"incompatible bit", false, [](Bytes* b, size_t) { (*b)[2] |= 0x10; },
       O::kCheckHeader, 27},
      {"memo bit", false, [](Bytes* b, size_t) { (*b)[2] &= ~0x08; },
       O::kCheckHeader, 47},
      {"reuse bit", false, [](Bytes* b, size_t) { (*b)[2] &= ~0x20; },
       O::kCheckHeader, 47},
      {"key count", false, [](Bytes* b, size_t) { (*b)[4] = 9; },
       O::kCheckHeader, 47},
      {"record length", false,
       [](Bytes* b, size_t) { core::PutU16(b->data() + 19, 99); },
       O::kCheckHeader, 47},
      {"memo length", false,
       [](Bytes* b, size_t) { core::PutU16(b->data() + 67, 40); },
       O::kCheckHeader, 47},
      {"first record inside header", false,
       [](Bytes* b, size_t) { core::PutU32(b->data() + 21, 10); },
       O::kCheckHeader, 36},
      {"highest live beyond records", false,
       [](Bytes* b, size_t) { core::PutU32(b->data() + 25, 1000); },
       O::kCheckHeader, 36},
      {"lowest live beyond records", false,
       [](Bytes* b, size_t) { core::PutU32(b->data() + 29, 2000); },
       O::kCheckHeader, 36},
      {"chain head beyond records", false,
       [](Bytes* b, size_t) { core::PutU32(b->data() + 33, 1000); },
       O::kCheckHeader, 36},
      {"record count beyond the file", false,
       [](Bytes* b, size_t) { core::PutU32(b->data() + 5, 3); },
       O::kCheckHeader, 36},
      {"record count far beyond the file", false,
       [](Bytes* b, size_t) { core::PutU32(b->data() + 5, 0xFFFFFFFF); },
       O::kCheckHeader, 36},
      {"last record cut by a byte", false,
       [](Bytes* b, size_t first) { b->resize(first + 2 * 13 - 1); },
       O::kCheckHeader, 36},
      {"deleted count beyond records", false,
       [](Bytes* b, size_t) { core::PutU32(b->data() + 9, 3); },
       O::kCheckHeader, 36},
      {"record 2 cut short", false,
       [](Bytes* b, size_t first) { b->resize(first + 13 + 7); },
       O::kReadRecord2, 36},
      {"record 2 prefix cut short", false,
       [](Bytes* b, size_t first) { b->resize(first + 13 + 3); },
       O::kReadRecord2, 36},
      {"memo signature", true, [](Bytes* b, size_t) { (*b)[1] = 'X'; },
       O::kOpenMemo, 60},
      {"memo header short", true, [](Bytes* b, size_t) { b->resize(5); },
       O::kOpenMemo, 60},
      {"memo block cut short", true, [](Bytes* b, size_t) { b->resize(100); },
       O::kReadMemo1, 60},
      {"record link beyond memo file", false,
       [](Bytes* b, size_t first) { core::PutU32(b->data() + first + 1, 99); },
       O::kReadMemo1, 60},
      {"record link at the last block number", false,
       [](Bytes* b, size_t first) {
         // The all-ones block number, the largest link a record can hold.
         core::PutU32(b->data() + first + 1, 0xFFFFFFFF);
       },
       O::kReadMemo1, 60},
      {"memo chain link beyond file", true,
       [](Bytes* b, size_t) { core::PutU32(b->data() + 6, 77); }, O::kReadMemo1,
       60},
      {"memo chain loops", true,
       [](Bytes* b, size_t) { core::PutU32(b->data() + 6 + 256, 1); },
       O::kFreeMemo1, 60},
      {"memo chain link far beyond file", true,
       [](Bytes* b, size_t) { core::PutU32(b->data() + 6, 0x7FFFFFFF); },
       O::kFreeMemo1, 60},
      {"free chain head beyond file", true,
       [](Bytes* b, size_t) { core::PutU32(b->data() + 2, 50); }, O::kWriteMemo,
       60},
      {"free chain loops on itself", true,
       [](Bytes* b, size_t) {
         // The free-chain head points at block 1, and block 1's link points back to itself.
         core::PutU32(b->data() + 2, 1);
         core::PutU32(b->data() + 6, 1);
       },
       O::kWriteMemo, 60},
  };
  // Every case starts from a freshly built set, damages exactly one of its files, and then runs a
  // single operation.
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    Build();
    const std::string target = c.memo_file ? MemoFileName(path_) : path_;
    Bytes bytes = FileBytes(target);
    c.apply(&bytes, first_record_);
    WriteBytes(target, bytes);
    // Taken after the damage, so the comparison below checks only what the operation itself wrote.
    const Bytes memo_before = FileBytes(MemoFileName(path_));
    EXPECT_EQ(Run(c.operation), c.expected);
    // For the memo-file error, the memo file must come through the operation byte for byte
    // unchanged.
    if (c.expected == kInvalidMemoFile) {
      EXPECT_EQ(FileBytes(MemoFileName(path_)), memo_before);
    }
  }
}

// A loop in the chain must not stop a read that ends at the memo length before reaching the loop.
TEST_F(CorruptionTest, LoopingMemoChainStillReadsOnlyTheMemoLength) {
  Build();
  const std::string memo = MemoFileName(path_);
  Bytes bytes = FileBytes(memo);
  core::PutU32(bytes.data() + 6 + 256, 1);  // block 2 leads back to block 1
  WriteBytes(memo, bytes);
  // Two blocks cover the 300-byte memo, so the read finishes without following block 2's bad link.
  EXPECT_EQ(Run(Operation::kReadMemo1), 0);
}

}  // namespace
}  // namespace taldo::files
