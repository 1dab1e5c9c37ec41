#include "runtime/files/memo.h"

#include <algorithm>
#include <cstring>

#include "runtime/core/byte_order.h"
#include "runtime/files/crc16.h"
#include "runtime/files/header_lock.h"

namespace taldo::files {
namespace {

using platform::DosError;

int Code(const DosError& error) { return error.code; }

// Every write of the memo file of a set: in debug builds checked against the
// set's header lock.
DosError WriteMemoFile(const MemoControlBlock& memo, uint64_t offset,
                       const void* data, size_t size) {
  if (memo.owner != nullptr) AssertMayWriteSet(*memo.owner);
  return platform::DosWrite(memo.file, offset, data, size);
}

struct MemoHeader {
  uint32_t free_head = 0;
};

int ReadMemoHeader(const MemoControlBlock& memo, MemoHeader* header) {
  uint8_t bytes[kMemoHeaderSize];
  size_t got = 0;
  DosError error = platform::DosRead(memo.file, 0, bytes, sizeof bytes, &got);
  if (!error.ok()) return Code(error);
  if (got < kMemoHeaderSize || bytes[0] != kMemoSignature[0] ||
      bytes[1] != kMemoSignature[1]) {
    return kInvalidMemoFile;
  }
  header->free_head = core::GetU32(bytes + 2);
  return 0;
}

int WriteMemoHeader(const MemoControlBlock& memo, const MemoHeader& header) {
  uint8_t bytes[kMemoHeaderSize] = {kMemoSignature[0], kMemoSignature[1]};
  core::PutU32(bytes + 2, header.free_head);
  return Code(WriteMemoFile(memo, 0, bytes, sizeof bytes));
}

// Number of whole or partial blocks in the file.
int BlockCount(const MemoControlBlock& memo, uint32_t* count) {
  uint64_t size = 0;
  DosError error = platform::DosFileSize(memo.file, &size);
  if (!error.ok()) return Code(error);
  if (size < kMemoHeaderSize) return kInvalidMemoFile;
  const uint64_t blocks =
      (size - kMemoHeaderSize + kMemoBlockSize - 1) / kMemoBlockSize;
  if (blocks > UINT32_MAX) return kInvalidMemoFile;
  *count = static_cast<uint32_t>(blocks);
  return 0;
}

int ReadBlock(const MemoControlBlock& memo, uint32_t number, uint8_t* block) {
  if (number == 0) return kInvalidMemoFile;
  if (memo.view.ReadAt(memo.file, MemoBlockOffset(number), block,
                       kMemoBlockSize)) {
    return 0;
  }
  size_t got = 0;
  DosError error = platform::DosRead(memo.file, MemoBlockOffset(number), block,
                                     kMemoBlockSize, &got);
  if (!error.ok()) return Code(error);
  return got == kMemoBlockSize ? 0 : kInvalidMemoFile;
}

int ReadNext(const MemoControlBlock& memo, uint32_t number, uint32_t* next) {
  uint8_t block[kMemoBlockSize];
  int code = ReadBlock(memo, number, block);
  if (code == 0) *next = core::GetU32(block + kMemoNextOffset);
  return code;
}

int WriteBlock(const MemoControlBlock& memo, uint32_t number, uint32_t next,
               const uint8_t* text, size_t text_size) {
  uint8_t block[kMemoBlockSize] = {};
  core::PutU32(block + kMemoNextOffset, next);
  std::memcpy(block + kMemoTextOffset, text, text_size);
  return Code(
      WriteMemoFile(memo, MemoBlockOffset(number), block, sizeof block));
}

int WriteNextField(const MemoControlBlock& memo, uint32_t number,
                   uint32_t next) {
  uint8_t bytes[4];
  core::PutU32(bytes, next);
  return Code(
      WriteMemoFile(memo, MemoBlockOffset(number), bytes, sizeof bytes));
}

// Pads the file with zero bytes to 6 + a multiple of 256 and gives the
// number of the block that an append would use.
int PadToWholeBlock(const MemoControlBlock& memo, uint32_t* next_free) {
  uint64_t size = 0;
  DosError error = platform::DosFileSize(memo.file, &size);
  if (!error.ok()) return Code(error);
  if (size < kMemoHeaderSize) return kInvalidMemoFile;
  const uint64_t partial = (size - kMemoHeaderSize) % kMemoBlockSize;
  if (partial != 0) {
    std::vector<uint8_t> zeros(kMemoBlockSize - partial, 0);
    error = WriteMemoFile(memo, size, zeros.data(), zeros.size());
    if (!error.ok()) return Code(error);
    size += zeros.size();
  }
  *next_free =
      static_cast<uint32_t>((size - kMemoHeaderSize) / kMemoBlockSize + 1);
  return 0;
}

// Walks a chain from `first`, checking every link, and lists its blocks.
int CollectChain(const MemoControlBlock& memo, uint32_t first,
                 std::vector<uint32_t>* blocks) {
  blocks->clear();
  uint32_t count = 0;
  int code = BlockCount(memo, &count);
  if (code != 0) return code;
  for (uint32_t block = first; block != 0;) {
    if (block > count || blocks->size() >= count ||
        std::find(blocks->begin(), blocks->end(), block) != blocks->end()) {
      return kInvalidMemoFile;
    }
    blocks->push_back(block);
    code = ReadNext(memo, block, &block);
    if (code != 0) return code;
  }
  return 0;
}

// Length of the buffer up to its last non-blank character.
size_t StoredLength(const std::vector<uint8_t>& buffer) {
  size_t length = buffer.size();
  while (length > 0 && buffer[length - 1] == ' ') --length;
  return length;
}

// Remembers the buffer as the text last read or written.
void NoteStored(MemoControlBlock* memo) {
  memo->checksum = MemoChecksum(*memo);
  memo->last_text = memo->buffer;
}

int Commit(const MemoControlBlock& memo, bool commit) {
  return commit ? Code(platform::DosCommit(memo.file)) : 0;
}

// Frees already-checked blocks: each takes the free head as its next field
// and becomes the head, so they enter the chain in reverse order.
int FreeBlocks(MemoControlBlock* memo, const std::vector<uint32_t>& blocks) {
  MemoHeader header;
  int code = ReadMemoHeader(*memo, &header);
  if (code != 0) return code;
  for (uint32_t block : blocks) {
    code = WriteNextField(*memo, block, header.free_head);
    if (code != 0) return code;
    header.free_head = block;
  }
  memo->free_head = header.free_head;
  return WriteMemoHeader(*memo, header);
}

// Appends chunks `first_chunk`.. at the end of the file, chained in order;
// `*first_block` receives the first block used.
int AppendChunks(MemoControlBlock* memo, size_t length, size_t first_chunk,
                 uint32_t* first_block) {
  uint32_t block = 0;
  int code = PadToWholeBlock(*memo, &block);
  if (code != 0) return code;
  *first_block = block;
  for (size_t start = first_chunk * kMemoTextSize; start < length;
       start += kMemoTextSize, ++block) {
    const size_t size = std::min(kMemoTextSize, length - start);
    const bool last = start + size >= length;
    code = WriteBlock(*memo, block, last ? 0 : block + 1,
                      memo->buffer.data() + start, size);
    if (code != 0) return code;
  }
  return 0;
}

}  // namespace

int CreateMemoFile(const std::string& path) {
  platform::DosFile file;
  DosError error = platform::DosCreate(path, &file);
  if (!error.ok()) return Code(error);
  uint8_t bytes[kMemoHeaderSize] = {kMemoSignature[0], kMemoSignature[1]};
  error = platform::DosWrite(file, 0, bytes, sizeof bytes);
  platform::DosError closed = platform::DosClose(&file);
  if (!error.ok()) return Code(error);
  return Code(closed);
}

int OpenMemoFile(MemoControlBlock* memo, const std::string& path,
                 uint8_t mode) {
  memo->path = path;
  DosError error = platform::DosOpen(path, mode, &memo->file);
  if (!error.ok()) {
    return error.code == platform::kDosFileNotFound ? kMemoFileNotFound
                                                    : Code(error);
  }
  MemoHeader header;
  int code = ReadMemoHeader(*memo, &header);
  if (code != 0) {
    CloseMemoFile(memo);
    return code;
  }
  memo->free_head = header.free_head;
  return 0;
}

void CloseMemoFile(MemoControlBlock* memo) {
  memo->view.Reset();
  if (memo->file.is_open()) platform::DosClose(&memo->file);
}

uint16_t MemoChecksum(const MemoControlBlock& memo) {
  return Crc16Arc(memo.buffer.data(), memo.buffer.size());
}

bool MemoChanged(const MemoControlBlock& memo) {
  return memo.buffer != memo.last_text;
}

namespace {

// True when the `size` bytes at `bytes` are all zero.
bool AllZero(const uint8_t* bytes, size_t size) {
  // Each byte equals the next and the first is zero.
  return size == 0 ||
         (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, size - 1) == 0);
}

// A block of a memo's chain: through the cache while one is set.
int ReadTextBlock(const MemoControlBlock& memo, uint32_t number,
                  uint8_t* block) {
  if (memo.cache == nullptr || memo.view.Ready(memo.file)) {
    return ReadBlock(memo, number, block);
  }
  if (number == 0) return kInvalidMemoFile;
  size_t got = 0;
  const int code =
      memo.cache->Read(CachedFile::kMemo, memo.file, MemoBlockOffset(number),
                       block, kMemoBlockSize, &got);
  if (code != 0) return code;
  return got == kMemoBlockSize ? 0 : kInvalidMemoFile;
}

}  // namespace

