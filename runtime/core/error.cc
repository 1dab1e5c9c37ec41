/*
 * Maps error numbers to their fixed message texts and holds the run-time's process-wide error
 * state: the current code, one subject tied to a code, and the replaceable text of code 999.
 * ErrorMessage is a pure lookup on its argument. ErrorText reads the current code and adds the
 * subject only while the subject's code matches it, so a subject left from an earlier error is
 * ignored. The setters overwrite the state, and the readers return copies of it.
 */
#include "runtime/core/error.h"

#include <string_view>

namespace taldo::core {
namespace {

// The error table, code 0..73 (fixed texts).
constexpr std::string_view kMessages[error_code::kLast + 1] = {
    "",                                              // 0
    "INVALID FUNCTION NUMBER",                       // 1
    "FILE NOT FOUND",                                // 2
    "PATH NOT FOUND",                                // 3
    "TOO MANY OPEN FILES",                           // 4
    "ACCESS DENIED",                                 // 5
    "INVALID HANDLE",                                // 6
    "MEMORY CORRUPTED",                              // 7
    "INSUFFICIENT MEMORY",                           // 8
    "INVALID MEMORY BLOCK ADDRESS",                  // 9
    "INVALID ENVIRONMENT",                           // 10
    "INVALID FORMAT",                                // 11
    "INVALID ACCESS CODE",                           // 12
    "INVALID DATA",                                  // 13
    "UNKNOWN DOS ERROR",                             // 14
    "INVALID DRIVE",                                 // 15
    "CAN'T DELETE CURRENT DIRECTORY",                // 16
    "NOT SAME DEVICE",                               // 17
    "NO MORE FILES",                                 // 18
    "MODULE NOT FOUND",                              // 19
    "PROCEDURE OR FUNCTION NOT FOUND",               // 20
    "SUBSCRIPT OUT OF RANGE",                        // 21
    "INCORRECT NUMBER OF PARAMETERS",                // 22
    "DEFINED AS FUNCTION IN BINARY MODULE",          // 23
    "DEFINED AS PROCEDURE IN BINARY MODULE",         // 24
    "EXTERNAL PARAMETER NOT PASSED",                 // 25
    "FLOATING POINT EXCEPTION ERROR",                // 26
    "DATA FILE DOES NOT MATCH PROGRAM",              // 27
    "",                                              // 28
    "RETURN LOCATION WOULD BE OVERLAID",             // 29
    "ENTRY NOT FOUND",                               // 30
    "ENTRY NOT AVAILABLE",                           // 31
    "FILE IS ALREADY LOCKED",                        // 32
    "RECORD NOT AVAILABLE",                          // 33
    "END OF FILE",                                   // 34
    "RECORD NOT FOUND",                              // 35
    "INVALID DATA FILE",                             // 36
    "FILE NOT OPEN",                                 // 37
    "INVALID KEY FILE",                              // 38
    "TOO MANY KEYS",                                 // 39
    "CREATES DUPLICATE KEY",                         // 40
    "MODULE NOT COMPILED WITH CURRENT GLOBAL DATA",  // 41
    "INVALID KEY DECLARATION",                       // 42
    "RECORD IS ALREADY HELD",                        // 43
    "INVALID KORVANE PROGRAM",                       // 44
    "INVALID FILENAME",                              // 45
    "KEY FILE MUST BE REBUILT",                      // 46
    "INVALID RECORD DECLARATION",                    // 47
    ".SYM FILE NOT FOUND",                           // 48
    "UNABLE TO LOG TRANSACTION",                     // 49
    "MISSING RETURN",                                // 50
    "FILE ALREADY OPEN",                             // 51
    " HAS COMPILE ERRORS",                           // 52
    "INVALID KORVANE FILE",                          // 53
    "NO CREATE ATTRIBUTE",                           // 54
    "FILE MUST BE SHARED",                           // 55
    "KEY AND FILE MISMATCH",                         // 56
    "EXTERNAL PARAMETER TYPE MISMATCH",              // 57
    "NO OPEN SCREEN",                                // 58
    "LOGOUT ALREADY ACTIVE",                         // 59
    "INVALID MEMO FILE",                             // 60
    "EXTERNAL PARAMETER EXPECTED",                   // 61
    "ASK/ACCEPT IN IDLE PROCEDURE",                  // 62
    "EXCLUSIVE ACCESS REQUIRED",                     // 63
    "SHARING VIOLATION",                             // 64
    "UNABLE TO ROLLBACK TRANSACTION",                // 65
    "INVALID FILE EXTENSION",                        // 66
    "FILE OPENED READ-ONLY",                         // 67
    "VIRTUAL MEMORY ERROR",                          // 68
    "NORMAL END OF PROGRAM",                         // 69
    "USER ABORTED BY CONTROL BREAK",                 // 70
    "CRITICAL ERROR ABORT",                          // 71
    "RUN TIME HALT",                                 // 72
    "MEMO FILE NOT FOUND",                           // 73
};

// Returned for negative codes and for codes above kLast other than kNoByteLocks.
constexpr std::string_view kUnknownErrorText = "UNKNOWN ERROR";
// Base text of kNoByteLocks, which lies outside the table and has to be matched before the range
// check.
constexpr std::string_view kNoByteLocksText =
    "NO BYTE-RANGE LOCKS ON THE FILE SYSTEM";

// Keeps the code alongside the text so ErrorText can tell whether the subject still applies. The
// default code is kNone, so an unset subject never matches kNoByteLocks.
struct ErrorSubject {
  int code = error_code::kNone;
  std::string text;
};

// Function-local static; each SetErrorSubject call replaces it, so only the latest subject is
// kept.
ErrorSubject& Subject() {
  static ErrorSubject subject;
  return subject;
}

// Holds whatever SetErrorCode last stored; FatalError stores kRunTimeHalt here.
int g_error_code = error_code::kNone;

// Empty until SetSpecialErrorText is called.
std::string& SpecialText() {
  static std::string text;
  return text;
}

}  // namespace

int ErrorCode() { return g_error_code; }

void SetErrorCode(int code) { g_error_code = code; }

// The order matters: kNoByteLocks is above kLast and would otherwise fall to the unknown text.
// Examples: -1 or 74 give "UNKNOWN ERROR", 0 and 28 give an empty string, and 2 gives "FILE NOT
// FOUND".
std::string ErrorMessage(int code) {
  if (code == error_code::kNoByteLocks) return std::string(kNoByteLocksText);
  // Guards the array index: the table has kLast + 1 entries, so 73 is the highest valid index.
  if (code < 0 || code > error_code::kLast)
    return std::string(kUnknownErrorText);
  return std::string(kMessages[code]);
}

std::string ErrorText() {
  const ErrorSubject& subject = Subject();
  // All three tests are needed: the current code is kNoByteLocks, the subject was set for that
  // same code, and it is non-empty. Example: subject (90, "DATA") with current code 90 gives the
  // base text plus " OF DATA"; with current code 2 it gives "FILE NOT FOUND".
  if (g_error_code == error_code::kNoByteLocks &&
      subject.code == g_error_code && !subject.text.empty()) {
    // "... ON THE FILE SYSTEM OF <folder>"
    return std::string(kNoByteLocksText) + " OF " + subject.text;
  }
  return ErrorMessage(g_error_code);
}

// Replaces any earlier subject; it shows in ErrorText only while the current code equals `code`.
void SetErrorSubject(int code, std::string_view subject) {
  Subject().code = code;
  Subject().text = std::string(subject);
}

// Read by the fatal report for kSpecial; an empty text leaves that report's message blank.
void SetSpecialErrorText(std::string_view text) { SpecialText() = text; }

std::string SpecialErrorText() { return SpecialText(); }

}  // namespace taldo::core
