// Runs the real taldo binary in a fresh folder and checks how it starts and
// ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct RunResult {
  int exit_status = -1;  // -1: killed or did not end in time
  std::string out;
};

// Starts the binary with `args` in `cwd` on a pseudo-terminal of 80 x 25 (the
// program needs a terminal) and collects what it writes there.  When
// `quit_at` appears in the output, Esc is typed once.  A generous bound
// guards against a hang.
RunResult RunTaldo(const fs::path& cwd, const std::vector<std::string>& args,
                   std::string_view quit_at = {}) {
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return {};
  // The program's bytes as it wrote them, without the terminal's newline
  // translation.
  termios modes{};
  tcgetattr(slave, &modes);
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tcsetattr(slave, TCSANOW, &modes);
  pid_t pid = fork();
  if (pid == 0) {
    close(master);
    if (login_tty(slave) != 0) _exit(127);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    setenv("TALDO_KEYS", "xterm", 1);
    std::vector<char*> argv;
    std::string program = TALDO_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(slave);
  RunResult result;
  bool quit_typed = quit_at.empty();
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buffer[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // the program ended and the terminal closed
    result.out.append(buffer, static_cast<size_t>(n));
    if (!quit_typed && result.out.find(quit_at) != std::string::npos) {
      quit_typed = write(master, "\x1b", 1) == 1;
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  return result;
}

class StartupBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.ok()); }

  taldo::test_support::TempFolder folder_{"startup_binary_test"};
  const fs::path dir_ = folder_.path();
};

TEST_F(StartupBinaryTest, EighteenArgumentsStartAndEndNormally) {
  std::vector<std::string> args(18, "x");
  args[0] = "/V5";
  args[1] = "a b";
  RunResult r = RunTaldo(dir_, args, "View by Case Number");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out.find("Too many"), std::string::npos);
  // No fatal error was logged and no temporary file was left behind.
  EXPECT_FALSE(fs::exists(dir_ / "KORVANE.DMP"));
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_NE(entry.path().filename().string().rfind("$T", 0), 0u)
        << entry.path();
  }
}

TEST_F(StartupBinaryTest, NineteenArgumentsEndWith255AndTheMessage) {
  RunResult r = RunTaldo(dir_, std::vector<std::string>(19, "x"));
  EXPECT_EQ(r.exit_status, 255);
  EXPECT_NE(r.out.find("\r\nToo many arguments on the command line!\r\n"),
            std::string::npos)
      << r.out;
}

TEST_F(StartupBinaryTest, CommasCountAsSeparatorsInTheLimit) {
  // 18 words, one of them "a,b": 19 arguments.
  std::vector<std::string> args(17, "x");
  args.push_back("a,b");
  RunResult r = RunTaldo(dir_, args);
  EXPECT_EQ(r.exit_status, 255);
  EXPECT_NE(r.out.find("\r\nToo many arguments on the command line!\r\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
