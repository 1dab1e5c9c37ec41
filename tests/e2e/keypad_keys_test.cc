// The keypad's cursor and editing keys (Num Lock off) of a terminal with the
// kitty keyboard protocol, in a case table of the real taldo: each acts as
// the key it is named after.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/e2e_folder.h"
#include "tests/e2e/pty_screen.h"
#include "tests/e2e/taldo_e2e_util.h"

namespace taldo::e2e {
namespace {

namespace fs = std::filesystem;

// The kitty protocol's keypad keys with Num Lock off (fixed by it).
constexpr std::string_view kPadDown = "\x1b[57420u";
constexpr std::string_view kPadPgDn = "\x1b[57422u";
constexpr std::string_view kPadIns = "\x1b[57425u";
constexpr std::string_view kPadDel = "\x1b[57426u";
constexpr std::string_view kEnter = "\x1b[13u";
constexpr std::string_view kEsc = "\x1b[27u";
constexpr std::string_view kCtrlEsc = "\x1b[27;5u";

// The case table (fixed by its layout): first row, bar column and colour.
constexpr int kFirstRow = 9;
constexpr int kBarColumn = 10;
constexpr int kBarColour = 0x70;

constexpr std::string_view kAddMessage = "Record will be Added";
constexpr std::string_view kDeleteMessage = "Press Enter to Delete";

class KeypadKeysTest : public FolderTest {
 protected:
  KeypadKeysTest() : FolderTest("taldo_keypad") {}

  static bool BarOnRow(PtyScreen& pty, int row) {
    return pty.WaitFor([&] {
      return ReplayedScreen(pty.output()).Attribute(row, kBarColumn) ==
             kBarColour;
    });
  }
};

TEST_F(KeypadKeysTest, KeypadKeysActAsTheKeysTheyAreNamedAfter) {
  if (std::string(TALDOFILE_BINARY).empty()) GTEST_SKIP() << "no taldofile";
  ASSERT_EQ(RunTaldofile(dir_, {"import"},
                         "case_no,caption,status,date\r\n"
                         "C-1,Abbott v Baker,OPN,2026-03-02\r\n"
                         "C-2,Chen v Diaz,OPN,2026-03-03\r\n"
                         "C-3,Evans v Fox,OPN,2026-03-04\r\n"),
            0);
  PtyScreen pty;
  PtyProgram program;
  program.path = TALDO_BINARY;
  program.cwd = dir_.string();
  program.env = {{"TALDO_KEYS", "kitty"}, {"NO_COLOR", ""}};
  ASSERT_TRUE(pty.Start(program));
  ASSERT_TRUE(pty.WaitForTextAt(10, 32, "View by Case Number")) << pty.Screen();
  ASSERT_TRUE(pty.Send(kEnter));
  ASSERT_TRUE(pty.WaitForTextAt(kFirstRow, 11, "C-1")) << pty.Screen();
  ASSERT_TRUE(BarOnRow(pty, kFirstRow)) << pty.Screen();

  ASSERT_TRUE(pty.Send(kPadDown));
  EXPECT_TRUE(BarOnRow(pty, kFirstRow + 1)) << "keypad Down";

  // PgDn has no page after to show; Del then shows the case under the bar
  // for deletion.  Neither adds a case.
  ASSERT_TRUE(pty.Send(kPadPgDn));
  ASSERT_TRUE(pty.Send(kPadDel));
  ASSERT_TRUE(pty.WaitForText(kDeleteMessage)) << pty.Screen();
  EXPECT_EQ(pty.output().find(kAddMessage), std::string::npos)
      << "keypad PgDn or Del opened the form to add a case";
  ASSERT_TRUE(pty.Send(kCtrlEsc));
  ASSERT_TRUE(pty.WaitFor([&] {
    return pty.Screen().find(kDeleteMessage) == std::string::npos;
  })) << pty.Screen();

  ASSERT_TRUE(pty.Send(kPadIns));
  ASSERT_TRUE(pty.WaitForText(kAddMessage)) << "keypad Ins\n" << pty.Screen();
  ASSERT_TRUE(pty.Send(kCtrlEsc));
  ASSERT_TRUE(pty.WaitFor([&] {
    return pty.Screen().find(kAddMessage) == std::string::npos;
  })) << pty.Screen();

  ASSERT_TRUE(pty.Send(kCtrlEsc));
  ASSERT_TRUE(pty.WaitForTextAt(10, 32, "View by Case Number")) << pty.Screen();
  ASSERT_TRUE(pty.Send(kEsc));
  EXPECT_EQ(pty.WaitForExit(), 0);

  std::string csv;
  ASSERT_EQ(RunTaldofile(dir_, {"export"}, "", &csv), 0);
  EXPECT_NE(csv.find("C-1"), std::string::npos);
  EXPECT_NE(csv.find("C-2"), std::string::npos);
  EXPECT_NE(csv.find("C-3"), std::string::npos);
}

}  // namespace
}  // namespace taldo::e2e
