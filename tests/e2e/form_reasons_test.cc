// The case form of the real taldo on a pseudo-terminal says on the bottom row
// why it refuses a field, and gives the row back at the next key.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/case_station.h"
#include "tests/e2e/e2e_folder.h"
#include "tests/e2e/pty_screen.h"
#include "tests/e2e/xterm_keys.h"

namespace taldo::e2e {
namespace {

class FormReasonsE2eTest : public FolderTest {
 protected:
  FormReasonsE2eTest() : FolderTest("taldo_reasons") {}

  // The screen's rows 1 to 24, but for the row holding `label` (the field
  // that flashes).
  static std::vector<std::string> RowsAbove(const PtyScreen& pty,
                                            std::string_view label) {
    std::vector<std::string> rows;
    for (int r = 1; r < 25; ++r) {
      const std::string row = pty.Row(r);
      rows.push_back(row.find(label) == std::string::npos ? row : "");
    }
    return rows;
  }
  // Whether the cursor stands in the case number field: the program puts it
  // there last, once the whole form is drawn.
  static bool CursorInCaseNo(const PtyScreen& pty) {
    int row = 0, column = 0;
    pty.CursorPosition(&row, &column);
    const std::string text = pty.Row(row);
    const size_t label = text.find("CASE NO:");
    if (label == std::string::npos) return false;
    // The row is UTF-8: count the cells before the label.
    int cells = 0;
    for (size_t i = 0; i < label; ++i) {
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++cells;
    }
    return column == cells + 1 + 8;
  }
  static bool OnBottomRow(const PtyScreen& pty, std::string_view text) {
    return pty.Row(25).find(text) != std::string::npos;
  }
};

TEST_F(FormReasonsE2eTest, BottomRowSaysWhyUntilTheNextKey) {
  PtyScreen pty;
  PtyProgram program;
  program.path = TALDO_BINARY;
  program.cwd = dir_.string();
  program.env = {{"TALDO_KEYS", "xterm"}, {"NO_COLOR", ""}};
  ASSERT_TRUE(pty.Start(program));
  ASSERT_TRUE(pty.WaitForTextAt(10, 32, "View by Case Number")) << pty.Screen();
  // An empty file: the table opens the form on a new case at once.
  ASSERT_TRUE(pty.Send(kEnter));
  ASSERT_TRUE(pty.WaitFor([&] {
    return pty.Screen().find("Record will be Added") != std::string::npos &&
           CursorInCaseNo(pty);
  })) << pty.Screen();
  const std::string bottom = pty.Row(25);
  const std::vector<std::string> form = RowsAbove(pty, "CASE NO:");

  // Enter on the blank case number: the field flashes, row 25 says why and
  // the form around it stays as it was.
  ASSERT_TRUE(pty.Send(kEnter));
  ASSERT_TRUE(pty.WaitFor([&] {
    return OnBottomRow(pty, "Case Number is required");
  })) << pty.Screen();
  EXPECT_EQ(RowsAbove(pty, "CASE NO:"), form);
  // The first key ends the flash, is typed, and takes the reason down.
  ASSERT_TRUE(pty.Send("E-1"));
  ASSERT_TRUE(pty.WaitFor([&] {
    return pty.Row(25) == bottom && FormValue(pty, "CASE NO:", 3) == "E-1";
  })) << pty.Screen();

  // To the date, and a day February 2026 does not have.
  ASSERT_TRUE(pty.Send("\rAlpha v Beta\r\r\rOPN\r02302026\r"));
  ASSERT_TRUE(pty.WaitFor([&] {
    return OnBottomRow(pty, "Not a date: February has 28 days in 2026");
  })) << pty.Screen();
  ASSERT_TRUE(pty.Send("04012026"));
  ASSERT_TRUE(pty.WaitFor([&] {
    return pty.Row(25) == bottom &&
           FormValue(pty, "DATE   :", 10) == " 4/01/2026";
  })) << pty.Screen();
  // A date the form takes is written with the case.
  ASSERT_TRUE(pty.Send(kCtrlEnter));
  ASSERT_TRUE(pty.WaitForTextAt(kTableFirstRow, kTableCaseNoColumn, "E-1"))
      << pty.Screen();
  Quit(pty);

  std::string csv;
  ASSERT_EQ(RunTaldofile(dir_, {"export"}, "", &csv), 0);
  EXPECT_NE(csv.find(",E-1,Alpha v Beta,,,OPN,2026-04-01,"), std::string::npos)
      << csv;
}

}  // namespace
}  // namespace taldo::e2e
