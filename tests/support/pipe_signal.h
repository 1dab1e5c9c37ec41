// A pipe one process writes a byte into when it reaches a point, and the
// other waits on, with a generous bound: how the tests of two stations in
// two processes take turns.
#ifndef TALDO_TESTS_SUPPORT_PIPE_SIGNAL_H_
#define TALDO_TESTS_SUPPORT_PIPE_SIGNAL_H_

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace taldo::test_support {

inline constexpr int kPipeWaitMs = 30000;

struct Signal {
  int fds[2] = {-1, -1};
  Signal() { EXPECT_EQ(pipe(fds), 0); }
  ~Signal() {
    close(fds[0]);
    close(fds[1]);
  }
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  void Send() {
    const char c = 'x';
    (void)!write(fds[1], &c, 1);
  }
  // Whether the byte came within `ms`.
  bool Wait(int ms = kPipeWaitMs) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return false;
    char c = 0;
    return read(fds[0], &c, 1) == 1;
  }
};

}  // namespace taldo::test_support

#endif  // TALDO_TESTS_SUPPORT_PIPE_SIGNAL_H_
