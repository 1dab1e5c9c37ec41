// The schedule reports printed by the real program on a pseudo-terminal:
// cases loaded with taldofile, today's date fixed through the clock
// (prog_taldo_fixed_date), the printer a file in the test's folder, each
// report chosen through the menus and its printed bytes compared with the
// expected files in expected/ (made from the report layouts, page by page).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/e2e_folder.h"
#include "tests/e2e/pty_screen.h"
#include "tests/e2e/taldo_e2e_util.h"
#include "tests/e2e/xterm_keys.h"
#include "tests/support/pdf_text.h"

namespace taldo::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFooter = "\r\n\r\f\r";
constexpr char kToday[] = "2026-03-15";
// Waits for a whole report: generous, the machine may be busy.
constexpr int kReportWaitMs = 20000;

fs::path ExpectedDir() { return fs::path(__FILE__).parent_path() / "expected"; }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The report menu's items and the sub-menus they open.
struct ReportOrder {
  int item;  // 0-based on the report menu
  std::string_view title;
};
constexpr ReportOrder kByDate = {0, "Cases by Date"};
constexpr ReportOrder kByAttorney = {1, "Cases by Attorney"};
constexpr ReportOrder kByCaseNumber = {2, "Cases by Court Case #"};
constexpr ReportOrder kByFileNumber = {3, "Cases by Firm File #"};

class ScheduleReportsE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTestFolder("schedule_e2e");
    ASSERT_FALSE(dir_.empty());
    printer_ = dir_ / "printer.prn";
    ASSERT_NE(std::string(TALDOFILE_BINARY), "") << "taldofile is not built";
    ASSERT_EQ(Import(ReadFile(ExpectedDir() / "schedule_cases.csv")), 0);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Loads cases with `taldofile import`; its exit status.
  int Import(const std::string& csv) {
    return RunTaldofile(dir_, {"import"}, csv);
  }

  // Starts the program with today fixed and waits for the main menu.
  void Start(PtyScreen& pty) {
    PtyProgram program;
    program.path =
        std::string(TALDO_TEST_PROGRAM_DIR) + "/prog_taldo_fixed_date";
    program.cwd = dir_.string();
    program.env = {{"TALDO_KEYS", "xterm"},
                   {"NO_COLOR", ""},
                   {"TALDO_FIXED_DATE", kToday},
                   {"TALDO_PRINTER", printer_.string()}};
    ASSERT_TRUE(pty.Start(program));
    ASSERT_TRUE(pty.WaitForTextAt(10, 32, "View by Case Number"))
        << pty.Screen();
  }

  // From the main menu to the sub-menu of `order`.
  static void OpenSubMenu(PtyScreen& pty, const ReportOrder& order) {
    ASSERT_TRUE(pty.Send("R"));
    // The bar (bright white on black) on "Report Menu".
    ASSERT_TRUE(pty.WaitFor([&] {
      return ReplayedScreen(pty.output()).Attribute(16, 36) == 0x0F;
    })) << pty.Screen();
    ASSERT_TRUE(pty.Send(kEnter));
    ASSERT_TRUE(pty.WaitForText("Case Management Reports")) << pty.Screen();
    for (int i = 0; i < order.item; ++i) ASSERT_TRUE(pty.Send(kDown));
    ASSERT_TRUE(pty.Send(kEnter));
    ASSERT_TRUE(pty.WaitForText(order.title)) << pty.Screen();
  }
  // From a sub-menu back to the main menu through the menus' return items
  // ("Return to Report Menu", "Return to Main Menu"): no Esc, which a key
  // typed right behind it would turn into an Alt key.
  static void BackToMainMenu(PtyScreen& pty) {
    ASSERT_TRUE(pty.Send("R"));
    ASSERT_TRUE(pty.Send(kEnter));
    ASSERT_TRUE(pty.Send("R"));
    ASSERT_TRUE(pty.Send(kEnter));
    ASSERT_TRUE(pty.WaitFor([&] {
      const std::string screen = pty.Screen();
      return screen.find("Case Management Reports") == std::string::npos &&
             screen.find("View by Firm File Number") != std::string::npos;
    })) << pty.Screen();
  }
  // The all-cases report of the sub-menu: its first item, then WARNING.
  static void PrintAllCases(PtyScreen& pty) {
    ASSERT_TRUE(pty.Send(kEnter));
    ASSERT_TRUE(pty.WaitForText("Press ENTER to continue...")) << pty.Screen();
    ASSERT_TRUE(pty.Send(kEnter));
  }
  // The range report: the second item, then DATE_SET answered with the two
  // dates and Enter on its prompt.
  static void PrintRange(PtyScreen& pty, std::string_view start,
                         std::string_view end) {
    OpenRangeScreen(pty);
    ASSERT_TRUE(pty.Send(start));
    ASSERT_TRUE(pty.Send(kEnter));
    ASSERT_TRUE(pty.Send(end));
    ASSERT_TRUE(pty.Send(kEnter));
    ASSERT_TRUE(pty.WaitForText("Press ENTER to continue...")) << pty.Screen();
    ASSERT_TRUE(pty.Send(kEnter));
  }
  static void OpenRangeScreen(PtyScreen& pty) {
    ASSERT_TRUE(pty.Send(kDown));
    ASSERT_TRUE(pty.Send(kEnter));
    ASSERT_TRUE(pty.WaitForText("Covering a Given Range")) << pty.Screen();
  }

  // The bytes printed since `from`.
  std::string PrintedSince(size_t from) const {
    const std::string all = ReadFile(printer_);
    return all.size() > from ? all.substr(from) : std::string();
  }
  size_t PrintedSize() const {
    return fs::exists(printer_) ? fs::file_size(printer_) : 0;
  }
  // Waits until the report printed since `from` is the expected file, then
  // compares them (so a wrong report shows its difference).
  void ExpectPrinted(PtyScreen& pty, size_t from, const char* expected_name) {
    const std::string expected = ReadFile(ExpectedDir() / expected_name);
    ASSERT_FALSE(expected.empty()) << expected_name;
    pty.WaitFor([&] { return PrintedSince(from) == expected; }, kReportWaitMs);
    EXPECT_EQ(PrintedSince(from), expected) << expected_name;
  }

  fs::path dir_;
  fs::path printer_;
};

