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

}  // namespace
}  // namespace taldo::platform
