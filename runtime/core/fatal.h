// Fatal errors: the report, its way to the screen and the dump file, and the
// end of the program.
//
// FatalError (error.h) does, in order:
//   1. builds the report (FormatFatalReport) from the code, the statement
//      line, the system's last error and the clock;
//   2. hands it to the screen hook, which shows it in the "Program Halt"
//      window (until the screen engine installs one: standard error);
//   3. appends the report and the system description to the dump file
//      (unless SetDumpFileWritten(false));
//   4. sets the error code to 72 and ends the program with exit status 255
//      through the end sequence (or calls the test handler instead).
// A fatal error raised while another is being handled skips the report and
// goes straight to the end.
#ifndef TALDO_RUNTIME_CORE_FATAL_H_
#define TALDO_RUNTIME_CORE_FATAL_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/platform/clock.h"

namespace taldo::core {

// Fixed texts of the report's first line.
inline constexpr std::string_view kProductName = "KORVANE";
inline constexpr std::string_view kVersionText = "Version 2.1 Release 218A";
// Fixed: the exit status of a fatal error.
inline constexpr int kFatalExitStatus = 255;

// What a fatal error reported.
struct FatalReport {
  int code = 0;                // the code FatalError was given
  std::string statement_line;  // the extra line ("" when none)
  std::string text;            // the report as formatted, with "\r\n"
  // The system's last error as the report shows it (platform::DosError).
  int system_error = 0;
  int extended_error = 0;
};

// The report for fatal error `code`:
//   "%s %s %s %s\r\n%s\r\nERROR CODE:%d %s\r\nDOS ERROR :%d %s\r\n"
// with "KORVANE", the version text, the date "%2u/%02u/%02u" (month, day, two
// digits of the year), the time "%2d:%02d %s" (hour 1..12, minute, AM/PM),
// the statement line, the code and its message, the system error and its
// message.  Codes outside 0..73 and 999 show as 1000 "** INTERNAL ERROR **".
// The system error 5 with extended error 32 shows as 32 "SHARING VIOLATION";
// one equal to the code shows as 0 with no text; otherwise 1..18 show their
// message and anything else "UNKNOWN DOS ERROR".
std::string FormatFatalReport(int code, std::string_view statement_line,
                              int system_error, int extended_error,
                              const platform::LocalDateTime& now);

// The "Program Halt" window (fixed; rows and columns from 1): a box at row 8,
// column 10, 12 rows by 63 columns; its text area is rows 10..17, columns
// 12..70.  New lines appear at row 17 and the area scrolls up; after every
// kErrorWindowTextRows lines "Press any key to continue" is shown centred on
// row 18.
inline constexpr int kErrorWindowRow = 8;
inline constexpr int kErrorWindowColumn = 10;
inline constexpr int kErrorWindowHeight = 12;
inline constexpr int kErrorWindowWidth = 63;
inline constexpr int kErrorWindowTextTop = 10;
inline constexpr int kErrorWindowTextBottom = 17;
inline constexpr int kErrorWindowTextLeft = 12;
inline constexpr int kErrorWindowTextRight = 70;
inline constexpr int kErrorWindowTextRows = 8;
inline constexpr int kErrorWindowTextWidth = 59;
inline constexpr int kErrorWindowPromptRow = 18;

// The report cut into the window's lines: carriage returns are dropped; a
// line feed, or a line reaching the right edge of the text area, starts a new
// line.  The empty line after the report's last line feed is not included.
std::vector<std::string> ErrorWindowLines(std::string_view report);

// Test handler: called instead of ending the process, after the report has
// been shown and logged and the error code set to 72.  It must not return
// (tests throw their own exception); if it does, the program ends as usual.
// An empty handler puts the normal end back.
using FatalHandler = std::function<void(const FatalReport&)>;
void SetFatalHandler(FatalHandler handler);

// Whether a fatal error appends its report to the dump file (the default).
// A program that reports its stops in a line of its own and leaves no file
// behind (the file tool run from scripts) turns it off.
void SetDumpFileWritten(bool written);

// Shows the report on the screen (the screen engine's "Program Halt"
// window).  An empty hook writes the report to standard error.
using FatalScreenHook = std::function<void(std::string_view report)>;
void SetFatalScreenHook(FatalScreenHook hook);

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_FATAL_H_
