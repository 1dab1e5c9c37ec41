/*
 * Exercises a file set's data file on disk. The helpers build a set with CreateFileSet and open it
 * once per simulated station into its own FileControlBlock. They then replay the steps of ADD and
 * DELETE, so the tests can check header fields, record slots, the deleted-record chain, locks and
 * change stamps. Every station stays in stations_ until TearDown closes it, and the fake clock set
 * in SetUp makes every stamp predictable. Each writing step takes the header lock through
 * RefreshHeader(fcb, true), writes, renews the stamp and writes the header, and only then releases
 * the lock.
 */
#include "runtime/files/data_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/byte_order.h"
#include "runtime/core/standard_date.h"
#include "runtime/core/standard_time.h"
#include "runtime/files/create_file_set.h"
#include "runtime/files/file_name.h"
#include "runtime/platform/clock.h"
#include "tests/support/temp_folder.h"

namespace taldo::files {
namespace {

// Reads a whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// NOTES: 18-byte records, a key, an index and a 300-character memo.
FileDeclaration NotesDeclaration(uint16_t attributes) {
  // The record length of 18 is the three fields added up, 4 + 4 + 10, and the memo length is 300
  // only when the memo attribute bit is set.
  FileDeclaration d;
  d.name = "NOTES";
  d.prefix = "NOT";
  d.record_name = "NOTE";
  d.memo_name = "TEXT";
  d.attributes = attributes;
  d.record_length = 18;
  d.memo_length = (attributes & kAttrMemo) ? 300 : 0;
  AddField(&d, "NOT:ID", kTypeString, ValueKind::kString, 4);
  AddField(&d, "NOT:DATE", kTypeLong, ValueKind::kLong, 4);
  AddField(&d, "NOT:TITLE", kTypeString, ValueKind::kString, 10);
  AddKey(&d, "NOT:ID_KEY", 0x30, {1, 2});
  AddKey(&d, "NOT:TITLE_IDX", 0x31, {3});
  return d;
}

class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    platform::LocalDateTime now{2026, 12, 13, 10, 30, 15, 50};
    clock_.SetNow(now);
    platform::SetClock(&clock_);
  }
  // Closes each station's memo and data handles. It then resets the clock, the abandon interval
  // and the wait hooks, so the next test starts from the same settings.
  void TearDown() override {
    for (auto& fcb : stations_) {
      CloseMemoFile(&fcb->memo);
      if (fcb->data.is_open()) platform::DosClose(&fcb->data);
    }
    platform::SetClock(nullptr);
    SetAbandonInterval(0);
    SetWaitHooks({});
  }

  // Creates the file set of `decl` and returns the data file's path.
  std::string Create(const FileDeclaration& decl,
                     std::vector<int>* key_ordinals = nullptr) {
    // The path is the declared name resolved in the temporary folder, and CreateFileSet builds the
    // whole set from a fresh block.
    std::string path;
    EXPECT_EQ(BuildFileNameIn(decl.name, dir_, &path), 0);
    FileControlBlock fcb(&decl);
    // Key files are made beside the data file's temporary name and renamed
    // into place with it.
    auto make_key = [&](const std::string& data_path, const KeyDeclaration& key,
                        int ordinal) {
      // Every ordinal asked for is recorded, even one that is then refused. A key file is made
      // only when it is requested beside the data file's temporary name; any other name returns
      // false.
      if (key_ordinals) key_ordinals->push_back(ordinal);
      return data_path == TemporaryDataFileName(path) &&
             CreateKeyFile(data_path, key, ordinal);
    };
    CreateResult result = CreateFileSet(&fcb, path, make_key);
    EXPECT_EQ(result.code, 0);
    return path;
  }

  // Opens the file set like OPEN or SHARE would, as a new station.
  FileControlBlock* Open(const FileDeclaration& decl, const std::string& path,
                         bool shared = true) {
    // The mode sets both the DOS share mode and open_state. The header is read, decoded, checked
    // against the declaration and copied into the block, and the memo file is opened in the same
    // mode only when the declaration has one. A failing step is reported through EXPECT, but the
    // block is still stored so TearDown closes it.
    auto fcb = std::make_unique<FileControlBlock>(&decl);
    fcb->path = path;
    const uint8_t mode =
        shared ? platform::kModeShared : platform::kModeExclusive;
    EXPECT_TRUE(platform::DosOpen(path, mode, &fcb->data).ok());
    fcb->open_state = shared ? kOpenShared : kOpenExclusive;
    fcb->state = kStateAfterOpen;
    uint8_t bytes[kFileHeaderSize];
    EXPECT_EQ(ReadHeader(fcb.get(), bytes, shared, false), 0);
    FileHeader header;
    EXPECT_EQ(DecodeFileHeader(bytes, sizeof bytes, &header), 0);
    EXPECT_EQ(CheckHeader(header, decl), 0);
    CopyHeader(header, fcb.get());
    if (decl.has_memo()) {
      EXPECT_EQ(OpenMemoFile(&fcb->memo, MemoFileName(path), mode), 0);
    }
    stations_.push_back(std::move(fcb));
    return stations_.back().get();
  }

