// Why text typed under a date picture gives no date, in words a user can act
// on.  A field that refuses a date says this instead of only beeping.
//
// The layout is told the way forms print it: "MM/DD/YYYY" for the format
// "mm/dd/yyyy" with "/", "DD/MMM/YY" for "dd/MMM/yy", "YYYYMMDD" for one
// number.  The range is the first and the last date the picture can take:
// 01/01/1801 to 12/31/2099 with a four-digit year; a two-digit year always
// reads as 19yy, so 01/01/00 to 12/31/99 there.
//
// Texts (the layout and range of the application's date picture):
//   DateEntryHint     "Enter a date as MM/DD/YYYY between 01/01/1801 and
//                     12/31/2099"
//   WhyNotADate       a year outside the range: the hint;
//                     a month outside 1..12 (or a month name not known):
//                     "Not a date: the month must be 1 to 12";
//                     a day outside the month: "Not a date: April has 30
//                     days", for February with its year: "Not a date:
//                     February has 28 days in 2026".
#ifndef TALDO_RUNTIME_CORE_DATE_ENTRY_REASON_H_
#define TALDO_RUNTIME_CORE_DATE_ENTRY_REASON_H_

#include <string>
#include <string_view>

#include "runtime/core/picture.h"

namespace taldo::core {

// How a date is typed under `picture`: "MM/DD/YYYY".
std::string DateLayoutText(const Picture& picture);

// "Enter a date as " + the layout + " between " + the first + " and " + the
// last date the picture can take.
std::string DateEntryHint(const Picture& picture);

// True when `text` names no date at all: no digit but 0 and no letter (so
// nothing typed, the bare template, or a field of zeros).
bool NoDateTyped(std::string_view text);

// Why `text` gives no date under the date picture; "" when it gives one, and
// when nothing was typed (NoDateTyped): whether that is wrong is the field's
// business.
std::string WhyNotADate(const Picture& picture, std::string_view text);

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_DATE_ENTRY_REASON_H_
