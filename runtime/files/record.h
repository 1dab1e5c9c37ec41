// Records of a data file.  Record n (counted from 1) occupies the record
// length bytes at first-record offset + (n - 1) x record length:
//
//   OFFSET SIZE              MEANING
//   0      1                 status byte (kStatus... bits)
//   1      4                 record link: for a live record the first memo
//                            block (0 = no memo text); for a deleted record
//                            the next record of the deleted-record chain
//                            (0 = end)
//   5      record length - 5 record data, byte for byte the record buffer
//
// The data of a deleted record is left as it was.
#ifndef TALDO_RUNTIME_FILES_RECORD_H_
#define TALDO_RUNTIME_FILES_RECORD_H_

#include <cstddef>
#include <cstdint>

namespace taldo::files {

inline constexpr size_t kRecordPrefixSize = 5;
inline constexpr size_t kRecordStatusOffset = 0;
inline constexpr size_t kRecordLinkOffset = 1;
static_assert(kRecordPrefixSize == kRecordLinkOffset + 4);

// Status byte bits (fixed).
inline constexpr uint8_t kStatusAdded = 0x01;      // written by ADD
inline constexpr uint8_t kStatusRewritten = 0x04;  // rewritten by PUT
inline constexpr uint8_t kStatusDeleted = 0x10;
inline constexpr uint8_t kStatusHeld = 0x40;  // held by a station

struct RecordPrefix {
  uint8_t status = 0;
  uint32_t link = 0;

  bool deleted() const { return status & kStatusDeleted; }
  bool held() const { return status & kStatusHeld; }
};

void EncodeRecordPrefix(const RecordPrefix& prefix, uint8_t* out);
RecordPrefix DecodeRecordPrefix(const uint8_t* bytes);

// File offset of record `number` (>= 1).
inline uint64_t RecordOffset(uint32_t first_record_offset,
                             uint16_t record_length, uint32_t number) {
  return first_record_offset +
         static_cast<uint64_t>(number - 1) * record_length;
}

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_RECORD_H_
