// Copies of data and memo file blocks that sequential reads (NEXT, PREVIOUS)
// take instead of reading the disk, for as long as the file is known not to
// have changed since the blocks were read.  Where the files can be read
// through a mapping (a local disk) the reads go there instead and no block
// is kept; the cache serves network folders, where every read is a round
// trip to the server.
//
// Validity (the rule is written beside the locking invariants, locking.h 8):
// the blocks were read under a token, and are used only while the token is
// still the same.  The token holds this process's write count
// (platform::WriteCount), so that any write of this process, to any file,
// drops every block; for a shared file it also holds the journal's mark
// (journal.h) as the header lock showed it, which another station's update
// moves on before it writes anything in place.  Closing the file drops the
// cache.
//
// Size: at most kReadCacheBytes of 4 KiB blocks per open file; when full, a
// block not used since the clock hand last passed it goes (second chance).
// Nothing here is ever written back.
#ifndef TALDO_RUNTIME_FILES_READ_CACHE_H_
#define TALDO_RUNTIME_FILES_READ_CACHE_H_

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "runtime/platform/dos_file.h"

namespace taldo::files {

inline constexpr size_t kReadCacheBlockSize = 4096;
inline constexpr size_t kReadCacheBytes = size_t{48} << 20;

// What a read through the cache gives when the cache may not read the disk
// and a block it needs is not held (never a DOS error number).
inline constexpr int kReadCacheMiss = -1;

// The files of a set whose blocks the cache keeps.
enum class CachedFile : uint8_t { kData = 0, kMemo = 1 };

// What the blocks held were read under (see the top).
struct ReadCacheToken {
  uint64_t writes = 0;
  uint64_t journal_base = 0;
  uint64_t journal_committed = 0;
  bool operator==(const ReadCacheToken&) const = default;
};

class ReadCache {
 public:
  explicit ReadCache(size_t max_bytes = kReadCacheBytes);
  ReadCache(const ReadCache&) = delete;
  ReadCache& operator=(const ReadCache&) = delete;

  // Makes `token` the token, dropping every block when it is not the token
  // already.  Called by a statement that may read the disk.
  void Validate(const ReadCacheToken& token);
  // True when the cache has a token and it is `token`.
  bool Matches(const ReadCacheToken& token) const;
  // Whether the cache has a token, and the token.
  bool valid() const { return valid_; }
  const ReadCacheToken& token() const { return token_; }
  // Forgets the token and every block.
  void Drop();

  // Whether reads may go to the disk or must be served from the blocks
  // held.
  void set_disk_allowed(bool allowed) { disk_allowed_ = allowed; }
  bool disk_allowed() const { return disk_allowed_; }

  // Reads `size` bytes at `offset` of `which` (whose open handle is `file`)
  // into `out`; `*got` is the number of bytes the file has there (less at
  // its end).  0, a DOS error number, or kReadCacheMiss when a block is not
  // held and the disk may not be read.
  int Read(CachedFile which, const platform::DosFile& file, uint64_t offset,
           uint8_t* out, size_t size, size_t* got);

  size_t blocks_held() const { return index_.size(); }

 private:
  struct Block {
    uint64_t id = 0;    // (file << 56) | block number
    uint32_t size = 0;  // bytes the file has in this block
    bool used = false;  // used since the clock hand last passed
    std::vector<uint8_t> bytes;
  };
  // The block `number` of `which`, read from disk when allowed; nullptr with
  // `*code` set otherwise.
  const Block* Get(CachedFile which, const platform::DosFile& file,
                   uint64_t number, int* code);
  size_t SlotForNewBlock();

  size_t max_blocks_;
  bool valid_ = false;
  bool disk_allowed_ = false;
  ReadCacheToken token_;
  size_t hand_ = 0;
  std::vector<Block> slots_;
  std::unordered_map<uint64_t, size_t> index_;
};

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_READ_CACHE_H_
