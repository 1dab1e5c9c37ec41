// The menu field handler: a selection bar over the menu's items, moved by
// the cursor keys along the neighbour map, by Tab and Shift-Tab in list
// order, or by an item's hot key; Enter chooses.
#include <optional>
#include <string>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/console/console_ops.h"
#include "runtime/core/value.h"
#include "runtime/screen/engine_state.h"
#include "runtime/screen/field_editing.h"
#include "runtime/screen/field_handler.h"
#include "runtime/screen/menu_links.h"

namespace taldo::screen {
namespace {

using console::KeyCode;

// An item whose cells are all blanks is hidden (the procedure blanked it).
bool Hidden(const MenuItem& item) {
  return console::area_is_blank(item.row, item.column, item.length) == 0;
}

// The item's hot key, upper-cased; 0 when it has none (a blank never
// matches).
uint8_t HotKeyOf(const ScreenContext& screen, const MenuItem& item) {
  const ScreenRecord& r = screen.record(item.record);
  std::string text;
  if (r.hot_key) {
    ModuleScope scope(screen);
    core::Operand key(*r.hot_key);
    if (core::IsNumeric(key)) {
      return UpperByte(static_cast<uint8_t>(core::ToLong(key) & 0xFF));
    }
    text = core::ToText(key);
  } else {
    text = (r.flags & kRecordRunLength) ? ExpandRunLength(r.text) : r.text;
    size_t first = text.find_first_not_of(' ');
    text = first == std::string::npos ? std::string() : text.substr(first);
  }
  if (text.empty() || text[0] == ' ' || text[0] == '\0') return 0;
  return UpperByte(static_cast<uint8_t>(text[0]));
}

// `text` cut or blank-filled to `length`.
std::string Fit(std::string text, size_t length) {
  text.resize(length, ' ');
  return text;
}

// What a movement key leads to: another item, or an action that ends the
// field.
enum class Step { kMove, kChoose, kBack, kDone, kNoMove };

class MenuRun {
 public:
  MenuRun(ScreenContext& screen, Field& field)
      : screen_(screen),
        field_(field),
        record_(screen.record_of(field)),
        items_(field.items),
        wrap_(record_.flags & kMenuWrap) {}

  int Run();

 private:
  int count() const { return static_cast<int>(items_.size()); }
  std::string ValueOf(int i) const { return MenuItemValue(screen_, items_[i]); }
  Step Move(KeyCode key, int from, int* to) const;
  int EndOfChain(int from, bool rightwards) const;
  int Choose(int item);
  int CompleteWithoutChoice(int item);
  int Back(int shown_item);
  int HotKey(KeyCode key, int current);
  void ShowBar(int item, KeyCode* key);

