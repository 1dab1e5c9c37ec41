// The point field handler: the selection bar of a scrolling table, moved over
// the cells of its repeat group.  Keys that need the table's data complete
// the field and go back to the procedure with the cell in the variables.
#include <algorithm>
#include <optional>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/console/console_ops.h"
#include "runtime/core/value.h"
#include "runtime/screen/engine_state.h"
#include "runtime/screen/field_handler.h"

namespace taldo::screen {
namespace {

using console::KeyCode;

// What a key does to the current cell.
enum class Step { kMove, kEdgeExit, kBack };

class PointRun {
 public:
  PointRun(ScreenContext& screen, Field& field)
      : screen_(screen),
        field_(field),
        record_(screen.record_of(field)),
        group_(record_.group),
        wrap_(record_.flags & kPointWrap),
        height_(std::max(record_.rows, 1)),
        width_(std::max(record_.columns, 0)) {
    if (group_ != kNoGroup) {
      const ScreenRecord& g = screen.record(group_);
      rows_ = std::max(g.rows, 1);
      columns_ = std::max(g.columns, 1);
    }
  }

  int Run();

 private:
  int last() const { return rows_ * columns_; }
  bool Empty(int cell) const;
  Step Apply(KeyCode key, int k, int* to, KeyCode* effective) const;
  Step Basic(KeyCode key, int k, int* to) const;
  int Complete(int k);
  int EdgeExit(int k, KeyCode key);

