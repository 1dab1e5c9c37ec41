// A case record as a CSV row and back: the columns of taldofile's export
// and import, the formatting of each field and the checks of an imported
// value.
#ifndef TALDO_TOOLS_CASE_ROW_H_
#define TALDO_TOOLS_CASE_ROW_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/csv.h"

namespace taldo::tools {

// The columns in export order (fixed: scripts read them by these names).
inline constexpr std::array<std::string_view, 10> kCaseColumns = {
    "record", "case_no", "caption", "judge", "action_code",
    "status", "date",    "atty",    "acct",  "remarks"};

// The row of record `number`: its data (62 bytes) and memo (40 bytes), text
// fields without trailing blanks, the date as YYYY-MM-DD (empty for 0, the
// plain day count when it is no valid standard date).
std::vector<std::string> CaseRowFields(uint32_t number, const uint8_t* data,
                                       const std::vector<uint8_t>& memo);
// Appends CsvLine(CaseRowFields(number, data, memo)) to `out`, building no
// field apart: an export writes one such line per record.
void AppendCaseRow(uint32_t number, const uint8_t* data,
                   const std::vector<uint8_t>& memo, std::string* out);

// Where each column of kCaseColumns is in the imported rows (-1 missing).
struct ColumnMap {
  std::array<int, kCaseColumns.size()> index;
  size_t fields = 0;  // names in the header, known or not
};
// Reads the header row: names in any order, "record" ignored.  Each unknown
// or repeated name is a problem naming its column, appended to `problems`;
// false when there was one.
bool MapColumns(const CsvRow& header, ColumnMap* map,
                std::vector<std::string>* problems);
// One problem for each column that every case needs (app::kRequiredFields)
// and that the header lacks.
std::vector<std::string> MissingColumnProblems(const CsvRow& header,
                                               const ColumnMap& map);

// Fills `data` (62 bytes) and `memo` (40 bytes) from an imported row; blank
// where a column is missing or empty.  Every bad value of the row is a
// problem appended to `problems`, naming the line and the column: a value
// too long for its field (its length and the field's), each character
// outside code page 437, a bad date, a field every case needs left blank
// (unless the header lacks its column: MissingColumnProblems names that
// once).  A row whose number of fields is not the header's is one problem.
// False when the row had a problem.
bool RowToCase(const CsvRow& row, const ColumnMap& map, uint8_t* data,
               std::vector<uint8_t>* memo, std::vector<std::string>* problems);

// The columns of the fields every case needs that the record `data` (62
// bytes) lacks, as "status, date"; empty for a complete case.
std::string MissingColumnsText(const uint8_t* data);

// The columns import reads, a line each: name, what it holds, its width and
// whether every case needs it (for taldofile import --help).
std::string ImportColumnsText();

// The date column's text of a standard date, and back (false for a value
// that is neither YYYY-MM-DD of a valid date, nor a day count, nor empty).
std::string DateText(int32_t standard_date);
void AppendDateText(int32_t standard_date, std::string* out);
bool ParseDateText(std::string_view text, int32_t* standard_date);

}  // namespace taldo::tools

#endif  // TALDO_TOOLS_CASE_ROW_H_
