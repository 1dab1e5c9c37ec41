// DATE_SET, the range screen of the schedule reports, on the virtual console.
#include "app/date_set.h"

#include <gtest/gtest.h>

#include <string_view>

#include "app/globals.h"
#include "app/menus.h"
#include "runtime/console/key_codes.h"
#include "runtime/core/standard_date.h"
#include "runtime/screen/open_screen.h"
#include "tests/app/procedure_script.h"

namespace taldo::app {
namespace {

using console::KeyCode;

// Runs DATE_SET on the virtual console from queued steps; START_DATE and END_DATE are read back
// after Run to see what the screen kept.
class DateSetTest : public ProcedureScriptTest {
 protected:
  void SetUp() override {
    ProcedureScriptTest::SetUp();
    // UPDATE_REQUEST starts as kRequestChange, so the tests can see whether confirming cleared it
    // to kRequestNone or leaving kept it.
    Globals().UPDATE_REQUEST.Set(kRequestChange);
  }
  bool Run() { return ProcedureScriptTest::Run(ProcedureIndex::DATE_SET); }
  void Type(std::string_view text) {
    // The text is pushed only when the step runs, so the typing lands on whichever field has the
    // focus at that point in the script.
    steps_.push_back([this, text] { device_.PushText(text); });
  }
  static int32_t Start() { return Globals().START_DATE.value(); }
  static int32_t End() { return Globals().END_DATE.value(); }
};

constexpr std::string_view kPrompt = "Press ENTER to continue...";

TEST_F(DateSetTest, ShowsTheRangeWindowAndItsDateFields) {
  Probe([this] {
    const screen::ScreenContext* s = screen::CurrentScreenContext();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->height, 15);
    EXPECT_EQ(s->width, 50);
    // Rows and columns count from the window's top left, so the frame corners are (1,1) and
    // (15,50), matching the 15 by 50 context.
    const struct {
      int row, column;
      std::string_view text;
      uint8_t colour;
    } kExpected[] = {
        {3, 19, "Action Schedule", kWindowColour},
        {4, 15, "Covering a Given Range", kWindowColour},
        {6, 7, "You are about to print a report. Before", kWindowColour},
        {7, 5, "continuing, be sure your printer is on, and", kWindowColour},
        {8, 15, "there is paper loaded.", kWindowColour},
        {10, 14, "Starting Date:", kWindowColour},
        {11, 15, "Ending Date:", kWindowColour},
        {11, 28, "  /  /    ", kDateFieldColour},
    };
    // Every character of each text is checked for its colour, not only the first.
    for (const auto& e : kExpected) {
      SCOPED_TRACE(e.text);
      const int length = static_cast<int>(e.text.size());
      EXPECT_EQ(WindowText(e.row, e.column, length), e.text);
      for (int i = 0; i < length; ++i) {
        EXPECT_EQ(WindowAttr(e.row, e.column + i), e.colour) << i;
      }
    }
    // The start date is being entered: highlighted.
    for (int i = 0; i < 10; ++i) {
      // The focused start date field is highlighted over its full 10 cells, while the unfocused
      // end date field keeps the plain field colour.
      EXPECT_EQ(WindowAttr(10, 29 + i), kDateFieldHighlight) << i;
    }
    EXPECT_EQ(WindowAttr(1, 1), kFrameColour);
    EXPECT_EQ(WindowAttr(15, 50), kFrameColour);
  });
  // Esc on the first field leaves at once; an open screen count of zero shows that the window was
  // closed.
  Keys({console::kKeyEsc});
  EXPECT_TRUE(Run());
  EXPECT_EQ(screen::OpenScreenCount(), 0);
}

// The user types both dates (Enter moves on) and confirms the notice.
TEST_F(DateSetTest, TypedRangeIsKeptAndEnterOnThePromptLeaves) {
  Type("3/1/2026");
  Keys({console::kKeyEnter});
  Type("03/31/2026");
  Keys({console::kKeyEnter});
  Probe([this] { EXPECT_EQ(device_.bells(), 0); });
  // Any key other than Enter on the prompt only rings the bell, so the bell count goes from 0 to 1
  // and the screen stays.
  Keys({'x'});  // beeps; the prompt stays
  Probe([this] {
    EXPECT_EQ(device_.bells(), 1);
    EXPECT_EQ(WindowText(13, 13, static_cast<int>(kPrompt.size())), kPrompt);
    EXPECT_EQ(WindowAttr(13, 13), kPauseColour);
    // The typed dates are shown re-formatted: "3/1/2026" is displayed as " 3/01/2026".
    EXPECT_EQ(WindowText(10, 29, 10), " 3/01/2026");
    EXPECT_EQ(WindowText(11, 28, 10), " 3/31/2026");
  });
  Keys({console::kKeyEnter});
  EXPECT_TRUE(Run());
  EXPECT_EQ(Start(), core::StandardDate(3, 1, 2026));
  EXPECT_EQ(End(), core::StandardDate(3, 31, 2026));
  EXPECT_EQ(UpdateRequest(), kRequestNone);
}

// The last range is offered again; neither date is required and a start
// after the end is taken as it is.
TEST_F(DateSetTest, LastRangeIsOfferedAgainAndNotChecked) {
  Globals().START_DATE.Set(core::StandardDate(12, 31, 2026));
  Globals().END_DATE.Set(core::StandardDate(1, 2, 2026));
  Probe([this] {
    EXPECT_EQ(WindowText(10, 29, 10), "12/31/2026");
    EXPECT_EQ(WindowText(11, 28, 10), " 1/02/2026");
  });
  // One Enter for each date field and one for the prompt; the dates are kept unchanged even though
  // the start comes after the end.
  Keys({console::kKeyEnter, console::kKeyEnter, console::kKeyEnter});
  EXPECT_TRUE(Run());
  EXPECT_EQ(Start(), core::StandardDate(12, 31, 2026));
  EXPECT_EQ(End(), core::StandardDate(1, 2, 2026));
  EXPECT_EQ(UpdateRequest(), kRequestNone);
}

// Esc walks back field by field and leaves at the first; Ctrl-Esc leaves at
// once.  Neither touches UPDATE_REQUEST.
TEST_F(DateSetTest, EscAndCtrlEscLeaveWithoutConfirming) {
  const struct {
    const char* name;
    std::vector<KeyCode> keys;
  } kWays[] = {
      {"Esc on the start date", {console::kKeyEsc}},
      {"Esc from the prompt",
       {console::kKeyEnter, console::kKeyEnter, console::kKeyEsc,
        console::kKeyEsc, console::kKeyEsc}},
      {"Ctrl-Esc on the end date", {console::kKeyEnter, console::kKeyCtrlEsc}},
  };
  for (const auto& way : kWays) {
    SCOPED_TRACE(way.name);
    // Each way needs fresh globals and screens, so the fixture is torn down and set up again
    // before it runs.
    TearDown();
    SetUp();
    Keys(way.keys);
    EXPECT_TRUE(Run());
    EXPECT_EQ(UpdateRequest(), kRequestChange);
    EXPECT_EQ(screen::OpenScreenCount(), 0);
  }
}

// A single Ctrl-Enter on the start date confirms the whole screen, skipping the end date and the
// prompt.
TEST_F(DateSetTest, CtrlEnterConfirmsLikeEnter) {
  Keys({console::kKeyCtrlEnter});
  EXPECT_TRUE(Run());
  EXPECT_EQ(UpdateRequest(), kRequestNone);
}

}  // namespace
}  // namespace taldo::app