int ReadMemoText(const MemoControlBlock& memo, const RecordPrefix& prefix,
                 uint8_t* out) {
  const size_t length = memo.buffer.size();
  std::fill(out, out + length, ' ');
  if (prefix.deleted() || prefix.link == 0) return 0;
  size_t filled = 0;
  uint32_t block_number = prefix.link;
  // Each block fills up to 252 more bytes, so the loop ends after at most
  // length / 252 + 1 blocks whatever the links say.  A block number past
  // the end of the file reads short (60), so the file's size is not asked
  // for on this path, which every read of a record with a memo takes.
  while (filled < length) {
    if (block_number == 0) break;
    uint8_t block[kMemoBlockSize];
    const int code = ReadTextBlock(memo, block_number, block);
    if (code != 0) return code;
    // Zero bytes at the end of the block's text read as blanks.  Of the
    // `size` bytes taken, the zeros at their end are such only when the rest
    // of the text is zero too; the search for them stays within the bytes
    // taken (a short memo's block is mostly zeros).
    const uint8_t* text = block + kMemoTextOffset;
    const size_t size = std::min(kMemoTextSize, length - filled);
    uint8_t* taken = out + filled;
    std::memcpy(taken, text, size);
    if (AllZero(text + size, kMemoTextSize - size)) {
      size_t end = size;
      while (end > 0 && taken[end - 1] == 0) taken[--end] = ' ';
    }
    filled += size;
    block_number = core::GetU32(block + kMemoNextOffset);
  }
  // A sound chain ends with the block that holds the memo's last character;
  // one that goes on loops or runs into other blocks.  Only a reader that
  // looks for damage asks (the statements read what the chain holds).
  if (memo.damaged_reads_blank && block_number != 0) return kInvalidMemoFile;
  return 0;
}

