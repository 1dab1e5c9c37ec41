/*
 * Shows a fixed window asking whether the program should quit or go on, and waits for the answer.
 * AskStop drops pending keys and draws the window inside a StopWindow, whose destructor puts back
 * the screen, the cursor and the showing mark on every way out. It then loops on keys until one
 * answers. StopScreen honours the stop-screen setting and ends the program on a quit; Stop quotes
 * the reason first.
 */
#include "runtime/core/stop_screen.h"

#include <vector>

#include "runtime/console/console.h"
#include "runtime/console/console_ops.h"
#include "runtime/console/key_codes.h"
#include "runtime/console/keyboard_break.h"
#include "runtime/core/fatal.h"
#include "runtime/core/runtime_screens.h"
#include "runtime/core/runtime_screens_window.h"
#include "runtime/core/text_table.h"

namespace taldo::core {
namespace {

// True while a StopWindow exists; StopScreenShowing reads it.
bool g_showing = false;

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Puts back what the window covered, the cursor and the showing mark, also
// when a test's end hook unwinds through the key wait.
class StopWindow {
 public:
  StopWindow()
      : console_(console::TheConsole()),
        saved_(console::save_area(kStopWindowRow, kStopWindowColumn,
                                  kStopWindowHeight, kStopWindowWidth)),
        cursor_row_(console_.cursor_row()),
        cursor_column_(console_.cursor_column()),
        cursor_shape_(console_.cursor_shape_word()),
        was_showing_(g_showing) {
    // The earlier value is kept in was_showing_, so a nested window leaves the mark set when it
    // closes.
    g_showing = true;
  }
  ~StopWindow() {
    // The covered cells come back first, then the cursor position and shape that were saved before
    // the cursor was hidden.
    console::restore_area(saved_);
    console_.SetCursor(cursor_row_, cursor_column_);
    console_.SetCursorShapeWord(cursor_shape_);
    console_.Flush();
    g_showing = was_showing_;
  }
  StopWindow(const StopWindow&) = delete;
  StopWindow& operator=(const StopWindow&) = delete;

 private:
  console::Console& console_;
  std::vector<uint8_t> saved_;
  int cursor_row_;
  int cursor_column_;
  uint16_t cursor_shape_;
  bool was_showing_;
};

void DrawStopWindow(std::string_view message) {
  constexpr uint8_t a = kStopWindowAttribute;
  DrawBoxWindow(kStopWindowRow, kStopWindowColumn, kStopWindowHeight,
                kStopWindowWidth, a);
  std::string title(Text(TextId::kProgramStop));
  title += kVersionText;
  WriteCentred(kStopTitleRow, kStopMessageLeft, kStopMessageWidth, title, a);
  WriteCentred(kStopMessageRow, kStopMessageLeft, kStopMessageWidth,
               StopMessageText(message), a);
  WriteCentred(kStopPromptRow, kStopMessageLeft, kStopMessageWidth,
               Text(TextId::kQuitOrContinue), a);
}

}  // namespace

std::string StopMessageText(std::string_view message) {
  if (message.size() > static_cast<size_t>(kStopMessageWidth)) {
    // The cut comes before the trim, so leading blanks count against the 46 characters: two
    // leading blanks before a 50-character text show 44 characters.
    message = message.substr(0, kStopMessageWidth);
  }
  return std::string(TrimBlanks(message));
}

StopAnswer AskStop(std::string_view message) {
  console::Console& con = console::TheConsole();
  // Keys typed before the window appeared were meant for the program: an
  // Esc among them would quit unseen.  Dropping them may read a Ctrl-C that
  // was waiting too; the break below is cleared with the others.
  con.FlushKeys();
  console::ClearKeyboardBreak();
  // Done first so that a blanked screen cannot hide the window.
  con.UnblankScreen();
  StopWindow window;
  DrawStopWindow(message);
  // The shape hidden here was saved by the window above, so it comes back on return.
  con.SetCursorShape(console::CursorShape::kHidden);
  for (;;) {
    const console::KeyCode key = con.ReadKey();
    switch (key) {
      case console::kKeyEsc:
      case console::kKeyCtrlEsc:
      case console::kKeyCtrlQ:
        return StopAnswer::kQuit;
      case console::kKeyEnter:
      case console::kKeyCtrlEnter:
        return StopAnswer::kContinue;
      default:
        con.Beep();
    }
  }
}

void StopScreen(std::string_view message) {
  // With the stop screen off, the message is dropped and the program simply goes on.
  if (!CurrentRuntimeScreenOptions().stop_screen) return;
  if (AskStop(message) == StopAnswer::kQuit) {
    EndProgramFromScreen(kStopQuitExitStatus);
  }
}

void Stop(std::string_view reason) {
  if (reason.empty()) {
    // The text for an empty reason goes in without quotes.
    StopScreen(Text(TextId::kNoReasonGiven));
    return;
  }
  // The quotes count toward the 46 characters shown, so a reason longer than 44 characters loses
  // its closing quote.
  std::string quoted = "'";
  quoted += reason;
  quoted += "'";
  StopScreen(quoted);
}

bool StopScreenShowing() { return g_showing; }

}  // namespace taldo::core
