// The file system the record files live on: every operation the record file
// manager and the tools perform on a data, key or memo file goes through one
// FileSystem, so that tests can put one in place that fails chosen calls or
// forgets what was never synced.  The default is the POSIX one
// (posix_file_system.h); the free Dos* functions of dos_file.h forward to the
// installed file system.
//
// Failure contract, for every operation: failure is a DosError value, never
// an exception and never a process-wide variable.  An operation that fails
// leaves what it was given as it was, except where noted (a failed open or
// create leaves `*out` closed).  No operation ends the program.
//
// Threading contract: a FileSystem is used from the program's one thread,
// with a single exception: Sync may run on several threads at once, each on
// its own handle, while the program's thread waits in SyncAll.  Installing a
// file system (ScopedFileSystem) happens while no file operation runs.
#ifndef TALDO_RUNTIME_PLATFORM_FILE_SYSTEM_H_
#define TALDO_RUNTIME_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/platform/dos_error.h"
#include "runtime/platform/dos_file.h"

namespace taldo::platform {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file with a DOS mode byte and takes its sharing mode
  // (the rules are in dos_file.h).  2 when missing, 5/32 on a sharing clash,
  // 5 for a link or a file that is not regular, 12 for an invalid mode.
  virtual DosError Open(const std::string& path, uint8_t mode,
                        DosFile* out) = 0;
  // Creates a file or truncates an existing regular one, read/write in
  // compatibility mode.  An existing file another station has open: 5/32,
  // unchanged.  A missing folder: 3.
  virtual DosError Create(const std::string& path, DosFile* out) = 0;
  // Creates a new file; 5/80 when anything has the name, and nothing changes.
  virtual DosError CreateNew(const std::string& path, DosFile* out) = 0;
  // Closes the handle and marks it closed; its locks go with it.  6 for a
  // closed handle.  The handle is closed even when an error is reported.
  virtual DosError Close(DosFile* file) = 0;

  // Reads up to `size` bytes at `offset`; `*got` is less than `size` only at
  // the end of the file.  On failure `*got` tells how much was read.
  virtual DosError Read(const DosFile& file, uint64_t offset, void* buffer,
                        size_t size, size_t* got) = 0;
  // Writes all `size` bytes at `offset`, or reports why not (5 without write
  // access, 14/39 for a full disk or an offset beyond 4 GiB).  A failed write
  // may have written part of the bytes.
  virtual DosError Write(const DosFile& file, uint64_t offset, const void* data,
                         size_t size) = 0;
  // The size of the file in bytes.
  virtual DosError Size(const DosFile& file, uint64_t* size) = 0;
  // Cuts or extends the file to `size` bytes (5 without write access).
  virtual DosError Truncate(const DosFile& file, uint64_t size) = 0;
  // Forces the file's data to disk: after success, the bytes written through
  // any handle of the file survive a power loss.  May be called from several
  // threads at once on different handles.
  virtual DosError Sync(const DosFile& file) = 0;
  // Sets aside the disk blocks of the `length` bytes from `offset`, so that
  // writes there cannot fail for want of space; the file's size does not
  // change.  Success, setting nothing aside, where the file system has no
  // way to (writes may then still find the disk full).  14/39 when the disk
  // is full now.
  virtual DosError Reserve(const DosFile& file, uint64_t offset,
                           uint64_t length) = 0;
  // Names the memory that holds the written but unsynced data of `file`:
  // the name changes when that memory is lost (the machine was started
  // again), so a station that finds another name than the one a writer left
  // knows that the writer's unsynced writes may be gone.  Empty when no
  // station can name it: the file is on a network or user-space file system
  // (its unsynced writes wait in a server's memory, or a daemon's), or the
  // machine cannot tell.  A writer that gets "" syncs its writes itself.
  virtual std::string CacheId(const DosFile& file) = 0;

  // Takes the exclusive lock on one byte for this handle: 33 when another
  // station holds it.  Releases it again.
  virtual DosError LockByte(const DosFile& file, uint64_t offset) = 0;
  virtual DosError UnlockByte(const DosFile& file, uint64_t offset) = 0;
  // Takes a shared lock on one byte for this handle, which may be open only
  // for reading: 33 while another station holds the exclusive lock there
  // (shared locks do not keep out one another).  UnlockByte releases it.
  virtual DosError LockByteShared(const DosFile& file, uint64_t offset) = 0;

  // Deletes a file: 2 when missing, 5/32 when a station has it open.
  virtual DosError Remove(const std::string& path) = 0;
  // Renames `from` to `to` in one step, replacing `to`.  A symbolic link as
  // `from` is renamed as the link, never followed.  2 when `from` is missing,
  // 17 across devices.  The new name is durable after SyncFolder.
  virtual DosError Rename(const std::string& from, const std::string& to) = 0;
  // Gives the open `file` the permission bits of the regular file at `model`
  // and, where this user may, its owner and group: a file written under a
  // temporary name keeps the access of the one it is renamed over, whatever
  // the umask.  Nothing changes when no regular file has that name (a new
  // file keeps what its creation gave it: in a set-group-ID folder, the
  // folder's group).  An owner or group this user cannot give is left as
  // it is; only a failure to set the bits is reported.
  virtual DosError CopyAccess(const DosFile& file,
                              const std::string& model) = 0;
  // Renames `from` to `to` only while nothing has the name `to`: 5/80 when
  // anything has it (a file, a link, even a dangling one), and nothing
  // changes.  Of several stations giving the same `to` at once at most one
  // succeeds, on a file system that can rename without replacing or make a
  // hard link; on one that can do neither, the name is looked at and then
  // renamed, which is safe only among callers that take turns.  2 when
  // `from` is missing.  The new name is durable after SyncFolder.
  virtual DosError RenameNew(const std::string& from,
                             const std::string& to) = 0;
  // Whether a file may be read through a mapping of it (MappedView) instead
  // of Read: only the plain file system says yes.  One that stands between
  // the program and the disk (held writes, injected faults, counts) must see
  // every read, and says no unless it forwards them knowingly.
  virtual bool ReadsMayBeMapped() const { return false; }

  // Makes the names in a folder durable: files created, renamed or removed
  // there survive a power loss after success.
  virtual DosError SyncFolder(const std::string& folder) = 0;

  // Syncs every file of one update at once and returns one result per file,
  // in the order given.  The syncs are issued together, each extra file from
  // a helper thread where one can be started (the file system can group
  // syncs that arrive together into one journal commit); a file whose helper
  // cannot be started is synced on the calling thread after the others were
  // started.  Nothing is thrown; the helpers are joined before it returns.
  std::vector<DosError> SyncAll(const std::vector<DosFile>& files);

 protected:
  // Starts `work` on a new thread, or returns false (leaving `*thread` empty
  // and `work` not run) when no thread can be started.  SyncAll's only source
  // of threads, so that a test can refuse them.
  virtual bool StartThread(std::function<void()> work, std::thread* thread);
};

// The file system in use: the one installed by the innermost live
// ScopedFileSystem, else the POSIX file system.
FileSystem& CurrentFileSystem();

// Installs a file system for its lifetime and restores the previous one.
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(FileSystem* file_system);
  ~ScopedFileSystem();
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

 private:
  FileSystem* previous_;
};

}  // namespace taldo::platform

#endif  // TALDO_RUNTIME_PLATFORM_FILE_SYSTEM_H_
