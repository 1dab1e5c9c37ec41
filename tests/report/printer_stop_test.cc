// The stop key typed while the printer is waited for: the wait ends (after
// a short grace in which a slow printer still takes what it is given), the
// report's printing ends as stopped, without a prompt, and the pages that
// reached the printer are known.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "runtime/core/critical_error.h"
#include "runtime/core/error.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/printer.h"
#include "runtime/platform/printer_devices.h"
#include "runtime/report/print.h"
#include "runtime/report/report.h"
#include "runtime/report/report_output.h"
#include "tests/report/report_test_util.h"

namespace taldo::report {
namespace {

using testing::ScriptedHandler;

constexpr char kHeader[] = "HEAD\r\n\n\r";
constexpr char kFooter[] = "\r\n\r\f\r";
constexpr char kBody[] = "BODY\r\n\r";

// A printer that, from its `blocked_from`th write on, takes nothing for
// `blocked_slices` slices of a printer wait (-1: never), as a FIFO without a
// reader or a device whose buffer is full.  It waits as the real printers
// do, so the wait hook runs between the slices; each slice moves `clock`
// on by a third of the stop grace.
class SlowPrinter final : public platform::MemoryPrinter {
 public:
  SlowPrinter(platform::FakeClock* clock, int blocked_from, int blocked_slices,
              bool holds_job)
      : clock_(clock),
        blocked_from_(blocked_from),
        blocked_slices_(blocked_slices),
        holds_job_(holds_job) {}

  platform::DosError Write(std::string_view bytes) override {
    if (++writes_ >= blocked_from_) {
      platform::PrinterWait wait;
      for (int slice = 0; slice != blocked_slices_; ++slice) {
        if (wait.Stopped()) return platform::PrinterStoppedError();
        if (wait.Expired()) {
          return {platform::kDosUnknownError, platform::kPrinterNotReady};
        }
        clock_->AdvanceTicks(kPrinterStopGraceTicks / 3);
        wait.Pause(-1, 0);
      }
    }
    return MemoryPrinter::Write(bytes);
  }
  bool HoldsJobUntilEnd() const override { return holds_job_; }

 private:
  platform::FakeClock* clock_;
  int blocked_from_;
  int blocked_slices_;
  bool holds_job_;
  int writes_ = 0;
};

class PrinterStopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClock(&clock_);
    core::SetCriticalErrorHandler(&handler_);
    report_.SetHeader(DetailText(kHeader));
    report_.SetFooter(DetailText(kFooter));
  }
  void TearDown() override {
    platform::SetPrinter(nullptr);
    platform::SetClock(nullptr);
    core::SetCriticalErrorHandler(nullptr);
  }

  // The stop key comes at the `at`th look for it.
  bool Typed(int at) { return ++looks_ == at; }

  // Prints `details` bodies (two to a page) and closes the report.
  void PrintReport(int details) {
    OpenReport(report_);
    for (int i = 0; i < details && !report_.printing_ended(); ++i) {
      Print(body_);
    }
    CloseReport(report_);
  }

  platform::FakeClock clock_;
  ScriptedHandler handler_{std::deque<core::CriticalAction>{}};
  int looks_ = 0;
  Report report_{ReportOptions().PageLength(2)};
  Detail& body_ = report_.AddDetail(DetailText(kBody));
};

// A printer that takes nothing: the key ends the wait once the grace is
// over, long before the printer wait would have run out, and nobody is
// asked about the printer.  The pages before it reached the printer; the
// rest of the report, footer included, is dropped.
TEST_F(PrinterStopTest, StopKeyInAWaitEndsTheReportAsStopped) {
  // Write 1 the header, 2 and 3 bodies, 4 the footer and 5 the header of
  // page 2, 6 its first body: it takes nothing.
  SlowPrinter printer(&clock_, 6, -1, false);
  platform::SetPrinter(&printer);
  PrinterStopWatch watch([this] { return Typed(2); });
  PrintReport(10);
  EXPECT_TRUE(watch.stop_typed());
  EXPECT_TRUE(report_.printer_stopped());
  EXPECT_FALSE(report_.printer_failed());
  EXPECT_FALSE(report_.is_open());
  EXPECT_TRUE(handler_.asked().empty());
  EXPECT_NE(core::ErrorCode(), 0);
  EXPECT_EQ(report_.pages_delivered(), 1);
  EXPECT_EQ(printer.output(),
            std::string(kHeader) + kBody + kBody + "\r" + kFooter + kHeader);
  // Stopped at the key plus the grace, not at the end of the wait.
  EXPECT_LT(clock_.Ticks(), platform::kPrinterWaitTicks / 2);
}

