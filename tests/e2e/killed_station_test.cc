// A station told to end (SIGHUP when its terminal window closes, SIGTERM,
// SIGINT when it is not the keyboard break) while it updates the file set
// finishes the update first: whatever the moment of the signal, the set it
// leaves passes taldofile check with no rebuild.  The station is
// prog_update_loop, which adds, changes and deletes cases without end.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_folder.h"

namespace taldo::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 30000;

// A running prog_update_loop whose standard output the test reads.
class UpdateLoop {
 public:
  UpdateLoop(const fs::path& dir, std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      std::string program =
          std::string(TALDO_TEST_PROGRAM_DIR) + "/prog_update_loop";
      std::vector<char*> argv{program.data()};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
  }
  ~UpdateLoop() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  UpdateLoop(const UpdateLoop&) = delete;
  UpdateLoop& operator=(const UpdateLoop&) = delete;

  bool started() const { return pid_ > 0 && out_ >= 0; }

  // Reads its output until it has reported `rounds` rounds in all; false
  // when it ends or stays silent for the bound.
  bool WaitForRounds(int rounds) {
    while (reported_ < rounds) {
      std::string chunk;
      if (!Read(&chunk)) return false;
      for (char c : chunk) reported_ += c == '\n';
    }
    return true;
  }

  // Sends `sig` and waits for the end of the process: its wait status, or -1
  // when it did not end within the bound.
  int SignalAndWait(int sig) {
    kill(pid_, sig);
    return WaitForEnd();
  }

  // Waits for the end of the process: its wait status, or -1 when it did not
  // end within the bound.
  int WaitForEnd() {
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    // Its output closes when it ends; it may keep reporting rounds till then.
    std::string chunk;
    while (Read(&chunk)) {
      if (std::chrono::steady_clock::now() > end) return -1;
    }
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) return -1;
      std::this_thread::yield();
    }
    pid_ = -1;
    return status;
  }

 private:
  bool Read(std::string* chunk) {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, kWaitMs) <= 0) return false;
    char buffer[512];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    chunk->assign(buffer, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int reported_ = 0;
};

struct Ending {
  int sig;
  bool terminal_handlers;
};

std::vector<std::string> Arguments(const Ending& ending) {
  std::vector<std::string> args;
  if (ending.terminal_handlers) args.push_back("--terminal-handlers");
  return args;
}

// The checks after one station ended: it ended by its signal, and the set
// it left is whole.
void ExpectEndedBy(int status, const Ending& ending, const fs::path& dir) {
  ASSERT_NE(status, -1) << "the station did not end";
  ASSERT_TRUE(WIFSIGNALED(status)) << "wait status " << status;
  EXPECT_EQ(WTERMSIG(status), ending.sig);
  std::string report;
  EXPECT_EQ(RunTaldofile(dir, {"check"}, "", &report), 0) << report;
}

constexpr Ending kEndings[] = {{SIGHUP, true},
                               {SIGTERM, true},
                               {SIGINT, false},
                               {SIGTERM, false},
                               {SIGHUP, false}};

std::string Describe(int time, const Ending& ending) {
  return "time " + std::to_string(time) + ", signal " +
         sigabbrev_np(ending.sig) +
         (ending.terminal_handlers ? " with terminal handlers" : "");
}

TEST(KilledStation, EndSignalFromOutsideDuringUpdatesLeavesAConsistentSet) {
  const fs::path dir = MakeTestFolder("taldo-killed-station");
  ASSERT_FALSE(dir.empty());
  std::mt19937 random(std::random_device{}());
  constexpr int kTimes = 30;
  for (int time = 0; time < kTimes; ++time) {
    const Ending& ending = kEndings[time % std::size(kEndings)];
    SCOPED_TRACE(Describe(time, ending));
    UpdateLoop station(dir, Arguments(ending));
    ASSERT_TRUE(station.started());
    ASSERT_TRUE(station.WaitForRounds(1 + static_cast<int>(random() % 4)));
    // Vary where in its next update the signal lands.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
    ExpectEndedBy(station.SignalAndWait(ending.sig), ending, dir);
    if (HasFatalFailure()) break;
  }
  fs::remove_all(dir);
}

// Timed by processor time, the signal lands where the station works: inside
// the updates, between their writes, far more often than on a disk wait.
TEST(KilledStation, EndSignalBetweenTheWritesOfAnUpdateLeavesAConsistentSet) {
  const fs::path dir = MakeTestFolder("taldo-killed-station");
  ASSERT_FALSE(dir.empty());
  std::mt19937 random(std::random_device{}());
  constexpr int kTimes = 40;
  for (int time = 0; time < kTimes; ++time) {
    const Ending& ending = kEndings[time % std::size(kEndings)];
    SCOPED_TRACE(Describe(time, ending));
    std::vector<std::string> args = Arguments(ending);
    args.insert(args.end(), {"--raise", std::to_string(ending.sig),
                             std::to_string(2000 + random() % 20000)});
    UpdateLoop station(dir, args);
    ASSERT_TRUE(station.started());
    ExpectEndedBy(station.WaitForEnd(), ending, dir);
    if (HasFatalFailure()) break;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace taldo::e2e
