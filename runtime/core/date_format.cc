#include "runtime/core/date_format.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "runtime/core/standard_date.h"
#include "runtime/core/text_table.h"

namespace taldo::core {
namespace {

// Widest number read from typed text; more digits can make no valid date.
constexpr int kMaxNumberDigits = 9;
constexpr size_t kNameCompareLength = 3;

std::string Natural(int n) { return std::to_string(n); }

std::string TwoDigits(int n) {
  n %= 100;
  return std::string{static_cast<char>('0' + n / 10),
                     static_cast<char>('0' + n % 10)};
}

std::string FourDigits(int n) {
  return TwoDigits(n / 100) + TwoDigits(n % 100);
}

// Writes `name` over positions first..first+len of `text`, inside the text.
void Overwrite(std::string& text, size_t first, std::string_view name) {
  for (size_t i = 0; i < name.size() && first + i < text.size(); ++i)
    text[first + i] = name[i];
}

// Format 4: the full month name, then the day and year with every run of
// blanks closed up to one blank.
std::string NameFirst(const Picture& picture, std::string placed,
                      std::string_view name) {
  // The month name takes the place of the blank literals the layout starts
  // with, however long the name is.
  size_t lead = 0;
  while (lead < placed.size() && lead < picture.positions.size() &&
         picture.positions[lead].type == PositionType::kLiteral &&
         picture.positions[lead].ch == ' ')
    ++lead;
  const std::string joined = std::string(name) + " " + placed.substr(lead);
  std::string text;
  for (char c : joined) {
    if (c == ' ' && (text.empty() || text.back() == ' ')) continue;
    text.push_back(c);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return Upper(c) >= 'A' && Upper(c) <= 'Z'; }

// Reads typed text one part at a time: runs of digits are numbers, anything
// else separates them.
class DateReader {
 public:
  explicit DateReader(std::string_view text) : text_(text) {}

  // The next run of digits; nullopt when there is none left.
  std::optional<int64_t> Number() {
    while (pos_ < text_.size() && !IsDigit(text_[pos_])) ++pos_;
    if (pos_ >= text_.size()) return std::nullopt;
    int64_t value = 0;
    int digits = 0;
    for (; pos_ < text_.size() && IsDigit(text_[pos_]); ++pos_) {
      if (digits < kMaxNumberDigits + 1)
        value = value * 10 + (text_[pos_] - '0');
      ++digits;
    }
    // Too many digits: a value no date part can have.
    return digits > kMaxNumberDigits ? int64_t{-1} : value;
  }

  // The month whose abbreviation the next word starts with (upper or lower
  // case), 0 when it matches none.
  int MonthName() {
    while (pos_ < text_.size() && !IsLetter(text_[pos_])) ++pos_;
    const size_t start = pos_;
    while (pos_ < text_.size() && IsLetter(text_[pos_])) ++pos_;
    const std::string_view word = text_.substr(start, pos_ - start);
    if (word.size() < kNameCompareLength) return 0;
    for (int month = 1; month <= 12; ++month) {
      const std::string_view abbreviation = MonthAbbreviation(month);
      if (abbreviation.size() < kNameCompareLength) continue;
      bool same = true;
      for (size_t i = 0; i < kNameCompareLength; ++i)
        same = same && Upper(word[i]) == Upper(abbreviation[i]);
      if (same) return month;
    }
    return 0;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

int Part(std::optional<int64_t> n) {
  if (!n) return 0;
  return *n < 0 ? -1 : static_cast<int>(*n);
}

}  // namespace

std::string FormatDate(const Picture& picture, int64_t standard_date) {
  if (picture.blank_when_zero && standard_date == 0)
    return std::string(static_cast<size_t>(std::max(picture.width, 0)), ' ');
  const std::optional<CalendarDate> date =
      (standard_date >= kFirstStandardDate &&
       standard_date <= kLastStandardDate)
          ? DateParts(static_cast<int32_t>(standard_date))
          : std::nullopt;
  if (!date) return BareTemplate(picture);
  const int m = date->month;
  const int d = date->day;
  const int y = date->year;
  std::string digits;
  switch (picture.format) {
    case 1:
      digits = Natural(m) + TwoDigits(d) + TwoDigits(y);
      break;
    case 3:
    case 4:
    case 8:
      digits = Natural(d) + FourDigits(y);
      break;
    case 5:
      digits = Natural(d) + TwoDigits(m) + TwoDigits(y);
      break;
    case 6:
      digits = Natural(d) + TwoDigits(m) + FourDigits(y);
      break;
    case 7:
      digits = Natural(d) + TwoDigits(y);
      break;
    case 9:
    case 11:
      digits = TwoDigits(y) + TwoDigits(m) + TwoDigits(d);
      break;
    case 10:
    case 12:
      digits = FourDigits(y) + TwoDigits(m) + TwoDigits(d);
      break;
    case 2:
    default:
      digits = Natural(m) + TwoDigits(d) + FourDigits(y);
      break;
  }
  std::string text = PlaceDigits(picture, digits);
  switch (picture.format) {
    case 3:
      Overwrite(text, 0, MonthAbbreviation(m));
      break;
    case 7:
    case 8:
      Overwrite(text, 3, MonthAbbreviation(m));
      break;
    case 4:
      text = NameFirst(picture, std::move(text), MonthName(m));
      break;
    default:
      break;
  }
  text.resize(static_cast<size_t>(std::max(picture.width, 0)), ' ');
  return text;
}

TypedDate ReadTypedDate(const Picture& picture, std::string_view text) {
  DateReader reader(text);
  TypedDate date;
  int& month = date.month;
  int& day = date.day;
  int& year = date.year;
  switch (picture.format) {
    case 3:
    case 4:
      month = reader.MonthName();
      day = Part(reader.Number());
      year = Part(reader.Number());
      break;
    case 5:
    case 6:
      day = Part(reader.Number());
      month = Part(reader.Number());
      year = Part(reader.Number());
      break;
    case 7:
    case 8:
      day = Part(reader.Number());
      month = reader.MonthName();
      year = Part(reader.Number());
      break;
    case 9:
    case 10:
      year = Part(reader.Number());
      month = Part(reader.Number());
      day = Part(reader.Number());
      break;
    case 11:
    case 12: {
      // One number yyyymmdd (or yymmdd).
      const int n = Part(reader.Number());
      if (n < 0) return TypedDate{-1, -1, -1};
      year = n / 10000;
      month = n / 100 % 100;
      day = n % 100;
      break;
    }
    case 1:
    case 2:
    default:
      month = Part(reader.Number());
      day = Part(reader.Number());
      year = Part(reader.Number());
      break;
  }
  return date;
}

int32_t DeformatDate(const Picture& picture, std::string_view text) {
  const TypedDate date = ReadTypedDate(picture, text);
  if (date.month < 0 || date.day < 0 || date.year < 0) return 0;
  return StandardDate(date.month, date.day, date.year);
}

}  // namespace taldo::core
