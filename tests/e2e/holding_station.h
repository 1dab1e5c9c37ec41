// A station that holds one case for a test: prog_hold_case started in a
// folder, holding a record until the test releases it (or, killed with the
// test's fixture, leaving the hold on disk as a station that stopped would).
#ifndef TALDO_TESTS_E2E_HOLDING_STATION_H_
#define TALDO_TESTS_E2E_HOLDING_STATION_H_

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace taldo::e2e {

class HoldingStation {
 public:
  HoldingStation() = default;
  ~HoldingStation() { Stop(); }
  HoldingStation(const HoldingStation&) = delete;
  HoldingStation& operator=(const HoldingStation&) = delete;

  // Starts the station on the set in `dir` and waits until it holds
  // `record`.
  ::testing::AssertionResult Start(const std::filesystem::path& dir, int record,
                                   int wait_ms) {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) {
      return ::testing::AssertionFailure() << "no pipe";
    }
    const pid_t pid = fork();
    if (pid < 0) return ::testing::AssertionFailure() << "no fork";
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      std::string program =
          std::string(TALDO_TEST_PROGRAM_DIR) + "/prog_hold_case";
      std::string arg = std::to_string(record);
      char* argv[] = {program.data(), arg.data(), nullptr};
      execv(program.c_str(), argv);
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    pid_ = pid;
    in_ = in[1];
    out_ = out[0];
    if (!Says("HOLDING " + std::to_string(record), wait_ms)) {
      return ::testing::AssertionFailure() << "no hold: " << said_;
    }
    return ::testing::AssertionSuccess();
  }

  // Kills the station if it still runs (its hold stays on disk).
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    in_ = out_ = -1;
  }

  // Tells the station to release the record (its input ends) and waits
  // for it to say so and end well.
  ::testing::AssertionResult Release(int wait_ms) {
    close(in_);
    in_ = -1;
    if (!Says("RELEASED", wait_ms)) {
      return ::testing::AssertionFailure() << "no release: " << said_;
    }
    int status = 0;
    const pid_t ended = waitpid(pid_, &status, 0);
    pid_ = -1;
    if (ended <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return ::testing::AssertionFailure() << "ended badly: " << said_;
    }
    return ::testing::AssertionSuccess();
  }

 private:
  // Reads the station's output until it holds `text`, for up to `wait_ms`.
  bool Says(const std::string& text, int wait_ms) {
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (said_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[256];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) return false;
      said_.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string said_;
};

}  // namespace taldo::e2e

#endif  // TALDO_TESTS_E2E_HOLDING_STATION_H_
