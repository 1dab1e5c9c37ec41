/*
 * Holds the screen engine's single global state and the low-level helpers the statements share:
 * writing runs of cells through the console, the current position, colour transforms and the
 * choice of starting insert mode. Engine() creates the state on first use, and every other
 * function here reads or changes that one instance. The flag accessors give the field handlers and
 * Accept a shared place for the trap, changed and picked results of the last field.
 */
#include "runtime/screen/engine_state.h"

#include <algorithm>
#include <string>

#include "runtime/console/console_ops.h"
#include "runtime/screen/field_handler.h"

namespace taldo::screen {

EngineState& Engine() {
  // A function-local static is built on the first call and lives until the program ends.
  static EngineState state;
  return state;
}

void PaintCells(int row, int column, int length, uint8_t attribute) {
  if (length <= 0) return;
  std::vector<uint8_t> nuls(static_cast<size_t>(length), 0);
  console::write_run(console::kRunSetAttribute, attribute, length, column, row,
                     nuls);
}

void WriteText(int row, int column, std::string_view text, uint8_t attribute) {
  if (text.empty()) return;
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()),
                                 text.size());
  console::write_run(console::kRunSetAttribute | console::kRunNulSkips,
                     attribute, static_cast<int>(text.size()), column, row,
                     bytes);
}

void WriteCharacters(int row, int column, std::string_view text) {
  if (text.empty()) return;
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()),
                                 text.size());
  console::write_run(console::kRunNulSkips, 0, static_cast<int>(text.size()),
                     column, row, bytes);
}

bool EndedByTrap() { return Engine().ended_by_trap; }
void SetEndedByTrap(bool on) { Engine().ended_by_trap = on; }
bool Changed() { return Engine().changed; }
void SetChanged(bool on) { Engine().changed = on; }
int Picked() { return Engine().picked; }
void SetPicked(int picked) { Engine().picked = picked; }
// With finish-all ended, NextFieldKey reads the next field key from the keyboard again.
void EndFinishAll(ScreenContext& screen) { screen.finish_all = false; }

Area CurrentPosition() { return Engine().position; }

void SetCurrentPosition(int row, int column, int height, int width) {
  row = std::clamp(row, 1, console::kScreenRows);
  column = std::clamp(column, 1, console::kScreenColumns);
  // Height is at least 1 and cut at the screen's bottom; width may be 0, as in the initial
  // position. Example: if kScreenRows is 25, row 24 with height 5 gives height 2.
  height = std::clamp(std::min(height, console::kScreenRows - row + 1), 1,
                      console::kScreenRows);
  width = std::clamp(std::min(width, console::kScreenColumns - column + 1), 0,
                     console::kScreenColumns);
  Engine().position = Area{row, column, height, width};
}

uint8_t ReverseColour(uint8_t colour) {
  // Swaps the three foreground bits with the three background bits, keeping kAttrBlink; for
  // example 0x07 becomes 0x70.
  return static_cast<uint8_t>((colour & console::kAttrBlink) |
                              ((colour & 0x07) << 4) | ((colour >> 4) & 0x07));
}

uint8_t ThroughOverride(uint8_t colour) {
  return Engine().override_on ? Engine().override_colour : colour;
}

uint8_t HighlightThroughOverride(uint8_t colour) {
  // With the override on, the override colour is reversed the same way, keeping bits 3 and 7;
  // without it the given highlight is used as it is.
  if (!Engine().override_on) return colour;
  uint8_t c = Engine().override_colour;
  return static_cast<uint8_t>((c & 0x88) | ((c & 0x07) << 4) |
                              ((c >> 4) & 0x07));
}

bool StartingInsertMode(uint16_t flags, bool console_insert) {
  // The field's flags take priority over the console's mode; overwrite is checked first, so a
  // field carrying both flags starts in overwrite.
  if (flags & kEntryOverwrite) return false;
  if (flags & kEntryInsert) return true;
  return console_insert;
}

}  // namespace taldo::screen
