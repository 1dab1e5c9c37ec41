#include "tools/case_row.h"

#include <charconv>
#include <optional>

#include "app/cases_file.h"
#include "runtime/core/byte_order.h"
#include "runtime/core/standard_date.h"

namespace taldo::tools {

namespace {

struct TextColumn {
  size_t column;  // index in kCaseColumns
  uint16_t offset;
  uint16_t length;
};

// The text fields of the record by column (fixed: the record layout).
constexpr TextColumn kTextColumns[] = {
    {1, app::kCaseNoOffset, app::kCaseNoLength},
    {2, app::kCaptionOffset, app::kCaptionLength},
    {3, app::kJudgeOffset, app::kJudgeLength},
    {4, app::kActionCodeOffset, app::kActionCodeLength},
    {5, app::kStatusOffset, app::kStatusLength},
    {7, app::kAttyOffset, app::kAttyLength},
    {8, app::kAcctOffset, app::kAcctLength},
};
constexpr size_t kDateColumn = 6;
constexpr size_t kRemarksColumn = 9;
constexpr size_t kRecordColumn = 0;

// AppendCaseRow writes the columns in one pass: the text columns must be in
// column order, with only the record, the date and the remarks between them.
constexpr bool TextColumnsInRowOrder() {
  size_t expected = kRecordColumn + 1;
  for (const TextColumn& t : kTextColumns) {
    if (expected == kDateColumn) ++expected;
    if (t.column != expected) return false;
    ++expected;
  }
  return expected == kRemarksColumn;
}
static_assert(TextColumnsInRowOrder());

// A text field without its trailing blanks and NULs, still code page 437.
std::string_view Trimmed(const uint8_t* bytes, size_t length) {
  while (length > 0 && (bytes[length - 1] == ' ' || bytes[length - 1] == 0)) {
    --length;
  }
  return std::string_view(reinterpret_cast<const char*>(bytes), length);
}

std::string TrimmedText(const uint8_t* bytes, size_t length) {
  return Cp437ToUtf8(Trimmed(bytes, length));
}

// Appends `value` in decimal, at least `width` digits (zero-padded).
void AppendNumber(int64_t value, int width, std::string* out) {
  char digits[24];
  const std::to_chars_result end =
      std::to_chars(digits, digits + sizeof digits, value);
  const auto size = static_cast<int>(end.ptr - digits);
  if (size < width) out->append(static_cast<size_t>(width - size), '0');
  out->append(digits, end.ptr);
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Converts and blank-pads one text value into `out` (`length` bytes).
bool PutText(std::string_view value, uint8_t* out, size_t length,
             std::string* problem) {
  std::string bytes;
  if (!Utf8ToCp437(value, &bytes, problem)) return false;
  while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
  if (bytes.size() > length) {
    *problem = "value too long for the field (at most " +
               std::to_string(length) + " characters)";
    return false;
  }
  for (size_t i = 0; i < length; ++i) {
    out[i] = i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : ' ';
  }
  return true;
}

}  // namespace

std::string DateText(int32_t standard_date) {
  std::string text;
  AppendDateText(standard_date, &text);
  return text;
}

void AppendDateText(int32_t standard_date, std::string* out) {
  if (standard_date == 0) return;
  const std::optional<core::CalendarDate> parts =
      core::DateParts(standard_date);
  if (!parts) {
    AppendNumber(standard_date, 0, out);
    return;
  }
  // A valid date's year has four digits (1801 to 2099).
  AppendNumber(parts->year, 4, out);
  out->push_back('-');
  AppendNumber(parts->month, 2, out);
  out->push_back('-');
  AppendNumber(parts->day, 2, out);
}

bool ParseDateText(std::string_view text, int32_t* standard_date) {
  if (text.empty()) {
    *standard_date = 0;
    return true;
  }
  if (text.size() == 10 && text[4] == '-' && text[7] == '-' &&
      AllDigits(text.substr(0, 4)) && AllDigits(text.substr(5, 2)) &&
      AllDigits(text.substr(8, 2))) {
    const int year = std::stoi(std::string(text.substr(0, 4)));
    const int month = std::stoi(std::string(text.substr(5, 2)));
    const int day = std::stoi(std::string(text.substr(8, 2)));
    if (year < 1801) return false;
    *standard_date = core::StandardDate(month, day, year);
    return *standard_date != 0;
  }
  const bool negative = text.front() == '-';
  const std::string_view digits = negative ? text.substr(1) : text;
  if (!AllDigits(digits) || digits.size() > 10) return false;
  const int64_t value = std::stoll(std::string(digits));
  const int64_t signed_value = negative ? -value : value;
  if (signed_value < INT32_MIN || signed_value > INT32_MAX) return false;
  *standard_date = static_cast<int32_t>(signed_value);
  return true;
}

std::vector<std::string> CaseRowFields(uint32_t number, const uint8_t* data,
                                       const std::vector<uint8_t>& memo) {
  std::vector<std::string> fields(kCaseColumns.size());
  fields[kRecordColumn] = std::to_string(number);
  for (const TextColumn& t : kTextColumns) {
    fields[t.column] = TrimmedText(data + t.offset, t.length);
  }
  fields[kDateColumn] = DateText(core::GetI32(data + app::kDateOffset));
  fields[kRemarksColumn] = TrimmedText(memo.data(), memo.size());
  return fields;
}

void AppendCaseRow(uint32_t number, const uint8_t* data,
                   const std::vector<uint8_t>& memo, std::string* out) {
  // The columns in the order of kCaseColumns; neither the record number
  // nor the date ever needs quotes.
  AppendNumber(number, 0, out);
  for (const TextColumn& t : kTextColumns) {
    if (t.column == kDateColumn + 1) {  // the date goes before this one
      out->push_back(',');
      AppendDateText(core::GetI32(data + app::kDateOffset), out);
    }
    out->push_back(',');
    AppendCp437CsvField(Trimmed(data + t.offset, t.length), out);
  }
  out->push_back(',');
  AppendCp437CsvField(Trimmed(memo.data(), memo.size()), out);
  out->append("\r\n");
}

bool MapColumns(const CsvRow& header, ColumnMap* map, std::string* error) {
  map->index.fill(-1);
  for (size_t i = 0; i < header.fields.size(); ++i) {
    const std::string& name = header.fields[i];
    size_t column = 0;
    while (column < kCaseColumns.size() && kCaseColumns[column] != name) {
      ++column;
    }
    const std::string where = "line " + std::to_string(header.line) +
                              ", column " + std::to_string(i + 1) + " (" +
                              name + "): ";
    if (column == kCaseColumns.size()) {
      *error = where + "unknown column name";
      return false;
    }
    if (map->index[column] >= 0) {
      *error = where + "column named twice";
      return false;
    }
    map->index[column] = static_cast<int>(i);
  }
  return true;
}

bool RowToCase(const CsvRow& row, const ColumnMap& map, uint8_t* data,
               std::vector<uint8_t>* memo, std::string* error) {
  auto value = [&](size_t column) -> std::string_view {
    const int i = map.index[column];
    if (i < 0 || static_cast<size_t>(i) >= row.fields.size()) return {};
    return row.fields[i];
  };
  auto fail = [&](size_t column, const std::string& problem) {
    *error = "line " + std::to_string(row.line) + ", column " +
             std::string(kCaseColumns[column]) + ": " + problem;
    return false;
  };
  size_t columns = 0;
  for (int i : map.index) {
    if (i >= 0) ++columns;
  }
  if (row.fields.size() != columns) {
    *error = "line " + std::to_string(row.line) + ": " +
             std::to_string(row.fields.size()) + " fields, the header has " +
             std::to_string(columns);
    return false;
  }
  std::string problem;
  for (const TextColumn& t : kTextColumns) {
    if (!PutText(value(t.column), data + t.offset, t.length, &problem)) {
      return fail(t.column, problem);
    }
  }
  int32_t date = 0;
  if (!ParseDateText(value(kDateColumn), &date)) {
    return fail(kDateColumn, "bad date \"" + std::string(value(kDateColumn)) +
                                 "\" (YYYY-MM-DD of a date from 1801 to 2099)");
  }
  core::PutI32(data + app::kDateOffset, date);
  memo->assign(app::kRemarksLength, ' ');
  if (!PutText(value(kRemarksColumn), memo->data(), memo->size(), &problem)) {
    return fail(kRemarksColumn, problem);
  }
  return true;
}

}  // namespace taldo::tools
