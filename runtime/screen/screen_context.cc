/*
 * Answers where and what things are on an open screen: which field a number names, how many cells
 * a repeat group has and which one is current, where a record lands in a given cell, how wide a
 * field is and which variable it binds. A position adds the window's top and left, the record's
 * 1-based row and column, and the group's step for each cell; cells are numbered down a column
 * first, then across. Each read or write of a screen descriptor (index or bound variable) runs
 * under a ModuleScope, which makes the screen's module area current and puts the previous one back
 * when it goes.
 */
#include "runtime/screen/screen_context.h"

#include <algorithm>

#include "runtime/core/value.h"

namespace taldo::screen {

Field* ScreenContext::field(int number) {
  // Field numbers start at 1, so 0, negatives and numbers past field_count() all give null.
  if (number < 1 || number > field_count()) return nullptr;
  return &fields[number - 1];
}

int ScreenContext::ResolveFieldNumber(int number) const {
  if (number == 0) return last_field;
  // Numbers from 0x8000 to 0xFFFF are read as 16-bit negatives offset by 0x4000: 0xC000 gives
  // -16384 + 16384 = 0, the last field itself, and 0xC001 gives the field after it.
  if (number >= 0x8000 && number <= 0xFFFF) {
    int v = static_cast<int16_t>(static_cast<uint16_t>(number));
    return v + 0x4000 + last_field;
  }
  return number;
}

int ScreenContext::CellCount(int group) const {
  if (group == kNoGroup) return 1;
  const ScreenRecord& g = record(group);
  // A group whose rows or columns are 0 still counts as one cell.
  return std::max(1, g.rows * g.columns);
}

int ScreenContext::RawIndex(int group) const {
  if (group == kNoGroup) return 0;
  const ScreenRecord& g = record(group);
  if (!g.index) return 0;
  // The index variable is evaluated under the screen's module area and read as a long, then
  // narrowed to int.
  ModuleScope scope(*this);
  return core::ToLong(core::Operand(*g.index));
}

int ScreenContext::CurrentCell(int group) const {
  int cell = RawIndex(group);
  // An index of 0, a negative one or one past the last cell falls back to cell 1.
  return cell < 1 || cell > CellCount(group) ? 1 : cell;
}

void ScreenContext::SetCell(int group, int cell) const {
  if (group == kNoGroup) return;
  const ScreenRecord& g = record(group);
  if (!g.index) return;
  ModuleScope scope(*this);
  core::AssignInteger(cell, *g.index);
}

int ScreenContext::CellRow(int index, int cell) const {
  const ScreenRecord& r = record(index);
  // Row 1 of a record is the window's top row.
  int row = top + r.row - 1;
  if (r.group != kNoGroup) {
    const ScreenRecord& g = record(r.group);
    if (cell < 1 || cell > CellCount(r.group)) cell = 1;
    // Cells run down first: with 5 rows, row_step 1 and column_step 10, cell 7 gives (6 % 5) = 1
    // row down here and (6 / 5) = 1 step of 10 columns in CellColumn.
    row += g.row_step * ((cell - 1) % std::max(1, g.rows));
  }
  return row;
}

int ScreenContext::CellColumn(int index, int cell) const {
  const ScreenRecord& r = record(index);
  int column = left + r.column - 1;
  if (r.group != kNoGroup) {
    const ScreenRecord& g = record(r.group);
    if (cell < 1 || cell > CellCount(r.group)) cell = 1;
    column += g.column_step * ((cell - 1) / std::max(1, g.rows));
  }
  return column;
}

int ScreenContext::RecordRow(int index) const {
  return CellRow(index, CurrentCell(record(index).group));
}

int ScreenContext::RecordColumn(int index) const {
  return CellColumn(index, CurrentCell(record(index).group));
}

namespace {

bool IsTextKind(core::Kind kind) {
  return kind == core::Kind::kString || kind == core::Kind::kGroup ||
         kind == core::Kind::kPictureString;
}

}  // namespace

int ScreenContext::FieldWidth(const Field& f) const {
  const ScreenRecord& r = record_of(f);
  switch (r.kind) {
    case RecordKind::kEntry: {
      if (r.picture == nullptr) return 0;
      int w = r.picture->width;
      // Only a string picture is narrowed to the variable's width, and only when that width is
      // positive and the variable holds text.
      if (r.picture->kind == core::PictureKind::kString && r.variable &&
          IsTextKind(r.variable->kind) && r.variable->width > 0) {
        w = std::min(w, r.variable->width);
      }
      return w;
    }
    case RecordKind::kMenu:
      if (r.variable && IsTextKind(r.variable->kind)) return r.variable->width;
      // Without a text variable, a menu is as wide as the choice it shows now.
      return static_cast<int>(f.shown_value.size());
    case RecordKind::kPoint:
    case RecordKind::kText:
      return r.columns;
    default:
      return 0;
  }
}

Area ScreenContext::FieldArea(const Field& f) const {
  const ScreenRecord& r = record_of(f);
  int height = 1;
  // Only point and text fields span several rows; every other field is one row high.
  if (r.kind == RecordKind::kPoint || r.kind == RecordKind::kText) {
    height = r.rows;
  }
  return Area{RecordRow(f.record), RecordColumn(f.record), height,
              FieldWidth(f)};
}

std::optional<core::Descriptor> ScreenContext::FieldVariable(
    const Field& f) const {
  const ScreenRecord& r = record_of(f);
  if (!r.variable) return std::nullopt;
  // A one-dimensional array bound in a repeat group is subscripted by the group's current cell, so
  // each cell edits its own element.
  if (r.variable->rank == 1 && r.group != kNoGroup) {
    ModuleScope scope(*this);
    return core::Element(*r.variable, {CurrentCell(r.group)});
  }
  return r.variable;
}

// The area current before is saved first, so nested scopes restore in reverse order.
ModuleScope::ModuleScope(const ScreenContext& screen)
    : saved_(core::CurrentModuleArea()) {
  core::SetCurrentModuleArea(screen.module_area);
}

ModuleScope::~ModuleScope() { core::SetCurrentModuleArea(saved_); }

}  // namespace taldo::screen
