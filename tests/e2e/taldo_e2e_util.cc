/*
 * Replays a captured output byte string into a fresh libvterm emulator and reads the cells back.
 * Positions are taken from 1 and converted to libvterm's 0-based ones. Attribute packs a cell's
 * palette colours into a PC attribute byte: foreground in bits 0-3, background in bits 4-6, blink
 * as 0x80. Text returns cells as UTF-8.
 */
#include "tests/e2e/taldo_e2e_util.h"

#include <vterm.h>

namespace taldo::e2e {
namespace {

// The terminal's colour index (SGR order) to the PC colour number.
constexpr int kPcColourOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Encodes one code point in one to three bytes. For example, 0xE9 gives 0xC0|(0xE9>>6) = 0xC3,
// then 0x80|(0xE9&0x3F) = 0xA9.
void AppendUtf8(uint32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

ReplayedScreen::ReplayedScreen(std::string_view output, int rows, int columns) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  // A hard reset before the replay, so the output is read from a clean terminal.
  vterm_screen_reset(screen_, 1);
  vterm_input_write(vt_, output.data(), output.size());
}

ReplayedScreen::~ReplayedScreen() { vterm_free(vt_); }

int ReplayedScreen::Attribute(int row, int column) const {
  VTermScreenCell cell{};
  if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell)) {
    return -1;
  }
  // Only palette colours map to PC colours: foreground indices 0-15 and background indices 0-7.
  // Anything else yields -1.
  if (!VTERM_COLOR_IS_INDEXED(&cell.fg) || !VTERM_COLOR_IS_INDEXED(&cell.bg) ||
      cell.fg.indexed.idx > 15 || cell.bg.indexed.idx > 7) {
    return -1;
  }
  const int fg = cell.fg.indexed.idx;
  // Index 15 gives kPcColourOfAnsi[7] | 0x08 = 0x0F. With background index 4 (PC colour 1) added,
  // that becomes 0x1F.
  int attribute = kPcColourOfAnsi[fg & 7] | (fg >= 8 ? 0x08 : 0);
  attribute |= kPcColourOfAnsi[cell.bg.indexed.idx] << 4;
  if (cell.attrs.blink) attribute |= 0x80;
  return attribute;
}

bool ReplayedScreen::Reverse(int row, int column) const {
  VTermScreenCell cell{};
  return vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell) &&
         cell.attrs.reverse;
}

std::string ReplayedScreen::Text(int row, int column, int length) const {
  std::string out;
  for (int c = column; c < column + length; ++c) {
    VTermScreenCell cell{};
    // Cells outside the screen, and cells that were never written, read as blanks.
    if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, c - 1}, &cell) ||
        cell.chars[0] == 0) {
      out.push_back(' ');
      continue;
    }
    // A cell may hold several code points, a base character followed by combining ones, so all of
    // them are appended.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      AppendUtf8(cell.chars[i], out);
    }
  }
  return out;
}

}  // namespace taldo::e2e
