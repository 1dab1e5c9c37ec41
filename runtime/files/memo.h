// The memo file: the free text that belongs to a record but is stored apart
// from it, in 256-byte blocks chained through their first four bytes.  The
// record's link field holds the number of the memo's first block.
//
// Memo header (offset 0):
//   OFFSET SIZE MEANING
//   0      2    signature "M3"
//   2      4    head of the free-block chain (0 = no free block)
// Block n (n >= 1) at offset 6 + (n - 1) x 256:
//   OFFSET SIZE MEANING
//   0      4    next block of the same memo, or next free block (0 = last)
//   4      252  memo text; the rest of a memo's last block is zero
//
// A memo is stored up to and including its last non-blank character, in
// 252-byte chunks; an all-blank memo has no blocks and a record link of 0.
// Reading fills the memo buffer with blanks first, and zero bytes at the end
// of a block's text read as blanks.  A rewrite writes nothing when the
// buffer equals the text as last read or written; the comparison is of the
// text itself, since different texts can share a checksum.  The memo
// checksum (CRC-16/ARC of the whole memo buffer) is kept alongside.
//
// Every chain is checked before it is followed: a block number of 0 or past
// the end of the file, a block read short, or a chain that comes back to a
// block it passed gives 60 "INVALID MEMO FILE", and nothing is written.
#ifndef TALDO_RUNTIME_FILES_MEMO_H_
#define TALDO_RUNTIME_FILES_MEMO_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/files/read_cache.h"
#include "runtime/files/record.h"
#include "runtime/platform/dos_file.h"
#include "runtime/platform/mapped_view.h"

namespace taldo::files {

inline constexpr size_t kMemoHeaderSize = 6;
inline constexpr size_t kMemoBlockSize = 256;
inline constexpr size_t kMemoTextSize = 252;
inline constexpr size_t kMemoNextOffset = 0;
inline constexpr size_t kMemoTextOffset = 4;
static_assert(kMemoTextOffset + kMemoTextSize == kMemoBlockSize);
static_assert(kMemoHeaderSize == 2 + 4);
inline constexpr uint8_t kMemoSignature[2] = {'M', '3'};

// Error codes (fixed run-time error numbers).
inline constexpr int kInvalidMemoFile = 60;
inline constexpr int kMemoFileNotFound = 73;

// A damaged memo link of a live record that BUILD mended
// (memo_reclaim.h).
struct MemoLinkRepair {
  enum class Fault {
    kPastEnd,  // the chain leads to a block past the end of the file
    kShared,   // it leads into a block of another record's chain
    kLoop,     // it comes back to a block of its own
    kTooLong,  // it goes on after the memo's last block
  };
  uint32_t record = 0;
  Fault fault = Fault::kPastEnd;
  uint32_t block = 0;  // the block the fault was met at
  uint32_t owner = 0;  // for kShared: the record whose chain has the block
  // True when the record's link itself was cleared (its first block was
  // already bad: the record's memo is blank now); false when the chain was
  // cut after its last sound block, which keeps the text.
  bool link_cleared = false;
  // The last sound block, whose link was set to 0 (0 when link_cleared).
  uint32_t cut_after = 0;
};
struct FileControlBlock;

struct MemoControlBlock {
  std::vector<uint8_t> buffer;  // the memo buffer (memo length characters)
  platform::DosFile file;
  std::string path;
  uint16_t checksum = 0;           // CRC of the buffer as last read or written
  std::vector<uint8_t> last_text;  // the buffer as last read or written
  uint32_t free_head = 0;          // copy of the header's free-chain head
  uint32_t reclaimed = 0;  // lost blocks the last BUILD put on the free chain
  // While set, memo blocks are read through this cache (read_cache.h).
  ReadCache* cache = nullptr;
  // The memo file mapped for reading where that is allowed
  // (platform::MappedView::ReadAt); reset when the file is closed.
  mutable platform::MappedView view;
  // While set, ReadMemo gets past a damaged chain instead of failing with
  // 60: the buffer reads as blanks and `damaged_chain` names the chain's
  // first block.  Then a chain that goes on after the memo's last character
  // (a loop, or a link into another chain) counts as damaged too.  For a
  // reader that must go on past one bad record (the export of a damaged
  // set); it never updates the file, so the blanks are never written back.
  bool damaged_reads_blank = false;
  // The first block of the chain the last ReadMemo found damaged (only
  // while damaged_reads_blank); 0 when it found none.
  uint32_t damaged_chain = 0;
  // The live records' links that the last BUILD cleared or cut (memo
  // blocks past the end, shared with another chain, or looping).
  std::vector<MemoLinkRepair> repairs;
  // The data file's block this memo belongs to (not owned), for the debug
  // check that a shared set is written only under its header lock
  // (header_lock.h); none for a memo file used on its own.
  const FileControlBlock* owner = nullptr;
};

// File offset of block `number` (>= 1).
inline uint64_t MemoBlockOffset(uint32_t number) {
  return kMemoHeaderSize + static_cast<uint64_t>(number - 1) * kMemoBlockSize;
}

// Creates a memo file holding only the 6-byte header (free chain empty).
// Returns 0 or the DOS error.
int CreateMemoFile(const std::string& path);
// Opens the memo file with the data file's DOS mode and reads its header:
// 73 when missing, 60 for a short header or another signature, other DOS
// errors as they are.  On failure the memo file is closed.
int OpenMemoFile(MemoControlBlock* memo, const std::string& path, uint8_t mode);
void CloseMemoFile(MemoControlBlock* memo);

// The checksum of the memo buffer now.
uint16_t MemoChecksum(const MemoControlBlock& memo);
// True when the buffer differs from the text as last read or written.
bool MemoChanged(const MemoControlBlock& memo);

// The memo operations.  Each returns 0, a DOS error number, or 60.
// `commit` forces the memo file to disk after a change (the data file
// commits after each update).

// Fills the buffer from the record's chain (blanks for a deleted record or a
// link of 0) and stores its checksum.  With damaged_reads_blank set, a
// damaged chain gives blanks and 0 (see MemoControlBlock).
int ReadMemo(MemoControlBlock* memo, const RecordPrefix& prefix);
// The text ReadMemo would put in the buffer, into `out` (the buffer's size)
// without touching the control block; may answer kReadCacheMiss.
int ReadMemoText(const MemoControlBlock& memo, const RecordPrefix& prefix,
                 uint8_t* out);
// Takes `text` (the buffer's size) as the buffer just read: copies it and
// notes it as last read.
void TakeMemoText(MemoControlBlock* memo, const uint8_t* text);
// Stores the buffer as a new memo (free blocks first); sets prefix->link.
int WriteMemo(MemoControlBlock* memo, RecordPrefix* prefix, bool commit);
// Rewrites the record's memo when its text changed (MemoChanged): the old chain
// is overwritten, extended at the end of the file, or cut and its rest freed.
int RewriteMemo(MemoControlBlock* memo, RecordPrefix* prefix, bool commit);
// Puts the record's chain on the free chain (in reverse order) and clears
// prefix->link.
int FreeMemo(MemoControlBlock* memo, RecordPrefix* prefix, bool commit);
// Frees the chain that starts at `first_block` (DELETE remembers it before
// the record's link becomes a deleted-chain link).  0 frees nothing.
int FreeMemoChain(MemoControlBlock* memo, uint32_t first_block, bool commit);

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_MEMO_H_
