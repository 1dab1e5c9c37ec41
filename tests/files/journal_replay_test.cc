// What a replay writes over the held marks of a data file, at the level of
// the journal: an extent that starts inside one record and runs over the
// next ones and past the file's end, replayed by another machine's station
// after its writer applied it, keeps the held mark of each status byte it
// covers as the file has it, and nothing else; a station alone with the set
// writes the extent as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "runtime/files/data_file_header.h"
#include "runtime/files/journal.h"
#include "runtime/files/update_batch.h"
#include "runtime/platform/file_system.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/temp_folder.h"

namespace taldo::files {
namespace {

using platform::DosFile;
using test_support::FaultFileSystem;

// Records of 10 bytes from offset 90, the status byte first, held = 0x40.
constexpr JournalRecordLayout kLayout{90, 10, 0, 0x40};
constexpr uint8_t kHeld = 0x40;

// The start of a data file with that layout: its header, then 'o' bytes.
std::vector<uint8_t> DataFileStart(size_t size) {
  FileHeader header;
  header.record_length = kLayout.record_length;
  header.first_record_offset = kLayout.first_record;
  std::vector<uint8_t> bytes(size, 'o');
  EncodeFileHeader(header, bytes.data());
  return bytes;
}

class JournalReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    ASSERT_TRUE(in_folder_.ok());
  }

  std::vector<uint8_t> ReadAll(const DosFile& file, uint64_t size) {
    std::vector<uint8_t> bytes(size);
    size_t got = 0;
    EXPECT_TRUE(faults_.Read(file, 0, bytes.data(), size, &got).ok());
    bytes.resize(got);
    return bytes;
  }

  void Poke(const DosFile& file, uint64_t offset, uint8_t byte) {
    ASSERT_TRUE(faults_.Write(file, offset, &byte, 1).ok());
  }

  FaultFileSystem faults_;
  platform::ScopedFileSystem use_{&faults_};
  test_support::TempFolder folder_{"journal_replay_test"};
  test_support::CurrentFolder in_folder_{folder_.path()};
};

TEST_F(JournalReplayTest, AnAppliedExtentKeepsTheHeldMarksOnDisk) {
  for (bool alone : {false, true}) {
    SCOPED_TRACE(alone ? "alone" : "shared");
    faults_.Remove("SET.DAT");
    faults_.Remove("SET.JNL");
    DosFile data;
    ASSERT_TRUE(faults_.Create("SET.DAT", &data).ok());
    const std::vector<uint8_t> start = DataFileStart(130);
    ASSERT_TRUE(faults_.Write(data, 0, start.data(), start.size()).ok());

    // The update writes offsets 95 to 139: the end of record 1, records 2
    // to 4 and record 5 (status byte at 130), which grows the file.
    std::vector<uint8_t> image(45, 'n');
    image[100 - 95] = 0x41;  // written held
    image[110 - 95] = 0x01;
    image[120 - 95] = 0x41;
    image[130 - 95] = 0x05;
    faults_.SetCacheId("writer");
    std::unique_ptr<Journal> writer;
    ASSERT_EQ(
        Journal::Open("SET.JNL", {"SET.DAT"}, platform::kModeShared, &writer),
        0);
    writer->Attach(kJournalDataTag, data);
    writer->SetRecordLayout(kLayout);
    {
      UpdateBatch batch(&faults_);
      batch.Track(data, kJournalDataTag);
      ASSERT_TRUE(batch.Write(data, 95, image.data(), image.size()).ok());
      ASSERT_EQ(writer->Commit(&batch), 0);
    }
    // Since: record 2's hold ended, record 3 was held, record 4's hold
    // ended; the file lost its last bytes (record 5's status byte).
    Poke(data, 100, 0x01);
    Poke(data, 110, 0x01 | kHeld);
    Poke(data, 120, 0x01);
    ASSERT_TRUE(faults_.Truncate(data, 125).ok());

    faults_.SetCacheId("replayer");
    std::unique_ptr<Journal> replayer;
    ASSERT_EQ(
        Journal::Open("SET.JNL", {"SET.DAT"}, platform::kModeShared, &replayer),
        0);
    replayer->Attach(kJournalDataTag, data);
    replayer->SetRecordLayout(kLayout);
    int replayed = 0;
    ASSERT_EQ(replayer->Recover(alone, &replayed), 0);
    EXPECT_EQ(replayed, 1);

    std::vector<uint8_t> want = DataFileStart(95 + image.size());
    std::copy(image.begin(), image.end(), want.begin() + 95);
    if (!alone) {
      want[100] = 0x01;
      want[110] = 0x01 | kHeld;
      want[120] = 0x01;
      // Record 5's status byte was past the end: written as it is (0x05).
    }
    EXPECT_EQ(ReadAll(data, 200), want);
    replayer.reset();
    writer.reset();
    faults_.Close(&data);
  }
}

