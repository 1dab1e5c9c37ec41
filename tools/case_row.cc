/*
 * Converts case records (a fixed-layout data block plus a remarks memo) to CSV rows for export,
 * and CSV rows back into records for import. kTextColumns ties each text column to its field's
 * offset and length in the record; the record number, date and remarks columns are handled apart,
 * and a compile-time check keeps the table in row order so AppendCaseRow can write a row in one
 * pass. An import calls MapColumns on the header, MissingColumnProblems once, then RowToCase for
 * each row. RowToCase gathers problems by column and reports them in column order.
 * ImportColumnsText builds the help from the same tables.
 */
#include "tools/case_row.h"

#include <charconv>
#include <iterator>
#include <optional>

#include "app/cases_file.h"
#include "runtime/core/byte_order.h"
#include "runtime/core/standard_date.h"
#include "tools/text_safety.h"

namespace taldo::tools {

namespace {

// A text column's place in the record, computed at compile time from app::TextFieldAt by Column().
struct TextColumn {
  size_t column;   // index in kCaseColumns
  uint16_t field;  // field number in the declaration
  uint16_t offset;
  uint16_t length;
};

constexpr TextColumn Column(size_t column, uint16_t field) {
  const app::TextFieldPlace place = app::TextFieldAt(field);
  return {column, field, place.offset, place.length};
}

// The text fields of the record by column.
constexpr TextColumn kTextColumns[] = {
    Column(1, app::kFieldCaseNo),     Column(2, app::kFieldCaption),
    Column(3, app::kFieldJudge),      Column(4, app::kFieldActionCode),
    Column(5, app::kFieldStatus),     Column(7, app::kFieldAtty),
    Column(8, app::kFieldAcct),
};
constexpr size_t kDateColumn = 6;
constexpr size_t kRemarksColumn = 9;
constexpr size_t kRecordColumn = 0;

// AppendCaseRow writes the columns in one pass: the text columns must be in
// column order, with only the record, the date and the remarks between them.
constexpr bool TextColumnsInRowOrder() {
  // Traced: expected starts at 1 and matches columns 1 to 5; at 6, the date, it skips to 7, so
  // atty and acct match 7 and 8 and the loop ends at 9, the remarks column.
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
  // NULs count as padding too, so a field never filled trims to the empty string.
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
  // Room for any int64_t in decimal, sign included.
  char digits[24];
  const std::to_chars_result end =
      std::to_chars(digits, digits + sizeof digits, value);
  const auto size = static_cast<int>(end.ptr - digits);
  // Zero-pads on the left: month 3 at width 2 gives "03"; width 0 never pads.
  if (size < width) out->append(static_cast<size_t>(width - size), '0');
  out->append(digits, end.ptr);
}

bool AllDigits(std::string_view s) {
  // Empty text is not a number, so an empty date part fails the YYYY-MM-DD test.
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// What each column holds, for the help (in kCaseColumns order).
constexpr std::string_view kColumnMeanings[] = {
    "ignored (the record number of an export)",
    "court case number",
    "caption of the case",
    "judge",
    "action code",
    "status code",
    "date of the scheduled action",
    "attorney",
    "the firm's own file number",
    "remarks"};
static_assert(std::size(kColumnMeanings) == kCaseColumns.size());

// The column of field number `field`.
size_t ColumnOfField(uint16_t field) {
  // The date has no TextColumn entry; a field found in neither place gives the record column.
  if (field == app::kFieldDate) return kDateColumn;
  for (const TextColumn& t : kTextColumns) {
    if (t.field == field) return t.column;
  }
  return kRecordColumn;
}

// Converts and blank-pads one text value into `out` (`length` bytes).  Each
// problem (a character outside code page 437, a value too long) goes to
// `problems` as the text after the column's name.
bool PutText(std::string_view value, uint8_t* out, size_t length,
             std::vector<std::string>* problems) {
  std::string bytes;
  std::string first_problem;
  const bool converted = Utf8ToCp437(value, &bytes, &first_problem);
  if (!converted) {
    // On failure every offending character is listed, not only the first one the conversion
    // reported.
    const std::vector<std::string> all = Cp437Problems(value);
    problems->insert(problems->end(), all.begin(), all.end());
    // The length still counts: a byte for every character.
    bytes.clear();
    // Placeholder bytes keep one byte per character, and keep blanks as blanks so the trim below
    // still applies, so a too-long value is reported with its true length. Bytes that are not
    // UTF-8 leave the length unknown, so no length problem is added.
    for (size_t i = 0; i < value.size();) {
      char32_t cp = 0;
      const size_t size = DecodeUtf8(value, i, &cp);
      if (size == 0) return false;  // the length is not known
      bytes.push_back(cp == ' ' ? ' ' : 'x');
      i += size;
    }
  }
  while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
  // For example 31 characters into a 30-byte field gives "value too long (31 characters; the field
  // holds 30)".
  if (bytes.size() > length) {
    problems->push_back("value too long (" + std::to_string(bytes.size()) +
                        " characters; the field holds " +
                        std::to_string(length) + ")");
    return false;
  }
  // `out` is left untouched on any problem; this return comes after the length check so that both
  // kinds of problem are reported.
  if (!converted) return false;
  for (size_t i = 0; i < length; ++i) {
    out[i] = i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : ' ';
  }
  return true;
}

std::string BadDateProblem(std::string_view value) {
  return "bad date \"" + std::string(value) +
         "\" (YYYY-MM-DD of a date from 1801 to 2099)";
}

}  // namespace

std::string DateText(int32_t standard_date) {
  std::string text;
  AppendDateText(standard_date, &text);
  return text;
}

void AppendDateText(int32_t standard_date, std::string* out) {
  // 0 stands for no date and gives empty text, which ParseDateText reads back as 0.
  if (standard_date == 0) return;
  const std::optional<core::CalendarDate> parts =
      core::DateParts(standard_date);
  if (!parts) {
    // A value that is no valid date is written as its plain day count, which the day-count branch
    // of ParseDateText reads back unchanged.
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
  // Only this exact shape counts as a date. Years before 1801 are rejected here, and a zero from
  // core::StandardDate marks an impossible date such as a month of 13.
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
  // Otherwise the text is a signed day count. At most 10 digits keeps std::stoll from overflowing,
  // and the result must fit int32_t. A lone "-" leaves no digits and fails.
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
    // Column 7 is the first text column after the date, so the date is written just before it.
    if (t.column == kDateColumn + 1) {  // the date goes before this one
      out->push_back(',');
      AppendDateText(core::GetI32(data + app::kDateOffset), out);
    }
    out->push_back(',');
    // The trimmed bytes are still code page 437; AppendCp437CsvField converts and quotes them as
    // it appends.
    AppendCp437CsvField(Trimmed(data + t.offset, t.length), out);
  }
  out->push_back(',');
  AppendCp437CsvField(Trimmed(memo.data(), memo.size()), out);
  out->append("\r\n");
}

bool MapColumns(const CsvRow& header, ColumnMap* map,
                std::vector<std::string>* problems) {
  // -1 marks a column that no header name has claimed yet.
  map->index.fill(-1);
  map->fields = header.fields.size();
  bool unknown = false;
  const size_t before = problems->size();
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
      problems->push_back(where + "unknown column name");
      unknown = true;
    } else if (map->index[column] >= 0) {
      problems->push_back(where + "column named twice");
    } else {
      map->index[column] = static_cast<int>(i);
    }
  }
  // The list of valid names is added once, after all unknown names are reported.
  if (unknown) {
    std::string names;
    for (std::string_view name : kCaseColumns) {
      names += names.empty() ? "" : ", ";
      names += name;
    }
    problems->push_back("line " + std::to_string(header.line) +
                        ": the column names are " + names +
                        " (taldofile import --help)");
  }
  // Success means no problem was added, so a repeated name also makes this false.
  return problems->size() == before;
}

