/*
 * Keeps the lines of the "Program Halt" window in one process-wide state and redraws the window
 * from it. ShowFatalReport draws the frame and the text it already holds, then feeds each report
 * line through AddLine. AddLine appends the line, drops the oldest beyond the text area's rows,
 * redraws the area bottom-aligned and, after each full area of new lines, shows the prompt and may
 * wait for a key. Each added line sets the unacknowledged flag and only a read key clears it, so
 * ShowErrorWindowAtExit can show unseen text once more.
 */
#include "runtime/core/program_halt.h"

#include "runtime/console/console.h"
#include "runtime/core/fatal.h"
#include "runtime/core/keyboard_break_poll.h"
#include "runtime/core/runtime_screens.h"
#include "runtime/core/runtime_screens_window.h"
#include "runtime/core/text_table.h"

namespace taldo::core {
namespace {

// The first inner row holds the title.
constexpr int kTitleRow = kErrorWindowRow + 1;
constexpr int kInnerLeft = kErrorWindowColumn + 1;
constexpr int kInnerWidth = kErrorWindowWidth - 2;

struct WindowState {
  std::vector<std::string> lines;  // the text area, oldest first
  int lines_since_pause = 0;
  bool unacknowledged = false;
};

WindowState& State() {
  static WindowState state;
  return state;
}

void DrawFrame() {
  DrawBoxWindow(kErrorWindowRow, kErrorWindowColumn, kErrorWindowHeight,
                kErrorWindowWidth, kErrorWindowAttribute);
  WriteCentred(kTitleRow, kInnerLeft, kInnerWidth, Text(TextId::kProgramHalt),
               kErrorWindowAttribute);
}

// The text area, bottom-aligned: the newest line on row 17.
void DrawTextArea() {
  const auto& lines = State().lines;
  const int first_row =
      kErrorWindowTextBottom - static_cast<int>(lines.size()) + 1;
  for (int row = kErrorWindowTextTop; row <= kErrorWindowTextBottom; ++row) {
    BlankRun(row, kErrorWindowTextLeft, kErrorWindowTextWidth,
             kErrorWindowAttribute);
    if (row >= first_row) {
      WriteTextAt(row, kErrorWindowTextLeft,
                  lines[static_cast<size_t>(row - first_row)],
                  kErrorWindowAttribute);
    }
  }
}

void ShowPrompt() {
  WriteCentred(kErrorWindowPromptRow, kInnerLeft, kInnerWidth,
               Text(TextId::kPressAnyKey), kErrorWindowAttribute);
}

void RemovePrompt() {
  BlankRun(kErrorWindowPromptRow, kInnerLeft, kInnerWidth,
           kErrorWindowAttribute);
}

// Waits for a key that acknowledges the window's text.  A keyboard break is
// left pending meanwhile: the program is ending anyway.
void WaitForAcknowledgement() {
  console::Console& con = console::TheConsole();
  con.SetCursorShape(console::CursorShape::kHidden);
  // No key can come, so the text is only flushed and stays unacknowledged for the end step.
  if (!KeyboardAvailable()) {
    con.Flush();
    return;
  }
  BreakPollPause pause;
  con.ReadKey();
  State().unacknowledged = false;
}

void AddLine(const std::string& line) {
  WindowState& s = State();
  s.lines.push_back(line);
  if (s.lines.size() > static_cast<size_t>(kErrorWindowTextRows)) {
    s.lines.erase(s.lines.begin());
  }
  s.unacknowledged = true;
  DrawTextArea();
  // Counts lines since the last prompt: with eight text rows the prompt appears at the 8th, 16th,
  // ... line, not at each scroll.
  if (++s.lines_since_pause < kErrorWindowTextRows) return;
  s.lines_since_pause = 0;
  ShowPrompt();
  // Without /S the prompt is flushed so it is seen, then removed at once.
  if (CurrentRuntimeScreenOptions().pause_fatal_text) {
    WaitForAcknowledgement();
  } else {
    console::TheConsole().Flush();
  }
  RemovePrompt();
}

}  // namespace

void ShowFatalReport(std::string_view report) {
  console::Console& con = console::TheConsole();
  con.UnblankScreen();
  DrawFrame();
  DrawTextArea();
  for (const std::string& line : ErrorWindowLines(report)) AddLine(line);
  con.Flush();
}

const std::vector<std::string>& ErrorWindowText() { return State().lines; }

bool ErrorWindowUnacknowledged() { return State().unacknowledged; }

void ShowErrorWindowAtExit() {
  if (!State().unacknowledged) return;
  console::TheConsole().UnblankScreen();
  DrawFrame();
  DrawTextArea();
  ShowPrompt();
  WaitForAcknowledgement();
  RemovePrompt();
  // Cleared even when no key was read (no keyboard), so a second call does nothing.
  State().unacknowledged = false;
}

void ResetErrorWindowForTest() { State() = WindowState{}; }

}  // namespace taldo::core
