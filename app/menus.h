// The six menus of the program: the main menu MAIN, the report menu
// REPORT_MENU and the four report sub-menus DATE_MNU, ATTY_MNU, CASE_MNU and
// ACCT_MNU.  They are one procedure (RunMenu) over a table that reads like
// the screens themselves: the window, its texts, and the items with the
// procedure each one runs.
//
// Every menu window has the colour 0x1B, a double-line frame in 0x1F and
// three fields at one position:
//   1  an entry field without picture: the way out backwards;
//   2  the same: turns the direction of travel;
//   3  the menu field, with wrap-around; items 0x1F, the bar 0x0F.
#ifndef TALDO_APP_MENUS_H_
#define TALDO_APP_MENUS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "app/procedure_table.h"
#include "runtime/screen/screen_def.h"

namespace taldo::app {

// Colours of the application's windows (PC text attributes, fixed).
inline constexpr uint8_t kWindowColour = 0x1B;  // bright cyan on blue
inline constexpr uint8_t kFrameColour = 0x1F;   // bright white on blue
inline constexpr uint8_t kItemColour = 0x1F;    // bright white on blue
inline constexpr uint8_t kBarColour = 0x0F;     // bright white on black
inline constexpr uint8_t kPauseColour = 0x9E;   // blinking yellow on blue

// Field numbers of every menu screen.
inline constexpr int kMenuFieldBack = 1;
inline constexpr int kMenuFieldTurn = 2;
inline constexpr int kMenuFieldChoice = 3;

// Length of a menu's variable (STRING 32).
inline constexpr int kMenuVariableLength = 32;

// A constant text of a window, at (row, column) inside it; no colour: the
// window colour.
struct MenuText {
  int row;
  int column;
  std::string_view text;
  std::optional<uint8_t> colour;
};

// A menu item and what choosing it does: call `action`, or return from the
// menu when it has none.
struct MenuChoice {
  int row;
  int column;
  std::string_view text;
  std::optional<ProcedureIndex> action;
};

struct MenuLayout {
  ProcedureIndex procedure;
  int height;
  int width;
  // Explicit window position (MAIN only); none: the window opens next to
  // the item that was chosen to call it.
  std::optional<int> top;
  std::optional<int> left;
  std::span<const MenuText> texts;
  int field_row;  // position of fields 1, 2 and the menu field
  int field_column;
  std::span<const MenuChoice> items;
};

// The table of the six menus, in procedure-table order.
std::span<const MenuLayout> MenuLayouts();
// One menu's layout; null for a procedure that is not a menu.
const MenuLayout* FindMenuLayout(ProcedureIndex procedure);

// The screen structure declared from `layout`, which must be an entry of
// MenuLayouts() (built once per menu; lives for the whole program).
const screen::ScreenDef& MenuScreen(const MenuLayout& layout);

// The menu procedure for an entry of MenuLayouts(): opens the menu's screen,
// hides the cursor, blanks the menu's variable and runs the accept loop until
// the user leaves with Esc, Ctrl-Esc or the item without action.  Items with an
// action call that procedure through the procedure table and come back to the
// menu.
void RunMenu(const MenuLayout& layout);

}  // namespace taldo::app

#endif  // TALDO_APP_MENUS_H_
