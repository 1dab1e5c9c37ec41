// Where a report's bytes go: the printer or the file its device names.
//
// Files are opened write-only and shared (other programs may read and write
// them) and entered in the table of open files as report output ("RPT").
// The printer is never closed: closing a report on the printer ends its print
// job.  Printer failures go through the critical-error prompt as failures of
// the character device "PRN"; the caller sees an error only when the answer
// is Fail.  Failures of a report file (a full disk) are ordinary errors.
//
// A printer that failed a report is asked about once: after Fail (or a new
// failure after Ignore) the report's printing has ended.  Its remaining
// writes are skipped and return the same error without a prompt, and
// closing the report drops its print job.  The next report opened tries the
// printer again.  Whatever the answers, output that a failure kept from the
// printer (a write answered Ignore, a job not handed over) marks the report
// as not printed (Report::printer_failed).
//
// While the printer keeps the program waiting (printer.h), a keyboard break
// is answered, and, while a PrinterStopWatch lives, the key that stops a
// report is looked for.
//
// Raw mode: bytes are never translated.  Report files are plain files; a
// printer that is a terminal device has its output processing switched off
// while the program holds it and back on at the end (printer.h).
//
// Every function returns an error code for the statement: 0, the system's
// error number, or 51 "FILE ALREADY OPEN".
#ifndef TALDO_RUNTIME_REPORT_REPORT_OUTPUT_H_
#define TALDO_RUNTIME_REPORT_REPORT_OUTPUT_H_

#include <cstdint>
#include <functional>
#include <string_view>

#include "runtime/report/report.h"

namespace taldo::report {

// Fixed: once the stop key was typed during a printer wait, the printer has
// this many more clock ticks (about a second) to take what it is given.
inline constexpr uint64_t kPrinterStopGraceTicks = 18;

// The stop key of a report run, looked for while the printer is waited for.
// While one lives, every printer wait calls `typed` between its slices; it
// reads the keys waiting and answers whether the stop key was among them.
// Once it answered true the printer gets kPrinterStopGraceTicks more (a
// printer that is only slow still takes the line it was taking and the
// footer); after that every wait ends at once, the write or job is given up
// and the report's printing has ended as stopped (Report::printer_stopped):
// no prompt, its job dropped.  A printer failure after the key was typed is
// not asked about either: it ends the report as stopped.  One at a time.
class PrinterStopWatch {
 public:
  explicit PrinterStopWatch(std::function<bool()> typed);
  ~PrinterStopWatch();
  PrinterStopWatch(const PrinterStopWatch&) = delete;
  PrinterStopWatch& operator=(const PrinterStopWatch&) = delete;

  // True once the stop key was typed during a printer wait.
  bool stop_typed() const { return typed_at_ != kNotTyped; }

  // For the printer wait: looks for the key; true once the grace is over.
  bool EndWait();

 private:
  static constexpr uint64_t kNotTyped = UINT64_MAX;
  std::function<bool()> typed_;
  uint64_t typed_at_ = kNotTyped;  // clock ticks when the key came
};

// Chooses and opens the output of a closed report.  Without a device: the
// printer.  With one: the named file (device_name.h).  When the file cannot
// be opened, or its full path is already open in the table, the output is
// the printer and the error is returned; a file already open is left
// untouched (it is not emptied).  A table that cannot grow is fatal error 8.
int OpenReportOutput(Report& report);

// Writes `bytes` to the report's output.
int WriteReportOutput(Report& report, std::string_view bytes);

// Closes a file output (and removes it from the table) or ends the printer
// job; the report is marked closed either way.
int CloseReportOutput(Report& report);

// Writes `bytes` to the printer / ends the printer's current job, for
// printing outside a report: every failure is asked about.
int WriteToPrinter(std::string_view bytes);
int EndPrinterJob();

}  // namespace taldo::report

#endif  // TALDO_RUNTIME_REPORT_REPORT_OUTPUT_H_
