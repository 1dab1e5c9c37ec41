// Turns the console's cells into the bytes that show them on a terminal
// (xterm-compatible control sequences, UTF-8 text).  It keeps a shadow of
// what the terminal shows, so that each frame writes only the cells that
// changed; the caller writes a frame with one write.
//
// The 80 x 25 screen is centred in a larger terminal.  A terminal smaller
// than that shows a request to enlarge it instead.  Colours are the 16 PC
// colours as SGR codes, blink as SGR 5; in monochrome (NO_COLOR) only bold,
// underline, reverse and blink are used.
#ifndef TALDO_RUNTIME_CONSOLE_TERMINAL_ENCODER_H_
#define TALDO_RUNTIME_CONSOLE_TERMINAL_ENCODER_H_

#include <array>
#include <cstdint>
#include <string>

#include "runtime/console/console_device.h"
#include "runtime/console/screen_buffer.h"

namespace taldo::console {

class TerminalEncoder {
 public:
  // Terminal size in rows and columns; a change redraws everything.
  void SetSize(int rows, int columns);
  void SetMonochrome(bool on);
  // Forgets what the terminal shows: the next frame redraws everything.
  void Invalidate() { shadow_valid_ = false; }

  // The bytes that bring the terminal from the shadow to `image`; empty
  // when nothing changed.
  std::string Encode(const ScreenImage& image);

  bool too_small() const {
    return rows_ < kScreenRows || columns_ < kScreenColumns;
  }
  int top() const { return top_; }
  int left() const { return left_; }

 private:
  void AppendSgr(uint8_t attribute, std::string* out);
  void AppendMove(int row, int column, std::string* out);
  std::string EncodeTooSmall();

  int rows_ = kScreenRows;
  int columns_ = kScreenColumns;
  int top_ = 0;   // terminal row (0-based) of screen row 1
  int left_ = 0;  // terminal column (0-based) of screen column 1
  bool monochrome_ = false;
  bool shadow_valid_ = false;
  bool showed_request_ = false;
  std::array<Cell, kScreenCells> shadow_{};
  int shown_cursor_row_ = -1;
  int shown_cursor_column_ = -1;
  int shown_cursor_style_ = -1;  // -1 unknown, 0 hidden, else DECSCUSR
  int sgr_attribute_ = -1;       // attribute of the last SGR written
};

}  // namespace taldo::console

#endif  // TALDO_RUNTIME_CONSOLE_TERMINAL_ENCODER_H_
