// Standard input and standard error, used without the C library's buffers:
// the fatal-error report before a screen exists, and the shell tool's
// messages and input.  (Standard output: WriteStandardOutput in process.h.)
#ifndef TALDO_RUNTIME_PLATFORM_STANDARD_STREAMS_H_
#define TALDO_RUNTIME_PLATFORM_STANDARD_STREAMS_H_

#include <string>
#include <string_view>

namespace taldo::platform {

// Writes `text` to standard error at once, retrying short writes; failures
// are ignored (there is nobody left to tell).
void WriteStandardError(std::string_view text);

// True when standard error is a terminal (progress lines are shown there).
bool StandardErrorIsTerminal();

// All of standard input into `text`; false on a read error.
bool ReadStandardInput(std::string* text);

}  // namespace taldo::platform

#endif  // TALDO_RUNTIME_PLATFORM_STANDARD_STREAMS_H_
