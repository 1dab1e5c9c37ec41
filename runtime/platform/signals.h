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

}  // namespace taldo::platform

#endif  // TALDO_RUNTIME_PLATFORM_SIGNALS_H_
