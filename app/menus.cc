/*
 * Every menu of the program runs through one procedure over a table, kLayouts, with one row per
 * menu: window size, optional position, texts, field position and items. DataOf pairs each row, by
 * its index in kLayouts, with a MenuData that holds the menu's bound variable, its position bytes
 * and its lazily built screen. RunMenu opens that screen, blanks the variable and loops on
 * NextAcceptTurn, acting on the current field number: field 1 leaves on Esc, field 2 turns the
 * travel direction, field 3 calls the chosen item's procedure or returns. The six menu procedures
 * at the end are RunMenu over their own rows.
 */
#include "app/menus.h"

#include <array>
#include <cstring>
#include <memory>

#include "app/accept_turn.h"
#include "runtime/console/key_codes.h"
#include "runtime/core/byte_order.h"
#include "runtime/core/call.h"
#include "runtime/core/value.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/display.h"
#include "runtime/screen/field_handler.h"
#include "runtime/screen/open_screen.h"

namespace taldo::app {
namespace {

using P = ProcedureIndex;

// ---- The screens, as the user sees them ---------------------------------

// MAIN: 21 x 30 at row 3, column 26.
constexpr int kMainTop = 3;
constexpr int kMainLeft = 26;
constexpr MenuText kMainTexts[] = {
    {2, 14, "TALDO", kWindowColour},
    {3, 4, "Case Management", std::nullopt},
    {3, 20, "Software", kWindowColour},
    {4, 10, "Version 1.1 ", kWindowColour},
};
// Picked() counts items in this order from 1: choosing "Report Menu" gives 6, items[5], and calls
// REPORT_MENU; "Exit" has no action, so choosing it returns from MAIN.
constexpr MenuChoice kMainItems[] = {
    {8, 7, "View by Case Number", P::CASE_TBL},
    {9, 9, "View by Caption", P::CAPTION_TBL},
    {10, 6, "View by Schedule Date", P::DATE_TBL},
    {11, 8, "View by Attorney", P::ATTY_TBL},
    {12, 4, "View by Firm File Number", P::ACCT_TBL},
    {14, 11, "Report Menu", P::REPORT_MENU},
    {16, 14, "Exit", std::nullopt},
};

// REPORT_MENU: 11 x 33, next to the chosen item.
constexpr MenuText kReportTexts[] = {
    {2, 6, "Case Management Reports", std::nullopt},
};
constexpr MenuChoice kReportItems[] = {
    {4, 9, "List Cases by Date", P::DATE_MNU},
    {5, 6, "List Cases by Attorney", P::ATTY_MNU},
    {6, 5, "List Cases by Case Number", P::CASE_MNU},
    {7, 5, "List Cases by Firm File #", P::ACCT_MNU},
    {9, 8, "Return to Main Menu", std::nullopt},
};

// The report sub-menus: 10 x 34, next to the chosen item; the title on row
// 2, three items at (4, 6), (6, 6) and (8, 8).
constexpr std::string_view kRangeItem = "Cases Within a Date Range";
constexpr std::string_view kReturnToReports = "Return to Report Menu";

constexpr MenuText kDateTexts[] = {{2, 12, "Cases by Date", std::nullopt}};
constexpr MenuChoice kDateItems[] = {
    {4, 6, "All Cases Sorted by Date", P::DATE_RPT_ALL},
    {6, 6, kRangeItem, P::DATE_RPT},
    {8, 8, kReturnToReports, std::nullopt},
};
constexpr MenuText kAttyTexts[] = {{2, 10, "Cases by Attorney", std::nullopt}};
constexpr MenuChoice kAttyItems[] = {
    {4, 6, "All Cases Sorted by Atty", P::ATTY_RPT_ALL},
    {6, 6, kRangeItem, P::ATTY_RPT},
    {8, 8, kReturnToReports, std::nullopt},
};
constexpr MenuText kCaseTexts[] = {
    {2, 8, "Cases by Court Case #", std::nullopt}};
constexpr MenuChoice kCaseItems[] = {
    {4, 6, "All Cases Sorted by Case #", P::CASE_RPT_ALL},
    {6, 6, kRangeItem, P::CASE_RPT},
    {8, 8, kReturnToReports, std::nullopt},
};
constexpr MenuText kAcctTexts[] = {
    {2, 8, "Cases by Firm File #", std::nullopt}};
constexpr MenuChoice kAcctItems[] = {
    {4, 6, "All Cases Sorted by File #", P::ACCT_RPT_ALL},
    {6, 6, kRangeItem, P::ACCT_RPT},
    {8, 8, kReturnToReports, std::nullopt},
};

constexpr int kSubMenuHeight = 10;
constexpr int kSubMenuWidth = 34;

// Columns are procedure, height, width, top, left, texts, field row, field column, items; only
// MAIN has a position, at (3, 26), with its three fields at (20, 28).
const MenuLayout kLayouts[] = {
    {P::MAIN, 21, 30, kMainTop, kMainLeft, kMainTexts, 20, 28, kMainItems},
    {P::REPORT_MENU, 11, 33, std::nullopt, std::nullopt, kReportTexts, 2, 29,
     kReportItems},
    {P::DATE_MNU, kSubMenuHeight, kSubMenuWidth, std::nullopt, std::nullopt,
     kDateTexts, 2, 25, kDateItems},
    {P::ATTY_MNU, kSubMenuHeight, kSubMenuWidth, std::nullopt, std::nullopt,
     kAttyTexts, 2, 27, kAttyItems},
    {P::CASE_MNU, kSubMenuHeight, kSubMenuWidth, std::nullopt, std::nullopt,
     kCaseTexts, 2, 29, kCaseItems},
    {P::ACCT_MNU, kSubMenuHeight, kSubMenuWidth, std::nullopt, std::nullopt,
     kAcctTexts, 2, 28, kAcctItems},
};
// Sizes the MenuData array, so each row of kLayouts has exactly one MenuData.
constexpr size_t kMenuCount = std::size(kLayouts);

// ---- Each menu's variables and compiled screen ---------------------------

// What a menu procedure keeps between calls: the menu's variable (the value
// of the item last chosen), the window position variables and the screen
// structure that refers to them.
struct MenuData {
  // Bound to the menu field; RunMenu blanks it each time the menu opens.
  uint8_t variable[kMenuVariableLength] = {};
  // SHORT buffers for the window position: PositionFrom takes descriptors over them, and they live
  // in the static MenuData array, so they stay valid as long as the screen does.
  uint8_t top[core::kShortWidth] = {};
  uint8_t left[core::kShortWidth] = {};
  std::unique_ptr<screen::ScreenDef> def;
};

// The index is the row's distance from the start of kLayouts (&kLayouts[2] gives 2, DATE_MNU), so
// `layout` must be an element of kLayouts, not a copy.
MenuData& DataOf(const MenuLayout& layout) {
  static std::array<MenuData, kMenuCount>* data =
      new std::array<MenuData, kMenuCount>();
  return (*data)[static_cast<size_t>(&layout - kLayouts)];
}

core::Descriptor VariableOf(MenuData& data) {
  return core::Descriptor::String(data.variable, kMenuVariableLength);
}

screen::ScreenDef BuildMenuScreen(const MenuLayout& layout, MenuData& data) {
  using screen::ScreenBuilder;
  ScreenBuilder b =
      ScreenBuilder::Window(layout.height, layout.width, kWindowColour);
  // Without both values the window gets no PositionFrom; menus.h says it then opens next to the
  // chosen item.
  if (layout.top && layout.left) {
    core::PutU16(data.top, static_cast<uint16_t>(*layout.top));
    core::PutU16(data.left, static_cast<uint16_t>(*layout.left));
    b.PositionFrom(core::Descriptor::Short(data.top),
                   core::Descriptor::Short(data.left));
  }
  b.Box(kFrameColour);
  for (const MenuText& t : layout.texts) {
    b.Text(t.row, t.column, t.text, t.colour);
  }
  // Two entry fields at the menu field's own position, declared first so they become fields 1 and
  // 2 and the menu field becomes 3, the numbers RunMenu switches on.
  b.Entry(layout.field_row, layout.field_column);
  b.Entry(layout.field_row, layout.field_column);
  b.Menu(layout.field_row, layout.field_column, kItemColour)
      .Options(screen::kMenuWrap)
      .Highlight(kBarColour)
      .Bind(VariableOf(data));
  // Items are added in table order, which is the numbering Picked() reports.
  for (const MenuChoice& item : layout.items) {
    b.Item(item.row, item.column, item.text, kItemColour).Highlight(kBarColour);
  }
  return b.Build();
}

}  // namespace

std::span<const MenuLayout> MenuLayouts() { return kLayouts; }

// Linear search over the six rows; returns null for a procedure that is not a menu.
const MenuLayout* FindMenuLayout(ProcedureIndex procedure) {
  for (const MenuLayout& layout : kLayouts) {
    if (layout.procedure == procedure) return &layout;
  }
  return nullptr;
}

// Built on the first call for each menu and kept in its MenuData, so later calls return the same
// screen.
const screen::ScreenDef& MenuScreen(const MenuLayout& layout) {
  MenuData& data = DataOf(layout);
  if (!data.def) {
    data.def =
        std::make_unique<screen::ScreenDef>(BuildMenuScreen(layout, data));
  }
  return *data.def;
}

void RunMenu(const MenuLayout& layout) {
  MenuData& data = DataOf(layout);
  screen::OpenScreen(MenuScreen(layout));
  screen::CursorAt();
  // Blanks the menu's bound variable each time the menu is opened, whatever was chosen on an
  // earlier visit.
  core::Clear(VariableOf(data));
  for (;;) {
    const AcceptTurn turn = NextAcceptTurn();
    if (turn == AcceptTurn::kLeave) return;
    // kAgain goes round again without reading the key or the field.
    if (turn == AcceptTurn::kAgain) continue;
    const console::KeyCode key = screen::LastKey();
    switch (screen::FieldNum()) {
      case kMenuFieldBack:
        // Any other key on field 1 does nothing and the loop goes round again.
        if (key == console::kKeyEsc) return;
        break;
      case kMenuFieldTurn:
        // Esc from the menu lands here and is sent back to field 1, where a second Esc leaves; any
        // other key goes forward to the menu field.
        screen::GoField(key == console::kKeyEsc ? screen::kFieldPrevious
                                                : screen::kFieldNext);
        break;
      case kMenuFieldChoice: {
        const int picked = screen::Picked();
        // A number outside 1..item count, such as 0, is ignored and the loop goes round again.
        if (picked < 1 || picked > static_cast<int>(layout.items.size())) {
          break;
        }
        const MenuChoice& choice =
            layout.items[static_cast<size_t>(picked - 1)];
        // An item without action ends the menu, e.g. "Return to Report Menu".
        if (!choice.action) return;
        // After the called procedure returns, the loop goes on with this menu's screen.
        core::Call(Procedure(*choice.action));
        break;
      }
      default:
        break;
    }
  }
}

// ---- The menu procedures -------------------------------------------------

void MAIN() { RunMenu(*FindMenuLayout(ProcedureIndex::MAIN)); }
// All six procedures have a row in kLayouts, so these lookups are never null.
void REPORT_MENU() { RunMenu(*FindMenuLayout(ProcedureIndex::REPORT_MENU)); }
void DATE_MNU() { RunMenu(*FindMenuLayout(ProcedureIndex::DATE_MNU)); }
void ATTY_MNU() { RunMenu(*FindMenuLayout(ProcedureIndex::ATTY_MNU)); }
void CASE_MNU() { RunMenu(*FindMenuLayout(ProcedureIndex::CASE_MNU)); }
void ACCT_MNU() { RunMenu(*FindMenuLayout(ProcedureIndex::ACCT_MNU)); }

}  // namespace taldo::app
