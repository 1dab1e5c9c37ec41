// Printer failures go through the critical-error handler: Retry repeats the
// write, Fail hands the error to the statement and ends the report's
// printing, Ignore carries on (until the next failure), Abort ends the
// program.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>

#include "runtime/core/critical_error.h"
#include "runtime/core/end_sequence.h"
#include "runtime/core/error.h"
#include "runtime/core/value.h"
#include "runtime/platform/dos_error.h"
#include "runtime/platform/printer.h"
#include "runtime/platform/printer_devices.h"
#include "runtime/report/print.h"
#include "runtime/report/report.h"
#include "tests/report/report_test_util.h"

namespace taldo::report {
namespace {

using core::CriticalAction;
using core::Descriptor;
using testing::ScriptedHandler;

constexpr char kHeader[] = "HEAD\r\n\n\r";
constexpr char kFooter[] = "\r\n\r\f\r";
constexpr char kBody[] = "BODY\r\n\r";
// "Printer off-line": the statement's error 14, critical type 2 (not ready).
const platform::DosError kOffLine{platform::kDosUnknownError,
                                  platform::kPrinterNotReady};

class PrinterFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetPrinter(&printer_);
    core::SetErrorCode(0);
    report_.SetHeader(DetailText(kHeader));
    report_.SetFooter(DetailText(kFooter));
  }
  void TearDown() override {
    platform::SetPrinter(nullptr);
    core::SetCriticalErrorHandler(nullptr);
  }

  static int32_t Value(const Descriptor& d) {
    return core::ToLong(core::Operand(d));
  }

  platform::MemoryPrinter printer_;
  uint8_t line_bytes_[4] = {};
  Descriptor line_no_ = Descriptor::Long(line_bytes_);
  Report report_{ReportOptions().PageLength(10).LineCounter(line_no_)};
  Detail& body_ = report_.AddDetail(DetailText(kBody));
};

TEST_F(PrinterFailureTest, RetryRepeatsTheWriteUntilItSucceeds) {
  ScriptedHandler handler({CriticalAction::kRetry, CriticalAction::kRetry});
  core::SetCriticalErrorHandler(&handler);
  OpenReport(report_);
  printer_.FailWrites(2, kOffLine);
  EXPECT_EQ(Print(body_), 0);
  EXPECT_EQ(printer_.output(), std::string(kHeader) + kBody);
  ASSERT_EQ(handler.asked().size(), 2u);
  const core::CriticalError& asked = handler.asked()[0];
  EXPECT_EQ(asked.device, core::CriticalDevice::kCharacter);
  EXPECT_EQ(asked.device_name, "PRN     ");
  EXPECT_EQ(asked.type, core::critical_type::kNotReady);
  EXPECT_EQ(report_.lines_used(), 1);
}

TEST_F(PrinterFailureTest, FailGivesTheErrorCodeAndKeepsTheReportOpen) {
  ScriptedHandler handler({CriticalAction::kFail});
  core::SetCriticalErrorHandler(&handler);
  OpenReport(report_);
  int32_t line_before = Value(line_no_);
  printer_.FailWrites(1, kOffLine);
  EXPECT_EQ(Print(body_), platform::kDosUnknownError);
  EXPECT_EQ(core::ErrorCode(), platform::kDosUnknownError);
  EXPECT_TRUE(report_.is_open());
  EXPECT_TRUE(report_.printer_failed());
  EXPECT_EQ(report_.lines_used(), 0);  // the failed detail is not counted
  EXPECT_EQ(Value(line_no_), line_before);
  // The report's printing has ended: the next statement fails the same way
  // without asking again, even though the printer would take it now.
  EXPECT_EQ(Print(body_), platform::kDosUnknownError);
  EXPECT_EQ(printer_.output(), kHeader);
  EXPECT_EQ(handler.asked().size(), 1u);
}

