/*
 * Reads and writes the data file of a set through its FileControlBlock: the fixed header at offset
 * 0, then records of record_length bytes (a prefix, then the record buffer) starting at
 * first_record_offset. ReadHeader is the gate for each statement: it takes the header lock, takes
 * up a journal another station made, lets the journal finish a dead writer's update, then waits
 * out or clears a busy mark before other calls trust the header. Adding and deleting records keep
 * a chain of deleted slots (chain_head, linked through each prefix's link) and the live range
 * (lowest_live..highest_live) in the block; WriteHeader puts these back on disk. The abandon
 * interval and the wait hooks are process-wide, shared by every set.
 */
#include "runtime/files/data_file.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "runtime/core/byte_order.h"
#include "runtime/core/wait_notice.h"
#include "runtime/files/file_name.h"
#include "runtime/files/header_lock.h"
#include "runtime/files/journal.h"
#include "runtime/platform/clock.h"

namespace taldo::files {
namespace {

using platform::DosError;

// Tenths of a second per BIOS tick: ticks x 100 div 182 (fixed).
constexpr uint64_t kTenthsNumerator = 100;
// A BIOS tick is about 1/18.2 s, so e.g. 91 ticks x 100 / 182 = 50 tenths (five seconds); integer
// division rounds down.
constexpr uint64_t kTenthsDenominator = 182;

// How long, in tenths, a busy mark whose stamp never changes is waited on before it is taken as
// abandoned; 0 turns that off, so only an OPEN clears a mark.
int32_t abandon_interval_tenths = 0;
// Read through CurrentWaitHooks by other waits too (the creation claim); empty hooks are skipped.
WaitHooks wait_hooks;

int Code(const DosError& error) { return error.code; }

// Cut or space-filled to exactly `size`: "AB" at 4 gives "AB  ", "ABCDEF" at 4 gives "ABCD".
std::string Padded(const std::string& text, size_t size) {
  std::string out = text.substr(0, size);
  out.resize(size, ' ');
  return out;
}

// The header as this station writes it: busy_mark is always 0 here, so writing it also clears any
// busy mark on disk.
FileHeader HeaderOf(const FileControlBlock& fcb) {
  FileHeader h;
  h.attributes = fcb.attributes;
  h.key_count = fcb.key_count;
  h.record_count = fcb.record_count;
  h.deleted_count = fcb.deleted_count;
  h.field_count = fcb.field_count;
  h.picture_count = fcb.picture_count;
  h.array_count = fcb.array_count;
  h.record_length = fcb.record_length;
  h.first_record_offset = fcb.first_record_offset;
  h.highest_live = fcb.highest_live;
  h.lowest_live = fcb.lowest_live;
  h.chain_head = fcb.chain_head;
  h.record_name = fcb.record_name;
  h.memo_name = fcb.memo_name;
  h.prefix = fcb.prefix;
  h.second_prefix = fcb.second_prefix;
  h.memo_length = fcb.memo_length;
  h.second_memo_word = fcb.second_memo_word;
  h.busy_mark = 0;
  h.stamp = fcb.stamp;
  h.checksum = 0;
  return h;
}

// A clock that reads earlier than `since` counts as no time passed, so a wrapped tick count never
// looks like a long wait.
uint64_t ElapsedTenths(uint64_t since) {
  const uint64_t now = platform::CurrentClock().Ticks();
  const uint64_t ticks = now >= since ? now - since : 0;
  return ticks * kTenthsNumerator / kTenthsDenominator;
}

// Every write of the data file in this file goes through here, so AssertMayWriteSet checks each
// one.
int WriteAt(FileControlBlock* fcb, uint64_t offset, const uint8_t* data,
            size_t size) {
  AssertMayWriteSet(*fcb);
  return Code(platform::DosWrite(fcb->data, offset, data, size));
}

// Reads exactly `size` bytes; a short read is 36.
int ReadExactly(FileControlBlock* fcb, uint64_t offset, uint8_t* data,
                size_t size) {
  size_t got = 0;
  DosError error = platform::DosRead(fcb->data, offset, data, size, &got);
  if (!error.ok()) return Code(error);
  // A read that succeeds but ends early (a truncated file) is reported as an invalid data file,
  // not as a DOS error.
  return got == size ? 0 : kInvalidDataFile;
}

// Guards the offset arithmetic: a header whose record length disagrees with this declaration's
// buffer, or whose records would start inside the header, makes every record call refuse with
// kInvalidDataFile.
bool RecordLengthIsUsable(const FileControlBlock& fcb) {
  return fcb.record_length == fcb.record_buffer.size() + kRecordPrefixSize &&
         fcb.first_record_offset >= kFileHeaderSize;
}

}  // namespace

// The reverse of HeaderOf: busy_mark and checksum stay on disk only, and declaration_block_size is
// never taken from the header.
void CopyHeader(const FileHeader& h, FileControlBlock* fcb) {
  fcb->attributes = h.attributes;
  fcb->key_count = h.key_count;
  fcb->record_count = h.record_count;
  fcb->deleted_count = h.deleted_count;
  fcb->field_count = h.field_count;
  fcb->picture_count = h.picture_count;
  fcb->array_count = h.array_count;
  fcb->record_length = h.record_length;
  fcb->first_record_offset = h.first_record_offset;
  fcb->highest_live = h.highest_live;
  fcb->lowest_live = h.lowest_live;
  fcb->chain_head = h.chain_head;
  fcb->record_name = h.record_name;
  fcb->memo_name = h.memo_name;
  fcb->prefix = h.prefix;
  fcb->second_prefix = h.second_prefix;
  fcb->memo_length = h.memo_length;
  fcb->second_memo_word = h.second_memo_word;
  fcb->stamp = h.stamp;
}

// Record buffer of the declared length filled with spaces, memo buffer only when the declaration
// has a memo; the header fields then come from the declaration, as for a new empty set.
FileControlBlock::FileControlBlock(const FileDeclaration* decl)
    : declaration(decl),
      open_files(&platform::ProcessOpenFiles()),
      record_buffer(decl->record_length, ' ') {
  memo.buffer.assign(decl->has_memo() ? decl->memo_length : 0, ' ');
  memo.owner = this;
  // A cleared record: strings blank, numbers zero.
  for (const FieldDeclaration& field : decl->fields) {
    if (field.kind == ValueKind::kString) continue;
    const size_t end =
        std::min<size_t>(field.offset + field.length, record_buffer.size());
    // A field running past the buffer is cut at its end rather than writing beyond it.
    for (size_t i = field.offset; i < end; ++i) record_buffer[i] = 0;
  }
  InitFromDeclaration(this);
}

FileControlBlock::~FileControlBlock() = default;

FileHeader WrittenHeader(const FileControlBlock& fcb) { return HeaderOf(fcb); }

// First record offset = header size + declaration block + one byte per picture; counts, chain and
// live range are zeroed. Both the constructor and CREATE's temporary set start from this.
void InitFromDeclaration(FileControlBlock* fcb) {
  const FileDeclaration& d = *fcb->declaration;
  fcb->attributes = d.attributes;
  fcb->declaration_block_size = static_cast<uint32_t>(DeclarationImageSize(d));
  fcb->first_record_offset = static_cast<uint32_t>(
      kFileHeaderSize + fcb->declaration_block_size + d.pictures.size());
  fcb->field_count = static_cast<uint16_t>(d.fields.size());
  fcb->picture_count = static_cast<uint16_t>(d.pictures.size());
  fcb->array_count = static_cast<uint16_t>(d.arrays.size());
  // On disk each record carries its prefix in front of the declared record.
  fcb->record_length =
      static_cast<uint16_t>(d.record_length + kRecordPrefixSize);
  fcb->key_count = static_cast<uint8_t>(d.keys.size());
  fcb->record_name = Padded(d.record_name, kHeaderNameSize);
  fcb->memo_name = Padded(d.memo_name, kHeaderNameSize);
  fcb->prefix = Padded(d.prefix, kHeaderPrefixSize);
  fcb->second_prefix = Padded(d.second_prefix, kHeaderPrefixSize);
  fcb->memo_length = d.has_memo() ? d.memo_length : 0;
  fcb->second_memo_word = d.has_memo() ? d.second_memo_word : 0;
  fcb->record_count = 0;
  fcb->deleted_count = 0;
  fcb->chain_head = 0;
  fcb->highest_live = 0;
  fcb->lowest_live = 0;
}

void SetAbandonInterval(int32_t tenths) {
  // A negative interval counts as 0, turning off the timed abandonment.
  abandon_interval_tenths = std::max<int32_t>(tenths, 0);
}

int32_t AbandonInterval() { return abandon_interval_tenths; }

void SetWaitHooks(WaitHooks hooks) { wait_hooks = std::move(hooks); }

const WaitHooks& CurrentWaitHooks() { return wait_hooks; }

namespace {

// A station writing the set without a journal opens the one another station
// made since (locking.h, invariant 9).  Under the header lock; 0 when there
// is still none, or a DOS error number when it cannot be opened.
int TakeUpJournalMadeSince(FileControlBlock* fcb) {
  // No journal file yet: nothing to do. One found is opened in the data file's own mode and given
  // its handle and record layout, so later writes are journalled like the other stations'.
  const std::string path = JournalFileName(fcb->path);
  if (!platform::DosFileExists(path)) return 0;
  std::unique_ptr<Journal> journal;
  const int code =
      Journal::Open(path, JournalSetPaths(*fcb->declaration, fcb->path),
                    fcb->data.mode, &journal);
  if (code != 0) return code;
  journal->Attach(kJournalDataTag, fcb->data);
  journal->SetRecordLayout(RecordLayoutForJournal(fcb));
  fcb->journal = std::move(journal);
  return 0;
}

}  // namespace

// Loops until the header bears no busy bit and no busy mark, leaving the raw header in `buffer`.
// With `lock`, each round takes the header lock; `keep` holds it past a successful return, and any
// failure releases it.
int ReadHeader(FileControlBlock* fcb, uint8_t* buffer, bool lock, bool keep) {
  std::optional<core::WaitNotice> busy_notice;
  for (;;) {
    if (lock) {
      if (int code = TakeHeaderLock(fcb); code != 0) return code;
    }
    // Only a shared, writable file without a journal looks for one; a read-only or exclusive
    // station never takes one up here.
    if (lock && fcb->header_locked && fcb->shared() && !fcb->journal &&
        fcb->data.can_write()) {
      if (int code = TakeUpJournalMadeSince(fcb); code != 0) {
        ReleaseHeaderLock(fcb);
        return code;
      }
    }
    // The lock's first holder after a writer that died mid-update finishes
    // that update before anything is read (journal.h).
    if (lock && fcb->header_locked && fcb->journal) {
      if (int code = fcb->journal->Recover(false); code != 0) {
        ReleaseHeaderLock(fcb);
        return code;
      }
    }
    size_t got = 0;
    DosError error =
        platform::DosRead(fcb->data, 0, buffer, kFileHeaderSize, &got);
    if (!error.ok() || got < kFileHeaderSize) {
      if (lock) ReleaseHeaderLock(fcb);
      return error.ok() ? kInvalidDataFile : Code(error);
    }
    FileHeader header;
    int code = DecodeFileHeader(buffer, kFileHeaderSize, &header);
    const uint16_t cipher = kAttrHeaderEnciphered | kAttrRecordsEnciphered;
    // Enciphering bits that differ from the declaration mean these records cannot be read as
    // declared.
    if (code == 0 && (header.attributes & cipher) !=
                         (fcb->declaration->attributes & cipher)) {
      code = kInvalidRecordDeclaration;
    }
    if (code != 0) {
      if (lock) ReleaseHeaderLock(fcb);
      return code;
    }
    // kStateNoBusyWait ignores the busy bit only; a nonzero busy mark is still waited on.
    const bool busy_bit =
        (header.attributes & kAttrBusy) && !(fcb->state & kStateNoBusyWait);
    if (!busy_bit && header.busy_mark == 0) {
      fcb->busy_interval_running = false;
      if (lock && !keep) ReleaseHeaderLock(fcb);
      return 0;
    }
    // While opening, any mark is taken as left by a holder that is gone, and is cleared at once.
    bool holder_gone = fcb->operation == kOpOpen;
    if (!holder_gone && abandon_interval_tenths > 0) {
      // Any change of stamp means the holder is still making progress, so the interval starts
      // over; only a stamp unchanged for the whole interval, e.g. 50 tenths, about 91 ticks,
      // counts as abandoned.
      if (!fcb->busy_interval_running || !(header.stamp == fcb->stamp)) {
        fcb->stamp = header.stamp;
        fcb->busy_since_ticks = platform::CurrentClock().Ticks();
        fcb->busy_interval_running = true;
      } else if (ElapsedTenths(fcb->busy_since_ticks) >=
                 static_cast<uint64_t>(abandon_interval_tenths)) {
        holder_gone = true;
      }
    }
    if (holder_gone) {
      // The mark is stale: clear the busy bit and the mark (both, so that the
      // next statement does not wait again) and write the header back,
      // still under the lock that the read was made under.
      fcb->busy_interval_running = false;
      core::PutU16(buffer + data_header::kAttributes,
                   header.attributes & ~kAttrBusy);
      core::PutU32(buffer + data_header::kBusyMark, 0);
      // A handle that cannot write clears the mark only in `buffer`: the return is 0 and the disk
      // keeps the mark.
      if (fcb->data.can_write()) {
        code = WriteAt(fcb, 0, buffer, kFileHeaderSize);
      }
      if (lock && (!keep || code != 0)) ReleaseHeaderLock(fcb);
      return code;
    }
    // The lock is let go before waiting so that the busy holder can take it and finish.
    if (lock) ReleaseHeaderLock(fcb);
    // One notice for the whole wait, kept across rounds and gone when the function returns.
    if (!busy_notice) {
      busy_notice.emplace(core::WaitReason::kBusyFile, fcb->declaration->name);
    }
    busy_notice->Turn();
    if (wait_hooks.poll_break) wait_hooks.poll_break();
    if (wait_hooks.click) wait_hooks.click();
  }
}

// Only the fields other stations change are refreshed; the layout fields stay as the block has
// them.
int RefreshHeader(FileControlBlock* fcb, bool keep) {
  uint8_t buffer[kFileHeaderSize];
  int code = ReadHeader(fcb, buffer, true, keep);
  if (code != 0) return code;
  FileHeader h;
  // Already decoded without error by ReadHeader, so the result is not checked again.
  DecodeFileHeader(buffer, sizeof buffer, &h);
  fcb->attributes = h.attributes;
  fcb->record_count = h.record_count;
  fcb->deleted_count = h.deleted_count;
  fcb->highest_live = h.highest_live;
  fcb->lowest_live = h.lowest_live;
  fcb->chain_head = h.chain_head;
  fcb->stamp = h.stamp;
  return 0;
}

int WriteHeader(FileControlBlock* fcb) {
  uint8_t buffer[kFileHeaderSize];
  EncodeFileHeader(HeaderOf(*fcb), buffer);
  return WriteAt(fcb, 0, buffer, sizeof buffer);
}

// The mapped view is tried first, then the read cache, then a plain read; `*got` may come back
// short of a record with code 0.
int ReadRecordBytes(FileControlBlock* fcb, ReadCache* cache, uint32_t number,
                    uint8_t* out, size_t* got) {
  *got = 0;
  if (number == 0 || !RecordLengthIsUsable(*fcb)) return kInvalidDataFile;
  const uint64_t offset =
      RecordOffset(fcb->first_record_offset, fcb->record_length, number);
  if (fcb->data_view.ReadAt(fcb->data, offset, out, fcb->record_length)) {
    *got = fcb->record_length;
    return 0;
  }
  if (cache != nullptr) {
    return cache->Read(CachedFile::kData, fcb->data, offset, out,
                       fcb->record_length, got);
  }
  return Code(
      platform::DosRead(fcb->data, offset, out, fcb->record_length, got));
}

int ReadRecord(FileControlBlock* fcb, uint32_t number) {
  if (number == 0 || !RecordLengthIsUsable(*fcb)) return kInvalidDataFile;
  // Prefix and data in one read, into a scratch copy so that a short read
  // leaves the record buffer as it was.  A deleted record needs only its
  // prefix.
  std::vector<uint8_t>& bytes = fcb->read_scratch;
  bytes.resize(fcb->record_length);
  size_t got = 0;
  const int code =
      ReadRecordBytes(fcb, fcb->cached_reads, number, bytes.data(), &got);
  if (code != 0) return code;
  // Fewer bytes than a prefix leave no status to go by.
  if (got < kRecordPrefixSize) return kInvalidDataFile;
  fcb->record_prefix = DecodeRecordPrefix(bytes.data());
  if (fcb->record_prefix.deleted()) return 0;
  // A live record must be whole; a deleted one was done above with its prefix alone.
  if (got < bytes.size()) return kInvalidDataFile;
  std::copy(bytes.begin() + kRecordPrefixSize, bytes.end(),
            fcb->record_buffer.begin());
  return 0;
}

// `number` > 0 rewrites that record, keeping its status with the rewritten bit. 0 adds one: the
// head of the deleted chain is reused when the set allows it and that slot reads as deleted, else
// the record is appended as record_count + 1. `*written` gets the number used.
int WriteRecord(FileControlBlock* fcb, uint32_t number, uint32_t* written) {
  if (!RecordLengthIsUsable(*fcb)) return kInvalidDataFile;
  uint8_t status = 0;
  if (number > 0) {
    status = fcb->record_prefix.status | kStatusRewritten;
  } else {
    status = kStatusAdded;
    const uint32_t head = fcb->chain_head;
    bool reused = false;
    if ((fcb->attributes & kAttrReuseDeleted) && head != 0 &&
        head <= fcb->record_count) {
      uint8_t head_status = 0;
      int code = ReadStatus(fcb, head, &head_status);
      // A status that cannot be read whole is not an error here: the record is appended instead.
      if (code != 0 && code != kInvalidDataFile) return code;
      if (code == 0 && (head_status & kStatusDeleted)) {
        uint8_t prefix[kRecordPrefixSize];
        code = ReadExactly(
            fcb,
            RecordOffset(fcb->first_record_offset, fcb->record_length, head),
            prefix, sizeof prefix);
        if (code != 0) return code;
        number = head;
        // The reused slot's link names the next deleted slot, which becomes the new head.
        fcb->chain_head = DecodeRecordPrefix(prefix).link;
        if (fcb->deleted_count > 0) --fcb->deleted_count;
        reused = true;
      }
    }
    if (!reused) {
      // Numbering stops at UINT32_MAX instead of wrapping to 0, which is never a record number.
      if (fcb->record_count == UINT32_MAX) return kInvalidDataFile;
      number = ++fcb->record_count;
    }
  }
  fcb->record_prefix.status = status;
  std::vector<uint8_t> bytes(fcb->record_length);
  EncodeRecordPrefix(fcb->record_prefix, bytes.data());
  std::copy(fcb->record_buffer.begin(), fcb->record_buffer.end(),
            bytes.begin() + kRecordPrefixSize);
  int code = WriteAt(
      fcb, RecordOffset(fcb->first_record_offset, fcb->record_length, number),
      bytes.data(), bytes.size());
  if (code != 0) return code;
  *written = number;
  return 0;
}

// A lowest_live of 0 means no live record yet, so the first one added sets both ends.
void NoteRecordAdded(FileControlBlock* fcb, uint32_t number) {
  if (number > fcb->highest_live) fcb->highest_live = number;
  if (fcb->lowest_live == 0 || fcb->lowest_live > number) {
    fcb->lowest_live = number;
  }
}

// Puts the record on top of the deleted chain: deleted bit set, held bit cleared, link to the old
// head. The old prefix's link is handed back in `*first_memo_block` before it is overwritten.
// Works from the prefix in the block, so the record must have been read first.
int DeleteRecordSlot(FileControlBlock* fcb, uint32_t number,
                     uint32_t* first_memo_block) {
  if (number == 0 || number > fcb->record_count) return kInvalidDataFile;
  *first_memo_block = fcb->record_prefix.link;
  RecordPrefix prefix;
  prefix.status = static_cast<uint8_t>(
      (fcb->record_prefix.status | kStatusDeleted) & ~kStatusHeld);
  prefix.link = fcb->chain_head;
  uint8_t bytes[kRecordPrefixSize];
  EncodeRecordPrefix(prefix, bytes);
  int code = WriteAt(
      fcb, RecordOffset(fcb->first_record_offset, fcb->record_length, number),
      bytes, sizeof bytes);
  if (code != 0) return code;
  fcb->record_prefix = prefix;
  fcb->chain_head = number;
  ++fcb->deleted_count;
  // Move the live range past the deleted record, reading status bytes.
  if (number == fcb->highest_live) {
    uint32_t n = number;
    fcb->highest_live = 0;
    while (--n >= 1) {
      uint8_t status = 0;
      code = ReadStatus(fcb, n, &status);
      if (code != 0) return code;
      if (!(status & kStatusDeleted)) {
        fcb->highest_live = n;
        break;
      }
    }
  }
  if (number == fcb->lowest_live) {
    fcb->lowest_live = 0;
    // Scans up to record_count for the next live record.
    for (uint32_t n = number + 1; n <= fcb->record_count; ++n) {
      uint8_t status = 0;
      code = ReadStatus(fcb, n, &status);
      if (code != 0) return code;
      if (!(status & kStatusDeleted)) {
        fcb->lowest_live = n;
        break;
      }
    }
  }
  // No live record left at the top means none at all, so both ends are 0.
  if (fcb->highest_live == 0) fcb->lowest_live = 0;
  return 0;
}

int ReadStatus(FileControlBlock* fcb, uint32_t number, uint8_t* status) {
  if (number == 0 || !RecordLengthIsUsable(*fcb)) return kInvalidDataFile;
  return ReadExactly(
      fcb, RecordOffset(fcb->first_record_offset, fcb->record_length, number),
      status, 1);
}

// The journal takes first_record_offset from the header on disk when that header decodes and
// agrees with this block's record length, else from the block.
JournalRecordLayout RecordLayoutForJournal(FileControlBlock* fcb) {
  JournalRecordLayout layout;
  layout.first_record = fcb->first_record_offset;
  layout.record_length = fcb->record_length;
  layout.status_offset = kRecordStatusOffset;
  layout.kept_bits = kStatusHeld;
  uint8_t bytes[kFileHeaderSize];
  FileHeader header;
  if (ReadExactly(fcb, 0, bytes, sizeof bytes) == 0 &&
      DecodeFileHeader(bytes, sizeof bytes, &header) == 0 &&
      header.record_length == fcb->record_length &&
      header.first_record_offset >= kFileHeaderSize) {
    layout.first_record = header.first_record_offset;
  }
  return layout;
}

namespace {

int ChangeHeldBit(FileControlBlock* fcb, uint32_t number, bool held) {
  // A read-only file neither records nor writes the held bit and reports success.
  if (fcb->read_only()) return 0;
  if (number == 0 || !RecordLengthIsUsable(*fcb)) return kInvalidDataFile;
  uint8_t& status = fcb->record_prefix.status;
  status = held ? static_cast<uint8_t>(status | kStatusHeld)
                : static_cast<uint8_t>(status & ~kStatusHeld);
  // Writes just the first byte of the record, where its status is, after changing the in-memory
  // prefix.
  return WriteAt(
      fcb, RecordOffset(fcb->first_record_offset, fcb->record_length, number),
      &status, 1);
}

}  // namespace

int SetHeldBit(FileControlBlock* fcb, uint32_t number) {
  return ChangeHeldBit(fcb, number, true);
}

int ClearHeldBit(FileControlBlock* fcb, uint32_t number) {
  return ChangeHeldBit(fcb, number, false);
}

int CommitFile(FileControlBlock* fcb) {
  // Files that do not commit get 0 without a DOS call.
  if (!fcb->commits()) return 0;
  return Code(platform::DosCommit(fcb->data));
}

}  // namespace taldo::files
