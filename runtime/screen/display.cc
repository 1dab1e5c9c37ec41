/*
 * Implements the display statements: cursor placement, the colour override, blanking and scrolling
 * rectangles, writing values, and showing, clearing or storing the fields' values. Rectangles are
 * clamped by DefaultArea and then become the engine's current position, which PutText uses for
 * omitted coordinates. The field statements share FieldRange to turn optional bounds into an
 * ascending absolute range, then work field by field inside the screen's module scope, choosing by
 * record kind. MeasureItem answers the four field-measuring functions from the current position,
 * the screen header, a field's area or a record's cells.
 */
#include "runtime/screen/display.h"

#include <algorithm>
#include <string>

#include "runtime/console/console.h"
#include "runtime/console/console_ops.h"
#include "runtime/core/error.h"
#include "runtime/screen/engine_state.h"
#include "runtime/screen/field_access.h"
#include "runtime/screen/field_handler.h"
#include "runtime/screen/open_screen.h"
#include "runtime/screen/text_field_model.h"

namespace taldo::screen {
namespace {

using console::kScreenColumns;
using console::kScreenRows;

// A rectangle with WIPE's defaults: row and column 1, height and width to
// the screen edge.
Area DefaultArea(std::optional<int> row, std::optional<int> column,
                 std::optional<int> height, std::optional<int> width) {
  Area a;
  // Row and column are clamped onto the screen first, so height and width can use only what
  // remains from there. Example: if kScreenRows is 25, row 20 with height 10 gives height 6, and
  // height 0, negative or omitted also gives 6.
  a.row = std::clamp(row.value_or(1), 1, kScreenRows);
  a.column = std::clamp(column.value_or(1), 1, kScreenColumns);
  int max_h = kScreenRows - a.row + 1;
  int max_w = kScreenColumns - a.column + 1;
  int h = height.value_or(0);
  int w = width.value_or(0);
  a.height = h <= 0 ? max_h : std::min(h, max_h);
  a.width = w <= 0 ? max_w : std::min(w, max_w);
  return a;
}

// Writes blanks over one row of a rectangle: the attributes stay unless the
// colour override is in force.
void BlankRow(int row, int column, int width) {
  std::vector<uint8_t> blanks(static_cast<size_t>(width), ' ');
  EngineState& e = Engine();
  console::write_run(e.override_on ? console::kRunSetAttribute : 0,
                     e.override_colour, width, column, row, blanks);
}

// The fields first..last of a SHOWFIELDS-like statement, as absolute
// numbers in ascending order.
bool FieldRange(ScreenContext* s, std::optional<int> first,
                std::optional<int> last, int* from, int* to) {
  // Each field statement starts with error code 0.
  core::SetErrorCode(0);
  if (s == nullptr) {
    core::SetErrorCode(kErrorNoOpenScreen);
    return false;
  }
  // A screen without fields makes the statement do nothing, without an error.
  if (s->field_count() == 0) return false;
  // Bounds may be relative; ResolveFieldNumber makes them absolute before ordering and clamping.
  // Example: bounds resolving to 9 and 3 on a 5-field screen give 3..5.
  if (!first) {
    *from = 1;
    *to = s->field_count();
  } else {
    *from = s->ResolveFieldNumber(*first);
    *to = last ? s->ResolveFieldNumber(*last) : *from;
  }
  if (*from > *to) std::swap(*from, *to);
  *from = std::clamp(*from, 1, s->field_count());
  *to = std::clamp(*to, 1, s->field_count());
  return true;
}

bool TakesPart(const ScreenContext& s, const Field& f) {
  const ScreenRecord& r = s.record_of(f);
  // Pause and point fields are passed over by SHOWFIELDS and TAKEFIELDS.
  return r.kind != RecordKind::kPause && r.kind != RecordKind::kPoint;
}

// Shows a menu's items in their effective colours and makes the item whose
// value equals the variable's the shown choice.
void ShowMenu(ScreenContext& s, Field& f) {
  std::string value;
  std::optional<core::Descriptor> var = s.FieldVariable(f);
  // Without a variable, shown_value keeps whatever it held before.
  if (var) {
    ModuleScope scope(s);
    value = core::ToText(core::Operand(*var));
  }
  // Trailing blanks are ignored in the comparison, so an item "RED  " matches a value "RED".
  auto clip = [](std::string t) {
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  };
  for (const MenuItem& item : f.items) {
    // Every item is repainted, attributes only, in its record's effective colour, or in the
    // override colour when it is on.
    PaintCells(item.row, item.column, item.length,
               ThroughOverride(s.effective[item.record]));
    std::string text = MenuItemValue(s, item);
    // When several items match, the last one becomes the shown choice.
    if (var && clip(text) == clip(value)) f.shown_value = text;
  }
}

// A text field shows the first lines of its variable's text, `columns`
// characters a line; the part of the last line beyond the text is filled
// with kTextFiller.
void ShowTextField(const ScreenContext& s, Field& f) {
  const ScreenRecord& r = s.record_of(f);
  std::optional<core::Descriptor> var = s.FieldVariable(f);
  // Without a variable, or with no columns, nothing is drawn and shown_text keeps its old value.
  if (!var || r.columns <= 0) return;
  std::string text = core::ToText(core::Operand(*var));
  // The whole text is kept, including any part beyond rows times columns that isn't drawn;
  // TAKEFIELDS reads it back through ShownText.
  f.shown_text = text;
  Area a = s.FieldArea(f);
  for (int line = 0; line < r.rows; ++line) {
    size_t from = static_cast<size_t>(line) * static_cast<size_t>(r.columns);
    std::string shown = from < text.size() ? text.substr(from, r.columns) : "";
    shown.resize(static_cast<size_t>(r.columns), kTextFiller);
    WriteText(a.row + line, a.column, shown, s.effective[f.record]);
  }
}

// The text a text field shows: what was drawn from its variable or left by
// its handler; for a field never shown, the characters in its cells, line
// after line, the filler read as blanks.
std::string ShownText(const ScreenContext& s, const Field& f) {
  if (f.shown_text) return *f.shown_text;
  const Area a = s.FieldArea(f);
  const int rows = std::max(s.record_of(f).rows, 1);
  std::string text;
  // Rows below 1 count as one line, and a zero-width area reads nothing.
  for (int line = 0; line < rows && a.width > 0; ++line) {
    text +=
        console::TheConsole().screen().Text(a.row + line, a.column, a.width);
  }
  std::replace(text.begin(), text.end(), kTextFiller, ' ');
  return text;
}

}  // namespace

void CursorAt(std::optional<int> row, std::optional<int> column) {
  console::Console& con = console::TheConsole();
  // Omitting either coordinate only hides the cursor; its position stays.
  if (!row || !column) {
    con.SetCursorShape(console::CursorShape::kHidden);
    return;
  }
  con.SetCursor(*row, *column);
  con.SetCursorShape(console::CursorShape::kNormal);
}

void UseColour(std::optional<int> foreground, std::optional<int> background,
               std::optional<int> border) {
  EngineState& e = Engine();
  // All omitted ends both overrides without setting the border again.
  if (!foreground && !background && !border) {
    e.override_on = false;
    e.border_overridden = false;
    return;
  }
  if (border) {
    // Only the low four bits reach the console.
    console::set_border(*border & 0x0F);
    e.border_overridden = true;
  }
  if (foreground || background) {
    // An omitted foreground means 7, an omitted background 0. The attribute takes foreground bits
    // 0..3, foreground bit 4 as kAttrBlink, and background bits 0..2 moved into bits 4..6.
    // Example: foreground 0x11, background 2 gives 0x01 | kAttrBlink | 0x20.
    int fg = foreground.value_or(7);
    int bg = background.value_or(0);
    e.override_colour = static_cast<uint8_t>(
        (fg & 0x0F) | ((fg & 0x10) ? console::kAttrBlink : 0) |
        ((bg & 0x07) << 4));
    e.override_on = true;
  }
}

uint8_t CurrentColour() { return ThroughOverride(Engine().current_colour); }

void Wipe(std::optional<int> row, std::optional<int> column,
          std::optional<int> height, std::optional<int> width) {
  Area a = DefaultArea(row, column, height, width);
  // Each row is blanked top to bottom, then the rectangle becomes the current position.
  for (int r = a.row; r < a.row + a.height; ++r) BlankRow(r, a.column, a.width);
  SetCurrentPosition(a.row, a.column, a.height, a.width);
}

void ShiftArea(std::optional<int> row, std::optional<int> column,
               std::optional<int> height, std::optional<int> width,
               std::optional<int> count) {
  Area a = DefaultArea(row, column, height, width);
  int n = count.value_or(1);
  // A count of 0, or beyond the screen height, means 1. It is then limited to the rectangle's
  // height, so a shift by the full height blanks every row.
  if (n == 0 || n < -kScreenRows || n > kScreenRows) n = 1;
  n = std::clamp(n, -a.height, a.height);
  const console::ScreenBuffer& screen = console::TheConsole().screen();
  std::vector<std::string> rows;
  // All rows are read before any is written, so an overlapping move never copies a row it already
  // overwrote.
  for (int r = a.row; r < a.row + a.height; ++r) {
    rows.push_back(screen.Text(r, a.column, a.width));
  }
  for (int i = 0; i < a.height; ++i) {
    int from = i + n;  // the row whose characters row i receives
    int r = a.row + i;
    // Example: n = 2 and height 5: rows 0..2 receive rows 2..4, and rows 3 and 4 are blanked; a
    // negative n moves the characters down.
    if (from >= 0 && from < a.height) {
      std::string text = rows[static_cast<size_t>(from)];
      std::vector<uint8_t> bytes(text.begin(), text.end());
      // Flags 0 write characters only, keeping each cell's attribute.
      console::write_run(0, 0, a.width, a.column, r, bytes);
    } else {
      BlankRow(r, a.column, a.width);
    }
  }
  SetCurrentPosition(a.row, a.column, a.height, a.width);
}

void PutText(std::optional<int> row, std::optional<int> column,
             const core::Operand& value, const core::Picture* picture) {
  Area pos = CurrentPosition();
  // Omitted coordinates come from the current position.
  int r = row.value_or(pos.row);
  int c = column.value_or(pos.column);
  std::string text = core::ToText(value);
  // Non-string pictures format the text; a string picture pads it or cuts it to its width.
  if (picture != nullptr) {
    if (picture->kind != core::PictureKind::kString) {
      text = core::FormatPicture(*picture, text);
    } else {
      text.resize(static_cast<size_t>(picture->width), ' ');
    }
  }
  // WriteText leaves NUL cells unchanged, so NULs become blanks in order to overwrite what was
  // there.
  for (char& ch : text) {
    if (ch == '\0') ch = ' ';
  }
  WriteText(r, c, text, CurrentColour());
  // The written text becomes the current position, one row high and as wide as the text.
  SetCurrentPosition(r, c, 1, static_cast<int>(text.size()));
}

namespace {

// Draws a text field or an entry field with a picture from its variable;
// other fields show no variable of their own.
void DrawFromVariable(ScreenContext& s, Field& f) {
  const ScreenRecord& r = s.record_of(f);
  if (r.kind == RecordKind::kText) {
    ShowTextField(s, f);
  } else if (r.kind == RecordKind::kEntry && r.picture != nullptr) {
    DrawFieldText(s, f, FieldValueText(s, f), s.effective[f.record]);
  }
}

}  // namespace

void ShowFields(std::optional<int> first, std::optional<int> last) {
  ScreenContext* s = CurrentScreenContext();
  int from = 0, to = 0;
  if (!FieldRange(s, first, last, &from, &to)) return;
  ModuleScope scope(*s);
  for (int n = from; n <= to; ++n) {
    Field& f = *s->field(n);
    const ScreenRecord& r = s->record_of(f);
    // Fields whose record has no variable are skipped.
    if (!TakesPart(*s, f) || !r.variable) continue;
    if (r.kind == RecordKind::kMenu) {
      ShowMenu(*s, f);
    } else {
      DrawFromVariable(*s, f);
    }
  }
}

void ClearFields(std::optional<int> first, std::optional<int> last) {
  ScreenContext* s = CurrentScreenContext();
  int from = 0, to = 0;
  if (!FieldRange(s, first, last, &from, &to)) return;
  ModuleScope scope(*s);
  for (int n = from; n <= to; ++n) {
    Field& f = *s->field(n);
    const ScreenRecord& r = s->record_of(f);
    // Pause fields are left untouched; every other field's area is blanked.
    if (r.kind == RecordKind::kPause) continue;
    Area a = s->FieldArea(f);
    for (int row = a.row; row < a.row + a.height; ++row) {
      if (a.width > 0) BlankRow(row, a.column, a.width);
    }
    // Point fields are only blanked, with no variable cleared.
    if (r.kind == RecordKind::kPoint) continue;
    std::optional<core::Descriptor> var = s->FieldVariable(f);
    if (!var) continue;
    // The cleared variable is redrawn in text and picture entry fields; a menu only loses its
    // shown choice.
    core::Clear(*var);
    if (r.kind == RecordKind::kMenu) {
      f.shown_value.clear();
    } else {
      DrawFromVariable(*s, f);
    }
  }
}

void TakeFields(std::optional<int> first, std::optional<int> last) {
  ScreenContext* s = CurrentScreenContext();
  int from = 0, to = 0;
  if (!FieldRange(s, first, last, &from, &to)) return;
  ModuleScope scope(*s);
  for (int n = from; n <= to; ++n) {
    Field& f = *s->field(n);
    const ScreenRecord& r = s->record_of(f);
    std::optional<core::Descriptor> var = s->FieldVariable(f);
    if (!TakesPart(*s, f) || !var) continue;
    if (r.kind == RecordKind::kMenu) {
      // A menu stores its shown choice, which is empty when none was made or after CLEARFIELDS.
      core::Assign(core::Operand(f.shown_value), *var);
    } else if (r.kind == RecordKind::kEntry && r.picture != nullptr) {
      std::string shown = ShownFieldText(*s, f);
      // String pictures store the shown text as it is; other pictures are deformatted first.
      std::string plain = r.picture->kind == core::PictureKind::kString
                              ? shown
                              : core::DeformatPicture(*r.picture, shown);
      core::Assign(core::Operand(plain), *var);
    } else if (r.kind == RecordKind::kText) {
      // A text field stores its whole shown text, which may be longer than its cells.
      core::Assign(core::Operand(ShownText(*s, f)), *var);
    }
  }
}

namespace {

enum class Measure { kRow, kColumn, kRows, kColumns };

int MeasureItem(ScreenItem item, Measure m) {
  Area pos = CurrentPosition();
  ScreenContext* s = CurrentScreenContext();
  Area a = pos;
  // The current position needs no open screen; every other item does.
  if (item.type != ScreenItem::Type::kCurrentPosition) {
    if (s == nullptr) {
      core::SetErrorCode(kErrorNoOpenScreen);
      return 0;
    }
    ModuleScope scope(*s);
    switch (item.type) {
      case ScreenItem::Type::kHeader:
        a = Area{s->top, s->left, s->height, s->width};
        break;
      case ScreenItem::Type::kField: {
        Field* f = s->field(s->ResolveFieldNumber(item.number));
        // A field number that resolves to no field measures 0.
        if (f == nullptr) return 0;
        a = s->FieldArea(*f);
        const ScreenRecord& r = s->record_of(*f);
        // Entry and menu fields count as one row high, except an entry field without a picture,
        // which counts 0.
        if (r.kind == RecordKind::kEntry || r.kind == RecordKind::kMenu) {
          a.height =
              r.kind == RecordKind::kEntry && r.picture == nullptr ? 0 : 1;
        }
        break;
      }
      case ScreenItem::Type::kRecord: {
        // Record indexes outside the screen definition measure 0.
        if (item.number < 0 ||
            item.number >= static_cast<int>(s->def->records.size())) {
          return 0;
        }
        const ScreenRecord& r = s->record(item.number);
        // A record measures one row of its own length.
        a = Area{s->RecordRow(item.number), s->RecordColumn(item.number), 1,
                 r.length};
        break;
      }
      default:
        break;
    }
  }
  switch (m) {
    case Measure::kRow:
      return a.row;
    case Measure::kColumn:
      return a.column;
    case Measure::kRows:
      return a.height;
    case Measure::kColumns:
      return a.width;
  }
  return 0;
}

}  // namespace

int FieldRow(ScreenItem item) { return MeasureItem(item, Measure::kRow); }
int FieldCol(ScreenItem item) { return MeasureItem(item, Measure::kColumn); }
int FieldRows(ScreenItem item) { return MeasureItem(item, Measure::kRows); }
int FieldCols(ScreenItem item) { return MeasureItem(item, Measure::kColumns); }

core::Descriptor ScreenVariable(int record_index) {
  // Record index 0 maps to kScreenRecordBase, and further indexes count up from there.
  return core::Descriptor::ScreenField(kScreenRecordBase + record_index);
}

}  // namespace taldo::screen
