// Writes a packed key tree bottom-up into a newly created key file, from
// entries handed over in key order.
//
// The shape is fixed by the number of entries N and the fan-out f before the
// first entry arrives (PackedTreeShape): ceil(N / f) leaves, each level above
// ceil(size below / f) nodes, up to a single root.  Nodes are numbered from
// the root down and left to right in a level, so node 1 is the root and the
// leaves have the highest numbers.  Every node but the last of its level
// holds f entries.  Links: right = number + 1 and left = number - 1 within the
// level (0 at its ends), parent = the node of the level above whose entries
// include it (0 for the root).  An interior entry is (child number, highest
// key value of the child).
//
// Nodes are written as they fill, each level through its own buffer of
// consecutive blocks, so the whole file costs a few large writes.
#ifndef TALDO_RUNTIME_FILES_KEY_REBUILD_WRITER_H_
#define TALDO_RUNTIME_FILES_KEY_REBUILD_WRITER_H_

#include <cstdint>
#include <vector>

#include "runtime/files/key_format.h"
#include "runtime/files/key_rebuild.h"
#include "runtime/files/node.h"
#include "runtime/platform/dos_file.h"

namespace taldo::files {

class PackedTreeWriter {
 public:
  // `file` is the open key file (not owned).  `header` gives the flags,
  // fan-out, component count and entry length; Finish fills in the rest.
  PackedTreeWriter(const platform::DosFile* file, const KeyHeader& header,
                   uint64_t entries);
  PackedTreeWriter(const PackedTreeWriter&) = delete;
  PackedTreeWriter& operator=(const PackedTreeWriter&) = delete;

  // The next entry in key order.  More entries than announced give 38.
  // 0 or a DOS error number.
  int Add(uint32_t record, const uint8_t* key);
  // Writes the partly filled nodes and the header block.  Fewer entries
  // than announced give 38.  0 or a DOS error number.
  int Finish();

  const KeyHeader& header() const { return header_; }
  const PackedShape& shape() const { return shape_; }

 private:
  struct Level {
    Node node;
    uint32_t first = 0;            // number of the level's first node
    uint32_t last = 0;             // and of its last
    uint32_t current = 0;          // the node being filled
    std::vector<uint8_t> pending;  // consecutive blocks not yet written
    uint32_t pending_first = 0;    // number of the first pending block
  };

  int Push(size_t level, uint32_t pointer, const uint8_t* key);
  int Close(size_t level);
  int WriteBlock(Level* level, uint32_t n, const uint8_t* bytes);
  int FlushPending(Level* level);
  int Write(uint64_t offset, const uint8_t* bytes, size_t size);

  const platform::DosFile* file_;
  KeyHeader header_;
  PackedShape shape_;
  uint64_t expected_;
  uint64_t added_ = 0;
  std::vector<Level> levels_;
};

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_KEY_REBUILD_WRITER_H_
