// The command line: splitting the argument text into arguments.
//
// The text is split at blanks and commas.  A comma ends an argument; a comma
// with no argument before it (since the start or the previous comma) yields an
// empty argument.  A double quote at the start of an argument opens a quoted
// part that runs to the next double quote (or the end of the text) and is one
// argument without its quotes, blanks and commas included; a double quote
// inside an unquoted argument is an ordinary character.  Control characters
// (below 0x20 and 0x7F) count as blanks, inside quotes too.
#ifndef TALDO_RUNTIME_CORE_COMMAND_LINE_H_
#define TALDO_RUNTIME_CORE_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

namespace taldo::core {

// At most this many arguments are accepted (fixed).
inline constexpr int kMaxArguments = 18;
// Written to standard output when there are more (fixed).
inline constexpr std::string_view kTooManyArgumentsMessage =
    "\r\nToo many arguments on the command line!\r\n";

// Splits `text` into every argument it holds (the caller checks the count
// against kMaxArguments).
std::vector<std::string> SplitCommandLine(std::string_view text);

// The argument text of a process started with `argv` (argv[0], the program
// name, excluded): the words joined with blanks.  A word that is empty or
// holds a blank or control character is put in double quotes so that it stays
// one argument; double quotes inside such a word cannot be kept and are left
// out.
std::string JoinArgv(int argc, const char* const* argv);

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_COMMAND_LINE_H_
