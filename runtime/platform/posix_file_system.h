// The file system of the running machine: DOS file services over Linux files.
// The sharing modes, the byte locks and the rules for links and special files
// are described in dos_file.h; this is the code that keeps them.
//
// Every sync it hands to the operating system is counted by SyncCount()
// (sync_counter.h), from whichever thread issues it.
#ifndef TALDO_RUNTIME_PLATFORM_POSIX_FILE_SYSTEM_H_
#define TALDO_RUNTIME_PLATFORM_POSIX_FILE_SYSTEM_H_

#include <cstdint>
#include <string>

#include "runtime/platform/file_system.h"

namespace taldo::platform {

// True when a statfs f_type names a network, cluster or user-space file
// system: one whose unsynced writes this machine's boot id does not speak for
// (the list and why is beside the code).
bool IsNetworkFileSystem(int64_t type);

class PosixFileSystem : public FileSystem {
 public:
  DosError Open(const std::string& path, uint8_t mode, DosFile* out) override;
  DosError Create(const std::string& path, DosFile* out) override;
  DosError CreateNew(const std::string& path, DosFile* out) override;
  DosError Close(DosFile* file) override;
  DosError Read(const DosFile& file, uint64_t offset, void* buffer, size_t size,
                size_t* got) override;
  DosError Write(const DosFile& file, uint64_t offset, const void* data,
                 size_t size) override;
  DosError Size(const DosFile& file, uint64_t* size) override;
  DosError Truncate(const DosFile& file, uint64_t size) override;
  // fdatasync, retried when interrupted.
  DosError Sync(const DosFile& file) override;
  // fallocate with FALLOC_FL_KEEP_SIZE; a file system without it reserves
  // nothing.
  DosError Reserve(const DosFile& file, uint64_t offset,
                   uint64_t length) override;
  // The kernel's boot id; "" for a file on a network or user-space file
  // system (IsNetworkFileSystem), or when the boot id cannot be read.
  std::string CacheId(const DosFile& file) override;
  bool ReadsMayBeMapped() const override { return true; }
  DosError LockByte(const DosFile& file, uint64_t offset) override;
  DosError UnlockByte(const DosFile& file, uint64_t offset) override;
  DosError LockByteShared(const DosFile& file, uint64_t offset) override;
  DosError Remove(const std::string& path) override;
  // renameat: a link named by either path is renamed or replaced, never
  // followed.
  DosError Rename(const std::string& from, const std::string& to) override;
  // lstat of the model, fchown (owner and group, else the group alone),
  // fchmod.
  DosError CopyAccess(const DosFile& file, const std::string& model) override;
  // renameat2 with RENAME_NOREPLACE; where the file system refuses that
  // flag, link(2) and then unlink of `from` (a crash between the two leaves
  // both names on the one file); where it has no hard links either, a look
  // at `to` and renameat.
  DosError RenameNew(const std::string& from, const std::string& to) override;
  // Opens the folder (O_DIRECTORY) and fsyncs it.
  DosError SyncFolder(const std::string& folder) override;
};

}  // namespace taldo::platform

#endif  // TALDO_RUNTIME_PLATFORM_POSIX_FILE_SYSTEM_H_
