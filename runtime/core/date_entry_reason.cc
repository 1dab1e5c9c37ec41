#include "runtime/core/date_entry_reason.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "runtime/core/date_format.h"
#include "runtime/core/standard_date.h"
#include "runtime/core/text_table.h"

namespace taldo::core {
namespace {

// Where a month name goes, the layouts hold at least this many blanks.
constexpr int kNameLength = 3;
// A year part of this many digits takes every year of the calendar; a
// shorter one only 1900 to 1999.
constexpr int kFullYearDigits = 4;
constexpr int kFirstTwoDigitYear = 1900;
constexpr int kLastTwoDigitYear = 1999;

enum class Part { kLiteral, kMonth, kDay, kYear, kName };

// One stretch of the picture's template: a literal character, or a run of
// digit positions (or of the blanks a month name goes in) holding one part.
struct Segment {
  Part part = Part::kLiteral;
  int length = 1;
  char ch = ' ';
};

bool HasMonthName(int format) {
  return format == 3 || format == 4 || format == 7 || format == 8;
}

// The numeric parts in the order the format types them (a month name is
// read apart from them).
std::vector<Part> NumberOrder(int format) {
  switch (format) {
    case 3:
    case 4:
    case 7:
    case 8:
      return {Part::kDay, Part::kYear};
    case 5:
    case 6:
      return {Part::kDay, Part::kMonth, Part::kYear};
    case 9:
    case 10:
      return {Part::kYear, Part::kMonth, Part::kDay};
    default:
      return {Part::kMonth, Part::kDay, Part::kYear};
  }
}

std::vector<Segment> Segments(const Picture& picture) {
  const std::vector<PicturePosition>& positions = picture.positions;
  const std::vector<Part> order = NumberOrder(picture.format);
  const bool one_number = picture.format == 11 || picture.format == 12;
  std::vector<Segment> segments;
  size_t runs = 0;
  for (size_t p = 0; p < positions.size();) {
    size_t end = p;
    if (positions[p].type == PositionType::kDigit) {
      while (end < positions.size() &&
             positions[end].type == PositionType::kDigit)
        ++end;
      const int length = static_cast<int>(end - p);
      if (one_number && length > 4) {
        // yymmdd or yyyymmdd.
        segments.push_back({Part::kYear, length - 4, ' '});
        segments.push_back({Part::kMonth, 2, ' '});
        segments.push_back({Part::kDay, 2, ' '});
      } else {
        const Part part = order[std::min(runs, order.size() - 1)];
        segments.push_back({part, length, ' '});
      }
      ++runs;
    } else if (HasMonthName(picture.format) &&
               positions[p].type == PositionType::kLiteral &&
               positions[p].ch == ' ') {
      while (end < positions.size() &&
             positions[end].type == PositionType::kLiteral &&
             positions[end].ch == ' ')
        ++end;
      const int length = static_cast<int>(end - p);
      if (length >= kNameLength) {
        segments.push_back({Part::kName, length, ' '});
      } else {
        segments.push_back({Part::kLiteral, length, ' '});
      }
    } else {
      end = p + 1;
      segments.push_back({Part::kLiteral, 1, positions[p].ch});
    }
    p = end;
  }
  return segments;
}

std::string ZeroFilled(int value, int length) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) > length) {
    digits = digits.substr(digits.size() - static_cast<size_t>(length));
  }
  return std::string(static_cast<size_t>(length) - digits.size(), '0') + digits;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// The segments written out: the parts as letters ("MM", "DD", "YYYY",
// "MMM"), or, with `date`, as that date's numbers and month name.
std::string Render(const std::vector<Segment>& segments,
                   const std::optional<CalendarDate>& date) {
  std::string text;
  for (const Segment& s : segments) {
    switch (s.part) {
      case Part::kLiteral:
        text.append(static_cast<size_t>(s.length), s.ch);
        break;
      case Part::kMonth:
        text += date ? ZeroFilled(date->month, s.length)
                     : std::string(static_cast<size_t>(s.length), 'M');
        break;
      case Part::kDay:
        text += date ? ZeroFilled(date->day, s.length)
                     : std::string(static_cast<size_t>(s.length), 'D');
        break;
      case Part::kYear:
        text += date ? ZeroFilled(date->year, s.length)
                     : std::string(static_cast<size_t>(s.length), 'Y');
        break;
      case Part::kName:
        text += date ? std::string(MonthAbbreviation(date->month))
                     : std::string(kNameLength, 'M');
        // The blanks that follow the name in the layout close up to one.
        if (s.length > kNameLength) text += ' ';
        break;
    }
  }
  return Trimmed(text);
}

int FirstYear() { return DateParts(kFirstStandardDate)->year; }
int LastYear() { return DateParts(kLastStandardDate)->year; }

bool TakesEveryYear(const std::vector<Segment>& segments) {
  for (const Segment& s : segments) {
    if (s.part == Part::kYear && s.length >= kFullYearDigits) return true;
  }
  return false;
}

}  // namespace

std::string DateLayoutText(const Picture& picture) {
  return Render(Segments(picture), std::nullopt);
}

std::string DateEntryHint(const Picture& picture) {
  const std::vector<Segment> segments = Segments(picture);
  const bool every_year = TakesEveryYear(segments);
  const CalendarDate first{1, 1, every_year ? FirstYear() : kFirstTwoDigitYear};
  const CalendarDate last{12, 31, every_year ? LastYear() : kLastTwoDigitYear};
  return "Enter a date as " + Render(segments, std::nullopt) + " between " +
         Render(segments, first) + " and " + Render(segments, last);
}

bool NoDateTyped(std::string_view text) {
  for (char c : text) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if ((c >= '1' && c <= '9') || letter) return false;
  }
  return true;
}

std::string WhyNotADate(const Picture& picture, std::string_view text) {
  if (NoDateTyped(text) || DeformatDate(picture, text) != 0) return "";
  const TypedDate typed = ReadTypedDate(picture, text);
  // The year first, as the calendar checks it: a year below 100 is 19yy.
  int year = typed.year;
  if (year >= 0 && year < 100) {
    year += kFirstTwoDigitYear;
  } else if (year < FirstYear() || year > LastYear()) {
    return DateEntryHint(picture);
  }
  if (typed.month < 1 || typed.month > 12) {
    return "Not a date: the month must be 1 to 12";
  }
  std::string reason = "Not a date: " + std::string(MonthName(typed.month)) +
                       " has " +
                       std::to_string(DaysInMonth(typed.month, year)) + " days";
  // Only February's length depends on the year.
  if (typed.month == 2) reason += " in " + std::to_string(year);
  return reason;
}

}  // namespace taldo::core
