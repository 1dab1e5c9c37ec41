// Two stations on one folder: two real taldo processes on their own
// pseudo-terminals (and a small holding station, prog_hold_case) working on
// the same CASES file set through the case table and the case form.  What
// they wrote is checked afterwards with taldofile export and check.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/case_station.h"
#include "tests/e2e/e2e_folder.h"
#include "tests/e2e/holding_station.h"
#include "tests/e2e/pty_screen.h"
#include "tests/e2e/xterm_keys.h"

namespace taldo::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kFirstRow = kTableFirstRow;
constexpr int kCaseNoColumn = kTableCaseNoColumn;

// The cases every test starts with, in case number order (records 1 to 3).
constexpr std::string_view kCasesCsv =
    "record,case_no,caption,judge,action_code,status,date,atty,acct,remarks\r\n"
    ",K-1001,Adams v Baker,Harris,MT,OPN,2026-01-05,ABC,F-1,first\r\n"
    ",K-1002,Cole v Dunn,Wu,TR,SET,2026-02-06,XYZ,F-2,second\r\n"
    ",K-1003,Evans v Fox,Kim,HR,NEW,2026-03-07,ABC,F-3,third\r\n";

// One exported case: column name -> value.
using Row = std::map<std::string, std::string>;

std::vector<std::string> SplitCsvLine(const std::string& line) {
  // The test's values hold no commas or quotes.
  std::vector<std::string> out;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ',')) out.push_back(field);
  if (!line.empty() && line.back() == ',') out.emplace_back();
  return out;
}

class TwoStationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTestFolder("taldo_stations");
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(Taldofile({"import"}, std::string(kCasesCsv)), 0);
  }
  void TearDown() override {
    holder_.Stop();
    fs::remove_all(dir_);
  }

  // Runs taldofile on the folder with `input` on standard input; its exit
  // status, and its standard output in `output` when given.
  int Taldofile(std::vector<std::string> args, const std::string& input,
                std::string* output = nullptr) {
    return RunTaldofile(dir_, std::move(args), input, output);
  }

  // The cases as taldofile exports them, by case number.
  std::map<std::string, Row> Exported() {
    std::string csv;
    EXPECT_EQ(Taldofile({"export"}, "", &csv), 0);
    std::map<std::string, Row> cases;
    std::stringstream in(csv);
    std::string line;
    std::vector<std::string> header;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const std::vector<std::string> fields = SplitCsvLine(line);
      if (header.empty()) {
        header = fields;
        continue;
      }
      Row row;
      for (size_t i = 0; i < header.size() && i < fields.size(); ++i) {
        row[header[i]] = fields[i];
      }
      cases[row["case_no"]] = row;
    }
    return cases;
  }

  void ExpectCheckClean() {
    std::string report;
    EXPECT_EQ(Taldofile({"check"}, "", &report), 0) << report;
  }

  void StartAtCaseTable(PtyScreen& pty) { e2e::StartAtCaseTable(pty, dir_); }
  static void OpenFormOnFirstCase(PtyScreen& pty) {
    OpenFormOnBarCase(pty, "K-1001");
  }

  // CPU time (user + system, in clock ticks) the process has used.
  static long CpuTicks(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(f, stat);
    // Fields after the command name in parentheses; utime and stime are
    // the 14th and 15th fields of the line.
    const size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos) return -1;
    std::stringstream rest(stat.substr(close_paren + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::stol(field);
      if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
  }

  fs::path dir_;
  HoldingStation holder_;
};

TEST_F(TwoStationsTest, WriteOfACaseChangedByTheOtherStationShowsItsValues) {
  PtyScreen a;
  PtyScreen b;
  StartAtCaseTable(a);
  StartAtCaseTable(b);
  OpenFormOnFirstCase(a);
  OpenFormOnFirstCase(b);

  // Station B changes the judge and writes at once.
  ASSERT_TRUE(b.Send(std::string(kEnter) + std::string(kEnter) +
                     std::string(kCtrlHome) + "Lopez" +
                     std::string(kCtrlEnter)));
  WaitForFormClosed(b);

  // Station A, still on the version it read, changes the status and writes.
  const std::string edit_status = std::string(kEnter) + std::string(kEnter) +
                                  std::string(kEnter) + std::string(kEnter) +
                                  std::string(kCtrlHome) + "CLS" +
                                  std::string(kCtrlEnter);
  ASSERT_TRUE(a.Send(edit_status));
  ASSERT_TRUE(a.WaitForText("CHANGED BY ANOTHER STATION")) << a.Screen();
  ASSERT_TRUE(a.WaitFor([&] {
    return FormValue(a, "JUDGE  :", 10) == "Lopez     " &&
           FormValue(a, "STATUS :", 3) == "OPN";
  })) << a.Screen();
  EXPECT_TRUE(FormOpen(a));
  EXPECT_EQ(Exported()["K-1001"]["status"], "OPN");

  // The second completion writes A's edit of B's version.
  ASSERT_TRUE(a.Send(edit_status));
  WaitForFormClosed(a);
  Quit(a);
  Quit(b);

  std::map<std::string, Row> cases = Exported();
  ASSERT_EQ(cases.size(), 3u);
  EXPECT_EQ(cases["K-1001"]["judge"], "Lopez");
  EXPECT_EQ(cases["K-1001"]["status"], "CLS");
  EXPECT_EQ(cases["K-1001"]["caption"], "Adams v Baker");
  ExpectCheckClean();
}

