// The file system seam: the POSIX file system's rename, truncate and folder
// sync, SyncAll's one result per file, and the installed file system.
#include "runtime/platform/file_system.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "runtime/platform/posix_file_system.h"
#include "runtime/platform/sync_counter.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/temp_folder.h"

namespace taldo::platform {
namespace {

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.ok()); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }

  std::string Text(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  test_support::TempFolder folder_{"file_system_test"};
  const std::string dir_ = folder_.path();
  PosixFileSystem posix_;
};

TEST_F(FileSystemTest, RenameReplacesTheTargetAndMovesALinkAsTheLink) {
  Write("A.DAT", "new");
  Write("B.DAT", "old");
  ASSERT_TRUE(posix_.Rename(Path("A.DAT"), Path("B.DAT")).ok());
  EXPECT_EQ(Text("B.DAT"), "new");
  EXPECT_FALSE(std::filesystem::exists(Path("A.DAT")));

  // A link renamed stays a link; the file it names is untouched.
  std::filesystem::create_symlink(Path("B.DAT"), Path("LINK.DAT"));
  ASSERT_TRUE(posix_.Rename(Path("LINK.DAT"), Path("MOVED.DAT")).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(Path("MOVED.DAT")));
  EXPECT_EQ(Text("B.DAT"), "new");

  EXPECT_EQ(posix_.Rename(Path("NONE.DAT"), Path("C.DAT")).code,
            kDosFileNotFound);
}

TEST_F(FileSystemTest, TruncateCutsAndNeedsWriteAccess) {
  Write("A.DAT", "0123456789");
  DosFile file;
  ASSERT_TRUE(posix_.Open(Path("A.DAT"), kModeShared, &file).ok());
  ASSERT_TRUE(posix_.Truncate(file, 4).ok());
  uint64_t size = 0;
  ASSERT_TRUE(posix_.Size(file, &size).ok());
  EXPECT_EQ(size, 4u);
  ASSERT_TRUE(posix_.Close(&file).ok());

  ASSERT_TRUE(
      posix_.Open(Path("A.DAT"), kAccessRead | kShareDenyNone, &file).ok());
  EXPECT_EQ(posix_.Truncate(file, 0).code, kDosAccessDenied);
  ASSERT_TRUE(posix_.Close(&file).ok());
  EXPECT_EQ(Text("A.DAT"), "0123");
}

TEST_F(FileSystemTest, SyncFolderNeedsAFolder) {
  EXPECT_TRUE(posix_.SyncFolder(dir_).ok());
  EXPECT_EQ(posix_.SyncFolder(Path("MISSING")).code, kDosFileNotFound);
  Write("A.DAT", "x");
  EXPECT_EQ(posix_.SyncFolder(Path("A.DAT")).code, kDosPathNotFound);
}

// One result per file, in order, whether the helpers start or not: a closed
// handle among open ones fails alone, and every open file is synced once.
TEST_F(FileSystemTest, SyncAllGivesOneResultPerFileWithOrWithoutThreads) {
  for (bool threads : {true, false}) {
    SCOPED_TRACE(threads ? "threads" : "no threads");
    test_support::FaultFileSystem fault;
    if (!threads) fault.FailAll(test_support::FileOp::kThread, DosError::Ok());
    std::vector<DosFile> files(4);
    for (size_t i = 0; i < files.size(); ++i) {
      if (i == 2) continue;  // left closed
      const std::string name = Path("F" + std::to_string(i));
      ASSERT_TRUE(fault.Create(name, &files[i]).ok());
      ASSERT_TRUE(fault.Write(files[i], 0, "abc", 3).ok());
    }
    const int before = fault.Count(test_support::FileOp::kSync);
    SetLastDosError(DosError::Ok());
    const std::vector<DosError> results = fault.SyncAll(files);
    // The failure is a result, not a process-wide record written by threads.
    EXPECT_TRUE(LastDosError().ok());
    EXPECT_EQ(fault.Count(test_support::FileOp::kSync) - before, 4);
    ASSERT_EQ(results.size(), 4u);
    for (size_t i = 0; i < results.size(); ++i) {
      EXPECT_EQ(results[i].code, i == 2 ? kDosInvalidHandle : kDosOk) << i;
    }
    EXPECT_EQ(fault.Count(test_support::FileOp::kThread), 3);
    ASSERT_TRUE(fault.SyncFolder(dir_).ok());
    for (size_t i = 0; i < files.size(); ++i) {
      if (i == 2) continue;
      EXPECT_EQ(fault.DurableImage(Path("F" + std::to_string(i))), "abc");
      ASSERT_TRUE(fault.Close(&files[i]).ok());
    }
  }
}

// A file system whose threads fail to start by throwing, as std::thread does
// when the process may not make another.
class ThrowingThreads : public test_support::FaultFileSystem {
 protected:
  bool StartThread(std::function<void()>, std::thread*) override {
    throw std::system_error(
        std::make_error_code(std::errc::resource_unavailable_try_again));
  }
};

TEST_F(FileSystemTest, SyncAllSyncsItselfWhenStartingAThreadThrows) {
  ThrowingThreads fs;
  std::vector<DosFile> files(3);
  for (size_t i = 0; i < files.size(); ++i) {
    ASSERT_TRUE(fs.Create(Path("F" + std::to_string(i)), &files[i]).ok());
  }
  const int before = fs.Count(test_support::FileOp::kSync);
  const std::vector<DosError> results = fs.SyncAll(files);
  EXPECT_EQ(fs.Count(test_support::FileOp::kSync) - before, 3);
  ASSERT_EQ(results.size(), 3u);
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_TRUE(results[i].ok()) << i;
    ASSERT_TRUE(fs.Close(&files[i]).ok());
  }
}

TEST_F(FileSystemTest, ScopedFileSystemInstallsAndRestores) {
  FileSystem* const posix = &CurrentFileSystem();
  test_support::FaultFileSystem outer, inner;
  {
    ScopedFileSystem use_outer(&outer);
    {
      ScopedFileSystem use_inner(&inner);
      EXPECT_EQ(&CurrentFileSystem(), &inner);
    }
    EXPECT_EQ(&CurrentFileSystem(), &outer);
    // The Dos* functions go through the installed file system.
    DosFile file;
    outer.FailNth(test_support::FileOp::kCreate, 1, DosError::Of(4));
    EXPECT_EQ(DosCreate(Path("A.DAT"), &file).code, kDosTooManyOpenFiles);
    EXPECT_EQ(LastDosError().code, kDosTooManyOpenFiles);
    EXPECT_FALSE(std::filesystem::exists(Path("A.DAT")));
  }
  EXPECT_EQ(&CurrentFileSystem(), posix);
}

}  // namespace
}  // namespace taldo::platform
