// The eight schedule reports as data, and the report structures each of them
// declares.
//
// The eight report procedures are one design; what differs is a row of
// ScheduleReportKinds(): the key they read in, all cases or a date range
// (WARNING or DATE_SET first), the second header line, the page length and
// the layout of the case lines.  ScheduleReportSet builds, for one row, the
// two reports the procedure prints with:
//
//   plain     page length 60, no header, footer or counters; its only detail
//             is a single carriage return (0 lines);
//   schedule  page length 52 (range) or 53 (all cases), LINE_NO and PAGE_NO
//             as counters, the page header and footer and the body details.
//
// Every detail is the complete text with its control bytes: lines inside a
// detail are separated by LF CR; a body detail ends CR LF CR; the header
// ends its column heading with CR LF and then an empty line LF CR; the
// footer is CR LF CR FF CR (1 line).  Columns count from 1 on each line.
//
// Page header (the all-cases reports leave out line 3):
//   LINE COLUMN CONTENT
//   1    31     "TALDO Case Management"
//   2    kind   the kind's title
//   3    16     "Actions Scheduled Between", START_DATE at 42, "and" at 53,
//               END_DATE at 57
//   4    33     "as of", RUN_DATE at 39
//   5           empty
//   6    1 / 2  the layout's column heading
//   7           empty
//
// Case lines, line 1 (field, width, column):
//   date and attorney layouts  CASE_NO 12 at 13, CAPTION 15 at 26, JUDGE 10
//       at 42, ACTION_CODE 2 at 53, STATUS 3 at 56, ATTY 3 at 60, ACCT 13 at
//       64 (the action date stands on the date line above, at column 2);
//   case number layout  CASE_NO 2, CAPTION 15, JUDGE 31, ACTION_CODE 42,
//       STATUS 45, ATTY 49, ACCT 53, DATE 67;
//   file number layout  ACCT 2, CAPTION 16, JUDGE 32, ACTION_CODE 43,
//       STATUS 46, ATTY 50, CASE_NO 54, DATE 67.
// Line 2: "Remarks:" and the memo's first 20 characters at the kind's two
// remarks columns; the second remarks line puts REMARK_TEXT (20) at the
// memo's column.  Dates go through the application's date picture.
#ifndef TALDO_APP_SCHEDULE_REPORT_LAYOUT_H_
#define TALDO_APP_SCHEDULE_REPORT_LAYOUT_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "app/procedure_table.h"
#include "runtime/core/descriptor.h"
#include "runtime/report/report.h"

namespace taldo::app {

// Page lengths of the schedule reports (fixed by their paper).
inline constexpr int kRangePageLength = 52;
inline constexpr int kAllCasesPageLength = 53;
// Length of RUN_DATE and REMARK_TEXT.
inline constexpr int kRunDateLength = 10;
inline constexpr int kRemarkTextLength = 20;

enum class ScheduleLayout : uint8_t {
  kDate,        // a date line before each group of one date
  kAttorney,    // the date layout, with a new page for each attorney
  kCaseNumber,  // no groups; the date stands on the case line
  kFileNumber,  // no groups; the date stands on the case line
};

struct ScheduleReportKind {
  ProcedureIndex procedure;
  // True: DATE_SET asks for the range and only the cases dated within it
  // are printed.  False: WARNING, and every case of the key.
  bool in_range;
  int key;  // index of the CASES key read (kDateKey, ...)
  std::string_view title;
  int title_column;
  int page_length;
  ScheduleLayout layout;
  int remarks_label_column;  // "Remarks:"
  int remarks_column;        // the memo's text and the second line
};

// The eight reports, in procedure-table order.
std::span<const ScheduleReportKind> ScheduleReportKinds();
// The row of a report procedure; null for any other procedure.
const ScheduleReportKind* FindScheduleReport(ProcedureIndex procedure);

// True for the layouts that print date groups (date and attorney).
bool HasDateGroups(ScheduleLayout layout);

// The reports of one run of a report procedure and the two variables that
// live in its details.  Built over the record buffer of CASES and the
// program-wide variables; must not outlive them.  Not copyable: the details
// point into it.
class ScheduleReportSet {
 public:
  explicit ScheduleReportSet(const ScheduleReportKind& kind);
  ScheduleReportSet(const ScheduleReportSet&) = delete;
  ScheduleReportSet& operator=(const ScheduleReportSet&) = delete;

  // RUN_DATE: STRING 10 with the date picture, printed after "as of".
  core::Descriptor RUN_DATE();
  // REMARK_TEXT: STRING 20, the text of the second remarks line.
  core::Descriptor REMARK_TEXT();

  report::Report plain;
  report::Report schedule;
  // Details of `plain`.
  report::Detail* carriage_return = nullptr;
  // Details of `schedule`.
  report::Detail* attorney_heading = nullptr;  // a CR only (0 lines)
  report::Detail* date_line = nullptr;
  report::Detail* case_lines = nullptr;
  report::Detail* second_remarks = nullptr;
  report::Detail* blank_after_case = nullptr;
  report::Detail* blank_closing_date_group = nullptr;
  report::Detail* blank_closing_attorney_group = nullptr;
  report::Detail* closing_carriage_return = nullptr;

 private:
  uint8_t run_date_[kRunDateLength] = {};
  uint8_t remark_text_[kRemarkTextLength] = {};
};

}  // namespace taldo::app

#endif  // TALDO_APP_SCHEDULE_REPORT_LAYOUT_H_
