/*
 * Exercises HandlePointField, the handler for a highlight bar laid over the cells of a repeat
 * group. The fixture builds a full window with a painted body, an entry field, and a repeat group
 * whose index is bound to index_. Each group record holds a 20-wide variable and the point field,
 * which is bound to picked_. Tests set the starting index, queue keys on the virtual device, and
 * check the returned code (3 for completing or edge exits, 1 for leaving backwards), the index
 * afterwards, the bound variable and Picked(). The device's exhausted handler lets a test look at
 * the screen while the handler waits, and then supply the next key.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/screen/engine_state.h"
#include "runtime/screen/field_handler.h"
#include "runtime/screen/screen_def.h"
#include "tests/screen/screen_test_support.h"

namespace taldo::screen {
namespace {

using console::KeyCode;

constexpr uint8_t kBody = 0x0F;  // the table's painted body
constexpr int kTop = 7;          // row of cell 1
constexpr int kLeft = 5;

// A case-table-like full window: 11 rows of cells (optionally in several
// columns), a string per cell and the bar over them as field 2.
class PointFieldTest : public ScreenTest {
 protected:
  // The base SetUp must run first, because it installs the console and clock that these settings
  // adjust.
  void SetUp() override {
    ScreenTest::SetUp();
    console_.SetBlankDelayTicks(0);
    device_.SetIdleLimitMs(1000);
  }

  // Rows and columns size the repeat group, and options go to the point field. The first `shown`
  // cells get "Case n" in the body colour and the cells after them stay empty, which the empty-row
  // tests rely on. rows_ is set first because CellRow and CellColumn depend on it.
  void Open(int rows, int columns, uint16_t options, int shown) {
    rows_ = rows;
    ScreenBuilder b = ScreenBuilder::Window(25, 80, 0x1B);
    b.Paint(kTop, kLeft, 13, 72, kBody);
    b.Entry(3, 3);
    // The last argument matches the 30-column spacing that CellColumn assumes between cell
    // columns.
    RecordRef group = b.BeginRepeat(rows, columns, 1, 30);
    group.record().index = core::Descriptor::Long(index_);
    b.Variable(kTop, kLeft, 20);
    b.Point(kTop, kLeft, 1, 20)
        .ReverseHighlight()
        .Options(options)
        .Bind(core::Descriptor::Long(picked_));
    b.EndRepeat();
    def_ = b.Build();
    OpenScreen(def_);
    screen_ = CurrentScreenContext();
    ASSERT_NE(screen_, nullptr);
    // The tests treat field(2) as the point field.
    point_ = screen_->field(2);
    ASSERT_NE(point_, nullptr);
    for (int cell = 1; cell <= shown; ++cell) {
      WriteText(CellRow(cell), CellColumn(cell), "Case " + std::to_string(cell),
                kBody);
    }
  }

  // Cells fill down a column first: with 11 rows, cell 12 is at row kTop and column kLeft + 30.
  int CellRow(int cell) const { return kTop + (cell - 1) % rows_; }
  int CellColumn(int cell) const { return kLeft + 30 * ((cell - 1) / rows_); }
  int Index() const { return GetLong(index_); }
  int Variable() const { return GetLong(picked_); }
  // Reads the four bytes as a little-endian 32-bit value; SetIndex writes the same layout.
  static int GetLong(const uint8_t* p) {
    return static_cast<int>(static_cast<uint32_t>(p[0]) | p[1] << 8 |
                            p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
  }
  void SetIndex(int k) {
    for (int i = 0; i < 4; ++i) index_[i] = static_cast<uint8_t>(k >> 8 * i);
  }
  // The cell under the bar while the handler waits.
  int BarCell(int cells) const {
    // The first cell whose attribute differs from the body colour is where the bar is drawn; 0
    // means no cell is highlighted.
    for (int cell = 1; cell <= cells; ++cell) {
      if (Attr(CellRow(cell), CellColumn(cell)) != kBody) return cell;
    }
    return 0;
  }

  // Queues the keys, then runs the handler once and returns its code.
  int Run(std::initializer_list<KeyCode> keys) {
    Keys(keys);
    return HandlePointField(*screen_, *point_);
  }

  int rows_ = 11;
  // index_ starts on cell 1, and picked_ starts at 0 so a test can tell a pick from no pick.
  uint8_t index_[4] = {1, 0, 0, 0};
  uint8_t picked_[4] = {0, 0, 0, 0};
  ScreenDef def_;
  ScreenContext* screen_ = nullptr;
  Field* point_ = nullptr;
};

// From cell 4, the last filled cell, Down runs over the empty cells 5 to 11 to the group's bottom.
// It leaves with code 3 and reports Down, and writes neither variable.
TEST_F(PointFieldTest, DownFromTheLastRecordRunsOverEmptyRowsToAnEdgeExit) {
  Open(11, 1, 0, 4);
  SetIndex(4);
  EXPECT_EQ(Run({console::kKeyDown}), 3);
  EXPECT_EQ(Index(), 11);
  EXPECT_EQ(LastKey(), console::kKeyDown);
  EXPECT_EQ(Variable(), 0);  // an edge exit leaves the variable alone
  EXPECT_EQ(Picked(), 0);
}

TEST_F(PointFieldTest, EnterTakesTheCellIntoBothVariables) {
  Open(11, 1, 0, 4);
  int bar = 0;
  Keys({console::kKeyDown, console::kKeyDown});
  // The two queued Downs are used first; when the queue runs dry, the handler's bar position is
  // sampled and Enter then picks cell 3.
  device_.SetExhaustedHandler([&] {
    bar = BarCell(11);
    device_.PushCode(console::kKeyEnter);
  });
  EXPECT_EQ(HandlePointField(*screen_, *point_), 3);
  EXPECT_EQ(bar, 3);
  // The highlight is the body colour reversed: black on light grey.
  EXPECT_EQ(Attr(CellRow(3), kLeft), kBody);
  EXPECT_EQ(Index(), 3);
  EXPECT_EQ(Variable(), 3);
  EXPECT_EQ(Picked(), 3);
  EXPECT_TRUE(Changed());
}

// Esc returns 1 and leaves the screen exactly as in the snapshot taken before the call, so drawing
// the bar is fully undone. 0x70 is kBody 0x0F with its two nibbles swapped, and the cell text
// under the bar is unchanged.
TEST_F(PointFieldTest, BarIsTheReversedBodyColourAndIsPutBack) {
  Open(11, 1, 0, 4);
  uint8_t during = 0;
  std::string text;
  device_.SetExhaustedHandler([&] {
    during = Attr(kTop, kLeft + 19);
    text = Text(kTop, kLeft, 6);
    device_.PushCode(console::kKeyEsc);
  });
  std::vector<console::Cell> before = Snapshot();
  EXPECT_EQ(HandlePointField(*screen_, *point_), 1);
  EXPECT_EQ(during, 0x70);
  EXPECT_EQ(text, "Case 1");
  EXPECT_EQ(Snapshot(), before);
}

// With a single column there is no column to move to, so Left acts as Shift-Tab and Right acts as
// Tab.
TEST_F(PointFieldTest, LeftAndRightInOneColumnActAsShiftTabAndTab) {
  Open(11, 1, 0, 4);
  SetIndex(2);
  EXPECT_EQ(Run({console::kKeyLeft, console::kKeyEnter}), 3);
  EXPECT_EQ(Picked(), 1);
  SetIndex(2);
  EXPECT_EQ(Run({console::kKeyRight, console::kKeyEnter}), 3);
  EXPECT_EQ(Picked(), 3);
  // From cell 1 Left is Shift-Tab off the start: backwards.
  SetIndex(1);
  EXPECT_EQ(Run({console::kKeyLeft}), 1);
  // From the last record Right is Tab over the empty rows: an edge exit
  // that reports Tab.
  SetIndex(4);
  EXPECT_EQ(Run({console::kKeyRight}), 3);
  EXPECT_EQ(Index(), 11);
  EXPECT_EQ(LastKey(), console::kKeyTab);
}

// In the 3 by 2 grid, cells 1 to 3 fill the first column and 4 to 6 the second, so cell 4 is at
// the top and cell 3 at the bottom. kPointWrap turns edge exits into wraps: Up from 4 goes to 6,
// and Tab from 6 goes to 1. Left from 2 goes to 5, and Right from 5 goes back to 2. PgDn and a
// typed letter complete on the current cell, and after F1 beeps, Del completes.
TEST_F(PointFieldTest, MovementTable) {
  struct Case {
    const char* name;
    int columns;
    uint16_t options;
    int start;
    std::vector<KeyCode> keys;
    int result;
    int index;
  };
  // 3 rows x 2 columns, all cells filled.
  const std::vector<Case> cases = {
      {"up at top: edge exit", 2, 0, 4, {console::kKeyUp}, 3, 4},
      {"up at top with wrap",
       2,
       kPointWrap,
       4,
       {console::kKeyUp, console::kKeyEnter},
       3,
       6},
      {"down at bottom with wrap",
       2,
       kPointWrap,
       3,
       {console::kKeyDown, console::kKeyEnter},
       3,
       1},
      {"left to last column",
       2,
       0,
       2,
       {console::kKeyLeft, console::kKeyEnter},
       3,
       5},
      {"right to first column",
       2,
       0,
       5,
       {console::kKeyRight, console::kKeyEnter},
       3,
       2},
      {"tab at last: edge exit", 2, 0, 6, {console::kKeyTab}, 3, 6},
      {"tab at last with wrap",
       2,
       kPointWrap,
       6,
       {console::kKeyTab, console::kKeyEnter},
       3,
       1},
      {"shift-tab at first with wrap",
       2,
       kPointWrap,
       1,
       {console::kKeyShiftTab, console::kKeyEnter},
       3,
       6},
      {"home", 2, 0, 5, {console::kKeyHome, console::kKeyEnter}, 3, 1},
      {"end", 2, 0, 2, {console::kKeyEnd, console::kKeyEnter}, 3, 6},
      {"esc", 2, 0, 2, {console::kKeyEsc}, 1, 2},
      {"pgdn completes", 2, 0, 2, {console::kKeyPgDn}, 3, 2},
      {"typed character completes", 2, 0, 5, {'s'}, 3, 5},
      {"f1 beeps and stays",
       2,
       0,
       5,
       {console::kKeyF1, console::kKeyDel},
       3,
       5},
  };
  for (const Case& c : cases) {
    // The reset is needed because each pass of the loop opens a new screen inside the same test.
    ResetScreenEngineForTest();
    Open(3, c.columns, c.options, 6);
    SetIndex(c.start);
    for (KeyCode k : c.keys) device_.PushCode(k);
    EXPECT_EQ(HandlePointField(*screen_, *point_), c.result) << c.name;
    EXPECT_EQ(Index(), c.index) << c.name;
  }
}

// A start index on an empty cell (9) moves to the first record, so Enter picks 1. With no filled
// cells, the handler returns 3 at once without marking the field entered.
TEST_F(PointFieldTest, EmptyStartCellMovesToTheFirstRecordAndAllEmptyPasses) {
  Open(11, 1, 0, 4);
  SetIndex(9);
  EXPECT_EQ(Run({console::kKeyEnter}), 3);
  EXPECT_EQ(Picked(), 1);
  ResetScreenEngineForTest();
  Open(11, 1, 0, 0);
  EXPECT_EQ(HandlePointField(*screen_, *point_), 3);
  EXPECT_FALSE(point_->entered);
}

// A trapped key exits with code 3 and stores the cell in the bound variable, but leaves Picked()
// at 0.
TEST_F(PointFieldTest, TrappedKeyTakesTheCellWithoutPicking) {
  Open(11, 1, 0, 4);
  KeyTrap(console::kKeyCtrlEnter);
  SetIndex(2);
  EXPECT_EQ(Run({console::kKeyCtrlEnter}), 3);
  EXPECT_EQ(Index(), 2);
  EXPECT_EQ(Variable(), 2);
  EXPECT_EQ(Picked(), 0);
  EXPECT_EQ(LastKey(), console::kKeyCtrlEnter);
}

// Pasted text is dropped as a whole with one bell, and the queued Down and Enter still pick cell
// 2.
TEST_F(PointFieldTest, PasteIsIgnoredWithOneBeep) {
  Open(11, 1, 0, 4);
  device_.PushPaste("K-1001\r\n");
  Keys({console::kKeyDown, console::kKeyEnter});
  EXPECT_EQ(HandlePointField(*screen_, *point_), 3);
  EXPECT_EQ(LastKey(), console::kKeyEnter);
  EXPECT_EQ(Picked(), 2);
  EXPECT_EQ(device_.bells(), 1);
}

}  // namespace
}  // namespace taldo::screen
