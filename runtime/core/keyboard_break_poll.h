// The keyboard-break poll: Ctrl-C (or SIGINT) only sets the break-pending
// flag (runtime/console/keyboard_break.h); the program looks at it at every
// branch and loop step (condition.h) and on every idle turn of a key wait
// (the console's idle hook), and the file manager's waits call it too.
//
// A pending break is cleared and answered with the stop screen showing
// "Ctrl-Break": Enter carries on where the program was, Esc ends it with exit
// status 0.  A break that comes while the stop screen is up ends the program
// at once: error code 70 "USER ABORTED BY CONTROL BREAK", exit status 0.
#ifndef TALDO_RUNTIME_CORE_KEYBOARD_BREAK_POLL_H_
#define TALDO_RUNTIME_CORE_KEYBOARD_BREAK_POLL_H_

namespace taldo::console {
class Console;
}

namespace taldo::core {

// Fixed: the exit status of a break abort and of a quit from the stop screen.
inline constexpr int kBreakAbortExitStatus = 0;

// Answers a pending break (above); does nothing when none is pending or
// while polling is paused.
void PollKeyboardBreak();

// Makes PollKeyboardBreak the branch and loop poll and the idle hook of
// `console` (replacing an idle hook set before), and installs the bottom-row
// notice of long waits (wait_notice.h), which tells the user of Ctrl-C.
void InstallKeyboardBreakPoll(console::Console& console);
// Takes all three away again.
void RemoveKeyboardBreakPoll(console::Console& console);

// While one of these lives, polling does nothing and a break stays pending
// (the critical-error prompt and the "Program Halt" pause read keys without
// being interrupted).  Nests.
class BreakPollPause {
 public:
  BreakPollPause();
  ~BreakPollPause();
  BreakPollPause(const BreakPollPause&) = delete;
  BreakPollPause& operator=(const BreakPollPause&) = delete;
};

bool BreakPollPaused();

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_KEYBOARD_BREAK_POLL_H_
