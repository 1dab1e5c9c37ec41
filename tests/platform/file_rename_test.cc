// Renaming a file over another in one step, or only to a free name, and
// syncing its folder.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/platform/dos_file.h"
#include "runtime/platform/file_system.h"
#include "tests/support/temp_folder.h"

namespace taldo::platform {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes, to show which contents ended up under a name.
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

// When a link holds the target name, the rename replaces the link itself: afterwards the name is a
// plain file reading "new", and the link's target still reads "precious".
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

// A failed rename gives its DOS code both as its result and through LastDosError, and KEY keeps
// "old".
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
    // A missing folder along the way gives file not found (2), the same code as a missing source.
    EXPECT_EQ(DosRename(c.from.string(), c.to.string()).code, c.code);
    EXPECT_EQ(LastDosError().code, c.code);
    EXPECT_EQ(Text(dir_ / "KEY"), "old");
  }
}

// RenameNew gives a name only while nothing has it: a file or a link (even a
// dangling one) keeps the name, with 5/80, and nothing changes.
TEST_F(FileRenameTest, RenameNewNeverReplacesAnything) {
  FileSystem& files = CurrentFileSystem();
  const fs::path to = dir_ / "CASES.DAT";
  const fs::path from = dir_ / "~CASES.DAT";
  std::ofstream(dir_ / "victim") << "precious";
  for (const char* what : {"file", "link", "dangling link"}) {
    SCOPED_TRACE(what);
    fs::remove(to);
    if (std::string(what) == "file") std::ofstream(to) << "made first";
    if (std::string(what) == "link") fs::create_symlink(dir_ / "victim", to);
    if (std::string(what) == "dangling link") {
      // A dangling link holds the name even though fs::exists, which follows links, would say
      // nothing is there.
      fs::create_symlink(dir_ / "none", to);
    }
    std::ofstream(from) << "made second";
    const DosError error = files.RenameNew(from.string(), to.string());
    EXPECT_EQ(error.code, kDosAccessDenied);
    EXPECT_EQ(error.extended, kDosExtendedFileExists);
    // The refused source keeps its contents, and nothing is written through the link.
    EXPECT_EQ(Text(from), "made second");
    EXPECT_EQ(Text(dir_ / "victim"), "precious");
  }
  fs::remove(to);
  EXPECT_TRUE(files.RenameNew(from.string(), to.string()).ok());
  EXPECT_EQ(Text(to), "made second");
  EXPECT_FALSE(fs::exists(from));
  // The source moved in the rename above, so another RenameNew from it finds no file.
  EXPECT_EQ(files.RenameNew(from.string(), (dir_ / "OTHER").string()).code,
            kDosFileNotFound);
}

// Of several renames to one free name at the same moment exactly one wins.
TEST_F(FileRenameTest, OneOfManyRacingRenameNewsWins) {
  // Twenty rounds of eight threads give the race many chances to let two through.
  constexpr int kRacers = 8;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const fs::path to = dir_ / "CASES.DAT";
    // Each round frees the target and rewrites all eight sources, including the one the last
    // round's winner moved away.
    fs::remove(to);
    for (int i = 0; i < kRacers; ++i) {
      std::ofstream(dir_ / ("FROM" + std::to_string(i))) << i;
    }
    std::atomic<int> won{0};
    std::vector<std::thread> racers;
    for (int i = 0; i < kRacers; ++i) {
      // i is copied into each thread and the rest is shared by reference; won is atomic because
      // threads may add to it at the same moment.
      racers.emplace_back([&, i] {
        const std::string from = (dir_ / ("FROM" + std::to_string(i))).string();
        if (CurrentFileSystem().RenameNew(from, to.string()).ok()) ++won;
      });
    }
    for (std::thread& racer : racers) racer.join();
    EXPECT_EQ(won.load(), 1);
    int left = 0;
    for (int i = 0; i < kRacers; ++i) {
      left += fs::exists(dir_ / ("FROM" + std::to_string(i))) ? 1 : 0;
    }
    // Exactly one source is gone, the winner's; each loser's stays where it was.
    EXPECT_EQ(left, kRacers - 1);
  }
}

TEST_F(FileRenameTest, SyncsAFolderOrReportsAMissingOne) {
  EXPECT_TRUE(DosSyncFolder(dir_.string()).ok());
  EXPECT_TRUE(DosSyncFolder("").ok());  // the current folder
  // A folder that is not there gives file not found, 2.
  EXPECT_EQ(DosSyncFolder((dir_ / "NONE").string()).code, kDosFileNotFound);
}

}  // namespace
}  // namespace taldo::platform