  // ADD without keys: record, live range, stamp, header.
  uint32_t Add(FileControlBlock* fcb, const std::string& id) {
    // Locking the header first keeps another station from writing between reading the counts and
    // writing them back. Passing 0 lets WriteRecord pick the slot and return it: a deleted record
    // at the chain head or one past the end. NoteRecordAdded then widens the live range before the
    // header is written.
    EXPECT_EQ(RefreshHeader(fcb, true), 0);
    std::fill(fcb->record_buffer.begin(), fcb->record_buffer.end(), ' ');
    std::copy(id.begin(), id.end(), fcb->record_buffer.begin());
    fcb->record_prefix = {};
    uint32_t number = 0;
    EXPECT_EQ(WriteRecord(fcb, 0, &number), 0);
    NoteRecordAdded(fcb, number);
    // The stamp is renewed before WriteHeader, so every change stores a stamp different from the
    // last.
    fcb->stamp = RenewChangeStamp(fcb->stamp);
    EXPECT_EQ(WriteHeader(fcb), 0);
    ReleaseHeaderLock(fcb);
    return number;
  }

  // Under the header lock the record is read, then DeleteRecordSlot links its slot into the
  // deleted chain and adjusts the counts and live range, as the later tests check. The memo block
  // it reports is not used here.
  void Delete(FileControlBlock* fcb, uint32_t number) {
    EXPECT_EQ(RefreshHeader(fcb, true), 0);
    EXPECT_EQ(ReadRecord(fcb, number), 0);
    uint32_t memo_block = 0;
    EXPECT_EQ(DeleteRecordSlot(fcb, number, &memo_block), 0);
    fcb->stamp = RenewChangeStamp(fcb->stamp);
    EXPECT_EQ(WriteHeader(fcb), 0);
    ReleaseHeaderLock(fcb);
  }

  test_support::TempFolder folder_{"data_file_test"};
  std::string dir_ = folder_.path();
  platform::FakeClock clock_;
  std::vector<std::unique_ptr<FileControlBlock>> stations_;
};

TEST_F(DataFileTest, CreateWritesHeaderAndDeclarationBlock) {
  const FileDeclaration decl = NotesDeclaration(0x00A8);
  std::vector<int> ordinals;
  const std::string path = Create(decl, &ordinals);
  EXPECT_EQ(ordinals, std::vector<int>{1});  // the index gets no key file
  EXPECT_TRUE(platform::DosFileExists(KeyFileName(path, 1)));
  EXPECT_FALSE(platform::DosFileExists(IndexFileName(path, 2)));

  // A new data file holds exactly the header followed by the declaration block, with no records
  // yet.
  std::vector<uint8_t> bytes = FileBytes(path);
  const std::vector<uint8_t> block = DeclarationBlockOnDisk(decl);
  ASSERT_EQ(bytes.size(), kFileHeaderSize + block.size());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + kFileHeaderSize, bytes.end()),
            block);
  FileHeader h;
  ASSERT_EQ(DecodeFileHeader(bytes.data(), bytes.size(), &h), 0);
  EXPECT_EQ(h.attributes, 0x00A8);
  EXPECT_EQ(h.key_count, 2);
  EXPECT_EQ(h.record_count, 0u);
  EXPECT_EQ(h.field_count, 3);
  // The 23 is the declared 18 plus the 5 bytes that come before each record on disk;
  // RecordsFollowTheDeclarationBlock finds the ID 5 bytes in.
  EXPECT_EQ(h.record_length, 23);
  EXPECT_EQ(h.first_record_offset, 85 + 3 * 27 + (19 + 12) + (19 + 6));
  EXPECT_EQ(h.record_name, "NOTE        ");
  EXPECT_EQ(h.memo_name, "TEXT        ");
  EXPECT_EQ(h.prefix, "NOT");
  EXPECT_EQ(h.second_prefix, "   ");
  EXPECT_EQ(h.memo_length, 300);
  EXPECT_EQ(h.busy_mark, 0u);
  EXPECT_EQ(h.stamp.date, 82530);  // 13 December 2026
  // The stamp time is the clock time in hundredths since midnight, plus one. 10:30:15.50 is
  // 3,781,550 hundredths, so the stamp is 3781551; 8:00 later gives 8 × 360000 + 1 the same way.
  EXPECT_EQ(h.stamp.time, 3781551);
  EXPECT_EQ(FileBytes(MemoFileName(path)),
            (std::vector<uint8_t>{'M', '3', 0, 0, 0, 0}));
}

