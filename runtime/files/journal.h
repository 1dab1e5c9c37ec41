// The journal of a file set (layout in journal_format.h): how an update
// becomes durable with one sync, and how a set is brought back whole after a
// station or the machine died in the middle of one.
//
// Commit (under the header lock, or in an exclusively opened set):
//   1. set aside the disk blocks the update's in-place writes will need
//      (a full disk stops the update here, before anything is written);
//   2. append the entry with the after-images of every write, and the state
//      naming it committed; sync the journal: the update is durable;
//   3. write the images in place, without syncing the files -- except where
//      the file system gives no cache id (a network folder): no station can
//      tell whether the memory holding them was lost, so the files written
//      are synced here, all at once;
//   4. mark the entry applied in the state (not synced).
// A checkpoint syncs every file of the set and then empties the journal; it
// runs when the journal grows past kJournalCheckpointBytes, at CLOSE, before
// BUILD and after each recovery.
//
// Recovery (Recover) replays committed entries, in order, under the header
// lock.  What it replays follows from the state:
//   - a writer died between steps 2 and 4 (committed > applied, and the
//     stored cache id is ours or empty): the entries after the last applied
//     one;
//   - the machine lost its memory (another, non-empty cache id), the state
//     is damaged, or the station is alone with the set (exclusive open,
//     BUILD): every committed entry since the checkpoint.
// An empty stored cache id says every applied entry was synced in place by
// its writer, so only a dead writer's entries are ever replayed.
//
// Holds are marked in place, outside the journal, by stations that may live
// on while another replays.  A replay that is not alone writes each entry
// that was already applied with the held mark of every record it covers as
// the data file has it just before the write (SetRecordLayout tells where
// the marks are): an old image must not take back a hold set after it.  A
// dead writer's unapplied entry is written as it is: no hold can have been
// set on its records since, as the writer had the header lock.  Replaying
// an entry twice gives the same bytes.
//
// What a replay writes (JournalReplayCheck, journal_replay_check.h).  A CRC
// only says the entry is as it was written, so before a replay writes
// anything every extent of every entry it would replay is held to what a
// real update can write; one that is not refuses the whole replay (and
// `taldofile check` reports the same), the error naming the journal:
//   R1. Its tag names a file the set has.
//   R2. offset + length fits in 32 bits, without wrapping.
//   R3. It ends no further past the file's end (as the entries before it
//       left the file) than the entry's writes to that file add up to: an
//       update grows a file only by what it writes there.
//   R4. Nothing in the data file's declaration block (offset 85 to the
//       first record, as the header gives it): no update writes it.
//   R5. An extent reaching into the data file's header starts at 0, covers
//       all 85 bytes, and they decode as a header the program would write:
//       the fields the declaration gives as the file's header has them (the
//       creatable and busy bits aside), busy mark and checksum 0, counts
//       within the number of records and the records within the file as the
//       entry leaves it.
//   R6. With a sound state, every entry before the last committed one
//       checks: only the last can be torn (its writer's sync never ended);
//       damage before it hides committed updates, and is refused.
#ifndef TALDO_RUNTIME_FILES_JOURNAL_H_
#define TALDO_RUNTIME_FILES_JOURNAL_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/files/file_declaration.h"
#include "runtime/files/journal_format.h"
#include "runtime/files/update_batch.h"
#include "runtime/platform/dos_file.h"
#include "runtime/platform/file_system.h"
#include "runtime/platform/mapped_view.h"

namespace taldo::files {

// The set's files by journal tag (journal_format.h) for the set `decl`
// declares with its data file at `data_path`: the data file, the memo file
// and each key file; "" for a tag the set does not have (no memo, an index).
std::vector<std::string> JournalSetPaths(const FileDeclaration& decl,
                                         const std::string& data_path);

// Where the held mark of each record sits in the data file (tag
// kJournalDataTag): record n's status byte is at first_record + (n - 1) x
// record_length + status_offset, and kept_bits are the bits of it a replay
// keeps as they are on disk.  Given by the file layer, which knows records;
// a record_length of 0 means not known, and nothing is kept.
struct JournalRecordLayout {
  uint32_t first_record = 0;
  uint16_t record_length = 0;
  uint16_t status_offset = 0;
  uint8_t kept_bits = 0;
};

// Where a set's history of updates stood: the journal's base and the
// sequence number of the last committed update.  Every update of a set with
// a journal commits a new sequence number before it writes anything in
// place, so two marks that are equal bound a time in which no update was
// written (locking.h, invariant 8).
struct JournalMark {
  uint64_t base = 0;
  uint64_t committed = 0;
  bool operator==(const JournalMark&) const = default;
};

// The journal grows to about this size before a checkpoint empties it.
inline constexpr uint32_t kJournalCheckpointBytes = 4u << 20;

class Journal {
 public:
  // Opens the journal at `path`, making it when missing (then synced with
  // its folder).  `set_paths[tag]` is the path of the set's file with that
  // tag ("" for a tag the set does not have); `set_mode` the DOS mode the
  // set is open with, for files the journal must open itself.  A journal
  // whose header and state are both damaged is started again, empty.
  // 0 or a DOS error number (the detail in platform::LastDosError()).
  static int Open(const std::string& path, std::vector<std::string> set_paths,
                  uint8_t set_mode, std::unique_ptr<Journal>* out);
  // Opens an existing journal only to look at it (PendingExtents): nothing
  // is made, written or synced, and no station is denied anything.  2 when
  // there is none.  A journal whose header and state are both damaged opens
  // as empty with damaged() true: recovery would start it again and replay
  // nothing from it.
  static int OpenToRead(const std::string& path,
                        std::vector<std::string> set_paths,
                        std::unique_ptr<Journal>* out);
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  const std::string& path() const { return path_; }
  // The path of the file the last failure was about.
  const std::string& failed_path() const { return failed_path_; }

