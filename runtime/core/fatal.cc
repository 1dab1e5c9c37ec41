/*
 * Formats the fatal-error report, cuts it into lines for the halt window, and carries out
 * FatalError. FatalError takes the last system error and the clock to build the report, sends it
 * to the screen hook or to standard error, appends it with the system description to the dump
 * file, and sets code 72. It then calls the test handler if one is set, and otherwise EndProgram.
 * The handler, the screen hook, the dump switch and a re-entry flag are process-wide state set
 * through the setters here.
 */
#include "runtime/core/fatal.h"

#include <cstdio>
#include <string>
#include <utility>

#include "runtime/core/dump_file.h"
#include "runtime/core/end_sequence.h"
#include "runtime/core/error.h"
#include "runtime/platform/dos_error.h"
#include "runtime/platform/standard_streams.h"

namespace taldo::core {
namespace {

constexpr std::string_view kInternalError = "** INTERNAL ERROR **";
constexpr int kInternalErrorShown = error_code::kFirstInternal;
// A write that found no room (14 with extended error 39) says so, as a
// sharing violation does, instead of "UNKNOWN DOS ERROR".
constexpr std::string_view kDiskFull = "DISK FULL";

FatalHandler& Handler() {
  static FatalHandler handler;
  return handler;
}

FatalScreenHook& ScreenHook() {
  static FatalScreenHook hook;
  return hook;
}

// Stays set on the normal path, so a fatal error raised by the screen hook, the dump or an end
// step skips the report and goes straight to the end.
bool g_handling = false;

bool& DumpFileWritten() {
  static bool written = true;
  return written;
}

std::string FormatDate(const platform::LocalDateTime& now) {
  char text[32];
  std::snprintf(
      text, sizeof text, "%2u/%02u/%02u", static_cast<unsigned>(now.month),
      static_cast<unsigned>(now.day), static_cast<unsigned>(now.year % 100));
  return text;
}

std::string FormatTime(const platform::LocalDateTime& now) {
  int hour = now.hour % 12;
  // Twelve-hour clock: hour 0 shows as 12 AM, 12 as 12 PM and 13 as 1 PM.
  if (hour == 0) hour = 12;
  char text[32];
  std::snprintf(text, sizeof text, "%2d:%02d %s", hour, now.minute,
                now.hour < 12 ? "AM" : "PM");
  return text;
}

}  // namespace

std::string FormatFatalReport(int code, std::string_view statement_line,
                              int system_error, int extended_error,
                              const platform::LocalDateTime& now) {
  int shown_code = code;
  std::string message;
  // Codes 0..73 and 90 take their table message and 999 the replaceable text; any other code, such
  // as 500, shows as the internal error.
  if ((code >= 0 && code <= error_code::kLast) ||
      code == error_code::kNoByteLocks) {
    message = ErrorMessage(code);
  } else if (code == error_code::kSpecial) {
    message = SpecialErrorText();
  } else {
    shown_code = kInternalErrorShown;
    message = kInternalError;
  }

  int shown_system = system_error;
  std::string system_message;
  // The branches are tried in order, so the two extended-error cases win over the equal-code case.
  // For example, code 5 with system error 5 and no sharing extended error shows 0 with no text.
  if (system_error == error_code::kAccessDenied &&
      extended_error == platform::kDosExtendedSharingViolation) {
    shown_system = platform::kDosExtendedSharingViolation;
    system_message = ErrorMessage(error_code::kSharingViolation);
  } else if (system_error == platform::kDosUnknownError &&
             extended_error == platform::kDosExtendedDiskFull) {
    shown_system = platform::kDosExtendedDiskFull;
    system_message = kDiskFull;
  } else if (system_error == code) {
    shown_system = 0;
  } else if (system_error >= 1 && system_error <= error_code::kLastDosError) {
    system_message = ErrorMessage(system_error);
  } else {
    system_message = ErrorMessage(error_code::kUnknownDosError);
  }

  std::string text;
  text.append(kProductName).append(" ").append(kVersionText).append(" ");
  text.append(FormatDate(now)).append(" ").append(FormatTime(now));
  text.append("\r\n").append(statement_line).append("\r\n");
  text.append("ERROR CODE:").append(std::to_string(shown_code)).append(" ");
  text.append(message).append("\r\n");
  text.append("DOS ERROR :").append(std::to_string(shown_system)).append(" ");
  text.append(system_message).append("\r\n");
  return text;
}

std::vector<std::string> ErrorWindowLines(std::string_view report) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;  // a line has been started and not ended by a line feed
  for (const char c : report) {
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      continue;
    }
    // A full line is pushed only when one more character arrives. A 59-character line followed by
    // a line feed therefore yields one line, while 60 characters yield lines of 59 and 1.
    if (line.size() == kErrorWindowTextWidth) {
      lines.push_back(line);
      line.clear();
    }
    line.push_back(c);
    open = true;
  }
  // A report ending in a line feed leaves `open` false, so no empty last line is added; an empty
  // report gives no lines.
  if (open) lines.push_back(line);
  return lines;
}

void SetFatalHandler(FatalHandler handler) { Handler() = std::move(handler); }

void SetDumpFileWritten(bool written) { DumpFileWritten() = written; }

void SetFatalScreenHook(FatalScreenHook hook) {
  ScreenHook() = std::move(hook);
}

void FatalError(int code, std::string_view statement_line) {
  FatalReport report;
  report.code = code;
  report.statement_line = std::string(statement_line);
  // The report and the dump are attempted once: a fatal error raised while
  // they are being made goes straight to the end.
  if (!g_handling) {
    g_handling = true;
    const platform::DosError system = platform::LastDosError();
    report.system_error = system.code;
    report.extended_error = system.extended;
    report.text =
        FormatFatalReport(code, statement_line, system.code, system.extended,
                          platform::CurrentClock().Now());
    if (ScreenHook()) {
      ScreenHook()(report.text);
    } else {
      platform::WriteStandardError(report.text);
    }
    if (DumpFileWritten()) {
      AppendToDumpFile(report.text + CurrentSystemDescription());
    }
  }
  SetErrorCode(error_code::kRunTimeHalt);
  if (Handler()) {
    // Cleared only on the test path, so the next fatal error in the same test gets a full report.
    g_handling = false;
    // Called through a copy, so a handler that replaces itself through SetFatalHandler keeps
    // running.
    const FatalHandler handler = Handler();
    handler(report);
  }
  EndProgram(kFatalExitStatus);
}

}  // namespace taldo::core
