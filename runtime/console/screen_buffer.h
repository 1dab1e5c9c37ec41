// The 25 x 80 text screen as cells: what the PC keeps in video memory.  Every
// cell is a code page 437 character and an attribute byte.  The operations
// here are the cell work of the console (writing runs, saving, restoring and
// clearing rectangles, reading back); they know nothing of devices or keys.
// Rows and columns are counted from 1.  Positions off the screen are cut or
// ignored; nothing here fails.
#ifndef TALDO_RUNTIME_CONSOLE_SCREEN_BUFFER_H_
#define TALDO_RUNTIME_CONSOLE_SCREEN_BUFFER_H_

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace taldo::console {

inline constexpr int kScreenRows = 25;     // fixed
inline constexpr int kScreenColumns = 80;  // fixed
inline constexpr int kScreenCells = kScreenRows * kScreenColumns;

// Attribute byte: bits 0-3 foreground (bit 3 bright), 4-6 background, 7 blink.
inline constexpr uint8_t kAttrBright = 0x08;
inline constexpr uint8_t kAttrBlink = 0x80;
inline constexpr uint8_t kAttrNormal = 0x07;  // light grey on black
inline constexpr uint8_t kAttrOffScreen = 0xFF;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = kAttrNormal;
  bool operator==(const Cell&) const = default;
};

// `write_run` options (fixed bit values).
inline constexpr uint16_t kRunSetAttribute = 0x0001;
inline constexpr uint16_t kRunReverse = 0x0002;
inline constexpr uint16_t kRunBright = 0x0004;
inline constexpr uint16_t kRunBlink = 0x0008;
inline constexpr uint16_t kRunNulSkips = 0x0010;
inline constexpr uint16_t kRunWordMode = 0x0080;
inline constexpr uint16_t kRunNulFillsBlanks = 0x0100;
inline constexpr uint16_t kRunNulRepeats = 0x0200;
inline constexpr uint16_t kRunForegroundOnly = 0x0400;

// At most this many cells are written in word mode.
inline constexpr int kWordModeLimit = 100;

// The monochrome form of an attribute (bits 0x88 are kept).
uint8_t MonoAttribute(uint8_t attribute);

// The monochrome form of a highlight (a selection bar) shown over cells of
// `colour`.  Monochrome keeps few of the colours' differences: a highlight
// whose colour differs from the cells' but whose monochrome form would look
// the same as theirs is shown in reverse video instead (reverse where they
// are normal, normal where they are reverse; bits 0x88 are kept), so that
// every bar that stands out in colour stands out in monochrome too.
uint8_t MonoHighlight(uint8_t highlight, uint8_t colour);

// Saved area: the byte image of a screen rectangle, as `save_area` makes it.
//
// OFFSET  SIZE  MEANING
//      0     1  adapter flags at the time of saving (bit 0: monochrome)
//      1     1  top row (1..25)
//      2     1  left column (1..80)
//      3     1  width in columns
//      4     1  height in rows
//      5     2  cursor position: row-1 in the high byte, column-1 in the low
//      7     2  cursor shape: start line in the high byte, end line in the low
//      9   h*w*2  the cells row by row, each as character then attribute
// Words are little-endian.
inline constexpr int kSavedAdapterOffset = 0;
inline constexpr int kSavedRowOffset = 1;
inline constexpr int kSavedColumnOffset = 2;
inline constexpr int kSavedWidthOffset = 3;
inline constexpr int kSavedHeightOffset = 4;
inline constexpr int kSavedCursorOffset = 5;
inline constexpr int kSavedShapeOffset = 7;
inline constexpr int kSavedHeaderSize = 9;
inline constexpr uint8_t kSavedMonochromeAdapter = 0x01;

// Cursor position and shape in the form the saved area keeps them.
struct SavedCursor {
  uint16_t position = 0;  // (row-1) << 8 | (column-1)
  uint16_t shape = 0;     // start line << 8 | end line
};

class ScreenBuffer {
 public:
  ScreenBuffer() { Clear(); }

  // When on, attributes pass through MonoAttribute on their way in.
  void SetMonoMapping(bool on) { mono_ = on; }
  bool mono_mapping() const { return mono_; }

  // Fills the whole screen with blanks in light grey on black.
  void Clear();

  // Writes a run on one row; see `write_run` in console.h for the options.
  // `length` 0 means up to the first NUL of `text` (or its end).  Bytes past
  // the end of `text` count as NUL.
  void WriteRun(uint16_t options, uint8_t attribute, int length, int column,
                int row, std::span<const uint8_t> text);

  // The rectangle as a saved area.  Zero height or width extend to the
  // screen edge, a zero row or column means 1.
  std::vector<uint8_t> SaveArea(int row, int column, int height, int width,
                                bool monochrome_adapter,
                                SavedCursor cursor) const;
  // Puts a saved area back.  Returns false (and changes nothing) when the
  // buffer is too short for what its header says; `cursor` receives the
  // cursor saved with it.
  bool RestoreArea(std::span<const uint8_t> saved, SavedCursor* cursor);

  void ClearWindow(uint8_t attribute, int width, int height, int column,
                   int row);
  uint8_t ReadAttribute(int row, int column) const;
  int AreaIsBlank(int row, int column, int length) const;

  const Cell& At(int row, int column) const {
    return cells_[Index(row, column)];
  }
  Cell& At(int row, int column) { return cells_[Index(row, column)]; }
  std::span<const Cell, kScreenCells> cells() const { return cells_; }
  // The characters of one row as text (tests and dumps).
  std::vector<uint8_t> RowText(int row) const;
  // `length` characters from (row, column) on one row, cut at column 80;
  // empty off the screen.
  std::string Text(int row, int column, int length) const;

  // Counts changes: every operation that may have touched a cell bumps it.
  uint64_t generation() const { return generation_; }

  static bool OnScreen(int row, int column) {
    return row >= 1 && row <= kScreenRows && column >= 1 &&
           column <= kScreenColumns;
  }

 private:
  static int Index(int row, int column) {
    return (row - 1) * kScreenColumns + (column - 1);
  }
  uint8_t Map(uint8_t attribute) const {
    return mono_ ? MonoAttribute(attribute) : attribute;
  }

  std::array<Cell, kScreenCells> cells_;
  bool mono_ = false;
  uint64_t generation_ = 0;
};

}  // namespace taldo::console

#endif  // TALDO_RUNTIME_CONSOLE_SCREEN_BUFFER_H_
