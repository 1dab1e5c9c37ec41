// Paging of a report on the printer: page headers and footers, the padding
// line feeds, the counters and the uncounted prints.
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/error.h"
#include "runtime/core/value.h"
#include "runtime/platform/printer.h"
#include "runtime/report/print.h"
#include "runtime/report/report.h"

namespace taldo::report {
namespace {

using core::Descriptor;

// A header of 3 lines in the application's conventions (lines separated by
// LF CR, ending CR LF LF CR) and the 1-line footer with its form feed.
constexpr char kHeader[] = "TITLE\n\rCOLUMNS\r\n\n\r";
// Matches the three "\n" in kHeader, the number line_count gives for it.
constexpr int kHeaderLines = 3;
// One line feed, then the form feed that ends the page.
constexpr char kFooter[] = "\r\n\r\f\r";

// Each test prints into its own MemoryPrinter and starts with error code 0. TearDown uninstalls
// the printer so that no later code writes to a destroyed fixture member.
class PagingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetPrinter(&printer_);
    core::SetErrorCode(0);
  }
  void TearDown() override { platform::SetPrinter(nullptr); }

  // A report with the header, footer and counters above.
  std::unique_ptr<Report> MakeReport(int page_length) {
    // The report keeps its line and page counters in line_no_ and page_no_, and the tests read
    // them back through Value.
    auto report = std::make_unique<Report>(ReportOptions()
                                               .PageLength(page_length)
                                               .LineCounter(line_no_)
                                               .PageCounter(page_no_));
    report->SetHeader(DetailText(kHeader));
    report->SetFooter(DetailText(kFooter));
    return report;
  }

  // A one-line body detail showing `number_` in a plain field of 3 at
  // column 2.
  Detail& OneLine(Report& report) {
    return report.AddDetail(DetailText().Field(2, number_, 3).Text("\r\n\r"));
  }
  // Digits are left-aligned and blank-padded to the field width of 3, so 7 gives " 7  \r\n\r".
  static std::string OneLineText(int n) {
    std::string digits = std::to_string(n);
    digits.resize(3, ' ');
    return " " + digits + "\r\n\r";
  }

  // A failed ASSERT here leaves only this helper; the calling test goes on.
  void PrintNumbered(Detail& detail, int from, int to) {
    for (int n = from; n <= to; ++n) {
      core::AssignInteger(n, number_);
      ASSERT_EQ(Print(detail), 0) << "detail " << n;
    }
  }

  static int32_t Value(const Descriptor& d) {
    return core::ToLong(core::Operand(d));
  }

  // The descriptors below point into these byte arrays. Members are initialised in declaration
  // order, so the arrays must stay declared first.
  platform::MemoryPrinter printer_;
  uint8_t line_bytes_[4] = {};
  uint8_t page_bytes_[4] = {};
  uint8_t number_bytes_[4] = {};
  Descriptor line_no_ = Descriptor::Long(line_bytes_);
  Descriptor page_no_ = Descriptor::Long(page_bytes_);
  Descriptor number_ = Descriptor::Long(number_bytes_);
};

TEST_F(PagingTest, OpenPrintsHeaderAndSetsCounters) {
  auto report = MakeReport(52);
  EXPECT_EQ(OpenReport(*report), 0);
  EXPECT_TRUE(report->is_open());
  EXPECT_EQ(printer_.output(), kHeader);
  EXPECT_EQ(Value(page_no_), 1);
  // The line counter is 4: the three header lines plus one, the line about to be printed.
  // lines_used counts body lines only.
  EXPECT_EQ(Value(line_no_), kHeaderLines + 1);
  EXPECT_EQ(report->lines_used(), 0);
}

TEST_F(PagingTest, OpeningAnOpenReportDoesNothing) {
  auto report = MakeReport(52);
  OpenReport(*report);
  EXPECT_EQ(OpenReport(*report), 0);
  EXPECT_EQ(printer_.output(), kHeader);
  EXPECT_EQ(Value(page_no_), 1);
}

