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
// printer again.  While the printer keeps the program waiting (printer.h),
// a keyboard break is answered.
//
// Raw mode: bytes are never translated.  Report files are plain files; a
// printer that is a terminal device has its output processing switched off
// while the program holds it and back on at the end (printer.h).
//
// Every function returns an error code for the statement: 0, the system's
// error number, or 51 "FILE ALREADY OPEN".
#ifndef TALDO_RUNTIME_REPORT_REPORT_OUTPUT_H_
#define TALDO_RUNTIME_REPORT_REPORT_OUTPUT_H_

#include <string_view>

#include "runtime/report/report.h"

namespace taldo::report {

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