std::vector<std::string> MissingColumnProblems(const CsvRow& header,
                                               const ColumnMap& map) {
  std::vector<std::string> problems;
  for (uint16_t field : app::kRequiredFields) {
    const size_t column = ColumnOfField(field);
    if (map.index[column] >= 0) continue;
    problems.push_back("line " + std::to_string(header.line) + ": no column " +
                       std::string(kCaseColumns[column]) +
                       "; every case needs one");
  }
  return problems;
}

bool RowToCase(const CsvRow& row, const ColumnMap& map, uint8_t* data,
               std::vector<uint8_t>* memo, std::vector<std::string>* problems) {
  auto value = [&](size_t column) -> std::string_view {
    const int i = map.index[column];
    if (i < 0 || static_cast<size_t>(i) >= row.fields.size()) return {};
    return row.fields[i];
  };
  auto where = [&](size_t column) {
    return "line " + std::to_string(row.line) + ", column " +
           std::string(kCaseColumns[column]) + ": ";
  };
  // A row of the wrong width is rejected before `data` or `memo` is written.
  if (row.fields.size() != map.fields) {
    problems->push_back("line " + std::to_string(row.line) + ": " +
                        std::to_string(row.fields.size()) +
                        " fields, the header has " +
                        std::to_string(map.fields));
    return false;
  }
  // The problems by column, told in column order.
  std::array<std::vector<std::string>, kCaseColumns.size()> found;
  auto put = [&](size_t column, uint8_t* out, size_t length) {
    PutText(value(column), out, length, &found[column]);
  };
  for (const TextColumn& t : kTextColumns) {
    put(t.column, data + t.offset, t.length);
  }
  int32_t date = 0;
  // A bad date still stores 0 in the record.
  if (!ParseDateText(value(kDateColumn), &date)) {
    found[kDateColumn].push_back(BadDateProblem(value(kDateColumn)));
  }
  core::PutI32(data + app::kDateOffset, date);
  // The memo is reset to all blanks at the remarks length before the remarks column is put into
  // it.
  memo->assign(app::kRemarksLength, ' ');
  put(kRemarksColumn, memo->data(), memo->size());
  // The fields every case needs, as the case form asks for them.  A column
  // the header lacks is named once for the whole input.
  for (uint16_t field : app::MissingRequiredFields(data)) {
    const size_t column = ColumnOfField(field);
    // A column that already has a problem is not reported again. A column the header lacks is
    // skipped here, because MissingColumnProblems reports it once for the whole input.
    if (!found[column].empty() || map.index[column] < 0) continue;
    const std::string_view text = value(column);
    // A date text that parsed but left the field missing, such as "0", is reported as a bad date
    // rather than as blank.
    found[column].push_back(field == app::kFieldDate && !text.empty()
                                ? BadDateProblem(text)
                                : "blank; every case needs one");
  }
  bool ok = true;
  for (size_t column = 0; column < found.size(); ++column) {
    for (const std::string& problem : found[column]) {
      problems->push_back(where(column) + problem);
      ok = false;
    }
  }
  return ok;
}

