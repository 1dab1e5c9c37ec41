// The cases as an iCalendar file (RFC 5545): one all-day event per dated
// case, built and checked with libical, so that the escaping of text, the
// folding of long lines and the CR LF line ends are the library's.
//
// Each event of record N reads:
//   UID          case-N.IDENTITY@taldo (IDENTITY names the file set, see
//                CalendarIdentity); the same record gives the same UID in
//                every export, so a calendar program that reads the file
//                again updates its events instead of adding copies.  A
//                record number that a deleted case freed and a new case
//                took keeps its UID: the new case replaces the deleted
//                one's event, which is what the calendar should show.
//   DTSTART      the schedule date, VALUE=DATE; DTEND the day after
//   SUMMARY      "CASE_NO: CAPTION (ACTION_CODE)", the action part left out
//                when the action code is blank
//   DESCRIPTION  lines "Judge: ", "Status: ", "Attorney: ", "File number: "
//                and "Remarks: ", each only when its value is not blank
//   DTSTAMP      the time of the export (UTC)
// Texts are the record's code page 437 as UTF-8, trailing blanks removed.
#ifndef TALDO_TOOLS_ICS_CALENDAR_H_
#define TALDO_TOOLS_ICS_CALENDAR_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct icalcomponent_impl;  // libical's icalcomponent

namespace taldo::tools {

// Which cases go into the calendar.  A date bound of 0 is no bound; both
// bounds are included.
struct CalendarFilter {
  int32_t from = 0;  // standard date
  int32_t to = 0;
  bool atty_given = false;
  std::string atty;  // UTF-8; compared without trailing blanks, ignoring the
                     // case of a-z, as the attorney key does
};

// What became of a case offered to the calendar.
enum class CalendarEntry {
  kAdded,
  kUndated,      // date 0
  kInvalidDate,  // a day count that is no date from 1801 to 2099
  kFilteredOut,
};

// A date argument: YYYY-MM-DD of a date from 1801-01-01 to 2099-12-31 (the
// dates of the CSV export).  False for anything else.
bool ParseCalendarDate(std::string_view text, int32_t* standard_date);

// The filter of the arguments --from, --to and --atty (each absent when not
// given).  False, with `*problem` saying what is wrong with which argument,
// for a bad date, a start after the end, or an attorney code that is not
// one (longer than the field, or outside code page 437).
bool ReadCalendarFilter(const std::optional<std::string>& from,
                        const std::optional<std::string>& to,
                        const std::optional<std::string>& atty,
                        CalendarFilter* filter, std::string* problem);

// The file set's part of the UIDs, from the absolute path of its folder:
// the folder's name, with every byte other than a-z, A-Z, 0-9, '-' and '_'
// written as %XX, so that the UID stays plain text.
std::string CalendarIdentity(std::string_view folder_path);

class IcsCalendar {
 public:
  IcsCalendar(std::string identity, CalendarFilter filter);
  ~IcsCalendar();
  IcsCalendar(const IcsCalendar&) = delete;
  IcsCalendar& operator=(const IcsCalendar&) = delete;

  // Offers the case of record `number`: its data (62 bytes) and memo.
  CalendarEntry Add(uint32_t number, const uint8_t* data,
                    const std::vector<uint8_t>& memo);

  // The calendar's text.  False, with `*problem` naming the first error
  // libical found, when the calendar does not pass its checks.
  bool Text(std::string* text, std::string* problem);

 private:
  std::string identity_;
  CalendarFilter filter_;
  icalcomponent_impl* calendar_;  // the VCALENDAR, owned
};

}  // namespace taldo::tools

#endif  // TALDO_TOOLS_ICS_CALENDAR_H_
