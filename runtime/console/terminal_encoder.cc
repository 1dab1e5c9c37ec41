/*
 * Turns a PC screen image into terminal output, writing only the cells that differ from a shadow
 * copy of what was last sent. SetSize centres the PC screen inside the terminal and SetMonochrome
 * switches the colour mapping; both invalidate the shadow, so the next Encode clears the terminal
 * and redraws every cell. Encode skips cursor moves between adjacent changed cells and skips SGR
 * codes when the attribute is unchanged. It then places and styles the cursor, and wraps frames
 * that changed cells in synchronized-update brackets. A terminal too small for the screen gets a
 * one-time request to enlarge it instead.
 */
#include "runtime/console/terminal_encoder.h"

#include <algorithm>
#include <string_view>

#include "runtime/console/cp437.h"

namespace taldo::console {
namespace {

// ANSI colour number of each PC colour 0..7 (fixed by both standards).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// DECSCUSR styles (fixed): steady block, steady underline, steady bar.
constexpr int kStyleBlock = 2;
constexpr int kStyleUnderline = 4;
constexpr int kStyleBar = 6;

constexpr std::string_view kSyncBegin = "\x1b[?2026h";
constexpr std::string_view kSyncEnd = "\x1b[?2026l";

// The cursor style for a PC cursor shape word: a start line near the end
// line is an underline, one in the middle a half block (shown as a bar), a
// start line at the top a block.  0 for a hidden cursor.
int CursorStyle(uint16_t shape, bool colour_lines) {
  const int start = shape >> 8;
  const int end = shape & 0xFF;
  // Bit 0x20 of the start line, or a start line below the end line, means a hidden cursor.
  if ((start & 0x20) || start > end) return 0;
  const int height = colour_lines ? 8 : 14;
  const int lines = end - start + 1;
  // Shape 0x0607 with colour lines gives 2 lines, and 8 <= 8, so underline; shape 0x0007 gives 8
  // lines, which fails both tests, so block.
  if (lines * 4 <= height) return kStyleUnderline;
  if (lines * 3 <= height * 2) return kStyleBar;
  return kStyleBlock;
}

void AppendNumber(int n, std::string* out) { out->append(std::to_string(n)); }

}  // namespace

void TerminalEncoder::SetSize(int rows, int columns) {
  if (rows == rows_ && columns == columns_) return;
  rows_ = rows;
  columns_ = columns;
  // The extra rows and columns are split evenly: 5 extra rows give top_ 2, and a terminal smaller
  // than the screen clamps to 0.
  top_ = std::max(0, (rows - kScreenRows) / 2);
  left_ = std::max(0, (columns - kScreenColumns) / 2);
  shadow_valid_ = false;
}

void TerminalEncoder::SetMonochrome(bool on) {
  if (on == monochrome_) return;
  monochrome_ = on;
  shadow_valid_ = false;
}

void TerminalEncoder::AppendMove(int row, int column, std::string* out) {
  out->append("\x1b[");
  AppendNumber(top_ + row, out);
  out->push_back(';');
  AppendNumber(left_ + column, out);
  out->push_back('H');
}

void TerminalEncoder::AppendSgr(uint8_t attribute, std::string* out) {
  // After a clear, sgr_attribute_ is -1, which matches no attribute, so the first cell always
  // sends its SGR.
  if (sgr_attribute_ == attribute) return;
  sgr_attribute_ = attribute;
  // The leading 0 resets everything, so each SGR states the whole attribute rather than a change.
  out->append("\x1b[0");
  if (monochrome_) {
    const uint8_t a = MonoAttribute(attribute);
    const uint8_t base = a & 0x77;
    if (a & kAttrBright) out->append(";1");
    if (base == 0x01) out->append(";4");
    if (base == 0x70) out->append(";7");
    if (base == 0x00) out->append(";8");  // invisible
  } else {
    const int fg = attribute & 0x07;
    const int bg = (attribute >> 4) & 0x07;
    out->push_back(';');
    // Foreground 1 maps to ANSI 4, giving 34, or 94 when bright; background 1 gives 44.
    AppendNumber(((attribute & kAttrBright) ? 90 : 30) + kAnsiColour[fg], out);
    out->push_back(';');
    AppendNumber(40 + kAnsiColour[bg], out);
  }
  if (attribute & kAttrBlink) out->append(";5");
  out->push_back('m');
}

std::string TerminalEncoder::EncodeTooSmall() {
  // A request already on screen stays until SetSize invalidates the shadow; an empty result means
  // nothing to write.
  if (showed_request_ && shadow_valid_) return {};
  std::string out;
  out.append("\x1b[?25l\x1b[0m\x1b[2J\x1b[H");
  out.append("Please enlarge this terminal\r\nto at least 80 x 25 (now ");
  AppendNumber(columns_, &out);
  out.append(" x ");
  AppendNumber(rows_, &out);
  out.append(").");
  showed_request_ = true;
  shadow_valid_ = true;
  sgr_attribute_ = -1;
  shown_cursor_style_ = 0;
  return out;
}

std::string TerminalEncoder::Encode(const ScreenImage& image) {
  if (too_small()) return EncodeTooSmall();
  std::string out;
  if (!shadow_valid_ || showed_request_) {
    out.append("\x1b[0m\x1b[2J");
    sgr_attribute_ = -1;
    shown_cursor_row_ = -1;
    shown_cursor_style_ = -1;
    showed_request_ = false;
  }
  const bool full = !shadow_valid_;
  // Where the terminal's own cursor stands after the last write (0-based
  // screen position), -1 when unknown.
  int at_row = -1;
  int at_column = -1;
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenColumns; ++c) {
      const int i = r * kScreenColumns + c;
      const Cell cell = image.visible ? image.cells[i] : Cell{' ', 0x00};
      if (!full && shadow_[i] == cell) continue;
      // Each written character advances the terminal's cursor one column, so a run of changed
      // cells needs only one move.
      if (at_row != r || at_column != c) AppendMove(r + 1, c + 1, &out);
      AppendSgr(cell.attr, &out);
      AppendUtf8(Cp437ToUnicode(cell.ch), &out);
      shadow_[i] = cell;
      at_row = r;
      at_column = c + 1;
    }
  }
  shadow_valid_ = true;
  const bool wrote_cells = !out.empty();

  const bool on_screen =
      ScreenBuffer::OnScreen(image.cursor_row, image.cursor_column);
  int style = CursorStyle(image.cursor_shape, image.colour_cursor_lines);
  if (!image.visible || !on_screen) style = 0;
  if (style == 0) {
    if (shown_cursor_style_ != 0) out.append("\x1b[?25l");
  } else {
    // Writing cells moved the terminal's cursor, so it is put back even when the PC cursor stayed;
    // a style of 0 or -1 means hidden or unknown.
    if (wrote_cells || image.cursor_row != shown_cursor_row_ ||
        image.cursor_column != shown_cursor_column_ ||
        shown_cursor_style_ <= 0) {
      AppendMove(image.cursor_row, image.cursor_column, &out);
    }
    if (style != shown_cursor_style_) {
      out.append("\x1b[");
      AppendNumber(style, &out);
      out.append(" q");
      if (shown_cursor_style_ <= 0) out.append("\x1b[?25h");
    }
  }
  shown_cursor_style_ = style;
  shown_cursor_row_ = image.cursor_row;
  shown_cursor_column_ = image.cursor_column;
  if (out.empty()) return out;
  if (wrote_cells) {
    // Synchronized update lets the terminal show the changed frame at once rather than cell by
    // cell.
    return std::string(kSyncBegin) + out + std::string(kSyncEnd);
  }
  return out;
}

}  // namespace taldo::console
