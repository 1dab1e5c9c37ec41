// A declared record file while the program runs: the file control block of
// the data file (data_file.h), the key control blocks of its keys
// (key_file.h) and the station's sequence position.  The file statements
// (statements.h) work on a RecordFile; the application declares one per file
// and names its keys through KeyRef (`files::Set(cases.key(kDateKey))`).
//
// Sequence position (SET, NEXT, PREVIOUS, SKIP):
//   - fcb.sequence_mode: 0 none, 1 record number order, 2 key order;
//     fcb.sequence_key: the key's 0-based index + 1 in key order, 0 for the
//     file itself;
//   - fcb.key_position: the record number at the position;
//   - traversal: in key order the copy of the leaf at the position and the
//     index in it (KeyTraversal, kept valid by the tree during this station's
//     own insertions and deletions);
//   - position_value / position_record: the position entry, by which the
//     position is found again after another station changed the file.
#ifndef TALDO_RUNTIME_FILES_FILE_CONTROL_H_
#define TALDO_RUNTIME_FILES_FILE_CONTROL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/data_file.h"
#include "runtime/files/file_declaration.h"
#include "runtime/files/key_file.h"
#include "runtime/files/key_tree.h"
#include "runtime/platform/open_file_table.h"

namespace taldo::files {

// Sequence modes (fixed values).
inline constexpr uint8_t kSequenceNone = 0;
inline constexpr uint8_t kSequenceRecords = 1;
inline constexpr uint8_t kSequenceKey = 2;

// Return codes of the statements (fixed run-time error numbers).
inline constexpr int kRecordNotAvailable = 33;
inline constexpr int kRecordNotFound = 35;
inline constexpr int kFileNotOpen = 37;
inline constexpr int kDuplicateKey = 40;
inline constexpr int kRecordAlreadyHeld = 43;
inline constexpr int kMustRebuild = 46;
inline constexpr int kFileAlreadyOpenCode = 51;
inline constexpr int kExclusiveAccessRequired = 63;
inline constexpr int kOpenedReadOnly = 67;
// Internal stops (fixed): a statement given something that is not a file
// declaration, and a close that failed.
inline constexpr int kStopNotAFile = 1013;
inline constexpr int kStopCloseFailed = 1014;

class RecordFile;

// A key (or index) of a record file: the file and the key's 0-based index in
// the declaration.  Plain value.
struct KeyRef {
  RecordFile* file = nullptr;
  int index = 0;
};

class RecordFile {
 public:
  // `declaration` and `open_files` are not owned and must outlive the file.
  explicit RecordFile(
      const FileDeclaration* declaration,
      platform::OpenFileTable* open_files = &platform::ProcessOpenFiles());
  // Closes the files without writing anything (no statement runs).
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  const FileDeclaration& declaration() const { return *fcb.declaration; }
  KeyRef key(int index) { return KeyRef{this, index}; }
  int key_count() const { return static_cast<int>(keys.size()); }
  // The record buffer (declared record length bytes) and the memo buffer.
  uint8_t* record() { return fcb.record_buffer.data(); }
  std::vector<uint8_t>& memo() { return fcb.memo.buffer; }
  bool is_open() const { return fcb.is_open(); }

  // --- State used by the statements (statements.h) ---
  FileControlBlock fcb;
  std::vector<std::unique_ptr<KeyFile>> keys;  // one per key or index
  KeyTraversal traversal;
  std::vector<uint8_t> position_value;  // the position entry's key value
  uint32_t position_record = 0;         // and its record number
  // The abandon-interval timer of the held-record wait.
  bool hold_timer_running = false;
  uint64_t hold_timer_ticks = 0;
};

// --- Helpers shared by the statement sources ---

// Stops the program with `code`; the message is the full path of `file`'s
// data file when the station's open-files table lists it, else `text`.  The
// header lock is given back first: the stop's report waits for a key, and
// other stations must not wait with it.
[[noreturn]] void StopStatement(RecordFile& file, int code,
                                std::string_view text);
// Stops naming `path` (a key or memo file) when the table lists it.
[[noreturn]] void StopNaming(RecordFile& file, int code,
                             const std::string& path, std::string_view text);

// True when the state word has `bits` (any of them).
inline bool Has(const RecordFile& f, uint16_t bits) {
  return (f.fcb.state & bits) != 0;
}
inline void SetBits(RecordFile* f, uint16_t bits) { f->fcb.state |= bits; }
inline void ClearBits(RecordFile* f, uint16_t bits) {
  f->fcb.state = static_cast<uint16_t>(f->fcb.state & ~bits);
}

// In shared mode the header is re-read under the header lock, kept until
// the statement's StatementLock (header_lock.h) goes; in exclusive mode the
// block is already right.  Returns 0 or the error of ReadHeader -- a header
// lock that could not be had among them, which the statement stops with.
[[nodiscard]] int BeginStatement(RecordFile* file);

// The sequence key's KeyFile, nullptr in record order or when it is closed.
KeyFile* SequenceKey(RecordFile* file);

// After a record was read or written: every key's saved value from the record
// buffer.
void SaveKeyValues(RecordFile* file);

// Copies the sequence state bits into the traversal before this station
// changes the sequence key's tree, and back afterwards (the tree moves the
// position and its flags when it moves entries).
void TraversalFromState(RecordFile* file);
void StateFromTraversal(RecordFile* file);

// Reads the memo of the record in fcb.record_prefix into the memo buffer
// when the file has one; a failure stops with the memo file's name.
void ReadMemoOrStop(RecordFile* file, std::string_view text);

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_FILE_CONTROL_H_
