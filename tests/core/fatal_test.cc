/*
 * Tests the fatal-stop path. FormatFatalReport builds the CRLF-terminated report from a code, a
 * statement line, two system error numbers and a clock reading. ErrorWindowLines splits that text
 * for the screen, and FatalError shows the report, appends it with a system description to the
 * dump file and ends the run. The FatalErrorTest fixture installs a fake clock, a screen hook that
 * records each shown text and a handler that throws FatalExit, so a test can catch the report
 * instead of the process ending. Only the last test lets the real exit happen, inside a death
 * test.
 */
#include "runtime/core/fatal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "runtime/core/dump_file.h"
#include "runtime/core/error.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/dos_error.h"
#include "tests/support/temp_folder.h"

namespace taldo::core {
namespace {

// Fills only the fields the report's date and time line reads; every other field keeps its
// default.
platform::LocalDateTime At(int year, int month, int day, int hour, int minute) {
  platform::LocalDateTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  return t;
}

// The month is padded with a blank to two places, while day and year use two digits and the time
// uses a 12-hour clock. So 14:05 on 2026-03-07 gives " 3/07/26  2:05 PM". The second line is the
// statement line exactly as passed.
TEST(FatalReportTest, FormatsEveryLineExactly) {
  EXPECT_EQ(
      FormatFatalReport(35, "ERROR FROM GET", 35, 35, At(2026, 3, 7, 14, 5)),
      "KORVANE Version 2.1 Release 218A  3/07/26  2:05 PM\r\n"
      "ERROR FROM GET\r\n"
      "ERROR CODE:35 RECORD NOT FOUND\r\n"
      "DOS ERROR :0 \r\n");
}

// Hour 0 shows as 12 AM and hour 12 as 12 PM. Hour 13 shows as " 1" with a leading blank, so the
// time keeps its width.
TEST(FatalReportTest, DateAndTimeFollowTheirPictures) {
  const struct {
    platform::LocalDateTime now;
    const char* first_line;
  } cases[] = {
      {At(1999, 12, 31, 0, 0),
       "KORVANE Version 2.1 Release 218A 12/31/99 12:00 AM"},
      {At(2000, 1, 1, 11, 59),
       "KORVANE Version 2.1 Release 218A  1/01/00 11:59 AM"},
      {At(2026, 10, 9, 12, 0),
       "KORVANE Version 2.1 Release 218A 10/09/26 12:00 PM"},
      {At(2026, 10, 9, 23, 7),
       "KORVANE Version 2.1 Release 218A 10/09/26 11:07 PM"},
      {At(2026, 10, 9, 13, 30),
       "KORVANE Version 2.1 Release 218A 10/09/26  1:30 PM"},
  };
  for (const auto& c : cases) {
    // Compares only the text before the first CRLF, which is the header line.
    const std::string report = FormatFatalReport(8, "", 0, 0, c.now);
    EXPECT_EQ(report.substr(0, report.find("\r\n")), c.first_line)
        << c.now.year << "-" << c.now.month << "-" << c.now.day << " "
        << c.now.hour << ":" << c.now.minute;
  }
}

// The third argument is the system error and the fourth the extended one, and the line shows the
// extended number: {36, 5, 32} prints 32 SHARING VIOLATION. With code 35 the system line reads 0
// with empty text even though both numbers are 35. Codes 74 and 1011 print as 1000 with the
// internal-error text, and 28 and 999 print their number with empty text.
TEST(FatalReportTest, CodeAndSystemErrorLines) {
  const struct {
    int code;
    int system_error;
    int extended;
    const char* code_line;
    const char* system_line;
  } cases[] = {
      {35, 35, 35, "ERROR CODE:35 RECORD NOT FOUND", "DOS ERROR :0 "},
      {36, 2, 2, "ERROR CODE:36 INVALID DATA FILE",
       "DOS ERROR :2 FILE NOT FOUND"},
      {36, 5, 32, "ERROR CODE:36 INVALID DATA FILE",
       "DOS ERROR :32 SHARING VIOLATION"},
      {36, 5, 5, "ERROR CODE:36 INVALID DATA FILE",
       "DOS ERROR :5 ACCESS DENIED"},
      {36, 33, 33, "ERROR CODE:36 INVALID DATA FILE",
       "DOS ERROR :33 UNKNOWN DOS ERROR"},
      {36, 0, 0, "ERROR CODE:36 INVALID DATA FILE",
       "DOS ERROR :0 UNKNOWN DOS ERROR"},
      {28, 0, 0, "ERROR CODE:28 ", "DOS ERROR :0 UNKNOWN DOS ERROR"},
      {1011, 0, 0, "ERROR CODE:1000 ** INTERNAL ERROR **",
       "DOS ERROR :0 UNKNOWN DOS ERROR"},
      {74, 0, 0, "ERROR CODE:1000 ** INTERNAL ERROR **",
       "DOS ERROR :0 UNKNOWN DOS ERROR"},
      {999, 0, 0, "ERROR CODE:999 ", "DOS ERROR :0 UNKNOWN DOS ERROR"},
      // A full disk is named, whatever the code.
      {14, 14, 39, "ERROR CODE:14 UNKNOWN DOS ERROR", "DOS ERROR :39 DISK FULL"},
  };
  for (const auto& c : cases) {
    const std::string report = FormatFatalReport(
        c.code, "", c.system_error, c.extended, At(2026, 1, 2, 3, 4));
    // The tail starts at the first CRLF. It therefore holds the header's line end, then the empty
    // statement line and its line end, before the code line.
    const std::string expected =
        std::string("\r\n\r\n") + c.code_line + "\r\n" + c.system_line + "\r\n";
    EXPECT_EQ(report.substr(report.find("\r\n")), expected)
        << "code " << c.code << " system " << c.system_error << "/"
        << c.extended;
  }
}

// SetSpecialErrorText supplies code 999's text. It is cleared before the expectation runs, so a
// failure cannot leave the text set for later tests.
TEST(FatalReportTest, Code999ShowsItsReplaceableText) {
  SetSpecialErrorText("CUSTOM STOP");
  const std::string report =
      FormatFatalReport(999, "", 0, 0, At(2026, 1, 2, 3, 4));
  SetSpecialErrorText("");
  EXPECT_NE(report.find("ERROR CODE:999 CUSTOM STOP\r\n"), std::string::npos)
      << report;
}

// Lines wrap at 59 characters: 59 characters fit, and the 60th starts a new line. A CRLF ends a
// line without producing an empty trailing line, and an empty report gives no lines at all.
TEST(ErrorWindowLinesTest, LineFeedsAndTheRightEdgeStartNewLines) {
  const std::string long_line(59, 'x');
  const struct {
    std::string report;
    std::vector<std::string> lines;
  } cases[] = {
      {"A\r\n\r\nB\r\n", {"A", "", "B"}},
      {"A\r\nB", {"A", "B"}},
      {"", {}},
      {long_line + "\r\n", {long_line}},
      {long_line + "yz\r\n", {long_line, "yz"}},
      {long_line + long_line + "\r\n", {long_line, long_line}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorWindowLines(c.report), c.lines) << c.report;
  }
}

// Carries the report out of the throwing handler so RunFatal can return it.
struct FatalExit {
  FatalReport report;
};

// Runs each test in a fresh temporary folder (the dump file goes to the
// current directory) with a fixed clock and a handler that throws.
class FatalErrorTest : public ::testing::Test {
 protected:
  // The folder must exist and be current before any dump is written. The clock is fixed at 18:44
  // on 2026-12-13 so the header matches kOneReportPattern. The last system error is cleared so it
  // cannot leak between tests.
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    ASSERT_TRUE(in_folder_.ok());
    clock_.SetNow(At(2026, 12, 13, 18, 44));
    platform::SetClock(&clock_);
    platform::SetLastDosError(platform::DosError::Ok());
    SetFatalScreenHook(
        [this](std::string_view text) { shown_.emplace_back(text); });
    // Throwing keeps FatalError from going on to end the process; the exception unwinds through
    // FatalError to RunFatal.
    SetFatalHandler([](const FatalReport& report) { throw FatalExit{report}; });
  }
  // Hooks, the supplier and the clock are process-wide, so each is reset here, along with the code
  // 72 that FatalError leaves behind.
  void TearDown() override {
    SetFatalHandler(nullptr);
    SetFatalScreenHook(nullptr);
    SetOpenFilesSupplier(nullptr);
    platform::SetClock(nullptr);
    SetErrorCode(0);
  }

