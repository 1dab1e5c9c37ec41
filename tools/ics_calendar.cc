/*
 * Turns CASES records into an iCalendar (RFC 5545) built with libical, in which each dated record
 * that passes the filter becomes one all-day VEVENT inside a single VCALENDAR. ReadCalendarFilter
 * checks the --from, --to and --atty option texts into a CalendarFilter. CalendarIdentity turns a
 * folder path into the token that keeps event UIDs apart from one folder to the next. IcsCalendar
 * owns the VCALENDAR component, collects events through Add, checks and renders them with Text,
 * and frees the component in its destructor.
 */
#include "tools/ics_calendar.h"

#include <libical/ical.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "app/cases_file.h"
#include "runtime/core/byte_order.h"
#include "runtime/core/standard_date.h"
#include "tools/case_row.h"
#include "tools/csv.h"

#ifndef TALDO_VERSION
#define TALDO_VERSION "unknown"
#endif

namespace taldo::tools {

namespace {

// Columns of CaseRowFields (the order of kCaseColumns).
enum Column {
  // Indices into the vector from CaseRowFields; indices 0 and 6 are not used here.
  kCaseNo = 1,
  kCaption = 2,
  kJudge = 3,
  kActionCode = 4,
  kStatus = 5,
  kAtty = 7,
  kAcct = 8,
  kRemarks = 9
};

// Uppercases only ASCII a to z, so every other byte, including UTF-8 bytes, must match exactly.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Trailing blanks are ignored and letters compared without case, so "smith  " matches "SMITH";
// leading blanks still count.
bool SameAttorney(std::string_view a, std::string_view b) {
  while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
  while (!b.empty() && b.back() == ' ') b.remove_suffix(1);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

// icaltime_null_date yields a date-only value, so DTSTART and DTEND are written as DATE values
// with no time of day.
icaltimetype DateValue(const core::CalendarDate& parts) {
  icaltimetype date = icaltime_null_date();
  date.year = parts.year;
  date.month = parts.month;
  date.day = parts.day;
  return date;
}

// Case number and caption; the action code is added in parentheses only when it is not empty.
std::string Summary(const std::vector<std::string>& fields) {
  std::string summary = fields[kCaseNo] + ": " + fields[kCaption];
  if (!fields[kActionCode].empty()) {
    summary += " (" + fields[kActionCode] + ")";
  }
  return summary;
}

// Only non-empty fields give a line, joined by newlines with none at the end. When all are empty
// the result is "", and Add then leaves DESCRIPTION out.
std::string Description(const std::vector<std::string>& fields) {
  struct Line {
    const char* label;
    Column column;
  };
  constexpr Line kLines[] = {{"Judge: ", kJudge},
                             {"Status: ", kStatus},
                             {"Attorney: ", kAtty},
                             {"File number: ", kAcct},
                             {"Remarks: ", kRemarks}};
  std::string text;
  for (const Line& line : kLines) {
    if (fields[line.column].empty()) continue;
    if (!text.empty()) text += '\n';
    text += line.label + fields[line.column];
  }
  return text;
}

// The first X-LIC-ERROR libical left in `component` or its children.
std::string FirstError(icalcomponent* component) {
  icalproperty* error =
      icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY);
  if (error) {
    const char* text = icalproperty_get_xlicerror(error);
    return text && *text ? text : "an error without a text";
  }
  for (icalcomponent* child =
           icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT);
       child; child = icalcomponent_get_next_component(component,
                                                       ICAL_ANY_COMPONENT)) {
    std::string found = FirstError(child);
    if (!found.empty()) return found;
  }
  return "";
}

}  // namespace

// The text must have the exact YYYY-MM-DD shape (ten characters, dashes at positions 4 and 7)
// before ParseDateText sees it, so "2024-3-05" fails on its length. DateParts must also accept the
// result. `*standard_date` is written only on success.
bool ParseCalendarDate(std::string_view text, int32_t* standard_date) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  int32_t date = 0;
  if (!ParseDateText(text, &date) || !core::DateParts(date)) return false;
  *standard_date = date;
  return true;
}

bool ReadCalendarFilter(const std::optional<std::string>& from,
                        const std::optional<std::string>& to,
                        const std::optional<std::string>& atty,
                        CalendarFilter* filter, std::string* problem) {
  // One table lets both bounds share a single check; a bound is written into the filter only when
  // its option is given and parses.
  const struct {
    const char* name;
    const std::optional<std::string>& text;
    int32_t* date;
  } bounds[] = {{"--from", from, &filter->from}, {"--to", to, &filter->to}};
  for (const auto& bound : bounds) {
    if (bound.text && !ParseCalendarDate(*bound.text, bound.date)) {
      *problem = std::string(bound.name) +
                 " needs a date as YYYY-MM-DD (1801-01-01 to 2099-12-31), "
                 "not \"" +
                 *bound.text + "\"";
      return false;
    }
  }
  // The order is checked only when both bounds are given; equal dates pass and select a single
  // day.
  if (from && to && filter->from > filter->to) {
    *problem = "--from " + *from + " is after --to " + *to;
    return false;
  }
  // The code is measured in its code page 437 form: it must translate, and after trailing blanks
  // are dropped it must fit kAttyLength bytes. Each code page character is one byte, so this
  // counts characters.
  if (atty) {
    std::string bytes;
    if (!Utf8ToCp437(*atty, &bytes, problem)) {
      *problem = "--atty: " + *problem;
      return false;
    }
    while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
    if (bytes.size() > app::kAttyLength) {
      *problem = "--atty needs an attorney code of at most " +
                 std::to_string(app::kAttyLength) + " characters, not \"" +
                 *atty + "\"";
      return false;
    }
    filter->atty_given = true;
    filter->atty = *atty;
  }
  return true;
}

