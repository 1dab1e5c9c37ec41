/*
 * Checks how screens are opened, placed, drawn and closed. A window's position comes from its
 * position variables, or from the current anchor item through PlaceWindow. Its frame, paint and
 * text records are drawn in their own or inherited colours, and each record's effective colours
 * are kept in the ScreenContext. Opened screens stack: closing the top one restores the cells,
 * colour and border beneath it, a screen opened inside a called procedure closes when that
 * procedure returns, and a full screen drops every open window. Cells are read back from the
 * console through Ch, Attr, Text and Snapshot.
 */
#include "runtime/screen/open_screen.h"

#include <gtest/gtest.h>

#include "runtime/core/value.h"
#include "runtime/screen/display.h"
#include "runtime/screen/field_handler.h"
#include "runtime/screen/screen_def.h"
#include "tests/screen/screen_test_support.h"

namespace taldo::screen {
namespace {

using OpenScreenTest = ScreenTest;

// A main-menu-like window: 21 x 30 at the row and column its variables
// hold, window colour bright cyan on blue, frame bright white on blue.
struct MainMenuScreen {
  // Read through one-byte descriptors when the screen opens, so the 21 x 30 window spans rows 3 to
  // 23 and columns 26 to 55.
  uint8_t row[1] = {3};
  uint8_t column[1] = {26};
  ScreenDef def;
  MainMenuScreen() {
    ScreenBuilder b = ScreenBuilder::Window(21, 30, 0x1B);
    b.PositionFrom(core::Descriptor::Byte(row), core::Descriptor::Byte(column));
    b.Box(0x1F);
    // Record positions are window-relative, with (1, 1) at the frame's top-left corner. (2, 14)
    // lands at row 4, column 26 + 14 - 1 = 39.
    b.Text(2, 14, "TALDO", 0x1B);
    b.Text(3, 4, "Case Management");
    b.Text(3, 20, "Software", 0x1B);
    def = b.Build();
  }
};

TEST_F(OpenScreenTest, MainMenuWindowDrawsFrameAndTitlesInTheirColours) {
  MainMenuScreen menu;
  OpenScreen(menu.def);
  ScreenContext* s = CurrentScreenContext();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->top, 3);
  EXPECT_EQ(s->left, 26);
  // The four corners, a top-edge cell and both sides are checked against the frame's characters,
  // all in the frame colour 0x1F.
  EXPECT_EQ(Ch(3, 26), 0xC9);
  EXPECT_EQ(Ch(3, 55), 0xBB);
  EXPECT_EQ(Ch(23, 26), 0xC8);
  EXPECT_EQ(Ch(23, 55), 0xBC);
  EXPECT_EQ(Ch(3, 40), 0xCD);
  for (int row = 4; row <= 22; ++row) {
    EXPECT_EQ(Ch(row, 26), 0xBA) << row;
    EXPECT_EQ(Ch(row, 55), 0xBA) << row;
    EXPECT_EQ(Attr(row, 26), 0x1F) << row;
  }
  EXPECT_EQ(Attr(3, 40), 0x1F);
  EXPECT_EQ(Text(4, 39, 5), "TALDO");
  EXPECT_EQ(Attr(4, 39), 0x1B);
  EXPECT_EQ(Text(5, 29, 15), "Case Management");
  EXPECT_EQ(Attr(5, 29), 0x1B);  // inherited window colour
  EXPECT_EQ(Text(5, 45, 8), "Software");
  // Outside the window nothing changed.
  EXPECT_EQ(Attr(3, 25), 0x07);
  // The column just left of the window and the row just below it keep the console's starting
  // attribute 0x07.
  EXPECT_EQ(Attr(24, 26), 0x07);
}

TEST_F(OpenScreenTest, RunLengthNulCellsKeepWhatTheClearingMade) {
  // Every row is filled with 'X' in 0x4E first, so any interior cell the opening failed to clear
  // would still show it.
  std::vector<uint8_t> xs(80, 'X');
  for (int row = 1; row <= 25; ++row) {
    console_.WriteRun(console::kRunSetAttribute, 0x4E, 80, 1, row, xs);
  }
  MainMenuScreen menu;
  OpenScreen(menu.def);
  // Columns 27 and 54 are the first and last inside the frame and are cleared to spaces in the
  // window colour. Column 25 lies outside and keeps the fill.
  EXPECT_EQ(Ch(10, 27), ' ');
  EXPECT_EQ(Attr(10, 27), 0x1B);
  EXPECT_EQ(Ch(10, 54), ' ');
  EXPECT_EQ(Attr(10, 54), 0x1B);
  EXPECT_EQ(Ch(10, 25), 'X');
  EXPECT_EQ(Attr(10, 25), 0x4E);
}

TEST_F(OpenScreenTest, CaseTablePaintsBodyAndBarHighlightIsReversed) {
  uint8_t row_no[1] = {1};
  ScreenBuilder b = ScreenBuilder::Window(25, 80, 0x1B);
  b.Box(0x1F);
  // Box takes corners, (6, 3) to (20, 78). Paint takes a start and a size: 13 rows from row 7 and
  // 72 columns from column 5. Its last column is therefore 76, and columns 4 and 77 stay in the
  // window colour.
  b.Box(6, 3, 20, 78, 0x1F);
  b.Paint(7, 5, 13, 72, 0x0F);
  b.Text(7, 11, "CASE #", 0x0F);
  // The repeat group's cells are chosen through row_no. The variable and the bar both start at row
  // 9, and index n addresses row 9 + (n - 1).
  b.BeginRepeat(11, 1, 1, 0).Index(core::Descriptor::Byte(row_no));
  RecordRef case_no = b.Variable(9, 11, 12);
  RecordRef bar = b.Point(9, 10, 1, 63);
  bar.ReverseHighlight().Bind(core::Descriptor::Byte(row_no));
  b.EndRepeat();
  ScreenDef def = b.Build();

  // For a window of the full 25 x 80 size the anchor has no effect on placement.
  SetCurrentPosition(12, 40, 1, 10);  // any anchor: 25 x 80 goes to (1, 1)
  OpenScreen(def);
  ScreenContext* s = CurrentScreenContext();
  EXPECT_EQ(s->top, 1);
  EXPECT_EQ(s->left, 1);
  for (int row = 7; row <= 19; ++row) {
    EXPECT_EQ(Attr(row, 5), 0x0F) << row;
    EXPECT_EQ(Attr(row, 76), 0x0F) << row;
    EXPECT_EQ(Attr(row, 4), 0x1B) << row;
    EXPECT_EQ(Attr(row, 77), 0x1B) << row;
  }
  EXPECT_EQ(Attr(20, 5), 0x1F);  // the inner frame's bottom line
  EXPECT_EQ(Attr(21, 5), 0x1B);
  // Both records take the painted colour beneath them, and the bar's reversed highlight of that
  // colour is 0x70.
  EXPECT_EQ(s->effective[case_no.index()], 0x0F);
  EXPECT_EQ(s->effective[bar.index()], 0x0F);
  EXPECT_EQ(s->effective_highlight[bar.index()], 0x70);

  // The row strings are addressed through the index variable.
  row_no[0] = 3;
  // With row_no at 3 the write lands on row 9 + 2 = 11, padded to the variable's 12 columns.
  // Reading the variable back yields the same padded text.
  core::Assign(core::Operand("96-CV-001"), ScreenVariable(case_no.index()));
  EXPECT_EQ(Text(11, 11, 12), "96-CV-001   ");
  EXPECT_EQ(Attr(11, 11), 0x0F);
  EXPECT_EQ(core::ToText(core::Operand(ScreenVariable(case_no.index()))),
            "96-CV-001   ");
  row_no[0] = 0;  // 0 counts as the first cell
  core::Assign(core::Operand("FIRST"), ScreenVariable(case_no.index()));
  EXPECT_EQ(Text(9, 11, 5), "FIRST");
}

TEST_F(OpenScreenTest, WindowThatFitsOnlyAboveItsAnchorEndsJustAboveIt) {
  ScreenDef def = ScreenBuilder::Window(10, 20, 0x1E).Build();
  // The anchor is at row 20, column 10, and is 5 wide. Ten rows do not fit below row 20, so the
  // window ends on row 19 and starts just after the anchor, at column 15.
  SetCurrentPosition(20, 10, 1, 5);
  OpenScreen(def);
  ScreenContext* s = CurrentScreenContext();
  EXPECT_EQ(s->top, 10);
  EXPECT_EQ(s->top + s->height - 1, 19);
  EXPECT_EQ(s->left, 15);  // just right of the anchor item
}

TEST(WindowPlacementTest, PlacesByTheAnchorRules) {
  struct Case {
    int r, c, w, h, v, row, column;
  };
  // Each case gives anchor row, column and width, then window height and width, then the expected
  // top-left. Rows go below the anchor when they fit, otherwise above it; when neither fits they
  // are centred, (25 - 20) / 2 + 1 = 3. Columns start after the anchor. A window too far right
  // ends at the anchor, 70 - 20 + 1 = 51, and one too wide is centred, (80 - 79) / 2 + 1 = 1.
  const Case cases[] = {
      {2, 26, 0, 21, 30, 3, 26},    // position variables: exactly there
      {20, 10, 5, 10, 20, 10, 15},  // above the anchor
      {12, 10, 0, 20, 20, 3, 10},   // fits neither: centred rows
      {5, 70, 5, 5, 20, 6, 51},     // too far right: ends at the anchor
      {5, 5, 5, 5, 79, 6, 1},       // too wide: centred columns
      {1, 1, 0, 25, 80, 1, 1},      // a 25 x 80 window
  };
  for (const Case& k : cases) {
    Area a = PlaceWindow(k.r, k.c, k.w, k.h, k.v);
    EXPECT_EQ(a.row, k.row)
        << k.r << "," << k.c << "," << k.w << " " << k.h << "x" << k.v;
    EXPECT_EQ(a.column, k.column)
        << k.r << "," << k.c << "," << k.w << " " << k.h << "x" << k.v;
  }
}

TEST_F(OpenScreenTest, ClosingNestedScreenRestoresEverythingUnderIt) {
  MainMenuScreen menu;
  OpenScreen(menu.def);
  // Text written after the menu opened is part of what the inner screen must save and put back.
  PutText(10, 30, core::Operand("written after opening"));
  std::vector<console::Cell> before = Snapshot();
  ScreenDef inner = ScreenBuilder::Window(8, 40, 0x4F).Build();
  SetCurrentPosition(8, 20, 1, 0);
  OpenScreen(inner);
  EXPECT_NE(Snapshot(), before);
  CloseTopScreen();
  // Closing restores every cell, makes the menu screen current again and brings back its colour.
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(CurrentScreenContext()->def, &menu.def);
  EXPECT_EQ(CurrentColour(), 0x1B);
}

// Screens close when the procedure that opened them returns.
const ScreenDef* g_inner_screen = nullptr;
// Set inside the procedure, so the test can see the open count while the inner screen is still
// open.
int g_open_inside = 0;
void OpenInnerScreen() {
  OpenScreen(*g_inner_screen);
  g_open_inside = OpenScreenCount();
}
const core::ModuleEntry kMainModule{"TEST.PRO", true, nullptr};
const core::ModuleEntry kOtherModule{"TEST01.PRO", false, nullptr};
// The inner procedure belongs to a module other than the main one. core::Call runs it, and the
// screen it opened closes on its return.
const core::ProcedureEntry kInnerProcedure{"INNER", &kOtherModule,
                                           &OpenInnerScreen};

TEST_F(OpenScreenTest, ScreenClosesWhenItsProcedureReturns) {
  MainMenuScreen menu;
  OpenScreen(menu.def);
  std::vector<console::Cell> before = Snapshot();
  ScreenDef inner = ScreenBuilder::Window(5, 10, 0x70).Build();
  // Must be set before the call, since OpenInnerScreen reads it.
  g_inner_screen = &inner;
  core::Call(kInnerProcedure);
  EXPECT_EQ(g_open_inside, 2);
  EXPECT_EQ(OpenScreenCount(), 1);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(OpenScreenTest, FullScreenDropsOpenWindowsAndClearsInItsColour) {
  MainMenuScreen menu;
  OpenScreen(menu.def);
  ScreenDef full = ScreenBuilder::FullScreen(0x17).Build();
  // The full screen becomes the only open screen and clears the old window's cells, frame
  // included, to spaces in 0x17.
  OpenScreen(full);
  EXPECT_EQ(OpenScreenCount(), 1);
  EXPECT_EQ(Attr(3, 26), 0x17);
  EXPECT_EQ(Ch(3, 26), ' ');
}

TEST_F(OpenScreenTest, ColourFlagsAndOverrideShapeTheScreenColour) {
  ScreenDef def = ScreenBuilder::Window(3, 10, 0x1E)
                      .HeaderFlags(kScreenBlink | kScreenBright)
                      .Build();
  OpenScreen(def);
  // Blink sets the top bit, 0x1E | 0x80 = 0x9E; the foreground is already bright.
  EXPECT_EQ(CurrentScreenContext()->colour, 0x9E);
  CloseTopScreen();
  ScreenDef reversed =
      ScreenBuilder::Window(3, 10, 0x1E).HeaderFlags(kScreenReverse).Build();
  OpenScreen(reversed);
  // Reverse swaps the two halves of the attribute, so 0x1E becomes 0xE1.
  EXPECT_EQ(CurrentScreenContext()->colour, 0xE1);
  CloseTopScreen();
  UseColour(0x1F, 2);  // blinking bright white on green
  OpenScreen(def);
  // While the override is in force the screen takes it in place of its own 0x1E. UseColour() with
  // no arguments then drops the override.
  EXPECT_EQ(CurrentScreenContext()->colour, 0xAF);
  UseColour();
}

TEST_F(OpenScreenTest, MonoMappingAppliesToScreenAndRecordColours) {
  console_.SetMonoMapping(true);
  MainMenuScreen menu;
  OpenScreen(menu.def);
  // Both the screen colour and the frame cells pass through MonoAttribute.
  EXPECT_EQ(CurrentScreenContext()->colour, console::MonoAttribute(0x1B));
  EXPECT_EQ(Attr(3, 26), console::MonoAttribute(0x1F));
}

TEST_F(OpenScreenTest, BorderFollowsTheCurrentScreen) {
  ScreenDef outer = ScreenBuilder::Window(5, 10, 0x1B).Border(1).Build();
  ScreenDef inner = ScreenBuilder::Window(3, 5, 0x4F).Border(4).Build();
  ScreenDef keep = ScreenBuilder::Window(3, 5, 0x4F).Build();
  OpenScreen(outer);
  EXPECT_EQ(console_.border(), 1);
  OpenScreen(inner);
  EXPECT_EQ(console_.border(), 4);
  OpenScreen(keep);  // 0xFF leaves the border alone
  EXPECT_EQ(console_.border(), 4);
  CloseTopScreen();
  CloseTopScreen();
  // Closing the two upper screens brings back the outer screen's border 1.
  EXPECT_EQ(console_.border(), 1);
}

TEST_F(OpenScreenTest, KeepBackgroundWithInheritTakesTheScreensAttributes) {
  std::vector<uint8_t> xs(80, 'X');
  console_.WriteRun(console::kRunSetAttribute, 0x4E, 80, 1, 5, xs);
  ScreenBuilder b = ScreenBuilder::Window(3, 10, 0x1B);
  // With both flags the window keeps what is already on the console, and records without a colour
  // take the attribute found under them.
  b.HeaderFlags(kScreenKeepBackground | kScreenInheritColour);
  b.Paint(1, 1, 1, 4);  // inherits: characters kept from the screen
  RecordRef text = b.Text(2, 2, "AB");
  ScreenDef def = b.Build();
  // An anchor at row 4 with width 0 puts the three-row window on rows 5 to 7, over the filled row.
  SetCurrentPosition(4, 1, 1, 0);  // window at row 5
  OpenScreen(def);
  ScreenContext* s = CurrentScreenContext();
  ASSERT_EQ(s->top, 5);
  EXPECT_EQ(Ch(5, 2), 'X');
  EXPECT_EQ(Attr(5, 2), 0x4E);
  // Row 6 was never filled, so the text record takes the plain 0x07 found there.
  EXPECT_EQ(s->effective[text.index()], 0x07);  // row 6 was plain
}

}  // namespace
}  // namespace taldo::screen
