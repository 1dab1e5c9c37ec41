// The entry field handler for string pictures, and the steps every entry
// field takes after its editor completed.
#include <algorithm>
#include <string>

#include "runtime/console/console.h"
#include "runtime/console/console_ops.h"
#include "runtime/core/value.h"
#include "runtime/platform/clock.h"
#include "runtime/screen/engine_state.h"
#include "runtime/screen/field_handler.h"
#include "runtime/screen/field_reason.h"
#include "runtime/screen/string_editor.h"

namespace taldo::screen {
namespace {

// The full block that covers a flashing field (code page 437, fixed).
constexpr char kFlashBlock = '\xDB';
// How long a flashing field waits between looks at the keyboard.
constexpr int kFlashPollMs = 55;

bool IsBlank(std::string_view text) {
  // An empty text counts as blank.
  return text.find_first_not_of(' ') == std::string_view::npos;
}

bool IsTextKind(core::Kind kind) {
  return kind == core::Kind::kString || kind == core::Kind::kGroup ||
         kind == core::Kind::kPictureString;
}

console::CursorShape ShapeFor(bool insert, bool numeric_only) {
  if (insert) return console::CursorShape::kHalfBlock;
  return numeric_only ? console::CursorShape::kBlock
                      : console::CursorShape::kNormal;
}

// The field's value as the editor starts it: the variable's text (the
// shown text without a variable), `length` long.
std::string StartingText(const ScreenContext& s, const Field& f, int length) {
  std::optional<core::Descriptor> var = s.FieldVariable(f);
  std::string text;
  if (var) {
    ModuleScope scope(s);
    text = core::ToText(core::Operand(*var));
  } else {
    text = ShownFieldText(s, f);
  }
  // The text is padded or cut to `length`, so the editor always starts with exactly `length`
  // characters.
  text.resize(static_cast<size_t>(length), ' ');
  return text;
}

}  // namespace

void FlashField(ScreenContext& screen, const Field& field) {
  console::Console& con = console::TheConsole();
  Area a = screen.FieldArea(field);
  // A zero-width field is not flashed.
  if (a.width <= 0) return;
  con.SetCursorShape(console::CursorShape::kHidden);
  console::beep();
  // Only the field's first row is saved and covered.
  std::vector<uint8_t> saved = console::save_area(a.row, a.column, 1, a.width);
  uint8_t colour = static_cast<uint8_t>(
      HighlightThroughOverride(screen.effective_highlight[field.record]) |
      console::kAttrBlink);
  std::string blocks(static_cast<size_t>(a.width), kFlashBlock);
  WriteText(a.row, a.column, blocks, colour);
  // The waiting key is not read here, so it reaches the next key read.
  while (console::key_waiting() == 0) {
    platform::CurrentClock().SleepMs(kFlashPollMs);
  }
  console::restore_area(saved);
}

bool FinishEntryField(ScreenContext& screen, Field& field, std::string text) {
  const ScreenRecord& r = screen.record_of(field);
  uint8_t colour = screen.effective[field.record];
  // The text is drawn in the normal colour before any check, so a refused value stays visible.
  DrawFieldText(screen, field, text, colour);
  // A field ended by a trapped key skips the checks and stores nothing, yet counts as finished.
  if (EndedByTrap()) return true;
  // A required field left blank ends finish-all mode, shows the reason and flashes until a key is
  // waiting; false makes the handler edit again.
  if ((r.flags & kEntryRequired) && IsBlank(text)) {
    EndFinishAll(screen);
    ShowFieldReason(RefusalReason(screen, field, text));
    FlashField(screen, field);
    return false;
  }
  if (r.flags & kEntryLeftJustify) {
    // Leading blanks are dropped and the text is padded back to its length, so "  AB" becomes "AB
    // "; an all-blank text stays all blanks.
    size_t first = text.find_first_not_of(' ');
    size_t length = text.size();
    text = first == std::string::npos ? std::string() : text.substr(first);
    text.resize(length, ' ');
    DrawFieldText(screen, field, text, colour);
  }
  StoreFieldText(screen, field, text);
  return true;
}

int HandleStringField(ScreenContext& screen, Field& field) {
  console::Console& con = console::TheConsole();
  const ScreenRecord& r = screen.record_of(field);
  std::optional<core::Descriptor> var = screen.FieldVariable(field);
  int width = screen.FieldWidth(field);
  int length = width;
  bool numeric_only = false;
  if (var) {
    // A text variable with a width sets the edited length, which may differ from the field's
    // width; a numeric variable turns on numeric_only instead.
    if (IsTextKind(var->kind) && var->width > 0) {
      length = var->width;
    } else if (core::IsNumericKind(var->kind)) {
      numeric_only = true;
    }
  }
  // With nothing to edit the field is passed forward.
  if (length < 1 || width < 1) return field.number + 1;
  Area area = screen.FieldArea(field);
  uint8_t highlight =
      HighlightThroughOverride(screen.effective_highlight[field.record]);
  uint8_t normal = screen.effective[field.record];
  // The console's insert mode is put back on every return.
  const bool saved_insert = con.insert_mode();
  bool insert = StartingInsertMode(r.flags, saved_insert);

  std::string text = StartingText(screen, field, length);
  // Each pass is one edit; after a refusal the editor restarts from the refused text and the
  // insert mode last used.
  for (;;) {
    StringEditor editor(text, length, width, r.flags, numeric_only, insert);
    EditOutcome outcome = EditOutcome::kContinue;
    // In finish-all mode NextFieldKey returns Enter without reading a key, and the starting text
    // goes straight to the finishing checks.
    if (screen.finish_all) {
      NextFieldKey(screen);
      outcome = EditOutcome::kForward;
    }
    while (outcome == EditOutcome::kContinue) {
      WriteText(area.row, area.column, editor.ShownText(), highlight);
      con.SetInsertMode(editor.insert_mode());
      con.SetCursorShape(ShapeFor(editor.insert_mode(), numeric_only));
      // The cursor column counts from the first character shown.
      con.SetCursor(area.row,
                    area.column + editor.cursor() - editor.first_shown());
      console::KeyCode key = NextFieldKey(screen, console::PasteUse::kTake);
      TakeDownFieldReason();
      bool beep = false;
      // Pasted keys go to Paste, whose outcome decides what happens to the rest of the paste; they
      // never end the edit.
      if (FieldKeyPasted()) {
        FollowPaste(editor.Paste(key, &beep));
      } else {
        outcome = editor.HandleKey(key, &beep);
      }
      if (beep) console::beep();
      SetChanged(editor.changed());
    }
    insert = editor.insert_mode();
    con.SetCursorShape(console::CursorShape::kHidden);
    text = editor.text();
    DrawFieldText(screen, field, text, normal);
    if (outcome == EditOutcome::kBackward) {
      if (!editor.changed()) SetChanged(false);
      con.SetInsertMode(saved_insert);
      // Going back skips FinishEntryField, so a required field can be left blank in the backward
      // direction and nothing is stored.
      return field.number - 1;
    }
    if (FinishEntryField(screen, field, text)) break;
  }
  con.SetInsertMode(saved_insert);
  return field.number + 1;
}

}  // namespace taldo::screen
