/*
 * Keeps a grid of character and attribute cells addressed by 1-based row and column, with writers
 * for text runs and windows, readers for attributes and text, and a save/restore pair for
 * rectangular areas. SaveArea writes a header of fixed offsets followed by character/attribute
 * byte pairs row by row, and RestoreArea reads that same layout back. The methods that write cells
 * increment generation_ once they have written. On a monochrome buffer, areas saved from a colour
 * adapter have their attributes reduced by MonoAttribute when restored.
 */
#include "runtime/console/screen_buffer.h"

#include <algorithm>

namespace taldo::console {
namespace {

constexpr uint8_t kBlank = ' ';

// Swaps the 3-bit foreground and background and keeps the 0x88 bits; example: 0x1E gives 0x08 |
// 0x60 | 0x01 = 0x69.
uint8_t Reverse(uint8_t a) {
  return static_cast<uint8_t>((a & 0x88) | ((a & 0x07) << 4) |
                              ((a >> 4) & 0x07));
}

// Little-endian: low byte first, matching GetU16.
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

uint16_t GetU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

// Reduces an attribute to a few monochrome forms, keeping its 0x88 bits. For instance, a
// non-bright attribute with foreground 7 on background 1 becomes 0x07, and one whose foreground
// equals its background becomes 0x00.
uint8_t MonoAttribute(uint8_t a) {
  const uint8_t kept = a & 0x88;
  if ((a & ~0x88 & 0xFF) == 0x01) return 0x01 | kept;
  const int foreground = a & 0x07;
  const int background = (a >> 4) & 0x07;
  if (a & kAttrBright) return (background == 7 ? 0x70 : 0x07) | kept;
  if (foreground == background) return 0x00 | kept;
  if (background == 7) return 0x70 | kept;
  if (foreground != 0) return 0x07 | kept;
  return 0x70 | kept;
}

// When two different attributes collapse to the same monochrome form, the highlight is flipped
// between 0x07 and 0x70 so that it stays visible against the colour.
uint8_t MonoHighlight(uint8_t highlight, uint8_t colour) {
  const uint8_t mapped = MonoAttribute(highlight);
  if (highlight == colour || mapped != MonoAttribute(colour)) return mapped;
  const uint8_t kept = mapped & 0x88;
  return ((mapped & 0x77) == 0x70 ? 0x07 : 0x70) | kept;
}

void ScreenBuffer::Clear() {
  cells_.fill(Cell{});
  ++generation_;
}

void ScreenBuffer::WriteRun(uint16_t options, uint8_t attribute, int length,
                            int column, int row,
                            std::span<const uint8_t> text) {
  if (!OnScreen(row, column)) return;
  const bool word_mode = options & kRunWordMode;
  const size_t unit = word_mode ? 2 : 1;
  // A length of zero or less means: count units up to the first NUL, at most one row's worth.
  if (length <= 0) {
    size_t n = 0;
    while (n * unit < text.size() && text[n * unit] != 0) ++n;
    length = static_cast<int>(std::min<size_t>(n, kScreenColumns));
  }
  // Clips the run at the row end: starting at column kScreenColumns - 5, at most 6 cells are
  // written.
  length = std::min(length, kScreenColumns - column + 1);
  if (word_mode) {
    length = std::min(length, kWordModeLimit);
    // Pairs the text does not hold are not written.
    length = std::min<int>(length, static_cast<int>(text.size() / 2));
  }
  const uint8_t mapped = Map(attribute);
  bool ended = false;     // a NUL ended the text (0x0100, 0x0200)
  uint8_t fill = kBlank;  // what fills the run once ended
  uint8_t previous = kBlank;
  uint8_t pair_attribute = 0;
  for (int i = 0; i < length; ++i) {
    Cell& cell = cells_[Index(row, column + i)];
    uint8_t ch = 0;
    if (!ended) {
      const size_t at = static_cast<size_t>(i) * unit;
      // Reading past the end of the text acts as a NUL.
      ch = at < text.size() ? text[at] : 0;
      if (word_mode) pair_attribute = text[at + 1];
    }
    bool keep_character = false;
    if (ended) {
      ch = fill;
    } else if (ch == 0) {
      // With this option a NUL leaves both its character and its attribute untouched.
      if (options & kRunNulSkips) continue;
      if (options & kRunNulFillsBlanks) {
        ended = true;
        fill = kBlank;
        ch = fill;
      } else if (options & kRunNulRepeats) {
        ended = true;
        // Repeats the last non-NUL character; before any, that is a blank.
        fill = previous;
        ch = fill;
      } else {
        // Without a NUL option, the cell gets the new attribute but keeps its character.
        keep_character = true;
      }
    } else {
      previous = ch;
    }
    uint8_t a;
    if (word_mode) {
      a = Map(pair_attribute);
    } else if (options & kRunSetAttribute) {
      a = mapped;
    } else if (options & kRunForegroundOnly) {
      // Keeps the cell's background bits (0x70) and takes everything else from `attribute`.
      a = Map(static_cast<uint8_t>((cell.attr & 0x70) | (attribute & 0x8F)));
    } else {
      a = cell.attr;
    }
    if (options & kRunBright) a |= kAttrBright;
    if (options & kRunBlink) a |= kAttrBlink;
    // Reversal comes last, so it applies to the attribute after the bright and blink bits have
    // been added.
    if (options & kRunReverse) a = Reverse(a);
    if (!keep_character) cell.ch = ch;
    cell.attr = a;
  }
  ++generation_;
}

// Row or column 0 means 1, and a height or width of 0 means up to the screen edge. Off-screen or
// negative input saves an empty area whose header has row and column 0.
std::vector<uint8_t> ScreenBuffer::SaveArea(int row, int column, int height,
                                            int width, bool monochrome_adapter,
                                            SavedCursor cursor) const {
  if (row == 0) row = 1;
  if (column == 0) column = 1;
  int h = 0;
  int w = 0;
  if (OnScreen(row, column) && height >= 0 && width >= 0) {
    h = height == 0 ? kScreenRows - row + 1
                    : std::min(height, kScreenRows - row + 1);
    w = width == 0 ? kScreenColumns - column + 1
                   : std::min(width, kScreenColumns - column + 1);
  }
  // Header, then one character/attribute pair per cell, row by row.
  std::vector<uint8_t> saved(kSavedHeaderSize + h * w * 2);
  saved[kSavedAdapterOffset] = monochrome_adapter ? kSavedMonochromeAdapter : 0;
  saved[kSavedRowOffset] = static_cast<uint8_t>(h > 0 ? row : 0);
  saved[kSavedColumnOffset] = static_cast<uint8_t>(w > 0 ? column : 0);
  saved[kSavedWidthOffset] = static_cast<uint8_t>(w);
  saved[kSavedHeightOffset] = static_cast<uint8_t>(h);
  PutU16(&saved[kSavedCursorOffset], cursor.position);
  PutU16(&saved[kSavedShapeOffset], cursor.shape);
  size_t at = kSavedHeaderSize;
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const Cell& cell = cells_[Index(row + r, column + c)];
      saved[at++] = cell.ch;
      saved[at++] = cell.attr;
    }
  }
  return saved;
}