TEST_F(ScheduleReportsE2eTest, AllCasesReportsPrintTheirLayouts) {
  PtyScreen pty;
  Start(pty);
  const struct {
    ReportOrder order;
    const char* expected;
  } kReports[] = {
      {kByDate, "schedule_date_all.prn"},
      {kByAttorney, "schedule_atty_all.prn"},
      {kByCaseNumber, "schedule_case_all.prn"},
      {kByFileNumber, "schedule_acct_all.prn"},
  };
  for (const auto& r : kReports) {
    SCOPED_TRACE(r.expected);
    const size_t before = PrintedSize();
    OpenSubMenu(pty, r.order);
    PrintAllCases(pty);
    ExpectPrinted(pty, before, r.expected);
    BackToMainMenu(pty);
  }
  ASSERT_TRUE(pty.Send(kEsc));
  EXPECT_EQ(pty.WaitForExit(), 0);
}

// The range reports; Esc out of the range screen, which prints for the range
// still held; a range in which no case falls; a range whose start is after
// its end.
TEST_F(ScheduleReportsE2eTest, RangeReportsPrintTheCasesOfTheirRange) {
  PtyScreen pty;
  Start(pty);
  const struct {
    ReportOrder order;
    bool esc;  // leave the range screen with Esc instead of typing a range
    std::string_view start, end;
    const char* expected;
  } kReports[] = {
      {kByDate, false, "03/05/2026", "04/15/2026", "schedule_date_range.prn"},
      {kByAttorney, false, "03/05/2026", "04/15/2026",
       "schedule_atty_range.prn"},
      {kByCaseNumber, false, "03/05/2026", "04/15/2026",
       "schedule_case_range.prn"},
      {kByFileNumber, false, "03/05/2026", "04/15/2026",
       "schedule_acct_range.prn"},
      {kByDate, true, "", "", "schedule_date_range.prn"},
      {kByDate, false, "06/01/2026", "06/30/2026",
       "schedule_date_range_empty.prn"},
      {kByCaseNumber, false, "04/15/2026", "03/05/2026",
       "schedule_case_range_reversed.prn"},
  };
  for (const auto& r : kReports) {
    SCOPED_TRACE(r.expected);
    const size_t before = PrintedSize();
    OpenSubMenu(pty, r.order);
    if (r.esc) {
      OpenRangeScreen(pty);
      ASSERT_TRUE(pty.Send(kEsc));
    } else {
      PrintRange(pty, r.start, r.end);
    }
    ExpectPrinted(pty, before, r.expected);
    BackToMainMenu(pty);
  }
  ASSERT_TRUE(pty.Send(kEsc));
  EXPECT_EQ(pty.WaitForExit(), 0);
}

