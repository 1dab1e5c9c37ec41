/*
 * Reads and writes a Node's raw 512 bytes in place: the header fields and entry pointers go
 * through the 32-bit byte-order helpers at fixed offsets, and entry i starts at 13 + i x entry
 * length. Insert, Remove and DropFront shift entries with memmove and keep the count byte in step,
 * and Remove and DropFront zero the slots they leave, so the bytes after the last entry stay 0.
 */
#include "runtime/files/node.h"

#include <algorithm>
#include <cstring>

#include "runtime/core/byte_order.h"

namespace taldo::files {

using core::GetU32;
using core::PutU32;

uint32_t KeyEntry::pointer() const { return GetU32(bytes.data()); }
void KeyEntry::set_pointer(uint32_t pointer) { PutU32(bytes.data(), pointer); }

// The key bytes follow the 4-byte pointer; bytes past key_length stay zero from KeyEntry's
// value-initialised array.
KeyEntry MakeEntry(uint32_t pointer, const uint8_t* key, int key_length) {
  KeyEntry e;
  e.set_pointer(pointer);
  std::copy(key, key + key_length, e.key());
  return e;
}

uint32_t Node::right() const { return GetU32(bytes_.data() + kNodeRight); }
uint32_t Node::left() const { return GetU32(bytes_.data() + kNodeLeft); }
uint32_t Node::parent() const { return GetU32(bytes_.data() + kNodeParent); }
void Node::set_right(uint32_t node) {
  PutU32(bytes_.data() + kNodeRight, node);
}
void Node::set_left(uint32_t node) { PutU32(bytes_.data() + kNodeLeft, node); }
void Node::set_parent(uint32_t node) {
  PutU32(bytes_.data() + kNodeParent, node);
}

uint32_t Node::pointer(int i) const { return GetU32(entry(i)); }

KeyEntry Node::GetEntry(int i) const {
  KeyEntry e;
  // Only entry_length_ bytes are copied; the rest of the KeyEntry stays zero.
  std::copy(entry(i), entry(i) + entry_length_, e.bytes.begin());
  return e;
}

void Node::SetPointer(int i, uint32_t pointer) {
  PutU32(bytes_.data() + Offset(i), pointer);
}

void Node::SetKey(int i, const uint8_t* key) {
  // memmove allows `key` to point into this node's own bytes.
  std::memmove(bytes_.data() + Offset(i) + kEntryPointerSize, key,
               static_cast<size_t>(key_length()));
}

void Node::Insert(int i, const KeyEntry& e) {
  const int n = count();
  uint8_t* at = bytes_.data() + Offset(i);
  // With entry length 10, count 3 and i = 1, the 20 bytes at offset 23 move to 33, and the new
  // entry is written at 23.
  std::memmove(at + entry_length_, at,
               static_cast<size_t>((n - i) * entry_length_));
  std::memcpy(at, e.bytes.data(), static_cast<size_t>(entry_length_));
  set_count(n + 1);
}

void Node::Remove(int i) {
  const int n = count();
  uint8_t* at = bytes_.data() + Offset(i);
  std::memmove(at, at + entry_length_,
               static_cast<size_t>((n - i - 1) * entry_length_));
  // The old last slot is zeroed; when i is the last entry, nothing moves and only that slot is
  // cleared.
  std::memset(bytes_.data() + Offset(n - 1), 0,
              static_cast<size_t>(entry_length_));
  set_count(n - 1);
}

void Node::DropFront(int from) {
  const int n = count();
  const int kept = n - from;
  // With count 5 and from 2, entries 2 to 4 move to slots 0 to 2 (the ranges overlap, hence
  // memmove), and slots 3 and 4 are zeroed.
  std::memmove(bytes_.data() + Offset(0), bytes_.data() + Offset(from),
               static_cast<size_t>(kept * entry_length_));
  std::memset(bytes_.data() + Offset(kept), 0,
              static_cast<size_t>(from * entry_length_));
  set_count(kept);
}

int Node::FindPointer(uint32_t pointer) const {
  // A linear scan that returns the first matching index.
  for (int i = 0; i < count(); ++i) {
    if (this->pointer(i) == pointer) return i;
  }
  return -1;
}

void Node::Clear() { bytes_.fill(0); }

bool Node::IsZero() const {
  return std::all_of(bytes_.begin(), bytes_.end(),
                     [](uint8_t b) { return b == 0; });
}

}  // namespace taldo::files
