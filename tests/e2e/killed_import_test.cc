// One-row imports (taldofile import, each its own process) on one folder,
// killed with SIGKILL at random moments: every import that said it added
// its case has it there exactly once, a killed one at most once, and the
// set passes taldofile check without a rebuild after every few kills.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_folder.h"
#include "tests/e2e/killed_station_support.h"

namespace taldo::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class KilledImport : public FolderTest {
 protected:
  KilledImport() : FolderTest("taldo-killed-import") {}

  static std::string Csv(int n) {
    return "case_no,caption,status,date,remarks\r\nI" + std::to_string(n) +
           ",IMPORT " + std::to_string(n) + ",OPN,2026-03-02,row " +
           std::to_string(n) + "\r\n";
  }
  // Starts the import of case `n`.
  std::unique_ptr<Child> StartImport(int n) {
    return std::make_unique<Child>(
        TALDOFILE_BINARY, std::vector<std::string>{"--dir", dir_, "import"},
        dir_, Csv(n));
  }
};

// The time one import takes, from the latest imports that finished.
class ImportTime {
 public:
  void Add(Clock::duration d) {
    last_.push_back(d);
    if (last_.size() > 9) last_.erase(last_.begin());
  }
  std::chrono::microseconds Median() const {
    std::vector<Clock::duration> sorted = last_;
    std::sort(sorted.begin(), sorted.end());
    return std::chrono::duration_cast<std::chrono::microseconds>(
        sorted[sorted.size() / 2]);
  }

 private:
  std::vector<Clock::duration> last_;
};

// One-row imports, each its own process, killed after a random delay up to
// the time one import takes: the kills land at every stage of it (start,
// SHARE, the ADD and its journal sync, the writes in place, the checkpoint
// at CLOSE).  About one kill in a hundred lands between two writes in
// place; the next import must replay the journal before it judges the data
// file, and the check must judge the set as that replay will leave it.
TEST_F(KilledImport, EveryAcknowledgedImportIsThereOnceAfterHundredsOfKills) {
  const int kills = Kills();
  std::map<int, bool> acknowledged;  // by case number: reported "added"
  ImportTime import_time;
  int n = 0;
  // Unkilled imports make the set and time one import.
  for (; n < 5; ++n) {
    const Clock::time_point start = Clock::now();
    std::unique_ptr<Child> import = StartImport(n);
    ASSERT_TRUE(import->started());
    const int status = import->Wait();
    import_time.Add(Clock::now() - start);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << import->output();
    acknowledged[n] = true;
  }
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);

  // Most of an import's time goes to starting the process, where a kill
  // tells nothing: the delays start a little before the earliest one that
  // found the journal changed (first guessed).
  long earliest_change = import_time.Median().count() * 3 / 5;
  KillTally tally;
  while (tally.kills < kills) {
    SCOPED_TRACE("import of case " + std::to_string(n));
    const long whole = import_time.Median().count();
    const std::chrono::microseconds delay(std::uniform_int_distribution<long>(
        std::min(earliest_change * 4 / 5, whole / 2), whole)(random));
    tally.Start(dir_);
    const Clock::time_point start = Clock::now();
    std::unique_ptr<Child> import = StartImport(n);
    ASSERT_TRUE(import->started());
    std::this_thread::sleep_for(delay);
    import->Kill();
    const int status = import->Wait();
    ASSERT_NE(status, -1) << "the import did not end";
    const bool added =
        import->output().find("1 case(s) added") != std::string::npos;
    if (WIFSIGNALED(status)) {
      ASSERT_EQ(WTERMSIG(status), SIGKILL);
      if (tally.Add(dir_) != JournalSeen::kUnchanged) {
        earliest_change = std::min(earliest_change, delay.count());
      }
      if (tally.kills % kCheckEvery == 0) {
        ExpectCheckClean(dir_);
        if (HasFailure()) break;
      }
    } else {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0 && added)
          << "status " << status << ": " << import->output();
      import_time.Add(Clock::now() - start);
    }
    acknowledged[n++] = added;
  }
  std::cout << "[ killed imports ] " << tally.Text() << "; "
            << acknowledged.size() << " imports, one takes about "
            << import_time.Median().count() / 1000
            << " ms, the earliest kill that changed the journal came after "
            << earliest_change / 1000 << " ms\n";
  ExpectCheckClean(dir_);

  std::string exported;
  ASSERT_EQ(RunTaldofile(dir_, {"export"}, "", &exported), 0);
  std::map<int, int> present;
  for (const std::vector<std::string>& row : CsvRows(exported)) {
    ASSERT_GT(row.size(), kRemarksColumn);
    const std::string& case_no = row[kCaseNoColumn];
    ASSERT_EQ(case_no[0], 'I') << case_no;
    const int number = std::atoi(case_no.c_str() + 1);
    EXPECT_EQ(row[kCaptionColumn], "IMPORT " + std::to_string(number));
    EXPECT_EQ(row[kRemarksColumn], "row " + std::to_string(number));
    ++present[number];
  }
  int killed_but_there = 0;
  for (const auto& [number, added] : acknowledged) {
    const int times = present.count(number) ? present[number] : 0;
    if (added) {
      EXPECT_EQ(times, 1) << "acknowledged case I" << number;
    } else {
      EXPECT_LE(times, 1) << "killed import of case I" << number;
      killed_but_there += times;
    }
    present.erase(number);
  }
  EXPECT_TRUE(present.empty()) << "cases no import made";
  std::cout << "[ killed imports ] " << killed_but_there
            << " killed imports left their case\n";
}

}  // namespace
}  // namespace taldo::e2e
