#include "runtime/platform/posix_file_system.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "runtime/platform/byte_lock.h"
#include "runtime/platform/sync_counter.h"

namespace taldo::platform {
namespace {

// The reserved sharing bytes, relative to kShareByteBase.
constexpr int64_t kWriterByte = kShareByteBase + 0;
constexpr int64_t kReaderByte = kShareByteBase + 1;
constexpr int64_t kDenyWriteByte = kShareByteBase + 2;
constexpr int64_t kDenyReadByte = kShareByteBase + 3;
constexpr int64_t kGateByte = kShareByteBase + 4;
constexpr int64_t kShareByteCount = 5;

// The largest offset a DOS file can reach.
constexpr uint64_t kDosMaxFileSize = 0xFFFFFFFFu;

bool IsValidMode(uint8_t mode) {
  const uint8_t access = mode & kAccessMask;
  const uint8_t share = mode & kShareMask;
  // Bit 7 (no inheritance) is accepted and has no meaning here; bit 3 is
  // reserved.
  return access <= kAccessReadWrite && share <= kShareDenyNone &&
         (mode & 0x08) == 0;
}

struct SharingPlan {
  std::vector<int64_t> own;    // bytes this opener holds a read lock on
  std::vector<int64_t> tests;  // bytes no other opener may hold
};

SharingPlan PlanSharing(uint8_t mode) {
  const uint8_t access = mode & kAccessMask;
  const uint8_t share = mode & kShareMask;
  const bool wants_write = access != kAccessRead;
  const bool wants_read = access != kAccessWrite;
  const bool denies_write = share != kShareDenyNone && share != kShareDenyRead;
  const bool denies_read = share != kShareDenyNone && share != kShareDenyWrite;
  SharingPlan plan;
  if (wants_write) {
    plan.own.push_back(kWriterByte);
    plan.tests.push_back(kDenyWriteByte);
  }
  if (wants_read) {
    plan.own.push_back(kReaderByte);
    plan.tests.push_back(kDenyReadByte);
  }
  if (denies_write) {
    plan.own.push_back(kDenyWriteByte);
    plan.tests.push_back(kWriterByte);
  }
  if (denies_read) {
    plan.own.push_back(kDenyReadByte);
    plan.tests.push_back(kReaderByte);
  }
  return plan;
}

// kTaken: no other opener holds any of `bytes`.
LockResult TestBytes(int fd, const std::vector<int64_t>& bytes) {
  for (int64_t byte : bytes) {
    LockResult result = TestLockRange(fd, byte, 1, LockKind::kExclusive);
    if (result != LockResult::kTaken) return result;
  }
  return LockResult::kTaken;
}

LockResult TakeBytes(int fd, const std::vector<int64_t>& bytes) {
  for (int64_t byte : bytes) {
    LockResult result = TryLockRange(fd, byte, 1, LockKind::kShared);
    if (result != LockResult::kTaken) return result;
  }
  return LockResult::kTaken;
}

// Applies the sharing rules for a new descriptor.  `writable` and `readable`
// tell what the descriptor itself was opened for.  On a file system that
// gives no byte-range locks every open fails with DosError::NoLocks: a
// sharing mode that cannot be enforced is never taken as granted, an
// exclusive one included (nothing would keep a second station from opening
// the same files and writing them too).
DosError TakeSharing(int fd, uint8_t mode, bool readable, bool writable) {
  SharingPlan plan = PlanSharing(mode);
  if (!readable) {
    // A write-only descriptor cannot hold read locks: it still honours the
    // others' modes but announces none of its own.
    LockResult tested = TestBytes(fd, plan.tests);
    if (tested == LockResult::kConflict) return DosError::SharingViolation();
    if (tested == LockResult::kError) return DosErrorFromLockErrno(errno);
    return DosError::Ok();
  }
  // A writable descriptor takes the gate exclusively and tests before it
  // takes.  A read-only one can only share the gate: it waits for any
  // exclusive tester, takes its bytes and then tests, backing out on a clash.
  const LockKind gate_kind =
      writable ? LockKind::kExclusive : LockKind::kShared;
  if (WaitLockRange(fd, kGateByte, 1, gate_kind) != LockResult::kTaken) {
    return DosErrorFromLockErrno(errno);
  }
  DosError error;
  if (writable) {
    LockResult tested = TestBytes(fd, plan.tests);
    if (tested == LockResult::kConflict) {
      error = DosError::SharingViolation();
    } else if (tested == LockResult::kError ||
               TakeBytes(fd, plan.own) != LockResult::kTaken) {
      error = DosErrorFromLockErrno(errno);
    }
  } else {
    LockResult taken = TakeBytes(fd, plan.own);
    LockResult tested =
        taken == LockResult::kTaken ? TestBytes(fd, plan.tests) : taken;
    if (tested == LockResult::kConflict) {
      error = DosError::SharingViolation();
    } else if (tested == LockResult::kError) {
      error = DosErrorFromLockErrno(errno);
    }
  }
  if (!error.ok()) UnlockRange(fd, kWriterByte, kShareByteCount - 1);
  UnlockRange(fd, kGateByte, 1);
  return error;
}

// The sharing mode of a file this call has just made.  Another station may
// have opened the new name in the instant before (it finds an empty file and
// lets go of it), so a clash is retried for up to about a second.
DosError TakeSharingOfNewFile(int fd, uint8_t mode) {
  constexpr int kAttempts = 1000;
  const timespec pause{0, 1000000};  // 1 ms
  DosError error;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    error = TakeSharing(fd, mode, true, true);
    if (error.extended != kDosExtendedSharingViolation) return error;
    nanosleep(&pause, nullptr);
  }
  return error;
}

int OpenWithRetry(const std::string& path, int flags, mode_t create_mode) {
  for (;;) {
    int fd = open(path.c_str(), flags | O_CLOEXEC, create_mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// Every open of a name in a data folder: a symbolic link at the end of the
// name is never followed (a planted link must not let a create truncate or a
// write reach another file), and opening never blocks (a FIFO planted under
// a file's name is refused by the regular-file check instead of hanging the
// open).  O_NONBLOCK has no effect on regular files.
constexpr int kNoFollow = O_NOFOLLOW | O_NONBLOCK;
constexpr int kCreateNewFlags = O_RDWR | O_CREAT | O_EXCL | kNoFollow;

bool IsRegularFile(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// A name whose last component is a symbolic link (ELOOP from O_NOFOLLOW, or
// EEXIST from O_EXCL on a dangling link) is refused as access denied rather
// than reported as a missing path.
DosError FailOpen(const std::string& path, int errno_value) {
  if ((errno_value == ELOOP || errno_value == EEXIST) && DosIsLink(path)) {
    return DosError::Of(kDosAccessDenied);
  }
  return DosErrorFromErrno(errno_value);
}

DosError FailCreate(const std::string& path, int errno_value) {
  // DOS reports a missing directory on create as "path not found".
  if (errno_value == ENOENT) return DosError::Of(kDosPathNotFound);
  return FailOpen(path, errno_value);
}

// The descriptor of a new file made exclusively, or of the existing regular
// file of that name (`*created` tells which).  -1 with errno on failure; a
// name that is not a regular file (a link, a directory, a FIFO) fails.
int CreateOrOpenExisting(const std::string& path, bool* created) {
  // The name may appear or vanish between the two calls; a few rounds settle
  // any such race with another creator.
  for (int round = 0; round < 8; ++round) {
    int fd = OpenWithRetry(path, kCreateNewFlags, 0666);
    if (fd >= 0) {
      *created = true;
      return fd;
    }
    if (errno != EEXIST) return -1;
    fd = OpenWithRetry(path, O_RDWR | kNoFollow, 0);
    if (fd < 0) {
      if (errno == ENOENT) continue;
      return -1;
    }
    if (!IsRegularFile(fd)) {
      close(fd);
      errno = EACCES;
      return -1;
    }
    *created = false;
    return fd;
  }
  errno = EEXIST;
  return -1;
}

// Ends an open or create: on success the handle takes the descriptor, on
// failure the descriptor is closed and the error returned.
DosError Adopt(int fd, uint8_t mode, DosError error, DosFile* out) {
  if (!error.ok()) {
    close(fd);
    return error;
  }
  out->fd = fd;
  out->mode = mode;
  return DosError::Ok();
}

}  // namespace

bool IsNetworkFileSystem(int64_t type) {
  // statfs f_type values.  The unsynced writes of a file on one of these
  // are not (only) in this machine's memory: a network client hands them to
  // a server, a cluster file system shares the disk with other machines, and
  // a user-space (FUSE) file system passes them to a daemon that may itself
  // be a network client (virtiofs and most cluster clients mount this way),
  // so FUSE counts as a network file system.
  static constexpr uint32_t kNetworkTypes[] = {
      0x6969,      // NFS
      0x517B,      // SMB (the old client)
      0xFF534D42,  // CIFS
      0xFE534D42,  // SMB2/3
      0x564C,      // NCP (NetWare)
      0x65735546,  // FUSE (GlusterFS, SSHFS, ceph-fuse, virtiofs, ...)
      0x00C36400,  // Ceph
      0x01021997,  // 9P
      0x5346414F,  // AFS (OpenAFS)
      0x6B414653,  // AFS (the kernel's kAFS)
      0x73757245,  // Coda
      0x7461636F,  // OCFS2
      0x01161970,  // GFS2
      0x0BD00BD0,  // Lustre
      0x47504653,  // GPFS (Spectrum Scale)
      0x20030528,  // OrangeFS (PVFS2)
      0x19830326,  // BeeGFS
      0xAAD7AAEA,  // PanFS
  };
  // f_type is a signed word on some machines: compare the low 32 bits.
  const uint32_t low = static_cast<uint32_t>(type);
  for (uint32_t network : kNetworkTypes) {
    if (low == network) return true;
  }
  return false;
}

DosError PosixFileSystem::Open(const std::string& path, uint8_t mode,
                               DosFile* out) {
  *out = DosFile{};
  if (!IsValidMode(mode)) return DosError::Of(kDosInvalidAccessCode);
  const uint8_t access = mode & kAccessMask;
  // The descriptor is opened read/write whenever the file allows it, so that
  // the sharing gate can be taken; the DOS access mode is enforced above the
  // descriptor (DosWrite refuses a handle opened for reading).
  bool readable = true;
  bool writable = true;
  int fd = OpenWithRetry(path, O_RDWR | kNoFollow, 0);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    if (access == kAccessRead) {
      writable = false;
      fd = OpenWithRetry(path, O_RDONLY | kNoFollow, 0);
    } else if (access == kAccessWrite) {
      readable = false;
      fd = OpenWithRetry(path, O_WRONLY | kNoFollow, 0);
    }
  }
  if (fd < 0) return FailOpen(path, errno);
  if (!IsRegularFile(fd)) {
    close(fd);
    return DosError::Of(kDosAccessDenied);
  }
  return Adopt(fd, mode, TakeSharing(fd, mode, readable, writable), out);
}

DosError PosixFileSystem::Create(const std::string& path, DosFile* out) {
  *out = DosFile{};
  bool created = false;
  int fd = CreateOrOpenExisting(path, &created);
  if (fd < 0) return FailCreate(path, errno);
  const uint8_t mode = kAccessReadWrite | kShareCompatibility;
  DosError error = created ? TakeSharingOfNewFile(fd, mode)
                           : TakeSharing(fd, mode, true, true);
  if (error.ok() && !created && ftruncate(fd, 0) != 0) {
    error = DosErrorFromErrno(errno);
  }
  return Adopt(fd, mode, error, out);
}

DosError PosixFileSystem::CreateNew(const std::string& path, DosFile* out) {
  *out = DosFile{};
  const int fd = OpenWithRetry(path, kCreateNewFlags, 0666);
  if (fd < 0) return FailCreate(path, errno);
  const uint8_t mode = kAccessReadWrite | kShareCompatibility;
  return Adopt(fd, mode, TakeSharingOfNewFile(fd, mode), out);
}

DosError PosixFileSystem::CopyAccess(const DosFile& file,
                                     const std::string& model) {
  if (!file.is_open()) return DosError::Of(kDosInvalidHandle);
  struct stat wanted;
  if (lstat(model.c_str(), &wanted) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return DosError::Ok();
    return DosErrorFromErrno(errno);
  }
  if (!S_ISREG(wanted.st_mode)) return DosError::Ok();
  struct stat own;
  if (fstat(file.fd, &own) != 0) return DosErrorFromErrno(errno);
  // Only a privileged user gives a file away; a member of the group can
  // still give it the group.  Neither is an error: the bits below are what
  // let the other stations' users in.
  if ((own.st_uid != wanted.st_uid || own.st_gid != wanted.st_gid) &&
      fchown(file.fd, wanted.st_uid, wanted.st_gid) != 0 &&
      own.st_gid != wanted.st_gid) {
    (void)!fchown(file.fd, static_cast<uid_t>(-1), wanted.st_gid);
  }
  // Set after the owner: a change of owner clears set-ID bits, and the
  // permission bits are all a data file needs.
  if (fchmod(file.fd, wanted.st_mode & 0777) != 0) {
    return DosErrorFromErrno(errno);
  }
  return DosError::Ok();
}

DosError PosixFileSystem::Close(DosFile* file) {
  if (!file->is_open()) return DosError::Of(kDosInvalidHandle);
  int fd = file->fd;
  *file = DosFile{};
  // The descriptor is gone after close even when it reports EINTR.
  if (close(fd) != 0 && errno != EINTR) return DosErrorFromErrno(errno);
  return DosError::Ok();
}

DosError PosixFileSystem::Read(const DosFile& file, uint64_t offset,
                               void* buffer, size_t size, size_t* got) {
  *got = 0;
  if (!file.is_open()) return DosError::Of(kDosInvalidHandle);
  if ((file.mode & kAccessMask) == kAccessWrite) {
    return DosError::Of(kDosAccessDenied);
  }
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (*got < size) {
    ssize_t n = pread(file.fd, bytes + *got, size - *got,
                      static_cast<off_t>(offset + *got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno);
    }
    if (n == 0) break;
    *got += static_cast<size_t>(n);
  }
  return DosError::Ok();
}

DosError PosixFileSystem::Write(const DosFile& file, uint64_t offset,
                                const void* data, size_t size) {
  if (!file.is_open()) return DosError::Of(kDosInvalidHandle);
  if (!file.can_write()) return DosError::Of(kDosAccessDenied);
  if (offset > kDosMaxFileSize || size > kDosMaxFileSize - offset) {
    return DosError{kDosUnknownError, kDosExtendedDiskFull};
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(file.fd, bytes + done, size - done,
                       static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno);
    }
    if (n == 0) return DosErrorFromErrno(ENOSPC);
    done += static_cast<size_t>(n);
  }
  return DosError::Ok();
}

DosError PosixFileSystem::Size(const DosFile& file, uint64_t* size) {
  *size = 0;
  if (!file.is_open()) return DosError::Of(kDosInvalidHandle);
  struct stat info {};
  if (fstat(file.fd, &info) != 0) return DosErrorFromErrno(errno);
  *size = static_cast<uint64_t>(info.st_size);
  return DosError::Ok();
}

DosError PosixFileSystem::Reserve(const DosFile& file, uint64_t offset,
                                  uint64_t length) {
  if (!file.is_open()) return DosError::Of(kDosInvalidHandle);
  if (!file.can_write()) return DosError::Of(kDosAccessDenied);
  if (length == 0) return DosError::Ok();
  if (offset > kDosMaxFileSize || length > kDosMaxFileSize - offset) {
    return DosError{kDosUnknownError, kDosExtendedDiskFull};
  }
  for (;;) {
    if (fallocate(file.fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                  static_cast<off_t>(length)) == 0) {
      return DosError::Ok();
    }
    if (errno == EINTR) continue;
    if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) {
      return DosError::Ok();
    }
    return DosErrorFromErrno(errno);
  }
}

std::string PosixFileSystem::CacheId(const DosFile& file) {
  static const std::string boot_id = [] {
    std::string text;
    const int fd =
        open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[64];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    close(fd);
    if (n > 0) text.assign(buffer, static_cast<size_t>(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
      text.pop_back();
    }
    return text;
  }();
  if (!file.is_open()) return "";
  struct statfs about;
  int result = 0;
  do {
    result = fstatfs(file.fd, &about);
  } while (result != 0 && errno == EINTR);
  // A file system that cannot be asked is taken to be a network one: the
  // writer then syncs, which is never wrong, only slower.
  if (result != 0 || IsNetworkFileSystem(static_cast<int64_t>(about.f_type))) {
    return "";
  }
  return boot_id;
}

DosError PosixFileSystem::Sync(const DosFile& file) {
  if (!file.is_open()) return DosError::Of(kDosInvalidHandle);
  for (;;) {
    NoteSync();
    if (fdatasync(file.fd) == 0) return DosError::Ok();
    if (errno != EINTR) return DosErrorFromErrno(errno);
  }
}

namespace {

// A one-byte lock of `kind`, held by another station (lock violation) or
// refused (the lock's own errno mapping: no locks, an I/O error).
DosError LockOneByte(const DosFile& file, uint64_t offset, LockKind kind) {
  if (!file.is_open()) return DosError::Of(kDosInvalidHandle);
  switch (TryLockRange(file.fd, static_cast<int64_t>(offset), 1, kind)) {
    case LockResult::kTaken:
      return DosError::Ok();
    case LockResult::kConflict:
      return DosError::LockViolation();
    case LockResult::kError:
      break;
  }
  return DosErrorFromLockErrno(errno);
}

}  // namespace

DosError PosixFileSystem::LockByte(const DosFile& file, uint64_t offset) {
  return LockOneByte(file, offset, LockKind::kExclusive);
}

DosError PosixFileSystem::LockByteShared(const DosFile& file, uint64_t offset) {
  return LockOneByte(file, offset, LockKind::kShared);
}

DosError PosixFileSystem::UnlockByte(const DosFile& file, uint64_t offset) {
  if (!file.is_open()) return DosError::Of(kDosInvalidHandle);
  if (UnlockRange(file.fd, static_cast<int64_t>(offset), 1) !=
      LockResult::kTaken) {
    return DosErrorFromLockErrno(errno);
  }
  return DosError::Ok();
}

DosError PosixFileSystem::Remove(const std::string& path) {
  // A file that any station has open cannot be deleted.
  int fd = OpenWithRetry(path, O_RDONLY | kNoFollow, 0);
  if (fd >= 0) {
    LockResult held = TestLockRange(fd, kWriterByte, kShareByteCount - 1,
                                    LockKind::kExclusive);
    close(fd);
    if (held == LockResult::kConflict) {
      return DosError::SharingViolation();
    }
  }
  if (unlink(path.c_str()) != 0) return DosErrorFromErrno(errno);
  return DosError::Ok();
}

DosError PosixFileSystem::Truncate(const DosFile& file, uint64_t size) {
  if (!file.is_open()) return DosError::Of(kDosInvalidHandle);
  if (!file.can_write()) return DosError::Of(kDosAccessDenied);
  if (size > kDosMaxFileSize) return {kDosUnknownError, kDosExtendedDiskFull};
  for (;;) {
    if (ftruncate(file.fd, static_cast<off_t>(size)) == 0) {
      return DosError::Ok();
    }
    if (errno != EINTR) return DosErrorFromErrno(errno);
  }
}

DosError PosixFileSystem::Rename(const std::string& from,
                                 const std::string& to) {
  // renameat never follows a link at the end of either name: a link named
  // `from` is moved as the link, a link named `to` is replaced.
  if (renameat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str()) != 0) {
    return DosErrorFromErrno(errno);
  }
  return DosError::Ok();
}

DosError PosixFileSystem::RenameNew(const std::string& from,
                                    const std::string& to) {
  const DosError exists{kDosAccessDenied, kDosExtendedFileExists};
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                RENAME_NOREPLACE) == 0) {
    return DosError::Ok();
  }
  if (errno == EEXIST) return exists;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
    return DosErrorFromErrno(errno);
  }
  // linkat without AT_SYMLINK_FOLLOW gives the new name to `from` itself,
  // a link as the link.
  if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) {
    unlink(from.c_str());
    return DosError::Ok();
  }
  if (errno == EEXIST) return exists;
  if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP) {
    return DosErrorFromErrno(errno);
  }
  struct stat info {};
  if (lstat(to.c_str(), &info) == 0) return exists;
  return Rename(from, to);
}

DosError PosixFileSystem::SyncFolder(const std::string& folder) {
  const int fd =
      OpenWithRetry(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return DosErrorFromErrno(errno);
  DosError error;
  for (;;) {
    if (fsync(fd) == 0) break;
    // Some file systems cannot sync a folder at all (EINVAL): their folder
    // changes are already as durable as they can be made.
    if (errno != EINTR) {
      if (errno != EINVAL) error = DosErrorFromErrno(errno);
      break;
    }
  }
  close(fd);
  return error;
}

}  // namespace taldo::platform
