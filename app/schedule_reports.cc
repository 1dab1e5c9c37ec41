// The eight schedule reports: one procedure over a row of
// ScheduleReportKinds() (schedule_report_layout.h).
//
// A run: WARNING or DATE_SET first (the report prints however it was left);
// the current case's record number is kept and the record buffer cleared to
// its lowest values; one carriage return goes to the printer through the
// plain report; the cases are read in the kind's key order (a range report
// skips the cases dated outside START_DATE..END_DATE, to the end of the
// file); the schedule report is opened after the first case was looked for.
//
// Groups (date and attorney layouts).  A group starts with the attorney
// heading (attorney layout, at a new attorney or the start) and the date
// line.  Closing a group reads the case printed last back by record number,
// prints the blank lines that close the date group and the attorney group,
// starts a new page for the next attorney, then steps back one and reads the
// case that opened the new group again (a GET by record number does not move
// the sequential position).
//
// After every detail the keyboard is checked: Ctrl-Esc ends the report at
// once with its footer, other keys are read and dropped.  The same holds
// while the printer is waited for (report::PrinterStopWatch): Ctrl-Esc there
// gives the printer about a second more to take the line and the footer,
// then drops what it has not taken.  On every way out the report is closed
// (footer with its form feed) and the case that was current before the
// report is read back (a record number of 0 fails quietly).
//
// A printer that failed the report (the user answered Fail, or it failed
// again after Ignore) ends it as well: the report engine drops the rest of
// it, footer included, so the cases are not read to the end for nothing.
// Row 25 says "Printing ... Ctrl-Esc stops" while the report prints and how
// it ended afterwards, until the next key (printer_notice.h): printed only
// when all of it reached the printer (a failure answered Ignore, or a job
// the printer did not take, leaves it not finished), stopped with the pages
// that reached the printer.
//
// A report with no case to print (an empty range, an empty file) prints the
// page header, the closing carriage return and the footer: no date line.
#include <cstdint>
#include <string_view>

#include "app/cases_file.h"
#include "app/globals.h"
#include "app/printer_notice.h"
#include "app/procedure_table.h"
#include "app/schedule_report_layout.h"
#include "runtime/console/key_codes.h"
#include "runtime/core/call.h"
#include "runtime/core/keyboard_break_poll.h"
#include "runtime/core/standard_date.h"
#include "runtime/core/value.h"
#include "runtime/files/statements.h"
#include "runtime/report/print.h"
#include "runtime/report/report_output.h"
#include "runtime/screen/accept.h"

namespace taldo::app {
namespace {

// BREAK_LEVEL values of the attorney reports.
constexpr int kBreakNone = 0;      // the start and the end
constexpr int kBreakAttorney = 1;  // a new attorney
constexpr int kBreakDate = 2;      // a new date of the same attorney

core::Descriptor CasDateField() {
  return core::Descriptor::Long(CASES().record() + kDateOffset);
}
core::Descriptor CasAttyField() {
  return core::Descriptor::String(CASES().record() + kAttyOffset, kAttyLength);
}
// The whole record buffer as one string: its lowest value is all zero bytes,
// which leaves no case number and a date of 0.
core::Descriptor RecordBuffer() {
  return core::Descriptor::String(CASES().record(), kCasesRecordLength);
}

class ScheduleRun {
 public:
  explicit ScheduleRun(const ScheduleReportKind& kind)
      : kind_(kind), set_(kind), cases_(CASES()) {}
  ScheduleRun(const ScheduleRun&) = delete;
  ScheduleRun& operator=(const ScheduleRun&) = delete;

  void Run();

 private:
  // Prints the cases; returns early when Ctrl-Esc or the printer ended the
  // report (outcome_ says which).
  void PrintCases();
  // Each of these returns false when Ctrl-Esc or the printer ended the
  // report.
  bool Emit(report::Detail& detail);
  bool CheckKeyboard();
  // Reads and drops the keys waiting up to Ctrl-Esc; true when it came.
  static bool CtrlEscTyped();
  // Sets outcome_ for a report whose printing `report` ended early.
  void PrintingEnded(const report::Report& report);
  bool StartGroup();
  bool CloseGroup();
  bool PrintCase();

