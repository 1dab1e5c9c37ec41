// Stations on two machines working on one file set at once: importers,
// stations on pseudo-terminals changing, adding and deleting cases, a hold
// across machines, and a rebuild refused while the other machine has the set
// open.  At the end both machines export the same cases and check finds
// nothing wrong.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/case_station.h"
#include "tests/e2e/holding_station.h"
#include "tests/e2e/killed_station_support.h"
#include "tests/e2e/pty_screen.h"
#include "tests/e2e/xterm_keys.h"
#include "tests/network/two_machines.h"

namespace taldo::network {
namespace {

using e2e::FormOpen;
using e2e::FormValue;
using e2e::kCtrlEnter;
using e2e::kCtrlEsc;
using e2e::kCtrlHome;
using e2e::kDel;
using e2e::kDown;
using e2e::kEnter;
using e2e::kIns;
using e2e::OpenFormOnBarCase;
using e2e::PtyScreen;
using e2e::Quit;
using e2e::WaitForFormClosed;

// Rows each importer adds.
constexpr int kImportRows = 150;
// Waits on the shared folder are slower than on a local disk.
constexpr int kWaitMs = 30000;

constexpr std::string_view kCasesCsv =
    "record,case_no,caption,judge,action_code,status,date,atty,acct,remarks\r\n"
    ",K-1001,Adams v Baker,Harris,MT,OPN,2026-01-05,ABC,F-1,first\r\n"
    ",K-1002,Cole v Dunn,Wu,TR,SET,2026-02-06,XYZ,F-2,second\r\n"
    ",K-1003,Evans v Fox,Kim,HR,NEW,2026-03-07,ABC,F-3,third\r\n";

// Exported columns: case number -> the row's fields.
std::map<std::string, std::vector<std::string>> ByCaseNumber(
    const std::string& csv) {
  std::map<std::string, std::vector<std::string>> cases;
  for (std::vector<std::string>& row : e2e::CsvRows(csv)) {
    if (row.size() > e2e::kCaseNoColumn) {
      cases[row[e2e::kCaseNoColumn]] = std::move(row);
    }
  }
  return cases;
}

constexpr size_t kJudgeColumn = 3;
constexpr size_t kStatusColumn = 5;

class SharedFolderTest : public TwoMachinesTest {
 protected:
  void TearDown() override {
    holder_.Stop();
    TwoMachinesTest::TearDown();
  }

  void StartAtCaseTable(PtyScreen& pty, Machine m) {
    e2e::StartAtCaseTable(pty, dir(m), "K-1001", kWaitMs);
  }

  // Both machines export the same cases, and check finds nothing wrong.
  std::map<std::string, std::vector<std::string>> ExpectSameThroughBoth() {
    const std::string through_a = Export(kA);
    EXPECT_EQ(through_a, Export(kB));
    ExpectCheckClean(kA);
    ExpectCheckClean(kB);
    return ByCaseNumber(through_a);
  }

