/*
 * Holds the eight schedule reports as constant rows and builds, for one row, the plain and
 * schedule reports with their details. The constructor clears the set's own RUN_DATE and
 * REMARK_TEXT buffers and gives plain its single carriage-return detail. It then assembles the
 * page header from the kind's title and range flag and the layout's column heading, and adds the
 * schedule's body details one by one, keeping a pointer to each. Case fields are descriptors over
 * the CASES record buffer, so a detail prints whichever case that buffer holds when it is printed.
 * Layouts map CaseField tags to columns, and AddCaseField turns each tag into a record offset and
 * length.
 */
#include "app/schedule_report_layout.h"

#include <array>

#include "app/cases_file.h"
#include "app/date_set.h"
#include "app/globals.h"
#include "runtime/core/value.h"

namespace taldo::app {
namespace {

using P = ProcedureIndex;
using report::DetailText;

// ---- The table of the eight reports --------------------------------------

constexpr std::string_view kActionSchedule = "Action Schedule";
constexpr std::string_view kAttorneySchedule = "Attorney Schedule";
constexpr std::string_view kByCaseNumber = "Action Schedule by Case Number";
constexpr std::string_view kByFileNumber =
    "Action Schedule by Firm File Number";

// Rows are in procedure-table order. The last two numbers are the "Remarks:" label column and the
// memo column. ACCT_RPT alone uses 16 and 25, one column right of ACCT_RPT_ALL's 15 and 24.
constexpr ScheduleReportKind kKinds[] = {
    {P::DATE_RPT, true, kDateKey, kActionSchedule, 34, kRangePageLength,
     ScheduleLayout::kDate, 13, 22},
    {P::DATE_RPT_ALL, false, kDateKey, kActionSchedule, 34, kAllCasesPageLength,
     ScheduleLayout::kDate, 13, 22},
    {P::ATTY_RPT, true, kAttyKey, kAttorneySchedule, 33, kRangePageLength,
     ScheduleLayout::kAttorney, 13, 22},
    {P::ATTY_RPT_ALL, false, kAttyKey, kAttorneySchedule, 33,
     kAllCasesPageLength, ScheduleLayout::kAttorney, 13, 22},
    {P::CASE_RPT_ALL, false, kCaseNoKey, kByCaseNumber, 26, kAllCasesPageLength,
     ScheduleLayout::kCaseNumber, 15, 24},
    {P::CASE_RPT, true, kCaseNoKey, kByCaseNumber, 26, kRangePageLength,
     ScheduleLayout::kCaseNumber, 15, 24},
    {P::ACCT_RPT_ALL, false, kAcctKey, kByFileNumber, 24, kAllCasesPageLength,
     ScheduleLayout::kFileNumber, 15, 24},
    {P::ACCT_RPT, true, kAcctKey, kByFileNumber, 24, kRangePageLength,
     ScheduleLayout::kFileNumber, 16, 25},
};

// ---- The layouts ----------------------------------------------------------

enum class CaseField : uint8_t {
  kCaseNo,
  kCaption,
  kJudge,
  kActionCode,
  kStatus,
  kAtty,
  kAcct,
  kDate,
};

struct ColumnAt {
  CaseField field;
  int column;
};

// Only the first column_count entries of `columns` are read, so a layout with seven columns leaves
// the last slot default and unused.
struct LayoutText {
  std::string_view heading;
  int heading_column;
  std::array<ColumnAt, 8> columns;
  int column_count;
};

// Shared by the date and attorney layouts. It has no kDate column because the action date prints
// on the date line, at column 2, above each group.
constexpr LayoutText kDateLayout = {
    "Action Date Case #       Caption         Judge      Cd Sts Aty File #",
    1,
    {{{CaseField::kCaseNo, 13},
      {CaseField::kCaption, 26},
      {CaseField::kJudge, 42},
      {CaseField::kActionCode, 53},
      {CaseField::kStatus, 56},
      {CaseField::kAtty, 60},
      {CaseField::kAcct, 64}}},
    7,
};
constexpr LayoutText kCaseNumberLayout = {
    "Case #       Caption         Judge      Cd Sts Aty File #        "
    "Action Date",
    2,
    {{{CaseField::kCaseNo, 2},
      {CaseField::kCaption, 15},
      {CaseField::kJudge, 31},
      {CaseField::kActionCode, 42},
      {CaseField::kStatus, 45},
      {CaseField::kAtty, 49},
      {CaseField::kAcct, 53},
      {CaseField::kDate, 67}}},
    8,
};
constexpr LayoutText kFileNumberLayout = {
    "File #        Caption         Judge      Cd Sts Aty Case #       "
    "Action Date",
    2,
    {{{CaseField::kAcct, 2},
      {CaseField::kCaption, 16},
      {CaseField::kJudge, 32},
      {CaseField::kActionCode, 43},
      {CaseField::kStatus, 46},
      {CaseField::kAtty, 50},
      {CaseField::kCaseNo, 54},
      {CaseField::kDate, 67}}},
    8,
};

// The date and attorney layouts, and any value outside the enum, all fall through to kDateLayout.
const LayoutText& TextOf(ScheduleLayout layout) {
  switch (layout) {
    case ScheduleLayout::kCaseNumber:
      return kCaseNumberLayout;
    case ScheduleLayout::kFileNumber:
      return kFileNumberLayout;
    case ScheduleLayout::kDate:
    case ScheduleLayout::kAttorney:
      break;
  }
  return kDateLayout;
}

// Control texts of the details (fixed by the paper's conventions).
constexpr std::string_view kLineBreak = "\n\r";       // between lines
constexpr std::string_view kBodyEnd = "\r\n\r";       // a body detail
constexpr std::string_view kHeadingEnd = "\r\n\n\r";  // the header
constexpr std::string_view kCarriageReturn = "\r";    // 0 lines
constexpr std::string_view kFooter = "\r\n\r\f\r";    // 1 line, form feed

// ---- Record fields of CASES ----------------------------------------------

core::Descriptor RecordString(uint16_t offset, uint16_t length) {
  // The descriptor is built over the live record buffer, so it shows the record read last at the
  // time of printing.
  return core::Descriptor::String(CASES().record() + offset, length);
}
core::Descriptor CasDate() {
  return core::Descriptor::Long(CASES().record() + kDateOffset);
}

// Each field prints at its fixed length from cases_file.h, except the date, which goes through the
// application's date picture. Returns `text` so calls can be chained.
DetailText& AddCaseField(DetailText& text, const ColumnAt& at) {
  switch (at.field) {
    case CaseField::kCaseNo:
      return text.Field(at.column, RecordString(kCaseNoOffset, kCaseNoLength),
                        kCaseNoLength);
    case CaseField::kCaption:
      return text.Field(at.column, RecordString(kCaptionOffset, kCaptionLength),
                        kCaptionLength);
    case CaseField::kJudge:
      return text.Field(at.column, RecordString(kJudgeOffset, kJudgeLength),
                        kJudgeLength);
    case CaseField::kActionCode:
      return text.Field(at.column,
                        RecordString(kActionCodeOffset, kActionCodeLength),
                        kActionCodeLength);
    case CaseField::kStatus:
      return text.Field(at.column, RecordString(kStatusOffset, kStatusLength),
                        kStatusLength);
    case CaseField::kAtty:
      return text.Field(at.column, RecordString(kAttyOffset, kAttyLength),
                        kAttyLength);
    case CaseField::kAcct:
      return text.Field(at.column, RecordString(kAcctOffset, kAcctLength),
                        kAcctLength);
    case CaseField::kDate:
      return text.Field(at.column, CasDate(), ApplicationDatePicture());
  }
  return text;
}

}  // namespace

std::span<const ScheduleReportKind> ScheduleReportKinds() { return kKinds; }

// Linear search over the eight rows; returns the first match.
const ScheduleReportKind* FindScheduleReport(ProcedureIndex procedure) {
  for (const ScheduleReportKind& kind : kKinds) {
    if (kind.procedure == procedure) return &kind;
  }
  return nullptr;
}

bool HasDateGroups(ScheduleLayout layout) {
  return layout == ScheduleLayout::kDate || layout == ScheduleLayout::kAttorney;
}

// The schedule report keeps its line and page counts in the program-wide LINE_NO and PAGE_NO,
// which the caller reads afterwards.
ScheduleReportSet::ScheduleReportSet(const ScheduleReportKind& kind)
    : schedule(report::ReportOptions()
                   .PageLength(kind.page_length)
                   .LineCounter(Globals().LINE_NO)
                   .PageCounter(Globals().PAGE_NO)) {
  core::Clear(RUN_DATE());
  core::Clear(REMARK_TEXT());
  const core::Picture& date = ApplicationDatePicture();
  const LayoutText& layout = TextOf(kind.layout);

  // plain's only detail is a lone CR, which moves the paper by no line.
  carriage_return = &plain.AddDetail(DetailText(kCarriageReturn));

  DetailText header;
  header.At(31, "TALDO Case Management").Text(kLineBreak);
  header.At(kind.title_column, kind.title).Text(kLineBreak);
  if (kind.in_range) {
    header.At(16, "Actions Scheduled Between")
        .Field(42, Globals().START_DATE, date)
        .At(53, "and")
        .Field(57, Globals().END_DATE, date)
        .Text(kLineBreak);
  }
  header.At(33, "as of").Field(39, RUN_DATE(), date).Text(kLineBreak);
  header.Text(kLineBreak);
  header.At(layout.heading_column, layout.heading).Text(kHeadingEnd);
  schedule.SetHeader(header);
  schedule.SetFooter(DetailText(kFooter));

  // attorney_heading is also a lone CR, printing nothing visible before each attorney's group.
  attorney_heading = &schedule.AddDetail(DetailText(kCarriageReturn));
  date_line = &schedule.AddDetail(
      DetailText().Field(2, CasDate(), date).Text(kBodyEnd));

  DetailText lines;
  for (int i = 0; i < layout.column_count; ++i) {
    AddCaseField(lines, layout.columns[i]);
  }
  lines.Text(kLineBreak)
      .At(kind.remarks_label_column, "Remarks:")
      .Field(kind.remarks_column, RemarksLine(1), kRemarksLineLength)
      .Text(kBodyEnd);
  case_lines = &schedule.AddDetail(lines);
  // Prints REMARK_TEXT, which must be filled with the wanted memo line before this detail is
  // printed.
  second_remarks = &schedule.AddDetail(
      DetailText()
          .Field(kind.remarks_column, REMARK_TEXT(), kRemarkTextLength)
          .Text(kBodyEnd));
  // These are three identical blank details, kept separate so a case, a date group and an attorney
  // group each close with their own detail.
  blank_after_case = &schedule.AddDetail(DetailText(kBodyEnd));
  blank_closing_date_group = &schedule.AddDetail(DetailText(kBodyEnd));
  blank_closing_attorney_group = &schedule.AddDetail(DetailText(kBodyEnd));
  closing_carriage_return = &schedule.AddDetail(DetailText(kCarriageReturn));
}

// A string of kRunDateLength bytes in the set itself, seen through the date picture.
core::Descriptor ScheduleReportSet::RUN_DATE() {
  return core::Descriptor::PictureString(run_date_, ApplicationDatePicture());
}

core::Descriptor ScheduleReportSet::REMARK_TEXT() {
  return core::Descriptor::String(remark_text_, kRemarkTextLength);
}

}  // namespace taldo::app