TEST_F(DataFileTest, PicturesGainATerminatingNulOnDisk) {
  FileDeclaration decl = NotesDeclaration(0x00A8);
  decl.pictures = {"@N5", "@D1"};
  const std::string path = Create(decl);
  FileHeader h;
  std::vector<uint8_t> bytes = FileBytes(path);
  ASSERT_EQ(DecodeFileHeader(bytes.data(), bytes.size(), &h), 0);
  EXPECT_EQ(h.picture_count, 2);
  EXPECT_EQ(h.first_record_offset,
            85 + DeclarationImageSize(decl) + decl.pictures.size());
  EXPECT_EQ(bytes.size(), h.first_record_offset);
  // Each picture takes one byte more than DeclarationImageSize counts, for its NUL. The 12-byte
  // tail is the two pictures, each a little-endian length of 4 (three characters and the NUL)
  // followed by its text.
  const std::vector<uint8_t> tail(bytes.end() - 12, bytes.end());
  EXPECT_EQ(tail, (std::vector<uint8_t>{4, 0, '@', 'N', '5', 0, 4, 0, '@', 'D',
                                        '1', 0}));
}

TEST_F(DataFileTest, CreateRefusesWithoutCreatableOrWithALogFile) {
  // 0x0028 is 0x00A8 without 0x80, and without that bit the refusal is 54, given before any file
  // is made.
  FileDeclaration decl = NotesDeclaration(0x0028);
  FileControlBlock fcb(&decl);
  const std::string path = dir_ + "/NOTES.DAT";
  EXPECT_EQ(CreateFileSet(&fcb, path, nullptr).code, 54);
  EXPECT_FALSE(platform::DosFileExists(path));

  decl.attributes = 0x00A8;
  // A leftover log file is not a plain refusal: the result asks for a stop and names the log
  // file's full path.
  std::ofstream(dir_ + "/NOTES.LOG") << "x";
  CreateResult result = CreateFileSet(&fcb, path, nullptr);
  EXPECT_EQ(result.code, 59);
  EXPECT_TRUE(result.stop);
  EXPECT_EQ(result.name, dir_ + "/NOTES.LOG");
}

TEST_F(DataFileTest, RecordsFollowTheDeclarationBlock) {
  const FileDeclaration decl = NotesDeclaration(0x00A8);
  const std::string path = Create(decl);
  FileControlBlock* fcb = Open(decl, path);
  EXPECT_EQ(Add(fcb, "0001"), 1u);
  EXPECT_EQ(Add(fcb, "0002"), 2u);
  std::vector<uint8_t> bytes = FileBytes(path);
  const size_t first = fcb->first_record_offset;
  // Two records take 2 × 23 bytes after first_record_offset. Each starts with its status byte, and
  // the ID begins 5 bytes in.
  ASSERT_EQ(bytes.size(), first + 2 * 23);
  EXPECT_EQ(bytes[first], kStatusAdded);
  EXPECT_EQ(std::string(bytes.begin() + first + 5, bytes.begin() + first + 9),
            "0001");
  EXPECT_EQ(bytes[first + 23], kStatusAdded);
  EXPECT_EQ(std::string(bytes.begin() + first + 28, bytes.begin() + first + 32),
            "0002");

  // A rewrite adds 0x04 to the status.  (A shared file is written only
  // under the header lock.)
  ASSERT_EQ(TakeHeaderLock(fcb), 0);
  ASSERT_EQ(ReadRecord(fcb, 2), 0);
  fcb->record_buffer[0] = 'X';
  uint32_t written = 0;
  ASSERT_EQ(WriteRecord(fcb, 2, &written), 0);
  ReleaseHeaderLock(fcb);
  EXPECT_EQ(written, 2u);
  uint8_t status = 0;
  ASSERT_EQ(ReadStatus(fcb, 2, &status), 0);
  EXPECT_EQ(status, kStatusAdded | kStatusRewritten);

  // A station opened later sees both records, the live range 1 to 2, and the rewritten byte, all
  // through its own refreshed header.
  FileControlBlock* other = Open(decl, path);
  ASSERT_EQ(RefreshHeader(other, false), 0);
  EXPECT_EQ(other->record_count, 2u);
  EXPECT_EQ(other->highest_live, 2u);
  EXPECT_EQ(other->lowest_live, 1u);
  ASSERT_EQ(ReadRecord(other, 2), 0);
  EXPECT_EQ(other->record_buffer[0], 'X');
}

