// Holding the signals that end a station: a signal that arrives inside a
// hold is acted on when the outermost hold ends, never inside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "runtime/platform/signals.h"

namespace taldo::platform {
namespace {

volatile sig_atomic_t g_seen = 0;
void CountSignal(int) { g_seen = g_seen + 1; }

// Installs CountSignal for `sig` for the life of the object.
class CountingHandler {
 public:
  explicit CountingHandler(int sig) : sig_(sig) {
    g_seen = 0;
    struct sigaction sa {};
    sa.sa_handler = CountSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig_, &sa, &previous_);
  }
  ~CountingHandler() { sigaction(sig_, &previous_, nullptr); }

 private:
  int sig_;
  struct sigaction previous_ {};
};

bool Blocked(int sig) {
  sigset_t now;
  sigemptyset(&now);
  pthread_sigmask(SIG_BLOCK, nullptr, &now);
  return sigismember(&now, sig) == 1;
}

class HeldSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(HeldSignalTest, IsActedOnOnlyWhenTheOutermostHoldEnds) {
  const int sig = GetParam();
  CountingHandler handler(sig);
  {
    HoldFatalSignals outer;
    {
      HoldFatalSignals inner;
      EXPECT_EQ(FatalSignalHoldDepth(), 2);
      raise(sig);
      EXPECT_EQ(g_seen, 0);
    }
    EXPECT_EQ(g_seen, 0) << "the inner hold's end released it";
    EXPECT_TRUE(Blocked(sig));
  }
  EXPECT_EQ(g_seen, 1);
  EXPECT_EQ(FatalSignalHoldDepth(), 0);
  EXPECT_FALSE(Blocked(sig));
  // Outside a hold the signal acts at once.
  raise(sig);
  EXPECT_EQ(g_seen, 2);
}

INSTANTIATE_TEST_SUITE_P(EndingSignals, HeldSignalTest,
                         ::testing::Values(SIGHUP, SIGTERM, SIGINT, SIGQUIT,
                                           SIGTSTP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

TEST(SignalHold, SignalBlockedBeforeTheHoldStaysBlockedAfterIt) {
  CountingHandler handler(SIGTERM);
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, nullptr);
  { HoldFatalSignals hold; }
  EXPECT_TRUE(Blocked(SIGTERM));
  EXPECT_FALSE(Blocked(SIGHUP));
  pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
}

TEST(SignalHold, DroppingTheHoldsActsAtOnceAndLeavesTheirEndsHarmless) {
  CountingHandler handler(SIGHUP);
  {
    HoldFatalSignals outer;
    HoldFatalSignals inner;
    raise(SIGHUP);
    DropFatalSignalHolds();
    EXPECT_EQ(g_seen, 1);
    EXPECT_EQ(FatalSignalHoldDepth(), 0);
  }
  EXPECT_EQ(FatalSignalHoldDepth(), 0);
  EXPECT_FALSE(Blocked(SIGHUP));
}

// With the default action, the process ends by the signal only after the
// hold: what it does inside the hold is done.
TEST(SignalHoldDeathTest, DefaultActionComesAfterTheHold) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        signal(SIGTERM, SIG_DFL);
        {
          HoldFatalSignals hold;
          raise(SIGTERM);
          const char done[] = "update finished\n";
          (void)!write(2, done, sizeof done - 1);
        }
        _exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "update finished");
}

// With the terminal handlers installed, the held signal runs them after the
// hold, and they end the process by the same signal.
TEST(SignalHoldDeathTest, TerminalHandlersRunAfterTheHold) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        InstallTerminalSignals("", 0);
        {
          HoldFatalSignals hold;
          raise(SIGHUP);
          const char done[] = "update finished\n";
          (void)!write(2, done, sizeof done - 1);
        }
        _exit(0);
      },
      ::testing::KilledBySignal(SIGHUP), "update finished");
}

}  // namespace
}  // namespace taldo::platform