// Takes the last path component after trailing slashes are dropped (a lone "/" is kept), keeps
// letters, digits, '-' and '_', and writes every other byte as %XX. For example "/home/a b/" gives
// "a%20b", while "/" gives "%2F" and "" gives nothing, and both of those become "root".
std::string CalendarIdentity(std::string_view folder_path) {
  while (folder_path.size() > 1 && folder_path.back() == '/') {
    folder_path.remove_suffix(1);
  }
  const size_t slash = folder_path.rfind('/');
  if (slash != std::string_view::npos && folder_path.size() > 1) {
    folder_path.remove_prefix(slash + 1);
  }
  std::string identity;
  for (char c : folder_path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (plain) {
      identity += c;
    } else {
      char escaped[4];
      // Four bytes hold "%XX" and its terminating NUL.
      std::snprintf(escaped, sizeof escaped, "%%%02X",
                    static_cast<unsigned>(static_cast<unsigned char>(c)));
      identity += escaped;
    }
  }
  // The root folder has no name of its own.
  return identity.empty() || identity == "%2F" ? "root" : identity;
}

IcsCalendar::IcsCalendar(std::string identity, CalendarFilter filter)
    : identity_(std::move(identity)), filter_(std::move(filter)) {
  // A problem is reported through the calendar's checks, never by ending the
  // program.
  icalerror_set_errors_are_fatal(0);
  calendar_ = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
  icalcomponent_add_property(calendar_, icalproperty_new_version("2.0"));
  icalcomponent_add_property(
      calendar_,
      icalproperty_new_prodid("-//TALDO//taldofile " TALDO_VERSION "//EN"));
  icalcomponent_add_property(calendar_, icalproperty_new_calscale("GREGORIAN"));
}

IcsCalendar::~IcsCalendar() { icalcomponent_free(calendar_); }

// Returns why a record is not added, checking in order: date 0 (undated), a date DateParts
// rejects, the date bounds (a bound of 0 is open), then the attorney. The fields are built only
// after the date checks pass. The UID joins the record number and identity, for example
// "case-17.root@taldo".
CalendarEntry IcsCalendar::Add(uint32_t number, const uint8_t* data,
                               const std::vector<uint8_t>& memo) {
  const int32_t date = core::GetI32(data + app::kDateOffset);
  if (date == 0) return CalendarEntry::kUndated;
  const std::optional<core::CalendarDate> parts = core::DateParts(date);
  if (!parts) return CalendarEntry::kInvalidDate;
  if ((filter_.from != 0 && date < filter_.from) ||
      (filter_.to != 0 && date > filter_.to)) {
    return CalendarEntry::kFilteredOut;
  }
  const std::vector<std::string> fields = CaseRowFields(number, data, memo);
  if (filter_.atty_given && !SameAttorney(fields[kAtty], filter_.atty)) {
    return CalendarEntry::kFilteredOut;
  }

  icalcomponent* event = icalcomponent_new(ICAL_VEVENT_COMPONENT);
  const std::string uid =
      "case-" + std::to_string(number) + "." + identity_ + "@taldo";
  icalcomponent_add_property(event, icalproperty_new_uid(uid.c_str()));
  icalcomponent_add_property(
      event, icalproperty_new_dtstamp(icaltime_current_time_with_zone(
                 icaltimezone_get_utc_timezone())));
  icaltimetype start = DateValue(*parts);
  icaltimetype end = start;
  // DTEND is the next day, the exclusive end of an all-day event; icaltime_adjust rolls over month
  // and year, so 2024-02-29 ends on 2024-03-01.
  icaltime_adjust(&end, 1, 0, 0, 0);
  icalcomponent_add_property(event, icalproperty_new_dtstart(start));
  icalcomponent_add_property(event, icalproperty_new_dtend(end));
  icalcomponent_add_property(event,
                             icalproperty_new_summary(Summary(fields).c_str()));
  const std::string description = Description(fields);
  if (!description.empty()) {
    icalcomponent_add_property(
        event, icalproperty_new_description(description.c_str()));
  }
  // The calendar takes the event over, and it is freed with calendar_ in the destructor.
  icalcomponent_add_component(calendar_, event);
  return CalendarEntry::kAdded;
}

// The calendar is rendered only when libical's restriction check passes and no X-LIC-ERROR is
// present. The string from the _r call belongs to the caller, so it is copied and then released
// with icalmemory_free_buffer.
bool IcsCalendar::Text(std::string* text, std::string* problem) {
  if (!icalrestriction_check(calendar_) ||
      icalcomponent_count_errors(calendar_) != 0) {
    *problem = FirstError(calendar_);
    if (problem->empty()) *problem = "the calendar breaks a rule of RFC 5545";
    return false;
  }
  char* bytes = icalcomponent_as_ical_string_r(calendar_);
  if (!bytes) {
    *problem = "libical could not write the calendar";
    return false;
  }
  text->assign(bytes);
  icalmemory_free_buffer(bytes);
  return true;
}

}  // namespace taldo::tools
