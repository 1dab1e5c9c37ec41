/*
 * Tests CreatePrivateFolder and RemovePrivateFolder inside a fresh temporary parent. Each test
 * builds folders under parent_ and checks the result on disk: the name, the owner-only mode, and
 * what removal deletes and leaves. A missing parent must fail with a DOS error and leave the
 * output path alone.
 */
#include "runtime/platform/private_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_folder.h"

namespace taldo::platform {
namespace {

namespace fs = std::filesystem;

class PrivateFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.ok()); }

  test_support::TempFolder folder_{"private_folder_test"};
  // This initializer reads folder_, so it relies on folder_ being declared above it and therefore
  // constructed first.
  std::string parent_ = folder_.path();
};

TEST_F(PrivateFolderTest, FoldersAreNewOwnerOnlyAndRemovedWithTheirFiles) {
  std::string a, b;
  ASSERT_TRUE(CreatePrivateFolder(parent_, "work-", &a).ok());
  ASSERT_TRUE(CreatePrivateFolder(parent_, "work-", &b).ok());
  EXPECT_NE(a, b);
  EXPECT_EQ(fs::path(a).parent_path(), fs::path(parent_));
  // An rfind starting at position 0 can only match at the start, so this checks that the name
  // begins with the prefix.
  EXPECT_EQ(fs::path(a).filename().string().rfind("work-", 0), 0u);
  struct stat st {};
  ASSERT_EQ(lstat(a.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Masking with 0777 keeps only the permission bits, which must be read, write and search for the
  // owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Removal takes the files inside and never follows a link out of it.
  const std::string outside = parent_ + "/outside";
  std::ofstream(outside) << "keep";
  std::ofstream(a + "/spill.KTP") << "work";
  // The link inside the folder points at a file in the parent, so a removal that followed links
  // would delete outside.
  fs::create_symlink(outside, a + "/link");
  RemovePrivateFolder(a);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(b));
}

TEST_F(PrivateFolderTest, MissingParentGivesTheDosError) {
  std::string path = "unchanged";
  const DosError error =
      CreatePrivateFolder(parent_ + "/missing", "work-", &path);
  EXPECT_EQ(error.code, kDosFileNotFound);
  // On failure the output string must not be written to.
  EXPECT_EQ(path, "unchanged");
}

}  // namespace
}  // namespace taldo::platform
