/*
 * Packs and unpacks the record prefix: the status byte at offset 0 and the 32-bit link at offset
 * 1, through the core byte-order helpers.
 */
#include "runtime/files/record.h"

#include "runtime/core/byte_order.h"

namespace taldo::files {

void EncodeRecordPrefix(const RecordPrefix& prefix, uint8_t* out) {
  out[kRecordStatusOffset] = prefix.status;
  core::PutU32(out + kRecordLinkOffset, prefix.link);
}

RecordPrefix DecodeRecordPrefix(const uint8_t* bytes) {
  RecordPrefix prefix;
  prefix.status = bytes[kRecordStatusOffset];
  prefix.link = core::GetU32(bytes + kRecordLinkOffset);
  return prefix;
}

}  // namespace taldo::files
