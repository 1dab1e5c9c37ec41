// A report printed through a "|command" printer reaches the command as one
// job on its standard input.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "runtime/core/critical_error.h"
#include "runtime/platform/printer.h"
#include "runtime/report/print.h"
#include "runtime/report/report.h"
#include "tests/report/report_test_util.h"

namespace taldo::report {
namespace {

using testing::ReadFile;
using testing::ScriptedHandler;
using testing::TempDir;
using testing::WriteFile;

// Waits for `path` to hold `size` bytes, polling, at most 30 seconds.
bool WaitForFile(const std::string& path, size_t size) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    std::error_code error;
    if (std::filesystem::file_size(path, error) >= size && !error) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST(CommandPrinterReportTest, ReportIsOneJobOnTheCommandsInput) {
  TempDir dir("command_printer_report_test");
  ASSERT_FALSE(dir.path().empty());
  std::string script = dir.File("print.sh");
  std::string job = dir.File("job.txt");
  // Every run of the command appends its job and an end mark.
  WriteFile(script, "cat >> '" + job + "'\nprintf '<END>' >> '" + job + "'\n");
  std::unique_ptr<platform::Printer> printer =
      platform::PrinterFromSetting("|sh '" + script + "'");
  platform::SetPrinter(printer.get());

  Report plain;
  Detail& cr = plain.AddDetail(DetailText("\r"));
  Report report(ReportOptions().PageLength(2));
  report.SetHeader(DetailText("HEAD\r\n\n\r"));
  report.SetFooter(DetailText("\r\n\r\f\r"));
  // Raw bytes, a NUL and 0xFF among them, pass untouched.
  const std::string body_text("BODY\x00\xff\r\n\r", 9);
  Detail& body = report.AddDetail(DetailText(body_text));

  // The lone carriage return before the report is no job of its own.
  EXPECT_EQ(Print(cr), 0);
  EXPECT_EQ(CloseReport(plain), 0);
  EXPECT_EQ(OpenReport(report), 0);
  EXPECT_EQ(Print(body), 0);
  EXPECT_EQ(CloseReport(report), 0);
  platform::SetPrinter(nullptr);

  const std::string expected =
      std::string("\rHEAD\r\n\n\r") + body_text + "\r\n\r\n\r\f\r<END>";
  ASSERT_TRUE(WaitForFile(job, expected.size()));
  EXPECT_EQ(ReadFile(job), expected);
}

// The office's queue, TALDO_PRINTER='|lp -d OFFICE', with a stand-in lp
// found first on PATH: one that saves its arguments and input, and one that
// fails as lp does for a queue that does not exist.  The failure is asked
// about once, at the report's close, and the statement gets the error.
TEST(CommandPrinterReportTest, LpGetsTheReportOrItsFailureIsReported) {
  const struct {
    const char* name;
    std::string lp;  // the stand-in's script; SAVE is its folder
    bool prints;
  } kCases[] = {
      {"lp prints",
       "printf '%s' \"$*\" > \"$SAVE/args\"\ncat > \"$SAVE/job\"\n", true},
      {"lp fails",
       "echo 'lp: The printer or class does not exist.' >&2\nexit 1\n", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir("command_printer_report_test");
    ASSERT_FALSE(dir.path().empty());
    WriteFile(dir.File("lp"), "SAVE='" + dir.path() + "'\n" + c.lp);
    ASSERT_EQ(::chmod(dir.File("lp").c_str(), 0755), 0);
    const char* path = ::getenv("PATH");
    const std::string saved_path = path != nullptr ? path : "";
    ::setenv("PATH", (dir.path() + ":" + saved_path).c_str(), 1);
    std::unique_ptr<platform::Printer> printer =
        platform::PrinterFromSetting("|lp -d OFFICE");
    platform::SetPrinter(printer.get());
    ScriptedHandler handler({core::CriticalAction::kFail});
    core::SetCriticalErrorHandler(&handler);

    Report report(ReportOptions().PageLength(2));
    report.SetFooter(DetailText("\r\n\r\f\r"));
    Detail& body = report.AddDetail(DetailText("CASE 1\r\n\r"));
    EXPECT_EQ(OpenReport(report), 0);
    EXPECT_EQ(Print(body), 0);
    const int closed = CloseReport(report);

    core::SetCriticalErrorHandler(nullptr);
    platform::SetPrinter(nullptr);
    ::setenv("PATH", saved_path.c_str(), 1);
    if (c.prints) {
      EXPECT_EQ(closed, 0);
      EXPECT_TRUE(handler.asked().empty());
      EXPECT_EQ(ReadFile(dir.File("args")), "-d OFFICE");
      EXPECT_EQ(ReadFile(dir.File("job")), "CASE 1\r\n\r\r\n\r\n\r\f\r");
    } else {
      EXPECT_NE(closed, 0);
      ASSERT_EQ(handler.asked().size(), 1u);
      EXPECT_EQ(handler.asked()[0].type, core::critical_type::kGeneralFailure);
      EXPECT_EQ(handler.asked()[0].device_name, "PRN     ");
    }
  }
}

}  // namespace
}  // namespace taldo::report
