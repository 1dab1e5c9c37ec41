/*
 * Forwards each console operation to the current console, looked up through TheConsole() on every
 * call, so a console installed with SetConsole serves every call made after it.
 */
#include "runtime/console/console_ops.h"

#include <cstring>

namespace taldo::console {

void write_run(uint16_t options, uint8_t attribute, int length, int column,
               int row, std::span<const uint8_t> text) {
  TheConsole().WriteRun(options, attribute, length, column, row, text);
}

void write_run(uint16_t options, uint8_t attribute, int length, int column,
               int row, const char* text) {
  // A null pointer gives an empty run; otherwise the run stops before the terminating NUL, so the
  // NUL options of WriteRun never meet a NUL from this overload.
  const size_t size = text == nullptr ? 0 : std::strlen(text);
  write_run(
      options, attribute, length, column, row,
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text), size));
}

std::vector<uint8_t> save_area(int row, int column, int height, int width) {
  // The returned bytes are what restore_area takes back; RestoreArea ignores a saved area that is
  // too short.
  return TheConsole().SaveArea(row, column, height, width);
}

void restore_area(std::span<const uint8_t> saved) {
  TheConsole().RestoreArea(saved);
}

void clear_window(uint8_t attribute, int width, int height, int column,
                  int row) {
  TheConsole().ClearWindow(attribute, width, height, column, row);
}

uint8_t read_attribute(int row, int column) {
  return TheConsole().ReadAttribute(row, column);
}

int area_is_blank(int row, int column, int length) {
  return TheConsole().AreaIsBlank(row, column, length);
}

void set_border(int colour) { TheConsole().SetBorder(colour); }

void set_cursor(int row, int column) { TheConsole().SetCursor(row, column); }

void cursor_shape(CursorShape shape) { TheConsole().SetCursorShape(shape); }

void blank_screen() { TheConsole().BlankScreen(); }

void unblank_screen() { TheConsole().UnblankScreen(); }

// Both use the default PasteUse::kRefuse, so a paste reaching these calls is dropped rather than
// delivered as keys.
KeyCode read_key() { return TheConsole().ReadKey(); }

KeyCode key_waiting() { return TheConsole().KeyWaiting(); }

void flush_keys() { TheConsole().FlushKeys(); }

void beep() { TheConsole().Beep(); }

uint8_t mono_attribute(uint8_t attribute) {
  return TheConsole().MonoAttribute(attribute);
}

uint8_t mono_highlight(uint8_t highlight, uint8_t colour) {
  // Without mono mapping `colour` plays no part.
  return TheConsole().mono_mapping() ? MonoHighlight(highlight, colour)
                                     : highlight;
}

}  // namespace taldo::console
