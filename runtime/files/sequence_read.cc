// NEXT and PREVIOUS: one routine, mirrored by direction.
#include "runtime/core/error.h"
#include "runtime/files/journal.h"
#include "runtime/files/key_build.h"
#include "runtime/files/read_cache.h"
#include "runtime/files/read_only_statement.h"
#include "runtime/files/sequence.h"
#include "runtime/files/statements.h"
#include "runtime/files/statements_internal.h"
#include "runtime/platform/sync_counter.h"

namespace taldo::files {
namespace {

struct Direction {
  bool forward;
  uint8_t operation;
  uint16_t end_bit;      // EOF for NEXT, BOF for PREVIOUS
  uint16_t take_bit;     // 0x0020 for NEXT, 0x0040 for PREVIOUS
  uint16_t restore_bit;  // set with end_bit when no entry is left
  std::string_view text;
};

constexpr Direction kForward{true,
                             kOpNext,
                             kStateEof,
                             kStateNextTakesPosition,
                             kStatePreviousTakesPosition,
                             "ERROR IN NEXT"};
constexpr Direction kBackward{false,
                              kOpPrevious,
                              kStateBof,
                              kStatePreviousTakesPosition,
                              kStateNextTakesPosition,
                              "ERROR IN PREVIOUS"};

int Return(int code) {
  core::SetErrorCode(code);
  return code;
}

// The end of a NEXT or PREVIOUS that found live record `pos` (its record and
// memo read): end flags, position entry, current record, saved key values.
void Finish(RecordFile* file, const Direction& d, KeyFile* key, uint32_t pos) {
  FileControlBlock& fcb = file->fcb;
  if (key != nullptr) {
    const KeyHeader& h = key->tree().header();
    if (pos == (d.forward ? h.last_record : h.first_record)) {
      SetBits(file, d.end_bit);
    }
    file->position_record = pos;
    // Built in place: the vector keeps its size from one read to the next.
    file->position_value.resize(key->declaration().length());
    BuildKey(key->declaration(), file->record(), file->position_value.data());
  } else if (pos == (d.forward ? fcb.highest_live : fcb.lowest_live)) {
    SetBits(file, d.end_bit);
  }
  SetBits(file, kStateRecordPresent);
  ClearBits(file, kStateNextTakesPosition);
  fcb.current_record = pos;
  SaveKeyValues(file);
}

// While alive, the record and memo reads of the statement go through
// `cache` (nothing when it is nullptr); the disk is read only when allowed.
class CachedReads {
 public:
  CachedReads(FileControlBlock* fcb, ReadCache* cache, bool disk_allowed)
      : fcb_(fcb) {
    if (cache == nullptr) return;
    cache->set_disk_allowed(disk_allowed);
    fcb->cached_reads = cache;
    fcb->memo.cache = cache;
  }
  ~CachedReads() {
    if (fcb_->cached_reads != nullptr) {
      fcb_->cached_reads->set_disk_allowed(false);
    }
    fcb_->cached_reads = nullptr;
    fcb_->memo.cache = nullptr;
  }
  CachedReads(const CachedReads&) = delete;
  CachedReads& operator=(const CachedReads&) = delete;

