// The writes of one update and their commit.  With a journal (journal.h) the
// writes are held in memory from the moment this object is made (an
// UpdateBatch laid over the file system) and Commit hands them to the
// journal: one sync, then in place.  A set without a journal (its folder
// does not let a journal be made) writes in place and syncs every file
// written (UpdateCommit), as files were always written.
#ifndef TALDO_RUNTIME_FILES_UPDATE_WRITES_H_
#define TALDO_RUNTIME_FILES_UPDATE_WRITES_H_

#include <memory>
#include <optional>
#include <string>

#include "runtime/files/file_control.h"
#include "runtime/files/locking.h"
#include "runtime/files/update_batch.h"

namespace taldo::files {

class UpdateWrites {
 public:
  explicit UpdateWrites(RecordFile* file);
  UpdateWrites(const UpdateWrites&) = delete;
  UpdateWrites& operator=(const UpdateWrites&) = delete;

  // Notes a written file, for the commit without a journal.
  void Note(const platform::DosFile& file) { commit_.Note(file); }
  // 0 or an error code; `*path` gets the file the error is about ("" for
  // the data file).
  int Commit(std::string* path);

 private:
  RecordFile* file_;
  std::unique_ptr<UpdateBatch> batch_;
  std::optional<platform::ScopedFileSystem> scope_;
  UpdateCommit commit_;
};

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_UPDATE_WRITES_H_
