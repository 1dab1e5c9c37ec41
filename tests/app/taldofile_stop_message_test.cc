// What taldofile says when a command cannot finish: a full disk in one line
// with the file, no dump file left in the set's folder, and a check that
// does not call a set sound when every other command refuses it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using taldo::test_support::ReadFile;
using taldo::test_support::ToolResult;
using taldo::test_support::WriteFile;

// Exit status of the child that could not make the small disk.
constexpr int kNoSmallDisk = 99;

// The line of `text` that holds `part`, "" when none does.
std::string LineWith(const std::string& text, const std::string& part) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find(part) != std::string::npos) return line;
  }
  return "";
}

class TaldofileStopMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    dir_ = root_ / "set";
    fs::create_directory(dir_);
  }

  ToolResult Run(std::vector<std::string> args, const std::string& input = "",
                 const std::function<void()>& in_child = {}) {
    args.insert(args.begin(), {"--dir", dir_.string()});
    return taldo::test_support::RunProgram(root_, TALDOFILE_BINARY,
                                           std::move(args), input, in_child);
  }

  // Runs taldofile with `folder` made a file system of `bytes` of its own
  // (a tmpfs in a mount namespace of the run's own), so that its writes
  // there find the disk full; `names_left` gets the names the run left in
  // that folder, which goes with the namespace.  False (and nothing run)
  // when this machine does not let the test make such a disk.
  bool RunOnSmallDisk(const fs::path& folder, size_t bytes,
                      std::vector<std::string> args, const std::string& input,
                      ToolResult* result,
                      std::vector<std::string>* names_left) {
    const fs::path listing = root_ / "left";
    fs::remove(listing);
    *result = Run(std::move(args), input, [&] {
      if (unshare(CLONE_NEWNS) != 0 ||
          mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        _exit(kNoSmallDisk);
      }
      // What the folder held before is copied in (a set, or nothing).
      const fs::path saved = root_ / "saved";
      fs::remove_all(saved);
      fs::copy(folder, saved);
      const std::string size = "size=" + std::to_string(bytes);
      if (mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) != 0) {
        _exit(kNoSmallDisk);
      }
      fs::copy(saved, folder);
      // The tool runs in a child of this one, which lists the folder after
      // it (the small disk ends with this process).
      const pid_t tool = fork();
      if (tool != 0) {
        int status = 0;
        waitpid(tool, &status, 0);
        std::ofstream out(listing);
        for (const auto& entry : fs::directory_iterator(folder)) {
          out << entry.path().filename().string() << "\n";
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128);
      }
    });
    if (result->exit_status == kNoSmallDisk) return false;
    names_left->clear();
    std::istringstream lines(ReadFile(listing));
    for (std::string name; std::getline(lines, name);) {
      names_left->push_back(name);
    }
    return true;
  }

  static std::string CasesCsv(int rows) {
    std::string csv = "case_no,caption,status,date,remarks\r\n";
    for (int i = 0; i < rows; ++i) {
      csv += "C" + std::to_string(i) + ",Caption " + std::to_string(i) +
             ",OPN,2026-03-02,remark " + std::to_string(i) + "\r\n";
    }
    return csv;
  }

  taldo::test_support::TempFolder folder_{"taldofile_stop_message_test"};
  fs::path root_ = folder_.path();
  fs::path dir_;
};

TEST_F(TaldofileStopMessageTest, FullDiskDuringImportIsOneLineAndLeavesNoDump) {
  ToolResult r;
  std::vector<std::string> left;
  if (!RunOnSmallDisk(dir_, 128 << 10, {"import"}, CasesCsv(4000), &r, &left)) {
    GTEST_SKIP() << "no small disk can be made here";
  }
  EXPECT_EQ(r.exit_status, 2) << r.err;
  const std::string line = LineWith(r.err, "disk full");
  EXPECT_NE(line, "") << r.err;
  EXPECT_NE(line.find("/CASES."), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("ERROR CODE"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("row(s) were added"), std::string::npos) << r.err;
  for (const std::string& name : left) EXPECT_NE(name, "KORVANE.DMP");
}

// A disk that fills while the set is made: one line, and no set left.
TEST_F(TaldofileStopMessageTest, FullDiskWhileTheSetIsMadeIsOneLine) {
  for (size_t bytes : {size_t{4} << 10, size_t{8} << 10, size_t{12} << 10}) {
    SCOPED_TRACE(bytes);
    ToolResult r;
    std::vector<std::string> left;
    if (!RunOnSmallDisk(dir_, bytes, {"import"}, CasesCsv(1), &r, &left)) {
      GTEST_SKIP() << "no small disk can be made here";
    }
    EXPECT_EQ(r.exit_status, 2) << r.err;
    EXPECT_NE(LineWith(r.err, "disk full"), "") << r.err;
    EXPECT_EQ(r.err.find("ERROR CODE"), std::string::npos) << r.err;
    for (const std::string& name : left) EXPECT_NE(name, "CASES.DAT");
  }
}

TEST_F(TaldofileStopMessageTest, FullDiskDuringBackupNamesTheCopy) {
  ASSERT_EQ(Run({"import"}, CasesCsv(4000)).exit_status, 0);
  const fs::path backup = root_ / "backup";
  fs::create_directory(backup);
  ToolResult r;
  std::vector<std::string> left;
  if (!RunOnSmallDisk(backup, 64 << 10, {"backup", backup.string()}, "", &r,
                      &left)) {
    GTEST_SKIP() << "no small disk can be made here";
  }
  EXPECT_EQ(r.exit_status, 2) << r.err;
  const std::string line = LineWith(r.err, "disk full");
  EXPECT_NE(line.find("backup: cannot write " + backup.string() + "/CASES."),
            std::string::npos)
      << r.err;
  EXPECT_NE(line.find("the folder was left as it was"), std::string::npos);
  EXPECT_EQ(left, std::vector<std::string>{}) << r.err;
}

// Any stop of taldofile (here a file grown past the process's limit) is one
// line naming the error and the file, and leaves no dump file anywhere.
TEST_F(TaldofileStopMessageTest, StopIsOneLineWithTheFileAndNoDumpFile) {
  const ToolResult r = Run({"import"}, CasesCsv(400), [] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16384, 16384};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(r.exit_status, 2) << r.err;
  const std::string line = LineWith(r.err, "stopped by error");
  EXPECT_NE(line.find(dir_.string() + "/CASES."), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("ERROR CODE"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "KORVANE.DMP"));
  EXPECT_FALSE(fs::exists(root_ / "KORVANE.DMP"));
}

// check || build in a cron job: a set that the other commands refuse is not
// reported sound.
TEST_F(TaldofileStopMessageTest, CheckReportsAKeyOrMemoFileThatIsALink) {
  ASSERT_EQ(Run({"import"}, CasesCsv(10)).exit_status, 0);
  for (const char* name : {"CASES.K03", "CASES.MEM"}) {
    SCOPED_TRACE(name);
    const fs::path moved = root_ / name;
    fs::rename(dir_ / name, moved);
    fs::create_symlink(moved, dir_ / name);
    const ToolResult r = Run({"check"});
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(std::string(name) + ": is a symbolic link"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(Run({"export"}).exit_status, 2);
    fs::remove(dir_ / name);
    fs::rename(moved, dir_ / name);
  }
  EXPECT_EQ(Run({"check"}).exit_status, 0);
}

}  // namespace