TEST_F(DataFileTest, AddReusesTheDeletedRecordAtTheChainHead) {
  const FileDeclaration decl = NotesDeclaration(0x00A8);
  FileControlBlock* fcb = Open(decl, Create(decl));
  for (int i = 1; i <= 5; ++i) Add(fcb, std::string("R").append(std::to_string(i)));
  // Deleting the top record puts it at the chain head and lowers highest_live to 4. The next ADD
  // takes slot 5 back and empties the chain, and its status is plain kStatusAdded, without the
  // rewritten flag.
  Delete(fcb, 5);
  EXPECT_EQ(fcb->deleted_count, 1u);
  EXPECT_EQ(fcb->chain_head, 5u);
  EXPECT_EQ(fcb->highest_live, 4u);
  EXPECT_EQ(Add(fcb, "NEW5"), 5u);
  EXPECT_EQ(fcb->deleted_count, 0u);
  EXPECT_EQ(fcb->chain_head, 0u);
  EXPECT_EQ(fcb->highest_live, 5u);
  uint8_t status = 0;
  ASSERT_EQ(ReadStatus(fcb, 5, &status), 0);
  EXPECT_EQ(status, kStatusAdded);

  // Two deletions are reused last deleted first, then records are appended.
  Delete(fcb, 2);
  Delete(fcb, 4);
  // Deleting 2 and then 4 leaves 4 at the head, so ADD returns 4, then 2, and with the chain empty
  // it appends slot 6.
  EXPECT_EQ(Add(fcb, "A"), 4u);
  EXPECT_EQ(Add(fcb, "B"), 2u);
  EXPECT_EQ(Add(fcb, "C"), 6u);
}

TEST_F(DataFileTest, WithoutReuseTheChainGrowsAndRecordsAreAppended) {
  // 0x0088 lacks 0x20 compared with 0x00A8. With that bit clear, record 1 stays in the chain and
  // the next ADD appends slot 3.
  const FileDeclaration decl = NotesDeclaration(0x0088);
  FileControlBlock* fcb = Open(decl, Create(decl));
  Add(fcb, "1");
  Add(fcb, "2");
  Delete(fcb, 1);
  EXPECT_EQ(Add(fcb, "3"), 3u);
  EXPECT_EQ(fcb->chain_head, 1u);
  EXPECT_EQ(fcb->deleted_count, 1u);
  // The deleted record keeps its data and links the chain.
  ASSERT_EQ(ReadRecord(fcb, 1), 0);
  EXPECT_TRUE(fcb->record_prefix.deleted());
  // A link of 0 ends the chain, since record 1 is its only member.
  EXPECT_EQ(fcb->record_prefix.link, 0u);
}

TEST_F(DataFileTest, DeletingTheEndsOfTheLiveRangeMovesIt) {
  const FileDeclaration decl = NotesDeclaration(0x00A8);
  FileControlBlock* fcb = Open(decl, Create(decl));
  for (int i = 1; i <= 4; ++i) Add(fcb, std::to_string(i));
  Delete(fcb, 3);
  Delete(fcb, 4);
  // Deleting 3 and then 4 moves highest_live down past both to 2; deleting 1 then moves
  // lowest_live up to 2.
  EXPECT_EQ(fcb->highest_live, 2u);
  Delete(fcb, 1);
  EXPECT_EQ(fcb->lowest_live, 2u);
  Delete(fcb, 2);
  // With every record deleted both bounds are 0, while deleted_count still counts all four.
  EXPECT_EQ(fcb->highest_live, 0u);
  EXPECT_EQ(fcb->lowest_live, 0u);
  EXPECT_EQ(fcb->deleted_count, 4u);
}

