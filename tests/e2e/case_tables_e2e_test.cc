// The case tables of the real taldo on a pseudo-terminal, as a user works
// them: 200 cases imported with taldofile, each table's order, scrolling and
// paging, the locator, DATE_TBL's date, and adding, changing and deleting
// through the case form, checked afterwards with taldofile export and check.
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_folder.h"
#include "tests/e2e/pty_screen.h"
#include "tests/e2e/taldo_e2e_util.h"
#include "tests/e2e/xterm_keys.h"

namespace taldo::e2e {
namespace {

namespace fs = std::filesystem;

// The table screen (fixed by its layout).
constexpr int kFirstRow = 9;
constexpr int kRows = 11;
constexpr int kCaseNoColumn = 11;
constexpr int kCaptionColumn = 24;
constexpr int kBarColumn = 10;
constexpr int kBarColour = 0x70;

constexpr int kCaseCount = 200;

struct Case {
  std::string case_no, caption, atty, acct, date;  // date YYYY-MM-DD
  int record = 0;
};

const char* const kNames[] = {"Abbott", "baker",  "Chen",  "diaz",  "Evans",
                              "Fox",    "garcia", "Hill",  "Ito",   "jones",
                              "Klein",  "Lopez",  "Moore", "nash",  "Olsen",
                              "Park",   "Quinn",  "reyes", "Smith", "Turner"};

Case MakeCase(int i) {
  Case c;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "K-%04d", 1000 + (i * 37) % 211);
  c.case_no = buffer;
  std::snprintf(buffer, sizeof buffer, "%s v %c%d", kNames[i % 20],
                'A' + i % 26, i);
  c.caption = buffer;
  std::snprintf(buffer, sizeof buffer, "A%02d", i % 7);
  c.atty = buffer;
  std::snprintf(buffer, sizeof buffer, "F-%05d", 20000 - i * 3);
  c.acct = buffer;
  std::snprintf(buffer, sizeof buffer, "2026-%02d-%02d", 1 + i % 4, 1 + i % 10);
  c.date = buffer;
  c.record = i;
  return c;
}

std::string Upper(std::string s, size_t width) {
  s.resize(std::max(s.size(), width), ' ');
  for (char& ch : s) ch = static_cast<char>(std::toupper(ch));
  return s;
}

enum class Order { kCase, kCaption, kDate, kAtty, kAcct };

std::vector<Case> Sorted(std::vector<Case> cases, Order order) {
  auto key = [order](const Case& c) {
    char record[12];
    std::snprintf(record, sizeof record, "%06d", c.record);
    switch (order) {
      case Order::kCaption:
        return Upper(c.caption, 15) + c.date + record;
      case Order::kDate:
        return c.date + Upper(c.case_no, 12) + record;
      case Order::kAtty:
        return Upper(c.atty, 3) + c.date + Upper(c.caption, 15) + record;
      case Order::kAcct:
        return Upper(c.acct, 13) + c.date + record;
      default:
        return Upper(c.case_no, 12) + c.date + record;
    }
  };
  std::stable_sort(
      cases.begin(), cases.end(),
      [&](const Case& a, const Case& b) { return key(a) < key(b); });
  return cases;
}

std::vector<std::string> Numbers(const std::vector<Case>& cases, size_t from,
                                 size_t count) {
  std::vector<std::string> out;
  for (size_t i = from; i < cases.size() && i < from + count; ++i) {
    out.push_back(cases[i].case_no);
  }
  return out;
}

class CaseTablesE2eTest : public FolderTest {
 protected:
  CaseTablesE2eTest() : FolderTest("taldo_tables") {}

  // Runs taldofile in the test's folder with `input` on standard input;
  // its exit status.  Standard output goes to `output` when given.
  int Taldofile(std::vector<std::string> args, const std::string& input,
                std::string* output = nullptr) {
    return RunTaldofile(dir_, std::move(args), input, output);
  }

