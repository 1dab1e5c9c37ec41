// The screen engine's global state: the screen stack, the current position,
// the colour override, the trapped-key list and the flags of field entry.
// Internal to the screen engine.
#ifndef TALDO_RUNTIME_SCREEN_ENGINE_STATE_H_
#define TALDO_RUNTIME_SCREEN_ENGINE_STATE_H_

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/console/key_codes.h"
#include "runtime/screen/screen_context.h"

namespace taldo::screen {

struct KeyRange {
  console::KeyCode low = 0;  // 0: a free slot
  console::KeyCode high = 0;
};

struct EngineState {
  std::vector<std::unique_ptr<ScreenContext>> stack;
  Area position{1, 1, 1, 0};
  bool override_on = false;
  uint8_t override_colour = 0x07;
  bool border_overridden = false;
  uint8_t current_colour = 0x07;
  std::array<KeyRange, 16> trapped{};
  bool ended_by_trap = false;
  bool changed = false;
  int picked = 0;
  uint32_t keys_read = 0;   // keys taken by the field key reader, wrapping
  bool key_pasted = false;  // the field key reader's last key was pasted
};

EngineState& Engine();

// A cell row of `length` cells at (row, column): every cell gets
// `attribute`, characters unchanged.
void PaintCells(int row, int column, int length, uint8_t attribute);
// Writes `text` at (row, column) in `attribute`; NUL cells are left alone.
void WriteText(int row, int column, std::string_view text, uint8_t attribute);
// Writes `text` at (row, column) keeping the attributes; NULs left alone.
void WriteCharacters(int row, int column, std::string_view text);

}  // namespace taldo::screen

#endif  // TALDO_RUNTIME_SCREEN_ENGINE_STATE_H_
