// Start-up: from process entry to the main procedure, and the normal end.
//
// RunProgram does, in order:
//   1. turns a failed memory allocation into fatal error 8;
//   2. looks for the options file "OPTIONS.CTL" (current directory, then
//      each PATH directory) and lays a valid one over the text table;
//   3. arranges for the end sequence to run at process exit;
//   4. reads the command line: more than 18 arguments write "Too many
//      arguments on the command line!" to standard output, exit status 255;
//   5. raises the open-file limit to 255 (failure: "UNABLE TO ALLOCATE FILE
//      TABLE", exit status 255; the old limit is put back at the end);
//   6. sets up the switches and environment settings;
//   7. runs the start steps that other layers registered, phase by phase:
//      display, handlers, devices, run-time state;
//   8. resets the error code, the value stacks and the call stack;
//   9. calls the main procedure without arguments;
//  10. when it returns (error code 69), runs the end sequence; the exit
//      status is 0.
// The operating-system version check of the original platform always passes
// here.  The command line and the open-file limit come before the display
// steps so that their messages reach standard output before the screen is
// taken over.
#ifndef TALDO_RUNTIME_CORE_STARTUP_H_
#define TALDO_RUNTIME_CORE_STARTUP_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/procedure.h"
#include "runtime/core/switches.h"

namespace taldo::core {

// Fixed texts and numbers of start-up.
inline constexpr std::string_view kOptionsFileName = "OPTIONS.CTL";
inline constexpr int kOpenFileLimit = 255;
inline constexpr std::string_view kFileTableMessage =
    "\r\nUNABLE TO ALLOCATE FILE TABLE\r\n";
inline constexpr std::string_view kFileTableRestoreMessage =
    "\r\nUNABLE TO RESTORE FILE TABLE\r\n";
inline constexpr int kStartFailureExitStatus = 255;
inline constexpr int kNormalExitStatus = 0;

// What start-up learned from the command line, the environment and the
// options file.
struct StartupSettings {
  std::vector<std::string> arguments;  // every argument, switches included
  Switches switches;
  EnvironmentSettings environment;
  // The options file that was found, if any, and whether its table was
  // taken (a foreign signature leaves the built-in texts).
  std::optional<std::string> options_file;
  bool options_loaded = false;
};

// The settings of this run (defaults before start-up).
const StartupSettings& CurrentSettings();

// The points of start-up where other layers hook in their steps.
enum class StartPhase : int {
  kDisplay = 0,   // detect the display, take over the screen
  kHandlers = 1,  // break, Ctrl-C, critical-error and clock-tick handlers
  kDevices = 2,   // keyboard and printer in raw mode
  kState = 3,     // tables of the layers (file manager, screens, reports)
};

// A start step may fail: it returns false after writing its own message,
// and start-up then ends with exit status 255.
using StartStep = std::function<bool(const StartupSettings&)>;
void AddStartStep(StartPhase phase, std::string_view name, StartStep step);

// Reads the command line of a process started with `argv` and the process
// environment into settings.  False (and nothing set) when there are more
// than 18 arguments.
bool ReadCommandLine(int argc, const char* const* argv,
                     StartupSettings& settings);

// Looks for the options file and lays it over the text table; fills in
// `options_file` and `options_loaded`.  A missing or foreign file is not an
// error.
void LoadOptionsFile(StartupSettings& settings);

// The whole start-up, the run of the main procedure of `table` and the end
// sequence.  Returns the exit status for main() to return.
int RunProgram(int argc, const char* const* argv, const ProcedureTable& table);

// Tests: forgets the start steps and puts the default settings back.
void ResetStartupForTest();

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_STARTUP_H_
