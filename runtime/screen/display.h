// Display statements on the open screen: cursor, colour override, blanking,
// scrolling, writing values and the fields' values, and the positions and
// sizes of fields.  Arguments a statement may omit are std::optional.
#ifndef TALDO_RUNTIME_SCREEN_DISPLAY_H_
#define TALDO_RUNTIME_SCREEN_DISPLAY_H_

#include <optional>

#include "runtime/core/picture.h"
#include "runtime/core/value.h"

namespace taldo::screen {

// CURSORAT(row, column): the cursor at (row, column) with the normal shape;
// either omitted hides it.
void CursorAt(std::optional<int> row = std::nullopt,
              std::optional<int> column = std::nullopt);
// USECOLOUR(foreground, background, border); all omitted ends the override
// and the border override.
void UseColour(std::optional<int> foreground = std::nullopt,
               std::optional<int> background = std::nullopt,
               std::optional<int> border = std::nullopt);
// The current colour (the open screen's, or the last one set).
uint8_t CurrentColour();
// WIPE(row, column, height, width): blanks the rectangle (0 or omitted
// height / width: to the screen edge); it becomes the current position.
void Wipe(std::optional<int> row = std::nullopt,
          std::optional<int> column = std::nullopt,
          std::optional<int> height = std::nullopt,
          std::optional<int> width = std::nullopt);
// SHIFTAREA(row, column, height, width, count): the characters move up by
// `count` lines (down when negative); attributes stay.
void ShiftArea(std::optional<int> row, std::optional<int> column,
               std::optional<int> height, std::optional<int> width,
               std::optional<int> count);
// PUTTEXT(row, column, value, picture).
void PutText(std::optional<int> row, std::optional<int> column,
             const core::Operand& value,
             const core::Picture* picture = nullptr);

// SHOWFIELDS / CLEARFIELDS / TAKEFIELDS over fields first..last (either
// order; both omitted: all fields; last omitted: just first).  TAKEFIELDS
// stores what every field with a variable shows: the chosen item of a menu,
// the text of an entry field through its picture, the whole text of a text
// field (also one left by a trapped key); pause and point fields take no
// part.
void ShowFields(std::optional<int> first = std::nullopt,
                std::optional<int> last = std::nullopt);
void ClearFields(std::optional<int> first = std::nullopt,
                 std::optional<int> last = std::nullopt);
void TakeFields(std::optional<int> first = std::nullopt,
                std::optional<int> last = std::nullopt);

// What FIELDROW / FIELDCOL / FIELDROWS / FIELDCOLS measure.
struct ScreenItem {
  enum class Type { kCurrentPosition, kField, kRecord, kHeader };
  Type type = Type::kCurrentPosition;
  int number = 0;  // field number (may be relative) or record index
  static ScreenItem Field(int number) { return {Type::kField, number}; }
  static ScreenItem Record(int index) { return {Type::kRecord, index}; }
  static ScreenItem Header() { return {Type::kHeader, 0}; }
};
int FieldRow(ScreenItem item = {});
int FieldCol(ScreenItem item = {});
int FieldRows(ScreenItem item = {});
int FieldCols(ScreenItem item = {});

// The descriptor of a screen variable (a screen string without text) of the
// open screen, by its record index: assigning to it writes its cells (in the
// current cell of its repeat group), reading it reads them.
core::Descriptor ScreenVariable(int record_index);

}  // namespace taldo::screen

#endif  // TALDO_RUNTIME_SCREEN_DISPLAY_H_
