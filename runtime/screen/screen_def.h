// Screen structures: how an application module declares a screen as data.
//
// A screen is a header and a list of records in declaration order.  Every
// record kind of the compiled screen format is here with every field it
// carries; the numbers that live outside the program (kinds, flag bits,
// options) are fixed.  Positions are relative to the window (row 1, column 1
// is the window's top left cell).  References to variables are descriptors
// (module-local ones resolve against the module that opens the screen);
// pictures are pointers to pictures that outlive the screen.
//
// Effective and highlight colours are not kept here: they are worked out
// when the screen is opened and live in its ScreenContext, so a ScreenDef
// can be a constant of its module.
//
// Declaring a screen with ScreenBuilder reads like the screen itself:
//
//   ScreenBuilder b = ScreenBuilder::Window(21, 30, 0x1B);
//   b.PositionFrom(row_var, column_var).Border(0x00);
//   b.Box(0x1F);                                 // double-line frame
//   b.Text(2, 14, "TALDO", 0x1B);                 // a string in a colour
//   b.Text(3, 4, "Case Management");              // in the window colour
//   b.Entry(20, 28);                              // passed-over field
//   b.Entry(5, 10).Picture(&date_pic).Bind(cas_date).Options(kEntryRequired);
//   ScreenDef screen = b.Build();
#ifndef TALDO_RUNTIME_SCREEN_SCREEN_DEF_H_
#define TALDO_RUNTIME_SCREEN_SCREEN_DEF_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/descriptor.h"
#include "runtime/core/picture.h"

namespace taldo::screen {

// Record kinds (fixed).
enum class RecordKind : uint8_t {
  kRepeat = 0x09,
  kMenuItem = 0x0A,
  kString = 0x0B,
  kKind0C = 0x0C,  // read but used by no screen; skipped
  kHeader = 0x31,
  kEntry = 0x32,
  kMenu = 0x33,
  kPause = 0x34,
  kPoint = 0x35,
  kPaint = 0x36,
  kText = 0x37,
  kKind38 = 0x38,  // read but used by no screen; skipped
};

// True for the records that are fields of the accept loop (entry, menu,
// pause, point and text fields).
bool IsFieldKind(RecordKind kind);

// Header flags (fixed).
inline constexpr uint16_t kScreenInheritColour = 0x0001;
inline constexpr uint16_t kScreenBlink = 0x0002;
inline constexpr uint16_t kScreenReverse = 0x0004;
inline constexpr uint16_t kScreenBright = 0x0008;
// Keep what is on the screen as the window's background: no clearing,
// painted areas take their characters from the screen.
inline constexpr uint16_t kScreenKeepBackground = 0x0010;
// Set on every screen of the application; no effect.
inline constexpr uint16_t kScreenStandard = 0x0040;
// Take a copy of the whole screen at opening.
inline constexpr uint16_t kScreenCopyScreen = 0x8000;

// Record flags, low byte (fixed).
inline constexpr uint16_t kRecordInheritColour = 0x0001;
inline constexpr uint16_t kRecordBlink = 0x0002;
inline constexpr uint16_t kRecordReverse = 0x0004;
inline constexpr uint16_t kRecordBright = 0x0008;
inline constexpr uint16_t kRecordHasText = 0x0020;
// The highlight is the effective colour reversed, not the highlight byte.
inline constexpr uint16_t kRecordReverseHighlight = 0x0040;
inline constexpr uint16_t kRecordRunLength = 0x0080;

// Entry field options, flags high byte (fixed).
inline constexpr uint16_t kEntryRequired = 0x0100;
inline constexpr uint16_t kEntryUpperCase = 0x0200;
inline constexpr uint16_t kEntryLeftJustify = 0x0400;
inline constexpr uint16_t kEntryNumLock = 0x0800;
inline constexpr uint16_t kEntryAutoExit = 0x1000;
inline constexpr uint16_t kEntryOverwrite = 0x2000;
inline constexpr uint16_t kEntryInsert = 0x4000;
// Menu field options (fixed).
inline constexpr uint16_t kMenuWrap = 0x0100;
inline constexpr uint16_t kMenuHotKeyChooses = 0x1000;
// Point field option (fixed).
inline constexpr uint16_t kPointWrap = 0x0100;

// Run-length coding of constant text: kRunLengthMark, a character, a count.
inline constexpr uint8_t kRunLengthMark = 0xFF;
// Leave the border alone (fixed).
inline constexpr uint8_t kBorderUnchanged = 0xFF;
// A record that belongs to no repeat group.
inline constexpr int kNoGroup = -1;

// A field number: 1.. absolute; 0x8000..0xFFFF relative to the field last
// entered (0xC000 that field, 0xBFFF the one before, 0xC001 the one after);
// 0 the field last entered.
inline constexpr int kFieldThis = 0xC000;
inline constexpr int kFieldPrevious = 0xBFFF;
inline constexpr int kFieldNext = 0xC001;

struct ScreenHeader {
  uint16_t flags = kScreenStandard;
  uint8_t colour = 0x07;
  int height = 0;  // rows; 0 = full screen (25 rows, no window)
  int width = 0;   // columns; 0 = 80
  // Variables holding the window's top row and left column.
  std::optional<core::Descriptor> row_variable;
  std::optional<core::Descriptor> column_variable;
  std::optional<core::Descriptor> help;  // help topic (a string)
  uint8_t border = kBorderUnchanged;
};

// One record.  Which members mean something depends on `kind`; the rest
// stay at their defaults.
struct ScreenRecord {
  RecordKind kind = RecordKind::kString;
  uint16_t flags = 0;  // low byte kRecord*, high byte the kind's options
  uint8_t colour = 0;
  int row = 1;     // relative to the window; unused for repeat groups
  int column = 1;  // relative to the window
  // Index (into ScreenDef::records) of the repeat group the record belongs
  // to, or kNoGroup.
  int group = kNoGroup;

