// The open screen: one ScreenContext per OPENSCREEN, kept on the screen
// stack until the opening procedure returns.  It holds where the window is,
// its colours, what it covers, the field list and the state of field entry
// between two ACCEPTs.  Field handlers receive the context and their Field.
#ifndef TALDO_RUNTIME_SCREEN_SCREEN_CONTEXT_H_
#define TALDO_RUNTIME_SCREEN_SCREEN_CONTEXT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/core/descriptor.h"
#include "runtime/core/procedure.h"
#include "runtime/screen/screen_def.h"

namespace taldo::screen {

// One item of a menu field, with its absolute position and its neighbours
// (indexes into Field::items, -1 none).  The neighbour links are filled by
// BuildMenuNeighbours (field_handler.h).
struct MenuItem {
  int record = 0;  // index into ScreenDef::records
  int row = 1;
  int column = 1;
  int length = 0;
  int up = -1;
  int down = -1;
  int left = -1;
  int right = -1;
};

struct Field {
  int number = 0;  // from 1, in declaration order
  int record = 0;  // index into ScreenDef::records
  bool entered = false;
  // Menu fields: the items, and the text of the item shown as the field's
  // value (the shown choice).
  std::vector<MenuItem> items;
  std::string shown_value;
  // Text fields: the whole text the field shows (more than its rows hold
  // when it scrolls), as drawn from its variable or as its handler left it.
  // TAKEFIELDS stores it; empty until the field is first shown.
  std::optional<std::string> shown_text;
};

// An absolute rectangle on the screen.
struct Area {
  int row = 1;
  int column = 1;
  int height = 1;
  int width = 0;
};

class ScreenContext {
 public:
  ScreenContext() = default;
  ScreenContext(const ScreenContext&) = delete;
  ScreenContext& operator=(const ScreenContext&) = delete;

  const ScreenDef* def = nullptr;
  // The module that opened the screen, and its area, which is made current
  // whenever the screen's descriptors are evaluated.
  const core::ModuleEntry* module = nullptr;
  core::ModuleArea module_area;

  bool full_screen = true;
  int top = 1;  // window position and size on the screen
  int left = 1;
  int height = 25;
  int width = 80;
  uint8_t colour = 0x07;  // effective screen colour
  uint8_t border = kBorderUnchanged;
  std::vector<uint8_t> saved_area;  // empty for a full screen
  // Per record (same index as ScreenDef::records): effective and effective
  // highlight colours, worked out at opening.
  std::vector<uint8_t> effective;
  std::vector<uint8_t> effective_highlight;

  std::vector<Field> fields;
  int current_field = 1;    // where the next ACCEPT starts
  int last_field = 0;       // the field last entered
  int completed_field = 0;  // what FIELDNUM returns
  bool repeat_step_pending = false;
  bool finish_all = false;

  const ScreenRecord& record(int index) const { return def->records[index]; }
  const ScreenRecord& record_of(const Field& field) const {
    return def->records[field.record];
  }
  int field_count() const { return static_cast<int>(fields.size()); }
  // Field `number` (1..field_count()), or null.
  Field* field(int number);

  // The absolute number of a field number that may be relative (0x8000 up:
  // relative to the last field; 0: the last field), not clamped.
  int ResolveFieldNumber(int number) const;

  // Repeat groups.  The number of cells of the group `group` (a record
  // index; 1 for kNoGroup), and its current cell: the index variable's
  // value, taken as 1 when 0 or beyond the last cell.
  int CellCount(int group) const;
  int CurrentCell(int group) const;
  // Sets the group's index variable (nothing when it has none).
  void SetCell(int group, int cell) const;
  // The raw value of the index variable (0 when none).
  int RawIndex(int group) const;

  // The absolute position of record `index` in cell `cell` of its group
  // (cell ignored outside a group).
  int CellRow(int index, int cell) const;
  int CellColumn(int index, int cell) const;
  // ... in the group's current cell.
  int RecordRow(int index) const;
  int RecordColumn(int index) const;

  // Display width of a field (entry: its picture's width, for a string
  // picture at most the variable's length; 0 without a picture; menu: the
  // shown value's length; point and text fields: their columns).
  int FieldWidth(const Field& field) const;
  // The field's area in the current cell of its group.
  Area FieldArea(const Field& field) const;

  // The field's bound variable (in the current cell for arrays one per
  // cell: an array variable of a field in a repeat group is subscripted by
  // the group's current cell).
  std::optional<core::Descriptor> FieldVariable(const Field& field) const;
};

// Makes a screen's module area current while it lives (descriptors of the
// screen are evaluated under it).
class ModuleScope {
 public:
  explicit ModuleScope(const ScreenContext& screen);
  ~ModuleScope();
  ModuleScope(const ModuleScope&) = delete;
  ModuleScope& operator=(const ModuleScope&) = delete;

 private:
  core::ModuleArea saved_;
};

}  // namespace taldo::screen

#endif  // TALDO_RUNTIME_SCREEN_SCREEN_CONTEXT_H_