  // The station's handle of a set file, used for replay and checkpoints
  // (a file not attached is opened for the moment when needed).
  void Attach(uint16_t tag, const platform::DosFile& file);
  void Detach(uint16_t tag);
  // Where replays find the held marks (see the top); set once the data
  // file's header is known, before the first Recover that is not alone.
  void SetRecordLayout(const JournalRecordLayout& layout) { layout_ = layout; }

  // Reads the state and replays what it says is missing (see the top);
  // `alone` replays every committed entry.  `*replayed`, when given, gets
  // the number of entries replayed.  0 or an error code.
  int Recover(bool alone, int* replayed = nullptr);
  // Steps 1 to 4 for the writes `batch` kept, then a checkpoint when due
  // (one that fails is tried again after the next update).
  // Codes from step 1 or 2 mean nothing of the update was applied (and it
  // will never be); a code from step 3 or 4 means it is durable and will be
  // finished by recovery.
  int Commit(UpdateBatch* batch);
  // Syncs every file of the set and empties the journal.
  int Checkpoint();
  // The mark of the state as last read or written: under the header lock,
  // after Recover, the mark of every update committed so far.
  JournalMark mark() const { return {state_.base, state_.committed}; }
  // Reads the state now, without the header lock, and tells whether it is
  // still at `mark`.  A state that cannot be read, or is being written (it
  // does not check), counts as moved on.  On a local disk the state is
  // looked at through a mapping of the journal (platform::MappedView), which
  // shows every station's writes at once without a system call; elsewhere
  // it is read from the file.
  bool StillAt(const JournalMark& mark);
  // True when entries wait for a checkpoint (as last read or written).
  bool has_entries() const { return !state_.empty(); }
  // True when a journal opened to read had its header and state damaged.
  bool damaged() const { return damaged_; }
  // Why the last Recover or PendingExtents refused the journal (R1 to R6,
  // returning kInvalidDataFile); empty when it did not.
  const std::string& refusal() const { return refusal_; }

  // What Recover would replay now, without writing anything: the extents of
  // the entries, in order (for `taldofile check`).  `alone` as for Recover.
  // A journal Recover would refuse is refused here the same way.
  int PendingExtents(bool alone, std::vector<JournalExtent>* out, int* entries);

 private:
  Journal(platform::DosFile file, std::string path,
          std::vector<std::string> set_paths, uint8_t set_mode);
  platform::FileSystem& Fs();
  int Fail(const platform::DosError& error, const std::string& path);
  // How the state was found: sound; torn (the header's base is taken and
  // every entry since is replayed); or torn with the header (nothing in the
  // journal can be trusted, nor is needed: see ReadState).
  enum class StateRead { kSound, kStateDamaged, kAllDamaged };
  int ReadState(StateRead* read);
  int WriteState(platform::FileSystem& fs);
  int Reset(uint64_t base);
  // The first sequence number to replay, or 0 when nothing is to be.
  uint64_t ReplayFrom(bool alone, StateRead read);
  // Scans the committed entries from `from`; `apply` gets each.
  int Scan(uint64_t from, const std::function<int(const JournalEntry&)>& apply,
           uint64_t* last);
  // The committed entries from `from` that a replay writes, in order, each
  // checked (R1 to R6); `*last` the last sequence number that checks.  0,
  // an error code, or kInvalidDataFile with refusal() saying why.
  int EntriesToReplay(uint64_t from, StateRead read,
                      std::vector<JournalEntry>* out, uint64_t* last);
  // Writes the entry's extents in place; `keep_held` keeps the held marks
  // in the data file as they are (see the top).
  int Apply(const JournalEntry& entry, bool keep_held);
  // Sets the kept bits of every status byte that `*image`, to be written at
  // `offset` of the data file `file`, covers to what the file holds now.
  int KeepHeldMarks(const platform::DosFile& file, uint32_t offset,
                    std::vector<uint8_t>* image);
  // The cache id the state is to store for an entry written now by a
  // station whose file system gave `ours`.
  std::string CacheIdToStore(const std::string& ours) const;
  // The handle for `tag`: attached, or opened now (closed by CloseOpened).
  int Handle(uint16_t tag, platform::DosFile* out);
  void CloseOpened();

  platform::DosFile file_;
  std::string path_;
  std::vector<std::string> set_paths_;
  uint8_t set_mode_;
  std::map<uint16_t, platform::DosFile> attached_;
  std::map<uint16_t, platform::DosFile> opened_;
  JournalState state_;
  JournalRecordLayout layout_;
  std::string failed_path_;
  std::string refusal_;
  platform::FileSystem* fs_ = nullptr;  // during Commit: the batch's base
  platform::MappedView state_view_;     // for StillAt
  bool read_only_ = false;              // opened by OpenToRead: never written
  bool damaged_ = false;
};

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_JOURNAL_H_
