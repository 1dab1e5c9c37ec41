// The commands of taldofile.  Each works on the CASES file set of the
// current folder and returns the process's exit status (see README.txt).
#ifndef TALDO_TOOLS_COMMANDS_H_
#define TALDO_TOOLS_COMMANDS_H_

#include <string>
#include <vector>

namespace taldo::tools {

// Exit statuses (fixed: scripts test them).
inline constexpr int kExitOk = 0;
inline constexpr int kExitProblems = 1;  // check found problems; bad input
inline constexpr int kExitCannotOpen = 2;
inline constexpr int kExitUsage = 64;

int CheckCommand();
int InfoCommand();
// `order`: "record" or the name of a key order (case, caption, date, atty,
// acct).
int ExportCommand(const std::string& order);
int ImportCommand();
int BuildCommand();

// Text of a run-time error number: "46 KEY FILE MUST BE REBUILT".
std::string CodeText(int code);
// The data file's full path in the current folder ("" when it cannot be
// formed, with the reason written to standard error).
std::string CasesPath();

}  // namespace taldo::tools

#endif  // TALDO_TOOLS_COMMANDS_H_
