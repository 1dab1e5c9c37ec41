// The pause field handler: a prompt shown over a saved area while the
// engine waits for one key.
#include <string>
#include <vector>

#include "runtime/console/console_ops.h"
#include "runtime/core/value.h"
#include "runtime/screen/engine_state.h"
#include "runtime/screen/field_handler.h"

namespace taldo::screen {

int HandlePauseField(ScreenContext& screen, Field& field) {
  const ScreenRecord& r = screen.record_of(field);
  std::string prompt;
  if (r.prompt) {
    ModuleScope scope(screen);
    prompt = core::ToText(core::Operand(*r.prompt));
  }
  int row = screen.RecordRow(field.record);
  int column = screen.RecordColumn(field.record);
  int width = static_cast<int>(prompt.size());
  SetCurrentPosition(row, column, 1, width);

  // A prompt of nothing but blanks would only wipe cells: it counts as
  // empty, a plain wait for a key.
  bool show =
      prompt.find_first_not_of(' ') != std::string::npos && !screen.finish_all;
  std::vector<uint8_t> saved;
  if (show) {
    saved = console::save_area(row, column, 1, width);
    WriteText(row, column, prompt, screen.effective[field.record]);
  }
  console::KeyCode key = NextFieldKey(screen);
  if (show) console::restore_area(saved);

  if (key == console::kKeyEsc || key == console::kKeyUp) {
    SetChanged(false);
    return field.number - 1;
  }
  SetChanged(true);
  return field.number + 1;
}

}  // namespace taldo::screen
