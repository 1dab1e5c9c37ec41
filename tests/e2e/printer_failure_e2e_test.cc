// The real program printing a schedule report to a printer that fails or
// takes nothing, on a pseudo-terminal: a report the printer did not take is
// never called printed, whatever is answered at "Printer off-line", and
// Ctrl-Esc stops a report while the printer is waited for.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "tests/e2e/e2e_folder.h"
#include "tests/e2e/pty_screen.h"
#include "tests/e2e/taldo_e2e_util.h"
#include "tests/e2e/xterm_keys.h"

namespace taldo::e2e {
namespace {

namespace fs = std::filesystem;

// Generous: the machine may be busy.  Well beyond the printer wait.
constexpr int kReportWaitMs = 25000;
constexpr std::string_view kPrinting = "Printing ... Ctrl-Esc stops";
constexpr std::string_view kPrompt = "Printer off-line";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class PrinterFailureE2eTest : public FolderTest {
 protected:
  PrinterFailureE2eTest() : FolderTest("printer_failure_e2e") {}

  void SetUp() override {
    FolderTest::SetUp();
    ASSERT_NE(std::string(TALDOFILE_BINARY), "") << "taldofile is not built";
    const fs::path cases =
        fs::path(__FILE__).parent_path() / "expected" / "schedule_cases.csv";
    ASSERT_EQ(RunTaldofile(dir_, {"import"}, ReadFile(cases)), 0);
  }

  // Starts the program on `printer` and waits for the main menu.
  void Start(PtyScreen& pty, const std::string& printer) {
    PtyProgram program;
    program.path =
        std::string(TALDO_TEST_PROGRAM_DIR) + "/prog_taldo_fixed_date";
    program.cwd = dir_.string();
    program.env = {{"TALDO_KEYS", "xterm"},
                   {"NO_COLOR", ""},
                   {"TALDO_FIXED_DATE", "2026-03-15"},
                   {"TALDO_PRINTER", printer}};
    ASSERT_TRUE(pty.Start(program));
    ASSERT_TRUE(pty.WaitForTextAt(10, 32, "View by Case Number"))
        << pty.Screen();
  }

  // From the main menu: the report menu, "Cases by Date", its all-cases
  // report and Enter on the printer notice.
  static void PrintAllCasesByDate(PtyScreen& pty) {
    ASSERT_TRUE(pty.Send("R"));
    ASSERT_TRUE(pty.WaitFor([&] {
      return ReplayedScreen(pty.output()).Attribute(16, 36) == 0x0F;
    })) << pty.Screen();
    ASSERT_TRUE(pty.Send(kEnter));
    ASSERT_TRUE(pty.WaitForText("Case Management Reports")) << pty.Screen();
    ASSERT_TRUE(pty.Send(kEnter));
    ASSERT_TRUE(pty.WaitForText("Cases by Date")) << pty.Screen();
    ASSERT_TRUE(pty.Send(kEnter));
    ASSERT_TRUE(pty.WaitForText("Press ENTER to continue...")) << pty.Screen();
    ASSERT_TRUE(pty.Send(kEnter));
  }

  // Through the menus' return items back to the main menu, then Esc ends
  // the program.
  static void Leave(PtyScreen& pty) {
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(pty.Send("R"));
      ASSERT_TRUE(pty.Send(kEnter));
    }
    ASSERT_TRUE(pty.WaitFor([&] {
      const std::string screen = pty.Screen();
      return screen.find("Case Management Reports") == std::string::npos &&
             screen.find("View by Firm File Number") != std::string::npos;
    })) << pty.Screen();
    ASSERT_TRUE(pty.Send(kEsc));
    EXPECT_EQ(pty.WaitForExit(), 0);
  }
};

// A print command that fails or is killed, and a PDF printer that cannot
// write its folder: after Ignore, as after Fail, row 25 says the report was
// not finished, never that it was printed.
TEST_F(PrinterFailureE2eTest, JobThePrinterDidNotTakeIsNeverCalledPrinted) {
  const struct {
    std::string printer;  // "@" stands for the test folder
    std::string_view answer;
  } kCases[] = {
      {"|false", "I"},
      {"|false", "F"},
      {"|kill -9 $$", "I"},
      {"@/no-such-folder/schedule.pdf", "I"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.printer + " answered " + std::string(c.answer));
    std::string printer = c.printer;
    if (printer[0] == '@') printer = dir_.string() + printer.substr(1);
    PtyScreen pty;
    Start(pty, printer);
    PrintAllCasesByDate(pty);
    ASSERT_TRUE(pty.WaitForText(kPrompt, kReportWaitMs)) << pty.Screen();
    ASSERT_TRUE(pty.Send(c.answer));
    ASSERT_TRUE(pty.WaitFor(
        [&] {
          const std::string row = pty.Row(25);
          return row.find("Report ") != std::string::npos &&
                 row.find(kPrinting) == std::string::npos;
        },
        kReportWaitMs))
        << pty.Screen();
    EXPECT_NE(pty.Row(25).find("Report not finished: the printer failed"),
              std::string::npos)
        << pty.Row(25);
    Leave(pty);
  }
}

// A printer that takes nothing: a FIFO that nobody reads (waited for at the
// first byte), a print command that never ends (waited for once it has the
// report).  Ctrl-Esc typed while the program waits stops the report,
// without the printer prompt, and row 25 says that no page was printed.
// The command is ended.
TEST_F(PrinterFailureE2eTest, CtrlEscWhileThePrinterIsWaitedForStopsTheReport) {
  const fs::path fifo = dir_ / "printer.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path pid_file = dir_ / "command.pid";
  const std::string kPrinters[] = {
      fifo.string(),
      "|echo $$ > '" + pid_file.string() + "'; exec sleep 1000",
  };
  for (const std::string& printer : kPrinters) {
    SCOPED_TRACE(printer);
    PtyScreen pty;
    Start(pty, printer);
    PrintAllCasesByDate(pty);
    ASSERT_TRUE(pty.WaitForText(kPrinting)) << pty.Screen();
    // The command runs once the report is made: the program waits for it.
    if (printer[0] == '|') {
      ASSERT_TRUE(pty.WaitFor(
          [&] { return ReadFile(pid_file).find('\n') != std::string::npos; }));
    }
    ASSERT_TRUE(pty.Send(kCtrlEsc));
    ASSERT_TRUE(pty.WaitFor(
        [&] {
          return pty.Row(25).find("Report stopped: 0 pages printed") !=
                 std::string::npos;
        },
        kReportWaitMs))
        << pty.Screen();
    EXPECT_EQ(pty.Screen().find(kPrompt), std::string::npos);
    if (printer[0] == '|') {
      const std::string pid = ReadFile(pid_file);
      ASSERT_FALSE(pid.empty());
      EXPECT_NE(::kill(std::stoi(pid), 0), 0) << "the command still runs";
    }
    Leave(pty);
  }
}

}  // namespace
}  // namespace taldo::e2e
