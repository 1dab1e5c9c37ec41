// Renaming a file over another in one step, and syncing its folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/platform/dos_file.h"
#include "tests/support/temp_folder.h"

namespace taldo::platform {
namespace {

namespace fs = std::filesystem;

std::string Text(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

class FileRenameTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.ok()); }

  test_support::TempFolder folder_{"file_rename_test"};
  const fs::path dir_ = folder_.path();
};

TEST_F(FileRenameTest, ReplacesTheOldFileOrItsLinkButNeverTheLinksTarget) {
  const fs::path to = dir_ / "KEY";
  const fs::path victim = dir_ / "victim";
  std::ofstream(victim) << "precious";
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "link under the name" : "file under the name");
    fs::remove(to);
    if (link) {
      fs::create_symlink(victim, to);
    } else {
      std::ofstream(to) << "old";
    }
    std::ofstream(dir_ / "KEY.NEW") << "new";
    EXPECT_TRUE(DosRename((dir_ / "KEY.NEW").string(), to.string()).ok());
    EXPECT_FALSE(fs::is_symlink(to));
    EXPECT_EQ(Text(to), "new");
    EXPECT_FALSE(fs::exists(dir_ / "KEY.NEW"));
    EXPECT_EQ(Text(victim), "precious");
  }
}

TEST_F(FileRenameTest, FailuresAreDosErrorsAndChangeNothing) {
  std::ofstream(dir_ / "KEY") << "old";
  fs::create_directory(dir_ / "FOLDER");
  struct Case {
    const char* what;
    fs::path from;
    fs::path to;
    int code;
  } cases[] = {
      {"missing source", dir_ / "NONE", dir_ / "KEY", kDosFileNotFound},
      {"folder under the name", dir_ / "KEY", dir_ / "FOLDER",
       kDosAccessDenied},
      {"missing folder", dir_ / "KEY", dir_ / "NONE" / "KEY", kDosFileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DosRename(c.from.string(), c.to.string()).code, c.code);
    EXPECT_EQ(LastDosError().code, c.code);
    EXPECT_EQ(Text(dir_ / "KEY"), "old");
  }
}

TEST_F(FileRenameTest, SyncsAFolderOrReportsAMissingOne) {
  EXPECT_TRUE(DosSyncFolder(dir_.string()).ok());
  EXPECT_TRUE(DosSyncFolder("").ok());  // the current folder
  EXPECT_EQ(DosSyncFolder((dir_ / "NONE").string()).code, kDosFileNotFound);
}

}  // namespace
}  // namespace taldo::platform
