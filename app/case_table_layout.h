// The five case tables CASE_TBL, CAPTION_TBL, ATTY_TBL, ACCT_TBL and
// DATE_TBL as data: what differs between them (key, title, locator, the
// fields that position a page) in one table, and the screen they all share.
//
// Screen (a 25 x 80 window, colour 0x1B, so it always opens at row 1,
// column 1 and closing it gives the menu underneath back):
//   double-line frame around the screen                    0x1F
//   title texts, row 3                                     0x1B
//   row 5: "Locate: " and the locator text (0x1E), or in DATE_TBL
//          "Schedule for Date: " and the date field        0x1F
//   inner double-line box, rows 6..20, columns 3..78       0x1F
//   table area painted blank, rows 7..19, columns 5..76    0x0F
//   column headings, row 7                                 0x0F
//   page rows 9..19: case number, caption, judge, status, attorney and file
//   number, in a repeat group of 11 cells indexed by ROW_NO; the selection
//   bar is a point field 63 columns wide from column 10 over those cells
//   row 21: the message line, a screen string of 30 characters at
//          column 26, bright, blank until a message is shown  0x1B
//   key help on rows 22 and 23                             0x1B
//
// Fields: 1 and 2 entry fields without picture at the end of the locator
// line, 3 the point field.  DATE_TBL: 1 without picture at (23, 57), 2 the
// date, 3 without picture at (5, 56), 4 the point field.
#ifndef TALDO_APP_CASE_TABLE_LAYOUT_H_
#define TALDO_APP_CASE_TABLE_LAYOUT_H_

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "app/procedure_table.h"
#include "runtime/core/descriptor.h"
#include "runtime/screen/screen_def.h"

namespace taldo::app {

// Screen geometry and colours of the tables (fixed by their screens).
inline constexpr int kPageRows = 11;     // PAGE_ROWS
inline constexpr int kAreaRows = 11;     // AREA_ROWS
inline constexpr int kAreaColumns = 63;  // AREA_COLS
inline constexpr int kFirstPageRow = 9;  // screen row of page row 1
inline constexpr int kBarColumn = 10;    // first column of the bar
inline constexpr int kLocatorRow = 5;
inline constexpr int kTitleRow = 3;
inline constexpr int kTableMessageRow = 21;
inline constexpr int kTableMessageColumn = 26;
inline constexpr int kTableMessageLength = 30;
inline constexpr uint8_t kTableColour = 0x1B;
inline constexpr uint8_t kTableFrameColour = 0x1F;
inline constexpr uint8_t kTableAreaColour = 0x0F;
inline constexpr uint8_t kLocatorTextColour = 0x1E;
inline constexpr uint8_t kTableBarColour = 0x70;  // the area colour reversed

// The row strings of a page row, in screen order: (column, length).
struct RowColumn {
  int column;
  int length;
};
inline constexpr std::array<RowColumn, 6> kRowColumns = {{
    {11, 12},  // case number
    {24, 15},  // caption
    {40, 10},  // judge
    {51, 3},   // status
    {55, 3},   // attorney
    {59, 13},  // file number
}};

// Fields of CASES that a table sets from its locator or from a page entry.
enum CaseKeyField : uint8_t {
  kKeyCaseNo = 0x01,
  kKeyCaption = 0x02,
  kKeyDate = 0x04,
  kKeyAtty = 0x08,
  kKeyAcct = 0x10,
};

// A title text on row 3.
struct TableTitle {
  int column;
  std::string_view text;
};

struct TableLayout {
  ProcedureIndex procedure;
  int key;  // index of the table's key in CASES (kCaseNoKey, ...)
  std::span<const TableTitle> titles;
  // Locator on row 5: the prompt's column, the text's column and length,
  // and the field the text is put into.  Length 0: no locator (DATE_TBL).
  int locator_prompt_column;
  int locator_column;
  int locator_length;
  CaseKeyField sort_field;
  // The fields put into the record buffer from a page entry to find the
  // entry's place in the key again.
  uint8_t key_fields;
  // DATE_TBL: a date field on row 5 and only the cases of that date.
  bool one_date;
};

// The five tables, in procedure-table order.
std::span<const TableLayout> CaseTableLayouts();
// One table's layout; null for a procedure that is not a case table.
const TableLayout* FindCaseTableLayout(ProcedureIndex procedure);

// Field numbers on a table's screen.
int PointFieldOf(const TableLayout& layout);
inline constexpr int kTableFieldBack = 1;
inline constexpr int kTableFieldTurn = 2;  // tables with a locator
inline constexpr int kDateTableFieldDate = 2;
inline constexpr int kDateTableFieldTurn = 3;

// A table's screen and the variables it refers to (built once per table;
// they live for the whole program).
struct TableScreen {
  screen::ScreenDef def;
  uint8_t row_no[1] = {};  // ROW_NO: the repeat group's index, the bar's cell
  // Record indexes of the screen strings: the locator text (-1 when none)
  // and the row strings in kRowColumns order.
  int locator_text = -1;
  std::array<int, kRowColumns.size()> row_strings{};
  // Record index of the message line.
  int message = -1;

  core::Descriptor RowNo() { return core::Descriptor::Byte(row_no); }
};
TableScreen& CaseTableScreen(const TableLayout& layout);

}  // namespace taldo::app

#endif  // TALDO_APP_CASE_TABLE_LAYOUT_H_
