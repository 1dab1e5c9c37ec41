/*
 * Exercises the menu field handler on a 21 x 30 window at (3, 26). Field 1 of the window is an
 * entry the handler passes over, and field 2 is a column of five items bound to a 12-byte,
 * space-padded choice string. Each test opens the screen through Open, queues keys on the test
 * device and calls HandleMenuField. It then checks the field number returned (3 when the menu
 * completes, 1 when it leaves backwards), the 1-based Picked() item, the choice text and the item
 * colours. When the queued keys run out, the device's exhausted handler fires, so a test can read
 * the screen while the handler waits and then push the key that ends the run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/console/console_ops.h"
#include "runtime/screen/engine_state.h"
#include "runtime/screen/field_handler.h"
#include "runtime/screen/screen_def.h"
#include "tests/screen/screen_test_support.h"

namespace taldo::screen {
namespace {

using console::KeyCode;

constexpr uint8_t kWindow = 0x1B;  // light cyan on blue
constexpr uint8_t kBar = 0x70;     // black on light grey

// A main-menu-like window at (3, 26): a passed-over field 1 and a menu of
// stacked items as field 2.
class MenuFieldTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    console_.SetBlankDelayTicks(0);
    device_.SetIdleLimitMs(1000);
    // Space-filling the choice makes Choice() read as empty, and the tests expect the bar to start
    // on the first item in that case. A choice holding an item's text starts the bar on that item
    // instead.
    std::memset(choice_, ' ', sizeof choice_);
  }

  // Items go at window rows 5, 7, 9 and so on, column 4, each with the bar colour as its
  // highlight. The window's position is read from row_ and col_ when the screen opens, so those
  // bytes must be set before this call. Field numbers follow build order: the entry is field 1 and
  // the menu is field 2.
  void Open(const std::vector<std::string>& items, uint16_t options) {
    ScreenBuilder b = ScreenBuilder::Window(21, 30, kWindow);
    b.PositionFrom(core::Descriptor::Byte(row_), core::Descriptor::Byte(col_));
    b.Box(0x1F);
    b.Entry(20, 28);
    b.Menu(4, 4).Options(options).Bind(core::Descriptor::String(choice_, 12));
    for (size_t i = 0; i < items.size(); ++i) {
      b.Item(5 + 2 * static_cast<int>(i), 4, items[i]).Highlight(kBar);
    }
    def_ = b.Build();
    OpenScreen(def_);
    screen_ = CurrentScreenContext();
    ASSERT_NE(screen_, nullptr);
    menu_ = screen_->field(2);
    ASSERT_NE(menu_, nullptr);
    ASSERT_EQ(menu_->items.size(), items.size());
  }

  // Absolute row of item i (0-based).
  int ItemRow(int i) const { return 3 + 5 + 2 * i - 1; }

  // The item under the bar while the handler waits for its next key.
  int BarItem() const {
    // Checks only the first cell of each item, so any item drawn in the bar colour counts as under
    // the bar; -1 means no item shows it, as after the handler has cleared the bar.
    for (size_t i = 0; i < menu_->items.size(); ++i) {
      if (Attr(menu_->items[i].row, menu_->items[i].column) == kBar) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  // Runs the menu handler with `keys`; when they run out, `probe` runs and
  // then Enter is given.
  int RunMenu(std::initializer_list<KeyCode> keys,
              std::function<void()> probe = nullptr) {
    Keys(keys);
    // The lambda copies probe and holds this. It runs once the queued keys are used up, and the
    // Enter it pushes ends the menu on whatever item the probe saw under the bar.
    device_.SetExhaustedHandler([this, probe] {
      if (probe) probe();
      device_.PushCode(console::kKeyEnter);
    });
    return HandleMenuField(*screen_, *menu_);
  }

  std::string Choice() const {
    // On an all-space choice find_last_not_of returns npos, and npos + 1 wraps to 0, giving an
    // empty string.
    std::string s(reinterpret_cast<const char*>(choice_), sizeof choice_);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }

  // One-byte arrays because the position descriptors read through a pointer; with these values the
  // window's top-left lands at row 3, column 26.
  uint8_t row_[1] = {3};
  uint8_t col_[1] = {26};
  uint8_t choice_[12];
  ScreenDef def_;
  ScreenContext* screen_ = nullptr;
  Field* menu_ = nullptr;
};

const std::vector<std::string> kMain = {"View by Case", "Add a Case",
                                        "View by Date", "Reports", "Quit"};

TEST_F(MenuFieldTest, StackedColumnWrapsDownFromTheBottomToTheTop) {
  Open(kMain, kMenuWrap);
  int bar = -1;
  // End puts the bar on Quit (item 4), and Down from the bottom wraps to item 0. The probe sees
  // item 0 before Enter chooses it, so Picked() is 1.
  EXPECT_EQ(
      RunMenu({console::kKeyEnd, console::kKeyDown}, [&] { bar = BarItem(); }),
      3);
  EXPECT_EQ(bar, 0);
  EXPECT_EQ(Picked(), 1);
  EXPECT_EQ(Choice(), "View by Case");
  EXPECT_TRUE(Changed());
  // The bar is gone: the item shows its own colour again.
  EXPECT_EQ(Attr(ItemRow(0), 29), kWindow);
}

TEST_F(MenuFieldTest, HotKeySearchesAfterTheCurrentItemAndWraps) {
  Open(kMain, kMenuWrap);
  std::vector<int> bars;
  auto probe = [&] { bars.push_back(BarItem()); };
  Keys({'v'});
  // 'v' searches from the item after the current one, so from item 0 it reaches item 2. Each probe
  // records the bar before the next key goes in, and the third probe's Enter ends the run.
  device_.SetExhaustedHandler([&] {
    probe();
    if (bars.size() == 1) {
      device_.PushCode('V');
    } else if (bars.size() == 2) {
      device_.PushCode('z');
    } else {
      device_.PushCode(console::kKeyEnter);
    }
  });
  // Bells are counted as a difference because the device's total may already hold earlier beeps.
  int bells = device_.bells();
  EXPECT_EQ(HandleMenuField(*screen_, *menu_), 3);
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(bars[0], 2);  // "View by Date", after the current item
  EXPECT_EQ(bars[1], 0);  // wrapped to "View by Case"
  EXPECT_EQ(bars[2], 0);  // "z" begins no item: a beep, no move
  EXPECT_EQ(device_.bells() - bells, 1);
  EXPECT_EQ(Picked(), 1);
}

TEST_F(MenuFieldTest, BlankedItemIsPassedOverByEveryMovement) {
  Open(kMain, kMenuWrap);
  // The procedure hides "View by Date" by blanking it.
  WriteText(ItemRow(2), 29, std::string(12, ' '), kWindow);
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;
    int picked;
  };
  // With item 2 hidden, Down from item 0 goes to 1 and then 3 (picked 4), and Up from Quit goes to
  // 3 and then 1 (picked 2). Tab and Shift-Tab walk the same way. Both 'V' presses land on item 0,
  // since the only other V item is blank.
  const std::vector<Case> cases = {
      {"down", {console::kKeyDown, console::kKeyDown}, 4},
      {"up", {console::kKeyEnd, console::kKeyUp, console::kKeyUp}, 2},
      {"tab", {console::kKeyTab, console::kKeyTab}, 4},
      {"shift-tab",
       {console::kKeyEnd, console::kKeyShiftTab, console::kKeyShiftTab},
       2},
      {"hot key", {'V', 'V'}, 1},
  };
  for (const Case& c : cases) {
    // Resetting the choice matters because the previous case's chosen text would otherwise start
    // the bar on that item.
    std::memset(choice_, ' ', sizeof choice_);
    for (KeyCode k : c.keys) device_.PushCode(k);
    device_.PushCode(console::kKeyEnter);
    EXPECT_EQ(HandleMenuField(*screen_, *menu_), 3) << c.name;
    EXPECT_EQ(Picked(), c.picked) << c.name;
  }
}

TEST_F(MenuFieldTest, EscRestoresTheEntryItemAndLeavesBackwards) {
  Open(kMain, kMenuWrap);
  // The stored choice starts the bar on "Reports" (item 3), so one Down reaches Quit (item 4).
  std::memcpy(choice_, "Reports", 7);
  int bar = -1;
  Keys({console::kKeyDown});
  device_.SetExhaustedHandler([&] {
    bar = BarItem();
    device_.PushCode(console::kKeyEsc);
  });
  EXPECT_EQ(HandleMenuField(*screen_, *menu_), 1);
  EXPECT_EQ(bar, 4);  // started on "Reports", moved to "Quit"
  EXPECT_EQ(menu_->shown_value, "Reports");
  EXPECT_EQ(Picked(), 0);
  EXPECT_EQ(Choice(), "Reports");
}

TEST_F(MenuFieldTest, EscThroughAcceptLandsOnFieldOne) {
  Open(kMain, kMenuWrap);
  EXPECT_EQ(Accept(), 1);  // the field without a picture passes at once
  // The queued Esc is taken by the menu field; Accept again returns 1 and records Esc as the last
  // key.
  Keys({console::kKeyEsc});
  EXPECT_EQ(Accept(), 1);
  EXPECT_EQ(LastKey(), console::kKeyEsc);
}

TEST_F(MenuFieldTest, WithoutWrapTabAndDownPastTheEndCompleteWithoutChoice) {
  // Without kMenuWrap the ends have no links, so moving past them finishes the field with nothing
  // picked: forward with 3, backward with 1. No Enter is queued, so each run ends on its own keys.
  Open(kMain, 0);
  std::memcpy(choice_, "Add a Case", 10);
  Keys({console::kKeyEnd, console::kKeyTab});
  EXPECT_EQ(HandleMenuField(*screen_, *menu_), 3);
  EXPECT_EQ(Picked(), 0);
  EXPECT_FALSE(Changed());
  EXPECT_EQ(menu_->shown_value.substr(0, 10), "Add a Case");
  Keys({console::kKeyEnd, console::kKeyDown});
  EXPECT_EQ(HandleMenuField(*screen_, *menu_), 3);
  EXPECT_EQ(Picked(), 0);
  // Down off the bottom leaves "Quit", where the bar stood, as the shown value. Tab off the bottom
  // kept the entry text instead.
  EXPECT_EQ(menu_->shown_value, "Quit");
  Keys({console::kKeyHome, console::kKeyShiftTab});
  EXPECT_EQ(HandleMenuField(*screen_, *menu_), 1);
  Keys({console::kKeyHome, console::kKeyUp});  // no up link: as Esc
  EXPECT_EQ(HandleMenuField(*screen_, *menu_), 1);
  EXPECT_EQ(menu_->shown_value.substr(0, 10), "Add a Case");
}

TEST_F(MenuFieldTest, HotKeyChoosesAtOnceWithOption) {
  // With kMenuHotKeyChooses a matching letter picks at once. 'r' matches "Reports", item 3, so
  // Picked() is 4 without any Enter.
  Open(kMain, kMenuWrap | kMenuHotKeyChooses);
  Keys({'r'});
  EXPECT_EQ(HandleMenuField(*screen_, *menu_), 3);
  EXPECT_EQ(Picked(), 4);
  EXPECT_EQ(Choice(), "Reports");
}

TEST_F(MenuFieldTest, FunctionKeyMatchesNoItemAndBeeps) {
  Open(kMain, kMenuWrap);
  int bells = device_.bells();
  Keys({console::kKeyF1, console::kKeyEnter});
  EXPECT_EQ(HandleMenuField(*screen_, *menu_), 3);
  EXPECT_EQ(device_.bells() - bells, 1);
  EXPECT_EQ(Picked(), 1);
}

TEST_F(MenuFieldTest, TrappedKeyEndsTheMenuWithoutAChoice) {
  Open(kMain, kMenuWrap);
  // A trapped key ends the menu forward with nothing picked and the choice left blank, even after
  // the bar has moved.
  KeyTrap(console::kKeyCtrlEsc);
  Keys({console::kKeyDown, console::kKeyCtrlEsc});
  EXPECT_EQ(HandleMenuField(*screen_, *menu_), 3);
  EXPECT_EQ(Picked(), 0);
  EXPECT_EQ(Choice(), "");
  EXPECT_EQ(LastKey(), console::kKeyCtrlEsc);
}

TEST_F(MenuFieldTest, LeftAndRightFollowTheRowLinks) {
  // A full screen with its three items on row 2 has the menu as field 1, so completing returns 2.
  // Failure messages tag each case by its key count.
  ScreenBuilder b = ScreenBuilder::FullScreen(kWindow);
  b.Menu(2, 1).Options(kMenuWrap).Bind(core::Descriptor::String(choice_, 12));
  b.Item(2, 10, "File").Highlight(kBar);
  b.Item(2, 20, "Edit").Highlight(kBar);
  b.Item(2, 30, "Help").Highlight(kBar);
  def_ = b.Build();
  OpenScreen(def_);
  screen_ = CurrentScreenContext();
  menu_ = screen_->field(1);
  struct Case {
    std::vector<KeyCode> keys;
    int picked;
  };
  // Right from item 0 goes to item 1. Three Rights wrap through 1, 2 and 0. Left from item 0 wraps
  // to item 2, and End then Left goes from 2 to 1.
  const std::vector<Case> cases = {
      {{console::kKeyRight}, 2},
      {{console::kKeyRight, console::kKeyRight, console::kKeyRight}, 1},
      {{console::kKeyLeft}, 3},
      {{console::kKeyEnd, console::kKeyLeft}, 2},
  };
  for (const Case& c : cases) {
    std::memset(choice_, ' ', sizeof choice_);
    for (KeyCode k : c.keys) device_.PushCode(k);
    device_.PushCode(console::kKeyEnter);
    EXPECT_EQ(HandleMenuField(*screen_, *menu_), 2) << c.keys.size();
    EXPECT_EQ(Picked(), c.picked) << c.keys.size();
  }
}

TEST_F(MenuFieldTest, AllItemsHiddenPassesTheField) {
  Open({"One", "Two"}, kMenuWrap);
  // Item rows are window-relative, with row 1 on the window's top line. Item 0 sits at 3 + 5 + 0 -
  // 1 = 7, and its text starts at column 26 + 4 - 1 = 29.
  WriteText(ItemRow(0), 29, "   ", kWindow);
  WriteText(ItemRow(1), 29, "   ", kWindow);
  // With every item blank there is nothing to put the bar on, so the handler returns 3 without
  // marking the field entered.
  EXPECT_EQ(HandleMenuField(*screen_, *menu_), 3);
  EXPECT_FALSE(menu_->entered);
}

TEST_F(MenuFieldTest, PasteNeitherMovesTheBarNorChooses) {
  Open(kMain, kMenuWrap);
  // The paste is read before the probe runs. It leaves the bar on item 0, picks nothing and costs
  // one bell; the Enter pushed afterwards then picks item 0.
  device_.PushPaste("Quit\r\n");
  int bar = -1;
  const int bells = device_.bells();
  EXPECT_EQ(RunMenu({}, [&] { bar = BarItem(); }), 3);
  EXPECT_EQ(bar, 0);
  EXPECT_EQ(Picked(), 1);
  EXPECT_EQ(Choice(), "View by Case");
  EXPECT_EQ(device_.bells() - bells, 1);
}

}  // namespace
}  // namespace taldo::screen
