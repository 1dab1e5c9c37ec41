// The six menus on the virtual console: their windows, texts and colours,
// the items and the procedures they run, and the keys that leave them.
#include <gtest/gtest.h>

#include "app/globals.h"
#include "app/menus.h"
#include "runtime/console/key_codes.h"
#include "runtime/screen/open_screen.h"
#include "tests/app/procedure_script.h"

namespace taldo::app {
namespace {

using console::KeyCode;
using P = ProcedureIndex;

class MenuTest : public ProcedureScriptTest {
 protected:
  // The top left cell of the window on top.
  void TopWindow(int* top, int* left) const {
    screen::ScreenContext* s = screen::CurrentScreenContext();
    ASSERT_NE(s, nullptr);
    *top = s->top;
    *left = s->left;
  }
  // The item of `layout` under the bar (colour 0x0F), -1 when none.
  int BarItem(const MenuLayout& layout) const {
    int top = 0;
    int left = 0;
    TopWindow(&top, &left);
    for (size_t i = 0; i < layout.items.size(); ++i) {
      const MenuChoice& item = layout.items[i];
      if (Attr(top + item.row - 1, left + item.column - 1) == kBarColour) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }
};

const MenuLayout& Layout(P procedure) {
  const MenuLayout* layout = FindMenuLayout(procedure);
  EXPECT_NE(layout, nullptr);
  return *layout;
}

TEST_F(MenuTest, MainMenuShowsItsWindowAtRowThreeColumnTwentySix) {
  Probe([this] {
    // The double-line frame in 0x1F over rows 3..23, columns 26..55.
    EXPECT_EQ(Ch(3, 26), 0xC9);
    EXPECT_EQ(Ch(3, 55), 0xBB);
    EXPECT_EQ(Ch(23, 26), 0xC8);
    EXPECT_EQ(Ch(23, 55), 0xBC);
    EXPECT_EQ(Ch(3, 40), 0xCD);
    EXPECT_EQ(Ch(12, 26), 0xBA);
    EXPECT_EQ(Ch(12, 55), 0xBA);
    EXPECT_EQ(Attr(3, 26), 0x1F);
    EXPECT_EQ(Attr(23, 55), 0x1F);
    EXPECT_EQ(Attr(7, 30), 0x1B);  // inside: the window colour
    EXPECT_EQ(Attr(2, 26), 0x07);  // outside: untouched
    EXPECT_EQ(Attr(3, 56), 0x07);

    const struct {
      int row, column;
      std::string text;
      uint8_t colour;
    } kExpected[] = {
        {4, 39, "TALDO", 0x1B},
        {5, 29, "Case Management", 0x1B},
        {5, 45, "Software", 0x1B},
        {6, 35, "Version 1.1 ", 0x1B},
        {10, 32, "View by Case Number", 0x0F},  // under the bar
        {11, 34, "View by Caption", 0x1F},
        {12, 31, "View by Schedule Date", 0x1F},
        {13, 33, "View by Attorney", 0x1F},
        {14, 29, "View by Firm File Number", 0x1F},
        {16, 36, "Report Menu", 0x1F},
        {18, 39, "Exit", 0x1F},
    };
    for (const auto& e : kExpected) {
      SCOPED_TRACE(e.text);
      EXPECT_EQ(Text(e.row, e.column, static_cast<int>(e.text.size())), e.text);
      for (size_t i = 0; i < e.text.size(); ++i) {
        EXPECT_EQ(Attr(e.row, e.column + static_cast<int>(i)), e.colour);
      }
    }
  });
  Keys({console::kKeyEsc});
  ASSERT_TRUE(Run(P::MAIN));
  // Leaving the menu closes its window.
  EXPECT_NE(Ch(3, 26), 0xC9);
  EXPECT_EQ(screen::OpenScreenCount(), 0);
}

// Every menu's window shows the texts and items of its layout, in their
// colours, inside a frame of the layout's size.
TEST_F(MenuTest, EveryMenuDrawsItsLayout) {
  for (const MenuLayout& layout : MenuLayouts()) {
    SCOPED_TRACE(Procedure(layout.procedure).name);
    SetUp();
    Probe([&] {
      int top = 0;
      int left = 0;
      TopWindow(&top, &left);
      const int bottom = top + layout.height - 1;
      const int right = left + layout.width - 1;
      EXPECT_EQ(Ch(top, left), 0xC9);
      EXPECT_EQ(Ch(bottom, right), 0xBC);
      EXPECT_EQ(Attr(bottom, right), kFrameColour);
      for (const MenuText& t : layout.texts) {
        const int r = top + t.row - 1;
        const int c = left + t.column - 1;
        EXPECT_EQ(Text(r, c, static_cast<int>(t.text.size())), t.text);
        EXPECT_EQ(Attr(r, c), kWindowColour) << t.text;
      }
      for (size_t i = 0; i < layout.items.size(); ++i) {
        const MenuChoice& item = layout.items[i];
        const int r = top + item.row - 1;
        const int c = left + item.column - 1;
        EXPECT_EQ(Text(r, c, static_cast<int>(item.text.size())), item.text);
        EXPECT_EQ(Attr(r, c), i == 0 ? kBarColour : kItemColour) << item.text;
      }
    });
    Keys({console::kKeyEsc});
    EXPECT_TRUE(Run(layout.procedure));
    TearDown();
  }
}

// The items of the six menus and what each runs (none: return).
TEST(MenuTableTest, ItemsRunTheirProcedures) {
  using Action = std::optional<P>;
  const struct {
    P menu;
    std::vector<std::pair<std::string, Action>> items;
  } kMenus[] = {
      {P::MAIN,
       {{"View by Case Number", P::CASE_TBL},
        {"View by Caption", P::CAPTION_TBL},
        {"View by Schedule Date", P::DATE_TBL},
        {"View by Attorney", P::ATTY_TBL},
        {"View by Firm File Number", P::ACCT_TBL},
        {"Report Menu", P::REPORT_MENU},
        {"Exit", std::nullopt}}},
      {P::REPORT_MENU,
       {{"List Cases by Date", P::DATE_MNU},
        {"List Cases by Attorney", P::ATTY_MNU},
        {"List Cases by Case Number", P::CASE_MNU},
        {"List Cases by Firm File #", P::ACCT_MNU},
        {"Return to Main Menu", std::nullopt}}},
      {P::DATE_MNU,
       {{"All Cases Sorted by Date", P::DATE_RPT_ALL},
        {"Cases Within a Date Range", P::DATE_RPT},
        {"Return to Report Menu", std::nullopt}}},
      {P::ATTY_MNU,
       {{"All Cases Sorted by Atty", P::ATTY_RPT_ALL},
        {"Cases Within a Date Range", P::ATTY_RPT},
        {"Return to Report Menu", std::nullopt}}},
      {P::CASE_MNU,
       {{"All Cases Sorted by Case #", P::CASE_RPT_ALL},
        {"Cases Within a Date Range", P::CASE_RPT},
        {"Return to Report Menu", std::nullopt}}},
      {P::ACCT_MNU,
       {{"All Cases Sorted by File #", P::ACCT_RPT_ALL},
        {"Cases Within a Date Range", P::ACCT_RPT},
        {"Return to Report Menu", std::nullopt}}},
  };
  ASSERT_EQ(MenuLayouts().size(), std::size(kMenus));
  for (const auto& menu : kMenus) {
    SCOPED_TRACE(Procedure(menu.menu).name);
    const MenuLayout* layout = FindMenuLayout(menu.menu);
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->items.size(), menu.items.size());
    for (size_t i = 0; i < menu.items.size(); ++i) {
      EXPECT_EQ(layout->items[i].text, menu.items[i].first);
      EXPECT_EQ(layout->items[i].action, menu.items[i].second)
          << menu.items[i].first;
    }
  }
  EXPECT_EQ(FindMenuLayout(P::WARNING), nullptr);
}

TEST_F(MenuTest, SubMenuOpensNextToTheChosenItemAndEscReturnsOneLevel) {
  const MenuLayout& main = Layout(P::MAIN);
  Keys({'R', console::kKeyEnter});
  Probe([this] {
    EXPECT_EQ(screen::OpenScreenCount(), 2);
    // "Report Menu" stands at row 16, columns 36..46; the 11-row window
    // does not fit below it, so it ends just above it, right of the item.
    int top = 0;
    int left = 0;
    TopWindow(&top, &left);
    EXPECT_EQ(top, 5);
    EXPECT_EQ(left, 47);
    EXPECT_EQ(Text(6, 52, 23), "Case Management Reports");
  });
  Keys({console::kKeyEnter});  // "List Cases by Date", row 8, column 55
  Probe([this] {
    EXPECT_EQ(screen::OpenScreenCount(), 3);
    // Below the item; 34 columns do not fit right of it: it ends at the
    // item's column.
    int top = 0;
    int left = 0;
    TopWindow(&top, &left);
    EXPECT_EQ(top, 9);
    EXPECT_EQ(left, 22);
    EXPECT_EQ(Text(10, 33, 13), "Cases by Date");
  });
  Keys({console::kKeyEsc});
  Probe([this, &main] {
    EXPECT_EQ(screen::OpenScreenCount(), 2);
    // Back on the report menu with the bar on the item that was chosen.
    EXPECT_EQ(BarItem(Layout(P::REPORT_MENU)), 0);
    (void)main;
  });
  Keys({console::kKeyEsc});
  Probe([this, &main] {
    EXPECT_EQ(screen::OpenScreenCount(), 1);
    EXPECT_EQ(BarItem(main), 5);  // "Report Menu"
  });
  Keys({console::kKeyEsc});
  EXPECT_TRUE(Run(P::MAIN));
  EXPECT_EQ(screen::OpenScreenCount(), 0);
}

TEST_F(MenuTest, HotKeysMoveTheBarToTheNextMatchingItem) {
  const MenuLayout& main = Layout(P::MAIN);
  Keys({'v'});
  Probe([&] { EXPECT_EQ(BarItem(main), 1); });  // "View by Caption"
  Keys({'V'});
  Probe([&] { EXPECT_EQ(BarItem(main), 2); });
  Keys({'E'});
  Probe([&] { EXPECT_EQ(BarItem(main), 6); });  // "Exit"
  Keys({console::kKeyDown});
  Probe([&] { EXPECT_EQ(screen::OpenScreenCount(), 1); });
  Keys({console::kKeyEsc});
  EXPECT_TRUE(Run(P::MAIN));
}

TEST_F(MenuTest, CtrlEnterRunsTheItemUnderTheBar) {
  const MenuLayout& main = Layout(P::MAIN);
  Keys({'R'});
  Probe([&] { EXPECT_EQ(BarItem(main), 5); });
  Keys({console::kKeyCtrlEnter});
  Probe([this] { EXPECT_EQ(screen::OpenScreenCount(), 2); });
  Keys({console::kKeyEsc});
  Probe([&] {
    EXPECT_EQ(screen::OpenScreenCount(), 1);
    EXPECT_EQ(BarItem(main), 5);
  });
  Keys({console::kKeyEsc});
  EXPECT_TRUE(Run(P::MAIN));
}

TEST_F(MenuTest, CtrlEscLeavesTheMenuAtOnce) {
  Keys({'R', console::kKeyEnter});
  Probe([this] { EXPECT_EQ(screen::OpenScreenCount(), 2); });
  Keys({console::kKeyCtrlEsc});
  Probe([this] { EXPECT_EQ(screen::OpenScreenCount(), 1); });
  Keys({console::kKeyCtrlEsc});
  EXPECT_TRUE(Run(P::MAIN));
}

// The last item of each menu returns from it; an item whose procedure
// returns at once leaves the menu where it was.
TEST_F(MenuTest, LastItemReturnsAndOtherItemsComeBackToTheMenu) {
  const MenuLayout& main = Layout(P::MAIN);
  Keys({'R', console::kKeyEnter});  // "Report Menu" runs REPORT_MENU
  Probe([&] { EXPECT_EQ(screen::OpenScreenCount(), 2); });
  Keys({'R', console::kKeyEnter});
  Probe([&] {
    // "Return to Main Menu" closed the report menu.
    EXPECT_EQ(screen::OpenScreenCount(), 1);
    EXPECT_EQ(BarItem(main), 5);
  });
  Keys({'E', console::kKeyEnter});
  EXPECT_TRUE(Run(P::MAIN));
  EXPECT_EQ(screen::OpenScreenCount(), 0);
}

TEST_F(MenuTest, SubMenuReturnItemGoesBackToTheReportMenu) {
  Keys({console::kKeyEnter});  // "List Cases by Date"
  Probe([this] {
    EXPECT_EQ(screen::OpenScreenCount(), 2);
    EXPECT_EQ(BarItem(Layout(P::DATE_MNU)), 0);
  });
  Keys({'R', console::kKeyEnter});  // "Return to Report Menu"
  Probe([this] {
    EXPECT_EQ(screen::OpenScreenCount(), 1);
    EXPECT_EQ(BarItem(Layout(P::REPORT_MENU)), 0);
  });
  Keys({console::kKeyEsc});
  EXPECT_TRUE(Run(P::REPORT_MENU));
}

}  // namespace
}  // namespace taldo::app
