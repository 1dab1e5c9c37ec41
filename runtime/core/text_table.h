// The run-time's table of texts and settings: month names, the critical-error
// texts and the letters "ARIF", the collating table and the other texts of the
// run-time.  Built into the program; the options file "OPTIONS.CTL" may replace
// it byte for byte (1359 bytes after its 4-byte signature).
#ifndef TALDO_RUNTIME_CORE_TEXT_TABLE_H_
#define TALDO_RUNTIME_CORE_TEXT_TABLE_H_

#include <cstdint>
#include <string_view>

namespace taldo::core {

// Month abbreviations ("Jan") and names ("January"), month 1..12; month 0 is
// three blanks.  Names are stored blank-padded: the views are clipped.
std::string_view MonthAbbreviation(int month);
std::string_view MonthName(int month);

// The collating table: the weight of each byte in string comparisons and key
// building.  Identity unless the options file supplied a table.
uint8_t CollatingWeight(uint8_t byte);
bool HasCollatingTable();

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_TEXT_TABLE_H_
