/*
 * Opens a screen by pushing a ScreenContext onto the engine stack and building it in a fixed
 * order: place and clear the window, paint the paint records into a whole-screen attribute map,
 * list the fields and menu items, turn record colours into effective colours (inheriting records
 * read the map), then draw the constant parts. DrawPass must follow ColourPass, which fills the
 * s.effective it reads. Closing pops the top context, puts its saved area back and gives the
 * border and current colour of the screen now on top back to the console. CloseScreensOf is
 * installed as the core's close hook on every open.
 */
#include "runtime/screen/open_screen.h"

#include <algorithm>
#include <array>

#include "runtime/console/console.h"
#include "runtime/console/console_ops.h"
#include "runtime/core/call.h"
#include "runtime/core/error.h"
#include "runtime/core/value.h"
#include "runtime/screen/engine_state.h"
#include "runtime/screen/field_access.h"
#include "runtime/screen/field_handler.h"

namespace taldo::screen {
namespace {

using console::kScreenColumns;
using console::kScreenRows;

// Attributes of the whole screen while a screen is being opened.
using AttributeMap = std::array<uint8_t, console::kScreenCells>;

// Row-major offset of a 1-based cell, e.g. (1,1) gives 0 and (2,1) gives kScreenColumns; callers
// keep to cells on the screen.
int MapIndex(int row, int column) {
  return (row - 1) * kScreenColumns + (column - 1);
}

bool OnScreen(int row, int column) {
  return console::ScreenBuffer::OnScreen(row, column);
}

// Reverse video: the low and high nibbles trade places, e.g. 0x1E becomes 0xE1.
uint8_t SwapNibbles(uint8_t c) {
  return static_cast<uint8_t>(((c & 0x0F) << 4) | (c >> 4));
}

// Blink, bright and reverse of a header or record's flags.
uint8_t ApplyFlags(uint8_t colour, uint16_t flags) {
  // Reverse is applied last, so any bits set by blink or bright move with the swap.
  if (flags & kRecordBlink) colour |= console::kAttrBlink;
  if (flags & kRecordBright) colour |= console::kAttrBright;
  if (flags & kRecordReverse) colour = SwapNibbles(colour);
  return colour;
}

int ReadInt(const core::Descriptor& d) {
  return core::ToLong(core::Operand(d));
}

// How many cells a record is drawn in: one, or every cell of its group.
int DrawCells(const ScreenContext& s, const ScreenRecord& r) {
  return r.group == kNoGroup ? 1 : s.CellCount(r.group);
}

// Draws one paint record as an r.rows by r.columns block at each of its cells. The text is blanks,
// or with keep_background the characters from the screen copy, so kept text stays under the paint.
// A record that does not inherit also writes its colour into the map, where ColourPass finds it
// for inheriting records; an inheriting record writes with run flag 0 and leaves the map alone.
void PaintPass(ScreenContext& s, const ScreenRecord& r,
               const std::vector<console::Cell>& copy, bool keep_background,
               AttributeMap& map) {
  uint8_t colour = console::mono_attribute(ThroughOverride(r.colour));
  bool inherit = r.flags & kRecordInheritColour;
  // The index comes from the record's address, so r must be an element of s.def->records, as
  // OpenScreen's loop passes it.
  int index = static_cast<int>(&r - s.def->records.data());
  for (int cell = 1; cell <= DrawCells(s, r); ++cell) {
    int row0 = s.CellRow(index, cell);
    int col0 = s.CellColumn(index, cell);
    for (int dr = 0; dr < r.rows; ++dr) {
      int row = row0 + dr;
      if (row < 1 || row > kScreenRows) continue;
      std::vector<uint8_t> text(static_cast<size_t>(std::max(r.columns, 0)),
                                ' ');
      for (int dc = 0; dc < r.columns; ++dc) {
        int column = col0 + dc;
        if (!OnScreen(row, column)) continue;
        if (keep_background && !copy.empty()) {
          text[dc] = copy[MapIndex(row, column)].ch;
        }
        if (!inherit) map[MapIndex(row, column)] = colour;
      }
      console::write_run(inherit ? 0 : console::kRunSetAttribute, colour,
                         r.columns, col0, row, text);
    }
  }
}

// Fills the effective colours of every record but repeats, whose entries keep the zero OpenScreen
// assigned. An inheriting record takes the map attribute at its first cell, so a record lying on a
// painted block gets the paint colour; off the screen it falls back to the screen colour.
void ColourPass(ScreenContext& s, const AttributeMap& map) {
  const auto& records = s.def->records;
  for (size_t i = 0; i < records.size(); ++i) {
    const ScreenRecord& r = records[i];
    if (r.kind == RecordKind::kRepeat) continue;
    int row = s.CellRow(static_cast<int>(i), 1);
    int column = s.CellColumn(static_cast<int>(i), 1);
    uint8_t eff = r.colour;
    if (r.flags & kRecordInheritColour) {
      eff = OnScreen(row, column) ? map[MapIndex(row, column)] : s.colour;
    }
    const uint8_t colour = ApplyFlags(ThroughOverride(eff), r.flags);
    eff = console::mono_attribute(colour);
    s.effective[i] = eff;
    if (r.kind == RecordKind::kString || r.kind == RecordKind::kPaint ||
        r.kind == RecordKind::kKind0C) {
      continue;
    }
    // With reverse highlight the highlight is the reversed normal colour; if the mono mapping
    // makes it equal the normal colour, it is reversed again so the field still shows as selected.
    bool reversed = r.flags & kRecordReverseHighlight;
    uint8_t high = reversed ? ReverseColour(eff) : r.highlight;
    high = console::mono_highlight(HighlightThroughOverride(high),
                                   reversed ? eff : colour);
    if (reversed && high == eff) high = ReverseColour(high);
    s.effective_highlight[i] = high;
  }
}

// Draws at every cell of each record in its effective colour: text, expanded when run-length
// flagged; a string without text as r.length painted cells; an entry with a picture as a block of
// its field width; a text record as its rows by columns block.
void DrawPass(ScreenContext& s) {
  const auto& records = s.def->records;
  for (size_t i = 0; i < records.size(); ++i) {
    const ScreenRecord& r = records[i];
    int index = static_cast<int>(i);
    uint8_t eff = s.effective[i];
    for (int cell = 1; cell <= DrawCells(s, r); ++cell) {
      int row = s.CellRow(index, cell);
      int column = s.CellColumn(index, cell);
      switch (r.kind) {
        case RecordKind::kString:
        case RecordKind::kMenuItem:
          if (r.flags & kRecordHasText) {
            std::string text =
                (r.flags & kRecordRunLength) ? ExpandRunLength(r.text) : r.text;
            WriteText(row, column, text, eff);
          } else if (r.kind == RecordKind::kString) {
            PaintCells(row, column, r.length, eff);
          }
          break;
        case RecordKind::kEntry:
          if (r.picture != nullptr) {
            // A Field holding only the record index is enough for FieldWidth to measure the entry.
            Field probe;
            probe.record = index;
            PaintCells(row, column, s.FieldWidth(probe), eff);
          }
          break;
        case RecordKind::kText:
          for (int dr = 0; dr < r.rows; ++dr) {
            PaintCells(row + dr, column, r.columns, eff);
          }
          break;
        default:
          break;
      }
    }
  }
}

// Numbers field-kind records 1, 2, ... in record order. A menu with item_count n claims the next n
// records as its items whatever their kind, since that test precedes IsFieldKind; when the last
// arrives, the menu's neighbour map is built. E.g. a menu at record 3 with item_count 2 takes
// records 4 and 5, and record 6 is listed normally.
void ListFields(ScreenContext& s) {
  const auto& records = s.def->records;
  int menu = -1;  // index into s.fields of the menu whose items run
  int items_left = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const ScreenRecord& r = records[i];
    int index = static_cast<int>(i);
    if (items_left > 0 && menu >= 0) {
      MenuItem item;
      item.record = index;
      item.row = s.CellRow(index, 1);
      item.column = s.CellColumn(index, 1);
      item.length = r.length;
      s.fields[menu].items.push_back(item);
      if (--items_left == 0) BuildMenuNeighbours(s, s.fields[menu]);
      continue;
    }
    if (!IsFieldKind(r.kind)) continue;
    Field f;
    f.number = s.field_count() + 1;
    f.record = index;
    s.fields.push_back(std::move(f));
    if (r.kind == RecordKind::kMenu && r.item_count > 0) {
      menu = s.field_count() - 1;
      items_left = r.item_count;
    }
  }
}

}  // namespace