  void ImportCases() {
    std::string csv =
        "record,case_no,caption,judge,action_code,status,date,atty,acct,"
        "remarks\r\n";
    for (int i = 1; i <= kCaseCount; ++i) {
      Case c = MakeCase(i);
      csv += "," + c.case_no + "," + c.caption + ",Judge,AC,OPN," + c.date +
             "," + c.atty + "," + c.acct + ",note " + std::to_string(i) +
             "\r\n";
      cases_.push_back(c);
    }
    ASSERT_EQ(Taldofile({"import"}, csv), 0);
  }

  void StartToMainMenu(PtyScreen& pty) {
    PtyProgram program;
    program.path = TALDO_BINARY;
    program.cwd = dir_.string();
    program.env = {{"TALDO_KEYS", "xterm"}, {"NO_COLOR", ""}};
    ASSERT_TRUE(pty.Start(program));
    ASSERT_TRUE(pty.WaitForTextAt(10, 32, "View by Case Number"))
        << pty.Screen();
  }
  // Opens the table on main menu item `item` (0 View by Case Number, 1
  // Caption, 2 Schedule Date, 3 Attorney, 4 Firm File Number).
  static void OpenTable(PtyScreen& pty, int item, std::string_view title) {
    for (int i = 0; i < item; ++i) ASSERT_TRUE(pty.Send(kDown));
    ASSERT_TRUE(pty.Send(kEnter));
    ASSERT_TRUE(pty.WaitForText(title)) << pty.Screen();
  }
  static void Quit(PtyScreen& pty) {
    ASSERT_TRUE(pty.Send(kCtrlEsc));
    ASSERT_TRUE(pty.WaitForTextAt(10, 32, "View by Case Number"))
        << pty.Screen();
    ASSERT_TRUE(pty.Send(kEsc));
    EXPECT_EQ(pty.WaitForExit(), 0);
  }

  // The case numbers on the page rows, up to the first blank row.
  static std::vector<std::string> Shown(const PtyScreen& pty) {
    std::vector<std::string> shown;
    for (int r = 0; r < kRows; ++r) {
      std::string s = pty.Text(kFirstRow + r, kCaseNoColumn, 12);
      while (!s.empty() && s.back() == ' ') s.pop_back();
      if (s.empty()) break;
      shown.push_back(s);
    }
    return shown;
  }
  static int BarRow(const PtyScreen& pty) {
    const ReplayedScreen now(pty.output());
    for (int r = 1; r <= kRows; ++r) {
      if (now.Attribute(kFirstRow + r - 1, kBarColumn) == kBarColour) return r;
    }
    return 0;
  }
  // Waits until the page shows `numbers` with the bar on `bar`.
  static bool WaitForPage(PtyScreen& pty,
                          const std::vector<std::string>& numbers, int bar) {
    return pty.WaitFor(
        [&] { return Shown(pty) == numbers && BarRow(pty) == bar; });
  }
  // Waits until the case form shows `case_no` in its case number field.
  static bool WaitForForm(PtyScreen& pty, const std::string& case_no) {
    return pty.WaitFor([&] {
      for (int r = 1; r <= 25; ++r) {
        const std::string row = pty.Row(r);
        const size_t label = row.find("CASE NO:");
        if (label != std::string::npos &&
            row.find(case_no, label) != std::string::npos) {
          return true;
        }
      }
      return false;
    });
  }
  static std::string Describe(const PtyScreen& pty) {
    std::string s = "bar on row " + std::to_string(BarRow(pty)) + "\n";
    return s + pty.Screen();
  }

