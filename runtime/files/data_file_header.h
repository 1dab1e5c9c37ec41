// The 85-byte header at the start of a data file, its encoding, and OPEN's
// comparison of a header with the program's declaration.
//
// File header (offset 0, all integers little-endian):
//   OFFSET SIZE MEANING
//   0      2    signature "K3"
//   2      2    attribute word (kAttr... in file_declaration.h)
//   4      1    number of keys and indexes
//   5      4    number of records (highest record number ever used)
//   9      4    number of deleted records
//   13     2    number of field descriptors
//   15     2    number of picture entries
//   17     2    number of array entries
//   19     2    record length on disk, the 5-byte record prefix included
//   21     4    file offset of record 1: 85 + declaration image size +
//               number of picture entries
//   25     4    highest record number that is not deleted (0 if none)
//   29     4    lowest record number that is not deleted (0 if none)
//   33     4    head of the deleted-record chain (0 if empty)
//   37     12   record name, blank padded
//   49     12   memo name, blank padded
//   61     3    field prefix
//   64     3    second prefix
//   67     2    memo length in characters (0 without memo)
//   69     2    second memo word
//   71     4    busy mark: non-zero while another program holds the file for
//               a transaction; always written as 0 here
//   75     4    change stamp, time part (standard time)
//   79     4    change stamp, date part (standard date)
//   83     2    checksum word, 0 (only enciphered files use it)
#ifndef TALDO_RUNTIME_FILES_DATA_FILE_HEADER_H_
#define TALDO_RUNTIME_FILES_DATA_FILE_HEADER_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/files/change_stamp.h"
#include "runtime/files/file_declaration.h"

namespace taldo::files {

inline constexpr size_t kFileHeaderSize = 85;
inline constexpr uint8_t kDataSignature[2] = {'K', '3'};

// Offsets of the header fields (see the table above).
namespace data_header {
inline constexpr size_t kSignature = 0;
inline constexpr size_t kAttributes = 2;
inline constexpr size_t kKeyCount = 4;
inline constexpr size_t kRecordCount = 5;
inline constexpr size_t kDeletedCount = 9;
inline constexpr size_t kFieldCount = 13;
inline constexpr size_t kPictureCount = 15;
inline constexpr size_t kArrayCount = 17;
inline constexpr size_t kRecordLength = 19;
inline constexpr size_t kFirstRecord = 21;
inline constexpr size_t kHighestLive = 25;
inline constexpr size_t kLowestLive = 29;
inline constexpr size_t kChainHead = 33;
inline constexpr size_t kRecordName = 37;
inline constexpr size_t kMemoName = 49;
inline constexpr size_t kPrefix = 61;
inline constexpr size_t kSecondPrefix = 64;
inline constexpr size_t kMemoLength = 67;
inline constexpr size_t kSecondMemoWord = 69;
inline constexpr size_t kBusyMark = 71;
inline constexpr size_t kStampTime = 75;
inline constexpr size_t kStampDate = 79;
inline constexpr size_t kChecksum = 83;
}  // namespace data_header
static_assert(data_header::kChecksum + 2 == kFileHeaderSize);
inline constexpr size_t kHeaderNameSize = 12;   // record and memo name
inline constexpr size_t kHeaderPrefixSize = 3;  // field prefixes
static_assert(data_header::kMemoName ==
              data_header::kRecordName + kHeaderNameSize);
static_assert(data_header::kSecondPrefix ==
              data_header::kPrefix + kHeaderPrefixSize);

// Error codes about headers (fixed run-time error numbers).
inline constexpr int kDataFileMismatch = 27;
inline constexpr int kInvalidDataFile = 36;
inline constexpr int kInvalidRecordDeclaration = 47;

// The header as read from or written to disk.  Names keep their exact bytes.
struct FileHeader {
  uint16_t attributes = 0;
  uint8_t key_count = 0;
  uint32_t record_count = 0;
  uint32_t deleted_count = 0;
  uint16_t field_count = 0;
  uint16_t picture_count = 0;
  uint16_t array_count = 0;
  uint16_t record_length = 0;
  uint32_t first_record_offset = 0;
  uint32_t highest_live = 0;
  uint32_t lowest_live = 0;
  uint32_t chain_head = 0;
  std::string record_name = std::string(12, ' ');
  std::string memo_name = std::string(12, ' ');
  std::string prefix = std::string(3, ' ');
  std::string second_prefix = std::string(3, ' ');
  uint16_t memo_length = 0;
  uint16_t second_memo_word = 0;
  uint32_t busy_mark = 0;
  ChangeStamp stamp;
  uint16_t checksum = 0;
};

void EncodeFileHeader(const FileHeader& header, uint8_t* out);  // 85 bytes
// 0, or 36 when `size` is below 85 or the signature is not "K3".
int DecodeFileHeader(const uint8_t* bytes, size_t size, FileHeader* header);

// OPEN's comparison of a file's header with the program's declaration:
// 27 when the file is marked incompatible (0x0010); 47 when the record
// length, the number of keys, the memo length or the attribute bits 0x0008,
// 0x0002, 0x0004, 0x0020 differ; 36 when its counts contradict each other
// (record 1 inside the header or the field descriptors, a live record or
// chain head beyond the number of records).  0 when the file fits.
int CheckHeader(const FileHeader& header, const FileDeclaration& declaration);
// The header's counts against the data file's size: the records it counts
// (first record offset + number of records x record length) must lie in the
// file, and the deleted records among them.  36 when they do not.
int CheckHeaderAgainstSize(const FileHeader& header, uint64_t file_size);

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_DATA_FILE_HEADER_H_
