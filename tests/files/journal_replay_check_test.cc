// What a replay may write: every extent of an entry is held to what a real
// update can write (journal.h, R1 to R5), with the files as the entries
// accepted before it left them.
#include "runtime/files/journal_replay_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace taldo::files {
namespace {

// The data file: a header, a declaration block to offset 100, 3 records of
// 10 bytes (size 130).  The memo file has 512 bytes, key file 1 (tag 2)
// 1024; key file 2 (tag 3) is missing; the set has no tag 4.
constexpr uint32_t kFirstRecord = 100;
constexpr uint16_t kRecordLength = 10;

FileHeader SetHeader(uint32_t records) {
  FileHeader h;
  h.attributes = kAttrMemo;
  h.key_count = 3;
  h.field_count = 1;
  h.record_length = kRecordLength;
  h.first_record_offset = kFirstRecord;
  h.record_count = records;
  h.highest_live = records;
  h.lowest_live = records > 0 ? 1 : 0;
  h.memo_length = 100;
  return h;
}

std::vector<uint8_t> HeaderBytes(const FileHeader& h) {
  std::vector<uint8_t> bytes(kFileHeaderSize);
  EncodeFileHeader(h, bytes.data());
  return bytes;
}

JournalReplayCheck MakeCheck() {
  std::vector<ReplayFile> files(5);
  files[kJournalDataTag] = {true, true, 130};
  files[kJournalMemoTag] = {true, true, 512};
  files[JournalKeyTag(1)] = {true, true, 1024};
  files[JournalKeyTag(2)] = {true, false, 0};
  return JournalReplayCheck(files, HeaderBytes(SetHeader(3)));
}

JournalExtent Extent(uint16_t tag, uint32_t offset, size_t length) {
  return {tag, offset, std::vector<uint8_t>(length, 'x')};
}

JournalExtent HeaderExtent(const FileHeader& h) {
  return {kJournalDataTag, 0, HeaderBytes(h)};
}

JournalEntry Entry(std::vector<JournalExtent> extents) {
  return {7, 7, std::move(extents)};
}

struct Case {
  const char* name;
  std::vector<JournalExtent> extents;
  const char* refusal;  // nullptr: accepted
};

TEST(JournalReplayCheckTest, ExtentsAreHeldToWhatAnUpdateCanWrite) {
  FileHeader four = SetHeader(4);
  FileHeader other_length = SetHeader(3);
  other_length.record_length = 12;
  FileHeader too_many = SetHeader(5);
  too_many.highest_live = 5;
  FileHeader busy = SetHeader(3);
  busy.busy_mark = 9;
  FileHeader creatable = SetHeader(3);
  creatable.attributes |= kAttrCreatable;
  JournalExtent junk_header = Extent(kJournalDataTag, 0, kFileHeaderSize);

  const Case cases[] = {
      {"a record rewritten", {Extent(kJournalDataTag, 110, 10)}, nullptr},
      {"a record added with its header",
       {HeaderExtent(four), Extent(kJournalDataTag, 130, 10)},
       nullptr},
      {"the creatable bit changed", {HeaderExtent(creatable)}, nullptr},
      {"a memo block added", {Extent(kJournalMemoTag, 512, 64)}, nullptr},
      {"two nodes added in either order",
       {Extent(JournalKeyTag(1), 1024 + 512, 512),
        Extent(JournalKeyTag(1), 1024, 512)},
       nullptr},
      {"a missing key file is not written",
       {Extent(JournalKeyTag(2), 99999, 10)},
       nullptr},
      {"an offset near 2^32",
       {Extent(kJournalDataTag, 0xFFFFFF00u, 16)},
       "past its end"},
      {"an extent wrapping past 2^32",
       {Extent(kJournalMemoTag, 0xFFFFFFF8u, 16)},
       "past the largest offset"},
      {"a growth larger than the entry",
       {Extent(kJournalMemoTag, 600, 10)},
       "further than the update grows it"},
      {"the header overwritten", {junk_header}, "is no header"},
      {"a header of another declaration",
       {HeaderExtent(other_length)},
       "declaration gives"},
      {"a header counting records the file lacks",
       {HeaderExtent(too_many), Extent(kJournalDataTag, 130, 10)},
       "counts records"},
      {"a header with a busy mark", {HeaderExtent(busy)}, "busy mark"},
      {"part of the header", {Extent(kJournalDataTag, 5, 4)}, "part of"},
      {"the declaration block",
       {Extent(kJournalDataTag, 90, 4)},
       "declaration block"},
      {"a header running into the declaration block",
       {Extent(kJournalDataTag, 0, 90)},
       "declaration block"},
      {"a file tag the set lacks",
       {Extent(JournalKeyTag(3), 0, 4)},
       "file tag 4, which the set does not have"},
      {"a file tag out of range",
       {Extent(kJournalDataTag, 110, 10), Extent(900, 0, 4)},
       "file tag 900"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JournalReplayCheck check = MakeCheck();
    std::string why;
    const bool accepted = check.Accept(Entry(c.extents), &why);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(accepted) << why;
    } else {
      EXPECT_FALSE(accepted);
      EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
    }
  }
}

// Each entry is measured against the files as the entries accepted before it
// left them; a refused one leaves them as they were.
TEST(JournalReplayCheckTest, EntriesAreCheckedAgainstTheFilesTheyFollow) {
  JournalReplayCheck check = MakeCheck();
  std::string why;
  EXPECT_TRUE(check.Accept(
      Entry({HeaderExtent(SetHeader(4)), Extent(kJournalDataTag, 130, 10)}),
      &why))
      << why;
  EXPECT_FALSE(check.Accept(Entry({Extent(kJournalDataTag, 150, 10)}), &why));
  EXPECT_TRUE(check.Accept(
      Entry({HeaderExtent(SetHeader(5)), Extent(kJournalDataTag, 140, 10)}),
      &why))
      << why;

  // A data file without a header that checks takes no extent.
  std::vector<ReplayFile> files(1);
  files[kJournalDataTag] = {true, true, 130};
  JournalReplayCheck headless(files, std::vector<uint8_t>(85, 'o'));
  EXPECT_FALSE(
      headless.Accept(Entry({Extent(kJournalDataTag, 110, 10)}), &why));
  EXPECT_NE(why.find("whose header does not check"), std::string::npos) << why;
}

}  // namespace
}  // namespace taldo::files
