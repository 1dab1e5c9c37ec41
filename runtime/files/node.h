// One 512-byte node of a key file.
//
// clang-format off
// Node layout:
//   OFFSET  SIZE                MEANING
//   0       1                   number of entries c
//   1       4                   right neighbour on the same level (0 none)
//   5       4                   left neighbour on the same level (0 none)
//   9       4                   parent node (0 for the root)
//   13      c x entry length    entries; the rest of the node is 0
//
// Entry (entry length = key length + 4 bytes):
//   OFFSET  SIZE        MEANING
//   0       4           pointer: a record number in a leaf, a child node
//                       number in an interior node
//   4       key length  encoded key value; in an interior node the highest
//                       key value of the child's subtree
//
// Entries are ordered by key value compared as unsigned bytes, equal values
// by pointer (record number) ascending.  A Node knows its entry length so that
// its accessors can address entries; it never checks the count against the
// fan-out (KeyTree::GetNode does that as the node is read).
// clang-format on
#ifndef TALDO_RUNTIME_FILES_NODE_H_
#define TALDO_RUNTIME_FILES_NODE_H_

#include <array>
#include <cstdint>

#include "runtime/files/key_format.h"

namespace taldo::files {

// Node field offsets (fixed).
inline constexpr int kNodeCount = 0;
inline constexpr int kNodeRight = 1;
inline constexpr int kNodeLeft = 5;
inline constexpr int kNodeParent = 9;
inline constexpr int kNodeEntries = 13;
static_assert(kNodeEntries == kNodeHeaderSize);

// One entry outside a node: pointer and key value.
struct KeyEntry {
  std::array<uint8_t, kMaxEntryLength> bytes{};

  uint32_t pointer() const;
  void set_pointer(uint32_t pointer);
  const uint8_t* key() const { return bytes.data() + kEntryPointerSize; }
  uint8_t* key() { return bytes.data() + kEntryPointerSize; }
};

// Builds an entry from a pointer and key_length bytes of key value.
KeyEntry MakeEntry(uint32_t pointer, const uint8_t* key, int key_length);

class Node {
 public:
  Node() : Node(kEntryPointerSize + 1) {}
  explicit Node(int entry_length) : entry_length_(entry_length) {}

  uint8_t* bytes() { return bytes_.data(); }
  const uint8_t* bytes() const { return bytes_.data(); }
  int entry_length() const { return entry_length_; }
  int key_length() const { return entry_length_ - kEntryPointerSize; }

  int count() const { return bytes_[kNodeCount]; }
  void set_count(int count) {
    bytes_[kNodeCount] = static_cast<uint8_t>(count);
  }
  uint32_t right() const;
  uint32_t left() const;
  uint32_t parent() const;
  void set_right(uint32_t node);
  void set_left(uint32_t node);
  void set_parent(uint32_t node);

  // Entry i (0-based, i < count()).
  const uint8_t* entry(int i) const { return bytes_.data() + Offset(i); }
  uint32_t pointer(int i) const;
  const uint8_t* key(int i) const { return entry(i) + kEntryPointerSize; }
  KeyEntry GetEntry(int i) const;
  void SetPointer(int i, uint32_t pointer);
  void SetKey(int i, const uint8_t* key);
  // Key of the last entry (the node's highest key); count() must be > 0.
  const uint8_t* last_key() const { return key(count() - 1); }

  // Inserts `e` at index i (0..count()), moving entries i.. one place right.
  // The caller makes sure there is room.
  void Insert(int i, const KeyEntry& e);
  void Append(const KeyEntry& e) { Insert(count(), e); }
  // Removes entry i; entries after it move one place left and the freed slot
  // is zeroed, so that the unused part of the node stays 0.
  void Remove(int i);
  // Keeps only entries from..count()-1, moved to the start; the rest zeroed.
  void DropFront(int from);
  // Index of the entry whose pointer is `pointer`, -1 when there is none.
  int FindPointer(uint32_t pointer) const;
  // All 512 bytes zero.
  void Clear();
  bool IsZero() const;

 private:
  int Offset(int i) const { return kNodeEntries + i * entry_length_; }

  std::array<uint8_t, kNodeSize> bytes_{};
  int entry_length_;
};

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_NODE_H_
