/*
 * Builds screen definitions and answers questions about them. ScreenBuilder appends ScreenRecords
 * in declaration order while it tracks an open repeat group and an open menu, so each added record
 * learns its group and each menu counts its items; RecordRef is a handle, the builder plus a
 * record index, whose chained setters fill in the record just added. Field records are counted as
 * they come, giving the 1-based field numbers that a group keeps as its first and last field. Text
 * may be run-length coded as triples of a mark byte, a character and a count, which RunOf produces
 * and ExpandRunLength undoes.
 */
#include "runtime/screen/screen_def.h"

#include <utility>

namespace taldo::screen {

// Entry, menu, pause, point and text records are fields; string, paint, repeat and menu item
// records are not.
bool IsFieldKind(RecordKind kind) {
  switch (kind) {
    case RecordKind::kEntry:
    case RecordKind::kMenu:
    case RecordKind::kPause:
    case RecordKind::kPoint:
    case RecordKind::kText:
      return true;
    default:
      return false;
  }
}

int ScreenDef::FieldCount() const {
  // Counts in record order, the same order Add uses to number fields.
  int count = 0;
  for (const ScreenRecord& r : records) {
    if (IsFieldKind(r.kind)) ++count;
  }
  return count;
}

std::string ExpandRunLength(std::string_view coded) {
  std::string out;
  for (size_t i = 0; i < coded.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(coded[i]);
    if (b != kRunLengthMark) {
      out.push_back(coded[i]);
      continue;
    }
    // A mark without two bytes after it ends the expansion, and whatever follows is dropped.
    if (i + 2 >= coded.size()) break;
    // The byte after the mark is the character and the next one the count: mark, '-', 5 gives
    // "-----", and a count of 0 gives nothing.
    out.append(static_cast<uint8_t>(coded[i + 2]), coded[i + 1]);
    i += 2;
  }
  return out;
}

// Counts over 255 are split into several triples: 300 becomes one run of 255 and one of 45; a
// count of 0 or less gives an empty string.
std::string RunOf(uint8_t ch, int count) {
  std::string out;
  while (count > 0) {
    int n = count > 255 ? 255 : count;
    out.push_back(static_cast<char>(kRunLengthMark));
    out.push_back(static_cast<char>(ch));
    out.push_back(static_cast<char>(n));
    count -= n;
  }
  return out;
}

// ---- RecordRef -----------------------------------------------------------

ScreenRecord& RecordRef::record() const {
  // The record is looked up by index on every call, so records added later do not leave the handle
  // on a stale element.
  return builder_->def().records[index_];
}
RecordRef& RecordRef::Colour(uint8_t colour) {
  record().colour = colour;
  // An explicit colour also clears the inherit flag that Add sets when no colour is given.
  record().flags &= ~kRecordInheritColour;
  return *this;
}
RecordRef& RecordRef::Flags(uint16_t flags) {
  // Flags and Options share one word, flags in the low byte and options in the high byte; both
  // only set bits, never clear them.
  record().flags |= flags & 0x00FF;
  return *this;
}
RecordRef& RecordRef::Options(uint16_t options) {
  record().flags |= options & 0xFF00;
  return *this;
}
RecordRef& RecordRef::Highlight(uint8_t colour) {
  record().highlight = colour;
  return *this;
}
RecordRef& RecordRef::ReverseHighlight() {
  record().flags |= kRecordReverseHighlight;
  return *this;
}
RecordRef& RecordRef::Picture(const core::Picture* picture) {
  record().picture = picture;
  return *this;
}
RecordRef& RecordRef::Bind(const core::Descriptor& variable) {
  record().variable = variable;
  return *this;
}
RecordRef& RecordRef::Backward(int field_number) {
  record().backward_field = field_number;
  return *this;
}
RecordRef& RecordRef::Backward(const core::Descriptor& variable) {
  record().backward_variable = variable;
  return *this;
}
RecordRef& RecordRef::Help(const core::Descriptor& topic) {
  record().help = topic;
  return *this;
}
RecordRef& RecordRef::Value(const core::Descriptor& item_value) {
  record().item_value = item_value;
  return *this;
}
RecordRef& RecordRef::HotKey(const core::Descriptor& key) {
  record().hot_key = key;
  return *this;
}
RecordRef& RecordRef::Prompt(const core::Descriptor& prompt) {
  record().prompt = prompt;
  return *this;
}

RecordRef& RecordRef::Index(const core::Descriptor& index_variable) {
  record().index = index_variable;
  return *this;
}

// ---- ScreenBuilder -------------------------------------------------------

ScreenBuilder ScreenBuilder::FullScreen(uint8_t colour) {
  ScreenBuilder b;
  // Only the colour is set; Box reads a height or width of 0 as 25 by 80.
  b.def_.header.colour = colour;
  return b;
}

ScreenBuilder ScreenBuilder::Window(int height, int width, uint8_t colour) {
  ScreenBuilder b;
  b.def_.header.colour = colour;
  b.def_.header.height = height;
  b.def_.header.width = width;
  return b;
}

ScreenBuilder& ScreenBuilder::PositionFrom(
    const core::Descriptor& row_variable,
    const core::Descriptor& column_variable) {
  def_.header.row_variable = row_variable;
  def_.header.column_variable = column_variable;
  return *this;
}
ScreenBuilder& ScreenBuilder::Border(uint8_t colour) {
  def_.header.border = colour;
  return *this;
}
ScreenBuilder& ScreenBuilder::HeaderFlags(uint16_t flags) {
  def_.header.flags |= flags;
  return *this;
}
ScreenBuilder& ScreenBuilder::HeaderHelp(const core::Descriptor& topic) {
  def_.header.help = topic;
  return *this;
}

RecordRef ScreenBuilder::Add(ScreenRecord record,
                             std::optional<uint8_t> colour) {
  // Any record other than a menu item closes the open menu, so items count only toward the menu
  // they directly follow.
  bool is_item = record.kind == RecordKind::kMenuItem;
  if (!is_item) CloseMenu();
  // A record given no colour is marked to inherit one.
  if (colour) {
    record.colour = *colour;
  } else {
    record.flags |= kRecordInheritColour;
  }
  // Records added outside a repeat group get kNoGroup.
  record.group = open_group_;
  int index = static_cast<int>(def_.records.size());
  // field_count_ is raised before use, so field numbers start at 1 and a first_field of 0 means
  // the group has no field yet.
  if (IsFieldKind(record.kind)) {
    ++field_count_;
    if (open_group_ != kNoGroup) {
      ScreenRecord& g = def_.records[open_group_];
      if (g.first_field == 0) g.first_field = field_count_;
      g.last_field = field_count_;
    }
  }
  // member_count counts every record of the group, fields or not.
  if (open_group_ != kNoGroup) ++def_.records[open_group_].member_count;
  def_.records.push_back(std::move(record));
  // An item outside an open menu is still added but counted nowhere.
  if (is_item && open_menu_ >= 0) ++def_.records[open_menu_].item_count;
  // A menu opens only once it is stored, so its own index becomes the open menu.
  if (def_.records[index].kind == RecordKind::kMenu) open_menu_ = index;
  return RecordRef(this, index);
}

void ScreenBuilder::CloseMenu() { open_menu_ = -1; }

RecordRef ScreenBuilder::Text(int row, int column, std::string_view text,
                              std::optional<uint8_t> colour) {
  ScreenRecord r;
  r.kind = RecordKind::kString;
  r.row = row;
  r.column = column;
  r.flags = kRecordHasText;
  r.text = std::string(text);
  r.length = static_cast<int>(text.size());
  return Add(std::move(r), colour);
}

RecordRef ScreenBuilder::CodedText(int row, int column, std::string_view coded,
                                   std::optional<uint8_t> colour) {
  ScreenRecord r;
  r.kind = RecordKind::kString;
  r.row = row;
  r.column = column;
  r.flags = kRecordHasText | kRecordRunLength;
  r.text = std::string(coded);
  // The length is the expanded width: an edge coded as a corner, one run of 78 and a corner has
  // length 80.
  r.length = static_cast<int>(ExpandRunLength(coded).size());
  return Add(std::move(r), colour);
}

RecordRef ScreenBuilder::Variable(int row, int column, int length,
                                  std::optional<uint8_t> colour) {
  ScreenRecord r;
  r.kind = RecordKind::kString;
  r.row = row;
  r.column = column;
  r.length = length;
  return Add(std::move(r), colour);
}

void ScreenBuilder::Box(uint8_t colour) {
  // A height or width of 0 stands for the full 25 by 80 screen.
  int h = def_.header.height == 0 ? 25 : def_.header.height;
  int w = def_.header.width == 0 ? 80 : def_.header.width;
  Box(1, 1, h, w, colour);
}

void ScreenBuilder::Box(int top, int left, int bottom, int right,
                        uint8_t colour) {
  // Code page 437 double-line box characters (fixed).
  constexpr char kTopLeft = '\xC9', kTopRight = '\xBB', kBottomLeft = '\xC8',
                 kBottomRight = '\xBC', kHorizontal = '\xCD',
                 kVertical = '\xBA';
  // The corners take one column each: left 1 and right 80 leave 78 inner columns.
  int inner = right - left - 1;
  std::string top_edge = std::string(1, kTopLeft) +
                         RunOf(static_cast<uint8_t>(kHorizontal), inner) +
                         kTopRight;
  // The inner part of a side is a run of the byte 0 between the two verticals.
  std::string side = std::string(1, kVertical) + RunOf(0, inner) + kVertical;
  std::string bottom_edge = std::string(1, kBottomLeft) +
                            RunOf(static_cast<uint8_t>(kHorizontal), inner) +
                            kBottomRight;
  CodedText(top, left, top_edge, colour);
  int sides = bottom - top - 1;
  // The side rows come from one record repeated in a group of `sides` rows, 1 column, row step 1:
  // top 1 and bottom 25 give 23 rows starting at row 2; boxes with no inner rows get no group.
  if (sides > 0) {
    BeginRepeat(sides, 1, 1, 0);
    CodedText(top + 1, left, side, colour);
    EndRepeat();
  }
  CodedText(bottom, left, bottom_edge, colour);
}

RecordRef ScreenBuilder::Paint(int row, int column, int rows, int columns,
                               std::optional<uint8_t> colour) {
  ScreenRecord r;
  r.kind = RecordKind::kPaint;
  r.row = row;
  r.column = column;
  r.rows = rows;
  r.columns = columns;
  return Add(std::move(r), colour);
}

RecordRef ScreenBuilder::BeginRepeat(int rows, int columns, int row_step,
                                     int column_step) {
  ScreenRecord r;
  r.kind = RecordKind::kRepeat;
  r.rows = rows;
  r.columns = columns;
  r.row_step = row_step;
  r.column_step = column_step;
  // The repeat record takes colour 0 outright instead of inheriting.
  RecordRef ref = Add(std::move(r), 0);
  // Records added from now on join this group until EndRepeat.
  open_group_ = ref.index();
  return ref;
}

void ScreenBuilder::EndRepeat() { open_group_ = kNoGroup; }

RecordRef ScreenBuilder::Entry(int row, int column,
                               std::optional<uint8_t> colour) {
  ScreenRecord r;
  r.kind = RecordKind::kEntry;
  r.row = row;
  r.column = column;
  return Add(std::move(r), colour);
}

RecordRef ScreenBuilder::Menu(int row, int column,
                              std::optional<uint8_t> colour) {
  ScreenRecord r;
  r.kind = RecordKind::kMenu;
  r.row = row;
  r.column = column;
  return Add(std::move(r), colour);
}

RecordRef ScreenBuilder::Item(int row, int column, std::string_view text,
                              std::optional<uint8_t> colour) {
  ScreenRecord r;
  r.kind = RecordKind::kMenuItem;
  r.row = row;
  r.column = column;
  r.flags = kRecordHasText;
  r.text = std::string(text);
  r.length = static_cast<int>(text.size());
  return Add(std::move(r), colour);
}

RecordRef ScreenBuilder::Pause(int row, int column,
                               std::optional<uint8_t> colour) {
  ScreenRecord r;
  r.kind = RecordKind::kPause;
  r.row = row;
  r.column = column;
  return Add(std::move(r), colour);
}

RecordRef ScreenBuilder::Point(int row, int column, int height, int width,
                               std::optional<uint8_t> colour) {
  ScreenRecord r;
  r.kind = RecordKind::kPoint;
  r.row = row;
  r.column = column;
  // For a point field, rows and columns are the height and width of its bar.
  r.rows = height;
  r.columns = width;
  return Add(std::move(r), colour);
}

RecordRef ScreenBuilder::TextField(int row, int column, int rows, int columns,
                                   std::optional<uint8_t> colour) {
  ScreenRecord r;
  r.kind = RecordKind::kText;
  r.row = row;
  r.column = column;
  r.rows = rows;
  r.columns = columns;
  return Add(std::move(r), colour);
}

ScreenDef ScreenBuilder::Build() {
  // The open menu and group are closed, and the definition is returned by value.
  CloseMenu();
  open_group_ = kNoGroup;
  return def_;
}

}  // namespace taldo::screen
