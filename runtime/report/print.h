// The report statements: open a report, print a detail or a value, close a
// report.  Each sets the error code (core::ErrorCode) and returns it: 0, or
// the error of the failed output (the system's error number, 51 "FILE
// ALREADY OPEN").  A failed write skips the rest of its statement and leaves
// the report open.
//
// Paging.  A report counts the body lines used on the current page.  A
// detail that does not fit (page length < lines used + its line count) first
// gets the page footer, when the page is not already overfull, and then the
// next page header.  A detail that exactly fills the page is printed on it.
// Page length 0 never breaks pages.  The page header is not counted against
// the page length.
//
// Page header: page counter + 1, line counter = 1, the header's fields filled
// and its text written; the line counter then becomes the header's line
// count + 1 (not when the write failed); lines used = 0.
//
// Page footer (only for a report that has one): pad = page length - lines
// used (0 without paging or on an overfull page); line counter + pad; one CR,
// pad LF bytes and the footer's text are written; then line counter +
// footer lines and lines used + pad + footer lines.
//
// Open report: nothing when open; otherwise lines used = 0, the output is
// opened (the printer when the file cannot be: see report_output.h), line
// counter = 1, page counter = 0, and the page header is printed.  Printing a
// detail, the header or the footer of a closed report opens it first.
//
// Close report: nothing when closed (the error code is left as it is);
// otherwise the page footer, unless the device text begins with "*", then the
// file is closed or the printer's job ended.
#ifndef TALDO_RUNTIME_REPORT_PRINT_H_
#define TALDO_RUNTIME_REPORT_PRINT_H_

#include "runtime/core/value.h"
#include "runtime/report/report.h"

namespace taldo::report {

int OpenReport(Report& report);
// OpenReport for a report that goes on with the print run of `before`,
// printed just before it (a leading carriage return of its own): when the
// user answered Ignore to a printer failure of `before`, the next failure of
// `report` ends its printing without asking again, and output of `before`
// that the printer lost makes `report` not printed either.
int OpenReportAfter(Report& report, const Report& before);

// Prints `detail`: the report's header prints the page header, its footer
// the page footer, any other detail of a report is printed with paging, and
// a detail of no report is written to the printer uncounted.  Fields are
// filled first in every case.
int Print(Detail& detail);

// Writes the value's text (as a STRING) to the printer, without a line end
// and without counting.
int PrintValue(const core::Operand& value);

int CloseReport(Report& report);

}  // namespace taldo::report

#endif  // TALDO_RUNTIME_REPORT_PRINT_H_
