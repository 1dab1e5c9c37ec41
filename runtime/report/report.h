// Report structures: a report with its page length, counters, device, page
// header and footer, and its details with their report fields.  They are
// declared as data by the application module that prints them and are
// interpreted by the printing statements (print.h).
//
// A detail is the complete text of a block of output exactly as it goes to
// the device, its CR (13), LF (10) and FF (12) bytes included; its line count
// is the number of LF bytes in it.  Report fields are places in that text
// that are filled from their source just before the detail is written:
//   plain field    the source assigned as a STRING of the field's width
//                  (cut, or filled with blanks);
//   picture field  the source formatted through the field's picture;
//   no source      the place keeps its text.
// Everything outside the fields is written as it stands.
//
// Declaring a report (columns count from 1 on each printed line, that is
// from the last CR or LF written into the text):
//
//   Report schedule(ReportOptions().PageLength(52).LineCounter(LINE_NO)
//                       .PageCounter(PAGE_NO));
//   Detail& header = schedule.SetHeader(
//       DetailText().At(31, "TALDO Case Management").Text("\n\r")
//                   .At(16, "Between").Field(42, START_DATE, kDatePicture)
//                   .Text("\r\n\n\r"));
//   Detail& date_line = schedule.AddDetail(
//       DetailText().Field(2, CAS_DATE, kDatePicture).Text("\r\n\r"));
//
// A module's default report is `Report name;`: page length 60, no header,
// footer, counters or device.  A detail made on its own (`Detail line(...)`)
// belongs to no report: printing it writes it to the printer uncounted.
//
// Ownership: a report owns its details; references to them stay valid for
// the report's life.  Source descriptors and pictures are not owned and must
// outlive the report (they are the application's static data).
#ifndef TALDO_RUNTIME_REPORT_REPORT_H_
#define TALDO_RUNTIME_REPORT_REPORT_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/descriptor.h"
#include "runtime/core/picture.h"
#include "runtime/platform/dos_file.h"

namespace taldo::report {

// Fixed limits and defaults.
inline constexpr int kDefaultPageLength = 60;
inline constexpr int kMaxPageLength = 255;

// Fixed control bytes of detail texts.
inline constexpr char kCarriageReturn = '\r';
inline constexpr char kLineFeed = '\n';
inline constexpr char kFormFeed = '\f';

class Report;

struct ReportField {
  int position = 0;  // offset of the field's first character in the text
  int width = 0;     // characters it fills
  std::optional<core::Descriptor> source;  // none: the text stays
  const core::Picture* picture = nullptr;  // picture field; null: plain
};

// Builds a detail's text and its fields, left to right.
class DetailText {
 public:
  DetailText() = default;
  // Starts with `bytes` as they stand (control bytes included).
  explicit DetailText(std::string_view bytes) { Text(bytes); }

  // Appends `bytes` as they stand.
  DetailText& Text(std::string_view bytes);
  // Fills the current line with blanks up to `column`, then appends
  // `literal`.  A column already passed appends at the current column.
  DetailText& At(int column, std::string_view literal);
  // A plain field of `width` characters at `column`.
  DetailText& Field(int column, const core::Descriptor& source, int width);
  // A picture field at `column`, as wide as the picture.
  DetailText& Field(int column, const core::Descriptor& source,
                    const core::Picture& picture);
  // A plain field at a known offset of a text given whole (the text must
  // already reach position + width; otherwise it is padded with blanks).
  DetailText& FieldAt(int position, const core::Descriptor& source, int width);
  DetailText& FieldAt(int position, const core::Descriptor& source,
                      const core::Picture& picture);

  const std::string& text() const { return text_; }
  const std::vector<ReportField>& fields() const { return fields_; }

 private:
  void PadToColumn(int column);
  void AddField(int position, int width, const core::Descriptor& source,
                const core::Picture* picture);

  std::string text_;
  std::vector<ReportField> fields_;
};

class Detail {
 public:
  // A detail of no report.
  explicit Detail(const DetailText& text) : Detail(text, nullptr) {}
  Detail(const Detail&) = delete;
  Detail& operator=(const Detail&) = delete;

  std::string_view text() const { return text_; }
  int line_count() const { return line_count_; }
  Report* report() const { return report_; }
  const std::vector<ReportField>& fields() const { return fields_; }

  // Fills every field that has a source from its current value.
  void FillFields();

 private:
  friend class Report;
  Detail(const DetailText& text, Report* report);

