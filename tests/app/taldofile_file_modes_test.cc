// The files taldofile writes anew keep the access of the files they replace:
// a set shared by several users stays open to all of them after a build or
// a backup, whatever the umask of the user who ran it.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using taldo::test_support::ToolResult;

const char* const kSetFiles[] = {"CASES.DAT", "CASES.MEM", "CASES.K01",
                                 "CASES.K02", "CASES.K03", "CASES.K04",
                                 "CASES.K05"};

// Sets the process's umask for its lifetime (children inherit it).
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(umask(mask)) {}
  ~ScopedUmask() { umask(previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

struct stat StatOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st;
}

// A group other than this process's own that it may give files: any group
// for root, else one of its supplementary groups; -1 when there is none.
gid_t OtherGroup() {
  if (geteuid() == 0) return getegid() + 4242;
  std::vector<gid_t> groups(static_cast<size_t>(getgroups(0, nullptr)) + 1);
  const int n = getgroups(static_cast<int>(groups.size()), groups.data());
  for (int i = 0; i < n; ++i) {
    if (groups[i] != getegid()) return groups[i];
  }
  return static_cast<gid_t>(-1);
}

class TaldofileFileModesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    dir_ = fs::path(folder_.path()) / "set";
    fs::create_directory(dir_);
  }

  ToolResult Run(std::vector<std::string> args, const std::string& input = "",
                 const fs::path& dir = {}) {
    args.insert(args.begin(), {"--dir", (dir.empty() ? dir_ : dir).string()});
    return taldo::test_support::RunProgram(folder_.path(), TALDOFILE_BINARY,
                                           std::move(args), input);
  }

  void MakeCases(const fs::path& dir = {}) {
    const ToolResult r =
        Run({"import"},
            "case_no,caption,status,date,remarks\r\n"
            "A-1,One,OPN,2026-03-02,one\r\nA-2,Two,OPN,2026-03-02,two\r\n",
            dir);
    ASSERT_EQ(r.exit_status, 0) << r.err;
  }

  taldo::test_support::TempFolder folder_{"taldofile_file_modes_test"};
  fs::path dir_;
};

TEST_F(TaldofileFileModesTest, RebuiltKeyFilesKeepModeAndGroupOfTheOldOnes) {
  MakeCases();
  const gid_t group = OtherGroup();
  for (const char* name : kSetFiles) {
    ASSERT_EQ(chmod((dir_ / name).c_str(), 0666), 0);
    if (group != static_cast<gid_t>(-1)) {
      ASSERT_EQ(chown((dir_ / name).c_str(), static_cast<uid_t>(-1), group), 0);
    }
  }
  {
    ScopedUmask mask(022);
    const ToolResult built = Run({"build"});
    ASSERT_EQ(built.exit_status, 0) << built.err;
  }
  for (const char* name : kSetFiles) {
    SCOPED_TRACE(name);
    const struct stat st = StatOf(dir_ / name);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    if (group != static_cast<gid_t>(-1)) {
      EXPECT_EQ(st.st_gid, group);
    }
  }
}

TEST_F(TaldofileFileModesTest, BackupCopiesKeepTheModeOfTheFilesTheyReplace) {
  MakeCases();
  const fs::path backup = fs::path(folder_.path()) / "backup";
  fs::create_directory(backup);
  {
    ScopedUmask mask(022);
    ASSERT_EQ(Run({"backup", backup.string()}).exit_status, 0);
    // The first copies are new files: they take the umask.
    EXPECT_EQ(StatOf(backup / "CASES.DAT").st_mode & 07777, 0644u);
    for (const char* name : kSetFiles) {
      ASSERT_EQ(chmod((backup / name).c_str(), 0660), 0);
    }
    const ToolResult again = Run({"backup", backup.string()});
    ASSERT_EQ(again.exit_status, 0) << again.err;
  }
  for (const char* name : kSetFiles) {
    SCOPED_TRACE(name);
    EXPECT_EQ(StatOf(backup / name).st_mode & 07777, 0660u);
  }
}

// The kernel gives a new file the group of a set-group-ID folder; a set made
// there gets it for every file, as nothing is made elsewhere and moved in.
TEST_F(TaldofileFileModesTest, NewSetInASetGroupIdFolderTakesTheFolderGroup) {
  const gid_t group = OtherGroup();
  if (group == static_cast<gid_t>(-1)) {
    GTEST_SKIP() << "no second group to give the folder";
  }
  ASSERT_EQ(chown(dir_.c_str(), static_cast<uid_t>(-1), group), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 02775), 0);
  MakeCases();
  ASSERT_EQ(Run({"build"}).exit_status, 0);
  for (const char* name : kSetFiles) {
    SCOPED_TRACE(name);
    EXPECT_EQ(StatOf(dir_ / name).st_gid, group);
  }
}

}  // namespace
