// The data file of a declared file set: its 85-byte header, the file control
// block that mirrors it while the file is known to the program, and the
// primitives that read and write the header and the records.
//
// The file header is described in data_file_header.h.
// The declaration block (file_declaration.h) follows the header; the records
// (record.h) follow the block.
//
// The locking rules that every station keeps (header lock, header freshness,
// the order inside an update, change stamp, held bit, commit) are written
// once, as numbered invariants, in locking.h.  Busy marks: this system never
// sets one; it waits while another program's mark is set and writes 0 at
// offset 71 with every header it writes.
#ifndef TALDO_RUNTIME_FILES_DATA_FILE_H_
#define TALDO_RUNTIME_FILES_DATA_FILE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/files/change_stamp.h"
#include "runtime/files/data_file_header.h"
#include "runtime/files/file_declaration.h"
#include "runtime/files/memo.h"
#include "runtime/files/read_cache.h"
#include "runtime/files/record.h"
#include "runtime/platform/dos_file.h"
#include "runtime/platform/mapped_view.h"
#include "runtime/platform/open_file_table.h"

namespace taldo::files {

class Journal;
struct JournalRecordLayout;

inline constexpr size_t kHeaderLockOffset = 0;

// Error codes the primitives give (fixed run-time error numbers).
inline constexpr int kErrorInCreate = 45;
inline constexpr int kNoCreateAttribute = 54;
inline constexpr int kLogoutAlreadyActive = 59;

// Open state (fixed values).
inline constexpr uint8_t kOpenClosed = 0;
inline constexpr uint8_t kOpenExclusive = 1;
inline constexpr uint8_t kOpenShared = 4;
inline constexpr uint8_t kOpenReadOnly = 0x80;

// State word bits.
inline constexpr uint16_t kStateBof = 0x0001;
inline constexpr uint16_t kStateEof = 0x0002;
inline constexpr uint16_t kStateRecordPresent = 0x0004;
inline constexpr uint16_t kStateAtEnd = 0x0008;
inline constexpr uint16_t kStateNextTakesPosition = 0x0020;
inline constexpr uint16_t kStatePreviousTakesPosition = 0x0040;
inline constexpr uint16_t kStateCommit = 0x0080;
inline constexpr uint16_t kStateHoldArmed = 0x0100;
inline constexpr uint16_t kStateNoBusyWait = 0x0200;
inline constexpr uint16_t kStatePositionFromSet = 0x0400;
inline constexpr uint16_t kStateOwnInsertion = 0x0800;
inline constexpr uint16_t kStateHeldHere = 0x1000;
inline constexpr uint16_t kStateAfterOpen = 0x0083;

// Current operation values (fixed).
inline constexpr uint8_t kOpSet = 1;
inline constexpr uint8_t kOpGet = 2;
inline constexpr uint8_t kOpNext = 3;
inline constexpr uint8_t kOpPrevious = 4;
inline constexpr uint8_t kOpAdd = 5;
inline constexpr uint8_t kOpPut = 6;
inline constexpr uint8_t kOpDelete = 7;
inline constexpr uint8_t kOpOpen = 9;
inline constexpr uint8_t kOpShare = 14;
inline constexpr uint8_t kOpSkip = 18;
inline constexpr uint8_t kOpCreate = 19;
inline constexpr uint8_t kOpBuild = 22;

inline constexpr size_t kTraversalNodeSize = 512;

// The file control block: one per file declaration while the program runs.
struct FileControlBlock {
  // Sizes the record and memo buffers from `declaration` (not owned; must
  // outlive the block) and copies its header fields.
  explicit FileControlBlock(const FileDeclaration* declaration);
  ~FileControlBlock();
  FileControlBlock(const FileControlBlock&) = delete;
  FileControlBlock& operator=(const FileControlBlock&) = delete;

  const FileDeclaration* declaration;
  std::string path;                     // full path of the data file once named
  platform::OpenFileTable* open_files;  // the station's table (not owned)

