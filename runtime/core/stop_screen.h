// The stop screen: the program asks the user whether to go on.
//
// The window (fixed; rows and columns from 1) is a box at row 10, column 16,
// 7 rows by 50 columns.  Its first inner row (11) holds the title "Program
// Stop  " + the version text, centred; row 13 the message, centred over
// columns 18..63 (at most 46 characters); row 15 "Press Esc to quit program,
// Enter to continue", centred.
//
// Keys: Esc, Ctrl-Esc and Ctrl-Q quit (the program ends with exit status 0);
// Enter and Ctrl-Enter remove the window and carry on; any other key beeps.
// A keyboard break while the window is up ends the program at once
// (keyboard_break_poll.h).  Switch /C turns the stop screen off altogether.
#ifndef TALDO_RUNTIME_CORE_STOP_SCREEN_H_
#define TALDO_RUNTIME_CORE_STOP_SCREEN_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace taldo::core {

inline constexpr int kStopWindowRow = 10;
inline constexpr int kStopWindowColumn = 16;
inline constexpr int kStopWindowHeight = 7;
inline constexpr int kStopWindowWidth = 50;
inline constexpr int kStopTitleRow = 11;
inline constexpr int kStopMessageRow = 13;
inline constexpr int kStopMessageLeft = 18;
inline constexpr int kStopMessageWidth = 46;
inline constexpr int kStopPromptRow = 15;
// The window's colours: bright white on blue.
inline constexpr uint8_t kStopWindowAttribute = 0x1F;
// Fixed: the exit status of a quit from the stop screen.
inline constexpr int kStopQuitExitStatus = 0;

enum class StopAnswer { kContinue, kQuit };

// The message as the window shows it: at most 46 characters of `message`,
// then trimmed of blanks at both ends.
std::string StopMessageText(std::string_view message);

// Shows the window, waits for Esc/Ctrl-Esc/Ctrl-Q or Enter/Ctrl-Enter
// (beeping at other keys), removes the window and returns the answer.  Keys
// typed before the window appeared are dropped and any pending break is
// cleared first.  The screen under the window, the cursor
// and its shape are put back.
StopAnswer AskStop(std::string_view message);

// The stop screen: does nothing under /C; a quit ends the program with exit
// status 0; otherwise returns.
void StopScreen(std::string_view message);

// The application's stop statement: the stop screen with `reason` in single
// quotes ('...'), or "NO REASON GIVEN" when the reason is empty.
void Stop(std::string_view reason = {});

// True while AskStop waits for its key.
bool StopScreenShowing();

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_STOP_SCREEN_H_
