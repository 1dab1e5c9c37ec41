// How stations sharing a file set keep it consistent, and the commit that
// ends every update.
//
// Locking invariants (every statement in statements.h keeps them; the
// primitives that take and release the lock are in data_file.h):
//   1. Header lock.  A station that has the data file open shared and not
//      read-only takes the exclusive byte lock on byte 0 at the start of every
//      statement that reads the header or changes the file (BeginStatement),
//      and releases it at the end of that statement, on every path, errors
//      and stops included (the statement's StatementLock, header_lock.h).
//      It never holds it between statements and never takes it twice.  A
//      lock request refused for any reason but another station holding the
//      byte stops the statement with the DOS error before it writes
//      anything: nothing is ever written to a shared file without the lock
//      (checked at every write in debug builds, AssertMayWriteSet), and
//      SHARE takes the lock once at the open, so a folder that gives no
//      byte-range locks is refused there (core::error_code::kNoByteLocks).
//      Exclusive files take no lock: the sharing mode denies others write
//      access (and a file system without locks, where no sharing mode can be
//      enforced, refuses every open).
//   2. Header freshness.  Under the lock the station re-reads the header
//      (counts, live range, deleted chain, change stamp) and the root of each
//      key it uses, so nothing it decides on is older than the lock.
//   3. Order inside an update.  lock; checks (duplicates, held bit, current
//      record); memo; record; header; keys; commit; unlock.  A check that
//      fails returns before anything is written, so 40 and 33 leave every
//      file as it was.  A reader under the lock therefore never sees a
//      record without its key entries or counts that disagree with the keys.
//   4. Change stamp.  An update that changes any key (ADD, DELETE, a PUT that
//      changes a key value) renews the stamp before it writes the header; a
//      PUT of non-key fields leaves header and stamp alone.  A station that
//      finds a stamp other than the one it remembered finds its key position
//      again by its position entry (value and record number) before moving.
//   5. Held bit.  Bit 0x40 of the status byte on disk; state bit 0x1000 says
//      this station set it.  It is set only under the header lock by a read
//      with HOLD armed, and cleared by the holder's PUT, DELETE, RELEASE,
//      next read or CLOSE, or by a station whose abandon interval ran out.
//      PUT and DELETE of a record held by another station return 33.
//   6. Commit.  The update's last step before unlocking makes it durable:
//      its writes, held in memory until then, go to the set's journal with
//      one sync and are then written in place (journal.h); a set without a
//      journal writes in place and forces every file it wrote to disk
//      (UpdateCommit below).  Another station that takes the lock next, or a
//      crash after the unlock, finds the update whole.
//   7. Recovery.  A station that takes the header lock first finishes what a
//      writer that died after its journal sync left unwritten, before it
//      reads anything (ReadHeader); what it replays was written by that
//      writer alone, so held bits set since by live stations are kept.
//   8. Reads without the lock.  NEXT and PREVIOUS without HOLD, taking one
//      simple step (along the leaf read last, or to the next record number)
//      while this station holds no record, may read the record and its memo
//      without the header lock -- from the files' mappings on a local disk
//      (platform::MappedView: what a read of the file would give now), or
//      from blocks kept from an earlier read (read_cache.h) -- as long as
//      nothing can have changed since the last read under the lock:
//        - this process has written nothing since (platform::WriteCount);
//        - a file opened exclusively and for writing: no other station
//          writes it;
//        - a shared file: the journal's state, read without the lock after
//          the record and memo were, still names the update that was the
//          last committed at that locked read (its mark, journal.h).  Every
//          update, a PUT of non-key fields included, commits the next
//          sequence number in that state before it writes anything in place
//          (6): an update that returned before this statement began always
//          shows, and the bytes read cannot hold part of one that did not
//          (it would have moved the state first), so the step sees the file
//          as it was at the mark.  Only a station with the journal open
//          reads a shared file so; one that may only read always takes the
//          disk path, and a station that could not make the journal takes
//          it up as soon as it exists (9), so no update escapes the mark.
//      EOF and BOF in a shared file answer from the header as last read,
//      without the lock, on the same condition: the journal still at the
//      mark read with that header (or written by this station's own update
//      since).
//      Held bits (5) are written outside the journal: a record read so shows
//      the held bit as the bytes read had it.  HOLD armed, PUT and DELETE
//      take the lock and read the status byte on disk, so no wait and no
//      check relies on that copy; RELEASE, which clears the hold that the
//      status byte as last read shows, may miss one set after the kept
//      blocks were read.  Closing the file drops the blocks and mappings.
//   9. Journal for every writer.  A station writing a shared set without a
//      journal (its folder did not let it make one) looks for one under the
//      header lock at the start of each statement and opens it once another
//      station made it, before it writes anything more: a set never has
//      updates in its journal and others only in place, which a replay of
//      older entries after a lost cache would overwrite.
#ifndef TALDO_RUNTIME_FILES_LOCKING_H_
#define TALDO_RUNTIME_FILES_LOCKING_H_

#include <vector>

#include "runtime/platform/dos_file.h"

namespace taldo::files {

// The files one update wrote, forced to disk together: the commit of a set
// without a journal, and the sync of every file of a set by a checkpoint
// (FileSystem::SyncAll does the work for both).
//
// An update can write up to seven files (data, memo and five key files).
// Syncing them one after the other would cost one journal commit each.
// Instead the syncs of all written files are issued at the same moment
// (FileSystem::SyncAll: one short-lived thread per extra file, the file synced
// on this thread when its helper cannot start): the file system groups syncs
// that arrive together into a single journal commit, so an update costs close
// to one sync whatever the number of files.  Files not written (the memo when
// the memo did not change, keys whose value did not change, blank key values
// a key does not enter) are not synced at all, so a PUT of non-key fields
// syncs the data file alone.  Each file written costs exactly one fdatasync
// call (platform::SyncCount counts them): an ADD of a record with a memo
// and a value for every key makes seven, overlapping in time.
class UpdateCommit {
 public:
  // Notes a written file (duplicates and closed handles are ignored).
  void Note(const platform::DosFile& file);
  // Forces every noted file to disk; 0 or the first DOS error number (in
  // the order noted), which also becomes the process's last DOS error.
  int Commit();
  // Forces every noted file to disk and returns one result per file, in the
  // order noted.  Either call forgets the noted files.
  std::vector<platform::DosError> CommitEach();
  size_t size() const { return files_.size(); }

 private:
  std::vector<platform::DosFile> files_;
};

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_LOCKING_H_
