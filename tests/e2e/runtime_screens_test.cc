// The run-time's own screens on a real terminal: the "Program Halt" window of
// a fatal error with its wait at exit, the stop statement and the
// critical-error prompt, each driven through the small test program.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/e2e/pty_screen.h"
#include "tests/support/temp_folder.h"

namespace taldo::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kDemo =
    std::string(TALDO_TEST_PROGRAM_DIR) + "/prog_break_demo";

// Each test gets a fresh demo program on its own pty, run in its own temporary folder, and starts
// only after the demo's banner is on screen.
class RuntimeScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Checked first, because the program's working directory is this folder.
    ASSERT_TRUE(folder_.ok());
    PtyProgram program;
    program.path = kDemo;
    program.cwd = dir_.string();
    program.env = {{"TALDO_KEYS", "xterm"}};
    ASSERT_TRUE(pty_.Start(program));
    ASSERT_TRUE(pty_.WaitForText("BREAK DEMO")) << pty_.Screen();
  }

  // The pty's slave side stays open after the program ends, so its line and input modes can still
  // be compared with the modes it had when it was made. The alternate screen and cursor flags are
  // read from the emulator's final state.
  void ExpectTerminalRestored() {
    termios now{};
    ASSERT_TRUE(pty_.CurrentModes(&now));
    EXPECT_EQ(now.c_lflag, pty_.initial_modes().c_lflag);
    EXPECT_EQ(now.c_iflag, pty_.initial_modes().c_iflag);
    EXPECT_FALSE(pty_.alternate_screen());
    EXPECT_TRUE(pty_.cursor_visible());
  }

  // The folder outlives the program: the screen (declared after it) stops
  // the program first.
  test_support::TempFolder folder_{"runtime_screens_test"};
  // Initialised from folder_, so it relies on folder_ being declared before it.
  const fs::path dir_ = folder_.path();
  PtyScreen pty_;
};

TEST_F(RuntimeScreensTest, FatalErrorShowsProgramHaltAndWaitsForAKeyAtExit) {
  ASSERT_TRUE(pty_.Send("F"));
  ASSERT_TRUE(pty_.WaitForTextAt(9, 35, "Program Halt")) << pty_.Screen();
  ASSERT_TRUE(pty_.WaitForTextAt(18, 29, "Press any key to continue"))
      << pty_.Screen();
  EXPECT_EQ(pty_.Text(15, 12, 14), "ERROR FROM GET");
  EXPECT_EQ(pty_.Text(16, 12, 30), "ERROR CODE:35 RECORD NOT FOUND");
  EXPECT_EQ(pty_.Text(17, 12, 12), "DOS ERROR :0");
  // The program is still alive here because it waits for a key at exit.
  EXPECT_TRUE(pty_.Running());  // waiting for the key
  ASSERT_TRUE(pty_.Send(" "));
  // The fatal error ends the program with status 255 once the key is typed.
  EXPECT_EQ(pty_.WaitForExit(), 255);
  ExpectTerminalRestored();
  // The dump is written in the program's working directory, dir_. It is read in binary mode so the
  // "\r\n" line ending survives for the check below.
  std::ifstream dump(dir_ / "KORVANE.DMP", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(dump)),
                         std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("ERROR CODE:35 RECORD NOT FOUND\r\n"), std::string::npos);
}

TEST_F(RuntimeScreensTest, StopStatementShowsItsQuotedReason) {
  ASSERT_TRUE(pty_.Send("S"));
  ASSERT_TRUE(pty_.WaitForTextAt(13, 35, "'DEMO STOP'")) << pty_.Screen();
  // Enter at the stop window lets the program go on. The x typed next then shows on the KEY 2
  // line.
  ASSERT_TRUE(pty_.Send("\r"));
  ASSERT_TRUE(pty_.Send("x"));
  ASSERT_TRUE(pty_.WaitForText("KEY 2: 0078")) << pty_.Screen();
  ASSERT_TRUE(pty_.Send("S"));
  ASSERT_TRUE(pty_.WaitForTextAt(13, 35, "'DEMO STOP'")) << pty_.Screen();
  // Esc at the same window ends the program instead, with status 0.
  ASSERT_TRUE(pty_.Send("\x1b"));
  EXPECT_EQ(pty_.WaitForExit(), 0);
  ExpectTerminalRestored();
}

TEST_F(RuntimeScreensTest, PrinterErrorPromptRetriesAndAborts) {
  ASSERT_TRUE(pty_.Send("P"));
  ASSERT_TRUE(pty_.WaitForTextAt(10, 14, "Printer out of paper"))
      << pty_.Screen();
  EXPECT_EQ(pty_.Text(9, 14, 17), "Error on Printer ");
  EXPECT_EQ(pty_.Text(14, 30, 33), "(I)gnore - Error is not important");
  int row = 0;
  int column = 0;
  // The cursor is expected on the prompt's input spot (row 11, column 21), one row below the
  // message, and visible.
  pty_.CursorPosition(&row, &column);
  EXPECT_EQ(row, 11);
  EXPECT_EQ(column, 21);
  EXPECT_TRUE(pty_.cursor_visible());
  ASSERT_TRUE(pty_.Send("r"));
  ASSERT_TRUE(pty_.WaitForText("PRINT: DONE AFTER 2")) << pty_.Screen();
  // After the retry the prompt's area must hold the screen's previous contents again.
  EXPECT_NE(pty_.Text(10, 14, 20), "Printer out of paper");  // put back

  ASSERT_TRUE(pty_.Send("P"));
  ASSERT_TRUE(pty_.WaitForTextAt(10, 14, "Printer out of paper"))
      << pty_.Screen();
  // Aborting the second prompt still ends the program with status 0.
  ASSERT_TRUE(pty_.Send("a"));
  EXPECT_EQ(pty_.WaitForExit(), 0);
  ExpectTerminalRestored();
}

}  // namespace
}  // namespace taldo::e2e
