// The end sequence: what runs at every exit of the program, normal or not.
//
// Layers register their end steps (restore the console, close every file,
// remove temporary files, ...) with a position; the sequence runs them in
// ascending position, registration order breaking ties, exactly once per
// process.  Start-up arranges for the sequence to run at process exit, so a
// plain exit() also runs it; EndProgram is the usual way out.
#ifndef TALDO_RUNTIME_CORE_END_SEQUENCE_H_
#define TALDO_RUNTIME_CORE_END_SEQUENCE_H_

#include <functional>
#include <string_view>

namespace taldo::core {

// Positions of the end steps, in the order the program ends.
enum class EndStepOrder : int {
  kErrorWindow = 100,     // show unacknowledged fatal-error text, wait a key
  kCursorToBottom = 200,  // move the cursor to the bottom line
  kPrinter = 300,         // printer back to cooked mode
  kNumLock = 400,         // restore the Num Lock state
  kCursorShape = 500,     // restore the cursor shape
  kClockTick = 600,       // remove the clock-tick handler
  kCtrlC = 700,           // restore the Ctrl-C handling
  kTemporaryFiles = 800,  // remove temporary files
  kCloseFiles = 900,      // close every file still open
  kFileTable = 1000,      // restore the open-file limit
  kBreak = 1100,          // restore break checking and its handler
  kKeyboard = 1200,       // keyboard (terminal) back to cooked mode
  kCriticalError = 1300,  // remove the critical-error handler
};

using EndStep = std::function<void()>;

// Adds `step` at `order`.  `name` is for diagnostics only.  A step added
// while the sequence runs is ignored.
void AddEndStep(EndStepOrder order, std::string_view name, EndStep step);

// Runs the registered steps once; later calls do nothing.  A step that ends
// the process itself (a fatal error inside a step) leaves the remaining steps
// to the atexit hook, which continues after the failed step.
void RunEndSequence();

// True once the end sequence has started.
bool EndSequenceStarted();

// Runs the end sequence and ends the process with `exit_status` (0 normal
// end, 255 fatal error).
[[noreturn]] void EndProgram(int exit_status);

// Arranges for RunEndSequence to run at process exit.  Idempotent.
void RunEndSequenceAtExit();

// Tests: forgets every step and the "already run" mark.
void ResetEndSequenceForTest();

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_END_SEQUENCE_H_
