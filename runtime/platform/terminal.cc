#include "runtime/platform/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#ifdef __linux__
#include <linux/kd.h>
#include <linux/tiocl.h>
#endif

namespace taldo::platform {
namespace {

// What a signal handler needs to put the terminal back; written only while
// no handler can run on it (outside handlers, by the main flow).
struct RestoreState {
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
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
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
  if (ready < 0) return errno == EINTR ? 0 : -1;
  if (ready == 0) return 0;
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
  WriteRaw(g_restore.out_fd, g_restore.bytes, g_restore.size);
  tcsetattr(g_restore.in_fd, TCSANOW, &g_restore.saved);
}

void EmergencyReenter(const char* bytes, size_t size) {
  if (!g_restore.active) return;
  tcsetattr(g_restore.in_fd, TCSANOW, &g_restore.raw);
  WriteRaw(g_restore.out_fd, bytes, size);
}

}  // namespace taldo::platform