  // Reaching the code after the try block means the handler did not throw, which counts as a
  // failure.
  FatalReport RunFatal(int code, std::string_view line) {
    try {
      FatalError(code, line);
    } catch (const FatalExit& exit) {
      return exit.report;
    }
    ADD_FAILURE() << "FatalError returned";
    return {};
  }

  // The dump lies in the current directory, which is the temporary folder. It is read in binary
  // mode so the CRLF pairs stay intact.
  static std::string ReadDump() {
    std::ifstream in(std::string(kDumpFileName), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Declaration order matters: folder_ must exist before in_folder_ changes into it and before
  // dir_ copies its path.
  test_support::TempFolder folder_{"fatal_test"};
  test_support::CurrentFolder in_folder_{folder_.path()};
  std::filesystem::path dir_ = folder_.path();
  platform::FakeClock clock_;
  std::vector<std::string> shown_;
};

// One report in the dump file: the report lines, the system description and
// the dashed line.
const char kOneReportPattern[] =
    "KORVANE Version 2\\.1 Release 218A 12/13/26  6:44 PM\r\n"
    "ERROR IN OPEN\r\n"
    "ERROR CODE:35 RECORD NOT FOUND\r\n"
    "DOS ERROR :2 FILE NOT FOUND\r\n"
    "COMPUTER  :[^\r\n]+ 80[0-9]+ (8087)?\r\n"
    "OPER\\. SYS\\.:[0-9]+\\.[0-9]+\r\n"
    "CONV MEM  : *[0-9]{1,20} +[0-9]{1,20}\r\n"
    "RAM VM    :      0       0\r\n"
    "DISK VM   : *[0-9]{1,20} +[0-9]{1,20}\r\n"
    "ALL       : *[0-9]{1,20} +[0-9]{1,20}\r\n"
    "-------------------\r\n";

TEST_F(FatalErrorTest, ShowsLogsAndSetsCode72) {
  // System error 2 produces the FILE NOT FOUND line that kOneReportPattern expects.
  platform::SetLastDosError(platform::DosError::Of(2));
  const FatalReport report = RunFatal(35, "ERROR IN OPEN");
  EXPECT_EQ(report.code, 35);
  EXPECT_EQ(report.statement_line, "ERROR IN OPEN");
  EXPECT_EQ(ErrorCode(), 72);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0], report.text);
  const std::string dump = ReadDump();
  EXPECT_TRUE(std::regex_match(dump, std::regex(kOneReportPattern))) << dump;
}

// The dump is appended to, never rewritten, so two stops leave the pattern twice back to back.
TEST_F(FatalErrorTest, EachFatalErrorAppendsItsOwnReport) {
  platform::SetLastDosError(platform::DosError::Of(2));
  RunFatal(35, "ERROR IN OPEN");
  RunFatal(35, "ERROR IN OPEN");
  const std::string pattern = kOneReportPattern;
  const std::string dump = ReadDump();
  EXPECT_TRUE(std::regex_match(dump, std::regex(pattern + pattern))) << dump;
}

// Each line holds a running number from 1, the handle as two hex digits, the kind right-aligned in
// four places, the three-character state and the path. The list follows the system description and
// ends with its own dashed line.
TEST_F(FatalErrorTest, OpenFilesAreListedWhenTheFileManagerHasAny) {
  SetOpenFilesSupplier([] {
    return std::vector<OpenFileLine>{
        {5, "FILE", "SL ", "/data/CASES.DAT"},
        {12, "KEY", "   ", "/data/CASES.K01"},
    };
  });
  RunFatal(36, "");
  const std::string dump = ReadDump();
  EXPECT_NE(dump.find("ALL       :"), std::string::npos);
  EXPECT_NE(dump.find("\r\nOPEN FILES:\r\n"
                      "  1| 05 FILE SL  /data/CASES.DAT\r\n"
                      "  2| 0C  KEY     /data/CASES.K01\r\n"
                      "-------------------\r\n"),
            std::string::npos)
      << dump;
}

// A fatal error raised from inside the screen hook goes straight to the handler with code 7 and
// empty text, and nothing is shown again. The inner handler's throw unwinds through the outer
// FatalError, so RunFatal returns the inner report.
TEST_F(FatalErrorTest, FatalErrorWhileShowingAReportGoesStraightToTheEnd) {
  SetFatalScreenHook([this](std::string_view text) {
    shown_.emplace_back(text);
    FatalError(7);
  });
  const FatalReport report = RunFatal(35, "");
  EXPECT_EQ(report.code, 7);
  EXPECT_TRUE(report.text.empty());
  EXPECT_EQ(shown_.size(), 1u);
  EXPECT_EQ(ErrorCode(), 72);
  // The next fatal error is reported again.
  SetFatalScreenHook([](std::string_view) {});
  // This shows the nested-stop state was cleared: a later fatal error builds its full text again.
  EXPECT_FALSE(RunFatal(36, "").text.empty());
}

TEST_F(FatalErrorTest, AnUnwritableDumpFileIsIgnored) {
  // A directory under the dump name makes the write fail. The stop still completes, with code 72
  // and the full report text.
  std::filesystem::create_directory(std::string(kDumpFileName));
  const FatalReport report = RunFatal(8, "");
  EXPECT_EQ(ErrorCode(), 72);
  EXPECT_NE(report.text.find("ERROR CODE:8 INSUFFICIENT MEMORY"),
            std::string::npos);
}

// A name planted in place of the dump file neither redirects the report nor
// holds up the stop: a link (to a file or dangling) is not followed, and a
// FIFO without a reader, or with one, is not written to.
TEST_F(FatalErrorTest, TheDumpGoesOnlyIntoARegularFile) {
  const std::filesystem::path victim = dir_ / "victim.txt";
  std::ofstream(victim) << "keep";
  const std::filesystem::path dump = dir_ / std::string(kDumpFileName);
  struct Planted {
    const char* what;
    std::function<void()> plant;
    bool fifo;
  };
  const Planted cases[] = {
      {"link to a file", [&] { std::filesystem::create_symlink(victim, dump); },
       false},
      {"dangling link",
       [&] { std::filesystem::create_symlink(dir_ / "made.txt", dump); },
       false},
      {"FIFO", [&] { ASSERT_EQ(mkfifo(dump.c_str(), 0600), 0); }, true},
  };
  for (const Planted& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears whatever the previous case left under the dump name before planting the next one.
    std::filesystem::remove(dump);
    c.plant();
    // A reader on the FIFO would receive the report if it were written.
    const int reader = c.fifo ? open(dump.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    const FatalReport report = RunFatal(35, "ERROR IN OPEN");
    EXPECT_EQ(report.code, 35);
    if (reader >= 0) {
      char byte = 0;
      // A read returning 0 (no writer) or -1 (nothing written) both pass. Only a byte actually
      // read would mean the report went into the FIFO.
      EXPECT_LE(read(reader, &byte, 1), 0);
      close(reader);
    }
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
    // If the dangling link were followed, writing through it would create made.txt, so its absence
    // shows the link was not followed.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "made.txt"));
  }
}

// The number is right-aligned in three places before "| ", and the handle is in uppercase hex (255
// gives FF). The kind is cut to four characters (OTHERS gives OTHE) and right-aligned. An empty
// path drops the state and the blanks after the kind, and a long path is cut to 78 characters.
TEST(OpenFileLineTest, FormatsNumberHandleKindStateAndPath) {
  const struct {
    int number;
    OpenFileLine file;
    std::string line;
  } cases[] = {
      {1,
       {5, "FILE", "S  ", "/d/CASES.DAT"},
       "  1| 05 FILE S   /d/CASES.DAT\r\n"},
      {10,
       {255, "MEMO", "   ", "/d/CASES.MEM"},
       " 10| FF MEMO     /d/CASES.MEM\r\n"},
      {2, {7, "DOS", "   ", ""}, "  2| 07  DOS\r\n"},
      {3, {7, "OTHERS", "OLR", "x"}, "  3| 07 OTHE OLR x\r\n"},
      {4,
       {7, "RPT", "   ", std::string(100, 'p')},
       "  4| 07  RPT     " + std::string(78, 'p') + "\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatOpenFileLine(c.number, c.file), c.line) << c.file.path;
  }
}

// CONV MEM shows free and total memory, DISK VM shows swap, and ALL shows their sums (1000 + 20 =
// 1020, 8000 + 40 = 8040). Numbers are right-aligned in seven columns. Processor 686 prints as
// 80686, and the coprocessor flag adds 8087.
TEST(SystemDescriptionTest, FormatsTheFixedLines) {
  platform::SystemFigures figures;
  figures.machine = "x86_64";
  figures.processor = 686;
  figures.coprocessor = true;
  figures.os_major = 6;
  figures.os_minor = 1;
  figures.memory_free_kb = 1000;
  figures.memory_total_kb = 8000;
  figures.swap_free_kb = 20;
  figures.swap_total_kb = 40;
  EXPECT_EQ(FormatSystemDescription(figures, {}),
            "COMPUTER  :x86_64 80686 8087\r\n"
            "OPER. SYS.:6.1\r\n"
            "CONV MEM  :   1000    8000\r\n"
            "RAM VM    :      0       0\r\n"
            "DISK VM   :     20      40\r\n"
            "ALL       :   1020    8040\r\n"
            "-------------------\r\n");
  // With no machine name the line falls back to a fixed placeholder. Processor 0 shows as a bare
  // "80", and no coprocessor leaves a trailing blank.
  figures.machine.clear();
  figures.coprocessor = false;
  figures.processor = 0;
  const std::string text = FormatSystemDescription(figures, {});
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "COMPUTER  :IBM comp(?) 800 ");
}

// The real way out: the report goes to standard error, the dump file gets it
// and the process ends with status 255.
TEST_F(FatalErrorTest, WithoutHandlerTheProcessEndsWithStatus255) {
  // With both hooks removed, FatalError takes its default path. The death test runs it in a child
  // process and matches its standard error; the dump the child wrote is then read from the same
  // folder.
  SetFatalHandler(nullptr);
  SetFatalScreenHook(nullptr);
  EXPECT_EXIT(FatalError(35, "ERROR FROM GET"), ::testing::ExitedWithCode(255),
              "ERROR CODE:35 RECORD NOT FOUND");
  EXPECT_NE(ReadDump().find("ERROR FROM GET\r\nERROR CODE:35 RECORD NOT FOUND"),
            std::string::npos);
}

}  // namespace
}  // namespace taldo::core