  ScreenContext& screen_;
  Field& field_;
  const ScreenRecord& record_;
  const std::vector<MenuItem>& items_;
  bool wrap_;
  std::optional<core::Descriptor> variable_;
  std::string variable_text_;
  int entry_item_ = 0;
};

Step MenuRun::Move(KeyCode key, int from, int* to) const {
  const MenuItem& item = items_[from];
  auto link = [&](int target, Step otherwise) {
    if (target == kNoLink) return otherwise;
    *to = target;
    return Step::kMove;
  };
  switch (key) {
    case console::kKeyUp:
      return link(item.up, Step::kBack);
    case console::kKeyDown:
      return link(item.down, wrap_ ? Step::kChoose : Step::kDone);
    case console::kKeyLeft:
      *to = item.left != kNoLink ? item.left : EndOfChain(from, true);
      return Step::kMove;
    case console::kKeyRight:
      *to = item.right != kNoLink ? item.right : EndOfChain(from, false);
      return Step::kMove;
    case console::kKeyTab:
      if (from + 1 < count()) {
        *to = from + 1;
      } else if (wrap_) {
        *to = 0;
      } else {
        return Step::kDone;
      }
      return Step::kMove;
    case console::kKeyShiftTab:
      if (from > 0) {
        *to = from - 1;
      } else if (wrap_) {
        *to = count() - 1;
      } else {
        return Step::kBack;
      }
      return Step::kMove;
    default:
      return Step::kNoMove;
  }
}

// The last item reached by following the right (or left) links from `from`.
int MenuRun::EndOfChain(int from, bool rightwards) const {
  int at = from;
  for (int steps = 0; steps < count(); ++steps) {
    int next = rightwards ? items_[at].right : items_[at].left;
    if (next == kNoLink || next == from) break;
    at = next;
  }
  return at;
}

int MenuRun::Choose(int item) {
  std::string value = ValueOf(item);
  if (EndedByTrap()) {
    SetPicked(0);
  } else {
    SetPicked(item + 1);
    if (variable_) {
      ModuleScope scope(screen_);
      core::Assign(core::Operand(value), *variable_);
    }
    SetChanged(true);
  }
  field_.shown_value = value;
  return field_.number + 1;
}

int MenuRun::CompleteWithoutChoice(int item) {
  SetPicked(0);
  SetChanged(false);
  field_.shown_value = ValueOf(item);
  return field_.number + 1;
}

int MenuRun::Back(int shown_item) {
  field_.shown_value = ValueOf(shown_item);
  SetPicked(0);
  return field_.number - 1;
}

// The item that `key` selects by its hot key, searched after `current` in
// list order, wrapping and ending with `current`; -1 when none.
int MenuRun::HotKey(KeyCode key, int current) {
  uint8_t wanted = UpperByte(static_cast<uint8_t>(key & 0xFF));
  for (int step = 1; step <= count(); ++step) {
    int i = (current + step) % count();
    if (Hidden(items_[i])) continue;
    uint8_t hot = HotKeyOf(screen_, items_[i]);
    if (hot != 0 && hot == wanted) return i;
  }
  return -1;
}

void MenuRun::ShowBar(int item, KeyCode* key) {
  const MenuItem& m = items_[item];
  uint8_t saved = console::read_attribute(m.row, m.column);
  uint8_t bar = HighlightThroughOverride(screen_.effective_highlight[m.record]);
  PaintCells(m.row, m.column, m.length, bar);
  *key = NextFieldKey(screen_);
  PaintCells(m.row, m.column, m.length, saved);
}

int MenuRun::Run() {
  variable_ = screen_.FieldVariable(field_);
  if (variable_) {
    ModuleScope scope(screen_);
    variable_text_ = core::ToText(core::Operand(*variable_));
  }
  if (items_.empty()) {
    field_.entered = false;
    return field_.number + 1;
  }
  int current = 0;
  for (int i = 0; i < count(); ++i) {
    if (Fit(ValueOf(i), variable_text_.size()) == variable_text_) {
      current = i;
      break;
    }
  }
  if (Hidden(items_[current])) {
    current = -1;
    for (int i = 0; i < count() && current < 0; ++i) {
      if (!Hidden(items_[i])) current = i;
    }
    if (current < 0) {
      field_.entered = false;
      return field_.number + 1;
    }
  }
  entry_item_ = current;

  for (;;) {
    const MenuItem& item = items_[current];
    field_.shown_value = ValueOf(current);
    SetCurrentPosition(item.row, item.column, 1, item.length);
    KeyCode key = 0;
    ShowBar(current, &key);

    if (key == console::kKeyEnter) return Choose(current);
    if (key == console::kKeyEsc) return Back(entry_item_);

    // Home and End go to the first or last item and move on from there as
    // Tab or Shift-Tab while the item is hidden.
    KeyCode movement = key;
    int target = current;
    Step step = Step::kMove;
    if (key == console::kKeyHome) {
      target = 0;
      movement = console::kKeyTab;
    } else if (key == console::kKeyEnd) {
      target = count() - 1;
      movement = console::kKeyShiftTab;
    } else {
      step = Move(key, current, &target);
    }
    if (step == Step::kNoMove) {
      int found = HotKey(key, current);
      if (found < 0) {
        console::beep();
        continue;
      }
      current = found;
      SetChanged(true);
      field_.shown_value = ValueOf(current);
      if (record_.flags & kMenuHotKeyChooses) return Choose(current);
      continue;
    }
    // A hidden item is passed over by repeating the movement from it.
    for (int guard = 0; step == Step::kMove && Hidden(items_[target]);
         ++guard) {
      if (guard > count()) {
        target = current;  // nothing but hidden items that way
        break;
      }
      step = Move(movement, target, &target);
    }
    switch (step) {
      case Step::kMove:
        current = target;
        break;
      case Step::kChoose:
        return Choose(current);
      case Step::kBack:
        if (movement == console::kKeyUp) return Back(entry_item_);
        SetPicked(0);
        return field_.number - 1;
      case Step::kDone:
        if (movement == console::kKeyTab) {
          // The variable's value is shown again.
          SetPicked(0);
          SetChanged(false);
          field_.shown_value = variable_text_;
          return field_.number + 1;
        }
        return CompleteWithoutChoice(current);
      case Step::kNoMove:
        break;
    }
  }
}

}  // namespace

void BuildMenuNeighbours(ScreenContext& screen, Field& menu) {
  std::vector<MenuItemPlace> places;
  places.reserve(menu.items.size());
  for (const MenuItem& item : menu.items) {
    places.push_back({item.row, item.column, item.length});
  }
  bool wrap = screen.record_of(menu).flags & kMenuWrap;
  std::vector<MenuLinks> links = ComputeMenuLinks(places, wrap);
  for (size_t i = 0; i < menu.items.size(); ++i) {
    menu.items[i].up = links[i].up;
    menu.items[i].down = links[i].down;
    menu.items[i].left = links[i].left;
    menu.items[i].right = links[i].right;
  }
}

int HandleMenuField(ScreenContext& screen, Field& field) {
  MenuRun run(screen, field);
  return run.Run();
}

}  // namespace taldo::screen