// A printer that fails every write (a missing folder, a full disk) is asked
// about once per report, however many lines the report still has; the lines
// after the answer are dropped, the footer and the job with them.  The next
// report tries the printer again.
TEST_F(PrinterFailureTest, FailingPrinterIsAskedOncePerReport) {
  const struct {
    std::deque<CriticalAction> answers;
    size_t asked;  // prompts in the first report
  } kCases[] = {
      {{CriticalAction::kFail}, 1},
      // Ignore carries on; the next failure ends the report unasked.
      {{CriticalAction::kIgnore}, 1},
      {{CriticalAction::kRetry, CriticalAction::kFail}, 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.asked);
    platform::MemoryPrinter printer;
    platform::SetPrinter(&printer);
    ScriptedHandler handler(c.answers);
    core::SetCriticalErrorHandler(&handler);
    Report report(ReportOptions().PageLength(3));
    report.SetHeader(DetailText(kHeader));
    report.SetFooter(DetailText(kFooter));
    Detail& body = report.AddDetail(DetailText(kBody));
    printer.FailWrites(1000, kOffLine);
    OpenReport(report);
    for (int i = 0; i < 124; ++i) Print(body);
    EXPECT_NE(CloseReport(report), 0);
    EXPECT_FALSE(report.is_open());
    EXPECT_EQ(handler.asked().size(), c.asked);
    EXPECT_TRUE(printer.jobs().empty());
    EXPECT_TRUE(printer.job().empty());

    // The next report asks again, and prints once the printer works.
    printer.FailWrites(0, kOffLine);
    EXPECT_EQ(OpenReport(report), 0);
    EXPECT_FALSE(report.printer_failed());
    EXPECT_EQ(Print(body), 0);
    EXPECT_EQ(CloseReport(report), 0);
    ASSERT_EQ(printer.jobs().size(), 1u);
    EXPECT_EQ(printer.jobs()[0],
              std::string(kHeader) + kBody + "\r\n\n" + kFooter);
  }
}

TEST_F(PrinterFailureTest, IgnoreCarriesOnAsIfTheWriteSucceeded) {
  ScriptedHandler handler({CriticalAction::kIgnore});
  core::SetCriticalErrorHandler(&handler);
  OpenReport(report_);
  printer_.FailWrites(1, kOffLine);
  EXPECT_EQ(Print(body_), 0);
  EXPECT_EQ(report_.lines_used(), 1);
  EXPECT_EQ(printer_.output(), kHeader);
}

