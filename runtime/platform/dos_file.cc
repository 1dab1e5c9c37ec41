// The DOS file services as free functions over the installed file system
// (file_system.h).  A failure is also remembered as the last DOS error of the
// process for the fatal-error report; these functions run on the program's
// one thread, so that record is never written from two threads at once.
#include "runtime/platform/dos_file.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "runtime/platform/file_system.h"
#include "runtime/platform/sync_counter.h"

namespace taldo::platform {
namespace {

// Records a failure as the last DOS error and passes every result through unchanged. A success
// leaves an earlier recorded failure in place.
DosError Noted(DosError error) {
  if (!error.ok()) SetLastDosError(error);
  return error;
}

}  // namespace

DosError DosOpen(const std::string& path, uint8_t mode, DosFile* out) {
  // The file system is looked up on every call, so one installed later, such as an UpdateBatch
  // scope, handles the calls made while it is current.
  return Noted(CurrentFileSystem().Open(path, mode, out));
}

DosError DosCreate(const std::string& path, DosFile* out) {
  return Noted(CurrentFileSystem().Create(path, out));
}

DosError DosCreateNew(const std::string& path, DosFile* out) {
  return Noted(CurrentFileSystem().CreateNew(path, out));
}

DosError DosClose(DosFile* file) {
  return Noted(CurrentFileSystem().Close(file));
}

DosError DosRead(const DosFile& file, uint64_t offset, void* buffer,
                 size_t size, size_t* got) {
  return Noted(CurrentFileSystem().Read(file, offset, buffer, size, got));
}

DosError DosWrite(const DosFile& file, uint64_t offset, const void* data,
                  size_t size) {
  // NoteWrite runs before the write, whether or not the write then succeeds.
  NoteWrite();
  return Noted(CurrentFileSystem().Write(file, offset, data, size));
}

DosError DosFileSize(const DosFile& file, uint64_t* size) {
  return Noted(CurrentFileSystem().Size(file, size));
}

DosError DosTruncate(const DosFile& file, uint64_t size) {
  NoteWrite();
  return Noted(CurrentFileSystem().Truncate(file, size));
}

DosError DosCommit(const DosFile& file) {
  // For a file tracked by an UpdateBatch, Sync returns Ok without syncing anything.
  return Noted(CurrentFileSystem().Sync(file));
}

DosError DosLockByte(const DosFile& file, uint64_t offset) {
  return Noted(CurrentFileSystem().LockByte(file, offset));
}

DosError DosUnlockByte(const DosFile& file, uint64_t offset) {
  return Noted(CurrentFileSystem().UnlockByte(file, offset));
}

DosError DosDelete(const std::string& path) {
  return Noted(CurrentFileSystem().Remove(path));
}

DosError DosRename(const std::string& from, const std::string& to) {
  return Noted(CurrentFileSystem().Rename(from, to));
}

DosError DosSyncFolder(const std::string& folder) {
  return Noted(CurrentFileSystem().SyncFolder(folder));
}

// Gives up the processor and reports nothing.
void DosYield() { sched_yield(); }

bool DosIsLink(const std::string& path) {
  struct stat info {};
  // lstat looks at the link itself, so a link counts even when its target is missing. Any lstat
  // failure reads as false.
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool DosFileExists(const std::string& path) {
  struct stat info {};
  // stat follows links, so a link to a regular file counts. Folders, other kinds of file and
  // failures give false.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

DosError DosCurrentDirectory(std::string* path) {
  std::vector<char> buffer(4096);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) break;
    // Starts at 4096 bytes and doubles on ERANGE. It reports errno on any other error, or once a
    // buffer above 1 MiB still fails.
    if (errno != ERANGE || buffer.size() > (1u << 20))
      return Noted(DosErrorFromErrno(errno));
    buffer.resize(buffer.size() * 2);
  }
  *path = buffer.data();
  return DosError::Ok();
}

}  // namespace taldo::platform
