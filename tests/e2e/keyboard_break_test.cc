// The keyboard break on a real terminal: a small program of the project runs
// on a pseudo-terminal, Ctrl-C brings up the stop screen, Enter carries on,
// Esc (or a second break) ends the program with status 0, and the terminal
// is left as it was found.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/e2e/pty_screen.h"
#include "tests/support/temp_folder.h"

namespace taldo::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kDemo =
    std::string(TALDO_TEST_PROGRAM_DIR) + "/prog_break_demo";
const std::string kTitle = "Program Stop  Version 2.1 Release 218A";
const std::string kPrompt = "Press Esc to quit program, Enter to continue";

class KeyboardBreakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    PtyProgram program;
    program.path = kDemo;
    program.cwd = dir_.string();
    program.env = {{"TALDO_KEYS", "xterm"}, {"NO_COLOR", ""}};
    ASSERT_TRUE(pty_.Start(program));
    ASSERT_TRUE(pty_.WaitForText("BREAK DEMO")) << pty_.Screen();
  }

  // Ctrl-C, then the stop screen where it belongs.
  void BreakAndExpectStopScreen() {
    ASSERT_TRUE(pty_.Send("\x03"));
    ASSERT_TRUE(pty_.WaitForTextAt(13, 36, "Ctrl-Break")) << pty_.Screen();
    EXPECT_EQ(pty_.Text(11, 22, static_cast<int>(kTitle.size())), kTitle);
    EXPECT_EQ(pty_.Text(15, 19, static_cast<int>(kPrompt.size())), kPrompt);
    EXPECT_EQ(pty_.Text(10, 16, 1), "\u2554");  // the box's corners
    EXPECT_EQ(pty_.Text(16, 65, 1), "\u255D");
  }

  // Raw mode off, the alternate screen left, the cursor shown.
  void ExpectTerminalRestored() {
    termios now{};
    ASSERT_TRUE(pty_.CurrentModes(&now));
    const termios& was = pty_.initial_modes();
    EXPECT_EQ(now.c_lflag, was.c_lflag);
    EXPECT_EQ(now.c_iflag, was.c_iflag);
    EXPECT_EQ(now.c_oflag, was.c_oflag);
    EXPECT_EQ(now.c_cflag, was.c_cflag);
    EXPECT_TRUE(now.c_lflag & ICANON);
    EXPECT_TRUE(now.c_lflag & ECHO);
    EXPECT_FALSE(pty_.alternate_screen());
    EXPECT_TRUE(pty_.cursor_visible());
    const std::string& out = pty_.output();
    EXPECT_GT(out.rfind("\x1b[?1049l"), out.rfind("\x1b[?1049h"));
    EXPECT_GT(out.rfind("\x1b[?25h"), out.rfind("\x1b[?25l"));
  }

  // The folder outlives the program: the screen (declared after it) stops
  // the program first.
  test_support::TempFolder folder_{"keyboard_break_test"};
  const fs::path dir_ = folder_.path();
  PtyScreen pty_;
};

TEST_F(KeyboardBreakTest, CtrlCShowsTheStopScreenAndEnterCarriesOn) {
  ASSERT_TRUE(pty_.Send("a"));
  ASSERT_TRUE(pty_.WaitForText("KEY 1: 0061")) << pty_.Screen();
  BreakAndExpectStopScreen();
  ASSERT_TRUE(pty_.Send("\r"));
  ASSERT_TRUE(pty_.WaitFor([&] {
    return pty_.Text(13, 36, 10) != "Ctrl-Break";
  })) << pty_.Screen();
  // The Enter went to the stop screen, not to the program.
  ASSERT_TRUE(pty_.Send("b"));
  ASSERT_TRUE(pty_.WaitForText("KEY 2: 0062")) << pty_.Screen();
  // The program ends normally with its own Esc.
  ASSERT_TRUE(pty_.Send("\x1b"));
  EXPECT_EQ(pty_.WaitForExit(), 0);
  ExpectTerminalRestored();
}

TEST_F(KeyboardBreakTest, EscOnTheStopScreenEndsWithStatusZero) {
  BreakAndExpectStopScreen();
  ASSERT_TRUE(pty_.Send("\x1b"));
  EXPECT_EQ(pty_.WaitForExit(), 0);
  ExpectTerminalRestored();
  EXPECT_FALSE(fs::exists(dir_ / "KORVANE.DMP"));
}

TEST_F(KeyboardBreakTest, SecondBreakWhileTheStopScreenIsUpEndsTheProgram) {
  BreakAndExpectStopScreen();
  ASSERT_TRUE(pty_.Send("\x03"));
  EXPECT_EQ(pty_.WaitForExit(), 0);
  ExpectTerminalRestored();
}

TEST_F(KeyboardBreakTest, InterruptSignalFromOutsideIsAKeyboardBreak) {
  ASSERT_EQ(kill(pty_.pid(), SIGINT), 0);
  ASSERT_TRUE(pty_.WaitForTextAt(13, 36, "Ctrl-Break")) << pty_.Screen();
  ASSERT_TRUE(pty_.Send("\r"));
  ASSERT_TRUE(pty_.Send("c"));
  ASSERT_TRUE(pty_.WaitForText("KEY 1: 0063")) << pty_.Screen();
  ASSERT_TRUE(pty_.Send("\x1b"));
  EXPECT_EQ(pty_.WaitForExit(), 0);
  ExpectTerminalRestored();
}

// Without a terminal nobody can type: the first key read ends the program
// cleanly instead of waiting for ever.
TEST(KeyboardBreakWithoutTerminalTest, KeyReadEndsTheProgramCleanly) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int null_in = open("/dev/null", O_RDONLY);
    const int null_out = open("/dev/null", O_WRONLY);
    if (null_in < 0 || null_out < 0) _exit(126);
    dup2(null_in, STDIN_FILENO);
    dup2(null_out, STDOUT_FILENO);
    setsid();  // no controlling terminal either
    execl(kDemo.c_str(), kDemo.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(30);
  pid_t done = 0;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the program kept waiting for a key";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace taldo::e2e