// Vertically the window goes below the anchor when the rows after r can hold it, is centred when
// the rows above are too few as well, else ends just above r. On a 25-row screen with r = 20 and h
// = 8: 5 rows below are too few, 19 above suffice, so it starts at row 12.
Area PlaceWindow(int r, int c, int w, int h, int v) {
  Area a;
  a.height = h;
  a.width = v;
  if (kScreenRows - r >= h) {
    a.row = r + 1;
  } else if (r - 1 < h) {
    a.row = (kScreenRows - h) / 2 + 1;
  } else {
    a.row = r - h;
  }
  // Horizontally it starts right after the anchor (c + w) when it fits before the right edge, is
  // centred when a window ending at column c would start left of column 1, else its right edge
  // lands on column c.
  c = std::clamp(c, 1, kScreenColumns);
  if (kScreenColumns + 1 - c - w >= v) {
    a.column = c + w;
  } else if (c < v) {
    a.column = (kScreenColumns - v) / 2 + 1;
  } else {
    a.column = c - v + 1;
  }
  return a;
}

void OpenScreen(const ScreenDef& def) {
  EngineState& e = Engine();
  console::Console& con = console::TheConsole();
  const ScreenHeader& h = def.header;
  InstallScreenFieldAccess();

  // The screen is copied before anything is cleared, for the kept characters and, with inherit
  // colour, the kept attributes.
  std::vector<console::Cell> copy;
  if (h.flags & (kScreenKeepBackground | kScreenCopyScreen)) {
    auto cells = con.screen().cells();
    copy.assign(cells.begin(), cells.end());
  }
  bool full = h.height == 0;
  Area anchor = e.position;
  if (full) {
    e.stack.clear();
    core::SetCurrentScreen(nullptr);
  }
  core::SetScreenCloseHook(
      [](const core::ModuleEntry& module) { CloseScreensOf(module); });

  // The context lives on the heap, so the reference s stays valid after the unique_ptr moves into
  // the stack.
  auto owned = std::make_unique<ScreenContext>();
  ScreenContext& s = *owned;
  s.def = &def;
  s.module = core::CurrentModule();
  s.module_area = core::CurrentModuleArea();
  s.full_screen = full;
  s.effective.assign(def.records.size(), 0);
  s.effective_highlight.assign(def.records.size(), 0);
  if (h.row_variable) {
    // Minus one because PlaceWindow puts a window that fits below at anchor row plus one, that is
    // at the variable's row; a zero anchor width likewise starts the window at the variable's
    // column.
    anchor.row = ReadInt(*h.row_variable) - 1;
    anchor.width = 0;
  }
  if (h.column_variable) {
    anchor.column = ReadInt(*h.column_variable);
    anchor.width = 0;
  }
  if (full) {
    s.top = 1;
    s.left = 1;
    s.height = kScreenRows;
    s.width = kScreenColumns;
  } else {
    s.height = std::clamp(h.height, 1, kScreenRows);
    s.width =
        h.width == 0 ? kScreenColumns : std::clamp(h.width, 1, kScreenColumns);
    Area placed =
        PlaceWindow(anchor.row, anchor.column, anchor.width, s.height, s.width);
    s.top = placed.row;
    s.left = placed.column;
  }

  // The screen colour also becomes the engine's current colour, which a later screen with inherit
  // colour takes up.
  uint8_t colour =
      (h.flags & kScreenInheritColour) ? e.current_colour : h.colour;
  colour = ApplyFlags(colour, h.flags);
  s.colour = console::mono_attribute(ThroughOverride(colour));
  e.current_colour = s.colour;
  s.border = h.border;
  if (!e.border_overridden && h.border != kBorderUnchanged) {
    console::set_border(h.border);
  }

  bool keep = h.flags & kScreenKeepBackground;
  if (full) {
    if (!keep)
      console::clear_window(s.colour, kScreenColumns, kScreenRows, 1, 1);
  } else {
    // Saved before clearing so CloseTopScreen can put it back; a full screen saves nothing, and
    // closing it as the last screen clears instead.
    s.saved_area = console::save_area(s.top, s.left, s.height, s.width);
    if (!keep)
      console::clear_window(s.colour, s.width, s.height, s.left, s.top);
  }
  e.stack.push_back(std::move(owned));
  core::SetCurrentScreen(&s);

  ModuleScope scope(s);
  AttributeMap map;
  // Every cell starts at the screen colour; with keep background, window cells take their old
  // attributes from the copy (inherit colour) or are repainted in the screen colour with their
  // characters kept.
  map.fill(s.colour);
  if (keep) {
    for (int row = s.top; row < s.top + s.height && row <= kScreenRows; ++row) {
      int width = std::min(s.width, kScreenColumns - s.left + 1);
      if (h.flags & kScreenInheritColour) {
        for (int c = 0; c < width; ++c) {
          map[MapIndex(row, s.left + c)] = copy[MapIndex(row, s.left + c)].attr;
        }
      } else {
        PaintCells(row, s.left, width, s.colour);
      }
    }
  }
  for (const ScreenRecord& r : def.records) {
    // Paint records go first so their colours are in the map before ColourPass reads it.
    if (r.kind == RecordKind::kPaint) PaintPass(s, r, copy, keep, map);
  }
  ListFields(s);
  ColourPass(s, map);
  DrawPass(s);
  s.current_field = 1;
  con.SetLastKey(0);
}

