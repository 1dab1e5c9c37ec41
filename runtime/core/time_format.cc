#include "runtime/core/time_format.h"

#include <algorithm>
#include <optional>

#include "runtime/core/standard_time.h"

namespace taldo::core {
namespace {

constexpr int kMaxNumberDigits = 9;
constexpr int kMidnightHour = 24;
constexpr int kNoon = 12;

std::string TwoDigits(int n) {
  return std::string{static_cast<char>('0' + n / 10 % 10),
                     static_cast<char>('0' + n % 10)};
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Runs of digits of typed text, one after another; 0 once none is left and
// -1 for a run too long to be any part of a time.
class TimeReader {
 public:
  explicit TimeReader(std::string_view text) : text_(text) {}

  int64_t Number() {
    while (pos_ < text_.size() && !IsDigit(text_[pos_])) ++pos_;
    int64_t value = 0;
    int digits = 0;
    for (; pos_ < text_.size() && IsDigit(text_[pos_]); ++pos_) {
      if (digits <= kMaxNumberDigits) value = value * 10 + (text_[pos_] - '0');
      ++digits;
    }
    return digits > kMaxNumberDigits ? -1 : value;
  }

  // True when a "P" (or "p") follows the part read so far.
  bool PmFollows() const {
    return text_.find_first_of("Pp", pos_) != std::string_view::npos;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

std::string FormatTime(const Picture& picture, int64_t standard_time) {
  if (picture.blank_when_zero && standard_time == 0)
    return std::string(static_cast<size_t>(std::max(picture.width, 0)), ' ');
  const std::optional<ClockTime> time =
      (standard_time >= kFirstStandardTime &&
       standard_time <= kLastStandardTime)
          ? TimeParts(static_cast<int32_t>(standard_time))
          : std::nullopt;
  if (!time) return BareTemplate(picture);
  int hour = time->hour;
  std::string digits;
  switch (picture.format) {
    case 2:
      if (hour == 0 && time->minute == 0) hour = kMidnightHour;
      digits = TwoDigits(hour) + TwoDigits(time->minute);
      break;
    case 3: {
      int shown = hour % kNoon;
      if (shown == 0) shown = kNoon;
      digits = std::to_string(shown) + TwoDigits(time->minute);
      break;
    }
    case 4:
      if (hour == 0 && time->minute == 0 && time->second == 0)
        hour = kMidnightHour;
      digits = std::to_string(hour) + TwoDigits(time->minute) +
               TwoDigits(time->second);
      break;
    case 1:
    default:
      if (hour == 0 && time->minute == 0) hour = kMidnightHour;
      digits = std::to_string(hour) + TwoDigits(time->minute);
      break;
  }
  std::string text = PlaceDigits(picture, digits);
  if (picture.format == 3) {
    // "AM" or "PM" right after the last digit position.
    size_t last_digit = 0;
    for (size_t i = 0; i < picture.positions.size(); ++i) {
      if (picture.positions[i].type == PositionType::kDigit) last_digit = i + 1;
    }
    const char* half = hour < kNoon ? "AM" : "PM";
    for (size_t i = 0; i < 2 && last_digit + i < text.size(); ++i)
      text[last_digit + i] = half[i];
  }
  return text;
}

int32_t DeformatTime(const Picture& picture, std::string_view text) {
  TimeReader reader(text);
  int64_t hour = 0;
  int64_t minute = 0;
  int64_t second = 0;
  bool pm = false;
  switch (picture.format) {
    case 2: {
      // One number hhmm; a separator typed inside it is passed over.
      int64_t n = 0;
      int digits = 0;
      for (char c : text) {
        if (!IsDigit(c)) continue;
        if (++digits > kMaxNumberDigits) return 0;
        n = n * 10 + (c - '0');
      }
      hour = n / 100;
      minute = n % 100;
      break;
    }
    case 3:
      hour = reader.Number();
      minute = reader.Number();
      pm = reader.PmFollows();
      break;
    case 4:
      hour = reader.Number();
      minute = reader.Number();
      second = reader.Number();
      break;
    case 1:
    default:
      hour = reader.Number();
      minute = reader.Number();
      break;
  }
  // Nothing but zeros typed is no time.  The test is on what was typed, so
  // that "12:00AM" (midnight) stays a time.
  if (hour == 0 && minute == 0 && second == 0) return 0;
  if (hour < 0 || minute < 0 || second < 0) return 0;
  if (picture.format == 3) {
    if (pm && hour != kNoon) hour += kNoon;
    if (!pm && hour == kNoon) hour = 0;
  }
  if (hour == kMidnightHour) hour = 0;
  if (hour > 23 || minute > 59 || second > 59) return 0;
  return StandardTime(static_cast<int>(hour), static_cast<int>(minute),
                      static_cast<int>(second));
}

}  // namespace taldo::core
