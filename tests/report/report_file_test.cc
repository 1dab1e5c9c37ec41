// Reports written to files named by their device: replacing, appending, no
// final footer, the table of open files and the failures that fall back to
// the printer.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "runtime/core/error.h"
#include "runtime/core/value.h"
#include "runtime/platform/dos_error.h"
#include "runtime/platform/open_file_table.h"
#include "runtime/platform/printer.h"
#include "runtime/report/print.h"
#include "runtime/report/report.h"
#include "tests/report/report_test_util.h"

namespace taldo::report {
namespace {

using core::Descriptor;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr char kHeader[] = "HEAD\r\n\n\r";
constexpr char kFooter[] = "\r\n\r\f\r";
constexpr char kBody[] = "BODY\r\n\r";
// A page of 3 lines holding one body line: the footer is padded by 2.
const std::string kPage = std::string(kHeader) + kBody + "\r\n\n" + kFooter;

class ReportFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    platform::SetPrinter(&printer_);
    core::SetErrorCode(0);
  }
  void TearDown() override { platform::SetPrinter(nullptr); }

  // A report whose device is the STRING variable `device`.
  struct FileReport {
    uint8_t device_bytes[128] = {};
    Descriptor device = Descriptor::String(device_bytes, 128);
    Report report;
    Detail* body = nullptr;
    explicit FileReport(const std::string& device_text)
        : report(ReportOptions().PageLength(3).Device(device)) {
      core::Assign(device_text, device);
      report.SetHeader(DetailText(kHeader));
      report.SetFooter(DetailText(kFooter));
      body = &report.AddDetail(DetailText(kBody));
    }
  };

  // Opens, prints one body line and closes; returns the open's error code.
  static int PrintOnePage(FileReport& file) {
    int code = OpenReport(file.report);
    Print(*file.body);
    CloseReport(file.report);
    return code;
  }

  TempDir dir_{"report_file_test"};
  platform::MemoryPrinter printer_;
};

TEST_F(ReportFileTest, PlainDeviceReplacesTheFile) {
  std::string path = dir_.File("REPORT.TXT");
  WriteFile(path, "OLD CONTENT THAT IS LONGER THAN THE REPORT ITSELF");
  FileReport file(path);
  EXPECT_EQ(PrintOnePage(file), 0);
  EXPECT_EQ(ReadFile(path), kPage);
  EXPECT_EQ(printer_.write_calls(), 0);
}

TEST_F(ReportFileTest, PlusDeviceAppendsToTheFile) {
  std::string path = dir_.File("REPORT.TXT");
  WriteFile(path, "OLD\r\n");
  FileReport file("+" + path);
  EXPECT_EQ(PrintOnePage(file), 0);
  EXPECT_EQ(ReadFile(path), "OLD\r\n" + kPage);
}

TEST_F(ReportFileTest, PlusDeviceCreatesAMissingFile) {
  std::string path = dir_.File("NEW.TXT");
  FileReport file("+  " + path + "   ");
  EXPECT_EQ(PrintOnePage(file), 0);
  EXPECT_EQ(ReadFile(path), kPage);
}

TEST_F(ReportFileTest, StarDeviceGetsNoFinalFooter) {
  std::string path = dir_.File("REPORT.TXT");
  WriteFile(path, "OLD");
  FileReport file("*" + path);
  EXPECT_EQ(PrintOnePage(file), 0);
  EXPECT_EQ(ReadFile(path), std::string(kHeader) + kBody);
}

TEST_F(ReportFileTest, OpenFileIsInTheTableUntilClosed) {
  std::string path = dir_.File("REPORT.TXT");
  FileReport file(path);
  OpenReport(file.report);
  const platform::OpenFileEntry* entry =
      platform::ProcessOpenFiles().FindPath(path);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->kind, platform::OpenFileKind::kReport);
  CloseReport(file.report);
  EXPECT_EQ(platform::ProcessOpenFiles().FindPath(path), nullptr);
}

TEST_F(ReportFileTest, RelativeNameIsEnteredWithItsFullPath) {
  // The same file named two ways is one entry.
  std::string path = dir_.File("REPORT.TXT");
  FileReport first(path);
  FileReport second(dir_.path() + "/./sub/../REPORT.TXT");
  OpenReport(first.report);
  EXPECT_EQ(OpenReport(second.report), platform::kFileAlreadyOpen);
  CloseReport(second.report);
  CloseReport(first.report);
}

TEST_F(ReportFileTest, SecondReportOnTheSamePathGets51AndThePrinter) {
  std::string path = dir_.File("REPORT.TXT");
  FileReport first(path);
  FileReport second(path);
  ASSERT_EQ(OpenReport(first.report), 0);
  Print(*first.body);

  EXPECT_EQ(OpenReport(second.report), platform::kFileAlreadyOpen);
  EXPECT_EQ(core::ErrorCode(), platform::kFileAlreadyOpen);
  EXPECT_TRUE(second.report.is_open());
  EXPECT_EQ(printer_.output(), kHeader);
  // The first report's file was not emptied and is still written.
  EXPECT_EQ(ReadFile(path), std::string(kHeader) + kBody);
  CloseReport(second.report);
  CloseReport(first.report);
  EXPECT_EQ(ReadFile(path), kPage);
  EXPECT_EQ(printer_.jobs().size(), 1u);
}

TEST_F(ReportFileTest, FileThatCannotBeCreatedFallsBackToThePrinter) {
  FileReport file(dir_.File("MISSING/REPORT.TXT"));
  int code = OpenReport(file.report);
  EXPECT_EQ(code, platform::kDosPathNotFound);
  EXPECT_TRUE(file.report.is_open());
  EXPECT_EQ(printer_.output(), kHeader);
  // Later statements start with a clean error code.
  EXPECT_EQ(Print(*file.body), 0);
  EXPECT_EQ(CloseReport(file.report), 0);
  EXPECT_EQ(printer_.output(), kPage);
}

TEST_F(ReportFileTest, BlankDeviceNameFallsBackToThePrinter) {
  FileReport file("   ");
  EXPECT_EQ(OpenReport(file.report), platform::kDosPathNotFound);
  EXPECT_EQ(printer_.output(), kHeader);
  CloseReport(file.report);
}

// A file that may not grow past its header (a full disk) refuses the body.
// Run in a child process: the size limit must not reach other tests.
TEST_F(ReportFileTest, FailedWriteSetsTheErrorAndKeepsTheReportOpen) {
  std::string path = dir_.File("REPORT.TXT");
  auto run = [&] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = sizeof(kHeader);  // header + 1 byte
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(2);
    FileReport file(path);
    if (OpenReport(file.report) != 0) std::_Exit(3);
    if (Print(*file.body) != platform::kDosUnknownError) std::_Exit(4);
    if (!file.report.is_open() || file.report.lines_used() != 0) std::_Exit(5);
    if (printer_.write_calls() != 0) std::_Exit(6);  // not a printer error
    CloseReport(file.report);
    if (file.report.is_open()) std::_Exit(7);
    std::_Exit(0);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace taldo::report