// Ctrl-Esc typed while the report prints ends it at once with its footer.
// The printer is a pipe that the test drains only after typing the key, so
// the program is held in the middle of the report when the key comes.
TEST_F(ScheduleReportsE2eTest, CtrlEscWhilePrintingEndsTheReportWithItsFooter) {
  const std::string full = ReadFile(ExpectedDir() / "schedule_date_all.prn");
  printer_ = dir_ / "printer.fifo";
  ASSERT_EQ(mkfifo(printer_.c_str(), 0600), 0);
  const int pipe = open(printer_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(pipe, 0);
  // The smallest pipe: the report cannot end before the test reads.
  fcntl(pipe, F_SETPIPE_SZ, 4096);
  const int capacity = fcntl(pipe, F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  ASSERT_LT(static_cast<size_t>(capacity) + 512, full.size())
      << "the pipe would take the whole report";
  std::string printed;
  auto drain = [&] {
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipe, buffer, sizeof buffer)) > 0)
      printed.append(buffer, n);
  };
  auto waiting_in_pipe = [&] {
    int bytes = 0;
    return ioctl(pipe, FIONREAD, &bytes) == 0 ? bytes : 0;
  };

  PtyScreen pty;
  Start(pty);
  OpenSubMenu(pty, kByDate);
  PrintAllCases(pty);
  // Printing has begun (and cannot end: the pipe is not read).
  ASSERT_TRUE(pty.WaitFor([&] { return waiting_in_pipe() >= capacity / 2; }))
      << waiting_in_pipe();
  ASSERT_TRUE(pty.Send(kCtrlEsc));
  // The report ends; then Esc twice leaves the menus, which a report still
  // printing would have read and dropped.
  ASSERT_TRUE(pty.WaitFor(
      [&] {
        drain();
        return printed.size() >= kFooter.size() &&
               printed.compare(printed.size() - kFooter.size(), kFooter.size(),
                               kFooter) == 0;
      },
      kReportWaitMs));
  BackToMainMenu(pty);
  ASSERT_TRUE(pty.Send(kEsc));
  EXPECT_EQ(pty.WaitForExit(), 0);
  drain();
  close(pipe);

  // What was printed is the start of the report, cut after a detail, then
  // the footer padded to the page's end.
  ASSERT_GE(printed.size(), kFooter.size());
  std::string start = printed.substr(0, printed.size() - kFooter.size());
  while (!start.empty() && start.back() == '\n') start.pop_back();
  ASSERT_FALSE(start.empty());
  ASSERT_EQ(start.back(), '\r');
  start.pop_back();
  EXPECT_LT(start.size(), full.size() - kFooter.size());
  EXPECT_EQ(full.substr(0, start.size()), start);
  auto cases_in = [](const std::string& paper) {
    size_t count = 0;
    for (size_t at = paper.find("Remarks:"); at != std::string::npos;
         at = paper.find("Remarks:", at + 1)) {
      ++count;
    }
    return count;
  };
  EXPECT_LT(cases_in(printed), cases_in(full));
}

