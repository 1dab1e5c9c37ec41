// A statement of a station that may only read a shared set.
//
// Such a station takes no header lock (a write lock, which its handle may
// not hold) and finishes no dead writer's update (it may not write the
// files), so on its own it could read an update half-way: while a writer
// writes it in place, or after the writer died between its journal sync
// and the end of those writes, until a station that may write takes the
// header lock.  For the length of each statement that reads, it therefore:
//   - holds a shared lock on the header lock's byte (FileSystem::
//     LockByteShared), taken after any writer's update that runs and
//     keeping the next one from starting until the statement ends, so the
//     files do not change under its reads (stations that may write wait for
//     it as they wait for one another's header lock);
//   - lays over its reads what the journal holds and recovery would still
//     write (journal_overlay.h), as taldofile check does: it reads the set
//     as recovery will leave it.  A journal that recovery would refuse, or
//     that cannot be read, is not laid over anything.
// A file that is not shared, or may be written, is left alone.
#ifndef TALDO_RUNTIME_FILES_READ_ONLY_STATEMENT_H_
#define TALDO_RUNTIME_FILES_READ_ONLY_STATEMENT_H_

#include <memory>
#include <optional>

#include "runtime/files/file_control.h"
#include "runtime/files/journal_overlay.h"
#include "runtime/platform/file_system.h"

namespace taldo::files {

class ReadOnlyStatement {
 public:
  // From here to the end of the statement (the guard's scope).  Waits while
  // a writer's update runs, answering a keyboard break through the wait
  // hooks (data_file.h).  The file must be open, or be opened in the scope
  // (handles opened through the overlay are tracked by their names).
  explicit ReadOnlyStatement(RecordFile* file);
  ~ReadOnlyStatement();
  ReadOnlyStatement(const ReadOnlyStatement&) = delete;
  ReadOnlyStatement& operator=(const ReadOnlyStatement&) = delete;

 private:
  void LayOverPendingUpdates(RecordFile* file);

  // The file whose data file holds the shared lock, and its descriptor.
  FileControlBlock* locked_ = nullptr;
  int locked_fd_ = -1;
  std::unique_ptr<JournalOverlay> overlay_;
  std::optional<platform::ScopedFileSystem> use_;
};

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_READ_ONLY_STATEMENT_H_