 private:
  FileControlBlock* fcb_;
};

// Which files keep blocks between statements (locking.h, invariant 8): one
// opened exclusively and for writing, where no other station writes; and
// one shared for writing with a journal, whose mark shows any other
// station's update.  A station that may only read has no journal and reads
// the disk every time.
bool MayCache(const FileControlBlock& fcb) {
  if (!fcb.is_open() || fcb.read_only() || !fcb.data.is_open()) return false;
  return !fcb.shared() || fcb.journal != nullptr;
}

// Whether the data and memo files fit in the cache together.  In key order
// the records come in no order of their own: a set larger than the cache
// would read a whole block for every record and keep it only to lose it, so
// an exclusive file of such a set is read record by record as before.  A
// shared file uses the cache whatever its size: one block read for a record
// costs less than the lock, header and journal reads of the step it saves.
bool SetFitsCache(const FileControlBlock& fcb) {
  if (fcb.shared()) return true;
  uint64_t data = 0;
  uint64_t memo = 0;
  if (!platform::DosFileSize(fcb.data, &data).ok()) return false;
  if (fcb.memo.file.is_open() &&
      !platform::DosFileSize(fcb.memo.file, &memo).ok()) {
    return false;
  }
  return data + memo <= kReadCacheBytes;
}

// The token under which this station reads now: its write count and, for a
// shared file, the journal's mark as last read (under the header lock, in a
// statement that holds it).
ReadCacheToken CurrentToken(const FileControlBlock& fcb) {
  ReadCacheToken token;
  token.writes = platform::WriteCount();
  if (fcb.shared()) {
    const JournalMark mark = fcb.journal->mark();
    token.journal_base = mark.base;
    token.journal_committed = mark.committed;
  }
  return token;
}

// The cache a read statement without HOLD fills, made current (nullptr
// when the file keeps no blocks, or in key order when the set is larger
// than the cache).  Called with the header lock held in a shared file.
ReadCache* CacheForRead(RecordFile* file) {
  FileControlBlock& fcb = file->fcb;
  if (!MayCache(fcb)) return nullptr;
  if (!fcb.read_cache) {
    fcb.read_cache = std::make_unique<ReadCache>();
    fcb.read_cache_for_keys = SetFitsCache(fcb);
  }
  if (fcb.sequence_mode == kSequenceKey && !fcb.read_cache_for_keys) {
    return nullptr;
  }
  fcb.read_cache->Validate(CurrentToken(fcb));
  return fcb.read_cache.get();
}

// After a NEXT or PREVIOUS in key order that read the disk: the records
// (and memos) of the rest of the traversal leaf in the direction of the read
// go into the cache, so that the following reads find them there.  Errors end
// the read-ahead and are left to the statement that needs the record.
void ReadAheadLeaf(RecordFile* file, const Direction& d, ReadCache* cache) {
  FileControlBlock& fcb = file->fcb;
  const KeyTraversal& t = file->traversal;
  const bool memo = file->declaration().has_memo() && fcb.memo.file.is_open();
  std::vector<uint8_t> bytes(fcb.record_length);
  std::vector<uint8_t> text(memo ? fcb.memo.buffer.size() : 0);
  CachedReads reads(&fcb, cache, true);
  const int step = d.forward ? 1 : -1;
  for (int i = t.index + step; i >= 0 && i < t.buffer.count(); i += step) {
    const uint32_t number = t.buffer.pointer(i);
    if (number < 1 || number > fcb.record_count) break;
    size_t got = 0;
    if (ReadRecordBytes(&fcb, cache, number, bytes.data(), &got) != 0 ||
        got < bytes.size()) {
      break;
    }
    const RecordPrefix prefix = DecodeRecordPrefix(bytes.data());
    if (memo && ReadMemoText(fcb.memo, prefix, text.data()) != 0) break;
  }
}

// NEXT or PREVIOUS without the header lock (locking.h, invariant 8): only
// the simple step -- one entry along the traversal leaf in key order, or one
// record in record order, to a live record -- with this process having
// written nothing since the last locked read, the record and memo read from
// the files' mappings or from the blocks the cache holds, and then, in a
// shared file, the journal still at the mark of that locked read.  Every
// condition is checked before anything changes; false leaves the statement
// to the path that takes the lock.
bool ReadFromCache(RecordFile& file, const Direction& d) {
  FileControlBlock& fcb = file.fcb;
  ReadCache* cache = fcb.read_cache.get();
  if (cache == nullptr || !MayCache(fcb) || fcb.highest_live == 0) return false;
  // The last two matter to key order only; record order leaves them set.
  constexpr uint16_t kNotSimple = kStateHoldArmed | kStateHeldHere |
                                  kStateAtEnd | kStateNextTakesPosition |
                                  kStatePreviousTakesPosition;
  constexpr uint16_t kNotSimpleInKeyOrder =
      kNotSimple | kStatePositionFromSet | kStateOwnInsertion;
  if (Has(file, fcb.sequence_mode == kSequenceKey ? kNotSimpleInKeyOrder
                                                  : kNotSimple)) {
    return false;
  }
  if (CompareValue(fcb.stamp) != fcb.stamp_seen) return false;

  KeyFile* key = nullptr;
  uint32_t pos = 0;
  int index = 0;
  if (fcb.sequence_mode == kSequenceKey) {
    key = SequenceKey(&file);
    if (key == nullptr || key->tree().header().entries == 0) return false;
    const KeyTraversal& t = file.traversal;
    const int count = t.buffer.count();
    if (d.forward ? !(t.index + 1 < count)
                  : !(t.index > 0 && t.index <= count)) {
      return false;
    }
    index = d.forward ? t.index + 1 : t.index - 1;
    pos = t.buffer.pointer(index);
  } else if (fcb.sequence_mode == kSequenceRecords) {
    pos = d.forward ? fcb.key_position + 1 : fcb.key_position - 1;
  } else {
    return false;
  }
  if (pos < 1 || pos > fcb.record_count) return false;

  const ReadCacheToken& token = cache->token();
  if (!cache->valid() || token.writes != platform::WriteCount()) return false;
  CachedReads reads(&fcb, cache, false);
  std::vector<uint8_t>& bytes = fcb.read_scratch;
  bytes.resize(fcb.record_length);
  size_t got = 0;
  if (ReadRecordBytes(&fcb, cache, pos, bytes.data(), &got) != 0 ||
      got < bytes.size()) {
    return false;
  }
  const RecordPrefix prefix = DecodeRecordPrefix(bytes.data());
  if (prefix.deleted()) return false;
  const bool memo = file.declaration().has_memo() && fcb.memo.file.is_open();
  if (memo) {
    std::vector<uint8_t>& text = fcb.memo_scratch;
    text.resize(fcb.memo.buffer.size());
    if (ReadMemoText(fcb.memo, prefix, text.data()) != 0) return false;
  }

  // Last, as it reads the journal: nothing committed since the blocks were
  // read.
  if (fcb.shared() &&
      !fcb.journal->StillAt({token.journal_base, token.journal_committed})) {
    return false;
  }

  // The step, as the locked path takes it.
  core::SetErrorCode(0);
  fcb.operation = d.operation;
  ClearBits(&file,
            kStateEof | kStateBof | kStateRecordPresent | kStateHeldHere);
  ClearBits(&file, d.restore_bit);
  if (key != nullptr) {
    file.traversal.index = index;
    file.traversal.key_position = pos;
  }
  fcb.key_position = pos;
  file.hold_timer_running = false;
  fcb.record_prefix = prefix;
  std::copy(bytes.begin() + kRecordPrefixSize, bytes.end(),
            fcb.record_buffer.begin());
  if (memo) TakeMemoText(&fcb.memo, fcb.memo_scratch.data());
  Finish(&file, d, key, pos);
  return true;
}

// One step of the record number order (step 5).  False past either end.
bool StepRecords(RecordFile* file, const Direction& d, uint32_t* pos) {
  FileControlBlock& fcb = file->fcb;
  if (Has(*file, kStateAtEnd)) {
    ClearBits(file, kStateAtEnd | d.take_bit);
    *pos = d.forward ? 1 : fcb.highest_live;
  } else if (Has(*file, d.take_bit)) {
    ClearBits(file, d.take_bit);
  } else {
    *pos = d.forward ? *pos + 1 : *pos - 1;
  }
  return *pos >= 1 && *pos <= fcb.record_count;
}

// One step of key order (step 6).  `first_pass` allows finding the position
// again.  False when no further entry exists.
bool StepKey(RecordFile* file, KeyFile* key, const Direction& d,
             bool first_pass, bool changed) {
  KeyTree& tree = key->tree();
  if (tree.header().entries == 0) return false;
  if (Has(*file, kStateAtEnd)) {
    ClearBits(file, kStateAtEnd | kStateNextTakesPosition | d.take_bit |
                        kStatePositionFromSet | kStateOwnInsertion);
    KeyPosition at;
    const int rc = d.forward ? tree.FirstEntry(&at) : tree.LastEntry(&at);
    if (rc != 0) StopNaming(*file, rc, key->path(), d.text);
    LoadPosition(file, key, at, d.text);
    return true;
  }
  if (first_pass && (changed || Has(*file, kStateOwnInsertion))) {
    const int result = FindPositionAgain(file, key, d.text);
    const bool exact = result == kSearchFound;
    if (Has(*file, kStatePositionFromSet)) {
      if (d.forward) {
        SetBits(file, kStateNextTakesPosition);
      } else if (exact) {
        SetBits(file, kStatePreviousTakesPosition);
      }
    } else {
      ClearBits(file, kStateOwnInsertion);
      if (d.forward) {
        ClearBits(file, kStateNextTakesPosition);
        if (!exact) SetBits(file, kStateNextTakesPosition);
      } else {
        ClearBits(file, kStatePreviousTakesPosition);
      }
    }
  }
  ClearBits(file, kStatePositionFromSet);
  KeyTraversal& t = file->traversal;
  if (Has(*file, d.take_bit)) {
    ClearBits(file, d.take_bit);
    if (t.index < 0 || t.index >= t.buffer.count()) {
      // The position lies past the last entry: only PREVIOUS finds one.
      if (d.forward) return false;
    } else {
      file->fcb.key_position = t.key_position;
      return true;
    }
  }
  bool moved = false;
  const int rc =
      d.forward ? tree.NextEntry(&t, &moved) : tree.PreviousEntry(&t, &moved);
  if (rc != 0) StopNaming(*file, rc, key->path(), d.text);
  if (moved) file->fcb.key_position = t.key_position;
  return moved;
}

int Read(RecordFile& file, const Direction& d) {
  core::SetErrorCode(0);
  FileControlBlock& fcb = file.fcb;
  if (!fcb.is_open()) {
    SetBits(&file, d.end_bit);
    return Return(kRecordNotAvailable);
  }
  if (ReadFromCache(file, d)) return 0;
  const ReadOnlyStatement read_only(&file);
  fcb.operation = d.operation;
  const StatementLock lock(&fcb);
  const bool changed = RefreshAndNoteChange(&file, d.text);
  int32_t hold_wait = -1;
  const bool armed = ReleaseOwnHoldAndDisarm(&file, &hold_wait, d.text);
  // A read with HOLD armed writes the held bit: it reads the disk.
  ReadCache* cache = armed ? nullptr : CacheForRead(&file);
  CachedReads reads(&fcb, cache, true);
  if (fcb.highest_live == 0) {
    SetBits(&file, d.end_bit);
    return Return(kRecordNotAvailable);
  }
  ClearBits(&file,
            kStateEof | kStateBof | kStateRecordPresent | kStateHeldHere);
  // NEXT clears 0x0040 and PREVIOUS 0x0020 at this point (the mirror bits).
  ClearBits(&file, d.restore_bit);

  KeyFile* key = nullptr;
  if (fcb.sequence_mode == kSequenceKey) {
    key = SequenceKey(&file);
    if (key == nullptr) StopStatement(file, kFileNotOpen, d.text);
    if (changed) {
      if (int rc = key->Refresh(); rc != 0) {
        StopNaming(file, rc, key->path(), d.text);
      }
    }
  } else if (fcb.sequence_mode != kSequenceRecords) {
    StopStatement(file, kInvalidRecordDeclaration, d.text);
  }

  const uint32_t old_position = fcb.key_position;
  const KeyTraversal old_traversal = file.traversal;
  uint32_t pos = fcb.key_position;
  bool first_pass = true;
  for (;;) {
    const bool found = key != nullptr
                           ? StepKey(&file, key, d, first_pass, changed)
                           : StepRecords(&file, d, &pos);
    first_pass = false;
    if (key != nullptr) pos = fcb.key_position;
    if (!found || pos < 1 || pos > fcb.record_count) {
      fcb.key_position = old_position;
      file.traversal = old_traversal;
      SetBits(&file, d.end_bit | d.restore_bit);
      return Return(kRecordNotAvailable);
    }
    fcb.key_position = pos;
    const int rc = ReadForStatement(&file, pos, armed, hold_wait, d.text);
    if (rc != 0) {
      // Left where it was, so that the same NEXT can be tried again.
      fcb.key_position = old_position;
      file.traversal = old_traversal;
      return Return(rc);
    }
    if (!fcb.record_prefix.deleted()) break;
  }

  Finish(&file, d, key, pos);
  // Where the files are mapped the next reads cost as little without it.
  if (cache != nullptr && key != nullptr && !fcb.data_view.Ready(fcb.data)) {
    ReadAheadLeaf(&file, d, cache);
  }
  return 0;
}

}  // namespace

int Next(RecordFile& file) { return Read(file, kForward); }
int Previous(RecordFile& file) { return Read(file, kBackward); }

}  // namespace taldo::files
