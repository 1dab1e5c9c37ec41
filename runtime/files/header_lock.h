// The header lock (locking.h, invariant 1): the exclusive byte lock on byte
// 0 of a shared data file that a statement takes at its start and gives back
// at its end, the guard that gives it back on every path, and the debug
// check that no shared file is written without it.
//
// A lock request can fail in two ways.  Another station holds the byte: the
// request is repeated at once until the byte is free (the wait of invariant
// 1).  Anything else -- no lock service on a network mount, an I/O error, a
// file system without byte-range locks -- is an error the statement stops
// with.  A statement never goes on without the lock: another station could
// then update the same files at the same time.
#ifndef TALDO_RUNTIME_FILES_HEADER_LOCK_H_
#define TALDO_RUNTIME_FILES_HEADER_LOCK_H_

#include "runtime/files/data_file.h"

namespace taldo::files {

// TakeHeaderLock and ReleaseHeaderLock are declared with the other
// primitives in data_file.h.

// The header lock of one statement.  The statement takes the lock through
// BeginStatement (or ReadHeader/RefreshHeader keeping it) while the guard
// lives; whatever way the statement leaves -- a return, a stop, a wait that
// gave the lock up and took it again -- the guard gives it back.
class StatementLock {
 public:
  explicit StatementLock(FileControlBlock* fcb) : fcb_(fcb) {}
  ~StatementLock() { ReleaseHeaderLock(fcb_); }
  StatementLock(const StatementLock&) = delete;
  StatementLock& operator=(const StatementLock&) = delete;

 private:
  FileControlBlock* fcb_;
};

// Whether the set's files may be written now (locking.h, invariant 1): a
// file not shared, or opened read-only (its writes are refused anyway), or
// one whose header lock this station holds.
inline bool MayWriteSet(const FileControlBlock& fcb) {
  return !fcb.shared() || fcb.read_only() || fcb.header_locked;
}

// Builds without NDEBUG stop at once on a write of a shared set without the
// header lock; called at every write of the data file, the memo file
// (MemoControlBlock::owner) and the key files (FileNodeStore::set_owner),
// at the start of an update's writes and before its journal commit.
void AssertMayWriteSet(const FileControlBlock& fcb);

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_HEADER_LOCK_H_