TEST_F(DataFileTest, HeldBitIsWrittenAsOneByte) {
  const FileDeclaration decl = NotesDeclaration(0x00A8);
  const std::string path = Create(decl);
  FileControlBlock* a = Open(decl, path);
  FileControlBlock* b = Open(decl, path);
  Add(a, "1");
  // The held bit is written under the header lock, as a read with HOLD does.
  ASSERT_EQ(TakeHeaderLock(a), 0);
  ASSERT_EQ(ReadRecord(a, 1), 0);
  ASSERT_EQ(SetHeldBit(a, 1), 0);
  ReleaseHeaderLock(a);
  // Station b sees the held bit that a set. After a clears it, the status byte is kStatusAdded
  // again, so only that bit changed.
  ASSERT_EQ(ReadRecord(b, 1), 0);
  EXPECT_TRUE(b->record_prefix.held());
  ASSERT_EQ(TakeHeaderLock(a), 0);
  ASSERT_EQ(ClearHeldBit(a, 1), 0);
  ReleaseHeaderLock(a);
  uint8_t status = 0;
  ASSERT_EQ(ReadStatus(b, 1, &status), 0);
  EXPECT_EQ(status, kStatusAdded);
}

TEST_F(DataFileTest, HeaderLockShutsOutTheOtherStation) {
  const FileDeclaration decl = NotesDeclaration(0x00A8);
  const std::string path = Create(decl);
  FileControlBlock* a = Open(decl, path);
  FileControlBlock* b = Open(decl, path);
  ASSERT_EQ(RefreshHeader(a, true), 0);
  EXPECT_TRUE(a->header_locked);
  // While a holds the header lock, b's attempt to lock byte 0 of the same data file fails with 33;
  // once a releases, b takes the lock itself.
  EXPECT_EQ(platform::DosLockByte(b->data, 0).code, 33);
  ReleaseHeaderLock(a);
  EXPECT_FALSE(a->header_locked);
  ASSERT_EQ(RefreshHeader(b, true), 0);
  EXPECT_TRUE(b->header_locked);
  ReleaseHeaderLock(b);
}

TEST_F(DataFileTest, ChangeStampNeverRepeats) {
  // From an empty stamp the clock time is taken. With the clock unchanged, each renewal adds one
  // to the time and keeps the date.
  ChangeStamp first = RenewChangeStamp({});
  ChangeStamp second = RenewChangeStamp(first);
  ChangeStamp third = RenewChangeStamp(second);
  EXPECT_EQ(second.time, first.time + 1);
  EXPECT_EQ(third.time, first.time + 2);
  EXPECT_EQ(second.date, first.date);
  // A clock that went back still gives a later stamp.
  clock_.SetNow({2026, 12, 13, 9, 0, 0, 0});
  ChangeStamp fourth = RenewChangeStamp(third);
  EXPECT_EQ(fourth.time, third.time + 1);
  // A later time is taken as it is.
  clock_.SetNow({2026, 12, 14, 8, 0, 0, 0});
  ChangeStamp fifth = RenewChangeStamp(fourth);
  EXPECT_EQ(fifth.date, fourth.date + 1);
  EXPECT_EQ(fifth.time, 8 * 360000 + 1);
  // Same compared value 256 days apart: the time moves on by one.
  ChangeStamp old{fifth.time, fifth.date - 256};
  EXPECT_EQ(RenewChangeStamp(old).time, fifth.time + 1);
}

TEST_F(DataFileTest, ChangeStampCarriesIntoTheNextDayAndStaysValid) {
  constexpr int32_t kLast = core::kLastStandardTime;
  const int32_t d = core::StandardDate(12, 13, 2026);
  const platform::LocalDateTime last_hundredth{2026, 12, 13, 23, 59, 59, 99};
  const platform::LocalDateTime next_midnight{2026, 12, 14, 0, 0, 0, 0};
  struct Case {
    const char* what;
    ChangeStamp old;
    platform::LocalDateTime now;
    ChangeStamp want;
  } cases[] = {
      {"last hundredth taken", {kLast - 1, d}, last_hundredth, {kLast, d}},
      {"same hundredth carries", {kLast, d}, last_hundredth, {1, d + 1}},
      {"carried stamp moves on", {1, d + 1}, last_hundredth, {2, d + 1}},
      {"next day's clock", {kLast, d}, next_midnight, {1, d + 1}},
      {"old invalid time is the next day",
       {kLast + 1, d},
       last_hundredth,
       {2, d + 1}},
      {"damaged stamp is replaced",
       {INT32_MAX, INT32_MAX},
       last_hundredth,
       {kLast, d}},
      {"negative stamp is replaced", {-5, -1}, next_midnight, {1, d + 1}},
  };
  // A stamp at kLast - 1 moves to kLast at the last hundredth, but one already at kLast carries to
  // time 1 of the next day. An old time past kLast counts as that carry already made, giving 2.
  // Damaged or negative stamps are dropped and the clock is taken. Every result must stay within
  // the standard time range and compare unequal to the old stamp.
  for (const Case& c : cases) {
    clock_.SetNow(c.now);
    const ChangeStamp got = RenewChangeStamp(c.old);
    EXPECT_EQ(got, c.want) << c.what << ": got " << got.date << "/" << got.time;
    EXPECT_GE(got.time, core::kFirstStandardTime) << c.what;
    EXPECT_LE(got.time, kLast) << c.what;
    EXPECT_NE(CompareValue(got), CompareValue(c.old)) << c.what;
  }
}

