// taldo in a terminal smaller than 80 x 25 (80 x 24 is the default size of
// most terminals): it first asks the terminal to grow; where that does not
// help it asks the user to enlarge it and waits, and the keys typed while the
// request shows are dropped.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/e2e_folder.h"
#include "tests/e2e/pty_screen.h"
#include "tests/e2e/taldo_e2e_util.h"
#include "tests/e2e/xterm_keys.h"

namespace taldo::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRequestText = "Please enlarge this terminal";
constexpr std::string_view kGrowRequest = "\x1b[8;25;80t";

class SmallTerminalTest : public FolderTest {
 protected:
  SmallTerminalTest() : FolderTest("taldo_small") {}

  bool Start(PtyScreen& pty) {
    PtyProgram program;
    program.path = TALDO_BINARY;
    program.cwd = dir_.string();
    program.env = {{"TALDO_KEYS", "xterm"}, {"NO_COLOR", ""}};
    return pty.Start(program);
  }
  // Whether the main menu's bar stands on its first item ("View by Case
  // Number", row 10) and not on the second (row 11).
  static bool BarOnFirstItem(const PtyScreen& pty) {
    const ReplayedScreen now(pty.output());
    return now.Attribute(10, 32) == 0x0F && now.Attribute(11, 34) == 0x1F;
  }
  // Types keys that would move the bar and add a case, and waits until the
  // program has read them.
  static void TypeWhileTheRequestShows(PtyScreen& pty) {
    ASSERT_TRUE(pty.Send(std::string(kDown) + std::string(kDown) +
                         std::string(kIns) + std::string(kEnter)));
    // Typed bytes reach the program's side a moment after the write: the
    // queue must be seen empty on two looks, one wait apart.
    bool empty_before = false;
    ASSERT_TRUE(pty.WaitFor([&] {
      const bool empty = pty.InputPending() == 0;
      const bool settled = empty && empty_before;
      empty_before = empty;
      return settled;
    })) << "the keys were not read";
  }
};

TEST_F(SmallTerminalTest, KeysTypedWhileTheRequestShowsAreDropped) {
  PtyScreen pty(24, 80);
  ASSERT_TRUE(Start(pty));
  ASSERT_TRUE(pty.WaitForText(kRequestText)) << pty.Screen();
  EXPECT_NE(pty.output().find(kGrowRequest), std::string::npos)
      << "the terminal was not asked to grow first";
  EXPECT_LT(pty.output().find(kGrowRequest), pty.output().find(kRequestText));
  TypeWhileTheRequestShows(pty);
  EXPECT_FALSE(fs::exists(dir_ / "CASES.DAT")) << "the program went on";

  ASSERT_TRUE(pty.Resize(25, 80));
  ASSERT_TRUE(pty.WaitForTextAt(10, 32, "View by Case Number")) << pty.Screen();
  EXPECT_TRUE(BarOnFirstItem(pty)) << pty.Screen();
  EXPECT_EQ(pty.Screen().find(kRequestText), std::string::npos);

  // Shrunk while the program runs: held again, and again the keys typed
  // meanwhile do nothing.
  const size_t before = pty.output().size();
  ASSERT_TRUE(pty.Resize(24, 80));
  ASSERT_TRUE(pty.WaitFor([&] {
    return pty.output().find(kRequestText, before) != std::string::npos;
  })) << pty.Screen();
  EXPECT_LT(pty.output().find(kGrowRequest, before),
            pty.output().find(kRequestText, before))
      << "the terminal was not asked to grow first";
  TypeWhileTheRequestShows(pty);
  ASSERT_TRUE(pty.Resize(25, 80));
  ASSERT_TRUE(pty.WaitForTextAt(10, 32, "View by Case Number")) << pty.Screen();
  EXPECT_TRUE(BarOnFirstItem(pty)) << pty.Screen();

  // Keys typed now act again.
  ASSERT_TRUE(pty.Send(kDown));
  ASSERT_TRUE(pty.WaitFor([&] {
    const ReplayedScreen now(pty.output());
    return now.Attribute(11, 34) == 0x0F;
  })) << "Down does not move the bar";
  ASSERT_TRUE(pty.Send(kEsc));
  EXPECT_EQ(pty.WaitForExit(), 0);
}

TEST_F(SmallTerminalTest, TerminalThatGrowsOnRequestNeverShowsTheRequest) {
  PtyScreen pty(24, 80);
  pty.SetHonourSizeRequests(true);
  ASSERT_TRUE(Start(pty));
  ASSERT_TRUE(pty.WaitForTextAt(10, 32, "View by Case Number")) << pty.Screen();
  EXPECT_NE(pty.output().find(kGrowRequest), std::string::npos);
  EXPECT_EQ(pty.output().find(kRequestText), std::string::npos);
  ASSERT_TRUE(pty.Send(kEsc));
  EXPECT_EQ(pty.WaitForExit(), 0);
}

}  // namespace
}  // namespace taldo::e2e
