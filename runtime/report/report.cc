/*
 * Builds a detail's text and its report fields left to right, copies them into details that a
 * report owns, and fills the fields in place just before output. DetailText pads each line with
 * blanks up to a 1-based column and records each field's offset and width, growing the text so
 * that every field lies inside it. A Detail copies that text once and counts its LF bytes.
 * FillFields then assigns each source directly into the text's own bytes.
 */
#include "runtime/report/report.h"

#include <algorithm>

#include "runtime/core/value.h"
#include "runtime/platform/open_file_table.h"

namespace taldo::report {

// ---- DetailText ------------------------------------------------------------

DetailText& DetailText::Text(std::string_view bytes) {
  text_.append(bytes);
  return *this;
}

void DetailText::PadToColumn(int column) {
  // The current line starts after the last CR or LF, e.g. text "\r\nAB" gives line_start 2 and
  // current = 4 - 2 + 1 = 3, so At(5, ...) appends two blanks.
  size_t line_start = text_.find_last_of("\r\n");
  line_start = line_start == std::string::npos ? 0 : line_start + 1;
  size_t current = text_.size() - line_start + 1;  // 1-based column
  // A column of 0 or less, or one already passed, appends nothing.
  if (column > 0 && static_cast<size_t>(column) > current) {
    text_.append(static_cast<size_t>(column) - current, ' ');
  }
}

DetailText& DetailText::At(int column, std::string_view literal) {
  PadToColumn(column);
  text_.append(literal);
  return *this;
}

void DetailText::AddField(int position, int width,
                          const core::Descriptor& source,
                          const core::Picture* picture) {
  // The text is grown to position + width so that FillFields, which writes at the field's offset
  // unchecked, stays inside it.
  position = std::max(position, 0);
  width = std::clamp(width, 0, core::kMaxStringLength);
  size_t end = static_cast<size_t>(position) + static_cast<size_t>(width);
  if (text_.size() < end) text_.resize(end, ' ');
  ReportField field;
  field.position = position;
  field.width = width;
  field.source = source;
  field.picture = picture;
  fields_.push_back(field);
}

DetailText& DetailText::Field(int column, const core::Descriptor& source,
                              int width) {
  PadToColumn(column);
  // The field starts at the padded end, and AddField then appends `width` blanks for it.
  AddField(static_cast<int>(text_.size()), width, source, nullptr);
  return *this;
}

DetailText& DetailText::Field(int column, const core::Descriptor& source,
                              const core::Picture& picture) {
  PadToColumn(column);
  AddField(static_cast<int>(text_.size()), picture.width, source, &picture);
  return *this;
}

DetailText& DetailText::FieldAt(int position, const core::Descriptor& source,
                                int width) {
  AddField(position, width, source, nullptr);
  return *this;
}

DetailText& DetailText::FieldAt(int position, const core::Descriptor& source,
                                const core::Picture& picture) {
  AddField(position, picture.width, source, &picture);
  return *this;
}

// ---- Detail ----------------------------------------------------------------

Detail::Detail(const DetailText& text, Report* report)
    : text_(text.text()), fields_(text.fields()), report_(report) {
  // Only LF counts as a line; CR and FF bytes do not.
  line_count_ =
      static_cast<int>(std::count(text_.begin(), text_.end(), kLineFeed));
}

void Detail::FillFields() {
  // Fields are written into the detail's own string, which is why text_ must keep its size after
  // construction.
  auto* bytes = reinterpret_cast<uint8_t*>(text_.data());
  for (const ReportField& field : fields_) {
    if (!field.source || field.width <= 0) continue;
    uint8_t* at = bytes + field.position;
    if (field.picture != nullptr) {
      core::Assign(*field.source,
                   core::Descriptor::PictureString(at, *field.picture));
    } else {
      core::Assign(*field.source, core::Descriptor::String(at, field.width));
    }
  }
}

// ---- Report ----------------------------------------------------------------

Report::Report(ReportOptions options) : options_(std::move(options)) {
  // For example, 300 becomes 255 and a negative length becomes 0, which turns paging off.
  options_.page_length = std::clamp(options_.page_length, 0, kMaxPageLength);
}

Report::~Report() {
  // A report left open at the end of its life gives its file back; the
  // printer stays as it is.
  if (state_.output == ReportOutput::kFile) {
    // The path leaves the table before the close, so a later report can open it again.
    platform::ProcessOpenFiles().Remove(state_.file.handle());
    platform::DosClose(&state_.file);
  }
}

Detail& Report::SetHeader(const DetailText& text) {
  header_.reset(new Detail(text, this));
  return *header_;
}

Detail& Report::SetFooter(const DetailText& text) {
  footer_.reset(new Detail(text, this));
  return *footer_;
}

Detail& Report::AddDetail(const DetailText& text) {
  // Each detail is held by pointer, so references handed out stay valid when the vector grows.
  details_.emplace_back(new Detail(text, this));
  return *details_.back();
}

}  // namespace taldo::report
