/*
 * Checks the texts that date entry shows for a picture. DateEntryHint spells out the layout and
 * the allowed range of each date format, and WhyNotADate names the part of a typed date that is
 * wrong, or repeats the hint when the year is out of range. A sweep over months, days and years
 * shows that WhyNotADate gives a reason exactly when DeformatDate finds no date in text that was
 * actually typed.
 */
#include "runtime/core/date_entry_reason.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/core/date_format.h"
#include "runtime/core/picture.h"

namespace taldo::core {
namespace {

TEST(DateEntryReasonTest, HintTellsTheLayoutAndTheRangeOfEachFormat) {
  const struct {
    int format;
    const char* hint;
  } kCases[] = {
      {1, "Enter a date as MM/DD/YY between 01/01/00 and 12/31/99"},
      {2, "Enter a date as MM/DD/YYYY between 01/01/1801 and 12/31/2099"},
      {3, "Enter a date as MMM DD,YYYY between JAN 01,1801 and DEC 31,2099"},
      {4, "Enter a date as MMM DD, YYYY between JAN 01, 1801 and DEC 31, 2099"},
      {5, "Enter a date as DD/MM/YY between 01/01/00 and 31/12/99"},
      {6, "Enter a date as DD/MM/YYYY between 01/01/1801 and 31/12/2099"},
      {7, "Enter a date as DD/MMM/YY between 01/JAN/00 and 31/DEC/99"},
      {8, "Enter a date as DD/MMM/YYYY between 01/JAN/1801 and 31/DEC/2099"},
      {9, "Enter a date as YY/MM/DD between 00/01/01 and 99/12/31"},
      {10, "Enter a date as YYYY/MM/DD between 1801/01/01 and 2099/12/31"},
      {11, "Enter a date as YYMMDD between 000101 and 991231"},
      {12, "Enter a date as YYYYMMDD between 18010101 and 20991231"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DateEntryHint(DatePicture(c.format)), c.hint)
        << "format " << c.format;
  }
  // A separator passed to DatePicture takes the place of the slash in the layout text.
  EXPECT_EQ(DateLayoutText(DatePicture(2, '-')), "MM-DD-YYYY");
}

TEST(DateEntryReasonTest, WhyNotADateNamesWhatIsWrong) {
  const std::string range =
      "Enter a date as MM/DD/YYYY between 01/01/1801 and 12/31/2099";
  const struct {
    const char* text;
    std::string reason;
  } kCases[] = {
      {" 2/30/2026", "Not a date: February has 28 days in 2026"},
      {"02/30/2024", "Not a date: February has 29 days in 2024"},
      {"02/29/1900", "Not a date: February has 28 days in 1900"},
      {"04/31/2026", "Not a date: April has 30 days"},
      {"01/00/2026", "Not a date: January has 31 days"},
      {"13/01/1991", "Not a date: the month must be 1 to 12"},
      {"00/15/1991", "Not a date: the month must be 1 to 12"},
      {"12/31/2100", range},
      {"01/01/1800", range},
      {"01/01/0100", range},
      {"13/45/2100", range},  // the year is told first
      {"1/2/12345678901", range},
      // Dates, and nothing typed: no reason.
      {" 2/28/2026", ""},
      {"12/31/2099", ""},
      {"01/01/1801", ""},
      {"02/15/0092", ""},  // a year below 100 is 19yy
      {"00/00/0000", ""},
      {"  /  /    ", ""},
      {"", ""},
  };
  const Picture picture = DatePicture(2);
  for (const auto& c : kCases) {
    EXPECT_EQ(WhyNotADate(picture, c.text), c.reason) << "\"" << c.text << "\"";
  }
  // With a month-name picture, letters that name no month count as a month fault.
  EXPECT_EQ(WhyNotADate(DatePicture(8), "05/XYZ/1991"),
            "Not a date: the month must be 1 to 12");
}

// The reason never disagrees with the reading of the date: there is one
// exactly when something was typed that gives no date.
TEST(DateEntryReasonTest, ReasonIsGivenExactlyWhenTheTextGivesNoDate) {
  const Picture picture = DatePicture(2);
  for (int year :
       {0, 1, 99, 100, 1800, 1801, 1900, 1999, 2000, 2026, 2099, 2100, 9999}) {
    for (int month = 0; month <= 13; ++month) {
      for (int day = 0; day <= 32; ++day) {
        char text[16];
        std::snprintf(text, sizeof text, "%02d/%02d/%04d", month, day, year);
        // A zero from DeformatDate means the text gave no date.
        const bool date = DeformatDate(picture, text) != 0;
        const bool reason = !WhyNotADate(picture, text).empty();
        // Text such as 00/00/0000 gives no date but counts as nothing typed, so it must get no
        // reason.
        EXPECT_EQ(reason, !date && !NoDateTyped(text)) << text;
      }
    }
  }
}

}  // namespace
}  // namespace taldo::core