// A report whose output did not all reach the printer is never printed,
// whatever the user answered: a write or a job that failed and was answered
// Ignore or Fail, or retried until the answer was one of them.  A retry
// that gets the output there leaves the report printed.  The pages that
// reached the printer are counted by their form feeds.
TEST_F(PrinterFailureTest, OutputThatMissedThePrinterIsNeverPrinted) {
  const platform::DosError kJobFailed{platform::kDosUnknownError,
                                      platform::kPrinterGeneralFailure};
  const struct {
    const char* name;
    int failing_writes;    // of the body's writes, from the first
    int failing_job_ends;  // at close
    std::deque<CriticalAction> answers;
    bool printed;
  } kCases[] = {
      {"nothing fails", 0, 0, {}, true},
      {"write ignored", 1, 0, {CriticalAction::kIgnore}, false},
      {"write failed", 1, 0, {CriticalAction::kFail}, false},
      {"write retried", 1, 0, {CriticalAction::kRetry}, true},
      {"write retried, then ignored",
       2,
       0,
       {CriticalAction::kRetry, CriticalAction::kIgnore},
       false},
      {"job ignored", 0, 1, {CriticalAction::kIgnore}, false},
      {"job failed", 0, 1, {CriticalAction::kFail}, false},
      {"job retried", 0, 1, {CriticalAction::kRetry}, true},
      {"job retried, then failed",
       0,
       3,
       {CriticalAction::kRetry, CriticalAction::kRetry, CriticalAction::kFail},
       false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    platform::MemoryPrinter printer;
    platform::SetPrinter(&printer);
    ScriptedHandler handler(c.answers);
    core::SetCriticalErrorHandler(&handler);
    Report report(ReportOptions().PageLength(2));
    report.SetHeader(DetailText(kHeader));
    report.SetFooter(DetailText(kFooter));
    Detail& body = report.AddDetail(DetailText(kBody));
    OpenReport(report);
    printer.FailWrites(c.failing_writes, kOffLine);
    for (int i = 0; i < 5; ++i) Print(body);  // three pages
    printer.FailJobEnds(c.failing_job_ends, kJobFailed);
    CloseReport(report);
    EXPECT_EQ(report.printer_failed(), !c.printed);
    EXPECT_FALSE(report.printer_stopped());
    if (c.printed) {
      EXPECT_EQ(report.pages_delivered(), 3);
      ASSERT_EQ(printer.jobs().size(), 1u);
    } else {
      EXPECT_TRUE(printer.jobs().empty() || c.failing_writes > 0);
    }
  }
}

// The same with the printer kinds that fail at the end of the job: a print
// command that exits with a failure ("|false"), a file whose sync fails.
// Ignore and Fail both leave the report not printed.
TEST_F(PrinterFailureTest, FailedCommandOrSyncAtTheEndIsNotPrinted) {
  testing::TempDir dir("printer_failure_test");
  ASSERT_FALSE(dir.path().empty());
  const platform::FileSync failing_sync = [](int) {
    errno = EIO;
    return -1;
  };
  for (CriticalAction answer : {CriticalAction::kIgnore, CriticalAction::kFail,
                                CriticalAction::kRetry}) {
    for (int kind = 0; kind < 2; ++kind) {
      SCOPED_TRACE(std::to_string(static_cast<int>(answer)) +
                   (kind == 0 ? " |false" : " file"));
      std::unique_ptr<platform::Printer> printer =
          kind == 0
              ? platform::PrinterFromSetting("|false")
              : platform::MakeFilePrinter(dir.File("PRN.OUT"), failing_sync);
      platform::SetPrinter(printer.get());
      // Retry is answered once; then the answer is Fail.
      ScriptedHandler handler({answer});
      core::SetCriticalErrorHandler(&handler);
      EXPECT_EQ(OpenReport(report_), 0);
      EXPECT_EQ(Print(body_), 0);
      CloseReport(report_);
      EXPECT_FALSE(handler.asked().empty());
      EXPECT_TRUE(report_.printer_failed());
      platform::SetPrinter(nullptr);
    }
  }
}

TEST_F(PrinterFailureTest, WithoutAHandlerTheAnswerIsFail) {
  OpenReport(report_);
  printer_.FailWrites(1, kOffLine);
  EXPECT_EQ(Print(body_), platform::kDosUnknownError);
}

TEST_F(PrinterFailureTest, OrdinaryFailureIsNotPutToTheHandler) {
  ScriptedHandler handler({CriticalAction::kRetry});
  core::SetCriticalErrorHandler(&handler);
  OpenReport(report_);
  printer_.FailWrites(1, platform::DosError::Of(platform::kDosAccessDenied));
  EXPECT_EQ(Print(body_), platform::kDosAccessDenied);
  EXPECT_TRUE(handler.asked().empty());
}

TEST_F(PrinterFailureTest, FailedHeaderIsNotCounted) {
  printer_.FailWrites(1, kOffLine);
  EXPECT_EQ(OpenReport(report_), platform::kDosUnknownError);
  EXPECT_TRUE(report_.is_open());
  EXPECT_EQ(Value(line_no_), 1);
}

TEST_F(PrinterFailureTest, FailedFooterStopsThePageBreak) {
  Report small(ReportOptions().PageLength(1));
  small.SetHeader(DetailText(kHeader));
  small.SetFooter(DetailText(kFooter));
  Detail& body = small.AddDetail(DetailText(kBody));
  OpenReport(small);
  Print(body);
  printer_.FailWrites(1, kOffLine);
  EXPECT_EQ(Print(body), platform::kDosUnknownError);
  // Neither the next header nor the detail went out.
  EXPECT_EQ(printer_.output(), std::string(kHeader) + kBody);
  EXPECT_EQ(small.lines_used(), 1);
  // Nothing more of this report goes out, the footer at close included.
  EXPECT_EQ(Print(body), platform::kDosUnknownError);
  EXPECT_EQ(CloseReport(small), platform::kDosUnknownError);
  EXPECT_EQ(printer_.output(), std::string(kHeader) + kBody);
}

TEST_F(PrinterFailureTest, FailedJobAtCloseIsRetriedThenHandedOver) {
  ScriptedHandler handler({CriticalAction::kRetry});
  core::SetCriticalErrorHandler(&handler);
  OpenReport(report_);
  printer_.FailJobEnds(
      1, {platform::kDosUnknownError, platform::kPrinterGeneralFailure});
  EXPECT_EQ(CloseReport(report_), 0);
  EXPECT_FALSE(report_.is_open());
  ASSERT_EQ(printer_.jobs().size(), 1u);
  EXPECT_EQ(handler.asked()[0].type, core::critical_type::kGeneralFailure);
}

TEST_F(PrinterFailureTest, FailedJobAtCloseAnsweredFailIsDropped) {
  ScriptedHandler handler({CriticalAction::kFail});
  core::SetCriticalErrorHandler(&handler);
  OpenReport(report_);
  printer_.FailJobEnds(
      1, {platform::kDosUnknownError, platform::kPrinterGeneralFailure});
  EXPECT_EQ(CloseReport(report_), platform::kDosUnknownError);
  EXPECT_FALSE(report_.is_open());
  EXPECT_TRUE(report_.printer_failed());  // the caller can tell the user
  EXPECT_TRUE(printer_.job().empty());    // not handed over with the next job
  EXPECT_TRUE(printer_.jobs().empty());
}

TEST_F(PrinterFailureTest, AbortEndsTheProgramWithCode71AndStatusZero) {
  auto run = [&] {
    core::ResetEndSequenceForTest();
    core::AddEndStep(core::EndStepOrder::kCriticalError, "show code", [] {
      std::fprintf(stderr, "error code %d\n", core::ErrorCode());
    });
    ScriptedHandler handler({CriticalAction::kAbort});
    core::SetCriticalErrorHandler(&handler);
    printer_.FailWrites(1, kOffLine);
    Print(body_);
    std::_Exit(1);  // not reached
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "error code 71");
}

TEST(CriticalErrorTest, DisksOfferOnlyRetryAndAbort) {
  using core::CriticalActionOffered;
  using core::CriticalDevice;
  EXPECT_TRUE(
      CriticalActionOffered(CriticalDevice::kDisk, CriticalAction::kRetry));
  EXPECT_TRUE(
      CriticalActionOffered(CriticalDevice::kDisk, CriticalAction::kAbort));
  EXPECT_FALSE(
      CriticalActionOffered(CriticalDevice::kDisk, CriticalAction::kFail));
  EXPECT_FALSE(
      CriticalActionOffered(CriticalDevice::kDisk, CriticalAction::kIgnore));
  for (CriticalAction action :
       {CriticalAction::kRetry, CriticalAction::kAbort, CriticalAction::kFail,
        CriticalAction::kIgnore}) {
    EXPECT_TRUE(CriticalActionOffered(CriticalDevice::kCharacter, action));
  }
}

TEST(CriticalErrorTest, CriticalTypeComesFromTheExtendedError) {
  struct Case {
    platform::DosError error;
    int type;  // -1: not critical
  } cases[] = {
      {{0, 0}, -1},   {{14, 19}, 0},  {{14, 21}, 2}, {{14, 28}, 9},
      {{14, 31}, 12}, {{14, 32}, -1}, {{5, 5}, -1},  {{14, 39}, -1},
  };
  for (const Case& c : cases) {
    std::optional<int> type = core::CriticalTypeOf(c.error);
    EXPECT_EQ(type.value_or(-1), c.type)
        << "error " << c.error.code << "/" << c.error.extended;
  }
  EXPECT_EQ(core::CriticalDosError(14, 9).extended, 28);
}

}  // namespace
}  // namespace taldo::report
