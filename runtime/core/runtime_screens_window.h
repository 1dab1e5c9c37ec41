// Drawing helpers shared by the run-time's own screens (the "Program Halt"
// window, the stop screen, the critical-error prompt): a double-line box and
// texts placed or centred in it, all on the current console.  Rows and
// columns count from 1; anything off the screen is cut by the console.
#ifndef TALDO_RUNTIME_CORE_RUNTIME_SCREENS_WINDOW_H_
#define TALDO_RUNTIME_CORE_RUNTIME_SCREENS_WINDOW_H_

#include <cstdint>
#include <string_view>

namespace taldo::core {

// Code page 437 double-line box characters (fixed).
inline constexpr uint8_t kBoxTopLeft = 0xC9;
inline constexpr uint8_t kBoxTopRight = 0xBB;
inline constexpr uint8_t kBoxBottomLeft = 0xC8;
inline constexpr uint8_t kBoxBottomRight = 0xBC;
inline constexpr uint8_t kBoxHorizontal = 0xCD;
inline constexpr uint8_t kBoxVertical = 0xBA;

// Clears the rectangle in `attribute` and draws its double-line frame.
void DrawBoxWindow(int row, int column, int height, int width,
                   uint8_t attribute);
// Writes `text` at (row, column) in `attribute`.
void WriteTextAt(int row, int column, std::string_view text, uint8_t attribute);
// Writes `text` centred over the `width` columns from `left`; a text wider
// than that is cut to it.
void WriteCentred(int row, int left, int width, std::string_view text,
                  uint8_t attribute);
// Fills `width` cells from (row, column) with blanks in `attribute`.
void BlankRun(int row, int column, int width, uint8_t attribute);

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_RUNTIME_SCREENS_WINDOW_H_