TEST_F(TwoStationsTest, WriteOfAHeldCaseWaitsUntilTheHolderReleasesIt) {
  PtyScreen a;
  StartAtCaseTable(a);
  OpenFormOnFirstCase(a);
  ASSERT_TRUE(holder_.Start(dir_, 1, 20000));

  const long before = CpuTicks(a.pid());
  ASSERT_GE(before, 0);
  ASSERT_TRUE(a.Send(std::string(kEnter) + std::string(kCtrlHome) +
                     "Held v Waiting" + std::string(kCtrlEnter)));
  // The write polls for the held record: the station keeps working (CPU
  // time grows) with its form open and nothing written.
  const long ticks_per_second = sysconf(_SC_CLK_TCK);
  ASSERT_TRUE(a.WaitFor(
      [&] { return CpuTicks(a.pid()) - before >= ticks_per_second / 2; },
      20000))
      << "the station did not start waiting";
  EXPECT_TRUE(FormOpen(a)) << a.Screen();
  EXPECT_TRUE(a.Running());
  EXPECT_EQ(Exported()["K-1001"]["caption"], "Adams v Baker");

  ASSERT_TRUE(holder_.Release(20000));
  WaitForFormClosed(a);
  ASSERT_TRUE(a.WaitForTextAt(kFirstRow, kCaseNoColumn, "K-1001"));
  Quit(a);
  std::map<std::string, Row> cases = Exported();
  ASSERT_EQ(cases.size(), 3u);
  EXPECT_EQ(cases["K-1001"]["caption"], "Held v Waiting");
  ExpectCheckClean();
}

// While the write waits for the held case, row 25 says what it waits for
// and that Ctrl-C stops the program; keys typed at the waiting station are
// dropped, not acted on once the wait ends (Enter here would open the form
// again); the row is given back afterwards.
TEST_F(TwoStationsTest, WaitForAHeldCaseIsShownAndKeysTypedMeanwhileDropped) {
  PtyScreen a;
  StartAtCaseTable(a);
  // The table's bottom row: the lower edge of its frame.
  ASSERT_TRUE(a.WaitFor([&] {
    return a.Row(25).find("\u255D") != std::string::npos;
  })) << a.Row(25);
  const std::string bottom_before = a.Row(25);
  OpenFormOnFirstCase(a);
  ASSERT_TRUE(holder_.Start(dir_, 1, 20000));

  ASSERT_TRUE(a.Send(std::string(kEnter) + std::string(kCtrlHome) +
                     "Held v Waiting" + std::string(kCtrlEnter)));
  ASSERT_TRUE(a.WaitFor(
      [&] {
        const std::string row = a.Row(25);
        return row.find("CASES.DAT record held by another station") !=
                   std::string::npos &&
               row.find("Ctrl-C stops the program") != std::string::npos;
      },
      20000))
      << a.Screen();
  EXPECT_TRUE(FormOpen(a));
  ASSERT_TRUE(a.Send(std::string(kEnter) + "Z"));

  ASSERT_TRUE(holder_.Release(20000));
  WaitForFormClosed(a);
  ASSERT_TRUE(a.WaitFor([&] { return a.Row(25) == bottom_before; }))
      << a.Row(25) << "\n"
      << bottom_before;
  Quit(a);
  std::map<std::string, Row> cases = Exported();
  EXPECT_EQ(cases["K-1001"]["caption"], "Held v Waiting");
  ExpectCheckClean();
}

