// The PDF printer: each job one whole document, one page per sheet, its text
// extractable; the document appears under its name only when complete.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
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

// The words of a document as pdftotext -bbox reads them: the page (from 0),
// the word and its height in points.
struct Word {
  int page;
  std::string text;
  double height;
};
std::vector<Word> Words(const std::string& path) {
  std::vector<Word> words;
  const std::string command = "pdftotext -bbox '" + path + "' -";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return words;
  std::string html;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    html.append(buffer, n);
  }
  ::pclose(pipe);
  const std::regex word(
      "yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">([^<]*)<");
  int page = -1;
  std::istringstream lines(html);
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch m;
    if (line.find("<page ") != std::string::npos) ++page;
    if (std::regex_search(line, m, word)) {
      words.push_back({page, m[3], std::stod(m[2]) - std::stod(m[1])});
    }
  }
  return words;
}

// One line of 100,000 characters among ordinary ones: the font stays at
// the size of 132 columns across the page (at least 6 points tall on A4),
// the long line is wrapped onto the lines below it and no character is
// lost, and the sheet goes on onto further pages.
TEST_F(PdfPrinterTest, AnOverlongLineIsWrappedAndTheTextStaysReadable) {
  if (!test_support::HavePdfToText()) {
    GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  }
  const std::string path = File("long.pdf");
  std::string long_line;
  for (int i = 0; long_line.size() < 100000; ++i) {
    long_line += "W" + std::to_string(i % 10);
  }
  std::unique_ptr<Printer> printer = MakePdfPrinter(path, kPaperA4);
  ASSERT_TRUE(
      printer->Write("BEFORE\r\n" + long_line + "\r\nAFTER\r\n\fNEXT\f").ok());
  ASSERT_TRUE(printer->EndJob().ok());

  const std::vector<Word> words = Words(path);
  ASSERT_FALSE(words.empty());
  std::string long_text;
  int last_page = 0;
  double lowest = words.front().height;
  for (const Word& w : words) {
    lowest = std::min(lowest, w.height);
    if (w.text[0] == 'W') long_text += w.text;
    last_page = std::max(last_page, w.page);
  }
  EXPECT_GT(lowest, 6.0);
  EXPECT_TRUE(long_text == long_line) << long_text.size() << " characters";
  EXPECT_EQ(words.front().text, "BEFORE");
  // 100,000 characters are 758 lines of 132: several pages, then the
  // printer's second sheet.
  EXPECT_GE(last_page, 6);
  ASSERT_GE(words.size(), 2u);
  EXPECT_EQ(words[words.size() - 2].text, "AFTER");
  EXPECT_EQ(words.back().text, "NEXT");
  EXPECT_EQ(words.back().page, last_page);
  EXPECT_EQ(words[words.size() - 2].page, last_page - 1);
}

// An ordinary report page keeps its size: 80 columns and 66 lines fill it.
TEST_F(PdfPrinterTest, AReportPageIsDrawnAtTheSizeThatFillsIt) {
  if (!test_support::HavePdfToText()) {
    GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  }
  const std::string path = File("report.pdf");
  std::unique_ptr<Printer> printer = MakePdfPrinter(path, kPaperA4);
  ASSERT_TRUE(printer->Write(kTwoPages).ok());
  ASSERT_TRUE(printer->EndJob().ok());
  const std::vector<Word> words = Words(path);
  ASSERT_FALSE(words.empty());
  for (const Word& w : words) EXPECT_GT(w.height, 9.0) << w.text;
  EXPECT_EQ(words.back().page, 1);  // two sheets, two pages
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