  // Screen strings: the length in characters.  Menu items: the text length.
  int length = 0;
  // Constant text (flag kRecordHasText), code page 437 bytes; run-length
  // coded when flag kRecordRunLength.
  std::string text;

  // Fields and menu items: the highlight colour.
  uint8_t highlight = 0;
  std::optional<core::Descriptor> help;
  // Entry fields: the picture, or null (a field without a picture is never
  // stopped at).
  const core::Picture* picture = nullptr;
  // Entry and point fields: the field to go to when entry moves backwards
  // from here, as a constant number (0: none) or a variable holding it.
  int backward_field = 0;
  std::optional<core::Descriptor> backward_variable;
  // Entry field: the variable edited.  Menu field: the menu's variable.
  // Point field: the variable receiving the cell number.  Text field: the
  // string variable edited.
  std::optional<core::Descriptor> variable;

  // Menu field: the number of items that follow it.
  int item_count = 0;
  // Menu item: its value (none: the text) and its hot key (none: the first
  // non-blank character of the text).
  std::optional<core::Descriptor> item_value;
  std::optional<core::Descriptor> hot_key;

  // Pause field: the prompt shown while waiting.
  std::optional<core::Descriptor> prompt;

  // Paint area: rows x columns.  Text field: rows x columns.  Point field:
  // the bar's height (rows) and width (columns).
  int rows = 0;
  int columns = 0;

  // Repeat group: cells `rows` down by `columns` across, `row_step` and
  // `column_step` apart; the index variable (current cell, from 1); the
  // field numbers of its first and last field (0: none) and the number of
  // records that follow it and belong to it.
  int row_step = 1;
  int column_step = 0;
  std::optional<core::Descriptor> index;
  int first_field = 0;
  int last_field = 0;
  int member_count = 0;
};

struct ScreenDef {
  ScreenHeader header;
  std::vector<ScreenRecord> records;

  // The number of fields (records that are fields).
  int FieldCount() const;
};

// Expands run-length coded text: kRunLengthMark, character, count stands
// for count copies of the character.  A mark cut short at the end is
// dropped.
std::string ExpandRunLength(std::string_view coded);
// The run-length code of `count` copies of `ch`.
std::string RunOf(uint8_t ch, int count);

class ScreenBuilder;

// A handle on the record just added, to set its optional parts.
class RecordRef {
 public:
  RecordRef(ScreenBuilder* builder, int index)
      : builder_(builder), index_(index) {}
  int index() const { return index_; }
  ScreenRecord& record() const;

