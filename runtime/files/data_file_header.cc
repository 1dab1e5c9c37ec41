/*
 * Converts the 85-byte data file header between its byte form and FileHeader, and judges a decoded
 * header twice: first against the program's declaration, then against the file's size. Encoding
 * writes every field at its fixed little-endian offset. Decoding rejects a short buffer or a wrong
 * signature before it reads any field. A header is only checked after DecodeFileHeader has filled
 * it.
 */
#include "runtime/files/data_file_header.h"

#include <cstring>

#include "runtime/core/byte_order.h"
#include "runtime/files/record.h"

namespace taldo::files {
namespace {

// Each name fills exactly `size` bytes, cut or blank-padded: "CUSTOMER" into 12 bytes becomes
// "CUSTOMER" followed by four blanks, and a 15-character name loses its last 3.
void PutText(uint8_t* out, const std::string& text, size_t size) {
  std::string padded = text.substr(0, size);
  padded.resize(size, ' ');
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(padded[i]);
}

// Nothing is trimmed, so a name read back is always `size` characters, trailing blanks included.
std::string GetText(const uint8_t* bytes, size_t size) {
  return std::string(reinterpret_cast<const char*>(bytes), size);
}

}  // namespace

void EncodeFileHeader(const FileHeader& h, uint8_t* out) {
  std::memset(out, 0, kFileHeaderSize);
  out[data_header::kSignature] = kDataSignature[0];
  out[data_header::kSignature + 1] = kDataSignature[1];
  core::PutU16(out + data_header::kAttributes, h.attributes);
  out[data_header::kKeyCount] = h.key_count;
  core::PutU32(out + data_header::kRecordCount, h.record_count);
  core::PutU32(out + data_header::kDeletedCount, h.deleted_count);
  core::PutU16(out + data_header::kFieldCount, h.field_count);
  core::PutU16(out + data_header::kPictureCount, h.picture_count);
  core::PutU16(out + data_header::kArrayCount, h.array_count);
  core::PutU16(out + data_header::kRecordLength, h.record_length);
  core::PutU32(out + data_header::kFirstRecord, h.first_record_offset);
  core::PutU32(out + data_header::kHighestLive, h.highest_live);
  core::PutU32(out + data_header::kLowestLive, h.lowest_live);
  core::PutU32(out + data_header::kChainHead, h.chain_head);
  PutText(out + data_header::kRecordName, h.record_name, kHeaderNameSize);
  PutText(out + data_header::kMemoName, h.memo_name, kHeaderNameSize);
  PutText(out + data_header::kPrefix, h.prefix, kHeaderPrefixSize);
  PutText(out + data_header::kSecondPrefix, h.second_prefix, kHeaderPrefixSize);
  core::PutU16(out + data_header::kMemoLength, h.memo_length);
  core::PutU16(out + data_header::kSecondMemoWord, h.second_memo_word);
  // The busy mark is written as the FileHeader holds it; the header WriteHeader builds carries 0
  // here.
  core::PutU32(out + data_header::kBusyMark, h.busy_mark);
  core::PutI32(out + data_header::kStampTime, h.stamp.time);
  core::PutI32(out + data_header::kStampDate, h.stamp.date);
  core::PutU16(out + data_header::kChecksum, h.checksum);
}

int DecodeFileHeader(const uint8_t* in, size_t size, FileHeader* h) {
  // The size test comes first, so the signature bytes are only read from a buffer of at least 85
  // bytes.
  if (size < kFileHeaderSize ||
      in[data_header::kSignature] != kDataSignature[0] ||
      in[data_header::kSignature + 1] != kDataSignature[1]) {
    return kInvalidDataFile;
  }
  h->attributes = core::GetU16(in + data_header::kAttributes);
  h->key_count = in[data_header::kKeyCount];
  h->record_count = core::GetU32(in + data_header::kRecordCount);
  h->deleted_count = core::GetU32(in + data_header::kDeletedCount);
  h->field_count = core::GetU16(in + data_header::kFieldCount);
  h->picture_count = core::GetU16(in + data_header::kPictureCount);
  h->array_count = core::GetU16(in + data_header::kArrayCount);
  h->record_length = core::GetU16(in + data_header::kRecordLength);
  h->first_record_offset = core::GetU32(in + data_header::kFirstRecord);
  h->highest_live = core::GetU32(in + data_header::kHighestLive);
  h->lowest_live = core::GetU32(in + data_header::kLowestLive);
  h->chain_head = core::GetU32(in + data_header::kChainHead);
  h->record_name = GetText(in + data_header::kRecordName, kHeaderNameSize);
  h->memo_name = GetText(in + data_header::kMemoName, kHeaderNameSize);
  h->prefix = GetText(in + data_header::kPrefix, kHeaderPrefixSize);
  h->second_prefix =
      GetText(in + data_header::kSecondPrefix, kHeaderPrefixSize);
  h->memo_length = core::GetU16(in + data_header::kMemoLength);
  h->second_memo_word = core::GetU16(in + data_header::kSecondMemoWord);
  h->busy_mark = core::GetU32(in + data_header::kBusyMark);
  h->stamp.time = core::GetI32(in + data_header::kStampTime);
  h->stamp.date = core::GetI32(in + data_header::kStampDate);
  h->checksum = core::GetU16(in + data_header::kChecksum);
  return 0;
}

// The groups are tested in order: the incompatible bit (27), then the fields the declaration fixes
// (47), then the header's own consistency (36). The first group that fails decides the code.
int CheckHeader(const FileHeader& h, const FileDeclaration& d) {
  if (h.attributes & kAttrIncompatible) return kDataFileMismatch;
  const uint16_t compared = kAttrMemo | kAttrHeaderEnciphered |
                            kAttrRecordsEnciphered | kAttrReuseDeleted;
  // The disk length includes the record prefix: a declared 100-byte record must show 105 with the
  // 5-byte prefix. A declaration without memo must find memo length 0.
  if (h.record_length != d.record_length + kRecordPrefixSize ||
      h.key_count != d.keys.size() ||
      (h.attributes & compared) != (d.attributes & compared) ||
      h.memo_length != (d.has_memo() ? d.memo_length : 0)) {
    return kInvalidRecordDeclaration;
  }
  // Record 1 must start after the header and the field descriptors: 10 fields need a first record
  // offset of at least 85 + 10 × kFieldDescriptorSize.
  const uint64_t block_end =
      kFileHeaderSize + uint64_t{h.field_count} * kFieldDescriptorSize;
  // A record number of 0 means none, so the live bounds and the chain head may equal the record
  // count but not exceed it.
  if (h.first_record_offset < block_end || h.highest_live > h.record_count ||
      h.lowest_live > h.record_count || h.chain_head > h.record_count) {
    return kInvalidDataFile;
  }
  return 0;
}

int CheckHeaderAgainstSize(const FileHeader& h, uint64_t file_size) {
  // The sum is taken in 64 bits so that count × length cannot wrap. For example, 1,000 records of
  // 105 bytes from offset 300 need a file of at least 105,300 bytes.
  const uint64_t records_end =
      uint64_t{h.first_record_offset} +
      uint64_t{h.record_count} * uint64_t{h.record_length};
  if (records_end > file_size || h.deleted_count > h.record_count) {
    return kInvalidDataFile;
  }
  return 0;
}

}  // namespace taldo::files
