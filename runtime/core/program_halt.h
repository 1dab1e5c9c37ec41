// The "Program Halt" window: where a fatal error's report is shown.
//
// The window and its text area are fixed in fatal.h (kErrorWindow*): a box
// at row 8, column 10, 12 by 63, titled "Program Halt" on its first inner
// row; the report's lines (ErrorWindowLines) appear one by one at row 17 and
// the text area, rows 10..17, scrolls up.  The window keeps its lines between
// uses in the run.  After every eight lines "Press any key to continue" is
// shown centred on row 18; with /S on the program waits for a key, which
// acknowledges the text, and the prompt is removed.
//
// Text that no key acknowledged is shown once more when the program ends
// (ShowErrorWindowAtExit, an end step), with the prompt and a wait for a key.
#ifndef TALDO_RUNTIME_CORE_PROGRAM_HALT_H_
#define TALDO_RUNTIME_CORE_PROGRAM_HALT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace taldo::core {

// The window's colours: bright white on red.
inline constexpr uint8_t kErrorWindowAttribute = 0x4F;

// Shows `report` in the window (the fatal-error screen hook).
void ShowFatalReport(std::string_view report);

// The lines the text area holds, oldest first (at most eight).
const std::vector<std::string>& ErrorWindowText();
// True when the window holds lines that no key acknowledged.
bool ErrorWindowUnacknowledged();

// The end step: shows unacknowledged text once more with the prompt and waits
// for a key (without a keyboard it only shows it).
void ShowErrorWindowAtExit();

// Tests: an empty, acknowledged window.
void ResetErrorWindowForTest();

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_PROGRAM_HALT_H_
