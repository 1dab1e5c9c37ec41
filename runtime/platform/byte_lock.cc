/*
 * Wraps fcntl open-file-description locks. Each call builds an flock for a byte range measured
 * from the file's start, and SetLock turns the fcntl result into a LockResult, retrying when a
 * signal interrupts. TestLockRange asks about a conflict instead of setting a lock.
 */
#include "runtime/platform/byte_lock.h"

#include <fcntl.h>

#include <cerrno>

namespace taldo::platform {
namespace {

struct flock MakeLock(short type, int64_t offset, int64_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  // A length of 0 means from offset to the end of the file and beyond, as fcntl defines it.
  lock.l_len = static_cast<off_t>(length);
  lock.l_pid = 0;  // required by open-file-description locks
  return lock;
}

short TypeOf(LockKind kind) {
  return kind == LockKind::kShared ? F_RDLCK : F_WRLCK;
}

LockResult SetLock(int fd, int command, struct flock* lock) {
  for (;;) {
    if (fcntl(fd, command, lock) == 0) return LockResult::kTaken;
    if (errno == EINTR) continue;
    // EAGAIN and EACCES both mean a conflicting lock is held elsewhere. On kError, errno still
    // holds the cause.
    if (errno == EAGAIN || errno == EACCES) return LockResult::kConflict;
    return LockResult::kError;
  }
}

}  // namespace

LockResult TryLockRange(int fd, int64_t offset, int64_t length, LockKind kind) {
  struct flock lock = MakeLock(TypeOf(kind), offset, length);
  return SetLock(fd, F_OFD_SETLK, &lock);
}

LockResult WaitLockRange(int fd, int64_t offset, int64_t length,
                         LockKind kind) {
  struct flock lock = MakeLock(TypeOf(kind), offset, length);
  return SetLock(fd, F_OFD_SETLKW, &lock);
}

// Unlocking never waits and gives kTaken on success.
LockResult UnlockRange(int fd, int64_t offset, int64_t length) {
  struct flock lock = MakeLock(F_UNLCK, offset, length);
  return SetLock(fd, F_OFD_SETLK, &lock);
}

LockResult TestLockRange(int fd, int64_t offset, int64_t length,
                         LockKind kind) {
  struct flock lock = MakeLock(TypeOf(kind), offset, length);
  for (;;) {
    // F_OFD_GETLK rewrites lock: l_type becomes F_UNLCK when nothing would conflict; otherwise it
    // describes a conflicting lock.
    if (fcntl(fd, F_OFD_GETLK, &lock) == 0) {
      return lock.l_type == F_UNLCK ? LockResult::kTaken
                                    : LockResult::kConflict;
    }
    if (errno != EINTR) return LockResult::kError;
  }
}

}  // namespace taldo::platform
