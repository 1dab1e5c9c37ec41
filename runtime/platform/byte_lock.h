// Open-file-description byte locks (fcntl F_OFD_SETLK / F_OFD_GETLK).  The
// locks belong to the open file description, not to the process: two opens of
// one file in one process exclude each other like two stations, and closing
// one descriptor never drops the locks of another.  Used by dos_file.cc only.
#ifndef TALDO_RUNTIME_PLATFORM_BYTE_LOCK_H_
#define TALDO_RUNTIME_PLATFORM_BYTE_LOCK_H_

#include <cstdint>

namespace taldo::platform {

enum class LockKind { kShared, kExclusive };

enum class LockResult {
  kTaken,     // the lock is held now (or released, for Unlock)
  kConflict,  // another open file description holds a conflicting lock
  kError,     // the system refused; errno tells why
};

// Takes a lock of `length` bytes at `offset` without waiting.
LockResult TryLockRange(int fd, int64_t offset, int64_t length, LockKind kind);
// Takes a lock, waiting while another description holds a conflicting one.
// Only for the short-lived gate byte.
LockResult WaitLockRange(int fd, int64_t offset, int64_t length, LockKind kind);
// Releases this description's locks in the range.
LockResult UnlockRange(int fd, int64_t offset, int64_t length);
// kConflict when another description holds a lock that would conflict with
// `kind` in the range, kTaken when none does.
LockResult TestLockRange(int fd, int64_t offset, int64_t length, LockKind kind);

}  // namespace taldo::platform

#endif  // TALDO_RUNTIME_PLATFORM_BYTE_LOCK_H_
