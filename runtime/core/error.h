// The error code of the run-time, its messages and fatal errors.
//
// Statements that can fail set the error code to 0 when they start and to the
// number of their failure when they fail; nothing throws across procedures.
// Codes 1..18 are the operating system's (DOS) error numbers, 19..73 the
// run-time's own, 1000 and up internal states that are always fatal.
#ifndef TALDO_RUNTIME_CORE_ERROR_H_
#define TALDO_RUNTIME_CORE_ERROR_H_

#include <string>
#include <string_view>

namespace taldo::core {

// Fixed error numbers that the run-time itself names.  In their own
// namespace so that they never clash with a file's local names.
namespace error_code {
inline constexpr int kNone = 0;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInsufficientMemory = 8;
inline constexpr int kUnknownDosError = 14;
inline constexpr int kLastDosError = 18;
inline constexpr int kEntryNotFound = 30;
inline constexpr int kEntryNotAvailable = 31;
inline constexpr int kSharingViolation = 64;
inline constexpr int kVirtualMemoryError = 68;
inline constexpr int kNormalEnd = 69;
inline constexpr int kUserAbortedByBreak = 70;
inline constexpr int kCriticalErrorAbort = 71;
inline constexpr int kRunTimeHalt = 72;
inline constexpr int kLast = 73;
// Beyond the table: a folder whose file system gives no byte-range locks, so
// that its files cannot be shared safely (SHARE, and any open whose sharing
// mode cannot be enforced there).
inline constexpr int kNoByteLocks = 90;
inline constexpr int kSpecial = 999;
inline constexpr int kFirstInternal = 1000;
}  // namespace error_code

// The current error code (0: none).
int ErrorCode();
void SetErrorCode(int code);

// The message of `code` from the error table: "" for 0 and 28, the table's
// message for 1..73, the message of kNoByteLocks, "UNKNOWN ERROR" for any
// other code.
std::string ErrorMessage(int code);
// The message of the current error code; when the code is the one last
// given a subject (SetErrorSubject), the message names that subject.
std::string ErrorText();
// Names what the error `code` is about (a folder for kNoByteLocks), for
// ErrorText while the current error code is `code`.
void SetErrorSubject(int code, std::string_view subject);

// The one replaceable text of code 999, shown by a fatal error of that code
// (empty unless set; nothing in this program sets it).
void SetSpecialErrorText(std::string_view text);
std::string SpecialErrorText();

// Ends the program with a fatal error: the report is shown and appended to the
// dump file, the error code becomes 72 and the process exits with status 255.
// `statement_line` is the extra line of the report ("PARAMETER 2", ...), empty
// when there is none.  Tests install a handler (see fatal.h) that must not
// return either; it may throw a test-only exception.
[[noreturn]] void FatalError(int code, std::string_view statement_line = {});

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_ERROR_H_
