// Where a key tree's blocks live.  The tree algorithms (key_tree.h) read and
// write the key file header and nodes only through this interface, so that
// they run the same over a key file (node_file_store.h) and over memory
// (tests, and the packed build).
//
// Block numbers follow the key file: block 0 is the header, node n is block n
// at byte offset n x 512.  A store does not know the node count; range checks
// against the header are the tree's (KeyTree::GetNode).  A node past the end
// of the store reads as short, which the tree reports as a damaged key file.
#ifndef TALDO_RUNTIME_FILES_NODE_STORE_H_
#define TALDO_RUNTIME_FILES_NODE_STORE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/files/key_format.h"

namespace taldo::files {

class NodeStore {
 public:
  virtual ~NodeStore() = default;

  // Reads the kKeyHeaderSize header bytes.  Returns 0, kKeyErrorInvalid when
  // the store is shorter than the header, or a DOS error number.
  virtual int ReadHeader(uint8_t* bytes) = 0;
  // Writes the kKeyHeaderSize header bytes at offset 0.
  virtual int WriteHeader(const uint8_t* bytes) = 0;
  // Reads node n (n >= 1) into kNodeSize bytes: 0, kKeyErrorInvalid when the
  // node lies (partly) past the end, or a DOS error number.
  virtual int ReadNode(uint32_t n, uint8_t* bytes) = 0;
  // Writes node n (n >= 1); the store grows as needed.
  virtual int WriteNode(uint32_t n, const uint8_t* bytes) = 0;
  // Forces what was written to stable storage (a no-op in memory).
  virtual int Commit() = 0;
  // The store's size in bytes (a checker bounds its walks by it).
  virtual int Size(uint64_t* bytes) = 0;
  // Reads whole block n (block 0 is the header block, all 512 bytes):
  // 0, kKeyErrorInvalid when it lies (partly) past the end, or a DOS error.
  virtual int ReadBlock(uint32_t n, uint8_t* bytes) = 0;
};

// A key file image in memory, byte for byte what a file would hold.
class MemoryNodeStore final : public NodeStore {
 public:
  MemoryNodeStore() = default;
  MemoryNodeStore(const MemoryNodeStore&) = delete;
  MemoryNodeStore& operator=(const MemoryNodeStore&) = delete;

  int ReadHeader(uint8_t* bytes) override;
  int WriteHeader(const uint8_t* bytes) override;
  int ReadNode(uint32_t n, uint8_t* bytes) override;
  int WriteNode(uint32_t n, const uint8_t* bytes) override;
  int Commit() override { return 0; }
  int Size(uint64_t* bytes) override {
    *bytes = image_.size();
    return 0;
  }
  int ReadBlock(uint32_t n, uint8_t* bytes) override;

  // The whole image, header block first (tests inspect and damage it).
  std::vector<uint8_t>& image() { return image_; }
  const std::vector<uint8_t>& image() const { return image_; }
  uint8_t* block(uint32_t n) { return image_.data() + size_t{n} * kNodeSize; }

 private:
  void Grow(size_t size);

  std::vector<uint8_t> image_;
};

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_NODE_STORE_H_
