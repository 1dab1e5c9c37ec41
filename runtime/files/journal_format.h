// The journal file beside a data file ("CASES.JNL" beside "CASES.DAT"): the
// after-images of every update not yet known to be on disk in place.
//
// Layout (integers little-endian):
//
//   offset 0, 64 bytes: the header, written when the journal is made and by
//   each checkpoint, and synced each time:
//     0   8  "TALDOJNL"
//     8   2  version (1)
//    10   2  header size (64)
//    12   4  0
//    16   8  base: the sequence number of the first entry after the last
//              checkpoint; entries carry it, so entries left from before a
//              checkpoint are never taken for new ones
//    24  36  0
//    60   4  CRC-32 of bytes 0..59
//
//   offset 512, 64 bytes: the state, rewritten by every update:
//     0   8  "TALDOSTA"
//     8   8  base, as in the header
//    16   8  committed: the sequence number of the last entry whose writer
//              went on to sync it (base - 1 when there is none)
//    24   8  applied: the last entry written in place completely
//    32   4  end: the offset where the next entry goes (4096: no entries)
//    36  24  the cache id of the machine whose memory holds the in-place
//              writes of the entries (FileSystem::CacheId, cut or padded
//              with zeros); zeros when there are no entries, or when every
//              applied entry is already on disk in place: its writer had no
//              cache id (a network folder) and synced its writes itself
//    60   4  CRC-32 of bytes 0..59
//
//   from offset 4096: entries, one after the other:
//     0   4  "JENT"
//     4   4  total length of the entry, this header and the CRC included
//     8   8  base (as in the header when the entry was written)
//    16   8  sequence number (base, base + 1, ...)
//    24   4  number of extents
//    28      the extents, each: file tag (2 bytes: 0 the data file, 1 the
//            memo file, 1 + n key file n), 2 bytes 0, offset (4), length (4),
//            then `length` bytes to write at `offset` of that file
//    end  4  CRC-32 of every byte of the entry before it
//
// An entry is committed once the journal was synced after it was written;
// replaying committed entries in order (every extent written at its offset)
// is what recovery does, and doing it twice gives the same files.  A scan
// stops at the first entry that does not check (wrong mark, base, sequence
// number, length or CRC): a torn tail when it is the last committed entry,
// damage that recovery refuses when it is an earlier one (journal.h, R6).
#ifndef TALDO_RUNTIME_FILES_JOURNAL_FORMAT_H_
#define TALDO_RUNTIME_FILES_JOURNAL_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace taldo::files {

inline constexpr size_t kJournalHeaderSize = 64;
inline constexpr uint64_t kJournalStateOffset = 512;
inline constexpr size_t kJournalStateSize = 64;
inline constexpr uint64_t kJournalFirstEntry = 4096;
inline constexpr size_t kJournalCacheIdSize = 24;
inline constexpr size_t kJournalEntryHeaderSize = 28;
inline constexpr size_t kJournalExtentHeaderSize = 12;

// File tags.
inline constexpr uint16_t kJournalDataTag = 0;
inline constexpr uint16_t kJournalMemoTag = 1;
inline constexpr uint16_t JournalKeyTag(int key_number) {
  return static_cast<uint16_t>(1 + key_number);
}

uint32_t Crc32(const uint8_t* bytes, size_t size);

struct JournalHeader {
  uint64_t base = 1;
};

struct JournalState {
  uint64_t base = 1;
  uint64_t committed = 0;
  uint64_t applied = 0;
  uint32_t end = kJournalFirstEntry;
  std::string cache_id;  // at most kJournalCacheIdSize bytes
  bool empty() const { return end == kJournalFirstEntry; }
};

void EncodeJournalHeader(const JournalHeader& header, uint8_t* out);
// False when the bytes are not a sound header.
bool DecodeJournalHeader(const uint8_t* bytes, JournalHeader* out);
void EncodeJournalState(const JournalState& state, uint8_t* out);
bool DecodeJournalState(const uint8_t* bytes, JournalState* out);
// True when the bytes are a sound state naming `base` and `committed`,
// without decoding the rest (the check of a read served from kept blocks).
bool JournalStateIsAt(const uint8_t* bytes, uint64_t base, uint64_t committed);
// The cache id as the state stores it (cut to its field).
std::string StoredCacheId(const std::string& cache_id);

struct JournalExtent {
  uint16_t tag = 0;
  uint32_t offset = 0;
  std::vector<uint8_t> bytes;
};

struct JournalEntry {
  uint64_t base = 0;
  uint64_t sequence = 0;
  std::vector<JournalExtent> extents;
};

std::vector<uint8_t> EncodeJournalEntry(const JournalEntry& entry);
// The length of the entry that starts at `bytes` (`available` bytes there),
// 0 when there is no entry with base `base` and sequence number `sequence`
// that checks.
size_t CheckJournalEntry(const uint8_t* bytes, size_t available,
                         uint64_t base, uint64_t sequence);
// Decodes an entry CheckJournalEntry accepted.
JournalEntry DecodeJournalEntry(const uint8_t* bytes, size_t size);

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_JOURNAL_FORMAT_H_
