// Every chain of a memo file at once, for the code that looks at the whole
// file: the check of a file set, and BUILD when it puts lost blocks back on
// the free chain.  The link of every whole block is read in large pieces,
// then the chains are followed over the links in memory; each block belongs
// to the first chain that reaches it.  A walk is bounded by the number of
// blocks in the file, never by a link or count read from it, so a chain
// that loops or leads past the end stops at once.
//
// The memo file's layout is described in memo.h; a partial block at the end
// of the file (a write that was cut short) is not counted as a block.
#ifndef TALDO_RUNTIME_FILES_MEMO_CHAINS_H_
#define TALDO_RUNTIME_FILES_MEMO_CHAINS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "runtime/platform/dos_file.h"

namespace taldo::files {

// Owners of a block besides a record number (1 and up).
inline constexpr uint32_t kMemoNoOwner = 0;
inline constexpr uint32_t kMemoFreeOwner = UINT32_MAX;

struct MemoBlockMap {
  uint64_t size = 0;       // bytes in the file
  uint32_t free_head = 0;  // the header's free-chain head
  uint32_t blocks = 0;     // whole blocks, numbered 1..blocks
  // next[b]: the link of block b; owner[b]: the record whose chain reached
  // it, kMemoFreeOwner, or kMemoNoOwner.  Index 0 is unused.
  std::vector<uint32_t> next;
  std::vector<uint32_t> owner;
  // The first block that could not be read (0 when every block was).
  uint32_t unread_block = 0;

  bool ends_in_partial_block() const;
};

// Called for each whole block with its number and its bytes as read, in
// block order; the map's size, free head and block count are set by then.
using MemoBlockVisitor =
    std::function<void(uint32_t number, const uint8_t* block)>;

// Reads the header and the link of every whole block of the open memo file;
// every block starts without an owner.  Returns 0; 60 for a header that is
// short or has another signature; a DOS error (or 60 for a short read) with
// `unread_block` set when a block cannot be read.
int ReadMemoBlockMap(const platform::DosFile& file, MemoBlockMap* map,
                     const MemoBlockVisitor& visit = {});

enum class MemoChainStop {
  kEnd,      // a link of 0 ended the chain
  kPastEnd,  // a link leads past the last whole block
  kTaken,    // a block already has an owner (this chain's or another's)
  kTooLong,  // more than the allowed number of blocks
};

struct MemoChainWalk {
  MemoChainStop stop = MemoChainStop::kEnd;
  // The block the walk stopped at: past the end, or already taken (its
  // owner is map.owner[at]); for kTooLong the block over the limit.
  uint32_t at = 0;
  // The last block this walk took before it stopped (0 when none): the
  // block whose link leads to `at`.
  uint32_t from = 0;
  size_t length = 0;  // blocks this walk took
};

// Follows the chain from `first` (0 is an empty chain), giving `owner` to
// each block that has none, until it ends, leads past the end, reaches a
// block that has an owner, or has taken more than `max_length` blocks (the
// block over the limit is taken too).
MemoChainWalk ClaimMemoChain(MemoBlockMap* map, uint32_t first, uint32_t owner,
                             size_t max_length = SIZE_MAX);

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_MEMO_CHAINS_H_
