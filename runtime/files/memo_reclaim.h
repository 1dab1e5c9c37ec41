// Lost memo blocks back on the free chain.  A block that no live record's
// memo chain and not the free chain reaches is used by nothing and would
// never be used again; older versions lost such blocks when a station died
// or the disk filled between the memo write and the record write.  BUILD of
// a file (key_rebuild.h) puts them back, with the file set opened
// exclusively and after the journal was emptied, so it writes in place.
//
// What counts as used is decided conservatively: every block that a live
// record's chain reaches, up to where the chain leads past the end or into
// a block already counted or past the blocks its memo needs, is left as it
// is; so is every block the free chain reaches before such a point.
//
// First the live records' chains are mended, followed in record order as
// the check follows them (of two chains that meet, the lower record number
// keeps the block): a chain that leads past the end of the file, into a
// block of another chain, back into itself, or on after the memo's last
// block ends after its last sound block (its link set to 0; the text it
// holds stays), and a record whose first block is already such a block
// loses its link (its memo reads blank: the link cannot be followed
// safely, and a shared block would be overwritten or freed under the other
// record by the next update).  Each mended record is listed in
// fcb->memo.repairs.  The blocks cut off are lost blocks then, and go on
// the free chain below.
//
// The writes keep the free chain from ever leading to a block in use:
//   1. where the free chain leads past the end, back into itself or into a
//      record's memo, the link that does so is cleared (the header's head
//      when the head itself does);
//   2. the lost blocks are chained together in block order through their
//      link fields, the last one leading to the free chain's head; their
//      text stays as it was, as in every free block;
//   3. the memo file is synced, so those links are on disk before anything
//      leads to them;
//   4. the header's free-chain head becomes the first lost block, and the
//      memo file is synced again.
// A crash before step 4 leaves the lost blocks lost, nothing worse.  A file
// without lost blocks or damage in its free chain is not written at all.
// A partial block at the end of the file is left alone.
#ifndef TALDO_RUNTIME_FILES_MEMO_RECLAIM_H_
#define TALDO_RUNTIME_FILES_MEMO_RECLAIM_H_

#include <cstdint>

#include "runtime/files/data_file.h"

namespace taldo::files {

// Mends the live records' memo links and reclaims the lost blocks of the
// memo file open in `fcb` (open for writing, exclusively), reading the live
// records' links from its data file with the counts of `fcb` (its header as
// last read).  Sets fcb->memo.reclaimed to the number of blocks put on the
// free chain and fcb->memo.repairs to the links mended.
// Returns 0 (also for a file without a memo, or one open only for
// reading), a DOS error (detail in platform::LastDosError()), 36 when the
// data file is shorter than its record count says, 60 for a memo file
// whose header or blocks cannot be read whole, or 8 when memory for the
// block map could not be had.  A failure never leaves the free chain
// leading to a block in use.
int ReclaimMemoBlocks(FileControlBlock* fcb);

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_MEMO_RECLAIM_H_
