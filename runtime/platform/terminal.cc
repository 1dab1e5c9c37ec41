/*
 * Wraps a tty's input and output descriptors, and copies its saved mode, raw mode and undo bytes
 * into one global record that signal handlers read. EnterRawMode fills that record and marks it
 * active only once raw mode is set. RestoreMode and SetRestoreBytes clear the mark while they
 * change the mode or the bytes, so the emergency calls, which use only write and tcsetattr, find
 * it clear during a change. AskTmuxServerOption runs tmux as a child process behind a pipe with a
 * deadline.
 */
#include "runtime/platform/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <vector>

#ifdef __linux__
#include <linux/kd.h>
#include <linux/tiocl.h>
#endif

extern char** environ;

namespace taldo::platform {
namespace {

// Most of a tmux answer that is kept; an option's line is far shorter.
constexpr size_t kMaxTmuxAnswer = 4096;

// What a signal handler needs to put the terminal back; written only while
// no handler can run on it (outside handlers, by the main flow).
struct RestoreState {
  // Nonzero only while the fields below describe a terminal in raw mode. The emergency calls check
  // it first and otherwise do nothing.
  volatile sig_atomic_t active = 0;
  int in_fd = -1;
  int out_fd = -1;
  termios saved{};
  termios raw{};
  char bytes[256] = {};
  size_t size = 0;
};
RestoreState g_restore;

void WriteRaw(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

}  // namespace

Terminal::~Terminal() {
  RestoreMode();
  if (owns_fd_ && in_fd_ >= 0) close(in_fd_);
}

bool Terminal::Open() {
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    return OpenDescriptors(STDIN_FILENO, STDOUT_FILENO);
  }
  // O_NOCTTY keeps the open from making this the controlling terminal. One descriptor serves both
  // directions, and owns_fd_ makes the destructor close it.
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  owns_fd_ = true;
  in_fd_ = fd;
  out_fd_ = fd;
  return true;
}

bool Terminal::OpenDescriptors(int input_fd, int output_fd) {
  if (!isatty(input_fd)) return false;
  in_fd_ = input_fd;
  out_fd_ = output_fd;
  return true;
}

bool Terminal::EnterRawMode() {
  if (in_fd_ < 0) return false;
  if (raw_) return true;
  termios saved{};
  if (tcgetattr(in_fd_, &saved) != 0) return false;
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP |
                                        INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // With ISIG off, the interrupt, quit and suspend keys arrive as bytes instead of raising
  // signals.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // The record is marked inactive while it is rewritten and marked active only after the switch
  // succeeds, so a failed tcsetattr leaves handlers nothing to restore.
  g_restore.active = 0;
  g_restore.in_fd = in_fd_;
  g_restore.out_fd = out_fd_;
  g_restore.saved = saved;
  g_restore.raw = raw;
  if (tcsetattr(in_fd_, TCSAFLUSH, &raw) != 0) return false;
  g_restore.active = 1;
  raw_ = true;
  return true;
}

void Terminal::RestoreMode() {
  if (!raw_) return;
  g_restore.active = 0;
  tcsetattr(in_fd_, TCSAFLUSH, &g_restore.saved);
  raw_ = false;
}

void Terminal::SetRestoreBytes(std::string_view bytes) {
  // The active mark is dropped during the copy so a handler never writes half-copied bytes, then
  // put back as it was. A 300-byte text keeps its first 255.
  const sig_atomic_t was = g_restore.active;
  g_restore.active = 0;
  g_restore.size = std::min(bytes.size(), sizeof g_restore.bytes - 1);
  std::memcpy(g_restore.bytes, bytes.data(), g_restore.size);
  g_restore.active = was;
}

bool Terminal::WriteAll(std::string_view bytes) {
  const char* p = bytes.data();
  size_t n = bytes.size();
  while (n > 0) {
    const ssize_t w = write(out_fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      // EAGAIN comes from a non-blocking descriptor with a full buffer. The loop waits up to 100
      // ms for room and tries again, with no overall limit.
      if (errno == EAGAIN) {
        pollfd pfd{out_fd_, POLLOUT, 0};
        poll(&pfd, 1, 100);
        continue;
      }
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

long Terminal::Read(uint8_t* buffer, size_t size, int timeout_ms) {
  pollfd pfd{in_fd_, POLLIN, 0};
  const int ready = poll(&pfd, 1, timeout_ms);
  // An interrupted wait reports 0 like a timeout, so the caller can look at its signal flags
  // before reading again.
  if (ready < 0) return errno == EINTR ? 0 : -1;
  if (ready == 0) return 0;
  // Only POLLERR and POLLNVAL end early. A hang-up goes on to read, whose end-of-input 0 becomes
  // -1.
  if (pfd.revents & (POLLERR | POLLNVAL)) return -1;
  const ssize_t n = read(in_fd_, buffer, size);
  if (n < 0) return (errno == EINTR || errno == EAGAIN) ? 0 : -1;
  if (n == 0) return -1;
  return n;
}

bool Terminal::Size(int* rows, int* columns) const {
  winsize ws{};
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 ||
      ws.ws_col == 0) {
    return false;
  }
  *rows = ws.ws_row;
  *columns = ws.ws_col;
  return true;
}

uint8_t Terminal::EraseCharacter() const {
  termios modes{};
  if (in_fd_ < 0 || tcgetattr(in_fd_, &modes) != 0) return 0x7F;
  const cc_t erase = modes.c_cc[VERASE];
  return erase == 0x08 ? 0x08 : 0x7F;
}

bool Terminal::LinuxNumLock(bool* on) const {
#ifdef __linux__
  char flags = 0;
  if (ioctl(in_fd_, KDGKBLED, &flags) != 0) return false;
  *on = (flags & K_NUMLOCK) != 0;
  return true;
#else
  (void)on;
  return false;
#endif
}

bool StandardStreamsAreTerminals() {
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

bool Terminal::LinuxShiftState(uint8_t* state) const {
#ifdef __linux__
  char arg = TIOCL_GETSHIFTSTATE;
  if (ioctl(in_fd_, TIOCLINUX, &arg) != 0) return false;
  *state = static_cast<uint8_t>(arg);
  return true;
#else
  (void)state;
  return false;
#endif
}

void EmergencyRestore() {
  if (!g_restore.active) return;
  // The undo bytes go out before the saved mode returns. TCSANOW applies the mode without waiting
  // for output to drain.
  WriteRaw(g_restore.out_fd, g_restore.bytes, g_restore.size);
  tcsetattr(g_restore.in_fd, TCSANOW, &g_restore.saved);
}

void EmergencyReenter(const char* bytes, size_t size) {
  if (!g_restore.active) return;
  // The order is the reverse of EmergencyRestore: first the raw mode from the record, then the
  // caller's bytes.
  tcsetattr(g_restore.in_fd, TCSANOW, &g_restore.raw);
  WriteRaw(g_restore.out_fd, bytes, size);
}

TmuxAnswer AskTmuxServerOption(const std::string& option, int timeout_ms) {
  TmuxAnswer answer;
  int out[2];
  // O_CLOEXEC keeps both pipe ends out of tmux, except the write end that the dup2 below makes its
  // standard output.
  if (pipe2(out, O_CLOEXEC) != 0) return answer;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null",
                                   O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null",
                                   O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
  // Nothing else of the program's (its data files among them) goes along.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  // tmux starts with no signal blocked and every signal at its default, so a held or ignored
  // signal of this process does not carry over.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> words = {"tmux", "show-options", "-s", option};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned =
      posix_spawnp(&pid, "tmux", &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write end here; otherwise read would never see the end of output, even
  // after tmux exits.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return answer;
  }

  // The answer, up to the end of tmux's output or the deadline.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string text;
  bool ended = false;
  for (;;) {
    // The time left is recomputed on each pass, so interruptions and partial reads never stretch
    // the total wait past timeout_ms.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    pollfd pfd{out[0], POLLIN, 0};
    const int ready = poll(&pfd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[512];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = true;
      break;
    }
    // Output past the cap is still read and dropped so tmux does not stall on a full pipe. The
    // check comes before the append, so text can pass the cap by one read: 4000 plus 512 gives
    // 4512.
    if (text.size() < kMaxTmuxAnswer) {
      text.append(buffer, static_cast<size_t>(n));
    }
  }
  close(out[0]);
  // A tmux still running at the deadline is killed, and waitpid always follows so the child is
  // reaped.
  if (!ended) kill(pid, SIGKILL);
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (!ended) return answer;
  // Without a status (children reaped elsewhere) the output decides.
  const bool succeeded = waited == pid
                             ? WIFEXITED(status) && WEXITSTATUS(status) == 0
                             : !text.empty();
  answer.kind =
      succeeded ? TmuxAnswer::Kind::kAnswered : TmuxAnswer::Kind::kRefused;
  if (succeeded) answer.text = std::move(text);
  return answer;
}

}  // namespace taldo::platform
