// A station on machine A dies in the middle of its updates while an import
// on machine B goes on: killed by itself, or with its whole machine (the file
// system client killed under it).  B finishes whatever A's journal holds and
// adds all its rows; every update A acknowledged is there, the one in flight
// whole or not at all, both machines see the same set and check is clean.
#include <signal.h>
#include <sys/wait.h>

#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/acked_updates_model.h"
#include "tests/e2e/killed_station_support.h"
#include "tests/network/two_machines.h"

namespace taldo::network {
namespace {

// Rows the import on machine B adds.
constexpr int kImportRows = 120;

enum class Death { kStation, kMachine };

// The station's own lines (ADD, PUT, DEL, OK) of its output, without what
// it wrote on standard error when its machine went from under it.
std::string UpdateLines(const std::string& output) {
  std::istringstream in(output);
  std::string kept;
  for (std::string line; std::getline(in, line);) {
    for (const char* word : {"ADD ", "PUT ", "DEL ", "OK"}) {
      if (line.rfind(word, 0) == 0) {
        kept += line + "\n";
        break;
      }
    }
  }
  return kept;
}

class MachineDiesTest : public TwoMachinesTest {
 protected:
  void Run(Death death) {
    ASSERT_EQ(Taldofile(kA, {"import"},
                        "case_no,caption,status,date\r\n"
                        "A0,CAPTION 0,OPN,2026-03-02\r\n"),
              0);
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    // A's station reads the set's records when it starts: B's rows come
    // after its first update, so that it only ever changes its own cases.
    e2e::Child station(
        std::string(TALDO_TEST_PROGRAM_DIR) + "/prog_acked_updates", {"1"},
        dir(kA), "");
    ASSERT_TRUE(station.started());
    std::string line;
    ASSERT_TRUE(station.ReadLine(&line) && station.ReadLine(&line))
        << station.output();
    std::string rows = "case_no,caption,status,date\r\n";
    for (int i = 0; i < kImportRows; ++i) {
      rows += "B" + std::to_string(i) + ",Imported " + std::to_string(i) +
              ",OPN,2026-03-02\r\n";
    }
    e2e::Child import(TALDOFILE_BINARY, {"import"}, dir(kB), rows);
    ASSERT_TRUE(import.started());

    // A few more updates on A, then the end of A somewhere in the next one.
    for (int oks = 2 + static_cast<int>(random() % 6); oks > 0;) {
      ASSERT_TRUE(station.ReadLine(&line)) << station.output();
      if (line.rfind("OK", 0) == 0) --oks;
    }
    if (death == Death::kMachine) {
      KillClient(kA);
      station.Kill();
    } else {
      station.Kill();
    }
    const int station_status = station.Wait();
    ASSERT_NE(station_status, -1) << "the station on A did not end";

    const int import_status = import.Wait();
    EXPECT_TRUE(WIFEXITED(import_status) && WEXITSTATUS(import_status) == 0)
        << import.output();
    if (death == Death::kMachine) {
      Unmount(kA);
      ASSERT_TRUE(Mount(kA));
    }

    // What A acknowledged, against what B's machine sees now.
    std::map<uint32_t, std::string> model{{1, "A0"}};
    e2e::Unacknowledged pending;
    uint32_t next = 1;
    ASSERT_TRUE(e2e::FollowUpdates(UpdateLines(station.output()), &model,
                                   &pending, &next));
    std::cout << "[ machine dies ] the station on A "
              << (WIFSIGNALED(station_status)
                      ? "was killed"
                      : "stopped by itself (status " +
                            std::to_string(WEXITSTATUS(station_status)) + ")")
              << " with "
              << (pending.kind == e2e::Unacknowledged::kNone ? "no update"
                                                             : "an update")
              << " in flight\n";
    std::vector<e2e::CaseRow> rows_seen;
    ASSERT_TRUE(e2e::ExportedRows(dir(kB), &rows_seen));
    std::vector<e2e::CaseRow> station_rows;
    int imported = 0;
    for (const e2e::CaseRow& row : rows_seen) {
      if (row.case_no.rfind("B", 0) == 0) {
        ++imported;
      } else {
        station_rows.push_back(row);
      }
    }
    EXPECT_EQ(imported, kImportRows);
    std::map<uint32_t, std::string> seen;
    ASSERT_TRUE(e2e::ByRecord(station_rows, &seen));
    e2e::Settle(pending, seen, &model);
    EXPECT_EQ(seen, model);

    EXPECT_EQ(Export(kA), Export(kB));
    ExpectCheckClean(kA);
    ExpectCheckClean(kB);
  }
};

// A station on A dies once its update is durable in the journal, before all
// of it is in place (nothing written, then half of it): machine B, which
// never saw that station, finishes the update on its next statement.
TEST_F(MachineDiesTest, UpdateLeftHalfDoneOnOneMachineIsFinishedOnTheOther) {
  ASSERT_EQ(Taldofile(kA, {"import"},
                      "case_no,caption,status,date,remarks\r\n"
                      "A1,ONE,OPN,2026-03-02,first\r\n"
                      "A2,TWO,OPN,2026-03-02,second\r\n"
                      "A3,THREE,OPN,2026-03-02,third\r\n"),
            0);
  for (const char* writes : {"0", "3"}) {
    SCOPED_TRACE(std::string("in-place writes before the kill: ") + writes);
    const std::string case_no = std::string("P") + writes;
    e2e::Child station(
        std::string(TALDO_TEST_PROGRAM_DIR) + "/prog_die_in_commit",
        {writes, "put", "2", case_no}, dir(kA), "");
    ASSERT_TRUE(station.started());
    const int status = station.Wait();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << station.output();

    std::vector<e2e::CaseRow> rows;
    ASSERT_TRUE(e2e::ExportedRows(dir(kB), &rows));
    std::map<uint32_t, std::string> seen;
    for (const e2e::CaseRow& row : rows) seen[row.record] = row.case_no;
    EXPECT_EQ(seen, (std::map<uint32_t, std::string>{
                        {1, "A1"}, {2, case_no}, {3, "A3"}}));
    EXPECT_EQ(Export(kA), Export(kB));
    ExpectCheckClean(kB);
  }
}

TEST_F(MachineDiesTest, StationKilledOnOneMachineWhileTheOtherGoesOn) {
  Run(Death::kStation);
}

TEST_F(MachineDiesTest, MachineLostInTheMiddleOfAnUpdate) {
  Run(Death::kMachine);
}

}  // namespace
}  // namespace taldo::network
