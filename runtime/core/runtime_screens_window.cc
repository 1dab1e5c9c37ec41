/*
 * Draws the run-time's windows as byte runs in one attribute through the console's write_run; the
 * box, centred text and blank runs all end in WriteTextAt, and the console cuts what lies off the
 * screen.
 */
#include "runtime/core/runtime_screens_window.h"

#include <span>
#include <string>

#include "runtime/console/console_ops.h"
#include "runtime/console/screen_buffer.h"

namespace taldo::core {
namespace {

std::span<const uint8_t> Bytes(std::string_view text) {
  // Views the characters as bytes without copying; the span is valid only while `text` is.
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

void DrawBoxWindow(int row, int column, int height, int width,
                   uint8_t attribute) {
  // Two rows and two columns are the least room for the four corners; smaller boxes are not drawn,
  // not even cleared.
  if (height < 2 || width < 2) return;
  console::clear_window(attribute, width, height, column, row);
  // Width 63 gives 61 horizontal characters between the two corners.
  const std::string inner(static_cast<size_t>(width - 2),
                          static_cast<char>(kBoxHorizontal));
  std::string top;
  top.push_back(static_cast<char>(kBoxTopLeft));
  top += inner;
  top.push_back(static_cast<char>(kBoxTopRight));
  std::string bottom;
  bottom.push_back(static_cast<char>(kBoxBottomLeft));
  bottom += inner;
  bottom.push_back(static_cast<char>(kBoxBottomRight));
  WriteTextAt(row, column, top, attribute);
  const std::string side(1, static_cast<char>(kBoxVertical));
  // Only the rows between top and bottom get sides: height 12 gives rows row+1 to row+10.
  for (int r = row + 1; r < row + height - 1; ++r) {
    WriteTextAt(r, column, side, attribute);
    WriteTextAt(r, column + width - 1, side, attribute);
  }
  WriteTextAt(row + height - 1, column, bottom, attribute);
}

void WriteTextAt(int row, int column, std::string_view text,
                 uint8_t attribute) {
  if (text.empty()) return;
  console::write_run(console::kRunSetAttribute, attribute,
                     static_cast<int>(text.size()), column, row, Bytes(text));
}

void WriteCentred(int row, int left, int width, std::string_view text,
                  uint8_t attribute) {
  if (width <= 0) return;
  if (text.size() > static_cast<size_t>(width)) {
    text = text.substr(0, static_cast<size_t>(width));
  }
  // The offset rounds down, so a leftover column goes to the right: width 61 and a 12-character
  // text give offset 24.
  const int offset = (width - static_cast<int>(text.size())) / 2;
  WriteTextAt(row, left + offset, text, attribute);
}

void BlankRun(int row, int column, int width, uint8_t attribute) {
  if (width <= 0) return;
  WriteTextAt(row, column, std::string(static_cast<size_t>(width), ' '),
              attribute);
}

}  // namespace taldo::core
