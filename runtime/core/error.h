// The error code of the run-time, its messages and fatal errors.
//
// Statements that can fail set the error code to 0 when they start and to the
// number of their failure when they fail; nothing throws across procedures.
// Codes 1..18 are the operating system's (DOS) error numbers, 19..73 the
// run-time's own.
#ifndef TALDO_RUNTIME_CORE_ERROR_H_
#define TALDO_RUNTIME_CORE_ERROR_H_

#include <string>
#include <string_view>

namespace taldo::core {

// The current error code (0: none).
int ErrorCode();
void SetErrorCode(int code);

// The message of `code` from the error table ("" for 0 and 28).
std::string ErrorMessage(int code);
// The message of the current error code.
std::string ErrorText();

// Ends the program with a fatal error: the report is shown and appended to the
// dump file, the error code becomes 72 and the process exits with status 255.
// `statement_line` is the extra line of the report ("PARAMETER 2", ...), empty
// when there is none.  Tests install a handler (see fatal.h) that must not
// return either; it may throw a test-only exception.
[[noreturn]] void FatalError(int code, std::string_view statement_line = {});

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_ERROR_H_