void TakeMemoText(MemoControlBlock* memo, const uint8_t* text) {
  std::copy(text, text + memo->buffer.size(), memo->buffer.begin());
  memo->damaged_chain = 0;
  NoteStored(memo);
}

int ReadMemo(MemoControlBlock* memo, const RecordPrefix& prefix) {
  memo->damaged_chain = 0;
  int code = ReadMemoText(*memo, prefix, memo->buffer.data());
  if (code == kInvalidMemoFile && memo->damaged_reads_blank) {
    std::fill(memo->buffer.begin(), memo->buffer.end(), ' ');
    memo->damaged_chain = prefix.link;
    code = 0;
  }
  if (code != 0) return code;
  NoteStored(memo);
  return 0;
}

int WriteMemo(MemoControlBlock* memo, RecordPrefix* prefix, bool commit) {
  NoteStored(memo);
  const size_t length = StoredLength(memo->buffer);
  if (length == 0) {
    prefix->link = 0;
    return 0;
  }
  MemoHeader header;
  int code = ReadMemoHeader(*memo, &header);
  if (code != 0) return code;
  uint32_t count = 0;
  code = BlockCount(*memo, &count);
  if (code != 0) return code;
  bool header_changed = false;
  uint32_t first = 0;
  uint32_t block = 0;
  uint32_t next = 0;
  std::vector<uint32_t> used;
  for (size_t start = 0; start < length; start += kMemoTextSize) {
    if (header.free_head != 0) {
      // Take the head of the free chain; its next field is the new head and
      // also where the following chunk goes.
      block = header.free_head;
      if (block > count) return kInvalidMemoFile;
      code = ReadNext(*memo, block, &next);
      if (code != 0) return code;
      if (next > count || next == block ||
          std::find(used.begin(), used.end(), block) != used.end()) {
        return kInvalidMemoFile;
      }
      header.free_head = next;
      header_changed = true;
      if (next == 0) {
        code = PadToWholeBlock(*memo, &next);
        if (code != 0) return code;
      }
    } else {
      code = PadToWholeBlock(*memo, &block);
      if (code != 0) return code;
      next = block + 1;
    }
    if (first == 0) first = block;
    used.push_back(block);
    const size_t size = std::min(kMemoTextSize, length - start);
    const bool last = start + size >= length;
    code = WriteBlock(*memo, block, last ? 0 : next,
                      memo->buffer.data() + start, size);
    if (code != 0) return code;
    count = std::max(count, block);
  }
  if (header_changed) {
    code = WriteMemoHeader(*memo, header);
    if (code != 0) return code;
    memo->free_head = header.free_head;
  }
  prefix->link = first;
  return Commit(*memo, commit);
}

