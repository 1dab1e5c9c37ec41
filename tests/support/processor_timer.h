// A signal raised once the process has used a given amount of processor
// time: a kill that lands somewhere in the work a process does, not while
// it waits for the disk.  For the tests and test programs that end a
// station at a random moment of its updates.
#ifndef TALDO_TESTS_SUPPORT_PROCESSOR_TIMER_H_
#define TALDO_TESTS_SUPPORT_PROCESSOR_TIMER_H_

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

namespace taldo::test_support {

inline volatile sig_atomic_t processor_time_signal = 0;

// Sent to the process, not to whichever thread took SIGPROF: a thread that
// syncs a file may take it, and a signal for that thread alone would end
// with it.
inline void OnProcessorTime(int) { kill(getpid(), processor_time_signal); }

// Arms a one-shot timer of processor time that raises `sig`.
inline void RaiseAfterProcessorTime(int sig, long microseconds) {
  processor_time_signal = sig;
  struct sigaction sa {};
  sa.sa_handler = OnProcessorTime;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGPROF, &sa, nullptr);
  itimerval timer{};
  timer.it_value.tv_sec = microseconds / 1000000;
  timer.it_value.tv_usec = microseconds % 1000000;
  setitimer(ITIMER_PROF, &timer, nullptr);
}

}  // namespace taldo::test_support

#endif  // TALDO_TESTS_SUPPORT_PROCESSOR_TIMER_H_