bool ScreenBuffer::RestoreArea(std::span<const uint8_t> saved,
                               SavedCursor* cursor) {
  // Short input fails before any cell changes.
  if (saved.size() < static_cast<size_t>(kSavedHeaderSize)) return false;
  const int row = saved[kSavedRowOffset];
  const int column = saved[kSavedColumnOffset];
  const int w = saved[kSavedWidthOffset];
  const int h = saved[kSavedHeightOffset];
  if (saved.size() < static_cast<size_t>(kSavedHeaderSize + h * w * 2)) {
    return false;
  }
  const bool map_to_mono =
      mono_ && !(saved[kSavedAdapterOffset] & kSavedMonochromeAdapter);
  size_t at = kSavedHeaderSize;
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c, at += 2) {
      // Cells off the screen are skipped, but `at` still moves past their bytes.
      if (!OnScreen(row + r, column + c)) continue;
      Cell& cell = cells_[Index(row + r, column + c)];
      cell.ch = saved[at];
      cell.attr = map_to_mono ? MonoAttribute(saved[at + 1]) : saved[at + 1];
    }
  }
  if (cursor != nullptr) {
    cursor->position = GetU16(&saved[kSavedCursorOffset]);
    cursor->shape = GetU16(&saved[kSavedShapeOffset]);
  }
  ++generation_;
  return true;
}

// Row or column 0 means 1, and a width or height of 0 means up to the screen edge; note that width
// comes before height here.
void ScreenBuffer::ClearWindow(uint8_t attribute, int width, int height,
                               int column, int row) {
  if (row == 0) row = 1;
  if (column == 0) column = 1;
  if (!OnScreen(row, column) || width < 0 || height < 0) return;
  const int bottom =
      height == 0 ? kScreenRows : std::min(row + height - 1, kScreenRows);
  const int right = width == 0 ? kScreenColumns
                               : std::min(column + width - 1, kScreenColumns);
  const Cell blank{kBlank, Map(attribute)};
  for (int r = row; r <= bottom; ++r) {
    for (int c = column; c <= right; ++c) cells_[Index(r, c)] = blank;
  }
  ++generation_;
}

uint8_t ScreenBuffer::ReadAttribute(int row, int column) const {
  if (!OnScreen(row, column)) return kAttrOffScreen;
  return cells_[Index(row, column)].attr;
}

// Returns -1 when off screen or when the first non-blank character is below a space, 1 when it is
// above one, and 0 when the whole run is blank, including a run of length 0.
int ScreenBuffer::AreaIsBlank(int row, int column, int length) const {
  if (!OnScreen(row, column)) return -1;
  // As in video memory, a run longer than the row goes on into the next
  // row; it stops at the end of the screen.
  const int start = Index(row, column);
  const int end = std::min(start + std::max(length, 0), kScreenCells);
  for (int i = start; i < end; ++i) {
    const uint8_t ch = cells_[i].ch;
    if (ch != kBlank) return ch < kBlank ? -1 : 1;
  }
  return 0;
}

// Returns the raw bytes of the whole row, or an empty vector for a row outside 1..kScreenRows.
std::vector<uint8_t> ScreenBuffer::RowText(int row) const {
  std::vector<uint8_t> text;
  if (row < 1 || row > kScreenRows) return text;
  for (int c = 1; c <= kScreenColumns; ++c) text.push_back(At(row, c).ch);
  return text;
}

std::string ScreenBuffer::Text(int row, int column, int length) const {
  std::string text;
  if (!OnScreen(row, column)) return text;
  // The text is clipped at the row end, and a negative length gives an empty string.
  const int end = std::min(column + std::max(length, 0), kScreenColumns + 1);
  for (int c = column; c < end; ++c) {
    text.push_back(static_cast<char>(At(row, c).ch));
  }
  return text;
}

}  // namespace taldo::console
