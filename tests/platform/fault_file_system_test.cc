// The fault-injecting file system the crash tests rely on: the Nth call of a
// kind fails without effect, and a power loss keeps exactly what was synced.
#include "tests/support/fault_file_system.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "tests/support/temp_folder.h"

namespace taldo::test_support {
namespace {

using platform::DosError;
using platform::DosFile;

class FaultFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.ok()); }

 public:
  // Path, Put, Text and Exists are public so the case lambdas below can call them through a
  // FaultFileSystemTest reference; from the TEST_F subclass, a protected member reached through a
  // base-class reference would not compile.
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // A file already on disk before the test's file system sees it.
  void Put(const std::string& name, const std::string& text) const {
    // Written straight through std::ofstream, not through any FaultFileSystem.
    std::ofstream(Path(name), std::ios::binary) << text;
  }

  std::string Text(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    // Reads the whole file as bytes; a file that is not there reads as empty.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  bool Exists(const std::string& name) const {
    return std::filesystem::exists(Path(name));
  }

 protected:
  test_support::TempFolder folder_{"fault_file_system_test"};
  const std::string dir_ = folder_.path();
  FaultFileSystem fs_;
};

// Each kind's second call from now fails with the chosen error and changes
// nothing; the calls before and after it work.
TEST_F(FaultFileSystemTest, NthCallOfAKindFailsWithoutEffect) {
  struct Case {
    const char* name;
    FileOp op;
    // Performs call number `i` (1, 2, 3) of the kind.
    std::function<DosError(FaultFileSystemTest&, FaultFileSystem&, DosFile&,
                           int)>
        call;
    // Checks the state after call 2 failed.
    std::function<void(FaultFileSystemTest&, FaultFileSystem&, DosFile&)>
        unchanged;
  };
  // The error the failing second call must hand back as its result.
  const DosError chosen{platform::kDosUnknownError,
                        platform::kDosExtendedDiskFull};
  const Case cases[] = {
      {"write", FileOp::kWrite,
       [](FaultFileSystemTest&, FaultFileSystem& fs, DosFile& f, int i) {
         // Calls 1, 2 and 3 write '1', '2' and '3' at offsets 0, 1 and 2, so after the failed
         // second call the file holds just "1".
         const char c = static_cast<char>('0' + i);
         return fs.Write(f, static_cast<uint64_t>(i - 1), &c, 1);
       },
       [](FaultFileSystemTest& t, FaultFileSystem&, DosFile&) {
         EXPECT_EQ(t.Text("A.DAT"), "1");
       }},
      {"sync", FileOp::kSync,
       [](FaultFileSystemTest&, FaultFileSystem& fs, DosFile& f, int i) {
         const char c = static_cast<char>('0' + i);
         // The write is of another kind and succeeds even on call 2; only the sync after it fails,
         // so "2" is in the file but the durable image stays "1".
         if (DosError e = fs.Write(f, 0, &c, 1); !e.ok()) return e;
         return fs.Sync(f);
       },
       [](FaultFileSystemTest& t, FaultFileSystem& fs, DosFile&) {
         EXPECT_EQ(fs.DurableImage(t.Path("A.DAT")), "1");
       }},
      {"lock", FileOp::kLock,
       [](FaultFileSystemTest&, FaultFileSystem& fs, DosFile& f, int i) {
         // Call i locks byte i: byte 1 is held after call 1, and byte 2 was never locked because
         // call 2 failed.
         return fs.LockByte(f, static_cast<uint64_t>(i));
       },
       [](FaultFileSystemTest& t, FaultFileSystem& fs, DosFile&) {
         // Byte 2 was not locked: another station takes it.
         DosFile other;
         ASSERT_TRUE(
             fs.Open(t.Path("A.DAT"), platform::kModeShared, &other).ok());
         EXPECT_TRUE(fs.LockByte(other, 2).ok());
         // A lock violation has code and extended both 33, so the code equals the extended
         // constant.
         EXPECT_EQ(fs.LockByte(other, 1).code,
                   platform::kDosExtendedLockViolation);
         ASSERT_TRUE(fs.Close(&other).ok());
       }},
      {"rename", FileOp::kRename,
       [](FaultFileSystemTest& t, FaultFileSystem& fs, DosFile&, int i) {
         // R is put back each time: call 1 renames R to R1, the failed call 2 must leave R in
         // place and make no R2, and call 3 makes R3.
         t.Put("R", "r");
         return fs.Rename(t.Path("R"), t.Path("R" + std::to_string(i)));
       },
       [](FaultFileSystemTest& t, FaultFileSystem&, DosFile&) {
         EXPECT_TRUE(t.Exists("R"));
         EXPECT_FALSE(t.Exists("R2"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets an empty folder and a new FaultFileSystem, so counts, planned failures and
    // durable state start from nothing.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
    Put("A.DAT", "");
    FaultFileSystem fs;
    DosFile file;
    ASSERT_TRUE(fs.Open(Path("A.DAT"), platform::kModeShared, &file).ok());
    // Counting starts here: the second call of this kind from now on fails.
    fs.FailNth(c.op, 2, chosen);
    const int before = fs.Count(c.op);
    ASSERT_TRUE(c.call(*this, fs, file, 1).ok());
    const DosError failed = c.call(*this, fs, file, 2);
    EXPECT_EQ(failed.code, chosen.code);
    EXPECT_EQ(failed.extended, chosen.extended);
    c.unchanged(*this, fs, file);
    EXPECT_TRUE(c.call(*this, fs, file, 3).ok());
    // At least three, not exactly three: the lock case's check makes two LockByte calls of its
    // own.
    EXPECT_GE(fs.Count(c.op) - before, 3);
    ASSERT_TRUE(fs.Close(&file).ok());
  }
}

TEST_F(FaultFileSystemTest, LosePowerKeepsWhatWasSyncedAndNothingElse) {
  Put("OLD.DAT", "old");
  Put("SYNCED.DAT", "");
  DosFile old_file, synced, unsynced_name, unsynced_data;
  ASSERT_TRUE(fs_.Open(Path("OLD.DAT"), platform::kModeShared, &old_file).ok());
  ASSERT_TRUE(fs_.Write(old_file, 0, "NEW!", 4).ok());  // never synced

  ASSERT_TRUE(
      fs_.Open(Path("SYNCED.DAT"), platform::kModeShared, &synced).ok());
  ASSERT_TRUE(fs_.Write(synced, 0, "kept", 4).ok());
  ASSERT_TRUE(fs_.Sync(synced).ok());
  ASSERT_TRUE(fs_.Write(synced, 2, "LOST", 4).ok());  // after the sync

  // Data synced, but the file's folder not since the file was made.
  std::filesystem::create_directory(Path("SUB"));
  ASSERT_TRUE(fs_.Create(Path("SUB/NEW.DAT"), &unsynced_name).ok());
  ASSERT_TRUE(fs_.Write(unsynced_name, 0, "data", 4).ok());
  ASSERT_TRUE(fs_.Sync(unsynced_name).ok());

  // Folder synced, data not.
  ASSERT_TRUE(fs_.Create(Path("NEWDATA.DAT"), &unsynced_data).ok());
  ASSERT_TRUE(fs_.SyncFolder(dir_).ok());
  ASSERT_TRUE(fs_.Write(unsynced_data, 0, "data", 4).ok());

  // OLD.DAT's write was never synced, so it reads "old" again. SYNCED.DAT keeps "kept" and loses
  // the later "LOST" that would have made "keLOST". SUB/NEW.DAT vanishes because SUB was not
  // synced after the file was made. NEWDATA.DAT survives as a name but without its data.
  fs_.LosePower();
  for (DosFile* f : {&old_file, &synced, &unsynced_name, &unsynced_data}) {
    // Closing still works on handles that outlived the power loss.
    ASSERT_TRUE(fs_.Close(f).ok());
  }
  EXPECT_EQ(Text("OLD.DAT"), "old");
  EXPECT_EQ(Text("SYNCED.DAT"), "kept");
  EXPECT_FALSE(Exists("SUB/NEW.DAT"));
  EXPECT_TRUE(Exists("NEWDATA.DAT"));
  EXPECT_EQ(Text("NEWDATA.DAT"), "");

  // What survived is synced: a second power loss changes nothing.
  fs_.LosePower();
  EXPECT_EQ(Text("SYNCED.DAT"), "kept");
  EXPECT_TRUE(Exists("NEWDATA.DAT"));
}

// A rename of SET.TMP over SET.DAT lasts through a power loss only when the folder was synced
// after it; otherwise both names come back with their old contents.
TEST_F(FaultFileSystemTest, LosePowerUndoesRenamesWhoseFolderWasNotSynced) {
  for (bool folder_synced : {false, true}) {
    SCOPED_TRACE(folder_synced ? "folder synced" : "folder not synced");
    Put("SET.DAT", "current");
    Put("SET.TMP", "replacement");
    FaultFileSystem fs;
    DosFile file;
    ASSERT_TRUE(fs.Open(Path("SET.TMP"), platform::kModeShared, &file).ok());
    ASSERT_TRUE(fs.Close(&file).ok());
    ASSERT_TRUE(fs.Rename(Path("SET.TMP"), Path("SET.DAT")).ok());
    if (folder_synced) {
      ASSERT_TRUE(fs.SyncFolder(dir_).ok());
    }
    fs.LosePower();
    EXPECT_EQ(Text("SET.DAT"), folder_synced ? "replacement" : "current");
    EXPECT_EQ(Exists("SET.TMP"), !folder_synced);
    if (!folder_synced) {
      EXPECT_EQ(Text("SET.TMP"), "replacement");
    }
    // Clears the unsynced round's leftover; in the synced round there is no SET.TMP and the remove
    // does nothing.
    std::filesystem::remove(Path("SET.TMP"));
  }
}

// RenameNew never takes a name that is in use, and, like a rename, is undone
// by a power loss before its folder is synced.
TEST_F(FaultFileSystemTest, RenameNewRefusesATakenNameAndIsUndoneUnsynced) {
  for (bool folder_synced : {false, true}) {
    SCOPED_TRACE(folder_synced ? "folder synced" : "folder not synced");
    Put("SET.DAT", "current");
    Put("SET.TMP", "replacement");
    FaultFileSystem fs;
    const DosError taken = fs.RenameNew(Path("SET.TMP"), Path("SET.DAT"));
    EXPECT_EQ(taken.extended, platform::kDosExtendedFileExists);
    EXPECT_EQ(Text("SET.DAT"), "current");
    std::filesystem::remove(Path("SET.DAT"));
    ASSERT_TRUE(fs.RenameNew(Path("SET.TMP"), Path("SET.DAT")).ok());
    // Two: the refused call counts as a rename as well as the one that worked.
    EXPECT_EQ(fs.Count(FileOp::kRename), 2);
    if (folder_synced) {
      ASSERT_TRUE(fs.SyncFolder(dir_).ok());
    }
    fs.LosePower();
    // Unsynced, the rename is undone: SET.TMP is back, and SET.DAT, removed beforehand, does not
    // return.
    EXPECT_EQ(Exists("SET.DAT"), folder_synced);
    EXPECT_EQ(Exists("SET.TMP"), !folder_synced);
    std::filesystem::remove(Path("SET.TMP"));
  }
}

}  // namespace
}  // namespace taldo::test_support
