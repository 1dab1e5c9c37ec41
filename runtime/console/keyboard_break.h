// The keyboard break: Ctrl-C typed on the terminal (or SIGINT from outside)
// only sets the break-pending flag.  The run-time polls it at branches,
// loops and key waits and clears it when it answers the break.
#ifndef TALDO_RUNTIME_CONSOLE_KEYBOARD_BREAK_H_
#define TALDO_RUNTIME_CONSOLE_KEYBOARD_BREAK_H_

#include <functional>

namespace taldo::console {

// Sets the flag (the terminal input does this for Ctrl-C).
void SetKeyboardBreak();
// Whether a break is pending; SIGINT counts as one.  Before looking, the
// input pump (if set) may read the terminal, at most once per clock tick,
// so that a Ctrl-C typed during long work is seen.
bool KeyboardBreakPending();
// Returns whether a break was pending and clears it.
bool TakeKeyboardBreak();
void ClearKeyboardBreak();

// The function that reads pending terminal input without waiting (the
// terminal console installs it); empty to remove.
void SetKeyboardBreakPump(std::function<void()> pump);

}  // namespace taldo::console

#endif  // TALDO_RUNTIME_CONSOLE_KEYBOARD_BREAK_H_
