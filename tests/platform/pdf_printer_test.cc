// The PDF printer: each job one whole document, one page per sheet, its text
// extractable; the document appears under its name only when complete.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/platform/paper_size.h"
#include "runtime/platform/printer.h"
#include "runtime/platform/printer_devices.h"
#include "tests/support/pdf_text.h"
#include "tests/support/temp_folder.h"

namespace taldo::platform {
namespace {

// Two report pages in code page 437: a header, a box and accented names,
// the footer's form feed, and the carriage return that follows it.
const std::string kTwoPages =
    "\rSCHEDULE OF ACTIONS        Page 1\r\n\n\r"
    "\xda\xc4\xc4\xc4\xc4\xc2\xc4\xc4\xc4\xc4\xbf\r\n\r"
    "\xb3 Caf\x82 \xb3 M\x81ller \xb3\r\n\r"
    "\r\n\r\f\r"
    "SCHEDULE OF ACTIONS        Page 2\r\n\n\r"
    "Se\xa4or Pe\xa4"
    "a  \x9c 12.50  \xc0\xc4\xd9\r\n\r"
    "\r\n\r\f\r";
const std::vector<std::vector<std::string>> kTwoPagesText = {
    {"SCHEDULE OF ACTIONS Page 1", "┌────┬────┐", "│ Café │ Müller │"},
    {"SCHEDULE OF ACTIONS Page 2", "Señor Peña £ 12.50 └─┘"},
};

class PdfPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.ok()); }

  std::string File(const std::string& name) const { return folder_.File(name); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in),
                       std::istreambuf_iterator<char>());
  }
  // The names in the test folder other than `except`.
  std::vector<std::string> Others(const std::string& except) const {
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(folder_.path())) {
      const std::string name = entry.path().filename().string();
      if (name != except) names.push_back(name);
    }
    return names;
  }
  static bool WholePdf(const std::string& bytes) {
    return bytes.rfind("%PDF-", 0) == 0 &&
           bytes.find("%%EOF", bytes.size() > 16 ? bytes.size() - 16 : 0) !=
               std::string::npos;
  }

  test_support::TempFolder folder_{"pdf_printer_test"};
};

TEST_F(PdfPrinterTest, EachSheetIsAPageAndItsTextCanBeExtracted) {
  if (!test_support::HavePdfToText()) {
    GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  }
  const std::string path = File("schedule.pdf");
  std::unique_ptr<Printer> printer = MakePdfPrinter(path, kPaperLetter);
  ASSERT_TRUE(printer->Write(kTwoPages).ok());
  ASSERT_TRUE(printer->EndJob().ok());
  EXPECT_EQ(test_support::PdfPageLines(path), kTwoPagesText);
  EXPECT_NE(Read(path).find("/MediaBox [ 0 0 612 792 ]"), std::string::npos);
}

TEST_F(PdfPrinterTest, TheDocumentAppearsWholeUnderItsNameWhenTheJobEnds) {
  const std::string path = File("report.PDF");
  std::ofstream(path) << "EARLIER";
  std::unique_ptr<Printer> printer = PrinterFromSetting(path);
  // The carriage return before a report makes no document of its own.
  ASSERT_TRUE(printer->Write("\r").ok());
  ASSERT_TRUE(printer->EndJob().ok());
  EXPECT_EQ(Read(path), "EARLIER");

  ASSERT_TRUE(printer->Write(kTwoPages).ok());
  // While the report prints, its document is a temporary file beside it.
  const std::vector<std::string> others = Others("report.PDF");
  ASSERT_EQ(others.size(), 1u);
  EXPECT_EQ(others[0].rfind("report.PDF.", 0), 0u) << others[0];
  EXPECT_EQ(Read(path), "EARLIER");

  ASSERT_TRUE(printer->EndJob().ok());
  const std::string first = Read(path);
  EXPECT_TRUE(WholePdf(first));
  EXPECT_TRUE(Others("report.PDF").empty());

  // The next report replaces it.
  ASSERT_TRUE(printer->Write("ANOTHER REPORT\r\n\r\f\r").ok());
  ASSERT_TRUE(printer->EndJob().ok());
  EXPECT_TRUE(WholePdf(Read(path)));
  EXPECT_NE(Read(path), first);
  printer->Close();
  EXPECT_TRUE(Others("report.PDF").empty());
}

TEST_F(PdfPrinterTest, AFailedWriteLeavesTheEarlierDocumentAndCanBeRetried) {
  const std::string path = File("report.pdf");
  std::unique_ptr<Printer> printer = MakePdfPrinter(path, kPaperA4);
  ASSERT_TRUE(printer->Write(kTwoPages).ok());
  ASSERT_TRUE(printer->EndJob().ok());
  const std::string earlier = Read(path);

  ASSERT_TRUE(printer->Write("THE NEXT REPORT\f").ok());
  // Files may not grow past a few hundred bytes: the document's writes fail
  // (EFBIG) as they would on a full disk.
  rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct sigaction ignore {};
  struct sigaction old_action {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &old_action);
  rlimit small = saved;
  small.rlim_cur = 300;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const DosError error = printer->EndJob();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &old_action, nullptr);

  EXPECT_FALSE(error.ok());
  EXPECT_EQ(error.extended, kPrinterGeneralFailure);
  EXPECT_EQ(Read(path), earlier);
  EXPECT_TRUE(Others("report.pdf").empty());
  // The job was kept: ending it again prints it.
  ASSERT_TRUE(printer->EndJob().ok());
  EXPECT_TRUE(WholePdf(Read(path)));
  EXPECT_NE(Read(path), earlier);
}

TEST_F(PdfPrinterTest, AFolderThatCannotBeWrittenIsNotReadyAtTheFirstWrite) {
  std::unique_ptr<Printer> printer =
      PrinterFromSetting(File("missing/report.pdf"));
  const DosError error = printer->Write("LINE\r\n");
  EXPECT_FALSE(error.ok());
  EXPECT_EQ(error.extended, kPrinterNotReady);
}

}  // namespace
}  // namespace taldo::platform
