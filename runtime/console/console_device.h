// The back end behind the console: where the cells are shown and where the
// keystrokes come from.  The virtual device keeps both in memory for tests;
// the terminal device drives a real terminal.
#ifndef TALDO_RUNTIME_CONSOLE_CONSOLE_DEVICE_H_
#define TALDO_RUNTIME_CONSOLE_CONSOLE_DEVICE_H_

#include <cstdint>
#include <optional>
#include <span>

#include "runtime/console/key_codes.h"
#include "runtime/console/pc_keyboard.h"
#include "runtime/console/screen_buffer.h"

namespace taldo::console {

// One keystroke from a device: normally a keyboard word and shift state for
// the key translation; a scripted key may instead carry its key code.
//
// A paste (text the terminal hands over as pasted, not typed) comes as
// keys that carry the paste's number: its characters, a line break as
// Enter, a tab as Tab.  Keys with the same non-zero `arrival` reached the
// program together (one read of the terminal, one paste); the console sounds
// at most one bell for such a batch.
struct DeviceKey {
  KeyEvent event;
  KeyCode code = 0;      // non-zero: deliver this code untranslated
  uint32_t paste = 0;    // the paste the key belongs to; 0: typed
  uint32_t arrival = 0;  // the batch the key arrived in; 0: on its own
};

// Cursor shape words: start line << 8 | end line (fixed by the PC video
// service).  Start line bit 0x20 hides the cursor.
inline constexpr uint16_t kCursorHiddenBit = 0x2000;

// What the device shows: the cells, the cursor and whether the display is
// on at all.
struct ScreenImage {
  std::span<const Cell, kScreenCells> cells;
  int cursor_row = 1;     // 1..25
  int cursor_column = 1;  // 1..80
  uint16_t cursor_shape = 0;
  bool colour_cursor_lines = true;  // shape in colour (0..7) scan lines
  bool visible = true;              // false while the screen is blanked
  uint8_t border = 0;
};

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;

  // Takes the device over for the program / gives it back (end of program,
  // before a child program runs).  Both may be called more than once.
  virtual void Start() {}
  virtual void Stop() {}

  // Brings what the user sees up to date with `image`.
  virtual void Present(const ScreenImage& image) = 0;

  // The keystroke waiting at the head of the input, left there.
  virtual std::optional<DeviceKey> PeekKey() = 0;
  // Removes and returns the keystroke at the head of the input.
  virtual std::optional<DeviceKey> TakeKey() = 0;
  // Waits until input may be there or `max_ms` milliseconds have passed.
  virtual void WaitForInput(int max_ms) = 0;

  // Sounds the bell once.
  virtual void Bell() = 0;
};

}  // namespace taldo::console

#endif  // TALDO_RUNTIME_CONSOLE_CONSOLE_DEVICE_H_