  std::string text_;  // never resized: fields are assigned in place
  std::vector<ReportField> fields_;
  int line_count_ = 0;
  Report* report_ = nullptr;
};

struct ReportOptions {
  int page_length = kDefaultPageLength;  // 0..255; 0: no paging
  // Numeric variables the engine keeps at the next line on the page and at
  // the page number.
  std::optional<core::Descriptor> line_counter;
  std::optional<core::Descriptor> page_counter;
  // A STRING value naming the output file: "+NAME" appends, "*NAME" prints
  // no footer at close; none means the printer.
  std::optional<core::Descriptor> device;

  // Chained setters, so that a declaration names only what it uses:
  //   ReportOptions().PageLength(52).LineCounter(LINE_NO).PageCounter(PAGE_NO)
  ReportOptions& PageLength(int lines) {
    page_length = lines;
    return *this;
  }
  ReportOptions& LineCounter(const core::Descriptor& counter) {
    line_counter = counter;
    return *this;
  }
  ReportOptions& PageCounter(const core::Descriptor& counter) {
    page_counter = counter;
    return *this;
  }
  ReportOptions& Device(const core::Descriptor& name) {
    device = name;
    return *this;
  }
};

// Where an open report writes.
enum class ReportOutput : uint8_t { kClosed, kPrinter, kFile };

// The engine's state of a report (print.cc keeps it).
struct ReportState {
  ReportOutput output = ReportOutput::kClosed;
  platform::DosFile file;  // kFile: the open output file
  uint64_t offset = 0;     // kFile: where the next byte goes
  int lines_used = 0;      // body lines on the current page
  // kPrinter: the error that ended this report's printing (0: none): a
  // failure, or the user stopping it during a printer wait.  Once set, the
  // report's writes are skipped and return it without asking the user
  // again, and closing the report drops its print job.  A job that failed at
  // close sets it too.  These printer fields stay readable until the next
  // open.
  int printer_error = 0;
  // kPrinter: the user answered Ignore to a printer failure of this report;
  // the next failure ends its printing without asking again.
  bool printer_ignored = false;
  // kPrinter: some of the report's output never reached the printer because
  // the printer failed: a failure answered Ignore or Fail (or not asked
  // about again), a job that was not handed over.  Such a report was not
  // printed, whatever the answers were.
  bool printer_lost = false;
  // kPrinter: the user stopped the report while the printer was waited for
  // (PrinterStopWatch, report_output.h); its printing has ended.
  bool printer_stopped = false;
  // kPrinter: the pages (form feeds) of the report that reached the
  // printer, and those the printer still holds in its job, which reach it
  // only when the job is handed over (Printer::HoldsJobUntilEnd).
  int pages_delivered = 0;
  int pages_held = 0;
};

class Report {
 public:
  explicit Report(ReportOptions options = {});
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;
  ~Report();

  // Declaring: the page header, the page footer, the body details.  Setting
  // a header or footer again replaces the earlier one (and invalidates
  // references to it).
  Detail& SetHeader(const DetailText& text);
  Detail& SetFooter(const DetailText& text);
  Detail& AddDetail(const DetailText& text);

  const ReportOptions& options() const { return options_; }
  int page_length() const { return options_.page_length; }
  Detail* header() const { return header_.get(); }
  Detail* footer() const { return footer_.get(); }

  bool is_open() const { return state_.output != ReportOutput::kClosed; }
  // True once the report's printing has ended early: the printer failed it
  // or the user stopped it in a printer wait (see ReportState).
  bool printing_ended() const { return state_.printer_error != 0; }
  // True when some of the report's output did not reach the printer because
  // the printer failed, however the user answered.
  bool printer_failed() const { return state_.printer_lost; }
  // True when the user stopped the report during a printer wait.
  bool printer_stopped() const { return state_.printer_stopped; }
  // The report's pages that reached the printer.
  int pages_delivered() const { return state_.pages_delivered; }
  int lines_used() const { return state_.lines_used; }
  ReportState& state() { return state_; }
  const ReportState& state() const { return state_; }

 private:
  ReportOptions options_;
  std::unique_ptr<Detail> header_;
  std::unique_ptr<Detail> footer_;
  std::vector<std::unique_ptr<Detail>> details_;
  ReportState state_;
};

}  // namespace taldo::report

#endif  // TALDO_RUNTIME_REPORT_REPORT_H_