TEST_F(PagingTest, FiftyThirdLineOfA52LinePageStartsNewPage) {
  auto report = MakeReport(52);
  Detail& line = OneLine(*report);
  OpenReport(*report);
  PrintNumbered(line, 1, 53);

  std::string expected = kHeader;
  for (int n = 1; n <= 52; ++n) expected += OneLineText(n);
  // After 52 of 52 body lines no line feeds are needed, so the footer follows a bare "\r"; the
  // 53rd line then goes under the second header.
  expected += std::string("\r") + kFooter;  // the page is full: no padding
  expected += kHeader + OneLineText(53);
  EXPECT_EQ(printer_.output(), expected);
  EXPECT_EQ(Value(page_no_), 2);
  // The line counter is 3 + 2: the header lines, the one body line, plus one.
  EXPECT_EQ(Value(line_no_), kHeaderLines + 2);

  // The last page is padded to the bottom by the final footer.
  EXPECT_EQ(CloseReport(*report), 0);
  // With 1 of 52 lines used, the final footer is preceded by 52 - 1 = 51 line feeds.
  expected += "\r" + std::string(51, '\n') + kFooter;
  EXPECT_EQ(printer_.output(), expected);
  EXPECT_FALSE(report->is_open());
  EXPECT_EQ(printer_.jobs().size(), 1u);
}

TEST_F(PagingTest, DetailThatExactlyFillsThePageStaysOnIt) {
  auto report = MakeReport(4);
  Detail& two = report->AddDetail(DetailText("A\n\rB\r\n\r"));
  OpenReport(*report);
  Print(two);
  Print(two);
  EXPECT_EQ(printer_.output(),
            std::string(kHeader) + "A\n\rB\r\n\r" + "A\n\rB\r\n\r");
  // 2 + 2 = 4 is not more than the page length of 4, so no break happens.
  EXPECT_EQ(report->lines_used(), 4);
  EXPECT_EQ(Value(page_no_), 1);
}

TEST_F(PagingTest, FooterIsPaddedToTheBottomOfThePage) {
  auto report = MakeReport(5);
  Detail& two = report->AddDetail(DetailText("A\n\rB\r\n\r"));
  OpenReport(*report);
  Print(two);
  Print(two);
  Print(two);  // 4 used + 2 > 5: one line is left empty
  std::string page = "A\n\rB\r\n\rA\n\rB\r\n\r";
  // The padding is "\r" followed by page length minus lines used, 5 - 4 = 1, line feeds before the
  // footer.
  EXPECT_EQ(printer_.output(),
            kHeader + page + "\r\n" + kFooter + kHeader + "A\n\rB\r\n\r");
  EXPECT_EQ(Value(page_no_), 2);
  EXPECT_EQ(Value(line_no_), kHeaderLines + 1 + 2);
  EXPECT_EQ(report->lines_used(), 2);
}

TEST_F(PagingTest, PageLengthZeroNeverBreaksAndFooterHasNoPadding) {
  auto report = MakeReport(0);
  Detail& line = OneLine(*report);
  OpenReport(*report);
  PrintNumbered(line, 1, 300);
  CloseReport(*report);
  std::string expected = kHeader;
  for (int n = 1; n <= 300; ++n) expected += OneLineText(n);
  expected += std::string("\r") + kFooter;
  EXPECT_EQ(printer_.output(), expected);
  EXPECT_EQ(Value(page_no_), 1);
  // 3 + 1 + 300 + 1 = 305: the final footer's own line is counted as well.
  EXPECT_EQ(Value(line_no_), kHeaderLines + 1 + 300 + 1);
}

TEST_F(PagingTest, OverfullPageGetsNoFooterBeforeTheNextHeader) {
  auto report = MakeReport(2);
  Detail& three = report->AddDetail(DetailText("1\n\r2\n\r3\r\n\r"));
  OpenReport(*report);
  Print(three);  // taller than the page: footer padded to 2, new page
  Print(three);  // the page is overfull: header only
  std::string detail = "1\n\r2\n\r3\r\n\r";
  // The first print finds no room on the empty page. The 2 lines are padded, the footer and a new
  // header follow, and the detail then overfills page 2 with 3 of 2 lines. The second print sees
  // the page is overfull, so it writes only a header before the detail.
  EXPECT_EQ(printer_.output(), kHeader + std::string("\r\n\n") + kFooter +
                                   kHeader + detail + kHeader + detail);
  EXPECT_EQ(Value(page_no_), 3);
}