TEST_F(DataFileTest, BusyFileIsTakenOverAtOpen) {
  const FileDeclaration decl = NotesDeclaration(0x00A8);
  const std::string path = Create(decl);
  FileControlBlock* fcb = Open(decl, path);
  uint8_t bytes[kFileHeaderSize];
  ASSERT_EQ(ReadHeader(fcb, bytes, true, false), 0);
  // Setting the attributes to 0x00A9 and writing 7 at offset 71 of the header leaves the file on
  // disk looking busy.
  core::PutU16(bytes + 2, 0x00A9);
  core::PutU32(bytes + 71, 7);
  ASSERT_TRUE(platform::DosWrite(fcb->data, 0, bytes, sizeof bytes).ok());
  // With operation kOpOpen, ReadHeader takes the busy file over: the header on disk is written
  // back with attributes 0x00A8 and a busy mark of 0.
  fcb->operation = kOpOpen;
  ASSERT_EQ(ReadHeader(fcb, bytes, true, false), 0);
  FileHeader h;
  std::vector<uint8_t> disk = FileBytes(path);
  ASSERT_EQ(DecodeFileHeader(disk.data(), disk.size(), &h), 0);
  EXPECT_EQ(h.attributes, 0x00A8);
  EXPECT_EQ(h.busy_mark, 0u);
}

TEST_F(DataFileTest, BusyFileIsWaitedForUntilTheAbandonInterval) {
  const FileDeclaration decl = NotesDeclaration(0x00A8);
  const std::string path = Create(decl);
  FileControlBlock* fcb = Open(decl, path);
  uint8_t bytes[kFileHeaderSize];
  ASSERT_EQ(ReadHeader(fcb, bytes, true, false), 0);
  core::PutU16(bytes + 2, 0x00A9);
  ASSERT_TRUE(platform::DosWrite(fcb->data, 0, bytes, sizeof bytes).ok());

  SetAbandonInterval(50);  // five seconds
  int clicks = 0;
  // Each wait step advances the fake clock by one tick. 90 ticks give 9000 / 182 = 49 tenths,
  // still under the interval, while 91 give 50, so the wait ends after 91 steps.
  SetWaitHooks({nullptr, [&] {
                  ++clicks;
                  clock_.AdvanceTicks(1);
                }});
  fcb->operation = kOpGet;
  // After the wait the header reads with attributes 0x00A8, and RefreshHeader(fcb, false) leaves
  // it unlocked.
  ASSERT_EQ(RefreshHeader(fcb, false), 0);
  // 50 tenths are 91 ticks (ticks x 100 div 182).
  EXPECT_EQ(clicks, 91);
  EXPECT_FALSE(fcb->header_locked);
  EXPECT_EQ(fcb->attributes, 0x00A8);
}

TEST_F(DataFileTest, BusyBitIsIgnoredWhileClosing) {
  const FileDeclaration decl = NotesDeclaration(0x00A8);
  FileControlBlock* fcb = Open(decl, Create(decl));
  uint8_t bytes[kFileHeaderSize];
  ASSERT_EQ(ReadHeader(fcb, bytes, true, false), 0);
  core::PutU16(bytes + 2, 0x00A9);
  ASSERT_TRUE(platform::DosWrite(fcb->data, 0, bytes, sizeof bytes).ok());
  fcb->operation = kOpGet;
  // kStateNoBusyWait lets ReadHeader return 0 despite the busy bit, without any wait hook or
  // abandon interval being set.
  fcb->state |= kStateNoBusyWait;
  EXPECT_EQ(ReadHeader(fcb, bytes, true, false), 0);
}

}  // namespace
}  // namespace taldo::files
