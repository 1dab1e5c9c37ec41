/*
 * Tests the time pictures, formats 1 to 4, both ways. FormatPicture turns a stored time, passed as
 * decimal text, into what is shown. DeformatPicture turns typed text back into the stored number,
 * with 0 meaning no time. A last test checks that a shown time reads back to the same number.
 * StandardTime builds the stored value from hour, minute and seconds.
 */
#include <string>

#include "gtest/gtest.h"
#include "runtime/core/picture.h"
#include "runtime/core/standard_time.h"

namespace taldo::core {
namespace {

// Pictures work on text, so the stored time goes in as its decimal string.
std::string Shown(int format, int32_t time) {
  return FormatPicture(TimePicture(format), std::to_string(time));
}

TEST(TimePictureTest, FormatsShowHourMinuteAndSecond) {
  // Midnight is shown as "24:00", never as the bare template that 0 gets, so its stored value is
  // distinct from 0.
  const int32_t midnight = StandardTime(0, 0, 0);
  // Only exact midnight is written as hour 24. Thirty seconds later, format 4 shows hour 0,
  // space-padded as " 0".
  const int32_t half_past_midnight = StandardTime(0, 0, 30);
  const int32_t morning = StandardTime(9, 5, 7);
  const int32_t noon = StandardTime(12, 0, 0);
  const int32_t afternoon = StandardTime(13, 45, 0);
  // The fourth argument never appears in any shown format, and format 4 stops at seconds.
  const int32_t last = StandardTime(23, 59, 59, 99);
  const struct {
    int format;
    int32_t time;
    const char* shown;
  } cases[] = {
      {1, midnight, "24:00"},
      {2, midnight, "24:00"},
      {3, midnight, "12:00AM"},
      {4, midnight, "24:00:00"},
      {1, half_past_midnight, "24:00"},
      {4, half_past_midnight, " 0:00:30"},
      {1, morning, " 9:05"},
      {2, morning, "09:05"},
      {3, morning, " 9:05AM"},
      {4, morning, " 9:05:07"},
      {1, noon, "12:00"},
      {3, noon, "12:00PM"},
      {1, afternoon, "13:45"},
      {3, afternoon, " 1:45PM"},
      {1, last, "23:59"},
      {3, last, "11:59PM"},
      {4, last, "23:59:59"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shown(c.format, c.time), c.shown)
        << "format " << c.format << " time " << c.time;
  }
}

TEST(TimePictureTest, InvalidTimeShowsTheBareTemplate) {
  // The value 0, an out-of-range value and a negative value all leave just the separators and
  // blanks of each format's template.
  EXPECT_EQ(Shown(1, 0), "  :  ");
  EXPECT_EQ(Shown(3, 8640001), "  :    ");
  EXPECT_EQ(Shown(4, -1), "  :  :  ");
  // With blank_when_zero, 0 shows all five places blank instead of the template, while the value 1
  // still shows as "24:00".
  EXPECT_EQ(FormatPicture(TimePicture(1, /*blank_when_zero=*/true), "0"),
            "     ");
  EXPECT_EQ(FormatPicture(TimePicture(1, true), "1"), "24:00");
}

// "0:00" reads as 0, so midnight must be typed as "24:00". Format 3 without AM or PM reads "12:30"
// as 0:30, and a lone "13" reads as 13:00. Out-of-range fields such as 25, 60 or "13:00PM" give 0.
TEST(TimePictureTest, TypedTimesReadByFormat) {
  const struct {
    int format;
    const char* typed;
    int32_t time;
  } cases[] = {
      {1, "9:05", StandardTime(9, 5)},
      {1, "24:00", StandardTime(0, 0)},
      {1, "0:00", 0},  // nothing but zeros: no time
      {1, "", 0},
      {1, "  :  ", 0},
      {1, "0:01", StandardTime(0, 1)},
      {1, "25:00", 0},
      {1, "12:60", 0},
      {1, "13", StandardTime(13, 0)},
      {2, "0905", StandardTime(9, 5)},
      {2, "09:05", StandardTime(9, 5)},
      {2, "2400", StandardTime(0, 0)},
      {3, " 1:45PM", StandardTime(13, 45)},
      {3, "1:45 pm", StandardTime(13, 45)},
      {3, "1:45AM", StandardTime(1, 45)},
      {3, "12:00PM", StandardTime(12, 0)},
      {3, "12:00AM", StandardTime(0, 0)},
      {3, "12:30", StandardTime(0, 30)},
      {3, "13:00PM", 0},
      {4, "23:59:59", StandardTime(23, 59, 59)},
      {4, "24:00:00", StandardTime(0, 0, 0)},
      {4, "0:00:30", StandardTime(0, 0, 30)},
      {4, "1:2:60", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeformatPicture(TimePicture(c.format), c.typed),
              std::to_string(c.time))
        << "format " << c.format << " typed \"" << c.typed << "\"";
  }
}

// The test only uses whole minutes, because formats 1 to 3 drop the seconds and would not read
// them back.
TEST(TimePictureTest, WhatIsShownReadsBackToTheMinute) {
  for (int format = 1; format <= 4; ++format) {
    for (int32_t t :
         {StandardTime(0, 0), StandardTime(0, 1), StandardTime(11, 59),
          StandardTime(12, 0), StandardTime(12, 1), StandardTime(23, 59)}) {
      const std::string shown = Shown(format, t);
      EXPECT_EQ(DeformatPicture(TimePicture(format), shown), std::to_string(t))
          << "format " << format << " shown \"" << shown << "\"";
    }
  }
}

}  // namespace
}  // namespace taldo::core
