// The run-time's own screens as a whole: the settings they follow, how they
// end the program, and their part in start-up and in the end of the program.
//
// RegisterRuntimeScreens (called by main() before RunProgram) adds:
//   start, display phase:  the terminal console when standard input and
//       output are both terminals, else a console without a keyboard whose
//       key reads end the program; the console settings from the switches
//       (/V blank delay, /B beep, /E extended keyboard; NO_COLOR or a
//       colourless terminal is the monochrome mapping); /S and /C;
//   start, handlers phase: the keyboard-break poll (branches, loops, the
//       console's idle turns), the "Program Halt" window as the fatal-error
//       screen, the critical-error prompt;
//   end steps: the unacknowledged error window shown once more (waiting for
//       a key), the cursor to the bottom line, the break poll removed, the
//       terminal given back (keyboard step), the critical-error prompt
//       removed.
#ifndef TALDO_RUNTIME_CORE_RUNTIME_SCREENS_H_
#define TALDO_RUNTIME_CORE_RUNTIME_SCREENS_H_

#include <functional>

#include "runtime/core/switches.h"

namespace taldo::core {

struct RuntimeScreenOptions {
  bool pause_fatal_text = true;  // /S: wait for a key after eight lines
  bool stop_screen = true;       // /C turns the stop screen off
};

void SetRuntimeScreenOptions(const RuntimeScreenOptions& options);
const RuntimeScreenOptions& CurrentRuntimeScreenOptions();
RuntimeScreenOptions RuntimeScreenOptionsFrom(const Switches& switches);

// Whether a user can type keys (the program runs on a terminal).  Without a
// keyboard the waits for an acknowledgement are skipped.  Default: true.
void SetKeyboardAvailable(bool available);
bool KeyboardAvailable();

// Ends the program from one of these screens: the end sequence, then exit
// with `exit_status`.  Tests install a hook that throws instead.
[[noreturn]] void EndProgramFromScreen(int exit_status);
using ProgramEndHook = std::function<void(int exit_status)>;
// The hook must not return (if it does, the program ends as usual).  Empty:
// the normal end.
void SetProgramEndHookForTest(ProgramEndHook hook);

// Registers the start and end steps above, before RunProgram; later calls
// do nothing.
void RegisterRuntimeScreens();

// The handlers phase on its own: the break poll on the current console, the
// fatal-error screen hook and the critical-error prompt.
void InstallRuntimeScreenHandlers();

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_RUNTIME_SCREENS_H_
