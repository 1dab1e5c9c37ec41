/*
 * Runs field entry on the current screen. Accept() picks the current field, marks it entered,
 * makes its area the current position and hands it to Dispatch, which chooses a handler by record
 * kind. A handler returns the next field number: a number at or above the current one completes
 * the field, stepping repeat-group cells where needed, and a lower one sends Accept back through
 * the backward-field reference or SearchBackward, then it loops. The ScreenContext members
 * current_field, last_field, completed_field, repeat_step_pending and finish_all carry state
 * between calls, and GoField sets them for the next Accept. ReadFieldKey reads each field key,
 * counts it and records pasting; a trapped key comes back as Enter.
 */
#include "runtime/screen/accept.h"

#include <algorithm>

#include "runtime/console/console.h"
#include "runtime/console/console_ops.h"
#include "runtime/core/error.h"
#include "runtime/core/keyboard_break_poll.h"
#include "runtime/core/value.h"
#include "runtime/screen/engine_state.h"
#include "runtime/screen/field_handler.h"
#include "runtime/screen/open_screen.h"

namespace taldo::screen {
namespace {

using console::KeyCode;

// Each handler returns the field number to go to next. An entry field without a picture, and any
// unknown kind, goes forward at once; the entry field also loses its entered mark, so
// SearchBackward passes over it.
int Dispatch(ScreenContext& s, Field& f) {
  const ScreenRecord& r = s.record_of(f);
  switch (r.kind) {
    case RecordKind::kPoint:
      return HandlePointField(s, f);
    case RecordKind::kMenu:
      return HandleMenuField(s, f);
    case RecordKind::kPause:
      return HandlePauseField(s, f);
    case RecordKind::kText:
      return HandleTextField(s, f);
    case RecordKind::kEntry:
      if (r.picture == nullptr) {
        f.entered = false;
        return f.number + 1;
      }
      // String pictures get the string editor; every other picture kind goes to the picture
      // handler.
      if (r.picture->kind == core::PictureKind::kString) {
        return HandleStringField(s, f);
      }
      return HandlePictureField(s, f);
    default:
      return f.number + 1;
  }
}

// The number held by the field's backward-field reference, or 0.
int BackwardField(const ScreenContext& s, const ScreenRecord& r) {
  // A backward variable takes priority over the fixed number; its value is converted with ToLong
  // inside the screen's module scope.
  if (r.backward_variable) {
    ModuleScope scope(s);
    return core::ToLong(core::Operand(*r.backward_variable));
  }
  return r.backward_field;
}

// Callers reach this only once the screen has at least one field, as std::clamp needs its low
// bound not above the high one.
int Clamp(const ScreenContext& s, int number) {
  return std::clamp(number, 1, s.field_count());
}

// The field to go back to from field `from`: the previous entered field,
// stepping back through the cells of repeat groups.
int SearchBackward(ScreenContext& s, int from) {
  int k = from;
  bool moved = false;
  for (;;) {
    const ScreenRecord& r = s.record_of(*s.field(k));
    // At the first field of a repeat group whose cell index is above 1, going back means the
    // previous cell. Example: group fields 4..6 in cell 3, from field 4: the index becomes 2 and k
    // becomes 6.
    if (r.group != kNoGroup && s.record(r.group).first_field == k &&
        s.RawIndex(r.group) > 1) {
      s.SetCell(r.group, s.RawIndex(r.group) - 1);
      k = Clamp(s, s.record(r.group).last_field);
    } else if (k > 1) {
      --k;
    } else {
      // Beeps only when the search started at field 1; a search that stepped back and found no
      // entered field settles on field 1 without a beep.
      if (!moved) console::beep();
      return 1;
    }
    moved = true;
    // Only fields marked entered qualify; fields jumped over forward were unmarked by Accept.
    if (s.field(k)->entered) return k;
  }
}

}  // namespace

int Accept() {
  core::SetErrorCode(0);
  ScreenContext* sp = CurrentScreenContext();
  if (sp == nullptr) {
    core::SetErrorCode(kErrorNoOpenScreen);
    return 0;
  }
  ScreenContext& s = *sp;
  ModuleScope scope(s);
  // The changed flag starts false for each ACCEPT; handlers set it from their editors.
  SetChanged(false);
  // With no fields nothing happens and 0 is returned, which also keeps Clamp's bounds valid below.
  if (s.field_count() == 0) return 0;

  int current = s.current_field;
  int last = s.last_field;
  // Fields strictly between the last completed field and the new current one lose their entered
  // mark. After a GOFIELD jump from 2 to 7, fields 3..6 are therefore skipped by a backward
  // search.
  for (int k = std::min(current, last) + 1; k < std::max(current, last); ++k) {
    if (Field* f = s.field(k)) f->entered = false;
  }

  for (;;) {
    current = Clamp(s, current);
    s.current_field = current;
    Field& f = *s.field(current);
    const ScreenRecord& r = s.record_of(f);
    // A step left pending when the last field of a repeat group was completed advances the cell
    // index on entering the group again; the max lifts an index of 0 or less to 1.
    if (s.repeat_step_pending && r.group != kNoGroup) {
      s.repeat_step_pending = false;
      s.SetCell(r.group, std::max(s.RawIndex(r.group) + 1, 1));
    }
    f.entered = true;
    Area a = s.FieldArea(f);
    SetCurrentPosition(a.row, a.column, a.height, a.width);
    s.completed_field = current;

    int result = Dispatch(s, f);
    s.last_field = current;

    // A result at or above the current field completes it, and only this branch leaves the loop.
    if (result >= current) {
      // Completing the last field of a multi-cell repeat group (point fields excluded) goes back
      // to the group's first field while cells remain. An index out of range is reset to 1 first.
      // Example: 3 cells at index 2 returns to the first field, and the pending step raises the
      // index to 3 on the next Accept. At index 3 the field moves on normally.
      if (r.group != kNoGroup && r.kind != RecordKind::kPoint &&
          s.record(r.group).last_field == current && s.CellCount(r.group) > 1) {
        int cells = s.CellCount(r.group);
        int index = s.RawIndex(r.group);
        if (index < 1 || index > cells) {
          s.SetCell(r.group, 1);
          index = 1;
        }
        if (index < cells) {
          s.current_field = Clamp(s, s.record(r.group).first_field);
          s.repeat_step_pending = true;
          return current;
        }
      }
      s.current_field = current + 1;
      // Running past the last field ends finish-all mode; current_field stays one past the end,
      // and Clamp brings it back to field_count on the next Accept.
      if (s.current_field > s.field_count()) s.finish_all = false;
      return current;
    }

    // Going back unmarks a field outside any repeat group; fields inside a group keep the mark.
    if (r.group == kNoGroup) f.entered = false;
    // A non-zero backward reference is resolved as a field number; otherwise the previous entered
    // field is searched.
    int backward = BackwardField(s, r);
    if (backward != 0) {
      current = s.ResolveFieldNumber(backward);
    } else {
      current = SearchBackward(s, current);
    }
  }
}

int FieldNum() {
  ScreenContext* s = CurrentScreenContext();
  return s == nullptr ? 0 : s->completed_field;
}

KeyCode LastKey() { return console::TheConsole().last_key(); }

bool IsTrapped(KeyCode key) {
  for (const KeyRange& range : Engine().trapped) {
    // A slot with low 0 is free and never matches.
    if (range.low != 0 && range.low <= key && key <= range.high) return true;
  }
  return false;
}

void KeyTrap(std::optional<int> low, std::optional<int> high) {
  auto& list = Engine().trapped;
  if (!low && !high) {
    list.fill(KeyRange{});
    return;
  }
  // With only `high` given it serves as both ends, and a reversed range is swapped. The range
  // takes the first free slot; when none is free the call does nothing.
  int a = low.value_or(*high);
  int b = high.value_or(a);
  if (a > b) std::swap(a, b);
  for (KeyRange& range : list) {
    if (range.low == 0) {
      range.low = static_cast<KeyCode>(a);
      range.high = static_cast<KeyCode>(b);
      return;
    }
  }
}

void GoField(std::optional<int> field) {
  core::SetErrorCode(0);
  ScreenContext* s = CurrentScreenContext();
  if (s == nullptr) {
    core::SetErrorCode(kErrorNoOpenScreen);
    return;
  }
  if (!field) {
    // In finish-all mode NextFieldKey answers every field with Enter without reading a key.
    s->finish_all = true;
    console::TheConsole().SetLastKey(0);
    return;
  }
  int n = s->ResolveFieldNumber(*field);
  // The max keeps std::clamp's bounds valid for a screen with no fields.
  n = std::clamp(n, 1, std::max(1, s->field_count()));
  s->current_field = n;
  // A pending repeat-cell step is cancelled, so the cell index does not advance on the next
  // Accept.
  s->repeat_step_pending = false;
  // Jumping to the field just completed ends finish-all mode.
  if (n == s->completed_field) s->finish_all = false;
}

KeyCode ReadFieldKey(console::PasteUse paste) {
  console::Console& con = console::TheConsole();
  KeyCode key = con.ReadKey(paste);
  // Every key taken here polls for a keyboard break and is counted for FieldKeysRead. A pasted key
  // is never treated as trapped; a trapped one sets ended_by_trap and comes back as Enter.
  core::PollKeyboardBreak();
  ++Engine().keys_read;
  Engine().ended_by_trap = false;
  Engine().key_pasted = con.last_key_pasted();
  if (!Engine().key_pasted && IsTrapped(key)) {
    Engine().ended_by_trap = true;
    return console::kKeyEnter;
  }
  return key;
}

KeyCode NextFieldKey(const ScreenContext& screen, console::PasteUse paste) {
  // In finish-all mode no key is read or counted, and the flags describe no trap and no paste.
  if (screen.finish_all) {
    Engine().ended_by_trap = false;
    Engine().key_pasted = false;
    return console::kKeyEnter;
  }
  return ReadFieldKey(paste);
}

bool FieldKeyPasted() { return Engine().key_pasted; }

void FollowPaste(PasteOutcome outcome) {
  if (outcome == PasteOutcome::kTaken) return;
  // A pasted key the editor didn't take makes the console discard the paste, told whether the
  // cause was lack of room.
  console::TheConsole().DiscardPaste(outcome == PasteOutcome::kNoRoom);
}

KeyCode Ask() {
  // The reader's result is dropped; Ask reports the console's last key.
  ReadFieldKey();
  return LastKey();
}

KeyCode KeyWaiting() { return console::key_waiting(); }

uint32_t FieldKeysRead() { return Engine().keys_read; }

}  // namespace taldo::screen
