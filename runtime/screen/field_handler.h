// The field handlers of the accept loop and the engine services they use.
//
// ACCEPT (accept.h) calls one handler for the current field, by kind:
//   entry field, string picture  HandleStringField   (entry_field.cc)
//   entry field, other picture   HandlePictureField  (picture_editor_field.cc)
//   menu field                   HandleMenuField     (menu_field.cc)
//   point field                  HandlePointField    (point_field.cc)
//   pause field                  HandlePauseField    (pause_field.cc)
//   text field                   HandleTextField     (text_field.cc)
// An entry field without a picture is not entered; no handler is called.
//
// Contract of every handler, for field n (field.number):
//   - on entry the field's entered mark is set, its position and width are
//     the current position and screen.completed_field is n; the screen's
//     module area is current (ModuleScope);
//   - it returns n + 1 (or more) when the field is completed and entry moves
//     on, n - 1 when entry moves backwards;
//   - the key that ended the field is the last key (console last_key(); a
//     trapped key stays there while the reader returned Enter), EndedByTrap()
//     tells whether a trapped key ended it, and the handler sets the changed
//     flag (SetChanged) when the user changed the value;
//   - it reads keys only through NextFieldKey(screen), which gives Enter at
//     once in finish-all mode;
//   - it leaves the cursor hidden and the field drawn in its effective
//     colour.
#ifndef TALDO_RUNTIME_SCREEN_FIELD_HANDLER_H_
#define TALDO_RUNTIME_SCREEN_FIELD_HANDLER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/console/console.h"
#include "runtime/console/key_codes.h"
#include "runtime/screen/field_editing.h"
#include "runtime/screen/screen_context.h"

namespace taldo::screen {

// ---- Handlers ----------------------------------------------------------

int HandleStringField(ScreenContext& screen, Field& field);
int HandlePictureField(ScreenContext& screen, Field& field);
int HandleMenuField(ScreenContext& screen, Field& field);
int HandlePointField(ScreenContext& screen, Field& field);
int HandlePauseField(ScreenContext& screen, Field& field);
int HandleTextField(ScreenContext& screen, Field& field);

// Fills the up/down/left/right links of the menu's items; OPENSCREEN calls
// it once the menu's last item has been listed.  (menu_field.cc)
void BuildMenuNeighbours(ScreenContext& screen, Field& menu);

// ---- Keys --------------------------------------------------------------

// The field key reader: waits for a key (read_key), clears the ended-by-trap
// flag, and for a key on the trapped-key list sets the flag and returns
// Enter (the real key stays the last key).  `paste` tells how pasted text is
// taken (console.h): handlers that type it into their field take it, every
// other reader has a paste dropped with one beep.  A pasted key is never
// trapped.
console::KeyCode ReadFieldKey(
    console::PasteUse paste = console::PasteUse::kRefuse);
// What a field handler reads: Enter at once in finish-all mode (the
// ended-by-trap flag cleared, the last key untouched), else ReadFieldKey().
console::KeyCode NextFieldKey(
    const ScreenContext& screen,
    console::PasteUse paste = console::PasteUse::kRefuse);
// Whether the key the field key reader returned last came from a paste.
bool FieldKeyPasted();
bool EndedByTrap();
void SetEndedByTrap(bool on);

// A pasted key is text for the field under the cursor, never a command: it
// never completes the field, leaves it or moves to another one.  The
// editors type it through their Paste() and say whether the field has room
// left; this follows the paste accordingly: kFilled drops the rest of it,
// kNoRoom the rest and the key itself (one beep when text is lost).
void FollowPaste(PasteOutcome outcome);

// ---- Engine state ------------------------------------------------------

// The changed flag: set when the last field's value was changed by the user.
bool Changed();
void SetChanged(bool on);
// PICKED: the item number chosen in the last menu field or the cell number
// taken in the last point field; 0 when none.
int Picked();
void SetPicked(int picked);
// Ends finish-all mode.
void EndFinishAll(ScreenContext& screen);

// The current position (clamped when set: row 1..25, column 1..80, height
// and width cut to the screen).
Area CurrentPosition();
void SetCurrentPosition(int row, int column, int height, int width);

// A colour through the colour override (USECOLOUR): the override attribute
// while one is in force, else `colour`.  A highlight colour: the override
// with foreground and background swapped (bits 0x88 kept).
uint8_t ThroughOverride(uint8_t colour);
uint8_t HighlightThroughOverride(uint8_t colour);
// The editing mode an editor starts in: insert or overwrite as the field's
// options ask, otherwise the console's current mode.
bool StartingInsertMode(uint16_t flags, bool console_insert);
// The colour with its foreground and background swapped; blink kept,
// bright dropped.
uint8_t ReverseColour(uint8_t colour);

// ---- Field display and values -------------------------------------------

// Writes `text` over the field's width in its current cell, cut or filled
// with blanks, in `attribute`.
void DrawFieldText(const ScreenContext& screen, const Field& field,
                   std::string_view text, uint8_t attribute);
// The characters shown in the field's current cell.
std::string ShownFieldText(const ScreenContext& screen, const Field& field);
// The field's variable's value as the field shows it (through its picture,
// filled to the width); the shown text when the field has no variable.
std::string FieldValueText(const ScreenContext& screen, const Field& field);
// Stores `text` (as shown) into the field's variable through its picture,
// then shows the variable's value again in the effective colour.
void StoreFieldText(const ScreenContext& screen, const Field& field,
                    std::string_view text);
// A menu item's value as text: its value descriptor, else its text.
std::string MenuItemValue(const ScreenContext& screen, const MenuItem& item);

// The entry field handler's steps after an editor completed forward with
// `text`: the text is shown in the field; after a trapped key nothing is
// stored; a required blank field ends finish-all mode and flashes, and the
// result is false (the editor must start again); otherwise the text is
// left-justified (option), stored through the picture and shown again.
// True when the field is done.
bool FinishEntryField(ScreenContext& screen, Field& field, std::string text);

// Flashes the field: beep, full blocks in the blinking highlight, wait for a
// key (left in the buffer), the previous attributes back.
void FlashField(ScreenContext& screen, const Field& field);

}  // namespace taldo::screen

#endif  // TALDO_RUNTIME_SCREEN_FIELD_HANDLER_H_
