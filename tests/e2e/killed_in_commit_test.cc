// A station that dies by SIGKILL inside the commit of an update, after the
// journal's sync, at once or after any number of the writes in place
// (prog_die_in_commit): the update is durable, so every station that comes
// after sees it done, and the set passes taldofile check.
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

// The cases a station sees, by case number: their remarks, and how often
// each case number came.
struct SeenCase {
  std::string remarks;
  int times = 0;
  bool operator==(const SeenCase&) const = default;
};
using SeenCases = std::map<std::string, SeenCase>;

void PrintTo(const SeenCase& seen, std::ostream* out) {
  *out << "\"" << seen.remarks << "\" x" << seen.times;
}

SeenCases Seen(const std::vector<CaseRow>& rows) {
  SeenCases seen;
  for (const CaseRow& row : rows) {
    SeenCase& s = seen[row.case_no];
    s.remarks = row.remarks;
    ++s.times;
  }
  return seen;
}

// One update of prog_die_in_commit on the set of kStartCsv, and the cases
// every station must see once the update's journal sync has returned.
struct CommitCase {
  const char* name;
  std::vector<std::string> update;
  SeenCases after;
};

constexpr char kStartCsv[] =
    "case_no,caption,status,date,remarks\r\n"
    "A1,ONE,OPN,2026-03-02,first\r\nA2,TWO,OPN,2026-03-02,second\r\n"
    "A3,THREE,OPN,2026-03-02,third\r\n";

const CommitCase kCommitCases[] = {
    {"ADD",
     {"add", "N1"},
     {{"A1", {"first", 1}},
      {"A2", {"second", 1}},
      {"A3", {"third", 1}},
      {"N1", {"remarks of N1", 1}}}},
    {"PUT with a key and a memo change",
     {"put", "2", "P2"},
     {{"A1", {"first", 1}},
      {"P2", {"changed to P2", 1}},
      {"A3", {"third", 1}}}},
    {"DELETE", {"delete", "3"}, {{"A1", {"first", 1}}, {"A2", {"second", 1}}}},
};

class KilledInCommit : public FolderTest {
 protected:
  KilledInCommit() : FolderTest("taldo-killed-in-commit") {}

  void SetUp() override {
    FolderTest::SetUp();
    ASSERT_TRUE(fs::create_directory(start_));
    ASSERT_EQ(RunTaldofile(start_, {"import"}, kStartCsv), 0);
  }

  // A new folder holding the start set.
  fs::path NewSet(const std::string& name) {
    const fs::path dir = dir_ / name;
    fs::copy(start_, dir);
    return dir;
  }

  // Runs prog_die_in_commit on the set in `dir`: `*died` tells whether it
  // died as asked or the update finished first.
  void RunStation(const fs::path& dir, const CommitCase& c, int writes,
                  bool* died) {
    *died = false;
    std::vector<std::string> args{std::to_string(writes)};
    args.insert(args.end(), c.update.begin(), c.update.end());
    Child station(std::string(TALDO_TEST_PROGRAM_DIR) + "/prog_die_in_commit",
                  args, dir, "");
    ASSERT_TRUE(station.started());
    const int status = station.Wait();
    ASSERT_NE(status, -1) << "the station did not end";
    if (WIFSIGNALED(status)) {
      ASSERT_EQ(WTERMSIG(status), SIGKILL);
      *died = true;
    } else {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "status " << status << ": " << station.output();
      ASSERT_EQ(station.output(), "DONE\n");
      // Every update syncs the journal: a station that did not die there
      // never saw the sync.
      ASSERT_GT(writes, 0) << "the station never synced the journal";
    }
  }

  static std::string Describe(const CommitCase& c, int writes) {
    return std::string(c.name) + ", killed after " + std::to_string(writes) +
           " write(s) after the sync";
  }

  const fs::path start_ = dir_ / "start";
};

// A limit no update's commit comes near: more writes than that mean the
// update never finished.
constexpr int kMostWrites = 200;

// The station dies after its update's journal sync, before any write in
// place or between any two of them.  A station that had the set open
// before finishes the update at its next statement, before it reads; the
// set then checks clean.
TEST_F(KilledInCommit, StationAlreadyOpenSeesTheUpdateWhereverTheWritesStop) {
  for (const CommitCase& c : kCommitCases) {
    bool died = true;
    for (int writes = 0; died; ++writes) {
      SCOPED_TRACE(Describe(c, writes));
      ASSERT_LT(writes, kMostWrites) << "the update never finished";
      const fs::path dir = NewSet(c.update[0] + std::to_string(writes));
      {
        OwnStation station(dir);
        ASSERT_TRUE(station.shared());
        RunStation(dir, c, writes, &died);
        if (HasFatalFailure()) return;
        std::vector<CaseRow> rows;
        EXPECT_TRUE(station.Read(&rows));
        EXPECT_EQ(Seen(rows), c.after);
      }
      ExpectCheckClean(dir);
      if (HasFailure()) return;
      fs::remove_all(dir);
    }
  }
}

// As above, with no station open when the writer dies: the next station
// to open the set (taldofile export) finishes the update.  A writer that
// died after the data file's header went in place, before the record that
// makes the file longer, leaves a header that gives more records than the
// file holds: the open replays the journal before it judges the files.
TEST_F(KilledInCommit,
       StationOpeningAfterwardsSeesTheUpdateWhereverTheWritesStop) {
  for (const CommitCase& c : kCommitCases) {
    bool died = true;
    for (int writes = 0; died; ++writes) {
      SCOPED_TRACE(Describe(c, writes));
      ASSERT_LT(writes, kMostWrites) << "the update never finished";
      const fs::path dir = NewSet(c.update[0] + std::to_string(writes));
      RunStation(dir, c, writes, &died);
      if (HasFatalFailure()) return;
      std::vector<CaseRow> rows;
      EXPECT_TRUE(ExportedRows(dir, &rows));
      EXPECT_EQ(Seen(rows), c.after);
      ExpectCheckClean(dir);
      if (HasFailure()) return;
      fs::remove_all(dir);
    }
  }
}

// A writer that died right after its journal sync, before any write in
// place, leaves files that open: taldofile build, alone with the set,
// replays the update and then rebuilds every key from the records, so the
// added case is in every key (the rebuild goes by the header as the
// replay left it).
TEST_F(KilledInCommit, BuildAfterTheDeathKeepsTheUpdateInEveryKey) {
  const CommitCase& add = kCommitCases[0];
  const fs::path dir = NewSet("build");
  bool died = false;
  RunStation(dir, add, 0, &died);
  ASSERT_TRUE(died);
  std::string output;
  ASSERT_EQ(RunTaldofile(dir, {"build"}, "", &output), 0) << output;
  ExpectCheckClean(dir);
  std::vector<CaseRow> rows;
  EXPECT_TRUE(ExportedRows(dir, &rows));
  EXPECT_EQ(Seen(rows), add.after);
}

}  // namespace
}  // namespace taldo::e2e