// Station B deletes the case A has on its form.  A's write says so and
// writes nothing; A's edit stays on the form and is added as a new case
// only when A completes the form again.
TEST_F(TwoStationsTest, ChangeOfACaseTheOtherStationDeletedIsAddedOnlyAgain) {
  PtyScreen a;
  PtyScreen b;
  StartAtCaseTable(a);
  StartAtCaseTable(b);
  OpenFormOnFirstCase(a);

  ASSERT_TRUE(b.Send(kDel));
  ASSERT_TRUE(b.WaitForText("Press Enter to Delete")) << b.Screen();
  ASSERT_TRUE(b.Send(kEnter));
  WaitForFormClosed(b);
  ASSERT_TRUE(b.WaitForTextAt(kFirstRow, kCaseNoColumn, "K-1002"))
      << b.Screen();
  EXPECT_EQ(Exported().count("K-1001"), 0u);

  ASSERT_TRUE(a.Send(std::string(kEnter) + std::string(kCtrlHome) +
                     "Again v Added" + std::string(kCtrlEnter)));
  ASSERT_TRUE(a.WaitForText("DELETED BY ANOTHER STATION")) << a.Screen();
  EXPECT_TRUE(FormOpen(a));
  EXPECT_EQ(FormValue(a, "CAPTION:", 13), "Again v Added");
  EXPECT_EQ(Exported().size(), 2u);

  ASSERT_TRUE(a.Send(kCtrlEnter));
  WaitForFormClosed(a);
  Quit(a);
  Quit(b);

  std::map<std::string, Row> cases = Exported();
  ASSERT_EQ(cases.size(), 3u);
  EXPECT_EQ(cases["K-1001"]["caption"], "Again v Added");
  EXPECT_EQ(cases["K-1001"]["judge"], "Harris");
  EXPECT_EQ(cases["K-1001"]["remarks"], "first");
  EXPECT_EQ(cases["K-1002"]["caption"], "Cole v Dunn");
  EXPECT_EQ(cases["K-1003"]["caption"], "Evans v Fox");
  ExpectCheckClean();
}

// Station B deletes the case A has on its form and adds another client's
// case, which takes the freed record.  A's write must not land on that
// case: it says the case was deleted, and A's edit becomes a case of its
// own only when A completes the form again.
TEST_F(TwoStationsTest, ChangeOfACaseWhoseRecordTheOtherStationReusedIsKept) {
  PtyScreen a;
  PtyScreen b;
  StartAtCaseTable(a);
  StartAtCaseTable(b);
  OpenFormOnFirstCase(a);
  const std::string freed = Exported()["K-1001"]["record"];

  ASSERT_TRUE(b.Send(kDel));
  ASSERT_TRUE(b.WaitForText("Press Enter to Delete")) << b.Screen();
  ASSERT_TRUE(b.Send(kEnter));
  WaitForFormClosed(b);
  ASSERT_TRUE(b.WaitForTextAt(kFirstRow, kCaseNoColumn, "K-1002"))
      << b.Screen();
  ASSERT_TRUE(b.Send(kIns));
  ASSERT_TRUE(b.WaitForText("Record will be Added")) << b.Screen();
  ASSERT_TRUE(b.Send("26-NEW-0001\rNew Client Q\r\r\rNEW\r01022026" +
                     std::string(kCtrlEnter)));
  WaitForFormClosed(b);
  ASSERT_EQ(Exported()["26-NEW-0001"]["record"], freed);

  ASSERT_TRUE(a.Send(std::string(kEnter) + std::string(kEnter) +
                     std::string(kCtrlHome) + "Lopez" +
                     std::string(kCtrlEnter)));
  ASSERT_TRUE(a.WaitForText("DELETED BY ANOTHER STATION")) << a.Screen();
  EXPECT_TRUE(FormOpen(a));
  EXPECT_EQ(FormValue(a, "CASE NO:", 6), "K-1001");
  EXPECT_EQ(FormValue(a, "JUDGE  :", 5), "Lopez");
  {
    std::map<std::string, Row> cases = Exported();
    EXPECT_EQ(cases.size(), 3u);
    EXPECT_EQ(cases.count("K-1001"), 0u);
    EXPECT_EQ(cases["26-NEW-0001"]["judge"], "");
  }

  ASSERT_TRUE(a.Send(kCtrlEnter));
  WaitForFormClosed(a);
  Quit(a);
  Quit(b);

  std::map<std::string, Row> cases = Exported();
  ASSERT_EQ(cases.size(), 4u);
  EXPECT_EQ(cases["26-NEW-0001"]["record"], freed);
  EXPECT_EQ(cases["26-NEW-0001"]["caption"], "New Client Q");
  EXPECT_EQ(cases["26-NEW-0001"]["judge"], "");
  EXPECT_EQ(cases["26-NEW-0001"]["remarks"], "");
  EXPECT_NE(cases["K-1001"]["record"], freed);
  EXPECT_EQ(cases["K-1001"]["judge"], "Lopez");
  EXPECT_EQ(cases["K-1001"]["caption"], "Adams v Baker");
  EXPECT_EQ(cases["K-1001"]["remarks"], "first");
  ExpectCheckClean();
}

