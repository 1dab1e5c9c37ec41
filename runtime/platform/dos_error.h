// DOS error numbers and the one mapping from errno to them.
//
// Every file service of the platform layer reports failure as a DosError: the
// basic DOS error number that the file statements turn into the current error
// code, and the extended error number that DOS 3.0 and later add (32 for a
// sharing violation, 33 for a lock violation).  The last failure reported by
// a Dos* function (dos_file.h) is also kept for the fatal-error report
// ("DOS ERROR :"); the file systems themselves (file_system.h) only return
// their errors.
#ifndef TALDO_RUNTIME_PLATFORM_DOS_ERROR_H_
#define TALDO_RUNTIME_PLATFORM_DOS_ERROR_H_

namespace taldo::platform {

// DOS error numbers (fixed: they are the codes the program reports).
inline constexpr int kDosOk = 0;
inline constexpr int kDosInvalidFunction = 1;
inline constexpr int kDosFileNotFound = 2;
inline constexpr int kDosPathNotFound = 3;
inline constexpr int kDosTooManyOpenFiles = 4;
inline constexpr int kDosAccessDenied = 5;
inline constexpr int kDosInvalidHandle = 6;
inline constexpr int kDosInsufficientMemory = 8;
inline constexpr int kDosInvalidAccessCode = 12;
inline constexpr int kDosInvalidData = 13;
// The run-time's message for 14 is "UNKNOWN DOS ERROR"; every failure that has
// no DOS number of its own (an I/O error, a full disk) is reported with it.
inline constexpr int kDosUnknownError = 14;
inline constexpr int kDosNotSameDevice = 17;
// Extended error numbers (fixed).
inline constexpr int kDosExtendedGeneralFailure = 31;
inline constexpr int kDosExtendedSharingViolation = 32;
inline constexpr int kDosExtendedLockViolation = 33;
inline constexpr int kDosExtendedDiskFull = 39;
inline constexpr int kDosExtendedFileExists = 80;

struct DosError {
  int code = kDosOk;  // basic DOS error number, 0 on success
  int extended = 0;   // extended error number (equals `code` unless noted)

  bool ok() const { return code == kDosOk; }
  static DosError Ok() { return {}; }
  static DosError Of(int code) { return {code, code}; }
  // Opening against another opener's sharing mode: 5 with extended 32.
  static DosError SharingViolation() {
    return {kDosAccessDenied, kDosExtendedSharingViolation};
  }
  // A byte lock held by another opener: 33 with extended 33.
  static DosError LockViolation() {
    return {kDosExtendedLockViolation, kDosExtendedLockViolation};
  }
  // The file system gives no byte-range locks at all (no lock service on a
  // network mount, locks not supported): 1, what DOS answered a region lock
  // when no file-sharing support was loaded.  Never a lock that was granted.
  static DosError NoLocks() { return Of(kDosInvalidFunction); }
  bool no_locks() const {
    return code == kDosInvalidFunction && extended == kDosInvalidFunction;
  }
};

// The one mapping from errno to DOS numbers:
//   ENOENT 2; ENOTDIR, ENAMETOOLONG, ELOOP 3; EMFILE, ENFILE 4;
//   EACCES, EPERM, EROFS, EISDIR, ETXTBSY 5; EBADF 6; ENOMEM 8;
//   EINVAL 12; EXDEV 17; EEXIST 5 (extended 80); EAGAIN on a lock 33;
//   ENOLCK, ENOSYS, EOPNOTSUPP 1 (no locks, DosError::NoLocks);
//   ENOSPC, EDQUOT 14 (extended 39); anything else 14 (extended 31).
DosError DosErrorFromErrno(int errno_value);
// The same for a byte-range lock request, where EINVAL too means that the
// file system (or the system) gives no such locks.
DosError DosErrorFromLockErrno(int errno_value);

// The last failure recorded on this thread (0 when none): by a Dos* function,
// the commit of an update, or another file service of the program.  The
// fatal-error report shows it.
DosError LastDosError();
void SetLastDosError(DosError error);

}  // namespace taldo::platform

#endif  // TALDO_RUNTIME_PLATFORM_DOS_ERROR_H_
