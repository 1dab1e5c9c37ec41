// The few operating-system services taldofile needs beyond the run-time's
// platform layer: the current folder, standard input and output, whether
// standard output is a terminal, and the process's exit.
#ifndef TALDO_TOOLS_TOOL_PLATFORM_H_
#define TALDO_TOOLS_TOOL_PLATFORM_H_

#include <string>
#include <string_view>

namespace taldo::tools {

// Makes `path` the current folder; false (with `*error`) when it fails.
bool ChangeDirectory(const std::string& path, std::string* error);
// All of standard input; false on a read error.
bool ReadStandardInput(std::string* text);
void WriteOut(std::string_view text);
void WriteErr(std::string_view text);
bool StandardErrorIsTerminal();
// A temporary folder for work files ($TMPDIR or /tmp).
std::string TemporaryFolder();
// Ends the process at once with `status` (after flushing nothing).
[[noreturn]] void ExitNow(int status);

}  // namespace taldo::tools

#endif  // TALDO_TOOLS_TOOL_PLATFORM_H_