// Station B deletes the case under station A's bar: Enter on it, and later
// Del on another such case, open no form but say that the case was deleted,
// and the row goes.
TEST_F(TwoStationsTest, EnterOrDelOnACaseTheOtherStationDeletedSaysSo) {
  PtyScreen a;
  PtyScreen b;
  StartAtCaseTable(a);
  StartAtCaseTable(b);
  ASSERT_TRUE(a.Send(kDown));
  ASSERT_TRUE(b.Send(kDown));
  const struct {
    std::string_view case_no;
    std::string_view key;
    std::string_view next;  // on A's row 2 afterwards
  } kDeletes[] = {{"K-1002", kEnter, "K-1003"}, {"K-1003", kDel, "      "}};
  for (const auto& d : kDeletes) {
    SCOPED_TRACE(d.case_no);
    ASSERT_TRUE(b.Send(kDel));
    ASSERT_TRUE(b.WaitFor([&] {
      return FormValue(b, "CASE NO:", 6) == d.case_no &&
             b.Screen().find("Press Enter to Delete") != std::string::npos;
    })) << b.Screen();
    ASSERT_TRUE(b.Send(kEnter));
    WaitForFormClosed(b);
    ASSERT_EQ(Exported().count(std::string(d.case_no)), 0u);

    ASSERT_TRUE(a.Send(d.key));
    ASSERT_TRUE(a.WaitFor([&] {
      return a.Text(kFirstRow + 1, kCaseNoColumn, 6) == d.next &&
             a.Screen().find("DELETED BY ANOTHER STATION") != std::string::npos;
    })) << a.Screen();
    EXPECT_FALSE(FormOpen(a));
    EXPECT_EQ(a.Text(kFirstRow, kCaseNoColumn, 6), "K-1001");
  }
  Quit(a);
  Quit(b);
  std::map<std::string, Row> cases = Exported();
  ASSERT_EQ(cases.size(), 1u);
  EXPECT_EQ(cases["K-1001"]["caption"], "Adams v Baker");
  ExpectCheckClean();
}

// Station B deletes the case on station A's last row; A's Down then brings
// the case that followed it, none passed over, and the deleted case's row
// goes: the rows above close up, the bar staying on the last row.
TEST_F(TwoStationsTest, DownAfterTheOtherStationDeletedTheLastRowSkipsNoCase) {
  std::string more =
      "record,case_no,caption,judge,action_code,status,date,atty,acct,"
      "remarks\r\n";
  for (int n = 1004; n <= 1014; ++n) {
    more += ",K-" + std::to_string(n) + ",Case v " + std::to_string(n) +
            ",Wu,TR,SET,2026-04-01,ABC,F-" + std::to_string(n) + ",more\r\n";
  }
  ASSERT_EQ(Taldofile({"import"}, more), 0);
  PtyScreen a;
  PtyScreen b;
  StartAtCaseTable(a);
  StartAtCaseTable(b);
  std::string ten_down;
  for (int i = 0; i < 10; ++i) ten_down += kDown;
  ASSERT_TRUE(a.Send(ten_down));
  ASSERT_TRUE(b.Send(ten_down));
  ASSERT_TRUE(b.Send(kDel));
  ASSERT_TRUE(b.WaitFor([&] {
    return FormValue(b, "CASE NO:", 6) == "K-1011" &&
           b.Screen().find("Press Enter to Delete") != std::string::npos;
  })) << b.Screen();
  ASSERT_TRUE(b.Send(kEnter));
  WaitForFormClosed(b);
  EXPECT_EQ(Exported().count("K-1011"), 0u);

  ASSERT_TRUE(a.Send(kDown));
  EXPECT_TRUE(a.WaitForTextAt(kFirstRow + 10, kCaseNoColumn, "K-1012"))
      << a.Screen();
  EXPECT_TRUE(a.WaitForTextAt(kFirstRow, kCaseNoColumn, "K-1001"))
      << a.Screen();
  EXPECT_EQ(a.Text(kFirstRow + 9, kCaseNoColumn, 6), "K-1010");
  EXPECT_EQ(a.Screen().find("K-1011"), std::string::npos) << a.Screen();
  Quit(a);
  Quit(b);
  ExpectCheckClean();
}

}  // namespace
}  // namespace taldo::e2e
