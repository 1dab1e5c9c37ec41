// Runs the real taldo binary in a fresh folder and checks how it starts and
// ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct RunResult {
  int exit_status = -1;  // -1: killed or did not end in time
  std::string out;
};

// Starts the binary with `args` in `cwd`, stdin from /dev/null, and collects
// its standard output.  A generous bound guards against a hang.
RunResult RunTaldo(const fs::path& cwd, const std::vector<std::string>& args) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) dup2(null_fd, STDIN_FILENO);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    std::string program = TALDO_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  RunResult result;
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
    pollfd p{pipe_fds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.out.append(buffer, static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  return result;
}

class StartupBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/taldo_app_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(StartupBinaryTest, EighteenArgumentsStartAndEndNormally) {
  std::vector<std::string> args(18, "x");
  args[0] = "/V5";
  args[1] = "a b";
  RunResult r = RunTaldo(dir_, args);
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
  EXPECT_EQ(r.out, "\r\nToo many arguments on the command line!\r\n");
}

TEST_F(StartupBinaryTest, CommasCountAsSeparatorsInTheLimit) {
  // 18 words, one of them "a,b": 19 arguments.
  std::vector<std::string> args(17, "x");
  args.push_back("a,b");
  RunResult r = RunTaldo(dir_, args);
  EXPECT_EQ(r.exit_status, 255);
  EXPECT_EQ(r.out, "\r\nToo many arguments on the command line!\r\n");
}

}  // namespace