int RewriteMemo(MemoControlBlock* memo, RecordPrefix* prefix, bool commit) {
  if (prefix->deleted()) return 0;
  if (!MemoChanged(*memo)) return 0;
  const size_t length = StoredLength(memo->buffer);
  if (length == 0) {
    int code = FreeMemo(memo, prefix, commit);
    if (code == 0) NoteStored(memo);
    return code;
  }
  if (prefix->link == 0) return WriteMemo(memo, prefix, commit);

  // Check the old chain before anything is written.
  std::vector<uint32_t> old_chain;
  int code = CollectChain(*memo, prefix->link, &old_chain);
  if (code != 0) return code;
  const size_t chunks = (length + kMemoTextSize - 1) / kMemoTextSize;
  const size_t reused = std::min(chunks, old_chain.size());
  uint32_t appended = 0;
  if (chunks > old_chain.size()) {
    code = AppendChunks(memo, length, reused, &appended);
    if (code != 0) return code;
  }
  for (size_t i = 0; i < reused; ++i) {
    const size_t start = i * kMemoTextSize;
    const size_t size = std::min(kMemoTextSize, length - start);
    uint32_t next = 0;
    if (i + 1 < reused) {
      next = old_chain[i + 1];
    } else if (chunks > reused) {
      next = appended;
    }
    code = WriteBlock(*memo, old_chain[i], next, memo->buffer.data() + start,
                      size);
    if (code != 0) return code;
  }
  if (old_chain.size() > chunks) {
    std::vector<uint32_t> rest(old_chain.begin() + chunks, old_chain.end());
    code = FreeBlocks(memo, rest);
    if (code != 0) return code;
  }
  NoteStored(memo);
  return Commit(*memo, commit);
}

int FreeMemo(MemoControlBlock* memo, RecordPrefix* prefix, bool commit) {
  int code = FreeMemoChain(memo, prefix->link, commit);
  if (code == 0) prefix->link = 0;
  return code;
}

int FreeMemoChain(MemoControlBlock* memo, uint32_t first_block, bool commit) {
  if (first_block == 0) return 0;
  std::vector<uint32_t> chain;
  int code = CollectChain(*memo, first_block, &chain);
  if (code != 0) return code;
  code = FreeBlocks(memo, chain);
  if (code != 0) return code;
  return Commit(*memo, commit);
}

}  // namespace taldo::files
