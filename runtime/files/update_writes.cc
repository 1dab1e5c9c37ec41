#include "runtime/files/update_writes.h"

#include "runtime/files/header_lock.h"
#include "runtime/files/journal.h"

namespace taldo::files {

UpdateWrites::UpdateWrites(RecordFile* file) : file_(file) {
  FileControlBlock& fcb = file->fcb;
  // An update of a shared set writes only under the header lock, from its
  // first write to its commit (locking.h, invariants 1 and 6).
  AssertMayWriteSet(fcb);
  if (!fcb.journal) return;
  batch_ = std::make_unique<UpdateBatch>(&platform::CurrentFileSystem());
  batch_->Track(fcb.data, kJournalDataTag);
  batch_->Track(fcb.memo.file, kJournalMemoTag);
  for (int i = 0; i < file->key_count(); ++i) {
    KeyFile* key = file->keys[i].get();
    if (key->is_open()) batch_->Track(key->file(), JournalKeyTag(i + 1));
  }
  scope_.emplace(batch_.get());
}

int UpdateWrites::Commit(std::string* path) {
  path->clear();
  AssertMayWriteSet(file_->fcb);
  if (!batch_) return commit_.Commit();
  scope_.reset();
  Journal& journal = *file_->fcb.journal;
  const int code = journal.Commit(batch_.get());
  if (code != 0) *path = journal.failed_path();
  batch_.reset();
  return code;
}

}  // namespace taldo::files
