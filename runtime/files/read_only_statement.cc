/*
 * Gives a read-only station on a shared set a steady view of it for one statement. The constructor
 * takes a shared lock on the data file's header-lock byte, retrying while another station holds
 * that byte. It then lays the journal's pending extents over later reads, but only when the
 * journal opens and holds entries. The members locked_ and locked_fd_ record where the lock was
 * taken. The destructor drops the overlay first and releases the byte last, and only if the same
 * descriptor is still open.
 */
#include "runtime/files/read_only_statement.h"

#include <optional>
#include <string>
#include <vector>

#include "runtime/core/wait_notice.h"
#include "runtime/files/data_file.h"
#include "runtime/files/file_name.h"
#include "runtime/files/journal.h"
#include "runtime/files/key_file.h"

namespace taldo::files {

using platform::DosError;

ReadOnlyStatement::ReadOnlyStatement(RecordFile* file) {
  FileControlBlock& fcb = file->fcb;
  // Any file that fails one of these tests gets neither lock nor overlay, and the guard does
  // nothing on destruction.
  if (!fcb.is_open() || !fcb.shared() || !fcb.read_only() ||
      !fcb.data.is_open()) {
    return;
  }
  // The notice is built only on the first lock violation, so a lock taken at once shows no wait.
  std::optional<core::WaitNotice> notice;
  for (;;) {
    const DosError error = platform::CurrentFileSystem().LockByteShared(
        fcb.data, kHeaderLockOffset);
    if (error.ok()) {
      locked_ = &fcb;
      // The descriptor is kept so the destructor can tell whether the data file was closed and
      // reopened in the meantime.
      locked_fd_ = fcb.data.fd;
      break;
    }
    // A file system without the lock is read as before.
    if (error.extended != platform::kDosExtendedLockViolation) return;
    if (!notice) {
      notice.emplace(core::WaitReason::kHeaderLock, fcb.declaration->name);
    }
    notice->Turn();
    // Each retry advances the notice and lets the break hook run before yielding.
    if (CurrentWaitHooks().poll_break) CurrentWaitHooks().poll_break();
    platform::DosYield();
  }
  // The overlay is read only once the lock is held.
  LayOverPendingUpdates(file);
}

ReadOnlyStatement::~ReadOnlyStatement() {
  // use_ points at overlay_, so it is reset before the overlay it uses is destroyed.
  use_.reset();
  overlay_.reset();
  // A data file closed in the statement (a failed OPEN) took the lock with
  // it; its descriptor may name another file by now.
  if (locked_ != nullptr && locked_->data.is_open() &&
      locked_->data.fd == locked_fd_) {
    platform::CurrentFileSystem().UnlockByte(locked_->data, kHeaderLockOffset);
  }
}

void ReadOnlyStatement::LayOverPendingUpdates(RecordFile* file) {
  FileControlBlock& fcb = file->fcb;
  const std::vector<std::string> paths =
      JournalSetPaths(*fcb.declaration, fcb.path);
  std::unique_ptr<Journal> journal;
  // A journal that does not open leaves every read on the plain files.
  if (Journal::OpenToRead(JournalFileName(fcb.path), paths, &journal) != 0) {
    return;
  }
  std::vector<JournalExtent> extents;
  int entries = 0;
  const int code = journal->PendingExtents(false, &extents, &entries);
  // The journal is closed once its extents are copied; the overlay works from the extents and the
  // paths.
  journal.reset();
  if (code != 0 || entries == 0) return;
  overlay_ =
      std::make_unique<JournalOverlay>(&platform::CurrentFileSystem(), paths);
  overlay_->SetExtents(extents);
  overlay_->Track(fcb.data, kJournalDataTag);
  if (fcb.memo.file.is_open()) overlay_->Track(fcb.memo.file, kJournalMemoTag);
  for (int i = 0; i < file->key_count(); ++i) {
    KeyFile* key = file->keys[i].get();
    // Index keys are not tracked, and key tags count from 1, so keys[0] uses JournalKeyTag(1).
    if (key->is_open() && !file->declaration().keys[i].is_index()) {
      overlay_->Track(key->file(), JournalKeyTag(i + 1));
    }
  }
  use_.emplace(overlay_.get());
}

}  // namespace taldo::files
