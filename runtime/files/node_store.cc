/*
 * Implements MemoryNodeStore over one byte vector laid out as a key file would be: the header at
 * offset 0 and node n at n times kNodeSize. Writes grow the image as needed, and reads past its
 * end give kKeyErrorInvalid.
 */
#include "runtime/files/node_store.h"

#include <algorithm>

namespace taldo::files {

void MemoryNodeStore::Grow(size_t size) {
  // The image never shrinks, and new bytes are zero, so writing a node past the end leaves zeroed
  // nodes before it.
  if (image_.size() < size) image_.resize(size, 0);
}

int MemoryNodeStore::ReadHeader(uint8_t* bytes) {
  if (image_.size() < kKeyHeaderSize) return kKeyErrorInvalid;
  std::copy_n(image_.begin(), kKeyHeaderSize, bytes);
  return 0;
}

int MemoryNodeStore::WriteHeader(const uint8_t* bytes) {
  Grow(kKeyHeaderSize);
  std::copy_n(bytes, kKeyHeaderSize, image_.begin());
  return 0;
}

int MemoryNodeStore::ReadNode(uint32_t n, uint8_t* bytes) {
  if (n == 0) return kKeyErrorInvalid;
  return ReadBlock(n, bytes);
}

int MemoryNodeStore::ReadBlock(uint32_t n, uint8_t* bytes) {
  const size_t offset = size_t{n} * kNodeSize;
  // For example, node 3 needs at least 4 x 512 = 2048 bytes.
  if (image_.size() < offset + kNodeSize) return kKeyErrorInvalid;
  std::copy_n(image_.begin() + static_cast<std::ptrdiff_t>(offset), kNodeSize,
              bytes);
  return 0;
}

int MemoryNodeStore::WriteNode(uint32_t n, const uint8_t* bytes) {
  if (n == 0) return kKeyErrorInvalid;
  const size_t offset = size_t{n} * kNodeSize;
  Grow(offset + kNodeSize);
  std::copy_n(bytes, kNodeSize,
              image_.begin() + static_cast<std::ptrdiff_t>(offset));
  return 0;
}

}  // namespace taldo::files
