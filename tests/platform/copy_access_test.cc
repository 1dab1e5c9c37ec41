// A file written under a temporary name takes the access of the file it is
// to replace: the permission bits whatever the umask, and the group where
// the user may give it; no model, or one that is no regular file, changes
// nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/platform/posix_file_system.h"
#include "tests/support/temp_folder.h"

namespace taldo::platform {
namespace {

class CopyAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    previous_mask_ = umask(077);
  }
  void TearDown() override { umask(previous_mask_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  static struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
  }

  // Creates `name` anew (mode 0600 under the test's umask), gives it the
  // access of `model`, and returns the result.
  DosError CreateLike(const std::string& name, const std::string& model) {
    DosFile file;
    EXPECT_TRUE(posix_.CreateNew(Path(name), &file).ok());
    const DosError error = posix_.CopyAccess(file, model);
    posix_.Close(&file);
    return error;
  }

  test_support::TempFolder folder_{"copy_access_test"};
  const std::string dir_ = folder_.path();
  PosixFileSystem posix_;
  mode_t previous_mask_ = 0;
};

TEST_F(CopyAccessTest, NewFileTakesTheModeAndGroupOfTheFileItReplaces) {
  std::ofstream(Path("OLD.K01")) << "old";
  ASSERT_EQ(chmod(Path("OLD.K01").c_str(), 0664), 0);
  // Root may give any group; others keep their own, which is the model's.
  const gid_t group = geteuid() == 0 ? getegid() + 4242 : getegid();
  ASSERT_EQ(chown(Path("OLD.K01").c_str(), static_cast<uid_t>(-1), group), 0);
  ASSERT_TRUE(CreateLike("NEW.K01", Path("OLD.K01")).ok());
  const struct stat st = StatOf(Path("NEW.K01"));
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(st.st_gid, group);
}

TEST_F(CopyAccessTest, WithoutARegularFileToCopyNothingChanges) {
  std::filesystem::create_directory(Path("FOLDER"));
  ASSERT_EQ(chmod(Path("FOLDER").c_str(), 0755), 0);
  std::ofstream(Path("TARGET")) << "x";
  ASSERT_EQ(chmod(Path("TARGET").c_str(), 0666), 0);
  std::filesystem::create_symlink(Path("TARGET"), Path("LINK"));
  for (const char* model : {"MISSING", "FOLDER", "LINK", "MISSING/DEEPER"}) {
    SCOPED_TRACE(model);
    const std::string name = std::string("NEW.") + model[0];
    std::filesystem::remove(Path(name));
    EXPECT_TRUE(CreateLike(name, Path(model)).ok());
    EXPECT_EQ(StatOf(Path(name)).st_mode & 07777, 0600u);
  }
}

TEST_F(CopyAccessTest, ClosedHandleIsAnInvalidHandle) {
  DosFile closed;
  EXPECT_EQ(posix_.CopyAccess(closed, Path("ANY")).code, kDosInvalidHandle);
}

}  // namespace
}  // namespace taldo::platform
