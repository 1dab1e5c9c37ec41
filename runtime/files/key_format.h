// The key file format: block 0 is the key file header, block m (m >= 1) is
// node m at file offset m x 512.  Nodes are laid out in node.h.
//
// Key file header (block 0; bytes after offset 35 are 0):
//   OFFSET SIZE MEANING
//   0      4    root node number
//   4      4    number of entries (records in the key)
//   8      4    number of nodes: the highest node number in use
//   12     4    last leaf: node number of the rightmost leaf
//   16     4    record number of the last entry in key order (0 if empty)
//   20     4    record number of the first entry in key order (0 if empty)
//   24     4    reserved, always written as 0
//   28     1    key flags (kKeyFlag... of file_declaration.h)
//   29     1    fan-out: maximum entries per node, 499 div entry length
//   30     1    number of key components
//   31     2    entry length: key length + 4
//   33     2    height: number of levels, 1 when the root is a leaf
//
// A new key file has root 1, 0 entries, 1 node, last leaf 1, height 1, first
// and last record 0, and node 1 all zeros: 1024 bytes in all.
#ifndef TALDO_RUNTIME_FILES_KEY_FORMAT_H_
#define TALDO_RUNTIME_FILES_KEY_FORMAT_H_

#include <cstdint>

namespace taldo::files {

// Sizes of the format (fixed).
inline constexpr int kNodeSize = 512;
inline constexpr int kKeyHeaderSize = 35;
inline constexpr int kNodeHeaderSize = 13;
inline constexpr int kNodeEntryArea = kNodeSize - kNodeHeaderSize;  // 499
inline constexpr int kEntryPointerSize = 4;
inline constexpr int kMaxKeyLength = 255;
inline constexpr int kMaxEntryLength = kMaxKeyLength + kEntryPointerSize;
// The tree needs room for two entries in a node (a new root holds two), so
// the longest key a key file can hold is 499 div 2 - 4.
inline constexpr int kMinFanOut = 2;
inline constexpr int kMaxTreeKeyLength =
    kNodeEntryArea / kMinFanOut - kEntryPointerSize;  // 245

// Header field offsets (fixed).
inline constexpr int kHdrRoot = 0;
inline constexpr int kHdrEntries = 4;
inline constexpr int kHdrNodes = 8;
inline constexpr int kHdrLastLeaf = 12;
inline constexpr int kHdrLastRecord = 16;
inline constexpr int kHdrFirstRecord = 20;
inline constexpr int kHdrReserved = 24;
inline constexpr int kHdrFlags = 28;
inline constexpr int kHdrFanOut = 29;
inline constexpr int kHdrComponents = 30;
inline constexpr int kHdrEntryLength = 31;
inline constexpr int kHdrHeight = 33;
static_assert(kHdrHeight + 2 == kKeyHeaderSize);

// Error codes the key code reports (fixed numbers of the error table).
inline constexpr int kKeyErrorMismatch =
    27;  // "DATA FILE DOES NOT MATCH PROGRAM"
inline constexpr int kKeyErrorNotOpen = 37;       // "FILE NOT OPEN"
inline constexpr int kKeyErrorInvalid = 38;       // "INVALID KEY FILE"
inline constexpr int kKeyErrorDeclaration = 42;   // "INVALID KEY DECLARATION"
inline constexpr int kKeyErrorRebuild = 46;       // "KEY FILE MUST BE REBUILT"
inline constexpr int kKeyErrorCannotDelete = 47;  // "UNABLE TO DELETE KEY"

// Maximum entries per node for a key length: 499 div (key length + 4).
constexpr int FanOutFor(int key_length) {
  return kNodeEntryArea / (key_length + kEntryPointerSize);
}

// The 35 header bytes as numbers.
struct KeyHeader {
  uint32_t root = 1;
  uint32_t entries = 0;
  uint32_t nodes = 1;
  uint32_t last_leaf = 1;
  uint32_t last_record = 0;
  uint32_t first_record = 0;
  uint8_t flags = 0;
  uint8_t fan_out = 0;
  uint8_t components = 0;
  uint16_t entry_length = 0;
  uint16_t height = 1;

  // The header of a new, empty key file.
  static KeyHeader New(int key_length, uint8_t flags, int components);

  void Decode(const uint8_t* bytes);  // kKeyHeaderSize bytes
  void Encode(uint8_t* bytes) const;  // kKeyHeaderSize bytes, offset 24 is 0

  // True when every number can be used without leaving the file: root, last
  // leaf and height within 1..nodes, fan-out from kMinFanOut up to what fits
  // in a node, entry length within 5..kMaxEntryLength.
  bool IsUsable() const;

  bool operator==(const KeyHeader&) const = default;
};

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_KEY_FORMAT_H_