  uint16_t attributes = 0;
  uint32_t declaration_block_size = 0;
  uint32_t first_record_offset = 0;
  uint16_t field_count = 0;
  uint16_t picture_count = 0;
  uint16_t array_count = 0;
  uint16_t record_length = 0;  // on disk, prefix included
  uint8_t key_count = 0;
  std::string record_name, memo_name, prefix, second_prefix;  // 12,12,3,3
  uint16_t second_memo_word = 0;
  uint16_t memo_length = 0;
  platform::DosFile data;
  uint16_t cipher_word = 0;
  uint8_t open_state = kOpenClosed;
  uint16_t state = 0;
  uint8_t operation = 0;
  RecordPrefix record_prefix;  // of the current record
  uint32_t current_record = 0;
  uint32_t key_position = 0;
  uint32_t record_count = 0;
  uint32_t deleted_count = 0;
  uint32_t chain_head = 0;
  uint32_t highest_live = 0;
  uint32_t lowest_live = 0;
  uint8_t sequence_mode = 0;
  uint16_t sequence_key = 0;
  ChangeStamp stamp;
  int32_t hold_wait = -1;  // seconds; -1 none
  bool header_locked = false;
  uint32_t stamp_seen = 0;
  std::array<uint8_t, kTraversalNodeSize> traversal_node{};
  uint8_t traversal_index = 0;
  uint32_t traversal_node_number = 0;

  std::vector<uint8_t> record_buffer;  // declared record length; never resized
  // A record as read from disk, prefix included; kept between reads so that
  // a sequential read allocates nothing.
  std::vector<uint8_t> read_scratch;
  std::vector<uint8_t> memo_scratch;  // a memo as read, likewise
  MemoControlBlock memo;              // memo buffer and memo file
  // The set's journal while the set is open for writing and has one.
  std::unique_ptr<Journal> journal;
  // The data file mapped for reading where that is allowed
  // (platform::MappedView::ReadAt); reset when the file is closed.
  platform::MappedView data_view;
  // Blocks kept for sequential reads (read_cache.h), made by the first one;
  // `cached_reads` is set while a read may go through it.
  std::unique_ptr<ReadCache> read_cache;
  ReadCache* cached_reads = nullptr;
  bool read_cache_for_keys = false;  // the set fitted it when it was made

  // Busy-mark wait: tick at which the abandon interval started, and whether
  // it runs.
  uint64_t busy_since_ticks = 0;
  bool busy_interval_running = false;

