// The printer: a byte stream that takes report output as raw bytes (no
// translation of CR, LF or FF) and reports failed writes.
//
// The environment variable TALDO_PRINTER chooses where the bytes go:
//   unset or empty   appended to the file PRINTER.TXT in the current folder;
//   "|command"       each job is handed to the command on its standard input,
//                    run as `/bin/sh -c command` (for example "|lp");
//   a path ending in ".pdf"
//                    each job becomes one PDF document at that path, on the
//                    paper TALDO_PAPER or the locale names (paper_size.h);
//   anything else    a path, appended to (a file or a printer device).
//
// Jobs.  The bytes written since the last job end form one job; the report
// engine ends a job when a report printed on the printer closes.  A file
// printer simply carries on appending; a PDF printer replaces its document
// with the job's, whole.  A command printer keeps the job in
// memory and runs the command once per job when the job ends, with the job
// in an unnamed memory file on its standard input (the command reads at its
// own pace; nothing blocks on a pipe).  The command's output and error output
// go to /dev/null so that they never draw over the screen, and it inherits no
// descriptor of the program other than that input.  A job of nothing but CR
// and LF bytes (the carriage return a report sends before its first page) is
// not a print job of its own: it stays at the front of the next job.
//
// Failures.  A failed write or job carries a DOS error whose basic number is
// what the statement reports and whose extended number is 19 + the critical
// error type (2 "not ready" when the printer cannot be reached, 9 "out of
// paper" when its disk is full, 12 "general failure" otherwise), so the caller
// can put it through the critical-error prompt.  After a failure the job is
// kept: ending it again retries it, DiscardJob drops it.
//
// Bounded waits.  A printer that does not take the bytes (a FIFO without a
// reader, a blocked device, a command that does not end) is waited for at
// most kPrinterWaitTicks; then the write or job fails as "not ready".  What
// was written before is not written again: a retried Write of the same bytes
// goes on where the failed one stopped, and a retried job waits for the same
// run of the command instead of starting another.  The wait hook runs
// between the short slices of a wait (the keyboard-break poll, the key that
// stops a report), so a wait never leaves the keyboard dead.  When the hook
// answers true the wait ends at once: the write or job fails as stopped
// (kPrinterStopped), which is no device error and is never put to the
// critical-error prompt.  What the printer took before stays taken; a
// stopped job is for the caller to drop.
#ifndef TALDO_RUNTIME_PLATFORM_PRINTER_H_
#define TALDO_RUNTIME_PLATFORM_PRINTER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/platform/dos_error.h"

namespace taldo::platform {

// Fixed names.
inline constexpr char kPrinterVariable[] = "TALDO_PRINTER";
inline constexpr char kDefaultPrinterFile[] = "PRINTER.TXT";
inline constexpr char kPrinterCommandPrefix = '|';

// Fixed extended error numbers of printer failures (19 + critical type).
inline constexpr int kPrinterNotReady = 21;
inline constexpr int kPrinterOutOfPaper = 28;
inline constexpr int kPrinterGeneralFailure = 31;
// The extended number of a write or job given up because the wait hook asked
// for it (the user stopped the printing); its basic number is 14.  Not a DOS
// number and not a critical error type.
inline constexpr int kPrinterStopped = -1;

// The longest a printer write or job waits for the printer: 10 seconds in
// clock ticks (fixed).
inline constexpr uint64_t kPrinterWaitTicks = 182;

// Runs between the slices of a printer wait; true ends the wait as stopped.
// Empty: nothing.
void SetPrinterWaitHook(std::function<bool()> hook);

class Printer {
 public:
  virtual ~Printer() = default;
  // Sends raw bytes as part of the current job.
  virtual DosError Write(std::string_view bytes) = 0;
  // Ends the current job.  On failure the job is kept for a retry.
  virtual DosError EndJob() = 0;
  // Drops what is kept of the current job.
  virtual void DiscardJob() = 0;
  // True when a job's bytes are kept until EndJob hands them over (a
  // command, a PDF document): dropping the job loses them all.  False when
  // every accepted Write has already reached the printer (a file, a
  // device).
  virtual bool HoldsJobUntilEnd() const = 0;
  // The end of the program: hands over what is pending and lets go of the
  // device (a terminal device gets its output settings back).
  virtual void Close() = 0;
};

// The printer for a TALDO_PRINTER value (see above).
std::unique_ptr<Printer> PrinterFromSetting(std::string_view setting);

// The printer in use: the one installed with SetPrinter, else one made once
// from TALDO_PRINTER.
Printer& CurrentPrinter();
// Installs `printer` (not owned); null goes back to TALDO_PRINTER.
void SetPrinter(Printer* printer);

// A printer in memory for tests.  Writes and job ends can be told to fail.
class MemoryPrinter : public Printer {
 public:
  DosError Write(std::string_view bytes) override;
  DosError EndJob() override;
  void DiscardJob() override { job_.clear(); }
  // Like a file: output() is what reached the paper.
  bool HoldsJobUntilEnd() const override { return false; }
  void Close() override;

  // The next `count` writes (or job ends) fail with `error` and keep nothing.
  void FailWrites(int count, DosError error) {
    failing_writes_ = count;
    write_error_ = error;
  }
  void FailJobEnds(int count, DosError error) {
    failing_job_ends_ = count;
    job_end_error_ = error;
  }

  // Every byte accepted, in order, across jobs.
  const std::string& output() const { return output_; }
  // The jobs ended so far, and the bytes of the job still open.
  const std::vector<std::string>& jobs() const { return jobs_; }
  const std::string& job() const { return job_; }
  int write_calls() const { return write_calls_; }
  bool closed() const { return closed_; }

 private:
  std::string output_;
  std::string job_;
  std::vector<std::string> jobs_;
  int write_calls_ = 0;
  int failing_writes_ = 0;
  DosError write_error_;
  int failing_job_ends_ = 0;
  DosError job_end_error_;
  bool closed_ = false;
};

}  // namespace taldo::platform

#endif  // TALDO_RUNTIME_PLATFORM_PRINTER_H_