  RecordRef& Colour(uint8_t colour);     // clears the inherit flag
  RecordRef& Flags(uint16_t flags);      // ORs low-byte flags in
  RecordRef& Options(uint16_t options);  // ORs high-byte options in
  RecordRef& Highlight(uint8_t colour);
  RecordRef& ReverseHighlight();
  RecordRef& Picture(const core::Picture* picture);
  RecordRef& Bind(const core::Descriptor& variable);
  RecordRef& Backward(int field_number);
  RecordRef& Backward(const core::Descriptor& field_number_variable);
  RecordRef& Help(const core::Descriptor& topic);
  RecordRef& Value(const core::Descriptor& item_value);
  RecordRef& HotKey(const core::Descriptor& key);
  RecordRef& Prompt(const core::Descriptor& prompt);
  // Repeat group: its index variable.
  RecordRef& Index(const core::Descriptor& index_variable);

 private:
  ScreenBuilder* builder_;
  int index_;
};

// Builds a ScreenDef record by record.  Records get the inherit flag (take
// the colour already on the screen) unless a colour is given.  Field numbers
// and repeat-group membership are worked out by the builder.
class ScreenBuilder {
 public:
  static ScreenBuilder FullScreen(uint8_t colour);
  static ScreenBuilder Window(int height, int width, uint8_t colour);

  ScreenBuilder& PositionFrom(const core::Descriptor& row_variable,
                              const core::Descriptor& column_variable);
  ScreenBuilder& Border(uint8_t colour);
  ScreenBuilder& HeaderFlags(uint16_t flags);  // ORed in
  ScreenBuilder& HeaderHelp(const core::Descriptor& topic);

  // A constant string; `colour` omitted: the colour already on the screen.
  RecordRef Text(int row, int column, std::string_view text,
                 std::optional<uint8_t> colour = std::nullopt);
  // A constant string given run-length coded (ExpandRunLength).
  RecordRef CodedText(int row, int column, std::string_view coded,
                      std::optional<uint8_t> colour = std::nullopt);
  // A screen variable: `length` cells the program fills by assignment.
  RecordRef Variable(int row, int column, int length,
                     std::optional<uint8_t> colour = std::nullopt);
  // A double-line box frame over the whole window (full screen: 25 x 80)
  // in `colour`; the inside cells are left as the clearing made them.
  void Box(uint8_t colour);
  // The same frame over rows top..bottom, columns left..right.
  void Box(int top, int left, int bottom, int right, uint8_t colour);
  RecordRef Paint(int row, int column, int rows, int columns,
                  std::optional<uint8_t> colour = std::nullopt);

  // A repeat group: the records added until EndRepeat belong to it.
  RecordRef BeginRepeat(int rows, int columns, int row_step, int column_step);
  void EndRepeat();

  RecordRef Entry(int row, int column,
                  std::optional<uint8_t> colour = std::nullopt);
  // A menu field; the menu items that follow (until the next field or
  // EndMenu) are its items.
  RecordRef Menu(int row, int column,
                 std::optional<uint8_t> colour = std::nullopt);
  RecordRef Item(int row, int column, std::string_view text,
                 std::optional<uint8_t> colour = std::nullopt);
  RecordRef Pause(int row, int column,
                  std::optional<uint8_t> colour = std::nullopt);
  RecordRef Point(int row, int column, int height, int width,
                  std::optional<uint8_t> colour = std::nullopt);
  RecordRef TextField(int row, int column, int rows, int columns,
                      std::optional<uint8_t> colour = std::nullopt);

  ScreenDef Build();
  ScreenDef& def() { return def_; }

 private:
  RecordRef Add(ScreenRecord record, std::optional<uint8_t> colour);
  void CloseMenu();

  ScreenDef def_;
  int open_group_ = kNoGroup;
  int open_menu_ = -1;
  int field_count_ = 0;
};

}  // namespace taldo::screen

#endif  // TALDO_RUNTIME_SCREEN_SCREEN_DEF_H_