  bool is_open() const { return open_state != kOpenClosed; }
  bool shared() const { return (open_state & 0x7F) == kOpenShared; }
  bool read_only() const { return open_state & kOpenReadOnly; }
  bool commits() const { return state & kStateCommit; }
};

// Copies an (already checked) header into the file control block.
void CopyHeader(const FileHeader& header, FileControlBlock* fcb);
// The header WriteHeader builds from `fcb` (busy mark and checksum 0).
FileHeader WrittenHeader(const FileControlBlock& fcb);

// Header fields of `fcb` set from its declaration (attribute word, counts,
// lengths, first record offset, names, memo words); counters cleared.
void InitFromDeclaration(FileControlBlock* fcb);

// The abandon interval of STALEWAIT, in tenths of a second (0 = off).  With
// it set, a busy mark whose file's change stamp stays unchanged that long is
// taken as abandoned.
void SetAbandonInterval(int32_t tenths);
int32_t AbandonInterval();

// What a wait does between attempts: answer a pending keyboard break and
// sound a click.  Both may be empty.
struct WaitHooks {
  std::function<void()> poll_break;
  std::function<void()> click;
};
void SetWaitHooks(WaitHooks hooks);
const WaitHooks& CurrentWaitHooks();

// Header lock (locking.h, rule 1; header_lock.h, which also holds the guard
// that gives it back).  Take does nothing for a file opened read-only or a
// lock already held; otherwise it retries at once while another station
// holds the byte, answering a keyboard break through the wait hooks and
// showing a long wait (wait_notice.h).  It returns 0 with the lock held, or
// the DOS error number of a request refused for any other reason (the
// detail in platform::LastDosError(), DosError::no_locks() when the file
// system gives no byte-range locks): never a lock taken as granted.  Release
// unlocks only a lock marked held.
[[nodiscard]] int TakeHeaderLock(FileControlBlock* fcb);
void ReleaseHeaderLock(FileControlBlock* fcb);

// The primitives.  Each returns 0 or an error code: a DOS error number (the
// detail in platform::LastDosError(); callers stop the program with it and
// the file's path), 36 for a short or foreign header or a short record, 47
// for enciphering bits that differ from the declaration.

// Reads the header into `buffer` (85 bytes).  With `lock` the header lock is
// taken first (a refused lock is the error returned) and, unless `keep`,
// released after the read; every error return releases a kept lock.  Waits while another program has the file
// busy (see the busy marks above and AbandonInterval); a long busy wait is
// shown (wait_notice.h).
int ReadHeader(FileControlBlock* fcb, uint8_t* buffer, bool lock, bool keep);
// ReadHeader with the lock, then copies the attribute word, counts, live
// range, chain head and change stamp into `fcb`.
int RefreshHeader(FileControlBlock* fcb, bool keep);
// Writes the header built from `fcb` at offset 0.
int WriteHeader(FileControlBlock* fcb);

// Reads record `number` into fcb->record_prefix and, unless it is deleted,
// fcb->record_buffer.  Saving the keys' values is the caller's next step.
// While fcb->cached_reads is set the bytes come through that cache.
int ReadRecord(FileControlBlock* fcb, uint32_t number);
// The bytes of record `number`, prefix included, into `out`
// (fcb->record_length bytes); `*got` as for DosRead.  From the data file's
// mapping where it may be read so (data_view), else through `cache` when
// given (which may answer kReadCacheMiss).
int ReadRecordBytes(FileControlBlock* fcb, ReadCache* cache, uint32_t number,
                    uint8_t* out, size_t* got);
// number == 0: writes a new record (reusing the head of the deleted chain
// when the file reuses deleted records) and returns its number through
// `*written`; number > 0 rewrites that record with status | 0x04.  The
// prefix written is fcb->record_prefix's link with the new status; the
// counters changed reach the disk with the caller's WriteHeader.
int WriteRecord(FileControlBlock* fcb, uint32_t number, uint32_t* written);
// Pushes record `number` on the deleted chain: status |= 0x10 with the held
// bit cleared, link = old chain head, chain head = number, deleted count + 1;
// then moves the live range past it.  `*first_memo_block` receives the link
// the record had (its memo), from fcb->record_prefix: the caller has read
// the record first.  EOF/BOF effects of the live range are the caller's.
int DeleteRecordSlot(FileControlBlock* fcb, uint32_t number,
                     uint32_t* first_memo_block);
// Widens the live range for a record just added.
void NoteRecordAdded(FileControlBlock* fcb, uint32_t number);

int ReadStatus(FileControlBlock* fcb, uint32_t number, uint8_t* status);
// Where the held marks sit in the data file, for the journal's replays: from
// the header on disk (records never move once the file is made), else, when
// it cannot be read, from the declaration.  Read under the header lock or
// with the file to oneself.
JournalRecordLayout RecordLayoutForJournal(FileControlBlock* fcb);
// Set or clear the held bit in fcb->record_prefix and write that byte
// (nothing happens for a file opened read-only).
int SetHeldBit(FileControlBlock* fcb, uint32_t number);
int ClearHeldBit(FileControlBlock* fcb, uint32_t number);

// Forces the data file to disk when the file commits after each update.
int CommitFile(FileControlBlock* fcb);

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_DATA_FILE_H_
