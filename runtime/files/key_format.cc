/*
 * Converts between KeyHeader and the 35-byte header in block 0 of a key file, builds the header of
 * a new empty key file, and checks a read header before its numbers are used. Decode and Encode
 * share the fixed field offsets, and Encode always writes the reserved field as 0.
 */
#include "runtime/files/key_format.h"

#include "runtime/core/byte_order.h"

namespace taldo::files {

using core::GetU16;
using core::GetU32;
using core::PutU16;
using core::PutU32;

KeyHeader KeyHeader::New(int key_length, uint8_t flags, int components) {
  KeyHeader header;
  header.flags = flags;
  // Example: key length 20 gives entries of 24 bytes and a fan-out of 499 / 24 = 20; the other
  // fields keep their defaults.
  header.fan_out = static_cast<uint8_t>(FanOutFor(key_length));
  header.components = static_cast<uint8_t>(components);
  header.entry_length = static_cast<uint16_t>(key_length + kEntryPointerSize);
  return header;
}

void KeyHeader::Decode(const uint8_t* bytes) {
  root = GetU32(bytes + kHdrRoot);
  entries = GetU32(bytes + kHdrEntries);
  nodes = GetU32(bytes + kHdrNodes);
  last_leaf = GetU32(bytes + kHdrLastLeaf);
  last_record = GetU32(bytes + kHdrLastRecord);
  first_record = GetU32(bytes + kHdrFirstRecord);
  flags = bytes[kHdrFlags];
  fan_out = bytes[kHdrFanOut];
  components = bytes[kHdrComponents];
  entry_length = GetU16(bytes + kHdrEntryLength);
  height = GetU16(bytes + kHdrHeight);
}

void KeyHeader::Encode(uint8_t* bytes) const {
  PutU32(bytes + kHdrRoot, root);
  PutU32(bytes + kHdrEntries, entries);
  PutU32(bytes + kHdrNodes, nodes);
  PutU32(bytes + kHdrLastLeaf, last_leaf);
  PutU32(bytes + kHdrLastRecord, last_record);
  PutU32(bytes + kHdrFirstRecord, first_record);
  PutU32(bytes + kHdrReserved, 0);
  bytes[kHdrFlags] = flags;
  bytes[kHdrFanOut] = fan_out;
  bytes[kHdrComponents] = components;
  PutU16(bytes + kHdrEntryLength, entry_length);
  PutU16(bytes + kHdrHeight, height);
}

bool KeyHeader::IsUsable() const {
  if (entry_length <= kEntryPointerSize || entry_length > kMaxEntryLength) {
    return false;
  }
  // Both sides are promoted to int, so 20 × 24 = 480 is compared against 499 without wrapping.
  if (fan_out < kMinFanOut || fan_out * entry_length > kNodeEntryArea) {
    return false;
  }
  if (nodes == 0) return false;
  // Node numbers start at 1 because block 0 is the header.
  if (root < 1 || root > nodes) return false;
  if (last_leaf < 1 || last_leaf > nodes) return false;
  // Each level needs at least one node, so the height cannot exceed the node count.
  return height >= 1 && height <= nodes;
}

}  // namespace taldo::files
