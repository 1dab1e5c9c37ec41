// The journal's entries and the in-memory update batch: an entry that is
// torn, altered or out of sequence is not taken; a batch reads back what it
// holds over the file beneath it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/files/journal_format.h"
#include "runtime/files/update_batch.h"
#include "runtime/platform/posix_file_system.h"
#include "tests/support/temp_folder.h"

namespace taldo::files {
namespace {

JournalEntry Sample() {
  JournalEntry entry;
  entry.base = 41;
  entry.sequence = 43;
  entry.extents.push_back({kJournalDataTag, 0, {1, 2, 3}});
  entry.extents.push_back({JournalKeyTag(5), 512, std::vector<uint8_t>(512, 7)});
  entry.extents.push_back({kJournalMemoTag, 70, {}});
  return entry;
}

TEST(JournalFormatTest, AnEntryIsTakenOnlyWholeAndInSequence) {
  const std::vector<uint8_t> bytes = EncodeJournalEntry(Sample());
  // CheckJournalEntry gives the entry's full length when it takes the entry against the expected
  // base and sequence, and 0 when it refuses it, as the loop below requires for each altered copy.
  ASSERT_EQ(CheckJournalEntry(bytes.data(), bytes.size(), 41, 43),
            bytes.size());
  const JournalEntry back = DecodeJournalEntry(bytes.data(), bytes.size());
  ASSERT_EQ(back.extents.size(), 3u);
  EXPECT_EQ(back.extents[1].tag, JournalKeyTag(5));
  EXPECT_EQ(back.extents[1].offset, 512u);
  EXPECT_EQ(back.extents[1].bytes, std::vector<uint8_t>(512, 7));

  // Base 44 against the entry's 41 stands for an entry left from before a checkpoint; sequence 44
  // against its 43 is out of sequence.
  const struct {
    const char* what;
    size_t cut;        // bytes available (0: all)
    size_t flip;       // byte to alter (SIZE_MAX: none)
    uint64_t base, sequence;
  } refused[] = {
      {"torn tail", 0, SIZE_MAX, 41, 43},
      {"a byte of an image altered", 0, 100, 41, 43},
      {"the length altered", 0, 5, 41, 43},
      {"the CRC altered", 0, SIZE_MAX - 1, 41, 43},
      {"left from before a checkpoint", 0, SIZE_MAX, 44, 43},
      {"out of sequence", 0, SIZE_MAX, 41, 44},
  };
  for (const auto& r : refused) {
    std::vector<uint8_t> copy = bytes;
    size_t available = copy.size();
    // The torn tail offers the check 10 bytes fewer than the entry holds.
    if (std::string(r.what) == "torn tail") available -= 10;
    // SIZE_MAX - 1 marks a flip of the final byte, the one named as the CRC; the test below skips
    // it and SIZE_MAX, as both exceed any copy's size.
    if (r.flip == SIZE_MAX - 1) copy.back() ^= 1;
    if (r.flip < copy.size()) copy[r.flip] ^= 0x40;
    EXPECT_EQ(CheckJournalEntry(copy.data(), available, r.base, r.sequence),
              0u)
        << r.what;
  }
}

TEST(JournalFormatTest, HeaderAndStateCarryTheirChecks) {
  uint8_t head[kJournalHeaderSize];
  EncodeJournalHeader(JournalHeader{77}, head);
  JournalHeader header;
  ASSERT_TRUE(DecodeJournalHeader(head, &header));
  EXPECT_EQ(header.base, 77u);
  // One bit flipped at byte 20 must make the decode fail, so the header's check covers that byte.
  head[20] ^= 1;
  EXPECT_FALSE(DecodeJournalHeader(head, &header));

  JournalState state;
  state.base = 9;
  state.committed = 12;
  state.applied = 11;
  state.end = 9000;
  state.cache_id = "0123456789abcdef0123456789abcdef";  // cut to its field
  uint8_t bytes[kJournalStateSize];
  EncodeJournalState(state, bytes);
  JournalState back;
  ASSERT_TRUE(DecodeJournalState(bytes, &back));
  EXPECT_EQ(back.committed, 12u);
  EXPECT_EQ(back.applied, 11u);
  EXPECT_EQ(back.end, 9000u);
  // The decoded id is compared with StoredCacheId of the given one, not the given string itself.
  EXPECT_EQ(back.cache_id, StoredCacheId(state.cache_id));
  // As with the header, a single bit flipped at byte 33 must fail the state's check.
  bytes[33] ^= 1;
  EXPECT_FALSE(DecodeJournalState(bytes, &back));
}

TEST(UpdateBatchTest, ReadsSeeHeldWritesOverTheFileAndNothingReachesIt) {
  test_support::TempFolder folder("update_batch_test");
  ASSERT_TRUE(folder.ok());
  platform::PosixFileSystem posix;
  platform::DosFile file;
  const std::string path = folder.path() + "/F.DAT";
  ASSERT_TRUE(posix.Create(path, &file).ok());
  ASSERT_TRUE(posix.Write(file, 0, "abcdefgh", 8).ok());

  UpdateBatch batch(&posix);
  // Writes through the batch are held in memory for this file under the data tag; reads and Size
  // see them over the file.
  batch.Track(file, kJournalDataTag);
  ASSERT_TRUE(batch.Write(file, 2, "XY", 2).ok());
  // Offset 3 overlaps the held "XY", so the held bytes become "XZ" and stay one extent at offset
  // 2.
  ASSERT_TRUE(batch.Write(file, 3, "Z", 1).ok());   // over the last write
  ASSERT_TRUE(batch.Write(file, 12, "QR", 2).ok());  // past the end
  char got[16] = {};
  size_t n = 0;
  ASSERT_TRUE(batch.Read(file, 0, got, sizeof got, &n).ok());
  // Traced: file bytes "abcdefgh", held "XZ" at 2, offsets 8 to 11 read as zeros, "QR" at 12 and
  // 13, 14 bytes in all.
  EXPECT_EQ(std::string(got, n), std::string("abXZefgh\0\0\0\0QR", 14));
  uint64_t size = 0;
  ASSERT_TRUE(batch.Size(file, &size).ok());
  // The size counts held writes: 12 + 2 = 14.
  EXPECT_EQ(size, 14u);

  const std::vector<JournalExtent> extents = batch.Extents();
  ASSERT_EQ(extents.size(), 2u);
  EXPECT_EQ(extents[0].offset, 2u);
  EXPECT_EQ(extents[0].bytes, (std::vector<uint8_t>{'X', 'Z'}));
  EXPECT_EQ(extents[1].offset, 12u);

  // The file itself still holds its 8 original bytes.
  ASSERT_TRUE(posix.Read(file, 0, got, sizeof got, &n).ok());
  EXPECT_EQ(std::string(got, n), "abcdefgh");
  ASSERT_TRUE(posix.Close(&file).ok());
}

}  // namespace
}  // namespace taldo::files
