#include "runtime/platform/dos_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace taldo::platform {
namespace {

TEST(DosErrorTest, ErrnoMapsToDosNumbers) {
  struct Case {
    int errno_value;
    int code;
    int extended;
  };
  const Case cases[] = {
      {0, 0, 0},        {ENOENT, 2, 2},  {ENOTDIR, 3, 3}, {ENAMETOOLONG, 3, 3},
      {EMFILE, 4, 4},   {ENFILE, 4, 4},  {EACCES, 5, 5},  {EPERM, 5, 5},
      {EROFS, 5, 5},    {EISDIR, 5, 5},  {EBADF, 6, 6},   {ENOMEM, 8, 8},
      {EINVAL, 12, 12}, {EXDEV, 17, 17}, {EEXIST, 5, 80}, {EAGAIN, 33, 33},
      {ENOSPC, 14, 39}, {EIO, 14, 31},
  };
  for (const Case& c : cases) {
    DosError error = DosErrorFromErrno(c.errno_value);
    EXPECT_EQ(error.code, c.code) << "errno " << c.errno_value;
    EXPECT_EQ(error.extended, c.extended) << "errno " << c.errno_value;
  }
}

TEST(DosErrorTest, SharingAndLockViolationsCarryExtendedNumbers) {
  EXPECT_EQ(DosError::SharingViolation().code, 5);
  EXPECT_EQ(DosError::SharingViolation().extended, 32);
  EXPECT_EQ(DosError::LockViolation().code, 33);
  EXPECT_EQ(DosError::LockViolation().extended, 33);
}

// A lock request refused because the file system has no byte-range locks
// is told apart from an I/O error and from a lock another station holds:
// the first refuses a shared open, the others do not.
TEST(DosErrorTest, LockRequestsWithoutLockSupportGiveNoLocks) {
  for (int errno_value : {ENOLCK, ENOSYS, EOPNOTSUPP}) {
    EXPECT_TRUE(DosErrorFromErrno(errno_value).no_locks())
        << "errno " << errno_value;
    EXPECT_EQ(DosErrorFromErrno(errno_value).code, kDosInvalidFunction);
  }
  for (int errno_value : {ENOLCK, EINVAL, ENOSYS, EOPNOTSUPP}) {
    EXPECT_TRUE(DosErrorFromLockErrno(errno_value).no_locks())
        << "errno " << errno_value;
  }
  EXPECT_FALSE(DosErrorFromLockErrno(EIO).no_locks());
  EXPECT_EQ(DosErrorFromLockErrno(EIO).code, kDosUnknownError);
  EXPECT_EQ(DosErrorFromLockErrno(EAGAIN).extended, kDosExtendedLockViolation);
  EXPECT_FALSE(DosError::LockViolation().no_locks());
  // Outside a lock request EINVAL keeps its own number.
  EXPECT_EQ(DosErrorFromErrno(EINVAL).code, kDosInvalidAccessCode);
}

}  // namespace
}  // namespace taldo::platform