  std::vector<Case> cases_;
};

TEST_F(CaseTablesE2eTest, EveryTableShowsItsOrder) {
  ImportCases();
  PtyScreen pty;
  StartToMainMenu(pty);
  const struct {
    int item;
    std::string title;
    Order order;
  } kTables[] = {
      {0, "View by Court Case Numbers", Order::kCase},
      {1, "aption", Order::kCaption},
      {3, "Attorney", Order::kAtty},
      {4, "Firm File Numbers", Order::kAcct},
  };
  for (const auto& t : kTables) {
    SCOPED_TRACE(t.title);
    OpenTable(pty, t.item, t.title);
    const std::vector<Case> sorted = Sorted(cases_, t.order);
    EXPECT_TRUE(WaitForPage(pty, Numbers(sorted, 0, kRows), 1))
        << Describe(pty);
    // The last page as well.
    ASSERT_TRUE(pty.Send(kCtrlPgDn));
    EXPECT_TRUE(
        WaitForPage(pty, Numbers(sorted, kCaseCount - kRows, kRows), kRows))
        << Describe(pty);
    ASSERT_TRUE(pty.Send(kCtrlEsc));
    ASSERT_TRUE(pty.WaitForTextAt(10, 32, "View by Case Number"));
    // Back on the main menu: the bar is where it was; go to the top again.
    for (int i = 0; i < t.item; ++i) ASSERT_TRUE(pty.Send(kUp));
  }
  ASSERT_TRUE(pty.Send(kEsc));
  EXPECT_EQ(pty.WaitForExit(), 0);
}

TEST_F(CaseTablesE2eTest, RowsAndPagesMoveAsTheKeysSay) {
  ImportCases();
  const std::vector<Case> sorted = Sorted(cases_, Order::kCase);
  PtyScreen pty;
  StartToMainMenu(pty);
  OpenTable(pty, 0, "View by Court Case Numbers");
  ASSERT_TRUE(WaitForPage(pty, Numbers(sorted, 0, kRows), 1));
  for (int i = 1; i < kRows; ++i) ASSERT_TRUE(pty.Send(kDown));
  ASSERT_TRUE(WaitForPage(pty, Numbers(sorted, 0, kRows), kRows))
      << Describe(pty);
  // Down on row 11 scrolls by one row: the next case on row 19.
  ASSERT_TRUE(pty.Send(kDown));
  EXPECT_TRUE(WaitForPage(pty, Numbers(sorted, 1, kRows), kRows))
      << Describe(pty);
  const struct {
    std::string_view key;
    int first;
    int bar;
  } kSteps[] = {
      {kPgDn, 1 + kRows, kRows},
      {kPgUp, 1, kRows},
      {kCtrlPgDn, kCaseCount - kRows, kRows},
      {kDown, kCaseCount - kRows, kRows},  // at the end: nothing changes
      {kPgDn, kCaseCount - kRows, kRows},
      {kCtrlPgUp, 0, 1},
      {kUp, 0, 1},  // at the start: nothing changes
  };
  for (const auto& step : kSteps) {
    ASSERT_TRUE(pty.Send(step.key));
    EXPECT_TRUE(WaitForPage(
        pty, Numbers(sorted, static_cast<size_t>(step.first), kRows), step.bar))
        << "after key " << step.key.substr(1) << "\n"
        << Describe(pty);
  }
  Quit(pty);
}

TEST_F(CaseTablesE2eTest, LocatorFindsTheFirstCaptionNotLessAfterThePause) {
  ImportCases();
  const std::vector<Case> sorted = Sorted(cases_, Order::kCaption);
  auto first_not_less = [&](const std::string& text) {
    size_t i = 0;
    while (i < sorted.size() && Upper(sorted[i].caption, 15) < Upper(text, 15))
      ++i;
    return i;
  };
  PtyScreen pty;
  StartToMainMenu(pty);
  OpenTable(pty, 1, "aption");
  ASSERT_TRUE(WaitForPage(pty, Numbers(sorted, 0, kRows), 1));
  ASSERT_TRUE(pty.Send("sm"));
  const size_t at = first_not_less("SM");
  EXPECT_TRUE(WaitForPage(pty, Numbers(sorted, at, kRows), 1)) << Describe(pty);
  EXPECT_EQ(pty.Text(kFirstRow, kCaptionColumn, 5), "Smith");
  EXPECT_EQ(pty.Text(5, 38, 3), "sm ");
  // A value after every caption: the page starting with the last case.
  ASSERT_TRUE(pty.Send("\x7f\x7fzz"));
  EXPECT_TRUE(WaitForPage(pty, Numbers(sorted, kCaseCount - 1, 1), 1))
      << Describe(pty);
  Quit(pty);
}

TEST_F(CaseTablesE2eTest, DateTableShowsOnlyTheChosenDate) {
  ImportCases();
  std::vector<Case> of_date;
  for (const Case& c : Sorted(cases_, Order::kDate)) {
    if (c.date == "2026-03-03") of_date.push_back(c);
  }
  ASSERT_GT(of_date.size(), 1u);
  PtyScreen pty;
  StartToMainMenu(pty);
  OpenTable(pty, 2, "Schedule Date");
  ASSERT_TRUE(pty.WaitForTextAt(5, 27, "Schedule for Date:"));
  ASSERT_TRUE(pty.Send("03032026"));
  ASSERT_TRUE(pty.Send(kEnter));
  EXPECT_TRUE(WaitForPage(pty, Numbers(of_date, 0, kRows), 1)) << Describe(pty);
  Quit(pty);
}

// The lines of an export whose case number is `case_no`.
std::vector<std::string> ExportedRows(const std::string& csv,
                                      const std::string& case_no) {
  std::vector<std::string> rows;
  std::istringstream in(csv);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("," + case_no + ",") != std::string::npos) {
      rows.push_back(line);
    }
  }
  return rows;
}

