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

#include "runtime/files/journal.h"
#include "runtime/files/update_batch.h"
#include "runtime/platform/file_system.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/temp_folder.h"

namespace taldo::files {
namespace {

using platform::DosFile;
using test_support::FaultFileSystem;

// Records of 10 bytes from offset 100, the status byte first, held = 0x40.
constexpr JournalRecordLayout kLayout{100, 10, 0, 0x40};
constexpr uint8_t kHeld = 0x40;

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
    const std::vector<uint8_t> start(130, 'o');
    ASSERT_TRUE(faults_.Write(data, 0, start.data(), start.size()).ok());

    // The update writes offsets 95 to 139: the end of the header, records
    // 1 to 3 and record 4 (status byte at 130), which grows the file.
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
    // Since: record 1's hold ended, record 2 was held, record 3's hold
    // ended; the file lost its last bytes (record 4's status byte).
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

    std::vector<uint8_t> want(95 + image.size(), 'o');
    std::copy(image.begin(), image.end(), want.begin() + 95);
    if (!alone) {
      want[100] = 0x01;
      want[110] = 0x01 | kHeld;
      want[120] = 0x01;
      // Record 4's status byte was past the end: written as it is (0x05).
    }
    EXPECT_EQ(ReadAll(data, 200), want);
    replayer.reset();
    writer.reset();
    faults_.Close(&data);
  }
}

}  // namespace
}  // namespace taldo::files