ScreenContext* CurrentScreenContext() {
  EngineState& e = Engine();
  return e.stack.empty() ? nullptr : e.stack.back().get();
}

int OpenScreenCount() { return static_cast<int>(Engine().stack.size()); }

// The top context stays alive in top until the end while its area is restored; the screen now on
// top then gets its border and colour back, and when none is left after a full screen the whole
// screen is cleared.
void CloseTopScreen() {
  EngineState& e = Engine();
  if (e.stack.empty()) return;
  std::unique_ptr<ScreenContext> top = std::move(e.stack.back());
  e.stack.pop_back();
  top->fields.clear();
  if (!top->saved_area.empty()) console::restore_area(top->saved_area);
  ScreenContext* now = CurrentScreenContext();
  core::SetCurrentScreen(now);
  if (now != nullptr) {
    if (!e.border_overridden && now->border != kBorderUnchanged) {
      console::set_border(now->border);
    }
    e.current_colour = ThroughOverride(now->colour);
  } else if (top->full_screen) {
    console::clear_window(e.current_colour, kScreenColumns, kScreenRows, 1, 1);
  }
}

void CloseScreensOf(const core::ModuleEntry& module) {
  // Stops at the first screen of another module, so this module's screens beneath it stay open.
  while (CurrentScreenContext() != nullptr &&
         CurrentScreenContext()->module == &module) {
    CloseTopScreen();
  }
}

void ResetScreenEngineForTest() {
  // Assigning a fresh EngineState destroys every context without putting any saved area back.
  Engine() = EngineState();
  core::SetCurrentScreen(nullptr);
}

}  // namespace taldo::screen