  void FindNext();
  void TakeRunDate() {
    core::AssignInteger(core::TodayStandardDate(), set_.RUN_DATE());
  }
  bool GroupChanged();
  bool attorneys() const { return kind_.layout == ScheduleLayout::kAttorney; }

  const ScheduleReportKind& kind_;
  ScheduleReportSet set_;
  files::RecordFile& cases_;
  report::PrinterStopWatch* stop_watch_ = nullptr;  // while printing
  bool at_end_ = false;                             // AT_END
  uint32_t saved_ptr_ = 0;                          // SAVED_PTR
  uint32_t last_ptr_ = 0;                           // LAST_PTR
  int32_t prev_date_ = 0;                           // PREV_DATE
  uint8_t prev_atty_[kAttyLength] = {};             // PREV_ATTY
  int break_level_ = kBreakNone;                    // BREAK_LEVEL
  PrintOutcome outcome_ = PrintOutcome::kPrinted;
};

void ScheduleRun::Run() {
  at_end_ = false;
  core::Call(Procedure(kind_.in_range ? ProcedureIndex::DATE_SET
                                      : ProcedureIndex::WARNING));
  ShowPrintingNotice();
  saved_ptr_ = files::Pointer(cases_);
  core::Clear(RecordBuffer(), core::ClearMode::kLowest);
  report::PrinterStopWatch stop_watch(&ScheduleRun::CtrlEscTyped);
  stop_watch_ = &stop_watch;
  PrintCases();
  // Every way out: the footer with its form feed, the current case back.
  report::CloseReport(set_.schedule);
  stop_watch_ = nullptr;
  // What the printer failed to take, at any point and however the user
  // answered, leaves the report unfinished; the job may also fail as it is
  // handed over at the close, or be stopped there.
  if (set_.plain.printer_failed() || set_.schedule.printer_failed()) {
    outcome_ = PrintOutcome::kPrinterFailed;
  } else if (set_.schedule.printer_stopped()) {
    outcome_ = PrintOutcome::kStopped;
  }
  files::Get(cases_, saved_ptr_);
  ShowPrintEndNotice(outcome_, outcome_ == PrintOutcome::kStopped
                                   ? set_.schedule.pages_delivered()
                                   : Globals().PAGE_NO.value());
}

bool ScheduleRun::CtrlEscTyped() {
  while (screen::KeyWaiting() != 0) {
    // Keys typed after it are left for whatever reads next.
    if (screen::Ask() == console::kKeyCtrlEsc) return true;
  }
  return false;
}

void ScheduleRun::PrintingEnded(const report::Report& report) {
  outcome_ = report.printer_stopped() ? PrintOutcome::kStopped
                                      : PrintOutcome::kPrinterFailed;
}

void ScheduleRun::PrintCases() {
  // One carriage return before anything else.
  report::Print(*set_.carriage_return);
  report::CloseReport(set_.plain);
  if (set_.plain.printing_ended()) {
    PrintingEnded(set_.plain);
    return;
  }
  // Ctrl-Esc while the printer was waited for: nothing of the report yet.
  if (stop_watch_->stop_typed()) {
    outcome_ = PrintOutcome::kStopped;
    return;
  }

  files::Set(cases_.key(kind_.key));
  FindNext();
  TakeRunDate();
  report::OpenReportAfter(set_.schedule, set_.plain);
  // Without a case to print there is no group either: a date line would
  // show whatever date the record buffer holds, outside the range.
  const bool groups = HasDateGroups(kind_.layout) && !at_end_;
  if (groups) {
    break_level_ = kBreakNone;
    if (!StartGroup()) return;
  }
  while (!at_end_) {
    core::PollKeyboardBreak();
    if (!PrintCase()) return;
    FindNext();
    TakeRunDate();
    if (groups && !at_end_ && GroupChanged()) {
      if (!CloseGroup() || !StartGroup()) return;
    }
  }
  if (groups) {
    break_level_ = kBreakNone;
    if (!CloseGroup()) return;
  }
  Emit(*set_.closing_carriage_return);
}

bool ScheduleRun::Emit(report::Detail& detail) {
  report::Print(detail);
  if (set_.schedule.printing_ended()) {
    PrintingEnded(set_.schedule);
    return false;
  }
  return CheckKeyboard();
}

bool ScheduleRun::CheckKeyboard() {
  if (stop_watch_->stop_typed() || CtrlEscTyped()) {
    outcome_ = PrintOutcome::kStopped;
    return false;
  }
  return true;
}

void ScheduleRun::FindNext() {
  const int32_t start = Globals().START_DATE.value();
  const int32_t end = Globals().END_DATE.value();
  for (;;) {
    if (files::Eof(cases_)) {
      at_end_ = true;
      return;
    }
    // A case another station deleted after the EOF test makes NEXT fail
    // with the previous case still in the buffer: that is the end too, so
    // no case is printed twice.
    if (files::Next(cases_) != 0) {
      at_end_ = true;
      return;
    }
    if (!kind_.in_range) return;
    const int32_t date = core::ToLong(CasDateField());
    if (start <= date && date <= end) return;
  }
}

bool ScheduleRun::PrintCase() {
  last_ptr_ = files::Pointer(cases_);
  if (!Emit(*set_.case_lines)) return false;
  // The second memo line is printed only when it is not blank.
  int last_line = kRemarksLines;
  while (last_line > 0 &&
         core::Compare(RemarksLine(last_line), std::string_view()) == 0) {
    --last_line;
  }
  for (int line = 2; line <= last_line; ++line) {
    core::Assign(RemarksLine(line), set_.REMARK_TEXT());
    if (!Emit(*set_.second_remarks)) return false;
  }
  if (!CheckKeyboard()) return false;
  report::Print(*set_.blank_after_case);
  return true;
}

// Sets BREAK_LEVEL for the case just read: a new attorney, a new date.
bool ScheduleRun::GroupChanged() {
  const core::Descriptor prev_atty =
      core::Descriptor::String(prev_atty_, kAttyLength);
  if (attorneys() && core::Compare(CasAttyField(), prev_atty) != 0) {
    break_level_ = kBreakAttorney;
    return true;
  }
  if (core::ToLong(CasDateField()) != prev_date_) {
    break_level_ = kBreakDate;
    return true;
  }
  return false;
}

bool ScheduleRun::StartGroup() {
  if (attorneys() && break_level_ <= kBreakAttorney) {
    if (!Emit(*set_.attorney_heading)) return false;
  }
  if (break_level_ <= kBreakDate) {
    if (!Emit(*set_.date_line)) return false;
  }
  core::Assign(CasAttyField(),
               core::Descriptor::String(prev_atty_, kAttyLength));
  prev_date_ = core::ToLong(CasDateField());
  return true;
}

bool ScheduleRun::CloseGroup() {
  files::Get(cases_, last_ptr_);
  if (break_level_ <= kBreakDate) {
    if (!Emit(*set_.blank_closing_date_group)) return false;
  }
  if (attorneys() && break_level_ <= kBreakAttorney) {
    if (!Emit(*set_.blank_closing_attorney_group)) return false;
    if (!at_end_) {
      // Each attorney starts on a new page.
      report::Print(*set_.schedule.footer());
      report::Print(*set_.schedule.header());
    }
  }
  // Back to the case that opened the new group.
  files::Skip(cases_, -1);
  files::Next(cases_);
  return true;
}

void RunScheduleReport(ProcedureIndex procedure) {
  ScheduleRun run(*FindScheduleReport(procedure));
  run.Run();
}

}  // namespace

void DATE_RPT() { RunScheduleReport(ProcedureIndex::DATE_RPT); }
void DATE_RPT_ALL() { RunScheduleReport(ProcedureIndex::DATE_RPT_ALL); }
void ATTY_RPT() { RunScheduleReport(ProcedureIndex::ATTY_RPT); }
void ATTY_RPT_ALL() { RunScheduleReport(ProcedureIndex::ATTY_RPT_ALL); }
void CASE_RPT_ALL() { RunScheduleReport(ProcedureIndex::CASE_RPT_ALL); }
void CASE_RPT() { RunScheduleReport(ProcedureIndex::CASE_RPT); }
void ACCT_RPT_ALL() { RunScheduleReport(ProcedureIndex::ACCT_RPT_ALL); }
void ACCT_RPT() { RunScheduleReport(ProcedureIndex::ACCT_RPT); }

}  // namespace taldo::app
