// Signals of an interactive program on a terminal.  The handlers only set
// flags that the main flow polls, except where the process is about to stop
// or die: then they put the terminal back first (EmergencyRestore of
// terminal.h), so that no signal leaves the user's terminal in raw mode.
//
//  SIGINT                      keyboard break requested from outside: a flag
//  SIGWINCH                    the window size changed: a flag
//  SIGTSTP                     terminal restored, the process stops; when it
//                              continues, raw mode is entered again and a
//                              flag asks for a full redraw
//  SIGTERM, SIGHUP, SIGQUIT    terminal restored, then the default action
//  SIGSEGV, SIGBUS, SIGFPE,    (the signal is raised again, so the exit
//  SIGILL, SIGABRT             status and core dump are the usual ones)
#ifndef TALDO_RUNTIME_PLATFORM_SIGNALS_H_
#define TALDO_RUNTIME_PLATFORM_SIGNALS_H_

#include <cstddef>

namespace taldo::platform {

// Installs the handlers.  `reenter` (at most 255 bytes, copied) is written
// to the terminal when the process continues after a stop.  Calling it again
// replaces the bytes.
void InstallTerminalSignals(const char* reenter, size_t size);
// Puts the previous handlers back.
void RemoveTerminalSignals();

// Each returns whether its signal came since the last call, and clears it.
bool TakeInterruptSignal();
bool TakeResizeSignal();
bool TakeContinueSignal();

// Holds the signals that would end or stop the process from outside (SIGHUP,
// SIGTERM, SIGINT, SIGQUIT, and SIGTSTP so that a stopped station never sits
// on a file's header lock) for the life of the object.  An update of a
// record file takes one from its first write to the end of its commit, so
// that a station closed or told to end in between finishes the update first.
// A signal that arrives meanwhile stays pending and is acted on when the
// outermost hold ends, exactly as it would have been on arrival: its handler
// runs (the terminal is restored and the default action follows), or,
// without a handler, its default action.  Holds nest; only the outermost
// one blocks and unblocks.  SIGKILL cannot be held.  The process is meant to
// be single-threaded while a hold is taken; threads started inside a hold
// inherit it.
class HoldFatalSignals {
 public:
  HoldFatalSignals();
  ~HoldFatalSignals();
  HoldFatalSignals(const HoldFatalSignals&) = delete;
  HoldFatalSignals& operator=(const HoldFatalSignals&) = delete;
};

// The depth of the holds in force (0 when none).
int FatalSignalHoldDepth();

// Ends every hold in force at once, so that a held signal is acted on now.
// For a path that will never return to the holders (a fatal error that ends
// the program after waiting for a key): their destructors then do nothing.
void DropFatalSignalHolds();

}  // namespace taldo::platform

#endif  // TALDO_RUNTIME_PLATFORM_SIGNALS_H_
