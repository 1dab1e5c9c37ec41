// The console operations under their own names, on the current console
// (TheConsole() of console.h).  These are what the screen engine and the
// run-time's own messages call; each is a thin call of the Console method of
// the same meaning, documented there.
#ifndef TALDO_RUNTIME_CONSOLE_CONSOLE_OPS_H_
#define TALDO_RUNTIME_CONSOLE_CONSOLE_OPS_H_

#include <cstdint>
#include <span>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/console/key_codes.h"

namespace taldo::console {

void write_run(uint16_t options, uint8_t attribute, int length, int column,
               int row, std::span<const uint8_t> text);
// `text` NUL-terminated.
void write_run(uint16_t options, uint8_t attribute, int length, int column,
               int row, const char* text);
std::vector<uint8_t> save_area(int row, int column, int height, int width);
void restore_area(std::span<const uint8_t> saved);
void clear_window(uint8_t attribute, int width, int height, int column,
                  int row);
uint8_t read_attribute(int row, int column);
int area_is_blank(int row, int column, int length);
void set_border(int colour);
void set_cursor(int row, int column);
void cursor_shape(CursorShape shape);
void blank_screen();
void unblank_screen();
KeyCode read_key();
KeyCode key_waiting();
void flush_keys();
void beep();
uint8_t mono_attribute(uint8_t attribute);
// MonoHighlight (screen_buffer.h) under mono mapping, else `highlight`.
uint8_t mono_highlight(uint8_t highlight, uint8_t colour);

}  // namespace taldo::console

#endif  // TALDO_RUNTIME_CONSOLE_CONSOLE_OPS_H_
