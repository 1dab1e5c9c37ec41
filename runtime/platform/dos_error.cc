/*
 * Maps errno values to DosError pairs and keeps the last reported failure per thread.
 * DosErrorFromLockErrno differs from the general mapping only for EINVAL.
 */
#include "runtime/platform/dos_error.h"

#include <cerrno>

namespace taldo::platform {
namespace {

// Per thread: the Dos* functions that record it run on the program's thread,
// and a helper thread can never overwrite what that thread reports.
thread_local DosError last_error;

}  // namespace

// Any errno without its own case, such as EIO, becomes the unknown error with extended general
// failure.
DosError DosErrorFromErrno(int errno_value) {
  switch (errno_value) {
    case 0:
      return DosError::Ok();
    case ENOENT:
      return DosError::Of(kDosFileNotFound);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosError::Of(kDosPathNotFound);
    case EMFILE:
    case ENFILE:
      return DosError::Of(kDosTooManyOpenFiles);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return DosError::Of(kDosAccessDenied);
    case EBADF:
      return DosError::Of(kDosInvalidHandle);
    case ENOMEM:
      return DosError::Of(kDosInsufficientMemory);
    case EINVAL:
      return DosError::Of(kDosInvalidAccessCode);
    case EXDEV:
      return DosError::Of(kDosNotSameDevice);
    case EEXIST:
      return {kDosAccessDenied, kDosExtendedFileExists};
    case EAGAIN:
      // EAGAIN from any call gets the lock-violation result, not only from a byte-lock request.
      return DosError::LockViolation();
    case ENOLCK:
    case ENOSYS:
    case EOPNOTSUPP:
      return DosError::NoLocks();
    case ENOSPC:
    case EDQUOT:
      return {kDosUnknownError, kDosExtendedDiskFull};
    default:
      return {kDosUnknownError, kDosExtendedGeneralFailure};
  }
}

DosError DosErrorFromLockErrno(int errno_value) {
  // For a lock request, EINVAL means no locks, not invalid access code 12.
  if (errno_value == EINVAL) return DosError::NoLocks();
  return DosErrorFromErrno(errno_value);
}

// Starts as Ok on each thread, and only SetLastDosError changes it.
DosError LastDosError() { return last_error; }

void SetLastDosError(DosError error) { last_error = error; }

}  // namespace taldo::platform
