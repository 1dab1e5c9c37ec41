// A report printed to a PDF printer (TALDO_PRINTER naming a .pdf file) is a
// document of one page per printer page, whose text is the printer page's
// lines, code page 437 characters as their Unicode glyphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/console/cp437.h"
#include "runtime/core/value.h"
#include "runtime/platform/printer.h"
#include "runtime/report/print.h"
#include "runtime/report/report.h"
#include "tests/report/report_test_util.h"
#include "tests/support/pdf_text.h"

namespace taldo::report {
namespace {

using core::Descriptor;
using Pages = std::vector<std::vector<std::string>>;

// The lines a reader expects on each page of a printer file: split at form
// feeds and line feeds, carriage returns dropped, each byte's glyph, runs of
// blanks made one and blank lines left out (as pdf_text.h reads a PDF).
Pages ExpectedPages(const std::string& printed) {
  std::string text;
  for (char c : printed) {
    if (c == '\f' || c == '\n' || c == '\r') {
      text += c;
    } else {
      console::AppendUtf8(console::Cp437ToUnicode(static_cast<uint8_t>(c)),
                          &text);
    }
  }
  return test_support::PageLines(text);
}

// A schedule-like report: a boxed title with the page number, then one line
// per case with accented names, three cases to a page.
class PdfReport {
 public:
  PdfReport() {
    report_.SetHeader(DetailText()
                          .Text("\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb")
                          .At(40, "Page")
                          .Field(45, page_no_, 3)
                          .Text("\n\r\xba SCHEDULE \xba\r\n\n\r"));
    report_.SetFooter(DetailText("\r\n\r\f\r"));
  }
  // Prints the report; its error code.
  int Print(const std::vector<std::string>& names) {
    int rc = OpenReport(report_);
    for (const std::string& n : names) {
      core::Assign(core::Operand(n), name_);
      if (rc == 0) rc = report::Print(line_);
    }
    const int closed = CloseReport(report_);
    return rc != 0 ? rc : closed;
  }

 private:
  uint8_t page_bytes_[4] = {};
  Descriptor page_no_ = Descriptor::Long(page_bytes_);
  uint8_t name_bytes_[24] = {};
  Descriptor name_ = Descriptor::String(name_bytes_, sizeof(name_bytes_));
  Report report_{ReportOptions().PageLength(3).PageCounter(page_no_)};
  Detail& line_ = report_.AddDetail(
      DetailText().At(2, "\xc4\xc4").Field(6, name_, 24).Text("\r\n\r"));
};

TEST(PdfReportTest, EveryPrinterPageIsAPageWithTheSameText) {
  if (!test_support::HavePdfToText()) {
    GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  }
  testing::TempDir dir("pdf_report_test");
  ASSERT_FALSE(dir.path().empty());
  const std::vector<std::string> names = {"Caf\x82 Ren\x82",
                                          "M\x81ller",
                                          "Se\xa4or Pe\xa4"
                                          "a",
                                          "\x8e"
                                          "berg",
                                          "Fran\x87ois",
                                          "Ni\xa4o",
                                          "Stra\xe1"
                                          "e"};

  // The printer file the report makes...
  platform::MemoryPrinter memory;
  platform::SetPrinter(&memory);
  ASSERT_EQ(PdfReport().Print(names), 0);
  // ...and the same report to a PDF printer.
  const std::string pdf = dir.File("schedule.pdf");
  std::unique_ptr<platform::Printer> printer =
      platform::PrinterFromSetting(pdf);
  platform::SetPrinter(printer.get());
  const int rc = PdfReport().Print(names);
  platform::SetPrinter(nullptr);
  ASSERT_EQ(rc, 0);

  const std::string& printed = memory.output();
  const Pages expected = ExpectedPages(printed);
  ASSERT_EQ(expected.size(), 3u);
  ASSERT_EQ(std::count(printed.begin(), printed.end(), '\f'), 3);
  EXPECT_EQ(expected[0][0], "╔════════╗ Page 1");
  EXPECT_EQ(expected[0][2], "── Café René");
  EXPECT_EQ(test_support::PdfPageLines(pdf), expected);
}

}  // namespace
}  // namespace taldo::report
