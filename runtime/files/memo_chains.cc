/*
 * Builds an in-memory map of every whole memo block's link, then lets callers claim chains over
 * that map. ReadMemoBlockMap reads the blocks in runs of up to 1024 and must run first: it sizes
 * `next` and `owner` to blocks + 1 entries and resets every owner to none. ClaimMemoChain then
 * marks owners as it walks, so the order of the calls decides which chain keeps a block that two
 * chains reach.
 */
#include "runtime/files/memo_chains.h"

#include <algorithm>

#include "runtime/core/byte_order.h"
#include "runtime/files/memo.h"

namespace taldo::files {

namespace {

// Blocks read at once.
constexpr uint32_t kBlocksPerRead = 1024;

}  // namespace

// A file of 6 + 2 x 256 + 10 bytes leaves 10 bytes over, so this gives true; a file shorter than
// the header gives false.
bool MemoBlockMap::ends_in_partial_block() const {
  return size >= kMemoHeaderSize &&
         (size - kMemoHeaderSize) % kMemoBlockSize != 0;
}

int ReadMemoBlockMap(const platform::DosFile& file, MemoBlockMap* map,
                     const MemoBlockVisitor& visit) {
  *map = MemoBlockMap{};
  platform::DosError error = platform::DosFileSize(file, &map->size);
  if (!error.ok()) return error.code;
  uint8_t head[kMemoHeaderSize] = {};
  size_t got = 0;
  error = platform::DosRead(file, 0, head, sizeof head, &got);
  if (!error.ok()) return error.code;
  if (got < kMemoHeaderSize || head[0] != kMemoSignature[0] ||
      head[1] != kMemoSignature[1] || map->size < kMemoHeaderSize) {
    return kInvalidMemoFile;
  }
  map->free_head = core::GetU32(head + 2);
  const uint64_t blocks = (map->size - kMemoHeaderSize) / kMemoBlockSize;
  // Block numbers are 32-bit, so a block count that does not fit below UINT32_MAX is reported as a
  // damaged file.
  if (blocks >= UINT32_MAX) return kInvalidMemoFile;
  map->blocks = static_cast<uint32_t>(blocks);
  map->next.assign(size_t{map->blocks} + 1, 0);
  map->owner.assign(size_t{map->blocks} + 1, kMemoNoOwner);
  // The buffer holds at least one block, even for a file without blocks, and at most 1024.
  std::vector<uint8_t> chunk(
      size_t{std::min(kBlocksPerRead, std::max<uint32_t>(map->blocks, 1))} *
      kMemoBlockSize);
  for (uint32_t b = 1; b <= map->blocks; b += kBlocksPerRead) {
    // With 2500 blocks the runs start at 1, 1025 and 2049, reading 1024, 1024 and 452 blocks.
    const uint32_t n = std::min(kBlocksPerRead, map->blocks - b + 1);
    const size_t bytes = size_t{n} * kMemoBlockSize;
    error =
        platform::DosRead(file, MemoBlockOffset(b), chunk.data(), bytes, &got);
    if (!error.ok() || got != bytes) {
      // A short or failed read records the first block of its run, not the exact block that
      // failed.
      map->unread_block = b;
      return error.ok() ? kInvalidMemoFile : error.code;
    }
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* block = chunk.data() + size_t{i} * kMemoBlockSize;
      map->next[b + i] = core::GetU32(block + kMemoNextOffset);
      if (visit) visit(b + i, block);
    }
  }
  return 0;
}

MemoChainWalk ClaimMemoChain(MemoBlockMap* map, uint32_t first, uint32_t owner,
                             size_t max_length) {
  MemoChainWalk walk;
  // Every step takes a block that had no owner, so the loop ends after at
  // most `blocks` steps whatever the links say.
  for (uint32_t b = first; b != 0; b = map->next[b]) {
    // This check comes before `owner[b]` and `next[b]` are indexed, since both vectors have only
    // blocks + 1 entries.
    if (b > map->blocks) {
      walk.stop = MemoChainStop::kPastEnd;
      walk.at = b;
      return walk;
    }
    if (map->owner[b] != kMemoNoOwner) {
      walk.stop = MemoChainStop::kTaken;
      walk.at = b;
      return walk;
    }
    map->owner[b] = owner;
    // The block over the limit keeps its new owner here; the caller decides whether to give it
    // back.
    if (++walk.length > max_length) {
      walk.stop = MemoChainStop::kTooLong;
      walk.at = b;
      return walk;
    }
    // `from` is set only after the length check, so for kTooLong it still names the block before
    // `at`.
    walk.from = b;
  }
  return walk;
}

}  // namespace taldo::files
