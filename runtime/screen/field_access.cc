/*
 * Connects the core's screen-field hook to the open screen. InstallScreenFieldAccess registers one
 * static EngineFieldAccess through core::SetScreenFieldAccess. Its read and write calls resolve an
 * id against the current screen context. An id at or above kScreenRecordBase names a screen string
 * record, which FindString locates and which is read or written directly in console cells. A lower
 * id is resolved as a field number and handed to the field display helpers. Both calls give up
 * when no screen is open or the id matches nothing.
 */
#include "runtime/screen/field_access.h"

#include <string>

#include "runtime/console/console.h"
#include "runtime/core/screen_field_hook.h"
#include "runtime/screen/engine_state.h"
#include "runtime/screen/field_handler.h"
#include "runtime/screen/open_screen.h"

namespace taldo::screen {
namespace {

// A screen string's cells in the current cell of its group.
struct StringCells {
  int row = 0;
  int column = 0;
  int length = 0;
  uint8_t colour = 0;
};

bool FindString(const ScreenContext& s, int id, StringCells* out) {
  // The record index is the id minus the base, so kScreenRecordBase + 3 is record 3. An index
  // outside the records, or a record that is not a string, gives false.
  int index = id - kScreenRecordBase;
  if (index < 0 || index >= static_cast<int>(s.def->records.size())) {
    return false;
  }
  const ScreenRecord& r = s.record(index);
  if (r.kind != RecordKind::kString) return false;
  out->row = s.RecordRow(index);
  out->column = s.RecordColumn(index);
  out->length = r.length;
  out->colour = s.effective[index];
  return true;
}

class EngineFieldAccess final : public core::ScreenFieldAccess {
 public:
  bool ReadFieldText(int id, std::string* text) override {
    ScreenContext* s = CurrentScreenContext();
    if (s == nullptr) return false;
    if (id >= kScreenRecordBase) {
      StringCells cells;
      if (!FindString(*s, id, &cells)) return false;
      *text = console::TheConsole().screen().Text(cells.row, cells.column,
                                                  cells.length);
      return true;
    }
    Field* f = s->field(s->ResolveFieldNumber(id));
    if (f == nullptr) return false;
    *text = ShownFieldText(*s, *f);
    return true;
  }

  void WriteFieldText(int id, std::string_view text) override {
    ScreenContext* s = CurrentScreenContext();
    if (s == nullptr) return;
    if (id >= kScreenRecordBase) {
      StringCells cells;
      if (!FindString(*s, id, &cells)) return;
      // The text is cut to the string's length, blank-padded and has NULs blanked, so the write
      // covers exactly the string's cells.
      std::string shown(text.substr(0, cells.length));
      shown.resize(static_cast<size_t>(cells.length), ' ');
      for (char& c : shown) {
        if (c == '\0') c = ' ';
      }
      WriteText(cells.row, cells.column, shown, ThroughOverride(cells.colour));
      return;
    }
    Field* f = s->field(s->ResolveFieldNumber(id));
    if (f == nullptr) return;
    DrawFieldText(*s, *f, text, s->effective[f->record]);
  }
};

}  // namespace

void InstallScreenFieldAccess() {
  // A function-local static, so installing again registers the same object.
  static EngineFieldAccess access;
  core::SetScreenFieldAccess(&access);
}

}  // namespace taldo::screen