size_t LineCount(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(CaseTablesE2eTest, EmptyFileOpensTheFormAndTheCaseAddedStandsOnTop) {
  PtyScreen pty;
  StartToMainMenu(pty);
  // Leaving the form without adding closes the table.
  OpenTable(pty, 0, "Case Management Data");
  ASSERT_TRUE(WaitForForm(pty, "")) << pty.Screen();
  ASSERT_TRUE(pty.Send(kCtrlEsc));
  ASSERT_TRUE(pty.WaitFor([&] {
    return pty.Screen().find("View by Court Case Numbers") ==
               std::string::npos &&
           pty.Text(10, 32, 19) == "View by Case Number";
  })) << pty.Screen();
  // Again, and this time a case is added.
  OpenTable(pty, 0, "Case Management Data");
  ASSERT_TRUE(WaitForForm(pty, "")) << pty.Screen();
  ASSERT_TRUE(pty.Send("E-1\rAlpha v Beta\rGray\rAC\rOPN\r04012026\r"));
  ASSERT_TRUE(pty.Send(kCtrlEnter));
  EXPECT_TRUE(WaitForPage(pty, {"E-1"}, 1)) << Describe(pty);
  EXPECT_EQ(pty.Text(kFirstRow, kCaptionColumn, 12), "Alpha v Beta");
  Quit(pty);

  std::string csv;
  ASSERT_EQ(Taldofile({"export"}, "", &csv), 0);
  const std::vector<std::string> rows = ExportedRows(csv, "E-1");
  ASSERT_EQ(rows.size(), 1u) << csv;
  EXPECT_NE(rows[0].find(",Alpha v Beta,Gray,AC,OPN,2026-04-01,"),
            std::string::npos)
      << rows[0];
  EXPECT_EQ(Taldofile({"check"}, ""), 0);
}

TEST_F(CaseTablesE2eTest, ChangeAndDeleteThroughTheFormReachTheFile) {
  ImportCases();
  const std::vector<Case> sorted = Sorted(cases_, Order::kCase);
  PtyScreen pty;
  StartToMainMenu(pty);
  OpenTable(pty, 0, "View by Court Case Numbers");
  ASSERT_TRUE(WaitForPage(pty, Numbers(sorted, 0, kRows), 1));

  // Enter on the top row: the changed case sorts last and starts the page.
  ASSERT_TRUE(pty.Send(kEnter));
  ASSERT_TRUE(WaitForForm(pty, sorted[0].case_no)) << pty.Screen();
  ASSERT_TRUE(pty.Send("K-9999"));
  ASSERT_TRUE(pty.Send(kCtrlEnter));
  EXPECT_TRUE(WaitForPage(pty, {"K-9999"}, 1)) << Describe(pty);

  // Del on row 2 of the first page: the page is read again, bar on row 2.
  ASSERT_TRUE(pty.Send(kCtrlPgUp));
  ASSERT_TRUE(WaitForPage(pty, Numbers(sorted, 1, kRows), 1)) << Describe(pty);
  ASSERT_TRUE(pty.Send(kDown));
  ASSERT_TRUE(WaitForPage(pty, Numbers(sorted, 1, kRows), 2));
  ASSERT_TRUE(pty.Send(kDel));
  ASSERT_TRUE(WaitForForm(pty, sorted[2].case_no)) << pty.Screen();
  ASSERT_TRUE(pty.Send(kEnter));
  std::vector<std::string> rest = Numbers(sorted, 1, kRows + 1);
  rest.erase(rest.begin() + 1);
  EXPECT_TRUE(WaitForPage(pty, rest, 2)) << Describe(pty);
  Quit(pty);

  std::string csv;
  ASSERT_EQ(Taldofile({"export"}, "", &csv), 0);
  EXPECT_EQ(LineCount(csv), static_cast<size_t>(kCaseCount));  // header too
  const std::vector<std::string> changed = ExportedRows(csv, "K-9999");
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_NE(changed[0].find("," + sorted[0].caption + ","), std::string::npos)
      << changed[0];
  EXPECT_TRUE(ExportedRows(csv, sorted[0].case_no).empty());
  EXPECT_TRUE(ExportedRows(csv, sorted[2].case_no).empty());
  EXPECT_EQ(ExportedRows(csv, sorted[1].case_no).size(), 1u);
  EXPECT_EQ(Taldofile({"check"}, ""), 0);
}

// A station whose terminal window is closed just after the user confirmed a
// delete ends with the case deleted cleanly or not at all: the set checks
// clean without a rebuild, and the case is there once or not there.
TEST_F(CaseTablesE2eTest, ClosingTheTerminalDuringADeleteLeavesTheSetWhole) {
  ImportCases();
  const int pauses_us[] = {0, 200, 500, 1000, 2000, 5000, 10000, 20000};
  int cases = kCaseCount;
  for (int pause : pauses_us) {
    SCOPED_TRACE("terminal closed " + std::to_string(pause) +
                 " us after the delete was confirmed");
    PtyScreen pty;
    StartToMainMenu(pty);
    OpenTable(pty, 0, "View by Court Case Numbers");
    // The first case still in the file is on the top row.
    std::string top;
    ASSERT_TRUE(pty.WaitFor([&] {
      top = pty.Text(kFirstRow, kCaseNoColumn, 12);
      while (!top.empty() && top.back() == ' ') top.pop_back();
      return !top.empty();
    })) << pty.Screen();
    ASSERT_TRUE(pty.Send(kDel));
    ASSERT_TRUE(WaitForForm(pty, top)) << pty.Screen();
    ASSERT_TRUE(pty.Send(kEnter));
    usleep(static_cast<useconds_t>(pause));
    ASSERT_EQ(kill(pty.pid(), SIGHUP), 0);
    pty.WaitForExit();

    EXPECT_EQ(Taldofile({"check"}, ""), 0) << "a rebuild would be needed";
    std::string csv;
    ASSERT_EQ(Taldofile({"export"}, "", &csv), 0);
    const size_t left = ExportedRows(csv, top).size();
    EXPECT_LE(left, 1u);
    if (left == 0) --cases;
    EXPECT_EQ(LineCount(csv), static_cast<size_t>(cases) + 1);
  }
}

// Remarks typed into the form and ended with Ctrl-Enter reach the file.
TEST_F(CaseTablesE2eTest, RemarksEndedWithCtrlEnterAreWritten) {
  ImportCases();
  const std::vector<Case> sorted = Sorted(cases_, Order::kCase);
  PtyScreen pty;
  StartToMainMenu(pty);
  OpenTable(pty, 0, "View by Court Case Numbers");
  ASSERT_TRUE(WaitForPage(pty, Numbers(sorted, 0, kRows), 1));
  ASSERT_TRUE(pty.Send(kEnter));
  ASSERT_TRUE(WaitForForm(pty, sorted[0].case_no)) << pty.Screen();
  // From the case number through seven fields to the remarks.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(pty.Send(kEnter));
  ASSERT_TRUE(pty.Send(kCtrlHome));
  ASSERT_TRUE(pty.Send("Call the clerk"));
  ASSERT_TRUE(pty.WaitForText("Call the clerk")) << pty.Screen();
  ASSERT_TRUE(pty.Send(kCtrlEnter));
  ASSERT_TRUE(pty.WaitFor([&] {
    return pty.Screen().find("CASE NO:") == std::string::npos;
  })) << pty.Screen();
  Quit(pty);

  std::string csv;
  ASSERT_EQ(Taldofile({"export"}, "", &csv), 0);
  const std::vector<std::string> rows = ExportedRows(csv, sorted[0].case_no);
  ASSERT_EQ(rows.size(), 1u) << csv;
  EXPECT_NE(rows[0].find(",Call the clerk"), std::string::npos) << rows[0];
}

// A date typed in the schedule-date view and ended with Ctrl-Enter is the
// date whose cases the view lists.
TEST_F(CaseTablesE2eTest, DateEndedWithCtrlEnterListsItsCases) {
  ImportCases();
  std::vector<Case> of_date;
  for (const Case& c : Sorted(cases_, Order::kDate)) {
    if (c.date == "2026-03-03") of_date.push_back(c);
  }
  ASSERT_GT(of_date.size(), 1u);
  PtyScreen pty;
  StartToMainMenu(pty);
  OpenTable(pty, 2, "Schedule Date");
  ASSERT_TRUE(pty.WaitForTextAt(5, 27, "Schedule for Date:"));
  ASSERT_TRUE(pty.Send("03032026"));
  ASSERT_TRUE(pty.Send(kCtrlEnter));
  EXPECT_TRUE(WaitForPage(pty, Numbers(of_date, 0, kRows), 1)) << Describe(pty);
  EXPECT_EQ(pty.Screen().find("Case Management Data"), std::string::npos);
  Quit(pty);
}

// A key that is not typing is acted on at once: typed together with the
// Backspace that follows it, PgDn still turns the page (waiting for typing
// to pause would have found the Backspace and dropped the PgDn).
TEST_F(CaseTablesE2eTest, PageKeysActAtOnceInTheLocatorViews) {
  ImportCases();
  const std::vector<Case> sorted = Sorted(cases_, Order::kCaption);
  PtyScreen pty;
  StartToMainMenu(pty);
  OpenTable(pty, 1, "aption");
  ASSERT_TRUE(WaitForPage(pty, Numbers(sorted, 0, kRows), 1));
  ASSERT_TRUE(pty.Send(std::string(kPgDn) + "\x7f"));
  EXPECT_TRUE(WaitForPage(pty, Numbers(sorted, kRows, kRows), 1))
      << Describe(pty);
  ASSERT_TRUE(pty.Send(std::string(kCtrlPgDn) + "\x7f"));
  EXPECT_TRUE(
      WaitForPage(pty, Numbers(sorted, kCaseCount - kRows, kRows), kRows))
      << Describe(pty);
  Quit(pty);
}

}  // namespace
}  // namespace taldo::e2e