TEST_F(PagingTest, PrintingHeaderAndFooterDetailsStartsAPage) {
  auto report = MakeReport(10);
  Detail& line = OneLine(*report);
  OpenReport(*report);
  PrintNumbered(line, 1, 3);
  Print(*report->footer());
  Print(*report->header());
  std::string expected = kHeader;
  for (int n = 1; n <= 3; ++n) expected += OneLineText(n);
  // Printing the footer pads 10 - 3 = 7 lines and ends the page. Printing the header starts page 2
  // with no body lines used.
  expected += "\r" + std::string(7, '\n') + kFooter + kHeader;
  EXPECT_EQ(printer_.output(), expected);
  EXPECT_EQ(report->lines_used(), 0);
  EXPECT_EQ(Value(page_no_), 2);
}

TEST_F(PagingTest, PrintingADetailOfAClosedReportOpensIt) {
  auto report = MakeReport(10);
  Detail& line = OneLine(*report);
  // Print opens the closed report first, so the header comes before the detail.
  PrintNumbered(line, 7, 7);
  EXPECT_TRUE(report->is_open());
  EXPECT_EQ(printer_.output(), kHeader + OneLineText(7));
  EXPECT_EQ(Value(page_no_), 1);
}

TEST_F(PagingTest, PrintingTheHeaderOfAClosedReportPrintsOneHeader) {
  auto report = MakeReport(10);
  // Opening the report prints the header, and it does not appear a second time.
  Print(*report->header());
  EXPECT_EQ(printer_.output(), kHeader);
  EXPECT_EQ(Value(page_no_), 1);
}

TEST_F(PagingTest, ClosingAReportNeverOpenedChangesNothing) {
  auto report = MakeReport(10);
  core::SetErrorCode(33);
  // Closing a report that was never opened returns the error code already set, 33, leaves it in
  // place and writes nothing.
  EXPECT_EQ(CloseReport(*report), 33);
  EXPECT_EQ(core::ErrorCode(), 33);
  EXPECT_EQ(printer_.output(), "");
  EXPECT_EQ(printer_.write_calls(), 0);
  EXPECT_TRUE(printer_.jobs().empty());
}

TEST_F(PagingTest, ReportWithoutHeaderOrFooterPrintsOnlyItsDetails) {
  Report plain;  // a module's default report
  EXPECT_EQ(plain.page_length(), kDefaultPageLength);
  Detail& cr = plain.AddDetail(DetailText("\r"));
  EXPECT_EQ(cr.line_count(), 0);
  Print(cr);
  CloseReport(plain);
  // The default report has no header or footer, so closing it adds no padding, and only the "\r"
  // is printed.
  EXPECT_EQ(printer_.output(), "\r");
}

TEST_F(PagingTest, DetailWithoutReportAndValuesAreWrittenUncounted) {
  uint8_t name_bytes[5];
  Descriptor name = Descriptor::String(name_bytes, 5);
  core::Assign("AB", name);
  Detail loose(DetailText("[").Field(2, name, 5).Text("]\r\n"));
  EXPECT_EQ(loose.report(), nullptr);
  EXPECT_EQ(Print(loose), 0);
  EXPECT_EQ(PrintValue(int32_t{42}), 0);
  EXPECT_EQ(PrintValue(name), 0);
  // The detail and the values go straight to the printer with no paging. 42 is written with no
  // padding, and name is written as its five bytes "AB   ".
  EXPECT_EQ(printer_.output(), "[AB   ]\r\n42AB   ");
  EXPECT_TRUE(printer_.jobs().empty());  // no report closed: one open job
}

TEST_F(PagingTest, EveryReportClosedOnThePrinterIsOneJob) {
  Report plain;
  Detail& cr = plain.AddDetail(DetailText("\r"));
  auto schedule = MakeReport(52);
  Print(cr);
  CloseReport(plain);
  OpenReport(*schedule);
  CloseReport(*schedule);
  ASSERT_EQ(printer_.jobs().size(), 2u);
  EXPECT_EQ(printer_.jobs()[0], "\r");
  // Each CloseReport ends one job. The schedule has no body lines, so its footer comes after 52
  // line feeds.
  EXPECT_EQ(printer_.jobs()[1],
            kHeader + std::string("\r") + std::string(52, '\n') + kFooter);
}

}  // namespace
}  // namespace taldo::report
