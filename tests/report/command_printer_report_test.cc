// A report printed through a "|command" printer reaches the command as one
// job on its standard input.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "runtime/platform/printer.h"
#include "runtime/report/print.h"
#include "runtime/report/report.h"
#include "tests/report/report_test_util.h"

namespace taldo::report {
namespace {

using testing::ReadFile;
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

}  // namespace
}  // namespace taldo::report
