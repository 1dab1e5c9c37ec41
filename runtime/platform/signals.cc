/*
 * Turns terminal signals into flags that the Take functions read, and puts the terminal back
 * before the process stops or dies. The flag handlers only set sig_atomic_t values. A fatal signal
 * restores the terminal and is raised again with its default action, so the process ends by that
 * signal. SIGTSTP restores the terminal, stops, and on continuing writes the saved re-enter bytes
 * and sets the continue and resize flags. HoldFatalSignals blocks termination signals in nested
 * scopes; only the outermost hold changes the mask.
 */
#include "runtime/platform/signals.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <iterator>

#include "runtime/platform/terminal.h"

namespace taldo::platform {
namespace {

volatile sig_atomic_t g_interrupt = 0;
volatile sig_atomic_t g_resize = 0;
volatile sig_atomic_t g_continue = 0;
bool g_installed = false;

char g_reenter[256];
volatile size_t g_reenter_size = 0;

constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                 SIGBUS,  SIGFPE, SIGILL,  SIGABRT};
constexpr int kFlagSignals[] = {SIGINT, SIGWINCH, SIGTSTP};
constexpr size_t kFatalCount = std::size(kFatalSignals);
constexpr size_t kFlagCount = std::size(kFlagSignals);
struct sigaction g_previous_fatal[kFatalCount];
struct sigaction g_previous_flag[kFlagCount];

void OnFlag(int sig) {
  if (sig == SIGINT) g_interrupt = 1;
  if (sig == SIGWINCH) g_resize = 1;
}

void OnStop(int) {
  // Kept and put back because the calls below may change errno under the interrupted code.
  const int saved_errno = errno;
  EmergencyRestore();
  // Stop with the default action, then come back here when continued.
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  // SIGTSTP is blocked inside its own handler, so it must be unblocked for the raise to stop the
  // process now and not after the handler returns.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // Continued.
  struct sigaction sa {};
  // Reinstalled because the default action was set above to make the stop happen.
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTSTP, &sa, nullptr);
  EmergencyReenter(g_reenter, g_reenter_size);
  g_continue = 1;
  // Raised as well, since the terminal may have changed size while the process was stopped.
  g_resize = 1;
  errno = saved_errno;
}

void OnFatal(int sig) {
  EmergencyRestore();
  // With SA_NODEFER in place, the re-raised signal is delivered at once with its default action.
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void InstallTerminalSignals(const char* reenter, size_t size) {
  // The size is zeroed during the copy, so a handler that runs meanwhile writes nothing half
  // copied.
  g_reenter_size = 0;
  const size_t n = std::min(size, sizeof g_reenter);
  std::memcpy(g_reenter, reenter, n);
  g_reenter_size = n;
  // The bytes are replaced on each call, but handlers are installed only once. The saved previous
  // actions are therefore those from before the first install.
  if (g_installed) return;
  for (size_t i = 0; i < kFatalCount; ++i) {
    struct sigaction sa {};
    sa.sa_handler = OnFatal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_NODEFER | SA_RESETHAND;
    sigaction(kFatalSignals[i], &sa, &g_previous_fatal[i]);
  }
  for (size_t i = 0; i < kFlagCount; ++i) {
    struct sigaction sa {};
    sa.sa_handler = kFlagSignals[i] == SIGTSTP ? OnStop : OnFlag;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // interrupt waits, so that a flag is seen at once
    sigaction(kFlagSignals[i], &sa, &g_previous_flag[i]);
  }
  g_installed = true;
}

void RemoveTerminalSignals() {
  if (!g_installed) return;
  for (size_t i = 0; i < kFatalCount; ++i) {
    sigaction(kFatalSignals[i], &g_previous_fatal[i], nullptr);
  }
  for (size_t i = 0; i < kFlagCount; ++i) {
    sigaction(kFlagSignals[i], &g_previous_flag[i], nullptr);
  }
  g_installed = false;
}

namespace {

constexpr int kHeldSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGTSTP};
int g_hold_depth = 0;
sigset_t g_mask_before_hold;

sigset_t HeldSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kHeldSignals) sigaddset(&set, sig);
  return set;
}

}  // namespace

HoldFatalSignals::HoldFatalSignals() {
  // Only the first hold blocks the signals and saves the mask that was in force before it.
  if (g_hold_depth++ > 0) return;
  const sigset_t set = HeldSet();
  pthread_sigmask(SIG_BLOCK, &set, &g_mask_before_hold);
}

HoldFatalSignals::~HoldFatalSignals() {
  if (g_hold_depth == 0) return;  // dropped by DropFatalSignalHolds
  if (--g_hold_depth > 0) return;
  // Signals that were blocked before the outermost hold stay blocked.
  pthread_sigmask(SIG_SETMASK, &g_mask_before_hold, nullptr);
}

int FatalSignalHoldDepth() { return g_hold_depth; }

void DropFatalSignalHolds() {
  if (g_hold_depth == 0) return;
  // With the depth at zero, the destructors of holds still alive return without touching the mask.
  g_hold_depth = 0;
  pthread_sigmask(SIG_SETMASK, &g_mask_before_hold, nullptr);
}

bool TakeInterruptSignal() {
  // Each flag is reported once: a true answer clears it.
  if (!g_interrupt) return false;
  g_interrupt = 0;
  return true;
}

bool TakeResizeSignal() {
  if (!g_resize) return false;
  g_resize = 0;
  return true;
}

bool TakeContinueSignal() {
  if (!g_continue) return false;
  g_continue = 0;
  return true;
}

}  // namespace taldo::platform
