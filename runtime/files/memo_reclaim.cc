#include "runtime/files/memo_reclaim.h"

#include <algorithm>
#include <new>
#include <vector>

#include "runtime/core/byte_order.h"
#include "runtime/files/memo.h"
#include "runtime/files/memo_chains.h"
#include "runtime/files/record.h"
#include "runtime/platform/dos_file.h"

namespace taldo::files {

namespace {

// Bytes of the data file read at once.
constexpr size_t kReadChunkBytes = size_t{256} << 10;

int Report(platform::DosError error) {
  if (!error.ok()) platform::SetLastDosError(error);
  return error.code;
}

// Gives every block that a live record's memo chain reaches to that record,
// up to where the chain stops being sound, and lists the records whose chain
// does not end soundly.  The chains are followed in record order, as the
// check follows them, so that build mends what the check reported: of two
// chains that meet, the lower record number keeps the block.
int ClaimLiveMemos(const FileControlBlock& fcb, MemoBlockMap* map,
                   std::vector<MemoLinkRepair>* repairs) {
  const size_t record_length = fcb.record_length;
  if (record_length < kRecordPrefixSize) return kInvalidDataFile;
  // A memo's chain has as many blocks as its text needs, no more.
  const size_t max_blocks = std::max<size_t>(
      1, (fcb.memo.buffer.size() + kMemoTextSize - 1) / kMemoTextSize);
  const uint32_t count = fcb.record_count;
  const size_t per_chunk = std::max<size_t>(1, kReadChunkBytes / record_length);
  std::vector<uint8_t> chunk(per_chunk * record_length);
  for (uint32_t r = 1; r <= count;) {
    const size_t n = std::min<uint64_t>(per_chunk, uint64_t{count} - r + 1);
    const size_t bytes = n * record_length;
    size_t got = 0;
    const uint64_t offset =
        RecordOffset(fcb.first_record_offset, fcb.record_length, r);
    if (int rc = Report(
            platform::DosRead(fcb.data, offset, chunk.data(), bytes, &got));
        rc != 0) {
      return rc;
    }
    if (got != bytes) return kInvalidDataFile;
    for (size_t i = 0; i < n; ++i, ++r) {
      const RecordPrefix prefix =
          DecodeRecordPrefix(chunk.data() + i * record_length);
      if (prefix.deleted() || prefix.link == 0) continue;
      const MemoChainWalk walk =
          ClaimMemoChain(map, prefix.link, r, max_blocks);
      if (walk.stop == MemoChainStop::kEnd) continue;
      MemoLinkRepair repair;
      repair.record = r;
      repair.block = walk.at;
      repair.cut_after = walk.from;
      repair.link_cleared = walk.from == 0;
      switch (walk.stop) {
        case MemoChainStop::kPastEnd:
          repair.fault = MemoLinkRepair::Fault::kPastEnd;
          break;
        case MemoChainStop::kTaken:
          repair.owner = map->owner[walk.at];
          repair.fault = repair.owner == r ? MemoLinkRepair::Fault::kLoop
                                           : MemoLinkRepair::Fault::kShared;
          break;
        default:
          // The block over the limit is cut off with the rest.
          map->owner[walk.at] = kMemoNoOwner;
          repair.fault = MemoLinkRepair::Fault::kTooLong;
          break;
      }
      repairs->push_back(repair);
    }
  }
  return 0;
}

// Ends each listed chain after its last sound block, or clears the record's
// link when its first block is already bad.  A cleared link frees no block
// (the walk took none), so the data file's writes need no order with the
// memo file's; the blocks cut off are freed only in step 4, after the cuts
// are synced.
int MendLinks(FileControlBlock* fcb, const std::vector<MemoLinkRepair>& repairs,
              bool* memo_written) {
  bool data_written = false;
  for (const MemoLinkRepair& repair : repairs) {
    if (repair.link_cleared) {
      uint8_t bytes[4];
      core::PutU32(bytes, 0);
      const uint64_t offset = RecordOffset(fcb->first_record_offset,
                                           fcb->record_length, repair.record) +
                              kRecordLinkOffset;
      if (int rc = Report(platform::DosWrite(fcb->data, offset, bytes, 4));
          rc != 0) {
        return rc;
      }
      data_written = true;
    } else {
      uint8_t bytes[4];
      core::PutU32(bytes, 0);
      if (int rc = Report(platform::DosWrite(
              fcb->memo.file,
              MemoBlockOffset(repair.cut_after) + kMemoNextOffset, bytes, 4));
          rc != 0) {
        return rc;
      }
      *memo_written = true;
    }
  }
  if (data_written) return Report(platform::DosCommit(fcb->data));
  return 0;
}

int WriteLink(const MemoControlBlock& memo, uint32_t block, uint32_t next) {
  uint8_t bytes[4];
  core::PutU32(bytes, next);
  return Report(platform::DosWrite(
      memo.file, MemoBlockOffset(block) + kMemoNextOffset, bytes, 4));
}

int WriteFreeHead(const MemoControlBlock& memo, uint32_t head) {
  uint8_t bytes[kMemoHeaderSize] = {kMemoSignature[0], kMemoSignature[1]};
  core::PutU32(bytes + 2, head);
  return Report(platform::DosWrite(memo.file, 0, bytes, sizeof bytes));
}

int Reclaim(FileControlBlock* fcb, MemoBlockMap* map) {
  MemoControlBlock& memo = fcb->memo;
  if (int rc = ReadMemoBlockMap(memo.file, map); rc != 0) return rc;
  std::vector<MemoLinkRepair> repairs;
  if (int rc = ClaimLiveMemos(*fcb, map, &repairs); rc != 0) return rc;
  bool written = false;
  if (int rc = MendLinks(fcb, repairs, &written); rc != 0) return rc;
  memo.repairs = std::move(repairs);
  const MemoChainWalk free =
      ClaimMemoChain(map, map->free_head, kMemoFreeOwner);
  // Step 1: the free chain ends where it stopped being sound.
  uint32_t head = map->free_head;
  if (free.stop != MemoChainStop::kEnd) {
    if (free.from == 0) {
      head = 0;
    } else {
      if (int rc = WriteLink(memo, free.from, 0); rc != 0) return rc;
      written = true;
    }
  }
  // Step 2: the lost blocks chained in block order in front of it.
  uint32_t first = 0;
  uint32_t previous = 0;
  uint32_t lost = 0;
  for (uint32_t b = 1; b <= map->blocks; ++b) {
    if (map->owner[b] != kMemoNoOwner) continue;
    if (previous != 0) {
      if (int rc = WriteLink(memo, previous, b); rc != 0) return rc;
    } else {
      first = b;
    }
    previous = b;
    ++lost;
  }
  if (previous != 0) {
    if (int rc = WriteLink(memo, previous, head); rc != 0) return rc;
    head = first;
    written = true;
  }
  if (!written && head == map->free_head) return 0;
  // Steps 3 and 4.
  if (int rc = Report(platform::DosCommit(memo.file)); rc != 0) return rc;
  if (head != map->free_head) {
    if (int rc = WriteFreeHead(memo, head); rc != 0) return rc;
    memo.free_head = head;
    if (int rc = Report(platform::DosCommit(memo.file)); rc != 0) return rc;
  }
  memo.reclaimed = lost;
  return 0;
}

}  // namespace

int ReclaimMemoBlocks(FileControlBlock* fcb) {
  fcb->memo.reclaimed = 0;
  fcb->memo.repairs.clear();
  if (!fcb->declaration->has_memo() || !fcb->memo.file.is_open() ||
      fcb->read_only()) {
    return 0;
  }
  try {
    MemoBlockMap map;
    return Reclaim(fcb, &map);
  } catch (const std::bad_alloc&) {
    return platform::kDosInsufficientMemory;
  }
}

}  // namespace taldo::files
