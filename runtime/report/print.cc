/*
 * Prints report details page by page; lines_used counts the lines printed since the last header. A
 * detail that would overflow the page length first gets the page footer and the next header. A
 * page length of 0 turns paging off. The optional line and page counters are updated as lines go
 * out. Each public call clears the error code and returns what its steps left there.
 */
#include "runtime/report/print.h"

#include <string>

#include "runtime/core/error.h"
#include "runtime/report/device_name.h"
#include "runtime/report/report_output.h"

namespace taldo::report {
namespace {

using Counter = std::optional<core::Descriptor>;

void SetCounter(const Counter& counter, int32_t value) {
  if (counter) core::AssignInteger(value, *counter);
}

void AddToCounter(const Counter& counter, int32_t amount) {
  if (counter) core::Add(*counter, core::Operand(amount));
}

// Sets the error code of a failed step; returns `code`.
int Failed(int code) {
  // A zero code leaves the error code alone, so a later success never hides an earlier failure.
  if (code != 0) core::SetErrorCode(code);
  return code;
}

int PageHeader(Report& report);

// The open-report algorithm without its first step (the error code).
// `before`: the report printed just before in the same print run, whose
// Ignore answer holds and whose lost output counts for this one too.
void OpenClosedReport(Report& report, const Report* before = nullptr) {
  report.state().lines_used = 0;
  Failed(OpenReportOutput(report));
  if (before != nullptr) {
    // Flags are only added from the earlier report, never cleared by it.
    report.state().printer_ignored |= before->state().printer_ignored;
    report.state().printer_lost |= before->state().printer_lost;
  }
  SetCounter(report.options().line_counter, 1);
  // After a successful open, the header call counts the first page and takes the page counter from
  // 0 to 1.
  SetCounter(report.options().page_counter, 0);
  PageHeader(report);
}

int PageHeader(Report& report) {
  // Opening a closed report prints its first page header.
  if (!report.is_open()) {
    OpenClosedReport(report);
    return core::ErrorCode();
  }
  const ReportOptions& options = report.options();
  if (options.page_counter) core::Increment(*options.page_counter);
  SetCounter(options.line_counter, 1);
  int code = 0;
  if (Detail* header = report.header()) {
    header->FillFields();
    code = Failed(WriteReportOutput(report, header->text()));
    // The next line number follows the header: a 2-line header leaves the counter at 3.
    if (code == 0) SetCounter(options.line_counter, header->line_count() + 1);
  }
  // Header lines are not counted in lines_used, so the page length applies to the lines after the
  // header.
  report.state().lines_used = 0;
  return code;
}

int PageFooter(Report& report) {
  Detail* footer = report.footer();
  if (footer == nullptr) return 0;
  if (!report.is_open()) OpenClosedReport(report);
  const int page_length = report.page_length();
  int& lines_used = report.state().lines_used;
  // Pad fills the page up to its length with line feeds: a length of 60 with 55 used gives 5. A
  // page already past its length, or a length of 0, gives 0.
  const int pad = page_length != 0 && lines_used <= page_length
                      ? page_length - lines_used
                      : 0;
  AddToCounter(report.options().line_counter, pad);
  footer->FillFields();
  std::string bytes(1, kCarriageReturn);
  bytes.append(static_cast<size_t>(pad), kLineFeed);
  bytes.append(footer->text());
  if (int code = Failed(WriteReportOutput(report, bytes))) return code;
  AddToCounter(report.options().line_counter, footer->line_count());
  lines_used += pad + footer->line_count();
  return 0;
}

void PrintReportDetail(Report& report, Detail& detail) {
  if (&detail == report.header()) {
    PageHeader(report);
    return;
  }
  if (&detail == report.footer()) {
    PageFooter(report);
    return;
  }
  if (!report.is_open()) OpenClosedReport(report);
  const int page_length = report.page_length();
  const int lines = detail.line_count();
  // A detail that does not fit whole starts a new page: 3 lines with 58 of 60 used trigger the
  // break.
  if (page_length != 0 && page_length < report.lines_used() + lines) {
    // The footer is skipped when lines_used is already past the length, as right after a footer.
    // For example, 55 used plus 5 pad and 3 footer lines leave 63, so the next detail gets a
    // header only.
    if (page_length >= report.lines_used() && PageFooter(report) != 0) return;
    if (PageHeader(report) != 0) return;
  }
  detail.FillFields();
  if (Failed(WriteReportOutput(report, detail.text())) != 0) return;
  AddToCounter(report.options().line_counter, lines);
  report.state().lines_used += lines;
}

}  // namespace

int OpenReport(Report& report) {
  core::SetErrorCode(0);
  if (!report.is_open()) OpenClosedReport(report);
  return core::ErrorCode();
}

int OpenReportAfter(Report& report, const Report& before) {
  core::SetErrorCode(0);
  if (!report.is_open()) {
    OpenClosedReport(report, &before);
  }
  return core::ErrorCode();
}

int Print(Detail& detail) {
  core::SetErrorCode(0);
  if (Report* report = detail.report()) {
    PrintReportDetail(*report, detail);
  } else {
    detail.FillFields();
    // A detail with no report goes straight to the printer, without pages or counters.
    Failed(WriteToPrinter(detail.text()));
  }
  return core::ErrorCode();
}

int PrintValue(const core::Operand& value) {
  core::SetErrorCode(0);
  Failed(WriteToPrinter(core::ToText(value)));
  return core::ErrorCode();
}

int CloseReport(Report& report) {
  // A closed report returns the current error code untouched, without clearing it.
  if (!report.is_open()) return core::ErrorCode();
  core::SetErrorCode(0);
  const std::optional<core::Descriptor>& device = report.options().device;
  // A missing device, or a device whose text does not start with "*", gets the final footer.
  if (!device || !SkipsFinalFooter(core::ToText(*device))) PageFooter(report);
  Failed(CloseReportOutput(report));
  return core::ErrorCode();
}

}  // namespace taldo::report
