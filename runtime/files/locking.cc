/*
 * Collects the open files an update wrote, matching duplicates by descriptor, then syncs them all
 * in one SyncAll call and reports each result or the first failure.
 */
#include "runtime/files/locking.h"

#include "runtime/platform/file_system.h"

namespace taldo::files {

void UpdateCommit::Note(const platform::DosFile& file) {
  if (!file.is_open()) return;
  for (const platform::DosFile& f : files_) {
    if (f.fd == file.fd) return;
  }
  files_.push_back(file);
}

std::vector<platform::DosError> UpdateCommit::CommitEach() {
  std::vector<platform::DosError> results =
      platform::CurrentFileSystem().SyncAll(files_);
  // Cleared whatever the results, so a failed sync is not retried by a later commit.
  files_.clear();
  return results;
}

int UpdateCommit::Commit() {
  for (const platform::DosError& result : CommitEach()) {
    if (!result.ok()) {
      // Recorded here, on the program's thread, for the fatal report.
      platform::SetLastDosError(result);
      return result.code;
    }
  }
  return 0;
}

}  // namespace taldo::files
