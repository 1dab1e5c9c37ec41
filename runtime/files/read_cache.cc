/*
 * Implements the read cache as a pool of 4 KiB slots plus a map from block id to slot. Read splits
 * a byte range into blocks and asks Get for each one. Get serves a held block, or reads the block
 * into a slot picked by the clock sweep when the token is valid and disk reads are allowed.
 */
#include "runtime/files/read_cache.h"

#include <algorithm>
#include <cstring>

namespace taldo::files {
namespace {

uint64_t BlockId(CachedFile which, uint64_t number) {
  // The file kind sits in the top byte, so a data block and a memo block with the same number get
  // different ids; block numbers must stay below 2^56.
  return (static_cast<uint64_t>(which) << 56) | number;
}

}  // namespace

// There is at least one slot, even when max_bytes is smaller than a block.
ReadCache::ReadCache(size_t max_bytes)
    : max_blocks_(std::max<size_t>(1, max_bytes / kReadCacheBlockSize)) {}

void ReadCache::Validate(const ReadCacheToken& token) {
  if (Matches(token)) return;
  Drop();
  token_ = token;
  valid_ = true;
}

bool ReadCache::Matches(const ReadCacheToken& token) const {
  return valid_ && token == token_;
}

void ReadCache::Drop() {
  valid_ = false;
  index_.clear();
  // The slots keep their buffers for the next blocks; only the index says
  // what is held.
  for (Block& block : slots_) block.id = UINT64_MAX;
  hand_ = 0;
}

size_t ReadCache::SlotForNewBlock() {
  if (slots_.size() < max_blocks_) {
    slots_.emplace_back();
    slots_.back().bytes.resize(kReadCacheBlockSize);
    return slots_.size() - 1;
  }
  for (;;) {
    Block& block = slots_[hand_];
    const size_t slot = hand_;
    hand_ = (hand_ + 1) % slots_.size();
    // A used block loses its mark and the hand moves on. The sweep ends because after one full
    // pass no mark is left.
    if (block.used && block.id != UINT64_MAX) {
      block.used = false;
      continue;
    }
    if (block.id != UINT64_MAX) index_.erase(block.id);
    block.id = UINT64_MAX;
    return slot;
  }
}

const ReadCache::Block* ReadCache::Get(CachedFile which,
                                       const platform::DosFile& file,
                                       uint64_t number, int* code) {
  const uint64_t id = BlockId(which, number);
  if (auto it = index_.find(id); it != index_.end()) {
    Block& block = slots_[it->second];
    block.used = true;
    return &block;
  }
  if (!valid_ || !disk_allowed_) {
    *code = kReadCacheMiss;
    return nullptr;
  }
  const size_t slot = SlotForNewBlock();
  Block& block = slots_[slot];
  size_t got = 0;
  const platform::DosError error =
      platform::DosRead(file, number * kReadCacheBlockSize, block.bytes.data(),
                        kReadCacheBlockSize, &got);
  if (!error.ok()) {
    *code = error.code;
    return nullptr;
  }
  block.id = id;
  block.size = static_cast<uint32_t>(got);
  block.used = true;
  index_[id] = slot;
  return &block;
}

int ReadCache::Read(CachedFile which, const platform::DosFile& file,
                    uint64_t offset, uint8_t* out, size_t size, size_t* got) {
  *got = 0;
  while (*got < size) {
    const uint64_t at = offset + *got;
    const uint64_t number = at / kReadCacheBlockSize;
    const size_t within = static_cast<size_t>(at % kReadCacheBlockSize);
    int code = 0;
    const Block* block = Get(which, file, number, &code);
    if (block == nullptr) return code;
    // A block shorter than 4 KiB is the file's last. For a 5000-byte file read at 4000 for 2000
    // bytes, 96 bytes come from block 0 and 904 from block 1, and got ends at 1000.
    if (within >= block->size) break;  // the end of the file
    const size_t take = std::min(size - *got, block->size - within);
    std::memcpy(out + *got, block->bytes.data() + within, take);
    *got += take;
    if (block->size < kReadCacheBlockSize) break;
  }
  return 0;
}

}  // namespace taldo::files