std::string MissingColumnsText(const uint8_t* data) {
  std::string text;
  for (uint16_t field : app::MissingRequiredFields(data)) {
    if (!text.empty()) text += ", ";
    text += kCaseColumns[ColumnOfField(field)];
  }
  return text;
}

std::string ImportColumnsText() {
  std::string text;
  for (size_t column = 0; column < kCaseColumns.size(); ++column) {
    std::string line = "  " + std::string(kCaseColumns[column]);
    // The name is padded to 15 characters, so the meanings line up in one column.
    line.resize(15, ' ');
    line += kColumnMeanings[column];
    if (column == kRecordColumn) {
      text += line + "\n";
      continue;
    }
    uint16_t field = 0;
    // Columns without a TextColumn entry keep the remarks width; the date's width is replaced by
    // "YYYY-MM-DD" below.
    size_t width = app::kRemarksLength;
    for (const TextColumn& t : kTextColumns) {
      if (t.column == column) {
        field = t.field;
        width = t.length;
      }
    }
    if (column == kDateColumn) field = app::kFieldDate;
    line += app::IsRequiredField(field) ? ", required" : "";
    // The line is padded to 59 characters, so the widths line up in one column.
    line.resize(59, ' ');
    if (column == kDateColumn) {
      line += "YYYY-MM-DD";
    } else {
      // Widths under 10 get a leading blank, so " 8 characters" lines up under "30 characters".
      line += (width < 10 ? " " : "") + std::to_string(width) + " characters";
    }
    text += line + "\n";
  }
  return text;
}

}  // namespace taldo::tools