// A printer that only takes its time gets the grace after the key: the
// line it was taking and the footer still go out, and the report ends as
// stopped by the key.  A printer that keeps its job until the end counts
// its pages only once the job is handed over.
TEST_F(PrinterStopTest, SlowPrinterStillTakesTheLineAndTheFooterInTheGrace) {
  for (bool holds_job : {false, true}) {
    SCOPED_TRACE(holds_job);
    looks_ = 0;
    SlowPrinter printer(&clock_, 2, 2, holds_job);
    platform::SetPrinter(&printer);
    PrinterStopWatch watch([this] { return Typed(1); });
    OpenReport(report_);
    EXPECT_EQ(Print(body_), 0);
    EXPECT_TRUE(watch.stop_typed());
    EXPECT_FALSE(report_.printing_ended());
    EXPECT_EQ(CloseReport(report_), 0);
    EXPECT_FALSE(report_.printer_stopped());
    EXPECT_FALSE(report_.printer_failed());
    EXPECT_EQ(printer.jobs().size(), 1u);
    EXPECT_EQ(printer.jobs()[0],
              std::string(kHeader) + kBody + "\r\n" + kFooter);
    EXPECT_EQ(report_.pages_delivered(), 1);
  }
}

// A job the printer holds is dropped when the report is stopped: none of
// its pages reached the printer.
TEST_F(PrinterStopTest, StoppedJobThatThePrinterHeldDeliveredNoPage) {
  SlowPrinter printer(&clock_, 6, -1, true);
  platform::SetPrinter(&printer);
  PrinterStopWatch watch([this] { return Typed(1); });
  PrintReport(10);
  EXPECT_TRUE(report_.printer_stopped());
  EXPECT_EQ(report_.pages_delivered(), 0);
  EXPECT_TRUE(printer.jobs().empty());
  EXPECT_TRUE(printer.job().empty());
}

// A printer wait that runs out after the key was typed is not put to the
// prompt: the user has already stopped the report.
TEST_F(PrinterStopTest, FailureAfterTheStopKeyIsNotAskedAbout) {
  SlowPrinter printer(&clock_, 2, -1, false);
  platform::SetPrinter(&printer);
  // The key comes; its look moves the clock past the printer wait at once.
  PrinterStopWatch watch([this] {
    clock_.AdvanceTicks(platform::kPrinterWaitTicks);
    return true;
  });
  PrintReport(3);
  EXPECT_TRUE(report_.printer_stopped());
  EXPECT_FALSE(report_.printer_failed());
  EXPECT_TRUE(handler_.asked().empty());
}

// Without a stop watch (or with the key never typed) a wait runs out as
// before and the printer is asked about.
TEST_F(PrinterStopTest, WithoutTheKeyTheWaitRunsOutAndIsAskedAbout) {
  SlowPrinter printer(&clock_, 2, -1, false);
  platform::SetPrinter(&printer);
  PrinterStopWatch watch([this] {
    clock_.AdvanceTicks(platform::kPrinterWaitTicks / 4);
    return false;
  });
  PrintReport(1);
  EXPECT_FALSE(watch.stop_typed());
  EXPECT_FALSE(report_.printer_stopped());
  EXPECT_TRUE(report_.printer_failed());
  ASSERT_EQ(handler_.asked().size(), 1u);
  EXPECT_EQ(handler_.asked()[0].type, core::critical_type::kNotReady);
}

}  // namespace
}  // namespace taldo::report
