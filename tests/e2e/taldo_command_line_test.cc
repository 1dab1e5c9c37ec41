// taldo started from the shell without a screen: --help and --version answer
// at once, and a start without a terminal ends with a message on standard
// error, touching no file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/e2e_folder.h"

namespace taldo::e2e {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;  // exit status, -1 when it did not exit normally
  std::string out;
  std::string err;
};

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

// Runs taldo in `dir` with /dev/null as standard input and pipes as
// standard output and error.
Outcome RunWithoutTerminal(const fs::path& dir, std::vector<std::string> args) {
  Outcome outcome;
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return outcome;
  std::vector<std::string> argv_text{TALDO_BINARY};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    if (null < 0 || dup2(null, 0) < 0 || dup2(out[1], 1) < 0 ||
        dup2(err[1], 2) < 0 || chdir(dir.c_str()) != 0) {
      _exit(126);
    }
    setsid();  // no controlling terminal to fall back on either
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  outcome.out = ReadAll(out[0]);
  outcome.err = ReadAll(err[0]);
  close(out[0]);
  close(err[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    outcome.status = WEXITSTATUS(status);
  }
  return outcome;
}

class TaldoCommandLineTest : public FolderTest {
 protected:
  TaldoCommandLineTest() : FolderTest("taldo_command_line") {}

  bool FolderEmpty() const { return fs::is_empty(dir_); }
};

TEST_F(TaldoCommandLineTest, WithoutATerminalItSaysSoAndTouchesNothing) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"/BN"}}) {
    const Outcome run = RunWithoutTerminal(dir_, args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("must be a terminal"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(FolderEmpty()) << "files were made";
  }
}

TEST_F(TaldoCommandLineTest, HelpNamesSwitchesEnvironmentAndKeyFallbacks) {
  // Anywhere on the command line, before the switches are looked at.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"},
        std::vector<std::string>{"/BN", "--help"}}) {
    const Outcome run = RunWithoutTerminal(dir_, args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    for (const char* expected :
         {"Usage: taldo", "/Vn", "/C", "TALDO_PRINTER", "TALDO_KEYS",
          "NO_COLOR", "Ctrl-] then Esc", "Ctrl-J", "extended-keys"}) {
      EXPECT_NE(run.out.find(expected), std::string::npos) << expected;
    }
    EXPECT_TRUE(FolderEmpty());
  }
}

TEST_F(TaldoCommandLineTest, VersionPrintsTheVersion) {
  const Outcome run = RunWithoutTerminal(dir_, {"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "taldo 1.1 (run-time Version 2.1 Release 218A)\n");
  EXPECT_TRUE(FolderEmpty());
}

}  // namespace
}  // namespace taldo::e2e
