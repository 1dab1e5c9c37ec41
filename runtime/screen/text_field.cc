// The text field handler: a string variable edited over several lines
// (TextFieldModel), stored when the field completes.
#include <optional>
#include <string>

#include "runtime/console/console.h"
#include "runtime/console/console_ops.h"
#include "runtime/core/value.h"
#include "runtime/screen/engine_state.h"
#include "runtime/screen/field_handler.h"
#include "runtime/screen/field_reason.h"
#include "runtime/screen/text_field_model.h"

namespace taldo::screen {
namespace {

// Each row is drawn from the model's top shown line. Row always returns the full width, so filler
// cells are repainted too.
void DrawRows(const TextFieldModel& model, int row, int column, int rows,
              uint8_t attribute) {
  for (int r = 0; r < rows; ++r) {
    WriteCharacters(row + r, column, model.Row(r));
    PaintCells(row + r, column, static_cast<int>(model.Row(r).size()),
               attribute);
  }
}

// True also for empty text; the required check uses it.
bool IsBlank(const std::string& text) {
  return text.find_first_not_of(' ') == std::string::npos;
}

}  // namespace

// Returns the next field number: field.number + 1 when the field completes forward or by a trapped
// key, field.number - 1 when it leaves backward. The text is read from the field's variable at the
// start and stored only on a normal forward completion.
int HandleTextField(ScreenContext& screen, Field& field) {
  console::Console& con = console::TheConsole();
  const ScreenRecord& r = screen.record_of(field);
  const int rows = std::max(r.rows, 1);
  const int width = std::max(r.columns, 1);
  std::optional<core::Descriptor> var = screen.FieldVariable(field);
  std::string start;
  if (var) {
    ModuleScope scope(screen);
    start = core::ToText(core::Operand(*var));
  }
  const int row = screen.RecordRow(field.record);
  const int column = screen.RecordColumn(field.record);
  const uint8_t highlight =
      HighlightThroughOverride(screen.effective_highlight[field.record]);
  const uint8_t normal = screen.effective[field.record];
  // The console's insert mode is changed while editing and put back at the single exit.
  const bool saved_insert = con.insert_mode();
  const bool insert = StartingInsertMode(r.flags, saved_insert);

  TextFieldModel model(rows, width, r.flags & kEntryUpperCase, insert);
  model.Start(start);
  int result = field.number + 1;
  for (;;) {
    EditOutcome outcome = EditOutcome::kContinue;
    // With finish_all set, the field skips the key loop and goes straight to completion, where the
    // required check can still stop it.
    if (screen.finish_all) {
      NextFieldKey(screen);
      outcome = EditOutcome::kForward;
    }
    while (outcome == EditOutcome::kContinue) {
      // Before each key the field is redrawn in the highlight colour, and the model's insert mode
      // and cursor shape are passed to the console. The cursor row counts from the top shown line.
      DrawRows(model, row, column, rows, highlight);
      con.SetInsertMode(model.insert());
      con.SetCursorShape(model.insert() ? console::CursorShape::kHalfBlock
                                        : console::CursorShape::kNormal);
      con.SetCursor(row + model.line() - model.top(), column + model.column());
      console::KeyCode key = NextFieldKey(screen, console::PasteUse::kTake);
      TakeDownFieldReason();
      // A trapped key ends the field at once, wherever the cursor is.
      if (EndedByTrap()) {
        outcome = EditOutcome::kForward;
        break;
      }
      // Pasted keys go through model.Paste and never complete the field; FollowPaste receives
      // whether the paste can go on.
      if (FieldKeyPasted()) {
        FollowPaste(model.Paste(key));
      } else {
        outcome = model.HandleKey(key);
      }
      // The model counts refusals for each key, so one key can beep more than once.
      for (int b = 0; b < model.beeps(); ++b) console::beep();
      if (model.changed()) SetChanged(true);
    }
    con.SetCursorShape(console::CursorShape::kHidden);
    DrawRows(model, row, column, rows, normal);
    field.shown_text = model.text();
    if (outcome == EditOutcome::kBackward) {
      // On leaving backward, the change mark is cleared unless the model was edited.
      if (!model.changed()) SetChanged(false);
      result = field.number - 1;
      break;
    }
    // A trapped key ends the field without storing the text; the procedure
    // takes it from the field (TAKEFIELDS) when it wants it.
    if (EndedByTrap()) break;
    // A required field left blank shows the reason, flashes, and is edited again from its current
    // text. Start also resets the cursor and the text that Esc restores.
    if ((r.flags & kEntryRequired) && IsBlank(model.text())) {
      EndFinishAll(screen);
      ShowFieldReason(RefusalReason(screen, field, model.text()));
      FlashField(screen, field);
      model.Start(model.text());
      continue;
    }
    // The store uses the same module scope as the read above.
    if (var) {
      ModuleScope scope(screen);
      core::Assign(core::Operand(model.text()), *var);
    }
    break;
  }
  con.SetInsertMode(saved_insert);
  return result;
}

}  // namespace taldo::screen
