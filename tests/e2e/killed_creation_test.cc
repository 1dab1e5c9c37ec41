// A station killed by SIGKILL while it makes the file set, after each of its
// file calls in turn (prog_die_in_create): whatever the kill left, the next
// taldofile import adds its row well within its --wait, and taldo starts
// to its main menu, both without anyone clearing files by hand; so does
// taldo over what a creator of old (writing in place) left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_folder.h"
#include "tests/e2e/killed_station_support.h"
#include "tests/e2e/pty_screen.h"
#include "tests/e2e/xterm_keys.h"

namespace taldo::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The --wait given to the import, and the bound on its whole run: a wait for
// a dead maker would run to the first.
constexpr int kImportWaitSeconds = 5;
constexpr auto kImportBound = std::chrono::seconds(kImportWaitSeconds - 1);

class KilledCreation : public FolderTest {
 protected:
  KilledCreation() : FolderTest("taldo-killed-creation") {}

  // Runs prog_die_in_create in `dir`, to die after `calls` file calls;
  // false when the creation finished first.
  static bool RunCreator(const fs::path& dir, int calls) {
    Child creator(std::string(TALDO_TEST_PROGRAM_DIR) + "/prog_die_in_create",
                  {std::to_string(calls)}, dir, "");
    EXPECT_TRUE(creator.started());
    const int status = creator.Wait();
    EXPECT_NE(status, -1) << "the creator did not end";
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), SIGKILL);
      return true;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << ": " << creator.output();
    EXPECT_EQ(creator.output().rfind("DONE ", 0), 0u) << creator.output();
    return false;
  }

  static void ExpectImportAdds(const fs::path& dir) {
    const Clock::time_point start = Clock::now();
    std::string out;
    EXPECT_EQ(
        RunTaldofile(
            dir, {"import", "--wait", std::to_string(kImportWaitSeconds)},
            "case_no,caption,status,date\r\nK1,KILLED MAKER,OPN,2026-03-02\r\n",
            &out),
        0)
        << out;
    EXPECT_LT(Clock::now() - start, kImportBound) << "the import waited";
    std::string exported;
    ASSERT_EQ(RunTaldofile(dir, {"export"}, "", &exported), 0);
    const std::vector<std::vector<std::string>> rows = CsvRows(exported);
    ASSERT_EQ(rows.size(), 1u) << exported;
    EXPECT_EQ(rows[0][kCaseNoColumn], "K1");
  }

  static void ExpectStartToMainMenu(const fs::path& dir) {
    PtyScreen pty;
    PtyProgram program;
    program.path = TALDO_BINARY;
    program.cwd = dir.string();
    program.env = {{"TALDO_KEYS", "xterm"}, {"NO_COLOR", ""}};
    ASSERT_TRUE(pty.Start(program));
    ASSERT_TRUE(pty.WaitForTextAt(10, 32, "View by Case Number"))
        << pty.Screen();
    ASSERT_TRUE(pty.Send(kEsc));
    EXPECT_EQ(pty.WaitForExit(), 0);
  }
};

TEST_F(KilledCreation, AKillAtAnyFileCallLeavesAFolderTheNextStationCanUse) {
  int calls = 1;
  for (;; ++calls) {
    SCOPED_TRACE("killed after file call " + std::to_string(calls));
    const fs::path for_import = dir_ / ("import" + std::to_string(calls));
    const fs::path for_start = dir_ / ("start" + std::to_string(calls));
    fs::create_directory(for_import);
    if (!RunCreator(for_import, calls) || HasFailure()) break;
    fs::copy(for_import, for_start);
    ExpectImportAdds(for_import);
    ExpectStartToMainMenu(for_start);
    if (HasFailure()) break;
    fs::remove_all(for_import);
    fs::remove_all(for_start);
  }
  // Claim, temporary files, their syncs and renames, the folder sync.
  EXPECT_GT(calls, 20);
}

// A creator of old, which wrote the set in place, killed before it wrote
// anything: taldo starts over the empty data file it left, making the set.
TEST_F(KilledCreation, TaldoStartsOverTheEmptyDataFileOfAnOldCreator) {
  std::ofstream(dir_ / "CASES.DAT");
  ExpectStartToMainMenu(dir_);
  EXPECT_GT(fs::file_size(dir_ / "CASES.DAT"), 0u);
  EXPECT_TRUE(fs::exists(dir_ / "CASES.MEM"));
}

}  // namespace
}  // namespace taldo::e2e