  ScreenContext& screen_;
  Field& field_;
  const ScreenRecord& record_;
  int group_;
  bool wrap_;
  int height_;
  int width_;
  int rows_ = 1;
  int columns_ = 1;
};

// A cell is empty when the bar's area over it holds only blanks.
bool PointRun::Empty(int cell) const {
  int row = screen_.CellRow(field_.record, cell);
  int column = screen_.CellColumn(field_.record, cell);
  for (int r = 0; r < height_; ++r) {
    if (console::area_is_blank(row + r, column, width_) != 0) return false;
  }
  return true;
}

// The movement keys of the table, without the fall-backs.
Step PointRun::Basic(KeyCode key, int k, int* to) const {
  const int R = rows_, C = columns_;
  *to = k;
  switch (key) {
    case console::kKeyUp:
      if ((k - 1) % R == 0) {
        if (!wrap_) return Step::kEdgeExit;
        *to = k + R - 1;
      } else {
        *to = k - 1;
      }
      return Step::kMove;
    case console::kKeyDown:
      if (k % R == 0) {
        if (!wrap_) return Step::kEdgeExit;
        *to = k - R + 1;
      } else {
        *to = k + 1;
      }
      return Step::kMove;
    case console::kKeyLeft:
      *to = k > R ? k - R : k + R * (C - 1);
      return Step::kMove;
    case console::kKeyRight:
      *to = k <= R * C - R ? k + R : k - R * (C - 1);
      return Step::kMove;
    case console::kKeyTab:
      if (k == last()) {
        if (!wrap_) return Step::kEdgeExit;
        *to = 1;
      } else {
        *to = k + 1;
      }
      return Step::kMove;
    case console::kKeyShiftTab:
      if (k == 1) {
        if (!wrap_) return Step::kBack;
        *to = last();
      } else {
        *to = k - 1;
      }
      return Step::kMove;
    default:
      return Step::kMove;
  }
}

// A movement key with its fall-backs: Up or Left that leave the cell as it
// was act as Shift-Tab, Down or Right as Tab.  `effective` receives the key
// that acted.
Step PointRun::Apply(KeyCode key, int k, int* to, KeyCode* effective) const {
  *effective = key;
  Step step = Basic(key, k, to);
  if (step == Step::kMove && *to == k) {
    if (key == console::kKeyUp || key == console::kKeyLeft) {
      *effective = console::kKeyShiftTab;
    } else if (key == console::kKeyDown || key == console::kKeyRight) {
      *effective = console::kKeyTab;
    } else {
      return step;
    }
    step = Basic(*effective, k, to);
  }
  return step;
}

int PointRun::Complete(int k) {
  ModuleScope scope(screen_);
  if (std::optional<core::Descriptor> var = screen_.FieldVariable(field_)) {
    core::AssignInteger(k, *var);
  }
  screen_.SetCell(group_, k);
  if (EndedByTrap()) {
    SetPicked(0);
  } else {
    SetPicked(k);
    SetChanged(true);
  }
  return field_.number + 1;
}

int PointRun::EdgeExit(int k, KeyCode key) {
  {
    ModuleScope scope(screen_);
    screen_.SetCell(group_, k);
  }
  console::TheConsole().SetLastKey(key);
  return field_.number + 1;
}

bool IsCompletingKey(KeyCode key) {
  switch (key) {
    case console::kKeyEnter:
    case console::kKeyBackspace:
    case console::kKeyPgUp:
    case console::kKeyPgDn:
    case console::kKeyIns:
    case console::kKeyDel:
    case console::kKeyCtrlPgUp:
    case console::kKeyCtrlPgDn:
      return true;
    default:
      return key >= 0x20 && key <= 0xFF;
  }
}

bool IsMovementKey(KeyCode key) {
  switch (key) {
    case console::kKeyUp:
    case console::kKeyDown:
    case console::kKeyLeft:
    case console::kKeyRight:
    case console::kKeyTab:
    case console::kKeyShiftTab:
    case console::kKeyHome:
    case console::kKeyEnd:
      return true;
    default:
      return false;
  }
}

int PointRun::Run() {
  int k;
  {
    ModuleScope scope(screen_);
    k = screen_.CurrentCell(group_);
  }
  k = std::clamp(k, 1, last());
  if (Empty(k)) {
    k = 0;
    for (int c = 1; c <= last() && k == 0; ++c) {
      if (!Empty(c)) k = c;
    }
    if (k == 0) {
      field_.entered = false;
      return field_.number + 1;
    }
  }
  const uint8_t bar =
      HighlightThroughOverride(screen_.effective_highlight[field_.record]);
  for (;;) {
    int row = screen_.CellRow(field_.record, k);
    int column = screen_.CellColumn(field_.record, k);
    SetCurrentPosition(row, column, height_, width_);
    std::vector<uint8_t> saved =
        console::save_area(row, column, height_, width_);
    for (int r = 0; r < height_; ++r) PaintCells(row + r, column, width_, bar);
    KeyCode key = NextFieldKey(screen_);
    console::restore_area(saved);

    if (IsCompletingKey(key)) return Complete(k);
    if (key == console::kKeyEsc) {
      SetPicked(0);
      return field_.number - 1;
    }
    if (!IsMovementKey(key)) {
      console::beep();
      continue;
    }
    // Home and End start at the first or last cell and move on from there
    // as Tab or Shift-Tab; every other key repeats itself over empty cells.
    KeyCode movement = key;
    KeyCode effective = key;
    int to = k;
    Step step = Step::kMove;
    if (key == console::kKeyHome) {
      to = 1;
      movement = console::kKeyTab;
    } else if (key == console::kKeyEnd) {
      to = last();
      movement = console::kKeyShiftTab;
    } else {
      step = Apply(key, k, &to, &effective);
    }
    for (int guard = 0; step == Step::kMove && Empty(to); ++guard) {
      if (guard > last()) {
        to = k;  // only empty cells that way
        break;
      }
      step = Apply(movement, to, &to, &effective);
    }
    if (step == Step::kEdgeExit) return EdgeExit(to, effective);
    if (step == Step::kBack) {
      SetPicked(0);
      return field_.number - 1;
    }
    k = to;
  }
}

}  // namespace

int HandlePointField(ScreenContext& screen, Field& field) {
  PointRun run(screen, field);
  return run.Run();
}

}  // namespace taldo::screen