// Row 25 while and after a report prints: "Report printed: N pages" until
// the next key.  A printer that cannot be reached (a folder that does not
// exist, a print queue command that fails) is asked about once: after "F"
// the report ends and row 25 says so, instead of a prompt for every line.
// A PDF printer makes a document of the report's pages.
TEST_F(ScheduleReportsE2eTest, BottomRowTellsHowTheReportEnded) {
  const struct {
    std::string printer;      // in the test folder; "|lp" runs a stand-in
    std::string_view prompt;  // "" none
    std::string_view ending;
  } kCases[] = {
      {"printer.prn", "", "Report printed: 3 pages"},
      {"schedule.pdf", "", "Report printed: 3 pages"},
      {"no-such-folder/printer.prn", "Printer off-line",
       "Report not finished: the printer failed"},
      {"no-such-folder/schedule.pdf", "Printer off-line",
       "Report not finished: the printer failed"},
      {"|lp -d OFFICE", "Printer off-line",
       "Report not finished: the printer failed"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.printer);
    printer_ = dir_ / c.printer;
    if (c.printer.rfind("|lp", 0) == 0) {
      // An lp that fails as it does for a queue that does not exist.
      const fs::path lp = dir_ / "lp";
      std::ofstream(lp) << "echo 'lp: The printer or class does not exist.'"
                           " >&2\nexit 1\n";
      fs::permissions(lp, fs::perms::owner_all);
      printer_ = "|'" + lp.string() + "'" + c.printer.substr(3);
    }
    PtyScreen pty;
    Start(pty);
    OpenSubMenu(pty, kByDate);
    PrintAllCases(pty);
    if (!c.prompt.empty()) {
      ASSERT_TRUE(pty.WaitForText(c.prompt, kReportWaitMs)) << pty.Screen();
      ASSERT_TRUE(pty.Send("F"));
    }
    ASSERT_TRUE(pty.WaitFor(
        [&] { return pty.Row(25).find(c.ending) != std::string::npos; },
        kReportWaitMs))
        << pty.Screen();
    EXPECT_EQ(
        pty.Screen().find(c.prompt.empty() ? "Printer off-line" : c.prompt),
        std::string::npos);
    if (c.prompt.empty() && printer_.extension() == ".pdf") {
      EXPECT_EQ(ReadFile(printer_).rfind("%PDF-", 0), 0u);
      if (test_support::HavePdfToText()) {
        const auto pages = test_support::PdfPageLines(printer_.string());
        ASSERT_TRUE(pages.has_value());
        EXPECT_EQ(pages->size(), 3u);
      }
    }
    // The next key is acted on as usual, and row 25 is given back.
    BackToMainMenu(pty);
    EXPECT_EQ(pty.Row(25).find(c.ending), std::string::npos) << pty.Row(25);
    ASSERT_TRUE(pty.Send(kEsc));
    EXPECT_EQ(pty.WaitForExit(), 0);
  }
}

// A printer command that never ends holds the program only for the printer
// wait: Ctrl-C is answered during it (the stop screen, Enter goes on), and
// then the printer prompt comes up.
TEST_F(ScheduleReportsE2eTest, PrinterThatNeverTakesTheJobRaisesThePrompt) {
  printer_ = "|sleep 1000";
  PtyScreen pty;
  Start(pty);
  OpenSubMenu(pty, kByDate);
  PrintAllCases(pty);
  ASSERT_TRUE(pty.WaitForText("Printing ... Ctrl-Esc stops")) << pty.Screen();
  ASSERT_TRUE(pty.Send("\x03"));
  ASSERT_TRUE(pty.WaitForTextAt(13, 36, "Ctrl-Break")) << pty.Screen();
  ASSERT_TRUE(pty.Send(kEnter));
  ASSERT_TRUE(pty.WaitForText("Printer off-line", kReportWaitMs))
      << pty.Screen();
  ASSERT_TRUE(pty.Send("F"));
  ASSERT_TRUE(pty.WaitFor([&] {
    return pty.Row(25).find("Report not finished") != std::string::npos;
  })) << pty.Screen();
  BackToMainMenu(pty);
  ASSERT_TRUE(pty.Send(kEsc));
  EXPECT_EQ(pty.WaitForExit(), 0);
}

}  // namespace
}  // namespace taldo::e2e
