// The entry field handler for pictures other than string pictures: runs the
// PictureEditor in the field and stores the de-formatted text.
#include <optional>
#include <string>

#include "runtime/console/console.h"
#include "runtime/console/console_ops.h"
#include "runtime/core/date_entry_reason.h"
#include "runtime/core/picture.h"
#include "runtime/core/value.h"
#include "runtime/screen/engine_state.h"
#include "runtime/screen/field_handler.h"
#include "runtime/screen/field_reason.h"
#include "runtime/screen/picture_editor.h"

namespace taldo::screen {
namespace {

// The value's plain text the editor starts from.
std::string StartingValue(const ScreenContext& screen, const Field& field,
                          const core::Picture& picture) {
  // With a bound variable, the value comes from the variable, converted to text under the screen's
  // module area; without one, the text the field already shows is de-formatted through the
  // picture.
  if (std::optional<core::Descriptor> var = screen.FieldVariable(field)) {
    ModuleScope scope(screen);
    return core::ToText(core::Operand(*var));
  }
  return core::DeformatPicture(picture, ShownFieldText(screen, field));
}

// A required date field must hold a valid date before it completes.
bool MissingRequiredDate(const ScreenContext& screen, const ScreenRecord& r,
                         const PictureEditor& editor) {
  // Completion is refused only for a required date field, outside a finish-all pass, not ended by
  // a trap, whose de-formatted text reads as the integer 0.
  return (r.flags & kEntryRequired) &&
         r.picture->kind == core::PictureKind::kDate && !screen.finish_all &&
         !EndedByTrap() && core::ReadPictureInteger(editor.Deformat()) == 0;
}

// A character the date field refused that is neither a digit nor a blank:
// the user typed the date in another shape than the picture's.
bool RefusedDateCharacter(const core::Picture& picture,
                          const PictureEditor& editor, console::KeyCode key) {
  // Only a date picture with at least one refused key qualifies; codes from kClassNamed up are
  // named keys, not characters.
  if (picture.kind != core::PictureKind::kDate || editor.beeps() == 0 ||
      key >= console::kClassNamed) {
    return false;
  }
  const auto ch = static_cast<uint8_t>(key & 0xFF);
  // Digits, blanks and control characters are left out, so a refused "5" gives no hint while a
  // refused "." does.
  return ch > ' ' && (ch < '0' || ch > '9');
}

}  // namespace

int HandlePictureField(ScreenContext& screen, Field& field) {
  console::Console& con = console::TheConsole();
  const ScreenRecord& r = screen.record_of(field);
  if (r.picture == nullptr) return field.number + 1;
  const core::Picture& picture = *r.picture;
  const Area area = screen.FieldArea(field);
  const uint8_t highlight =
      HighlightThroughOverride(screen.effective_highlight[field.record]);
  const uint8_t normal = screen.effective[field.record];
  // The console's insert mode is saved here because the loop drives it from the editor; both
  // returns put it back.
  const bool saved_insert = con.insert_mode();
  const bool insert = StartingInsertMode(r.flags, saved_insert);

  PictureEditor editor(picture, insert, r.flags & kEntryAutoExit);
  editor.Start(StartingValue(screen, field, picture));
  // Each round of the outer loop edits until an outcome other than kContinue; a refusal from
  // FinishEntryField starts another round with the text kept and the cursor at its start.
  for (;;) {
    EditOutcome outcome = EditOutcome::kContinue;
    // During a finish-all pass one key is still taken, and the field moves forward unedited.
    if (screen.finish_all) {
      NextFieldKey(screen);
      outcome = EditOutcome::kForward;
    }
    while (outcome == EditOutcome::kContinue) {
      // Text, mode and cursor are redrawn before each key, with a half-block cursor in insert mode
      // and a block in overwrite mode.
      WriteText(area.row, area.column, editor.text(), highlight);
      con.SetInsertMode(editor.insert());
      con.SetCursorShape(editor.insert() ? console::CursorShape::kHalfBlock
                                         : console::CursorShape::kBlock);
      con.SetCursor(area.row, area.column + editor.cursor());
      console::KeyCode key = NextFieldKey(screen, console::PasteUse::kTake);
      TakeDownFieldReason();
      // A pasted key goes through Paste, which never completes the field, so the outcome stays
      // kContinue.
      if (FieldKeyPasted()) {
        FollowPaste(editor.Paste(key));
      } else {
        outcome = editor.HandleKey(key);
      }
      // The editor's beep count is sounded on the console after each key.
      for (int b = 0; b < editor.beeps(); ++b) console::beep();
      if (RefusedDateCharacter(picture, editor, key)) {
        ShowFieldReason(core::DateEntryHint(picture));
      }
      if (editor.changed()) SetChanged(true);
      // A forward move out of a required date that is still zero is turned back into editing, with
      // a beep, the refusal reason shown and the cursor back at its start.
      if (outcome == EditOutcome::kForward &&
          MissingRequiredDate(screen, r, editor)) {
        console::beep();
        ShowFieldReason(RefusalReason(screen, field, editor.text()));
        editor.CursorToStart();
        outcome = EditOutcome::kContinue;
      }
    }
    con.SetCursorShape(console::CursorShape::kHidden);
    if (outcome == EditOutcome::kBackward) {
      // Changes are dropped: the field shows its value again.
      DrawFieldText(screen, field, FieldValueText(screen, field), normal);
      // When the editor made no change, the screen's changed flag is cleared as well.
      if (!editor.changed()) SetChanged(false);
      con.SetInsertMode(saved_insert);
      return field.number - 1;
    }
    DrawFieldText(screen, field, editor.text(), normal);
    // The edited text is offered to FinishEntryField; false keeps the field open for another
    // round.
    if (FinishEntryField(screen, field, editor.text())) break;
    editor.CursorToStart();
  }
  con.SetInsertMode(saved_insert);
  return field.number + 1;
}

}  // namespace taldo::screen