  e2e::HoldingStation holder_;
};

// Two imports started at once into an empty folder, one on each machine:
// one makes the set, both add all their rows.
TEST_F(SharedFolderTest, ImportsOnBothMachinesAtOnceAddEveryRow) {
  std::string input[2] = {"case_no,caption,status,date\r\n",
                          "case_no,caption,status,date\r\n"};
  const char prefix[2] = {'A', 'B'};
  for (Machine m : {kA, kB}) {
    for (int i = 0; i < kImportRows; ++i) {
      input[m] += prefix[m] + std::to_string(i) + ",Case " + prefix[m] +
                  std::to_string(i) + ",OPN,2026-03-02\r\n";
    }
  }
  e2e::Child a(TALDOFILE_BINARY, {"import"}, dir(kA), input[kA]);
  e2e::Child b(TALDOFILE_BINARY, {"import"}, dir(kB), input[kB]);
  ASSERT_TRUE(a.started() && b.started());
  const int status_a = a.Wait();
  const int status_b = b.Wait();
  EXPECT_TRUE(WIFEXITED(status_a) && WEXITSTATUS(status_a) == 0) << a.output();
  EXPECT_TRUE(WIFEXITED(status_b) && WEXITSTATUS(status_b) == 0) << b.output();

  const auto cases = ExpectSameThroughBoth();
  EXPECT_EQ(cases.size(), 2u * kImportRows);
  for (Machine m : {kA, kB}) {
    for (int i = 0; i < kImportRows; ++i) {
      const std::string case_no = prefix[m] + std::to_string(i);
      ASSERT_TRUE(cases.count(case_no)) << case_no << " is missing";
      EXPECT_EQ(cases.at(case_no)[e2e::kCaptionColumn], "Case " + case_no);
    }
  }
}

// A station on each machine: the second write of the same case is told that
// the other station changed it and shows that station's values; a case
// added on one machine and one deleted on the other both reach the file.
TEST_F(SharedFolderTest, StationsOnTwoMachinesSeeEachOthersChanges) {
  ASSERT_EQ(Taldofile(kA, {"import"}, std::string(kCasesCsv)), 0);
  PtyScreen a;
  PtyScreen b;
  StartAtCaseTable(a, kA);
  StartAtCaseTable(b, kB);
  OpenFormOnBarCase(a, "K-1001", kWaitMs);
  OpenFormOnBarCase(b, "K-1001", kWaitMs);

  // B changes the judge and writes.
  ASSERT_TRUE(b.Send(std::string(kEnter) + std::string(kEnter) +
                     std::string(kCtrlHome) + "Lopez" +
                     std::string(kCtrlEnter)));
  WaitForFormClosed(b, kWaitMs);
  // A, still on the version it read, changes the status and writes.
  const std::string edit_status = std::string(kEnter) + std::string(kEnter) +
                                  std::string(kEnter) + std::string(kEnter) +
                                  std::string(kCtrlHome) + "CLS" +
                                  std::string(kCtrlEnter);
  ASSERT_TRUE(a.Send(edit_status));
  ASSERT_TRUE(a.WaitForText("CHANGED BY ANOTHER STATION", kWaitMs))
      << a.Screen();
  ASSERT_TRUE(a.WaitFor(
      [&] {
        return FormValue(a, "JUDGE  :", 10) == "Lopez     " &&
               FormValue(a, "STATUS :", 3) == "OPN";
      },
      kWaitMs))
      << a.Screen();
  ASSERT_TRUE(a.Send(edit_status));
  WaitForFormClosed(a, kWaitMs);

  // A adds a case; B deletes K-1002.
  ASSERT_TRUE(a.Send(kIns));
  ASSERT_TRUE(a.WaitForText("Record will be Added", kWaitMs)) << a.Screen();
  ASSERT_TRUE(a.Send("K-2001\rNew v Case\rGray\rAC\rOPN\r04012026\r"));
  ASSERT_TRUE(a.Send(kCtrlEnter));
  WaitForFormClosed(a, kWaitMs);
  ASSERT_TRUE(b.Send(kDown));
  ASSERT_TRUE(b.Send(kDel));
  ASSERT_TRUE(b.WaitForText("Press Enter to Delete", kWaitMs)) << b.Screen();
  ASSERT_TRUE(FormValue(b, "CASE NO:", 6) == "K-1002") << b.Screen();
  ASSERT_TRUE(b.Send(kEnter));
  WaitForFormClosed(b, kWaitMs);
  Quit(a, kWaitMs);
  Quit(b, kWaitMs);

  const auto cases = ExpectSameThroughBoth();
  EXPECT_EQ(cases.size(), 3u);
  ASSERT_TRUE(cases.count("K-1001"));
  EXPECT_EQ(cases.at("K-1001")[kJudgeColumn], "Lopez");
  EXPECT_EQ(cases.at("K-1001")[kStatusColumn], "CLS");
  EXPECT_EQ(cases.count("K-1002"), 0u);
  ASSERT_TRUE(cases.count("K-2001"));
  EXPECT_EQ(cases.at("K-2001")[e2e::kCaptionColumn], "New v Case");
}

// A case held by a station on machine A: the write of it on machine B waits,
// says what it waits for, and goes through once A lets go.
TEST_F(SharedFolderTest, WriteOnOneMachineWaitsForAHoldOnTheOther) {
  ASSERT_EQ(Taldofile(kA, {"import"}, std::string(kCasesCsv)), 0);
  PtyScreen b;
  StartAtCaseTable(b, kB);
  OpenFormOnBarCase(b, "K-1001", kWaitMs);
  ASSERT_TRUE(holder_.Start(dir(kA), 1, kWaitMs));

  ASSERT_TRUE(b.Send(std::string(kEnter) + std::string(kCtrlHome) +
                     "Held v Waiting" + std::string(kCtrlEnter)));
  ASSERT_TRUE(
      b.WaitForText("CASES.DAT record held by another station", kWaitMs))
      << b.Screen();
  EXPECT_TRUE(FormOpen(b));
  EXPECT_EQ(ByCaseNumber(Export(kA))["K-1001"][e2e::kCaptionColumn],
            "Adams v Baker");

  ASSERT_TRUE(holder_.Release(kWaitMs));
  WaitForFormClosed(b, kWaitMs);
  Quit(b, kWaitMs);
  const auto cases = ExpectSameThroughBoth();
  ASSERT_TRUE(cases.count("K-1001"));
  EXPECT_EQ(cases.at("K-1001")[e2e::kCaptionColumn], "Held v Waiting");
}

// A rebuild needs the set to itself: on machine B it is refused while a
// station on machine A has the set open, and the station goes on.
TEST_F(SharedFolderTest, RebuildOnOneMachineIsRefusedWhileTheOtherHasTheSet) {
  ASSERT_EQ(Taldofile(kA, {"import"}, std::string(kCasesCsv)), 0);
  PtyScreen a;
  StartAtCaseTable(a, kA);
  const std::string before = Export(kB);

  EXPECT_EQ(Taldofile(kB, {"build"}, ""), 2);
  EXPECT_EQ(Export(kB), before);
  ASSERT_TRUE(a.Send(kDown));
  OpenFormOnBarCase(a, "K-1002", kWaitMs);
  ASSERT_TRUE(a.Send(std::string(kEnter) + std::string(kCtrlHome) +
                     "After v Build" + std::string(kCtrlEnter)));
  WaitForFormClosed(a, kWaitMs);
  Quit(a, kWaitMs);

  EXPECT_EQ(Taldofile(kB, {"build"}, ""), 0);
  const auto cases = ExpectSameThroughBoth();
  EXPECT_EQ(cases.size(), 3u);
  ASSERT_TRUE(cases.count("K-1002"));
  EXPECT_EQ(cases.at("K-1002")[e2e::kCaptionColumn], "After v Build");
}

}  // namespace
}  // namespace taldo::network