// A journal that another machine's writer left with `entries` committed
// from base 5, none known to be in place (so every one is replayed).
std::vector<uint8_t> CraftedJournal(
    const std::vector<std::vector<uint8_t>>& entries) {
  std::vector<uint8_t> bytes(kJournalFirstEntry, 0);
  EncodeJournalHeader(JournalHeader{5}, bytes.data());
  for (const std::vector<uint8_t>& entry : entries) {
    bytes.insert(bytes.end(), entry.begin(), entry.end());
  }
  JournalState state;
  state.base = 5;
  state.committed = 4 + entries.size();
  state.applied = 4;
  state.end = static_cast<uint32_t>(bytes.size());
  state.cache_id = "writer";
  EncodeJournalState(state, bytes.data() + kJournalStateOffset);
  return bytes;
}

std::vector<uint8_t> EntryBytes(uint64_t sequence, JournalExtent extent) {
  return EncodeJournalEntry(JournalEntry{5, sequence, {std::move(extent)}});
}

// Entries whose CRC checks but that no update writes: recovery refuses the
// journal before it writes a byte, and what check is given (PendingExtents)
// is the same refusal.
TEST_F(JournalReplayTest, AHostileJournalIsRefusedAndNothingIsWritten) {
  const std::vector<uint8_t> sound = EntryBytes(5, {0, 130, {1, 2, 3}});
  std::vector<uint8_t> damaged = sound;
  damaged[kJournalEntryHeaderSize + 4] ^= 1;
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> entries;
    const char* refusal;  // nullptr: replayed
  };
  const Case cases[] = {
      {"a sound entry", {sound}, nullptr},
      {"an offset near 2^32",
       {EntryBytes(5, {kJournalDataTag, 0xFFFFFF00u, {1, 2}})},
       "past its end"},
      {"an extent wrapping past 2^32",
       {EntryBytes(
           5, {kJournalMemoTag, 0xFFFFFFF8u, std::vector<uint8_t>(16, 1)})},
       "largest offset"},
      {"the header overwritten",
       {sound, EntryBytes(6, {kJournalDataTag, 0,
                              std::vector<uint8_t>(kFileHeaderSize, 0)})},
       "update 2 of the journal writes a data file header"},
      {"the declaration block overwritten",
       {EntryBytes(5, {kJournalDataTag, 87, {1, 2}})},
       "declaration block"},
      {"a file tag out of range", {EntryBytes(5, {7, 0, {1}})}, "file tag 7"},
      {"a growth larger than the entry",
       {EntryBytes(5, {kJournalMemoTag, 1000, {1}})},
       "further than the update grows it"},
      {"damage before the last entry",
       {damaged, EntryBytes(6, {kJournalDataTag, 110, {1}})},
       "update 1 of the journal is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> data_start = DataFileStart(130);
    const std::vector<uint8_t> memo_start(512, 'm');
    const std::vector<uint8_t> journal_start = CraftedJournal(c.entries);
    const std::vector<std::pair<const char*, const std::vector<uint8_t>*>>
        files = {{"SET.DAT", &data_start},
                 {"SET.MEM", &memo_start},
                 {"SET.JNL", &journal_start}};
    for (const auto& [name, bytes] : files) {
      faults_.Remove(name);
      DosFile file;
      ASSERT_TRUE(faults_.Create(name, &file).ok());
      ASSERT_TRUE(faults_.Write(file, 0, bytes->data(), bytes->size()).ok());
      faults_.Close(&file);
    }
    faults_.SetCacheId("replayer");
    const std::vector<std::string> set = {"SET.DAT", "SET.MEM"};

    std::unique_ptr<Journal> looker;
    ASSERT_EQ(Journal::OpenToRead("SET.JNL", set, &looker), 0);
    std::vector<JournalExtent> extents;
    int entries = 0;
    const int looked = looker->PendingExtents(false, &extents, &entries);
    const std::string looked_refusal = looker->refusal();
    looker.reset();

    std::unique_ptr<Journal> replayer;
    ASSERT_EQ(Journal::Open("SET.JNL", set, platform::kModeShared, &replayer),
              0);
    replayer->SetRecordLayout(kLayout);
    int replayed = 0;
    const int recovered = replayer->Recover(false, &replayed);
    const std::string refusal = replayer->refusal();
    replayer.reset();

    if (c.refusal == nullptr) {
      EXPECT_EQ(looked, 0);
      EXPECT_EQ(entries, 1);
      EXPECT_EQ(recovered, 0);
      EXPECT_EQ(replayed, 1);
      continue;
    }
    EXPECT_EQ(looked, kInvalidDataFile);
    EXPECT_EQ(recovered, kInvalidDataFile);
    EXPECT_EQ(replayed, 0);
    EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
    EXPECT_EQ(looked_refusal, refusal);
    for (const auto& [name, bytes] : files) {
      DosFile file;
      ASSERT_TRUE(faults_.Open(name, platform::kModeShared, &file).ok());
      EXPECT_EQ(ReadAll(file, 1 << 20), *bytes) << name;
      faults_.Close(&file);
    }
  }
}

}  // namespace
}  // namespace taldo::files
